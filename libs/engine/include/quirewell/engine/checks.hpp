// What the checks of an open document find: where its bytes go, its accessibility and its PDF/A
// conformance. Each reads the document's model; a read-only document has none to read.
#pragma once

#include <optional>
#include <vector>

#include "quirewell/a11y/alt.hpp"
#include "quirewell/a11y/check.hpp"
#include "quirewell/optimize/audit.hpp"
#include "quirewell/preflight/metadata.hpp"
#include "quirewell/preflight/pdfa.hpp"

namespace qw::engine {

struct OpenDocument;

// The share of the file each kind of content takes; empty for a read-only document.
std::vector<optimize::SpaceUsage> space_usage(const OpenDocument& doc);

// The accessibility rules' results, or none for a read-only document.
std::optional<a11y::Report> check_accessibility(const OpenDocument& doc, const a11y::CheckOptions& options);
// The tagged figures with their alternate text; empty for a read-only document.
std::vector<a11y::Figure> tagged_figures(const OpenDocument& doc);

// The document's PDF/A findings at `level` and what it declares itself, or none for a read-only
// document (it cannot be checked, which is not conformance).
struct PdfaCheck {
    std::vector<preflight::Finding> findings;
    preflight::Identification declared;
};
std::optional<PdfaCheck> check_pdfa(const OpenDocument& doc, preflight::PdfaLevel level);

}  // namespace qw::engine
