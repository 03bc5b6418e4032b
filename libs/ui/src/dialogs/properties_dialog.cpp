/*
 * Draws the tabs of the document properties dialog and turns what was typed into edits.
 * prepare_properties copies the active document's values into the records held by the App, the
 * tabs change those records in place, and apply_initial_view compares them with the document to
 * find what differs. The footer uses that comparison to choose its buttons, and apply_properties
 * sends the differences as one batch. Each record carries its document's id, which is checked
 * before use so that edits don't reach another document. Commands, tab changes and revision
 * requests are only noted in the DialogOutcome.
 */
#include "dialogs/properties_dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <tuple>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/checks.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/view.hpp"
#include "core/app.hpp"
#include "canvas/canvas_content.hpp"
#include "widgets/byte_size.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui::dialogs {

namespace {

// These serve as row labels and as the keys read and written in the document information. Their
// order must match the pointer table in field() and the report values in description_tab.
constexpr std::array<std::string_view, 4> kKeys{"Title", "Author", "Subject", "Keywords"};
// A tab's position is its number in the dialog payload, in the PropertiesTab cast and in the
// switch of properties_dialog, so a reordering must be made in all of them.
constexpr std::array<std::string_view, 5> kTabs{"Description", "Initial View", "Security", "Fonts", "Advanced"};
constexpr std::string_view kDash = "\u2014";

// Maps a kKeys position to its member; i must be below 4, as the array access has no range check.
std::string* field(DocInfoEdit& info, std::size_t i) {
    std::array<std::string*, 4> fields{&info.title, &info.author, &info.subject, &info.keywords};
    return fields[i];
}
// The cast only lets both overloads share one table; the result is const again, so nothing is
// written through it.
const std::string& field(const DocInfoEdit& info, std::size_t i) { return *field(const_cast<DocInfoEdit&>(info), i); }

// A missing entry and a document that can't be edited both read as empty text, so leaving a
// missing entry blank is not seen as a change.
std::string current_info(const engine::OpenDocument& doc, std::string_view key) {
    if (!doc.editable()) return {};
    return organize::info_string(doc.edit_state()->document, key).value_or(std::string());
}

// Must run inside the two-column table. An empty value is drawn as a muted dash, so callers can
// pass missing values as empty text.
void property_row(const theme::Palette& p, std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    coloured_label(p.text_muted, label);
    ImGui::TableNextColumn();
    if (value.empty())
        coloured_label(p.text_muted, kDash);
    else
        widgets::label(value);
}

void heading_row(std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImFont* f = theme::font(theme::Family::SemiBold, 12.5f);
    // The font may be null, and the pop has to depend on the same test as the push to keep ImGui's
    // font stack balanced.
    if (f) ImGui::PushFont(f);
    widgets::label(text);
    if (f) ImGui::PopFont();
}

constexpr float kPairHeight = 48;  // a tab button's

// Two selectable buttons in a row; `value` is the index of the selected one.
void pair_buttons(std::string_view first, std::string_view second, std::uint8_t& value) {
    if (widgets::tab_button(first, value == 0).clicked) value = 0;
    ImGui::SameLine(0, 4);
    if (widgets::tab_button(second, value == 1).clicked) value = 1;
}

// Positions in this list and in kLayouts are the numeric values of organize::PageMode and
// organize::PageLayout: initial_view_edit casts to them and initial_view_settings casts back.
// Inserting a label in the middle would change what gets saved.
constexpr std::array<std::string_view, 5> kNavigation{"Page Only", "Bookmarks Panel and Page", "Pages Panel and Page",
                                                      "Attachments Panel and Page", "Layers Panel and Page"};
// Same order as kNavigation, since both are indexed by the same navigation value.
constexpr std::array<std::string_view, 5> kNavigationShort{"Page Only", "Bookmarks", "Pages Panel and Page",
                                                           "Attachments", "Layers"};
constexpr std::array<std::string_view, 7> kLayouts{"Default",
                                                   "Single Page",
                                                   "Single Page Continuous",
                                                   "Two-Up (Facing)",
                                                   "Two-Up Continuous (Facing)",
                                                   "Two-Up (Cover Page)",
                                                   "Two-Up Continuous (Cover Page)"};
// Positions 0 to 5 are values of organize::OpenView, and kZoom, 6, follows directly as the value
// for a percentage. A new entry here would collide with kZoom.
constexpr std::array<std::string_view, 6> kMagnifications{"Default",    "Actual Size", "Fit Page",
                                                          "Fit Width", "Fit Height",  "Fit Visible"};
// Only the offered percentages. A document that opens at 110% still shows "110%" in the closed
// box, but no row is marked as selected.
constexpr std::array<int, 5> kZooms{50, 75, 125, 150, 200};
constexpr std::uint8_t kZoom = 6;

void magnification_box(InitialViewEdit& e) {
    const std::string preview = magnification_text(e);
    ImGui::SetNextItemWidth(260);
    // A closed combo returns here without end_combo, which is called only after a begin_combo that
    // returned true.
    if (!widgets::begin_combo("##magnification", preview.c_str())) return;
    for (std::size_t i = 0; i < kMagnifications.size(); ++i)
        if (widgets::row(std::string(kMagnifications[i]).c_str(), e.magnification == i))
            e.magnification = static_cast<std::uint8_t>(i);
    for (int z : kZooms)
        if (widgets::row(fmt::format("{}%", z).c_str(), e.magnification == kZoom && e.zoom == z)) {
            // Both values are set together, because zoom counts only while magnification is kZoom.
            // Picking a named entry above leaves the old zoom behind, which initial_view_differs
            // allows for.
            e.magnification = kZoom;
            e.zoom = z;
        }
    widgets::end_combo();
}

// Draws nothing unless the record belongs to this document; prepare_properties has to have filled
// it first. The controls write straight into the record, and the document stays unchanged until
// the edits are applied.
void initial_view_tab(App& app, const engine::OpenDocument& doc, const theme::Palette& p) {
    if (!dialogs::properties_edits(app).initial_view || dialogs::properties_edits(app).initial_view->doc != doc.id()) return;
    InitialViewEdit& e = *dialogs::properties_edits(app).initial_view;
    const std::size_t pages = doc.report().pages.size();
    // Without permission to change the contents the rows are still shown, but greyed out. The
    // matching EndDisabled is at the end, so no return may be put in between.
    ImGui::BeginDisabled(!canvas::contents_modifiable(doc));
    heading_row("Layout and Magnification");
    label_cell("Navigation tab", p.text_muted);
    choice_box("##navigation", kNavigation, e.navigation, 260, kNavigationShort[std::min<std::size_t>(e.navigation, 4)]);
    label_cell("Page layout", p.text_muted);
    choice_box("##page_layout", kLayouts, e.page_layout, 260);
    label_cell("Magnification", p.text_muted);
    magnification_box(e);
    label_cell("Open to page", p.text_muted);
    // open_page counts from 0 and the control from 1. The limit is at least 1, so last - 1 can't
    // wrap around in a document with no pages. A stored open_page of 11 in a document of 10 pages
    // is shown as min(11, 9) + 1 = 10, and the record keeps 11 until the user moves the control.
    const std::uint64_t last = std::max<std::uint64_t>(pages, 1);
    std::uint64_t page = std::min<std::uint64_t>(e.open_page, last - 1) + 1;
    ImGui::SetNextItemWidth(90);
    if (widgets::drag_uint("##open_page", page, 1, last, 0.1f)) e.open_page = static_cast<std::size_t>(page - 1);
    ImGui::SameLine(0, 8);
    widgets::label(fmt::format("of {}", pages));
    heading_row("Window Options");
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    widgets::check_box("Resize window to initial page", e.resize_window);
    widgets::check_box("Center window on screen", e.center_window);
    widgets::check_box("Open in Full Screen mode", e.full_screen);
    label_beside("Show:", kPairHeight);
    pair_buttons("File Name", "Document Title", e.show_title);
    heading_row("User Interface Options");
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    widgets::check_box("Hide menu bar", e.hide_menu_bar);
    widgets::check_box("Hide toolbars", e.hide_toolbars);
    widgets::check_box("Hide window controls", e.hide_window_controls);
    ImGui::EndDisabled();
}

// The Advanced tab's Binding and Language rows.
void binding_and_language(App& app, const engine::OpenDocument& doc, const theme::Palette& p) {
    if (!dialogs::properties_edits(app).initial_view || dialogs::properties_edits(app).initial_view->doc != doc.id()) return;
    InitialViewEdit& e = *dialogs::properties_edits(app).initial_view;
    ImGui::BeginDisabled(!canvas::contents_modifiable(doc));
    label_cell("Binding", p.text_muted, kPairHeight);
    pair_buttons("Left Edge", "Right Edge", e.binding);
    label_cell("Language", p.text_muted);
    // The field edits a copy made on each draw, and the record changes only when the field reports
    // an edit. Clearing the text removes the language instead of storing an empty one.
    std::string text = e.language.value_or("");
    ImGui::SetNextItemWidth(160);
    if (widgets::text_field("##language", text, "e.g. en-US")) e.language = language_value(text);
    ImGui::EndDisabled();
}

void description_tab(App& app, const engine::OpenDocument& doc, const theme::Palette& p) {
    const render::DocumentReport& report = doc.report();
    property_row(p, "File", doc.name());
    // Text fields appear only when the record is for this document and its contents may be
    // changed; otherwise the same four rows show the report's values as plain text.
    if (dialogs::properties_edits(app).doc_info && dialogs::properties_edits(app).doc_info->doc == doc.id() && canvas::contents_modifiable(doc)) {
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            coloured_label(p.text_muted, kKeys[i]);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(420);
            // The key is part of the hidden id, since ImGui needs a distinct id for each field in
            // the table.
            widgets::text_field(fmt::format("##info_{}", kKeys[i]).c_str(), *field(*dialogs::properties_edits(app).doc_info, i));
        }
    } else {
        const std::array<const std::optional<std::string>*, 4> values{&report.title, &report.author, &report.subject,
                                                                       &report.keywords};
        for (std::size_t i = 0; i < kKeys.size(); ++i) property_row(p, kKeys[i], values[i]->value_or(""));
    }
    property_row(p, "Application", report.creator.value_or(""));
    property_row(p, "PDF producer", report.producer.value_or(""));
}

