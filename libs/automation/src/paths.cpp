/*
 * Resolves the paths given to tools, keeps them inside an optional root folder, and reads and
 * writes the files they name. A path is first resolved and compared with the root by resolve_path;
 * the later open or write is then made relative to the opened root folder, so the limit holds at
 * that moment too. Without a root, paths are used as given. Low-level failures are carried as
 * error codes and become tool errors at the edge.
 */
#include "quirewell/automation/paths.hpp"

#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation {

namespace fs = std::filesystem;

namespace {

ToolError system_failure(std::string_view text, std::error_code error) {
    return ToolError::failed(fmt::format("{}: {}", text, os_error_text(error)));
}

std::error_code errno_code(int e) { return {e, std::system_category()}; }

// The components of a slash-separated text, without empty and "." ones.
void append_components(std::string_view text, std::vector<std::string>& out) {
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view part = text.substr(0, slash);
        // Dropping empty parts makes "a//b/./c" the same as "a/b/c". A ".." is kept, because its
        // meaning depends on links that are not resolved yet.
        if (!part.empty() && part != ".") out.emplace_back(part);
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
}

fs::path join(const fs::path& base, const std::vector<std::string>& components) {
    fs::path out = base;
    for (const std::string& c : components) out /= c;
    return out;
}

std::optional<std::string> read_link(const fs::path& path, std::error_code& error) {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        error = errno_code(errno);
        return std::nullopt;
    }
    // readlink cuts a long target without an error, so a completely filled buffer may hold only
    // part of it and is refused.
    if (static_cast<std::size_t>(n) >= buffer.size()) {
        error = errno_code(ENAMETOOLONG);
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// The write target: the deepest existing path resolved, the missing components appended.
Result<fs::path> resolve_for_writing(fs::path base, std::vector<std::string> components, std::string_view text) {
    // Names that do not exist yet, collected from the end of the path backwards. For "a/new/x.pdf"
    // with only "a" present this holds "x.pdf", then "new".
    std::vector<std::string> missing;  // deepest first
    int links = 0;
    fs::path current;
    for (;;) {
        current = join(base, components);
        struct stat st{};
        if (::stat(current.c_str(), &st) == 0) break;
        if (!components.empty() && ::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // A dangling link: the write would create the file it names, so resolve that instead.
            if (++links > kMaxPathLinks) return std::unexpected(system_failure(text, errno_code(ELOOP)));
            std::error_code error;
            const auto target = read_link(current, error);
            if (!target) return std::unexpected(system_failure(text, error));
            // The link's own name is replaced by its target, so a relative target is read from the
            // link's folder: "a/link" pointing to "b/c" becomes "a/b/c". An absolute target starts
            // over from "/". Names already in `missing` still follow.
            components.pop_back();
            if (target->starts_with('/')) {
                base = "/";
                components.clear();
            }
            append_components(*target, components);
            continue;
        }
        if (components.empty()) return std::unexpected(ToolError::failed(fmt::format("{}: invalid path", text)));
        // Reached only when the path up to the ".." does not exist, as in "new/../x". There is no
        // folder to step out of, and canonical could not resolve it. A ".." in an existing path is
        // resolved by canonical below.
        if (components.back() == "..")
            return std::unexpected(ToolError::failed(fmt::format("{}: '..' is not allowed here", text)));
        missing.push_back(std::move(components.back()));
        components.pop_back();
    }
    std::error_code error;
    fs::path resolved = fs::canonical(current, error);
    if (error) return std::unexpected(system_failure(text, error));
    // Walks backwards to restore the original order, since the deepest name was stored first.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) resolved /= *it;
    return resolved;
}

}  // namespace

// Compares whole components, so "/data/x" is inside "/data" but "/database" is not, and a root is
// inside itself. No links or ".." are resolved here; callers must pass a resolved path.
bool is_inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (const fs::path& part : root) {
        if (part.empty()) continue;  // a trailing separator
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    return true;
}

// Gives the path a tool may use, or an error. Relative text starts at the root. The result is
// canonical, so `root` must be canonical as well: a root reached through a link would not match
// its own files.
Result<fs::path> resolve_path(const std::optional<fs::path>& root, std::string_view text, bool for_writing) {
    // The system would read only up to the NUL and so name another file.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(system_failure(text, errno_code(EINVAL)));
    if (!root) return fs::path(text);

    const bool absolute = text.starts_with('/');
    std::vector<std::string> components;
    append_components(text, components);
    const fs::path base = absolute ? fs::path("/") : *root;

    fs::path resolved;
    if (for_writing) {
        // A target to be written may not exist yet, which canonical would refuse; reading takes
        // the other branch and so requires an existing file.
        auto written = resolve_for_writing(base, std::move(components), text);
        if (!written) return written;
        resolved = std::move(*written);
    } else {
        std::error_code error;
        resolved = fs::canonical(absolute ? fs::path(text) : *root / fs::path(text), error);
        if (error) return std::unexpected(system_failure(text, error));
    }
    // Checked only after links and ".." are resolved, because either can lead out of the root from
    // a path that looks inside it.
    if (!is_inside(resolved, *root))
        return std::unexpected(ToolError::failed(
            fmt::format("{} is outside the allowed directory {}", text, path_text(*root))));
    return resolved;
}

// Creates the folders above a file that is about to be written; existing ones are no error. A path
// such as "dir/" has an empty file name and is refused before anything is created.
Result<void> make_parent_folders(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(ToolError::failed(fmt::format("{}: not a file path", path_text(path))));
    if (path.native().find('\0') != std::string::npos) return std::unexpected(ToolError::io(path, errno_code(EINVAL)));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);  // 0777 less the process mask
    if (error) return std::unexpected(ToolError::io(folder, error));
    return {};
}

