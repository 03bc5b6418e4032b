// form_fill, form_reset and form_delete_field.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "forms_internal.hpp"
#include "quirewell/automation/forms.hpp"

namespace qw::automation::forms {

namespace fm = qw::forms;

// Goes by the JSON type first and the field kind second. Combinations that no branch takes, such
// as an object, or an array for a text field, fall through to the shared refusal at the end.
Result<fm::FieldValue> fill_value(std::string_view field, fm::FieldKind kind, const json& value) {
    const bool choice = kind == fm::FieldKind::Combo || kind == fm::FieldKind::List;
    auto refused = [&] {
        return std::unexpected(ToolError::invalid(fmt::format(
            "{}: use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)",
            field)));
    };
    if (value.is_boolean()) {
        if (kind == fm::FieldKind::CheckBox) return fm::FieldValue{fm::FieldValue::Check{value.get<bool>()}};
        // For kinds other than a check box the boolean becomes a word, so true in a text field is
        // filled in as "true".
        return fm::FieldValue{fm::FieldValue::Text{value.get<bool>() ? "true" : "false"}};
    }
    // The number's JSON text is used whatever the field kind: 12 becomes "12" and 1.5 becomes
    // "1.5".
    if (value.is_number()) return fm::FieldValue{fm::FieldValue::Text{value.dump()}};
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (kind == fm::FieldKind::Radio) return fm::FieldValue{fm::FieldValue::Radio{std::move(text)}};
        if (choice) {
            std::vector<std::string> values;
            // An empty string selects nothing: it gives an empty Choice, not a Choice holding one
            // empty option.
            if (!text.empty()) values.push_back(std::move(text));
            return fm::FieldValue{fm::FieldValue::Choice{std::move(values)}};
        }
        return fm::FieldValue{fm::FieldValue::Text{std::move(text)}};
    }
    // Combo fields take an array here as well as lists, and an empty array gives an empty Choice.
    // One item that is not a string refuses the whole value.
    if (value.is_array() && choice) {
        std::vector<std::string> values;
        for (const json& item : value) {
            if (!item.is_string()) return std::unexpected(ToolError::invalid(fmt::format("{}: list values must be strings", field)));
            values.push_back(item.get<std::string>());
        }
        return fm::FieldValue{fm::FieldValue::Choice{std::move(values)}};
    }
    // Null is accepted for radio fields alone and stands for no option chosen; an empty string
    // would instead be passed on as an option name.
    if (value.is_null() && kind == fm::FieldKind::Radio) return fm::FieldValue{fm::FieldValue::Radio{std::nullopt}};
    return refused();
}

// Converts each value before the first edit is applied, so an unknown name or an unsuitable value
// returns an error with the form unchanged.
Result<json> form_fill(Server& server, const json& args) {
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    const json* values = find_arg(args, "values");
    if (!values || !values->is_object())
        return std::unexpected(ToolError::invalid("values must be an object of field name \u2192 value"));
    if (values->empty()) return std::unexpected(ToolError::invalid("values is empty"));

    // The first field of each name, indexed once for all the values.
    const engine::SharedFields fields = (*document)->fields();
    // Keys and pointers refer into the field list, which `fields` holds until the function
    // returns. When two fields share a name, try_emplace keeps the entry already there.
    std::unordered_map<std::string_view, const fm::FormField*> by_name;
    by_name.reserve(fields->size());
    for (const fm::FormField& f : *fields) by_name.try_emplace(f.name, &f);

    std::vector<engine::EditOp> edits;
    for (const auto& [name, value] : values->items()) {  // a sorted object: byte order of the names
        const auto found = by_name.find(name);
        if (found == by_name.end()) return std::unexpected(detail::no_field(name));
        const fm::FormField* field = found->second;
        auto converted = fill_value(name, field->kind, value);
        if (!converted) return std::unexpected(std::move(converted.error()));
        edits.emplace_back(engine::FillField{field->name, std::move(*converted)});
    }
    // Counted now because the edits are moved away in the next statement.
    const std::size_t filled = edits.size();
    // A single value goes out as a plain FillField and several as one Batch, so apply_edit runs
    // once however many fields are filled.
    auto summary = edits.size() == 1 ? server.apply_edit(args, std::move(edits.front()))
                                     : server.apply_edit(args, engine::Batch{"Fill in form", std::move(edits)});
    if (!summary) return summary;
    (*summary)["filled"] = filled;
    return summary;
}

// Without "fields" the ClearForm is sent as constructed. With it the names are passed on without
// being looked up here, unlike in form_fill and form_delete_field.
Result<json> form_reset(Server& server, const json& args) {
    engine::ClearForm edit;
    if (find_arg(args, "fields")) {
        auto fields = arg_str_list(args, "fields");
        if (!fields) return std::unexpected(std::move(fields.error()));
        edit.fields = std::move(*fields);
    }
    return server.apply_edit(args, std::move(edit));
}

// Looks the field up before making the edit, so an unknown name gets the same no_field error that
// form_fill gives.
Result<json> form_delete_field(Server& server, const json& args) {
    auto name = arg_str(args, "field");
    if (!name) return std::unexpected(std::move(name.error()));
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    if (!detail::find_field(**document, *name)) return std::unexpected(detail::no_field(*name));
    return server.apply_edit(args, engine::DeleteField{std::string(*name)});
}

}  // namespace qw::automation::forms
