/*
 * Draws a full-window chooser for opening files, saving one or picking a folder, called once a
 * frame on a FileDialogState that lasts between frames. enter() reads a folder into entries,
 * sort() orders them, and the drawing turns clicks, keys and typed text into changes of that
 * state. At the end of the frame a choice goes through open_selected() for a row or confirm_name()
 * for the name field, and both may enter a folder instead of finishing. The outcome stays Open
 * until a path is chosen or the dialog is cancelled.
 */
#include "quirewell/ui/file_dialog.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "widgets/byte_size.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxListed = 10000;  // a huge folder lists its first entries only
constexpr float kPlacesWidth = 170;

std::string lower(std::string s) {
    // A char above 0x7F may be negative, which std::tolower does not accept, hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "Report.PDF" is compared as "pdf", so the extensions in the options must be in lower case and
// without the dot. An empty list lets every file through.
bool wanted(const FileDialogOptions& options, const fs::path& path) {
    if (options.extensions.empty()) return true;
    std::string ext = lower(path.extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    return std::ranges::find(options.extensions, ext) != options.extensions.end();
}

// An unset or relative HOME gives the root, so the result is an absolute path either way.
std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    return "/";
}

bool is_folder(const std::string& path) {
    // With the error code, a path that is missing or cannot be examined counts as no folder
    // instead of throwing.
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// The folder asked for is returned unchecked, and the constructor falls back when it will not
// open. Recent folders are tested here, so one that has gone is passed over for the next.
std::string start_folder(const FileDialogOptions& options, const std::vector<std::string>& recent) {
    if (!options.folder.empty()) return options.folder;
    for (const std::string& f : recent)
        if (is_folder(f)) return f;
    return home_folder();
}

std::string modified_text(std::int64_t seconds) {
    // A time of zero or less gives an empty cell, as does one that cannot be converted.
    if (seconds <= 0) return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&t, &local)) return {};
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) ? std::string(text) : std::string();
}

// "PDF (*.pdf)": the options' filter as the chooser's list shows it.
std::string filter_label(const FileDialogOptions& options) {
    std::string out = options.filter_name.empty() ? std::string("Supported files") : options.filter_name;
    out += " (";
    for (std::size_t i = 0; i < options.extensions.size(); ++i) out += (i ? ", *." : "*.") + options.extensions[i];
    return out + ")";
}

// Asks for the key itself, so it also answers in the frame in which a text field gave up the
// keyboard on Enter.
bool enter_pressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
}

}  // namespace

FileDialogState::FileDialogState(FileDialogOptions o, std::vector<std::string> r) : options(std::move(o)), recent(std::move(r)) {
    name = options.file_name;
    const std::string start = start_folder(options, recent);
    enter(start);
    if (error && start != home_folder()) enter(home_folder());  // a document's folder that has gone
}

