/*
 * Creates, deletes and duplicates PDF form fields, and gives push buttons an image, by editing
 * dictionaries inside a cos::Document. A field is linked from two sides: the form's field tree
 * (/Fields, or /Kids of a parent) and, for its widgets, the /Annots of a page, so adding, copying
 * and deleting have to touch both. The operations look fields up in the result of collect_fields,
 * a snapshot that later edits to the document don't refresh. Where appearances are redrawn, that
 * happens last and by field name, after the new entries are linked in.
 */
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/readers.hpp"

namespace qw::forms {

namespace {

using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

constexpr double kMinFieldSide = 4;  // points; smaller widgets can't be clicked or drawn


cos::Object reals(std::initializer_list<double> values) {
    cos::Array out;
    for (const double v : values) out.emplace_back(v);
    return cos::Object(std::move(out));
}

// The array under `key` gains the items: an array object it refers to is extended in place (keeping
// the object and every element), a direct array is extended, anything else becomes a new array.
Result<void> append_to_array_entry(cos::Document& document, cos::ObjectId owner, std::string_view key,
                                   std::span<const cos::ObjectId> items) {
    const cos::ObjectRef object = document.get(owner.number);
    const cos::Dictionary* dict = object->dict();
    if (!dict) return std::unexpected(Error::from_pdf(cos::Error::not_dictionary(owner)));
    // When the entry is a reference to an array, the owner needs no change: its reference stays
    // valid because the longer array is stored under the same object id. Anything else that refers
    // to that array sees the new items too.
    if (const cos::Object* entry = dict->get(key))
        if (const cos::ObjectId* held = entry->as_reference())
            if (const cos::ObjectRef object = document.get(held->number); const cos::Array* array = object->as_array()) {
                cos::Array extended = *array;
                for (const cos::ObjectId& id : items) extended.emplace_back(id);
                document.replace_object(*held, cos::Object(std::move(extended)));
                return {};
            }
    // Reached when the entry is missing, is a direct array, or refers to something that isn't an
    // array. In the last case the reference itself is overwritten by a new direct array holding
    // just the items.
    return patch(document, owner, [&](cos::Dictionary& d) {
        cos::Array extended;
        if (const cos::Object* entry = d.get(key); entry && entry->as_array()) extended = *entry->as_array();
        for (const cos::ObjectId& id : items) extended.emplace_back(id);
        d.set(key, cos::Object(std::move(extended)));
    });
}

// /Fields of the form dictionary as a direct array with the field appended.
Result<void> append_to_fields(cos::Document& document, cos::ObjectId form, cos::ObjectId field) {
    // Unlike append_to_array_entry, this turns an indirect /Fields into a direct one: the elements
    // are copied out of the referenced array, which is itself left unchanged. A missing or
    // non-array /Fields starts as an empty list.
    return patch(document, form, [&](cos::Dictionary& d) {
        cos::Array fields;
        if (const cos::Object* entry = d.get("Fields"))
            if (const cos::Array* items = document.lookup(*entry)->as_array()) fields = *items;
        fields.emplace_back(field);
        d.set("Fields", cos::Object(std::move(fields)));
    });
}

// The table is indexed by the position of the active alternative in the variant, so its order must
// follow the alternatives of NewField::value. A new alternative needs an entry at the same
// position, or the index runs past the end or picks the wrong prefix.
std::string_view name_prefix(const NewField& field) {
    static constexpr std::string_view kPrefixes[] = {"Text",     "Date",     "Check Box", "Group",    "Dropdown",
                                                     "List Box", "Button",   "Image",     "Signature"};
    return kPrefixes[field.value.index()];
}

// Three components make these RGB colours: a mid-grey border (BC) and a white background (BG).
cos::Dictionary common_mk() {
    return {{"BC", reals({0.55, 0.55, 0.55})}, {"BG", reals({1, 1, 1})}};
}

// Builds one dictionary that serves as both field and widget, so a single object can go into
// /Fields and /Annots. Radio buttons are the exception: they get widget entries only and depend on
// a parent for the rest. The name is left out here, and add_field supplies it.
cos::Dictionary widget_dictionary(const NewField& field, const FieldRect& r, cos::ObjectId page) {
    cos::Dictionary d{{"Type", cos::Object::name("Annot")},
                      {"Subtype", cos::Object::name("Widget")},
                      {"Rect", reals({r[0], r[1], r[2], r[3]})},
                      {"P", cos::Object(page)},
                      {"F", cos::Object(4)},
                      {"MK", cos::Object(common_mk())},
                      {"BS", cos::Object(cos::Dictionary{{"W", cos::Object(1)}, {"S", cos::Object::name("S")}})}};
    auto da = [&](std::string_view text) { d.set("DA", cos::Object::string(text)); };
    std::visit(
        [&]<typename T>(const T& kind) {
            if constexpr (std::is_same_v<T, NewField::Text>) {
                d.set("FT", cos::Object::name("Tx"));
                da(kTextFieldDa);
                // Without the flag /Ff is left out altogether, which PDF reads as 0, a single-line
                // field.
                if (kind.multiline) d.set("Ff", cos::Object(static_cast<std::int64_t>(flag::kMultiline)));
            } else if constexpr (std::is_same_v<T, NewField::Date>) {
                d.set("FT", cos::Object::name("Tx"));
                da(kTextFieldDa);
                // A date is an ordinary text field apart from these two scripts: F formats the
                // value for display and K checks keystrokes. A viewer that doesn't run JavaScript
                // treats it as plain text.
                d.set("AA", cos::Object(cos::Dictionary{
                                {"F", cos::Object(javascript_action("AFDate_FormatEx(\"mm/dd/yyyy\");"))},
                                {"K", cos::Object(javascript_action("AFDate_KeystrokeEx(\"mm/dd/yyyy\");"))}}));
            } else if constexpr (std::is_same_v<T, NewField::CheckBox>) {
                d.set("FT", cos::Object::name("Btn"));
                // V is the field's value and AS the state the widget shows; both start at Off so
                // that the box is unchecked and the two agree.
                d.set("V", cos::Object::name("Off"));
                d.set("AS", cos::Object::name("Off"));
                da(kCheckFieldDa);
            } else if constexpr (std::is_same_v<T, NewField::Radio>) {
                // FT, Ff, V and DA are inherited from the group field, so this dictionary has no
                // field type until add_field sets its parent.
                d.set("AS", cos::Object::name("Off"));
            } else if constexpr (std::is_same_v<T, NewField::Combo>) {
                d.set("FT", cos::Object::name("Ch"));
                da(kTextFieldDa);
                d.set("Ff", cos::Object(static_cast<std::int64_t>(flag::kCombo | (kind.editable ? flag::kEdit : 0))));
                d.set("Opt", cos::Object(cos::Array(text_string_array(kind.options))));
            } else if constexpr (std::is_same_v<T, NewField::List>) {
                d.set("FT", cos::Object::name("Ch"));
                da(kTextFieldDa);
                d.set("Ff", cos::Object(static_cast<std::int64_t>(kind.multi_select ? flag::kMultiSelect : 0)));
                d.set("Opt", cos::Object(cos::Array(text_string_array(kind.options))));
            } else if constexpr (std::is_same_v<T, NewField::Button>) {
                d.set("FT", cos::Object::name("Btn"));
                d.set("Ff", cos::Object(static_cast<std::int64_t>(flag::kPushbutton)));
                da(default_da);
                // Replaces the MK set above: the border colour is kept, the white background
                // becomes light grey, and the caption is added.
                cos::Dictionary mk = common_mk();
                mk.set("BG", reals({0.86, 0.86, 0.86}));
                mk.set("CA", cos::Object::string(cos::encode_text_string(kind.caption)));
                d.set("MK", cos::Object(std::move(mk)));
            } else if constexpr (std::is_same_v<T, NewField::Image>) {
                d.set("FT", cos::Object::name("Btn"));
                d.set("Ff", cos::Object(static_cast<std::int64_t>(flag::kPushbutton)));
                da(default_da);
                // This MK replaces the common one instead of extending it, so an image field has
                // no border or background colour. set_button_image later adds the icon and keeps
                // this TP.
                d.set("MK", cos::Object(cos::Dictionary{{"TP", cos::Object(1)}}));
                d.set("A", cos::Object(javascript_action("event.target.buttonImportIcon();")));
            } else {
                // The final branch takes whatever alternative isn't named above, so a new kind of
                // field needs its own branch before this one. A signature gets neither DA nor V.
                d.set("FT", cos::Object::name("Sig"));
            }
        },
        field.value);
    return d;
}

// Removes every reference in `ids` from the page's /Annots; nothing is written when none is there.
Result<void> drop_from_annots(cos::Document& document, cos::ObjectId page, const IdSet& ids) {
    const cos::ObjectRef object = document.get(page.number);
    const cos::Dictionary* dict = object->dict();
    const cos::Object* annots = dict ? dict->get("Annots") : nullptr;
    // A page without /Annots has nothing to remove and counts as success, which lets delete_field
    // call this for pages the field isn't on.
    if (!annots) return {};
    cos::Array kept;
    bool dropped = false;
    if (const cos::Array* items = document.lookup(*annots)->as_array())
        for (const cos::Object& item : *items) {
            // Annotations stored directly in the array have no id to compare, so they are kept, as
            // are references to other objects. The order of the survivors doesn't change.
            const cos::ObjectId* ref = item.as_reference();
            if (ref && ids.contains(*ref)) dropped = true;
            else kept.push_back(item);
        }
    if (!dropped) return {};
    // An indirect array is rewritten under its own id and the page dictionary stays as it is; a
    // direct one has to be written back through the page.
    if (const cos::ObjectId* held = annots->as_reference()) {
        document.replace_object(*held, cos::Object(std::move(kept)));
        return {};
    }
    return set_page_annots(document, page, std::move(kept));
}

}  // namespace

// Puts the corners in lower-left, upper-right order, or returns nothing if the rectangle can't be
// used. For example {100, 50, 20, 60} becomes {20, 50, 100, 60}, which is 80 by 10 and accepted,
// while {0, 0, 3, 20} is refused for its width of 3. A side of exactly 4 passes.
std::optional<FieldRect> usable_rect(const FieldRect& r) {
    // This has to come before the size test: comparisons with NaN are false, so a NaN side would
    // not count as too small.
    for (const double v : r)
        if (!std::isfinite(v)) return std::nullopt;
    const FieldRect ordered{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
    if (ordered[2] - ordered[0] < kMinFieldSide || ordered[3] - ordered[1] < kMinFieldSide) return std::nullopt;
    return ordered;
}

// Returns the name the field ended up with, which may differ from the one asked for. The page
// index counts from zero, while the error message counts from one.
Result<std::string> add_field(cos::Document& document, std::size_t page, const FieldRect& rect, const NewField& field,
                              const std::optional<std::string>& name) {
    const std::vector<cos::ObjectId> pages = page_ids(document);
    if (page >= pages.size())
        return std::unexpected(Error::not_found(fmt::format("page {} does not exist", static_cast<unsigned long long>(page) + 1)));
    const auto r = usable_rect(rect);
    if (!r) return std::unexpected(Error::invalid_value("the field is too small"));
    const std::vector<FormField> fields = collect_fields(document);
    const auto* radio = std::get_if<NewField::Radio>(&field.value);

    // The name comes from the first source that isn't blank after trimming: the caller's name,
    // then the radio group's name, then a generated one.
    std::string chosen;
    bool requested = false;
    if (name) chosen = cos::trim_white_space(*name);
    requested = !chosen.empty();
    if (!requested && radio && radio->group) {
        chosen = cos::trim_white_space(*radio->group);
        requested = !chosen.empty();
    }
    // Tries rising numbers until free_field_name yields a name, so a generated name doesn't have
    // to pass the period test below.
    if (!requested)
        for (std::uint64_t n = 1; chosen.empty(); ++n) chosen = free_field_name(fields, name_prefix(field), n).value_or("");
    // A period separates the levels of a fully qualified PDF field name, so one inside a partial
    // name would be read as a parent and a child.
    if (requested && chosen.find('.') != std::string::npos) return std::unexpected(Error::invalid_value("field names can't contain a period"));

    // Points into `fields`, which therefore has to outlive every use of `group` below.
    const FormField* group = nullptr;
    if (radio && radio->group)
        for (const FormField& f : fields)
            if (f.kind == FieldKind::Radio && f.name == *radio->group) {
                group = &f;
                break;
            }
    // Joining an existing group is the one case where the name may already be taken, and the
    // group's name then replaces even an explicitly requested one. Otherwise a name in use is an
    // error.
    if (group) chosen = group->name;
    else if (find_field(fields, chosen))
        return std::unexpected(Error::invalid_value(fmt::format("a field named {} already exists", cos::quoted(chosen))));

    auto form = ensure_form_resources(document);
    if (!form) return std::unexpected(form.error());
    cos::Dictionary widget = widget_dictionary(field, *r, pages[page]);
    if (radio) {
        // Off is the name of the unselected state, so a button exporting it couldn't be told apart
        // from one that isn't chosen.
        const std::string trimmed = cos::trim_white_space(radio->export_value);
        if (trimmed.empty() || radio->export_value == "Off")
            return std::unexpected(Error::invalid_value("a radio button needs an export value other than Off"));
    }
    const cos::ObjectId widget_id = document.add_object(cos::Object(std::move(widget)));

    // Other kinds are a single merged object that goes straight into /Fields. A radio button
    // becomes a kid of its group, and only the group is listed in /Fields.
    if (!radio) {
        if (auto named = set_partial_name(document, widget_id.number, chosen); !named) return std::unexpected(named.error());
        if (auto linked = append_to_fields(document, *form, widget_id); !linked) return std::unexpected(linked.error());
    } else {
        cos::ObjectId parent;
        if (group) {
            parent = group->id;
        } else {
            // The group holds what its buttons share, including the value, and has no widget of
            // its own. Kids starts empty because the append below fills it for new and existing
            // groups alike.
            cos::Dictionary group_dict{{"FT", cos::Object::name("Btn")},
                                       {"Ff", cos::Object(static_cast<std::int64_t>(flag::kRadio | flag::kNoToggleToOff))},
                                       {"T", cos::Object::string(cos::encode_text_string(chosen))},
                                       {"V", cos::Object::name("Off")},
                                       {"DA", cos::Object::string(kCheckFieldDa)},
                                       {"Kids", cos::Object(cos::Array{})}};
            parent = document.add_object(cos::Object(std::move(group_dict)));
            if (auto linked = append_to_fields(document, *form, parent); !linked) return std::unexpected(linked.error());
        }
        // The link is needed in both directions: Parent lets the button inherit its type and
        // value, and Kids lets a walk down from the group find it.
        if (auto linked = set_parent(document, widget_id.number, parent); !linked) return std::unexpected(linked.error());
        const cos::ObjectId kid[] = {widget_id};
        if (auto linked = append_to_array_entry(document, parent, "Kids", kid); !linked) return std::unexpected(linked.error());
        // The export value isn't stored by widget_dictionary; it enters the document only through
        // the appearance built here, so this step can't be left to the general redraw below.
        Widget placed;
        placed.id = widget_id;
        placed.rect = *r;
        cos::Dictionary ap = appearance::check_appearance(document, placed, FieldKind::Radio, radio->export_value);
        if (auto drawn = set_appearance_dictionary(document, widget_id.number, std::move(ap)); !drawn)
            return std::unexpected(drawn.error());
    }
    // Being in the field tree doesn't put a widget on the page; the page's /Annots entry does
    // that.
    const cos::ObjectId annot[] = {widget_id};
    if (auto placed = append_to_array_entry(document, pages[page], "Annots", annot); !placed)
        return std::unexpected(placed.error());
    if (auto drawn = update_field_appearance(document, chosen); !drawn) return std::unexpected(drawn.error());
    return chosen;
}

// Takes the widgets off the pages first and then unlinks the field from its parent or from the
// form.
Result<void> delete_field(cos::Document& document, std::string_view name) {
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* field = find_field(fields, name);
    if (!field) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    // For a merged field the widget id is the field's own id; for a field with separate widgets it
    // is the id of each one.
    IdSet ids;
    for (const Widget& w : field->widgets) ids.insert(w.id);
    // Goes through all pages instead of relying on the page recorded for a widget, so a widget
    // listed on several pages, or with no known page, is still found.
    for (const cos::ObjectId& page : page_ids(document))
        if (auto dropped = drop_from_annots(document, page, ids); !dropped) return dropped;

    // A field with a parent is listed in that parent's Kids and not in /Fields, so the form
    // dictionary needs no edit in this case.
    const cos::ObjectRef own = document.get(field->id.number);
    if (const cos::Dictionary* dict = own->dict())
        if (const auto parent = dict->get_reference("Parent"))
            return remove_reference(document, parent->number, parent->generation, "Kids", field->id);

    const auto root = document.trailer().get_reference("Root");
    if (!root) return std::unexpected(Error::no_fields());
    const cos::ObjectRef catalog = document.get(root->number);
    const cos::Object* acroform = catalog->dict() ? catalog->dict()->get("AcroForm") : nullptr;
    if (!acroform) return {};
    // A form dictionary that is its own object can be edited by id. One written directly into the
    // catalog has no id, so the code below changes a copy and stores it back through the catalog.
    if (const cos::ObjectId* held = acroform->as_reference())
        return remove_reference(document, held->number, held->generation, "Fields", field->id);
    if (!acroform->as_dictionary()) return {};
    cos::Dictionary form = *acroform->as_dictionary();
    cos::Array kept;
    if (const cos::Object* list = form.get("Fields"))
        if (const cos::Array* items = document.lookup(*list)->as_array())
            for (const cos::Object& item : *items)
                if (const cos::ObjectId* ref = item.as_reference(); !ref || *ref != field->id) kept.push_back(item);
    // /Fields is written back as a direct array even if it was a reference before; elements that
    // aren't references to this field are carried over.
    form.set("Fields", cos::Object(std::move(kept)));
    return patch(document, *root, [&](cos::Dictionary& d) { d.set("AcroForm", cos::Object(std::move(form))); });
}

// Wraps the image in one form XObject, which all widgets of the button then share as their icon.
Result<void> set_button_image(cos::Document& document, std::string_view name, cos::ObjectId image, std::uint32_t width,
                              std::uint32_t height) {
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* field = find_field(fields, name);
    if (!field) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    if (field->kind != FieldKind::PushButton) return std::unexpected(Error::invalid_value(fmt::format("{} is not a button or image field", name)));
    // A zero size would give a scaling matrix that flattens the image to nothing, so each side is
    // at least 1.
    const std::uint32_t w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
    cos::Dictionary resources{{"XObject", cos::Object(cos::Dictionary{{"Im0", cos::Object(image)}})}};
    // PDF draws an image into a unit square, so the matrix stretches it to the icon's size. A 200
    // by 100 image gives "q 200 0 0 100 0 0 cm /Im0 Do Q" in a 200 by 100 form.
    const cos::ObjectId icon = document.add_object(
        cos::Object(form_xobject(fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q", w, h), std::move(resources), w, h)));
    for (const Widget& widget : field->widgets) {
        const cos::ObjectRef object = document.get(widget.id.number);
        // Starts from the widget's present MK, direct or indirect, so that colours and caption
        // survive. If it is missing or isn't a dictionary, an empty one is used.
        cos::Dictionary mk;
        if (const cos::Dictionary* dict = object->dict())
            if (const cos::Object* value = dict->get("MK")) mk = cos::dictionary_of(*document.lookup(*value)).value_or(mk);
        mk.set("I", cos::Object(icon));
        // TP decides how caption and icon are arranged, so an existing choice is respected and a
        // default is added only when there is none.
        if (!mk.contains_key("TP")) mk.set("TP", cos::Object(1));
        if (auto written = patch(document, widget.id, [&](cos::Dictionary& d) { d.set("MK", cos::Object(std::move(mk))); });
            !written)
            return written;
    }
    return update_field_appearance(document, field->name);
}

}  // namespace qw::forms

namespace qw::forms::author {

namespace {
// Entries that describe the annotation and not the field. When a merged field is split these move
// to the widget; what isn't listed, such as FT, V or DA, stays on the field and is inherited.
constexpr std::string_view kWidgetKeys[] = {"Type", "Subtype", "Rect", "P", "AP", "AS", "MK", "F", "BS", "Border", "H", "StructParent"};
}  // namespace

// Adds a widget of the same field to each requested page that lacks one, so all copies share one
// value, and returns how many were added. With a widget on page 0 and pages {0, 2}, only page 2
// gets a copy and the result is 1.
Result<std::uint64_t> duplicate_field(cos::Document& document, std::string_view name, std::span<const std::size_t> pages) {
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* field = find_field(fields, name);
    if (!field) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    if (field->widgets.empty()) return std::unexpected(Error::not_found(fmt::format("{} has no widget", name)));
    const Widget& first = field->widgets.front();
    const std::vector<cos::ObjectId> page_list = page_ids(document);
    // The page numbers are checked before anything is written, so a bad one leaves the document
    // unchanged.
    for (const std::size_t p : pages)
        if (p >= page_list.size())
            return std::unexpected(Error::not_found(fmt::format("page {} does not exist", static_cast<unsigned long long>(p) + 1)));
    std::vector<std::size_t> targets;
    // A widget whose page isn't known equals no page number, so it doesn't keep a page from being
    // targeted.
    for (const std::size_t p : pages)
        if (std::ranges::none_of(field->widgets, [&](const Widget& w) { return w.page == p; })) targets.push_back(p);
    // Returning here also avoids splitting a merged field when there is nothing to add.
    if (targets.empty()) return 0;

    cos::ObjectId template_id = first.id;
    // Equal ids mean that field and widget are one object, which can't sit beside further widgets.
    // Its widget entries move to a new kid, and the field keeps its id so that references to it
    // from /Fields or a parent stay valid.
    if (first.id == field->id) {
        const cos::Dictionary merged = cos::dictionary_of(*document.get(field->id.number)).value_or(cos::Dictionary{});
        cos::Dictionary split;
        for (const std::string_view key : kWidgetKeys)
            if (const cos::Object* v = merged.get(key)) split.set(key, *v);
        split.set("Parent", cos::Object(field->id));
        template_id = document.add_object(cos::Object(std::move(split)));
        auto rewritten = patch(document, field->id, [&](cos::Dictionary& d) {
            for (const std::string_view key : kWidgetKeys) d.remove(key);
            d.set("Kids", cos::Object(cos::Array{cos::Object(template_id)}));
        });
        if (!rewritten) return std::unexpected(rewritten.error());
        // The page still lists the field's id, which no longer names a widget, so that entry has
        // to point to the new kid or the original would vanish from its page.
        if (first.page && *first.page < page_list.size()) {
            const cos::ObjectId page = page_list[*first.page];
            const cos::ObjectRef page_object = document.get(page.number);
            const cos::Object* annots = page_object->dict() ? page_object->dict()->get("Annots") : nullptr;
            if (annots && annots->as_array()) {
                if (auto replaced = set_page_annots_replacing(document, page, *annots->as_array(), field->id, template_id); !replaced)
                    return std::unexpected(replaced.error());
            } else if (const cos::ObjectId* held = annots ? annots->as_reference() : nullptr) {
                if (const cos::ObjectRef object = document.get(held->number); const cos::Array* items = object->as_array()) {
                    cos::Array replaced = *items;
                    // Swapping the reference in place keeps the position in the array, and with it
                    // the order in which annotations are drawn.
                    for (cos::Object& item : replaced)
                        if (const cos::ObjectId* ref = item.as_reference(); ref && *ref == field->id) item = cos::Object(template_id);
                    document.replace_object(*held, cos::Object(std::move(replaced)));
                }
            }
        }
    }

    // Read only after the split, so that the copies start from widget entries and don't carry the
    // field's name or value.
    const cos::Dictionary template_entries = cos::dictionary_of(*document.get(template_id.number)).value_or(cos::Dictionary{});
    std::vector<cos::ObjectId> added;
    for (const std::size_t p : targets) {
        cos::Dictionary copy = template_entries;
        copy.set("P", cos::Object(page_list[p]));
        copy.set("Parent", cos::Object(field->id));
        // StructParent is the annotation's own key into the structure tree, so a copy can't reuse
        // the number of its template.
        copy.remove("StructParent");
        const cos::ObjectId id = document.add_object(cos::Object(std::move(copy)));
        added.push_back(id);
        const cos::ObjectId one[] = {id};
        if (auto placed = append_to_array_entry(document, page_list[p], "Annots", one); !placed)
            return std::unexpected(placed.error());
    }
    // The new widgets join Kids in one write after they are all on their pages. Kids exists by now
    // for a formerly merged field, and its first widget stays at the front.
    if (auto linked = append_to_array_entry(document, field->id, "Kids", added); !linked) return std::unexpected(linked.error());
    if (auto drawn = update_field_appearance(document, field->name); !drawn) return std::unexpected(drawn.error());
    return added.size();
}

}  // namespace qw::forms::author
