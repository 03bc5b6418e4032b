// The link editor: its record, the Link Properties dialog's body and the edit it hands over.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/engine/edit_op.hpp"
#include "widgets/theme.hpp"
#include "dialogs/link_state.hpp"

namespace qw::ui {
struct App;
namespace dialogs {
struct DialogOutcome;
}
}  // namespace qw::ui

namespace qw::ui::link_ui {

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

}  // namespace qw::ui::link_ui
