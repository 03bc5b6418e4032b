// The one way the system writes a file.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>

namespace qw::cos {

// A failed write: the system's error number; its text is the system's own words.
struct FileError {
    int code = 0;

    friend bool operator==(const FileError&, const FileError&) = default;
};

std::string to_string(const FileError& error);

using ByteView = std::span<const std::uint8_t>;

// Writes the concatenation of `parts` to `path`.
//
// A regular file (or a new one) is written to a hidden temporary file beside it, flushed, given
// the target's permissions (a new file gets 0666 less the process mask) and renamed over the
// target; the folder is flushed after the rename. On any failure the temporary file is removed
// and the target is left as it was.
//
// A symbolic link is followed: the file it names is replaced and the link stays. A target that
// exists and is not a regular file (a FIFO, a device such as /dev/stdout) is written in place, and
// so is an existing regular file whose folder refuses the temporary file.
//
// Safe to call from several threads at once: the process mask is read, never changed.
std::expected<void, FileError> write_file(const std::string& path, std::initializer_list<ByteView> parts);
std::expected<void, FileError> write_file(const std::string& path, std::span<const ByteView> parts);

// 0666 less the process mask, read without changing the process-wide mask.
unsigned new_file_mode();

}  // namespace qw::cos