void fonts_tab(const engine::OpenDocument& doc, const theme::Palette& p) {
    const render::DocumentReport& report = doc.report();
    if (report.fonts.empty()) {
        property_row(p, "Fonts", "No fonts are referenced by the pages.");
        return;
    }
    // Builds values such as "TrueType · WinAnsiEncoding · Embedded subset". The encoding is left
    // out when unknown, and the subset flag matters only for an embedded font.
    for (const render::FontEntry& f : report.fonts) {
        std::string value = f.subtype;
        if (f.encoding) value += " \u00B7 " + *f.encoding;
        value += f.embedded ? (f.subset ? " \u00B7 Embedded subset" : " \u00B7 Embedded") : " \u00B7 Not embedded (substituted)";
        property_row(p, f.name, value);
    }
}

// A path as the program was given it (perhaps relative to where it started), made whole.
std::string full_path(const std::string& path) {
    // An empty path stays empty, so the Location row shows the dash. Otherwise "docs/../a.pdf",
    // started in /home, becomes "/home/a.pdf". The normalising works on the text alone and doesn't
    // follow links; if absolute fails, the path is shown as given.
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? path : cos::utf8_lossy(whole.lexically_normal().string());
}

void advanced_tab(App& app, const engine::OpenDocument& doc, const theme::Palette& p, DialogOutcome& out) {
    const render::DocumentReport& report = doc.report();
    auto yes_no = [](bool b) { return b ? "Yes" : "No"; };
    property_row(p, "PDF version", report.version);
    property_row(p, "Location", full_path(doc.path().value_or("")));
    property_row(p, "File size", file_size_row(report.file_size));
    // Only the first page is measured; a document with mixed sizes shows just that one, and one
    // without pages shows the dash.
    property_row(p, "Page size",
                 page_size_row(report.pages.empty() ? std::nullopt : std::optional(report.pages.front().size)));
    property_row(p, "Number of pages", fmt::format("{}", report.pages.size()));
    property_row(p, "Tagged PDF", yes_no(report.tagged));
    property_row(p, "Form fields", fmt::format("{}", report.fields.size()));
    property_row(p, "Comments", fmt::format("{}", report.annotations.size()));
    property_row(p, "Layers", fmt::format("{}", report.layers.size()));
    property_row(p, "Attachments", fmt::format("{}", report.attachments.size()));
    property_row(p, "JavaScript", yes_no(report.has_javascript));
    if (doc.editable()) {
        const std::size_t revisions = doc.edit_state()->document.revision_ends().size();
        // With a single revision there is no earlier state to open, so the row is left out.
        if (revisions >= 2) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            coloured_label(p.text_muted, "Revisions");
            ImGui::TableNextColumn();
            widgets::label(fmt::format("{}", revisions));
            for (std::uint32_t i : revision_buttons(revisions)) {
                ImGui::SameLine(0, 8);
                const widgets::Response r = widgets::dialog_button(fmt::format("View revision {}", i), false);
                if (r.hovered) ImGui::SetTooltip("Open the file as it was saved then");
                // Only the number is noted here; opening the revision is the job of open_revision,
                // which adds a tab.
                if (r.clicked) out.open_revision = i;
            }
        }
    }
    binding_and_language(app, doc, p);
    const std::vector<std::string> notes = doc.repair_notes();
    property_row(p, "Repairs", notes.empty() ? std::string("None") : fmt::format("{}", notes.size()));
    if (!notes.empty()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        if (widgets::tree_node("Repair log")) {
            for (const std::string& n : notes) widgets::label(n);
            widgets::tree_pop();
        }
    }
}

