/*
 * Turns the print dialog's record into print options, a sheet plan, a preview and finally a PDF
 * that is sent to a printer or saved. Opening the dialog refreshes the printers, the current page
 * and the shown sheet in a record held by the app. While it is open, the settings widgets write
 * straight into that record, and the preview draws the sheets planned from it. Preview and run
 * share the same conversion from record to options, so they agree on pages, paper and layout. The
 * run starts again from the record and the active document and does not reuse the preview's plan.
 */
#include "dialogs/dialog_print.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/reduce.hpp"
#include "quirewell/engine/session.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "core/app.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::print_ui {

// The record holds an index into the paper table, and an index past the end selects the last
// entry. Code that needs the paper goes through here and does not index the table itself.
const print::Paper& paper(const PrintSettings& settings) {
    return print::kPapers[std::min(settings.paper, std::size(print::kPapers) - 1)];
}

namespace {

// The chosen pages. The current page is taken by position, not through page labels, and the
// subset and reverse order then apply to that one page.
std::expected<std::vector<std::size_t>, std::string> chosen_pages(const PrintSettings& settings,
                                                                   std::size_t page_count,
                                                                   std::span<const std::string> labels) {
    // A single page counts as the first of its range and therefore as odd, whatever its place in
    // the document. With current_page 3, the fourth page, "Odd pages only" keeps it and "Even
    // pages only" leaves nothing, which is reported as the no-pages error. Reversing one page
    // changes nothing.
    if (settings.pages == PageChoice::Current) {
        std::vector<std::size_t> pages;
        if (settings.current_page < page_count && settings.subset != print::PageSubset::Even)
            pages.push_back(settings.current_page);
        if (pages.empty()) return std::unexpected(print::to_string(print::Error::no_pages()));
        return pages;
    }
    // An absent text stands for all pages. The typed text is passed on only when that choice is
    // selected, so text left in the disabled field has no effect.
    std::optional<std::string_view> text;
    if (settings.pages == PageChoice::Typed) text = settings.range_text;
    auto pages = print::parse_page_ranges(page_count, text, labels, settings.subset, settings.reverse);
    if (!pages) return std::unexpected(print::to_string(pages.error()));
    return std::move(*pages);
}

// Only the selected tab's fields go into the layout. Values set on the other tabs stay in the
// record and come back when their tab is chosen again.
print::Layout layout(const PrintSettings& settings) {
    switch (settings.layout) {
        case LayoutTab::Poster:
            return print::Layout{print::PosterLayout{settings.tile_scale, settings.overlap, settings.cut_marks}};
        case LayoutTab::Multiple: {
            // The factory builds the layout for the wanted number of pages per sheet, and the
            // user's order, border and rotation are then set on it. std::get throws if the
            // factory's variant holds another alternative, so this relies on it returning a
            // MultipleLayout.
            auto multiple = std::get<print::MultipleLayout>(print::Layout::multiple(settings.per_sheet).value);
            multiple.order = settings.order;
            multiple.border = settings.border;
            multiple.auto_rotate = settings.auto_rotate;
            return print::Layout{multiple};
        }
        case LayoutTab::Booklet:
            return print::Layout{print::BookletLayout{settings.booklet_subset, settings.binding == Binding::Right}};
        // Leaves the switch for the size layout below, which also serves any value outside the
        // enumeration.
        case LayoutTab::Size: break;
    }
    return print::Layout{print::SizeLayout{settings.sizing, settings.custom_scale}};
}

}  // namespace

// The page choice is the only step that can fail; its message is returned as text, ready to be
// shown in the preview or posted by run_print. `page_count` and `labels` must describe the same
// document, with labels in page order.
std::expected<print::PrintOptions, std::string> print_settings(const PrintSettings& settings, std::size_t page_count,
                                                                std::span<const std::string> labels) {
    auto pages = chosen_pages(settings, page_count, labels);
    if (!pages) return std::unexpected(std::move(pages.error()));
    print::PrintOptions options;
    options.pages = std::move(*pages);
    options.layout = layout(settings);
    options.paper_width = paper(settings).width;
    options.paper_height = paper(settings).height;
    options.orientation = settings.orientation;
    options.comments_forms = settings.comments_forms;
    return options;
}

