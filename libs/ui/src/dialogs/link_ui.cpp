// The Link Properties dialog: a new link from a dragged rectangle, or an existing link's look
// and action, handed over as one engine edit.
#include "dialogs/link_ui.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "dialogs/page_dialogs_common.hpp"
#include "quirewell/cos/unicode.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

namespace link_ui {

namespace {

// Index 0 is the visible choice and 1 the invisible one; the dialog turns the index back into
// `visible` with `type == 0`, so swapping the two labels would invert the setting.
constexpr std::array<std::string_view, 2> kLinkTypes = {"Visible Rectangle", "Invisible Rectangle"};
// The position of a label is the number kept in `LinkProps::highlight` and cast to
// `annot::LinkHighlight`, so the order here must follow that enum.
constexpr std::array<std::string_view, 4> kHighlights = {"None", "Invert", "Outline", "Inset"};
constexpr std::array<std::string_view, 3> kThickness = {"Thin", "Medium", "Thick"};
constexpr std::array<std::string_view, 3> kLineStyles = {"Solid", "Dashed", "Underline"};
constexpr float kChoiceWidth = 220, kIndent = 24, kAddressWidth = 360;

// Builds the engine's appearance from the record for both edits that `link_edit` can return. The
// highlight is capped at 3 before the cast, so a stray value such as 9 becomes the fourth style
// instead of a number outside the four labels.
annot::LinkAppearance appearance_of(const LinkProps& r) {
    annot::LinkAppearance a;
    a.colour = r.colour;
    a.width = r.width;
    a.highlight = static_cast<annot::LinkHighlight>(std::min<std::uint8_t>(r.highlight, 3));
    a.visible = r.visible;
    a.dashed = r.dashed;
    a.underline = r.underline;
    return a;
}

}  // namespace

// Starts from the record's defaults and overwrites them only when the link is found by both page
// and index, since an index is counted within its own page. A new link keeps the default look and
// address and takes just the page and rectangle passed in.
LinkProps link_props_for(std::span<const annot::Link> links, std::uint64_t page_index, std::uint64_t link_index,
                         bool existing, const std::array<double, 4>& rect) {
    LinkProps r;
    r.page_index = page_index;
    r.rect = rect;
    if (!existing) return r;
    const auto found = std::ranges::find_if(
        links, [&](const annot::Link& l) { return l.page == page_index && l.index == link_index; });
    if (found == links.end()) return r;  // gone since the request: a new link over the rectangle
    r.existing = true;
    r.link_index = link_index;
    const bool web = found->target.kind == annot::LinkTarget::Kind::Uri;
    r.open_web_page = web;
    r.url = web ? found->target.text : "https://";
    // The link model counts pages from 0 and the dialog from 1, so a target page of 4 is shown as
    // 5. A target that isn't a page starts the field at 1.
    r.target_page = found->target.kind == annot::LinkTarget::Kind::Page ? found->target.page + 1 : 1;
    const annot::LinkAppearance& a = found->appearance;
    r.colour = a.colour;
    r.width = a.width;
    r.highlight = static_cast<std::uint8_t>(a.highlight);
    r.visible = a.visible;
    r.dashed = a.dashed;
    r.underline = a.underline;
    // The link's own rectangle replaces the `rect` argument, which matters only for a link that
    // doesn't exist yet.
    r.rect = found->rect;
    return r;
}

bool web_address_ok(std::string_view url) {
    const std::string t = cos::trim_white_space(url);
    return t.size() >= 4 && t != "https://";
}

// Shares its limits, 1 and 2 inclusive, with the thickness index worked out in
// `link_properties_dialog`; change both together. A width of 1.5 is "Medium" and 2.5 is "Thick".
std::string_view thickness_label(double width) {
    if (width <= 1) return kThickness[0];
    if (width <= 2) return kThickness[1];
    return kThickness[2];
}

// Both branches use one target, with the address trimmed or the page turned back to a 0-based
// number: page 5 becomes 4, and 0 stays 0 instead of wrapping round the unsigned type.
engine::EditOp link_edit(const LinkProps& r) {
    const annot::LinkTarget target =
        r.open_web_page ? annot::LinkTarget::to_uri(cos::trim_white_space(r.url))
                        : annot::LinkTarget::to_page(r.target_page == 0 ? 0 : r.target_page - 1);
    // An existing link is named by page and index and its rectangle isn't part of the edit; the
    // rectangle goes only into a new link.
    if (r.existing) {
        engine::EditLink edit;
        edit.page = r.page_index;
        edit.index = r.link_index;
        edit.target = target;
        edit.border = appearance_of(r);
        return engine::EditOp{std::move(edit)};
    }
    return engine::EditOp{engine::AddLink{r.page_index, r.rect, target, appearance_of(r)}};
}

BodyResult link_properties_dialog(LinkProps& r, std::uint64_t page_count, theme::Colour muted) {
    // At least one page is assumed, because `std::clamp` below needs its upper bound to be no
    // smaller than its lower bound of 1.
    const std::uint64_t n = std::max<std::uint64_t>(page_count, 1);
    dialogs::title(r.existing ? "Link Properties" : "Create Link");
    widgets::section_heading("Link Appearance");
    if (dialogs::detail::begin_grid("##link_appearance")) {
        dialogs::detail::grid_row("Link Type:");
        std::uint8_t type = r.visible ? 0 : 1;
        if (dialogs::choice_box("##link_type", kLinkTypes, type, kChoiceWidth)) r.visible = type == 0;
        dialogs::detail::grid_row("Highlight Style:");
        r.highlight = std::min<std::uint8_t>(r.highlight, 3);
        dialogs::choice_box("##link_highlight", kHighlights, r.highlight, kChoiceWidth);
        if (r.visible) {
            dialogs::detail::grid_row("Line Thickness:");
            // The width itself is overwritten only when a choice is reported, so a link 1.5 wide
            // shows as "Medium" and keeps 1.5 until then. Choosing "Thick", index 2, stores 3.
            std::uint8_t thickness = r.width <= 1 ? 0 : r.width <= 2 ? 1 : 2;
            if (dialogs::choice_box("##link_thickness", kThickness, thickness, kChoiceWidth))
                r.width = static_cast<double>(thickness + 1);
            dialogs::detail::grid_row("Line Style:");
            // Two flags are folded into one choice, with dashed winning if both are set. They are
            // written back on each drawn frame, so a visible link with both flags leaves here as
            // dashed alone.
            std::uint8_t style = r.dashed ? 1 : r.underline ? 2 : 0;
            dialogs::choice_box("##link_style", kLineStyles, style, kChoiceWidth);
            r.dashed = style == 1;
            r.underline = style == 2;
            dialogs::detail::grid_row("Color:");
            if (const auto picked = widgets::colour_swatches(r.colour)) r.colour = *picked;
        }
        ImGui::EndTable();
    }

    widgets::section_heading("Link Action");
    if (widgets::radio_button("Open a web page", r.open_web_page)) r.open_web_page = true;
    ImGui::Indent(kIndent);
    ImGui::BeginDisabled(!r.open_web_page);
    ImGui::SetNextItemWidth(kAddressWidth);
    widgets::text_field("##link_url", r.url, "https://www.example.com/");
    ImGui::EndDisabled();
    ImGui::Unindent(kIndent);
    if (widgets::radio_button("Go to a page view", !r.open_web_page)) r.open_web_page = false;
    ImGui::Indent(kIndent);
    ImGui::BeginDisabled(r.open_web_page);
    ImGui::AlignTextToFramePadding();
    widgets::label("Page");
    ImGui::SameLine(0, 6);
    ImGui::SetNextItemWidth(80);
    // Pulls the number into 1..n before the field is drawn, for instance from 12 to 8 in a
    // document of 8 pages. It runs even while the page action is disabled.
    r.target_page = std::clamp<std::uint64_t>(r.target_page, 1, n);
    widgets::drag_uint("##link_target_page", r.target_page, 1, n);
    ImGui::SameLine(0, 6);
    widgets::label(fmt::format("of {}", n));
    ImGui::EndDisabled();
    ImGui::Unindent(kIndent);

    // The address is judged only while the web action is chosen, so a half-typed one doesn't block
    // "OK" for a page link.
    const bool address_ok = !r.open_web_page || web_address_ok(r.url);
    if (!address_ok) dialogs::coloured_label(muted, "Type the web address.");
    ImGui::Dummy({0, 12});
    BodyResult out;
    switch (dialogs::primary_cancel_row("OK", address_ok)) {
        case dialogs::RowClick::Primary: out.confirmed = true; break;
        case dialogs::RowClick::Cancel: out.cancelled = true; break;
        case dialogs::RowClick::None: break;
    }
    return out;
}

void link_props_body(App& app, dialogs::DialogOutcome& out) {
    // Without this check the dereference below would be undefined when the record is empty.
    if (!link_ui::link_props(app)) {
        out.close = true;
        return;
    }
    const BodyResult r =
        link_properties_dialog(*link_ui::link_props(app), dialogs::detail::page_count(app, 1), out.palette.text_muted);
    // The edit is built after the body has run, so it carries changes made in the same frame as
    // the click.
    if (r.confirmed) out.link_edit = link_edit(*link_ui::link_props(app));
    if (r.confirmed || r.cancelled) out.close = true;
}

// Fills the record before setting `app.dialog`, because `link_props_body` closes the dialog again
// if it finds none. A dragged area supplies both page and rectangle and overrides `page`. With no
// active document the record is built as a new link over an empty list.
void open_link_properties(App& app, bool existing, std::uint64_t page, std::uint64_t link_index,
                          std::optional<PageArea> dragged) {
    const engine::OpenDocument* doc = app.active_document();
    const std::array<double, 4> rect = dragged ? dragged->rect : std::array<double, 4>{};
    const std::uint64_t on = dragged ? dragged->page : page;
    link_ui::link_props(app) = doc ? link_props_for(doc->links(), on, link_index, existing, rect)
                                      : link_props_for({}, on, link_index, false, rect);
    app.dialog = Dialog{Dialog::Kind::LinkProps};
}

}  // namespace link_ui

}  // namespace qw::ui

namespace qw::ui::link_ui {

// The record lives in the application's typed store, looked up by its type, so callers share one
// instance and edit it through this reference.
std::optional<LinkProps>& link_props(App& app) { return app.dialog_records.get<std::optional<LinkProps>>(); }
const std::optional<LinkProps>& link_props(const App& app) {
    return app.dialog_records.get<std::optional<LinkProps>>();
}

}  // namespace qw::ui::link_ui
