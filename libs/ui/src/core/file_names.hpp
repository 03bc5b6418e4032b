// Files as the desktop names, reads and chooses them: kinds, display and proposed names, whole reads.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/ui/host.hpp"

namespace qw::ui {

// What a file's contents are, by their first bytes (and a text file by its name).
enum class FileKind : std::uint8_t { Pdf, Image, Text };
FileKind file_kind(std::string_view name, std::span<const std::uint8_t> bytes);
// The last component of a path when it is a normal file name, else the whole path (invalid UTF-8
// replaced either way).
std::string display_name(std::string_view path);
// A name to propose in a save dialog: the last component of `name` without NUL characters;
// `fallback` for "", "." and "..".
std::string proposed_file_name(std::string_view name, std::string_view fallback);
// The name up to its last ".", or the whole name without one.
std::string stem_of(std::string_view name);
// A path as documents and the recent list keep it: a relative one made absolute.
std::string absolute_path(const std::string& given);
// The whole file (at most `limit` bytes of it), or the system's text for why it could not be read.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path,
                                                                  std::size_t limit = SIZE_MAX);

// A file the user chose: its name (the path's last component) and its whole contents.
struct ChosenFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
// What a file choice is for.
enum class FilePurpose : std::uint8_t { Combine = 0, InsertPages = 1, ReplacePages = 2, RecognizeBatch = 3, ActionRun = 4 };

// A smaller copy of a document and a note shown after its saving figures.
struct ReducedCopy {
    cos::SharedBytes bytes;
    std::string note;
};
// What the clipboard held: an image or text.
using ClipboardContent = std::variant<ClipboardImage, std::string>;

// The name a save dialog offers for a document: its last component, with ".pdf" added unless it
// ends so in any letter case.
std::string proposed_pdf_name(std::string_view name);

}  // namespace qw::ui
