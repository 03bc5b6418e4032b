// What a document holds, counted as the file lists it, for the inspection reports.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "quirewell/engine/session_fwd.hpp"

namespace qw::render {
struct DocumentReport;
}

namespace qw::engine {

struct DocumentCounts {
    std::uint64_t pages = 0;
    std::uint64_t annotations = 0;  // every entry of every page's /Annots: links, widgets and pop-ups too
    std::uint64_t links = 0;        // the link annotations among them, whether or not their targets resolve
    std::uint64_t fields = 0;
};

// From the object model; a read-only document counts what its report lists.
DocumentCounts document_counts(const OpenDocument& doc);

// The annotations and links of an editable document, from the object model alone: never the report,
// whose first use fills it in unguarded, so this may run on a thread beside that use. None for a
// read-only document.
std::optional<DocumentCounts> model_counts(const OpenDocument& doc);
// document_counts with those figures already walked, finished from the report.
DocumentCounts document_counts(const OpenDocument& doc, const std::optional<DocumentCounts>& walked);

constexpr std::size_t kPagesCountedAside = 256;  // pages from which the counts' walk has a thread of its own

// document_counts, with the report read on this thread, then `with_report` given it; from
// kPagesCountedAside pages on, model_counts runs meanwhile on another thread.
DocumentCounts counts_beside_report(const OpenDocument& doc,
                                    const std::function<void(const render::DocumentReport&)>& with_report = nullptr);

}  // namespace qw::engine
