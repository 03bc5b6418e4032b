/*
 * Draws a tabbed window of document facts and turns changes to four text fields into one batched
 * edit. The fields live in app.doc_info: prepare_properties fills it from the active document, the
 * description tab lets the user type into it, and apply_properties sends the values that differ
 * from the document. Without that preparation the tab shows the same four values as plain text
 * from the document's report. Buttons inside the tabs carry nothing out themselves; they leave a
 * command, a revision or the next dialog in the DialogOutcome for the caller.
 */
#include "quirewell/ui/properties_dialog.hpp"

#include <imgui.h>

#include <array>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/ui/app.hpp"
#include "quirewell/ui/byte_size.hpp"
#include "quirewell/ui/dialog_host.hpp"

namespace qw::ui::dialogs {

namespace {

// This order must match the arrays in field() and in description_tab, since one index picks the
// label, the key and the stored string.
constexpr std::array<std::string_view, 4> kKeys{"Title", "Author", "Subject", "Keywords"};
// The position is the tab's number: it is cast to PropertiesTab on a click and matched by the
// switch in properties_dialog.
constexpr std::array<std::string_view, 5> kTabs{"Description", "Initial View", "Security", "Fonts", "Advanced"};
constexpr std::string_view kDash = "\u2014";

// There is no range check, so i must be below 4; callers get it by looping over kKeys.
std::string* field(DocInfoEdit& info, std::size_t i) {
    std::array<std::string*, 4> fields{&info.title, &info.author, &info.subject, &info.keywords};
    return fields[i];
}
// The cast only reuses the lookup above. Nothing is written through it, and the result is const
// again.
const std::string& field(const DocInfoEdit& info, std::size_t i) { return *field(const_cast<DocInfoEdit&>(info), i); }

// A missing key and an uneditable document both give an empty string, so an absent title and a
// blank field compare as equal in apply_initial_view. The edit state is read only after the
// editable check.
std::string current_info(const engine::OpenDocument& doc, std::string_view key) {
    if (!doc.editable()) return {};
    return organize::info_string(doc.edit_state()->document, key).value_or(std::string());
}

// Gives null when no tab is active, when the index is past the last tab or when the session finds
// no such document, so callers must test the result. The pointer does not own the document.
const engine::OpenDocument* active(const App& app) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return nullptr;
    return app.session.find(app.tabs[*app.active_tab].doc);
}

// The modify condition: editable, and unrestricted or allowed to modify contents.
bool may_modify(const engine::OpenDocument& doc) {
    if (!doc.editable()) return false;
    const auto security = doc.security_summary();
    // The value 8 is the PDF permission bit for modifying contents. No summary means no protection
    // and passes; permissions of 4 without full access give 0 here and fail.
    return !security || security->full_access || (security->permissions & 8u) != 0;
}

void muted_label(const theme::Palette& p, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_muted));
    widgets::label(text);
    ImGui::PopStyleColor();
}

// Needs an open table with two columns. An empty value becomes a muted dash, so callers pass ""
// for something absent.
void property_row(const theme::Palette& p, std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    muted_label(p, label);
    ImGui::TableNextColumn();
    if (value.empty())
        muted_label(p, kDash);
    else
        widgets::label(value);
}

void description_tab(App& app, const engine::OpenDocument& doc, const theme::Palette& p) {
    const render::DocumentReport& report = doc.report();
    property_row(p, "File", doc.name());
    // The buffer may still belong to another document after a tab switch; the id test keeps its
    // text from being shown, and edited, under this one.
    if (app.doc_info && app.doc_info->doc == doc.id() && may_modify(doc)) {
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            muted_label(p, kKeys[i]);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(420);
            widgets::text_field(fmt::format("##info_{}", kKeys[i]).c_str(), *field(*app.doc_info, i));
        }
    } else {
        // Same order as kKeys. value_or makes a temporary string that lives until property_row
        // returns, long enough for its string_view parameter.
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
    for (const render::FontEntry& f : report.fonts) {
        std::string value = f.subtype;
        if (f.encoding) value += " \u00B7 " + *f.encoding;
        // The subset flag matters only for an embedded font. An embedded TrueType subset with no
        // encoding reads "TrueType · Embedded subset".
        value += f.embedded ? (f.subset ? " \u00B7 Embedded subset" : " \u00B7 Embedded") : " \u00B7 Not embedded (substituted)";
        property_row(p, f.name, value);
    }
}

