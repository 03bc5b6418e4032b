// The stamp palette of the tools pane: the built-in stamps in their groups, the person's own
// stamps by category, and the start of a new one from a file.
#include "comments/stamps_ui.hpp"

#include "comments/dialog_create_stamp.hpp"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "core/app.hpp"
#include "quirewell/ui/file_dialog.hpp"
#include "widgets/submenus.hpp"
#include "core/tool_vocabulary.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::stamps_ui {

namespace {

using annot::StampKind;
using G = StampGroup;

// Red, green and blue bytes; opaque adds the full alpha when a tile is drawn.
constexpr std::array<std::uint8_t, 3> kGreen{33, 140, 33}, kRed{204, 25, 25}, kBlue{25, 76, 178},
    kOrange{216, 89, 12};

// Tiles appear in this order within their group. A tile's position here also forms its widget id,
// which keeps the two tiles labelled "APPROVED" apart, as well as the two labelled "CONFIDENTIAL".
constexpr std::array<BuiltinTile, StampKind::kCount> kTiles = {{
    {StampKind::DynApproved, "APPROVED", G::Dynamic, kGreen},
    {StampKind::DynConfidential, "CONFIDENTIAL", G::Dynamic, kRed},
    {StampKind::DynReceived, "RECEIVED", G::Dynamic, kGreen},
    {StampKind::DynReviewed, "REVIEWED", G::Dynamic, kGreen},
    {StampKind::DynRevised, "REVISED", G::Dynamic, kBlue},
    {StampKind::Accepted, "ACCEPTED", G::SignHere, kGreen},
    {StampKind::InitialHere, "INITIAL HERE", G::SignHere, kOrange},
    {StampKind::Rejected, "REJECTED", G::SignHere, kRed},
    {StampKind::SignHere, "SIGN HERE", G::SignHere, kOrange},
    {StampKind::Witness, "WITNESS", G::SignHere, kOrange},
    {StampKind::Approved, "APPROVED", G::StandardBusiness, kGreen},
    {StampKind::Completed, "COMPLETED", G::StandardBusiness, kGreen},
    {StampKind::Confidential, "CONFIDENTIAL", G::StandardBusiness, kRed},
    {StampKind::Draft, "DRAFT", G::StandardBusiness, kBlue},
    {StampKind::Final, "FINAL", G::StandardBusiness, kGreen},
    {StampKind::ForComment, "FOR COMMENT", G::StandardBusiness, kBlue},
    {StampKind::ForPublicRelease, "FOR PUBLIC RELEASE", G::StandardBusiness, kBlue},
    {StampKind::InformationOnly, "INFORMATION ONLY", G::StandardBusiness, kBlue},
    {StampKind::NotApproved, "NOT APPROVED", G::StandardBusiness, kRed},
    {StampKind::NotForPublicRelease, "NOT FOR PUBLIC RELEASE", G::StandardBusiness, kRed},
    {StampKind::PreliminaryResults, "PRELIMINARY RESULTS", G::StandardBusiness, kBlue},
    {StampKind::Void, "VOID", G::StandardBusiness, kRed},
}};
// Indexed by the numeric value of StampGroup, so the order must follow that enum. A tile whose
// group has no name here would not be drawn.
constexpr std::array<std::string_view, 3> kGroupNames = {"Dynamic", "Sign Here", "Standard Business"};

constexpr float kTileHeight = 38, kBoxHeight = 28, kBoxMaxWidth = 200, kLabelSize = 11;

theme::Colour opaque(const std::array<std::uint8_t, 3>& c) { return {c[0], c[1], c[2], 255}; }

// Text centred on (x, y) in `family` at `size`.
void centred_text(float x, float y, std::string_view text, theme::Family family, float size, theme::Colour colour) {
    // Both coordinates mark the middle: text 60 wide at size 11, centred on (100, 50), starts at
    // (70, 44.5).
    widgets::draw_text(x - widgets::text_width(text, family, size) / 2, y - size / 2, text, family, size, colour);
}

// Draws one built-in stamp as a clickable row. The clickable area handles layout and input; the
// picture is then painted over the same rectangle through the draw list.
void tile(App& app, const theme::Palette& p, const BuiltinTile& t, std::size_t n) {
    // Kept at 1 or more, so a pane with no room left doesn't produce a zero or negative width.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const bool selected = app.mode.kind == Mode::Kind::Stamp && app.mode.sub == t.kind;
    // Must be read before the clickable area is placed, because placing an item moves the cursor
    // on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    Node node;
    node.role = Role::Button;
    node.label = std::string(t.label);
    node.selected = selected;
    const widgets::Response r = widgets::clickable(fmt::format("##stamp_tile_{}", n), width, kTileHeight, node);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected)
        dl->AddRectFilled(at, {at.x + width, at.y + kTileHeight}, theme::to_u32(p.selection), 6);
    else if (r.hovered)
        dl->AddRectFilled(at, {at.x + width, at.y + kTileHeight}, theme::to_u32(p.hover), 6);

