#include "quirewell/ui/file_dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "widgets/widgets.hpp"

namespace qw::ui {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxListed = 10000;  // a huge folder lists its first entries only

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool wanted(const FileDialogOptions& options, const fs::path& path) {
    if (options.extensions.empty()) return true;
    std::string ext = lower(path.extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    return std::ranges::find(options.extensions, ext) != options.extensions.end();
}

std::string start_folder(const FileDialogOptions& options) {
    if (!options.folder.empty()) return options.folder;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    return "/";
}

}  // namespace

FileDialogState::FileDialogState(FileDialogOptions o) : options(std::move(o)) {
    name = options.file_name;
    enter(start_folder(options));
}

void FileDialogState::enter(const std::string& target) {
    std::error_code ec;
    fs::directory_iterator it(target, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        error = "Couldn't open " + target + ": " + ec.message();
        return;
    }
    std::vector<Entry> listed;
    for (; it != fs::directory_iterator() && listed.size() < kMaxListed; it.increment(ec)) {
        if (ec) break;
        const std::string entry_name = it->path().filename().string();
        if (entry_name.starts_with(".")) continue;
        std::error_code type_error;
        const bool is_folder = it->is_directory(type_error);
        if (!is_folder && (options.mode == FileDialogOptions::Mode::Folder || !wanted(options, it->path()))) continue;
        listed.push_back({entry_name, is_folder});
    }
    std::ranges::sort(listed, [](const Entry& a, const Entry& b) {
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });
    folder = fs::path(target).lexically_normal().string();
    entries = std::move(listed);
    error.reset();
}

FileDialogOutcome draw_file_dialog(FileDialogState& state, std::string& chosen) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    FileDialogOutcome outcome = FileDialogOutcome::Open;
    const std::string title = state.options.title + "##file-dialog";
    widgets::begin_window(title.c_str(), nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    widgets::label(state.options.title);
    if (widgets::icon_button("chevron-up", false, "Enclosing folder", 26).clicked)
        state.enter(std::filesystem::path(state.folder).parent_path().string());
    ImGui::SameLine();
    widgets::label(state.folder);
    if (state.error) widgets::label(*state.error);

    const float footer = 80;
    ImGui::BeginChild("entries", {0, ImGui::GetContentRegionAvail().y - footer}, true);
    std::optional<std::string> open_folder;
    const bool several = state.options.several && state.options.mode == FileDialogOptions::Mode::Open;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(state.entries.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto& entry = state.entries[static_cast<std::size_t>(i)];
            const std::string row_label = (entry.folder ? entry.name + "/" : entry.name) + "##" + std::to_string(i);
            const std::string path = (std::filesystem::path(state.folder) / entry.name).string();
            const auto mark = std::ranges::find(state.marked, path);
            const bool selected = several ? mark != state.marked.end() : entry.name == state.name;
            if (widgets::row(row_label.c_str(), !entry.folder && selected)) {
                if (entry.folder) {
                    open_folder = path;
                } else {
                    state.name = entry.name;
                    if (several && mark != state.marked.end())
                        state.marked.erase(mark);
                    else if (several)
                        state.marked.push_back(path);
                }
            }
        }
    }
    ImGui::EndChild();
    if (open_folder) state.enter(*open_folder);

    if (state.options.mode != FileDialogOptions::Mode::Folder) widgets::text_field("Name", state.name);
    const bool folder_mode = state.options.mode == FileDialogOptions::Mode::Folder;
    // A folder chosen for one file: the file's name shows.
    if (folder_mode && !state.options.file_name.empty()) widgets::label(fmt::format("Saves {}", state.options.file_name));
    const char* confirm = state.options.mode == FileDialogOptions::Mode::Save ? "Save"
                          : folder_mode                                       ? "Choose"
                                                                              : "Open";
    if (widgets::dialog_button("Cancel", false).clicked || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        outcome = FileDialogOutcome::Cancelled;
    ImGui::SameLine();
    const bool ready = folder_mode || !state.name.empty() || (several && !state.marked.empty());
    ImGui::BeginDisabled(!ready);
    if (widgets::dialog_button(confirm, true).clicked && ready) {
        if (several && state.marked.empty())
            state.marked.push_back((std::filesystem::path(state.folder) / state.name).string());
        chosen = folder_mode ? state.folder
                 : several   ? state.marked.front()
                             : (std::filesystem::path(state.folder) / state.name).string();
        outcome = FileDialogOutcome::Chosen;
    }
    ImGui::EndDisabled();
    widgets::end_window();
    return outcome;
}

}  // namespace qw::ui