void security_tab(const engine::OpenDocument& doc, const theme::Palette& p, DialogOutcome& out) {
    const auto summary = doc.security_summary();
    const std::vector<PropertyRow> rows = security_rows(summary);
    const bool offer = offers_protection(doc.editable(), summary);
    // The buttons go below the leading rows of security_rows: two without protection, three
    // (method, encryption, opened with) with it. This number must change if those rows do, or the
    // buttons land among the permissions.
    const std::size_t before_buttons = summary ? 3 : 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        property_row(p, rows[i].label, rows[i].value);
        if (i + 1 != before_buttons || !offer) continue;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        if (!summary) {
            if (widgets::dialog_button("Protect using password\u2026", false).clicked) out.command = "protect.password";
        } else {
            if (widgets::dialog_button("Change settings\u2026", false).clicked) out.command = "protect.password";
            ImGui::SameLine(0, 8);
            if (widgets::dialog_button("Remove security", false).clicked) out.command = "protect.remove";
        }
    }
}

}  // namespace

// The first rows describe the protection and the rest list one permission each; security_tab
// relies on that order.
std::vector<PropertyRow> security_rows(const std::optional<engine::SecuritySummary>& summary) {
    if (!summary) return {{"Security method", "No security"}, {"Restrictions", "None \u2014 everything is allowed"}};
    // Protection that is still waiting for a save is listed by its permission bits even for the
    // owner, so the rows show what the new settings will allow.
    const bool unrestricted = summary->full_access && !summary->pending;
    std::vector<PropertyRow> rows{
        {"Security method", "Password security"},
        {"Encryption", summary->method},
        {"Opened with", summary->pending        ? "\u2014 (protection is applied when you save)"
                        : unrestricted          ? "Owner password (no restrictions apply)"
                                                : "User password"},
    };
    const std::uint32_t P = summary->permissions;
    // One bit of the mask is enough. With only bit 32 set, commenting and form filling are
    // allowed, while assembly (8 or 1024) is not.
    auto allowed = [&](std::uint32_t mask) { return unrestricted || (P & mask) != 0 ? "Allowed" : "Not allowed"; };
    // Bit 4 permits printing at all and bit 2048 raises the quality: 4 alone gives low resolution,
    // 4 + 2048 gives high, and 2048 without 4 gives "Not allowed".
    std::string printing = unrestricted ? "High resolution"
                           : !(P & 4u)  ? "Not allowed"
                           : (P & 2048u) ? "High resolution"
                                         : "Low resolution";
    rows.push_back({"Printing", std::move(printing)});
    rows.push_back({"Changing the document", allowed(8)});
    rows.push_back({"Document assembly", allowed(8 | 1024)});
    rows.push_back({"Content copying", allowed(16)});
    rows.push_back({"Content copying for accessibility", allowed(512)});
    rows.push_back({"Commenting", allowed(32)});
    rows.push_back({"Filling of form fields", allowed(32 | 256)});
    return rows;
}