print::JobOptions job_options(const PrintSettings& settings, std::string title) {
    // The values are matched to the JobOptions members by position, so their order here must
    // follow the declaration. A copy count of 0 in the record is sent as 1.
    return {std::move(title),     settings.printer,   std::max<std::uint32_t>(settings.copies, 1),
            settings.collate,     settings.grayscale, settings.duplex};
}

namespace {

constexpr float kSettingsWidth = 470, kPreviewWidth = 320, kPreviewHeight = 380, kLabelColumn = 110;
constexpr std::array<std::uint64_t, 5> kPerSheet{2, 4, 6, 9, 16};

// Entry i is the size of the page with 0-based index i. plan_layout and the preview look pages up
// by that index, so no page may be skipped or reordered here; the same goes for page_labels.
std::vector<std::pair<double, double>> page_sizes(const engine::OpenDocument& doc) {
    std::vector<std::pair<double, double>> sizes;
    sizes.reserve(doc.pages().size());
    for (const render::PageInfo& page : doc.pages()) sizes.emplace_back(page.size[0], page.size[1]);
    return sizes;
}

std::vector<std::string> page_labels(const engine::OpenDocument& doc) {
    std::vector<std::string> labels;
    labels.reserve(doc.pages().size());
    for (const render::PageInfo& page : doc.pages()) labels.push_back(page.label);
    return labels;
}

// A combo over an enumeration whose entries are `names` in value order.
template <typename Enum, std::size_t N>
void enum_combo(const char* id, float width, Enum& value, const std::array<const char*, N>& names) {
    const auto at = static_cast<std::size_t>(value);
    ImGui::SetNextItemWidth(width);
    if (widgets::begin_combo(id, at < N ? names[at] : "")) {
        for (std::size_t i = 0; i < N; ++i)
            if (widgets::row(names[i], i == at)) value = static_cast<Enum>(i);
        widgets::end_combo();
    }
}

// SameLine with a fixed column starts the next widget at the same x whatever the label's width,
// which lines up the rows of the upper block.
void grid_label(std::string_view text) {
    widgets::label(text);
    ImGui::SameLine(kLabelColumn);
}

void printer_row(PrintSettings& s) {
    grid_label("Printer:");
    ImGui::SetNextItemWidth(260);
    // An unset printer means saving to a PDF file. The same test decides the primary button's text
    // and the path run_print takes.
    const std::string closed = s.printer ? *s.printer : std::string("Save as PDF");
    if (widgets::begin_combo("##printer", closed.c_str())) {
        for (const print::Printer& p : s.printers) {
            const std::string entry = p.is_default ? fmt::format("{} (default)", p.name) : p.name;
            // The part after "##" is not displayed but counts towards the widget's identity. The
            // plain printer name there keeps the row's identity tied to the printer, and "##none"
            // keeps the PDF row apart from a printer that might have the same text.
            if (widgets::row(fmt::format("{}##{}", entry, p.name).c_str(), s.printer == p.name)) s.printer = p.name;
        }
        if (widgets::row("Save as PDF##none", !s.printer)) s.printer.reset();
        widgets::end_combo();
    }
}

void settings_column(PrintSettings& s, std::size_t page_count) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10, 8});
    printer_row(s);
    grid_label("Copies:");
    // The field works on a 64-bit copy. Its upper limit of 999 makes the cast back to 32 bits
    // lossless.
    std::uint64_t copies = s.copies;
    ImGui::SetNextItemWidth(70);
    if (widgets::drag_uint("##copies", copies, 1, 999)) s.copies = static_cast<std::uint32_t>(copies);
    ImGui::SameLine();
    widgets::check_box("Collate", s.collate);
    ImGui::SameLine();
    widgets::check_box("Print in grayscale", s.grayscale);
    grid_label("Two-sided:");
    enum_combo("##duplex", 160, s.duplex, std::array{"Off", "Flip on long edge", "Flip on short edge"});
    grid_label("Paper:");
    ImGui::SetNextItemWidth(160);
    if (widgets::begin_combo("##paper", std::string(paper(s).name).c_str())) {
        for (std::size_t i = 0; i < std::size(print::kPapers); ++i)
            if (widgets::row(std::string(print::kPapers[i].name).c_str(), i == s.paper)) s.paper = i;
        widgets::end_combo();
    }
    ImGui::PopStyleVar();

    ImGui::Dummy({0, 6});
    widgets::section_heading("Pages to Print");
    if (widgets::radio_button("All", s.pages == PageChoice::All)) s.pages = PageChoice::All;
    ImGui::SameLine();
    if (widgets::radio_button("Current page", s.pages == PageChoice::Current)) s.pages = PageChoice::Current;
    ImGui::SameLine();
    if (widgets::radio_button("Pages", s.pages == PageChoice::Typed)) s.pages = PageChoice::Typed;
    ImGui::SameLine();
    // The range text can be edited only while "Pages" is selected, but it is kept when another
    // choice is made, so returning to "Pages" restores it.
    ImGui::BeginDisabled(s.pages != PageChoice::Typed);
    ImGui::SetNextItemWidth(110);
    // The hint shows the accepted form for this document, for example "1-12" with 12 pages.
    const std::string hint = fmt::format("1-{}", page_count);
    widgets::text_field("##range_text", s.range_text, hint.c_str());
    ImGui::EndDisabled();
    widgets::label("More options:");
    ImGui::SameLine();
    enum_combo("##subset", 150, s.subset, std::array{"All pages in range", "Odd pages only", "Even pages only"});
    ImGui::SameLine();
    widgets::check_box("Reverse pages", s.reverse);

    ImGui::Dummy({0, 6});
    widgets::section_heading("Page Sizing & Handling");
    static constexpr std::array<const char*, 4> kTabs{"Size", "Poster", "Multiple", "Booklet"};
    // The tab's index is cast to LayoutTab, so the names must stand in the order of that
    // enumeration's values.
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        if (i) ImGui::SameLine(0, 0);
        if (widgets::tab_button(kTabs[i], static_cast<std::size_t>(s.layout) == i).clicked) {
            s.layout = static_cast<LayoutTab>(i);
            // Another layout usually yields another number of sheets, so the preview goes back to
            // the first one.
            s.sheet = 0;
        }
    }
    ImGui::Dummy({0, 4});
    switch (s.layout) {
        case LayoutTab::Size: {
            static constexpr std::array<std::pair<const char*, print::ScaleMode>, 3> kModes{
                {{"Fit", print::ScaleMode::Fit},
                 {"Actual size", print::ScaleMode::ActualSize},
                 {"Shrink oversized pages", print::ScaleMode::ShrinkOversized}}};
            for (std::size_t i = 0; i < kModes.size(); ++i) {
                if (i) ImGui::SameLine();
                if (widgets::radio_button(kModes[i].first, s.sizing == kModes[i].second)) s.sizing = kModes[i].second;
            }
            if (widgets::radio_button("Custom scale:", s.sizing == print::ScaleMode::Custom))
                s.sizing = print::ScaleMode::Custom;
            ImGui::SameLine();
            // The custom percentage stays visible but locked under the other modes, and its value
            // survives a switch between them.
            ImGui::BeginDisabled(s.sizing != print::ScaleMode::Custom);
            ImGui::SetNextItemWidth(90);
            widgets::drag_double("##custom_scale", s.custom_scale, 1, 1, 1000, "%.0f %%");
            ImGui::EndDisabled();
            break;
        }
        case LayoutTab::Poster:
            widgets::label("Tile scale:");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(80);
            widgets::drag_double("##tile_scale", s.tile_scale, 1, 10, 1000, "%.0f %%");
            ImGui::SameLine();
            widgets::label("Overlap:");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(80);
            // The overlap is kept in points, so the limit of 144 is two inches.
            widgets::drag_double("##overlap", s.overlap, 0.5f, 0, 144, "%.1f pt");
            ImGui::SameLine();
            widgets::check_box("Cut marks", s.cut_marks);
            break;
        case LayoutTab::Multiple: {
            widgets::label("Pages per sheet:");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(60);
            // A count that is not among the offered ones is shown as an empty box instead of a
            // wrong number; the stored value stays in force until a row is picked.
            const bool listed = std::ranges::find(kPerSheet, s.per_sheet) != kPerSheet.end();
            const std::string closed = listed ? std::to_string(s.per_sheet) : std::string();
            if (widgets::begin_combo("##per_sheet", closed.c_str())) {
                for (std::uint64_t n : kPerSheet)
                    if (widgets::row(std::to_string(n).c_str(), n == s.per_sheet)) s.per_sheet = n;
                widgets::end_combo();
            }
            ImGui::SameLine();
            widgets::label("Page order:");
            ImGui::SameLine();
            enum_combo("##order", 150, s.order,
                       std::array{"Horizontal", "Horizontal reversed", "Vertical", "Vertical reversed"});
            widgets::check_box("Print page border", s.border);
            ImGui::SameLine();
            widgets::check_box("Auto-rotate pages", s.auto_rotate);
            break;
        }
        case LayoutTab::Booklet:
            widgets::label("Booklet subset:");
            ImGui::SameLine();
            enum_combo("##booklet_subset", 130, s.booklet_subset,
                       std::array{"Both sides", "Front side only", "Back side only"});
            ImGui::SameLine();
            widgets::label("Binding:");
            ImGui::SameLine();
            enum_combo("##binding", 80, s.binding, std::array{"Left", "Right"});
            break;
    }
    ImGui::Dummy({0, 6});
    widgets::label("Orientation:");
    static constexpr std::array<std::pair<const char*, print::Orientation>, 3> kOrientations{
        {{"Auto portrait/landscape", print::Orientation::Auto},
         {"Portrait", print::Orientation::Portrait},
         {"Landscape", print::Orientation::Landscape}}};
    for (const auto& [name, value] : kOrientations) {
        ImGui::SameLine();
        if (widgets::radio_button(name, s.orientation == value)) s.orientation = value;
    }
    ImGui::Dummy({0, 6});
    widgets::section_heading("Comments & Forms");
    enum_combo("##comments_forms", 220, s.comments_forms,
               std::array{"Document", "Document and markups", "Document and stamps", "Form fields only"});
}

