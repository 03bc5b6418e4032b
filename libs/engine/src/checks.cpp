#include "quirewell/engine/checks.hpp"

#include "quirewell/engine/session.hpp"

namespace qw::engine {

std::vector<optimize::SpaceUsage> space_usage(const OpenDocument& doc) {
    if (!doc.edit_state) return {};
    const std::uint64_t length = doc.bytes ? doc.bytes->size() : 0;
    return optimize::audit_space(doc.edit_state->document, length);
}

std::optional<a11y::Report> check_accessibility(const OpenDocument& doc, const a11y::CheckOptions& options) {
    if (!doc.edit_state) return std::nullopt;
    return a11y::check(doc.edit_state->document, options);
}

std::vector<a11y::Figure> tagged_figures(const OpenDocument& doc) {
    if (!doc.edit_state) return {};
    return a11y::figures(doc.edit_state->document);
}

std::optional<PdfaCheck> check_pdfa(const OpenDocument& doc, preflight::PdfaLevel level) {
    if (!doc.edit_state) return std::nullopt;
    const cos::Document& model = doc.edit_state->document;
    return PdfaCheck{preflight::check_pdfa(model, level), preflight::identify(model)};
}

}  // namespace qw::engine
