// The page and document dialogs' part of the application record, with the values dialogs read from
// a document once and keep until it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quirewell/engine/session.hpp"
#include "quirewell/forms/scripts.hpp"
#include "quirewell/organize/boxes.hpp"
#include "core/dialog_state.hpp"
#include "dialogs/link_state.hpp"
#include "dialogs/outcome_state.hpp"
#include "dialogs/output_state.hpp"

namespace qw::ui {

// A value worked out from one document as it stands; made again when another document is asked
// for, when the document's change counter has moved, or after forget().
template <class T>
class RevisionCache {
public:
    // The value for `doc` (an empty value for none), made by `make(*doc)` when it is out of date.
    template <class Make>
    const T& get(const engine::OpenDocument* doc, Make&& make) {
        const std::optional<Key> key = doc ? std::optional<Key>(Key{doc->id(), doc->change_counter()}) : std::nullopt;
        if (!made_ || key != key_) {
            value_ = doc ? T(make(*doc)) : T{};
            key_ = key;
            made_ = true;
        }
        return value_;
    }
    void forget() { made_ = false; }

private:
    struct Key {
        engine::DocId doc = 0;
        std::uint64_t changes = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    bool made_ = false;
    std::optional<Key> key_;
    T value_{};
};

struct DialogCaches {
    RevisionCache<std::vector<forms::DocumentScript>> document_scripts;  // Document JavaScripts
    RevisionCache<std::vector<organize::PageBoxes>> page_boxes;          // Set Page Boxes
};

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
    // The Number Pages dialog's record; the dispatcher sets its range on opening.
    dialogs::NumberPagesState number_pages;
    dialogs::ExtractState extract;
    dialogs::SplitState split;
    pageboxes::PageBoxesState page_boxes;
    DialogCaches dialog_caches;
    dialogs::ProtectState protect;
    redact_ui::RedactionAppearance redact_look;
    redact_ui::RedactSearchState redact_search;
    redact_ui::RedactPagesState redact_pages;
    std::optional<dialogs::DocInfoEdit> doc_info;  // built by the dialog driver while Properties shows
    std::optional<dialogs::InitialViewEdit> initial_view;  // likewise
    std::vector<dialogs::HiddenChoice> hidden_choices;  // taken when Remove hidden information opens
};

}  // namespace qw::ui