// An editable document qualifies when it is unprotected, opened with full access, or restricted in
// nothing. The mask 0xF3C is the sum of the eight permission bits tested in security_rows, and all
// of them must be set: 0xF38, which lacks only printing, is refused.
bool offers_protection(bool editable, const std::optional<engine::SecuritySummary>& summary) {
    if (!editable) return false;
    return !summary || summary->full_access || (summary->permissions & 0xF3Cu) == 0xF3Cu;
}

std::string file_size_row(std::uint64_t bytes) { return fmt::format("{} ({} bytes)", byte_size_text(bytes), bytes); }

// Sizes are in points, 72 to the inch, so 612 by 792 reads "8.50 × 11.00 in".
std::string page_size_row(std::optional<std::array<float, 2>> size) {
    if (!size) return std::string(kDash);
    return fmt::format("{:.2f} \u00D7 {:.2f} in", (*size)[0] / 72.0, (*size)[1] / 72.0);
}

// Earlier revisions, newest first and at most twelve. The last one is the open file itself and is
// skipped: a count of 3 gives 2 and 1, and a count of 15 gives 14 down to 3. Counts of 0 and 1
// give an empty list, as the test looks at i before it is lowered.
std::vector<std::uint32_t> revision_buttons(std::size_t count) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = count; i-- > 1 && out.size() < 12;) out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

