/*
 * Reads a document's form into a flat list of FormField values, without changing the document.
 * collect_fields locates the form dictionary, indexes which page lists which annotation, then
 * walks the field tree from its roots, passing inheritable entries down to the terminal nodes.
 * Each terminal node goes through a callback to read_field, which decodes its value, scripts and
 * widgets. Once all fields are known, the widgets are numbered page by page in tab order. Entries
 * that are missing or have the wrong type are generally passed over, so a damaged field doesn't
 * stop the others from being read.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/actions.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/readers.hpp"

namespace qw::forms {

namespace {

using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// Built once for each collect_fields call. The lists have one slot per page, in page order, and
// are kept so that tab ordering can go through the same arrays again without resolving them.
struct AnnotIndex {
    PageIndex page;                   // each annotation's first page listing it
    std::vector<cos::ObjectRef> lists;  // each page's /Annots array, or none
};

AnnotIndex build_index(const cos::Document& document, const std::vector<cos::ObjectId>& pages) {
    AnnotIndex index;
    // The pages' /Annots arrays first, so the map is sized once.
    index.lists.resize(pages.size());
    std::size_t total = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const cos::ObjectRef page = document.get(pages[p].number);
        const cos::Dictionary* dict = page->dict();
        if (!dict) continue;
        const cos::Object* annots = dict->get("Annots");
        if (!annots) continue;
        cos::ObjectRef resolved = document.resolve(*annots);
        const cos::Array* items = resolved->as_array();
        if (!items) continue;
        total += items->size();
        // The reference is kept, not the bare array pointer, because the second loop and
        // assign_tab_positions both read the array later.
        index.lists[p] = std::move(resolved);
    }
    index.page.reserve(total);
    // Pages are taken in order and try_emplace leaves an existing entry alone, so an annotation
    // listed on pages 2 and 5 maps to 2. Annotations written directly into the array have no id to
    // index and are skipped.
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (!index.lists[p]) continue;
        for (const cos::Object& item : *index.lists[p]->as_array())
            if (const cos::ObjectId* ref = item.as_reference()) index.page.try_emplace(*ref, p);
    }
    return index;
}

std::optional<FieldKind> kind_of(const std::optional<cos::Bytes>& ft, std::uint32_t flags) {
    if (!ft) return std::nullopt;
    if (*ft == "Tx") return FieldKind::Text;
    if (*ft == "Btn") {
        // The pushbutton bit is tested first, so a button with both bits set is a push button;
        // with neither it is a check box.
        if (flags & flag::kPushbutton) return FieldKind::PushButton;
        return (flags & flag::kRadio) ? FieldKind::Radio : FieldKind::CheckBox;
    }
    if (*ft == "Ch") return (flags & flag::kCombo) ? FieldKind::Combo : FieldKind::List;
    if (*ft == "Sig") return FieldKind::Signature;
    return std::nullopt;
}

bool blank(std::string_view text) { return cos::trim_white_space(text).empty(); }

// For each event, a script that the af parsers recognise is stored in its parsed form. Other text
// is kept as it is, with the event's name added to custom_events, unless it is blank. An event
// without a script leaves its members empty.
FieldScripts read_scripts(const cos::Document& document, const cos::Dictionary* aa) {
    FieldScripts s;
    if (!aa) return s;
    auto script_of = [&](std::string_view key) -> std::optional<std::string> {
        const cos::Object* action = aa->get(key);
        return action ? action_script(document, *action) : std::nullopt;
    };
    if (auto text = script_of("F")) {
        if (auto format = af::parse_format(*text)) {
            s.format = std::move(format);
        } else if (!blank(*text)) {
            s.custom_events.emplace_back("format");
            s.format_script = std::move(*text);
        }
    }
    // The keystroke script matters only while no format was recognised, which includes the case
    // where the format script is custom; both custom scripts are then kept.
    if (!s.format) {
        if (auto text = script_of("K")) {
            if (auto format = af::parse_format(*text)) {
                // Only a mask is accepted from a keystroke script. Another recognised format found
                // here is neither stored nor counted as custom.
                if (std::holds_alternative<af::NativeFormat::Mask>(format->value)) s.format = std::move(format);
            } else if (!blank(*text)) {
                s.custom_events.emplace_back("keystroke");
                s.keystroke_script = std::move(*text);
            }
        }
    }
    if (auto text = script_of("V")) {
        if (auto range = af::parse_range(*text)) {
            s.validate = range;
        } else if (!blank(*text)) {
            s.custom_events.emplace_back("validate");
            s.validate_script = std::move(*text);
        }
    }
    if (auto text = script_of("C")) {
        if (auto calculation = af::parse_calculation(*text)) {
            s.calculate = std::move(calculation);
        } else if (!blank(*text)) {
            s.custom_events.emplace_back("calculate");
            s.calculate_script = std::move(*text);
        }
    }
    return s;
}

// One instance serves a whole traversal, so the visited set spans all roots and a node reachable
// by two paths, or through a cycle, is reported at most once. It holds references, so it must not
// outlive the document or the callback.
struct TreeWalk {
    const cos::Document& document;
    const std::function<void(const FieldNode&)>& visit;
    IdSet visited;

    void walk(cos::ObjectId id, const FieldInheritance& inherited, int depth) {
        // Depth is tested before the insert, so a node refused for being too deep isn't marked and
        // can still be reached by a shorter path.
        if (depth > kMaxFieldDepth || !visited.insert(id).second) return;
        const cos::ObjectRef node = document.get(id.number);
        const cos::Dictionary* dict = node->dict();
        if (!dict) return;

        // Each node works on its own copy, so what one kid sets never reaches its siblings. An
        // entry replaces the inherited one only when present, and apart from V and DV only when
        // readable.
        FieldInheritance own = inherited;
        // Partial names are joined with periods: under "address", a node whose T is "city" becomes
        // "address.city". A node without a T keeps its parent's name.
        if (const cos::Object* t = dict->get("T"))
            if (auto partial = text_of(document, *t))
                own.name = own.name.empty() ? *partial : own.name + "." + *partial;
        if (auto ft = dict->get_name("FT")) own.ft = std::move(ft);
        if (const cos::Object* ff = dict->get("Ff"))
            if (auto bits = integer_of(document, *ff)) own.ff = bits;
        // V and DV are stored as found, possibly still as references; decode_field_value resolves
        // them later, when the kind is known.
        if (const cos::Object* v = dict->get("V")) own.v = *v;
        if (const cos::Object* dv = dict->get("DV")) own.dv = *dv;
        if (const cos::Object* da = dict->get("DA"))
            if (auto text = text_of(document, *da)) own.da = std::move(text);
        if (const cos::Object* q = dict->get("Q"))
            if (auto align = integer_of(document, *q)) own.q = align;
        if (const cos::Object* ml = dict->get("MaxLen")) {
            if (auto limit = integer_of(document, *ml)) {
                // A negative limit cancels an inherited one, while an unreadable limit leaves it
                // in force.
                if (*limit >= 0) own.max_length = static_cast<std::uint64_t>(*limit);
                else own.max_length.reset();
            }
        }

        std::vector<cos::ObjectId> kids;
        if (const cos::Object* k = dict->get("Kids")) {
            const cos::ObjectRef resolved = document.resolve(*k);
            if (const cos::Array* items = resolved->as_array())
                for (const cos::Object& item : *items)
                    if (const cos::ObjectId* ref = item.as_reference()) kids.push_back(*ref);
        }
        // A kid with a T is a field of its own, and one without is a widget of this node. This
        // distinction decides whether the node is terminal.
        std::vector<cos::ObjectId> named_kids;
        for (const cos::ObjectId kid : kids) {
            const cos::ObjectRef kid_object = document.get(kid.number);
            if (const cos::Dictionary* kd = kid_object->dict(); kd && kd->contains_key("T")) named_kids.push_back(kid);
        }
        // With at least one named kid the node is only a branch: it isn't reported, and its
        // unnamed kids are left out. Otherwise the node is terminal and its kids go along as
        // widget candidates.
        if (!named_kids.empty()) {
            for (const cos::ObjectId kid : named_kids) walk(kid, own, depth + 1);
            return;
        }
        visit(FieldNode{id, *dict, own, kids});
    }
};

// The model's field of a terminal node; none when the node has no valid /FT.
std::optional<FormField> read_field(const cos::Document& document, const PageIndex& pages, const FieldNode& node) {
    const cos::Dictionary& dict = node.dict;
    const FieldInheritance& own = node.entries;
    // A Rect means that field and widget share one dictionary, so the node is its own single
    // widget and its kids aren't used. Without one, the kids are the widgets.
    const std::vector<cos::ObjectId> widget_ids =
        dict.contains_key("Rect") ? std::vector<cos::ObjectId>{node.id}
                                  : std::vector<cos::ObjectId>(node.kids.begin(), node.kids.end());
    const std::uint32_t flags = static_cast<std::uint32_t>(own.ff.value_or(0));
    const auto kind = kind_of(own.ft, flags);
    if (!kind) return std::nullopt;

    // The field's own actions come first. If it has none, those of its widget are used, but only
    // when there is exactly one, since several widgets could disagree. aa points into the object
    // held by aa_holder, which therefore has to live until read_scripts has run.
    const cos::Dictionary* aa = nullptr;
    cos::ObjectRef aa_holder;
    if (const cos::Object* entry = dict.get("AA")) {
        aa_holder = document.resolve(*entry);
        aa = aa_holder->as_dictionary();
    }
    cos::ObjectRef widget_holder;
    if (!aa && widget_ids.size() == 1) {
        widget_holder = document.get(widget_ids[0].number);
        if (const cos::Dictionary* wd = widget_holder->dict())
            if (const cos::Object* entry = wd->get("AA")) {
                aa_holder = document.resolve(*entry);
                aa = aa_holder->as_dictionary();
            }
    }

    FormField field;
    field.name = own.name;
    field.id = node.id;
    field.kind = *kind;
    field.flags = flags;
    field.value = decode_field_value(document, own.v ? &*own.v : nullptr, *kind);
    field.default_value = decode_field_value(document, own.dv ? &*own.dv : nullptr, *kind);
    // Options and the tooltip come from this node alone; the walk doesn't hand them down as it
    // does V, DA or MaxLen.
    if (const cos::Object* opt = dict.get("Opt")) {
        const cos::ObjectRef resolved = document.resolve(*opt);
        if (const cos::Array* items = resolved->as_array()) field.options = read_options(document, *items);
    }
    field.default_appearance = own.da.value_or(std::string(default_da));
    field.alignment = own.q.value_or(0);
    field.max_length = own.max_length;
    if (const cos::Object* tu = dict.get("TU")) field.tooltip = text_of(document, *tu);
    if (*kind == FieldKind::PushButton) field.action = decode_button_action(document, dict, widget_ids);
    field.scripts = read_scripts(document, aa);
    field.widgets = read_widgets(document, widget_ids, pages, *kind);
    return field;
}

// IEEE total order key, so NaN sorts consistently.
std::int64_t total_order(double d) {
    // For a negative number, bits >> 63 is all ones, and the unsigned shift by one clears the top
    // bit, so the XOR flips everything but the sign. That reverses the order of negatives, putting
    // -2.0 below -1.0 and -0.0 below 0.0. Other numbers get a zero mask and stay as they are.
    const auto bits = std::bit_cast<std::int64_t>(d);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Points into a field's widgets vector, which must not change size while tab order is worked out.
// The position is filled in only under the annotation rule and stays empty for a widget that the
// page's array doesn't list.
struct Placed {
    Widget* widget;
    std::optional<std::size_t> position;
};

enum class Rule { Rows, Columns, Annotations };

Rule page_rule(const cos::Document& document, cos::ObjectId page) {
    const cos::ObjectRef object = document.get(page.number);
    const cos::Dictionary* dict = object->dict();
    // Annotation order is also the fallback for a page that has no dictionary, no Tabs entry or
    // another Tabs name.
    if (!dict) return Rule::Annotations;
    const auto tabs = dict->get_name("Tabs");
    if (tabs == "R") return Rule::Rows;
    if (tabs == "C") return Rule::Columns;
    return Rule::Annotations;
}

// Groups a sorted list into lines: a widget joins while its edge is near the line's first one.
template <typename Edge, typename Extent, typename Within>
void order_lines(std::vector<Placed>& list, Edge edge, Extent extent, Within within) {
    std::size_t start = 0;
    while (start < list.size()) {
        const Placed& first = list[start];
        // The tolerance is half the first widget's extent, but at least 2. With a height of 20 it
        // is 10: tops at 700 and 693 share a line, and 688 starts the next. Comparing with the
        // first widget, not the previous one, keeps a slowly descending series from merging into
        // one line.
        const double tolerance = std::max(extent(first) * 0.5, 2.0);
        // A line always contains its first widget, so the outer loop advances even when an edge is
        // NaN and every comparison fails.
        std::size_t end = start + 1;
        while (end < list.size() && std::fabs(edge(list[end]) - edge(first)) < tolerance) ++end;
        // The sort can put another widget at list[start], which first refers to, so first mustn't
        // be used after this.
        std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(start), list.begin() + static_cast<std::ptrdiff_t>(end), within);
        start = end;
    }
}

// Groups the widgets by page, sorts each group by its page's rule and numbers them from 0 without
// restarting on a new page. Widgets without a valid page get no number here.
void assign_tab_positions(const cos::Document& document, const std::vector<cos::ObjectId>& pages, const AnnotIndex& index,
                          std::vector<FormField>& fields) {
    std::vector<std::vector<Placed>> by_page(pages.size());
    for (FormField& field : fields)
        for (Widget& w : field.widgets) {
            if (!w.page || *w.page >= pages.size()) continue;
            by_page[*w.page].push_back({&w, std::nullopt});
        }
    std::size_t next = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<Placed>& list = by_page[p];
        if (list.empty()) continue;
        // PDF's y axis points up, so the larger y is the higher edge and descending order reads
        // from top to bottom.
        const auto y2 = [](const Placed& a) { return a.widget->rect[3]; };
        const auto x1 = [](const Placed& a) { return a.widget->rect[0]; };
        switch (page_rule(document, pages[p])) {
            case Rule::Annotations:
                // each widget's first place in its page's list
                if (const cos::Array* items = index.lists[p] ? index.lists[p]->as_array() : nullptr) {
                    // The map is seeded with this page's widgets, then filled in one pass over the
                    // array. A widget listed at 3 and 7 keeps 3. Every id looked up afterwards was
                    // inserted here, so at() can't throw.
                    std::unordered_map<cos::ObjectId, std::optional<std::size_t>, cos::ObjectIdHash> first;
                    for (const Placed& placed : list) first.try_emplace(placed.widget->id);
                    for (std::size_t i = 0; i < items->size(); ++i)
                        if (const cos::ObjectId* ref = (*items)[i].as_reference())
                            if (auto it = first.find(*ref); it != first.end() && !it->second) it->second = i;
                    for (Placed& placed : list) placed.position = first.at(placed.widget->id);
                }
                // Listed widgets come first by position. Unlisted ones compare equal and, the sort
                // being stable, follow in field order; without a usable array that holds for the
                // whole page.
                std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) {
                    if (!a.position || !b.position) return a.position.has_value() && !b.position.has_value();
                    return *a.position < *b.position;
                });
                break;
            case Rule::Rows:
                // order_lines needs neighbours in a line to be adjacent, hence the sort by top
                // edge first; each row is then ordered from left to right.
                std::stable_sort(list.begin(), list.end(),
                                 [&](const Placed& a, const Placed& b) { return total_order(y2(a)) > total_order(y2(b)); });
                order_lines(list, y2, [](const Placed& a) { return a.widget->rect[3] - a.widget->rect[1]; },
                            [&](const Placed& a, const Placed& b) { return total_order(x1(a)) < total_order(x1(b)); });
                break;
            case Rule::Columns:
                // The same with the axes swapped: left edges form the columns, and each column is
                // ordered from top to bottom.
                std::stable_sort(list.begin(), list.end(),
                                 [&](const Placed& a, const Placed& b) { return total_order(x1(a)) < total_order(x1(b)); });
                order_lines(list, x1, [](const Placed& a) { return a.widget->rect[2] - a.widget->rect[0]; },
                            [&](const Placed& a, const Placed& b) { return total_order(y2(a)) > total_order(y2(b)); });
                break;
        }
        for (Placed& placed : list) placed.widget->tab_index = next++;
    }
}

}  // namespace

// The returned pointer refers into the object held by keep, so the caller must hold on to keep for
// as long as it uses the dictionary. That object is the catalog when the form is written directly
// in it, and otherwise the form itself.
const cos::Dictionary* acroform_dictionary(const cos::Document& document, cos::ObjectRef& keep) {
    const auto root = document.root_ref();
    if (!root) return nullptr;
    keep = document.get(root->number);
    const cos::Dictionary* dict = keep->as_dictionary();
    if (!dict) return nullptr;
    const cos::Object* form = dict->get("AcroForm");
    if (!form) return nullptr;
    if (!form->as_reference()) return form->as_dictionary();
    // form points into the catalog that keep has held so far, so it mustn't be used once keep is
    // replaced.
    keep = document.resolve(*form);
    return keep->as_dictionary();
}

// Returns a copy, for callers that don't want to hold a reference alongside the pointer.
std::optional<cos::Dictionary> acroform_entries(const cos::Document& document) {
    cos::ObjectRef keep;
    if (const cos::Dictionary* d = acroform_dictionary(document, keep)) return *d;
    return std::nullopt;
}

// Gives the value as a list of strings: one per readable array item, or a single one for a string,
// name or stream. Nothing set, empty text and a stream that can't be decoded all give an empty
// list.
std::vector<std::string> decode_field_value(const cos::Document& document, const cos::Object* value, FieldKind kind) {
    if (!value) return {};
    const cos::ObjectRef resolved = document.resolve(*value);
    if (const cos::Array* items = resolved->as_array()) {
        std::vector<std::string> out;
        for (const cos::Object& item : *items)
            if (auto text = text_of(document, item)) out.push_back(std::move(*text));
        return out;
    }
    if (const cos::Stream* stream = resolved->as_stream()) {
        auto data = filters::decode_stream(*stream, cos::kMaxDecodedStream);
        if (!data) return {};
        return {cos::decode_text_string(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))};
    }
    auto text = text_of_direct(*resolved);
    if (!text || text->empty()) return {};
    // For check boxes and radio buttons "Off" is the unselected state, so it counts as no value;
    // in a text field it is ordinary text.
    if (*text == "Off" && (kind == FieldKind::CheckBox || kind == FieldKind::Radio)) return {};
    return {std::move(*text)};
}

void walk_field_tree(const cos::Document& document, const cos::Dictionary& form,
                     const std::function<void(const FieldNode&)>& visit) {
    // The form's own DA and Q are the defaults at the top of the inheritance chain, overridden by
    // any field that has its own.
    FieldInheritance top;
    if (const cos::Object* da = form.get("DA")) top.da = text_of(document, *da);
    if (const cos::Object* q = form.get("Q")) top.q = integer_of(document, *q);
    TreeWalk walk{document, visit, {}};
    if (const cos::Object* fields = form.get("Fields")) {
        const cos::ObjectRef resolved = document.resolve(*fields);
        if (const cos::Array* roots = resolved->as_array())
            for (const cos::Object& root : *roots)
                if (const cos::ObjectId* ref = root.as_reference()) walk.walk(*ref, top, 0);
    }
}

std::optional<FieldKind> field_kind(const std::optional<cos::Bytes>& type, std::uint32_t flags) {
    return kind_of(type, flags);
}

std::optional<std::string> listed_value_text(FieldKind kind, const std::vector<std::string>& value) {
    // An unselected button is spelled out as "Off", while other kinds without a value give none.
    // Several values are joined, so "a" and "b" become "a, b".
    if (kind == FieldKind::CheckBox || kind == FieldKind::Radio) return value.empty() ? std::string("Off") : value.front();
    if (value.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& v : value) {
        if (!joined.empty()) joined += ", ";
        joined += v;
    }
    return joined;
}

std::vector<FormField> collect_fields(const cos::Document& document) {
    cos::ObjectRef keep_form;  // the form dictionary is read in place
    const cos::Dictionary* form = acroform_dictionary(document, keep_form);
    if (!form) return {};
    const std::vector<cos::ObjectId> pages = page_ids(document);
    const AnnotIndex index = build_index(document, pages);

    std::vector<FormField> fields;
    walk_field_tree(document, *form, [&](const FieldNode& node) {
        if (auto field = read_field(document, index.page, node)) fields.push_back(std::move(*field));
    });
    // This has to wait until the walk is done, because the widgets on one page can belong to
    // fields from anywhere in the tree.
    assign_tab_positions(document, pages, index, fields);
    return fields;
}

// Matches the full dotted name exactly and returns the first hit. The pointer refers into the
// given vector and is valid only as long as that vector is unchanged.
const FormField* find_field(const std::vector<FormField>& fields, std::string_view name) {
    for (const FormField& field : fields)
        if (field.name == name) return &field;
    return nullptr;
}

}  // namespace qw::forms
