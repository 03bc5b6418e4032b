/*
 * Checks merging equal objects of a document, so that references lead to one of them and the
 * others are removed. merge_identical_objects takes the ids that may be merged away or rewritten,
 * and a flag that lets them merge into objects outside that list. References in listed objects are
 * changed to the kept object, so merging one object can make those that refer to it equal in turn.
 * Other tests look at the parts this rests on: content comparison and hashing, following chains of
 * merges, rewriting references and collecting resource ids.
 */
#include "fixture.hpp"
#include "quirewell/organize/dedupe.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

// A font (dictionary 10, descriptor 11, font file 12) and an equal copy (20, 21, 22) used by page 23.
testing::PdfBuilder font_copies() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 23 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 10 0 R >> >> >>");
    // The dictionaries differ only in the numbers they refer to, so at first just the font files
    // are equal.
    for (std::uint32_t base : {10u, 20u}) {
        b.add(base, fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /Demo /FontDescriptor {} 0 R >>", base + 1));
        b.add(base + 1, fmt::format("<< /Type /FontDescriptor /FontName /Demo /FontFile {} 0 R >>", base + 2));
        b.add(base + 2, "<< /Length 8 >>\nstream\nfontdata\nendstream");
    }
    b.add(23, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> >>");
    return b;
}

TEST(Merge, FontCopyMergesOverThreePasses) {
    const std::vector<cos::ObjectId> given{{23, 0}, {22, 0}, {21, 0}, {20, 0}};
    cos::Document doc = load(font_copies());
    // The files merge first, 22 into 12; then 21 equals 11, and at last 20 equals 10. Page 23 is
    // listed to have its font reference rewritten.
    EXPECT_EQ(merge_identical_objects(doc, given, true), 3u);
    for (std::uint32_t n : {20u, 21u, 22u}) EXPECT_TRUE(doc.get(n)->is_null()) << n;
    const auto numbers = doc.object_numbers();
    EXPECT_EQ(std::ranges::count_if(numbers, [](std::uint32_t n) { return n >= 20 && n <= 22; }), 0);
    EXPECT_EQ(text(*doc.get(23)->dict()->get("Resources")), "<</Font <</F1 10 0 R>>>>");
    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);

    cos::Document alone = load(font_copies());
    // The list holds just one of the two font copies, so without the flag there is nothing to
    // merge with.
    EXPECT_EQ(merge_identical_objects(alone, given, false), 0u);
    EXPECT_EQ(merge_identical_objects(alone, {}, true), 0u);
    EXPECT_FALSE(alone.get(22)->is_null());
}

// Objects kept packed are found worth sharing, and their resources found, as the same objects
// built: a font's descriptor by its /Type, a colour space by its family, and a graphics state
// without /Type only as a resource, named deep in an annotation and by a page.
TEST(Merge, ObjectsKeptPackedMergeAsBuiltOnes) {
    testing::PdfBuilder b = font_copies();
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [30 0 R] /Resources << /Font << /F1 10 0 R >> >> >>");
    // Object 31 has no /Type and is known as a resource only through the /Resources nested in this
    // annotation.
    b.add(30, "<< /Type /Annot /Subtype /Stamp /X [<< /Resources << /ExtGState << /G 31 0 R >> >> >>] >>");
    b.add(31, "<< /CA 0.5 >>");
    b.add(32, "<< /CA 0.5 >>");
    b.add(33, "[/CalGray << /Gamma 2.2 >>]");
    b.add(34, "[/CalGray << /Gamma 2.2 >>]");
    b.add(23, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> /ExtGState << /G 32 0 R >> >> "
              "/X [33 0 R 34 0 R] >>");
    const std::vector<cos::ObjectId> given{{23, 0}, {22, 0}, {21, 0}, {20, 0}, {32, 0}, {34, 0}};
    for (bool packed : {false, true}) {
        cos::Document doc = load(b);
        if (packed) {
            // Setting an object to its own value puts it into the overlay, where
            // keep_objects_packed can pack it.
            for (std::uint32_t n : doc.object_numbers()) doc.set_object(n, doc.generation_of(n), *doc.get(n));
            doc.keep_objects_packed();
            ASSERT_TRUE(doc.overlay().find(21)->is_packed());
            ASSERT_TRUE(doc.overlay().find(30)->is_packed());
            ASSERT_TRUE(doc.overlay().find(34)->is_packed());
        }
        // The five are 20, 21, 22, 32 and 34; 31 and 33 are not listed but are what 32 and 34
        // merge into.
        EXPECT_EQ(merge_identical_objects(doc, given, true), 5u) << packed;
        EXPECT_EQ(text(*doc.get(23)->dict()->get("Resources")), "<</Font <</F1 10 0 R>>/ExtGState <</G 31 0 R>>>>")
            << packed;
        EXPECT_EQ(text(*doc.get(23)->dict()->get("X")), "[33 0 R 33 0 R]") << packed;
    }
}

