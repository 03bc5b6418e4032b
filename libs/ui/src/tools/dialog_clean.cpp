// Remove hidden information, Sanitize and PDF/A: the bodies and what their buttons start.
#include "tools/dialog_clean.hpp"

#include <imgui.h>

#include <array>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quirewell/preflight/metadata.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

namespace {

void text_in(theme::Colour c, float size, std::string_view text) {
    in_font(theme::Family::Proportional, size, [&] { coloured_text(c, text); });
}

std::string_view level_name(preflight::PdfaLevel level) { return preflight::display_name(level); }

}  // namespace

void open_remove_hidden(App& app) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return;
    dialogs::hidden_choices(app).clear();
    if (doc->editable())
        for (const redact::HiddenItem& item : redact::hidden_inventory(doc->edit_state()->document))
            dialogs::hidden_choices(app).push_back({item.count, item.category, item.count > 0});
    app.dialog = Dialog{Dialog::Kind::RemoveHidden};
}

void remove_hidden(App& app) {
    engine::RemoveHiddenInformation edit;
    std::uint64_t total = 0;
    for (const HiddenChoice& c : dialogs::hidden_choices(app)) {
        if (!c.selected || c.count == 0) continue;
        edit.categories.push_back(c.category);
        total += c.count;
    }
    if (edit.categories.empty()) return;
    if (app.apply_edit(engine::EditOp{std::move(edit)}))
        app.post(fmt::format("Removed {} hidden item{}. Save to remove them from the file.", total,
                             total == 1 ? "" : "s"));
}

void remove_hidden_body(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    text_in(p.text_muted, 13, "Select the items to remove from this document.");
    ImGui::Dummy({0, 8});
    bool any = false;
    for (HiddenChoice& c : dialogs::hidden_choices(app)) {
        ImGui::BeginDisabled(c.count == 0);
        const std::string label(redact::category_label(c.category));
        widgets::check_box(label.c_str(), c.selected);
        ImGui::SameLine(0, 8);
        text_in(p.text_muted, 13, c.count == 0 ? std::string("None found") : fmt::format("{}", c.count));
        ImGui::EndDisabled();
        any = any || (c.selected && c.count > 0);
    }
    ImGui::Dummy({0, 6});
    text_in(p.text_muted, 11.5f, "Form fields are flattened: their values stay visible. Saving rewrites the whole file.");
    ImGui::Dummy({0, 12});
    const dialogs::RowClick row = dialogs::primary_cancel_row("Remove", any);
    const bool remove = row == dialogs::RowClick::Primary;
    if (row == dialogs::RowClick::Cancel) out.close = true;
    if (remove && any) {
        out.confirmed_kind = Dialog::Kind::RemoveHidden;
        out.close = true;
    }
}

void sanitize_body(DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    text_in(p.text, 13,
            "Sanitizing removes hidden information from the document: metadata, file attachments, comments, form "
            "fields (flattened), hidden text and layers, bookmarks, links, actions and scripts, and private "
            "application data.");
    ImGui::Dummy({0, 4});
    text_in(p.text_muted, 11.5f, "Save the document afterwards; saving rewrites the whole file so nothing removed stays in it.");
    ImGui::Dummy({0, 12});
    const Confirmed c = confirm_row("Sanitize");
    if (c.confirmed) out.confirmed_kind = Dialog::Kind::Sanitize;
    if (c.confirmed || c.cancelled) out.close = true;
}

namespace {

// The active document's identification; none without its objects.
std::optional<preflight::Identification> identification(const App& app) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc || !doc->editable()) return std::nullopt;
    return preflight::identify(doc->edit_state()->document);
}

std::string conformance_text(const std::optional<preflight::Identification>& id) {
    if (!id || !id->pdfa) return "none";
    std::string letter = id->pdfa->second;
    for (char& ch : letter)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return fmt::format("PDF/A-{}{}", id->pdfa->first, letter);
}

}  // namespace

std::string declared_conformance(const App& app) { return conformance_text(identification(app)); }

