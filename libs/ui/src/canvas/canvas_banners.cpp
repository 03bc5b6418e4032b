// The banners over the canvas: which one a document shows, and its row.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "canvas/canvas_draw.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/sign/validation.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "widgets/icons.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
namespace qw::ui::canvas {

// No security summary means no restriction, and full access outweighs the permission bits.
// Otherwise only the bit of value 8 counts: permissions of 12 contain it and are not restricted,
// while 4 is.
bool restricted(const std::optional<engine::SecuritySummary>& security) {
    return security && !security->full_access && (security->permissions & 8u) == 0;
}

// Gathers everything choose_banner decides on, so that the choice itself needs no document. `xfa`
// keeps three states, with an unset value distinct from false, and only the first warning is
// carried along.
BannerFacts banner_facts(const engine::OpenDocument& doc) {
    BannerFacts facts;
    if (doc.signatures()) facts.signatures = *doc.signatures();
    facts.restricted = restricted(doc.security_summary());
    const render::DocumentReport& report = doc.report();
    facts.xfa = report.xfa;
    facts.field_count = report.fields.size();
    facts.repaired = !doc.repair_notes().empty();
    if (!report.warnings.empty()) facts.first_note = report.warnings.front();
    return facts;
}

namespace {

constexpr theme::Colour kBlue{20, 115, 230, 255}, kRed{215, 55, 63, 255}, kGreen{45, 157, 120, 255},
    kOrange{230, 134, 25, 255};

// Returns the first value under the identifier, or an empty view when there is none. The result is
// a view, so the name has to outlive it.
std::string_view attribute(const sign::DistinguishedName& name, std::string_view oid) {
    for (const auto& [id, value] : name.attributes)
        if (id == oid) return value;
    return {};
}

// Judges the signed entries only; signature fields still waiting for a signature don't affect the
// outcome. The pointers refer into `all` and are used only within the call.
std::optional<Banner> signature_banner(std::span<const sign::SignatureStatus> all) {
    std::vector<const sign::SignatureStatus*> signed_ones;
    for (const sign::SignatureStatus& s : all)
        if (s.is_signed) signed_ones.push_back(&s);
    // Must precede the checks below: all_of is true for an empty list, so a document without
    // signatures would otherwise be announced as signed and valid.
    if (signed_ones.empty()) return std::nullopt;
    Banner b;
    b.kind = Banner::Kind::Signature;
    const auto cert = std::ranges::find_if(signed_ones, [](const auto* s) { return s->certification; });
    // A valid certification settles the banner before the other signatures are looked at. Only the
    // first certifying signature is considered; if it isn't valid, the general checks below
    // decide.
    if (cert != signed_ones.end() && (*cert)->status == sign::Validity::Valid) {
        std::string who;
        if (const auto& c = (*cert)->certificate) {
            const std::string_view org = attribute(c->subject, "2.5.4.10");
            const std::string_view issuer = attribute(c->issuer, "2.5.4.3");
            who = fmt::format("{}{}, certificate issued by {}.", c->display_name(),
                              org.empty() ? std::string() : fmt::format(", {}", org),
                              issuer.empty() ? std::string_view("an unknown issuer") : issuer);
        }
        b.message = fmt::format("Certified by {}", who);
        b.icon = "badge-check";
        b.icon_colour = kBlue;
        return b;
    }
    // The worst status wins. One invalid signature makes the banner red whatever the others are,
    // green needs every one valid, and orange takes the rest, such as one valid signature beside
    // one that is neither valid nor invalid.
    if (std::ranges::any_of(signed_ones, [](const auto* s) { return s->status == sign::Validity::Invalid; })) {
        b.message = "At least one signature is invalid.";
        b.icon = "circle-x";
        b.icon_colour = kRed;
    } else if (std::ranges::all_of(signed_ones, [](const auto* s) { return s->status == sign::Validity::Valid; })) {
        b.message = "Signed and all signatures are valid.";
        b.icon = "circle-check";
        b.icon_colour = kGreen;
    } else {
        b.message = "At least one signature has problems.";
        b.icon = "triangle-alert";
        b.icon_colour = kOrange;
    }
    return b;
}

}  // namespace

// The first fact that applies wins, in the order of the branches. Signatures are tested ahead of
// `dismissed`, so their banner stays up; draw_banner accordingly gives it no dismiss button.
std::optional<Banner> choose_banner(const BannerFacts& f, bool dismissed) {
    if (auto b = signature_banner(f.signatures)) return b;
    if (dismissed) return std::nullopt;
    Banner b;
    b.icon_colour = theme::palette().accent_strong;
    b.icon = "triangle-alert";
    if (f.restricted) {
        b.message = "This document is secured. Some changes are restricted by its security settings.";
        b.icon = "lock";
    } else if (f.xfa == true) {
        b.message = "This is a dynamic XFA form, which Quirewell can't display yet. What you see is the file's "
                    "placeholder page.";
    } else if (f.xfa == false) {
        b.message = "This form also contains XFA data, which Quirewell doesn't read yet. You can fill its fields, "
                    "but Acrobat may show the XFA values instead.";
        b.highlight_toggle = true;
    } else if (f.field_count > 0) {
        b.message = fmt::format("This document contains {} interactive form fields.", f.field_count);
        b.icon = "text-cursor-input";
        b.highlight_toggle = true;
    } else if (f.repaired) {
        b.message = "This file was damaged and has been repaired. Saving keeps the repaired version.";
        b.icon = "bandage";
    } else if (f.first_note) {
        b.message = *f.first_note;
    } else {
        return std::nullopt;
    }
    b.security_button = f.restricted;
    // Never set together with the security button. A repaired file with 3 form fields shows the
    // field banner and no details button, because the field count comes earlier in the order
    // above.
    b.details_button = !f.restricted && f.repaired && f.field_count == 0;
    return b;
}

namespace {

// Buttons are placed from the right edge, so their width has to be known before they are drawn. A
// label 60 wide gives 86. The current font stands in when the theme has none to offer.
float pill_width(std::string_view label) {
    ImFont* font = theme::font(theme::Family::Medium, 12.5f);
    if (!font) font = ImGui::GetFont();
    return font->CalcTextSizeA(12.5f, FLT_MAX, 0, label.data(), label.data() + label.size()).x + 26;
}

}  // namespace

// Lays the row out from the right: buttons first, the message last, since its room is known only
// once they are placed. Requests in `out` are only ever set to true here, so the caller must start
// with them cleared. Returns the height taken, 42.
float draw_banner(const Banner& b, DocView& tab, const ScreenRect& area, BannerRequests& out) {
    const theme::Palette p = theme::palette();
    constexpr float kHeight = 28 + 14;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled({area.x0, area.y0}, {area.x1, area.y0 + kHeight}, theme::to_u32(p.accent_soft));
    const float mid = area.y0 + kHeight / 2;
    icons::icon_image(area.x0 + 14, mid - 8, area.x0 + 30, mid + 8, b.icon, b.icon_colour, 16);
    // The message keeps the room left of the buttons: shortened there, whole in its tooltip; where
    // not even "…" fits, the icon shows it on hover.
    const auto message = [&](float right) {
        // The text starts at 38, which is 8 past the icon's right edge at 30. With the area
        // starting at 0 and `right` at 478, the room is 440. It can turn negative in a narrow
        // window, hence the floor of zero for fit_text.
        const float room = right - (area.x0 + 38);
        const std::string shown = widgets::fit_text(b.message, std::max(0.0f, room));
        if (ImGui::CalcTextSize(shown.c_str()).x > room) {
            if (ImGui::IsMouseHoveringRect({area.x0 + 14, mid - 8}, {area.x0 + 30, mid + 8}))
                ImGui::SetTooltip("%s", b.message.c_str());
            return;
        }
        ImGui::SetCursorScreenPos({area.x0 + 38, mid - ImGui::GetTextLineHeight() / 2});
        ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text));
        widgets::label(shown);
        ImGui::PopStyleColor();
        if (shown != b.message && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", b.message.c_str());
    };
    float right = area.x1 - 14;
    // Moves the free edge left by the width, sets the cursor there, then leaves a gap of 8. With
    // the area ending at 600, the edge starts at 586, a button 22 wide begins at 564 and the next
    // one ends at 556. The order of the calls is therefore the order from the right.
    auto place = [&](float width, float height) {
        right -= width;
        ImGui::SetCursorScreenPos({right, mid - height / 2});
        right -= 8;
    };
    if (b.kind == Banner::Kind::Signature) {
        place(pill_width("Signature panel"), 28);
        if (widgets::dialog_button("Signature panel", false).clicked) out.panel = true;
        message(right);
        return kHeight;
    }
    place(22, 22);
    if (widgets::icon_button("x", false, "Dismiss", 22).clicked) tab.banner_dismissed = true;
    if (b.highlight_toggle) {
        // The label is fixed before the click is handled, so the width matches the text drawn now;
        // the other label appears with the next drawing.
        const char* label = tab.highlight_fields ? "Hide field highlights" : "Highlight fields";
        place(pill_width(label), 28);
        if (widgets::dialog_button(label, tab.highlight_fields).clicked) tab.highlight_fields = !tab.highlight_fields;
    }
    if (b.security_button) {
        place(pill_width("Security settings"), 28);
        if (widgets::dialog_button("Security settings", false).clicked) out.security = true;
    } else if (b.details_button) {
        place(pill_width("Details"), 28);
        if (widgets::dialog_button("Details", false).clicked) out.details = true;
    }
    message(right);
    return kHeight;
}

}  // namespace qw::ui::canvas
