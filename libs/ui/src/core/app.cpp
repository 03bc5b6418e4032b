#include "core/app.hpp"


#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/commands.hpp"
#include "core/jobs.hpp"
#include "core/property_edits.hpp"
#include "core/settings.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

namespace {


template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, std::size_t i) {
    return i < N ? names[i] : std::string_view("Unknown");
}

// An environment value that is set, valid text and not blank.
std::optional<std::string> acceptable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    const std::string_view text(v);
    if (cos::utf8_lossy(text) != text || cos::trim_white_space(text).empty()) return std::nullopt;
    return std::string(text);
}

CommentToolStyle style(CommentTool tool, double r, double g, double b, double width) {
    return {tool, std::nullopt, {r, g, b}, 1.0, width};
}

}  // namespace

Modal shown_modal(const App& app) {
    if (app.files.password_prompt) return Modal::Password;
    if (app.files.close_prompt != ClosePrompt::None) return Modal::SaveChanges;
    if (app.updates.updates_open) return Modal::Updates;
    if (app.dialog) return Modal::Dialog;
    return Modal::None;
}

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
    static constexpr std::array<std::string_view, kCommentTools> kNames = {
        "note",   "freetext", "highlight", "underline", "strikeout", "squiggly", "ink",     "line",   "arrow", "square",
        "circle", "polygon",  "polyline",  "cloud",     "callout",   "caret",    "replace", "attach", "eraser"};
    return name_at(kNames, static_cast<std::size_t>(tool));
}

DefaultAuthor default_author() {
    DefaultAuthor out;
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

void App::load_recovery() {
    if (auto folder = recovery::folder()) recovery::load(*this, *folder);
}


bool App::has_unsaved_changes() const {
    return std::any_of(tabs.begin(), tabs.end(), [&](const DocView& t) {
        const engine::OpenDocument* d = session.find(t.doc);
        return d && d->dirty();
    });
}

void App::open_url(std::string_view url) {
    if (!context) return;
    const auto colon = url.find(':');
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        std::fprintf(stderr, "quirewell: not opening %.*s: only http, https and mailto addresses open\n",
                     static_cast<int>(url.size()), url.data());
        return;
    }
    if (!context->launch_browser(std::string(url)))
        std::fprintf(stderr, "quirewell: couldn't start xdg-open for %.*s\n", static_cast<int>(url.size()), url.data());
}

DocView* App::active_view() { return active_tab && *active_tab < tabs.size() ? &tabs[*active_tab] : nullptr; }
const DocView* App::active_view() const {
    return active_tab && *active_tab < tabs.size() ? &tabs[*active_tab] : nullptr;
}
const engine::OpenDocument* App::active_document() const {
    const DocView* tab = active_view();
    return tab ? session.find(tab->doc) : nullptr;
}

std::string Settings::serialize(const App& app) { return serialize_settings(app.settings, app.session); }
void Settings::restore(App& app, std::string_view text) { restore_settings(app.settings, app.session, text); }

void App::save(Storage& storage) { storage.set_string(kSettingsKey, Settings::serialize(*this)); }

}  // namespace qw::ui
