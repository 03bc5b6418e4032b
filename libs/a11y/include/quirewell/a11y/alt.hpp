// Figures of a tagged document: listing, alternate text and decorative marking.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::a11y {

struct Figure {
    std::optional<std::size_t> page;
    std::optional<content::Rect> bbox;
    std::optional<std::string> alt;
    cos::ObjectId id;
};

struct Error {
    enum class Kind { Cos, NoTags, NotFigure };
    Kind kind = Kind::Cos;
    cos::Error cos;              // Kind::Cos
    std::uint32_t number = 0;    // Kind::NotFigure
    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

constexpr std::size_t MAX_WALKED_ELEMENTS = 1'000'000;  // elements collected by one walk

struct ElementEntry {
    cos::Dictionary dict;
    cos::ObjectId id;
    std::optional<cos::ObjectId> page;
};

std::optional<cos::Dictionary> struct_tree_root(const cos::Document& document);
std::vector<ElementEntry> walk_elements(const cos::Document& document);
Result<cos::Dictionary> figure_element(const cos::Document& document, std::uint32_t number);
void figure_mcids(const cos::Object& kid, std::unordered_set<std::int64_t>& mcids);
std::vector<std::uint8_t> page_content(const cos::Document& document, const cos::Dictionary& page);

// Every Figure element in structure pre-order, each once.
std::vector<Figure> figures(const cos::Document& document);

// Sets /Alt to the trimmed text, or removes it when the text is absent or blank.
Result<void> set_alt_text(cos::Document& document, std::uint32_t number, std::uint16_t generation,
                          std::optional<std::string_view> text);

// Turns the figure's marked content into artifacts and takes it out of the structure tree.
Result<void> mark_decorative(cos::Document& document, std::uint32_t number, std::uint16_t generation);
Result<void> detach_from_parent_tree(cos::Document& document, std::int64_t key, std::uint32_t number,
                                     std::uint16_t generation);

}  // namespace qw::a11y
