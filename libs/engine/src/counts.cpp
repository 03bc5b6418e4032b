/*
 * Tallies pages, fields, links and annotations for an open document from two sources: a walk of
 * the editable model and the render report. The walk's figures win for links and annotations when
 * there are any, while fields come from the report either way. For larger documents the walk and
 * the report are given two threads, and the totals are put together once both are done.
 */
#include "quirewell/engine/counts.hpp"

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::engine {

std::optional<DocumentCounts> model_counts(const OpenDocument& doc) {
    // Without an edit state there is no model to walk, and the empty result sends document_counts
    // to the report's figures.
    if (!doc.edit_state()) return std::nullopt;
    const annot::AnnotationCounts read =
        doc.annotation_counts() ? *doc.annotation_counts() : annot::count_annotations(doc.edit_state()->document);
    DocumentCounts counts;
    counts.annotations = read.annotations;
    counts.links = read.links;
    return counts;
}

DocumentCounts document_counts(const OpenDocument& doc, const std::optional<DocumentCounts>& walked) {
    const render::DocumentReport& report = doc.report();
    DocumentCounts counts;
    if (walked) {
        counts = *walked;
    } else {
        counts.links = report.links.size() + report.unlisted_links.size();
        // Links count as annotations too: 5 annotations, 3 links and 1 unlisted link give 4 links
        // and 9 annotations.
        counts.annotations = report.annotations.size() + counts.links;
    }
    counts.pages = doc.pages().size();
    counts.fields = report.fields.size();
    return counts;
}

DocumentCounts document_counts(const OpenDocument& doc) { return document_counts(doc, model_counts(doc)); }

DocumentCounts counts_beside_report(const OpenDocument& doc,
                                    const std::function<void(const render::DocumentReport&)>& with_report) {
    // Counted already by the opening's walk: nothing to walk beside the report.
    if (doc.annotation_counts()) {
        const std::optional<DocumentCounts> read = model_counts(doc);
        if (with_report) with_report(doc.report());
        return document_counts(doc, read);
    }
    std::optional<DocumentCounts> walked;
    const std::size_t threads = doc.pages().size() >= kPagesCountedAside ? 2 : 1;
    // Only part 1 writes walked, and it is read after run_parallel returns, so it needs no lock.
    cos::run_parallel(2, threads, 1, [&](std::size_t part) {
        if (part == 1) {
            walked = model_counts(doc);
            return;
        }
        const render::DocumentReport& report = doc.report();
        if (with_report) with_report(report);
    });
    return document_counts(doc, walked);
}

}  // namespace qw::engine
