/*
 * Draws the body of the About dialog from top to bottom: the brand mark with name and version, the
 * licence text, the credits, the maker's logo and the community links. It keeps nothing between
 * frames, and its one result is a clicked link, whose id leaves through the dialog outcome as a
 * command.
 */
#include "tools/dialog_about.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "shell/chrome.hpp"
#include "widgets/icons.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::tools {

void about_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    widgets::brand_mark(40);
    ImGui::SameLine(0, 12);
    ImGui::BeginGroup();
    if (ImFont* f = theme::font(theme::Family::SemiBold, 20)) ImGui::PushFont(f);
    widgets::label("Quirewell");
    // Repeats the test made before PushFont, so that a font is popped only if one was pushed; Dear
    // ImGui needs the two balanced.
    if (theme::font(theme::Family::SemiBold, 20)) ImGui::PopFont();
    widgets::label("Version 0.2.1");
    ImGui::EndGroup();
    ImGui::Dummy({0, 6});
    widgets::label(
        "Quirewell is a clean-room, open-source PDF application written in C++, available under the MIT "
        "or the Apache 2.0 licence, at your choice.");
    dialogs::coloured_label(p.text_secondary,
                            "MuPDF \u00B7 Dear ImGui \u00B7 Lucide icons (ISC) \u00B7 Inter, JetBrains Mono and Dancing Script "
                            "(SIL Open Font License)");
    ImGui::Dummy({0, 12});
    widgets::label("Part of");
    ImGui::SameLine(0, 8);
    {
        // The maker's logo: a ring and a bar, drawn light on dark in the dark theme.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Shapes on the draw list take no layout space and have no label, so this item reserves
        // the 64 by 16 area and names it as an image.
        const widgets::Response r = widgets::clickable("##maker_logo", 64, 16, Node{.role = Role::Image, .label = "Ludmoria"});
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 ink = theme::to_u32(p.dark ? theme::Colour{236, 236, 240, 255} : theme::Colour{30, 30, 36, 255});
        dl->AddCircle({at.x + 8, at.y + 8}, 6.5f, ink, 20, 2.0f);
        dl->AddRectFilled({at.x + 20, at.y + 5}, {at.x + 62, at.y + 11}, ink, 3.0f);
        (void)r;
    }
    ImGui::Dummy({0, 6});
    if (const auto id = widgets::link_buttons(chrome::community_link_buttons())) out.command = std::string(*id);
    (void)app;
}

}  // namespace qw::ui::tools
