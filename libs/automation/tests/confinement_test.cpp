#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/stat.h>

#include "feature_fixture.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Confinement : public test::FeatureTest {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        outside = root.parent_path() / (root.filename().string() + "-outside");
        fs::create_directories(outside);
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

// Each writing tool, run once to learn the names it writes, then again with every one of those
// names a link to a file outside the root: the file outside keeps its bytes, and the call either
// refuses the path or makes the names real files in the folder.
TEST_F(Confinement, PlantedLinksAtOutputNamesAreReplaced) {
    const std::int64_t doc = open(test::text_pdf({"one", "two"}));
    struct Case {
        const char* tool;
        json args;
        const char* folder;
        bool same_names = true;  // false: the tool picks a free name beside one taken
    };
    const Case cases[] = {
        {"doc_split", {{"doc", doc}, {"out_dir", "split"}, {"every", 1}}, "split"},
        {"doc_export_images", {{"doc", doc}, {"folder", "images"}, {"format", "png"}}, "images"},
        {"page_extract", {{"doc", doc}, {"pages", {1}}, {"out", "extract/one.pdf"}}, "extract"},
        {"page_extract", {{"doc", doc}, {"pages", {1, 2}}, {"separate", true}, {"out_dir", "pages"}}, "pages"},
        {"doc_save", {{"doc", doc}, {"path", "saved/copy.pdf"}}, "saved"},
        {"sign_id_create", {{"name", "A"}, {"password", "secret1"}, {"path", "ids/a.p12"}, {"key", "p256"}}, "ids"},
        {"action_run", {{"steps", json::array()}, {"paths", {"a.pdf"}}, {"folder", "batch"}}, "batch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ok(c.tool, c.args);
        const std::set<fs::path> written = files_in(root / c.folder);
        ASSERT_FALSE(written.empty());
        for (const fs::path& file : written) {
            fs::remove(file);
            fs::create_symlink(outside / "secret.pdf", file);
        }
        // A name the client gave is resolved first, and refused; a name the tool made is replaced.
        const auto again = call(c.tool, c.args);
        EXPECT_EQ(slurp(outside / "secret.pdf"), "secret");
        if (!again) {
            EXPECT_NE(again.error().fmt().find("is outside the allowed directory"), std::string::npos)
                << again.error().fmt();
            continue;
        }
        if (!c.same_names) continue;
        for (const fs::path& file : written) {
            EXPECT_FALSE(fs::is_symlink(file)) << file;
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        }
    }
}

// What doc_open is given that is not a regular file is refused at once, and the server goes on.
TEST_F(Confinement, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(::mkfifo((root / "pipe.pdf").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root / "zero.pdf");
    fs::create_directories(root / "folder.pdf");
    EXPECT_EQ(fails("doc_open", {{"path", "pipe.pdf"}}), (root / "pipe.pdf").string() + ": not a regular file");
    EXPECT_EQ(fails("doc_open", {{"path", "folder.pdf"}}), (root / "folder.pdf").string() + ": Is a directory (os error 21)");
    // The link leads out of the root, which is refused before anything is opened.
    EXPECT_NE(fails("doc_open", {{"path", "zero.pdf"}}).find("outside the allowed directory"), std::string::npos);
    server.root.reset();
    EXPECT_EQ(fails("doc_open", {{"path", (root / "zero.pdf").string()}}),
              (root / "zero.pdf").string() + ": not a regular file");
}

}  // namespace
}  // namespace qw::automation
