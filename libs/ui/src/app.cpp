/*
 * Turns the interface's enums into fixed names, builds the default comment author and styles, and
 * runs the application object's frames, address opening and saving. Names come from tables indexed
 * by enumerator value, so table order and enum order must agree. The frame methods share state:
 * frame_logic stores the context, applies the theme and marks the interface ready, and frame_ui
 * draws only once that mark is set. The frame that asks for the fonts therefore draws nothing and
 * only requests another frame.
 */
#include "quirewell/ui/app.hpp"

#include <imgui.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/ui/settings.hpp"
#include "quirewell/ui/theme.hpp"

namespace qw::ui {

namespace {

// An index past the table gives "Unknown" instead of reading out of bounds. The tables hold string
// literals, so the returned view outlives the call.
template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, std::size_t i) {
    return i < N ? names[i] : std::string_view("Unknown");
}

// Follows the order of Dialog::Kind, because to_string casts the kind to an index: a kind inserted
// in the middle of the enum alone would shift every name after it.
constexpr std::array<std::string_view, 42> kDialogNames = {
    "Properties",   "About",        "Shortcuts",       "Split",          "NumberPages",  "Protect",
    "PageBoxes",    "Marks",        "Export",          "Signature",      "CommentProps", "ReplacePages",
    "FieldProps",   "RedactPages",  "RedactSearch",    "RedactProps",    "RedactApply",  "Print",
    "Revert",       "LinkProps",    "Extract",         "RotatePages",    "RemoveHidden", "Sanitize",
    "Recovery",     "SummarizeComments", "Sign",       "Optimize",       "DuplicateField", "AccessibilityOptions",
    "RecognizeText", "JsConsole",   "DocumentJs",      "Preferences",    "CompareFiles", "ActionWizard",
    "PdfA",         "Combine",      "CreateStamp",     "AltText",        "AuditSpace",   "CertificateViewer"};
constexpr std::array<std::string_view, 5> kPropertiesTabs = {"Description", "InitialView", "Security", "Fonts",
                                                             "Advanced"};
constexpr std::array<std::string_view, 3> kMarksKinds = {"HeaderFooter", "Watermark", "Background"};
constexpr std::array<std::string_view, 3> kExportKinds = {"Image", "Text", "AllImages"};

// An environment value that is set, valid text and not blank.
std::optional<std::string> acceptable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    const std::string_view text(v);
    // Invalid UTF-8 shows by its lossy conversion differing from the input. Text that passes is
    // returned untrimmed, so " ann " keeps its spaces.
    if (cos::utf8_lossy(text) != text || cos::trim_white_space(text).empty()) return std::nullopt;
    // Copied, because a later change to the environment may invalidate the pointer from getenv.
    return std::string(text);
}

// The defaults differ only in tool, colour and width; the other two fields are the same for every
// tool.
CommentToolStyle style(CommentTool tool, double r, double g, double b, double width) {
    return {tool, std::nullopt, {r, g, b}, 1.0, width};
}

}  // namespace

std::string_view to_string(ToolTab tab) {
    static constexpr std::array<std::string_view, 5> kNames = {"AllTools", "Read", "Edit", "Convert", "Sign"};
    return name_at(kNames, static_cast<std::size_t>(tab));
}

std::string_view to_string(SidePanel panel) {
    static constexpr std::array<std::string_view, 10> kNames = {"Comments", "Bookmarks",    "Pages",         "Fields",
                                                                "Layers",   "Attachments",  "Signatures",
                                                                "Accessibility", "Search", "Compare"};
    return name_at(kNames, static_cast<std::size_t>(panel));
}

std::string to_string(const ToolsPage& page) { return page.tool ? "Tool(" + *page.tool + ")" : "AllTools"; }

std::string_view to_string(CommentTool tool) {
    // The size is fixed by kCommentTools: one name too many fails to compile, while one too few
    // leaves an empty name at the end, not "Unknown".
    static constexpr std::array<std::string_view, kCommentTools> kNames = {
        "note",   "freetext", "highlight", "underline", "strikeout", "squiggly", "ink",     "line",   "arrow", "square",
        "circle", "polygon",  "polyline",  "cloud",     "callout",   "caret",    "replace", "attach", "eraser"};
    return name_at(kNames, static_cast<std::size_t>(tool));
}

// Three kinds carry a payload that is shown in brackets: Properties with payload 2 gives
// "Properties(Security)", with 9 "Properties(Unknown)". For the other kinds the payload is
// ignored.
std::string to_string(const Dialog& dialog) {
    std::string out(name_at(kDialogNames, static_cast<std::size_t>(dialog.kind)));
    switch (dialog.kind) {
        case Dialog::Kind::Properties: return out + "(" + std::string(name_at(kPropertiesTabs, dialog.payload)) + ")";
        case Dialog::Kind::Marks: return out + "(" + std::string(name_at(kMarksKinds, dialog.payload)) + ")";
        case Dialog::Kind::Export: return out + "(" + std::string(name_at(kExportKinds, dialog.payload)) + ")";
        default: return out;
    }
}

