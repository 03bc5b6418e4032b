// The Action Wizard dialog: its list view, the editor of a user action and the start of a run.
#include "tools/action_wizard.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "core/jobs.hpp"
#include "widgets/widgets.hpp"
#include "core/files.hpp"

namespace qw::ui::actions_ui {

namespace {

using theme::Family;

void heading(std::string_view text, float size) {
    dialogs::in_font(Family::SemiBold, size, [&] { widgets::label(text); });
}

// The result points into `list`, so it holds only until that vector changes; it is null when no
// action has the name.
const SavedAction* find_action(const std::vector<SavedAction>& list, std::string_view name) {
    const auto it = std::ranges::find(list, name, &SavedAction::name);
    return it == list.end() ? nullptr : &*it;
}

// Goes by name alone, which tells the two kinds apart because name_conflicts refuses a user name
// that a built-in action already has.
bool user_action(const App& app, std::string_view name) {
    return std::ranges::any_of(app.settings.saved_actions, [&](const SavedAction& a) { return a.name == name; });
}

// The built-in actions, made once: what they are never changes.
const std::vector<SavedAction>& built_in_actions() {
    // A function-local static is built on the first call and lives until the program ends, so
    // pointers from find_action into it stay valid.
    static const std::vector<SavedAction> list = [] {
        std::vector<SavedAction> out;
        for (engine::ActionPreset& p : engine::action_presets())
            out.push_back(SavedAction{std::move(p.name), std::move(p.description), std::move(p.steps), true});
        return out;
    }();
    return list;
}

// As in action_list: the built-in actions first, then the user's.
const SavedAction* find_listed(const App& app, std::string_view name) {
    if (const SavedAction* a = find_action(built_in_actions(), name)) return a;
    return find_action(app.settings.saved_actions, name);
}

// The step kinds "Add Step" offers and their labels, made once.
struct StepChoices {
    std::vector<engine::ActionStep> steps;
    std::vector<std::string_view> labels;
};
// labels[i] belongs to steps[i]. The editor uses one index for both, so their orders must stay
// matched.
const StepChoices& step_choices() {
    static const StepChoices choices = [] {
        StepChoices c{engine::ActionStep::all(), {}};
        for (const engine::ActionStep& s : c.steps) c.labels.push_back(engine::step_label(s.kind));
        return c;
    }();
    return choices;
}

void list_view(App& app, dialogs::DialogOutcome& out) {
    heading("Action Wizard", 18);
    ImGui::Dummy({0, 8});
    // The list is the built-in actions and the user's where they are, not a copy made each frame.
    const std::vector<SavedAction>& built_in = built_in_actions();
    // Repairs the choice when nothing is selected or the name is no longer listed, as after a
    // delete: first built-in action, else the user's first, else an empty name. From here on
    // `selected` in the app holds a value, which the dereferences below rely on.
    if (!app.tools.actions.selected || !find_listed(app, *app.tools.actions.selected))
        app.tools.actions.selected = !built_in.empty()                ? built_in.front().name
                              : !app.settings.saved_actions.empty() ? app.settings.saved_actions.front().name
                                                           : std::string();
    // Null only when both lists are empty. It may point into the user's saved actions, so it must
    // not be used once that vector has changed.
    const SavedAction* selected = find_listed(app, *app.tools.actions.selected);

    constexpr float kColumn = 220, kList = 208, kMinHeight = 260;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6, 6});
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    const float rows = (ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y) *
                       float(built_in.size() + app.settings.saved_actions.size());
    // The child has no scrollbar, so it grows with the number of actions, and 12 is the 6 of
    // padding above and below. The same padding left and right makes the row width 208 out of 220.
    ImGui::BeginChild("##actions", {kColumn, std::max(kMinHeight, rows) + 12}, true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
    // A click below changes the selected name after `selected` was looked up, so the details on
    // the right follow in the next frame.
    const std::array<const std::vector<SavedAction>*, 2> parts{&built_in, &app.settings.saved_actions};
    for (const std::vector<SavedAction>* part : parts)
        for (const SavedAction& a : *part)
            if (widgets::selectable(a.name.c_str(), a.name == *app.tools.actions.selected, kList)) app.tools.actions.selected = a.name;
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::SameLine(0, 12);
    ImGui::BeginGroup();
    if (selected) {
        heading(selected->name, 15);
        if (!selected->description.empty()) dialogs::coloured_text(out.palette.text_secondary, selected->description);
        ImGui::Dummy({0, 6});
        heading("Steps", 13);
        for (std::size_t i = 0; i < selected->steps.size(); ++i) widgets::label(step_line(i + 1, selected->steps[i]));
    }
    ImGui::EndGroup();
    ImGui::Dummy({0, 10});

    const bool own = selected && user_action(app, selected->name);
    // Setting the editor is what switches views: wizard_body shows it from the next frame. An
    // editor without an edited name means a new action.
    if (widgets::dialog_button("New Action\u2026", false).clicked) app.tools.actions.editor = ActionEditor{};
    if (own) {
        ImGui::SameLine(0, 8);
        // The editor gets a copy, so cancelling leaves the saved action untouched. The old name
        // goes with it so that save_editor can find the entry to replace even after a rename.
        if (widgets::dialog_button("Edit\u2026", false).clicked) app.tools.actions.editor = ActionEditor{selected->name, *selected};
        ImGui::SameLine(0, 8);
        if (widgets::dialog_button("Delete", false).clicked) {
            // Compares with the app's own string and not with selected->name, which lies inside
            // the vector being shifted. `selected` may dangle after this, so nothing below may use
            // it.
            std::erase_if(app.settings.saved_actions, [&](const SavedAction& a) { return a.name == *app.tools.actions.selected; });
            // With no choice left, the next frame falls back to the first listed action.
            app.tools.actions.selected.reset();
        }
    }
    ImGui::SameLine();
    static constexpr std::array<std::string_view, 1> kClose = {"Close"};
    // Either button closes the dialog; "Start" also asks the caller to start the action.
    const std::optional<std::string> clicked = dialogs::button_row("Start", kClose);
    if (clicked) out.close = true;
    if (clicked == "Start") out.start_action = true;
}

// Edits the editor's own action in place, frame by frame. The saved actions don't change until
// save_editor runs.
void editor_view(App& app, ActionEditor& editor) {
    heading(editor.edited_name ? "Edit Action" : "New Action", 18);
    ImGui::Dummy({0, 8});
    SavedAction& action = editor.action;
    if (ImGui::BeginTable("action-edit", 2)) {
        ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("##field", ImGuiTableColumnFlags_WidthStretch);
        dialogs::label_cell("Action name:");
        ImGui::SetNextItemWidth(320);
        widgets::text_field("##action_name", action.name);
        dialogs::label_cell("Description:");
        ImGui::SetNextItemWidth(320);
        widgets::text_field("##action_description", action.description);
        ImGui::EndTable();
    }
    ImGui::Dummy({0, 6});
    heading("Steps", 13);
    // Noted in the loop and erased after it, since erasing while the rows are drawn would shift
    // the steps under the index and the `step` reference.
    std::optional<std::size_t> removed;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 8});
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    const float row_h = ImGui::GetFrameHeightWithSpacing();
    // Counts at least one row, to leave room for the hint when there are no steps, plus 8 of
    // padding above and below. The child is capped at 300 and scrolls beyond that: with rows 27
    // high, 3 steps take 97, while 11 would take 313 and get 300.
    const float height = row_h * float(std::max<std::size_t>(action.steps.size(), 1)) + 16;
    ImGui::BeginChild("##action_steps", {0, std::min(height, 300.0f)}, true, ImGuiWindowFlags_AlwaysUseWindowPadding);
    if (action.steps.empty()) widgets::label("Add the steps this action runs, in order.");
    for (std::size_t i = 0; i < action.steps.size(); ++i) {
        engine::ActionStep& step = action.steps[i];
        // Each row uses the same "##argument" and "Remove" ids; the index keeps them apart.
        ImGui::PushID(static_cast<int>(i));
        ImGui::AlignTextToFramePadding();
        widgets::label(fmt::format("{}. {}", i + 1, engine::step_label(step.kind)));
        if (engine::takes_argument(step.kind)) {
            // The text field needs a string to edit, so a missing argument becomes an empty one.
            // step_line leaves an empty argument out.
            if (!step.argument) step.argument.emplace();
            ImGui::SameLine(0, 8);
            ImGui::SetNextItemWidth(220);
            widgets::text_field("##argument", *step.argument);
        }
        ImGui::SameLine();
        dialogs::right_align({"Remove"});
        if (widgets::dialog_button("Remove", false).clicked) removed = i;
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    if (removed) action.steps.erase(action.steps.begin() + static_cast<std::ptrdiff_t>(*removed));

    const StepChoices& choices = step_choices();
    app.tools.actions.add_kind = std::min(app.tools.actions.add_kind, choices.steps.size() - 1);
    // The choice box works on a byte, so the index goes through a local and is stored back only on
    // a change.
    std::uint8_t chosen = static_cast<std::uint8_t>(app.tools.actions.add_kind);
    if (dialogs::choice_box("##add_kind", choices.labels, chosen, 240)) app.tools.actions.add_kind = chosen;
    ImGui::SameLine(0, 8);
    // Appends a copy of the shared choice, so an argument typed later stays with this action.
    if (widgets::dialog_button("Add Step", false).clicked) action.steps.push_back(choices.steps[app.tools.actions.add_kind]);
    ImGui::Dummy({0, 10});

    // Tested after the name field has been drawn, so the message and the Save button follow what
    // was typed in this same frame.
    if (name_conflicts(app, editor)) dialogs::coloured_text(theme::Colour{0xD7, 0x37, 0x3F, 255}, kNameConflict);
    const bool enabled = can_save(app, editor);
    const dialogs::RowClick row = dialogs::primary_cancel_row("Save", enabled);
    bool cancel = row == dialogs::RowClick::Cancel;
    const bool save = row == dialogs::RowClick::Primary;
    // Both branches reset the optional that `editor` and `action` refer to, so they must stay the
    // last use of either.
    if (save)
        save_editor(app);
    else if (cancel)
        app.tools.actions.editor.reset();
}

}  // namespace

