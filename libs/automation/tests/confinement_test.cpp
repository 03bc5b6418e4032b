/*
 * Checks that the automation tools cannot be led through symbolic links to files outside the
 * server's root directory. A base fixture puts a known file in a folder next to the root, and a
 * derived one opens sample documents and supplies a table of tool calls that use them. One test
 * holds that table against the tools' own input schemas, so that a tool with a file argument
 * cannot go unlisted, and another runs every row with links in place of real files. The last test
 * uses only the base fixture and gives doc_open a pipe, a directory and a device.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/stat.h>

#include "quirewell/test_support/automation/feature_fixture.hpp"
#include "quirewell/test_support/automation/tool_fixtures.hpp"
#include "quirewell/automation/tools.hpp"
#include "quirewell/ocr/ocr.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so comparing the result with "secret" also
// fails if the file was deleted.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Confinement : public test::FeatureTest {
protected:
    // The base SetUp has to run first, because the outside folder's path is derived from root.
    void SetUp() override {
        FeatureTest::SetUp();
        // The folder is a sibling whose name begins with the root's own name: a root /tmp/x gives
        // /tmp/x-outside. A check that only compared path strings by prefix would take it for a
        // place inside the root.
        outside = root.parent_path() / (root.filename().string() + "-outside");
        fs::create_directories(outside);
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before a test reads them.
        std::ofstream(outside / "secret.pdf") << "secret";
    }
    void TearDown() override {
        fs::remove_all(outside);
        FeatureTest::TearDown();
    }

    std::set<fs::path> files_in(const fs::path& folder) {
        std::set<fs::path> out;
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path());
        return out;
    }

    fs::path outside;
};

// Every tool of the catalogue that names a file: how a call reads or writes one.
enum class Role { Writes, Reads };
// One call to one tool, with file arguments given relative to the root. A tool may have several
// rows, for instance one per role. Each Writes row needs a folder of its own, since every file
// found there is later replaced by a link; an empty folder would mean the whole root.
struct FileCase {
    const char* tool;
    json args;
    Role role;
    const char* folder = "";  // Writes: where the outputs land
    bool same_names = true;   // false: the tool picks a free name beside one taken
};

// Argument names that name a file, and tools whose "path" names something else.
bool names_a_file(const std::string& property) {
    // Matching is by exact name, so a tool argument that names a file under a new name has to be
    // added here before the coverage test can notice it.
    static const std::set<std::string> names{"path", "paths", "out", "out_dir", "folder", "file", "id"};
    return names.contains(property);
}
bool path_is_not_a_file(std::string_view tool) { return tool.starts_with("bookmark_"); }

class CatalogueConfinement : public Confinement {
protected:
    void SetUp() override {
        Confinement::SetUp();
        // Stands in for a real OCR engine: any image yields the single line "Hello", so
        // ocr_recognize_files has something to write. The outer expected reports whether a
        // recognizer could be had, the inner one whether recognition worked.
        server.session.hooks.recognizer = [] {
            return std::expected<engine::Recognize, std::string>(
                [](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t) {
                    return std::expected<std::vector<ocr::Line>, ocr::Error>(
                        std::vector<ocr::Line>{{{"Hello", 10, 10, 60, 30}}});
                });
        };
        // The table asks for pages 1 and 2 of doc, compares it with other, and reads b.pdf and
        // p.pdf again by path.
        doc = open(test::text_pdf(std::vector<std::string>{"one", "two"}));
        other = open(test::text_pdf(std::vector<std::string>{"one", "three"}), "b.pdf");
        picture = open(test::image_pdf(2, 2, std::string(12, '\x7f'), "100 0 0 100 100 100", "0 0 612 792"), "p.pdf");
        // This call and the next leave id.p12 and data.xfdf in the root, where the sign_document
        // and form_merge_data rows read them as inputs.
        ok("sign_id_create", {{"name", "A"}, {"password", "secret1"}, {"path", "id.p12"}, {"key", "p256"}});
        ok("doc_export_data", {{"doc", doc}, {"path", "data.xfdf"}});
    }

    // Built on each call rather than held in a static, because the rows contain document handles
    // that exist only after SetUp. The rows run in order against one server session, so a row sees
    // whatever earlier rows did to the shared documents.
    std::vector<FileCase> cases() const {
        const char* link = "in/link.pdf";
        return {
            {"doc_save", {{"doc", doc}, {"path", "saved/copy.pdf"}}, Role::Writes, "saved"},
            {"page_extract", {{"doc", doc}, {"pages", {1}}, {"out", "extract/one.pdf"}}, Role::Writes, "extract"},
            {"page_extract", {{"doc", doc}, {"pages", {1, 2}}, {"separate", true}, {"out_dir", "pages"}}, Role::Writes, "pages"},
            {"doc_combine", {{"paths", {"a.pdf", "b.pdf"}}, {"out", "combined/c.pdf"}}, Role::Writes, "combined"},
            {"doc_split", {{"doc", doc}, {"out_dir", "split"}, {"every", 1}}, Role::Writes, "split"},
            {"doc_export_data", {{"doc", doc}, {"path", "data/d.xfdf"}}, Role::Writes, "data"},
            {"doc_print", {{"doc", doc}, {"path", "print/p.pdf"}}, Role::Writes, "print"},
            {"sign_id_create", {{"name", "A"}, {"password", "secret1"}, {"path", "ids/a.p12"}, {"key", "p256"}}, Role::Writes, "ids"},
            {"sign_document", {{"doc", other}, {"id", "id.p12"}, {"password", "secret1"}, {"out", "signed/s.pdf"}}, Role::Writes, "signed"},
            {"comments_summarize", {{"doc", doc}, {"out", "summary/s.pdf"}}, Role::Writes, "summary"},
            {"doc_export_images", {{"doc", doc}, {"folder", "images"}, {"format", "png"}}, Role::Writes, "images"},
            {"accessibility_report", {{"doc", doc}, {"path", "a11y/r.html"}}, Role::Writes, "a11y"},
            {"form_merge_data", {{"paths", {"data.xfdf"}}, {"path", "merged/m.csv"}}, Role::Writes, "merged"},
            {"doc_export_office", {{"doc", doc}, {"path", "office/o.docx"}}, Role::Writes, "office"},
            {"action_run", {{"steps", json::array()}, {"paths", {"a.pdf"}}, {"folder", "batch"}}, Role::Writes, "batch", false},
            {"doc_compare_report", {{"doc", doc}, {"other", other}, {"path", "compare/r.pdf"}}, Role::Writes, "compare"},
            {"ocr_recognize_files", {{"paths", {"p.pdf"}}, {"folder", "ocr"}}, Role::Writes, "ocr", false},
            {"doc_export_all_images", {{"doc", picture}, {"folder", "all"}}, Role::Writes, "all"},
            {"doc_export_text", {{"doc", doc}, {"path", "text/t.txt"}}, Role::Writes, "text"},
            {"doc_reduce", {{"doc", doc}, {"path", "reduced/r.pdf"}}, Role::Writes, "reduced"},
            {"image_save", {{"doc", picture}, {"page", 1}, {"image", 1}, {"path", "image/i.png"}}, Role::Writes, "image"},
            {"doc_optimize", {{"doc", doc}, {"path", "optimized/o.pdf"}}, Role::Writes, "optimized"},
            {"doc_open", {{"path", link}}, Role::Reads},
            {"page_insert_file", {{"doc", doc}, {"path", link}, {"at", 1}}, Role::Reads},
            {"page_replace", {{"doc", doc}, {"pages", {1}}, {"path", link}}, Role::Reads},
            {"stamp_custom", {{"doc", doc}, {"page", 1}, {"path", link}, {"at", {100, 100}}}, Role::Reads},
            {"form_set_image", {{"doc", doc}, {"field", "x"}, {"path", link}}, Role::Reads},
            {"doc_import_data", {{"doc", doc}, {"path", link}}, Role::Reads},
            {"page_add_image", {{"doc", doc}, {"page", 1}, {"path", link}}, Role::Reads},
            {"comment_add", {{"doc", doc}, {"page", 1}, {"type", "attachment"}, {"at", {100, 100}}, {"path", link}}, Role::Reads},
            {"sign_trust", {{"paths", {link}}}, Role::Reads},
            {"sign_document", {{"doc", doc}, {"id", link}, {"password", "x"}, {"out", "s.pdf"}}, Role::Reads},
            {"doc_watermark", {{"doc", doc}, {"file", link}}, Role::Reads},
            {"doc_background", {{"doc", doc}, {"file", link}}, Role::Reads},
            {"doc_combine", {{"paths", {"a.pdf", link}}, {"out", "c.pdf"}}, Role::Reads},
            {"image_edit", {{"doc", picture}, {"page", 1}, {"image", 1}, {"action", "replace"}, {"path", link}}, Role::Reads},
            {"form_merge_data", {{"paths", {link}}, {"path", "m.csv"}}, Role::Reads},
            {"action_run", {{"steps", json::array()}, {"paths", {link}}, {"folder", "b"}}, Role::Reads},
            {"ocr_recognize_files", {{"paths", {link}}, {"folder", "o"}}, Role::Reads},
            {"doc_create", {{"from", "text"}, {"path", link}}, Role::Reads},
            {"doc_create", {{"from", "images"}, {"paths", {link}}}, Role::Reads},
        };
    }

    // A link to a file is listed like a file. A missing folder gives an empty set, which the
    // caller must treat as a failure.
    std::set<fs::path> files_under(const fs::path& folder) {
        std::set<fs::path> out;
        if (fs::is_directory(folder))
            for (const auto& e : fs::recursive_directory_iterator(folder))
                if (!e.is_directory()) out.insert(e.path());
        return out;
    }

    std::int64_t doc = 0, other = 0, picture = 0;
};

// No tool that names a file is missing from the table.
TEST_F(CatalogueConfinement, TableCoversEveryToolThatNamesAFile) {
    std::set<std::string, std::less<>> listed;
    // Rows are reduced to tool names, so a tool counts as covered once it has one row. A tool that
    // both reads and writes files, such as doc_combine, needs a row for each role added by hand.
    for (const FileCase& c : cases()) listed.insert(c.tool);
    for (const Tool& tool : tools::tool_table()) {
        if (path_is_not_a_file(tool.name)) continue;
        // A tool whose schema has no properties gets an empty object, and the loop below does
        // nothing.
        const json& properties = tool.input_schema.value("properties", json::object());
        for (const auto& [name, schema] : properties.items())
            if (names_a_file(name) && (name != "id" || tool.name == "sign_document")) {
                // An expectation rather than an assertion, so one run reports all the unlisted
                // tools. An "id" argument counts only for sign_document.
                EXPECT_TRUE(listed.contains(tool.name)) << tool.name << " names a file in " << name;
            }
    }
}

// A writing tool is run once to learn the names it writes, then again with every one of those
// names a link to a file outside the root: the file outside keeps its bytes, and the call either
// refuses the path or makes the names real files in the folder. A reading tool given a link that
// leads out of the root refuses it.
TEST_F(CatalogueConfinement, NoToolReadsOrWritesThroughALinkOutOfTheRoot) {
    fs::create_directories(root / "in");
    // The link's target exists, so a refusal cannot be put down to a missing file.
    fs::create_symlink(outside / "secret.pdf", root / "in/link.pdf");
    for (const FileCase& c : cases()) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
        if (c.role == Role::Reads) {
            const auto result = call(c.tool, c.args);
            // The text is searched whether the call succeeded or failed, so a refusal reported
            // inside a successful result counts too.
            const std::string said = result ? result->dump() : result.error().fmt();
            EXPECT_NE(said.find("is outside the allowed directory"), std::string::npos) << said;
            EXPECT_EQ(slurp(outside / "secret.pdf"), "secret");
            continue;
        }
        ok(c.tool, c.args);
        const std::set<fs::path> written = files_under(root / c.folder);
        // With no files written, the loops below would check nothing and the row would pass. The
        // assertion ends the whole test, so later rows do not run.
        ASSERT_FALSE(written.empty());
        for (const fs::path& file : written) {
            // The file has to go first, since create_symlink fails on a name that is taken.
            fs::remove(file);
            fs::create_symlink(outside / "secret.pdf", file);
        }
        // A name the client gave is resolved first, and refused; a name the tool made is replaced.
        const auto again = call(c.tool, c.args);
        // Checked before the outcome is looked at, so a call that reports a refusal must also have
        // left the outside file unchanged.
        EXPECT_EQ(slurp(outside / "secret.pdf"), "secret");
        if (!again) {
            EXPECT_NE(again.error().fmt().find("is outside the allowed directory"), std::string::npos)
                << again.error().fmt();
            continue;
        }
        // A tool that picks a free name leaves the planted links where they are, so finding them
        // still there is no failure.
        if (!c.same_names) continue;
        for (const fs::path& file : written) {
            // Both checks are needed: is_regular_file follows links and would accept one that
            // points to secret.pdf, while is_symlink looks at the name itself.
            EXPECT_FALSE(fs::is_symlink(file)) << file;
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        }
    }
}

// What doc_open is given that is not a regular file is refused at once, and the server goes on.
TEST_F(Confinement, OnlyRegularFilesAreOpened) {
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a doc_open that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((root / "pipe.pdf").c_str(), 0600), 0);
    // Reading /dev/zero never reaches an end, so it must be refused by its file type and not by
    // its content.
    fs::create_symlink("/dev/zero", root / "zero.pdf");
    fs::create_directories(root / "folder.pdf");
    EXPECT_EQ(fails("doc_open", {{"path", "pipe.pdf"}}), (root / "pipe.pdf").string() + ": not a regular file");
    // A directory gets the system's own error text, with 21 being EISDIR on Linux, unlike the
    // wording for the pipe.
    EXPECT_EQ(fails("doc_open", {{"path", "folder.pdf"}}), (root / "folder.pdf").string() + ": Is a directory (os error 21)");
    // The link leads out of the root, which is refused before anything is opened.
    EXPECT_NE(fails("doc_open", {{"path", "zero.pdf"}}).find("outside the allowed directory"), std::string::npos);
    // Without a root the link is no longer refused for where it leads, so the same file now
    // reaches the file type check. This comes last because the calls above rely on the root, and
    // the path below is absolute for the same reason. The message names the link, not its target.
    server.root.reset();
    EXPECT_EQ(fails("doc_open", {{"path", (root / "zero.pdf").string()}}),
              (root / "zero.pdf").string() + ": not a regular file");
}

}  // namespace
}  // namespace qw::automation
