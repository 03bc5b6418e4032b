/*
 * Exercises the cleanup passes that edit a loaded document in place: invalid links and bookmarks,
 * unreferenced named destinations, uncompressed streams, tags, print settings, thumbnails and
 * alternate images. A test builds a PDF from numbered objects, loads it, runs a pass with a fresh
 * OptimizeReport, then checks both the report's counters and the objects read back through the
 * document. Passes that work on pages take the page ids as an argument, collected by pages_of
 * before the edits begin. The overlay and next_number() show whether a pass wrote or created
 * objects, which is how the tests prove that nothing was touched.
 */
#include "quirewell/optimize/cleanup.hpp"

#include <random>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/cos/parser.hpp"

namespace qw::optimize {
namespace {

using testing::PdfBuilder;
using testing::stream_obj;

std::vector<cos::ObjectId> pages_of(const cos::Document& document) { return *pagetree::page_ids(document); }

// Returns a reference into the object that holder keeps alive, so holder must outlive its use and
// must not be reassigned meanwhile. An object without a dictionary yields the static empty one,
// which is valid after the call. Stream dictionaries are found as well.
const cos::Dictionary& dict_at(const cos::Document& document, std::uint32_t number, cos::ObjectRef& holder) {
    holder = document.get(number);
    static const cos::Dictionary kEmpty;
    return holder->dict() ? *holder->dict() : kEmpty;
}

// Also false when the object has no dictionary at all, so a test that expects a key to be gone
// should check a surviving key too. Returning a bool lets the holder stay local.
bool has(const cos::Document& document, std::uint32_t number, std::string_view key) {
    cos::ObjectRef holder;
    return dict_at(document, number, holder).contains_key(key);
}

// Six pages (3..8); catalog extras and a named-destination tree at 60, old-style /Dests at 61.
PdfBuilder link_doc(const std::string& annots) {
    // The annots text is pasted between the brackets of page 3's array. Page 4 gets a single valid
    // link as a control, and each destination store holds one name: tree in the name tree, old in
    // the dictionary.
    PdfBuilder b = testing::pages_doc(6);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 60 0 R >> /Dests 61 0 R >>");
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /Annots [{}] >>", annots));
    b.add(4, "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Link /Dest [3 0 R /Fit] >>] >>");
    b.add(60, "<< /Names [(tree) [4 0 R /Fit]] >>");
    b.add(61, "<< /old [5 0 R /Fit] >>");
    return b;
}

TEST(RemoveInvalidLinks, WhichLinksGo) {
    // With six pages, index 5 is the last valid one and 6 is out of range; 2 0 R is the page tree
    // node, not a page. Links into another file, links with no destination, other subtypes and
    // elements that are not dictionaries are kept, since the pass judges just local link targets.
    // Ten of the sixteen cases survive.
    const struct {
        const char* annotation;
        bool kept;
    } cases[] = {
        {"<< /Subtype /Link /Dest [5 /Fit] >>", true},
        {"<< /Subtype /Link /Dest [6 /Fit] >>", false},
        {"<< /Subtype /Link /Dest [-1 /Fit] >>", false},
        {"<< /Subtype /Link /Dest [4 0 R /XYZ 0 0 0] >>", true},
        {"<< /Subtype /Link /Dest [2 0 R /Fit] >>", false},
        {"<< /Subtype /Link /Dest [] >>", false},
        {"<< /Subtype /Link /Dest /old >>", true},
        {"<< /Subtype /Link /Dest (tree) >>", true},
        {"<< /Subtype /Link /Dest (missing) >>", false},
        {"<< /Subtype /Link /A << /S /GoTo /D (missing) >> >>", false},
        {"<< /Subtype /Link /A << /S /URI /URI (http://example.org) >> >>", true},
        {"<< /Subtype /Link /A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>", true},
        {"<< /Subtype /Link >>", true},
        {"<< /Subtype /Text /Dest [-1 /Fit] >>", true},
        {"<< /Dest [-1 /Fit] >>", true},
        {"5", true},
    };
    // Runs the same table with annotations written directly in the array and again as references,
    // since the pass has to look through a reference to judge it but must keep the reference
    // itself.
    for (bool indirect : {false, true}) {
        std::string annots;
        PdfBuilder b = link_doc("");
        // Starts above the fixture's own objects, so case i becomes object 100 + i and can be
        // recognised afterwards.
        std::uint32_t next = 100;
        for (const auto& c : cases) {
            if (indirect) {
                b.add(next, c.annotation);
                annots += fmt::format("{} 0 R ", next++);
            } else {
                annots += std::string(c.annotation) + " ";
            }
        }
        // Replaces the page added by link_doc(""), now that the annotation list is complete.
        b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /Annots [{}] >>", annots));
        cos::Document document = testing::load(b);
        OptimizeReport report;
        ASSERT_TRUE(remove_invalid_links(document, pages_of(document), report));

        cos::ObjectRef holder;
        const cos::Object* kept = dict_at(document, 3, holder).get("Annots");
        ASSERT_TRUE(kept && kept->is_array());
        // i walks the table while at walks the surviving array, and at moves on for kept cases
        // alone. For example, cases 1 and 2 are dropped, so case 3 must sit in slot 1 as object
        // 103.
        std::size_t at = 0, dropped = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            if (!cases[i].kept) {
                ++dropped;
                continue;
            }
            ASSERT_LT(at, kept->as_array()->size());
            const cos::Object& element = (*kept->as_array())[at++];
            if (indirect) {
                EXPECT_EQ(element, cos::Object(cos::ObjectId{static_cast<std::uint32_t>(100 + i), 0})) << i;
            }
        }
        // The array must be used up exactly; a leftover element would be a link that should have
        // gone.
        EXPECT_EQ(at, kept->as_array()->size());
        EXPECT_EQ(report.invalid_links, dropped);
        // Page 4 holds only a valid link and is not rewritten.
        EXPECT_EQ(document.overlay().find(4), nullptr);
    }
}

TEST(RemoveInvalidLinks, AnnotsReferenceBecomesDirectArray) {
    PdfBuilder b = link_doc("");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots 50 0 R >>");
    // The six-page fixture makes index 9 invalid and index 0 valid, so one link remains. The
    // filtered list is stored in the page itself instead of in object 50.
    b.add(50, "[<< /Subtype /Link /Dest [9 /Fit] >> << /Subtype /Link /Dest [0 /Fit] >>]");
    cos::Document document = testing::load(b);
    OptimizeReport report;
    ASSERT_TRUE(remove_invalid_links(document, pages_of(document), report));
    cos::ObjectRef holder;
    const cos::Object* annots = dict_at(document, 3, holder).get("Annots");
    ASSERT_TRUE(annots->is_array());
    EXPECT_EQ(annots->as_array()->size(), 1u);
    EXPECT_EQ(report.invalid_links, 1u);
}

TEST(RemoveInvalidLinks, BookmarksLoseOnlyTheirTarget) {
    PdfBuilder b = link_doc("");
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 70 0 R >>");
    b.add(70, "<< /Type /Outlines /First 71 0 R >>");
    // The item has a bad /Dest next to a valid /A. /Dest decides, and both keys go, so the action
    // does not take over as the target. The item counts once, and its title and its links to other
    // items remain.
    b.add(71, "<< /Title (bad) /Dest [-1 /Fit] /A << /S /GoTo /D [0 /Fit] >> /First 73 0 R /Next 72 0 R >>");
    b.add(72, "<< /Title (loop) /A << /S /GoTo /D [9 /Fit] >> /Next 71 0 R >>");  // loops back
    b.add(73, "<< /Title (child) /Dest [3 0 R /Fit] >>");
    cos::Document document = testing::load(b);
    OptimizeReport report;
    ASSERT_TRUE(remove_invalid_links(document, pages_of(document), report));
    // Counts 71 and 72. The /Next of 72 leads back to 71, so visited items must be remembered or
    // the walk would not end; the child 73 has a valid target.
    EXPECT_EQ(report.invalid_bookmarks, 2u);
    EXPECT_FALSE(has(document, 71, "Dest"));
    EXPECT_FALSE(has(document, 71, "A"));
    EXPECT_TRUE(has(document, 71, "Title"));
    EXPECT_TRUE(has(document, 71, "First"));
    EXPECT_TRUE(has(document, 73, "Dest"));
}

TEST(RemoveInvalidLinks, OnlyTheFirstHundredThousandBookmarksAreExamined) {
    constexpr std::uint32_t kItems = 150'000;
    PdfBuilder b = testing::pages_doc(1);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>");
    b.add(9, "<< /First 10 0 R >>");
    // Chains the items through /Next as objects 10, 11 and so on. Index 7 does not exist in a
    // one-page document, so each item is invalid and the counter shows how many were examined.
    for (std::uint32_t i = 0; i < kItems; ++i)
        b.add(10 + i, i + 1 < kItems ? fmt::format("<< /Dest [7 /Fit] /Next {} 0 R >>", 11 + i) : "<< /Dest [7 /Fit] >>");
    cos::Document document = testing::load(b);
    OptimizeReport report;
    ASSERT_TRUE(remove_invalid_links(document, pages_of(document), report));
    EXPECT_EQ(report.invalid_bookmarks, kMaxOutlineItems);
    // These two lines check both sides of the limit: the last item within kMaxOutlineItems loses
    // its target, and the next one keeps its equally invalid target.
    EXPECT_FALSE(has(document, 10 + kMaxOutlineItems - 1, "Dest"));
    EXPECT_TRUE(has(document, 10 + kMaxOutlineItems, "Dest"));
}

// A name tree 71 levels deep whose last entry is used by a link.
PdfBuilder deep_tree_doc() {
    PdfBuilder b = testing::pages_doc(1);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 100 0 R >> /Outlines 90 0 R >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Link /Dest (n70) >> << /Subtype /Link /Dest [4 /Fit] >>] >>");
    b.add(90, "<< /First 91 0 R >>");
    b.add(91, "<< /Title (deep) /Dest (n70) >>");
    // Level n is object 100 + n and holds the name n followed by its level number. The final
    // level, object 170, has no /Kids and carries n70, the name used by both the link and the
    // bookmark.
    for (int level = 0; level <= 70; ++level)
        b.add(100 + level, fmt::format("<< /Names [(n{}) [0 /Fit]]{} >>", level,
                                       level < 70 ? fmt::format(" /Kids [{} 0 R]", 101 + level) : ""));
    return b;
}