// Words a write error by its kind: only a System error carries an errno value worth converting,
// and an Outside error can name the allowed directory only when there is a root.
ToolError write_failure(const std::optional<fs::path>& root, const fs::path& path, const cos::FileError& error) {
    if (error.kind == cos::FileError::Kind::Outside && root)
        return ToolError::failed(
            fmt::format("{} is outside the allowed directory {}", path_text(path), path_text(*root)));
    if (error.kind != cos::FileError::Kind::System)
        return ToolError::failed(fmt::format("{}: {}", path_text(path), cos::to_string(error)));
    return ToolError::io(path, errno_code(error.code));
}

Result<WriteTarget> write_target(const std::optional<fs::path>& root, const fs::path& path) {
    WriteTarget target;
    // Without a root the folders are made here at once. With one, their creation is left to the
    // write itself through make_folders, so it is limited to the root too.
    if (!root) {
        if (auto folder = make_parent_folders(path); !folder) return std::unexpected(std::move(folder.error()));
        return target;
    }
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(ToolError::failed(fmt::format("{}: not a file path", path_text(path))));
    auto folder = cos::Folder::open(root->native());
    if (!folder) return std::unexpected(write_failure(root, *root, folder.error()));
    target.root = std::make_shared<const cos::Folder>(std::move(*folder));
    // A plain pointer into the folder that `root` owns, so the WriteTarget, or a copy of its
    // shared pointer, must outlive the write.
    target.options.beneath = target.root.get();
    target.options.make_folders = true;
    return target;
}

Result<void> write_file_atomic(const std::optional<fs::path>& root, const fs::path& path,
                               std::span<const std::uint8_t> bytes, cos::FileWriteOptions options) {
    if (path.native().find('\0') != std::string::npos) return std::unexpected(ToolError::io(path, errno_code(EINVAL)));
    auto target = write_target(root, path);
    if (!target) return std::unexpected(std::move(target.error()));
    // Only these two options are replaced; the caller's others stay. `target` is still in scope
    // during write_file, which keeps the folder behind `beneath` open.
    options.beneath = target->options.beneath;
    options.make_folders = target->options.make_folders;
    auto written = cos::write_file(path.native(), {cos::ByteView(bytes)}, options);
    if (!written) return std::unexpected(write_failure(root, path, written.error()));
    return {};
}

// Error categories are compared by address, so the one static instance is what lets the tests
// against file_category() succeed.
const std::error_category& file_category() {
    struct Category : std::error_category {
        const char* name() const noexcept override { return "quirewell-file"; }
        std::string message(int value) const override {
            switch (static_cast<FileProblem>(value)) {
                case FileProblem::NotRegular: return "not a regular file";
                case FileProblem::TooLarge: return "the file is too large to open";
                case FileProblem::Outside: return "the path leads outside the allowed folder";
            }
            return "unreadable file";
        }
    };
    static const Category category;
    return category;
}

std::string to_string(const FileReadError& error) {
    if (error.is(FileProblem::TooLarge)) return render::too_large_text(error.size);
    if (error.code.category() == file_category()) return error.code.message();
    return os_error_text(error.code);
}

