// Link annotations: listing, adding, editing, deleting, bulk removal, and web addresses in page text.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/error.hpp"
#include "quirewell/annot/model.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::annot {

// Where a link leads. Targets come from files, so every caller that follows one keeps this rule:
// a Page index may lie beyond the document (check it against the page count before going there),
// and a Uri is opened only after the person confirms it, and only when `opens_as_web_address()`
// (http, https or mailto). Writing whatever address a caller gives is allowed.
struct LinkTarget {
    enum class Kind { Page, Uri, Other };
    Kind kind = Kind::Other;
    std::size_t page = 0;  // Page
    std::string text;      // Uri: the address; Other: a description

    static LinkTarget to_page(std::size_t page) { return {Kind::Page, page, {}}; }
    static LinkTarget to_uri(std::string address) { return {Kind::Uri, 0, std::move(address)}; }
    static LinkTarget other(std::string description) { return {Kind::Other, 0, std::move(description)}; }

    // A Uri whose scheme is http, https or mailto (any case).
    bool opens_as_web_address() const;

    friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

enum class LinkHighlight : std::uint8_t { None = 0, Invert = 1, Outline = 2, Push = 3 };

struct LinkAppearance {
    Rgb colour{0, 0, 1};
    double width = 1;
    LinkHighlight highlight = LinkHighlight::Invert;
    bool visible = true;
    bool dashed = false;
    bool underline = false;
    friend bool operator==(const LinkAppearance&, const LinkAppearance&) = default;
};

struct Link {
    std::size_t page = 0;
    std::size_t index = 0;
    std::array<double, 4> rect{};
    std::optional<cos::ObjectId> object;  // only for an indirect /Annots entry
    LinkTarget target;
    LinkAppearance appearance;
    friend bool operator==(const Link&, const Link&) = default;
};

// Links in page order, then /Annots order. Never fails; no page tree gives none.
std::vector<Link> list_links(const cos::Document& document);
Result<std::size_t> add_link(cos::Document& document, std::size_t page, const std::array<double, 4>& rect,
                             const LinkTarget& target, const LinkAppearance& appearance);
Result<void> edit_link(cos::Document& document, std::size_t page, std::size_t index,
                       const std::optional<std::array<double, 4>>& rect, const std::optional<LinkTarget>& target,
                       const std::optional<LinkAppearance>& appearance);
Result<void> delete_link(cos::Document& document, std::size_t page, std::size_t index);
// Every page when `pages` is none; unknown indices are ignored. Returns the number removed.
Result<std::size_t> remove_all_links(cos::Document& document, const std::optional<std::vector<std::size_t>>& pages);

struct LinkGroup {
    std::size_t page = 0;
    std::vector<std::array<double, 4>> rects;
    std::string address;
};
// One link per rectangle; stops at the first failure. Returns the number made.
Result<std::size_t> create_links(cos::Document& document, std::span<const LinkGroup> groups,
                                 const LinkAppearance& appearance);

void write_link_appearance(cos::Dictionary& link, const LinkAppearance& appearance);
Result<void> write_link_target(const cos::Document& document, cos::Dictionary& link, const LinkTarget& target);
// The link at (page, position): it must be an indirect Link annotation.
Result<Location> find_link(const cos::Document& document, std::size_t page, std::size_t index);
// The numbers among the resolved array's resolved elements; empty for anything else.
std::vector<double> read_numbers(const cos::Document& document, const cos::Object* value);

struct UrlMatch {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
    std::string address;
    friend bool operator==(const UrlMatch&, const UrlMatch&) = default;
};
// Web addresses in page text, ordered and not overlapping. Linear in the text length.
std::vector<UrlMatch> detect_urls(std::span<const char32_t> text);

}  // namespace qw::annot
