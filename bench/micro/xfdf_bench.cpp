// Importing an XFDF file of 10,000 comments and 5,000 replies (half of them naming no comment) into a
// 100-page document, and the same with 2,000 field values for a form of 2,000 text fields, each
// next to xmllint only parsing the same file, in the same run.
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

// Builds a document and a matching XFDF text in memory, then times qw::xfdf::import on a clone of
// the document and, as a yardstick, an xmllint process reading the same text from a temporary
// file. The benchmark argument picks the variant: 0 has comments only, 1 adds form fields and
// their values. make_document and make_xfdf share the constants below and the "field{}" naming, so
// a change to one must be matched in the other. document() and xfdf_text() keep both variants in
// statics that later calls reuse.
extern char** environ;

namespace {

// Also the modulus that spreads annotations, so page numbers in the XML run from 0 to 99 and exist
// in the document.
constexpr int kPages = 100;
constexpr int kComments = 10'000;
constexpr int kReplies = 5'000;
constexpr int kExisting = 2'000;  // named comments already in the document

// Sets both the fields in the form and the values in the XML; the import benchmark stops with an
// error unless exactly this many are filled.
constexpr int kFields = 2'000;

// Pages with existing named comments, so that replies naming no comment search real lists; with
// `fields`, text fields spread over the pages too.
qw::cos::Document make_document(bool fields) {
    using namespace qw;
    cos::Document d = cos::Document::new_document();
    cos::Array kids;
    std::vector<cos::Array> annots(kPages);
    cos::Array form_fields;
    // Without `fields` the condition fails at once, leaving form_fields empty and the pages with
    // text annotations only.
    for (int i = 0; fields && i < kFields; ++i) {
        cos::Dictionary f;
        f.set("Type", cos::Object::name("Annot"));
        f.set("Subtype", cos::Object::name("Widget"));
        f.set("FT", cos::Object::name("Tx"));
        f.set("T", cos::Object::string(fmt::format("field{}", i)));
        f.set("DA", cos::Object::string("/Helv 10 Tf 0 g"));
        // Boxes are 15 high in steps of 20; the highest row, 29, ends at y = 55 + 580 = 635,
        // inside the 792-high page.
        f.set("Rect", cos::Array{40, 40 + (i % 30) * 20, 200, 55 + (i % 30) * 20});
        const cos::ObjectId id = d.add_object(std::move(f));
        // One object is both widget and field, so the same id goes into a page's Annots and the
        // form's Fields. Field 205 lands on page 5.
        annots[i % kPages].emplace_back(id);
        form_fields.emplace_back(id);
    }
    for (int i = 0; i < kExisting; ++i) {
        cos::Dictionary a;
        a.set("Type", cos::Object::name("Annot"));
        a.set("Subtype", cos::Object::name("Text"));
        a.set("Rect", cos::Array{0, 0, 20, 20});
        // The "old" prefix keeps these names apart from the "c", "r" and "missing" names in the
        // XML, so no reply finds its target here.
        a.set("NM", cos::Object::string(fmt::format("old{}", i)));
        annots[i % kPages].emplace_back(d.add_object(std::move(a)));
    }
    for (int p = 0; p < kPages; ++p) {
        cos::Dictionary page;
        page.set("Type", cos::Object::name("Page"));
        page.set("Parent", cos::ObjectId{1, 0});
        page.set("MediaBox", cos::Array{0, 0, 612, 792});
        page.set("Annots", std::move(annots[p]));
        kids.emplace_back(d.add_object(std::move(page)));
    }
    cos::Dictionary pages;
    pages.set("Type", cos::Object::name("Pages"));
    pages.set("Kids", std::move(kids));
    pages.set("Count", kPages);
    // Fills in object 1 0, which each page already names as its Parent.
    d.set_object(1, 0, std::move(pages));
    if (fields) {
        cos::Dictionary form;
        form.set("Fields", std::move(form_fields));
        form.set("DA", cos::Object::string("/Helv 0 Tf 0 g"));
        const cos::ObjectId catalog = *d.root_ref();
        (void)d.update_dictionary(catalog, [&](cos::Dictionary& c) { c.set("AcroForm", std::move(form)); });
    }
    return d;
}

// The first call builds both variants, whichever is asked for. The result is const and shared, so
// a caller that changes it must clone.
const qw::cos::Document& document(bool fields) {
    static const qw::cos::Document plain = make_document(false);
    static const qw::cos::Document form = make_document(true);
    return fields ? form : plain;
}

std::string make_xfdf(bool fields) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
                      "xml:space=\"preserve\">\n<annots>\n";
    // Comment 123 goes to page 23 with rect 33,63,83,103; each square is 50 wide and 40 high.
    for (int i = 0; i < kComments; ++i)
        out += fmt::format("<square page=\"{}\" rect=\"{},{},{},{}\" name=\"c{}\" title=\"Reviewer\" flags=\"print\" "
                           "color=\"#FF0000\" width=\"1\"><contents>Comment {}</contents>"
                           "<popup page=\"{}\" rect=\"300,300,500,400\" open=\"no\"/></square>\n",
                           i % kPages, 10 + i % 50, 10 + i % 70, 60 + i % 50, 50 + i % 70, i, i, i % kPages);
    // Even replies name a comment that exists on the same page, since kReplies is below kComments:
    // r4 answers c4 on page 4. Odd ones, such as r5 with "missing5", name nothing.
    for (int i = 0; i < kReplies; ++i)
        out += fmt::format("<text page=\"{}\" rect=\"0,0,20,20\" name=\"r{}\" inreplyto=\"{}{}\"><contents>Reply</contents>"
                           "</text>\n",
                           i % kPages, i, i % 2 ? "missing" : "c", i);
    out += "</annots>\n";
    if (fields) {
        out += "<fields>\n";
        for (int i = 0; i < kFields; ++i)
            out += fmt::format("<field name=\"field{}\"><value>Value {}</value></field>\n", i, i);
        out += "</fields>\n";
    }
    return out + "<f href=\"bench.pdf\"/>\n</xfdf>\n";
}

