// Runs every comment operation on every annotation of a document; shared by the fuzz target and the
// test that replays its seeds. Any crash, hang or broken invariant is a bug.
#pragma once

#include <cmath>
#include <cstdlib>

#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/edit.hpp"
#include "quirewell/annot/links.hpp"

namespace qw::annot::exercise {

// Uses abort instead of assert, which disappears when NDEBUG is defined; a fuzzer notices the
// abort in every build.
inline void check(bool ok) {
    if (!ok) std::abort();
}

// Takes the document by value, so the caller's object isn't the one worked on. Operations that
// change something run on clones, and most results are discarded because refusing a malformed
// annotation is a correct outcome.
inline void run_all(cos::Document document) {
    const std::vector<Comment> comments = list_comments(document);
    // Starts at 1 so that an empty list needs no special case.
    for (std::size_t i = 1; i < comments.size(); ++i) check(comments[i - 1].page <= comments[i].page);
    auto pages = page_object_ids(document);
    // Without a readable page tree there is nothing to walk.
    if (!pages) return;
    // One annotation at a time, as the report's walk reads them (through chains of references):
    // the same comments as the list.
    std::vector<Comment> read;
    for (std::size_t p = 0; p < pages->size(); ++p) {
        const std::vector<cos::Object> items = page_annotations(document, (*pages)[p].number);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const cos::Resolved item = document.lookup(items[i]);
            if (const cos::Dictionary* dict = item->dict())
                if (ReadAnnotation one = read_annotation(document, *dict, p, i); one.comment) read.push_back(*one.comment);
        }
    }
    // The walk collects in page and array order, so it has to be sorted like the list before the
    // two are compared position by position.
    sort_comments(read);
    check(read.size() == comments.size());
    for (std::size_t i = 0; i < read.size() && i < comments.size(); ++i)
        check(read[i].page == comments[i].page && read[i].index == comments[i].index && read[i].subtype == comments[i].subtype);
    const AnnotationCounts counts = count_annotations(document);
    check(counts.links <= counts.annotations);
    for (std::size_t p = 0; p < pages->size(); ++p) {
        const std::size_t count = page_annotations(document, (*pages)[p].number).size();
        for (std::size_t i = 0; i < count; ++i) {
            auto found = locate_comment(document, p, i);
            // Entries that aren't comments can't be located and are skipped.
            if (!found) continue;
            (void)annotation_flags(document, found->annotation.number);
            // Locating the same position twice must give the same object, even after the first
            // call and the reading of the flags.
            auto again = locate_comment(document, p, i);
            check(again && again->annotation == found->annotation);
        }
    }
    (void)list_comments(document);
    for (const Link& link : list_links(document)) {
        // Rectangles must come out with left not beyond right. NaN is let through explicitly,
        // since a comparison with it is false.
        check(link.rect[0] <= link.rect[2] || std::isnan(link.rect[0]) || std::isnan(link.rect[2]));
        // A new clone for each link: deleting from a shared copy would shift the indices of the
        // links still to come.
        cos::Document edited = document.clone();
        (void)edit_link(edited, link.page, link.index, std::array<double, 4>{0, 0, 20, 20},
                        LinkTarget::to_uri("http://a.b"), LinkAppearance{});
        (void)delete_link(edited, link.page, link.index);
    }
    {
        cos::Document edited = document.clone();
        (void)add_link(edited, 0, {0, 0, 20, 20}, LinkTarget::to_page(0), LinkAppearance{});
        (void)remove_all_links(edited, std::nullopt);
    }
    // Load, add, save, load: what was written reads back with the same comments.
    {
        cos::Document edited = document.clone();
        NewComment note;
        note.kind = StickyNote{NoteIcon::Help, {50, 50}};
        if (add_comment(edited, note, EditContext{"n", "D:20250101000000Z"})) {
            // Failing to add or save is accepted, but once saving succeeded the bytes must load
            // again. The count is compared with the edited document, not the original, because the
            // note has been added there.
            if (auto saved = edited.save({})) {
                auto again = cos::Document::load(cos::make_shared_bytes(saved->joined()));
                check(again.has_value());
                check(list_comments(*again).size() == list_comments(edited).size());
            }
        }
    }

    // Every edit on every listed comment, each on its own copy as the engine does.
    const EditContext context{"fuzz", "D:20250101000000Z"};
    const std::vector<Point> eraser{{0, 0}, {100, 100}, {300, 50}};
    // The edits build on one another in one copy, so later ones meet the results of earlier ones.
    // Deletion comes last and finds the reply, state and checkmark attached. If erase_ink already
    // removed the drawing, delete_comment meets whatever now has that index, or refuses.
    for (const Comment& c : comments) {
        const cos::Document original = document.clone();
        (void)comment_details(document, c.page, c.index);
        cos::Document edited = original.clone();
        (void)move_comment(edited, c.page, c.index, context, 5, -5);
        (void)resize_comment(edited, c.page, c.index, {10, 10, 200, 120}, context);
        (void)set_properties(edited, c.page, c.index, Rgb{0, 0.5, 1}, 0.5, 2.0, context);
        (void)edit_comment(edited, c.page, c.index, "changed\ntext", context);
        (void)reply(edited, c.page, c.index, "reply", "fuzz", context);
        (void)set_review_state(edited, c.page, c.index, ReviewState::Accepted, "", context);
        (void)set_checkmark(edited, c.page, c.index, true, "", context);
        (void)erase_ink(edited, c.page, c.index, eraser, 3, context);
        (void)delete_comment(edited, c.page, c.index);
        (void)list_comments(edited);
    }
}

}  // namespace qw::annot::exercise
