// form_add_field: one new field with its widget on a page.
#include <algorithm>
#include <set>
#include <string>

#include "forms_internal.hpp"
#include "quirewell/automation/forms.hpp"
#include "page_text.hpp"

namespace qw::automation::forms {

namespace fm = qw::forms;

namespace {

// Creates one form field on a page from the tool's arguments and reports the name it ended up
// with. field_spec turns the type and its own options into an fm::NewField, using or_default and
// text_or, which replace an absent argument by a fallback but pass a read error on. form_add_field
// then converts the rectangle, applies a single edit and compares field names from before and
// after it to find the new one. All argument checks come before the edit, so a refused call
// changes nothing.
template <typename T>
Result<T> or_default(Result<std::optional<T>> read, T fallback) {
    if (!read) return std::unexpected(std::move(read.error()));
    return read->value_or(std::move(fallback));
}

// The fallback stands in for an absent key only: an `export` given as "" stays empty and does not
// become Choice1. The result owns its text.
Result<std::string> text_or(const json& args, std::string_view key, std::string_view fallback) {
    auto read = opt_str(args, key);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::string(read->value_or(fallback));
}

// Reads just the keys that belong to the chosen type; others, such as `caption` on a checkbox, are
// ignored without an error. The type names must agree with the enum in the form_add_field
// catalogue entry.
Result<fm::NewField> field_spec(const json& args, std::string_view type) {
    if (type == "text") {
        auto multiline = or_default(opt_bool(args, "multiline"), false);
        if (!multiline) return std::unexpected(std::move(multiline.error()));
        return fm::NewField{fm::NewField::Text{*multiline}};
    }
    if (type == "date") return fm::NewField{fm::NewField::Date{}};
    if (type == "checkbox") return fm::NewField{fm::NewField::CheckBox{}};
    if (type == "radio") {
        auto group = opt_str(args, "group");
        if (!group) return std::unexpected(std::move(group.error()));
        auto export_value = text_or(args, "export", "Choice1");
        if (!export_value) return std::unexpected(std::move(export_value.error()));
        std::optional<std::string> group_name;
        // Two layers: the Result was checked above, and the optional inside tells a named group
        // from none.
        if (*group) group_name = std::string(**group);
        return fm::NewField{fm::NewField::Radio{std::move(*export_value), std::move(group_name)}};
    }
    if (type == "combo" || type == "list") {
        auto options = options_arg(args);
        if (!options) return std::unexpected(std::move(options.error()));
        // Combo and list share this path and differ in the flag they read: `editable` for the one,
        // `multi_select` for the other.
        auto flag = or_default(opt_bool(args, type == "combo" ? "editable" : "multi_select"), false);
        if (!flag) return std::unexpected(std::move(flag.error()));
        if (type == "combo") return fm::NewField{fm::NewField::Combo{std::move(*options), *flag}};
        return fm::NewField{fm::NewField::List{std::move(*options), *flag}};
    }
    if (type == "button") {
        auto caption = text_or(args, "caption", "");
        if (!caption) return std::unexpected(std::move(caption.error()));
        return fm::NewField{fm::NewField::Button{std::move(*caption)}};
    }
    if (type == "image") return fm::NewField{fm::NewField::Image{}};
    if (type == "signature") return fm::NewField{fm::NewField::Signature{}};
    return std::unexpected(ToolError::invalid(fmt::format("unknown field type {}", cos::quoted(type))));
}

}  // namespace

// Absent options are an empty list, not an error, so a combo or list can be created without items.
Result<std::vector<std::string>> options_arg(const json& args) {
    if (!find_arg(args, "options")) return std::vector<std::string>{};
    return arg_str_list(args, "options");
}

// Gives the group's name only if the document has a field called that. form_add_field asks after
// the edit, when a joined group is sure to be looked up in the current document.
std::optional<std::string> radio_group_field(const json& args, const engine::OpenDocument& document) {
    const json* group = find_arg(args, "group");
    if (!group || !group->is_string()) return std::nullopt;
    const std::string& name = group->get_ref<const std::string&>();
    if (!detail::find_field(document, name)) return std::nullopt;
    return name;
}

Result<json> form_add_field(Server& server, const json& args) {
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    auto type = arg_str(args, "type");
    if (!type) return std::unexpected(std::move(type.error()));
    auto spec = field_spec(args, *type);
    if (!spec) return std::unexpected(std::move(spec.error()));

    const json* rect_value = find_arg(args, "rect");
    const std::vector<double> corners = rect_value ? number_list(*rect_value) : std::vector<double>{};
    // Exactly four numbers are required; a missing rect, a non-array and a wrong count share one
    // error.
    if (!rect_value || !rect_value->is_array() || corners.size() != 4) return std::unexpected(rect_error());
    // From top-left view coordinates to PDF space. On an unrotated 612 by 792 page with its origin
    // at 0, [72, 72, 172, 92] becomes [72, 700, 172, 720].
    const Rect4 rect = rect_to_pdf(view_box(**document, *page), {corners[0], corners[1], corners[2], corners[3]});
    // Under one point in width or height is refused; exactly one passes.
    if (rect[2] - rect[0] < 1 || rect[3] - rect[1] < 1) return std::unexpected(ToolError::invalid("rect is empty"));

    auto name = opt_str(args, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    // Must be collected before apply_edit: the name may be left for the engine to choose, and the
    // new field is recognised by its absence from this set.
    std::set<std::string, std::less<>> before;
    for (const fm::FormField& field : *(*document)->fields()) before.insert(field.name);

    engine::AddField edit;
    edit.page = *page;
    edit.rect = rect;
    edit.field = std::move(*spec);
    if (*name) edit.name = std::string(**name);
    auto summary = server.apply_edit(args, std::move(edit));
    if (!summary) return summary;

    // The document is fetched again so that the comparison sees the fields as they are after the
    // edit.
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    json field = nullptr;
    for (const fm::FormField& f : *(*after)->fields()) {
        if (!before.contains(f.name)) {
            field = f.name;
            break;
        }
    }
    // A radio button that joins an existing group adds no new name. With Group1 already present
    // and `group` set to Group1, the loop finds nothing and Group1 is reported. If this fails too,
    // `field` stays null.
    if (field.is_null())
        if (auto group = radio_group_field(args, **after)) field = *group;
    (*summary)["field"] = std::move(field);
    return summary;
}

}  // namespace qw::automation::forms