    // The box is inset by 8 at each side and 5 at the top, and stops growing at 200. A width of
    // 180 gives a box of 164, while 300 gives 200 instead of 284.
    const float x0 = at.x + 8, y0 = at.y + 5, x1 = x0 + std::min(width - 16, kBoxMaxWidth), y1 = y0 + kBoxHeight;
    const float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    const theme::Colour ink = opaque(t.colour);
    if (t.group == G::SignHere) {
        // The left edge comes to a point d = 12.6 deep, like a signing flag. The points run
        // clockwise, as the library's smooth fill of convex shapes needs.
        constexpr float d = 0.45f * kBoxHeight;
        const ImVec2 points[] = {{x0, ym}, {x0 + d, y0}, {x1, y0}, {x1, y1}, {x0 + d, y1}};
        dl->AddConvexPolyFilled(points, 5, theme::to_u32(ink));
        // Moving the label right by half of d, 6.3, centres it on the rectangular part instead of
        // on the whole flag.
        centred_text(xm + d / 2, ym, t.label, theme::Family::SemiBold, kLabelSize, {255, 255, 255, 255});
    } else {
        // Gives a faint fill from the ink colour by scaling all four channels, alpha included, to
        // a rounded tenth: 255 becomes 26 and 33 becomes 3.
        const auto tenth = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 0.1 + 0.5); };
        const theme::Colour fill{tenth(ink.r), tenth(ink.g), tenth(ink.b), tenth(ink.a)};
        dl->AddRectFilled({x0, y0}, {x1, y1}, theme::to_u32(fill), 5);
        dl->AddRect({x0, y0}, {x1, y1}, theme::to_u32(ink), 5, 0, 1.5f);
        const bool dynamic = t.group == G::Dynamic;
        // A dynamic stamp carries a second line of text, so its label moves up by 4 to make room.
        centred_text(xm, dynamic ? ym - 4 : ym, t.label, theme::Family::SemiBold, kLabelSize, ink);
        if (dynamic) centred_text(xm, y1 - 6, "By name at time, date", theme::Family::Proportional, 7.5f, ink);
    }
    // The highlight above was drawn from the earlier mode, so this tile shows as selected from the
    // next frame on.
    if (r.clicked) commands::choose_tool(app, Mode{Mode::Kind::Stamp, t.kind, 0});
}

}  // namespace

// The span views a constant table, so it stays valid for the whole run.
std::span<const BuiltinTile> builtin_tiles() { return kTiles; }

// Sorting comes first because unique only drops neighbouring repeats: Work, Home, Work becomes
// Home, Work. The comparison is by exact text, so "work" and "Work" remain separate categories.
std::vector<std::string> stamp_categories(std::span<const CustomStamp> stamps) {
    std::vector<std::string> out;
    out.reserve(stamps.size());
    for (const CustomStamp& s : stamps) out.push_back(s.category);
    std::ranges::sort(out);
    out.erase(std::ranges::unique(out).begin(), out.end());
    return out;
}