TEST(RemoveInvalidLinks, TooDeepNameTreeKeepsNamedLinks) {
    // The name n70 lies below the depth that is read, so its absence from the collected names
    // proves nothing. Named targets must be kept when the tree was cut short, while explicit page
    // targets can still be judged.
    cos::Document document = testing::load(deep_tree_doc());
    OptimizeReport report;
    ASSERT_TRUE(remove_invalid_links(document, pages_of(document), report));
    EXPECT_EQ(report.invalid_links, 1u);  // only the explicit [4 /Fit]
    EXPECT_EQ(report.invalid_bookmarks, 0u);
    EXPECT_TRUE(has(document, 91, "Dest"));
}

TEST(RemoveUnreferencedDests, TooDeepNameTreeIsLeftAlone) {
    cos::Document document = testing::load(deep_tree_doc());
    // An unchanged next number shows that no replacement tree was created, and the overlay check
    // shows that the catalog was not rewritten. Dropping names from a partly read tree could lose
    // destinations still in use.
    const auto before = document.next_number();
    OptimizeReport report;
    ASSERT_TRUE(remove_unreferenced_dests(document, report));
    EXPECT_EQ(report.unreferenced_dests, 0u);
    EXPECT_EQ(document.next_number(), before);
    EXPECT_EQ(document.overlay().find(1), nullptr);
}

