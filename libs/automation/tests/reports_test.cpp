/*
 * Checks how permissions, outlines and document reports are turned into JSON. Sample outlines and
 * reports are built in memory with the awkward values in place: missing fields, infinite and NaN
 * sizes, and one form field for each kind in its list. The same samples feed both ways of
 * producing a report, the JSON tree and the text written in pieces, which must agree to the byte.
 * A last test builds a small PDF, inspects it and compares the result with what pdfinfo prints.
 * Page indexes start at 0 in the report structures and at 1 in the JSON.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <memory>
#include <string>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/automation/reports.hpp"
#include "text_difference.hpp"

namespace qw::automation {
namespace {

TEST(Permissions, BitsAndOwnerAccess) {
    // Without a security summary the answer is this one key, with no permission fields at all.
    EXPECT_EQ(permissions_json(std::nullopt), (json{{"protected", false}}));
    // The rows below fill these members by position, so the order here decides what their columns
    // mean. The last seven members are the expected answer.
    struct Case {
        std::int32_t p;
        bool owner_password, pending;
        const char* printing;
        bool modify, assemble, copy, annotate, fill_forms, accessibility;
    };
    constexpr std::int32_t kAll = -4;                       // every bit set
    constexpr std::int32_t kLowPrint = -4 & ~(1 << 11);      // printing allowed, high quality not
    // -3904 is 0xFFFFF0C0: bits 2 to 5 and 8 to 11 are clear, and the rows switch them on one by
    // one or in groups. Counted from 0, bit 2 is printing, 3 modify, 4 copy, 5 annotate, 8 forms,
    // 9 accessibility, 10 assemble and 11 high quality. The shift binds tighter than the |, so
    // -3904 | 1 << 3 sets bit 3.
    const Case cases[] = {
        {kAll, false, false, "high", true, true, true, true, true, true},
        {kLowPrint, false, false, "low", true, true, true, true, true, true},
        {-3904, false, false, "none", false, false, false, false, false, false},  // only the reserved bits
        {-3904, true, false, "high", true, true, true, true, true, true},         // owner password
        {-3904, true, true, "none", false, false, false, false, false, false},    // pending: what it will impose
        {-3904 | 1 << 3, false, false, "none", true, true, false, false, false, false},  // modify gives assemble
        {-3904 | 1 << 10, false, false, "none", false, true, false, false, false, false},
        {-3904 | 1 << 5, false, false, "none", false, false, false, true, true, false},  // annotate gives forms
        {-3904 | 1 << 8 | 1 << 9 | 1 << 4, false, false, "none", false, false, true, false, true, true},
        {-3904 | 1 << 11, false, false, "none", false, false, false, false, false, false},  // high without print
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "P " << c.p << " owner " << c.owner_password << " pending " << c.pending);
        // The cast keeps the bit pattern: -4 becomes 0xFFFFFFFC. The third member is true for an
        // owner password that is not pending. In the pending row it is false, so the bits count as
        // they stand and the owner's full access is not reported.
        const json got = permissions_json(engine::SecuritySummary{
            "AES, 256-bit", static_cast<std::uint32_t>(c.p), c.owner_password && !c.pending, c.owner_password, c.pending});
        EXPECT_EQ(got, (json{{"protected", true}, {"method", "AES, 256-bit"}, {"pending", c.pending},
                             {"printing", c.printing}, {"modify", c.modify}, {"assemble", c.assemble},
                             {"copy", c.copy}, {"annotate", c.annotate}, {"fill_forms", c.fill_forms},
                             {"accessibility", c.accessibility}}));
    }
}

// Two top-level items, the second open, without a page and with three children. One child has no
// page either, so null pages are covered on both levels.
std::vector<render::OutlineItem> sample_outline() {
    using render::OutlineItem;
    OutlineItem first{0, "One", {}, false};
    OutlineItem second{std::nullopt, "Two", {}, true};
    second.children = {OutlineItem{1, "2.1", {}, false}, OutlineItem{2, "2.2", {}, false},
                       OutlineItem{std::nullopt, "2.3", {}, false}};
    return {first, second};
}

TEST(Bookmarks, OutlineAndAddressedTree) {
    const auto outline = sample_outline();
    const json flat = outline_json(outline);
    // Page index 0 is reported as page 1. An item without children still has an empty array, so
    // readers need not test for the key.
    EXPECT_EQ(flat[0], (json{{"title", "One"}, {"page", 1}, {"children", json::array()}}));
    EXPECT_EQ(flat[1]["page"], nullptr);
    // The plain outline leaves out the open state and the path, which the addressed tree below
    // adds.
    EXPECT_FALSE(flat[1].contains("open"));
    EXPECT_EQ(flat[1]["children"][1]["page"], 3);

    const json tree = bookmark_tree(outline, {});
    EXPECT_EQ(tree[0]["path"], json::array({1}));
    EXPECT_EQ(tree[1]["open"], true);
    // The path counts from 1 on each level: the third child of the second item is 2, 3.
    EXPECT_EQ(tree[1]["children"][2], (json{{"path", {2, 3}}, {"title", "2.3"}, {"page", nullptr}, {"open", false},
                                            {"children", json::array()}}));
    const std::int64_t parent[] = {4, 1};
    // The parent path is put in front: {4, 1} followed by item 2 and its child 1 gives 4, 1, 2, 1.
    // This lets a subtree carry addresses that are valid in the whole tree.
    EXPECT_EQ(bookmark_tree(outline, parent)[1]["children"][0]["path"], json::array({4, 1, 2, 1}));
    EXPECT_EQ(outline_json({}), json::array());
}

// Every list with a row, nulls, non-finite sizes and every kind of field and link target.
render::DocumentReport sample_report() {
    render::DocumentReport report;
    report.version = "1.7";
    report.file_size = 1234;
    report.title = "Title";
    // False is a value of its own here and is reported as "static".
    report.xfa = false;
    // The second page has an infinite width, which JSON cannot express, and a height of 0.1f,
    // which is not exact in binary. Together they show how both are written.
    report.pages = {{"i", {0, 0, 612, 792}, {612, 792}, 0},
                    {"2", {0, 0, 0, 0}, {std::numeric_limits<float>::infinity(), 0.1f}, 90}};
    render::AnnotationInfo note;
    note.subtype = "Text";
    note.author = "me";
    note.rect = {0.1f, 0, 10, std::numeric_limits<float>::quiet_NaN()};
    note.page = 1;
    report.annotations = {note};
    // One row per kind, in the order in which the test below expects the names.
    for (auto kind : {render::FieldKind::Text, render::FieldKind::CheckBox, render::FieldKind::RadioButton,
                      render::FieldKind::PushButton, render::FieldKind::ComboBox, render::FieldKind::ListBox,
                      render::FieldKind::Signature, render::FieldKind::Other}) {
        render::FormFieldRow row;
        row.name = "f";
        row.kind = kind;
        report.fields.push_back(row);
    }
    // The first field alone gets a page and a value; the others show what is written when they are
    // missing.
    report.fields[0].page = 0;
    report.fields[0].value = "v";
    // The three kinds of target. The number after the target is the index of the page that carries
    // the link, so a Page target of 2 on page 0 is reported as a link from page 1 to page 3.
    report.links = {{{render::LinkTarget::Kind::Page, 2, ""}, 0, {1, 2, 3, 4}},
                    {{render::LinkTarget::Kind::Uri, 0, "https://example.org"}, 1, {}},
                    {{render::LinkTarget::Kind::Action, 0, "Launch"}, 1, {}}};
    report.layers = {{"Layer", 5, 0, false}};
    // The first attachment has no size, the second no description, so each of the two appears once
    // as null.
    report.attachments = {{std::nullopt, "a.txt", "about", {}}, {12, "b.bin", std::nullopt, {}}};
    report.fonts = {{"Helvetica", "Type1", std::nullopt, false, false}};
    report.warnings = {"the outline could not be read"};
    return report;
}

TEST(StructureReport, KeysTypesAndNulls) {
    const json j = report_json(sample_report());
    EXPECT_EQ(j["pdf_version"], "1.7");
    EXPECT_EQ(j["file_size"], 1234);
    EXPECT_EQ(j["title"], "Title");
    EXPECT_EQ(j["author"], nullptr);
    EXPECT_EQ(j["xfa"], "static");
    EXPECT_EQ(j["tagged"], false);
    EXPECT_EQ(j["pages"][0], (json{{"page", 1}, {"label", "i"}, {"width", 612.0}, {"height", 792.0}, {"rotation", 0}}));
    // The infinite width becomes null, as does the NaN in the annotation's rectangle.
    EXPECT_EQ(j["pages"][1]["width"], nullptr);
    // The text is compared and not the number: 0.1f widened to double is written with all its
    // digits, 0.10000000149011612.
    EXPECT_EQ(j["pages"][1]["height"].dump(), "0.10000000149011612");
    // Comparing the dump also pins the order of the keys, which is alphabetical, and the form of
    // whole numbers such as 10.0.
    EXPECT_EQ(j["annotations"][0].dump(),
              R"({"author":"me","contents":null,"in_reply_to":null,"modified":null,"name":null,"page":2,)"
              R"("rect":[0.10000000149011612,0.0,10.0,null],"type":"Text"})");
    std::vector<std::string> kinds;
    for (const json& f : j["fields"]) kinds.push_back(f["kind"]);
    // The names in the JSON differ from those of the enum: RadioButton becomes "Radio", ComboBox
    // "Combo", ListBox "List" and Other "Unknown".
    EXPECT_EQ(kinds, (std::vector<std::string>{"Text", "CheckBox", "Radio", "PushButton", "Combo", "List", "Signature",
                                               "Unknown"}));
    EXPECT_EQ(j["fields"][0], (json{{"name", "f"}, {"kind", "Text"}, {"value", "v"}, {"page", 1}, {"tooltip", nullptr},
                                    {"has_actions", false}}));
    EXPECT_EQ(j["fields"][1]["page"], nullptr);
    EXPECT_EQ(j["links"][0]["target"], (json{{"page", 3}}));
    EXPECT_EQ(j["links"][1]["target"], (json{{"uri", "https://example.org"}}));
    EXPECT_EQ(j["links"][2]["target"], (json{{"other", "Launch"}}));
    EXPECT_EQ(j["links"][2]["page"], 2);
    // The other two numbers of the sample layer do not appear in the JSON.
    EXPECT_EQ(j["layers"], json::parse(R"([{"name":"Layer","visible":false}])"));
    EXPECT_EQ(j["attachments"], json::parse(R"([{"name":"a.txt","description":"about","size":null},)"
                                            R"({"name":"b.bin","description":null,"size":12}])"));
    EXPECT_EQ(j["fonts"][0], (json{{"name", "Helvetica"}, {"kind", "Type1"}, {"embedded", false}, {"subset", false},
                                   {"encoding", nullptr}}));
    EXPECT_EQ(j["warnings"], json::array({"the outline could not be read"}));
    // The number of top-level keys is pinned, so a new one cannot be added unnoticed.
    EXPECT_EQ(j.size(), 20u);
}

// The members written as text, long lists in parts on several threads, give the tree's text.
TEST(StructureReport, WrittenMembersAreTheTreesText) {
    render::DocumentReport report = sample_report();
    report.outline = sample_outline();
    // A byte that is not valid UTF-8, quotes and a line break: both writers have to treat them
    // alike.
    report.outline[1].children[0].title = "bad \xff byte \"quoted\"\n";
    report.fields[1].tooltip = "tip";
    report.annotations[0].in_reply_to = "x";
    // 3000 more rows for pages, links and annotations make these lists long. The sizes vary and
    // include 1e-7f, so that number formatting is compared on many values.
    for (std::uint64_t i = 0; i < 3000; ++i) {
        report.pages.push_back({std::to_string(i), {}, {612.25f + static_cast<float>(i), 1e-7f}, 270});
        report.links.push_back({{render::LinkTarget::Kind::Page, i % 7, ""}, i, {0.1f, 1, 2, 3}});
        // push_back copes with an element of the same vector, even when it has to grow.
        report.annotations.push_back(report.annotations[0]);
    }
    // The default report comes first and covers the other extreme, in which the lists are empty.
    for (const render::DocumentReport& r : {render::DocumentReport{}, report}) {
        PrettyMembers members;
        write_report_members(r, members);
        EXPECT_EQ(test::text_difference(joined(std::move(members).pieces()), json_text(report_json(r), true)), "");
    }
}

// Returns what the command writes to standard output, or an empty string if it could not be
// started. The pointer closes the pipe on every way out and does nothing for a null pipe. The exit
// status is not passed on.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

// Pages, sizes, rotation and title as the independent tool reads them.
TEST(StructureReport, AgreesWithPdfinfo) {
    if (!testing::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The odd width of 300.5 and the rotation of 90 make this page show whether the sides were
    // swapped; both numbers are exact in binary, so they can be compared without a tolerance.
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300.5 500] /Rotate 90 >>");
    b.add(5, "<< /Title (Quarterly figures) >>");
    // Info must be named in the trailer, or the title in object 5 would not be found.
    b.trailer = "/Root 1 0 R /Info 5 0 R";
    const std::string pdf = b.build();
    const std::string path = ::testing::TempDir() + "automation_report.pdf";
    testing::write_file(path, pdf);

    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
    auto report = render::inspect_document(bytes, std::nullopt);
    ASSERT_TRUE(report) << render::to_string(report.error());
    const json j = report_json(*report);

    const std::string info = run("pdfinfo -f 1 -l 2 " + path);
    // The spaces are the tool's own column layout and have to match exactly.
    EXPECT_NE(info.find("Title:           Quarterly figures"), std::string::npos) << info;
    EXPECT_EQ(j["title"], "Quarterly figures");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    // pdfinfo gives the unrotated size and the rotation; the report gives the size as displayed.
    std::map<int, std::pair<double, double>> sizes;
    std::map<int, int> rotations;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        int page = 0, rotation = 0;
        double w = 0, h = 0;
        // A blank in a scanf format matches any run of blanks, so the padding before the page
        // number does not matter. Requiring all three values skips lines that merely begin with
        // the word Page.
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) == 3) sizes[page] = {w, h};
        if (std::sscanf(line.c_str(), "Page %d rot: %d", &page, &rotation) == 2) rotations[page] = rotation;
    }
    ASSERT_EQ(j["pages"].size(), 2u);
    ASSERT_EQ(sizes.size(), 2u) << info;
    for (int page = 1; page <= 2; ++page) {
        const json& p = j["pages"][page - 1];
        EXPECT_EQ(p["rotation"], rotations[page]);
        // 90 and 270 leave a remainder of 90 when divided by 180 and swap the sides; 0 and 180 do
        // not. Page 2 is stored as 300.5 by 500 and must be reported as 500 by 300.5.
        const bool turned = rotations[page] % 180 != 0;
        EXPECT_EQ(p["width"], turned ? sizes[page].second : sizes[page].first);
        EXPECT_EQ(p["height"], turned ? sizes[page].first : sizes[page].second);
    }
    EXPECT_EQ(j["pages"][1]["width"], 500.0);
    EXPECT_EQ(j["file_size"], pdf.size());
    std::remove(path.c_str());
}

}  // namespace
}  // namespace qw::automation
