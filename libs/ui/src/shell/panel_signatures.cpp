// The Signatures body of the side panel: "Validate all", the sorted entries with their status and
// the expanded entries' details.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <fmt/format.h>

#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/validation.hpp"
#include "widgets/icons.hpp"
#include "shell/side_panel_lists.hpp"
#include "sign/sign_ui.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::panels {

namespace {

using theme::Family;

// Also sets the width and height of the link to the field's page.
constexpr float kDetailSize = 11.5f;

// Wrapped at the wrap position in force, else at the window's edge.
void wrapped(std::string_view text, Family family, float size, theme::Colour colour) {
    // A negative wrap position means that none is in force. Inside signatures_panel one is set,
    // and it must not be replaced, or the details would run past their right margin.
    const bool own = ImGui::GetCurrentWindow()->DC.TextWrapPos < 0;
    if (own) ImGui::PushTextWrapPos(0);
    styled_label(text, family, size, colour);
    if (own) ImGui::PopTextWrapPos();
}

std::string_view heading(sign::Validity status) {
    switch (status) {
        case sign::Validity::Valid: return "Signature is valid:";
        case sign::Validity::Unknown: return "Signature validity is UNKNOWN:";
        case sign::Validity::Invalid: return "Signature is INVALID:";
    }
    // Reached only by a value outside the enumeration, which then reads as unknown, as it does in
    // signature_look.
    return "Signature validity is UNKNOWN:";
}

}  // namespace

// Signed entries come first by rising revision, then the unsigned ones; equal entries keep their
// given order. An unsigned field, revision 2 and revision 1 come out as 1, 2, unsigned. The
// pointers refer into `entries` and last no longer than it.
std::vector<const sign::SignatureStatus*> signature_order(std::span<const sign::SignatureStatus> entries) {
    std::vector<const sign::SignatureStatus*> out;
    out.reserve(entries.size());
    for (const sign::SignatureStatus& e : entries) out.push_back(&e);
    std::ranges::stable_sort(out, [](const sign::SignatureStatus* a, const sign::SignatureStatus* b) {
        if (a->is_signed != b->is_signed) return a->is_signed;
        return a->revision < b->revision;
    });
    return out;
}

std::string signature_title(const sign::SignatureStatus& entry) {
    if (!entry.is_signed) return fmt::format("Unsigned signature field: {}", entry.field_name);
    // A signed entry without a signer still gets a full title, such as "Rev. 1: Certified by an
    // unknown signer".
    return fmt::format("Rev. {}: {} by {}", entry.revision, entry.certification ? "Certified" : "Signed",
                       entry.signer ? *entry.signer : std::string("an unknown signer"));
}

StatusLook signature_look(const sign::SignatureStatus& entry) {
    // Tested ahead of the status, so an unsigned field never shows a validity mark whatever its
    // status holds.
    if (!entry.is_signed) return {"pen-line", {0x80, 0x80, 0x80, 255}};
    switch (entry.status) {
        case sign::Validity::Valid: return {"circle-check", {0x2D, 0x9D, 0x78, 255}};
        case sign::Validity::Unknown: return {"triangle-alert", {0xE6, 0x86, 0x19, 255}};
        case sign::Validity::Invalid: return {"circle-x", {0xD7, 0x37, 0x3F, 255}};
    }
    return {"triangle-alert", {0xE6, 0x86, 0x19, 255}};
}

// The slot is written only on a click, so a request already in it stays until another replaces it.
// The panel asks for work this way and does none of it itself.
void validate_all_button(std::optional<SignatureRequest>& slot) {
    if (widgets::dialog_button("Validate all", false).clicked) slot = SignatureRequest{SignatureRequest::Kind::ValidateAll};
}

// The chevron and the title are two separate targets, and a click on either is reported. The
// header changes no state: the caller flips the entry.
bool signature_row_header(bool expanded, std::string_view icon, theme::Colour colour, std::string_view title,
                          const theme::Palette& palette) {
    constexpr float kRow = 20;
    const float y = ImGui::GetCursorPosY();
    bool clicked = widgets::icon_button(expanded ? "chevron-down" : "chevron-right", false,
                                        expanded ? "Collapse" : "Expand", kRow)
                       .clicked;
    ImGui::SameLine(0, 4);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    icons::icon_image(at.x, at.y + 2, at.x + 16, at.y + 18, icon, colour, 16);
    // Reserves the place of the icon, which is drawn by coordinates.
    ImGui::Dummy({16, kRow});
    ImGui::SameLine(0, 6);
    // Puts the title back at the row's own top, level with the chevron.
    ImGui::SetCursorPosY(y);
    // An empty title still gets an item one unit wide.
    const float w = std::max(widgets::text_width(title, Family::SemiBold, 12.5f), 1.0f);
    Node node;
    node.role = Role::Button;
    node.label = std::string(title);
    // The title doubles as the widget's name, so rows with equal titles rely on the id that
    // signatures_panel pushes around each.
    const widgets::Response r = widgets::clickable(title, w, kRow, std::move(node));
    widgets::draw_text(r.x0, r.y0 + (kRow - 12.5f) / 2, title, Family::SemiBold, 12.5f, palette.text);
    clicked = r.clicked || clicked;
    return clicked;
}

void detail_line(std::string_view label, std::string_view value, const theme::Palette& palette) {
    wrapped(fmt::format("{}: {}", label, value), Family::Proportional, kDetailSize, palette.text);
}

