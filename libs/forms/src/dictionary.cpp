/*
 * Reads and edits single entries of PDF dictionaries for the form code. The writers go through
 * patch, which hands one object's dictionary to a callback and turns a document error into a forms
 * error. List writers replace the whole entry with an array held directly in the dictionary. The
 * readers resolve references where they take a document and answer with copies, using nullopt or
 * an empty list when the entry has another type. The last functions match dotted field names
 * against a list of form fields.
 */
#include <functional>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/readers.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::forms {

// Several callbacks here move their captured argument into the dictionary, so they rely on being
// run at most once per call: a second run would store an empty list.
Result<void> patch(cos::Document& document, cos::ObjectId id, const std::function<void(cos::Dictionary&)>& change) {
    auto updated = document.update_dictionary(id, change);
    if (!updated) return std::unexpected(Error::from_pdf(std::move(updated.error())));
    return {};
}

namespace {

// The array becomes the entry's own value instead of a separate object. Where the entry used to
// refer to an indirect array, that object is left as it was and simply no longer used by this
// entry.
cos::Object direct_array(std::vector<cos::Object> items) { return cos::Object(cos::Array(std::move(items))); }

}  // namespace

// Empty text removes V, so a cleared field has no value instead of an empty string.
Result<void> store_text_value(cos::Document& document, cos::ObjectId field, std::string_view text) {
    return patch(document, field, [&](cos::Dictionary& d) {
        if (text.empty())
            d.remove("V");
        else
            d.set("V", cos::Object::string(cos::encode_text_string(text)));
        // RV is the rich text form of the same value and would contradict the new V if it stayed.
        d.remove("RV");
    });
}

Result<void> set_page_annots(cos::Document& document, cos::ObjectId page, std::vector<cos::Object> items) {
    return patch(document, page, [&](cos::Dictionary& d) { d.set("Annots", direct_array(std::move(items))); });
}

Result<void> remove_page_tabs(cos::Document& document, cos::ObjectId page) {
    return patch(document, page, [](cos::Dictionary& d) { d.remove("Tabs"); });
}

// Swaps one annotation for another without moving it: other items keep their positions, every
// reference equal to old_id is changed, and items that are not references stay untouched.
Result<void> set_page_annots_replacing(cos::Document& document, cos::ObjectId page, std::vector<cos::Object> items,
                                       cos::ObjectId old_id, cos::ObjectId new_id) {
    return patch(document, page, [&](cos::Dictionary& d) {
        for (cos::Object& item : items)
            if (const cos::ObjectId* ref = item.as_reference(); ref && *ref == old_id) item = cos::Object(new_id);
        d.set("Annots", direct_array(std::move(items)));
    });
}

// Takes a bare object number and addresses generation 0, so it fits only objects of that
// generation. This writes the child's half of the link; append_kid writes the parent's half.
Result<void> set_parent(cos::Document& document, std::uint32_t number, cos::ObjectId parent) {
    return patch(document, {number, 0}, [&](cos::Dictionary& d) { d.set("Parent", cos::Object(parent)); });
}

// An absent Kids, or one that is not an array, starts a new list. A kid that is already listed is
// added again, so call this once per kid.
Result<void> append_kid(cos::Document& document, cos::ObjectId parent, std::uint32_t kid_number) {
    return patch(document, parent, [&](cos::Dictionary& d) {
        std::vector<cos::Object> kids;
        if (const cos::Object* entry = d.get("Kids")) {
            // Kids may be a reference to an array, so it is resolved and its items copied before
            // the new entry replaces it. The resolved object stays in a local while the array
            // pointer is in use.
            const cos::ObjectRef value = document.resolve(*entry);
            if (const cos::Array* items = value->as_array()) kids = *items;
        }
        kids.emplace_back(cos::ObjectId{kid_number, 0});
        d.set("Kids", direct_array(std::move(kids)));
    });
}

// Replaces the whole AP entry, so appearances missing from the given entries are dropped.
Result<void> set_appearance_dictionary(cos::Document& document, std::uint32_t number, cos::Dictionary entries) {
    return patch(document, {number, 0}, [&](cos::Dictionary& d) { d.set("AP", cos::Object(std::move(entries))); });
}

