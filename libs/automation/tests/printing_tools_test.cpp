/*
 * Runs the printers and doc_print tools on an eight-page document, with shell scripts in place of
 * the system's print commands. A job either saves a print-ready PDF, whose page and sheet counts
 * are compared, or goes to the fake lp, whose recorded arguments show which options were sent.
 * PATH names only the scripts folder during a test, so until fake_spooler is called the tools find
 * no spooler at all.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "quirewell/test_support/automation/feature_fixture.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;

// Puts a folder with a fake spooler first on PATH for the test's length; the fake lp records its
// arguments one a line.
class PrintingToolsTest : public test::FeatureTest {
protected:
    std::int64_t doc = 0;
    fs::path bin;
    std::string saved_path;

    void SetUp() override {
        FeatureTest::SetUp();
        // Copied into a string before PATH is changed, since setenv may invalidate what getenv
        // points to. An unset PATH is kept as an empty string.
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        // With PATH set to this folder alone, the real lp and lpstat are not found by name and no
        // job reaches a printer. The scripts use just echo and printf, which common shells have
        // built in.
        bin = root / "bin";
        fs::create_directories(bin);
        ::setenv("PATH", bin.c_str(), 1);
        doc = open(test::text_pdf({"1", "2", "3", "4", "5", "6", "7", "8"}));
    }
    void TearDown() override {
        ::setenv("PATH", saved_path.c_str(), 1);
        FeatureTest::TearDown();
    }
    void script(const std::string& name, const std::string& body) {
        put("bin/" + name, "#!/bin/sh\n" + body);
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    void fake_spooler() {
        script("lpstat", "echo 'printer hp is idle.  enabled since Jan 1'\necho 'system default destination: hp'\n");
        // The redirection truncates lp.args, so after several jobs it holds the arguments of the
        // last one.
        script("lp", "printf '%s\\n' \"$@\" > '" + (root / "lp.args").string() +
                         "'\necho 'request id is hp-7 (1 file(s))  '\n");
    }
    std::string lp_arguments() {
        std::string text = qw::testing::read_file((root / "lp.args").string());
        std::string out;
        // Joining with spaces lets a test match the options as one line, but an argument that
        // itself contains spaces can no longer be told apart.
        for (char c : text) out += c == '\n' ? ' ' : c;
        return out;
    }
};

TEST_F(PrintingToolsTest, Printers) {
    // With no lpstat to run, the tool answers with an empty list and not an error.
    EXPECT_EQ(ok("printers", json::object()), (json{{"count", 0}, {"printers", json::array()}}));
    fake_spooler();
    EXPECT_EQ(ok("printers", json::object()),
              (json{{"count", 1}, {"printers", json::array({json{{"default", true}, {"name", "hp"}}})}}));
}

TEST_F(PrintingToolsTest, PageListsAndLayouts) {
    // odd and even go by position in the chosen list, not by page number. 2-6 has five entries, so
    // odd takes the first, third and fifth, which are pages 2, 4 and 6, and even takes pages 3 and
    // 5.
    struct Case {
        json args;
        // sheets counts printed sides, not pieces of paper: a booklet puts two pages on a side, so
        // 8 pages give 4.
        std::size_t pages, sheets;
    };
    // A per_sheet of 3 gives 2 sheets, as 4 does, where three to a sheet would need 3. 0 acts like
    // 1, and 1000 still puts all 8 pages on one sheet. Left out, it is 2, so the vertical row
    // gives 4.
    const std::vector<Case> cases = {
        {json::object(), 8, 8},
        {{{"pages", "2-6"}, {"subset", "odd"}}, 3, 3},
        {{{"pages", "2-6"}, {"subset", "even"}, {"reverse", true}}, 2, 2},
        {{{"pages", "1, 1"}}, 2, 2},
        {{{"layout", "multiple"}, {"per_sheet", 4}}, 8, 2},
        {{{"layout", "multiple"}, {"per_sheet", 3}}, 8, 2},
        {{{"layout", "multiple"}, {"per_sheet", 0}}, 8, 8},
        {{{"layout", "multiple"}, {"per_sheet", 1000}}, 8, 1},
        {{{"layout", "multiple"}, {"order", "vertical"}, {"border", true}}, 8, 4},
        {{{"layout", "custom"}, {"scale", 50}, {"paper", "a4"}}, 8, 8},
        {{{"paper", "Letter"}, {"orientation", "landscape"}, {"comments_forms", "document"}}, 8, 8},
        {{{"layout", "booklet"}, {"binding", "Right"}}, 8, 4},
    };
    for (const Case& c : cases) {
        json args = c.args;
        args["doc"] = doc;
        args["path"] = "print.pdf";
        const json result = ok("doc_print", args);
        EXPECT_EQ(result["pages"], c.pages) << c.args.dump();
        EXPECT_EQ(result["sheets"], c.sheets) << c.args.dump();
        // Each case overwrites the same file, so its size has to be compared before the next case
        // runs.
        EXPECT_EQ(result["bytes"], fs::file_size(root / "print.pdf"));
        EXPECT_EQ(result["path"], (root / "print.pdf").string());
    }
}

TEST_F(PrintingToolsTest, ArgumentsAreChecked) {
    const std::string either =
        "pass either path (save the print-ready PDF) or printer (a name from printers, or \"default\")";
    // Subset names are matched with their letter case, so Odd is refused. Page 2 with even leaves
    // nothing to print, because a list of one entry has no second position.
    const std::vector<std::pair<json, std::string>> refused = {
        {{{"subset", "Odd"}, {"path", "p.pdf"}}, "unknown subset \"Odd\""},
        {{{"layout", "tiles"}, {"path", "p.pdf"}}, "unknown layout \"tiles\""},
        {{{"layout", "custom"}, {"path", "p.pdf"}}, "custom needs scale (percent)"},
        {{{"layout", "booklet"}, {"booklet_subset", "odd"}, {"path", "p.pdf"}}, "unknown booklet_subset \"odd\""},
        {{{"layout", "multiple"}, {"order", "diagonal"}, {"path", "p.pdf"}}, "unknown order \"diagonal\""},
        {{{"layout", "multiple"}, {"per_sheet", "4"}, {"path", "p.pdf"}}, "per_sheet must be an integer"},
        {{{"orientation", "up"}, {"path", "p.pdf"}}, "unknown orientation \"up\""},
        {{{"comments_forms", "all"}, {"path", "p.pdf"}}, "unknown comments_forms \"all\""},
        {{{"paper", "Letter US"}, {"path", "p.pdf"}}, "unknown paper \"Letter US\" (Letter, Legal, Tabloid, A3, A4, A5)"},
        {{{"pages", "9"}, {"path", "p.pdf"}}, "page 9 is out of range (1\u20138)"},
        {{{"pages", "2"}, {"subset", "even"}, {"path", "p.pdf"}}, "there are no pages to print"},
        {{{"reverse", 1}, {"path", "p.pdf"}}, "reverse must be true or false"},
        {json::object(), either},
        {{{"path", "p.pdf"}, {"printer", "hp"}}, either},
        {{{"printer", "hp"}, {"duplex", "both"}}, "unknown duplex \"both\""},
        {{{"doc", -1}}, "doc must be positive"},
    };
    for (const auto& [extra, message] : refused) {
        json args{{"doc", doc}};
        // The row is merged over the default id, so it can replace doc itself, as the last row
        // does with -1.
        args.update(extra);
        EXPECT_EQ(fails("doc_print", args), message) << extra.dump();
    }
    // The rows that give a path share this name, so one check shows that no refusal left output
    // behind.
    EXPECT_FALSE(fs::exists(root / "p.pdf"));
    // Without a spooler the submission fails with the library's message.
    EXPECT_TRUE(fails("doc_print", {{"doc", doc}, {"printer", "hp"}}).starts_with("the print spooler is not available"));
}

TEST_F(PrintingToolsTest, JobOptionsReachTheSpooler) {
    fake_spooler();
    const json sent = ok("doc_print", {{"doc", doc}, {"printer", "default"}});
    // The script prints two spaces after the id; they are trimmed from the reported job.
    EXPECT_EQ(sent["job"], "request id is hp-7 (1 file(s))");
    EXPECT_EQ(sent["sheets"], 8);
    // The lowercase word default sends no -d, which leaves the choice of printer to the spooler.
    EXPECT_TRUE(lp_arguments().starts_with(
        "-n 1 -t a.pdf -o collate=true -o sides=one-sided -o fit-to-page=false -- "))
        << lp_arguments();

    ok("doc_print", {{"doc", doc}, {"printer", "Default"}, {"copies", 5000}, {"collate", false},
                     {"duplex", "long-edge"}, {"grayscale", true}});
    // Default with a capital is passed on as a printer's name. Copies are held between 1 and 999,
    // so 5000 becomes 999 here and 0 becomes 1 below.
    EXPECT_TRUE(lp_arguments().starts_with("-d Default -n 999 -t a.pdf -o collate=false -o "
                                           "sides=two-sided-long-edge -o print-color-mode=monochrome"))
        << lp_arguments();
    ok("doc_print", {{"doc", doc}, {"printer", "hp"}, {"copies", 0}});
    EXPECT_TRUE(lp_arguments().starts_with("-d hp -n 1 ")) << lp_arguments();
}

}  // namespace
}  // namespace qw::automation