TEST(Merge, ContentEqualityDiffersFromStructuralEquality) {
    struct Case {
        const char* name;
        std::string a, b;
        bool equal, same, merges;
    };
    // The order of entries and the way a string is written (<6162> is ab) do not change the
    // content. 0.0 and -0.0 are equal as numbers but count as different content and stay apart.
    // Equal pages have the same content, yet merging them would turn two pages into one.
    const std::vector<Case> cases = {
        {"entries reordered", "<< /Type /ExtGState /CA 0.5 /BM /Normal >>", "<< /BM /Normal /CA 0.5 /Type /ExtGState >>",
         false, true, true},
        {"hex and literal strings", "<< /Type /Encoding /X (ab) >>", "<< /Type /Encoding /X <6162> >>", false, true, true},
        {"zero and minus zero", "[/CalGray << /Gamma 0.0 >>]", "[/CalGray << /Gamma -0.0 >>]", true, false, false},
        {"equal pages never merge", "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>", true, true,
         false},
        {"other values", "<< /Type /Halftone /N 1 >>", "<< /Type /Halftone /N 2 >>", false, false, false},
    };
    for (const Case& c : cases) {
        testing::PdfBuilder b = testing::pages_pdf(1);
        b.add(30, c.a);
        b.add(31, c.b);
        cos::Document doc = load(b);
        const cos::Object& a = *doc.get(30);
        const cos::Object& other = *doc.get(31);
        EXPECT_EQ(objects_equal(a, other), c.equal) << c.name;
        EXPECT_EQ(same_content(a, other, {}), c.same) << c.name;
        // Both hashers get the same arguments, since their results can be compared only then.
        crypt::SipHasher ha(1, 3, 0, 0), hb(1, 3, 0, 0);
        content_hash(a, {}, ha);
        content_hash(other, {}, hb);
        // Same content must give the same hash, or a merge by hash would miss it. The reverse is
        // not required, as different content may share a hash.
        if (c.same) {
            EXPECT_EQ(ha.finish(), hb.finish()) << c.name;
        }
        EXPECT_EQ(merge_identical_objects(doc, {{31, 0}}, true), c.merges ? 1u : 0u) << c.name;
    }
}

TEST(Merge, SharedResourcesAndStaleReferences) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /Resources 6 0 R >>");
    b.add(5, "<< /ProcSet [/PDF] >>");
    b.add(6, "<< /ProcSet [/PDF] >>");
    cos::Document doc = load(b);
    // Resources dictionaries count as page resources; page 4 is not listed and keeps its reference.
    EXPECT_EQ(merge_identical_objects(doc, {{6, 0}}, true), 1u);
    EXPECT_TRUE(doc.get(6)->is_null());
    // This reference now leads to a removed object, so callers must list whatever refers to the
    // objects they merge. The generation goes up to 1, so 6 0 R does not name a later object of
    // that number.
    EXPECT_EQ(text(*doc.get(4)->dict()->get("Resources")), "6 0 R");
    EXPECT_EQ(doc.generation_of(6), 1);
}

