// Reading a tagged document's structure tree into flat element records.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/a11y/check.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::a11y::structure {

struct Element {
    std::optional<std::size_t> parent;
    std::optional<std::size_t> page;
    cos::Bytes role;
    std::vector<std::size_t> children;
    std::vector<cos::ObjectId> annotations;
    std::vector<cos::Dictionary> attributes;
    bool has_alt = false;
    bool has_content = false;
};

struct StructureInfo {
    std::vector<Element> elements;
    std::vector<std::size_t> roots;
    bool has_tree = false;
};

extern const std::array<std::string_view, 57> STANDARD_TYPES;

constexpr std::size_t MAX_DEPTH = 256;           // K nesting walked
constexpr std::size_t MAX_ELEMENTS = 2'000'000;  // elements read per call
constexpr int MAX_ROLE_STEPS = 12;               // role map chain length
constexpr std::int64_t MAX_SPAN = 10'000;        // a cell's column or row span
constexpr std::size_t MAX_ROW_WIDTH = 100'000;   // columns of one row; wider rows count as this wide

// The role a structure type maps to through a RoleMap.
cos::Bytes map_role(const cos::Document& document, const cos::Dictionary& role_map, cos::BytesView type);

StructureInfo read(const cos::Document& document, const std::vector<pagetree::Page>& pages);

// Findings of rules 19 to 31; other numbers give none.
std::vector<Finding> check_rule(const StructureInfo& info, std::uint8_t rule);

std::vector<std::size_t> table_rows(const std::vector<Element>& elements, std::size_t table);
std::vector<std::size_t> subtree(const std::vector<Element>& elements, std::size_t index);

}  // namespace qw::a11y::structure