// The counterpart of initial_view_settings; a setting added to one must be added to the other and
// to the key in initial_view_differs, or it is lost or its change goes unnoticed.
InitialViewEdit initial_view_edit(std::uint64_t doc, const organize::InitialView& v) {
    InitialViewEdit e;
    e.doc = doc;
    e.magnification = static_cast<std::uint8_t>(v.open_view);
    // Zero unless a percentage is in force, so a leftover percentage in the document can't count
    // as a difference.
    e.zoom = v.open_view == organize::OpenView::Zoom ? v.zoom_percent : 0;
    e.language = v.lang;
    e.open_page = v.open_page;
    e.resize_window = v.fit_window;
    e.center_window = v.center_window;
    e.full_screen = v.full_screen;
    e.show_title = v.display_doc_title ? 1 : 0;
    e.hide_menu_bar = v.hide_menubar;
    e.hide_toolbars = v.hide_toolbar;
    e.hide_window_controls = v.hide_window_ui;
    e.binding = v.right_to_left ? 1 : 0;
    // Full screen shows as "Page Only" whatever the page mode says. The comparison in
    // initial_view_differs goes through this function too, so this substitution alone doesn't
    // count as a change.
    e.navigation = v.full_screen ? 0 : static_cast<std::uint8_t>(v.page_mode);
    e.page_layout = static_cast<std::uint8_t>(v.page_layout);
    return e;
}

organize::InitialView initial_view_settings(const InitialViewEdit& e) {
    organize::InitialView v;
    // The clamps here and below keep the casts within the values the lists cover, should a record
    // hold a larger number.
    v.open_view = static_cast<organize::OpenView>(std::min<std::uint8_t>(e.magnification, kZoom));
    v.zoom_percent = e.magnification == kZoom ? e.zoom : 0;
    v.lang = e.language;
    v.open_page = e.open_page;
    v.fit_window = e.resize_window;
    v.center_window = e.center_window;
    v.full_screen = e.full_screen;
    v.display_doc_title = e.show_title == 1;
    v.hide_menubar = e.hide_menu_bar;
    v.hide_toolbar = e.hide_toolbars;
    v.hide_window_ui = e.hide_window_controls;
    v.right_to_left = e.binding == 1;
    v.page_mode = static_cast<organize::PageMode>(std::min<std::uint8_t>(e.navigation, 4));
    v.page_layout = static_cast<organize::PageLayout>(std::min<std::uint8_t>(e.page_layout, 6));
    return v;
}

