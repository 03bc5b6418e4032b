/*
 * Reads the comments of a document, meaning annotations other than links, pop-ups and form
 * widgets, and counts them. One filter decides what a comment is and one page walk applies it, so
 * listing and counting agree. Listing converts each dictionary to a Comment and then sorts by page
 * and height; with many pages, the reading is spread over threads that write to separate slots.
 * The annotation count takes its own route and includes the kinds the filter leaves out.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <cmath>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/appearance_string.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/quiet_parallel.hpp"
#include "quirewell/cos/resolve.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::annot {
namespace {

// Fills in what the dictionary itself tells; page and index are left for the caller to set.
// Entries that are missing or have the wrong number of values keep the defaults of Comment.
Comment read_comment(const cos::Document& document, const cos::Dictionary& dict, std::string subtype) {
    Comment c;
    c.subtype = std::move(subtype);
    if (std::vector<float> r = floats_of_key(dict, document, "Rect"); r.size() == 4)
        c.rect = {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]), std::fmax(r[1], r[3])};
    if (std::vector<float> rgb = floats_of_key(dict, document, "C"); rgb.size() == 3)
        c.color = std::array<float, 3>{rgb[0], rgb[1], rgb[2]};
    // For free text, the fill colour in the DA string replaces the one from C; when DA is missing
    // or names no such colour, C stands.
    if (c.subtype == "FreeText")
        if (auto da = dict_text(document, dict, "DA"))
            if (auto colour = cos::da_fill_rgb(*da)) c.color = colour;
    std::vector<float> quads = floats_of_key(dict, document, "QuadPoints");
    // Only complete groups of eight numbers become a quad: 20 numbers give two quads and the last
    // four are dropped.
    for (std::size_t i = 0; i + 8 <= quads.size(); i += 8) {
        std::array<float, 8> q;
        std::copy_n(quads.begin() + static_cast<std::ptrdiff_t>(i), 8, q.begin());
        c.quads.push_back(q);
    }
    if (const cos::Object* irt = dict.get("IRT")) {
        cos::ObjectRef holder;
        // A reply is tied to its parent by the parent's NM text, not by object number, so a parent
        // without NM leaves the link between them empty.
        if (const cos::Dictionary* parent_dict = cos::resolved(document, *irt, holder).dict()) c.in_reply_to = dict_text(document, *parent_dict, "NM");
    }
    c.author = dict_text(document, dict, "T");
    c.contents = dict_text(document, dict, "Contents");
    c.modified = dict_text(document, dict, "M");
    c.name = dict_text(document, dict, "NM");
    c.state = dict_text(document, dict, "State");
    if (const cos::Object* flags = dict.get("F"))
        if (cos::ObjectRef holder; auto value = cos::integer_value(cos::resolved(document, *flags, holder))) c.locked = (*value & kLockedFlag) != 0;
    if (const cos::Object* intent = dict.get("IT"))
        if (cos::ObjectRef holder; const cos::Name* name = cos::resolved(document, *intent, holder).as_name()) c.intent = cos::utf8_lossy(name->bytes);
    return c;
}

// The /Subtype of a comment: a name, and none of Link, Popup and Widget.
const cos::Bytes* comment_subtype(const cos::Dictionary& dict) {
    const cos::Object* subtype = dict.get("Subtype");
    if (!subtype || !subtype->is_name()) return nullptr;
    const cos::Bytes& name = subtype->as_name()->bytes;
    if (name == "Link" || name == "Popup" || name == "Widget") return nullptr;
    // The pointer leads into the dictionary, so it may be used only as long as that dictionary
    // exists.
    return &name;
}

// Calls visit(dict, subtype, index) for each comment of the page, in list order: every annotation
// but links, pop-ups and widgets.
template <typename Visit>
void for_each_comment_of(const cos::Document& document, std::uint32_t page_number, Visit&& visit) {
    // the page's list is read in place, not copied
    const cos::ObjectRef page = document.get(page_number);
    const cos::Dictionary* page_dict = page->dict();
    const cos::Object* annots = page_dict ? page_dict->get("Annots") : nullptr;
    if (!annots) return;
    cos::ObjectRef list_holder;
    const cos::Array* items = cos::resolved(document, *annots, list_holder).as_array();
    if (!items) return;
    // The index counts skipped entries too, so it is the position in the page's Annots array and
    // not the number of the comment.
    for (std::size_t i = 0; i < items->size(); ++i) {
        cos::ObjectRef holder;
        const cos::Dictionary* dict = cos::resolved(document, (*items)[i], holder).dict();
        if (!dict) continue;
        if (const cos::Bytes* name = comment_subtype(*dict)) visit(*dict, *name, i);
    }
}

// The page objects' numbers in page order; none without a page tree.
std::vector<std::uint32_t> page_numbers(const cos::Document& document) {
    std::vector<std::uint32_t> numbers;
    auto pages = page_object_ids(document);
    if (!pages) return numbers;
    numbers.reserve(pages->size());
    for (const cos::ObjectId& page : *pages) numbers.push_back(page.number);
    return numbers;
}

constexpr std::size_t kCountedPagesPerThread = 8;  // fewer pages than this a thread are counted on one
constexpr std::size_t kListedPagesPerThread = 256;  // pages a thread lists the comments of, at least

}  // namespace

std::vector<Comment> list_comments(const cos::Document& document) { return list_comments(document, page_numbers(document)); }

// The page stored in each comment is the position within the pages given here. It equals the
// document's page index only when the caller passes all pages in order, as the overload above
// does.
std::vector<Comment> list_comments(const cos::Document& document, std::span<const std::uint32_t> pages) {
    auto read_page = [&](std::size_t p, std::vector<Comment>& into) {
        for_each_comment_of(document, pages[p], [&](const cos::Dictionary& dict, const cos::Bytes& name, std::size_t i) {
            Comment c = read_comment(document, dict, cos::utf8_lossy(name));
            c.page = p;
            c.index = i;
            into.push_back(std::move(c));
        });
    };
    std::vector<Comment> comments;
    bool listed = false;
    // Many pages are read on a few threads, kept only when no read failed, so that the document's
    // warnings come in the order a reading page by page gives them.
    if (const std::size_t threads = cos::threads_for(pages.size(), kListedPagesPerThread); threads > 1) {
        // Each page has its own list, so threads never append to the same vector, and joining them
        // by position restores page order whichever thread finishes first.
        std::vector<std::vector<Comment>> per_page(pages.size());
        listed = cos::run_parallel_quietly(pages.size(), threads, kListedPagesPerThread / 4, [&](std::size_t p) {
            read_page(p, per_page[p]);
            return true;
        });
        if (listed)
            for (std::vector<Comment>& page : per_page)
                comments.insert(comments.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
    // Taken when there are too few pages for a second thread, and again from the start when the
    // threaded attempt was dropped; nothing has been added to comments by then.
    if (!listed)
        for (std::size_t p = 0; p < pages.size(); ++p) read_page(p, comments);
    sort_comments(comments);
    return comments;
}

// Within a page, the comment with the higher top edge comes first, since PDF heights grow upwards:
// a top of 700 goes before one of 300. Equal tops keep their list order because the sort is
// stable. The keys are compared because a NaN among plain floats would break the ordering the sort
// requires.
void sort_comments(std::vector<Comment>& comments) {
    std::stable_sort(comments.begin(), comments.end(), [](const Comment& a, const Comment& b) {
        if (a.page != b.page) return a.page < b.page;
        return cos::total_order_key(a.rect[3]) > cos::total_order_key(b.rect[3]);
    });
}

// At most one of the two results is set: a comment, or the link flag. Pop-ups, widgets and
// annotations without a Subtype leave both unset.
ReadAnnotation read_annotation(const cos::Document& document, const cos::Dictionary& annotation, std::size_t page,
                               std::size_t index) {
    ReadAnnotation read;
    if (const cos::Bytes* name = comment_subtype(annotation)) {
        Comment c = read_comment(document, annotation, cos::utf8_lossy(*name));
        c.page = page;
        c.index = index;
        read.comment = std::move(c);
    } else if (const cos::Object* subtype = annotation.get("Subtype")) {
        read.link = subtype->is_name("Link");
    }
    return read;
}

bool is_comment(const cos::Dictionary& annotation) { return comment_subtype(annotation) != nullptr; }

// Counts each entry that is a dictionary, pop-ups and widgets included, so annotations minus links
// can be more than count_comments gives.
AnnotationCounts count_annotations(const cos::Document& document) {
    AnnotationCounts counts;
    static constexpr std::array<std::string_view, 1> kAnnots{"Annots"};
    static constexpr std::array<std::string_view, 1> kSubtype{"Subtype"};
    // Only the entries counted are read of each page and annotation.
    for (const pagetree::PageNode& page : pagetree::list_page_nodes(document, kAnnots)) {
        const cos::Object* value = page.get("Annots");
        if (!value) continue;
        const cos::ObjectRef annots = document.resolve(*value);
        const cos::Array* list = annots->as_array();
        if (!list) continue;
        for (const cos::Object& entry : *list) {
            const cos::ObjectId* ref = entry.as_reference();
            // For a referenced annotation only Subtype is asked for, which is all the count needs;
            // an inline one is resolved as it stands.
            const cos::ObjectRef annotation = ref ? document.get_keys(ref->number, kSubtype) : document.resolve(entry);
            const cos::Dictionary* dict = annotation->dict();
            if (!dict) continue;
            ++counts.annotations;
            if (const cos::Object* subtype = dict->get("Subtype"); subtype && subtype->is_name("Link")) ++counts.links;
        }
    }
    return counts;
}

// Uses the same walk as list_comments, so the result matches the length of that list without
// building any Comment.
std::size_t count_comments(const cos::Document& document) {
    const std::vector<std::uint32_t> pages = page_numbers(document);
    // pages are counted on a few threads when there are many: the document is only read
    std::vector<std::size_t> counts(pages.size(), 0);
    // Each call increments only the slot of its own page, so the threads need no lock, and the
    // slots are added up after the run.
    cos::run_parallel(pages.size(), cos::threads_for(pages.size(), kCountedPagesPerThread), 1, [&](std::size_t p) {
        for_each_comment_of(document, pages[p],
                            [&](const cos::Dictionary&, const cos::Bytes&, std::size_t) { ++counts[p]; });
    });
    std::size_t count = 0;
    for (const std::size_t n : counts) count += n;
    return count;
}

}  // namespace qw::annot