// Changes the shown folder only once the new one has been opened. On failure just error is set,
// and the old folder, entries and selection stay.
void FileDialogState::enter(const std::string& target) {
    std::error_code ec;
    // With skip_permission_denied, a folder that may not be read opens as an empty list, not as an
    // error.
    fs::directory_iterator it(target, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        error = "Couldn't open " + target + ": " + ec.message();
        return;
    }
    std::vector<Entry> listed;
    // The limit counts entries that pass the filter, not those read from the disk.
    for (; it != fs::directory_iterator() && listed.size() < kMaxListed; it.increment(ec)) {
        if (ec) break;
        const std::string entry_name = it->path().filename().string();
        if (entry_name.starts_with(".")) continue;
        std::error_code type_error;
        // An entry whose type cannot be read counts as a file.
        const bool folder_entry = it->is_directory(type_error);
        // Folders pass whatever the filter says, so that they can still be entered.
        if (!folder_entry && (options.mode == FileDialogOptions::Mode::Folder || (!all_files && !wanted(options, it->path()))))
            continue;
        Entry e{entry_name, folder_entry};
        struct stat st {};
        // An entry that stat() cannot follow, such as a dangling link, is listed all the same,
        // without its size and date being filled in.
        if (::stat(it->path().c_str(), &st) == 0) {
            if (!folder_entry) e.size = static_cast<std::uint64_t>(st.st_size);
            e.modified = static_cast<std::int64_t>(st.st_mtime);
        }
        listed.push_back(std::move(e));
    }
    // target may be folder itself, as when the filter changes; the new text is complete before it
    // is assigned.
    folder = fs::path(target).lexically_normal().string();
    // The slash has to go: parent_path() of "/home/a/" is "/home/a", so the button for the
    // enclosing folder would stay in place. The root keeps its slash.
    if (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
    entries = std::move(listed);
    // The old index means nothing in the new list. marked holds full paths and is left alone, so
    // files marked in one folder stay marked while another is shown.
    selected.reset();
    error.reset();
    sort();
}

void FileDialogState::sort() {
    const auto before = [this](const Entry& a, const Entry& b) {
        // Folders stay above the files in both directions.
        if (a.folder != b.folder) return a.folder;
        switch (sort_by) {
            case SortBy::Size:
                if (a.size != b.size) return descending ? a.size > b.size : a.size < b.size;
                break;
            case SortBy::Modified:
                if (a.modified != b.modified) return descending ? a.modified > b.modified : a.modified < b.modified;
                break;
            case SortBy::Name: return descending ? a.name > b.name : a.name < b.name;
        }
        // Equal sizes or dates, and folders against each other where these are equal, fall back to
        // names in rising order, even when descending.
        return a.name < b.name;
    };
    // selected is an index, so the row is remembered by its name and looked up again after the
    // sort.
    std::optional<std::string> kept;
    if (selected && *selected < entries.size()) kept = entries[*selected].name;
    std::ranges::stable_sort(entries, before);
    selected.reset();
    if (kept)
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == *kept) selected = i;
}

// Gives true only when a file was chosen. A folder is entered instead, and the dialog goes on.
bool FileDialogState::open_selected(std::string& chosen) {
    if (!selected || *selected >= entries.size()) return false;
    // A copy, because enter() replaces entries.
    const Entry entry = entries[*selected];
    const std::string path = (fs::path(folder) / entry.name).string();
    if (entry.folder) {
        enter(path);
        return false;
    }
    if (options.mode == FileDialogOptions::Mode::Folder) return false;
    name = entry.name;
    // With a.pdf and b.pdf marked, opening c.pdf adds it as the third mark, while chosen becomes
    // a.pdf, the first; the whole choice is in marked.
    if (options.several && std::ranges::find(marked, path) == marked.end()) marked.push_back(path);
    chosen = options.several ? marked.front() : path;
    return true;
}

// Gives true with chosen set, or false when there is nothing to take or the name led into a
// folder.
bool FileDialogState::confirm_name(std::string& chosen) {
    const bool folder_mode = options.mode == FileDialogOptions::Mode::Folder;
    const bool several = options.several && options.mode == FileDialogOptions::Mode::Open;
    if (folder_mode) {
        const bool folder_row = selected && *selected < entries.size() && entries[*selected].folder;
        // A selected folder row is taken without being entered; with none selected, the folder on
        // show is the choice.
        chosen = folder_row ? (fs::path(folder) / entries[*selected].name).string() : folder;
        return true;
    }
    if (name.empty()) {
        if (!several || marked.empty()) return false;
        chosen = marked.front();
        return true;
    }
    // A typed folder (relative to the one shown, or from the root) is entered, as the choosers do.
    const fs::path typed = name.starts_with('/') ? fs::path(name) : fs::path(folder) / name;
    if (is_folder(typed.string())) {
        enter(typed.string());
        // When the folder will not open, the typed text stays in the field beside the error.
        if (!error) name.clear();
        return false;
    }
    // In "/home/a" the name "../b.pdf" becomes "/home/b.pdf".
    const std::string path = typed.lexically_normal().string();
    // The name is added only when nothing is marked; otherwise the marks are the choice.
    if (several && marked.empty()) marked.push_back(path);
    chosen = several ? marked.front() : path;
    return true;
}

