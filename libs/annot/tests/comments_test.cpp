/*
 * Builds small PDFs in memory and checks how their /Annots arrays are listed, counted and looked
 * up, along with the library's error texts and name tables. Most cases pass through pages_with and
 * load: the first list gives the /Annots value of successive pages, whose objects are numbered
 * from 3, and the second gives extra objects numbered from 10, so "10 0 R" in a page means the
 * first extra. Listing and counting only read the document. Lookup through locate_comment may also
 * change it, so those tests look at the overlay, where changed objects are kept, and at the next
 * free object number. A comment is identified by its page and its raw position in /Annots, and
 * lookup takes that same pair.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quirewell/annot/annot.hpp"

using namespace qw;
using namespace qw::annot;
using namespace qw::annot::testing;

namespace {

// Reduces a listing to its /Annots positions in listing order, so that one comparison checks a
// whole sort.
std::vector<std::size_t> indices(const std::vector<Comment>& comments) {
    std::vector<std::size_t> out;
    for (const Comment& c : comments) out.push_back(c.index);
    return out;
}

// The index is the raw place in /Annots, not a running number of comments. The eight entries are
// widget, link, square, pop-up, a subtype given by reference, a missing object, a string and a
// sound, so the two comments come out at 2 and 7. If skipped entries were not counted, a listed
// index would lead locate_comment to the wrong annotation.
TEST(ListComments, SkipsLinksPopupsAndWidgetsKeepingPositions) {
    auto doc = load(pages_with({"[10 0 R 11 0 R 12 0 R << /Subtype /Popup /Parent 12 0 R /IRT 12 0 R >> "
                                "<< /Subtype 13 0 R >> 99 0 R (x) << /Subtype /Sound >>]"},
                               {"<< /Subtype /Widget /Rect [0 0 1 1] >>", "<< /Subtype /Link /Rect [0 0 1 1] >>",
                                "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>", "/Square"}));
    auto comments = list_comments(doc);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].subtype, "Square");
    EXPECT_EQ(comments[0].index, 2u);
    EXPECT_EQ(comments[1].subtype, "Sound");
    EXPECT_EQ(comments[1].index, 7u);
}

// One annotation read for the report's walk: the comment the list would give, and whether it is a
// link; the counts take every dictionary of /Annots, links, pop-ups and widgets too.
TEST(ListComments, OneAnnotationReadAsTheListAndTheCountsTakeIt) {
    struct Case {
        std::string dict;
        std::optional<std::string> comment;  // its subtype
        bool link;
    } cases[] = {
        {"<< /Subtype /Text /Contents (x) /Rect [0 0 5 5] >>", "Text", false},
        {"<< /Subtype /Link /Rect [0 0 1 1] >>", std::nullopt, true},
        {"<< /Subtype /Popup >>", std::nullopt, false},
        {"<< /Subtype /Widget >>", std::nullopt, false},
        {"<< /Rect [0 0 1 1] >>", std::nullopt, false},
        {"<< /Subtype 13 0 R >>", std::nullopt, false},  // only a direct name is a subtype
    };
    // The totals come to 7 and 2. Page 0 gives six dictionaries, since the missing object 99 and
    // the string are not counted, while the dictionary with an indirect subtype is. Pages 1 and 2
    // have no array and give none. Page 3 names link 11 again, which adds one annotation and a
    // second link, so an object shared by two pages counts on both.
    auto doc = load(pages_with({"[10 0 R 11 0 R 12 0 R << /Subtype /Popup >> << /Subtype 13 0 R >> 99 0 R (x) "
                                "<< /Subtype /Sound >>]",
                                "", "7", "[11 0 R]"},
                               {"<< /Subtype /Widget /Rect [0 0 1 1] >>", "<< /Subtype /Link /Rect [0 0 1 1] >>",
                                "<< /Subtype /Square /Rect [0 0 10 10] >>", "/Square"}));
    for (const Case& c : cases) {
        // Page 4 and index 9 match nothing in the document, which has only four pages. They must
        // come back unchanged in the comment, because the reader takes them from its caller and
        // does not look them up.
        const ReadAnnotation read = read_annotation(doc, parse_dict(c.dict), 4, 9);
        EXPECT_EQ(read.link, c.link) << c.dict;
        ASSERT_EQ(read.comment.has_value(), c.comment.has_value()) << c.dict;
        if (!read.comment) continue;
        EXPECT_EQ(read.comment->subtype, *c.comment);
        EXPECT_EQ(read.comment->page, 4u);
        EXPECT_EQ(read.comment->index, 9u);
        EXPECT_EQ(read.comment->contents, "x");
    }
    EXPECT_EQ(count_annotations(doc), (AnnotationCounts{7, 2}));
}

// Enough pages that the count runs on several threads; it agrees with the list, and a given page
// list is read in its own order.
TEST(ListComments, CountAndGivenPagesAgreeWithTheList) {
    std::vector<std::string> annots;
    std::size_t expected = 0;
    for (std::size_t p = 0; p < 40; ++p) {
        // Every fifth page has no usable array, in turn no /Annots at all and the number 7, so
        // that both fall among the pages the threads share out.
        if (p % 5 == 4) {
            annots.push_back(p % 10 == 4 ? "" : "7");
            continue;
        }
        std::string list = "[<< /Subtype /Link /Rect [0 0 1 1] >> << /Subtype /Popup >>";
        // The expected total grows in the same loop that writes the comments, and the link and
        // pop-up before them are left out of it. Without the skipped pages the 40 pages would hold
        // 60 comments; pages 4, 9, 14 and so on would have held 12 of those, which leaves 48.
        for (std::size_t i = 0; i < p % 4; ++i, ++expected) list += fmt::format(" << /Subtype /Text /Contents (p{}) >>", p);
        annots.push_back(list + "]");
    }
    auto doc = load(pages_with(annots));
    const std::vector<Comment> listed = list_comments(doc);
    EXPECT_EQ(listed.size(), expected);
    EXPECT_EQ(count_comments(doc), expected);
    for (const Comment& c : listed) EXPECT_EQ(c.contents, fmt::format("p{}", c.page));

    // A comment's page is its place in the list passed in, not its place in the document. Object 5
    // comes first here, so the text "p2" is reported on page 0. Object 3 comes last and has no
    // comments, which leaves the three of the other two pages.
    const std::vector<std::uint32_t> reversed = {5, 4, 3};  // pages 2, 1, 0
    const std::vector<Comment> given = list_comments(doc, reversed);
    ASSERT_EQ(given.size(), 3u);  // page 2's two comments, then page 1's one
    EXPECT_EQ(given[0].page, 0u);
    EXPECT_EQ(given[0].contents, "p2");
    EXPECT_EQ(given[2].page, 1u);
    EXPECT_EQ(given[2].contents, "p1");
}

// Enough pages that the list is read on several threads: the list a page-by-page reading gives;
// and where comments cannot be read, their warnings in page order too.
TEST(ListComments, ManyPagesListAsOnePageAfterAnother) {
    std::vector<std::string> annots;
    for (std::size_t p = 0; p < 600; ++p) {
        std::string list = "[";
        for (std::size_t i = 0; i < p % 3; ++i)
            list += fmt::format(" << /Subtype /Text /Rect [0 0 10 10] /Contents (p{}-{}) >>", p, i);
        annots.push_back(list + "]");
    }
    // The document is a temporary that is gone after this statement, so the comments must own
    // their strings for the checks below to hold. Pages carry 0, 1 or 2 comments in turn, which
    // makes 200 times 3, or 600.
    const std::vector<Comment> listed = list_comments(load(pages_with(annots)));
    ASSERT_EQ(listed.size(), 600u);
    for (std::size_t k = 0; k < listed.size(); ++k) {
        EXPECT_EQ(listed[k].contents, fmt::format("p{}-{}", listed[k].page, listed[k].index));
        // Strictly rising pairs prove both the order and that no comment is listed twice. All
        // rectangles on a page have the same top, so position decides within a page.
        if (k > 0) { EXPECT_LT(std::pair(listed[k - 1].page, listed[k - 1].index), std::pair(listed[k].page, listed[k].index)); }
    }

    // The object numbers run against the page order: page 100 uses 1001 and page 400 uses 1000.
    // Warnings sorted by object number would therefore fail the last check. Both pages had one
    // comment before, since 100 and 400 leave 1 when divided by 3, so the list drops from 600 to
    // 598.
    annots[100] = "[1001 0 R]";
    annots[400] = "[1000 0 R]";
    PdfBuilder b = pages_with(annots);
    // The dictionary breaks off inside /Rect, so the object can't be read. Numbers from 1000 up
    // stay clear of the 600 page objects, which end at 602.
    b.add(1000, "<< /Subtype /Text /Contents (late) /Rect [0 0");
    b.add(1001, "<< /Subtype /Text /Contents (early) /Rect [0 0");
    const cos::Document damaged = load(b);
    EXPECT_EQ(list_comments(damaged).size(), 598u);
    std::string warnings;
    // Read after the listing, because it is the listing that reaches the damaged objects and
    // records their warnings.
    for (const std::string& w : damaged.warnings()) warnings += w + "\n";
    const std::size_t early = warnings.find("1001"), late = warnings.find("1000");
    ASSERT_NE(early, std::string::npos) << warnings;
    ASSERT_NE(late, std::string::npos) << warnings;
    EXPECT_LT(early, late) << warnings;
}

// On page 0 the tops are 500, 700, 500 and 0, which gives the order 1, 0, 2, 3. Entries 0 and 2
// tie and keep their array order. The page is compared before the top, so the square at 900 on
// page 1 still comes last.
TEST(ListComments, SortsByPageThenTopDescendingStably) {
    auto doc = load(pages_with({"[<< /Subtype /Text /Rect [0 0 10 500] /NM (a) >> << /Subtype /Text /Rect [0 0 10 700] >>"
                                " << /Subtype /Circle /Rect [0 0 10 500] >> << /Subtype /Text /Rect [0 0 1 (x)] >>]",
                                "[<< /Subtype /Square /Rect [0 0 10 900] >>]"}));
    auto comments = list_comments(doc);
    ASSERT_EQ(comments.size(), 5u);
    EXPECT_EQ(indices(comments), (std::vector<std::size_t>{1, 0, 2, 3, 0}));
    EXPECT_EQ(comments[4].page, 1u);
    // The string in the fourth place reads as 0 and the other three numbers are kept, so this
    // comment sorts as if its top were 0.
    EXPECT_EQ(comments[3].rect, (std::array<float, 4>{0, 0, 1, 0}));
}

// A rectangle needs exactly four entries, otherwise it is all zeros. Corners are put in order, so
// [100 200 50 150] becomes 50, 150, 100, 200, and an entry that is no number counts as 0. Quads
// are taken eight numbers at a time: twelve numbers make one quad and the last four are dropped,
// while two equal quads both stay.
TEST(ListComments, RectangleAndQuadPoints) {
    struct Case {
        const char* entries;
        std::array<float, 4> rect;
        std::size_t quads;
    };
    const Case cases[] = {
        {"/Rect [100 200 50 150]", {50, 150, 100, 200}, 0},
        {"/Rect [100 200 50]", {0, 0, 0, 0}, 0},
        {"/Rect [1 2 3 4 5]", {0, 0, 0, 0}, 0},
        {"/Rect 10 0 R", {1, 2, 3, 4}, 0},
        {"/Rect [/A 2 3 4] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12]", {0, 2, 3, 4}, 1},
        {"/QuadPoints [1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8]", {0, 0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        auto doc = load(pages_with({fmt::format("[<< /Subtype /Highlight {} >>]", c.entries)}, {"[1 2 3 4]"}));
        auto comments = list_comments(doc);
        ASSERT_EQ(comments.size(), 1u) << c.entries;
        EXPECT_EQ(comments[0].rect, c.rect) << c.entries;
        EXPECT_EQ(comments[0].quads.size(), c.quads) << c.entries;
    }
}

// For FreeText the first rg with three operands in /DA wins over /C. "0 rg" has too few, so /C is
// used, and an operand that is no number reads as 0. Other subtypes ignore /DA. /C counts only
// with exactly three entries, so grey and CMYK arrays give no colour, and values outside 0 to 1
// are passed on unclamped.
TEST(ListComments, Colours) {
    using Rgb3 = std::array<float, 3>;
    struct Case {
        const char* entries;
        std::optional<Rgb3> color;
    };
    const Case cases[] = {
        {"/Subtype /FreeText /DA (/Helv 12 Tf 1 0 0 rg) /C [0 0 1]", Rgb3{1, 0, 0}},
        {"/Subtype /FreeText /DA (0 rg) /C [0 0 1]", Rgb3{0, 0, 1}},
        {"/Subtype /FreeText /DA (x 0 0 rg)", Rgb3{0, 0, 0}},
        {"/Subtype /FreeText /DA (0 0.5 0.25 rg 1 1 1 rg)", Rgb3{0, 0.5f, 0.25f}},
        {"/Subtype /FreeText", std::nullopt},
        {"/Subtype /Square /DA (1 0 0 rg) /C [0 0 1]", Rgb3{0, 0, 1}},
        {"/Subtype /Square /C [0.5]", std::nullopt},
        {"/Subtype /Square /C [0 0 0 1]", std::nullopt},
        {"/Subtype /Square /C [1 /X 0.5]", Rgb3{1, 0, 0.5f}},
        {"/Subtype /Square /C [2 -1 0]", Rgb3{2, -1, 0}},
    };
    for (const Case& c : cases) {
        auto doc = load(pages_with({fmt::format("[<< {} >>]", c.entries)}));
        auto comments = list_comments(doc);
        ASSERT_EQ(comments.size(), 1u) << c.entries;
        EXPECT_EQ(comments[0].color, c.color) << c.entries;
    }
}

// Locked is the bit worth 128, so 132 (128 + 4) and the real 128.0 both set it. 128.5 does not,
// although annotation_flags cuts 128.9 down to 128. Blank or empty text counts as absent, and a
// name such as /Bob is accepted as an author.
TEST(ListComments, TextEntriesRepliesFlagsAndIntent) {
    auto doc = load(pages_with(
        {"[10 0 R << /Subtype /Text /IRT 10 0 R /T /Bob /Contents (   ) /State (Accepted) /F 128.0 /IT /FreeTextCallout"
         " /M (D:2024) >> << /Subtype /Text /IRT 11 0 R /Contents () /F 128.5 >>]"},
        {"<< /Subtype /Text /Rect [0 0 1 900] /NM (parent) /T <FEFF0041006E006E> /Contents (Hi) /F 132 >>",
         "<< /Subtype /Text >>"}));
    auto comments = list_comments(doc);
    ASSERT_EQ(comments.size(), 3u);
    EXPECT_EQ(comments[0].author, "Ann");
    EXPECT_EQ(comments[0].contents, "Hi");
    EXPECT_EQ(comments[0].name, "parent");
    EXPECT_TRUE(comments[0].locked);
    // A reply is tied to its parent by the parent's /NM text, not by its object number. This is
    // why the third comment, whose parent has no /NM, shows no parent at all.
    EXPECT_EQ(comments[1].in_reply_to, "parent");
    EXPECT_EQ(comments[1].author, "Bob");
    EXPECT_EQ(comments[1].contents, std::nullopt);
    EXPECT_EQ(comments[1].state, "Accepted");
    EXPECT_EQ(comments[1].modified, "D:2024");
    EXPECT_EQ(comments[1].intent, "FreeTextCallout");
    EXPECT_TRUE(comments[1].locked);
    EXPECT_EQ(comments[2].in_reply_to, std::nullopt);  // the parent has no /NM
    EXPECT_EQ(comments[2].contents, std::nullopt);
    EXPECT_FALSE(comments[2].locked);
}

// A missing page tree gives an empty list, not an error, while locate_comment reports it as one.
TEST(ListComments, NoPageTreeListsNothing) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    EXPECT_TRUE(list_comments(load(b)).empty());
    PdfBuilder direct;
    direct.add(1, "<< /Type /Catalog /Pages << /Kids [] >> >>");
    EXPECT_TRUE(list_comments(load(direct)).empty());
}

// The /Annots array may itself be a reference, and an annotation stored as a stream is read
// through the stream's dictionary.
TEST(ListComments, IndirectAnnotsArrayAndStreamAnnotation) {
    auto doc = load(pages_with({"10 0 R"}, {"[11 0 R]", "<< /Subtype /Square /Length 0 >>\nstream\n\nendstream"}));
    auto comments = list_comments(doc);
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].subtype, "Square");
}

// An annotation written directly inside /Annots has no object number to edit it by. Looking it up
// stores it as a new object and puts a reference in its place; the entries before it, even the
// repeated one, keep their positions.
TEST(Lookup, DirectDictionaryBecomesAnObject) {
    auto doc = load(pages_with({"[10 0 R 10 0 R << /Type /Annot /Subtype /Square /Rect [0 0 5 5] >>]"},
                               {"<< /Subtype /Circle >>"}));
    // Taken before the lookup, because the lookup uses up this number.
    const std::uint32_t next = doc.next_number();
    auto first = locate_comment(doc, 0, 2);
    ASSERT_TRUE(first) << to_string(first.error());
    EXPECT_EQ(first->annotation, (cos::ObjectId{next, 0}));
    EXPECT_EQ(first->page, (cos::ObjectId{3, 0}));
    auto items = page_annotations(doc, 3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2], cos::Object(cos::ObjectId{next, 0}));
    EXPECT_TRUE(doc.get(next)->dict()->get_name("Subtype") == "Square");

    // The second lookup finds the reference left by the first, so it must return the same object
    // without adding to the overlay or taking another number.
    const auto overlay = doc.overlay().size();
    auto second = locate_comment(doc, 0, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->annotation, first->annotation);
    EXPECT_EQ(doc.overlay().size(), overlay);
    EXPECT_EQ(doc.next_number(), next + 1);
}

// When the array is an object of its own, the new reference goes into that object, here 10, and
// page 3 stays untouched.
TEST(Lookup, DirectDictionaryInIndirectArrayRewritesTheArray) {
    auto doc = load(pages_with({"10 0 R"}, {"[<< /Subtype /Square >>]"}));
    auto found = locate_comment(doc, 0, 0);
    ASSERT_TRUE(found);
    EXPECT_TRUE(doc.overlay().find(10) != nullptr);
    EXPECT_FALSE(doc.overlay().find(3) != nullptr);
    EXPECT_EQ(*doc.get(10), cos::Object(cos::Array{cos::Object(found->annotation)}));
}

// Asking for an entry that is missing, past the end or no dictionary gives the same message. In
// {"[(x) 11 0 R]"} entry 0 is a string and entry 1 leads to the number 5.
TEST(Lookup, Failures) {
    struct Case {
        std::vector<std::string> annots;
        std::size_t page, index;
        const char* message;
    };
    const Case cases[] = {
        {{"[99 0 R]"}, 0, 0, "there is no comment 0 on page 0"},
        {{"[10 0 R]"}, 0, 1, "there is no comment 1 on page 0"},
        {{"[(x) 11 0 R]"}, 0, 0, "there is no comment 0 on page 0"},
        {{"[(x) 11 0 R]"}, 0, 1, "there is no comment 1 on page 0"},
        {{"[10 0 R]"}, 3, 0, "page 3 does not exist"},
        {{""}, 0, 0, "there is no comment 0 on page 0"},
    };
    for (const Case& c : cases) {
        auto doc = load(pages_with(c.annots, {"<< /Subtype /Text >>", "5"}));
        auto found = locate_comment(doc, c.page, c.index);
        ASSERT_FALSE(found) << c.message;
        EXPECT_EQ(to_string(found.error()), c.message);
        // A failed lookup must leave the document unchanged.
        EXPECT_TRUE(doc.overlay().empty());
    }
    PdfBuilder direct;
    direct.add(1, "<< /Type /Catalog /Pages << /Kids [3 0 R] >> >>");
    direct.add(3, "<< /Type /Page /Annots [<< /Subtype /Text >>] >>");
    auto doc = load(direct);
    // Set after loading, so the lookup meets a root that is a direct dictionary in the trailer and
    // whose /Pages names the page object itself.
    doc.set_trailer_entry("Root", parse("<< /Type /Catalog /Pages 3 0 R >>"));
    auto found = locate_comment(doc, 0, 0);
    ASSERT_FALSE(found);
    EXPECT_EQ(to_string(found.error()), "the document has no page tree");
}

// Reals are cut towards zero, so -3.7 gives -3, and a value too large for 64 bits stops at the
// maximum. A string or a missing entry gives 0, and a reference is followed, here to 28.
TEST(Lookup, FlagsReadAsIntegers) {
    struct Case {
        const char* flags;
        std::int64_t value;
    };
    const Case cases[] = {
        {"/F 132.0", 132}, {"/F (128)", 0}, {"/F 4", 4},   {"/F 128.9", 128},  {"/F -3.7", -3},
        {"/F 1000000000000000000000000000000.0", std::numeric_limits<std::int64_t>::max()}, {"", 0},          {"/F 11 0 R", 28},
    };
    for (const Case& c : cases) {
        auto doc = load(pages_with({"[10 0 R]"}, {fmt::format("<< /Subtype /Square {} >>", c.flags), "28"}));
        EXPECT_EQ(annotation_flags(doc, 10), c.value) << c.flags;
    }
}

// The texts are compared word for word, both through to_string and through fmt. no_such_comment
// takes the page first, but its message names the comment first.
TEST(Errors, DisplayTexts) {
    struct Case {
        Error error;
        const char* text;
    };
    const Case cases[] = {
        {Error::no_page_tree(), "the document has no page tree"},
        {Error::page_not_found(3), "page 3 does not exist"},
        {Error::no_such_comment(0, 4), "there is no comment 4 on page 0"},
        {Error::locked(), "the comment is locked"},
        {Error::invalid_value("invalid style"), "invalid style"},
        {Error::unsupported("pop-ups can't be marked"), "pop-ups can't be marked"},
        {Error::limit("the drawing is too large to erase"), "the drawing is too large to erase"},
        {Error::cant_restyle("Sound"), "Sound comments can't be restyled yet (their appearance can't be regenerated)"},
        {Error::cant_restyle(""), " comments can't be restyled yet (their appearance can't be regenerated)"},
        {Error::from_pdf(cos::Error::not_dictionary({12, 0})), "object 12 0 R is not a dictionary"},
        {Error::from_pdf(cos::Error::missing_object(7)), nullptr},
    };
    for (const Case& c : cases) {
        // A null text stands for an error passed on from the PDF layer, whose own wording is then
        // expected.
        const std::string expected = c.text ? c.text : cos::to_string(c.error.pdf);
        EXPECT_EQ(to_string(c.error), expected);
        EXPECT_EQ(fmt::format("{}", c.error), expected);
    }
}

TEST(Names, StampsRoundTripAndStrangersGiveNone) {
    // Casting the counter works only while the stamp values run from 0 to kCount - 1 without gaps.
    for (std::size_t i = 0; i < StampKind::kCount; ++i) {
        const StampKind stamp(static_cast<StampKind::Value>(i));
        auto back = StampKind::from_name(stamp.pdf_name());
        ASSERT_TRUE(back) << stamp.pdf_name();
        EXPECT_EQ(back->value, stamp.value);
    }
    EXPECT_EQ(StampKind::from_name("Approved")->value, StampKind::Approved);
    EXPECT_EQ(StampKind::from_name("QWDynRevised")->value, 21);
    // Names must match exactly: a different case or a trailing space is enough to give none.
    for (const char* stranger : {"approved", "QWApproved", "QWCheck", "", "Draft "})
        EXPECT_FALSE(StampKind::from_name(stranger)) << stranger;
    EXPECT_EQ(StampKind(StampKind::SignHere).subject(), "Sign Here");
    EXPECT_EQ(StampKind(StampKind::DynReviewed).subject(), "Dynamic stamp");
    EXPECT_EQ(StampKind(StampKind::Void).subject(), "Stamp");

    EXPECT_EQ(NoteIcon::from_name("Key"), NoteIcon::Key);
    EXPECT_FALSE(NoteIcon::from_name("comment"));
    // Pins the numeric tags, so renumbering the comment kinds fails here. A default CommentKind
    // has tag 0.
    EXPECT_EQ(CommentKind(FileAttachment{}).tag(), 18);
    EXPECT_EQ(CommentKind(Stamp{}).tag(), 10);
    EXPECT_EQ(CommentKind().tag(), 0);
}

}  // namespace
