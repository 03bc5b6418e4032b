#include "quirewell/cos/file_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qw::cos {

namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit on a chain of symbolic links
constexpr unsigned kDefaultMask = 022;  // when /proc cannot tell the process mask

std::unexpected<FileError> failure(int code) { return std::unexpected(FileError{code}); }

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a chain of symbolic links ends at (which need not exist yet).
std::expected<std::string, FileError> follow_links(std::string path) {
    for (int i = 0; i <= kMaxLinks; ++i) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buffer(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : PATH_MAX);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return failure(errno);
        if (static_cast<std::size_t>(n) >= buffer.size()) return failure(ENAMETOOLONG);
        std::string target(buffer.data(), static_cast<std::size_t>(n));
        if (target.empty()) return failure(ENOENT);
        path = target.front() == '/' ? target : folder_of(path) + "/" + target;
    }
    return failure(ELOOP);
}

bool write_all(int fd, std::span<const ByteView> parts, int* error) {
    for (ByteView part : parts) {
        std::size_t done = 0;
        while (done < part.size()) {
            const ssize_t n = ::write(fd, part.data() + done, part.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                *error = errno;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    return true;
}

// Writes the file's bytes to the open descriptor: false with the errno in `error` on failure.
using Body = std::function<bool(int fd, int* error)>;

Body parts_body(std::span<const ByteView> parts) {
    return [parts](int fd, int* error) { return write_all(fd, parts, error); };
}

// A FIFO or device: there is nothing to replace, only a stream to write to.
std::expected<void, FileError> write_in_place(const std::string& path, const Body& body) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    int error = 0;
    bool ok = body(fd, &error);
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (!ok) return failure(error);
    return {};
}

// ---- confined writes ----

constexpr int kTemporaryTries = 100;  // names tried before a folder is taken to refuse temporaries

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::unexpected<FileError> outside() { return std::unexpected(FileError{EXDEV, FileError::Kind::Outside}); }

// `relative` (no leading slash, may be empty) opened as a folder beneath `root`, never leaving it.
int open_beneath(int root, const std::string& relative) {
    const std::string name = relative.empty() ? "." : relative;
    struct open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, name.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    // Without openat2: component by component, following no link at all.
    int current = ::dup(root);
    std::size_t at = 0;
    while (current >= 0 && at < relative.size()) {
        std::size_t slash = relative.find('/', at);
        if (slash == std::string::npos) slash = relative.size();
        const std::string part = relative.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            ::close(current);
            errno = EXDEV;
            return -1;
        }
        const int next = ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int e = errno;
        ::close(current);
        if (next < 0) {
            errno = e == ELOOP ? EXDEV : e;
            return -1;
        }
        current = next;
    }
    return current;
}

// The folder of the target, made where missing when asked.
std::expected<int, FileError> open_target_folder(const Folder& root, const std::string& relative, bool make) {
    int fd = open_beneath(root.fd(), relative);
    if (fd >= 0) return fd;
    if (errno == EXDEV || errno == ELOOP) return outside();
    if (errno != ENOENT || !make) return failure(errno);
    // Each missing folder is made inside the one opened before it.
    std::size_t at = 0;
    while (at <= relative.size()) {
        std::size_t slash = relative.find('/', at);
        if (slash == std::string::npos) slash = relative.size();
        const std::string prefix = relative.substr(0, slash);
        const std::size_t cut = prefix.rfind('/');
        const std::string parent = cut == std::string::npos ? std::string() : prefix.substr(0, cut);
        const std::string part = cut == std::string::npos ? prefix : prefix.substr(cut + 1);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        const int probe = open_beneath(root.fd(), prefix);
        if (probe >= 0) {
            ::close(probe);
            continue;
        }
        if (errno == EXDEV || errno == ELOOP) return outside();
        if (errno != ENOENT) return failure(errno);
        const int parent_fd = open_beneath(root.fd(), parent);
        if (parent_fd < 0) return errno == EXDEV || errno == ELOOP ? outside() : failure(errno);
        const Descriptor held(parent_fd);
        if (::mkdirat(parent_fd, part.c_str(), 0777) != 0 && errno != EEXIST) return failure(errno);
    }
    fd = open_beneath(root.fd(), relative);
    if (fd >= 0) return fd;
    if (errno == EXDEV || errno == ELOOP) return outside();
    return failure(errno);
}

std::string random_suffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char raw[6] = {};
    if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw))
        for (unsigned char& c : raw) c = static_cast<unsigned char>(std::rand());
    std::string out;
    for (unsigned char c : raw) out.push_back(kLetters[c % (sizeof kLetters - 1)]);
    return out;
}

