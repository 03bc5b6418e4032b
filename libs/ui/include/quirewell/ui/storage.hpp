// The program's persistent key-value storage: one JSON object of strings in the user's data folder.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qw::ui {

class Storage {
public:
    // Storage kept in `path`; what the file holds is read now (an unreadable file reads as empty).
    static Storage open(std::string path);
    // Storage that is never written, for tests and when no folder can be found.
    static Storage in_memory() { return Storage({}); }

    std::optional<std::string> get_string(std::string_view key) const;
    void set_string(std::string_view key, std::string value);

    // Writes every key to the file as a private file; the system's words on failure.
    std::expected<void, std::string> flush() const;

    const std::string& path() const { return path_; }
    const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

private:
    explicit Storage(std::string path) : path_(std::move(path)) {}
    std::string path_;
    std::map<std::string, std::string, std::less<>> entries_;
};

// The program's storage folder: "quirewell" in XDG_DATA_HOME when that is absolute, else in
// ~/.local/share. Nothing when neither can be found.
std::optional<std::string> storage_folder();

// Makes `folder` (and its missing parents) and narrows it to 0700. The system's words on failure.
std::expected<void, std::string> prepare_private_folder(const std::string& folder);

}  // namespace qw::ui
