/*
 * Turns a frame's key presses into decisions without carrying them out: commands to run, an answer
 * to the close prompt, and whether to leave full screen. The modal on show selects which keys are
 * asked for, and a press that is taken can't be used again by a later test. The order of the tests
 * therefore decides which meaning a key gets. Two small helpers ask the toolkit directly for a
 * single key.
 */
#include "core/key_presses.hpp"

#include <imgui.h>

#include <algorithm>

#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"

namespace qw::ui {

namespace {

std::size_t modifier_count(const engine::Shortcut& s) { return int(s.command) + int(s.shift) + int(s.ctrl); }

}  // namespace

KeyboardActions keyboard_step(const App& app, KeyPresses& keys) {
    KeyboardActions out;
    const Modal modal = app.shown_modal();
    if (modal == Modal::Password) {
        // The prompt's field has the keys; nothing behind it answers them.
    } else if (modal != Modal::SaveChanges) {
        std::vector<const engine::CommandSpec*> listed;
        for (const engine::CommandSpec& c : engine::COMMANDS)
            if (c.shortcut) listed.push_back(&c);
        // Shortcuts with more modifiers are asked for first, so one with command and shift comes
        // before one with command alone, in the output too. The sort is stable, which keeps table
        // order among equals.
        std::stable_sort(listed.begin(), listed.end(), [](const engine::CommandSpec* a, const engine::CommandSpec* b) {
            return modifier_count(*a->shortcut) > modifier_count(*b->shortcut);
        });
        const bool typing = keys.text_focus();
        for (const engine::CommandSpec* c : listed) {
            // While a text field has the keyboard, other shortcuts are not even asked for, so
            // their presses stay untaken.
            if (typing && !c->global_shortcut) continue;
            const auto code = key_code(c->shortcut->key);
            if (!code) continue;
            const Modifiers m{.ctrl = c->shortcut->ctrl, .shift = c->shortcut->shift, .command = c->shortcut->command};
            if (keys.take(*code, m)) out.commands.push_back(c->id);
        }
    } else {
        // Dereferenced unchecked, which relies on the key table knowing these names.
        const int d = *key_code("D"), n = *key_code("N");
        if (keys.take(*key_code("Enter"), {}))
            out.close_answer = 1;
        else if (keys.take(*key_code("Escape"), {}))
            out.close_answer = 2;
        else if (keys.take(d, {.ctrl = true, .command = true}) || keys.take(d, {.alt = true}) || keys.take(n, {.alt = true}))
            out.close_answer = 0;
    }
    // Escape that answered the close prompt was taken above and is no longer pending, so one press
    // does not both cancel and leave full screen.
    if (app.shell.full_screen && keys.pending(*key_code("Escape"))) out.leave_full_screen = true;
    return out;
}

bool key_pressed(std::string_view name) {
    const auto code = key_code(name);
    // A name the key table does not know counts as not pressed.
    return code && ImGui::IsKeyPressed(*code, false);
}

bool key_pressed(int imgui_key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(imgui_key), false); }

}  // namespace qw::ui
