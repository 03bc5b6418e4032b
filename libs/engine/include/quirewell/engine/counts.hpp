// What a document holds, counted as the file lists it, for the inspection reports.
#pragma once

#include <cstdint>

#include "quirewell/engine/session_fwd.hpp"

namespace qw::engine {

struct DocumentCounts {
    std::uint64_t pages = 0;
    std::uint64_t annotations = 0;  // every entry of every page's /Annots: links, widgets and pop-ups too
    std::uint64_t links = 0;        // the link annotations among them, whether or not their targets resolve
    std::uint64_t fields = 0;
};

// From the object model; a read-only document counts what its report lists.
DocumentCounts document_counts(const OpenDocument& doc);

}  // namespace qw::engine
