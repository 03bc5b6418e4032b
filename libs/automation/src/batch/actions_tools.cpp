// Action tools: the built-in actions and step kinds, and running an action over files.
#include <algorithm>

#include <fmt/format.h>

#include "quirewell/automation/arguments.hpp"
#include "batch/batch_tools.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::a11y {

namespace {

// Lists the built-in actions and runs one, or a list of steps given by the caller, over a batch of
// files. action_run settles the steps before run_batch starts, so a bad step or an unknown action
// fails the call before a file is opened. run_batch then calls back for each file it has read, and
// run_action_on_file works in a fresh private session, so files share the steps but no document
// state. This constant is the name reported when the caller gave steps instead of an action.
constexpr std::string_view kCustom = "Custom";

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal when ASCII letters are compared without regard to case.
bool same_ascii_letters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return fold(x) == fold(y); });
}

// The field names step and arg are those that parse_action_step reads, so a listed step has the
// form that action_run takes. A step without an argument shows null.
json step_json(const engine::ActionStep& step) {
    return {{"arg", text_or_null(step.argument)}, {"step", step.key()}};
}

}  // namespace

// An element that is not an object, or whose step is not a string, leaves the key empty and
// from_key decides. An arg that is not a string counts as an empty argument. Both views point into
// element, which must outlive the from_key call.
Result<engine::ActionStep> parse_action_step(const json& element) {
    std::string_view key;
    std::string_view argument;
    if (element.is_object()) {
        if (auto it = element.find("step"); it != element.end() && it->is_string()) key = it->get_ref<const std::string&>();
        if (auto it = element.find("arg"); it != element.end() && it->is_string()) argument = it->get_ref<const std::string&>();
    }
    auto step = engine::ActionStep::from_key(key, argument);
    if (!step) return std::unexpected(ToolError::invalid(fmt::format("unknown step {}", key)));
    return std::move(*step);
}

// The session is taken by value and moved into the output, because the id means something only
// together with the session that holds the document. On failure the session ends here and only the
// error text is returned, without the log.
std::expected<FileOutput, std::string> run_action_on_file(engine::Session session,
                                                          std::span<const engine::ActionStep> steps,
                                                          const cos::SharedBytes& bytes, const std::string& name) {
    auto opened = open_private(session, bytes, name);
    if (!opened) return std::unexpected(std::move(opened.error()));
    std::vector<std::string> log;
    auto ran = engine::run_action_steps(session, *opened, steps, log);
    if (!ran) return std::unexpected(std::move(ran.error()));
    // The id to save is the one the steps return, not the one that was opened.
    const engine::DocId id = *ran;
    FileOutput output{.session = std::move(session), .id = id, .mode = engine::SaveMode::FullUnlessSigned};
    output.keys["log"] = strings_json(log);
    return output;
}

Result<json> action_list(Server&, const json&) {
    json actions = json::array();
    for (const engine::ActionPreset& preset : engine::action_presets()) {
        json steps = json::array();
        for (const engine::ActionStep& step : preset.steps) steps.push_back(step_json(step));
        actions.push_back({{"description", preset.description}, {"name", preset.name}, {"steps", std::move(steps)}});
    }
    // These entries describe the kinds of step, not steps in use, so they carry takes_arg where an
    // action's steps carry arg.
    json kinds = json::array();
    for (const engine::ActionStep& step : engine::ActionStep::all())
        kinds.push_back({{"label", engine::step_label(step.kind)},
                         {"step", step.key()},
                         {"takes_arg", engine::takes_argument(step.kind)}});
    return json{{"actions", std::move(actions)}, {"steps", std::move(kinds)}};
}

Result<json> action_run(Server& server, const json& args) {
    std::string name;
    std::vector<engine::ActionStep> steps;
    // action wins when both are given, and steps is then not looked at.
    if (const json* action = find_arg(args, "action")) {
        if (!action->is_string()) return std::unexpected(ToolError::invalid("action must be a string"));
        const auto& wanted = action->get_ref<const std::string&>();
        // This is a local copy of the list, which is why the chosen preset's steps can be moved
        // out of it below.
        std::vector<engine::ActionPreset> presets = engine::action_presets();
        auto preset = std::ranges::find_if(presets, [&](const auto& p) { return same_ascii_letters(p.name, wanted); });
        if (preset == presets.end())
            return std::unexpected(ToolError::invalid(fmt::format("no built-in action {}", cos::quoted(wanted))));
        name = preset->name;
        steps = std::move(preset->steps);
    } else {
        const json* listed = find_arg(args, "steps");
        if (!listed || !listed->is_array()) return std::unexpected(ToolError::invalid("give action or steps"));
        // The first bad element ends the call. An empty array passes and leaves no steps to run.
        for (const json& element : *listed) {
            auto step = parse_action_step(element);
            if (!step) return std::unexpected(std::move(step.error()));
            steps.push_back(std::move(*step));
        }
        name = kCustom;
    }
    // A signed input is updated after its signed bytes, or refused; "full" asks for the rewrite by name.
    auto full = opt_bool(args, "full");
    if (!full) return std::unexpected(std::move(full.error()));
    const bool rewrite = full->value_or(false);
    auto work = [&](const cos::SharedBytes& bytes, const std::string& file) {
        auto output = run_action_on_file(private_session(server), steps, bytes, file);
        // The mode set by run_action_on_file is replaced only when full is true. A failed output
        // has no mode to change and is passed on, to become that file's error record.
        if (output && rewrite) output->mode = engine::SaveMode::Rewrite;
        return output;
    };
    auto files = run_batch(server, args, work);
    if (!files) return std::unexpected(std::move(files.error()));
    // Files that failed are inside files with an error of their own, so a successful call does not
    // mean that every file was saved.
    return json{{"action", name}, {"files", std::move(*files)}};
}

}  // namespace qw::automation::a11y
