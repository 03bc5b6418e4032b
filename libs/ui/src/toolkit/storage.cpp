/*
 * Holds string pairs in memory and carries them to and from a file with one JSON object. open()
 * reads the file whole, set_string() changes memory only, and nothing reaches the disk until
 * flush() writes every entry. The two folder functions work on paths alone: one picks the folder
 * from the environment, the other creates it and narrows its mode.
 */
#include "quirewell/ui/storage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quirewell/cos/file_writer.hpp"

namespace qw::ui {

namespace {
constexpr std::size_t kMaxStorageBytes = 64u << 20;  // a larger file is not ours to read
}

Storage Storage::open(std::string path) {
    Storage storage(std::move(path));
    std::ifstream in(storage.path_, std::ios::binary);
    // An unreadable file, like an oversized or malformed one below, gives an empty storage that
    // still knows its path.
    if (!in) return storage;
    std::string text;
    char buffer[65536];
    // The last, short read fails yet leaves bytes to take: 70000 bytes arrive as 65536 and then
    // 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxStorageBytes) return storage;
    }
    // With exceptions off, bad or empty text gives a discarded value, which the object test also
    // rejects.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) return storage;
    for (const auto& [key, value] : parsed.items())
        if (value.is_string()) storage.entries_[key] = value.get<std::string>();
    return storage;
}

std::optional<std::string> Storage::get_string(std::string_view key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void Storage::set_string(std::string_view key, std::string value) { entries_[std::string(key)] = std::move(value); }

std::expected<void, std::string> Storage::flush() const {
    // Without a path the entries live in memory only, and flushing counts as success.
    if (path_.empty()) return {};
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : entries_) object[key] = value;
    // Invalid UTF-8 is written as replacement characters instead of throwing, so such bytes do not
    // read back the same.
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    cos::FileWriteOptions options;
    options.private_file = true;
    auto written = cos::write_file(path_, {cos::ByteView(data, text.size())}, options);
    if (!written) return std::unexpected(cos::to_string(written.error()));
    return {};
}

std::optional<std::string> storage_folder() {
    std::string base;
    // A relative or empty XDG_DATA_HOME is passed over for HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        base = std::string(home) + "/.local/share";
    } else {
        return std::nullopt;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/quirewell";
}

std::expected<void, std::string> prepare_private_folder(const std::string& folder) {
    // Parents as any program makes them; the folder itself private, as it holds keys' paths.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
        // The search starts past the leading slash, so /a/b/c makes /a, then /a/b.
        const std::string parent = folder.substr(0, at);
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
            return std::unexpected(parent + ": " + std::strerror(errno));
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(folder + ": " + std::strerror(errno));
    struct stat st{};
    // lstat does not follow links, so a symbolic link in the folder's place is refused below.
    if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(folder + ": not a folder");
    // mkdir leaves the mode of an existing folder alone, so one of ours at 0755 is brought to 0700
    // here.
    if ((st.st_mode & 07777) != 0700 && st.st_uid == ::geteuid() && ::chmod(folder.c_str(), 0700) != 0)
        return std::unexpected(folder + ": " + std::strerror(errno));
    return {};
}

}  // namespace qw::ui
