// What an open document's model says beyond the structure report: where its bytes go, its
// accessibility and PDF/A conformance, its hidden information, initial view, scripts and the looks
// and actions of its fields. Each reads the document's model; a read-only document has none to
// read and gets the empty answer.
#pragma once

#include <optional>
#include <vector>

#include "quirewell/a11y/alt.hpp"
#include "quirewell/a11y/check.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/scripts.hpp"
#include "quirewell/optimize/audit.hpp"
#include "quirewell/organize/view.hpp"
#include "quirewell/preflight/metadata.hpp"
#include "quirewell/preflight/pdfa.hpp"
#include "quirewell/redact/sanitize.hpp"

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

// The kinds of hidden information the document holds, with their counts.
std::vector<redact::HiddenItem> hidden_information(const OpenDocument& doc);
// Whether the catalog names a structure tree; false for a read-only document.
bool has_structure_tree(const OpenDocument& doc);
// How the document asks to be shown when opened (the defaults for a read-only document).
organize::InitialView initial_view(const OpenDocument& doc);
// The document-level scripts, in the order they run.
std::vector<forms::DocumentScript> document_scripts(const OpenDocument& doc);
// The named field's look and, for check boxes and radio buttons, its check style; none for an
// unknown field or one without widgets.
std::optional<forms::FieldAppearance> field_appearance(const OpenDocument& doc, std::string_view name);
std::optional<forms::appearance::CheckStyle> field_check_style(const OpenDocument& doc, std::string_view name);
// The named field's actions by trigger; empty for an unknown field or one that cannot be read.
std::vector<forms::TriggerAction> field_actions(const OpenDocument& doc, std::string_view name);

}  // namespace qw::engine