// Uses are spread over several forms: an open action, a remote action, a link and dictionaries
// inside an array. No object added here points to 30, 31 or 32, so their names are found only if
// the pass scans the objects rather than walking from the catalog. That leaves unused and old1
// without a user. The names lie unsorted across two leaves.
PdfBuilder dests_doc() {
    PdfBuilder b = testing::pages_doc(1);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Names 10 0 R /Dests 20 0 R /OpenAction << /S /GoTo /D (open) >> >>");
    b.add(10, "<< /Dests 11 0 R >>");
    b.add(11, "<< /Kids [12 0 R 13 0 R] >>");
    b.add(12, "<< /Names [(zeta) [3 0 R /Fit] (open) [3 0 R /Fit]] >>");
    b.add(13, "<< /Names [(unused) [3 0 R /Fit] (remote) 14 0 R (ab) [3 0 R /Fit]] >>");
    b.add(14, "[3 0 R /FitH 5]");
    b.add(20, "<< /old1 [3 0 R /Fit] /old2 [3 0 R /Fit] >>");
    // Counts as a use of remote although the action opens another file, and although the name is a
    // name object while the tree key is a string.
    b.add(30, "<< /S /GoToR /F (x.pdf) /D /remote >>");
    b.add(31, "<< /Subtype /Link /Dest /old2 >>");
    b.add(32, "[<< /Dest (zeta) >> << /Dest (ab) >>]");
    return b;
}

