/*
 * Drives the page, bookmark and document tools by name with JSON arguments and checks four things:
 * the reply or error text, the session's undo state, the files written, and what external PDF
 * programs read back from them. Each fixture test starts with two generated PDFs in its own
 * scratch root, and relative paths in calls resolve against that root. Calls within a test build
 * on one another, so page counts, bookmark paths and labels depend on the edits before them.
 * Checks that need an external program run only when it is installed. The last two tests call the
 * coordinate, colour and box-name helpers directly, without a server.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quirewell/edit/images.hpp"
#include "quirewell/test_support/automation/fixtures.hpp"
#include "quirewell/test_support/automation/tool_calls.hpp"
#include "quirewell/automation/arguments.hpp"
#include "organize/organize_tools.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/engine/export.hpp"
#include "quirewell/render/text.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;
using test::pages_pdf;

// Pages each showing the given lines of Helvetica text, one line per entry.
std::string text_pdf(const std::vector<std::vector<std::string>>& pages, std::string_view extra_page = {},
                     std::string_view extra_resources = {}, std::string_view extra_content = {}) {
    // Objects 1 to 3 are the catalog, page tree and font, and pages start at 10. The three extra_
    // arguments affect the first page only, and an empty page list gives a tree with no pages.
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Each page takes two numbers, an even one for itself and the next odd one for its
        // content: three pages use 10, 12 and 14, with contents in 11, 13 and 15.
        const auto page = static_cast<std::uint32_t>(10 + 2 * i);
        std::string content = "BT /F1 12 Tf 72 700 Td 14 TL\n";
        // The line goes into a PDF string literal as it is, so a caller must escape backslashes
        // and unbalanced parentheses itself. T* then moves down by the 14-point leading set above.
        for (const std::string& line : pages[i]) content += fmt::format("({}) Tj T*\n", line);
        content += "ET\n";
        // Appended after ET, so the extra operators run outside the text object, where graphics
        // operators are allowed.
        if (i == 0) content += extra_content;
        // The + 1 counts the newline that the format string puts between the content and
        // endstream.
        b.add(page + 1, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size() + 1, content));
        b.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] {} /Contents {} 0 R "
                                "/Resources << /Font << /F1 3 0 R >> {} >> >>",
                                i == 0 ? extra_page : "", page + 1, i == 0 ? extra_resources : ""));
        kids += fmt::format("{} 0 R ", page);
    }
    // The page tree comes last because its Kids list is complete only after the loop.
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    return b.build();
}

// A one-page document drawing a 4 x 2 JPEG at (10, 700), 100 x 50 points; the JPEG's bytes.
std::pair<std::string, std::string> jpeg_pdf() {
    // Four bytes per pixel, 32 in all. The loop sets the first byte to 200 and the fourth to 255
    // and leaves the middle two at zero.
    std::vector<std::uint8_t> pixels(4 * 2 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 200, pixels[i + 3] = 255;
    const auto encoded = engine::encode_jpeg(4, 2, pixels, 90).value();
    // Kept as a string because the same bytes are both embedded below and returned, which lets a
    // test compare a saved image byte for byte.
    const std::string jpeg(encoded.begin(), encoded.end());
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /XObject << /Im1 5 0 R >> >> >>");
    // The matrix scales the unit image square to 100 x 50 and puts its lower left corner at (10,
    // 700), so its top edge is at 750.
    const std::string content = "q 100 0 0 50 10 700 cm /Im1 Do Q";
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    // DCTDecode streams hold a complete JPEG, so the encoder's output goes in unchanged.
    b.add(5, fmt::format("<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /DCTDecode /Length {} >>\nstream\n{}\nendstream",
                         jpeg.size(), jpeg));
    return {b.build(), jpeg};
}

// Standard error is dropped, so exact comparisons such as "8\n" see standard output alone. Pass
// status when the exit result matters more than the text.
std::string run(const std::string& command, int* status = nullptr) {
    return testing::command_output(command + " 2>/dev/null", status);
}

// Adds a scratch root, shorthand for opening files and reading errors, and a view of the undo
// stack to the inherited call() and ok() helpers.
class OrganizeToolsTest : public test::ToolCallTest {
protected:
    void SetUp() override {
        dir = test::scratch_folder("qw-organize");
        // The root sits one level below the scratch folder, so a file written outside the root
        // still lands where a test can look for it, and TearDown removes it too.
        root = dir / "r";
        fs::create_directories(root);
        // Must be set before the first call: the tests pass names such as "five.pdf" and expect
        // them to be found under this folder.
        server.root = root;
        put("five.pdf", pages_pdf(5));
        put("three.pdf", pages_pdf(3));
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const std::string& name, const std::string& data) { testing::write_file((root / name).string(), data); }

    // Returns the error text of a call that should fail. If it succeeds, the marker and the reply
    // come back instead, so an exact comparison fails and shows what was returned.
    std::string failure(std::string_view tool, json args) {
        auto result = call(tool, std::move(args));
        return result ? "(succeeded) " + result->dump() : result.error().fmt();
    }
    std::int64_t open(const std::string& path) { return ok("doc_open", {{"path", path}})["doc"].get<std::int64_t>(); }
    // Gives 0 for an unknown document, for one without edit state and for an empty stack alike, so
    // 0 alone does not prove that the document is open.
    std::size_t undo_count(std::int64_t doc) {
        const engine::OpenDocument* d = server.session.find(static_cast<engine::DocId>(doc));
        return d && d->edit_state() ? d->edit_state()->undo.size() : 0;
    }
    // Returns the label of the newest undo step, or an empty string when there is none. The
    // empty() test has to come before back(), which is undefined on an empty container.
    std::string undo_label(std::int64_t doc) {
        const engine::OpenDocument* d = server.session.find(static_cast<engine::DocId>(doc));
        return d && d->edit_state() && !d->edit_state()->undo.empty() ? d->edit_state()->undo.back().label : "";
    }
    std::string path(const std::string& name) const { return (root / name).string(); }

    fs::path dir, root;
};

TEST_F(OrganizeToolsTest, ArgumentFailuresComeInReadingOrderAndChangeNothing) {
    const std::int64_t doc = open("five.pdf");
    // The table below writes the id as a literal 1, so the test stops here if the document gets
    // another one.
    ASSERT_EQ(doc, 1);
    // One rejected call; expected is the whole formatted message, compared exactly.
    struct Case {
        const char* tool;
        json args;
        std::string expected;
    };
    // The rows with doc 9, which is not open, show that a bad argument is reported before the
    // document is looked up. Names match by exact case here: "Even", "Watermark" and "JPEG" are
    // refused. A move target may be one past the last page, hence 1 to 6 for five pages. All rows
    // share one document, so a row that changed it would disturb the later ones.
    const Case cases[] = {
        {"page_rotate", {{"doc", 9}, {"degrees", 45}}, "degrees must be a multiple of 90"},
        {"page_rotate", {{"doc", 1}, {"degrees", 90}, {"subset", "Even"}}, "unknown subset Even (all, even, odd)"},
        {"page_rotate", {{"doc", 1}, {"degrees", 90}, {"orientation", "landscape"}}, "no pages match the filters"},
        {"page_rotate", {{"doc", 1}, {"degrees", 90}, {"orientation", "wide"}},
         "unknown orientation wide (all, landscape, portrait)"},
        {"page_move", {{"doc", 1}, {"pages", {1}}, {"to", 7}}, "to must be between 1 and 6 (the document has 5 pages)"},
        {"page_number", {{"doc", 1}, {"from", 2}, {"to", 1}}, "from and to must satisfy 1 ≤ from ≤ to ≤ 5"},
        {"page_number", {{"doc", 1}, {"from", 1}, {"to", 6}}, "from and to must satisfy 1 ≤ from ≤ to ≤ 5"},
        {"page_number", {{"doc", 1}, {"from", 1}, {"to", 2}, {"style", "roman"}}, "unknown style roman"},
        {"bookmark_delete", {{"doc", 9}, {"path", json::array()}}, "path must not be empty"},
        {"page_replace", {{"doc", 1}, {"pages", {1}}, {"path", "three.pdf"}, {"from_pages", {0}}},
         "page numbers start at 1 (got 0)"},
        {"doc_create", {{"from", "text"}}, "text needs `text` or `path`"},
        {"doc_create", {{"from", "blank"}, {"pages", 1.0}}, "pages must be an integer"},
        {"doc_create", {{"from", "blank"}, {"width", 2}}, "invalid page size or count"},
        {"doc_create", {{"from", "images"}, {"paths", json::array()}}, "no images"},
        {"doc_create", {{"from", "paper"}}, "unknown source paper"},
        {"doc_combine", {{"paths", {"five.pdf"}}, {"pages", 3}}, "combine needs at least two files"},
        {"doc_combine", {{"paths", {"five.pdf", "three.pdf"}}, {"pages", {nullptr, nullptr, nullptr}}},
         "pages must list a range (or null) for each path"},
        {"page_insert_blank", {{"doc", 1}, {"at", 1}, {"width", 0.5}},
         "width and height must be between 1 and 14400 points"},
        {"page_insert_blank", {{"doc", 1}, {"at", 1}, {"height", 14401}},
         "width and height must be between 1 and 14400 points"},
        {"page_extract", {{"doc", 1}, {"pages", {1}}, {"separate", "yes"}}, "separate must be true or false"},
        {"page_extract", {{"doc", 1}, {"pages", {1}}, {"separate", true}}, "separate files need out_dir"},
        {"doc_protect", {{"doc", 1}}, "enter a password to open the document, a permissions password, or both"},
        {"doc_protect", {{"doc", 1}, {"open_password", "a"}, {"printing", "full"}}, "unknown printing full"},
        {"doc_protect", {{"doc", 1}, {"open_password", "pässword"}, {"compatibility", "rc4-40"}},
         "this compatibility level supports only plain ASCII passwords; use AES-256 (Acrobat X and later)"},
        {"doc_optimize", {{"doc", 1}, {"path", "o.pdf"}, {"discard", {"metadata", "Comments"}}},
         R"(unknown discard category "Comments")"},
        {"doc_optimize", {{"doc", 1}, {"path", "o.pdf"}, {"discard", "metadata"}}, "discard must be an array"},
        {"doc_optimize", {{"doc", 1}, {"path", "o.pdf"}, {"color", {{"compression", "lzw"}}}},
         "unknown compression lzw (jpeg, zip, retain)"},
        {"page_set_box", {{"doc", 1}, {"pages", {1, 2}}, {"rect", {0, 0, 100, 100}}},
         "rect applies to a single page; use margins for several"},
        {"page_set_box", {{"doc", 1}, {"margins", {0, 0, 0}}}, "margins must be 4 numbers"},
        {"page_set_box", {{"doc", 1}, {"margins", {0, 0, 0, 0}}, {"rect", {0, 0, 9, 9}}}, "pass margins or rect, not both"},
        {"page_set_box", {{"doc", 1}, {"box", "BoxCrop"}}, "unknown box BoxCrop"},
        {"doc_initial_view", {{"doc", 1}, {"layout", "two-up"}}, "unknown layout two-up"},
        {"doc_initial_view", {{"doc", 1}, {"magnification", true}}, "magnification is a name or a percentage"},
        {"doc_initial_view", {{"doc", 1}, {"binding", "top"}}, "binding is left or right, not top"},
        {"doc_header_footer", {{"doc", 1}, {"footer_center", "x"}, {"replace", "yes"}}, "replace must be true or false"},
        {"doc_header_footer", {{"doc", 1}, {"footer_center", "x"}, {"margins", {10, 10, 20}}}, "margins must be 4 numbers"},
        {"doc_header_footer", {{"doc", 1}, {"pages", json::array()}, {"footer_center", "x"}},
         "pages must list at least one page"},
        {"doc_watermark", {{"doc", 1}}, "missing argument text"},
        {"doc_watermark", {{"doc", 1}, {"text", "x"}, {"color", "#FFF"}},
         R"("#FFF" is not a colour (use #RRGGBB or a name))"},
        {"doc_remove_marks", {{"doc", 1}, {"kind", "Watermark"}}, "unknown kind Watermark"},
        {"doc_export_images", {{"doc", 1}, {"folder", "img"}, {"format", "JPEG"}}, "unknown format JPEG (png, jpeg, tiff)"},
        {"doc_split", {{"doc", 1}, {"out_dir", "s"}, {"every", 2}, {"before", {2}}},
         "pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb"},
        {"doc_split", {{"doc", 1}, {"out_dir", "s"}, {"bookmarks", false}},
         "pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb"},
        {"doc_split", {{"doc", 1}, {"out_dir", "s"}, {"every", 0}}, "every must be a positive page count"},
        {"doc_split", {{"doc", 1}, {"out_dir", "s"}, {"max_mb", -1}}, "max_mb must be positive"},
        {"doc_split", {{"doc", 1}, {"out_dir", "s"}, {"max_mb", "5"}}, "max_mb must be a number"},
        {"doc_split", {{"doc", 1}, {"out_dir", "s"}, {"bookmarks", true}}, "the document has no top-level bookmarks"},
        {"text_edit", {{"doc", 1}, {"page", 1}}, "missing argument line"},
        {"text_edit", {{"doc", 1}, {"page", 1}, {"paragraph", 1}}, "paragraph 1 is out of range: page 1 has 0 paragraphs"},
        {"image_edit", {{"doc", 1}, {"page", 2}, {"image", 1}, {"action", "delete"}},
         "image 1 is out of range: page 2 has 0 images"},
    };
    for (const Case& c : cases) {
        // Names the tool and its arguments in a failure message, since every row fails at the same
        // assertion.
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
        EXPECT_EQ(failure(c.tool, c.args), c.expected);
    }
    // After all the rows there is no undo step, the create and combine rows have left no extra
    // document open, and the optimize rows have not written o.pdf.
    EXPECT_EQ(undo_count(doc), 0u);
    EXPECT_EQ(server.session.documents().size(), 1u);
    EXPECT_FALSE(fs::exists(root / "o.pdf"));
}

TEST_F(OrganizeToolsTest, PageToolsFilterNumberAndEditAsOneStep) {
    const std::int64_t doc = open("five.pdf");
    // The even pages of five are 2 and 4.
    EXPECT_EQ(ok("page_rotate", {{"doc", doc}, {"degrees", -90}, {"subset", "even"}})["rotated"], 2);
    // A page listed twice is counted and turned twice: page 3 goes 90 + 90 = 180 degrees and stays
    // portrait, which is why the landscape filter below finds two pages and not three.
    EXPECT_EQ(ok("page_rotate", {{"doc", doc}, {"degrees", 90}, {"pages", {3, 3}}, {"subset", "odd"}})["rotated"], 2);
    EXPECT_EQ(undo_label(doc), "Rotate pages");
    // Pages 2 and 4 are landscape now.
    EXPECT_EQ(ok("page_rotate", {{"doc", doc}, {"degrees", 90}, {"orientation", "landscape"}})["rotated"], 2);

    // With style none a label is the prefix alone, so pages 2 and 3, at indexes 1 and 2, read the
    // same.
    json numbered = ok("page_number", {{"doc", doc}, {"from", 2}, {"to", 3}, {"style", "none"}, {"prefix", "A-"}});
    EXPECT_EQ(numbered["labels"][1], "A-");
    EXPECT_EQ(numbered["labels"][2], "A-");
    // A start above the 32-bit unsigned maximum is lowered to it: 5000000000 becomes 4294967295.
    numbered = ok("page_number", {{"doc", doc}, {"from", 1}, {"to", 5}, {"start", 5000000000LL}});
    EXPECT_EQ(numbered["labels"][0], "4294967295");
    // A start below 1 is raised to 1, so the fourth page is IV.
    numbered = ok("page_number", {{"doc", doc}, {"from", 1}, {"to", 5}, {"style", "upper-roman"}, {"start", -5}});
    EXPECT_EQ(numbered["labels"][3], "IV");

    // The copy makes six pages, which is what allows a move target of 7, just past the end.
    ok("page_duplicate", {{"doc", doc}, {"pages", {1}}});
    ok("page_move", {{"doc", doc}, {"pages", {1}}, {"to", 7}});
    // Two pages are exchanged for two, although three.pdf has three: the count stays at 6, where
    // inserting the whole file would give 7.
    EXPECT_EQ(ok("page_replace", {{"doc", doc}, {"pages", {4, 5}}, {"path", "three.pdf"}})["pages"], 6);
    EXPECT_EQ(ok("page_delete", {{"doc", doc}, {"pages", {1, 2}}})["undo"], "Delete pages");
}

TEST_F(OrganizeToolsTest, BookmarksAddMoveAndList) {
    const std::int64_t doc = open("five.pdf");
    ok("bookmark_add", {{"doc", doc}, {"title", "B"}, {"page", 2}});
    // Position 0 puts A in front of the existing B, so B is now entry 2.
    ok("bookmark_add", {{"doc", doc}, {"title", "A"}, {"page", 1}, {"position", 0}});
    // Bookmark paths count from 1 at each level: {2} is B, and {2, 1} in the next calls is its
    // first child.
    ok("bookmark_add", {{"doc", doc}, {"title", "child"}, {"page", 3}, {"parent", {2}}});
    ok("bookmark_rename", {{"doc", doc}, {"path", {2, 1}}, {"title", "kid"}});
    ok("bookmark_set_page", {{"doc", doc}, {"path", {2, 1}}, {"page", 5}});
    // With no parent given, the entry moves to the top level, where position 1 is the front. The
    // order becomes kid, A, B.
    ok("bookmark_move", {{"doc", doc}, {"path", {2, 1}}, {"position", 1}});
    json list = ok("bookmark_list", {{"doc", doc}})["bookmarks"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["title"], "kid");
    EXPECT_EQ(list[0]["page"], 5);
    EXPECT_EQ(list[1]["title"], "A");
    EXPECT_EQ(failure("bookmark_move", {{"doc", doc}, {"path", {9}}}).empty(), false);
    // Removes kid, which now stands first, and leaves A and B.
    ok("bookmark_delete", {{"doc", doc}, {"path", {1}}});
    EXPECT_EQ(ok("bookmark_list", {{"doc", doc}})["bookmarks"].size(), 2u);
}

TEST_F(OrganizeToolsTest, CreateCombineInsertAndExtract) {
    // A page count above 10000 is lowered to 10000 instead of being refused.
    json blank = ok("doc_create", {{"from", "blank"}, {"pages", 20000}});
    EXPECT_EQ(blank["pages"], 10000);
    EXPECT_EQ(blank["name"], "Untitled.pdf");
    EXPECT_EQ(blank["dirty"], true);
    EXPECT_EQ(blank["path"], nullptr);
    // A negative count is raised to 1. A width of 14400 is the largest accepted value.
    EXPECT_EQ(ok("doc_create", {{"from", "blank"}, {"pages", -5}, {"width", 14400}})["pages"], 1);
    put("notes.txt", "hello notes\n");
    // The document takes its name from the text file, with the extension changed to pdf.
    json text = ok("doc_create", {{"from", "text"}, {"path", "notes.txt"}});
    EXPECT_EQ(text["name"], "notes.pdf");
    // When both text and path are given, text wins, so the name no longer comes from the file.
    EXPECT_EQ(ok("doc_create", {{"from", "text"}, {"text", "x"}, {"path", "notes.txt"}})["name"], "Text.pdf");
    EXPECT_EQ(ok("doc_create", {{"from", "text"}, {"text", "x"}, {"name", "mine.pdf"}})["name"], "mine.pdf");

    json combined = ok("doc_combine", {{"paths", {"five.pdf", "three.pdf"}}, {"out", "both.pdf"}});
    // With out, the result is written to disk and no document is opened, so the reply has a path
    // and no document entry.
    EXPECT_TRUE(combined.contains("path"));
    EXPECT_FALSE(combined.contains("document"));
    if (testing::have_tool("qpdf")) {
        EXPECT_EQ(run("qpdf --show-npages " + path("both.pdf")), "8\n");
    }
    // The pages list runs parallel to paths, and null means the whole file: 2 pages of the first
    // plus 3 of the second make 5.
    json opened = ok("doc_combine", {{"paths", {"five.pdf", "three.pdf"}}, {"pages", {"1-2", nullptr}}});
    EXPECT_EQ(opened["document"]["name"], "Combined");
    EXPECT_EQ(opened["document"]["pages"], 5);

    const std::int64_t doc = open("five.pdf");
    // Position 6 in a five-page document appends. Two pages are taken from the other file, 5 + 2 =
    // 7, and the blank page below makes 8.
    json inserted = ok("page_insert_file", {{"doc", doc}, {"at", 6}, {"path", "three.pdf"}, {"pages", {3, 1}}});
    EXPECT_EQ(inserted["pages"], 7);
    EXPECT_EQ(inserted["undo"], "Insert pages from three.pdf");
    EXPECT_EQ(ok("page_insert_blank", {{"doc", doc}, {"at", 1}})["pages"], 8);

    // Every page extracted and deleted: the extract is delivered, the deletion refused.
    auto all = call("page_extract", {{"doc", doc}, {"pages", {1, 2, 3, 4, 5, 6, 7, 8}}, {"out", "x.pdf"}, {"delete", true}});
    // The call as a whole fails although x.pdf has been written, so a caller that sees this error
    // may still find the output file.
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().fmt(), "a document must keep at least one page");
    ASSERT_TRUE(fs::exists(root / "x.pdf"));
    if (testing::have_tool("qpdf")) {
        EXPECT_EQ(run("qpdf --show-npages " + path("x.pdf")), "8\n");
    }
    // The refused deletion took nothing away: all eight pages are still there.
    EXPECT_EQ(server.session.find(doc)->pages().size(), 8u);
    // Delivered by opening: the extract, whose id the failure cannot report, is closed again.
    const std::size_t open_before = server.session.documents().size();
    EXPECT_EQ(failure("page_extract", {{"doc", doc}, {"pages", {1, 2, 3, 4, 5, 6, 7, 8}}, {"delete", true}}),
              "a document must keep at least one page");
    // A malformed delete flag must not leave an extract open either; the count below covers both
    // failed calls.
    EXPECT_EQ(failure("page_extract", {{"doc", doc}, {"pages", {1}}, {"delete", "yes"}}), "delete must be true or false");
    EXPECT_EQ(server.session.documents().size(), open_before);

    // With delete, the page moves out of the original: 8 - 1 = 7 pages remain there.
    json moved = ok("page_extract", {{"doc", doc}, {"pages", {2}}, {"delete", true}});
    EXPECT_EQ(moved["document"]["name"], "five.pdf (extract)");
    EXPECT_EQ(moved["original"]["pages"], 7);
}

TEST_F(OrganizeToolsTest, SeparateExtractsStayInsideTheFolder) {
    // The document name doubles as a hostile file name: joined as it is to the out folder, ../../
    // would climb to the scratch folder above the root.
    const std::int64_t made = ok("doc_create", {{"from", "blank"}, {"pages", 2}, {"name", "../../x"}})["doc"];
    json files = ok("page_extract", {{"doc", made}, {"pages", {2, 2}}, {"separate", true}, {"out_dir", "out"}})["files"];
    // Only the last part of the name is used, and the reply has one entry per requested page, so
    // page 2 listed twice gives the same path twice. The extra parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(files, (json{path("out/x-page2.pdf"), path("out/x-page2.pdf")}));
    // A name ending in a slash has no last part, so the file name falls back to "page", giving
    // page-page1.pdf.
    const std::int64_t unnamed = ok("doc_create", {{"from", "blank"}, {"name", "dir/"}})["doc"];
    files = ok("page_extract", {{"doc", unnamed}, {"pages", {1}}, {"separate", true}, {"out_dir", "out"}})["files"];
    EXPECT_EQ(files, (json{path("out/page-page1.pdf")}));
    // Looks in the folder above the root, where ../../x would have landed.
    EXPECT_FALSE(fs::exists(dir / "x-page2.pdf"));
}

TEST_F(OrganizeToolsTest, ProtectionIsWrittenByTheNextSave) {
    const std::int64_t doc = open("five.pdf");
    json result = ok("doc_protect", {{"doc", doc}, {"permissions_password", "owner-secret"}, {"printing", "low"}});
    EXPECT_EQ(result["undo"], "Protect with password");
    EXPECT_EQ(result["security"]["protected"], true);
    // The reply must not repeat the password it was given.
    EXPECT_EQ(result.dump().find("owner-secret"), std::string::npos);
    // The protection is only pending until this save, which writes the encrypted file that qpdf
    // inspects.
    ok("doc_save", {{"doc", doc}, {"path", "locked.pdf"}});
    // Skips only the checks on the written file; the assertions on the reply have already run.
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string shown = run("qpdf --show-encryption " + path("locked.pdf"));
    // Revision 6 is the AES-256 security handler, used here although the call named no
    // compatibility level.
    EXPECT_NE(shown.find("R = 6"), std::string::npos) << shown;
    EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
    // Copying was not mentioned in the call, and it comes out as forbidden.
    EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;
    int status = 0;
    run("qpdf --check " + path("locked.pdf"), &status);
    EXPECT_EQ(status, 0);
}

TEST_F(OrganizeToolsTest, OptimizeBoxesRevisionsAndInitialView) {
    const std::int64_t doc = open("five.pdf");
    // The file has no metadata to discard: optimised all the same.
    json optimized = ok("doc_optimize", {{"doc", doc}, {"path", "small.pdf"}, {"discard", {"metadata"}}});
    // A category that was asked for but absent from the file is not listed as discarded.
    EXPECT_EQ(optimized["discarded"], json::array());
    EXPECT_EQ(optimized["path"], path("small.pdf"));
    EXPECT_GT(optimized["bytes_after"].get<std::uint64_t>(), 0u);
    // Optimizing writes a separate file and adds no undo step to the open document.
    EXPECT_EQ(undo_count(doc), 0u);
    if (testing::have_tool("qpdf")) {
        int status = 0;
        run("qpdf --check " + path("small.pdf"), &status);
        EXPECT_EQ(status, 0);
    }

    // The margins alternate between horizontal and vertical sides: on a 612 x 792 page, 612 - 10 -
    // 30 = 572 and 792 - 20 - 40 = 732.
    json boxed = ok("page_set_box", {{"doc", doc}, {"pages", {1}}, {"margins", {10, 20, 30, 40}}});
    EXPECT_EQ(boxed["page_sizes"][0], (json{572.0, 732.0}));
    EXPECT_EQ(boxed["undo"], "Crop page");
    ok("page_rotate", {{"doc", doc}, {"degrees", 90}, {"pages", {2}}});
    // The rect is given as the page is displayed, after the quarter turn above, and the reply
    // reports the size the same way.
    boxed = ok("page_set_box", {{"doc", doc}, {"pages", {2}}, {"box", "CropBox"}, {"rect", {0, 0, 100, 50}}});
    // Displayed 100 x 50 on a quarter-turned page is 50 x 100 in PDF space.
    EXPECT_EQ(boxed["page_sizes"][1], (json{100.0, 50.0}));
    // Box names ignore case here, and a box other than the crop box gets its own undo label.
    EXPECT_EQ(ok("page_set_box", {{"doc", doc}, {"box", "trimbox"}, {"margins", {1, 1, 1, 1}}})["undo"], "Set page boxes");

    // With no settings the tool only reports: the reply holds initial_view and nothing else, not
    // even an undo label.
    json view = ok("doc_initial_view", {{"doc", doc}});
    EXPECT_EQ(view.size(), 1u);
    EXPECT_EQ(view["initial_view"]["layout"], "Default");
    // Taken just before the change, to show that five settings sent in one call make a single undo
    // step.
    const std::size_t steps = undo_count(doc);
    view = ok("doc_initial_view", {{"doc", doc}, {"layout", "two_up_cover"}, {"magnification", 150},
                                   {"language", "   "}, {"page", 0}, {"navigation", "bookmarks"}});
    EXPECT_EQ(view["initial_view"]["layout"], "TwoUpCoverPage");
    EXPECT_EQ(view["initial_view"]["magnification"], "Percent(150.0)");
    EXPECT_EQ(view["initial_view"]["navigation"], "Bookmarks");
    // A language of blanks only counts as none, and page 0 is raised to 1.
    EXPECT_EQ(view["initial_view"]["language"], nullptr);
    EXPECT_EQ(view["initial_view"]["page"], 1);
    EXPECT_EQ(view["undo"], "Change initial view");
    EXPECT_EQ(undo_count(doc), steps + 1);
    // Magnification is capped at 6400 percent.
    EXPECT_EQ(ok("doc_initial_view", {{"doc", doc}, {"magnification", 10000}})["initial_view"]["magnification"],
              "Percent(6400.0)");

    // Saved twice incrementally: three revisions adding up to the file.
    ok("doc_save", {{"doc", doc}});
    // A save without a path writes back to the file the document was opened from.
    const std::string saved = testing::read_file(path("five.pdf"));
    // TwoPageRight is the PDF name for facing pages with the first page alone on the right. The
    // plain text search works only while this dictionary is written uncompressed.
    EXPECT_NE(saved.find("/PageLayout /TwoPageRight"), std::string::npos);
    // Gives the second save something new to write, and so the file a third revision.
    ok("page_delete", {{"doc", doc}, {"pages", {5}}});
    ok("doc_save", {{"doc", doc}});
    // The revisions are read from a freshly opened copy of the file, which is also why no unsaved
    // changes are reported.
    const std::int64_t reopened = open("five.pdf");
    json revisions = ok("doc_revisions", {{"doc", reopened}});
    ASSERT_EQ(revisions["revisions"].size(), 3u);
    std::uint64_t total = 0;
    for (const json& r : revisions["revisions"]) total += r["bytes"].get<std::uint64_t>();
    EXPECT_EQ(total, fs::file_size(root / "five.pdf"));
    // Revisions are listed oldest first, so the end offset of the last one is the file size.
    EXPECT_EQ(revisions["revisions"][2]["end"], total);
    EXPECT_EQ(revisions["unsaved_changes"], false);
}

TEST_F(OrganizeToolsTest, MarksStampPageNumbersAndComeOff) {
    // The page texts contain no digits, so the digits looked for later can only come from the
    // stamped footers.
    put("minutes.pdf", text_pdf({{"one"}, {"two"}, {"three"}}));
    const std::int64_t doc = open("minutes.pdf");
    // <<1>> is a placeholder for the page number, stamped as 1, 2 and 3 on the three pages.
    json result = ok("doc_header_footer", {{"doc", doc}, {"footer_center", "<<1>>"}});
    EXPECT_EQ(result["undo"], "Add header & footer");
    // With replace, the earlier footer is updated instead of a second one being added, and the
    // undo label says so.
    EXPECT_EQ(ok("doc_header_footer", {{"doc", doc}, {"footer_center", "<<1>>"}, {"replace", true}})["undo"],
              "Update header & footer");
    ok("doc_watermark", {{"doc", doc}, {"text", "DRAFT"}, {"pages", {1}}, {"scale", 3}, {"rotation", 0}});
    ok("doc_background", {{"doc", doc}, {"color", "yellow"}});
    ok("doc_save", {{"doc", doc}, {"path", "stamped.pdf"}});
    if (testing::have_tool("pdftotext")) {
        const std::string text = run("pdftotext -layout " + path("stamped.pdf") + " -");
        for (const char* number : {"1", "2", "3"}) EXPECT_NE(text.find(number), std::string::npos) << text;
        EXPECT_NE(text.find("DRAFT"), std::string::npos) << text;
    }
    EXPECT_EQ(ok("doc_remove_marks", {{"doc", doc}, {"kind", "watermark"}})["undo"], "Remove watermark");
}

TEST_F(OrganizeToolsTest, ExportAndSplitNameTheirFiles) {
    put("minutes.pdf", text_pdf({{"p1"}, {"p2"}, {"p3"}, {"p4"}, {"p5"}}));
    const std::int64_t doc = open("minutes.pdf");
    json images = ok("doc_export_images", {{"doc", doc}, {"folder", "img"}, {"pages", {1, 2}}, {"dpi", 5}});
    // The names join the document's name without its extension and the page number, and png is the
    // default format.
    EXPECT_EQ(images, (json{{"count", 2}, {"files", {path("img/minutes_page_1.png"), path("img/minutes_page_2.png")}}}));
    if (testing::have_tool("pdfinfo") && testing::have_tool("file")) {
        // 18 dpi at least: 612 points make 153 pixels.
        EXPECT_NE(run("file " + path("img/minutes_page_1.png")).find("153 x 198"), std::string::npos);
    }
    // The number in the name is the page's own number, not its place in the list, and jpeg files
    // end in jpg.
    EXPECT_EQ(ok("doc_export_images", {{"doc", doc}, {"folder", "img"}, {"pages", {3}}, {"format", "jpeg"}})["files"][0],
              path("img/minutes_page_3.jpg"));

    json text = ok("doc_export_text", {{"doc", doc}, {"pages", {1, 2, 3}}, {"path", "t/m.txt"}});
    EXPECT_EQ(text["pages"], 3);
    // Each page's text ends with a newline and a form feed separates pages, with none after the
    // last.
    EXPECT_EQ(testing::read_file(path("t/m.txt")), "p1\n\fp2\n\fp3\n");

    json split = ok("doc_split", {{"doc", doc}, {"every", 2}, {"out_dir", "parts"}})["files"];
    ASSERT_EQ(split.size(), 3u);
    // Five pages in twos make 1-2, 3-4 and 5, so the last part holds a single page.
    EXPECT_EQ(split[2], (json{{"first_page", 5}, {"last_page", 5}, {"path", path("parts/minutes-part3.pdf")}}));
    if (testing::have_tool("qpdf")) {
        for (int k = 1; k <= 3; ++k) {
            const std::string part = path(fmt::format("parts/minutes-part{}.pdf", k));
            int status = 0;
            run("qpdf --check " + part, &status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(run("qpdf --show-npages " + part), k < 3 ? "2\n" : "1\n");
        }
    }
    // The order of the cuts and repeated ones do not matter: cutting before 2 and 3 gives page 1,
    // page 2 and pages 3 to 5.
    EXPECT_EQ(ok("doc_split", {{"doc", doc}, {"before", {3, 3, 2}}, {"out_dir", "b"}})["files"].size(), 3u);
    // A cut before page 1 separates nothing, so the whole document goes into one file.
    EXPECT_EQ(ok("doc_split", {{"doc", doc}, {"before", {1}}, {"out_dir", "one"}})["files"].size(), 1u);
    EXPECT_EQ(ok("doc_split", {{"doc", doc}, {"max_mb", 100}, {"out_dir", "mb"}})["files"].size(), 1u);

    ok("bookmark_add", {{"doc", doc}, {"title", "Intro"}, {"page", 1}});
    ok("bookmark_add", {{"doc", doc}, {"title", "Part: A/B"}, {"page", 3}});
    // The last two titles differ only in a character that file names replace: both / and ? become
    // an underscore, as does the colon.
    ok("bookmark_add", {{"doc", doc}, {"title", "Part: A?B"}, {"page", 5}});
    split = ok("doc_split", {{"doc", doc}, {"bookmarks", true}, {"out_dir", "bm"}})["files"];
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0]["path"], path("bm/minutes-Intro.pdf"));
    // Two titles reading the same as file names: each keeps its own file.
    EXPECT_EQ(split[1]["path"], path("bm/minutes-Part_ A_B-part2.pdf"));
    EXPECT_EQ(split[2]["path"], path("bm/minutes-Part_ A_B-part3.pdf"));
    // A part runs up to the page before the next bookmark: from 3 to 4, because the next one is on
    // 5.
    EXPECT_EQ(split[1]["last_page"], 4);
}

TEST_F(OrganizeToolsTest, TextAndImageEditing) {
    put("lines.pdf", text_pdf({{"first line", "second line"}}));
    const std::int64_t doc = open("lines.pdf");
    // A null paragraph counts as not given, so the line argument applies.
    json edited = ok("text_edit", {{"doc", doc}, {"paragraph", nullptr}, {"page", 1}, {"line", 2}, {"text", "x"}});
    EXPECT_EQ(edited["undo"], "Edit text");
    EXPECT_EQ(edited["line"]["text"], "x");
    EXPECT_EQ(failure("text_edit", {{"doc", doc}, {"page", 1}, {"line", 3}, {"text", "x"}}),
              "line 3 is out of range: page 1 has 2 lines");
    EXPECT_EQ(failure("text_edit", {{"doc", doc}, {"page", 1}, {"paragraph", 1}, {"font", "Helvetica"}}),
              "unknown font Helvetica (helvetica, times, courier)");
    EXPECT_EQ(failure("text_edit", {{"doc", doc}, {"page", 1}, {"paragraph", 1}, {"align", "centre"}}),
              "unknown align centre");
    ok("doc_save", {{"doc", doc}, {"path", "edited.pdf"}});
    if (testing::have_tool("pdftotext")) {
        const std::string text = run("pdftotext " + path("edited.pdf") + " -");
        EXPECT_NE(text.find("first line"), std::string::npos) << text;
        // The remaining line, "first line", has no x, so a match can only be the new text.
        EXPECT_NE(text.find("x"), std::string::npos) << text;
        EXPECT_EQ(text.find("second line"), std::string::npos) << text;
    }

    const auto [pdf, jpeg] = jpeg_pdf();
    put("picture.pdf", pdf);
    const std::int64_t pic = open("picture.pdf");
    // The path has no extension, so the one matching the image data is added. The out folder is
    // created on the way, and the pdfimages call below writes into it.
    json saved = ok("image_save", {{"doc", pic}, {"page", 1}, {"image", 1}, {"path", "out/picture"}});
    EXPECT_EQ(saved, (json{{"bytes", jpeg.size()}, {"format", "jpg"}, {"path", path("out/picture.jpg")}}));
    // Equal bytes show that the embedded JPEG is copied out and not encoded again.
    EXPECT_EQ(testing::read_file(path("out/picture.jpg")), jpeg);
    if (testing::have_tool("pdfimages")) {
        run(fmt::format("pdfimages -j {} {}", path("picture.pdf"), path("out/ref")));
        EXPECT_EQ(testing::read_file(path("out/ref-000.jpg")), jpeg);
    }
    // An extension given by the caller is kept, even one that does not match the format.
    EXPECT_EQ(ok("image_save", {{"doc", pic}, {"page", 1}, {"image", 1}, {"path", "out/p.bin"}})["path"],
              path("out/p.bin"));

    EXPECT_EQ(failure("image_edit", {{"doc", pic}, {"page", 1}, {"image", 1}, {"action", "move"}, {"rect", {10, 10, 110}}}),
              "move needs rect: 4 numbers");
    EXPECT_EQ(failure("image_edit", {{"doc", pic}, {"page", 1}, {"image", 1}, {"action", "spin"}}), "unknown action spin");
    // Entries that are not numbers are skipped: dropping "x" leaves the four numbers 10, 10, 110
    // and 60.
    json moved = ok("image_edit",
                    {{"doc", pic}, {"page", 1}, {"image", 1}, {"action", "move"}, {"rect", {10, 10, 110, "x", 60}}});
    EXPECT_EQ(moved["undo"], "Move image");
    // Pages count from 0 in the engine and from 1 in the tools.
    const auto placed = server.session.find(pic)->page_images(0);
    ASSERT_EQ(placed.size(), 1u);
    // Displayed (10, 10)-(110, 60) is PDF (10, 732)-(110, 782).
    EXPECT_NEAR(placed[0].rect[0], 10, 0.01);
    // Displayed y runs down from the top and PDF y up from the bottom, so on a 792-point page 792
    // - 60 = 732 and 792 - 10 = 782.
    EXPECT_NEAR(placed[0].rect[1], 732, 0.01);
    EXPECT_NEAR(placed[0].rect[2], 110, 0.01);
    EXPECT_NEAR(placed[0].rect[3], 782, 0.01);
    EXPECT_EQ(ok("image_edit", {{"doc", pic}, {"page", 1}, {"image", 1}, {"action", "rotate"}})["undo"], "Rotate image");

    // Document 99 is not open, yet the error is about the image: the file is read before the
    // document is looked up.
    EXPECT_EQ(failure("form_set_image", {{"doc", 99}, {"field", 5}, {"path", "missing.png"}}),
              "missing.png: No such file or directory (os error 2)");
}

TEST(OrganizeArguments, DisplayedPointsMatchTheQuadMapping) {
    // The box is 612 x 792 but starts at (10, 20), so a mapping that forgot the offset would fail.
    const std::array<float, 4> box{10, 20, 622, 812};
    for (const std::uint16_t rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const bool turned = rotation % 180 != 0;
        // Width and height are those of the displayed page, so they swap for quarter turns.
        const ViewBox view{box[0], box[1], box[2], box[3], turned ? 792.0f : 612.0f, turned ? 612.0f : 792.0f, rotation};
        // The quad holds four corners as x, y pairs. The first pair is the rectangle's (5, 7)
        // corner and the last its (300, 400) corner.
        const auto quad = render::view_rect_to_quad(box, view.width, view.height, rotation, render::Rect{5, 7, 300, 400});
        const auto a = displayed_to_pdf(view, 5, 7);
        const auto d = displayed_to_pdf(view, 300, 400);
        // Compared without tolerance, so both functions must agree to the last bit; a change to
        // the arithmetic in one may need the same change in the other.
        EXPECT_EQ(quad[0], a[0]);
        EXPECT_EQ(quad[1], a[1]);
        EXPECT_EQ(quad[6], d[0]);
        EXPECT_EQ(quad[7], d[1]);
    }
    // A quarter turn with the box at the origin only swaps the axes: displayed (30, 40) is PDF
    // (40, 30).
    const auto turned = displayed_to_pdf(ViewBox{0, 0, 612, 792, 792, 612, 90}, 30, 40);
    EXPECT_NEAR(turned[0], 40, 1e-3);
    EXPECT_NEAR(turned[1], 30, 1e-3);
}

TEST(OrganizeArguments, NamesColoursAndBoxes) {
    struct Colour {
        const char* text;
        bool ok;
    };
    // The leading # may be missing or repeated and letter case is ignored, but exactly six hex
    // digits or a known name are required.
    for (const Colour& c : {Colour{"e32222", true}, Colour{"##E32222", true}, Colour{"#FFF", false},
                            Colour{"Red", true}, Colour{"#e3222g", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_colour(c.text).has_value(), c.ok);
    }
    // The name red stands for E32222, not pure FF0000.
    EXPECT_EQ(parse_colour("##E32222").value(), parse_colour("red").value());

    EXPECT_EQ(box_kind("CropBox"), organize::BoxKind::CropBox);
    EXPECT_EQ(box_kind("cropbox"), organize::BoxKind::CropBox);
    // The Box ending may be left out, but "box" alone names no kind and gives nullopt.
    EXPECT_EQ(box_kind("ART"), organize::BoxKind::ArtBox);
    EXPECT_EQ(box_kind("box"), std::nullopt);
}

}  // namespace
}  // namespace qw::automation