std::string folder_of_choice(const FileDialogOptions& options, const std::string& chosen) {
    if (options.mode == FileDialogOptions::Mode::Folder) return chosen;
    return fs::path(chosen).parent_path().string();
}

// Call it every frame with the same state until it returns something other than Open. chosen is
// written only when the result is Chosen.
FileDialogOutcome draw_file_dialog(FileDialogState& state, std::string& chosen) {
    const ImGuiIO& io = ImGui::GetIO();
    const theme::Palette p = theme::palette();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    FileDialogOutcome outcome = FileDialogOutcome::Open;
    const std::string title = state.options.title + "##file-dialog";
    widgets::begin_window(title.c_str(), nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    widgets::label(state.options.title);
    // At the root, parent_path() is the root again, so the button just reads it anew.
    if (widgets::icon_button("chevron-up", false, "Enclosing folder", 26).clicked)
        state.enter(std::filesystem::path(state.folder).parent_path().string());
    ImGui::SameLine();
    widgets::label(state.folder);
    if (state.error) widgets::label(*state.error);

    const float footer = 80;
    const float list_height = ImGui::GetContentRegionAvail().y - footer;
    // Keeps the clicked place until the table has been drawn from the present entries.
    std::optional<std::string> go_to;

    // Places: the home folder and the folders of earlier choices.
    ImGui::BeginChild("places", {kPlacesWidth, list_height}, true);
    widgets::label("Places");
    const std::string home = home_folder();
    if (widgets::row("Home##place", state.folder == home)) go_to = home;
    for (std::size_t i = 0; i < state.recent.size(); ++i) {
        const std::string& f = state.recent[i];
        const std::string shown = std::filesystem::path(f).filename().string();
        // The root has no file name, so its whole path is shown. The index after ## is not
        // displayed and keeps "/a/Docs" and "/b/Docs" apart as "Docs##recent0" and
        // "Docs##recent1".
        const std::string label = (shown.empty() ? f : shown) + "##recent" + std::to_string(i);
        if (widgets::row(label.c_str(), state.folder == f)) go_to = f;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.c_str());
    }
    ImGui::EndChild();
    ImGui::SameLine();

    const bool several = state.options.several && state.options.mode == FileDialogOptions::Mode::Open;
    // Acted on after the window is finished, since opening a folder replaces the entries the rows
    // are drawn from.
    bool open_now = false;
    // The selected row stands out in the theme's selection colour, as in the desktop's choosers.
    ImGui::PushStyleColor(ImGuiCol_Header, theme::to_imgui(p.selection));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, theme::to_imgui(p.hover));
    const int table_flags = ImGuiTableFlags_Sortable | ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersOuter |
                            ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable;
    if (ImGui::BeginTable("entries", 3, table_flags, {0, list_height})) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_DefaultSort);
        ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed, 90);
        ImGui::TableSetupColumn("Modified", ImGuiTableColumnFlags_WidthFixed, 140);
        ImGui::TableHeadersRow();
        // ImGui raises SpecsDirty at first and whenever the sorting changes. Unless it is cleared
        // below, the list would be sorted again in each frame.
        if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs && specs->SpecsDirty) {
            if (specs->SpecsCount > 0) {
                const ImGuiTableColumnSortSpecs& s = specs->Specs[0];
                // The column numbers follow the order of the TableSetupColumn() calls above: 0 is
                // the name, 1 the size, 2 the date.
                state.sort_by = s.ColumnIndex == 1   ? FileDialogState::SortBy::Size
                                : s.ColumnIndex == 2 ? FileDialogState::SortBy::Modified
                                                     : FileDialogState::SortBy::Name;
                state.descending = s.SortDirection == ImGuiSortDirection_Descending;
                state.sort();
            }
            specs->SpecsDirty = false;
        }
        // Builds only the rows in view, which keeps a list of thousands cheap to draw; it relies
        // on rows of equal height.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(state.entries.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const auto index = static_cast<std::size_t>(i);
                const auto& entry = state.entries[index];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                const std::string row_label = (entry.folder ? entry.name + "/" : entry.name) + "##" + std::to_string(i);
                const std::string path = (std::filesystem::path(state.folder) / entry.name).string();
                // Found before the click is handled; the iterator is good until marked changes
                // below.
                const auto mark = std::ranges::find(state.marked, path);
                // When several files can be chosen, a file row lights up by its mark, while a
                // folder row still follows the selection.
                const bool shown_selected = several && !entry.folder ? mark != state.marked.end() : state.selected == index;
                const bool clicked = widgets::row(row_label.c_str(), shown_selected,
                                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick);
                const bool twice = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
                if (clicked || twice) {
                    state.selected = index;
                    if (!entry.folder) {
                        state.name = entry.name;
                        // The first click of a double click has already switched the mark, so the
                        // second leaves it. If the first one removed it, open_selected() puts it
                        // back.
                        if (several && !twice) {
                            if (mark != state.marked.end())
                                state.marked.erase(mark);
                            else
                                state.marked.push_back(path);
                        }
                    }
                    if (twice) open_now = true;
                }
                ImGui::TableNextColumn();
                if (!entry.folder) ImGui::TextUnformatted(byte_size_text(entry.size).c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(modified_text(entry.modified).c_str());
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleColor(2);
    if (go_to) state.enter(*go_to);

    // Arrow keys move the selection while no field has the keyboard.
    if (!ImGui::IsAnyItemActive() && !state.entries.empty()) {
        // Cannot wrap, as the list is not empty here. Without a selection either key picks row 0;
        // otherwise the index stops at 0 and at last.
        const std::size_t last = state.entries.size() - 1;
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow)))
            state.selected = state.selected ? std::min(*state.selected + 1, last) : 0;
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow)))
            state.selected = state.selected && *state.selected > 0 ? *state.selected - 1 : 0;
    }

    const bool folder_mode = state.options.mode == FileDialogOptions::Mode::Folder;
    bool name_entered = false;
    if (!folder_mode) {
        // A frame and a hint keep the empty field visible.
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
        ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
        ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::to_imgui(p.field));
        // The caption stands right of the field: the filter list keeps its 240 points beside both.
        const float caption = ImGui::CalcTextSize("Name").x + ImGui::GetStyle().ItemInnerSpacing.x;
        // 260 is the filter list's 240 and 20 to spare. With 900 available and a caption of 40 the
        // field gets 600; with 400 it would get 100, so the minimum of 200 holds.
        ImGui::SetNextItemWidth(std::max(200.0f, ImGui::GetContentRegionAvail().x - 260 - caption));
        // Typing while no field has the keys starts a new name in the field, without a click.
        ImGuiIO& io = ImGui::GetIO();
        if (!ImGui::IsAnyItemActive() && !io.InputQueueCharacters.empty() && !io.KeyCtrl && !io.KeyAlt) {
            std::string typed;
            for (ImWchar c : io.InputQueueCharacters) {
                // Control characters such as Tab and Enter are no part of a name.
                if (c < 0x20 || c == 0x7F) continue;
                // Room for the four bytes of the longest UTF-8 character and the closing zero.
                char utf8[5] = {};
                ImTextCharToUtf8(utf8, c);
                typed += utf8;
            }
            if (!typed.empty()) {
                state.name = std::move(typed);
                state.name_caret_to_end = true;
                // These characters are in the name already; left in the queue, the field could
                // insert them a second time.
                io.InputQueueCharacters.resize(0);
                // Gives the keyboard to the next item, so it must stay ahead of the text field.
                ImGui::SetKeyboardFocusHere();
            }
        }
        widgets::text_field("Name", state.name, "File name");
        // Gaining the keyboard this way can select the whole text, and the next key would then
        // replace what was typed. The flag waits until the field is active, which may be a later
        // frame.
        if (state.name_caret_to_end && ImGui::IsItemActive()) {
            if (ImGuiInputTextState* field = ImGui::GetInputTextState(ImGui::GetItemID())) {
                field->Stb.cursor = field->Stb.select_start = field->Stb.select_end = field->CurLenW;
                state.name_caret_to_end = false;
            }
        }
        // Enter in the same frame as the loss of the keyboard means the name was confirmed;
        // leaving the field by a click does not count.
        name_entered = ImGui::IsItemDeactivated() && enter_pressed();
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar();
        if (!state.options.extensions.empty()) {
            ImGui::SameLine();
            ImGui::SetNextItemWidth(240);
            const std::string current = state.all_files ? std::string("All files") : filter_label(state.options);
            // A long list of types is shortened to the box, whole in its tooltip.
            const ImGuiStyle& style = ImGui::GetStyle();
            // The arrow button, as wide as the frame is high, and the padding on both sides come
            // off the 240: a height of 24 and a padding of 8 leave 200.
            const std::string shown = widgets::fit_text(current, 240 - ImGui::GetFrameHeight() - 2 * style.FramePadding.x);
            const bool open = widgets::begin_combo("##filter", shown.c_str());
            if (shown != current && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", current.c_str());
            if (open) {
                const std::string types = filter_label(state.options);
                bool all = state.all_files;
                if (widgets::row(types.c_str(), !all)) all = false;
                if (widgets::row("All files", all)) all = true;
                widgets::end_combo();
                if (all != state.all_files) {
                    state.all_files = all;
                    // The filter is applied while a folder is read, so the entries have to be read
                    // again.
                    state.enter(state.folder);
                }
            }
        }
    }
    // A folder chosen for one file: the file's name shows.
    if (folder_mode && !state.options.file_name.empty()) widgets::label(fmt::format("Saves {}", state.options.file_name));
    const char* confirm = state.options.mode == FileDialogOptions::Mode::Save ? "Save"
                          : folder_mode                                       ? "Choose"
                                                                              : "Open";
    if (widgets::dialog_button("Cancel", false).clicked || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        outcome = FileDialogOutcome::Cancelled;
    ImGui::SameLine();
    // In folder mode there is always something to take, the folder on show. Otherwise
    // confirm_name() needs a name or, for several files, a mark.
    const bool ready = folder_mode || !state.name.empty() || (several && !state.marked.empty());
    ImGui::BeginDisabled(!ready);
    const bool confirmed = widgets::dialog_button(confirm, true).clicked && ready;
    ImGui::EndDisabled();
    widgets::end_window();

    // Cancelling wins over a row or a name taken in the same frame.
    if (outcome == FileDialogOutcome::Cancelled) return outcome;
    // Enter opens the selected row, or takes the name when the name field had it.
    const bool enter_on_list = !name_entered && !ImGui::IsAnyItemActive() && enter_pressed();
    const bool selected_file = state.selected && *state.selected < state.entries.size() && !state.entries[*state.selected].folder;
    // A file row takes Enter only while the name field still holds its name. After a click on
    // a.pdf and then typing b.pdf, Enter goes to confirm_name() and takes b.pdf.
    if (open_now || (enter_on_list && state.selected && (!selected_file || state.name == state.entries[*state.selected].name))) {
        if (state.open_selected(chosen)) outcome = FileDialogOutcome::Chosen;
    } else if (confirmed || name_entered || enter_on_list) {
        // A typed folder gives false here, so the dialog stays open and shows that folder in the
        // next frame.
        if (state.confirm_name(chosen)) outcome = FileDialogOutcome::Chosen;
    }
    return outcome;
}

}  // namespace qw::ui
