/*
 * Runs the batch, text recognition, action and JavaScript tools against a server rooted in a
 * scratch folder, using small PDFs built in memory. Calls go through the server's dispatcher by
 * way of `ok` and `fails`, or straight to the `a11y` functions where a tool's own wording or error
 * kind is at stake. The server's recognizer hook is replaced by a fake that notes the width of
 * each raster it gets, so no test needs real models for its text. Effects are checked in the
 * returned JSON, in the document's undo list, and in output files read back from disk through a
 * session of their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quirewell/test_support/automation/fixtures.hpp"
#include "../../sign/tests/signing_fixtures.hpp"
#include "batch/batch_tools.hpp"
#include "scripts/js_tools.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;
using test::pages_pdf;

// Used by the status test alone, and there only when both model files it looks for exist in this
// folder, so other machines still pass.
constexpr std::string_view kTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// One page 144 pt square holding `content`, with Helvetica as /F1 and image /Im1 when given.
std::string page_pdf(std::string_view content, std::string_view image = {}) {
    // Object numbers are fixed because the objects refer to each other by them: 4 is the content,
    // 5 the font, 6 the image. Without an image the page still names 6 0 R; PDF reads a reference
    // to an absent object as null, which does no harm while the content never draws /Im1.
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 4 0 R"
             " /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>");
    // /Length counts the content alone; the line break before endstream is not part of the stream.
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    if (!image.empty()) b.add(6, std::string(image));
    return b.build();
}

// A gray picture of `pixels` a side.
std::string gray_image(int pixels) {
    // One byte per pixel, as 8-bit gray rows need no padding: 150 a side gives 22,500 bytes. The
    // product is taken in int before the cast, so the side has to stay small.
    const std::string data(static_cast<std::size_t>(pixels * pixels), '\x80');
    return fmt::format("<< /Type /XObject /Subtype /Image /Width {0} /Height {0} /ColorSpace /DeviceGray"
                       " /BitsPerComponent 8 /Length {1} >>\nstream\n{2}\nendstream",
                       pixels, data.size(), data);
}

// The page has real text, so recognition with the default options skips it. The baseline starts at
// (10, 100), well inside the 144-point square.
const std::string kTextPage = "BT /F1 12 Tf 10 100 Td (Hello) Tj ET";
// 150 pixels drawn over one inch: a 150-ppi scan.
const std::string kScanPage = "q 72 0 0 72 0 0 cm /Im1 Do Q";

// Gives each test its own folder, server and fake recognizer. The three PDFs cover the cases
// recognition tells apart: a page with text, a scan, and two pages with neither.
class BatchTools : public ::testing::Test {
protected:
    void SetUp() override {
        // The server's root lies one level below the scratch folder. A test can thus put a file
        // outside the root, in `dir`, and TearDown still removes it.
        dir = test::scratch_folder("qw-batch");
        root = dir / "r";
        fs::create_directories(root);
        server.root = root;
        put("text.pdf", page_pdf(kTextPage));
        put("scan.pdf", page_pdf(kScanPage, gray_image(150)));
        put("blank.pdf", pages_pdf(2));
        // The fake reads `blank` when it is called, not when it is installed, so a test can switch
        // it to finding nothing halfway through.
        recognize_with([this](std::span<const std::uint8_t>, std::uint32_t width, std::uint32_t) {
            widths.push_back(width);
            std::vector<ocr::Line> lines;
            // A word is its text and then left, top, right and bottom in raster pixels. One line
            // of two words is what makes the word counts below multiples of two.
            if (!blank) lines.push_back({{"Hello", 10, 10, 60, 30}, {"World", 70, 10, 130, 30}});
            return std::expected<std::vector<ocr::Line>, ocr::Error>(std::move(lines));
        });
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the model folder set by the status test
        // has to be unset too or later tests would inherit it.
        fs::remove_all(dir);
        ::unsetenv("QUIREWELL_MODELS");
    }

    // The hook is a factory: the server calls it to load the models, and what it returns is then
    // called with each raster. Tests about missing models replace the factory itself instead.
    void recognize_with(engine::Recognize recognize) {
        server.session.hooks.recognizer = [recognize] { return recognize; };
    }
    // Parent folders are made on the way, so "c/x.pdf" works and also leaves a folder "c" behind
    // for tests that pass one as input.
    void put(const std::string& name, const std::string& data) {
        fs::create_directories((root / name).parent_path());
        testing::write_file((root / name).string(), data);
    }
    std::string slurp(const std::string& name) const { return testing::read_file((root / name).string()); }

    // Reduces a tool's output to its structured value, copied out because the pointer leads into
    // the local result. Output with no structured value becomes JSON null.
    Result<json> call(std::string_view tool, json args) {
        auto result = server.call_tool(tool, std::move(args));
        if (!result) return std::unexpected(result.error());
        const json* value = result->structured();
        return value ? *value : json();
    }
    // Uses EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
    // After a failure the test goes on with JSON null.
    json ok(std::string_view tool, json args) {
        auto result = call(tool, std::move(args));
        EXPECT_TRUE(result) << tool << ": " << (result ? "" : result.error().fmt());
        return result ? *result : json();
    }
    // The mirror of `ok`: returns the error text for comparison, or an empty string when the call
    // unexpectedly worked, so the caller's comparison with a message fails as well.
    std::string fails(std::string_view tool, json args) {
        auto result = call(tool, std::move(args));
        EXPECT_FALSE(result) << tool << " gave " << (result ? result->dump() : "");
        return result ? "" : result.error().fmt();
    }
    json open(const std::string& path) { return ok("doc_open", {{"path", path}}); }
    // Zero also stands for a document that isn't open or has no edit state yet, so a test can ask
    // before anything was edited.
    std::size_t undo_count(engine::DocId id) {
        const engine::OpenDocument* doc = server.session.find(id);
        return doc && doc->edit_state() ? doc->edit_state()->undo.size() : 0;
    }
    // The title of a written file, read back through the engine.
    std::string title_of(const std::string& name) {
        // A fresh session sees only the bytes on disk, so the title can't come from the server's
        // memory. Failures come back as text and show up in the comparison.
        engine::Session session;
        auto id = a11y::open_private(session, testing::shared(slurp(name)), name);
        if (!id) return "unreadable: " + id.error();
        return organize::info_string(session.find(*id)->edit_state()->document, "Title").value_or("(none)");
    }

    fs::path dir, root;
    Server server;
    // One entry per raster handed to the fake, in the order of the calls. Skipped pages leave
    // none, so the size tells how many pages were really read.
    std::vector<std::uint32_t> widths;
    bool blank = false;
};

// ---- names ----

TEST(BatchNames, OutputNamesAndCollisions) {
    // The name is the last part of the path, with a trailing slash ignored. Where no usable part
    // is left, as in "/", "" or "a/..", it falls back to document.pdf. A byte that is not UTF-8
    // becomes U+FFFD, written here as its three bytes EF BF BD.
    const std::vector<std::pair<std::string, std::string>> names{
        {"a/x.pdf", "x.pdf"}, {"x.pdf", "x.pdf"}, {"dir/", "dir"}, {"/", "document.pdf"},
        {"", "document.pdf"}, {"a/..", "document.pdf"}, {"a/\xff.pdf", "\xef\xbf\xbd.pdf"},
    };
    for (const auto& [path, name] : names) EXPECT_EQ(a11y::output_name(path), name) << path;

    // The number goes before the last extension and counts up until the name is free: "x.pdf" and
    // "x (2).pdf" are taken, so the next is "x (3).pdf". A leading dot starts no extension, hence
    // ".rtf (2)", while "a.b.pdf" keeps "a.b" as its stem.
    const std::vector<std::string> taken{"x.pdf", "x (2).pdf", "notes", ".rtf", "a.b.pdf"};
    const std::vector<std::pair<std::string, std::string>> unique{
        {"y.pdf", "y.pdf"}, {"x.pdf", "x (3).pdf"}, {"notes", "notes (2)"},
        {".rtf", ".rtf (2)"}, {"a.b.pdf", "a.b (2).pdf"},
    };
    for (const auto& [name, expected] : unique) EXPECT_EQ(a11y::unique_name(name, taken), expected) << name;
}

// ---- recognition ----

TEST(RecognitionOptions, ReadsClampsAndRefuses) {
    // An empty `error` means the options must be accepted. Otherwise only the error is compared,
    // and the other two values are fillers.
    struct Case {
        json args;
        float dpi;
        bool skip;
        std::string error;
    };
    // Resolution is held to 72 to 600: 1000 becomes 600 and 10 becomes 72, with 300 when none is
    // given. A null language counts as left out, but a number in quotes is not converted, and "EN"
    // is refused as codes are case-sensitive.
    const std::vector<Case> cases{
        {json::object(), 300, true, ""},
        {{{"dpi", 1000}, {"language", "en"}, {"skip_text_pages", false}}, 600, false, ""},
        {{{"dpi", 10}}, 72, true, ""},
        {{{"dpi", 150.5}, {"language", nullptr}}, 150.5f, true, ""},
        {{{"dpi", "300"}}, 0, true, "dpi must be a number"},
        {{{"language", "EN"}}, 0, true, "unsupported language \"EN\""},
        {{{"language", 1}}, 0, true, "language must be a string"},
        {{{"dpi", 200}, {"skip_text_pages", "no"}}, 0, true, "skip_text_pages must be true or false"},
    };
    for (const Case& c : cases) {
        auto options = a11y::recognition_options(c.args);
        if (!c.error.empty()) {
            ASSERT_FALSE(options) << c.args;
            // Comparing whole errors checks the kind, an invalid argument, along with the words.
            EXPECT_EQ(options.error(), ToolError::invalid(c.error));
            continue;
        }
        ASSERT_TRUE(options) << c.args << options.error().fmt();
        EXPECT_EQ(options->dpi, c.dpi) << c.args;
        EXPECT_EQ(options->skip_pages_with_text, c.skip) << c.args;
        EXPECT_EQ(options->language, "en");
    }
}

TEST_F(BatchTools, StatusListsTheSearchFoldersWithoutLoading) {
    // An existing but empty folder: it must be listed first among the search folders although it
    // holds no models.
    const fs::path empty = dir / "no-models";
    fs::create_directories(empty);
    ::setenv("QUIREWELL_MODELS", empty.c_str(), 1);
    const json status = a11y::ocr_status(server, {{"ignored", 1}}).value();
    // Only the type can be checked here, since one of the other search folders may hold models on
    // the machine running the test.
    EXPECT_TRUE(status["available"].is_boolean());
    EXPECT_EQ(status["languages"], json::parse(R"([{"code":"en","name":"English"}])"));
    ASSERT_GE(status["search_dirs"].size(), 2u);
    EXPECT_EQ(status["search_dirs"][0], empty.string());
    if (fs::exists(fs::path(kTessdata) / "eng.traineddata") && fs::exists(fs::path(kTessdata) / "osd.traineddata")) {
        ::setenv("QUIREWELL_MODELS", std::string(kTessdata).c_str(), 1);
        EXPECT_EQ(ok("ocr_status", json::object())["available"], true);
    }
}

TEST_F(BatchTools, RecognizesPagesInTheOrderGivenAsOneStep) {
    // Three pages of different kinds: text, nothing at all, and a scan. The kids are objects 10 to
    // 12 and the contents 20 and 22; both filled pages share the font and image resources.
    put("three.pdf", [] {
        testing::PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
        const std::string res = " /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>";
        b.add(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 20 0 R" + res);
        b.add(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] >>");
        b.add(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 22 0 R" + res);
        b.add(20, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", kTextPage.size(), kTextPage));
        b.add(22, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", kScanPage.size(), kScanPage));
        b.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        b.add(6, gray_image(150));
        return b.build();
    }());
    const auto doc = open("three.pdf")["doc"].get<engine::DocId>();
    // The pages are asked for as 3, 1, 2, and the answer must keep that order rather than sort
    // them. Page 1 is reported as skipped and adds nothing to the total of 4 words.
    const json out = ok("ocr_recognize", {{"doc", doc}, {"pages", {3, 1, 2}}, {"dpi", 300}});
    EXPECT_EQ(out, json::parse(R"({"pages":[{"page":3,"text":"Hello World","words":2},
        {"page":1,"skipped":"the page already contains text"},{"page":2,"text":"Hello World","words":2}],"words":4})"));
    // The scan is read at its own 150 ppi, the vector page at the 300 dpi asked for.
    ASSERT_EQ(widths.size(), 2u);
    // The page is 144 points, or 2 inches, wide: 2 x 150 gives 300 pixels for the scan and 2 x 300
    // gives 600 for the empty page. The scan comes first because page 3 was asked for first.
    EXPECT_NEAR(widths[0], 300, 1);
    EXPECT_NEAR(widths[1], 600, 1);
    // Two pages received text, yet a single undo takes both back.
    ASSERT_EQ(undo_count(doc), 1u);
    EXPECT_EQ(server.session.find(doc)->edit_state()->undo[0].label, "Recognize text");

    // Without the skip the text page is read too; blank pages add no step.
    blank = true;
    const json again = ok("ocr_recognize", {{"doc", doc}, {"pages", {1}}, {"skip_text_pages", false}});
    EXPECT_EQ(again, json::parse(R"({"pages":[{"page":1,"text":"","words":0}],"words":0})"));
    EXPECT_EQ(undo_count(doc), 1u);
}

TEST_F(BatchTools, CappedPagesLineUpThroughTheRasterWidth) {
    testing::PdfBuilder b = testing::PdfBuilder::minimal();
    // Takes the place of the minimal file's page object, giving a page 4000 points wide. At 300
    // dpi that would be 4000 / 72 x 300, about 16,667 pixels, roughly twice the cap.
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4000 100] >>");
    put("wide.pdf", b.build());
    const auto doc = open("wide.pdf")["doc"].get<engine::DocId>();
    recognize_with([this](std::span<const std::uint8_t>, std::uint32_t width, std::uint32_t height) {
        widths.push_back(width);
        // One word over the left half of whatever raster came.
        std::vector<ocr::Line> lines{{{"Wide", 0, 0, width / 2.0f, float(height)}}};
        return std::expected<std::vector<ocr::Line>, ocr::Error>(std::move(lines));
    });
    // With no `pages` given the whole document is read, here its one page.
    EXPECT_EQ(ok("ocr_recognize", {{"doc", doc}})["words"], 1);
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_LE(widths[0], 8192u) << "4000 pt at 300 dpi is capped";
    // Page numbers inside the engine start at 0, while the tools count from 1.
    const auto lines = server.session.find(doc)->page_lines(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Wide");
    EXPECT_NEAR(lines[0].bbox[0], 0, 20);
    // Pixels have to be scaled by page width over raster width. With a raster of 8192 the word
    // ends at pixel 4096 and so at point 2000; scaling by 72 / 300 instead would put it near 983.
    EXPECT_NEAR(lines[0].bbox[2], 2000, 200) << "half the page, not half of an uncapped raster";
}

TEST_F(BatchTools, RecognizeArgumentsAreCheckedBeforeAnything) {
    // The first document of a fresh server gets id 1, which the cases below rely on; id 7 is one
    // that was never opened.
    open("blank.pdf");
    const std::vector<std::pair<json, std::string>> cases{
        {{{"doc", 1}, {"dpi", "300"}}, "dpi must be a number"},
        {{{"doc", 1}, {"pages", "1"}}, "pages must be an array of integers"},
        {{{"doc", 1}, {"pages", {3}}}, "page 3 is out of range: the document has 2 pages"},
        {{{"doc", 7}}, "no open document with id 7 (see doc_list)"},
    };
    for (const auto& [args, text] : cases) EXPECT_EQ(a11y::ocr_recognize(server, args).error().fmt(), text) << args;
    // Neither the fake ran nor an undo step appeared, so each refusal came before any page was
    // touched.
    EXPECT_TRUE(widths.empty());
    EXPECT_EQ(undo_count(1), 0u);
}

// Inputs refused before a byte is read (missing, or past the size limit) load no models.
TEST_F(BatchTools, RefusedInputsLoadNoModels) {
    int loads = 0;
    // Counts the attempts to load and fails each one, which makes it visible both when loading
    // happens and that its error is passed on unchanged.
    server.session.hooks.recognizer = [&loads] {
        ++loads;
        return std::expected<engine::Recognize, std::string>(std::unexpected(std::string("no models here")));
    };
    put("huge.pdf", "%PDF-1.7\n");
    // 2500 << 20 is 2,621,440,000 bytes. Growing the file leaves a hole on most file systems, so
    // the test needs neither the disk space nor the time to write it.
    fs::resize_file(root / "huge.pdf", std::uintmax_t{2500} << 20);  // sparse
    const json out = ok("ocr_recognize_files", {{"paths", {"absent.pdf", "huge.pdf"}}, {"folder", "out"}});
    ASSERT_EQ(out["files"].size(), 2u);
    EXPECT_NE(out["files"][0]["error"].get<std::string>().find("No such file"), std::string::npos) << out;
    EXPECT_TRUE(out["files"][1]["error"].get<std::string>().starts_with("the file is too large to open: ")) << out;
    EXPECT_EQ(loads, 0);
    // The absent file comes first and still loads nothing; scan.pdf then causes the one load. Its
    // failure ends the whole call instead of being noted against a single file.
    EXPECT_EQ(fails("ocr_recognize_files", {{"paths", {"absent.pdf", "scan.pdf"}}, {"folder", "out"}}), "no models here");
    EXPECT_EQ(loads, 1);
}

TEST_F(BatchTools, MissingModelsFailTheRecognizers) {
    const std::string missing = ocr::to_string(ocr::Error::models_missing());
    ASSERT_TRUE(missing.starts_with("the text recognition models are not installed"));
    // The same message comes back through three tools. The two recognition tools return it as
    // their own error, while an action puts the label of its step in front and records it per
    // file.
    server.session.hooks.recognizer = [missing] { return std::expected<engine::Recognize, std::string>(std::unexpected(missing)); };
    open("scan.pdf");
    EXPECT_EQ(fails("ocr_recognize", {{"doc", 1}}), missing);
    EXPECT_EQ(undo_count(1), 0u);
    EXPECT_EQ(fails("ocr_recognize_files", {{"paths", {"scan.pdf"}}, {"folder", "out"}}), missing);
    EXPECT_TRUE(fs::is_directory(root / "out")) << "the folder is made before the models are loaded";
    EXPECT_FALSE(fs::exists(root / "out" / "scan.pdf"));
    // The action step fails its file and the batch goes on.
    const json out = ok("action_run", {{"action", "Optimize Scanned Documents"}, {"paths", {"scan.pdf", "text.pdf"}},
                                       {"folder", "out"}});
    EXPECT_EQ(out["files"][0]["error"], "Recognize text: " + missing);
    EXPECT_EQ(out["files"][1]["error"], "Recognize text: " + missing);
}

TEST_F(BatchTools, RecognizesFilesIntoAFolder) {
    const json out = ok("ocr_recognize_files",
                        {{"paths", {"text.pdf", "missing.pdf", "scan.pdf", "blank.pdf"}}, {"folder", "out"}});
    const auto& files = out["files"];
    // Results stand in the order of the inputs, and a missing file takes its place in the list
    // instead of stopping the rest.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], (json{{"output", (root / "out" / "text.pdf").string()}, {"path", "text.pdf"},
                              {"skipped_pages", {1}}, {"words", 0}}));
    // With its only page skipped there is nothing to save, so the output is the input byte for
    // byte.
    EXPECT_EQ(slurp("out/text.pdf"), slurp("text.pdf"));
    // A failed file carries its path and error and nothing else, so no `output` key suggests a
    // file that was never written.
    EXPECT_EQ(files[1].size(), 2u);
    EXPECT_EQ(files[1]["path"], "missing.pdf");
    EXPECT_TRUE(files[1]["error"].get<std::string>().starts_with("missing.pdf: ")) << files[1];
    EXPECT_EQ(files[2]["words"], 2);
    EXPECT_EQ(files[2]["skipped_pages"], json::array());
    const std::string scan = slurp("scan.pdf");
    EXPECT_EQ(slurp("out/scan.pdf").substr(0, scan.size()), scan) << "saved as an update of the input";
    // blank.pdf has two pages and the fake finds two words on each.
    EXPECT_EQ(files[3]["words"], 4);
}

// ---- batch procedure ----

TEST_F(BatchTools, BatchFailuresBeforeTheLoopAndPerFile) {
    put("c/x.pdf", pages_pdf(3));
    put("d/x.pdf", pages_pdf(1));
    put("bad.pdf", "not a pdf");
    // A valid PDF placed outside the root, so that its refusal can only come from the path check
    // and not from reading the file.
    testing::write_file((dir / "escape.pdf").string(), pages_pdf(1));
    // An empty list of steps is allowed and named "Custom". Each file is then just opened and
    // written, which isolates the failures of the batch itself from those of steps.
    const json out = ok("action_run", {{"steps", json::array()},
                                       {"paths", {"c/x.pdf", "bad.pdf", "d/x.pdf", "../escape.pdf", "c"}},
                                       {"folder", "out"}});
    const auto& files = out["files"];
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(out["action"], "Custom");
    EXPECT_EQ(files[0]["output"], (root / "out" / "x.pdf").string());
    EXPECT_EQ(files[0]["log"], json::array());
    EXPECT_TRUE(files[1]["error"].get<std::string>().starts_with("the file is not a readable PDF: ")) << files[1];
    // Both inputs are called x.pdf, and the second must not overwrite the first. Their page
    // counts, 3 and 1, are checked below to show which input went to which output.
    EXPECT_EQ(files[2]["output"], (root / "out" / "x (2).pdf").string());
    EXPECT_TRUE(files[3]["error"].get<std::string>().find("outside the allowed directory") != std::string::npos)
        << files[3];
    EXPECT_EQ(files[4], (json{{"error", "Is a directory (os error 21)"}, {"path", "c"}}));
    auto pages = [&](const std::string& name) {
        engine::Session session;
        auto id = a11y::open_private(session, testing::shared(slurp(name)), name);
        return id ? session.find(*id)->pages().size() : 0;
    };
    EXPECT_EQ(pages("out/x.pdf"), 3u);
    EXPECT_EQ(pages("out/x (2).pdf"), 1u);

    // A folder that can't be made fails before "paths" is read.
    auto direct = [&](json args) { return a11y::action_run(server, args).error().fmt(); };
    // text.pdf is a file, so no folder can be made beneath it and the system's error comes
    // through.
    EXPECT_EQ(direct({{"steps", json::array()}, {"folder", "text.pdf/sub"}}), "Not a directory (os error 20)");
    EXPECT_EQ(direct({{"steps", json::array()}, {"folder", "out"}}), "missing argument paths");
}

// ---- actions ----

TEST_F(BatchTools, ActionListGivesPresetsAndStepsInOrder) {
    const json list = a11y::action_list(server, {{"ignored", true}}).value();
    // These counts and the positions below fix the order of the published list, so a new preset or
    // step has to be reflected here.
    ASSERT_EQ(list["actions"].size(), 5u);
    ASSERT_EQ(list["steps"].size(), 12u);
    EXPECT_EQ(list["steps"][7], (json{{"label", "Add header"}, {"step", "add_header"}, {"takes_arg", true}}));
    EXPECT_EQ(list["steps"][8]["step"], "add_footer");
    EXPECT_EQ(list["steps"][3], (json{{"label", "Sanitize document"}, {"step", "sanitize"}, {"takes_arg", false}}));
    // The footer's placeholders are listed unexpanded. A step that takes no argument shows a null
    // `arg`, as the sanitize preset does.
    EXPECT_EQ(list["actions"][2]["steps"], json::parse(R"([{"arg":"Page <<1>> of <<n>>","step":"add_footer"}])"));
    EXPECT_EQ(list["actions"][4]["steps"], json::parse(R"([{"arg":null,"step":"sanitize"}])"));
}

TEST_F(BatchTools, ActionArgumentsAreCheckedBeforeTheFolderIsMade) {
    // Steps of the wrong type count as not given, and step names are case-sensitive. In the last
    // case the first step is known and the second has no name: the whole list is checked before
    // anything runs.
    const std::vector<std::pair<json, std::string>> cases{
        {{{"action", 1}}, "action must be a string"},
        {{{"action", "Nope"}}, "no built-in action \"Nope\""},
        {json::object(), "give action or steps"},
        {{{"steps", "set_title"}}, "give action or steps"},
        {{{"steps", {{{"step", "Set_Title"}, {"arg", "T"}}}}}, "unknown step Set_Title"},
        {{{"steps", {{{"step", "set_title"}}, {{"arg", "T"}}}}}, "unknown step "},
    };
    // Bound by value because the folder and paths are added to each case's arguments.
    for (auto [args, text] : cases) {
        args["paths"] = {"text.pdf"};
        args["folder"] = "out";
        auto result = a11y::action_run(server, args);
        ASSERT_FALSE(result) << args;
        EXPECT_EQ(result.error(), ToolError::invalid(text)) << args;
    }
    EXPECT_FALSE(fs::exists(root / "out"));
}

TEST_F(BatchTools, ActionsRunStepsAndLogThem) {
    // A preset is found whatever the case of its name, and the answer gives the name as it is
    // listed.
    const json preset = ok("action_run", {{"action", "sanitize documents"}, {"paths", {"text.pdf"}}, {"folder", "s"}});
    EXPECT_EQ(preset["action"], "Sanitize Documents");
    EXPECT_EQ(preset["files"][0]["log"], json::array({"Sanitize document"}));

    // The delimiter J is needed because the script's text contains a closing parenthesis followed
    // by a quote, which would end a plain raw string.
    const json steps = json::parse(R"J([{"step":"reduce_file_size","arg":"ignored"},
        {"step":"run_javascript","arg":"throw new Error('boom')"},{"step":"set_title","arg":"T"}])J");
    // A null `action` counts as left out, so `steps` decides. The script in the middle throws,
    // which is only logged, and the title step after it still runs.
    const json custom = ok("action_run", {{"action", nullptr}, {"steps", steps}, {"paths", {"text.pdf"}}, {"folder", "c"}});
    const json log = custom["files"][0]["log"];
    ASSERT_EQ(log.size(), 3u) << custom;
    EXPECT_TRUE(log[0].get<std::string>().starts_with("Reduce file size: ")) << log;
    EXPECT_TRUE(log[1].get<std::string>().starts_with("Run a JavaScript: ")) << log;
    EXPECT_NE(log[1].get<std::string>().find("boom"), std::string::npos) << log;
    EXPECT_EQ(log[2], "Set document title");
    EXPECT_EQ(title_of("c/text.pdf"), "T");
}

TEST_F(BatchTools, SignedInputsAreUpdatedIncrementally) {
    const auto signed_bytes = sign::test::sign_bytes(sign::test::to_vector(sign::test::two_pages()),
                                                     sign::test::request());
    const std::string original(signed_bytes.begin(), signed_bytes.end());
    put("signed.pdf", original);
    const json out = ok("action_run", {{"steps", {{{"step", "set_title"}, {"arg", "T"}}}},
                                       {"paths", {"signed.pdf"}}, {"folder", "out"}});
    EXPECT_EQ(out["files"][0]["log"], json::array({"Set document title"}));
    // The signature covers bytes of the original file, so the change has to be appended after
    // them. Rewriting the file would break the signature even if the page looked the same.
    EXPECT_EQ(slurp("out/signed.pdf").substr(0, original.size()), original);
    EXPECT_EQ(title_of("out/signed.pdf"), "T");
    if (testing::have_tool("pdfsig")) {
        // Error output is merged in so that a failing run shows its reason in the report.
        const std::string report = testing::command_output("pdfsig " + (root / "out" / "signed.pdf").string() + " 2>&1");
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    }
}

TEST_F(BatchTools, PrivateSessionsKeepTheServersJavaScriptSwitch) {
    // The switch is set on the server, but an action opens its files in sessions of their own; the
    // setting has to be carried over to those.
    ok("js_enabled", {{"enabled", false}});
    const json out = ok("action_run", {{"steps", {{{"step", "run_javascript"}, {"arg", "1"}}}},
                                       {"paths", {"text.pdf", "blank.pdf"}}, {"folder", "out"}});
    const json expected = {{"error", "Run a JavaScript: JavaScript is turned off (Preferences \u25B8 JavaScript)"},
                           {"path", "text.pdf"}};
    // A script that can't run at all fails its file, unlike one that runs and throws, which is
    // only logged.
    EXPECT_EQ(out["files"][0], expected);
    EXPECT_EQ(out["files"][1]["error"], expected["error"]) << "the batch goes on";
    EXPECT_FALSE(fs::exists(root / "out" / "text.pdf"));

    ok("js_enabled", {{"enabled", true}});
    const json on = ok("action_run", {{"steps", {{{"step", "run_javascript"}, {"arg", "1"}}}},
                                      {"paths", {"text.pdf"}}, {"folder", "out"}});
    EXPECT_EQ(on["files"][0]["log"], json::array({"Run a JavaScript"}));
}

TEST_F(BatchTools, RefusedCleaningFailsTheFileAndWritesNothing) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string locked = (root / "locked.pdf").string();
    // --modify=none withholds the permission to change the file. It can still be opened, so the
    // refusal comes from the steps and not from reading it.
    ASSERT_EQ(std::system(fmt::format("qpdf --encrypt '' owner 256 --modify=none -- {} {} >/dev/null 2>&1",
                                      (root / "text.pdf").string(), locked)
                              .c_str()),
              0);
    // The two cleaning steps must fail the file. An output written after a refused cleaning would
    // look cleaned while still holding what was to be removed.
    for (const char* step : {"sanitize", "remove_hidden_information"}) {
        const json out = ok("action_run", {{"steps", {{{"step", step}}}}, {"paths", {"locked.pdf"}}, {"folder", "out"}});
        const json& file = out["files"][0];
        ASSERT_TRUE(file.contains("error")) << file;
        EXPECT_TRUE(file["error"].get<std::string>().starts_with(step == std::string("sanitize") ? "Sanitize document: "
                                                                                                : "Remove hidden information: "))
            << file;
        EXPECT_FALSE(fs::exists(root / "out" / "locked.pdf"));
    }
    // Other refused edits are logged and the file is still written.
    const json titled = ok("action_run", {{"steps", {{{"step", "set_title"}, {"arg", "T"}}}},
                                          {"paths", {"locked.pdf"}}, {"folder", "out"}});
    // The same locked file with an ordinary step: the refusal ends up in the log after the step's
    // label, and the output is written all the same.
    EXPECT_TRUE(titled["files"][0]["log"][0].get<std::string>().starts_with("Set document title: ")) << titled;
    EXPECT_TRUE(fs::exists(root / "out" / "locked.pdf"));
}

// ---- JavaScript ----

TEST_F(BatchTools, JavaScriptSwitchAndRuns) {
    const auto doc = open("text.pdf")["doc"].get<engine::DocId>();
    // Without an argument the tool only reports the switch, which starts out on.
    EXPECT_EQ(ok("js_enabled", json::object()), (json{{"enabled", true}}));
    EXPECT_EQ(a11y::js_enabled(server, {{"enabled", "no"}}).error(), ToolError::invalid("enabled must be true or false"));

    const json printed = ok("js_run", {{"doc", doc}, {"script", "this.print(); app.alert('hi'); console.println('c');"}});
    // The script's print is handed back as a request for the caller to carry out, and alerts and
    // console lines are collected in lists of their own. None of it is an edit, so no undo step
    // appears.
    EXPECT_EQ(printed["requests"], json::parse(R"([{"print":true}])"));
    EXPECT_EQ(printed["alerts"], json::array({"hi"}));
    EXPECT_EQ(printed["console"], json::array({"c"}));
    EXPECT_EQ(printed["error"], nullptr);
    EXPECT_EQ(undo_count(doc), 0u);

    // An exception in the script is part of a successful answer, in `error`; the call itself fails
    // only when the script couldn't be run. A field name that matches nothing is no reason to
    // refuse either.
    const json thrown = ok("js_run", {{"doc", doc}, {"script", "throw new Error('x');"}, {"field", "nobody"}});
    EXPECT_TRUE(thrown["error"].is_string()) << thrown;

    const std::vector<std::pair<json, std::string>> cases{
        {{{"doc", doc}}, "js_run: missing argument script"},

        {{{"doc", 9}, {"script", "1"}}, "no open document with id 9 (see doc_list)"},
    };
    for (const auto& [args, text] : cases) EXPECT_EQ(fails("js_run", args), text) << args;
    EXPECT_EQ(a11y::js_run(server, {{"doc", doc}, {"script", "1"}, {"field", 2}}).error(),
              ToolError::invalid("field must be a string"));

    EXPECT_EQ(ok("js_enabled", {{"enabled", false}}), (json{{"enabled", false}}));
    // Null reads the switch without changing it. Asking right after turning it off shows this,
    // since falling back to the default would answer true.
    EXPECT_EQ(ok("js_enabled", {{"enabled", nullptr}}), (json{{"enabled", false}}));
    EXPECT_EQ(fails("js_run", {{"doc", doc}, {"script", "1"}}), "JavaScript is turned off (Preferences \u25B8 JavaScript)");
}

TEST_F(BatchTools, DocumentScriptsAreSetListedAndDeleted) {
    const auto doc = open("text.pdf")["doc"].get<engine::DocId>();
    // Document 9 isn't open, yet the error is about the name: argument types are checked before
    // the document is looked up.
    EXPECT_EQ(a11y::js_set_document_script(server, {{"doc", 9}, {"name", 1}}).error(),
              ToolError::invalid("name must be a string"));
    EXPECT_EQ(a11y::js_set_document_script(server, {{"doc", doc}, {"name", "a"}, {"script", 1}}).error(),
              ToolError::invalid("script must be a string"));
    // Leaving out `script` means delete, and deleting a name that isn't there succeeds with the
    // list as it is.
    EXPECT_EQ(ok("js_set_document_script", {{"doc", doc}, {"name", "none"}}), (json{{"scripts", json::array()}}));

    const json set = ok("js_set_document_script", {{"doc", doc}, {"name", "init"}, {"script", "var x = 1;"}});
    EXPECT_EQ(set, json::parse(R"({"scripts":[{"name":"init","script":"var x = 1;"}]})"));
    EXPECT_EQ(ok("js_document_scripts", {{"doc", doc}}), set);
    EXPECT_EQ(server.session.find(doc)->edit_state()->undo.back().label, "Edit document JavaScript");
    // The document's own script has run before this one, so x is 1 and the sum is 2. The result
    // comes back as text.
    EXPECT_EQ(ok("js_run", {{"doc", doc}, {"script", "x + 1"}})["result"], "2");

    // The same call that set the script, without its text, removes it; the undo label tells the
    // two apart.
    EXPECT_EQ(ok("js_set_document_script", {{"doc", doc}, {"name", "init"}}), (json{{"scripts", json::array()}}));
    EXPECT_EQ(server.session.find(doc)->edit_state()->undo.back().label, "Delete document JavaScript");
}

}  // namespace
}  // namespace qw::automation
