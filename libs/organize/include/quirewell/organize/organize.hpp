// The page list of a document and its way back as a one-level tree, the library's error type,
// small dictionary readers and the document information entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::organize {

struct Error {
    enum class Kind { NoPageTree, NoSuchPage, LastPage, Invalid, Message, Pdf };

    Kind kind = Kind::NoPageTree;
    std::size_t page = 0;  // NoSuchPage: the index as passed
    std::string text;      // Invalid, Message
    cos::Error pdf;        // Pdf

    static Error no_page_tree() { return {Kind::NoPageTree}; }
    static Error no_such_page(std::size_t index) { return {Kind::NoSuchPage, index}; }
    static Error last_page() { return {Kind::LastPage}; }
    static Error invalid(std::string_view why) { return {Kind::Invalid, 0, std::string(why)}; }
    static Error message(std::string text) { return {Kind::Message, 0, std::move(text)}; }
    static Error from_pdf(cos::Error e) { return {Kind::Pdf, 0, {}, std::move(e)}; }
    static Error not_dictionary(cos::ObjectId id) { return from_pdf(cos::Error::not_dictionary(id)); }

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

// Left, bottom, right, top in default user space units.
using Rect = pagetree::Rect;

// A page and the effective values of /Resources, /MediaBox, /CropBox and /Rotate, in that order,
// each present only when the page or an ancestor defines it.
struct PageEntry {
    cos::ObjectId id;
    cos::Dictionary attributes;
};

// The reference in the catalog's /Pages; NoPageTree when /Root or /Pages is not a reference.
Result<cos::ObjectId> pages_root(const cos::Document& document);

// Depth-first with kids in order; a page reachable twice is listed once.
Result<std::vector<PageEntry>> collect_pages(const cos::Document& document);

// Makes the listed pages the root's only kids, each carrying its inherited attributes itself.
Result<void> write_page_tree(cos::Document& document, const std::vector<PageEntry>& pages);

// The number of pages collect_pages finds (/Count is not read).
Result<std::size_t> page_count(const cos::Document& document);

// The array's other elements when it holds a reference to `id`; none when there is nothing to drop.
std::optional<cos::Array> without_reference(const cos::Object* object, cos::ObjectId id);

// The resolved value of the first entry with the key when it is a name.
std::optional<cos::Bytes> dict_name(const cos::Document& document, const cos::Dictionary& dict,
                                    cos::BytesView key);

// A normalised rectangle from exactly four numbers (other elements skipped); a NaN loses to a number.
std::optional<Rect> dict_rect(const cos::Document& document, const cos::Dictionary& dict, cos::BytesView key);

// ---- document information ----

// The text of a string entry of the trailer's /Info.
std::optional<std::string> info_string(const cos::Document& document, cos::BytesView key);

// Sets the entry to the trimmed value, or removes it when nothing is left after trimming.
Result<void> set_info_string(cos::Document& document, cos::BytesView key, std::string_view value);

}  // namespace qw::organize
