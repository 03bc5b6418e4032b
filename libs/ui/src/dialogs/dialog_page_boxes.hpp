// The Set Page Boxes dialog: margins inward from the MediaBox on a choice of pages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/organize/boxes.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;
}

namespace qw::ui::pageboxes {

// Which pages the dialog's edit touches; from and to count from 1.
struct PageChoice {
    enum class Kind : std::uint8_t { All = 0, Current = 1, Range = 2 };
    Kind kind = Kind::All;
    std::uint64_t from = 1, to = 1;

    // 0-based and ascending: every page; the current page (capped at the last, 0 without pages);
    // or from..to with `to` capped at the count and a `from` of 0 counting as 1.
    std::vector<std::uint64_t> to_pages(std::uint64_t current, std::uint64_t page_count) const;
};

// The dialog's record, kept between openings; margins are points inward from the MediaBox.
struct PageBoxesState {
    PageChoice pages;
    std::uint8_t units = 1;  // 0 pt, 1 in, 2 mm
    organize::BoxKind box_kind = organize::BoxKind::CropBox;
    std::array<double, 4> margins{};  // left, bottom, right, top
    std::optional<organize::BoxKind> loaded_box;  // none: derive the margins afresh
    std::uint64_t loaded_page = 0;
};

PageBoxesState& page_boxes_settings(App& app);

struct Unit {
    std::string_view name;
    double factor;  // shown value per point
    float speed;    // shown value per point of mouse travel
};
// 0 pt, 1 in, 2 mm; anything else is inches.
const Unit& unit(std::uint8_t index);
// The dialog's names for the five boxes and the order of its list.
std::string_view box_name(organize::BoxKind kind);
inline constexpr std::array<organize::BoxKind, 5> kBoxList = {
    organize::BoxKind::CropBox, organize::BoxKind::TrimBox, organize::BoxKind::BleedBox, organize::BoxKind::ArtBox,
    organize::BoxKind::MediaBox};

// Left, bottom, right and top of `kind` inward from the MediaBox, none below 0, each to the
// nearest hundredth of a point; all 0 for the MediaBox.
std::array<double, 4> margins_of(const organize::PageBoxes& boxes, organize::BoxKind kind);
// Derives the margins from the current page when nothing is loaded or the box or page changed;
// true when it did.
bool derive_margins(PageBoxesState& state, std::span<const organize::PageBoxes> boxes, std::uint64_t current);
// The edit OK sends: a reset when every margin is 0 and the box is not the MediaBox, else the margins.
engine::SetPageBoxes page_boxes_edit(const PageBoxesState& state, std::uint64_t current, std::uint64_t page_count);

// The diagram inside its 200-point square: the page, and the box when it has an area.
struct Diagram {
    std::array<float, 4> page{};  // x0, y0, x1, y1 from the square's top left
    std::optional<std::array<float, 4>> box;
};
Diagram diagram(const organize::Rect& media, const std::array<double, 4>& margins);

// The dialog body and OK's run, which applies the edit and marks the margins not loaded.
void page_boxes_dialog(App& app, dialogs::DialogOutcome& out);
void apply_page_boxes(App& app);

}  // namespace qw::ui::pageboxes

namespace qw::ui::dialogs {
// The dialog's pages.
std::vector<std::uint64_t> page_box_pages(const pageboxes::PageChoice& choice, std::uint64_t current,
                                          std::uint64_t page_count);
}  // namespace qw::ui::dialogs
