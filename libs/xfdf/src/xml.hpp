// The XML reader as the form-data readers use it: no document type declarations, comments,
// processing instructions and blank text kept (an element's text is its first child node),
// names matched by local name.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "internal.hpp"

namespace qw::xfdf::xml {

// The root element, or the reader's message.
std::expected<pugi::xml_node, std::string> parse(pugi::xml_document& document, std::string_view text);
// As parse, reading the text where it is: the document's strings point into it, and it is changed.
std::expected<pugi::xml_node, std::string> parse_in_place(pugi::xml_document& document, std::span<char> text);

// The name after the prefix, if any.
std::string_view local_name(const char* qualified);
inline std::string_view local_name(pugi::xml_node node) { return local_name(node.name()); }

// The first child node's value when it is text or CDATA; empty otherwise.
std::string text(pugi::xml_node element);
// All text and CDATA children joined: a comment or CDATA section splits a value into several.
std::string all_text(pugi::xml_node element);

// An attribute without a namespace prefix.
std::optional<std::string_view> attribute(pugi::xml_node element, std::string_view name);

// The first child element with this local name.
pugi::xml_node first_child(pugi::xml_node element, std::string_view local);

// Entries of the nested `field` elements below `element`, each before those nested in it. False
// when the entries' names and values would pass kMaxEntryBytes (what was read stays in `out`).
bool read_field_tree(pugi::xml_node element, std::string_view prefix, std::vector<FieldEntry>& out);

}  // namespace qw::xfdf::xml