void advanced_tab(const engine::OpenDocument& doc, const theme::Palette& p, DialogOutcome& out) {
    const render::DocumentReport& report = doc.report();
    auto yes_no = [](bool b) { return b ? "Yes" : "No"; };
    property_row(p, "PDF version", report.version);
    property_row(p, "Location", doc.path().value_or(""));
    property_row(p, "File size", file_size_row(report.file_size));
    // Only the first page is measured, so a document with mixed sizes shows just that one. No
    // pages gives a dash.
    property_row(p, "Page size",
                 page_size_row(report.pages.empty() ? std::nullopt : std::optional(report.pages.front().size)));
    property_row(p, "Number of pages", fmt::format("{}", report.pages.size()));
    property_row(p, "Tagged PDF", yes_no(report.tagged));
    property_row(p, "Form fields", fmt::format("{}", report.fields.size()));
    property_row(p, "Comments", fmt::format("{}", report.annotations.size()));
    property_row(p, "Layers", fmt::format("{}", report.layers.size()));
    property_row(p, "Attachments", fmt::format("{}", report.attachments.size()));
    property_row(p, "JavaScript", yes_no(report.has_javascript));
    // The edit state is read only for an editable document. The row needs two revisions, since
    // with one there is no earlier state to open.
    if (doc.editable()) {
        const std::size_t revisions = doc.edit_state()->document.revision_ends().size();
        if (revisions >= 2) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            muted_label(p, "Revisions");
            ImGui::TableNextColumn();
            widgets::label(fmt::format("{}", revisions));
            for (std::uint32_t i : revision_buttons(revisions)) {
                ImGui::SameLine(0, 8);
                const widgets::Response r = widgets::dialog_button(fmt::format("View revision {}", i), false);
                if (r.hovered) ImGui::SetTooltip("Open the file as it was saved then");
                if (r.clicked) out.open_revision = i;
            }
        }
    }
    const std::vector<std::string> notes = doc.repair_notes();
    property_row(p, "Repairs", notes.empty() ? std::string("None") : fmt::format("{}", notes.size()));
    if (!notes.empty()) {
        // The first column stays empty so that the log sits under the repair count. The pop
        // belongs inside the if, because it must match a node that is open.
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
    // The number of rows that come before the buttons: method, encryption and opened with when
    // protected, otherwise both rows. It has to follow the row order in security_rows; with a
    // summary, the buttons appear after i = 2.
    const std::size_t before_buttons = summary ? 3 : 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        property_row(p, rows[i].label, rows[i].value);
        if (i + 1 != before_buttons || !offer) continue;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        if (!summary) {
            // Protecting an open document and changing existing settings run the same command;
            // only the label differs.
            if (widgets::dialog_button("Protect using password\u2026", false).clicked) out.command = "protect.password";
        } else {
            if (widgets::dialog_button("Change settings\u2026", false).clicked) out.command = "protect.password";
            ImGui::SameLine(0, 8);
            if (widgets::dialog_button("Remove security", false).clicked) out.command = "protect.remove";
        }
    }
}

}  // namespace