void preview_column(PrintSettings& s, const PrintPlan& plan, std::span<const std::pair<double, double>> sizes,
                    const ThumbnailMap& thumbnails, const theme::Palette& p) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Claims the panel's area in the layout first; everything inside it is then painted at
    // absolute screen positions starting from `at`.
    ImGui::Dummy({kPreviewWidth, kPreviewHeight});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, {at.x + kPreviewWidth, at.y + kPreviewHeight}, theme::to_u32(p.panel), 6);
    if (!plan.options) {
        // The message is placed inside the panel by moving the cursor, which must be put back
        // afterwards or the sheet buttons would land in the panel. The wrap position is measured
        // in window coordinates, hence GetCursorPosX after the move; it leaves 16 units free on
        // either side.
        const ImVec2 after = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos({at.x + 16, at.y + 16});
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kPreviewWidth - 32);
        widgets::label(plan.options.error());
        ImGui::PopTextWrapPos();
        ImGui::SetCursorScreenPos(after);
    } else if (s.sheet < plan.sheets.size()) {
        const print::Sheet& sheet = plan.sheets[s.sheet];
        // Fits the whole sheet with 12 units free around it. A 612 by 792 sheet allows 296 / 612 =
        // 0.484 across and 356 / 792 = 0.449 down, so 0.449 is used and the sheet is drawn about
        // 275 by 356. The lower bound of 1 guards the division against an empty sheet.
        const double scale = std::min((kPreviewWidth - 24) / std::max(sheet.width, 1.0),
                                      (kPreviewHeight - 24) / std::max(sheet.height, 1.0));
        const float w = static_cast<float>(sheet.width * scale), h = static_cast<float>(sheet.height * scale);
        const float left = at.x + (kPreviewWidth - w) / 2, top = at.y + (kPreviewHeight - h) / 2, bottom = top + h;
        dl->AddRectFilled({left, top}, {left + w, bottom}, IM_COL32_WHITE);
        dl->AddRect({left, top}, {left + w, bottom}, theme::to_u32(p.border), 0, 0, 1.0f);
        // Sheet coordinates start at the bottom left and grow upward, while the screen's grow
        // downward. Measuring y from `bottom` flips them, and everything drawn on the sheet has to
        // go through this function.
        const auto screen = [&](double x, double y) {
            return ImVec2{left + static_cast<float>(x * scale), bottom - static_cast<float>(y * scale)};
        };
        for (const print::Placement& cell : sheet.placements) {
            const auto& m = cell.matrix;
            // The clip rectangle is in page coordinates and its corners go round in order, which
            // the quad calls need. Each corner is used twice: through the matrix for its place on
            // the sheet, and divided by the page size for its place in the thumbnail.
            const double corners[4][2] = {{cell.clip[0], cell.clip[1]}, {cell.clip[2], cell.clip[1]},
                                          {cell.clip[2], cell.clip[3]}, {cell.clip[0], cell.clip[3]}};
            ImVec2 q[4], uv[4];
            // A page index without a known size falls back to 1 by 1, which keeps the lookup
            // within `sizes` and the divisions below defined.
            const auto [pw, ph] = cell.page < sizes.size() ? sizes[cell.page] : std::pair<double, double>{1, 1};
            for (std::size_t i = 0; i < 4; ++i) {
                const double x = corners[i][0], y = corners[i][1];
                q[i] = screen(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
                // Texture rows run from the top down, so v is flipped. Because u and v follow the
                // clip, a poster tile shows only its own part: on a page 612 wide, a clip edge at
                // x = 306 gives u = 0.5.
                uv[i] = {static_cast<float>(x / std::max(pw, 1.0)), static_cast<float>(1 - y / std::max(ph, 1.0))};
            }
            if (const auto found = thumbnails.find(cell.page); found != thumbnails.end() && found->second.texture) {
                // The tint multiplies the thumbnail's colours, so grayscale is only hinted at by a
                // slightly darker picture; the pixels are not converted.
                const ImU32 tint = s.grayscale ? IM_COL32(235, 235, 235, 255) : IM_COL32_WHITE;
                dl->AddImageQuad(reinterpret_cast<ImTextureID>(found->second.texture), q[0], q[1], q[2], q[3], uv[0],
                                 uv[1], uv[2], uv[3], tint);
            } else {
                dl->AddQuadFilled(q[0], q[1], q[2], q[3], IM_COL32(245, 245, 245, 255));
                dl->AddQuad(q[0], q[1], q[2], q[3], IM_COL32(180, 180, 180, 255), 0.5f);
                const std::string number = std::to_string(cell.page + 1);
                // The mean of the four corners is the middle of the cell even when the matrix
                // rotates it, so the number stays centred. It is the page's position in the
                // document counted from 1, not its label.
                const ImVec2 c{(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
                const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(11, FLT_MAX, 0, number.c_str());
                dl->AddText(ImGui::GetFont(), 11, {c.x - extent.x / 2, c.y - extent.y / 2}, IM_COL32(120, 120, 120, 255),
                            number.c_str());
            }
        }
        for (const auto& r : sheet.borders) {
            const ImVec2 a = screen(r[0], r[1]), b = screen(r[2], r[3]);
            // The vertical flip turns the lower corner into the larger y, so the corners are
            // sorted again into top left and bottom right.
            dl->AddRect({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)},
                        IM_COL32_BLACK, 0, 0, 0.6f);
        }
        for (const auto& l : sheet.lines) dl->AddLine(screen(l[0], l[1]), screen(l[2], l[3]), IM_COL32_BLACK, 0.6f);
    }
    const std::size_t count = plan.sheets.size();
    ImGui::BeginDisabled(s.sheet == 0);
    const widgets::Response back = widgets::dialog_button("\u2039", false);
    ImGui::EndDisabled();
    if (back.hovered) ImGui::SetTooltip("Previous sheet");
    // The change applies to the sheet drawn on the next frame, as this frame's sheet is already
    // painted; the label that follows shows the new number at once.
    if (back.clicked && s.sheet > 0) --s.sheet;
    ImGui::SameLine();
    widgets::label(sheet_label(s.sheet, count));
    ImGui::SameLine();
    // Written as sheet + 1 because count - 1 would wrap with no sheets. With a count of 0 both
    // this test and the click test below keep the button without effect.
    ImGui::BeginDisabled(s.sheet + 1 >= count);
    const widgets::Response next = widgets::dialog_button("\u203A", false);
    ImGui::EndDisabled();
    if (next.hovered) ImGui::SetTooltip("Next sheet");
    if (next.clicked && s.sheet + 1 < count) ++s.sheet;
    if (count > 0) widgets::label(size_label(plan.sheets[0].width, plan.sheets[0].height));
}

}  // namespace

