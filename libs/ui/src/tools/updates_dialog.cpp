/*
 * Compares the program's version with the latest release and shows the outcome in a modal window.
 * updates_view turns the check's state into plain texts without drawing, and updates_window calls
 * it every frame, so a finished check appears without reopening the window. A release page in the
 * view is what switches the buttons from "Close" to "Download" and "Later". The updates_open flag
 * decides whether the window shows; the window clears it on closing and only then opens the page.
 */
#include "tools/updates_dialog.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/icons.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::updates {

namespace {

// Strips every leading v, so "vV1.2.3" becomes "1.2.3".
std::string_view without_v(std::string_view s) {
    while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
    return s;
}

std::optional<std::uint64_t> number(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be digits: "12a" stops early and fails here, as does a number too large
    // for 64 bits.
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    return value;
}

void spinner(const theme::Palette& p, double time) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({16, 16});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The arc turns at 6 radians a second, about one turn in 1.05 s. The remainder is taken in
    // double, so the motion stays smooth as the time grows.
    const float start = static_cast<float>(std::fmod(time * 6.0, 2 * IM_PI));
    // Radius 6 around the middle plus half the 2-point stroke reaches 7, which stays inside the
    // 16-point square reserved above.
    dl->PathArcTo({at.x + 8, at.y + 8}, 6, start, start + 4.5f, 20);
    dl->PathStroke(theme::to_u32(p.accent), 0, 2.0f);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    text = without_v(dialogs::trim_blank(text));
    // Cuts the tail before splitting, so "v1.3.0-rc.1" reads as 1.3.0 and the dot in the tail
    // isn't counted.
    text = text.substr(0, text.find_first_of("-+"));
    Version v{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((dot == std::string_view::npos) != (i == 2)) return std::nullopt;
        const auto n = number(text.substr(0, dot));
        if (!n) return std::nullopt;
        v[i] = *n;
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return v;
}

UpdatesView updates_view(const UpdateState& state, std::string_view own, std::string_view releases_page) {
    UpdatesView view;
    if (std::holds_alternative<Idle>(state)) {
        view.status = "No check has run yet.";
    } else if (std::holds_alternative<Checking>(state)) {
        view.spinner = true;
        view.status = "Checking for a newer version\u2026";
    } else {
        // Relies on Done being the one state left; a further state needs its own branch above, or
        // std::get throws.
        const ReleaseResult& result = std::get<Done>(state).result;
        if (!result) {
            view.status = fmt::format("Couldn't check for updates: {}", result.error());
            view.detail = fmt::format("You have version {}. All releases are listed at {}.", own, releases_page);
        } else {
            const auto latest = parse_version(result->tag), mine = parse_version(own);
            // Both versions must parse. The arrays compare number by number from the left, so
            // 0.10.0 is newer than 0.2.1, which a comparison of texts would get wrong.
            if (latest && mine && *latest > *mine) {
                view.status = fmt::format("Quirewell {} is available.", without_v(result->tag));
                view.detail = fmt::format("You have version {}. Download the new version from its release page.", own);
                view.release_page = result->page;
            } else {
                view.status = fmt::format("Quirewell {} is up to date.", own);
            }
        }
    }
    return view;
}

void updates_window(App& app) {
    if (!app.updates.updates_open) return;
    constexpr float kWidth = 420;
    const theme::Palette p = theme::palette();
    const ImGuiIO& io = ImGui::GetIO();
    // The flag is the authority: if the toolkit has closed the popup while updates_open is still
    // set, it is opened again.
    if (!ImGui::IsPopupOpen(kUpdatesLayerId)) ImGui::OpenPopup(kUpdatesLayerId);
    ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    const float pad = ImGui::GetStyle().WindowPadding.x;
    // Equal minimum and maximum fix the width, with the padding added so that the content gets the
    // full 420; the height follows the content.
    ImGui::SetNextWindowSizeConstraints({kWidth + 2 * pad, 0}, {kWidth + 2 * pad, FLT_MAX});
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 100.0f / 255.0f));
    const bool shown = widgets::begin_modal(kUpdatesLayerId, nullptr,
                                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_AlwaysAutoResize);
    // Popped before the early return, so the colour stack balances on both paths.
    ImGui::PopStyleColor();
    if (!shown) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
    const UpdatesView view = updates_view(app.updates.update_state, kOwnVersion, default_source().releases_page);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    icons::icon_image(at.x, at.y, at.x + 20, at.y + 20, "cloud", p.accent, 20);
    ImGui::Dummy({20, 20});
    ImGui::SameLine(0, 10);
    if (ImFont* f = theme::font(theme::Family::SemiBold, 16)) ImGui::PushFont(f);
    widgets::label("Check for updates");
    if (theme::font(theme::Family::SemiBold, 16)) ImGui::PopFont();
    ImGui::Dummy({0, 8});
    if (view.spinner) {
        spinner(p, ImGui::GetTime());
        ImGui::SameLine(0, 8);
    }
    widgets::label(view.status);
    if (view.detail) dialogs::coloured_label(p.text_muted, *view.detail);
    ImGui::Dummy({0, 10});
    dialogs::coloured_label(p.text_muted, "Asks GitHub for the latest release. Nothing is downloaded or installed automatically.");
    ImGui::Dummy({0, 12});
    // Holds the page to open once the window is done. "Later" empties it, and so does a frame
    // without a click, so closing the window by other means opens nothing.
    std::optional<std::string> slot = view.release_page;
    bool close = false;
    if (slot) {
        static constexpr std::array<std::string_view, 1> kLater = {"Later"};
        const std::optional<std::string> clicked = dialogs::button_row("Download", kLater);
        if (clicked) close = true;
        if (clicked == "Later") slot.reset();
    } else {
        if (dialogs::button_row("Close", {})) close = true;
    }
    if (!close) {
        slot.reset();
        close = dialogs::modal_close_requested();
    }
    // The wrap position belongs to this window, so it is popped before the window ends.
    ImGui::PopTextWrapPos();
    widgets::end_modal();
    if (!close) return;
    app.updates.updates_open = false;
    if (slot) app.open_url(*slot);
}

}  // namespace qw::ui::updates
