// The PDF/A dialog: the declared conformance, the chosen level, Verify and Save as PDF/A.
#include "tools/dialog_pdfa.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quirewell/preflight/metadata.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::tools {

namespace {

std::string_view level_name(preflight::PdfaLevel level) { return preflight::display_name(level); }

// The active document's identification; none without its objects.
std::optional<preflight::Identification> identification(const App& app) {
    const engine::OpenDocument* doc = app.active_document();
    // The editing state is read only after editable() has agreed; a document that fails the test
    // is treated like no document at all.
    if (!doc || !doc->editable()) return std::nullopt;
    return preflight::identify(doc->edit_state()->document);
}

// Both a missing identification and one without a PDF/A claim give "none". Part 3 with "U" gives
// "PDF/A-3u"; an empty letter leaves just the part number.
std::string conformance_text(const std::optional<preflight::Identification>& id) {
    if (!id || !id->pdfa) return "none";
    std::string letter = id->pdfa->second;
    // Lowers ASCII letters on a copy, without regard to the locale; other characters pass through
    // unchanged.
    for (char& ch : letter)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return fmt::format("PDF/A-{}{}", id->pdfa->first, letter);
}

}  // namespace

// The findings don't record which document they came from, so those of an earlier opening must go
// before the dialog shows again.
void open_pdfa(App& app) {
    pdfa_settings(app).findings.reset();
    app.dialog = Dialog{Dialog::Kind::PdfA};
}

std::string declared_conformance(const App& app) { return conformance_text(identification(app)); }

// Leaves one of three states that the dialog tells apart: no findings value when nothing could be
// checked, an empty list for conformance, and a filled list for problems. The first two must not
// be confused.
void pdfa_check(App& app) {
    // Without a valid active tab the earlier findings are left as they are.
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    PdfaSettings& s = pdfa_settings(app);
    const engine::OpenDocument* doc = app.active_document();
    if (!doc || !doc->editable()) {
        // Without its objects nothing can be checked, which must not read as conformance.
        s.findings.reset();
        if (doc) app.post("This document can't be checked: it couldn't be read for editing");
        return;
    }
    s.findings = preflight::check_pdfa(doc->edit_state()->document, s.level);
}

// The check has to follow the conversion, so that the findings describe the converted document. If
// the edit is refused, the function returns at once and the earlier findings stay.
void pdfa_save(App& app) {
    PdfaSettings& s = pdfa_settings(app);
    if (!app.active_document()) return;
    if (!app.apply_edit(engine::EditOp{engine::ConvertToPdfA{s.level}})) return;
    pdfa_check(app);
    // No value means that the check could not run, so neither message below would be true.
    if (!s.findings) return;
    const std::size_t n = s.findings->size();
    if (n > 0)
        app.post(fmt::format("Fixed what could be fixed; {} problem{} remain", n, n == 1 ? "" : "s"));
    else
        app.post(fmt::format("The document now conforms to {}; save it to keep the changes",
                             level_name(s.level)));
}

// Draws the findings before it handles the buttons, so the result of Verify or Save shows from the
// next frame on.
void pdfa_body(App& app, dialogs::DialogOutcome& out) {
    PdfaSettings& s = pdfa_settings(app);
    const theme::Palette& p = out.palette;
    ImGui::Dummy({0, 6});
    const std::optional<preflight::Identification> id = identification(app);  // the metadata read once a frame
    widgets::label(fmt::format("Declared conformance: {}", conformance_text(id)));
    if (id && !id->output_intents.empty())
        dialogs::sized_text(p.text_muted, 13, fmt::format("Output intent: {}", fmt::join(id->output_intents, ", ")));
    ImGui::Dummy({0, 6});
    widgets::label("Conformance level:");
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(160);
    // Findings hold only for the level they were checked against. The level is remembered here so
    // that a real change drops them, while picking the same level again keeps them.
    const preflight::PdfaLevel before = s.level;
    if (widgets::begin_combo("##pdfa_level", std::string(level_name(s.level)).c_str())) {
        for (const preflight::PdfaLevel level : {preflight::PdfaLevel::A2b, preflight::PdfaLevel::A3b})
            if (widgets::row(std::string(level_name(level)).c_str(), s.level == level)) s.level = level;
        widgets::end_combo();
    }
    if (s.level != before) s.findings.reset();
    ImGui::Dummy({0, 6});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::to_imgui(p.panel));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 8});
    // Each finding takes two lines, and the hint or the success message takes one. No findings
    // give 16 + 20 = 36, six give 16 + 240 = 256, and seven would give 296 and are held at 260,
    // where the panel scrolls.
    const std::size_t lines = s.findings ? std::max<std::size_t>(s.findings->size() * 2, 1) : 1;
    const float height = std::min(260.0f, 16 + 20.0f * static_cast<float>(lines));
    ImGui::BeginChild("##pdfa_findings", {0, height}, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    if (!s.findings) {
        dialogs::sized_text(p.text_muted, 13, "Verify to see what the document needs.");
    } else if (s.findings->empty()) {
        widgets::label(fmt::format("No problems found: the document conforms to {}.", level_name(s.level)));
    } else {
        // Pages are counted from zero inside, so index 0 reads "page 1". The test asks whether a
        // page is present, not whether it is nonzero; a finding without one shows its message
        // alone.
        for (const preflight::Finding& f : *s.findings) {
            widgets::label(f.page ? fmt::format("{} (page {})", f.message, *f.page + 1) : f.message);
            dialogs::sized_text(p.text_muted, 11.5f,
                    fmt::format("ISO 19005 {}{}", f.clause, f.fixable ? "" : "  \u00B7 not fixable here"));
        }
    }
    ImGui::EndChild();
    // These counts must match the two style variables and the one colour pushed above, or the
    // style would leak into later widgets.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::Dummy({0, 10});
    static constexpr std::array<std::string_view, 2> kOthers = {"Verify", "Close"};
    const std::optional<std::string> clicked = dialogs::button_row("Save as PDF/A", kOthers);
    // With no click the optional is empty and equals none of the names, so nothing below runs.
    const bool save = clicked == "Save as PDF/A", verify = clicked == "Verify";
    if (clicked == "Close") out.close = true;
    if (verify) pdfa_check(app);
    if (save) pdfa_save(app);
}

PdfaSettings& pdfa_settings(App& app) { return app.dialog_records.get<PdfaSettings>(); }

}  // namespace qw::ui::tools