TEST(RemoveUnreferencedDests, KeepsUsedNamesInASortedFlatTree) {
    cos::Document document = testing::load(dests_doc());
    // Read before the pass, because the rebuilt tree is expected to take this number.
    const auto added_number = document.next_number();
    OptimizeReport report;
    ASSERT_TRUE(remove_unreferenced_dests(document, report));
    EXPECT_EQ(report.unreferenced_dests, 2u);  // unused, old1

    cos::ObjectRef names_holder;
    EXPECT_EQ(dict_at(document, 10, names_holder).get_reference("Dests"), (cos::ObjectId{added_number, 0}));
    cos::ObjectRef tree_holder;
    const cos::Dictionary& tree = dict_at(document, added_number, tree_holder);
    // The new root holds /Names and nothing else, so the two leaves have been merged into one flat
    // node.
    EXPECT_EQ(tree.size(), 1u);
    const cos::Array& pairs = *tree.get("Names")->as_array();
    std::vector<std::string> keys;
    // Keys and values alternate, hence the step of two. Name tree lookups depend on sorted keys,
    // so the order is part of the check.
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        EXPECT_FALSE(pairs[i].as_string()->hex);
        keys.push_back(pairs[i].as_string()->bytes);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"ab", "open", "remote", "zeta"}));
    // Slot 5 is the value of the third key, remote. It is still the reference to object 14, not a
    // copy of the array there.
    EXPECT_EQ(pairs[5], cos::Object(cos::ObjectId{14, 0}));  // values as they were

    cos::ObjectRef dests_holder;
    const cos::Dictionary& dests = dict_at(document, 20, dests_holder);
    EXPECT_FALSE(dests.contains_key("old1"));
    EXPECT_TRUE(dests.contains_key("old2"));
}

TEST(RemoveUnreferencedDests, EverythingUsedChangesNothing) {
    PdfBuilder b = dests_doc();
    b.add(33, "[/unused /old1]");  // names only, not a destination use
    // Supplies the two uses missing from the fixture: an embedded go-to action for unused and a
    // /Dest for old1.
    b.add(34, "<< /A << /S /GoToE /D (unused) >> /Dest /old1 >>");
    cos::Document document = testing::load(b);
    const auto before = document.next_number();
    OptimizeReport report;
    ASSERT_TRUE(remove_unreferenced_dests(document, report));
    EXPECT_EQ(report.unreferenced_dests, 0u);
    EXPECT_EQ(document.next_number(), before);
    // Even a tree that is unsorted and split into leaves is not rebuilt when no name is dropped.
    EXPECT_TRUE(document.overlay().empty());
}

TEST(RemoveUnreferencedDests, DirectOldStyleDestsOnly) {
    PdfBuilder b = testing::pages_doc(1);
    // The dictionary sits inside the catalog, so removing /a means rewriting the catalog object
    // itself. There is no name tree here, and the pass must still handle the old-style names.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Dests << /a [3 0 R /Fit] /b [3 0 R /Fit] >> >>");
    b.add(9, "<< /Dest /b >>");
    cos::Document document = testing::load(b);
    OptimizeReport report;
    ASSERT_TRUE(remove_unreferenced_dests(document, report));
    EXPECT_EQ(report.unreferenced_dests, 1u);
    cos::ObjectRef holder;
    const cos::Object* dests = dict_at(document, 1, holder).get("Dests");
    ASSERT_TRUE(dests && dests->is_dictionary());
    EXPECT_FALSE(dests->as_dictionary()->contains_key("a"));
    EXPECT_TRUE(dests->as_dictionary()->contains_key("b"));
}

