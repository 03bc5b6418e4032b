// Field detection on flat forms, and the actions and scripts of a field.
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "quirewell/automation/forms.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/checks.hpp"
#include "quirewell/engine/detect_fields.hpp"

namespace qw::automation::a11y {

namespace fm = qw::forms;

namespace {

// Lets a caller find blanks on a flat form and turn them into fields, and read or replace a
// field's actions and scripts. Each entry point checks its arguments, resolves the document, calls
// the engine and builds a JSON reply; a failed step returns its error at once. action_entry and
// action_of translate between engine actions and JSON with the same keys, so both must change
// together. The order of kTriggers is part of the contract: an index is cast to fm::Trigger and
// back, so entry 3, mouse_exit, must be the enumerator with value 3.
constexpr std::array<std::string_view, 6> kTriggers = {"mouse_up", "mouse_down", "mouse_enter",
                                                       "mouse_exit", "on_focus", "on_blur"};

// The match is exact and case-sensitive; an empty or unknown name gives nullopt, which
// form_set_actions turns into an error.
std::optional<fm::Trigger> trigger_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kTriggers.size(); ++i)
        if (kTriggers[i] == name) return static_cast<fm::Trigger>(i);
    return std::nullopt;
}

// Two decimals, halves away from zero: 72.346 becomes 72.35. Used for the reply only, so created
// fields don't depend on it.
double round2(double value) { return std::round(value * 100) / 100; }

json action_entry(fm::Trigger trigger, const fm::FieldAction& action) {
    json out = json::object();
    // The subscript is unchecked, so the trigger's value must lie within the table, 0 to 5.
    out["trigger"] = kTriggers[static_cast<std::size_t>(trigger)];
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            // One key per kind of action. The last branch takes whatever is left and needs a
            // `type` member, so a new alternative without one fails to compile. Pages count from 0
            // in the engine and from 1 in JSON.
            if constexpr (std::is_same_v<T, fm::FieldAction::JavaScript>) out["javascript"] = a.script;
            else if constexpr (std::is_same_v<T, fm::FieldAction::Uri>) out["url"] = a.uri;
            else if constexpr (std::is_same_v<T, fm::FieldAction::ResetForm>) out["reset"] = strings_json(a.fields);
            else if constexpr (std::is_same_v<T, fm::FieldAction::Named>) out["menu"] = a.name;
            else if constexpr (std::is_same_v<T, fm::FieldAction::GoTo>) out["page"] = a.page + 1;
            else if constexpr (std::is_same_v<T, fm::FieldAction::HideShow>) out[a.hide ? "hide" : "show"] = strings_json(a.fields);
            else if constexpr (std::is_same_v<T, fm::FieldAction::Submit>) out["submit"] = a.url;
            else out["other"] = a.type;
        },
        action.value);
    return out;
}

// The action an item describes, by the first key that applies.
std::optional<fm::FieldAction> action_of(const json& item) {
    // Points into `item` instead of copying. A value of the wrong type counts as absent, so
    // {"javascript": 5, "url": "x"} ends up as a Uri action.
    auto text = [&](std::string_view key) -> const std::string* {
        const json* member = find_arg(item, key);
        return member && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
    };
    // Subscripting a const json requires the key to exist, so each item["..."] below stands behind
    // this test.
    auto present = [&](std::string_view key) { return item.is_object() && item.contains(key); };
    if (const std::string* script = text("javascript")) return fm::FieldAction{fm::FieldAction::JavaScript{*script}};
    if (const std::string* url = text("url")) return fm::FieldAction{fm::FieldAction::Uri{*url}};
    // The key alone decides here, whatever its value: anything but an array of strings yields an
    // empty list.
    if (present("reset")) return fm::FieldAction{fm::FieldAction::ResetForm{string_list(item["reset"])}};
    if (const std::string* menu = text("menu")) return fm::FieldAction{fm::FieldAction::Named{*menu}};
    // Page 3 becomes index 2; 0 and 1 both become index 0, which keeps the unsigned cast from
    // wrapping. A negative or unreadable number falls through to the keys below.
    if (const json* page = find_arg(item, "page"))
        if (const auto number = as_int64(*page); number && *number >= 0)
            return fm::FieldAction{fm::FieldAction::GoTo{static_cast<std::size_t>(*number > 0 ? *number - 1 : 0)}};
    if (present("show")) return fm::FieldAction{fm::FieldAction::HideShow{string_list(item["show"]), false}};
    if (present("hide")) return fm::FieldAction{fm::FieldAction::HideShow{string_list(item["hide"]), true}};
    if (const std::string* url = text("submit")) return fm::FieldAction{fm::FieldAction::Submit{*url}};
    return std::nullopt;
}

}  // namespace

// Lenient by design of its checks: ["a", 1, "b"] gives a and b, and a value that is not an array
// gives an empty list, with no error in either case.
std::vector<std::string> string_list(const json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const json& item : value)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

