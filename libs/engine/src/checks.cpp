/*
 * Answers questions about an open document by passing the model in its edit state to the optimize,
 * a11y, preflight, redact, organize and forms libraries. Each function tests for the edit state
 * first and gives an empty result, false or no value without one, so that case is not reported as
 * an error. Where the result is a plain list, it looks the same as a document with nothing to
 * list. The field functions work by field name, most of them through the document's field list,
 * and read the rest from the model.
 */
#include "quirewell/engine/checks.hpp"

#include "quirewell/engine/session.hpp"

namespace qw::engine {

std::vector<optimize::SpaceUsage> space_usage(const OpenDocument& doc) {
    if (!doc.edit_state()) return {};
    // Null bytes do not stop the audit: the model is still examined, with a total length of 0.
    const std::uint64_t length = doc.bytes() ? doc.bytes()->size() : 0;
    return optimize::audit_space(doc.edit_state()->document, length);
}

std::optional<a11y::Report> check_accessibility(const OpenDocument& doc, const a11y::CheckOptions& options) {
    if (!doc.edit_state()) return std::nullopt;
    return a11y::check(doc.edit_state()->document, options);
}

std::vector<a11y::Figure> tagged_figures(const OpenDocument& doc) {
    if (!doc.edit_state()) return {};
    return a11y::figures(doc.edit_state()->document);
}

std::optional<PdfaCheck> check_pdfa(const OpenDocument& doc, preflight::PdfaLevel level) {
    if (!doc.edit_state()) return std::nullopt;
    const cos::Document& model = doc.edit_state()->document;
    return PdfaCheck{preflight::check_pdfa(model, level), preflight::identify(model)};
}

std::vector<redact::HiddenItem> hidden_information(const OpenDocument& doc) {
    if (!doc.edit_state()) return {};
    return redact::hidden_inventory(doc.edit_state()->document);
}

bool has_structure_tree(const OpenDocument& doc) {
    if (!doc.edit_state()) return false;
    const auto found = redact::catalog(doc.edit_state()->document);
    // The presence of the key decides; its value is not looked at. A catalog that cannot be found
    // counts as no tree.
    return found && found->second.contains_key("StructTreeRoot");
}

organize::InitialView initial_view(const OpenDocument& doc) {
    if (!doc.edit_state()) return {};
    return organize::initial_view(doc.edit_state()->document);
}

std::vector<forms::DocumentScript> document_scripts(const OpenDocument& doc) {
    if (!doc.edit_state()) return {};
    return forms::document_scripts(doc.edit_state()->document);
}

namespace {

// The first field of the name, when it has widgets.
const forms::FormField* field_with_widgets(const OpenDocument& doc, std::string_view name) {
    if (!doc.edit_state()) return nullptr;
    // The search ends at the first match even when that field has no widgets, so a later field of
    // the same name is not tried.
    for (const forms::FormField& field : *doc.fields())
        if (field.name == name) return field.widgets.empty() ? nullptr : &field;
    return nullptr;
}

}  // namespace

std::optional<forms::FieldAppearance> field_appearance(const OpenDocument& doc, std::string_view name) {
    // A field that is not null proves there is an edit state, because the search gives null
    // without one; the dereference below relies on it.
    const forms::FormField* field = field_with_widgets(doc, name);
    if (!field) return std::nullopt;
    return forms::field_appearance(doc.edit_state()->document, *field);
}

std::optional<forms::appearance::CheckStyle> field_check_style(const OpenDocument& doc, std::string_view name) {
    if (!doc.edit_state()) return std::nullopt;
    // Unlike field_appearance, this passes on a field that has no widgets.
    for (const forms::FormField& field : *doc.fields())
        if (field.name == name) return forms::field_check_style(doc.edit_state()->document, field);
    return std::nullopt;
}

std::vector<forms::TriggerAction> field_actions(const OpenDocument& doc, std::string_view name) {
    if (!doc.edit_state()) return {};
    // A failed lookup becomes an empty list, so callers cannot tell it from a field without
    // actions.
    auto actions = forms::field_actions(doc.edit_state()->document, name);
    return actions ? std::move(*actions) : std::vector<forms::TriggerAction>{};
}

}  // namespace qw::engine