// Draws the body of an expanded entry and puts what the user asks for in `slot`. The spacing
// pushed first has to be popped on both ways out, the early return for unsigned fields included.
void signature_details(const sign::SignatureStatus& entry, std::optional<SignatureRequest>& slot,
                       const theme::Palette& p) {
    // Only the vertical spacing is tightened; the horizontal one is kept.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 3});
    if (!entry.is_signed) {
        if (widgets::dialog_button("Sign this field\u2026", true).clicked) {
            slot = SignatureRequest{SignatureRequest::Kind::SignField};
            // The field's name travels with the request, as the kind alone does not say which
            // field to sign.
            slot->field = entry.field_name;
        }
        ImGui::PopStyleVar();
        return;
    }
    styled_label(heading(entry.status), Family::SemiBold, 12, p.text);
    for (const std::string& m : entry.messages)
        wrapped(fmt::format("\u2022 {}", m), Family::Proportional, kDetailSize, p.text_secondary);
    ImGui::Dummy({0, 4});
    styled_label("Signature Details", Family::SemiBold, 12, p.text);
    // From here on a line appears only for what the signature states; a missing value leaves no
    // empty label.
    if (entry.reason) detail_line("Reason", *entry.reason, p);
    if (entry.location) detail_line("Location", *entry.location, p);
    if (entry.date) detail_line("Signing time", sign::format_pdf_date(*entry.date), p);
    if (entry.algorithm) detail_line("Algorithm", *entry.algorithm, p);
    if (entry.certificate) {
        detail_line("Signer", entry.certificate->subject.format(), p);
        detail_line("Issued by", entry.certificate->issuer.format(), p);
        detail_line("Valid",
                    fmt::format("{} to {}", sign::to_string(entry.certificate->not_before),
                                sign::to_string(entry.certificate->not_after)),
                    p);
    }
    // Pages count from 0 and are shown from 1: page 0 reads "on page 1" while the request carries
    // 0. Without a page there is nowhere to go, so the field is named in plain text.
    if (entry.page) {
        const std::string link = fmt::format("Field: {} on page {}", entry.field_name, *entry.page + 1);
        const float w = std::max(widgets::text_width(link, Family::Proportional, kDetailSize), 1.0f);
        Node node;
        node.role = Role::Button;
        node.label = link;
        const widgets::Response r = widgets::clickable(link, w, kDetailSize + 3, std::move(node));
        widgets::draw_text(r.x0, r.y0 + 1, link, Family::Proportional, kDetailSize, p.accent_strong);
        if (r.clicked) {
            slot = SignatureRequest{SignatureRequest::Kind::GoToPage};
            slot->page = *entry.page;
        }
    } else {
        detail_line("Field", entry.field_name, p);
    }
    ImGui::Dummy({0, 4});
    sign_ui::signature_actions(entry, slot);
    ImGui::PopStyleVar();
}

void no_signatures_notice(const theme::Palette& p) {
    constexpr std::string_view kText = "This document has no signatures.";
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Centred by hand: in a width of 200 the 32-unit icon runs from 84 to 116.
    icons::icon_image(at.x + width / 2 - 16, at.y, at.x + width / 2 + 16, at.y + 32, "signature", p.text_muted, 32);
    // Takes up the icon's 32 units and a gap of 6, so that the text starts below it.
    ImGui::Dummy({width, 32 + 6});
    const float text_w = widgets::text_width(kText, Family::Proportional, 13);
    // Text wider than the panel starts at its left edge instead of being pushed out beyond it.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - text_w) / 2));
    styled_label(kText, Family::Proportional, 13, p.text_secondary);
}

// Draws the button, then a header for each entry and a body for the open ones. `expanded` belongs
// to the caller and holds field names, not positions, so entries stay open when a new signature or
// revision changes the order.
void signatures_panel(std::span<const sign::SignatureStatus> entries, std::vector<std::string>& expanded,
                      std::optional<SignatureRequest>& slot) {
    const theme::Palette p = theme::palette();
    validate_all_button(slot);
    ImGui::Dummy({0, 6});
    // The button above is drawn for a document without signatures too.
    if (entries.empty()) {
        ImGui::Dummy({0, 24});
        no_signatures_notice(p);
        return;
    }
    std::size_t index = 0;
    for (const sign::SignatureStatus* entry : signature_order(entries)) {
        // Keeps apart widgets that share a name in different entries, such as the chevrons; the
        // matching pop must be reached on each pass.
        ImGui::PushID(static_cast<int>(index++));
        // Read before the header handles its click, so the chevron and the body agree in this
        // frame and the change shows in the next.
        const bool open = std::ranges::find(expanded, entry->field_name) != expanded.end();
        const StatusLook look = signature_look(*entry);
        if (signature_row_header(open, look.icon, look.colour, signature_title(*entry), p)) {
            if (open)
                std::erase(expanded, entry->field_name);
            else
                expanded.push_back(entry->field_name);
        }
        if (open) {
            // The body lines up under the title: 44 pt in, 4 pt short of the right edge.
            ImGui::Dummy({0, 2});
            ImGui::Indent(44);
            // Taken after the indent, as both values depend on it: with the cursor at 52 and 248
            // left, text wraps at 52 + 244 = 296. The floor of 1 keeps the wrap position to the
            // right of the cursor in a narrow panel.
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 4, 1.0f));
            signature_details(*entry, slot, p);
            ImGui::PopTextWrapPos();
            // Must undo exactly the indent above, or later entries would drift sideways.
            ImGui::Unindent(44);
            ImGui::Dummy({0, 8});
        }
        ImGui::PopID();
    }
}

}  // namespace qw::ui::panels
