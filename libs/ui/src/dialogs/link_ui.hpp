// The link editor: its record, the Link Properties dialog's body and the edit it hands over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/engine/edit_op.hpp"
#include "widgets/theme.hpp"

namespace qw::ui {
struct App;
struct PageArea;
namespace dialogs {
struct DialogOutcome;
}
}  // namespace qw::ui

namespace qw::ui::link_ui {

// One link being created or edited; the dialog edits it in place.
struct LinkProps {
    bool existing = false;
    std::uint64_t link_index = 0;  // among the /Annots of its page
    std::string url = "https://";
    std::array<double, 3> colour{0, 0, 1};
    double width = 1;
    std::uint8_t highlight = 1;  // None, Invert, Outline, Inset
    bool visible = false;
    bool dashed = false;
    bool underline = false;
    std::array<std::uint8_t, 4> extra_style{};
    std::uint64_t page_index = 0;
    std::array<double, 4> rect{};  // page space, x0 y0 x1 y1
    std::uint64_t target_page = 1;  // 1-based
    bool open_web_page = true;
    friend bool operator==(const LinkProps&, const LinkProps&) = default;
};

// The link being created or edited; none while the dialog is closed.
std::optional<LinkProps>& link_props(App& app);
const std::optional<LinkProps>& link_props(const App& app);

// The record for link `link_index` of page `page_index` of `links`; a new link on that page over
// `rect` when there is no such link.
LinkProps link_props_for(std::span<const annot::Link> links, std::uint64_t page_index, std::uint64_t link_index,
                         bool existing, const std::array<double, 4>& rect);

// Whether a web address may be linked: not shorter than 4 bytes and not only "https://" once trimmed.
bool web_address_ok(std::string_view url);
// "Thin" up to 1 pt, "Medium" up to 2 pt, else "Thick".
std::string_view thickness_label(double width);

// The change-link edit of an existing link, else the add-link edit.
engine::EditOp link_edit(const LinkProps& record);

struct BodyResult {
    bool confirmed = false;
    bool cancelled = false;
};
// The dialog's body over `record` for a document of `page_count` pages.
BodyResult link_properties_dialog(LinkProps& record, std::uint64_t page_count, theme::Colour muted);
// The host's frame of it over the application's record: "OK" hands over the edit and closes, and
// a missing record closes the dialog.
void link_props_body(App& app, dialogs::DialogOutcome& out);
// Opens Link Properties for link `link_index` of `page` when `existing` and it is still there,
// else Create Link over the dragged rectangle.
void open_link_properties(App& app, bool existing, std::uint64_t page, std::uint64_t link_index,
                          std::optional<PageArea> dragged);

}  // namespace qw::ui::link_ui
