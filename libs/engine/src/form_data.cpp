// Form-data export of an open document and the merge of many form-data files.
#include "quirewell/engine/form_data.hpp"

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"

namespace qw::engine {

namespace {

// Puts either failure load_guarded can return into words: a parse error goes through
// cos::to_string, a LoadPanic already carries its text.
struct LoadFailureText {
    std::string operator()(const cos::Error& e) const { return cos::to_string(e); }
    std::string operator()(const LoadPanic& p) const { return p.text; }
};

std::vector<std::uint8_t> export_model(const cos::Document& model, std::string_view name, xfdf::Format format,
                                       bool comments, bool fields) {
    // XFDF and FDF take the comments and fields switches and the document name. The three value
    // formats leave the switch for export_values, which gets neither.
    switch (format.kind) {
        case xfdf::Format::Xfdf: return xfdf::export_xfdf(model, comments, fields, name);
        case xfdf::Format::Fdf: return xfdf::export_fdf(model, comments, fields, name);
        case xfdf::Format::Xml:
        case xfdf::Format::Csv:
        case xfdf::Format::Text: break;
    }
    return xfdf::export_values(model, format);
}

}  // namespace

Result<std::vector<std::uint8_t>> export_form_data(const Session& session, DocId id, xfdf::Format format, bool comments,
                                                            bool fields) {
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::unexpected(Error::no_such_document());
    // The edit state holds unsaved edits; a read-only document is parsed again from its bytes.
    if (doc->edit_state()) return export_model(doc->edit_state()->document, doc->name(), format, comments, fields);
    std::optional<std::string_view> password;
    if (doc->password()) password = *doc->password();
    // Reuses the password stored with the document and the session's loader hook, so a protected
    // file opens again without asking.
    auto model = load_guarded(doc->bytes(), password, session.hooks.loader);
    if (!model) return std::unexpected(Error::write_failed(std::visit(LoadFailureText{}, model.error())));
    return export_model(*model, doc->name(), format, comments, fields);
}

std::expected<std::string, std::string> merge_form_data(std::span<const MergeInput> inputs,
                                                        const ValuesReader& reader) {
    std::vector<std::vector<xfdf::FieldEntry>> rows;
    // The first input that fails ends the whole merge, and rows gathered so far are dropped.
    for (const MergeInput& input : inputs) {
        // Reading a PDF form parses it: an exception escaping the parser becomes this file's error.
        auto values = guarded([&] { return reader ? reader(input.bytes) : xfdf::read_values(input.bytes); });
        // Two layers of failure: the outer one is an exception caught by guarded, the inner one an
        // error the reader returned. Both get the input's name in front.
        if (!values) return std::unexpected(fmt::format("{}: {}", input.name, values.error()));
        if (!*values) return std::unexpected(fmt::format("{}: {}", input.name, xfdf::to_string(values->error())));
        // An input without field values adds no row: three files of which one is empty give two
        // rows.
        if (!(*values)->empty()) rows.push_back(std::move(**values));
    }
    return xfdf::to_csv(rows);
}

}  // namespace qw::engine