void stamp_palette(App& app, const theme::Palette& p) {
    for (std::size_t g = 0; g < kGroupNames.size(); ++g) {
        widgets::section_heading(kGroupNames[g]);
        for (std::size_t i = 0; i < kTiles.size(); ++i)
            if (static_cast<std::size_t>(kTiles[i].group) == g) tile(app, p, kTiles[i], i);
    }

    widgets::section_heading("Custom");
    // The menu only notes which stamp to delete. Erasing inside the loops would shift the later
    // indices and leave the stamp reference dangling.
    std::optional<std::size_t> remove;
    for (const std::string& category : stamp_categories(app.settings.custom_stamps)) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_secondary));
        widgets::label(category);
        ImGui::PopStyleColor();
        // Goes through the full list for each category, so that i remains the stamp's index in the
        // settings, which the mode, the ids and the deletion all use.
        for (std::size_t i = 0; i < app.settings.custom_stamps.size(); ++i) {
            const CustomStamp& stamp = app.settings.custom_stamps[i];
            if (stamp.category != category) continue;
            const bool selected = app.mode.kind == Mode::Kind::CustomStamp && app.mode.index == i;
            const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            Node node;
            node.role = Role::Button;
            node.label = stamp.name;
            node.selected = selected;
            // Built from the index because two custom stamps may share a name.
            const std::string id = fmt::format("##custom_stamp_{}", i);
            const widgets::Response r = widgets::clickable(id, width, 28, node);
            ImDrawList* dl = ImGui::GetWindowDrawList();
            if (selected || r.hovered)
                dl->AddRectFilled(at, {at.x + width, at.y + 28}, theme::to_u32(selected ? p.selection : p.hover), 6);
            widgets::draw_text(at.x + 8, at.y + 7, stamp.name, theme::Family::Proportional, 13, p.text);
            if (r.clicked) commands::choose_tool(app, Mode{Mode::Kind::CustomStamp, 0, i});
            const std::string menu = fmt::format("##custom_stamp_menu_{}", i);
            // Opening happens once, on the right click, while begin_popup runs every frame with
            // the same id to keep the menu showing.
            if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup(menu.c_str());
            if (widgets::begin_popup(menu.c_str())) {
                delete_stamp_menu(remove, i);
                widgets::end_popup();
            }
        }
    }
    // Deletion moves later stamps down: removing index 1 of three turns 2 into 1. A mode still
    // holding an old index could pick another stamp or run past the end, so the mode is reset,
    // whichever tool was active.
    if (remove) {
        app.settings.custom_stamps.erase(app.settings.custom_stamps.begin() + static_cast<std::ptrdiff_t>(*remove));
        app.mode = Mode{};
    }

    ImGui::Dummy({0, 4});
    const widgets::Response create = widgets::dialog_button("Create custom stamp\u2026", false);
    if (create.hovered) ImGui::SetTooltip("From a PDF page or an image");
    if (create.clicked) create_custom_stamp(app);
}

// Picks and reads a file, then hands it to new_custom_stamp, which checks the size and opens the
// naming dialog. A cancelled choice ends quietly, while a failed read posts a message.
void create_custom_stamp(App& app) {
    if (!app.context) return;
    FileDialogOptions options;
    options.title = "Select a file for the stamp";
    options.filter_name = "PDF or image";
    options.extensions = {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"};
    const std::optional<std::string> path = app.context->pick_file(options);
    if (!path) return;
    // One byte past the limit is enough to refuse a file, however large it is.
    auto bytes = read_whole_file(*path, kMaxStampBytes + 1);
    if (!bytes) {
        app.post(fmt::format("Couldn't read {}: {}", cos::utf8_lossy(*path), bytes.error()));
        return;
    }
    // The file was read through the path as given; this converted name, without its folders, is
    // for display and for suggesting the stamp's name.
    const std::string name = cos::utf8_lossy(std::filesystem::path(*path).filename().string());
    new_custom_stamp(app, name, cos::make_shared_bytes(std::move(*bytes)));
}

}  // namespace qw::ui::stamps_ui
