// How a viewer opens the document: navigation pane, layout, window options, language and the
// opening page and magnification.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quirewell/organize/organize.hpp"

namespace qw::organize {

enum class PageMode : std::uint8_t { UseNone, UseOutlines, UseThumbs, UseAttachments, UseOC };
enum class PageLayout : std::uint8_t {
    Default, SinglePage, OneColumn, TwoPageLeft, TwoColumnLeft, TwoPageRight, TwoColumnRight
};
enum class OpenView : std::uint8_t { Default, ActualSize, FitPage, FitWidth, FitHeight, FitVisible, Zoom };

struct InitialView {
    PageMode page_mode = PageMode::UseNone;
    bool full_screen = false;
    PageLayout page_layout = PageLayout::Default;
    OpenView open_view = OpenView::Default;
    double zoom_percent = 0;  // only for Zoom
    std::size_t open_page = 0;
    bool fit_window = false;
    bool center_window = false;
    bool display_doc_title = false;
    bool hide_menubar = false;
    bool hide_toolbar = false;
    bool hide_window_ui = false;
    bool right_to_left = false;
    std::optional<std::string> lang;
    friend bool operator==(const InitialView&, const InitialView&) = default;
};

constexpr double kMinZoom = 0.01;  // written /XYZ zoom factors are clamped to 1 % ...
constexpr double kMaxZoom = 64;    // ... and 6400 %

// The catalog's id and a copy of its dictionary; NoPageTree when there is none.
Result<std::pair<cos::ObjectId, cos::Dictionary>> catalog(const cos::Document& document);

// Never fails: whatever is missing or malformed reads as its default.
InitialView initial_view(const cos::Document& document);

bool display_doc_title(const cos::Document& document);

Result<void> set_initial_view(cos::Document& document, const InitialView& view);

}  // namespace qw::organize