DefaultAuthor default_author() {
    DefaultAuthor out;
    // The first usable variable wins, so a blank USER falls through to USERNAME, then to LOGNAME.
    out.author = acceptable("USER").or_else([] { return acceptable("USERNAME"); }).or_else([] {
        return acceptable("LOGNAME");
    }).value_or("Guest");
    using T = CommentTool;
    constexpr double kRed[3] = {0.89, 0.13, 0.13};
    out.styles = {
        style(T::Eraser, 0.0, 0.4, 0.87, 2),     style(T::Replace, 0.89, 0.13, 0.13, 1),
        style(T::Attach, 0.0, 0.47, 0.84, 1),    style(T::Polygon, kRed[0], kRed[1], kRed[2], 2),
        style(T::Polyline, kRed[0], kRed[1], kRed[2], 2), style(T::Cloud, kRed[0], kRed[1], kRed[2], 2),
        style(T::Callout, 0.0, 0.0, 0.0, 1),     style(T::Caret, 0.0, 0.47, 0.84, 1),
        style(T::Note, 1.0, 0.82, 0.0, 1),       style(T::Freetext, 0.0, 0.0, 0.0, 0),
        style(T::Highlight, 1.0, 0.94, 0.0, 1),  style(T::Underline, 0.0, 0.47, 0.84, 1),
        style(T::Strikeout, 0.89, 0.13, 0.13, 1), style(T::Squiggly, 0.18, 0.62, 0.36, 1),
        style(T::Ink, 0.0, 0.4, 0.87, 2),        style(T::Line, kRed[0], kRed[1], kRed[2], 2),
        style(T::Arrow, kRed[0], kRed[1], kRed[2], 2), style(T::Square, kRed[0], kRed[1], kRed[2], 2),
        style(T::Circle, kRed[0], kRed[1], kRed[2], 2),
    };
    return out;
}

App::App() {
    DefaultAuthor defaults = default_author();
    author = std::move(defaults.author);
    comment_styles = std::move(defaults.styles);
    a11y_options.checks = a11y::default_checks();
}

void App::load_recovery() {}

void App::open_path(const std::string&) {}

std::optional<std::string> App::apply_option(std::string_view, std::string_view) { return std::nullopt; }

void App::open_url(std::string_view url) {
    // Without a stored context there is no desktop to ask, so the request is dropped silently.
    if (!context) return;
    const auto colon = url.find(':');
    // With no colon the scheme is empty, which the check below refuses. Only this copy is
    // lower-cased: a scheme typed as HTTPS passes, while the browser gets the address as written.
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        // A string_view need not end in a null, so its length is passed along with the pointer.
        std::fprintf(stderr, "quirewell: not opening %.*s: only http, https and mailto addresses open\n",
                     static_cast<int>(url.size()), url.data());
        return;
    }
    if (!context->launch_browser(std::string(url)))
        std::fprintf(stderr, "quirewell: couldn't start xdg-open for %.*s\n", static_cast<int>(url.size()), url.data());
}

void App::frame_logic(Frame& frame) {
    context = &frame.context;
    // The else branch holds interface_ready back by one frame: fonts asked for here reach the
    // toolkit only before the next frame, and frame_ui must not draw until then.
    if (!fonts_installed) {
        frame.context.install_fonts();
        theme::apply(theme == Theme::Dark);
        fonts_installed = true;
    } else {
        interface_ready = true;
    }
    if (pending_theme) {
        // The exchange empties the request as it is read, so it is applied once.
        theme = *std::exchange(pending_theme, std::nullopt);
        theme::apply(theme == Theme::Dark);
    }
    // Runs after the pending theme, so the desktop's preference has the last word: a pending Light
    // on a dark desktop ends as Dark in the same frame. No answer from the desktop leaves the
    // theme alone, and an equal one skips applying it again.
    if (follow_system_theme) {
        if (const auto dark = frame.context.prefers_dark(); dark && *dark != (theme == Theme::Dark)) {
            theme = *dark ? Theme::Dark : Theme::Light;
            theme::apply(*dark);
        }
    }
}

void App::frame_ui(Frame& frame) {
    if (!interface_ready) {
        frame.context.request_repaint();
        return;
    }
    // Until the frame layout draws its regions, the central area is the whole window.
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, io.DisplaySize, theme::to_u32(theme::palette().canvas));
}

// All settings go under one key as one text.
void App::save(Storage& storage) { storage.set_string(kSettingsKey, Settings::serialize(*this)); }

}  // namespace qw::ui
