// The PDF Optimizer's four pages and its run.
#include "tools/dialog_optimize.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "core/export_start.hpp"
#include "tools/dialog_audit_space.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::tools {

namespace {

using optimize::Compression;
using Category = redact::HiddenCategory;

// A named JPEG quality. Only the value is stored in the options; the name is found again through
// quality_label.
struct Quality {
    std::string_view label;
    std::uint8_t value;
};
// Keep these in ascending order: quality_label keeps the earlier entry on a tie, which is the
// lower one only because of this order.
constexpr std::array<Quality, 5> kQualities{
    {{"Minimum", 25}, {"Low", 45}, {"Medium", 60}, {"High", 80}, {"Maximum", 95}}};

void muted(const theme::Palette& p, std::string_view text, float size = 13) { dialogs::sized_text(p.text_muted, size, text); }

std::string_view compression_label(Compression c) {
    switch (c) {
        case Compression::Jpeg: return "JPEG";
        case Compression::Flate: return "ZIP";
        case Compression::Retain: break;
    }
    return "Retain existing";
}

// Edits one class of images directly in the options. The id goes into the widget names, giving
// "##color_ppi" and "##gray_ppi", because two sections are drawn on the same page and equal names
// would make ImGui treat their fields as one.
void image_section(std::string_view heading, std::string_view id, optimize::ImageClassOptions& o) {
    dialogs::in_font(theme::Family::SemiBold, 13, [&] { widgets::label(heading); });
    widgets::check_box(fmt::format("Bicubic downsampling to##{}", id).c_str(), o.downsample);
    // With downsampling off, both numbers stay visible and keep their values but can't be edited.
    ImGui::BeginDisabled(!o.downsample);
    ImGui::SameLine(0, 6);
    ImGui::SetNextItemWidth(90);
    // The target and the threshold are edited separately and reconciled after both are drawn.
    // Raising the target from 150 to 300 with a threshold of 225 lifts the threshold to 300;
    // lowering the target leaves the threshold alone.
    widgets::drag_double(fmt::format("##{}_ppi", id).c_str(), o.ppi, 1, 9, 2400, "%.0f ppi");
    ImGui::SameLine(0, 6);
    widgets::label("for images above");
    ImGui::SameLine(0, 6);
    ImGui::SetNextItemWidth(90);
    widgets::drag_double(fmt::format("##{}_above", id).c_str(), o.above_ppi, 1, 9, 2400, "%.0f ppi");
    ImGui::EndDisabled();
    // The threshold never falls below the target, also while downsampling is off.
    o.above_ppi = std::max(o.above_ppi, o.ppi);

    widgets::label("Compression");
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(150);
    const std::string shown(compression_label(o.compression));
    if (widgets::begin_combo(fmt::format("##{}_compression", id).c_str(), shown.c_str())) {
        for (const Compression c : {Compression::Jpeg, Compression::Flate, Compression::Retain})
            if (widgets::row(std::string(compression_label(c)).c_str(), o.compression == c)) {
                // Only a change to JPEG resets the quality, so this test has to run before the new
                // compression is stored. Picking JPEG again keeps a quality of 80.
                if (c == Compression::Jpeg && o.compression != Compression::Jpeg) o.quality = 60;
                o.compression = c;
            }
        widgets::end_combo();
    }
    // Read after the list above has been handled, so the quality box appears or disappears in the
    // frame of the choice.
    if (o.compression == Compression::Jpeg) {
        ImGui::SameLine(0, 12);
        widgets::label("Quality");
        ImGui::SameLine(0, 8);
        ImGui::SetNextItemWidth(120);
        // The closed box shows the nearest name, while a row is marked only on an exact match. A
        // stored 70 shows "Medium" with no row marked, and stays 70 until a row is picked.
        const std::string quality(quality_label(o.quality));
        if (widgets::begin_combo(fmt::format("##{}_quality", id).c_str(), quality.c_str())) {
            for (const Quality& q : kQualities)
                if (widgets::row(std::string(q.label).c_str(), o.quality == q.value)) o.quality = q.value;
            widgets::end_combo();
        }
    }
    ImGui::Dummy({0, 8});
}

// The list itself is the state: the tick is worked out from membership in each frame, and the list
// is touched only when the box was clicked.
void category_box(std::vector<Category>& discard, std::string_view label, Category category) {
    bool on = std::ranges::find(discard, category) != discard.end();
    if (!widgets::check_box(std::string(label).c_str(), on)) return;
    toggle_category(discard, category, on);
}

// Shows a step that can't be switched off. The tick is a local variable, so nothing is stored in
// the options.
void always_on(std::string_view label) {
    ImGui::BeginDisabled();
    bool on = true;
    widgets::check_box(std::string(label).c_str(), on);
    ImGui::EndDisabled();
}

}  // namespace