TEST(Merge, AChainMergesInOnePassWhenHashedOnSeveralThreads) {
    // Chain A, thousands of other candidates (so hashes are taken on several threads), then an
    // equal chain B whose every link comes after the one it refers to: B merges whole in one pass,
    // which needs each link's hash taken again once the link before it was merged. Taken only at
    // the start of each pass, a link a pass, the 16 passes would stop short of the chain's 20.
    constexpr int kLinks = 20;
    cos::Document doc = cos::Document::new_document();
    auto chain = [&] {
        std::vector<cos::ObjectId> links;
        for (int k = 0; k < kLinks; ++k) {
            cos::Dictionary d{{"Type", cos::Object::name("ExtGState")}};
            // The first link holds a plain value, so the two chains are equal there from the
            // start; a later link equals its twin only when the link before it has merged.
            if (k == 0) d.set("L", cos::Object(0));
            else d.set("Up", cos::Object(links.back()));
            links.push_back(doc.add_object(cos::Object(std::move(d))));
        }
        return links;
    };
    const std::vector<cos::ObjectId> a = chain();
    // The differing /N keeps these from merging, so the count below is just the 20 links of B.
    for (int i = 0; i < 6000; ++i)
        doc.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("ExtGState")}, {"N", cos::Object(i)}}));
    const std::vector<cos::ObjectId> b = chain();
    std::vector<cos::ObjectId> all;
    for (std::uint32_t n : doc.object_numbers()) all.push_back({n, doc.generation_of(n)});
    EXPECT_EQ(merge_identical_objects(doc, all, false), static_cast<std::size_t>(kLinks));
    for (int k = 0; k < kLinks; ++k) {
        EXPECT_TRUE(doc.get(b[static_cast<std::size_t>(k)])->is_null()) << k;
        EXPECT_FALSE(doc.get(a[static_cast<std::size_t>(k)])->is_null()) << k;
    }
}

TEST(Merge, ChainsRewritesAndResourceIds) {
    // 7 was merged into 5 and 5 into 2, so a reference to 7 must go on to 2 and not stop at 5.
    const MergeMap map{{{7, 0}, {5, 0}}, {{5, 0}, {2, 0}}};
    EXPECT_EQ(chain_end({7, 0}, map), (cos::ObjectId{2, 0}));
    EXPECT_EQ(chain_end({9, 0}, map), (cos::ObjectId{9, 0}));
    const cos::Object value(cos::Dictionary{{"A", cos::Object(cos::Array{cos::ObjectId{7, 0}, cos::ObjectId{9, 0}})},
                                            {"B", cos::Object(cos::ObjectId{5, 0})}});
    EXPECT_TRUE(references_any(value, map));
    EXPECT_FALSE(references_any(value, {}));
    EXPECT_EQ(text(rewrite_references(value, map)), "<</A [2 0 R 9 0 R]/B 2 0 R>>");

    testing::PdfBuilder b = testing::pages_pdf(1);
    b.add(30, "<< /Font 31 0 R /XObject << /Im1 32 0 R >> /ColorSpace [33 0 R] >>");
    b.add(31, "<< /F1 34 0 R /F2 << >> >>");
    cos::Document doc = load(b);
    IdSet ids;
    collect_resource_refs(doc, cos::Object(cos::Dictionary{{"Kids", cos::Object(cos::Array{cos::Object(
                                                                         cos::Dictionary{{"Resources", cos::Object(cos::ObjectId{30, 0})}})})}}),
                          ids);
    // 31 is missing because it holds the entries of a category and is no resource itself; 33 sits
    // in an array, not under a name; F2 is direct and has no id. 32 and 34 are collected from the
    // references alone, though the test adds no such objects.
    EXPECT_EQ(ids, (IdSet{{30, 0}, {34, 0}, {32, 0}}));
}

}  // namespace
}  // namespace qw::organize