Result<void> set_partial_name(cos::Document& document, std::uint32_t number, std::string_view text) {
    return rename_field(document, {number, 0}, text);
}

// T is only the field's own part of the name. Full names join the parts with periods, so renaming
// a parent also renames the fields below it.
Result<void> rename_field(cos::Document& document, cos::ObjectId field, std::string_view text) {
    return patch(document, field,
                 [&](cos::Dictionary& d) { d.set("T", cos::Object::string(cos::encode_text_string(text))); });
}

Result<void> set_rect(cos::Document& document, cos::ObjectId widget, std::array<double, 4> rect) {
    return patch(document, widget, [&](cos::Dictionary& d) {
        d.set("Rect", direct_array({cos::Object(rect[0]), cos::Object(rect[1]), cos::Object(rect[2]), cos::Object(rect[3])}));
    });
}

Result<void> set_calculation_order(cos::Document& document, cos::ObjectId form, std::vector<cos::Object> items) {
    return patch(document, form, [&](cos::Dictionary& d) {
        if (items.empty())
            d.remove("CO");
        else
            d.set("CO", direct_array(std::move(items)));
    });
}

Result<void> set_additional_actions(cos::Document& document, cos::ObjectId id, cos::Dictionary entries) {
    return patch(document, id, [&](cos::Dictionary& d) {
        if (entries.empty())
            d.remove("AA");
        else
            d.set("AA", cos::Object(std::move(entries)));
    });
}

// The bytes are stored unencoded because DA holds content stream operators, not text. A field
// without its own DA is left alone, so it can go on inheriting one.
Result<void> replace_da(cos::Document& document, cos::ObjectId field, std::string_view bytes) {
    return patch(document, field, [&](cos::Dictionary& d) {
        if (d.contains_key("DA")) d.set("DA", cos::Object::string(bytes));
    });
}

// Filters an array entry: [5 0 R, 7 0 R, 5 0 R] without 5 0 becomes [7 0 R]. Items that are not
// references are kept.
Result<void> remove_reference(cos::Document& document, std::uint32_t number, std::uint16_t generation,
                              std::string_view key, cos::ObjectId target) {
    return patch(document, {number, generation}, [&](cos::Dictionary& d) {
        std::vector<cos::Object> kept;
        if (const cos::Object* entry = d.get(key)) {
            const cos::ObjectRef value = document.resolve(*entry);
            if (const cos::Array* items = value->as_array())
                for (const cos::Object& item : *items)
                    if (const cos::ObjectId* ref = item.as_reference(); !ref || *ref != target) kept.push_back(item);
        }
        // The key is written in every case, so a missing entry, or one that is not an array, ends
        // up as an empty array.
        d.set(key, direct_array(std::move(kept)));
    });
}

std::optional<std::string> text_of(const cos::Document& document, const cos::Object& value) {
    return text_of_direct(*document.resolve(value));
}

std::optional<std::string> string_text(const cos::Document& document, const cos::Object& value) {
    const cos::ObjectRef resolved = document.resolve(value);
    if (const cos::String* s = resolved->as_string()) return cos::decode_text_string(s->bytes);
    return std::nullopt;
}

// Resolves nothing itself, so pass an object that is already resolved. An empty array gives an
// empty vector, which differs from the nullopt given for other types.
std::optional<std::vector<cos::Object>> array_items(const cos::Object& resolved) {
    if (const cos::Array* items = resolved.as_array()) return *items;
    return std::nullopt;
}

std::optional<std::int64_t> integer_of(const cos::Document& document, const cos::Object& value) {
    return cos::integer_value(*document.resolve(value));
}

namespace {
// The copy is unresolved and may still be a reference. Being a copy, it stays usable after the
// dictionary it came from is changed.
std::optional<cos::Object> entry_copy(const cos::Dictionary& entries, std::string_view key) {
    if (const cos::Object* v = entries.get(key)) return *v;
    return std::nullopt;
}
}  // namespace

