// New files made from the pages of others: combining files, splitting an open document, copying
// chosen pages out of it, and a document of image files. The open documents are only read; every
// result is the new file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/create/create.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::engine {

// One file to combine.
struct CombineInput {
    std::string name;  // in messages, and the title of the file's bookmark
    cos::SharedBytes bytes;
    std::optional<std::string> pages;  // page-range text; none or blank: every page
};

// Where a split cuts.
struct SplitPlan {
    struct Every {
        std::size_t pages = 1;  // 0 counts as 1
    };
    struct Before {
        std::vector<std::size_t> pages;  // 0-based; any order, duplicates allowed
    };
    std::variant<Every, Before> value;
};

struct SplitPart {
    std::uint64_t first_page = 0;  // 1-based, inclusive
    std::uint64_t last_page = 0;
    cos::SharedBytes bytes;
    std::vector<std::string> warnings;  // signatures the part's pages brought along unsigned
};

// A top-level bookmark as a place to cut.
struct BookmarkSplitPoint {
    std::size_t page = 0;  // 0-based
    std::string title;
};

// What a new file says of each signature field it copied without its signature.
std::vector<std::string> removed_signature_warnings(const std::vector<std::string>& fields);

// The chosen pages of every input in input order, each input under a bookmark with its name.
// `session` gives only the clock. `warnings`, when given, gets the signatures copied unsigned.
Result<cos::SharedBytes> combine(const Session& session, std::span<const CombineInput> inputs,
                                 std::vector<std::string>* warnings = nullptr);
// The same file written to `path` as it is made; on any failure the file at `path` is left as it was.
// `kept`, when given, is handed the combined document once the file is written and closed, for a
// caller that would rather not wait for it to be torn down (a process about to end).
Result<void> combine_to_file(const Session& session, std::span<const CombineInput> inputs, const std::string& path,
                             const cos::FileWriteOptions& options = {}, std::vector<std::string>* warnings = nullptr,
                             std::shared_ptr<const void>* kept = nullptr);

// The parts in page order; a document without pages gives none.
Result<std::vector<SplitPart>> split(const Session& session, DocId id, const SplitPlan& plan);

// Parts that each stay within `max_bytes` where the pages allow it; a larger page is a part alone.
Result<std::vector<SplitPart>> split_by_size(const Session& session, DocId id, std::uint64_t max_bytes);

// The top-level bookmarks that open a page, by page, the first on a page only. An unknown
// document gives none.
std::vector<BookmarkSplitPoint> bookmark_split_points(const Session& session, DocId id);

// Letters and digits of any script and " -_.,()" kept, every other character "_".
std::string file_name_safe(std::string_view text);

// One file name per part ("{stem}-part{n}.pdf", or "{stem}-{bookmark title}.pdf" where a part
// starts at a split point), none used twice: titles that read the same get the part number.
std::vector<std::string> split_part_names(const std::string& stem, const std::vector<SplitPart>& parts,
                                          const std::vector<BookmarkSplitPoint>& points);

// A new file of the listed pages in the listed order.
Result<cos::SharedBytes> extract_pages(const Session& session, DocId id, std::span<const std::size_t> pages,
                                       std::vector<std::string>* warnings = nullptr);

// One page per image, in list order. `session` gives only the clock.
Result<cos::SharedBytes> images_to_pdf(const Session& session, std::span<const create::NamedFile> images);
// `pages` empty pages of the size given in points.
Result<cos::SharedBytes> blank_pdf(const Session& session, std::uint32_t pages, double width, double height);
// The text set in pages of US Letter size, titled `title`.
Result<cos::SharedBytes> text_to_pdf(const Session& session, std::string_view title, std::string_view text);

}  // namespace qw::engine
