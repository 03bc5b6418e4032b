// form_set_props: the given properties of one field, changed as one edit.
#include <algorithm>
#include <cstdint>
#include <string>

#include "forms_internal.hpp"
#include "quirewell/automation/forms.hpp"
#include "page_text.hpp"
#include "quirewell/engine/checks.hpp"

namespace qw::automation::forms {

namespace fm = qw::forms;

namespace {

// Ties an argument key to one bit of the field's flags. `inverted` marks a key that says the
// opposite of its bit, so true in the argument means the bit is cleared.
struct FlagKey {
    std::string_view key;
    std::uint32_t bit;  // counted from 1
    bool inverted;
};

// rich_text and radios_in_unison share bit 26. The lookup goes by key alone and does not consider
// the field's kind.
constexpr FlagKey kFlags[] = {
    {"comb", 25, false},      {"sort", 20, false},         {"scroll", 24, true},
    {"password", 14, false},  {"editable", 19, false},     {"rich_text", 26, false},
    {"file_select", 21, false}, {"spell_check", 23, true}, {"multi_select", 22, false},
    {"radios_in_unison", 26, false}, {"commit_immediately", 27, false},
};

// Returns pairs of mask and wanted state, not one combined number, so a flag the caller did not
// name is simply missing from the list. The first bad key fails the whole object.
Result<std::vector<std::pair<std::uint32_t, bool>>> read_flags(const json& value) {
    if (!value.is_object()) return std::unexpected(ToolError::invalid("flags must be an object of booleans"));
    std::vector<std::pair<std::uint32_t, bool>> out;
    for (const auto& [key, set] : value.items()) {  // a sorted object: byte order of the keys
        if (!set.is_boolean()) return std::unexpected(ToolError::invalid(fmt::format("flags.{} must be true or false", key)));
        const auto* flag = std::ranges::find(kFlags, std::string_view(key), &FlagKey::key);
        if (flag == std::end(kFlags))
            return std::unexpected(ToolError::invalid(fmt::format("unknown flag {}", cos::quoted(key))));
        // Bits count from 1, so the shift is one less. {"comb": true} gives mask 1 << 24 with
        // true; {"scroll": true} gives 1 << 23 with false, because that row is inverted.
        out.emplace_back(std::uint32_t{1} << (flag->bit - 1), set.get<bool>() != flag->inverted);
    }
    return out;
}

// The current appearance of the named field, read through the editable model.
std::optional<fm::FieldAppearance> current_appearance(const engine::OpenDocument& document, std::string_view name) {
    return engine::field_appearance(document, name);
}

// Moves an optional argument into its slot. An absent argument succeeds and leaves the slot
// untouched, which is how form_set_props tells "not given" from a new value; a failed read fills
// `error` and returns false.
template <typename T>
bool take(Result<std::optional<T>>& read, std::optional<T>& slot, ToolError& error) {
    if (!read) {
        error = std::move(read.error());
        return false;
    }
    if (*read) slot = std::move(**read);
    return true;
}

// A present, non-null member read by `reader` into `slot`.
template <typename Reader, typename Slot>
bool structured(const json& args, std::string_view key, Reader reader, Slot& slot, ToolError& error) {
    const json* member = find_arg(args, key);
    if (!member) return true;
    auto read = reader(*member);
    if (!read) {
        error = std::move(read.error());
        return false;
    }
    // Stored even when the reader returned an empty optional, which is what parse_format,
    // parse_validate and parse_calculate give for "none".
    slot = std::move(*read);
    return true;
}

}  // namespace

// Ignores ASCII case in `text` only, so kNames must stay in lower case. Spaces are not trimmed:
// "Star" matches, "star " does not.
std::optional<fm::appearance::CheckStyle> parse_check_style(std::string_view text) {
    constexpr std::string_view kNames[] = {"check", "circle", "cross", "diamond", "square", "star"};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (text.size() != kNames[i].size()) continue;
        const bool same = std::ranges::equal(text, kNames[i], [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
        if (same) return static_cast<fm::appearance::CheckStyle>(i);
    }
    return std::nullopt;
}

// The arguments are gathered into `changes` and handed over in a single apply_edit. Each argument
// check returns before that call, so a bad value late in the list does not leave earlier
// properties already changed.
Result<json> form_set_props(Server& server, const json& args) {
    auto field_name = arg_str(args, "field");
    if (!field_name) return std::unexpected(std::move(field_name.error()));
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    const engine::OpenDocument& doc = **document;
    const fm::FormField* field = detail::find_field(doc, *field_name);
    if (!field) return std::unexpected(detail::no_field(*field_name));

    fm::FieldProperties changes;
    ToolError error;
    if (const json* rect = find_arg(args, "rect")) {
        const std::vector<double> corners = number_list(*rect);
        if (!rect->is_array() || corners.size() != 4) return std::unexpected(rect_error());
        const fm::Widget* widget = field->widgets.empty() ? nullptr : &field->widgets.front();
        // The given corners can be converted only with the view box of a real page, so a field
        // without a widget, without a page or with a page index past the end is refused.
        if (!widget || !widget->page || *widget->page >= doc.pages().size())
            return std::unexpected(ToolError::failed(fmt::format("{} is not on a page", *field_name)));
        const Rect4 pdf = rect_to_pdf(view_box(doc, *widget->page), {corners[0], corners[1], corners[2], corners[3]});
        // Index 0 is the first widget, the one whose page was used for the conversion; other
        // widgets of the field get no new rectangle.
        changes.rect = fm::FieldProperties::WidgetRect{0, pdf};
    }
    if (const json* name = find_arg(args, "name")) {
        if (!name->is_string()) return std::unexpected(ToolError::invalid("name must be a string"));
        changes.name = name->get<std::string>();
    }
    auto tooltip = opt_str(args, "tooltip");
    if (!tooltip) return std::unexpected(std::move(tooltip.error()));
    if (*tooltip) changes.tooltip = std::string(**tooltip);
    for (auto [key, slot] : {std::pair{"read_only", &changes.read_only}, std::pair{"required", &changes.required},
                             std::pair{"multiline", &changes.multiline}}) {
        auto flag = opt_bool(args, key);
        if (!take(flag, *slot, error)) return std::unexpected(std::move(error));
    }
    auto max_length = opt_int(args, "max_length");
    if (!max_length) return std::unexpected(std::move(max_length.error()));
    if (*max_length) {
        // Refused before the conversion to unsigned below, where -1 would turn into a huge limit.
        if (**max_length < 0) return std::unexpected(ToolError::invalid("max_length must be 0 (no limit) or more"));
        // Zero is passed on as an empty optional, not as a limit of 0; 40 is passed on as 40.
        changes.max_length = **max_length == 0 ? std::optional<std::uint64_t>{} : std::optional<std::uint64_t>{**max_length};
    }
    if (find_arg(args, "options")) {
        auto options = arg_str_list(args, "options");
        if (!options) return std::unexpected(std::move(options.error()));
        changes.options = std::move(*options);
    }
    auto font_size = opt_number(args, "font_size");
    if (!take(font_size, changes.font_size, error)) return std::unexpected(std::move(error));
    if (const json* appearance = find_arg(args, "appearance")) {
        // Serves as the base for parse_appearance, so a request that names only a fill colour
        // keeps the present border, font and text colour.
        auto current = current_appearance(doc, *field_name);
        if (!current) return std::unexpected(ToolError::failed("this field has no widget"));
        auto parsed = parse_appearance(*appearance, *current);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        changes.appearance = std::move(*parsed);
    }
    // These readers see only the JSON value, so field names inside `calculate` are not looked up
    // in the document here.
    if (!structured(args, "format", parse_format, changes.format, error)) return std::unexpected(std::move(error));
    if (!structured(args, "validate", parse_validate, changes.validate, error)) return std::unexpected(std::move(error));
    if (!structured(args, "calculate", parse_calculate, changes.calculate, error)) return std::unexpected(std::move(error));
    auto align = opt_str(args, "align");
    if (!align) return std::unexpected(std::move(align.error()));
    if (*align) {
        const std::string_view a = **align;
        // Compared exactly, case included, unlike check_style. Both spellings of centre give 1.
        if (a == "left") changes.alignment = 0;
        else if (a == "center" || a == "centre") changes.alignment = 1;
        else if (a == "right") changes.alignment = 2;
        else return std::unexpected(ToolError::invalid(fmt::format("unknown alignment {} (left, center, right)", cos::quoted(a))));
    }
    auto default_value = opt_str(args, "default");
    if (!default_value) return std::unexpected(std::move(default_value.error()));
    // An empty string is passed on as an empty optional. That differs from leaving the argument
    // out, which does not touch changes.default_value.
    if (*default_value)
        changes.default_value = (*default_value)->empty() ? std::optional<std::string>{} : std::string(**default_value);
    auto locked = opt_bool(args, "locked");
    if (!take(locked, changes.locked, error)) return std::unexpected(std::move(error));
    if (!structured(args, "flags", read_flags, changes.flags, error)) return std::unexpected(std::move(error));
    auto style = opt_str(args, "check_style");
    if (!style) return std::unexpected(std::move(style.error()));
    if (*style) {
        changes.check_style = parse_check_style(**style);
        if (!changes.check_style)
            return std::unexpected(ToolError::invalid(fmt::format(
                "unknown check style {} (check, circle, cross, diamond, square, star)", cos::quoted(**style))));
    }
    // Comparing with a fresh record catches a call that named a field but no property, before an
    // edit is applied for nothing.
    if (changes == fm::FieldProperties{}) return std::unexpected(ToolError::invalid("nothing to change"));

    // A new name is partial: the field's full name afterwards is read back by its object.
    const cos::ObjectId id = field->id;
    // Has to be worked out before `changes` is moved into the edit. It stays as the reported name
    // if the lookup below fails or finds no field with this id.
    std::string renamed = changes.name ? *changes.name : std::string(*field_name);
    auto summary = server.apply_edit(args, engine::SetFieldProperties{std::string(*field_name), std::move(changes)});
    if (!summary) return summary;
    // The edit has already been applied, so a failed lookup here is not turned into an error. The
    // search goes by id because the old name may no longer exist.
    if (auto after = server.document(args))
        for (const fm::FormField& f : *(*after)->fields())
            if (f.id == id) {
                renamed = f.name;
                break;
            }
    (*summary)["field"] = renamed;
    return summary;
}

}  // namespace qw::automation::forms
