// XFDF export: field values as nested `field` elements and comments one line each.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/xfdf/xfdf.hpp"

namespace qw::xfdf {

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kXfdfNamespace = "http://ns.adobe.com/xfdf/";

void attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

std::string join_numbers(std::span<const double> numbers, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i) out += separator;
        out += format_number(numbers[i]);
    }
    return out;
}

std::optional<std::string> colour_text(std::span<const double> n) {
    std::array<double, 3> rgb{};
    if (n.size() == 1)
        rgb = {n[0], n[0], n[0]};
    else if (n.size() == 3)
        rgb = {n[0], n[1], n[2]};
    else if (n.size() == 4)
        rgb = {(1 - n[0]) * (1 - n[3]), (1 - n[1]) * (1 - n[3]), (1 - n[2]) * (1 - n[3])};
    else
        return std::nullopt;
    std::string out = "#";
    for (double c : rgb) {
        const double clamped = std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0;
        out += fmt::format("{:02X}", static_cast<int>(std::round(clamped * 255)));
    }
    return out;
}

std::string flag_names(std::int64_t flags) {
    std::string out;
    for (const AnnotationFlag& f : ANNOTATION_FLAGS) {
        if (!(static_cast<std::uint64_t>(flags) & f.bit)) continue;
        if (!out.empty()) out += ',';
        out += f.name;
    }
    return out;
}

using ReplyMap = std::unordered_map<cos::ObjectId, std::string, cos::ObjectIdHash>;

void write_comment(const cos::Document& document, const cos::Dictionary& annot, std::size_t page,
                   const ReplyMap& replies, std::string& out) {
    const std::optional<cos::Bytes> subtype = annot.get_name("Subtype");
    const CommentKind* kind = subtype ? kind_by_subtype(*subtype) : nullptr;
    if (!kind) return;

    std::string attrs;
    attribute(attrs, "page", std::to_string(page));
    if (const std::vector<double> r = number_array(document, annot.get("Rect")); r.size() == 4) {
        const std::array<double, 4> norm{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
                                         std::max(r[1], r[3])};
        attribute(attrs, "rect", join_numbers(norm, ","));
    }
    for (const TextAttribute& t : TEXT_ATTRIBUTES)
        if (auto v = text_value(document, annot, t.key)) attribute(attrs, t.attribute, escape_xml(*v));
    const std::int64_t flags = cos::integer_value(*document.lookup(annot.get("F"))).value_or(0);
    if (std::string names = flag_names(flags); !names.empty()) attribute(attrs, "flags", names);
    if (auto c = colour_text(number_array(document, annot.get("C")))) attribute(attrs, "color", *c);
    if (auto c = colour_text(number_array(document, annot.get("IC")))) attribute(attrs, "interior-color", *c);
    if (auto ca = document.lookup(annot.get("CA"))->number()) attribute(attrs, "opacity", format_number(*ca));
    {
        const cos::Resolved bs = document.lookup(annot.get("BS"));
        if (const cos::Dictionary* d = bs->dict())
            if (const cos::Object* w = d->get("W"); w && w->is_number()) attribute(attrs, "width", format_number(*w->number()));
    }
    if (const std::vector<double> q = number_array(document, annot.get("QuadPoints")); !q.empty())
        attribute(attrs, "coords", join_numbers(q, ","));
    if (const std::vector<double> l = number_array(document, annot.get("L")); l.size() == 4) {
        attribute(attrs, "start", format_number(l[0]) + "," + format_number(l[1]));
        attribute(attrs, "end", format_number(l[2]) + "," + format_number(l[3]));
    }
    {
        const cos::Resolved le = document.lookup(annot.get("LE"));
        if (const cos::Array* a = le->as_array(); a && a->size() == 2) {
            auto end_name = [](const cos::Object& o) {
                return o.is_name() ? cos::utf8_lossy(o.as_name()->bytes) : std::string("None");
            };
            attribute(attrs, "head", escape_xml(end_name((*a)[0])));
            attribute(attrs, "tail", escape_xml(end_name((*a)[1])));
        }
    }
    if (const cos::Object* irt = annot.get("IRT"); irt && irt->is_reference() && !replies.empty())
        if (auto it = replies.find(*irt->as_reference()); it != replies.end())
            attribute(attrs, "inreplyto", escape_xml(it->second));

    out += '<';
    out += kind->element;
    out += attrs;
    out += '>';
    if (auto contents = text_value(document, annot, "Contents"))
        out += "<contents>" + escape_xml(*contents) + "</contents>";
    if (auto da = text_value(document, annot, "DA")) out += "<defaultappearance>" + escape_xml(*da) + "</defaultappearance>";
    {
        const cos::Resolved ink = document.lookup(annot.get("InkList"));
        if (const cos::Array* strokes = ink->as_array(); strokes && !strokes->empty()) {
            out += "<inklist>";
            for (const cos::Object& stroke : *strokes) {
                const std::vector<double> n = number_array(document, &stroke);
                out += "<gesture>";
                for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
                    if (i) out += ';';
                    out += format_number(n[i]) + "," + format_number(n[i + 1]);
                }
                out += "</gesture>";
            }
            out += "</inklist>";
        }
    }
    {
        const cos::Resolved popup = document.lookup(annot.get("Popup"));
        if (const cos::Dictionary* p = popup->dict()) {
            if (const std::vector<double> r = number_array(document, p->get("Rect")); r.size() == 4) {
                const cos::Object* open = p->get("Open");
                const bool is_open = open && open->as_bool() && *open->as_bool();
                out += "<popup";
                attribute(out, "page", std::to_string(page));
                attribute(out, "rect", join_numbers(r, ","));
                attribute(out, "open", is_open ? "yes" : "no");
                out += "/>";
            }
        }
    }
    out += "</";
    out += kind->element;
    out += ">\n";
}

}  // namespace

