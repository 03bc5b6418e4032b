// The option setter: one name and value applied to the application record, for start-up options
// and the remote channel's ui.set alike.
#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "app/tool_commands.hpp"
#include "core/tool_vocabulary.hpp"
#include "shell/tool_hub.hpp"
#include "sign/dialog_sign.hpp"

namespace qw::ui {

namespace {

using Outcome = std::optional<std::string>;

// The names the `panel` option accepts. Keep the size equal to the number of rows: a larger one
// would add an entry with an empty name, which an empty value would then match.
constexpr std::array<std::pair<std::string_view, SidePanel>, 10> kPanels = {{
    {"comments", SidePanel::Comments},
    {"bookmarks", SidePanel::Bookmarks},
    {"pages", SidePanel::Pages},
    {"fields", SidePanel::Fields},
    {"layers", SidePanel::Layers},
    {"attachments", SidePanel::Attachments},
    {"signatures", SidePanel::Signatures},
    {"accessibility", SidePanel::Accessibility},
    {"search", SidePanel::Search},
    {"compare", SidePanel::Compare},
}};

// The number parser: a page number, count or percentage, each failure named by its cause.
std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view name, std::string_view text) {
    // Tested first so that a missing number gets its own message; the parser would report it just
    // like a malformed one.
    if (text.empty()) return std::unexpected(fmt::format("`{}`: no number given", name));
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Must come before the general test below, which would also catch this error and call the
    // number malformed.
    if (error == std::errc::result_out_of_range) return std::unexpected(fmt::format("`{}`: {} is too large", name, text));
    // `from_chars` stops at the first character it can't use and still succeeds, so the end is
    // compared too: "12a" is refused. It skips no spaces and takes no sign here, so " 3" and "-1"
    // fail as well.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::unexpected(fmt::format("`{}`: {} is not a whole number", name, text));
    return value;
}

std::expected<double, std::string> parse_percentage(std::string_view name, std::string_view text) {
    if (text.empty()) return std::unexpected(fmt::format("`{}`: no number given", name));
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::unexpected(fmt::format("`{}`: {} is out of range", name, text));
    if (error != std::errc{} || end != text.data() + text.size())
        return std::unexpected(fmt::format("`{}`: {} is not a number", name, text));
    // `from_chars` reads "inf" and "nan" as numbers, so they get this far and are turned away
    // here, along with zero and negative values.
    if (!std::isfinite(value) || !(value > 0))
        return std::unexpected(fmt::format("`{}`: {} is not a percentage above 0", name, text));
    return value;
}

// A 1-based number as a 0-based index, 0 staying 0.
std::uint64_t index_of(std::uint64_t number) { return number == 0 ? 0 : number - 1; }

// The lenient counterpart of `parse_unsigned` for numbers inside a list or pair: white space
// around the number is allowed, and every failure is the same empty result, because the caller
// words the message.
std::optional<std::uint64_t> trimmed_unsigned(std::string_view text) {
    const std::string t = cos::trim_white_space(text);
    if (t.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return value;
}

// The options whose branches in `App::apply_option` use the tab without a check of their own. A
// new branch that does so must be listed here, or it would dereference null when no document is
// open. `layer` and `dialog` are left out because they handle a missing tab themselves.
bool needs_document(std::string_view name) {
    static constexpr std::array<std::string_view, 10> kNames = {"page",   "zoom",   "find",    "layout",  "rotate",
                                                                "fields", "select", "notice", "comment", "organize"};
    return std::ranges::find(kNames, name) != kNames.end();
}

Outcome set_layer(App& app, DocView* tab, std::string_view value) {
    // The last equals sign splits the value, so a layer name may contain one: "A=B=off" hides the
    // layer "A=B".
    const std::size_t eq = value.rfind('=');
    if (eq == std::string_view::npos) return "expected NAME=on|off";
    if (!tab) return "`layer` needs an open document";
    const std::string_view name = value.substr(0, eq);
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return fmt::format("no layer named {}", name);
    const auto& layers = doc->report().layers;
    // If several layers share the name, the first in the report's order is taken; its position
    // there is the index passed to the session.
    const auto it = std::ranges::find(layers, name, &render::LayerInfo::name);
    if (it == layers.end()) return fmt::format("no layer named {}", name);
    // Only "off" hides the layer; any other text after the sign shows it.
    const bool visible = value.substr(eq + 1) != "off";
    // The pages are invalidated only when the session returns true, so otherwise the images
    // already drawn are kept.
    if (app.session.set_layer_visible(tab->doc, static_cast<std::size_t>(it - layers.begin()), visible))
        tab->invalidate_pages();
    return std::nullopt;
}

Outcome set_dialog(App& app, DocView* tab, std::string_view value) {
    if (value == "none") {
        app.dialog.reset();
        return std::nullopt;
    }
    // These two steps prepare their dialogs and then fall through: `app.dialog` is assigned last,
    // so the value's own dialog replaces whatever they left there.
    if (value == "number-pages") app.run_command("page.number");
    // Without a tab the page passed is 0.
    if (value == "sign" || value == "certify")
        sign_ui::open_sign_dialog(app, tab ? tab->current_page : 0, InvisibleSignature{}, std::nullopt, value == "certify", 2);
    // A name that `dialog_of_option` doesn't know opens the About dialog and is not reported as an
    // error.
    app.dialog = dialog_of_option(value).value_or(Dialog{Dialog::Kind::About});
    return std::nullopt;
}

}  // namespace

// Returns nothing on success, or the reason as text. Each branch checks its value before it
// assigns, so a refused option leaves the record as it was; keep that order in new branches.
std::optional<std::string> App::apply_option(std::string_view name, std::string_view value) {
    DocView* tab = active_view();
    if (needs_document(name) && !tab) return fmt::format("`{}` needs an open document", name);

    if (name == "mode") {
        static constexpr std::array<std::pair<std::string_view, ToolTab>, 4> kTabs = {
            {{"read", ToolTab::Read}, {"edit", ToolTab::Edit}, {"convert", ToolTab::Convert}, {"sign", ToolTab::Sign}}};
        const auto it = std::ranges::find(kTabs, value, &std::pair<std::string_view, ToolTab>::first);
        // An unknown mode is no error: it selects the tab with all tools.
        shell.tool_tab = it == kTabs.end() ? ToolTab::AllTools : it->second;
    } else if (name == "tool") {
        // Checked before the pane is touched, so an unknown tool neither opens it nor changes its
        // page.
        if (!find_hub_tool(value)) return fmt::format("unknown tool {}", value);
        shell.tools_page = ToolsPage{std::string(value)};
        shell.tools_pane_open = true;
    } else if (name == "left") {
        shell.tools_pane_open = value != "closed";
    } else if (name == "home") {
        active_tab.reset();
    } else if (name == "page") {
        const auto number = parse_unsigned(name, value);
        if (!number) return number.error();
        // Page numbers are given from 1: 3 goes to index 2, and both 0 and 1 go to the first page.
        tab->go_to_page(index_of(*number));
    } else if (name == "zoom") {
        const auto percent = parse_percentage(name, value);
        if (!percent) return percent.error();
        // The value is a percentage and the view takes a factor: 150 becomes 1.5.
        tab->zoom_at_centre(static_cast<float>(*percent / 100.0));
    } else if (name == "find") {
        if (!tab->find) tab->find.emplace();
        tab->find->query = std::string(value);
        // The find step searches a query that differs from the one last searched.
        tab->find->searched_query.clear();
        // The old hits belong to the previous query, so they go together with the current one.
        tab->find->hits.clear();
        tab->find->current.reset();
    } else if (name == "theme") {
        shell.follow_system_theme = value == "system";
        // "system" also leaves Light pending. `App::frame_logic` applies the pending theme first
        // and asks the system right after, so a dark preference wins within the same pass.
        shell.pending_theme = value == "dark" ? Theme::Dark : Theme::Light;
    } else if (name == "panel") {
        if (value == "none") {
            shell.side_panel.reset();
        } else {
            const auto it = std::ranges::find(kPanels, value, &std::pair<std::string_view, SidePanel>::first);
            if (it == kPanels.end()) return fmt::format("unknown panel {}", value);
            shell.side_panel = it->second;
        }
    } else if (name == "tools") {
        shell.hub_expanded = value != "collapsed";
    } else if (name == "layer") {
        return set_layer(*this, tab, value);
    } else if (name == "quick") {
        const auto mode = commands::parse_quick_tool(value, settings.custom_stamps.size());
        if (!mode) return mode.error();
        commands::choose_tool(*this, *mode);
    } else if (name == "dialog") {
        return set_dialog(*this, tab, value);
    } else if (name == "layout") {
        tab->layout = value == "two-up" ? PageLayout::TwoUp : value == "single" ? PageLayout::Single : PageLayout::Continuous;
    } else if (name == "rotate") {
        const auto angle = parse_unsigned(name, value);
        // The angle is reduced by whole turns, so 450 is taken as 90. The upper bound is tested on
        // the full 64-bit number, before the conversion to 16 bits.
        if (!angle || *angle > 65535 || *angle % 90 != 0)
            return "rotate: 0, 90, 180 or 270";
        tab->rotation = static_cast<std::uint16_t>(*angle % 360);
    } else if (name == "fields") {
        tab->highlight_fields = value != "off";
    } else if (name == "select") {
        std::vector<std::uint64_t> pages;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = value.find(',', start);
            // Without a further comma the length is `npos`, which takes the rest of the text. An
            // empty item fails, so "1,,3" and "1," are refused.
            const auto number = trimmed_unsigned(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (!number) return "select: comma-separated page numbers";
            pages.push_back(index_of(*number));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        // Reached only when the whole list was readable: "1, 3,5" selects the indexes 0, 2 and 4,
        // while one bad item leaves the selection alone.
        tab->select_pages(pages);
    } else if (name == "notice") {
        // This is the tab's banner, not the toast held in the application's `notice`. Any value
        // but "off" brings the banner back.
        tab->banner_dismissed = value == "off";
    } else if (name == "author") {
        settings.author = std::string(value);
    } else if (name == "palette") {
        shell.palette_open = true;
        shell.palette_query = std::string(value);
    } else if (name == "comment") {
        // Splits at the first colon; a second one ends up in the index and makes it unreadable.
        // "2:5" means page index 1 and comment index 4, as both are counted from 1.
        const std::size_t colon = value.find(':');
        if (colon == std::string_view::npos) return "comment: PAGE:INDEX";
        const auto page = trimmed_unsigned(value.substr(0, colon));
        const auto index = trimmed_unsigned(value.substr(colon + 1));
        if (!page || !index) return "comment: PAGE:INDEX";
        tab->selected_comment = CommentRef{index_of(*page), static_cast<std::size_t>(index_of(*index))};
        tab->scroll_to_comment = true;
    } else if (name == "language") {
        if (value == "en")
            settings.language = Language::English;
        else if (value == "ja")
            settings.language = Language::Japanese;
        else
            return "language must be en or ja";
    } else if (name == "organize") {
        // While this is set, `App::frame_ui` leaves out the floating annotation bar.
        tab->organize = value != "off";
    } else if (name == "preset-file") {
        // The file the next attachment takes without asking; used once.
        if (value.empty()) return "`preset-file`: no path given";
        files.preset_file = std::string(value);
    } else {
        return fmt::format("unknown option {}", name);
    }
    return std::nullopt;
}

}  // namespace qw::ui
