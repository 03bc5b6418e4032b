/*
 * Parses XML with pugixml, refuses document type declarations, and gives the readers lookups by
 * local name plus a walk that flattens nested fields into dotted names. Both parse functions pass
 * their result through root_of, so the same refusals hold for each. Nodes and views handed out
 * point into the caller's pugi::xml_document, which must outlive them, while text and all_text
 * return copies.
 */
#include "xml.hpp"

namespace qw::xfdf::xml {

namespace {

// parse_doctype is what puts a declaration in the tree for root_of to find; pugixml would
// otherwise skip it silently. parse_ws_pcdata keeps a value made only of blanks.
constexpr unsigned kOptions =
    pugi::parse_default | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata;

std::expected<pugi::xml_node, std::string> root_of(pugi::xml_document& document, const pugi::xml_parse_result& result) {
    if (!result) return std::unexpected(std::string(result.description()));
    // entities a document type declares are never expanded: the whole file is refused
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype) return std::unexpected(std::string("document type declarations are not accepted"));
    pugi::xml_node root = document.document_element();
    if (!root) return std::unexpected(std::string("No document element found"));
    return root;
}

}  // namespace

std::expected<pugi::xml_node, std::string> parse(pugi::xml_document& document, std::string_view text) {
    return root_of(document, document.load_buffer(text.data(), text.size(), kOptions, pugi::encoding_utf8));
}

std::expected<pugi::xml_node, std::string> parse_in_place(pugi::xml_document& document, std::span<char> text) {
    return root_of(document, document.load_buffer_inplace(text.data(), text.size(), kOptions, pugi::encoding_utf8));
}

std::string_view local_name(const char* qualified) {
    std::string_view name(qualified);
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string text(pugi::xml_node element) {
    const pugi::xml_node first = element.first_child();
    if (first && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) return first.value();
    return {};
}

std::string all_text(pugi::xml_node element) {
    std::string out;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
    return out;
}

std::optional<std::string_view> attribute(pugi::xml_node element, std::string_view name) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (std::string_view(a.name()) == name) return std::string_view(a.value());
    return std::nullopt;
}

pugi::xml_node first_child(pugi::xml_node element, std::string_view local) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && local_name(child) == local) return child;
    return {};
}

// With an empty prefix, a field a of value 1 holding a field b of value 2 gives {"a", {"1"}} and
// then {"a.b", {"2"}}.
bool read_field_tree(pugi::xml_node element, std::string_view prefix, std::vector<FieldEntry>& out) {
    // Files nest fields as deep as they like, so the walk keeps its own stack: each frame is the
    // next sibling to look at and the length of its level's prefix in the one `path`.
    struct Frame {
        pugi::xml_node next;
        std::size_t prefix;
    };
    std::string path(prefix);
    std::vector<Frame> stack{{element.first_child(), path.size()}};
    std::size_t bytes = 0;
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back().next;
        if (!node) {
            stack.pop_back();
            continue;
        }
        // Moved on before the push below: that push may reallocate the stack, and once the nested
        // level is popped this frame must already stand at the next sibling.
        stack.back().next = node.next_sibling();
        // Other elements aren't entered, and neither is a field without a name, so fields nested
        // in them are left out too.
        if (node.type() != pugi::node_element || local_name(node) != "field") continue;
        const std::optional<std::string_view> name = attribute(node, "name");
        if (!name) continue;
        // Cuts off what the previous sibling and the fields in it added: "a.b.c" goes back to "a"
        // before ".d" is appended.
        path.resize(stack.back().prefix);
        if (!path.empty()) path += '.';
        path += *name;
        FieldEntry entry;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && local_name(child) == "value") entry.values.push_back(all_text(child));
        if (!entry.values.empty()) {
            // An entry costs its full path, not just its own last name, because it holds a copy of
            // that path; deep nesting therefore uses up the limit faster.
            bytes += path.size();
            for (const std::string& v : entry.values) bytes += v.size();
            if (bytes > kMaxEntryBytes) return false;
            entry.name = path;
            out.push_back(std::move(entry));
        }
        // Pushed for a field without values as well: it gives no entry, but its name still
        // prefixes those nested in it.
        stack.push_back({node.first_child(), path.size()});
    }
    return true;
}

}  // namespace qw::xfdf::xml
