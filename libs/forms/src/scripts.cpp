/*
 * Reads and writes the actions attached to form fields and the JavaScript stored for the whole
 * document. Field functions find their field by name among the results of collect_fields, and an
 * unknown name is an error. Writers copy the dictionary or table concerned, add new action objects
 * to the document, change the copy and then store it back, so entries they do not touch survive.
 * Field scripts live in the field's own /AA, trigger actions in the /A and /AA of its widgets, and
 * document scripts in the catalog's JavaScript name tree.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/actions.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/readers.hpp"
#include "quirewell/forms/scripts.hpp"

namespace qw::forms {

namespace {

// This order is also the order in which field_actions lists its results.
constexpr std::array<Trigger, 6> kTriggers{Trigger::MouseUp,   Trigger::MouseDown, Trigger::MouseEnter,
                                           Trigger::MouseExit, Trigger::OnFocus,   Trigger::OnBlur};

// The /AA key of every trigger but MouseUp, whose action is the widget's /A.
std::string_view trigger_key(Trigger trigger) {
    switch (trigger) {
        case Trigger::MouseUp: return "U";
        case Trigger::MouseDown: return "D";
        case Trigger::MouseEnter: return "E";
        case Trigger::MouseExit: return "X";
        case Trigger::OnFocus: return "Fo";
        case Trigger::OnBlur: return "Bl";
    }
    return "U";
}

// Returns a copy, so edits reach the document only when written back. An object that is not a
// dictionary reads as an empty one.
cos::Dictionary entries_of(const cos::Document& document, std::uint32_t number) {
    return cos::dictionary_of(*document.get(number)).value_or(cos::Dictionary{});
}

// Accepts null so that the result of get() can be passed straight in; an absent entry then reads
// as an empty dictionary.
cos::Dictionary resolved_entries(const cos::Document& document, const cos::Object* value) {
    if (!value) return {};
    return cos::dictionary_of(*document.lookup(*value)).value_or(cos::Dictionary{});
}

cos::Dictionary action_header(std::string_view type) {
    return {{"Type", cos::Object::name("Action")}, {"S", cos::Object::name(type)}};
}

// The action as a new object; none for Other, which keeps what was there.
Result<std::optional<cos::ObjectId>> add_action(cos::Document& document, const FieldAction& action,
                                                std::span<const cos::ObjectId> pages) {
    cos::Dictionary d;
    if (const auto* js = std::get_if<FieldAction::JavaScript>(&action.value)) {
        d = action_header("JavaScript");
        d.set("JS", cos::Object::string(cos::encode_text_string(js->script)));
    } else if (const auto* uri = std::get_if<FieldAction::Uri>(&action.value)) {
        d = action_header("URI");
        d.set("URI", cos::Object::string(uri->uri));
    } else if (const auto* reset = std::get_if<FieldAction::ResetForm>(&action.value)) {
        d = action_header("ResetForm");
        // Without /Fields a reset action applies to every field of the form, so an empty list is
        // expressed by leaving the key out.
        if (!reset->fields.empty()) d.set("Fields", cos::Object(cos::Array(text_string_array(reset->fields))));
    } else if (const auto* named = std::get_if<FieldAction::Named>(&action.value)) {
        d = action_header("Named");
        d.set("N", cos::Object::name(named->name));
    } else if (const auto* go = std::get_if<FieldAction::GoTo>(&action.value)) {
        // The page index counts from 0 and the message from 1: in a document of 4 pages, index 4
        // reports that there is no page 5. The check comes before add_object, so a bad page adds
        // no object.
        if (go->page >= pages.size())
            return std::unexpected(Error::not_found(
                fmt::format("the document has no page {}", static_cast<unsigned long long>(go->page) + 1)));
        d = action_header("GoTo");
        d.set("D", cos::Object(cos::Array{cos::Object(pages[go->page]), cos::Object::name("Fit")}));
    } else if (const auto* hide = std::get_if<FieldAction::HideShow>(&action.value)) {
        d = action_header("Hide");
        d.set("T", cos::Object(cos::Array(text_string_array(hide->fields))));
        // /H true hides the fields named in /T, and false shows them.
        d.set("H", cos::Object(hide->hide));
    } else if (const auto* submit = std::get_if<FieldAction::Submit>(&action.value)) {
        d = action_header("SubmitForm");
        d.set("F", cos::Object(cos::Dictionary{{"FS", cos::Object::name("URL")}, {"F", cos::Object::string(submit->url)}}));
        d.set("Flags", cos::Object(4));
    } else {
        return std::optional<cos::ObjectId>{};
    }
    return std::optional<cos::ObjectId>(document.add_object(cos::Object(std::move(d))));
}

Result<void> set_aa_script(cos::Document& document, const FormField& field, std::string_view key,
                           const std::optional<std::string>& script) {
    // Starts from the current table, so setting one event keeps the scripts of the others. The
    // temporary dictionary from entries_of lives until the end of this statement, long enough for
    // the pointer that get() returns.
    cos::Dictionary table = resolved_entries(document, entries_of(document, field.id.number).get("AA"));
    if (script) table.set(key, cos::Object(add_javascript_action(document, *script)));
    else table.remove(key);
    return set_additional_actions(document, field.id, std::move(table));
}

// Moves the field to the end of /CO (with a script) or drops it from there.
Result<void> place_in_calculation_order(cos::Document& document, const FormField& field, bool calculated) {
    auto form = ensure_form_resources(document);
    if (!form) return std::unexpected(form.error());
    std::vector<cos::Object> order;
    // Kept in a named variable because co points into it.
    const cos::Dictionary entries = entries_of(document, form->number);
    if (const cos::Object* co = entries.get("CO"))
        if (const cos::Array* items = document.lookup(*co)->as_array()) order = *items;
    // Removes every reference to the field before adding one back, so it is listed at most once
    // and the others keep their order. For B in [A B C] the result is [A C B] when calculated and
    // [A C] when not.
    std::erase_if(order, [&](const cos::Object& item) {
        const cos::ObjectId* ref = item.as_reference();
        return ref && *ref == field.id;
    });
    if (calculated) order.emplace_back(field.id);
    return set_calculation_order(document, *form, std::move(order));
}

// Pairs of a name-tree /Names array, a single trailing element dropped.
std::vector<std::pair<cos::Object, cos::Object>> name_pairs(const cos::Array& items) {
    std::vector<std::pair<cos::Object, cos::Object>> out;
    // Testing i + 1 also covers an empty array, where size() - 1 would wrap around. Five elements
    // give the pairs (0, 1) and (2, 3).
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) out.emplace_back(items[i], items[i + 1]);
    return out;
}

}  // namespace

std::string_view trigger_label(Trigger trigger) {
    switch (trigger) {
        case Trigger::MouseUp: return "Mouse Up";
        case Trigger::MouseDown: return "Mouse Down";
        case Trigger::MouseEnter: return "Mouse Enter";
        case Trigger::MouseExit: return "Mouse Exit";
        case Trigger::OnFocus: return "On Focus";
        case Trigger::OnBlur: return "On Blur";
    }
    return "Mouse Up";
}

Result<std::vector<TriggerAction>> field_actions(const cos::Document& document, std::string_view name) {
    // field points into this vector, so the vector must stay in scope for as long as field is
    // used.
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* field = find_field(fields, name);
    if (!field) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    std::vector<TriggerAction> out;
    if (field->widgets.empty()) return out;
    // Only the first widget is read, which is enough for fields written by set_field_actions,
    // since that gives each widget the same actions. A field without widgets has an empty list,
    // not an error.
    const cos::Dictionary widget = entries_of(document, field->widgets.front().id.number);
    const cos::Dictionary table = resolved_entries(document, widget.get("AA"));
    for (const Trigger trigger : kTriggers) {
        const cos::Object* entry = nullptr;
        if (trigger == Trigger::MouseUp) entry = widget.get("A");
        // For MouseUp the widget's /A wins, and /U in /AA counts only when /A is absent.
        if (!entry) entry = table.get(trigger_key(trigger));
        if (!entry) continue;
        // An entry that cannot be decoded is left out, so a missing trigger in the result does not
        // prove that the widget has no entry for it.
        if (auto action = decode_field_action(document, *entry)) out.emplace_back(trigger, std::move(*action));
    }
    return out;
}

// The first four events are stored once, in the field's /AA, while mouse_up is written to the /A
// of every widget. An empty script removes the entry.
Result<void> set_field_script(cos::Document& document, std::string_view name, std::string_view event,
                              const std::optional<std::string>& script) {
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* field = find_field(fields, name);
    if (!field) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    static constexpr std::pair<std::string_view, std::string_view> kEvents[] = {
        {"keystroke", "K"}, {"format", "F"}, {"validate", "V"}, {"calculate", "C"}};
    for (const auto& [text, key] : kEvents) {
        if (event != text) continue;
        if (auto written = set_aa_script(document, *field, key, script); !written) return written;
        // Calculation scripts also need a place in /CO, which sets the order in which fields are
        // recalculated. Setting a script again moves the field to the end, and removing it takes
        // the field out.
        if (key == "C") return place_in_calculation_order(document, *field, script.has_value());
        return {};
    }
    if (event != "mouse_up")
        return std::unexpected(Error::invalid_value(
            fmt::format("unknown field event {} (keystroke, format, validate, calculate, mouse_up)", cos::quoted(event))));
    for (const Widget& widget : field->widgets) {
        std::optional<cos::ObjectId> action;
        // Each widget gets an action object of its own, added before patch runs so that the
        // callback only edits the widget's dictionary.
        if (script) action = add_javascript_action(document, *script);
        auto written = patch(document, widget.id, [&](cos::Dictionary& d) {
            if (action) d.set("A", cos::Object(*action));
            else d.remove("A");
        });
        if (!written) return written;
    }
    return {};
}

// A missing link on the way from the trailer to the JavaScript tree means that there are no
// scripts, so the result is empty and no error is reported.
std::vector<DocumentScript> document_scripts(const cos::Document& document) {
    std::vector<DocumentScript> out;
    const auto root = document.trailer().get_reference("Root");
    if (!root) return out;
    const cos::Resolved catalog = document.lookup(root->number);
    if (!catalog->dict()) return out;
    const cos::Object* names_entry = catalog->dict()->get("Names");
    if (!names_entry) return out;
    const cos::Resolved names = document.lookup(*names_entry, catalog);
    if (!names->as_dictionary()) return out;
    const cos::Object* tree = names->as_dictionary()->get("JavaScript");
    if (!tree) return out;

    // Nodes are counted as they are pushed, so a /Kids array that lists its own node many times
    // stops at the budget instead of filling memory; the stack holds views, not copies.
    std::vector<cos::Resolved> stack{document.lookup(*tree, names)};
    // Starts at 1 for the root and is not lowered when a node is popped, so a tree whose kids lead
    // back to an ancestor also ends. Nodes already on the stack are still read once the budget is
    // spent.
    std::size_t pushed = 1;
    while (!stack.empty()) {
        // Moved out before the kids are pushed, because push_back may reallocate the stack and
        // would leave a reference to its last element dangling.
        const cos::Resolved node = std::move(stack.back());
        stack.pop_back();
        const cos::Dictionary* dict = node->dict();
        if (!dict) continue;
        if (const cos::Object* kids = dict->get("Kids")) {
            const cos::Resolved list = document.lookup(*kids, node);
            if (const cos::Array* items = list->as_array())
                for (std::size_t i = 0; i < items->size() && pushed < kMaxNameTreeNodes; ++i, ++pushed)
                    stack.push_back(document.lookup((*items)[i], list));
        }
        // Not an alternative to /Kids: a node that has both contributes its own pairs as well.
        if (const cos::Object* pairs = dict->get("Names")) {
            const cos::Resolved list = document.lookup(*pairs, node);
            if (const cos::Array* items = list->as_array())
                for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
                    const cos::Resolved key = document.lookup((*items)[i], list);
                    const cos::String* s = key->as_string();
                    // Pairs whose key is not a string, or whose value yields no script, are
                    // skipped.
                    if (!s) continue;
                    if (auto source = action_script(document, (*items)[i + 1]))
                        out.push_back({cos::decode_text_string(s->bytes), std::move(*source)});
                }
        }
    }
    // The stack visits the last kid first, so the found order does not follow the tree. Sorting by
    // name and then by source makes the result independent of the walk.
    std::ranges::stable_sort(out, [](const DocumentScript& a, const DocumentScript& b) {
        return std::tie(a.name, a.source) < std::tie(b.name, b.source);
    });
    return out;
}

// Replaces the script called name, adds it if there is none, or removes it when script is empty.
// The remaining pairs are carried over with their objects unchanged.
Result<void> set_document_script(cos::Document& document, std::string_view name, const std::optional<std::string>& script) {
    const auto root = document.trailer().get_reference("Root");
    if (!root) return std::unexpected(Error::no_fields());
    const cos::Dictionary catalog = entries_of(document, root->number);
    cos::Dictionary names = resolved_entries(document, catalog.get("Names"));
    std::optional<cos::Dictionary> old_node;
    if (const cos::Object* js = names.get("JavaScript")) old_node = cos::dictionary_of(*document.lookup(*js));
    // The rewrite below produces a single flat node, which would lose the scripts held in kids.
    // Refusing here comes before any change to the document.
    if (old_node && old_node->contains_key("Kids"))
        return std::unexpected(Error::unsupported("the document's JavaScript name tree has kids; edit it with a full editor"));

    std::vector<std::pair<cos::Object, cos::Object>> pairs;
    if (old_node)
        if (const cos::Object* list = old_node->get("Names"))
            if (const cos::Array* items = document.lookup(*list)->as_array()) pairs = name_pairs(*items);
    // Gives a sort key for every pair; one whose key is not a string gets empty text and so sorts
    // to the front.
    auto key_text = [&](const cos::Object& key) {
        const cos::Resolved resolved = document.lookup(key);
        const cos::String* s = resolved->as_string();
        return s ? cos::decode_text_string(s->bytes) : std::string();
    };
    // Drops all pairs with this name, duplicates included. key_text is not used because its empty
    // result for a non-string key would match an empty name and delete that pair.
    std::erase_if(pairs, [&](const auto& pair) {
        const cos::Resolved resolved = document.lookup(pair.first);
        return resolved->as_string() && cos::decode_text_string(resolved->as_string()->bytes) == name;
    });
    if (script)
        pairs.emplace_back(cos::Object::string(cos::encode_text_string(name)),
                           cos::Object(add_javascript_action(document, *script)));
    // Name tree keys have to be in order for lookup, so the pairs are sorted by decoded text
    // through an index. Keys b and a become (b, 0) and (a, 1), and after sorting pair 1 is written
    // before pair 0.
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < pairs.size(); ++i) keys.emplace_back(key_text(pairs[i].first), i);
    std::ranges::stable_sort(keys, {}, &std::pair<std::string, std::size_t>::first);
    cos::Array flat;
    for (const auto& [text, i] : keys) {
        flat.push_back(pairs[i].first);
        flat.push_back(pairs[i].second);
    }
    // Only the JavaScript entry is replaced, so other name trees in names are kept. Removing the
    // last script leaves a node with an empty array.
    names.set("JavaScript", cos::Object(cos::Dictionary{{"Names", cos::Object(std::move(flat))}}));
    return patch(document, *root, [&](cos::Dictionary& d) { d.set("Names", cos::Object(std::move(names))); });
}

// The list describes the complete wanted state: a trigger it does not mention loses its action,
// and one given as Other keeps what the widget has. An error returns at once, with the widgets
// before it already updated.
Result<void> set_field_actions(cos::Document& document, std::string_view name, std::span<const TriggerAction> actions) {
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* field = find_field(fields, name);
    if (!field) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    const std::vector<cos::ObjectId> pages = page_ids(document);
    for (const Widget& widget : field->widgets) {
        const cos::Dictionary entries = entries_of(document, widget.id.number);
        cos::Dictionary table = resolved_entries(document, entries.get("AA"));
        // Begins as the present /A so that skipping an Other action for MouseUp writes the same
        // value back.
        std::optional<cos::Object> mouse_up;
        if (const cos::Object* a = entries.get("A")) mouse_up = *a;
        for (const Trigger trigger : kTriggers) {
            // When a trigger is listed twice, the first entry counts.
            const auto pair = std::ranges::find(actions, trigger, &TriggerAction::first);
            std::optional<cos::ObjectId> made;
            if (pair != actions.end()) {
                // Has to come before the code below, which would treat the empty made as a request
                // to remove the action.
                if (std::holds_alternative<FieldAction::Other>(pair->second.value)) continue;
                // Runs again for each widget, so actions are not shared: two actions on a field
                // with three widgets add six objects.
                auto added = add_action(document, pair->second, pages);
                if (!added) return std::unexpected(added.error());
                made = *added;
            }
            if (trigger == Trigger::MouseUp) {
                mouse_up = made ? std::optional<cos::Object>(cos::Object(*made)) : std::nullopt;
                // The action now lives in /A alone. If /U stayed, field_actions would fall back to
                // it after /A is removed and report the old action.
                table.remove("U");
            } else if (made) {
                table.set(trigger_key(trigger), cos::Object(*made));
            } else {
                table.remove(trigger_key(trigger));
            }
        }
        // mouse_up and table can be moved from here because both are built afresh for the next
        // widget.
        auto written = patch(document, widget.id, [&](cos::Dictionary& d) {
            if (mouse_up) d.set("A", std::move(*mouse_up));
            else d.remove("A");
            // An emptied table is removed as a whole, so no empty /AA is left on the widget.
            if (table.empty()) d.remove("AA");
            else d.set("AA", cos::Object(std::move(table)));
        });
        if (!written) return written;
    }
    return {};
}

}  // namespace qw::forms