// Opens, checks and reads a file into shared bytes. `regular_only` refuses pipes and devices, and
// `beneath` limits the open to a folder. Every return after a successful open must close `fd`.
std::expected<cos::SharedBytes, FileReadError> read_file_bytes(const fs::path& path, bool regular_only,
                                                               const cos::Folder* beneath, bool in_place) {
    auto refused = [](FileProblem problem, std::uint64_t size = 0) {
        return std::unexpected(FileReadError{std::error_code(static_cast<int>(problem), file_category()), size});
    };
    auto system = [](int e) { return std::unexpected(FileReadError{errno_code(e)}); };
    if (path.native().find('\0') != std::string::npos) return system(EINVAL);
    // Not blocking, so a FIFO nobody writes to is refused instead of waited on.
    const int flags = O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
    int fd = -1;
    if (beneath) {
        auto opened = cos::open_beneath(*beneath, path.native(), flags);
        if (!opened) {
            if (opened.error().kind == cos::FileError::Kind::Outside) return refused(FileProblem::Outside);
            return system(opened.error().code);
        }
        fd = *opened;
    } else {
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0) return system(errno);
    struct stat st{};
    // Opening a directory for reading can succeed, so it is turned away here as EISDIR.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // errno is saved before close, which may overwrite it. `st` starts zeroed, so a failed
        // fstat is not mistaken for a directory.
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return system(e);
    }
    const bool regular = S_ISREG(st.st_mode);
    // Pipes and devices have no useful size and count as 0; the limit is then enforced by the
    // capped read below.
    const auto size = static_cast<std::uint64_t>(regular && st.st_size > 0 ? st.st_size : 0);
    if ((regular_only && !regular) || size > kMaxReadFile) {
        ::close(fd);
        return size > kMaxReadFile ? refused(FileProblem::TooLarge, size) : refused(FileProblem::NotRegular);
    }
    // One byte past the limit tells a file that grew beyond it, or a stream that holds more.
    auto data = cos::read_shared(fd, static_cast<std::size_t>(size), kMaxReadFile + 1, in_place);
    ::close(fd);
    if (!data) return system(data.error());
    // Catches what the size check could not: a stream, or a file that grew after fstat.
    if ((*data)->size() > kMaxReadFile) return refused(FileProblem::TooLarge, (*data)->size());
    return std::move(*data);
}

ToolError read_failure(const fs::path& path, const FileReadError& error) {
    // The open's own refusal, in its words, whichever tool read the file.
    if (error.is(FileProblem::TooLarge)) return ToolError::failed(to_string(error), engine::Cause::Limit);
    if (error.code.category() == file_category())
        return ToolError::failed(fmt::format("{}: {}", path_text(path), error.code.message()));
    return ToolError::io(path, error.code);
}

// Reads a regular file, opened beneath the root when there is one. `folder` is declared outside
// the block because its address is used in the call below. An Outside error comes only from an
// open beneath a folder, so `root` is set when its message is built.
Result<cos::SharedBytes> read_file(const std::optional<fs::path>& root, const fs::path& path, bool in_place) {
    std::optional<cos::Folder> folder;
    if (root) {
        auto opened = cos::Folder::open(root->native());
        if (!opened) return std::unexpected(write_failure(root, *root, opened.error()));
        folder.emplace(std::move(*opened));
    }
    auto bytes = read_file_bytes(path, true, folder ? &*folder : nullptr, in_place);
    if (!bytes && bytes.error().is(FileProblem::Outside))
        return std::unexpected(ToolError::failed(
            fmt::format("{} is outside the allowed directory {}", path_text(path), path_text(*root))));
    if (!bytes) return std::unexpected(read_failure(path, bytes.error()));
    return std::move(*bytes);
}

// Reads without a root limit. Passing false for `regular_only` lets pipes be read too, with an
// open that may block.
Result<cos::SharedBytes> read_file(const fs::path& path, bool regular_only) {
    auto bytes = read_file_bytes(path, regular_only);
    if (!bytes) return std::unexpected(read_failure(path, bytes.error()));
    return std::move(*bytes);
}

// Gives the text after the last dot without the dot: "a.tar.gz" gives "gz". A name whose only dot
// comes first, such as ".profile", has no extension, and "name." gives an empty string.
std::string file_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "..") return {};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return cos::utf8_lossy(name.substr(dot + 1));
}

// Runs the whole chain for a path argument: read the text, resolve it within the root, load the
// bytes. The resolved path is returned with them, so callers work with the file actually opened,
// not the text given.
Result<ReadFile> read_file_arg(const std::optional<std::filesystem::path>& root, const json& args, std::string_view key,
                               bool in_place) {
    auto text = arg_str(args, key);
    if (!text) return std::unexpected(std::move(text.error()));
    auto path = resolve_path(root, *text, false);
    if (!path) return std::unexpected(std::move(path.error()));
    auto bytes = read_file(root, *path, in_place);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return ReadFile{std::move(*path), std::move(*bytes)};
}

}  // namespace qw::automation