// Two failures look different to the caller. A bad page choice leaves an error in `options`, which
// the preview prints. A layout that cannot be planned leaves valid options and an empty sheet
// list, shown as "No sheets". The primary button is disabled in both cases.
PrintPlan plan(const PrintSettings& settings, std::span<const std::pair<double, double>> sizes,
               std::span<const std::string> labels) {
    PrintPlan out{print_settings(settings, sizes.size(), labels), {}};
    if (out.options)
        if (auto sheets = print::plan_layout(sizes, *out.options)) out.sheets = std::move(*sheets);
    return out;
}

void clamp_sheet(PrintSettings& settings, std::size_t sheets) {
    // Keeps the shown sheet valid when the plan shrinks: on sheet index 9 of 10, a change that
    // leaves 5 sheets moves to index 4. The test for 0 avoids the wrap in sheets - 1.
    settings.sheet = sheets == 0 ? 0 : std::min(settings.sheet, sheets - 1);
}

std::string sheet_label(std::size_t sheet, std::size_t sheets) {
    return sheets == 0 ? std::string("No sheets") : fmt::format("Sheet {} of {}", sheet + 1, sheets);
}

std::string size_label(double width, double height) {
    // Sizes arrive in points, 72 to the inch, so 612 by 792 reads as 8.50 × 11.00 in.
    return fmt::format("{:.2f} \u00D7 {:.2f} in", width / 72, height / 72);
}

