// Key presses for tests of the keyboard steps.
#pragma once

#include <algorithm>
#include <vector>

#include "core/app.hpp"
#include "quirewell/ui/input.hpp"
#include "core/key_presses.hpp"

namespace qw::ui {

// Presses given up front; take and pending follow the toolkit's rule.
class FakeKeys final : public KeyPresses {
public:
    struct Press {
        int key;
        Modifiers modifiers;
    };
    std::vector<Press> presses;
    bool typing = false;
    bool take(int key, const Modifiers& m) override {
        for (auto it = presses.begin(); it != presses.end(); ++it)
            if (it->key == key && (it->modifiers.ctrl || it->modifiers.command) == (m.ctrl || m.command) &&
                it->modifiers.shift == m.shift && it->modifiers.alt == m.alt) {
                presses.erase(it);
                return true;
            }
        return false;
    }
    bool pending(int key) override {
        return std::any_of(presses.begin(), presses.end(), [&](const Press& p) { return p.key == key; });
    }
    bool text_focus() override { return typing; }
};

}  // namespace qw::ui