// Compares in the form of the dialog's record, by converting the document's settings the same way
// as when the dialog was filled. An untouched record therefore compares equal.
bool initial_view_differs(const InitialViewEdit& edit, const organize::InitialView& current) {
    InitialViewEdit now = initial_view_edit(edit.doc, current);
    // Zoom is ignored unless a percentage is chosen. Someone who picks 150% and then returns to
    // the document's own "Fit Page" leaves zoom at 150 against 0, which would otherwise count as a
    // change.
    if (edit.magnification != kZoom) now.zoom = edit.zoom;
    const auto key = [](const InitialViewEdit& e) {
        // The document id is left out because both sides share it. The tuple holds references,
        // which is fine as both records outlive the comparison.
        return std::tie(e.magnification, e.zoom, e.language, e.open_page, e.resize_window, e.center_window,
                        e.full_screen, e.show_title, e.hide_menu_bar, e.hide_toolbars, e.hide_window_controls,
                        e.binding, e.navigation, e.page_layout);
    };
    return key(edit) != key(now);
}

std::string magnification_text(const InitialViewEdit& e) {
    if (e.magnification == kZoom) return fmt::format("{}%", e.zoom);
    return std::string(kMagnifications[std::min<std::size_t>(e.magnification, kMagnifications.size() - 1)]);
}

// Text of nothing but white space counts as no language.
std::optional<std::string> language_value(std::string_view typed) {
    std::string trimmed = cos::trim_white_space(typed);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Fills a record only if it is missing or belongs to another document, so repeated calls keep what
// the user has typed. The two records are checked separately, and moving to another document drops
// the edits that were not applied.
void prepare_properties(App& app) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return;
    PropertiesEdits& edits = properties_edits(app);
    // A document that can't be edited gets default settings, as its own are not read.
    if (!edits.initial_view || edits.initial_view->doc != doc->id())
        edits.initial_view = initial_view_edit(doc->id(), doc->editable() ? engine::initial_view(*doc) : organize::InitialView{});
    if (edits.doc_info && edits.doc_info->doc == doc->id()) return;
    DocInfoEdit info;
    info.doc = doc->id();
    for (std::size_t i = 0; i < kKeys.size(); ++i) *field(info, i) = current_info(*doc, kKeys[i]);
    edits.doc_info = std::move(info);
}

// Collects edits for the information fields as well as the initial view, and changes nothing
// itself. No value means there is no record or its document is gone; an empty list means nothing
// differs. The document is found through the record's id, so the edits belong to the one that was
// filled in, even when another tab is active.
std::optional<std::vector<engine::EditOp>> apply_initial_view(const App& app) {
    const PropertiesEdits& shown = properties_edits(app);
    if (!shown.doc_info) return std::nullopt;
    const engine::OpenDocument* doc = app.session.find(shown.doc_info->doc);
    if (!doc) return std::nullopt;
    std::vector<engine::EditOp> edits;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const std::string& typed = field(*shown.doc_info, i);
        // Blanks at either end don't count as a change, but once the text differs otherwise, it is
        // passed on exactly as typed.
        if (trim_blank(current_info(*doc, kKeys[i])) != trim_blank(typed))
            edits.push_back(engine::EditOp{engine::SetInfo{std::string(kKeys[i]), typed}});
    }
    // The two records may belong to different documents, so the view record's id is checked
    // against the one found above.
    if (shown.initial_view && shown.initial_view->doc == doc->id() && canvas::contents_modifiable(*doc)) {
        if (initial_view_differs(*shown.initial_view, engine::initial_view(*doc)))
            edits.push_back(engine::EditOp{engine::SetInitialView{initial_view_settings(*shown.initial_view)}});
    }
    return edits;
}

