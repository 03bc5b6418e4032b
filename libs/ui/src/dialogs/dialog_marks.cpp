/*
 * Draws the dialog that adds or updates a header and footer, a watermark or a background, and
 * turns its settings into one engine edit. Each frame marks_body picks the kind from the dialog's
 * payload, lets the controls write into the MarksState held in the app's dialog records, and then
 * draws the preview and the buttons from that same state. OK only raises flags in the outcome;
 * run_marks later reads the state again, resolves the page range and applies what marks_edit
 * builds. Lengths are kept in points, and colours and opacities as fractions from 0 to 1.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "dialogs/dialog_marks.hpp"
#include "dialogs/page_range_row.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::marks_ui {

namespace {

constexpr float kPreviewSide = 210;
constexpr theme::Colour kFileGrey{160, 160, 160, 255};

std::uint8_t channel(double value) {
    // The clamp comes before the narrowing cast: 1.2 gives 306 and is held at 255, where the cast
    // alone would wrap it to 50. Halves round up, so 0.5 becomes 128.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255), 0L, 255L));
}

theme::Colour opaque(const std::array<double, 3>& c) { return {channel(c[0]), channel(c[1]), channel(c[2]), 255}; }

// Empty unless File is the chosen source and a file has been loaded, so a file picked earlier
// stays out of the edit once the user goes back to text or colour. The dialog counts file pages
// from 1 and the result from 0: page 3 becomes 2, and 0 stays 0.
std::optional<engine::PictureSource> picture(const MarksState& state) {
    if (state.source != Source::File || !state.file) return std::nullopt;
    return engine::PictureSource{state.file->name, state.file->bytes,
                                 state.file_page > 0 ? state.file_page - 1 : 0};
}

void semibold(std::string_view text, float size) {
    ImFont* f = theme::font(theme::Family::SemiBold, size);
    if (f) ImGui::PushFont(f);
    widgets::label(text);
    if (f) ImGui::PopFont();
}

// Text of `size` points with its centre at (x, y), or its left or right edge there.
void text_at(ImDrawList* dl, std::string_view text, float size, float x, float y, int align, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    // A text 40 wide at x = 100 starts at 100 for a negative align, at 80 for 0 and at 60 for a
    // positive one. Vertically y is the middle in all three cases.
    const float left = align < 0 ? x : align == 0 ? x - extent.x / 2 : x - extent.x;
    dl->AddText(font, size, {left, y - extent.y / 2}, colour, text.data(), text.data() + text.size());
}

// The previewed page in screen coordinates; scale is the number of screen units to one point of
// the page, so margins and font sizes are multiplied by it.
struct PageRect {
    float left, top, right, bottom, scale;
};

void header_footer_preview(const MarksState& state, const PageRect& r) {
    const HeaderFooterSettings& hf = state.header_footer;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The floor of 5 keeps small text visible: 12 points on a 612 by 792 page, shown at about
    // 0.24, would be only 2.9 high.
    const float size = std::max(static_cast<float>(hf.font_size) * r.scale, 5.0f);
    const ImU32 colour = theme::to_u32(opaque(hf.colour));
    for (std::size_t i = 0; i < hf.texts.size(); ++i) {
        if (dialogs::trim_blank(hf.texts[i]).empty()) continue;
        // Texts 0 to 2 are the header's left, centre and right boxes and 3 to 5 the footer's; the
        // margins run top, bottom, left, right. Box 5 thus hangs from the bottom edge, and 5 % 3 -
        // 1 = 1 aligns it to the right margin.
        const float y = i < 3 ? r.top + static_cast<float>(hf.margins[0]) * r.scale
                              : r.bottom - static_cast<float>(hf.margins[1]) * r.scale;
        const int align = static_cast<int>(i % 3) - 1;
        const float x = align < 0 ? r.left + static_cast<float>(hf.margins[2]) * r.scale
                        : align == 0 ? (r.left + r.right) / 2
                                     : r.right - static_cast<float>(hf.margins[3]) * r.scale;
        text_at(dl, shown_box_text(hf.texts[i]), size, x, y, align, colour);
    }
}

// Stands in for the chosen file in the preview with a grey frame and the file's name; the picture
// itself is not decoded here.
void file_outline(const ChosenPicture& file, ImVec2 a, ImVec2 b) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(a, b, theme::to_u32(kFileGrey), 0, 0, 1.0f);
    text_at(dl, file.name, 10, (a.x + b.x) / 2, (a.y + b.y) / 2, 0, theme::to_u32(kFileGrey));
}

void watermark_preview(const MarksState& state, const PageRect& r) {
    const WatermarkSettings& wm = state.watermark;
    const float w = r.right - r.left, h = r.bottom - r.top;
    const ImVec2 c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (state.source == Source::File && state.file) {
        // The frame is a square whose side is the scale times the shorter page side: at 0.5 on a
        // preview 147 wide and 190 high it measures 73.5.
        const float half = static_cast<float>(wm.file_scale) * std::min(w, h) / 2;
        file_outline(*state.file, {c.x - half, c.y - half}, {c.x + half, c.y + half});
        return;
    }
    const std::string text = shown_watermark_text(wm);
    const float size = static_cast<float>(watermark_preview_size(wm, w, h, r.scale));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The toolkit draws no rotated text: the vertices the text adds are turned about its centre.
    const int first = dl->VtxBuffer.Size;
    text_at(dl, text, size, c.x, c.y, 0, theme::to_u32(premultiplied(wm.colour, wm.opacity)));
    // Degrees become radians, and the sign is flipped because y grows downwards on the screen: a
    // rotation of 45 makes the text rise to the right.
    const float angle = static_cast<float>(-wm.rotation * 0.017453292);
    const float cs = std::cos(angle), sn = std::sin(angle);
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
        ImVec2& p = dl->VtxBuffer[i].pos;
        const float x = p.x - c.x, y = p.y - c.y;
        p = {c.x + x * cs - y * sn, c.y + x * sn + y * cs};
    }
}

void background_preview(const MarksState& state, const PageRect& r) {
    if (state.source == Source::File && state.file) {
        file_outline(*state.file, {r.left + 6, r.top + 6}, {r.right - 6, r.bottom - 6});
        return;
    }
    ImGui::GetWindowDrawList()->AddRectFilled(
        {r.left, r.top}, {r.right, r.bottom},
        theme::to_u32(premultiplied(state.background.colour, state.background.opacity)));
}

void preview(const MarksState& state, MarksKind kind, double page_w, double page_h, const theme::Palette& p) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves the same square whatever the page's shape, so the layout beside it does not shift;
    // the rest is painted into it through the draw list.
    ImGui::Dummy({kPreviewSide, kPreviewSide});
    const double w = std::max(page_w, 1.0), h = std::max(page_h, 1.0);
    // The longer side becomes 190: a 612 by 792 page is scaled by about 0.24 to 147 by 190 and
    // centred in the square. Sides are raised to at least 1 first, which keeps the division away
    // from zero.
    const double s = 190 / std::max(w, h);
    const float pw = static_cast<float>(w * s), ph = static_cast<float>(h * s);
    PageRect r{at.x + (kPreviewSide - pw) / 2, at.y + (kPreviewSide - ph) / 2, 0, 0, static_cast<float>(s)};
    r.right = r.left + pw;
    r.bottom = r.top + ph;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled({r.left, r.top}, {r.right, r.bottom}, IM_COL32_WHITE);
    dl->AddRect({r.left, r.top}, {r.right, r.bottom}, theme::to_u32(p.border), 0, 0, 1.0f);
    // Marks that reach past the page, such as a long rotated watermark, are cut at its edge. The
    // page and its border are painted before, so the marks lie on top of them.
    dl->PushClipRect({r.left, r.top}, {r.right, r.bottom}, true);
    switch (kind) {
        case MarksKind::HeaderFooter: header_footer_preview(state, r); break;
        case MarksKind::Watermark: watermark_preview(state, r); break;
        case MarksKind::Background: background_preview(state, r); break;
    }
    dl->PopClipRect();
}

void header_footer_body(MarksState& state) {
    HeaderFooterSettings& hf = state.header_footer;
    widgets::label("Font: Helvetica");
    ImGui::SameLine(0, 12);
    widgets::label("Size");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(44);
    widgets::drag_double("##hf_size", hf.font_size, 0.5f, 4, 72, "%.1f");
    ImGui::SameLine();
    widgets::check_box("Underline", hf.underline);
    ImGui::SameLine();
    widgets::colour_button("##hf_colour", hf.colour);
    ImGui::SameLine(0, 16);
    widgets::label("Margins (in)");
    // This order is the index order of the margins array, which header_footer_preview and
    // marks_edit read by number.
    static constexpr const char* kMargins[] = {"Top", "Bottom", "Left", "Right"};
    for (std::size_t i = 0; i < 4; ++i) {
        ImGui::SameLine(0, 6);
        widgets::label(kMargins[i]);
        ImGui::SameLine(0, 4);
        // Edited as a copy in inches and written back only on a change: 36 points show as 0.50,
        // and an untouched margin never goes through the conversion.
        double shown = inches(hf.margins[i]);
        ImGui::SetNextItemWidth(42);
        if (widgets::drag_double(fmt::format("##margin_{}", kMargins[i]).c_str(), shown, 0.05f, 0, 10, "%.2f"))
            hf.margins[i] = points(shown);
    }
    ImGui::Dummy({0, 8});
    // Each name's position is its index in the texts, and the name also serves as the id of its
    // text box, so the six must stay distinct and in this order.
    static constexpr const char* kBoxes[] = {"Left Header Text", "Center Header Text", "Right Header Text",
                                             "Left Footer Text", "Center Footer Text", "Right Footer Text"};
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {5, 2});
    if (ImGui::BeginTable("hf-boxes", 3, ImGuiTableFlags_SizingFixedFit)) {
        for (std::size_t row = 0; row < 2; ++row) {
            ImGui::TableNextRow();
            for (std::size_t col = 0; col < 3; ++col) {
                ImGui::TableNextColumn();
                widgets::label(kBoxes[row * 3 + col]);
            }
            ImGui::TableNextRow();
            for (std::size_t col = 0; col < 3; ++col) {
                ImGui::TableNextColumn();
                const std::size_t i = row * 3 + col;
                // Remembers the last box in use. Clicking an insert button takes the activity away
                // from the box, and insert_token still has to know where the token goes.
                if (widgets::text_box(kBoxes[i], hf.texts[i], 220, 40) || ImGui::IsItemActive())
                    state.focused_box = static_cast<std::uint8_t>(i);
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    // Draws a list of tokens and leaves the cursor on the line for the insert button that follows.
    // The stored index is held within the list before it is used, here as in the insert calls
    // below.
    const auto token_combo = [](const char* id, std::span<const std::string_view> tokens, std::uint8_t& chosen) {
        ImGui::SetNextItemWidth(150);
        const std::string shown(tokens[std::min<std::size_t>(chosen, tokens.size() - 1)]);
        if (widgets::begin_combo(id, shown.c_str())) {
            for (std::size_t i = 0; i < tokens.size(); ++i)
                if (widgets::row(std::string(tokens[i]).c_str(), i == chosen)) chosen = static_cast<std::uint8_t>(i);
            widgets::end_combo();
        }
        ImGui::SameLine();
    };
    token_combo("##number_form", kNumberTokens, state.number_form);
    if (widgets::dialog_button("Insert Page Number", false).clicked)
        insert_token(state, kNumberTokens[std::min<std::size_t>(state.number_form, kNumberTokens.size() - 1)]);
    ImGui::SameLine(0, 12);
    token_combo("##date_form", kDateTokens, state.date_form);
    if (widgets::dialog_button("Insert Date", false).clicked)
        insert_token(state, kDateTokens[std::min<std::size_t>(state.date_form, kDateTokens.size() - 1)]);
    ImGui::SameLine(0, 12);
    widgets::label("Start page number");
    ImGui::SameLine();
    // The control works on a 64-bit value, so the number is copied out and back; the upper limit
    // of 999999 fits the 32-bit field.
    std::uint64_t start = hf.start_number;
    ImGui::SetNextItemWidth(70);
    if (widgets::drag_uint("##start_number", start, 1, 999999)) hf.start_number = static_cast<std::uint32_t>(start);
}

void opacity_row(double& opacity, const char* id) {
    widgets::label("Opacity");
    ImGui::SameLine();
    // Shown as a percentage and stored as a fraction, 0.35 as 35; the stored value is written only
    // when the slider reports a change.
    double percent = opacity * 100;
    ImGui::SetNextItemWidth(200);
    if (widgets::slider_double(id, percent, 0, 100, "%.0f%%")) opacity = percent / 100;
}

// The rows common to a watermark and a background taken from a file; only the scale is kept apart
// for each kind.
void file_source_rows(App& app, MarksState& state, MarksKind kind) {
    if (widgets::dialog_button("Browse\u2026", false).clicked && app.context) {
        FileDialogOptions options;
        options.title = "Choose a file";
        options.filter_name = "PDF or image";
        options.extensions = {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"};
        // Leaving the file dialog without a choice keeps the file chosen before, while a path that
        // cannot be read clears it, so the name shown never belongs to an older file than the last
        // one picked.
        if (const auto path = app.context->pick_file(options)) {
            if (auto bytes = read_whole_file(*path))
                state.file = ChosenPicture{cos::utf8_lossy(std::filesystem::path(*path).filename().string()),
                                           std::make_shared<const qw::cos::ByteBlock>(std::move(*bytes))};
            else
                state.file.reset();
        }
    }
    ImGui::SameLine();
    widgets::label(state.file ? state.file->name : std::string("No file chosen"));
    // Only a PDF is asked for a page, judged by its bytes and not by its extension. The number
    // counts from 1, and picture turns it into an index.
    if (state.file && is_pdf(*state.file)) {
        ImGui::SameLine(0, 12);
        widgets::label("Page number");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(70);
        widgets::drag_uint("##file_page", state.file_page, 1, 9999);
    }
    // A reference, so the one slider below writes straight into the settings of the kind being
    // edited.
    double& scale = kind == MarksKind::Background ? state.background.file_scale : state.watermark.file_scale;
    widgets::label("Scale relative to target page");
    ImGui::SameLine();
    double percent = scale * 100;
    ImGui::SetNextItemWidth(200);
    if (widgets::slider_double("##file_scale", percent, 5, 100, "%.0f%%")) scale = percent / 100;
}

void watermark_body(App& app, MarksState& state, const theme::Palette& p) {
    WatermarkSettings& wm = state.watermark;
    // Taken before the radio buttons are drawn. A click changes the file rows in this same frame,
    // since they read the state again, while the text controls are enabled or greyed from the next
    // frame on.
    const bool from_file = state.source == Source::File;
    widgets::label("Source");
    ImGui::SameLine();
    if (widgets::radio_button("Text", !from_file)) state.source = Source::TextOrColour;
    ImGui::SameLine();
    if (widgets::radio_button("File", from_file)) state.source = Source::File;
    if (state.source == Source::File) file_source_rows(app, state, MarksKind::Watermark);
    dialogs::group_box(p, {}, [&] {
        widgets::label("Text");
        ImGui::SameLine();
        ImGui::BeginDisabled(from_file);
        widgets::text_box("Watermark text", wm.text, 320, ImGui::GetTextLineHeight() * 2 + 8, "CONFIDENTIAL");
        widgets::check_box("Fit to page", wm.fit_to_page);
        ImGui::EndDisabled();
        ImGui::SameLine(0, 12);
        widgets::label("Size");
        ImGui::SameLine();
        // In the edit a size of 0 stands for text fitted to the page, so the size field starts
        // from 72 instead.
        if (wm.font_size == 0) wm.font_size = 72;
        ImGui::BeginDisabled(wm.fit_to_page);
        ImGui::SetNextItemWidth(70);
        widgets::drag_double("##watermark_size", wm.font_size, 1, 6, 300, "%.0f");
        ImGui::EndDisabled();
        ImGui::SameLine(0, 12);
        widgets::colour_button("##watermark_colour", wm.colour);

        dialogs::label_beside("Rotation");
        static constexpr std::array<std::pair<const char*, double>, 3> kTurns{
            {{"-45\u00B0", -45}, {"None", 0}, {"45\u00B0", 45}}};
        // The index returned by rotation_label is a position in kTurns, so the two must list the
        // angles in the same order. Any other angle, set with the drag field, leaves all three
        // unmarked.
        const std::optional<std::size_t> chosen = rotation_label(wm.rotation);
        for (std::size_t i = 0; i < kTurns.size(); ++i) {
            ImGui::SameLine();
            if (widgets::selectable(kTurns[i].first, chosen == i, 44)) wm.rotation = kTurns[i].second;
        }
        ImGui::SameLine();
        ImGui::SetNextItemWidth(90);
        widgets::drag_double("##rotation", wm.rotation, 1, -180, 180, "%.1f\u00B0");

        opacity_row(wm.opacity, "##watermark_opacity");
        widgets::label("Location");
        ImGui::SameLine();
        if (widgets::radio_button("Appear behind page", wm.behind)) wm.behind = true;
        ImGui::SameLine();
        if (widgets::radio_button("Appear on top of page", !wm.behind)) wm.behind = false;
    });
}

// The colour is greyed while a file is the source, but the opacity below applies to both.
void background_body(App& app, MarksState& state) {
    const bool from_file = state.source == Source::File;
    if (widgets::radio_button("From colour", !from_file)) state.source = Source::TextOrColour;
    ImGui::SameLine();
    ImGui::BeginDisabled(from_file);
    widgets::colour_button("##background_colour", state.background.colour);
    ImGui::EndDisabled();
    ImGui::SameLine(0, 12);
    if (widgets::radio_button("File", from_file)) state.source = Source::File;
    if (state.source == Source::File) file_source_rows(app, state, MarksKind::Background);
    opacity_row(state.background.opacity, "##background_opacity");
}

}  // namespace

// The record is looked up by type alone, so the three kinds share it: the source, the file, the
// page range and the replace flag have one value for all of them.
MarksState& marks_settings(App& app) { return app.dialog_records.get<MarksState>(); }

std::string heading(MarksKind kind, bool replace) {
    const char* what = kind == MarksKind::HeaderFooter ? "Header and Footer"
                       : kind == MarksKind::Watermark  ? "Watermark"
                                                       : "Background";
    return fmt::format("{} {}", replace ? "Update" : "Add", what);
}

std::string applies_to(std::size_t pages) { return fmt::format("Applies to {} page{}", pages, pages == 1 ? "" : "s"); }

// Tells whether there is anything to put on the pages. Texts made of blanks do not count, a file
// source needs a loaded file, and a background colour is enough by itself.
bool content_present(const MarksState& state, MarksKind kind) {
    switch (kind) {
        case MarksKind::HeaderFooter:
            return std::ranges::any_of(state.header_footer.texts,
                                       [](const std::string& t) { return !dialogs::trim_blank(t).empty(); });
        case MarksKind::Watermark:
            return state.source == Source::File ? state.file.has_value()
                                                : !dialogs::trim_blank(state.watermark.text).empty();
        case MarksKind::Background: return state.source == Source::TextOrColour || state.file.has_value();
    }
    return false;
}

// OK needs both something to place and at least one page to place it on; the range is resolved
// against the current page count.
bool ok_enabled(const MarksState& state, MarksKind kind, std::size_t page_count) {
    return content_present(state, kind) && !state.range.to_pages(page_count).empty();
}

void insert_token(MarksState& state, std::string_view token) {
    // The token goes to the end of the remembered box, not to the caret, and an index above 5
    // falls to the last box.
    state.header_footer.texts[std::min<std::size_t>(state.focused_box, 5)] += token;
}

double inches(double points) { return points / 72; }
double points(double inches) { return inches * 72; }

std::string shown_box_text(std::string_view text) {
    std::string shown(text);
    // Takes the markers away and keeps what stands between them, so "Page <<1>>" shows as "Page
    // 1". After an erase the search resumes at the same position, because the following characters
    // have moved down into it.
    for (std::string_view marker : {"<<", ">>"})
        for (std::size_t at = shown.find(marker); at != std::string::npos; at = shown.find(marker, at))
            shown.erase(at, 2);
    return shown;
}

std::string shown_watermark_text(const WatermarkSettings& watermark) {
    const std::string_view trimmed = dialogs::trim_blank(watermark.text);
    // The same word is the hint in the text field. It serves the preview only: content_present
    // still treats a blank text as nothing to place.
    return trimmed.empty() ? std::string("CONFIDENTIAL") : std::string(trimmed);
}

double watermark_preview_size(const WatermarkSettings& watermark, double width, double height, double scale) {
    if (!watermark.fit_to_page) return std::max(scale * watermark.font_size, 5.0);
    const double length = static_cast<double>(std::max<std::size_t>(shown_watermark_text(watermark).size(), 1));
    // Aims for text about half the page's diagonal long, taking a character as 0.55 of the font
    // size wide. On a preview of 147 by 190 the diagonal is 240, so 12 characters give 120 / 6.6,
    // about 18; the result stays between 6 and 80.
    return std::clamp(std::hypot(width, height) * 0.5 / (length * 0.55), 6.0, 80.0);
}

// Multiplies each channel by the opacity and puts the opacity into alpha. Adding 0.5 before
// truncating rounds to the nearest: white at 0.5 gives 128 in all four channels.
theme::Colour premultiplied(const std::array<double, 3>& colour, double opacity) {
    const auto scaled = [&](double c) {
        return static_cast<std::uint8_t>(std::clamp(std::trunc(channel(c) * opacity + 0.5), 0.0, 255.0));
    };
    return {scaled(colour[0]), scaled(colour[1]), scaled(colour[2]),
            static_cast<std::uint8_t>(std::clamp(std::trunc(opacity * 255 + 0.5), 0.0, 255.0))};
}

std::optional<std::size_t> rotation_label(double rotation) {
    // Exact comparison suits values the preset buttons store literally; 44.9 is close to a preset
    // but matches none.
    if (rotation == -45) return 0;
    if (rotation == 0) return 1;
    if (rotation == 45) return 2;
    return std::nullopt;
}

bool is_pdf(const ChosenPicture& file) {
    static constexpr std::uint8_t kMagic[] = {'%', 'P', 'D', 'F'};
    // The size is tested first because the comparison reads four bytes from the file; missing or
    // shorter data is simply not a PDF.
    return file.bytes && file.bytes->size() >= 4 && std::equal(std::begin(kMagic), std::end(kMagic), file.bytes->begin());
}

// Copies the settings into the engine's form and leaves the state as it was, so the dialog can be
// opened again with the same values. The page list is moved into the edit.
engine::EditOp marks_edit(const MarksState& state, MarksKind kind, engine::PageList pages) {
    switch (kind) {
        case MarksKind::HeaderFooter: {
            const HeaderFooterSettings& hf = state.header_footer;
            edit::HeaderFooterSettings s;
            s.texts = hf.texts;
            s.font_size = hf.font_size;
            s.colour = hf.colour;
            s.top_margin = hf.margins[0];
            s.bottom_margin = hf.margins[1];
            s.left_margin = hf.margins[2];
            s.right_margin = hf.margins[3];
            s.first_page_number = hf.start_number;
            s.underline = hf.underline;
            return engine::EditOp{engine::SetHeaderFooter{std::move(pages), std::move(s), state.replace}};
        }
        case MarksKind::Watermark: {
            const WatermarkSettings& wm = state.watermark;
            edit::WatermarkSettings s;
            // The text and the file scale are passed on whichever source is chosen; what marks a
            // file watermark is the picture, which is empty for a text one.
            s.text = wm.text;
            s.scale = wm.file_scale;
            s.font_size = wm.fit_to_page ? 0 : wm.font_size;  // 0: fitted to the page
            s.colour = wm.colour;
            s.opacity = wm.opacity;
            s.rotation = wm.rotation;
            s.horizontal_offset = s.vertical_offset = 0;
            s.behind = wm.behind;
            return engine::EditOp{engine::SetWatermark{std::move(pages), std::move(s), picture(state), state.replace}};
        }
        // The background is built after the switch, so the function returns an edit on every path.
        case MarksKind::Background: break;
    }
    edit::BackgroundSettings s;
    s.colour = state.background.colour;
    s.opacity = state.background.opacity;
    s.scale = state.background.file_scale;
    return engine::EditOp{engine::SetBackground{std::move(pages), std::move(s), picture(state), state.replace}};
}

void marks_body(App& app, dialogs::DialogOutcome& out) {
    const engine::OpenDocument* doc = app.active_document();
    // With no document there is nothing to preview or edit, so the dialog closes without
    // requesting anything.
    if (!doc) {
        out.close = true;
        return;
    }
    // A payload above 2 is read as 2, which keeps the cast within the three kinds.
    const auto kind = static_cast<MarksKind>(std::min<std::uint8_t>(out.dialog.payload, 2));
    MarksState& state = marks_settings(app);
    const std::size_t count = doc->pages().size();
    const std::uint64_t current = app.active_view()->current_page;
    // 612 by 792 points is US Letter, 8.5 by 11 inches; it gives the preview a shape when the
    // current page index lies outside the document.
    double page_w = 612, page_h = 792;
    if (current < count) {
        page_w = doc->pages()[current].size[0];
        page_h = doc->pages()[current].size[1];
    }
    dialogs::title(heading(kind, state.replace));
    // The controls come before the preview and the buttons, so a change made in this frame already
    // shows in the preview, the page count and the state of OK.
    switch (kind) {
        case MarksKind::HeaderFooter: header_footer_body(state); break;
        case MarksKind::Watermark: watermark_body(app, state, out.palette); break;
        case MarksKind::Background: background_body(app, state); break;
    }
    ImGui::Dummy({0, 8});
    semibold("Page Range Options", 12.5f);
    dialogs::page_range_row(state.range, count);
    ImGui::Dummy({0, 8});
    preview(state, kind, page_w, page_h, out.palette);
    ImGui::SameLine(0, 16);
    ImGui::BeginGroup();
    widgets::label(fmt::format("Preview: page {} of {}", current + 1, count));
    widgets::label(applies_to(state.range.to_pages(count).size()));
    if (state.replace) widgets::label("Replaces the existing one on those pages.");
    ImGui::EndGroup();
    ImGui::Dummy({0, 10});
    // OK requests the edit and closes; the edit itself is left to run_marks. Cancel only closes:
    // the controls have written straight into the state, and no earlier values are put back here.
    switch (dialogs::primary_cancel_row("OK", ok_enabled(state, kind, count))) {
        case dialogs::RowClick::Primary: out.marks = out.close = true; break;
        case dialogs::RowClick::Cancel: out.close = true; break;
        case dialogs::RowClick::None: break;
    }
}

// Resolves the range again against the document as it is now, without repeating the test of
// ok_enabled, so it belongs after a confirmed OK. Without an active document it does nothing.
void run_marks(App& app, MarksKind kind) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return;
    const std::vector<std::size_t> chosen = marks_settings(app).range.to_pages(doc->pages().size());
    app.apply_edit(marks_edit(marks_settings(app), kind, engine::PageList(chosen.begin(), chosen.end())));
}

}  // namespace qw::ui::marks_ui
