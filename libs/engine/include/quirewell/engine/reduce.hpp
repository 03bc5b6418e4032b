// Work handed from an open document to a feature library without changing the document: a
// smaller copy with its report, the web addresses of the page text not yet linked, and the
// print-ready PDF of the current state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/optimize/optimize.hpp"
#include "quirewell/print/print.hpp"
#include "quirewell/redact/sanitize.hpp"

namespace qw::engine {

struct ReductionReport {
    cos::SharedBytes bytes;                   // the new file
    std::vector<redact::HiddenItem> removed;  // empty when no categories were given
    optimize::OptimizeReport summary;
    std::uint64_t merged = 0;  // objects replaced by an identical one
};

struct WebAddress {
    std::vector<std::array<double, 4>> rects;  // x0 y0 x1 y1 in page space, one per line not on a link
    std::uint64_t page = 0;
    std::string url;
};

// A fully rewritten copy: hidden information of the categories removed, optimised, identical
// objects merged. The open document is not changed.
Result<ReductionReport> reduce_file_size(const Session& session, DocId id, const optimize::OptimizeOptions& options,
                                         std::span<const HiddenCategory> categories);

// Web addresses written in the page text, in page order; boxes on existing links are left out.
// Pages are read in one pass on the text workers (Session::each_page_text). Never fails: an
// unknown document or unreadable text gives fewer results.
std::vector<WebAddress> find_web_addresses(const Session& session, DocId id);

// How new links look: blue, width 1, inverted when clicked, not visible, solid.
annot::LinkAppearance default_link_style();
// One link per address, on its page over its rectangles, in the default style.
CreateLinks links_for_addresses(std::span<const WebAddress> addresses);

// The print-ready PDF of the document's current state, unsaved edits included.
Result<std::vector<std::uint8_t>> print(const Session& session, DocId id, const print::PrintOptions& options);

// A print job made ready: the sheets the layout puts the pages on, and the print-ready PDF.
struct PrintJob {
    std::size_t sheets = 0;
    std::vector<std::uint8_t> pdf;
};

// Lays the document's pages out with `options` and builds the print-ready PDF. A layout the pages
// do not allow is a Print error with the print layer's words and the cause InvalidArgument.
Result<PrintJob> prepare_print(const Session& session, DocId id, const print::PrintOptions& options);

// The printers the system's spooler knows; none when it can't be asked.
std::vector<print::Printer> printers();

// Hands a prepared job to the system's spooler; the spooler's answer (the job's name), trimmed.
Result<std::string> submit_print(const PrintJob& job, const print::JobOptions& options);

}  // namespace qw::engine