void pdfa_check(App& app) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    const engine::OpenDocument* doc = app.active_document();
    if (!doc || !doc->editable()) {
        // Without its objects nothing can be checked, which must not read as conformance.
        app.tools.pdfa_findings.reset();
        if (doc) app.post("This document can't be checked: it couldn't be read for editing");
        return;
    }
    app.tools.pdfa_findings = preflight::check_pdfa(doc->edit_state()->document, app.tools.pdfa_level);
}

void pdfa_save(App& app) {
    if (!app.active_document()) return;
    if (!app.apply_edit(engine::EditOp{engine::ConvertToPdfA{app.tools.pdfa_level}})) return;
    pdfa_check(app);
    if (!app.tools.pdfa_findings) return;
    const std::size_t n = app.tools.pdfa_findings->size();
    if (n > 0)
        app.post(fmt::format("Fixed what could be fixed; {} problem{} remain", n, n == 1 ? "" : "s"));
    else
        app.post(fmt::format("The document now conforms to {}; save it to keep the changes",
                             level_name(app.tools.pdfa_level)));
}

void pdfa_body(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    ImGui::Dummy({0, 6});
    const std::optional<preflight::Identification> id = identification(app);  // the metadata read once a frame
    widgets::label(fmt::format("Declared conformance: {}", conformance_text(id)));
    if (id && !id->output_intents.empty())
        text_in(p.text_muted, 13, fmt::format("Output intent: {}", fmt::join(id->output_intents, ", ")));
    ImGui::Dummy({0, 6});
    widgets::label("Conformance level:");
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(160);
    const preflight::PdfaLevel before = app.tools.pdfa_level;
    if (widgets::begin_combo("##pdfa_level", std::string(level_name(app.tools.pdfa_level)).c_str())) {
        for (const preflight::PdfaLevel level : {preflight::PdfaLevel::A2b, preflight::PdfaLevel::A3b})
            if (widgets::row(std::string(level_name(level)).c_str(), app.tools.pdfa_level == level)) app.tools.pdfa_level = level;
        widgets::end_combo();
    }
    if (app.tools.pdfa_level != before) app.tools.pdfa_findings.reset();
    ImGui::Dummy({0, 6});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::to_imgui(p.panel));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 8});
    const std::size_t lines = app.tools.pdfa_findings ? std::max<std::size_t>(app.tools.pdfa_findings->size() * 2, 1) : 1;
    const float height = std::min(260.0f, 16 + 20.0f * static_cast<float>(lines));
    ImGui::BeginChild("##pdfa_findings", {0, height}, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    if (!app.tools.pdfa_findings) {
        text_in(p.text_muted, 13, "Verify to see what the document needs.");
    } else if (app.tools.pdfa_findings->empty()) {
        widgets::label(fmt::format("No problems found: the document conforms to {}.", level_name(app.tools.pdfa_level)));
    } else {
        for (const preflight::Finding& f : *app.tools.pdfa_findings) {
            widgets::label(f.page ? fmt::format("{} (page {})", f.message, *f.page + 1) : f.message);
            text_in(p.text_muted, 11.5f,
                    fmt::format("ISO 19005 {}{}", f.clause, f.fixable ? "" : "  \u00B7 not fixable here"));
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::Dummy({0, 10});
    static constexpr std::array<std::string_view, 2> kOthers = {"Verify", "Close"};
    const std::optional<std::string> clicked = dialogs::button_row("Save as PDF/A", kOthers);
    const bool save = clicked == "Save as PDF/A", verify = clicked == "Verify";
    if (clicked == "Close") out.close = true;
    if (verify) pdfa_check(app);
    if (save) pdfa_save(app);
}

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {

void sanitize(App& app) {
    if (app.apply_edit(engine::EditOp{engine::Sanitize{}}))
        app.post("Document sanitized. Save to finish: saving rewrites the whole file.");
}

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {

std::vector<HiddenChoice>& hidden_choices(App& app) { return app.dialog_records.get<std::vector<HiddenChoice>>(); }

}  // namespace qw::ui::dialogs