std::string_view primary_label(const PrintSettings& settings) { return settings.printer ? "Print" : "Save as PDF"; }

std::string print_file_name(std::string_view name) {
    // "a.pdf" becomes "a (print).pdf", while "a.pdf.pdf" keeps its inner ending and becomes "a.pdf
    // (print).pdf". Only the all-lower and all-upper endings are recognised.
    if (name.ends_with(".pdf") || name.ends_with(".PDF")) name.remove_suffix(4);  // one ending only
    return fmt::format("{} (print).pdf", name);
}

// The record belongs to the app's dialog records, so the dialog's frames and the later run work on
// the same object, and choices last from one opening to the next.
PrintSettings& print_record(App& app) { return app.dialog_records.get<PrintSettings>(); }

void open_print_dialog(App& app, std::vector<print::Printer> printers) {
    DocView* tab = app.active_view();
    if (!tab) return;
    PrintSettings& s = print_record(app);
    s.printers = std::move(printers);
    // The printer is chosen afresh at each opening: the default one, else the first in the list,
    // else none, which means saving as a PDF. A printer picked earlier is not carried over, so the
    // record cannot keep a name missing from the new list.
    const auto chosen = std::ranges::find_if(s.printers, [](const print::Printer& p) { return p.is_default; });
    if (chosen != s.printers.end())
        s.printer = chosen->name;
    else if (!s.printers.empty())
        s.printer = s.printers.front().name;
    else
        s.printer.reset();
    s.pages = PageChoice::All;  // each opening starts from all pages; the other choices stay
    // Taken once, at opening, so "Current page" means the page in view at that moment.
    s.current_page = static_cast<std::size_t>(tab->current_page);
    s.sheet = 0;
    app.dialog = Dialog{Dialog::Kind::Print};
}

