// The records the page, redaction, protection and checker dialogs leave for their outcome runs,
// with their values when the program starts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/engine/select.hpp"
#include "quirewell/engine/summary.hpp"
#include "quirewell/organize/boxes.hpp"
#include "quirewell/organize/labels.hpp"
#include "quirewell/optimize/audit.hpp"
#include "quirewell/optimize/optimize.hpp"
#include "quirewell/redact/sanitize.hpp"

namespace qw::ui {

// Where the Split dialog cuts.
struct SplitChoice {
    struct Every {
        std::size_t pages = 1;
    };
    struct Before {
        std::vector<std::size_t> pages;  // 0-based
    };
    struct MaxSize {
        std::uint64_t bytes = 0;
    };
    struct AtBookmarks {};
    std::variant<Every, Before, MaxSize, AtBookmarks> value;
};

namespace pageboxes {

// Which pages the Page Boxes dialog's edit touches; from and to count from 1.
struct PageChoice {
    enum class Kind : std::uint8_t { All = 0, Current = 1, Range = 2 };
    Kind kind = Kind::All;
    std::uint64_t from = 1, to = 1;

    // 0-based and ascending: every page; the current page (capped at the last, 0 without pages);
    // or from..to with `to` capped at the count and a `from` of 0 counting as 1.
    std::vector<std::uint64_t> to_pages(std::uint64_t current, std::uint64_t page_count) const;
};

// The Page Boxes dialog's choices; margins are points inward from the MediaBox.
struct PageBoxesState {
    PageChoice pages;
    std::uint8_t units = 1;  // 0 pt, 1 in, 2 mm
    organize::BoxKind box_kind = organize::BoxKind::CropBox;
    std::array<double, 4> margins{};  // left, bottom, right, top
    std::optional<organize::BoxKind> loaded_box;  // none: derive the margins afresh
    std::uint64_t loaded_page = 0;
};

}  // namespace pageboxes

namespace dialogs {

struct NumberPagesState {
    std::string prefix;
    std::uint64_t from = 1, to = 1;  // from 1, inclusive
    std::uint32_t start_number = 1;
    organize::PageLabelStyle style = organize::PageLabelStyle::Decimal;
};

struct SplitState {
    std::uint64_t pages_per_file = 1;
    double max_megabytes = 2.0;
    std::uint8_t mode = 0;  // 0 pages, 1 before selected pages, 2 size, 3 top-level bookmarks
};

struct ExtractState {
    bool separate_files = false;
    bool delete_after = false;
};

struct ProtectState {
    std::string password;
    std::string confirm;
    bool copy_allowed = false;
    bool screen_reader_allowed = true;
    bool encrypt_metadata = true;
    std::uint8_t printing = 2;       // 0 none, 1 low resolution, 2 high resolution
    std::uint8_t compatibility = 3;  // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit, 3 AES 256-bit
    std::uint8_t changes = 0;
    bool for_viewing = true;  // the password opens the document; else it guards changes only
    bool advanced_open = false;
};

// The Document Properties dialog's information entries as edited, for the document `doc`.
struct DocInfoEdit {
    std::uint64_t doc = 0;
    std::string title, author, subject, keywords;
};

// One row of the Remove hidden information dialog.
struct HiddenChoice {
    std::uint64_t count = 0;
    redact::HiddenCategory category = redact::HiddenCategory::Metadata;
    bool selected = false;
    friend bool operator==(const HiddenChoice&, const HiddenChoice&) = default;
};

// The Initial View tab's settings as edited, for the document `doc`. The three choices hold the
// values of organize::OpenView, PageMode and PageLayout.
struct InitialViewEdit {
    std::uint64_t doc = 0;
    std::uint8_t magnification = 0;  // 6: Zoom
    double zoom = 0;                 // percent, for Zoom only
    std::optional<std::string> language;
    std::size_t open_page = 0;
    bool resize_window = false;
    bool center_window = false;
    bool full_screen = false;
    std::uint8_t show_title = 0;  // 1: the document's title
    bool hide_menu_bar = false;
    bool hide_toolbars = false;
    bool hide_window_controls = false;
    std::uint8_t binding = 0;  // 1: right edge
    std::uint8_t navigation = 0;
    std::uint8_t page_layout = 0;
};

}  // namespace dialogs

namespace redact_ui {

// The look of every redaction mark the desktop makes.
struct RedactionAppearance {
    std::optional<annot::Rgb> fill = annot::Rgb{0, 0, 0};
    std::string overlay_text;
    double font_size = 0;  // 0 or less: fit the area
    annot::Rgb font_colour{1, 0, 0};
    std::uint8_t alignment = 1;  // 0 left, 1 centre, 2 right
    std::uint8_t font = 0;       // 0 Helvetica, 1 Times Roman, 2 Courier
    bool repeat = false;
    bool use_overlay = false;
};

struct RedactSearchState {
    std::optional<std::uint64_t> last_count;
    std::string query;
    bool use_patterns = false;
    std::uint8_t pattern = 0;  // phone, e-mail, card, social security, date
};

struct RedactPagesState {
    std::uint64_t from = 1, to = 1;  // from 1, inclusive
    bool current_page = true;
};

}  // namespace redact_ui

}  // namespace qw::ui
