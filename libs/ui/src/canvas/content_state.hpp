// What a tab keeps for editing the page contents on the canvas: the cached paragraphs and images
// of its pages, the gestures under way on them, the paragraph editor and the two typing popups.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quirewell/edit/images.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/edit/text.hpp"
#include "shell/format_pane.hpp"

namespace qw::ui::canvas {

// A page's list as read at one change counter of the document.
template <typename T>
struct PageListCache {
    std::uint64_t change_counter = 0;
    std::vector<T> list;
};

struct ImageDrag {
    enum class Gesture : std::uint8_t { Move = 0, Resize = 1, None = 2 };
    std::array<float, 2> origin{};
    Gesture gesture = Gesture::None;
    std::array<float, 2> anchor{};  // the corner opposite the grabbed one
};

struct ParagraphDrag {
    enum class Gesture : std::uint8_t { Move = 0, Width = 1, None = 2 };
    std::uint64_t page = 0;
    std::size_t paragraph = 0;
    std::array<float, 2> origin{};
    Gesture gesture = Gesture::None;
};

// The paragraph being retyped on the page. `style` and `spacing` are the working values; the
// reference ones are those last applied (opening, or a change the tools pane applied), so a
// commit sends only what differs from them.
struct ParagraphEdit {
    std::uint64_t page = 0;
    std::size_t paragraph = 0;
    std::string text, reference_text;
    std::string font;
    edit::TextItem style, reference;
    panels::ParagraphSpacing spacing, reference_spacing;
    std::array<float, 4> pdf_rect{};
    // Refreshed every frame by the canvas.
    std::array<float, 4> screen{};
    float max_width = 0;
    float display_size = 12;
    bool multi_line = false;
    bool focus = true;
    bool changed = false;  // the tools pane applied a change since it opened
};

// An added item being dragged: the handle's left-edge and top-edge flags, or a move.
struct ItemDrag {
    std::uint64_t page = 0;
    bool move = true;
    bool left = false, top = false;
    std::array<float, 2> origin{};
};

// The text box editor of a new box or of an existing text item (`item` its index on the page).
struct TextBoxEditorState {
    std::optional<std::size_t> item;
    std::uint64_t page = 0;
    std::string text;
    std::array<double, 4> rect{};  // page points
    double size = 12;
    std::array<double, 3> colour{0, 0, 0};
    edit::TextItem style;  // bold, italic, font and alignment
    bool focus = true;
};

// The Fill & Sign text being typed; `anchor` is its top-left corner in PDF space.
struct FillTextEntry {
    std::string text;
    std::uint64_t page = 0;
    std::array<double, 2> anchor{};
    bool editing = true;
    friend bool operator==(const FillTextEntry&, const FillTextEntry&) = default;
};

// The content-editing part of a tab's view.
struct ContentEditing {
    std::map<std::uint64_t, PageListCache<edit::Paragraph>> paragraph_cache;
    std::map<std::uint64_t, PageListCache<edit::PlacedImage>> image_cache;
    std::optional<std::pair<std::uint64_t, std::size_t>> selected_image;  // page, index
    ImageDrag image_drag;
    ParagraphDrag paragraph_drag;
    std::optional<ParagraphEdit> paragraph_edit;
    std::optional<ItemDrag> item_drag;
    std::optional<TextBoxEditorState> text_box;
    // A new box's item to select once its edit has been applied: page, index on the page.
    std::optional<std::pair<std::uint64_t, std::size_t>> select_request;
    std::optional<FillTextEntry> fill_text;
    // "Done adding text" was clicked in the add-text tool: the tool returns to Select.
    bool done_adding_text = false;
};

}  // namespace qw::ui::canvas
