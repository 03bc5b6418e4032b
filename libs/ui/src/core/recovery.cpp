// The recovery folder's files: where they live, the metadata format, listing, reading, writing.
#include "core/recovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/ui/storage.hpp"

namespace qw::ui::recovery {

namespace {

// Each saved document is a pair of files sharing one key, and only the record (the .json) makes
// the pair count as an entry. write_entry puts the record down last and remove_entry deletes it
// first. scan reads the records back through parse_meta, lists those whose copy exists and unlinks
// leftovers, asking key_process whether another running process still owns them. No state is kept
// between calls, so each one works from the folder's contents at that moment.
std::optional<std::string> variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// Bytes from 0x80 up pass through unchanged, so the text must already be valid UTF-8; format_meta
// sees to that before calling.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Without the cast, a platform with signed char would see every byte of a
                // multi-byte character as negative and escape it as a control character.
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[static_cast<unsigned char>(c) >> 4];
                    out += kHex[static_cast<unsigned char>(c) & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// A key names a file of the folder: no slash, no NUL.
bool plain_key(std::string_view key) { return key.find('/') == std::string_view::npos && key.find('\0') == std::string_view::npos; }

// The key is not checked here. Callers pass one that went through plain_key, or the stem of a name
// read from the folder itself. The extension brings its own dot: folder "/r", key "5-7-1" and
// ".pdf" give "/r/5-7-1.pdf".
std::string entry_path(const std::string& folder, std::string_view key, std::string_view extension) {
    std::string out = folder;
    out += '/';
    out += key;
    out += extension;
    return out;
}

// stat follows links, and any failure of it counts as "no such file", not only a missing one.
bool regular_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A regular file's contents (a link counts as what it points to), at most `limit` bytes; a longer
// file, a FIFO or a device is refused without waiting on it.
std::expected<std::vector<std::uint8_t>, int> read_regular(const std::string& path, std::size_t limit) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once. The type is then checked
    // on the open descriptor, so the file examined is the file read even if the name is replaced
    // in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(errno);
    std::vector<std::uint8_t> out;
    struct stat st{};
    // Kept apart from errno because the close below may overwrite it.
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (static_cast<std::uint64_t>(st.st_size) > limit) {
        error = EFBIG;
    } else {
        // The size seen by fstat is the most that is read. A file that grows meanwhile is cut
        // there; one that shrinks ends the loop with n == 0, and the second resize drops the
        // unread tail.
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    if (error) return std::unexpected(error);
    return out;
}

// Another instance that is still running owns the entry: its copy may be ahead of its metadata.
// A live pid is no proof, though: after a reboot or a quick restart another program may have it.
bool owned_elsewhere(std::string_view key) {
    const auto pid = key_process(key);
    // Keys of another form and this process's own count as not owned. Zero must not reach kill,
    // where it addresses a whole process group.
    if (!pid || *pid <= 0 || *pid == static_cast<long>(::getpid())) return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // belongs to another user.
    return ::kill(static_cast<pid_t>(*pid), 0) == 0 || errno == EPERM;
}

}  // namespace

double autosave_interval() {
    const auto text = variable(kAutosaveSwitch);
    if (!text) return kAutosaveInterval;
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // The whole text must be a number, so "90s" falls back to the default. The range test is
    // negated as a whole so that "nan", which from_chars accepts, fails it too.
    if (ec != std::errc() || end != text->data() + text->size() || !(seconds >= 1 && seconds <= 3600))
        return kAutosaveInterval;
    return seconds;
}

std::optional<std::string> folder() {
    std::string base;
    if (auto data = variable("XDG_DATA_HOME"))
        base = *data;
    else if (auto home = variable("HOME"))
        base = *home + (home->ends_with('/') ? "" : "/") + ".local/share";
    else
        return std::nullopt;
    if (!base.ends_with('/')) base += '/';
    return base + "quirewell/recovery";
}

std::string format_meta(const RecoveryMeta& record) {
    std::string out = "{\n  \"key\": ";
    append_json_string(out, cos::utf8_lossy(record.key));
    out += ",\n  \"name\": ";
    append_json_string(out, cos::utf8_lossy(record.name));
    out += ",\n  \"path\": ";
    // A path with replaced bytes would name a different file, so it is written only when the
    // conversion changes nothing.
    if (record.path && cos::utf8_lossy(*record.path) == *record.path)
        append_json_string(out, *record.path);
    else
        out += "null";
    out += ",\n  \"saved_at\": ";
    out += std::to_string(record.saved_at);
    out += ",\n  \"encrypted\": ";
    out += record.encrypted ? "true" : "false";
    out += "\n}";
    return out;
}

std::optional<RecoveryMeta> parse_meta(std::string_view text) {
    std::set<std::string> seen;
    bool repeated = false;
    // The parser would silently keep one value of a repeated member, so repeats have to be noticed
    // while parsing. Depth 1 is the outer object; names inside nested values are not compared.
    const auto note_member = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed.is_string() &&
            !seen.insert(parsed.get<std::string>()).second)
            repeated = true;
        // Returning false would drop the member from the result.
        return true;
    };
    // The final false turns exceptions off: bad text gives a discarded value, tested on the next
    // line.
    const nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), note_member, false);
    if (repeated || value.is_discarded() || !value.is_object()) return std::nullopt;

    const auto key = value.find("key"), name = value.find("name"), path = value.find("path");
    const auto saved_at = value.find("saved_at"), encrypted = value.find("encrypted");
    // is_number_unsigned refuses negative and fractional times, so the conversion to uint64 below
    // cannot change the value. Members with other names are ignored.
    if (key == value.end() || !key->is_string() || name == value.end() || !name->is_string() ||
        saved_at == value.end() || !saved_at->is_number_unsigned() || encrypted == value.end() ||
        !encrypted->is_boolean())
        return std::nullopt;
    RecoveryMeta out;
    out.key = key->get<std::string>();
    // scan builds a path from this key, so a key that could lead out of the folder makes the
    // record invalid.
    if (!plain_key(out.key)) return std::nullopt;
    out.name = name->get<std::string>();
    // A missing path and a null one both mean "no path"; any other type that is not a string
    // refuses the record.
    if (path != value.end()) {
        if (path->is_string())
            out.path = path->get<std::string>();
        else if (!path->is_null())
            return std::nullopt;
    }
    out.saved_at = saved_at->get<std::uint64_t>();
    out.encrypted = encrypted->get<bool>();
    return out;
}