// Returns a copy for callers that need one list; list_view walks the two lists in place instead.
// The user's entries are marked as not built in, whatever their stored flag says.
std::vector<SavedAction> action_list(const App& app) {
    std::vector<SavedAction> out = built_in_actions();
    for (const SavedAction& a : app.settings.saved_actions) {
        out.push_back(a);
        out.back().built_in = false;
    }
    return out;
}

// The number is shown as given, so callers count from 1. A step labelled "L" at 2 with the
// argument "x" gives "2. L: x", and without an argument "2. L".
std::string step_line(std::size_t number, const engine::ActionStep& step) {
    std::string out = fmt::format("{}. {}", number, engine::step_label(step.kind));
    if (engine::takes_argument(step.kind) && step.argument && !step.argument->empty()) out += ": " + *step.argument;
    return out;
}

// Compares the trimmed name exactly, case included. An action being edited may keep its own name:
// editing "Scan", both "Scan" and " Scan " pass, but the name of another saved action or of a
// built-in one conflicts. An empty name is left to can_save.
bool name_conflicts(const App& app, const ActionEditor& editor) {
    const std::string_view name = dialogs::trim_blank(editor.action.name);
    if (find_action(built_in_actions(), name)) return true;
    for (const SavedAction& a : app.settings.saved_actions) {
        if (a.name != name) continue;
        if (editor.edited_name && *editor.edited_name == name) continue;  // the action being edited
        return true;
    }
    return false;
}