const std::string& xfdf_text(bool fields) {
    static const std::string plain = make_xfdf(false);
    static const std::string form = make_xfdf(true);
    return fields ? form : plain;
}

// state.range(0): 1 with the field values.
void BM_ImportXfdf(benchmark::State& state) {
    const bool fields = state.range(0) != 0;
    const std::string& text = xfdf_text(fields);
    // A view without a copy; it stays valid because the string is a static.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::uint64_t comments = 0;
    for (auto _ : state) {
        // Import changes its document, so without a new clone the second iteration would meet the
        // comments of the first. The cloning is part of the measured time.
        qw::cos::Document doc = document(fields).clone();
        auto summary = qw::xfdf::import(doc, bytes);
        if (!summary) {
            // SkipWithError does not leave a range-based loop by itself, hence the break.
            state.SkipWithError(qw::xfdf::to_string(summary.error()).c_str());
            break;
        }
        comments = summary->comments;
        if (fields && summary->filled != kFields) {
            state.SkipWithError("not every field was filled");
            break;
        }
        benchmark::DoNotOptimize(doc);
    }
    // The count comes from the last successful import and is not a sum over iterations.
    state.counters["comments"] = static_cast<double>(comments);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportXfdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: xmllint only checking the same file (includes starting the process).
void BM_XmllintNoout(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "qw_xfdf_bench.xfdf";
    {
        // The inner scope closes the stream, so the whole file is written before xmllint opens it.
        std::ofstream out(path, std::ios::binary);
        out << xfdf_text(state.range(0) != 0);
    }
    std::vector<std::string> args{"xmllint", "--noout", path.string()};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so the loop takes references and args must stay
    // unchanged while argv is used.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("xmllint is not installed");
            break;
        }
        int status = 0;
        // Waiting inside the loop makes the iteration cover the child's whole life and leaves no
        // zombie behind.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint rejected the file");
            break;
        }
    }
    std::filesystem::remove(path);
}
// Wall time is needed because the work happens in a child, whose processor time is not counted for
// this process.
BENCHMARK(BM_XmllintNoout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
