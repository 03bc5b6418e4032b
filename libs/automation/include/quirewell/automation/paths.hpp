// Where a tool's path argument leads, confined to the server's root folder when it has one, and the
// one way tools write a file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "quirewell/automation/contract.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::automation {

// Most symbolic links followed while resolving a path that does not exist yet (the kernel's own limit).
constexpr int kMaxPathLinks = 40;

// The file a path argument names.
//
// Without a root the text is the path, relative to the working folder, unchecked. With a root
// (absolute and canonical) a relative text is taken relative to it, and the resolved path must lie
// inside it. For reading the file must exist and is resolved completely. For writing the deepest
// existing folder is resolved and the missing components are appended; a missing component ".."
// is refused, and a dangling symbolic link is followed to the file it would create, so no link
// leads a write out of the root.
//
// Failures (Failed): "{text}: {system error}", "{text}: '..' is not allowed here",
// "{text}: invalid path", "{text} is outside the allowed directory {root}". A text holding a NUL
// byte is refused as an invalid argument of the system.
Result<std::filesystem::path> resolve_path(const std::optional<std::filesystem::path>& root, std::string_view text,
                                           bool for_writing);

// Whether `path` equals `root` or lies below it, compared component by component.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// Creates the folder of `path` and its missing ancestors. Failures (Failed): "{path}: not a file
// path" for a path that names no file, "{folder}: {system error}".
Result<void> make_parent_folders(const std::filesystem::path& path);

// How a write to a resolved path is made. With a root the write is confined to the root's folder,
// held open while it lasts: no link, whenever it was planted, leads the write out of the root, and
// a link at the target's name is replaced. Missing folders are made on the way.
struct WriteTarget {
    std::shared_ptr<const cos::Folder> root;
    cos::FileWriteOptions options;
};
Result<WriteTarget> write_target(const std::optional<std::filesystem::path>& root, const std::filesystem::path& path);

// The failure of a write, worded for a client: "{path} is outside the allowed directory {root}",
// "{path}: {system error}", "{path}: not a regular file", "{path}: the folder does not allow a
// temporary file".
ToolError write_failure(const std::optional<std::filesystem::path>& root, const std::filesystem::path& path,
                        const cos::FileError& error);

// Writes the bytes through the file layer's writer (a hidden temporary beside the target, flushed,
// renamed over it), confined to `root` when given (see write_target), creating the folder and its
// missing ancestors first. Failures (Failed): those of make_parent_folders and write_failure.
Result<void> write_file_atomic(const std::optional<std::filesystem::path>& root, const std::filesystem::path& path,
                               std::span<const std::uint8_t> bytes, cos::FileWriteOptions options = {});

// The extension that picks a file format: the text after the last full stop of the final
// component, invalid UTF-8 replaced. None (empty) for "..", for a path naming no file and for a
// name whose only full stop is its first character (".rtf").
std::string file_extension(const std::filesystem::path& path);

// The largest file read: the page interpreter takes no larger one, and any file is refused by its
// size before a byte of it is read.
constexpr std::uint64_t kMaxReadFile = render::kMaxInterpretedFile;

// Files refused before reading: anything but a regular file (a FIFO, device, socket), and one over
// kMaxReadFile. Errors of file_category(), whose messages are "not a regular file" and "the file
// is too large to open".
enum class FileProblem { NotRegular = 1, TooLarge = 2, Outside = 3 };
const std::error_category& file_category();

// Why a file was not read: the system's error or a FileProblem, and for TooLarge the size found.
struct FileReadError {
    std::error_code code;
    std::uint64_t size = 0;
    bool is(FileProblem problem) const { return code == std::error_code(static_cast<int>(problem), file_category()); }
};
// Its words for a client: "the file is too large to open: {} bytes, the most is 2147483647 (2 GiB)",
// a FileProblem's message or the system's error.
std::string to_string(const FileReadError& error);

// The whole file. Failure (Failed): "{path}: {system error}", "{path}: not a regular file", and
// for a file over kMaxReadFile the open's own Limit error, "the file is too large to open: …"; a
// folder is refused as one. `regular_only` false lets a command line read a stream such as
// /dev/stdin.
Result<cos::SharedBytes> read_file(const std::filesystem::path& path, bool regular_only = true);
// The whole file, or why not; a folder is refused as one. With `beneath` the file is opened from
// that folder's descriptor without leaving it (FileProblem::Outside otherwise). `in_place`: a
// regular file is mapped instead of copied (cos::read_shared). Every input file of the programs is
// read here, so the size limit holds for each of them before anything is read.
std::expected<cos::SharedBytes, FileReadError> read_file_bytes(const std::filesystem::path& path,
                                                               bool regular_only = true,
                                                               const cos::Folder* beneath = nullptr,
                                                               bool in_place = false);
// As read_file, opened beneath `root` when given, so no link swapped in after the path was
// resolved leads the read out of it: "{path} is outside the allowed directory {root}".
Result<cos::SharedBytes> read_file(const std::optional<std::filesystem::path>& root,
                                   const std::filesystem::path& path, bool in_place = false);

// The file that the string argument `key` names, resolved for reading, and its bytes.
struct ReadFile {
    std::filesystem::path path;
    cos::SharedBytes bytes;
};
Result<ReadFile> read_file_arg(const std::optional<std::filesystem::path>& root, const json& args, std::string_view key,
                               bool in_place = false);

}  // namespace qw::automation
