// Importing an XFDF file of 10,000 comments and 5,000 replies (half of them naming no comment) into a
// 100-page document, next to xmllint only parsing the same file, in the same run.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/xfdf/xfdf.hpp"

// Times qw::xfdf::import against an xmllint process given the same generated text. document() and
// xfdf_text() each build their static value once, from the same constants, so the page numbers in
// the text exist in the document. The import works on clones and leaves the shared document as it
// was, while xmllint reads a temporary file that is written before its loop and removed after it.
extern char** environ;

namespace {

constexpr int kPages = 100;
constexpr int kComments = 10'000;
constexpr int kReplies = 5'000;
// Spread by i % kPages, this puts 20 on each page.
constexpr int kExisting = 2'000;  // named comments already in the document

// Pages with existing named comments, so that replies naming no comment search real lists.
const qw::cos::Document& document() {
    // The lambda runs once, at the first call, and later calls return the same object.
    static const qw::cos::Document doc = [] {
        using namespace qw;
        cos::Document d = cos::Document::new_document();
        cos::Array kids;
        std::vector<cos::Array> annots(kPages);
        for (int i = 0; i < kExisting; ++i) {
            cos::Dictionary a;
            a.set("Type", cos::Object::name("Annot"));
            a.set("Subtype", cos::Object::name("Text"));
            a.set("Rect", cos::Array{0, 0, 20, 20});
            // Names run from old0 to old1999 and match no inreplyto value in the text.
            a.set("NM", cos::Object::string(fmt::format("old{}", i)));
            annots[i % kPages].emplace_back(d.add_object(std::move(a)));
        }
        for (int p = 0; p < kPages; ++p) {
            cos::Dictionary page;
            page.set("Type", cos::Object::name("Page"));
            // Refers ahead to the page tree node, which is stored as object 1 0 only after the
            // pages exist and kids is complete.
            page.set("Parent", cos::ObjectId{1, 0});
            page.set("MediaBox", cos::Array{0, 0, 612, 792});
            // Each list is moved out once, so annots must not be read after this loop.
            page.set("Annots", std::move(annots[p]));
            kids.emplace_back(d.add_object(std::move(page)));
        }
        cos::Dictionary pages;
        pages.set("Type", cos::Object::name("Pages"));
        pages.set("Kids", std::move(kids));
        pages.set("Count", kPages);
        d.set_object(1, 0, std::move(pages));
        return d;
    }();
    return doc;
}

const std::string& xfdf_text() {
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
                          "xml:space=\"preserve\">\n<annots>\n";
        // Comment i sits on page i % 100, which gives each page 100 squares. The offsets vary the
        // position but keep the size: comment 60 has rect 20,70,70,110.
        for (int i = 0; i < kComments; ++i)
            out += fmt::format("<square page=\"{}\" rect=\"{},{},{},{}\" name=\"c{}\" title=\"Reviewer\" flags=\"print\" "
                               "color=\"#FF0000\" width=\"1\"><contents>Comment {}</contents>"
                               "<popup page=\"{}\" rect=\"300,300,500,400\" open=\"no\"/></square>\n",
                               i % kPages, 10 + i % 50, 10 + i % 70, 60 + i % 50, 50 + i % 70, i, i, i % kPages);
        // The replies follow all the squares, so a target that exists comes earlier in the text:
        // r10 answers c10, while r11 names "missing11".
        for (int i = 0; i < kReplies; ++i)
            out += fmt::format("<text page=\"{}\" rect=\"0,0,20,20\" name=\"r{}\" inreplyto=\"{}{}\"><contents>Reply</contents>"
                               "</text>\n",
                               i % kPages, i, i % 2 ? "missing" : "c", i);
        return out + "</annots>\n<f href=\"bench.pdf\"/>\n</xfdf>\n";
    }();
    return text;
}

void BM_ImportXfdf(benchmark::State& state) {
    const std::string& text = xfdf_text();
    // import takes bytes, so the static string is viewed in place and not copied.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::uint64_t comments = 0;
    for (auto _ : state) {
        // Each iteration starts from the same 2,000 comments; importing twice into one document
        // would measure a fuller one. The copy counts towards the time.
        qw::cos::Document doc = document().clone();
        auto summary = qw::xfdf::import(doc, bytes);
        if (!summary) {
            state.SkipWithError(qw::xfdf::to_string(summary.error()).c_str());
            // The loop has to be left by hand after SkipWithError.
            break;
        }
        // Overwritten each time, so the counter shows one import's comments and stays 0 if the
        // first one fails.
        comments = summary->comments;
        benchmark::DoNotOptimize(doc);
    }
    state.counters["comments"] = static_cast<double>(comments);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportXfdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: xmllint only checking the same file (includes starting the process).
void BM_XmllintNoout(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "qw_xfdf_bench.xfdf";
    {
        // The stream's destructor, at the end of this block, flushes the text before the first
        // process starts.
        std::ofstream out(path, std::ios::binary);
        out << xfdf_text();
    }
    std::vector<std::string> args{"xmllint", "--noout", path.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        // Looks the program up in PATH and returns an error number, not -1, when it fails.
        if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("xmllint is not installed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first; a
        // child ended by a signal counts as a failure too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint rejected the file");
            break;
        }
    }
    // Reached after a break as well, since the error paths leave only the loop.
    std::filesystem::remove(path);
}
// Real time includes the wait for the child, which uses hardly any processor time in this process.
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
