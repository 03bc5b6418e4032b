// Opens arbitrary bytes in an engine session and exports them every way that reads a whole
// document: comment summaries, form data in every format, office files; then merges the bytes,
// whole and halved, as form-data files.
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quirewell/engine/form_data.hpp"
#include "quirewell/engine/office.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/engine/summary.hpp"
#include "engine_input.hpp"

namespace {

using namespace qw;

constexpr std::size_t kMaxPagesExported = 8;  // office export reads every page; keep each input quick

void export_all(engine::Session& session, engine::DocId id) {
    const engine::OpenDocument* doc = session.find(id);
    if (!doc) __builtin_trap();
    for (auto sort : {engine::SummarySort::Page, engine::SummarySort::Author, engine::SummarySort::Date,
                      engine::SummarySort::Type}) {
        const std::string text = engine::comment_summary_text(doc->name(), doc->report().annotations, sort);
        if (!text.starts_with("Summary of Comments on fuzz.pdf\n\n")) __builtin_trap();
    }
    for (auto format : {xfdf::Format::Xfdf, xfdf::Format::Fdf, xfdf::Format::Xml, xfdf::Format::Csv,
                        xfdf::Format::Text}) {
        auto exported = qw::engine::export_form_data(session, id, format, true, true);
        if (!exported && exported.error().kind != engine::Error::Kind::WriteFailed) __builtin_trap();
    }
    if (doc->pages().size() > kMaxPagesExported) return;
    for (auto format : {engine::OfficeFormat::Docx, engine::OfficeFormat::Html, engine::OfficeFormat::Rtf}) {
        auto exported = doc->export_office(format);
        if (!exported && exported.error().kind != engine::Error::Kind::NotPermitted) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cos::SharedBytes bytes = fuzzing::input_bytes(data, size);
    engine::Session session;
    if (auto id = fuzzing::open_input(session, bytes))
        export_all(session, *id);

    const std::size_t half = size / 2;
    const std::vector<engine::MergeInput> inputs = {
        {"whole", {data, data + size}}, {"first", {data, data + half}}, {"second", {data + half, data + size}}};
    (void)engine::merge_form_data(inputs);
    return 0;
}