TEST(CollectReferencedDestNames, Table) {
    // Parses one object from text. The lexer reads the characters through a span, so the text must
    // stay alive during the call; the parsed object is returned by value.
    const auto parse = [](const std::string& text) {
        cos::Lexer lexer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return *cos::parse_object(lexer);
    };
    // The collector gathers names broadly: /Dest and /D in one dictionary both count, though a
    // viewer would follow one. /D counts for go-to actions but not for /Launch. Nested values are
    // searched, references are not followed, and an explicit page array contributes no name.
    const struct {
        const char* object;
        std::vector<std::string> names;
    } cases[] = {
        {"<< /Dest /a >>", {"a"}},
        {"<< /Dest (b) /S /GoTo /D (c) >>", {"b", "c"}},
        {"<< /S /GoToR /D /d >>", {"d"}},
        {"<< /S /Launch /D /e >>", {}},
        {"[<< /Dest 5 0 R >> << /Next << /Dest (f) >> >>]", {"f"}},
        {"<< /Dest [3 0 R /Fit] >>", {}},
    };
    for (const auto& c : cases) {
        NameSet names;
        collect_referenced_dest_names(names, parse(c.object));
        EXPECT_EQ(names, NameSet(c.names.begin(), c.names.end())) << c.object;
    }
}

// The fixed seed gives the same bytes on each run, and the cast keeps the low eight bits of each
// draw. Such data does not shrink under Flate, which the third case below depends on.
std::string random_bytes(std::size_t n) {
    std::mt19937 rng(7);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

TEST(FlateUnencoded, WhichStreamsAreCompressed) {
    // 63 and 64 bytes straddle the minimum size. A present /Filter blocks compression even when
    // its array is empty, and metadata and cross-reference streams are left readable. /DecodeParms
    // without a filter does not block it.
    const struct {
        std::string dict;
        std::string data;
        bool compressed;
    } cases[] = {
        {"", std::string(63, 'a'), false},
        {"", std::string(64, 'a'), true},
        {"", random_bytes(64), false},  // no smaller
        {"/Type /Metadata /Subtype /XML", std::string(500, 'a'), false},
        {"/Type /XRef", std::string(500, 'a'), false},
        {"/Filter []", std::string(500, 'a'), false},
        {"/DecodeParms << /Columns 4 >>", std::string(500, 'a'), true},
    };
    PdfBuilder b = testing::pages_doc(1);
    for (std::size_t i = 0; i < std::size(cases); ++i) b.add(10 + i, stream_obj(cases[i].dict, cases[i].data));
    cos::Document document = testing::load(b);
    OptimizeReport report;
    flate_unencoded(document, report);
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const cos::ObjectRef object = document.get(static_cast<std::uint32_t>(10 + i));
        const cos::Stream* stream = object->as_stream();
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->dict.get_name("Filter") == "FlateDecode", cases[i].compressed) << i;
        if (!cases[i].compressed) continue;
        ++count;
        // Old parameters would be applied to the new Flate data on decoding, so they have to go.
        // /Length must go because it described the uncompressed bytes.
        EXPECT_FALSE(stream->dict.contains_key("DecodeParms"));
        EXPECT_FALSE(stream->dict.contains_key("Length"));
        // The limit of 1 << 20 bytes is far above the longest case, 500 bytes, so the round trip
        // is not cut short.
        const auto decoded = filters::decode_stream(*stream, 1 << 20);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), cases[i].data);
    }
    EXPECT_EQ(report.streams_compressed, count);
}

