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

namespace dialogs {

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
