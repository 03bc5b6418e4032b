// The records the page tools leave in a tab for the popups and the actions after the page pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qw::ui::canvas {

enum class ComposerKind : std::uint8_t { StickyNote = 0, TextBox, Callout, InsertedText, ReplacementText, EditComment };

// The open comment composer. `target`: the comment's index for EditComment, the tip point for
// Callout. Points are in the page's PDF space.
struct CommentComposerState {
    ComposerKind kind = ComposerKind::StickyNote;
    std::array<double, 2> target{};
    std::string text;
    std::uint64_t page = 0;
    std::array<double, 2> anchor{};
    bool focus_request = false;
    // EditComment: the document's change counter at opening, since an edit in between may
    // renumber the page's comments.
    std::uint64_t change_counter = 0;
    friend bool operator==(const CommentComposerState&, const CommentComposerState&) = default;
};

// The text a replace-text selection covered: its quadrilaterals and its characters.
struct ReplaceSelection {
    std::uint64_t page = 0;
    std::vector<std::array<double, 8>> quads;
    std::string text;
    friend bool operator==(const ReplaceSelection&, const ReplaceSelection&) = default;
};

// A page and a point in its PDF space.
struct PagePoint {
    std::uint64_t page = 0;
    std::array<double, 2> point{};
    friend bool operator==(const PagePoint&, const PagePoint&) = default;
};

// A marquee finished on a page: its screen rectangle and the page rectangle it covers (PDF
// points from the displayed page's top-left).
struct MarqueeResult {
    std::array<float, 4> screen{};
    std::uint64_t page = 0;
    std::array<double, 4> displayed{};
    friend bool operator==(const MarqueeResult&, const MarqueeResult&) = default;
};

// The action of a push button clicked while filling the form.
struct ButtonAction {
    enum class Kind : std::uint8_t { ResetForm, Named, Uri, GoTo, Message, SubmitForm, ImportIcon, JavaScript };
    Kind kind = Kind::Named;
    std::vector<std::string> fields;  // ResetForm
    bool exclude = false;             // ResetForm
    std::string text;                 // the name, address, message, target or script
    std::string event;                // JavaScript
    std::uint64_t page = 0;           // GoTo
    friend bool operator==(const ButtonAction&, const ButtonAction&) = default;
};
struct PendingButtonAction {
    std::string field;
    ButtonAction action;
    friend bool operator==(const PendingButtonAction&, const PendingButtonAction&) = default;
};

}  // namespace qw::ui::canvas
