// Runs every comment operation on every annotation of a document; shared by the fuzz target and the
// test that replays its seeds. Any crash, hang or broken invariant is a bug.
#pragma once

#include <cstdlib>

#include "quirewell/annot/annot.hpp"

namespace qw::annot::exercise {

inline void check(bool ok) {
    if (!ok) std::abort();
}

inline void run_all(cos::Document document) {
    const std::vector<Comment> comments = list_comments(document);
    for (std::size_t i = 1; i < comments.size(); ++i) check(comments[i - 1].page <= comments[i].page);
    auto pages = page_object_ids(document);
    if (!pages) return;
    for (std::size_t p = 0; p < pages->size(); ++p) {
        const std::size_t count = page_annotations(document, (*pages)[p].number).size();
        for (std::size_t i = 0; i < count; ++i) {
            auto found = locate_comment(document, p, i);
            if (!found) continue;
            (void)annotation_flags(document, found->annotation.number);
            auto again = locate_comment(document, p, i);
            check(again && again->annotation == found->annotation);
        }
    }
    (void)list_comments(document);
}

}  // namespace qw::annot::exercise