// Gives two rows without a summary and ten with one. security_tab relies on the first rows keeping
// their place.
std::vector<PropertyRow> security_rows(const std::optional<engine::SecuritySummary>& summary) {
    if (!summary) return {{"Security method", "No security"}, {"Restrictions", "None \u2014 everything is allowed"}};
    // Pending protection overrides full access, so the rows below then report the chosen
    // permission bits instead of showing everything as allowed.
    const bool unrestricted = summary->full_access && !summary->pending;
    std::vector<PropertyRow> rows{
        {"Security method", "Password security"},
        {"Encryption", summary->method},
        {"Opened with", summary->pending        ? "\u2014 (protection is applied when you save)"
                        : unrestricted          ? "Owner password (no restrictions apply)"
                                                : "User password"},
    };
    const std::uint32_t P = summary->permissions;
    // One bit of the mask is enough. With P = 1024, assembly (8 | 1024) is allowed while changing
    // the document (8) is not.
    auto allowed = [&](std::uint32_t mask) { return unrestricted || (P & mask) != 0 ? "Allowed" : "Not allowed"; };
    // Bit 4 is tested before 2048, because the high resolution bit means nothing without the right
    // to print. P = 4 gives low resolution, 2052 gives high and 2048 alone gives "Not allowed".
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

// The mask 0xF3C is the sum of the eight bits tested in security_rows: 4, 8, 16, 32, 256, 512,
// 1024 and 2048. Without full access all of them must be set, so 0xF38, which lacks printing,
// gives false.
bool offers_protection(bool editable, const std::optional<engine::SecuritySummary>& summary) {
    if (!editable) return false;
    return !summary || summary->full_access || (summary->permissions & 0xF3Cu) == 0xF3Cu;
}

std::string file_size_row(std::uint64_t bytes) { return fmt::format("{} ({} bytes)", byte_size_text(bytes), bytes); }

// Sizes arrive in points, 72 to the inch: 612 by 792 gives "8.50 × 11.00 in".
std::string page_size_row(std::optional<std::array<float, 2>> size) {
    if (!size) return std::string(kDash);
    return fmt::format("{:.2f} \u00D7 {:.2f} in", (*size)[0] / 72.0, (*size)[1] / 72.0);
}

// Counts down from the revision before the newest and stops at 1 or after 12 entries. The test
// sees i before it is lowered, so a count of 3 gives 2 and 1, and 20 gives 19 down to 8. Counts of
// 0 and 1 give nothing.
std::vector<std::uint32_t> revision_buttons(std::size_t count) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = count; i-- > 1 && out.size() < 12;) out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

// Can be called repeatedly: a buffer for the same document is left alone, so typed text survives.
// A buffer for another document is replaced, along with whatever was typed there.
void prepare_properties(App& app) {
    const engine::OpenDocument* doc = active(app);
    if (!doc || (app.doc_info && app.doc_info->doc == doc->id())) return;
    DocInfoEdit info;
    info.doc = doc->id();
    for (std::size_t i = 0; i < kKeys.size(); ++i) *field(info, i) = current_info(*doc, kKeys[i]);
    app.doc_info = std::move(info);
}

// Compares the four text fields with the document. nullopt means there is no buffer or its
// document is gone; an empty vector means nothing changed. The document comes from the buffer's
// id, not the active tab, so edits reach the one they were typed for.
std::optional<std::vector<engine::EditOp>> apply_initial_view(const App& app) {
    if (!app.doc_info) return std::nullopt;
    const engine::OpenDocument* doc = app.session.find(app.doc_info->doc);
    if (!doc) return std::nullopt;
    std::vector<engine::EditOp> edits;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const std::string& typed = field(*app.doc_info, i);
        // Both sides are trimmed for the comparison only. "Report" changed to "Report " makes no
        // edit, while a new " Draft" is sent with its leading blank.
        if (trim_blank(current_info(*doc, kKeys[i])) != trim_blank(typed))
            edits.push_back(engine::EditOp{engine::SetInfo{std::string(kKeys[i]), typed}});
    }
    return edits;
}

// Wraps the changed fields in one Batch, so they go to apply_edit as a single operation, and stops
// when there is nothing to send.
void apply_properties(App& app) {
    auto edits = apply_initial_view(app);
    if (!edits || edits->empty()) return;
    app.apply_edit(engine::EditOp{engine::Batch{"Change document properties", std::move(*edits)}});
}

void properties_dialog(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    title("Document Properties");
    // The payload is the index of the open tab. A click does not switch it here but requests a new
    // dialog, so this frame still draws the old tab.
    const auto selected = static_cast<std::size_t>(out.dialog.payload);
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        if (i) ImGui::SameLine(0, 4);
        if (widgets::tab_button(kTabs[i], i == selected).clicked)
            out.next_dialog = Dialog::properties(static_cast<PropertiesTab>(i));
    }
    ImGui::Separator();
    const engine::OpenDocument* doc = active(app);
    // Leaves before the child window and style are pushed, so nothing stays unbalanced.
    if (!doc) return;
    // EndChild is due whatever BeginChild returns, whereas EndTable may run only when BeginTable
    // returned true.
    ImGui::BeginChild("##properties_rows", {0, 460}, false);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {9, 4});
    if (ImGui::BeginTable("##properties_grid", 2)) {
        ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, 140);
        ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
        switch (selected) {
            case 0: description_tab(app, *doc, p); break;
            case 2: security_tab(*doc, p, out); break;
            case 3: fonts_tab(*doc, p); break;
            case 4: advanced_tab(*doc, p, out); break;
            default: break;
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::Dummy({0, 12});
}

}  // namespace qw::ui::dialogs
