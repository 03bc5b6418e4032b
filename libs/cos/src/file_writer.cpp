#include "quirewell/cos/file_writer.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

// A FIFO or device: there is nothing to replace, only a stream to write to.
std::expected<void, FileError> write_in_place(const std::string& path, std::span<const ByteView> parts) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    int error = 0;
    bool ok = write_all(fd, parts, &error);
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (!ok) return failure(error);
    return {};
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is done; a folder that cannot be flushed does not undo it
    ::close(fd);
}

}  // namespace

std::string to_string(const FileError& error) {
    switch (error.kind) {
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

std::expected<void, FileError> write_file(const std::string& requested, std::span<const ByteView> parts,
                                          const FileWriteOptions& options) {
    if (requested.empty()) return failure(ENOENT);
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

    const std::string folder = folder_of(path);
    std::string temp = folder + "/." + name_of(path) + ".quirewell-tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        // Writing the existing file in place would leave it cut short by any failure on the way.
        if (exists && (e == EACCES || e == EPERM || e == EROFS))
            return std::unexpected(FileError{e, FileError::Kind::NoTemporary});
        return failure(e);
    }
    constexpr mode_t kPrivateMode = 0600;  // readable and writable by the owner alone
    const mode_t mode = options.private_file ? kPrivateMode
                        : exists             ? (st.st_mode & 07777)
                                             : static_cast<mode_t>(new_file_mode());
    int error = 0;
    bool ok = write_all(fd, parts, &error);
    if (ok && ::fchmod(fd, mode) != 0) ok = false, error = errno;
    if (ok && ::fsync(fd) != 0) ok = false, error = errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return failure(error);
    }
    sync_folder(folder);
    return {};
}

}  // namespace qw::cos
