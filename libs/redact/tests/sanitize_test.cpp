// Hidden information: the inventory, removal by category and sanitising.
#include <filesystem>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "tool_helpers.hpp"

namespace qw::redact {
namespace {

using ::qw::testing::PdfBuilder;
using enum HiddenCategory;

cos::Document load(const std::string& bytes) { return cos::Document::load(::qw::testing::shared(bytes)).value(); }

// /Length counts the data alone; the newline before endstream is not part of it.
std::string stream(const std::string& data, const std::string& entries = {}) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", entries, data.size(), data);
}

// Something in every category.
std::string busy_file() {
    PdfBuilder b;
    // The trailer has to name /Info itself, as no other object refers to object 50.
    b.trailer = "/Root 1 0 R /Info 50 0 R";
    // Object 52 is named by the name tree here and by /AF on the catalog, the page and annotations
    // 80 and 84, yet the inventory expects one file, so repeated references must not add up. Group
    // 61 is the hidden one and stands in /OCGs, /OFF and /Order, three lists that a removal has to
    // tidy.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 51 0 R /AF [52 0 R] /Outlines 54 0 R /PageMode /UseOutlines "
             "/Names << /EmbeddedFiles << /Names [(a.txt) 52 0 R] >> /JavaScript << /Names [(js) 53 0 R] >> >> "
             "/OpenAction << /S /JavaScript /JS (app.alert(1)) >> /AA << /WC 53 0 R >> /PieceInfo << /App << >> >> "
             "/OCProperties << /OCGs [60 0 R 61 0 R 62 0 R] /D << /OFF [61 0 R] /Order [60 0 R 61 0 R [62 0 R]] >> >> "
             "/AcroForm << /Fields [70 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The empty /PieceInfo and /AA still count, one each, so the presence of the key is what
    // matters. The later tests expect the annotations in this order, with widget 70 between 82 and
    // 83.
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /PieceInfo << >> /AA << >> "
             "/AF [52 0 R] /Resources << /Font << /F1 5 0 R >> /Properties << /L2 61 0 R >> >> "
             "/Annots [80 0 R 81 0 R 82 0 R 70 0 R 83 0 R 84 0 R] >>");
    // The q and Q pair keeps render mode 3 from reaching the two strings after it. So (hid) gives
    // three invisible glyphs, (layer) counts as one section of group 61 through /L2 and not as
    // glyphs, and (Visible) has to survive.
    b.add(4, stream("q BT /F1 10 Tf 3 Tr 100 700 Td (hid) Tj ET Q\n"
                    "/OC /L2 BDC BT /F1 10 Tf 100 600 Td (layer) Tj ET EMC\n"
                    "BT /F1 10 Tf 100 500 Td (Visible) Tj ET"));
    b.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add(50, "<< /Title (Secret title) /Author (Someone) >>");
    b.add(51, stream("<x:xmpmeta/>", "/Type /Metadata /Subtype /XML"));
    b.add(52, "<< /Type /Filespec /F (a.txt) /EF << /F 55 0 R >> >>");
    b.add(53, "<< /S /JavaScript /JS (1) >>");
    b.add(54, "<< /Type /Outlines /First 56 0 R /Last 57 0 R /Count 2 >>");
    b.add(55, stream("attached text", "/Type /EmbeddedFile"));
    b.add(56, "<< /Title (One) /Parent 54 0 R /Next 57 0 R >>");
    b.add(57, "<< /Title (Two) /Parent 54 0 R /Prev 56 0 R >>");
    for (int g : {60, 61, 62}) b.add(g, fmt::format("<< /Type /OCG /Name (G{}) >>", g - 59));
    // This one object is both form field and widget annotation, so it counts once as a field and
    // once more for its action.
    b.add(70, "<< /FT /Tx /T (name) /V (v) /Type /Annot /Subtype /Widget /Rect [100 100 200 120] /P 3 0 R "
              "/A << /S /JavaScript /JS (x) >> >>");
    b.add(80, "<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /Popup 81 0 R /AF [52 0 R] >>");
    b.add(81, "<< /Type /Annot /Subtype /Popup /Rect [10 10 90 60] /Parent 80 0 R >>");
    b.add(82, "<< /Type /Annot /Subtype /Link /Rect [10 30 20 40] /A << /S /URI /URI (http://a.example) >> >>");
    // A redaction mark adds nothing to the counts, and removing comments or attachments leaves it
    // in place.
    b.add(83, "<< /Type /Annot /Subtype /Redact /Rect [10 50 20 60] >>");
    b.add(84, "<< /Type /Annot /Subtype /FileAttachment /Rect [10 70 20 80] /FS 52 0 R /AF [52 0 R] >>");
    return b.build();
}

std::vector<std::uint64_t> counts(const std::vector<HiddenItem>& items) {
    std::vector<std::uint64_t> out;
    for (const auto& item : items) out.push_back(item.count);
    return out;
}

