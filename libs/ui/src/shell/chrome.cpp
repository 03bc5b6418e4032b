/*
 * Builds the drop-down menus from the engine's command table, translates their labels and hangs
 * them under a tool bar button. On each frame menu_button opens or closes the popup, main_menu
 * adds one submenu per fixed title, and command_menu draws the rows that menu_entries works out
 * afresh from the session and the active document. A click leaves through App::run_command with
 * the command's id. Translation touches just the shown text: menus are matched by their English
 * titles and commands by their ids.
 */
#include "shell/chrome.hpp"

#include <imgui.h>

#include <algorithm>

#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "shell/shell.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

// Labels are compared whole, so "Preferences" and "Preferences…" each need a row. The size is
// repeated in the header and has to change with the rows; with too few rows the array would still
// compile and end in empty pairs.
const std::array<std::pair<std::string_view, std::string_view>, 49> JAPANESE_LABELS = {{
    {"Menu", "メニュー"},
    {"File", "ファイル"},
    {"Edit", "編集"},
    {"Pages", "ページ"},
    {"View", "表示"},
    {"Help", "ヘルプ"},
    {"Preferences", "環境設定"},
    {"Preferences…", "環境設定…"},
    {"Interface language", "表示言語"},
    {"Identity", "個人情報"},
    {"Name on new comments", "新しい注釈の作成者名"},
    {"Open…", "開く…"},
    {"New blank PDF", "空白の PDF を作成"},
    {"Create PDF from file…", "ファイルから PDF を作成…"},
    {"Create PDF from images…", "画像から PDF を作成…"},
    {"Create PDF from clipboard", "クリップボードから PDF を作成"},
    {"Combine files…", "ファイルを結合…"},
    {"Save", "保存"},
    {"Save as…", "別名で保存…"},
    {"Close file", "ファイルを閉じる"},
    {"Close all", "すべて閉じる"},
    {"Revert", "保存済みの状態に戻す"},
    {"Print…", "印刷…"},
    {"Document properties…", "文書のプロパティ…"},
    {"Undo", "取り消し"},
    {"Redo", "やり直し"},
    {"Find…", "検索…"},
    {"Advanced search…", "高度な検索…"},
    {"Copy pages", "ページをコピー"},
    {"Cut pages", "ページを切り取り"},
    {"Paste pages", "ページを貼り付け"},
    {"Fit visible", "表示範囲に合わせる"},
    {"Marquee zoom", "範囲指定ズーム"},
    {"Take a snapshot", "スナップショットを作成"},
    {"Full screen mode", "全画面表示"},
    {"Read mode", "閲覧モード"},
    {"Switch light / dark theme", "明るい／暗いテーマを切り替え"},
    {"Comments panel", "コメントパネル"},
    {"Form fields panel", "フォームフィールドパネル"},
    {"Clear form", "フォームをクリア"},
    {"Find tools and commands…", "ツールとコマンドを検索…"},
    {"Zoom", "ズーム"},
    {"Actual size", "実際のサイズ"},
    {"Zoom to page level", "ページ全体を表示"},
    {"Fit to width", "幅に合わせる"},
    {"Display theme", "表示テーマ"},
    {"Side panels", "サイドパネル"},
    {"Enable Acrobat JavaScript", "Acrobat JavaScript を有効にする"},
    {"OK", "OK"},
}};

// A match views a string literal, but an unmatched label comes back as the caller's own view, so
// the result must not outlive the argument.
std::string_view translate(Language language, std::string_view label) {
    if (language != Language::Japanese) return label;
    for (const auto& [english, japanese] : JAPANESE_LABELS)
        if (english == label) return japanese;
    return label;
}

namespace chrome {

namespace {

// The index is checked against the tab list before active_view() is followed. With no active tab
// the result is empty, and command labels and enabled states are then worked out without a
// document.
std::optional<engine::DocId> document_context(const App& app) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return std::nullopt;
    return app.active_view()->doc;
}

constexpr std::array<std::string_view, 5> kMenus = {"File", "Edit", "Pages", "View", "Help"};

}  // namespace

// Nothing is cached: label and enabled state are asked for on each call, so they follow the
// session. Commands without a menu are left out.
std::vector<MenuEntry> menu_entries(const App& app, std::string_view menu) {
    const std::optional<engine::DocId> doc = document_context(app);
    std::vector<MenuEntry> out;
    for (const engine::CommandSpec& c : engine::COMMANDS) {
        if (!c.menu || *c.menu != menu) continue;
        MenuEntry e;
        e.id = c.id;
        e.label = std::string(translate(app.settings.language, engine::command_label(c, app.session, doc)));
        if (c.shortcut) e.shortcut = engine::shortcut_text(*c.shortcut, false);
        e.enabled = engine::command_enabled(c, app.session, doc);
        out.push_back(std::move(e));
    }
    return out;
}

void command_menu(App& app, std::string_view menu, std::string_view skip) {
    for (const MenuEntry& e : menu_entries(app, menu)) {
        if (!skip.empty() && e.id == skip) continue;
        // ImGui hides what follows "##" but hashes the whole string, so two commands with equal
        // labels still get separate ids.
        const std::string label = e.label + "##" + std::string(e.id);
        if (widgets::menu_item(label.c_str(), e.shortcut ? e.shortcut->c_str() : nullptr, false, e.enabled)) {
            app.run_command(e.id);
            ImGui::CloseCurrentPopup();
        }
    }
}

void main_menu(App& app) {
    ImGui::Dummy({230, 0});
    for (std::string_view menu : kMenus) {
        const std::string title = std::string(translate(app.settings.language, menu)) + "##" + std::string(menu);
        if (widgets::begin_menu(title.c_str())) {
            // View has its own builder; the other four come straight from the command table.
            if (menu == "View")
                view_menu(app, theme::palette().text_muted);
            else
                command_menu(app, menu);
            widgets::end_menu();
        }
    }
}

void menu_button(App& app) {
    constexpr const char* kPopup = "##main_menu";
    const widgets::Response r = widgets::toolbar_button("panel-left", translate(app.settings.language, "Menu"));
    if (r.clicked) {
        if (ImGui::IsPopupOpen(kPopup))
            ImGui::CloseCurrentPopup();
        else
            ImGui::OpenPopup(kPopup);
    }
    // Set on every frame and before begin_popup, so the popup keeps its place 4 px under the
    // button's lower left corner.
    ImGui::SetNextWindowPos({r.x0, r.y1 + 4});
    if (widgets::begin_popup(kPopup)) {
        main_menu(app);
        widgets::end_popup();
    }
}

}  // namespace chrome
}  // namespace qw::ui

namespace qw::ui::chrome {

// The result has four places and the loop runs over the link records, so there may be at most four
// of those.
std::array<widgets::LinkButton, 4> community_link_buttons() {
    std::array<widgets::LinkButton, 4> buttons;
    const auto& links = link_records();
    for (std::size_t i = 0; i < links.size(); ++i)
        buttons[i] = {links[i].icon, links[i].label, links[i].command, i == 0, links[i].address};
    return buttons;
}

}  // namespace qw::ui::chrome
