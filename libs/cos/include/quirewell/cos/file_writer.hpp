// The one way the system writes a file.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/byte_block.hpp"

namespace qw::cos {

// A failed write. System: the system's error number, worded by the system. NoTemporary: the
// target's folder refused the hidden temporary file (`code` says why), so the file was not written.
// NotRegular: the target exists and is neither a regular file nor a link to be replaced.
// Outside: the path leads out of the folder a write was confined to.
struct FileError {
    enum class Kind : std::uint8_t { System, NoTemporary, NotRegular, Outside };

    int code = 0;
    Kind kind = Kind::System;

    friend bool operator==(const FileError&, const FileError&) = default;
};

std::string to_string(const FileError& error);

using ByteView = std::span<const std::uint8_t>;

// An open folder that writes can be confined to, and the canonical path it was opened at. The
// descriptor is held, so a folder swapped for a link after opening does not move the confinement.
class Folder {
public:
    static std::expected<Folder, FileError> open(const std::string& canonical_path);
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

struct FileWriteOptions {
    // A FIFO or a device (such as /dev/stdout named on a command line) is written in place;
    // otherwise such a target is refused as NotRegular.
    bool special_in_place = false;
    // Keys and digital IDs: the file gets mode 0600 whatever it had, and a symbolic link at the
    // target is replaced by the file, never followed.
    bool private_file = false;
    // Confinement: `path` must lie beneath this folder, its folders are opened from the held
    // descriptor without leaving it (links inside it are followed, links out of it, /proc's magic
    // links and ".." past it are refused as Outside), and a link at the target's own name is
    // replaced, never followed. Only regular files are written then.
    const Folder* beneath = nullptr;
    // With `beneath`: missing folders on the way are made (0777 less the process mask).
    bool make_folders = false;
};

// Writes the concatenation of `parts` to `path`.
//
// The bytes go to a hidden temporary file beside the target, which is flushed, given the target's
// permissions (a new file gets 0666 less the process mask) and renamed over the target; the folder
// is flushed after the rename. On any failure the temporary file is removed and the target is left
// as it was: a folder that refuses the temporary file fails with NoTemporary, and an existing file
// is never truncated and written in place.
//
// A symbolic link is followed: the file it names is replaced and the link stays (private files
// excepted, above).
//
// Safe to call from several threads at once: the process mask is read, never changed.
std::expected<void, FileError> write_file(const std::string& path, std::initializer_list<ByteView> parts,
                                          const FileWriteOptions& options = {});
std::expected<void, FileError> write_file(const std::string& path, std::span<const ByteView> parts,
                                          const FileWriteOptions& options = {});

// Where a streamed write hands its bytes: they are gathered into blocks of a megabyte and written
// as each fills. A failed write is kept and reported when the file is finished; what is handed on
// after it is dropped.
class FileSink {
public:
    void write(ByteView bytes);
    void write(std::string_view text) { write(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())); }
    std::uint64_t written() const { return flushed_ + buffer_.size(); }  // bytes handed on so far
    bool failed() const { return error_ != 0; }

private:
    friend struct FileSinkAccess;
    explicit FileSink(int fd) : fd_(fd) {}
    void flush();
    int fd_ = -1;
    int error_ = 0;
    std::uint64_t flushed_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// What `fill` hands to its sink, written to `path` as write_file writes its parts: through the
// hidden temporary that replaces the target only once every byte is written and flushed, so a
// failure on the way, or `fill` giving up (returning false), leaves the target as it was. A
// file of any size costs a megabyte of buffer. When `fill` gives up the result is ECANCELED; the
// caller has its own reason.
std::expected<void, FileError> write_file_streamed(const std::string& path, const std::function<bool(FileSink&)>& fill,
                                                   const FileWriteOptions& options = {});

// Opens `path`, which must lie beneath `root`, from the root's descriptor without leaving it (as a
// confined write resolves its folder), with `flags` (O_CLOEXEC is added). The descriptor, or the
// system's error, or Outside.
std::expected<int, FileError> open_beneath(const Folder& root, const std::string& path, int flags);

// 0666 less the process mask, read without changing the process-wide mask.
unsigned new_file_mode();

// What is left to read from `fd`, at most `limit` bytes, or the errno of a failed read; the caller
// keeps and closes `fd`. `size_hint` (the file's size when known, else 0) sizes the buffer, which
// lies on large memory pages where the system offers them, so a file of megabytes is read straight
// into its result with a few page faults instead of one per 4 KB.
std::expected<std::vector<std::uint8_t>, int> read_all(int fd, std::size_t size_hint,
                                                       std::size_t limit = SIZE_MAX);

// The file just opened at `fd` as shared bytes: `size` is its size where it is a regular file, else 0. With
// `in_place`, a regular file of 1 to `limit` - 1 bytes is mapped read-only instead of copied, so
// only the pages a reader touches are brought in. Only for processes that end soon after: a file
// that another program truncates while it is mapped raises SIGBUS on the next read of a lost page.
// Otherwise, or where mapping fails, as read_all.
std::expected<std::shared_ptr<const ByteBlock>, int> read_shared(int fd, std::size_t size, std::size_t limit,
                                                                 bool in_place);

}  // namespace qw::cos