TEST(DiscardTags, OnlyWithAStructureTree) {
    // Without /StructTreeRoot in the catalog the pass must change nothing, so /MarkInfo and the
    // page's /StructParents stay. Object 10 exists in both rounds; the catalog entry is what
    // counts.
    for (bool tree : {true, false}) {
        PdfBuilder b = testing::pages_doc(2);
        b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {}/MarkInfo << /Marked true >> >>",
                             tree ? "/StructTreeRoot 10 0 R " : ""));
        b.add(3, "<< /Type /Page /Parent 2 0 R /StructParents 0 >>");
        b.add(10, "<< /Type /StructTreeRoot >>");
        cos::Document document = testing::load(b);
        OptimizeReport report;
        ASSERT_TRUE(discard_tags(document, pages_of(document), report));
        EXPECT_EQ(report.tags_removed, tree);
        EXPECT_EQ(has(document, 1, "MarkInfo"), !tree);
        EXPECT_FALSE(has(document, 1, "StructTreeRoot"));
        EXPECT_EQ(has(document, 3, "StructParents"), !tree);
    }
}

TEST(DiscardPrintSettings, DirectAndReferenced) {
    for (bool direct : {true, false}) {
        PdfBuilder b = testing::pages_doc(1);
        const std::string prefs = "<< /HideToolbar true /PrintScaling /None /Direction /R2L /NumCopies 2 /PrintClip /CropBox >>";
        b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R /ViewerPreferences {} >>", direct ? prefs : "10 0 R"));
        b.add(10, prefs);
        cos::Document document = testing::load(b);
        OptimizeReport report;
        ASSERT_TRUE(discard_print_settings(document, report));
        // /PrintScaling, /NumCopies and /PrintClip go, whether the dictionary is inside the
        // catalog or in object 10. The two viewer settings left must keep their order.
        EXPECT_EQ(report.print_settings_removed, 3u);
        cos::ObjectRef holder;
        // In the direct case the dictionary lies inside the catalog object, so holder has to keep
        // the catalog alive. In the other case the pass edits object 10 and the reference remains.
        const cos::Dictionary& d = direct ? *dict_at(document, 1, holder).get("ViewerPreferences")->as_dictionary()
                                          : dict_at(document, 10, holder);
        std::vector<std::string> keys;
        for (const auto& e : d.entries()) keys.push_back(e.key);
        EXPECT_EQ(keys, (std::vector<std::string>{"HideToolbar", "Direction"}));
    }
}

TEST(DiscardPrintSettings, ReferenceToANonDictionaryEndsThePass) {
    PdfBuilder b = testing::pages_doc(1);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /ViewerPreferences 10 0 R >>");
    b.add(10, "42");
    cos::Document document = testing::load(b);
    OptimizeReport report;
    const auto done = discard_print_settings(document, report);
    ASSERT_FALSE(done);
    // The error names the object that was referred to, and its text is the same as the underlying
    // cos error's, so wrapping adds nothing.
    EXPECT_EQ(done.error(), OptimizeError::from(cos::Error::not_dictionary({10, 0})));
    EXPECT_EQ(to_string(done.error()), cos::to_string(cos::Error::not_dictionary({10, 0})));
}

TEST(DiscardThumbnailsAndAlternates, RemoveTheEntriesOnly) {
    PdfBuilder b = testing::pages_doc(2);
    b.add(3, "<< /Type /Page /Parent 2 0 R /Thumb 10 0 R >>");
    b.add(10, stream_obj("/Width 1 /Height 1", "x"));
    b.add(11, stream_obj("/Subtype /Image /Alternates [10 0 R] /Width 1", "y"));
    // A form with /Alternates is not an image, so its entry must survive and the count stays 1.
    b.add(12, stream_obj("/Subtype /Form /Alternates [10 0 R]", "z"));
    cos::Document document = testing::load(b);
    OptimizeReport report;
    ASSERT_TRUE(discard_thumbnails(document, pages_of(document), report));
    discard_alternate_images(document, report);
    EXPECT_EQ(report.thumbnails, 1u);
    EXPECT_EQ(report.alternate_images, 1u);
    EXPECT_FALSE(has(document, 3, "Thumb"));
    EXPECT_FALSE(has(document, 11, "Alternates"));
    EXPECT_TRUE(has(document, 11, "Width"));
    EXPECT_TRUE(has(document, 12, "Alternates"));
    EXPECT_TRUE(document.get(10)->is_stream());  // the thumbnail image itself stays
    // Editing the stream's dictionary must leave its data alone.
    EXPECT_EQ(std::string(document.get(11)->as_stream()->bytes().begin(), document.get(11)->as_stream()->bytes().end()), "y");
}

}  // namespace
}  // namespace qw::optimize