// Writes the body to a new hidden temporary in the open `folder`, flushed and given its mode, and
// renames it over `name`: whatever has the name (a file, or a link, which is not followed) is
// replaced, or nothing is. `existing` is what has the name now, if anything.
std::expected<void, FileError> replace_in_folder(int folder, const std::string& name, const Body& body,
                                                 const struct stat* existing, bool private_file) {
    std::string temp;
    int fd = -1;
    for (int i = 0; i < kTemporaryTries && fd < 0; ++i) {
        temp = "." + name + ".quirewell-tmp-" + random_suffix();
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int e = errno;
        // Writing the existing file in place would leave it cut short by any failure on the way.
        if (existing && (e == EACCES || e == EPERM || e == EROFS))
            return std::unexpected(FileError{e, FileError::Kind::NoTemporary});
        return failure(e);
    }
    constexpr mode_t kPrivateMode = 0600;  // readable and writable by the owner alone
    const mode_t mode = private_file                                ? kPrivateMode
                        : existing && S_ISREG(existing->st_mode) ? (existing->st_mode & 07777)
                                                                  : static_cast<mode_t>(new_file_mode());
    int error = 0;
    bool ok = body(fd, &error);
    if (ok && ::fchmod(fd, mode) != 0) ok = false, error = errno;
    if (ok && ::fsync(fd) != 0) ok = false, error = errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    // renameat replaces whatever has the name, a link included, without following it.
    if (ok && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlinkat(folder, temp.c_str(), 0);
        return failure(error);
    }
    const int sync = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sync >= 0) {
        ::fsync(sync);  // the rename is done; a folder that cannot be flushed does not undo it
        ::close(sync);
    }
    return {};
}

std::expected<void, FileError> write_confined(const std::string& path, const Body& body,
                                              const FileWriteOptions& options) {
    const Folder& root = *options.beneath;
    const std::string& base = root.path();
    const bool at_root = base == "/";
    if (!(at_root ? path.starts_with('/') : path.starts_with(base + "/"))) return outside();
    const std::string relative = path.substr(at_root ? 1 : base.size() + 1);
    const std::size_t slash = relative.rfind('/');
    const std::string folder_part = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return failure(EISDIR);

    auto opened = open_target_folder(root, folder_part, options.make_folders);
    if (!opened) return std::unexpected(opened.error());
    const Descriptor folder(*opened);

    struct stat st{};
    const bool exists = ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(st.st_mode)) return failure(EISDIR);
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return std::unexpected(FileError{0, FileError::Kind::NotRegular});

    return replace_in_folder(folder.fd, name, body, exists ? &st : nullptr, options.private_file);
}

}  // namespace

std::expected<Folder, FileError> Folder::open(const std::string& canonical_path) {
    const int fd = ::open(canonical_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    std::string path = canonical_path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return Folder(fd, std::move(path));
}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<int, FileError> open_beneath(const Folder& root, const std::string& path, int flags) {
    const std::string& base = root.path();
    const bool at_root = base == "/";
    if (path == base) return failure(EISDIR);
    if (!(at_root ? path.starts_with('/') : path.starts_with(base + "/"))) return outside();
    const std::string relative = path.substr(at_root ? 1 : base.size() + 1);
    struct open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root.fd(), relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EXDEV || errno == ELOOP) return outside();
    if (errno != ENOSYS) return failure(errno);
    // Without openat2: the folder beneath, then the name without following a link.
    const std::size_t slash = relative.rfind('/');
    const int folder = open_beneath(root.fd(), slash == std::string::npos ? std::string() : relative.substr(0, slash));
    if (folder < 0) return errno == EXDEV || errno == ELOOP ? outside() : failure(errno);
    const Descriptor held(folder);
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const int file = ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0) return errno == ELOOP ? outside() : failure(errno);
    return file;
}

std::string to_string(const FileError& error) {
    switch (error.kind) {
        case FileError::Kind::Outside: return "the path leads outside the allowed folder";
        case FileError::Kind::NoTemporary: return "the folder does not allow a temporary file";
        case FileError::Kind::NotRegular: return "not a regular file";
        case FileError::Kind::System: break;
    }
    return std::strerror(error.code);
}

unsigned new_file_mode() {
    unsigned mask = kDefaultMask;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::string_view l(line);
            if (!l.starts_with("Umask:")) continue;
            mask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8));
            break;
        }
        std::fclose(f);
    }
    return 0666u & ~mask;
}

std::expected<void, FileError> write_file(const std::string& path, std::initializer_list<ByteView> parts,
                                          const FileWriteOptions& options) {
    return write_file(path, std::span<const ByteView>(parts.begin(), parts.size()), options);
}