std::string_view quality_label(std::uint8_t quality) {
    // Only a strictly smaller distance replaces the best so far. For 87, "High" is 7 away and
    // "Maximum" 8, so "High" stays; for 88 the distances are 8 and 7, so "Maximum" wins.
    const Quality* best = &kQualities[0];
    for (const Quality& q : kQualities)
        if (std::abs(int(q.value) - int(quality)) < std::abs(int(best->value) - int(quality))) best = &q;
    return best->label;
}

// Erasing first, also when ticking, keeps the category from appearing twice. Ticking one that is
// already listed moves it to the end.
void toggle_category(std::vector<redact::HiddenCategory>& discard, redact::HiddenCategory category, bool on) {
    std::erase(discard, category);
    if (on) discard.push_back(category);
}

// Draws the tabs over the state in app.tools.optimizer, which is edited in place. The reduction
// isn't run here; OK only raises a flag in the outcome.
void optimize_body(App& app, dialogs::DialogOutcome& out) {
    OptimizeDialogState& s = app.tools.optimizer;
    const theme::Palette& p = out.palette;
    static constexpr std::array<std::string_view, 4> kTabs{"Images", "Discard Objects", "Discard User Data",
                                                           "Clean Up"};
    // The tab is stored before the switch below reads it, so a click changes the page in the same
    // frame.
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        if (i) ImGui::SameLine(0, 4);
        if (widgets::tab_button(kTabs[i], s.tab == i).clicked) s.tab = static_cast<std::uint8_t>(i);
    }
    ImGui::Separator();
    ImGui::Dummy({0, 6});
    optimize::OptimizeOptions& o = s.options;
    switch (s.tab) {
        case 0:
            image_section("Color Images", "color", o.color);
            image_section("Grayscale Images", "gray", o.gray);
            muted(p, "Each image is measured where pages draw it; an image is replaced only if the result is smaller.",
                  11.5f);
            break;
        case 1:
            // Two stores are filled side by side: category boxes edit the discard list, plain
            // check boxes edit flags in the options. A new box has to go to the store that its
            // setting belongs to; run_optimize passes on both.
            category_box(s.discard, "Discard all links, actions and JavaScript", Category::LinksActionsScripts);
            widgets::check_box("Discard alternate images", o.discard_alternate_images);
            widgets::check_box("Discard embedded page thumbnails", o.discard_thumbnails);
            widgets::check_box("Discard document tags", o.discard_tags);
            widgets::check_box("Discard embedded print settings", o.discard_print_settings);
            category_box(s.discard, "Discard bookmarks", Category::Bookmarks);
            category_box(s.discard, "Flatten form fields", Category::FormFields);
            category_box(s.discard, "Discard hidden layer content", Category::HiddenLayers);
            break;
        case 2:
            category_box(s.discard, "Discard all comments, forms and multimedia", Category::Comments);
            category_box(s.discard, "Discard document information and metadata", Category::Metadata);
            category_box(s.discard, "Discard all object data (file attachments)", Category::Attachments);
            category_box(s.discard, "Discard private data of other applications", Category::PrivateData);
            category_box(s.discard, "Discard hidden text", Category::HiddenText);
            break;
        // Takes the last tab, index 3, and also any index past the table, so some page is drawn
        // for every value.
        default:
            widgets::check_box("Use Flate to encode streams that are not encoded", o.flate_unencoded);
            widgets::check_box("Remove invalid links and bookmarks", o.remove_invalid_links);
            widgets::check_box("Remove unreferenced named destinations", o.remove_unreferenced_dests);
            always_on("Compress document structure (object streams)");
            always_on("Remove unused objects and merge identical ones");
            break;
    }
    ImGui::Dummy({0, 12});
    if (widgets::dialog_button("Audit space usage\u2026", false).clicked) s.audit_requested = true;
    ImGui::SameLine(0, 8);
    bool ok = false, cancel = false;
    dialogs::ok_cancel_row(ok, cancel);
    // Cancel only closes. The edits went straight into the optimizer state, and nothing here takes
    // them back.
    if (ok) out.optimize = true;
    if (ok || cancel) out.close = true;
    // The request is kept in state that outlives the frame, so it is cleared as it is served; left
    // set, it would take a new audit at each drawing.
    if (s.audit_requested) {
        s.audit_requested = false;
        take_space_audit(app);
        out.next_dialog = Dialog{Dialog::Kind::AuditSpace};
    }
}

// Copies the options and the discard list into a settings value, then calls the overload that
// takes the settings explicitly. The initializers follow the member order of OptimizeSettings.
void run_optimize(App& app) {
    const OptimizeSettings settings{app.tools.optimizer.options, app.tools.optimizer.discard};
    run_optimize(app, settings);
}

}  // namespace qw::ui::tools
