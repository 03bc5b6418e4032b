// When to build the interpreter's page map.
#pragma once

#include <cstddef>
#include <cstdint>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace qw::render::detail {

// With the map each page lookup is direct; without it every lookup walks the tree from the root,
// which is quadratic over a whole flat tree. Short documents skip it: the walk is cheap there, and
// the interpreter keeps the objects it cached while mapping after the document is dropped (a few
// hundred bytes a page). A count the file cannot hold is not worth a map either.
// Lookups of pages before this index stay cheap without a map.
inline constexpr std::size_t kPagesBeforeMap = 64;
// A document maps its tree only after this many jobs: a single late page is found by one walk.
inline constexpr std::uint64_t kJobsBeforeMap = 1;

inline bool worth_page_map(int pages, std::size_t file_size) {
    constexpr int kMinPages = 256;
    constexpr std::size_t kMinBytesPerPage = 16;
    return pages >= kMinPages && static_cast<std::size_t>(pages) <= file_size / kMinBytesPerPage;
}

// Builds the map; false when the interpreter cannot map the tree. Match with pdf_drop_page_tree.
inline bool load_page_map(fz_context* ctx, pdf_document* doc) {
    bool ok = true;
    fz_try(ctx) { pdf_load_page_tree(ctx, doc); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

}  // namespace qw::render::detail