void open_print_dialog(App& app) {
    // Checked here as well as in the overload so that the printers are not queried when there is
    // no document to print.
    if (!app.active_view()) return;
    open_print_dialog(app, print::list_printers());
}

// Returns true only when the job was submitted or the file written. Failures along the way post a
// message; a missing document or context and a dismissed file dialog return false silently.
bool run_print(App& app) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return false;
    const PrintSettings& s = print_record(app);
    const std::vector<std::string> labels = page_labels(*doc);
    auto options = print_settings(s, doc->pages().size(), labels);
    if (!options) {
        app.post(options.error());
        return false;
    }
    // The print-ready PDF is built before the destination matters, so both paths below use the
    // same bytes and a failure to build it is reported before the user is asked for a file name.
    auto pdf = engine::print(app.session, doc->id(), *options);
    if (!pdf) {
        app.post(engine::to_string(pdf.error()));
        return false;
    }
    const std::string name = proposed_file_name(doc->name(), "Untitled");
    if (!s.printer) {
        if (!app.context) return false;
        FileDialogOptions dialog;
        dialog.mode = FileDialogOptions::Mode::Save;
        dialog.title = "Save as";
        dialog.file_name = print_file_name(name);
        dialog.filter_name = "PDF";
        dialog.extensions = {"pdf"};
        const auto path = app.context->pick_file(dialog);
        if (!path) return false;
        // The view refers to the bytes held by `pdf`, which stay alive until the function returns.
        if (auto written = cos::write_file(*path, {cos::ByteView(*pdf)}); !written) {
            app.post(fmt::format("Could not save: {}", cos::to_string(written.error())));
            return false;
        }
        app.post(fmt::format("Saved the print-ready PDF to {}", cos::utf8_lossy(*path)));
        return true;
    }
    const std::string printer = *s.printer;
    auto reply = print::submit_job(*pdf, job_options(s, name));
    if (!reply) {
        app.post(print::to_string(reply.error()));
        return false;
    }
    // The reply is trimmed first so that one made of blanks counts as empty and the message does
    // not end in a bare colon.
    const std::string_view answer = dialogs::trim_blank(*reply);
    app.post(answer.empty() ? fmt::format("Sent to {}", printer) : fmt::format("Sent to {}: {}", printer, answer));
    return true;
}

