// Apply on files that used to leave content behind, remove too much, or crash.
#include <gtest/gtest.h>

#include "fixture_helpers.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/interp.hpp"
#include "quirewell/redact/redact.hpp"
#include "tool_helpers.hpp"

namespace qw::redact {
namespace {

using ::qw::testing::PdfBuilder;
using testing::advance;
using testing::helvetica;
using testing::load;
using testing::stream;

std::string mark(double x0, double y0, double x1, double y1) {
    return fmt::format("<< /Type /Annot /Subtype /Redact /Rect [{} {} {} {}] >>", x0, y0, x1, y1);
}

// "Secret" in MCID 0 under a mark; the structure tree is damaged in every way a reader meets.
std::string damaged_structure_file() {
    auto b = PdfBuilder::minimal();
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 30 0 R >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> /Annots [40 0 R] >>");
    b.add(4, stream("/P <</MCID 0>> BDC BT /F1 10 Tf 100 700 Td (Secret) Tj ET EMC\n"
                    "/P <</MCID 1>> BDC BT /F1 10 Tf 100 600 Td (Kept) Tj ET EMC"));
    b.add(5, helvetica());
    b.add(30, "<< /Type /StructTreeRoot /K [31 0 R 30 0 R (text) /Name 4.5 null 99 0 R 5 0 R] >>");
    // Texts before /K, a loop back to the root and to itself, kids of every wrong type.
    b.add(31, "<< /S /Document /Alt (doc alt) /ActualText (Secret) /E (e) /Pg 3 0 R "
              "/K [0 31 0 R 30 0 R (kid) /Kid 2.5 null true [0 [1]] << /Type /MCR /MCID (0) >> "
              "<< /Type /MCR /MCID 0 /Pg 7 >> << /Type /MCR >> << /S /P /Pg (x) /K 0 /Alt (inner) >> 32 0 R 33 0 R] >>");
    b.add(32, "<< /S /P /Alt (parent's page) /K [0 1] >>");
    b.add(33, "<< /S /P /Pg 4 0 R /Alt (wrong page) /K 0 >>");
    const double secret = advance("Secret", 10);
    b.add(40, mark(98, 697, 100 + secret + 1, 707));
    return b.build();
}

TEST(Removal, DamagedStructureTreeIsReadDefensively) {
    auto doc = load(damaged_structure_file());
    auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_EQ(report->glyphs_removed, 6u);
    EXPECT_FALSE(report->structure_tree_removed);
    const auto element = *doc.get(31)->as_dictionary();
    for (const char* key : {"Alt", "ActualText", "E"}) EXPECT_FALSE(element.contains_key(key)) << key;
    // Only the emptied MCID left /K; the damaged kids stay as they were.
    const auto& kids = *element.get("K")->as_array();
    EXPECT_EQ(kids.size(), 13u);  // MCID 0, plain and through an MCR whose /Pg is no reference
    EXPECT_EQ(kids.front(), cos::Object(cos::ObjectId{31, 0}));
    // An element without /Pg takes its parent's page; one on another page keeps its texts.
    EXPECT_FALSE(doc.get(32)->as_dictionary()->contains_key("Alt"));
    EXPECT_TRUE(doc.get(33)->as_dictionary()->contains_key("Alt"));
}

TEST(Removal, StructureTreeTooDeepToWalkIsRemoved) {
    auto doc = load(damaged_structure_file());
    // Elements written directly inside each other deeper than the walk goes.
    cos::Object nested(cos::Dictionary{{"S", cos::Object::name("P")},
                                       {"Pg", cos::Object(cos::ObjectId{3, 0})},
                                       {"K", cos::Object(0)},
                                       {"Alt", cos::Object(cos::String{"Secret"})}});
    for (int i = 0; i < 400; ++i)
        nested = cos::Object(cos::Dictionary{{"S", cos::Object::name("Div")}, {"K", std::move(nested)}});
    doc.set_object(30, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("StructTreeRoot")},
                                                      {"K", std::move(nested)}}));
    auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_TRUE(report->structure_tree_removed);
    EXPECT_FALSE(doc.get(1)->as_dictionary()->contains_key("StructTreeRoot"));
}

}  // namespace
}  // namespace qw::redact