// The gate for the Save button. save_editor doesn't repeat these tests, so a new caller must make
// them first.
bool can_save(const App& app, const ActionEditor& editor) {
    return !name_conflicts(app, editor) && !dialogs::trim_blank(editor.action.name).empty() &&
           !editor.action.steps.empty();
}

void save_editor(App& app) {
    if (!app.tools.actions.editor) return;
    // Moved out before the reset, which destroys the editor held by the app.
    ActionEditor editor = std::move(*app.tools.actions.editor);
    app.tools.actions.editor.reset();
    SavedAction action = std::move(editor.action);
    // Stored trimmed, in the same form name_conflicts compared.
    action.name = std::string(dialogs::trim_blank(action.name));
    action.built_in = false;
    // Copies the name while `action` still has it; both paths below move the action away.
    app.tools.actions.selected = action.name;
    if (editor.edited_name) {
        // Looks for the old name, as the new one may differ. A match is replaced in place and
        // keeps its position in the list; if the entry has gone meanwhile, the action is appended
        // as a new one.
        const auto it = std::ranges::find(app.settings.saved_actions, *editor.edited_name, &SavedAction::name);
        if (it != app.settings.saved_actions.end()) {
            *it = std::move(action);
            return;
        }
    }
    app.settings.saved_actions.push_back(std::move(action));
}

// Drops an unfinished edit, so the wizard opens on its list. Without `select` the earlier choice
// stays, and a name that isn't listed is replaced by list_view.
void open_wizard(App& app, std::optional<std::string> select) {
    app.tools.actions.editor.reset();
    if (select) app.tools.actions.selected = std::move(select);
    app.dialog = Dialog{Dialog::Kind::ActionWizard};
}

void wizard_body(App& app, dialogs::DialogOutcome& out) {
    if (app.tools.actions.editor)
        editor_view(app, *app.tools.actions.editor);
    else
        list_view(app, out);
}

// Only asks for the files; the run itself starts in run_chosen_files once they have been picked.
void start_action(App& app) {
    const SavedAction* action = app.tools.actions.selected ? find_listed(app, *app.tools.actions.selected) : nullptr;
    if (!action) return;
    files::choose_pdf_files(app, FilePurpose::ActionRun, true, fmt::format("Files for {}", action->name));
}

void run_chosen_files(App& app, std::vector<ChosenFile> files) {
    if (files.empty()) return;
    // Looked up again by name, because no pointer is kept from start_action and the saved actions
    // may have changed since. With no match, nothing runs.
    const SavedAction* action = app.tools.actions.selected ? find_listed(app, *app.tools.actions.selected) : nullptr;
    if (!action) return;
    std::vector<FileEntry> entries;
    entries.reserve(files.size());
    // The names and bytes are moved out, so `files` holds nothing usable after this loop.
    for (ChosenFile& file : files)
        entries.push_back({std::move(file.name), cos::make_shared_bytes(std::move(file.bytes))});
    spawn_action_run(app, *action, std::move(entries));
}

}  // namespace qw::ui::actions_ui