Result<json> form_detect_fields(Server& server, const json& args) {
    // Read only to learn whether pages were given. If not, `pages` stays default-constructed and
    // pages_arg is not called.
    auto listed = opt_int_list(args, "pages");
    if (!listed) return std::unexpected(std::move(listed.error()));
    engine::PageList pages;
    if (*listed) {
        auto checked = server.pages_arg(args);
        if (!checked) return std::unexpected(std::move(checked.error()));
        pages = std::move(*checked);
    }
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    const engine::DocId id = (*document)->id();

    // Searched before any field is created, so the reply lists the blanks of the document as it
    // was, whether or not they are then added.
    const std::vector<engine::FieldCandidate> candidates = engine::find_form_field_candidates(server.session, id, pages);
    json fields = json::array();
    for (const engine::FieldCandidate& c : candidates) {
        json entry = json::object();
        entry["kind"] = c.check_box ? "checkbox" : "text";
        entry["name"] = c.name;
        entry["page"] = c.page + 1;
        // Edges stay in the candidate's own coordinates; the view box conversion that
        // form_add_field applies has no counterpart here.
        entry["rect"] = rect_json_f64({round2(c.rect[0]), round2(c.rect[1]), round2(c.rect[2]), round2(c.rect[3])});
        fields.push_back(std::move(entry));
    }
    auto add = opt_bool(args, "add");
    if (!add) return std::unexpected(std::move(add.error()));
    // Leaving `add` out means true, so a bare call edits the document. With no candidates the edit
    // is skipped. The engine is given the pages, not the list above, and detects again.
    if (add->value_or(true) && !candidates.empty()) {
        auto added = engine::detect_form_fields(server.session, id, pages);
        if (!added) return std::unexpected(ToolError::from_engine(added.error()));
    }
    json out = json::object();
    out["fields"] = std::move(fields);
    return out;
}

// Also builds the reply of form_set_actions, so both tools answer in the same shape.
Result<json> form_actions(Server& server, const json& args) {
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    auto field = arg_str(args, "field");
    if (!field) return std::unexpected(std::move(field.error()));
    json actions = json::array();
    for (const auto& [trigger, action] : engine::field_actions(**document, *field))
        actions.push_back(action_entry(trigger, action));
    json out = json::object();
    out["actions"] = std::move(actions);
    out["field"] = *field;
    return out;
}

// Every item is parsed before apply_edit runs, so one bad item rejects the whole call and leaves
// the document untouched.
Result<json> form_set_actions(Server& server, const json& args) {
    const json* items = find_arg(args, "actions");
    if (!items || !items->is_array()) return std::unexpected(ToolError::invalid("actions must be an array"));
    std::vector<fm::TriggerAction> actions;
    for (const json& item : *items) {
        const json* name = find_arg(item, "trigger");
        // A missing or non-string trigger becomes an empty string, which no trigger name equals,
        // so it takes the same error path as a misspelt one.
        const std::string text = name && name->is_string() ? name->get<std::string>() : std::string();
        const auto trigger = trigger_from_name(text);
        if (!trigger) return std::unexpected(ToolError::invalid(fmt::format("unknown trigger {}", cos::quoted(text))));
        auto action = action_of(item);
        if (!action)
            return std::unexpected(ToolError::invalid(fmt::format(
                "{}: give one action (javascript, url, reset, menu, page, show, hide or submit)", text)));
        actions.emplace_back(*trigger, std::move(*action));
    }
    auto field = arg_str(args, "field");
    if (!field) return std::unexpected(std::move(field.error()));
    fm::FieldProperties changes;
    changes.actions = std::move(actions);
    auto applied = server.apply_edit(args, engine::SetFieldProperties{std::string(*field), std::move(changes)});
    if (!applied) return std::unexpected(std::move(applied.error()));
    // Looks the document up again after the edit, so the reply shows the actions as stored, not an
    // echo of the arguments.
    return form_actions(server, args);
}

Result<json> form_set_script(Server& server, const json& args) {
    auto field = arg_str(args, "field");
    if (!field) return std::unexpected(std::move(field.error()));
    auto event = arg_str(args, "event");
    if (!event) return std::unexpected(std::move(event.error()));
    // Stays nullopt when the script is left out, which is how removal is asked for; an empty
    // string is passed on as a script.
    std::optional<std::string> script;
    if (const json* given = find_arg(args, "script")) {
        if (!given->is_string()) return std::unexpected(ToolError::invalid("script must be a string"));
        script = given->get<std::string>();
    }
    auto applied = server.apply_edit(
        args, engine::SetFieldScript{std::string(*field), std::string(*event), std::move(script)});
    if (!applied) return std::unexpected(std::move(applied.error()));
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    // Taken after the edit so that output it causes can be included. Script errors go into the
    // reply under `errors`; the call itself still succeeds.
    engine::ScriptOutput output = server.session.take_script_output((*document)->id());
    json out = json::object();
    out["console"] = strings_json(std::move(output.console));
    out["errors"] = strings_json(std::move(output.errors));
    out["event"] = *event;
    out["field"] = *field;
    return out;
}

}  // namespace qw::automation::a11y