std::optional<cos::Object> annots_entry(const cos::Dictionary& entries) { return entry_copy(entries, "Annots"); }
std::optional<cos::Object> aa_entry(const cos::Dictionary& entries) { return entry_copy(entries, "AA"); }
std::optional<cos::Object> co_entry(const cos::Dictionary& entries) { return entry_copy(entries, "CO"); }

// Expects bytes already encoded for a PDF string. add_javascript_action is the variant that takes
// plain text and encodes it.
cos::Dictionary javascript_action(std::string_view script_bytes) {
    cos::Dictionary d;
    d.set("S", cos::Object::name("JavaScript"));
    d.set("JS", cos::Object::string(script_bytes));
    return d;
}

// Returns the id of a new object that nothing refers to yet; the caller has to link it.
cos::ObjectId add_javascript_action(cos::Document& document, std::string_view script) {
    cos::Dictionary d;
    d.set("S", cos::Object::name("JavaScript"));
    d.set("JS", cos::Object::string(cos::encode_text_string(script)));
    return document.add_object(cos::Object(std::move(d)));
}

// A page tree that can't be read gives the same empty list as one without pages.
std::vector<cos::ObjectId> page_ids(const cos::Document& document) {
    return pagetree::page_ids(document).value_or(std::vector<cos::ObjectId>{});
}

// JS may be a string or a stream, directly or by reference. The action type in S is not looked at,
// so any dictionary with a JS entry qualifies.
std::optional<std::string> action_script(const cos::Document& document, const cos::Object& action) {
    const cos::ObjectRef resolved = document.resolve(action);
    const cos::Dictionary* dict = resolved->as_dictionary();
    if (!dict) return std::nullopt;
    const cos::Object* js = dict->get("JS");
    if (!js) return std::nullopt;
    const cos::ObjectRef value = document.resolve(*js);
    if (const cos::String* s = value->as_string()) return cos::decode_text_string(s->bytes);
    if (const cos::Stream* stream = value->as_stream()) {
        auto data = filters::decode_stream(*stream, cos::kMaxDecodedStream);
        if (!data) return std::nullopt;
        return cos::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    }
    return std::nullopt;
}

// A lone string counts as a list of one. Array items that are not strings are skipped, so the
// result can be shorter than the array.
std::vector<std::string> action_field_names(const cos::Document& document, const cos::Object& value) {
    const cos::ObjectRef resolved = document.resolve(value);
    if (const cos::String* s = resolved->as_string()) return {cos::decode_text_string(s->bytes)};
    std::vector<std::string> out;
    if (const cos::Array* items = resolved->as_array())
        for (const cos::Object& item : *items)
            if (auto text = string_text(document, item)) out.push_back(std::move(*text));
    return out;
}

namespace {
// `name` equals `base` or lies below it ("base.x").
bool at_or_below(std::string_view name, std::string_view base) {
    // With base "a.b", "a.b" and "a.b.c" match but "a.bc" does not. The size test comes first so
    // that the index is never past the end of the name.
    return name.starts_with(base) && (name.size() == base.size() || name[base.size()] == '.');
}
}  // namespace

// With "Text" and 3 the candidate is "Text3". A field "Text3" or "Text3.x" blocks it, while
// "Text30" does not. On nullopt the caller can try another number.
std::optional<std::string> free_field_name(std::span<const FormField> fields, std::string_view base, std::uint64_t number) {
    std::string candidate = std::string(base) + std::to_string(number);
    for (const FormField& field : fields)
        if (at_or_below(field.name, candidate)) return std::nullopt;
    return candidate;
}

// A group name yields the values of the fields below it, in model order. Only the first value of
// each field is taken, and fields without one add nothing.
std::vector<std::string> field_values_by_name(std::span<const FormField> fields, std::string_view name) {
    std::vector<std::string> out;
    for (const FormField& field : fields)
        if (at_or_below(field.name, name) && !field.value.empty()) out.push_back(field.value.front());
    return out;
}

}  // namespace qw::forms