std::vector<std::uint32_t> annotation_numbers(const cos::Document& doc) {
    std::vector<std::uint32_t> out;
    for (const auto& a : page_annotations(doc, pagetree::list_pages(doc).at(0).dictionary))
        if (const auto* r = a.as_reference()) out.push_back(r->number);
    return out;
}

TEST(Hidden, InventoryCountsEveryCategoryWithoutChangingTheDocument) {
    const auto doc = load(busy_file());
    const auto inventory = hidden_inventory(doc);
    ASSERT_EQ(inventory.size(), kHiddenCategoryCount);
    // Each item's place equals its category's value, which lets counts() drop the category and the
    // tests compare bare numbers.
    for (std::size_t i = 0; i < inventory.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(inventory[i].category), i);
    // Info 2 + catalog metadata; one file and one attachment annotation; the note (not its pop-up);
    // one field; three hidden glyphs; one group and one section; two bookmarks; link, open action,
    // catalog and page actions, the widget's action, one script; two piece dictionaries.
    EXPECT_EQ(counts(inventory), (std::vector<std::uint64_t>{3, 2, 1, 1, 3, 2, 2, 6, 2}));
    EXPECT_TRUE(doc.overlay().empty());
}

TEST(Hidden, RemovingCommentsTakesNotesAndTheirPopupsOnly) {
    auto doc = load(busy_file());
    const HiddenCategory comments[] = {Comments};
    auto report = remove_hidden(doc, comments);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    // The pop-up goes with its note without being counted, so removing objects 80 and 81 gives a
    // count of 1.
    EXPECT_EQ(*report, (std::vector<HiddenItem>{{Comments, 1}}));
    EXPECT_EQ(annotation_numbers(doc), (std::vector<std::uint32_t>{82, 70, 83, 84}));
    // An incremental update would leave the old objects readable in the earlier bytes, so a
    // removal must force the file to be written anew.
    EXPECT_TRUE(doc.needs_full_rewrite());
}

TEST(Hidden, HiddenLayersLeaveTheOrderWithoutTheirGroups) {
    auto doc = load(busy_file());
    const HiddenCategory layers[] = {HiddenLayers};
    auto report = remove_hidden(doc, layers);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    const auto catalog_dict = catalog(doc)->second;
    // A local copy, because config below points into it and must not outlive it.
    const auto properties = *catalog_dict.get("OCProperties")->as_dictionary();
    const cos::Object g1{cos::ObjectId{60, 0}}, g3{cos::ObjectId{62, 0}};
    EXPECT_EQ(*properties.get("OCGs"), cos::Object(cos::Array{g1, g3}));
    const auto& config = *properties.get("D")->as_dictionary();
    EXPECT_EQ(*config.get("OFF"), cos::Object(cos::Array{}));
    // [60 61 [62]] becomes [60 [62]]: the nested array keeps its level when the group before it
    // goes.
    EXPECT_EQ(*config.get("Order"), cos::Object(cos::Array{g1, cos::Object(cos::Array{g3})}));
    auto contents = page_contents(doc, pagetree::list_pages(doc).at(0).dictionary, 0).value();
    std::string text;
    for (const auto& d : contents.decoded) text.append(d.begin(), d.end());
    // Dropping the group alone would turn its text into ordinary visible content, so the section
    // marked with it has to leave the page too.
    EXPECT_EQ(text.find("(layer)"), std::string::npos) << text;
    EXPECT_NE(text.find("(Visible)"), std::string::npos) << text;
}

TEST(Hidden, AttachmentsGoFromTheCatalogPagesAndAnnotations) {
    auto doc = load(busy_file());
    const HiddenCategory attachments[] = {Attachments};
    ASSERT_TRUE(remove_hidden(doc, attachments).has_value());
    const auto catalog_dict = catalog(doc)->second;
    EXPECT_FALSE(catalog_dict.contains_key("AF"));
    // /Names itself stays, as it still holds the /JavaScript tree.
    EXPECT_FALSE(catalog_dict.get("Names")->as_dictionary()->contains_key("EmbeddedFiles"));
    EXPECT_FALSE(pagetree::list_pages(doc).at(0).dictionary.contains_key("AF"));
    EXPECT_FALSE(doc.get(80)->as_dictionary()->contains_key("AF"));
    // 84 is gone because it is itself an attachment, whereas note 80 stays and loses its /AF.
    EXPECT_EQ(annotation_numbers(doc), (std::vector<std::uint32_t>{80, 81, 82, 70, 83}));
}

