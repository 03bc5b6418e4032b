/*
 * Answers questions about the application record from its present state: which modal is due, which
 * tab and document are active, whether work is unsaved, and how the enums are named. Documents are
 * reached through the id a tab holds, looked up in the session at the time of asking, so callers
 * have to handle null. The rest passes state outward: web addresses to the desktop's browser,
 * settings together with the session to text and storage.
 */
#include "core/app.hpp"


#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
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
#include "core/recovery.hpp"

namespace qw::ui {

namespace {


template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, std::size_t i) {
    // An index past the table gives "Unknown", so a value of 7 against five names never reads out
    // of bounds.
    return i < N ? names[i] : std::string_view("Unknown");
}

}  // namespace

// The order of the tests is the priority. With a password prompt and a dialog both pending this
// gives Password; the dialog stays set and shows once the prompt is cleared.
Modal App::shown_modal() const {
    if (files.password_prompt) return Modal::Password;
    if (files.close_prompt != ClosePrompt::None) return Modal::SaveChanges;
    if (updates.updates_open) return Modal::Updates;
    if (dialog) return Modal::Dialog;
    return Modal::None;
}

std::string_view to_string(ToolTab tab) {
    // The enumerator's value is the index, so the names must stay in the enum's order.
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


bool App::has_unsaved_changes() const {
    return std::any_of(tabs.begin(), tabs.end(), [&](const DocView& t) {
        const engine::OpenDocument* d = session.find(t.doc);
        // A tab whose document the session no longer finds counts as unchanged.
        return d && d->dirty();
    });
}

void App::open_url(std::string_view url) {
    if (!context) return;
    const auto colon = url.find(':');
    // Without a colon the scheme is empty and the address is refused below.
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    // Lower-casing lets "HTTPS:" match; the unsigned cast matters because tolower is undefined for
    // negative values.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        std::fprintf(stderr, "quirewell: not opening %.*s: only http, https and mailto addresses open\n",
                     static_cast<int>(url.size()), url.data());
        return;
    }
    if (!context->launch_browser(std::string(url)))
        std::fprintf(stderr, "quirewell: couldn't start xdg-open for %.*s\n", static_cast<int>(url.size()), url.data());
}

// Gives null for a stale index too. The pointer refers into `tabs`, so adding or removing tabs can
// leave it dangling.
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
