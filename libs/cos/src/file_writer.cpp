#include "quirewell/cos/file_writer.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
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

std::expected<void, FileError> write_in_place(const std::string& path, std::span<const ByteView> parts, bool regular) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (fd < 0) return failure(errno);
    int error = 0;
    bool ok = write_all(fd, parts, &error);
    if (ok && regular && ::fsync(fd) != 0) ok = false, error = errno;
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

std::string to_string(const FileError& error) { return std::strerror(error.code); }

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

std::expected<void, FileError> write_file(const std::string& path, std::initializer_list<ByteView> parts) {
    return write_file(path, std::span<const ByteView>(parts.begin(), parts.size()));
}

namespace {

// Where the bytes of a write go: a temporary file beside the target, or the target itself.
struct Destination {
    std::string path;       // the target, links followed
    bool in_place = false;  // the target is written directly
    bool regular = true;    // in place: a regular file, truncated and flushed
    int fd = -1;            // the temporary file
    std::string temp;
    std::string folder;
    mode_t mode = 0;
};

std::expected<Destination, FileError> open_destination(const std::string& requested) {
    if (requested.empty()) return failure(ENOENT);
    Destination d;
    struct stat st{};
    const bool exists = ::stat(requested.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return failure(EISDIR);
    // Opened by the name given, so links of /proc such as /dev/stdout lead where they should.
    if (exists && !S_ISREG(st.st_mode)) {
        d.path = requested;
        d.in_place = true;
        d.regular = false;
        return d;
    }
    if (exists) {
        char* real = ::realpath(requested.c_str(), nullptr);
        if (!real) return failure(errno);
        d.path = real;
        std::free(real);
    } else {
        auto followed = follow_links(requested);  // a dangling link gets the file it names
        if (!followed) return std::unexpected(followed.error());
        d.path = std::move(*followed);
    }

    d.folder = folder_of(d.path);
    d.temp = d.folder + "/." + name_of(d.path) + ".quirewell-tmp-XXXXXX";
    d.fd = ::mkostemp(d.temp.data(), O_CLOEXEC);
    if (d.fd < 0) {
        const int e = errno;
        // A writable file in a folder we may not add to is still written, in place.
        if (exists && (e == EACCES || e == EPERM || e == EROFS)) {
            d.in_place = true;
            return d;
        }
        return failure(e);
    }
    d.mode = exists ? (st.st_mode & 07777) : static_cast<mode_t>(new_file_mode());
    return d;
}

// Gives the temporary file its mode, flushes, closes and renames it over the target; on any
// failure (`ok` false on entry included) it is removed instead.
std::expected<void, FileError> finish(Destination& d, bool ok, int error) {
    if (ok && ::fchmod(d.fd, d.mode) != 0) ok = false, error = errno;
    if (ok && ::fsync(d.fd) != 0) ok = false, error = errno;
    if (::close(d.fd) != 0 && ok) ok = false, error = errno;
    d.fd = -1;
    if (ok && ::rename(d.temp.c_str(), d.path.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(d.temp.c_str());
        return failure(error);
    }
    sync_folder(d.folder);
    return {};
}

void discard(Destination& d) {
    if (d.fd < 0) return;
    ::close(d.fd);
    d.fd = -1;
    ::unlink(d.temp.c_str());
}

}  // namespace

std::expected<void, FileError> write_file(const std::string& requested, std::span<const ByteView> parts) {
    auto d = open_destination(requested);
    if (!d) return std::unexpected(d.error());
    if (d->in_place) return write_in_place(d->path, parts, d->regular);
    int error = 0;
    const bool ok = write_all(d->fd, parts, &error);
    return finish(*d, ok, error);
}

struct FileBuffer::Impl {
    Destination destination;
    std::uint8_t* mapped = nullptr;  // the temporary file, mapped
    std::size_t size = 0;
    std::vector<std::uint8_t> memory;  // where the file cannot be mapped
    bool done = false;

    ~Impl() {
        if (mapped) ::munmap(mapped, size);
        if (!done) discard(destination);
    }
};

std::expected<FileBuffer, FileError> FileBuffer::create(const std::string& path, std::size_t size) {
    auto d = open_destination(path);
    if (!d) return std::unexpected(d.error());
    auto impl = std::make_unique<Impl>();
    impl->destination = std::move(*d);
    impl->size = size;
    Destination& dest = impl->destination;
    if (!dest.in_place && size > 0 && size <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        // Blocks reserved first: a mapped write never meets a full disk.
        const int r = ::posix_fallocate(dest.fd, 0, static_cast<off_t>(size));
        if (r == 0) {
            void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, dest.fd, 0);
            if (m != MAP_FAILED) impl->mapped = static_cast<std::uint8_t*>(m);
        } else if (r != EOPNOTSUPP && r != EINVAL) {
            return failure(r);
        }
    }
    if (!impl->mapped) {
        if (!dest.in_place && ::ftruncate(dest.fd, 0) != 0) return failure(errno);
        try {
            impl->memory.resize(size);
        } catch (const std::bad_alloc&) {
            return failure(ENOMEM);
        } catch (const std::length_error&) {
            return failure(ENOMEM);
        }
    }
    return FileBuffer(std::move(impl));
}

FileBuffer::FileBuffer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileBuffer::FileBuffer(FileBuffer&&) noexcept = default;
FileBuffer& FileBuffer::operator=(FileBuffer&&) noexcept = default;
FileBuffer::~FileBuffer() = default;

std::span<std::uint8_t> FileBuffer::bytes() const {
    if (impl_->mapped) return {impl_->mapped, impl_->size};
    return impl_->memory;
}

std::expected<void, FileError> FileBuffer::commit() {
    Impl& im = *impl_;
    if (im.done) return {};
    im.done = true;
    Destination& d = im.destination;
    const ByteView parts[] = {ByteView(im.memory)};
    if (d.in_place) return write_in_place(d.path, parts, d.regular);
    bool ok = true;
    int error = 0;
    if (im.mapped) {
        if (::munmap(im.mapped, im.size) != 0) ok = false, error = errno;
        im.mapped = nullptr;
    } else {
        ok = write_all(d.fd, parts, &error);
    }
    return finish(d, ok, error);
}

}  // namespace qw::cos