TEST(Hidden, NothingFoundIsNoMarksAndSanitisingACleanFileIsEmpty) {
    auto clean = load(PdfBuilder::minimal().build());
    const HiddenCategory bookmarks[] = {Bookmarks};
    auto none = remove_hidden(clean, bookmarks);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, Error::Kind::NoMarks);
    // Checked before sanitize(), which sets this flag on the same document even though it finds
    // nothing to remove.
    EXPECT_FALSE(clean.needs_full_rewrite());
    auto report = sanitize(clean);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->empty());
    EXPECT_TRUE(clean.needs_full_rewrite());

    auto rootless = cos::Document::new_document();
    // /Info hangs off the trailer, not the catalog, so its title still counts with no /Root to
    // walk, and the other eight categories come out as 0 instead of failing.
    rootless.remove_trailer_entry("Root");
    rootless.set_trailer_entry("Info", cos::Object(cos::Dictionary{{"Title", cos::Object(cos::String{"t"})}}));
    EXPECT_EQ(counts(hidden_inventory(rootless)), (std::vector<std::uint64_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Hidden, SanitisedFileKeepsNothingHidden) {
    for (const char* tool : {"pdfdetach", "pdfinfo", "qpdf"})
        if (!::qw::testing::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    auto doc = load(busy_file());
    auto report = sanitize(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_EQ(report->size(), kHiddenCategoryCount);
    // Without object streams, so that what must be gone would show as plain text.
    auto saved = doc.save_incremental({.object_streams = false});
    ASSERT_TRUE(saved.has_value());
    const auto bytes = saved->joined();
    const std::string file(bytes.begin(), bytes.end());
    for (const char* gone : {"attached text", "Secret title", "xmpmeta", "a.example", "app.alert"})
        EXPECT_EQ(file.find(gone), std::string::npos) << gone;
    const auto path = testing::write_temp("sanitize", bytes);
    EXPECT_NE(testing::run_tool("pdfdetach -list " + path + " 2>&1").find("0 embedded files"), std::string::npos);
    EXPECT_EQ(testing::run_tool("pdfinfo " + path + " 2>&1").find("Title"), std::string::npos);
    // qpdf exits with a nonzero status for warnings as well as errors, so 0 means the check raised
    // neither.
    EXPECT_EQ(std::system(("qpdf --check " + path + " >/dev/null 2>&1").c_str()), 0);
    std::filesystem::remove(path);
    // Counts from the saved bytes, not the edited document. The parentheses matter: they make nine
    // zeros, where braces would make a list of two elements.
    EXPECT_EQ(counts(hidden_inventory(load(file))), (std::vector<std::uint64_t>(kHiddenCategoryCount, 0)));
}

TEST(Hidden, HostileTreesAreCountedOnce) {
    // Every node's /Kids repeat the next node twice, 40 levels deep: 2^40 paths, 33 nodes in reach.
    auto b = PdfBuilder::minimal();
    for (int i = 0; i < 40; ++i) b.add(100 + i, fmt::format("<< /Names [(a) 1 0 R] /Kids [{0} 0 R {0} 0 R] >>", 101 + i));
    b.add(140, "<< /Names [(a) 1 0 R] >>");
    // An outline item that is its own first child and its own successor.
    b.add(200, "<< /Title (loop) /First 200 0 R /Next 200 0 R >>");
    const auto doc = load(b.build());
    const auto root = *doc.get(100)->as_dictionary();
    // Each node holds one name pair, so the total equals the nodes visited: the root at depth 0
    // and one for each depth down to the limit. Following both kids without remembering visited
    // nodes would double the work at each level.
    EXPECT_EQ(name_tree_count(doc, root, 0), organize::kMaxNameTreeDepth + 1u);
    const cos::Object first{cos::ObjectId{200, 0}};
    EXPECT_EQ(outline_count(doc, &first, 0), 1u);
}

TEST(Hidden, LayerGroupsFromTheDefaultConfiguration) {
    struct Case {
        std::string ocproperties;
        std::vector<std::uint32_t> hidden;
    };
    // With /BaseState /OFF the groups not in /ON are hidden, so 61 and 62. Without it groups start
    // visible and /OFF decides; 63 is left out because /OCGs does not list it. With no /D nothing
    // is hidden.
    const Case cases[] = {
        {"<< /OCGs [60 0 R 61 0 R 62 0 R] /D << /BaseState /OFF /ON [60 0 R] >> >>", {61, 62}},
        {"<< /OCGs [60 0 R 61 0 R 62 0 R] /D << /OFF [62 0 R 63 0 R] >> >>", {62}},
        {"<< /OCGs [60 0 R] >>", {}},
    };
    for (const auto& c : cases) {
        auto b = PdfBuilder::minimal();
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties " + c.ocproperties + " >>");
        std::vector<std::uint32_t> got;
        for (const auto& id : hidden_layer_groups(load(b.build()))) got.push_back(id.number);
        EXPECT_EQ(got, c.hidden) << c.ocproperties;
    }
}

}  // namespace
}  // namespace qw::redact
