/*
 * Checks the resolution measurement, which walks page content and the forms it draws, tracks the
 * transformation matrix, and records for each image object the lowest ppi at which it is placed.
 * Tests build a small document, run the measurement and look up the image by object id; an absent
 * entry means that no usable placement was found. Further tests cover the limits on nesting, work
 * and inheritance. The last ones exercise two helpers on their own: the reader that strings
 * content streams together and the matrix parser.
 */
#include "quirewell/optimize/resolution.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::optimize {
namespace {

using testing::PdfBuilder;
using testing::stream_obj;

// One byte of data is enough because measuring uses the dictionary's size, not the samples. At 200
// x 100 points both directions give 1000 / (200 / 72) = 500 / (100 / 72) = 360 ppi.
const std::string kImage = stream_obj(
    "/Type /XObject /Subtype /Image /Width 1000 /Height 500 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");

std::vector<cos::ObjectId> pages_of(const cos::Document& document) {
    auto pages = pagetree::page_ids(document);
    EXPECT_TRUE(pages.has_value());
    return pages ? *pages : std::vector<cos::ObjectId>{};
}

// The document lives only inside this call; the map is returned by value and keyed by object id,
// so it can outlive it.
ResolutionMap measure(const PdfBuilder& builder, std::uint64_t budget = kScanWorkBudget) {
    const cos::Document document = testing::load(builder);
    return measure_image_resolution(document, pages_of(document), budget);
}

// One page drawing `content` with /Im = image 10.
PdfBuilder one_page(const std::string& content) {
    // /F points to object 11, which exists only in tests that add a form under that number.
    PdfBuilder b = testing::pages_doc(1, 20, "<< /XObject << /Im 10 0 R /F 11 0 R >> >>");
    b.add(10, kImage);
    b.add(20, stream_obj("", content));
    return b;
}

// The lower of the two directions counts: the rotated case has edges of 100 points, giving 720 and
// 360, and a bare Do on the unit square gives 72000 and 36000. A zero-length edge gives no entry.
// A surplus Q and a cm with wrong operands are ignored. Successive cm operators multiply, so
// scaling by 2 and then 100 x 50 equals 200 x 100.
TEST(MeasureImageResolution, Placements) {
    const struct {
        const char* content;
        std::optional<double> expected;
    } cases[] = {
        {"q 200 0 0 100 0 0 cm /Im Do Q", 360},
        {"0 100 -100 0 0 0 cm /Im Do", 360},  // both edges 100 points
        {"0 0 0 100 0 0 cm /Im Do", std::nullopt},
        {"Q 200 0 0 100 0 0 cm /Im Do", 360},
        {"q 2 0 0 2 0 0 cm Q 200 0 0 100 0 0 cm /Im Do", 360},
        {"1 0 0 1 0 cm 200 0 0 100 0 0 cm /Im Do", 360},
        {"(x) 0 0 1 0 0 cm 200 0 0 100 0 0 cm /Im Do", 360},
        {"/Im Do", 36000},
        {"200 0 0 100 0 0 cm /Missing Do (Im) Do Do", std::nullopt},
        {"200 0 0 100 0 0 cm /Im Do 0.5 0 0 0.5 0 0 cm /Im Do", 360},
        {"2 0 0 2 0 0 cm 100 0 0 50 0 0 cm /Im Do", 360},
    };
    for (const auto& c : cases) {
        const ResolutionMap map = measure(one_page(c.content));
        const auto it = map.find({10, 0});
        ASSERT_EQ(it != map.end(), c.expected.has_value()) << c.content;
        if (c.expected) {
            EXPECT_DOUBLE_EQ(it->second, *c.expected) << c.content;
        }
    }
}

TEST(MeasureImageResolution, LowestOfAllPlacementsAcrossPages) {
    PdfBuilder b = testing::pages_doc(2, 0, "<< /XObject << /Im 10 0 R >> >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 20 0 R /Resources << /XObject << /Im 10 0 R >> >> >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /Contents 21 0 R /Resources << /XObject << /Im 10 0 R >> >> >>");
    b.add(10, kImage);
    b.add(20, stream_obj("", "200 0 0 100 0 0 cm /Im Do"));
    b.add(21, stream_obj("", "400 0 0 200 0 0 cm /Im Do"));
    // The first page draws the image at 360 ppi and the second, at twice the size, at 180; the
    // lower one wins although it comes later.
    EXPECT_DOUBLE_EQ(measure(b).at({10, 0}), 180);
}

TEST(MeasureImageResolution, FormMatrixAppliesToItsContent) {
    PdfBuilder b = one_page("/F Do");
    b.add(11, stream_obj("/Type /XObject /Subtype /Form /Matrix [2 0 0 2 0 0] /Resources << /XObject << /Im 10 0 R >> >>",
                         "100 0 0 100 0 0 cm /Im Do"));
    // The form's matrix doubles the 100 point square to 200 points. The 500 rows give the lower
    // value, 180 ppi, against 360 for the columns.
    EXPECT_DOUBLE_EQ(measure(b).at({10, 0}), 500.0 / (200.0 / 72));
}

TEST(MeasureImageResolution, FormWithoutResourcesInheritsAndBadMatrixIsIdentity) {
    PdfBuilder b = one_page("/F Do");
    // Five numbers are no matrix, so the 2 must have no effect; applied, it would give 180. The
    // name /Im is found in the page's resources because the form has none.
    b.add(11, stream_obj("/Type /XObject /Subtype /Form /Matrix [2 0 0 2 0]", "200 0 0 100 0 0 cm /Im Do"));
    EXPECT_DOUBLE_EQ(measure(b).at({10, 0}), 360);
}

TEST(MeasureImageResolution, SelfDrawingFormIsWalkedToDepthFive) {
    PdfBuilder b = one_page("/F Do");
    // Each level doubles the scale, so the lowest value reveals how deep the walk went: 11.25 ppi
    // after five levels, 5.625 after a sixth. The q and Q keep the factor of 100 from carrying
    // over into the nested draw.
    b.add(11, stream_obj("/Type /XObject /Subtype /Form /Matrix [2 0 0 2 0 0] "
                         "/Resources << /XObject << /Im 10 0 R /F 11 0 R >> >>",
                         "q 100 0 0 100 0 0 cm /Im Do Q /F Do"));
    // Depth 5 draws the image at 100 * 2^5 points.
    EXPECT_DOUBLE_EQ(measure(b).at({10, 0}), 500.0 / (3200.0 / 72));
}

// Forms 11..16 each draw the next a thousand times; 16 draws image 12. Far too many walks to finish.
PdfBuilder fan_out() {
    PdfBuilder b = testing::pages_doc(1, 20, "<< /XObject << /A 10 0 R /F 11 0 R >> >>");
    b.add(10, kImage);
    b.add(20, stream_obj("", "100 0 0 100 0 0 cm /A Do /F Do"));
    for (int f = 11; f <= 16; ++f) {
        std::string content;
        if (f < 16)
            for (int i = 0; i < 1000; ++i) content += "/N Do ";
        else
            content = "/B Do";
        b.add(f, stream_obj(fmt::format("/Type /XObject /Subtype /Form /Resources << /XObject << /N {} 0 R /B 17 0 R >> >>",
                                        f + 1),
                            content));
    }
    b.add(17, kImage);
    return b;
}

TEST(MeasureImageResolution, FanOutStopsAtTheWorkBudget) {
    const cos::Document document = testing::load(fan_out());
    const std::vector<cos::ObjectId> pages{{3, 0}};
    for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{200'000}}) {
        // The scan is called directly, not through the public function, because the test needs the
        // operation count kept in the state.
        ScanState state;
        state.budget = budget;
        const cos::Dictionary resources = *document.get(3)->dict()->get("Resources")->as_dictionary();
        const auto content = filters::decode_stream(*document.get(20)->as_stream(), 1 << 20);
        // A page starts with the identity matrix at depth 0.
        scan_content_images(document, *content, resources, {1, 0, 0, 1, 0, 0}, 0, state);
        EXPECT_DOUBLE_EQ(state.map.at({10, 0}), 360) << budget;  // met before any form
        EXPECT_EQ(state.map.contains({17, 0}), budget > 0) << budget;  // the first path down reaches it early
        // Forms already entered finish their own operations; nothing new starts past the budget.
        EXPECT_LE(state.walked.operations, budget + kMaxContentDepth * 1000 + 2) << budget;
    }
    // The public entry point has the same budget built in.
    const ResolutionMap full = measure(fan_out(), 200'000);
    EXPECT_TRUE(full.contains({17, 0}));
}

TEST(MeasureImageResolution, ResourcesInheritedFromAncestors) {
    // The level counts ancestors from the page upwards, starting at 1 for object 100; level 63 is
    // object 162. The last level found is 63, so the page and 63 ancestors, 64 dictionaries in
    // all, are searched.
    for (const auto& [level, found] : {std::pair{3, true}, std::pair{63, true}, std::pair{64, false}}) {
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 100 0 R >>");
        b.add(3, "<< /Type /Page /Parent 100 0 R /Contents 20 0 R >>");
        for (int i = 0; i < 70; ++i) {
            std::string extra = i + 1 == level ? " /Resources << /XObject << /Im 10 0 R >> >>" : "";
            // Each node names the next higher number as its parent; the last one, 169, ends the
            // chain.
            std::string parent = i + 1 < 70 ? fmt::format(" /Parent {} 0 R", 101 + i) : "";
            std::string kids = i == 0 ? "/Kids [3 0 R] /Count 1" : "";
            b.add(100 + i, fmt::format("<< /Type /Pages {}{}{} >>", kids, parent, extra));
        }
        b.add(10, kImage);
        b.add(20, stream_obj("", "200 0 0 100 0 0 cm /Im Do"));
        const cos::Document document = testing::load(b);
        // The page id is given directly, so the result depends on the /Parent chain alone and not
        // on listing the pages.
        const std::vector<cos::ObjectId> pages{{3, 0}};
        EXPECT_EQ(measure_image_resolution(document, pages).contains({10, 0}), found) << level;
    }
}

TEST(MeasureImageResolution, ContentArrayPartsAreNotJoined) {
    for (const auto& [second, found] : {std::pair{"Do", true}, std::pair{"o", false}}) {
        PdfBuilder b = testing::pages_doc(1, 0, "<< /XObject << /Im 10 0 R >> >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R /Contents [20 0 R 21 0 R] /Resources << /XObject << /Im 10 0 R >> >> >>");
        b.add(10, kImage);
        // Operands carry over from one stream to the next, so "/Im " followed by "Do" works. An
        // operator split in two does not: a line feed comes between "D" and "o".
        b.add(20, stream_obj("", std::string("200 0 0 100 0 0 cm /Im ") + (std::string(second) == "o" ? "D" : "")));
        b.add(21, stream_obj("", second));
        EXPECT_EQ(measure(b).contains({10, 0}), found) << second;
    }
}

TEST(MeasureImageResolution, AnnotationAppearancesAreNotScanned) {
    PdfBuilder b = testing::pages_doc(1, 20);
    // The page has no resources and its content draws nothing, so the annotation's appearance form
    // is the only way to the image.
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 20 0 R /Annots [30 0 R] >>");
    b.add(10, kImage);
    b.add(20, stream_obj("", "q Q"));
    b.add(30, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 31 0 R >> >>");
    b.add(31, stream_obj("/Type /XObject /Subtype /Form /Resources << /XObject << /Im 10 0 R >> >>", "/Im Do"));
    EXPECT_TRUE(measure(b).empty());
}

std::string bytes_of(const cos::Document& document, const cos::Array& contents, bool one_at_a_time) {
    // Reads the same contents either in one go or byte by byte; both ways must agree. Each call
    // makes a new reader, so neither starts from where the other stopped.
    ContentBytes bytes(document, contents);
    if (!one_at_a_time) {
        auto all = bytes.collect();
        return std::string(all.begin(), all.end());
    }
    std::string out;
    while (auto b = bytes.next()) out.push_back(static_cast<char>(*b));
    return out;
}

TEST(ContentBytes, StreamsEachEndWithALineFeed) {
    PdfBuilder b = testing::pages_doc(1);
    b.add(20, stream_obj("", "q"));
    b.add(21, stream_obj("", "Q"));
    b.add(22, stream_obj("/Filter /FlateDecode", "not flate"));
    b.add(23, "<< /Not /AStream >>");
    const cos::Document document = testing::load(b);
    const auto ref = [](std::uint32_t n) { return cos::Object(cos::ObjectId{n, 0}); };
    const struct {
        cos::Array contents;
        std::string expected;
    } cases[] = {
        {{ref(20), ref(21)}, "q\nQ\n"},
        {{ref(20), ref(99), ref(21)}, "q\nQ\n"},
        {{ref(22)}, "\n"},
        {{ref(23), cos::Object(5), ref(20)}, "q\n"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytes_of(document, c.contents, false), c.expected);
        EXPECT_EQ(bytes_of(document, c.contents, true), c.expected);
    }
}

TEST(ReadMatrix, Table) {
    using State = MatrixResult::State;
    // read_matrix takes a shared pointer to the object, so each value is wrapped first.
    const auto make = [](cos::Object o) { return std::make_shared<const cos::Object>(std::move(o)); };
    const struct {
        cos::Object value;
        State state;
    } cases[] = {
        {cos::Array{1, 0, 0, 1, 10, 20}, State::Matrix},
        {cos::Array{1.5, 0, 0, 1, 10, 20.25}, State::Matrix},
        {cos::Array{1, 0, 0, 1, 10}, State::Malformed},
        {cos::Array{1, 0, 0, 1, 10, cos::Object::name("X")}, State::Malformed},
        {cos::Array{1, 0, 0, 1, 10, cos::Object(cos::ObjectId{4, 0})}, State::Malformed},
        {cos::Dictionary{}, State::NoArray},
        {cos::Object(), State::NoArray},
    };
    // An array with five entries, a name or a reference is malformed; the reference is not
    // resolved, as no document is passed. A value that is no array at all, null included, is
    // reported separately.
    for (const auto& c : cases) EXPECT_EQ(read_matrix(make(c.value)).state, c.state);
    // 1.5 and 20.25 have exact binary forms, so comparing with == is sound and shows that
    // fractions are kept.
    EXPECT_EQ(read_matrix(make(cos::Array{1.5, 0, 0, 1, 10, 20.25})).matrix, (content::Matrix{1.5, 0, 0, 1, 10, 20.25}));
}

}  // namespace
}  // namespace qw::optimize
