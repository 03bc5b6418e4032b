/*
 * Runs a script against an open document and turns its outcome into edits. The script works on a
 * field table and a snapshot taken from the edit state; the table before and after the run is
 * compared, and the differences become one edit. Form resets the script asked for are taken out of
 * its effects and added behind that edit. All of it goes to the session as a single batch.
 */
#include "quirewell/engine/javascript.hpp"

#include <algorithm>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/script_host.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::engine {

// Keeps the order and length of `before`, so the two tables can be compared. A changed field whose
// name is not in `before` is ignored, and the first entry wins if a name was changed twice.
std::vector<js::HostField> table_after_run(std::span<const js::HostField> before,
                                           std::span<const js::HostField> changed) {
    std::vector<js::HostField> after;
    after.reserve(before.size());
    for (const js::HostField& field : before) {
        auto same = std::ranges::find(changed, field.name, &js::HostField::name);
        after.push_back(same != changed.end() ? *same : field);
    }
    return after;
}

std::vector<std::string> select_reset_fields(std::span<const std::string> field_names,
                                             std::span<const std::string> requested) {
    // A request names a field or a whole branch of dotted names: "addr" selects "addr" and
    // "addr.city" but not "address", because the character after the prefix must be a dot.
    auto selects = [](std::string_view name, std::string_view asked) {
        return name == asked || (name.size() > asked.size() && name.starts_with(asked) && name[asked.size()] == '.');
    };
    std::vector<std::string> selected;
    for (const std::string& name : field_names) {
        // A name held by several fields is listed once. The result follows the document's field
        // order, not the order of the request.
        if (std::ranges::find(selected, name) != selected.end()) continue;
        if (std::ranges::any_of(requested, [&](const std::string& asked) { return selects(name, asked); }))
            selected.push_back(name);
    }
    return selected;
}

// Splits the effects in place: resets are returned, and the others stay in `effects` in their old
// order.
std::vector<js::effect::ResetForm> take_reset_requests(std::vector<js::Effect>& effects) {
    std::vector<js::effect::ResetForm> resets;
    std::vector<js::Effect> kept;
    for (js::Effect& effect : effects) {
        if (auto* reset = std::get_if<js::effect::ResetForm>(&effect))
            resets.push_back(std::move(*reset));
        else
            kept.push_back(std::move(effect));
    }
    effects = std::move(kept);
    return resets;
}

Result<js::RunOutput> run_javascript(Session& session, DocId id, std::string_view script,
                                              std::optional<std::string_view> target) {
    if (session.javascript_off) return std::unexpected(Error::message(std::string(kJavaScriptOff)));
    auto found = session.lookup(id);
    if (!found) return std::unexpected(std::move(found.error()));
    OpenDocument& doc = **found;
    if (!doc.editable()) return std::unexpected(Error::not_editable(doc.read_only_reason().value_or("")));

    const SharedFields fields = doc.fields();
    const ScriptHost host = ScriptHost::new_(doc.edit_state()->document, doc.name());
    const std::vector<js::HostField> before = host.field_table(*fields);

    js::Event event;
    // With a target the script runs as a mouse click on that field, otherwise as a console
    // command.
    if (target) {
        event = js::Event::new_("Mouse Up", std::string(*target), "");
    } else {
        event.name = "Console";
        event.type = "Doc";
    }
    js::RunOutput out = js::run(script, event, host.snapshot(), before, host.document_scripts, kScriptLoopLimit,
                                kScriptRecursionLimit);

    const std::vector<js::HostField> after = table_after_run(before, out.changed_fields);
    std::vector<FieldChange> changes = compare_field_tables(before, after);
    // From here on `out.effects` has no resets, so the caller sees just the remaining effects.
    const std::vector<js::effect::ResetForm> resets = take_reset_requests(out.effects);

    std::vector<std::string> names;
    names.reserve(fields->size());
    for (const forms::FormField& field : *fields) names.push_back(field.name);

    Batch batch{"Run JavaScript", {}};
    if (!changes.empty()) {
        RunJavaScript edit;
        for (FieldChange& change : changes) edit.changes.push_back(to_forms_change(std::move(change)));
        batch.edits.emplace_back(std::move(edit));
    }
    for (const js::effect::ResetForm& reset : resets) {
        // A reset without names passes nullopt, which is distinct from a list: names that match no
        // field give an empty list.
        if (reset.fields.empty())
            batch.edits.emplace_back(ClearForm{std::nullopt});
        else
            batch.edits.emplace_back(ClearForm{select_reset_fields(names, reset.fields)});
    }
    // A script that changed and reset nothing returns its output without calling apply.
    if (!batch.edits.empty())
        if (auto applied = session.apply(id, std::move(batch)); !applied) return std::unexpected(std::move(applied.error()));
    return out;
}

}  // namespace qw::engine
