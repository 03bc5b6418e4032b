/*
 * Feeds short page contents to the content interpreter and checks the rewritten text, the report
 * counters and the objects it adds to the document. Plain paths and images need only a content
 * string and the areas. Tests with forms, patterns or groups first build a document and a
 * resources dictionary, because names such as /Fm0 are looked up there. What gets cut depends on
 * where the current matrix puts a shape on the page, compared with the marked square. Two tests
 * also run their content in count-only mode, which must leave the text and the report alone and
 * give its findings through the outcome.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "interp_helpers.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::redact {
namespace {

using testing::run;

// Corners in page space, lower left then upper right. A shape is compared after its matrix is
// applied, so 220 under a 0.5 scale counts as 110 and falls inside.
const std::vector<Area> kArea{{100, 100, 200, 200}};

TEST(ContentRemoval, PathsShadingsAndInlineImages) {
    struct Case {
        const char* name;
        std::string content;
        // Either the new content, one operator per line, or the literal word "unchanged" when no
        // edit was needed.
        std::string expected;
        // The image count serves twice: as images removed in the normal run and as still_found in
        // the count-only run. Paths don't add to still_found.
        std::uint64_t removed, clipped, images;
    };
    // The path's box 0 0 250 150 grown by 10 on each side gives the outer rectangle, and the
    // marked square is the second one. Under the even-odd rule of W* a point inside both is
    // outside the clip, so the overlap becomes a hole and the rest of the fill still paints.
    const std::string clip = "-10 -10 m\n260 -10 l\n260 160 l\n-10 160 l\nh\n100 100 m\n100 200 l\n200 200 l\n"
                             "200 100 l\nh\nW*\nn\n";
    // A path that also sets a clip can't just vanish, as later content depends on that clip. So
    // "clip inside filled" keeps the path with W n, and "half covered clip" repeats it after Q,
    // outside the added clip. Shapes that only share a corner at 100 100 are left alone: the
    // touching image scales the unit square to 0..100, while the overlapping one covers 120..170.
    // In "cm with a name" the name is passed over, so the six numbers still read as a 0.5 scale
    // and 220..270 lands on 110..135.
    const Case cases[] = {
        {"fill inside", "110 110 50 50 re f", "", 1, 0, 0},
        {"clip inside filled", "110 110 50 50 re W f", "110 110 50 50 re\nW\nn\n", 1, 0, 0},
        {"clip ended with n", "110 110 50 50 re W n", "unchanged", 0, 0, 0},
        {"half covered", "0 0 250 150 re f", "q\n" + clip + "0 0 250 150 re\nf\nQ\n", 0, 1, 0},
        {"half covered clip", "0 0 250 150 re W f",
         "q\n" + clip + "0 0 250 150 re\nf\nQ\n0 0 250 150 re\nW\nn\n", 0, 1, 0},
        {"touching edge", "0 0 100 100 re f", "unchanged", 0, 0, 0},
        {"far away", "300 300 m 400 400 l S", "unchanged", 0, 0, 0},
        {"inline image overlapping", "q 50 0 0 50 120 120 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI Q",
         "q\n50 0 0 50 120 120 cm\nQ\n", 0, 0, 1},
        {"inline image touching", "q 100 0 0 100 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI Q", "unchanged", 0, 0,
         0},
        {"shading with singular ctm", "0 0 0 0 0 0 cm /Sh1 sh", "unchanged", 0, 0, 0},
        // The matrix: the first six numbers of cm, and Q bringing back the one before q.
        {"cm with extra operands", "0.5 0 0 0.5 0 0 9 cm 220 220 50 50 re f", "0.5 0 0 0.5 0 0 9 cm\n", 1, 0, 0},
        {"cm with a name", "0.5 0 /X 0 0.5 0 0 cm 220 220 50 50 re f", "0.5 0 /X 0 0.5 0 0 cm\n", 1, 0, 0},
        {"matrix restored", "q 0.5 0 0 0.5 0 0 cm Q 220 220 50 50 re f", "unchanged", 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = run(c.content, kArea);
        EXPECT_EQ(r.text, c.expected) << c.name;
        EXPECT_EQ(r.report.paths_removed, c.removed) << c.name;
        EXPECT_EQ(r.report.paths_clipped, c.clipped) << c.name;
        EXPECT_EQ(r.report.images_removed, c.images) << c.name;
        // The same content in count-only mode must give no edits and an empty report, whatever the
        // first run removed.
        auto counted = run(c.content, kArea, true);
        EXPECT_EQ(counted.text, "unchanged") << c.name;
        EXPECT_EQ(counted.report, ApplyReport{}) << c.name;
        EXPECT_EQ(counted.outcome.still_found, c.images) << c.name;
    }
}

TEST(ContentRemoval, ShadingIsClippedEvenWithoutAreas) {
    // sh paints the whole current clip and has no path to take bounds from, so the outer rectangle
    // of the hole clip is a huge one starting at -1000010.
    auto r = run("/Sh1 sh", kArea);
    EXPECT_TRUE(r.text.starts_with("q\n-1000010 -1000010 m\n")) << r.text;
    EXPECT_TRUE(r.text.ends_with("W*\nn\n/Sh1 sh\nQ\n")) << r.text;
    // With no areas there is no hole to cut, yet the operator is still wrapped in q and Q.
    EXPECT_EQ(run("/Sh1 sh", {}).text, "q\n/Sh1 sh\nQ\n");
}

TEST(ContentRemoval, ClipOutsideMapsIntoUserSpace) {
    // The clip is written in user space, so page positions go through the inverse matrix. The box
    // corner 0 grown by 10 is -10, which a scale of 2 turns into -5, and the square's corner 100
    // becomes 50.
    auto ops = interp::clip_outside(kArea, {2, 0, 0, 2, 0, 0}, {0, 0, 150, 150});
    ASSERT_TRUE(ops.has_value());
    // Two closed rectangles of five operators each (m, three l, h), then W* and n. Index 5 is
    // therefore the m that starts the marked square.
    ASSERT_EQ(ops->size(), 12u);
    EXPECT_EQ((*ops)[0].operands, (std::vector<cos::Object>{cos::Object(-5), cos::Object(-5)}));
    EXPECT_EQ((*ops)[5].operands, (std::vector<cos::Object>{cos::Object(50), cos::Object(50)}));
    // A matrix without an inverse gives no value, which differs from the empty list below: that
    // one means the box misses the areas and no clip is needed.
    EXPECT_FALSE(interp::clip_outside(kArea, {0, 0, 0, 0, 0, 0}, {0, 0, 1, 1}).has_value());
    EXPECT_TRUE(interp::clip_outside(kArea, interp::kIdentity, {300, 300, 400, 400})->empty());
}

// An empty bbox leaves the BBox key out; otherwise the string must hold four numbers. The content
// is stored as plain bytes with no Filter, and no Resources are set, so callers must supply the
// names it draws some other way.
cos::Stream form(const std::string& content, const std::string& bbox = "") {
    cos::Dictionary d{{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Form")}};
    if (!bbox.empty()) {
        double v[4];
        std::sscanf(bbox.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
        d.set("BBox", cos::Object(cos::Array{cos::Object(v[0]), cos::Object(v[1]), cos::Object(v[2]), cos::Object(v[3])}));
    }
    return cos::Stream{d, cos::make_shared_bytes(std::vector<std::uint8_t>(content.begin(), content.end()))};
}

cos::Stream gray_image(std::uint8_t value) {
    cos::Dictionary d{{"Type", cos::Object::name("XObject")},   {"Subtype", cos::Object::name("Image")},
                      {"Width", cos::Object(2)},                {"Height", cos::Object(1)},
                      {"ColorSpace", cos::Object::name("DeviceGray")}, {"BitsPerComponent", cos::Object(8)}};
    // Two pixels of one byte each, matching Width 2, Height 1 and 8 bits.
    return filters::compress_stream(d, std::vector<std::uint8_t>{value, value});
}

TEST(ContentRemoval, FormsAreEnteredRewrittenOrSkipped) {
    auto doc = cos::Document::new_document();
    const auto far = doc.add_object(cos::Object(form("0 0 10 10 re f", "0 0 10 10")));
    // Only the first square lies in the area. The second one stays, and so does the image, which
    // with no cm covers just the unit square at the origin. Im0 is found through the page's
    // resources, as the form has none.
    const auto near = doc.add_object(cos::Object(form("110 110 20 20 re f 0 0 5 5 re f /Im0 Do", "0 0 300 300")));
    const auto image = doc.add_object(cos::Object(gray_image(9)));
    cos::Dictionary xobjects{{"Far", cos::Object(far)}, {"Near", cos::Object(near)}, {"Im0", cos::Object(image)}};
    cos::Dictionary resources{{"XObject", cos::Object(xobjects)}};
    auto r = testing::run(doc, "/Far Do /Near Do", resources, {.areas = kArea});
    // The untouched form keeps its name, while the edited one is drawn under a new name that
    // points to a new object. Editing the old object in place would change it for every other user
    // of it.
    EXPECT_EQ(r.text, "/Far Do\n/QWRedacted1 Do\n");
    EXPECT_EQ(r.report.forms_rewritten, 1u);
    EXPECT_EQ(r.report.paths_removed, 1u);
    ASSERT_EQ(r.outcome.added_xobjects.size(), 1u);
    EXPECT_EQ(r.outcome.added_xobjects[0].first, "QWRedacted1");
    auto added = doc.get(r.outcome.added_xobjects[0].second);
    ASSERT_TRUE(added->is_stream());
    const auto& dict = added->as_stream()->dict;
    EXPECT_FALSE(dict.contains_key("Length"));
    EXPECT_EQ(dict.get_name("Filter"), "FlateDecode");
    auto data = filters::decode_stream(*added->as_stream(), 1 << 20);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::string(data->begin(), data->end()), "0 0 5 5 re\nf\n/Im0 Do\n");
    // The original form object is untouched.
    EXPECT_EQ(*doc.get(near), cos::Object(form("110 110 20 20 re f 0 0 5 5 re f /Im0 Do", "0 0 300 300")));
}

TEST(ContentRemoval, RewrittenFormDropsNamesItNoLongerDraws) {
    auto doc = cos::Document::new_document();
    const auto image = doc.add_object(cos::Object(gray_image(9)));
    const auto inner = doc.add_object(cos::Object(form("110 110 20 20 re f", "0 0 300 300")));
    auto outer_stream = form("q 50 0 0 50 120 120 cm /Im0 Do Q /Inner Do /Keep Do", "0 0 300 300");
    // Im0 and Keep are the same image object, so a name has to be kept or dropped by whether the
    // new content draws it, not by which object it points to.
    outer_stream.dict.set("Resources", cos::Object(cos::Dictionary{
        {"XObject", cos::Object(cos::Dictionary{{"Im0", cos::Object(image)}, {"Inner", cos::Object(inner)},
                                                {"Keep", cos::Object(image)}})}}));
    const auto outer = doc.add_object(cos::Object(outer_stream));
    cos::Dictionary resources{{"XObject", cos::Object(cos::Dictionary{{"Outer", cos::Object(outer)}})}};
    auto r = testing::run(doc, "/Outer Do", resources, {.areas = kArea});
    EXPECT_EQ(r.report.images_removed, 1u);
    EXPECT_EQ(r.report.forms_rewritten, 2u);
    // Two forms are rewritten but the page gains just one entry. The replacement for Inner belongs
    // in the new resources of Outer, where it is listed as QWRedacted1 even though its content is
    // now empty.
    ASSERT_EQ(r.outcome.added_xobjects.size(), 1u);
    auto added = doc.get(r.outcome.added_xobjects[0].second);
    const auto* res = added->as_stream()->dict.get("Resources")->as_dictionary();
    const auto* xo = res->get("XObject")->as_dictionary();
    EXPECT_FALSE(xo->contains_key("Im0"));
    EXPECT_FALSE(xo->contains_key("Inner"));
    EXPECT_TRUE(xo->contains_key("Keep"));
    EXPECT_TRUE(xo->contains_key("QWRedacted1"));
}

TEST(ContentRemoval, PatternCellsAreEnteredUnlessTheyRepeatUnderTheArea) {
    struct Case {
        const char* name;
        std::string bbox;
        // Used for both XStep and YStep.
        double step;
        std::uint64_t rewritten;
        std::uint64_t clipped;  // the page's path, and the cell's when entered
    };
    // The area spans 100..200. With a step of 150 it touches cells 0..150 and 150..300 on each
    // axis, four in all, and the cell is still entered. With a step of 10 it would cover ten cells
    // per axis, so the cell is left alone and clipping the page's path does the work. The cell at
    // 300..400 repeats every 1000 and never reaches the area.
    const Case cases[] = {
        {"one cell over the page", "0 0 612 792", 800, 1, 2},
        {"area across four cells", "0 0 150 150", 150, 1, 2},
        {"small repeating cell", "0 0 10 10", 10, 0, 1},
        {"cell away from the area", "300 300 400 400", 1000, 0, 1},
        {"no steps", "0 0 612 792", 0, 1, 1},  // unreadable: the cell is emptied
    };
    for (const auto& c : cases) {
        auto doc = cos::Document::new_document();
        auto cell = form("0 0 612 792 re f", c.bbox);
        cell.dict.set("PatternType", cos::Object(1));
        cell.dict.set("XStep", cos::Object(c.step));
        cell.dict.set("YStep", cos::Object(c.step));
        const auto pattern = doc.add_object(cos::Object(cell));
        cos::Dictionary resources{{"Pattern", cos::Object(cos::Dictionary{{"P1", cos::Object(pattern)}})}};
        auto r = testing::run(doc, "/Pattern cs /P1 scn 0 0 612 792 re f", resources, {.areas = kArea});
        // The sum is used because the cell without steps may be counted as removed instead of
        // rewritten.
        EXPECT_EQ(r.report.forms_rewritten + r.report.forms_removed, c.rewritten) << c.name;
        EXPECT_EQ(r.report.paths_clipped, c.clipped) << c.name;
        EXPECT_EQ(r.outcome.removed.size(), c.rewritten) << c.name;
        // A replaced cell gets a new name, so the old scn operand must be gone exactly when the
        // cell was changed.
        EXPECT_EQ(r.text.find("/P1 scn") == std::string::npos, c.rewritten == 1) << c.name << r.text;
    }
}

TEST(ContentRemoval, ReplacementNamesSkipTakenOnes) {
    auto doc = cos::Document::new_document();
    const auto a = doc.add_object(cos::Object(form("110 110 20 20 re f 0 0 1 1 re f")));
    const auto b = doc.add_object(cos::Object(form("120 120 20 20 re f 0 0 1 1 re f")));
    // QWRedacted1 is never drawn by the page, but it is in the resources, and reusing it would
    // redirect an existing entry. Numbering thus starts at 2.
    cos::Dictionary xobjects{{"A", cos::Object(a)}, {"B", cos::Object(b)}, {"QWRedacted1", cos::Object(a)}};
    auto r = testing::run(doc, "/A Do /B Do", cos::Dictionary{{"XObject", cos::Object(xobjects)}}, {.areas = kArea});
    EXPECT_EQ(r.text, "/QWRedacted2 Do\n/QWRedacted3 Do\n");
}

// Forms Fm0 .. Fm<n>, each drawing the next `fan` times; the last paints under the area.
cos::Dictionary nested_forms(cos::Document& doc, int n, int fan) {
    cos::Dictionary xobjects;
    std::vector<cos::ObjectId> ids;
    // Reserves all n + 1 object numbers first; the second loop fills them in.
    for (int i = 0; i <= n; ++i) ids.push_back(doc.add_object(cos::Object(cos::Null{})));
    for (int i = 0; i <= n; ++i) {
        std::string content;
        if (i == n) {
            content = "BT /F1 10 Tf 120 120 Td (x) Tj ET 110 110 20 20 re f";
        } else {
            for (int k = 0; k < fan; ++k) content += fmt::format("/Fm{} Do ", i + 1);
        }
        auto s = form(content);
        doc.set_object(ids[i].number, 0, cos::Object(s));
        xobjects.set(fmt::format("Fm{}", i), cos::Object(ids[i]));
    }
    // The forms carry no resources of their own, so this one dictionary must hold the font and all
    // the form names, and callers must pass it as the page's resources.
    auto resources = testing::font_resources();
    resources.set("XObject", cos::Object(xobjects));
    return resources;
}

TEST(ContentRemoval, FormTwelveDeepIsRemovedButKeptWhenCounting) {
    auto doc = cos::Document::new_document();
    // Makes 13 forms, Fm0 to Fm12. The first twelve are entered, and Fm12 lies past the depth
    // limit, so its draw is removed without a look inside.
    auto resources = nested_forms(doc, 12, 1);
    auto r = testing::run(doc, "/Fm0 Do", resources, {.areas = kArea});
    EXPECT_EQ(r.report.forms_removed, 1u);
    EXPECT_EQ(r.report.forms_rewritten, 12u);
    // Replacements are numbered from the inside out: Fm11 becomes 1 and Fm0, finished last,
    // becomes 12.
    EXPECT_EQ(r.text, "/QWRedacted12 Do\n");
    auto counted = testing::run(doc, "/Fm0 Do", resources, {.areas = kArea, .count_only = true});
    EXPECT_EQ(counted.text, "unchanged");
    EXPECT_EQ(counted.report, ApplyReport{});
    // One level less: everything is examined and the glyph counted.
    auto doc2 = cos::Document::new_document();
    auto shallow = nested_forms(doc2, 11, 1);
    auto c2 = testing::run(doc2, "/Fm0 Do", shallow, {.areas = kArea, .count_only = true});
    // Just the glyph is counted, although the form also fills a square in the area.
    EXPECT_EQ(c2.outcome.still_found, 1u);
    auto r2 = testing::run(doc2, "/Fm0 Do", shallow, {.areas = kArea});
    EXPECT_EQ(r2.report.forms_removed, 0u);
    EXPECT_EQ(r2.report.glyphs_removed, 1u);
    EXPECT_EQ(r2.report.paths_removed, 1u);
}

TEST(ContentRemoval, AFormDrawingItselfIsEnteredOnce) {
    auto doc = cos::Document::new_document();
    const auto id = doc.add_object(cos::Object(cos::Null{}));
    // The name /Fm0 leads back to this same object, so entering it on each draw would never end.
    doc.set_object(id.number, 0, cos::Object(form("BT /F1 10 Tf 120 120 Td (x) Tj ET /Fm0 Do /Fm0 Do")));
    auto resources = testing::font_resources();
    resources.set("XObject", cos::Object(cos::Dictionary{{"Fm0", cos::Object(id)}}));
    auto r = testing::run(doc, "/Fm0 Do", resources, {.areas = kArea});
    EXPECT_EQ(r.report.glyphs_removed, 1u);
    EXPECT_EQ(r.report.forms_rewritten, 1u);
    EXPECT_EQ(r.report.forms_removed, 2u);  // its own two draws, which readers skip
}

TEST(ContentRemoval, FanOutStopsWhenTheOperationBudgetIsSpent) {
    auto doc = cos::Document::new_document();
    // Drawn out in full, ten draws per level over twelve levels would paint the last form 10^12
    // times.
    auto resources = nested_forms(doc, 12, 10);
    auto r = testing::run(doc, "/Fm0 Do", resources, {.areas = kArea, .budget = 20'000});
    // Draws that the budget leaves unexamined are removed, not kept.
    EXPECT_GT(r.report.forms_removed, 0u);
    EXPECT_NE(r.text, "unchanged");
}

TEST(ContentRemoval, HiddenGroupSectionsGo) {
    auto doc = cos::Document::new_document();
    const auto group = doc.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("OCG")}}));
    const auto shown = doc.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("OCG")}}));
    cos::Dictionary resources{{"Properties", cos::Object(cos::Dictionary{{"P1", cos::Object(group)},
                                                                         {"P2", cos::Object(shown)}})}};
    // The hidden section must end at its own EMC, so the nested /P2 and /Tag sections have to be
    // counted on the way. Stopping at the first EMC would leave part of the section behind. The
    // last EMC has no partner and is passed through.
    const std::string content =
        "/OC /P1 BDC 1 0 0 rg /OC /P2 BDC 0 0 1 1 re f EMC /Tag BMC EMC EMC /OC /P2 BDC 5 5 1 1 re f EMC EMC";
    auto r = testing::run(doc, content, resources, {.hidden_groups = {group}});
    EXPECT_EQ(r.text, "/OC /P2 BDC\n5 5 1 1 re\nf\nEMC\nEMC\n");
    // Nested sections go with the outer one and are not counted separately.
    EXPECT_EQ(r.hidden_sections, 1u);
}

}  // namespace
}  // namespace qw::redact