std::vector<double> number_array(const cos::Document& document, const cos::Object* value) {
    std::vector<double> out;
    const cos::Resolved array = document.lookup(value);
    if (const cos::Array* items = array->as_array())
        for (const cos::Object& item : *items)
            if (auto n = document.lookup(item, array)->number()) out.push_back(*n);
    return out;
}

std::optional<std::string> text_value(const cos::Document& document, const cos::Dictionary& entries,
                                      std::string_view key) {
    const cos::Resolved value = document.lookup(entries.get(key));
    if (const cos::String* s = value->as_string()) return cos::decode_text_string(s->bytes);
    if (const cos::Name* n = value->as_name()) return cos::utf8_lossy(n->bytes);
    return std::nullopt;
}

void annots_to_xfdf(const cos::Document& document, std::string& out) {
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    ReplyMap replies;
    for (const pagetree::Page& page : pages) {
        const cos::Resolved annots = annot::page_annots(document, page.dictionary);
        const cos::Array* items = annots->as_array();
        if (!items) continue;
        for (const cos::Object& item : *items) {
            const cos::ObjectId* ref = item.as_reference();
            if (!ref) continue;
            auto loaded = document.try_get(ref->number);
            if (!loaded || !(*loaded)->dict()) continue;
            if (auto nm = text_value(document, *(*loaded)->dict(), "NM")) replies[*ref] = std::move(*nm);
        }
    }
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const cos::Resolved annots = annot::page_annots(document, pages[index].dictionary);
        const cos::Array* items = annots->as_array();
        if (!items) continue;
        for (const cos::Object& item : *items) {
            const cos::Resolved annot = document.lookup(item, annots);
            if (const cos::Dictionary* d = annot->dict()) write_comment(document, *d, index, replies, out);
        }
    }
}

std::vector<std::pair<std::string, std::size_t>>::iterator FieldTree::find_child(std::size_t parent,
                                                                                 std::string_view name) {
    auto& kids = nodes[parent].children;
    return std::ranges::find_if(kids, [&](const auto& kid) { return kid.first == name; });
}

std::size_t FieldTree::insert(std::string_view full_name) {
    std::size_t node = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = full_name.find('.', start);
        const std::string_view component =
            full_name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        auto it = find_child(node, component);
        if (it != nodes[node].children.end()) {
            node = it->second;
        } else {
            const std::size_t added = nodes.size();
            nodes[node].children.emplace_back(std::string(component), added);
            nodes.emplace_back();
            node = added;
        }
        if (dot == std::string_view::npos) return node;
        start = dot + 1;
    }
}

void write_field_tree(const FieldTree& tree, std::size_t node, std::string_view name, std::string& out) {
    // Names with many dots nest deeply, so the walk keeps its own stack of (node, next child).
    auto open = [&](std::size_t n, std::string_view component) {
        out += "<field";
        attribute(out, "name", escape_xml(component));
        out += '>';
        for (const std::string& v : tree.nodes[n].values) out += "<value>" + escape_xml(v) + "</value>";
    };
    std::vector<std::pair<std::size_t, std::size_t>> stack{{node, 0}};
    open(node, name);
    while (!stack.empty()) {
        auto& [n, next] = stack.back();
        const auto& kids = tree.nodes[n].children;
        if (next == kids.size()) {
            out += "</field>\n";
            stack.pop_back();
            continue;
        }
        const auto& [component, child] = kids[next++];
        open(child, component);
        stack.emplace_back(child, 0);
    }
}

std::vector<std::uint8_t> export_xfdf(const cos::Document& document, bool comments, bool fields,
                                      std::string_view document_name) {
    std::string out(kXmlDeclaration);
    out += "<xfdf";
    attribute(out, "xmlns", kXfdfNamespace);
    attribute(out, "xml:space", "preserve");
    out += ">\n";
    if (comments) {
        out += "<annots>\n";
        annots_to_xfdf(document, out);
        out += "</annots>\n";
    }
    if (fields) {
        out += "<fields>\n";
        FieldTree tree;
        for (const forms::FormField& field : forms::collect_fields(document)) {
            if (field.kind == forms::FieldKind::PushButton || field.kind == forms::FieldKind::Signature) continue;
            const std::size_t node = tree.insert(field.name);
            tree.nodes[node].values = field.value;
            if (field.value.empty() && (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio))
                tree.nodes[node].values = {"Off"};
        }
        for (const auto& [component, child] : tree.nodes[0].children) write_field_tree(tree, child, component, out);
        out += "</fields>\n";
    }
    out += "<f";
    attribute(out, "href", escape_xml(document_name));
    out += "/>\n</xfdf>\n";
    return {out.begin(), out.end()};
}

}  // namespace qw::xfdf
