// Document JavaScript tools: the switch, running a script, and the document-level scripts.
#include <type_traits>
#include <variant>

#include "quirewell/automation/arguments.hpp"
#include "scripts/js_tools.hpp"
#include "quirewell/engine/checks.hpp"
#include "quirewell/engine/javascript.hpp"

namespace qw::automation::a11y {

namespace {

// Turns one effect of a script run into a small object whose key tells the kind, so a client can
// tell a {"url": ...} request from a {"submit": ...} one although both carry an address.
json request_json(const js::Effect& effect) {
    return std::visit(
        [](const auto& e) -> json {
            using E = std::decay_t<decltype(e)>;
            // The branches are `if constexpr` because the alternatives have different members:
            // e.fields would not compile for an effect that has no such member, so the branches
            // that don't match are discarded.
            if constexpr (std::is_same_v<E, js::effect::ResetForm>) return {{"reset", e.fields}};
            if constexpr (std::is_same_v<E, js::effect::Print>) return {{"print", true}};
            // The engine counts pages from 0 and the tools count from 1, so page 4 is reported as
            // 5.
            if constexpr (std::is_same_v<E, js::effect::GoToPage>) return {{"page", e.page + 1}};
            if constexpr (std::is_same_v<E, js::effect::LaunchUrl>) return {{"url", e.url}};
            if constexpr (std::is_same_v<E, js::effect::SubmitForm>) return {{"submit", e.url}};
            if constexpr (std::is_same_v<E, js::effect::SetFocus>) return {{"focus", e.field}};
            // There is no fallback return after this branch, so an alternative added to js::Effect
            // needs a branch of its own here.
            if constexpr (std::is_same_v<E, js::effect::Beep>) return {{"beep", true}};
        },
        effect);
}

// Shared by the listing and the editing tool, so both answer in the same shape. A document without
// scripts gives an empty array, not null.
json scripts_json(const engine::OpenDocument& doc) {
    json scripts = json::array();
    for (const forms::DocumentScript& script : engine::document_scripts(doc))
        scripts.push_back({{"name", script.name}, {"script", script.source}});
    return json{{"scripts", std::move(scripts)}};
}

}  // namespace

Result<json> js_enabled(Server& server, const json& args) {
    auto enabled = opt_bool(args, "enabled");
    if (!enabled) return std::unexpected(std::move(enabled.error()));
    // Two layers are unwrapped: the first `*` asks whether the argument was given, the second
    // reads its value. The session stores the opposite sense, so enabled=false sets javascript_off
    // to true, and the reply negates it back to false.
    if (*enabled) server.session.javascript_off = !**enabled;
    return json{{"enabled", !server.session.javascript_off}};
}

Result<json> js_run(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Only the id is carried past this point, so nothing below depends on the document pointer
    // after the script has run and possibly changed the document.
    const engine::DocId id = (*doc)->id();
    auto script = arg_str(args, "script");
    if (!script) return std::unexpected(std::move(script.error()));
    auto field = opt_str(args, "field");
    if (!field) return std::unexpected(std::move(field.error()));

    auto out = engine::run_javascript(server.session, id, *script, *field);
    // This covers a run the engine could not carry out. An error reported in the run's own outcome
    // is returned further down under "error", in a successful result, together with the alerts and
    // console lines.
    if (!out) return std::unexpected(ToolError::from_engine(out.error()));
    json requests = json::array();
    // Effects are reported in the order the engine lists them; this function does not carry them
    // out.
    for (const js::Effect& effect : out->effects) requests.push_back(request_json(effect));
    return json{{"alerts", strings_json(out->alerts)},
                {"console", strings_json(out->console_lines)},
                {"error", text_or_null(out->error)},
                {"requests", std::move(requests)},
                {"result", text_or_null(out->result)}};
}

Result<json> js_document_scripts(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return scripts_json(**doc);
}

Result<json> js_set_document_script(Server& server, const json& args) {
    auto name = arg_str(args, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    auto script = opt_str(args, "script");
    if (!script) return std::unexpected(std::move(script.error()));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();

    // The edit starts with no script, which is the deletion form. The next line fills in the
    // source only if the caller gave one.
    engine::SetDocumentScript edit{std::string(*name), std::nullopt};
    if (*script) edit.script = std::string(**script);
    if (auto applied = server.apply_edit(args, std::move(edit)); !applied) return std::unexpected(std::move(applied.error()));
    // The document is looked up again by id so that the reply lists the scripts as they stand
    // after the edit.
    const engine::OpenDocument* after = server.session.find(id);
    if (!after) return std::unexpected(ToolError::failed("the document vanished"));
    return scripts_json(*after);
}

}  // namespace qw::automation::a11y