namespace {

std::expected<void, FileError> write_body(const std::string& requested, const Body& parts, const FileWriteOptions& options) {
    if (requested.empty()) return failure(ENOENT);
    if (options.beneath) return write_confined(requested, parts, options);
    struct stat st{};
    // A private file replaces a link at the target, so the link itself is what is looked at.
    const bool exists = (options.private_file ? ::lstat(requested.c_str(), &st) : ::stat(requested.c_str(), &st)) == 0;
    if (exists && S_ISDIR(st.st_mode)) return failure(EISDIR);
    const bool replaceable = exists && (S_ISREG(st.st_mode) || (options.private_file && S_ISLNK(st.st_mode)));
    if (exists && !replaceable) {
        if (!options.special_in_place) return std::unexpected(FileError{0, FileError::Kind::NotRegular});
        // Opened by the name given, so links of /proc such as /dev/stdout lead where they should.
        return write_in_place(requested, parts);
    }
    std::string path;
    if (options.private_file) {
        path = requested;
    } else if (exists) {
        char* real = ::realpath(requested.c_str(), nullptr);
        if (!real) return failure(errno);
        path = real;
        std::free(real);
    } else {
        auto followed = follow_links(requested);  // a dangling link gets the file it names
        if (!followed) return std::unexpected(followed.error());
        path = std::move(*followed);
    }

    // The folder held open from here on, so the name is replaced where it was resolved.
    const int folder = ::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return failure(errno);
    const Descriptor held(folder);
    return replace_in_folder(folder, name_of(path), parts, exists ? &st : nullptr, options.private_file);
}

constexpr std::size_t kSinkBlock = std::size_t{1} << 20;

}  // namespace

std::expected<void, FileError> write_file(const std::string& requested, std::span<const ByteView> parts,
                                          const FileWriteOptions& options) {
    return write_body(requested, parts_body(parts), options);
}

void FileSink::write(ByteView bytes) {
    if (error_ != 0) return;
    if (buffer_.capacity() == 0) buffer_.reserve(kSinkBlock);
    if (buffer_.size() + bytes.size() > kSinkBlock) flush();
    if (error_ != 0) return;
    if (bytes.size() < kSinkBlock) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return;
    }
    // A large block goes straight to the file.
    const ByteView one[] = {bytes};
    if (write_all(fd_, one, &error_)) flushed_ += bytes.size();
}

void FileSink::flush() {
    if (buffer_.empty() || error_ != 0) return;
    const ByteView one[] = {buffer_};
    if (!write_all(fd_, one, &error_)) return;
    flushed_ += buffer_.size();
    buffer_.clear();
}

struct FileSinkAccess {
    static bool run(int fd, int* error, const std::function<bool(FileSink&)>& fill) {
        FileSink sink(fd);
        if (!fill(sink)) {
            *error = ECANCELED;
            return false;
        }
        sink.flush();
        if (sink.error_ != 0) {
            *error = sink.error_;
            return false;
        }
        return true;
    }
};

std::expected<void, FileError> write_file_streamed(const std::string& path, const std::function<bool(FileSink&)>& fill,
                                                   const FileWriteOptions& options) {
    return write_body(path, [&](int fd, int* error) { return FileSinkAccess::run(fd, error, fill); }, options);
}

namespace {

std::vector<std::uint8_t> read_buffer(std::size_t size) {
    std::vector<std::uint8_t> out;
    out.reserve(size);
    // Advised before the first touch: the pages are made when the buffer is filled.
    const std::size_t page = 4096;
    const auto first = (reinterpret_cast<std::uintptr_t>(out.data()) + page - 1) & ~(std::uintptr_t{page} - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(out.data()) + out.capacity()) & ~(std::uintptr_t{page} - 1);
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    out.resize(size);
    return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, int> read_all(int fd, std::size_t size_hint, std::size_t limit) {
    // One byte more than the size, to see the end without growing; a chunk when the size is not
    // known (0), so that a small file is not read into (and its buffer zeroed for) a whole chunk.
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    const std::size_t wanted = size_hint < SIZE_MAX ? size_hint + 1 : size_hint;
    std::vector<std::uint8_t> data = read_buffer(std::min(size_hint > 0 ? wanted : kChunk, limit));
    std::size_t used = 0;
    while (used < limit) {
        if (used == data.size()) data.resize(std::min(data.size() + kChunk, limit));
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        used += static_cast<std::size_t>(n);
    }
    data.resize(used);
    return data;
}

std::expected<std::shared_ptr<const ByteBlock>, int> read_shared(int fd, std::size_t size, std::size_t limit,
                                                                 bool in_place) {
    if (in_place && size > 0 && size < limit)
        if (auto mapped = ByteBlock::map(fd, size)) return mapped;
    auto data = read_all(fd, size, limit);
    if (!data) return std::unexpected(data.error());
    return std::make_shared<const ByteBlock>(std::move(*data));
}

}  // namespace qw::cos
