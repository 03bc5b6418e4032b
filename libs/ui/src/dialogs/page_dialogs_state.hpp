// The page and document dialogs' part of the application record, with the values dialogs read from
// a document once and keep until it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quirewell/engine/session.hpp"
#include "core/dialog_state.hpp"
#include "dialogs/link_state.hpp"
#include "dialogs/outcome_state.hpp"
#include "dialogs/output_state.hpp"

namespace qw::ui {

// The page and document dialogs' records for their outcome runs.
// Where the open dialog stays: the top it was first laid out at, and its height last frame.
struct DialogAnchor {
    Dialog::Kind kind = Dialog::Kind::About;
    float top = 0;
    float height = 0;
};

struct PageDialogsState {
    std::optional<DialogAnchor> anchor;  // none until the open dialog's first full layout
    marks_ui::MarksState marks;
    export_ui::ExportSettings export_settings;
    std::optional<link_ui::LinkProps> link_props;  // the link being created or edited
    dialogs::ProtectState protect;
    redact_ui::RedactionAppearance redact_look;
    redact_ui::RedactSearchState redact_search;
    redact_ui::RedactPagesState redact_pages;
    std::optional<dialogs::DocInfoEdit> doc_info;  // built by the dialog driver while Properties shows
    std::optional<dialogs::InitialViewEdit> initial_view;  // likewise
    std::vector<dialogs::HiddenChoice> hidden_choices;  // taken when Remove hidden information opens
};

}  // namespace qw::ui
