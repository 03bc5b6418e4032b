// The dialog host's part of the application record: where the open dialog stays.
#pragma once

#include <optional>

#include "core/dialog_state.hpp"

namespace qw::ui {

// Where the open dialog stays: the top it was first laid out at, and its height last frame.
struct DialogAnchor {
    Dialog::Kind kind = Dialog::Kind::About;
    float top = 0;
    float height = 0;
};

struct PageDialogsState {
    std::optional<DialogAnchor> anchor;  // none until the open dialog's first full layout
};

}  // namespace qw::ui