// Wraps the differences in one batch, so the App receives a single edit however many fields
// changed. With no differences nothing is sent.
void apply_properties(App& app) {
    auto edits = apply_initial_view(app);
    if (!edits || edits->empty()) return;
    app.apply_edit(engine::EditOp{engine::Batch{"Change document properties", std::move(*edits)}});
}

// The dialog's payload is the selected tab. A click only requests the dialog for the new tab, so
// the rest of this draw still shows the old one.
void properties_dialog(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    const auto selected = static_cast<std::size_t>(out.dialog.payload);
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        if (i) ImGui::SameLine(0, 4);
        if (widgets::tab_button(kTabs[i], i == selected).clicked)
            out.next_dialog = Dialog::properties(static_cast<PropertiesTab>(i));
    }
    ImGui::Separator();
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return;
    // The rows take the height they need, so a short tab leaves no empty area and nothing is laid
    // out at a guessed height; only a long list of fonts or repairs scrolls, in 460 points.
    constexpr std::size_t kListedRows = 14;
    // More than 14 fonts or more than 7 repair notes switch on the scrolling area. The result is
    // kept in a constant because BeginChild and EndChild must agree on it.
    const bool scrolled = (selected == 3 && doc->report().fonts.size() > kListedRows) ||
                          (selected == 4 && doc->repair_notes().size() > kListedRows / 2);
    if (scrolled) ImGui::BeginChild("##properties_rows", {0, 460}, false);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {9, 4});
    // The label column is at least 140 points, and as wide as the longest label of the tab.
    float label_width = 140;
    // A fixed column doesn't grow with its content, so the long permission labels of the Security
    // tab are measured before the table is set up.
    if (selected == 2)
        for (const PropertyRow& row : security_rows(doc->security_summary()))
            label_width = std::max(label_width, ImGui::CalcTextSize(row.label.c_str()).x);
    if (ImGui::BeginTable("##properties_grid", 2)) {
        ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, label_width);
        ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
        switch (selected) {
            case 0: description_tab(app, *doc, p); break;
            case 2: security_tab(*doc, p, out); break;
            case 3: fonts_tab(*doc, p); break;
            case 1: initial_view_tab(app, *doc, p); break;
            case 4: advanced_tab(app, *doc, p, out); break;
            default: break;
        }
        ImGui::EndTable();
    }
    // Undoes the push made before the table; it stands outside the if because the push happens
    // even when BeginTable returns false.
    ImGui::PopStyleVar();
    if (scrolled) ImGui::EndChild();
    ImGui::Dummy({0, 12});
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

// Opens revision n of the active tab's document as a document of its own, in a new tab at the end
// that becomes the active one. A failure is posted as a message and leaves the tabs as they were.
void dialogs::open_revision(App& app, std::uint32_t n) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    auto opened = app.session.open_revision(tab->doc, n);
    if (!opened) return app.post(fmt::format("Couldn't open revision {}: {}", n, opened.error()));
    const engine::OpenDocument* doc = app.session.find(*opened);
    if (!doc) return;
    app.tabs.emplace_back(doc->id(), doc->pages());
    app.active_tab = app.tabs.size() - 1;
}

}  // namespace qw::ui

namespace qw::ui::dialogs {

// Compares again on each draw, so OK appears as soon as something differs and goes away when the
// user restores the old value.
void properties_footer(App& app, DialogOutcome& o) {
    const auto pending = apply_initial_view(app);
    if (pending && !pending->empty())
        ok_close_row(o.properties_ok, o.close);
    else
        close_footer(app, o);
}

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {

// The record is looked up by its type in the App, so the tabs, the footer and the apply step all
// work on the same edits from one draw to the next.
PropertiesEdits& properties_edits(App& app) { return app.dialog_records.get<PropertiesEdits>(); }
const PropertiesEdits& properties_edits(const App& app) { return app.dialog_records.get<PropertiesEdits>(); }

}  // namespace qw::ui::dialogs