void print_dialog(App& app, dialogs::DialogOutcome& out) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) {
        out.close = true;
        return;
    }
    PrintSettings& s = print_record(app);
    const std::vector<std::pair<double, double>> sizes = page_sizes(*doc);
    const std::vector<std::string> labels = page_labels(*doc);
    // Computed afresh every frame: a change shows in the preview on the next one.
    const PrintPlan current = plan(s, sizes, labels);
    // Must run after planning and before drawing: the settings may have changed on the previous
    // frame, and preview_column draws a sheet only when the index is within the plan.
    clamp_sheet(s, current.sheets.size());
    ThumbnailMap thumbnails;
    // Only thumbnails that already have a texture are passed on; a page without one is drawn as a
    // numbered grey cell.
    for (const auto& [page, texture] : app.active_view()->thumbnails)
        if (texture.id()) thumbnails[page] = Thumbnail{texture.id()};

    ImGui::BeginGroup();
    ImGui::PushItemWidth(kSettingsWidth);
    settings_column(s, sizes.size());
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::SameLine(kSettingsWidth + ImGui::GetStyle().WindowPadding.x + 12);
    ImGui::BeginGroup();
    preview_column(s, current, sizes, thumbnails, out.palette);
    ImGui::EndGroup();
    ImGui::Dummy({0, 12});
    // Read after the settings column has run, so picking a printer or the PDF entry changes the
    // button's text in the same frame.
    const std::string primary(primary_label(s));
    switch (dialogs::primary_cancel_row(primary, current.options && !current.sheets.empty())) {
        // Nothing is printed here. The two flags tell the dialog's host that a print was requested
        // and that the dialog should close; Cancel sets only the second.
        case dialogs::RowClick::Primary: out.print = out.close = true; break;
        case dialogs::RowClick::Cancel: out.close = true; break;
        case dialogs::RowClick::None: break;
    }
}

}  // namespace qw::ui::print_ui