// Splits at the first two hyphens, and the last part takes the rest: "1700000000-4242-3" gives
// 4242, while "1-2-3-4" gives none because "3-4" is not a number.
std::optional<long> key_process(std::string_view key) {
    const auto number = [](std::string_view part) -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        // The largest 64-bit value has 20 digits. Overflow within that length is reported through
        // ec, and a sign is refused because the type is unsigned.
        if (part.empty() || part.size() > 20) return std::nullopt;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        return v;
    };
    const auto first = key.find('-');
    const auto second = first == std::string_view::npos ? first : key.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto pid = number(key.substr(first + 1, second - first - 1));
    if (!number(key.substr(0, first)) || !pid || !number(key.substr(second + 1))) return std::nullopt;
    // Keeps the later cast to pid_t in owned_elsewhere from turning the number into another
    // process's id.
    if (*pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
    return static_cast<long>(*pid);
}

std::vector<RecoveryMeta> scan(const std::string& folder) {
    std::vector<RecoveryMeta> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const auto dot = name.rfind('.');
        // A name such as ".json" has its only dot in front and so no key; it is passed over, not
        // deleted.
        if (name == "." || name == ".." || dot == std::string::npos || dot == 0) continue;
        const std::string stem = name.substr(0, dot), extension = name.substr(dot + 1);
        if (extension != "pdf" && extension != "json") continue;
        // A complete entry is listed whoever wrote it (the pid may be reused after a crash or a
        // restart); only the half-written files of a running owner are left where they are.
        const bool live_owner = owned_elsewhere(stem);
        const std::string path = folder + "/" + name;
        if (extension == "pdf") {
            // A copy is never listed by itself, since its record's own turn in the loop does that.
            // Here it is only removed when no record stands beside it.
            if (!live_owner && !regular_file(entry_path(folder, stem, ".json"))) ::unlink(path.c_str());
            continue;
        }
        std::optional<RecoveryMeta> record;
        if (auto text = read_regular(path, kMaxMetaBytes))
            record = parse_meta(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        // The copy is looked up by the key inside the record, which may differ from the file's
        // name. That is why the deletion below asks for a running owner under both.
        if (record && regular_file(entry_path(folder, record->key, ".pdf")))
            found.push_back(std::move(*record));
        else if (!live_owner && !(record && owned_elsewhere(record->key)))
            ::unlink(path.c_str());
    }
    ::closedir(dir);
    // Entries saved in the same second keep the order in which the folder gave them.
    std::stable_sort(found.begin(), found.end(),
                     [](const RecoveryMeta& a, const RecoveryMeta& b) { return a.saved_at > b.saved_at; });
    return found;
}

std::expected<std::vector<std::uint8_t>, std::string> read_copy(const std::string& folder, std::string_view key) {
    if (!plain_key(key)) return std::unexpected(std::string(std::strerror(EINVAL)));
    // No size limit applies to a copy; read_regular still refuses anything but a regular file.
    auto bytes = read_regular(entry_path(folder, key, ".pdf"), std::numeric_limits<std::size_t>::max());
    if (!bytes) return std::unexpected(std::string(std::strerror(bytes.error())));
    return std::move(*bytes);
}

std::expected<void, std::string> write_entry(const std::string& folder, const RecoveryMeta& record,
                                             std::span<const std::uint8_t> copy) {
    if (!plain_key(record.key)) return std::unexpected(std::string(std::strerror(EINVAL)));
    if (auto made = prepare_private_folder(folder); !made) return std::unexpected(made.error());
    const cos::FileWriteOptions private_file{.private_file = true};
    // Copy before record: if a new entry's write stops in between, there is no record to list, and
    // a later scan removes the lone copy once its owner is gone.
    if (auto written = cos::write_file(entry_path(folder, record.key, ".pdf"), {copy}, private_file); !written)
        return std::unexpected(cos::to_string(written.error()));
    const std::string meta = format_meta(record);
    // Only a view of `meta`, which therefore has to live until the write is done.
    const cos::ByteView meta_bytes(reinterpret_cast<const std::uint8_t*>(meta.data()), meta.size());
    if (auto written = cos::write_file(entry_path(folder, record.key, ".json"), {meta_bytes}, private_file); !written)
        return std::unexpected(cos::to_string(written.error()));
    return {};
}

void remove_entry(const std::string& folder, std::string_view key) {
    // A key that could point outside the folder is ignored without a message, so nothing is
    // unlinked for it.
    if (!plain_key(key)) return;
    ::unlink(entry_path(folder, key, ".json").c_str());
    ::unlink(entry_path(folder, key, ".pdf").c_str());
}

}  // namespace qw::ui::recovery
