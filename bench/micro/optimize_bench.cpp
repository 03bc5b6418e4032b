// The reduction pass over a scan-like file next to qpdf's image optimisation in the same run, and the
// space audit of a document of a few thousand pages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/optimize/audit.hpp"
#include "quirewell/optimize/optimize.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw;

// The process id in the name keeps two runs at the same time out of each other's files, and it
// means the input is generated anew by each process.
const fs::path kDir = fs::temp_directory_path() / fmt::format("qw-optimize-bench-{}", ::getpid());

// The empty second brace is the end-of-stream iterator, so the vector takes the whole file. Binary
// mode keeps the bytes untranslated. A file that cannot be opened gives an empty vector, not an
// error.
std::vector<std::uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the saved file part by part in the order given, so no joined copy is built here. An
// existing file is truncated first.
void write(const fs::path& p, const cos::SavedFile& saved) {
    std::ofstream out(p, std::ios::binary);
    for (auto part : saved.parts())
        out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
}

// Gray paper with grain and a few darker bands, like a scanned page.
std::vector<std::uint8_t> scan(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::vector<std::uint8_t> out(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // A linear congruential step; the unsigned product wraps modulo 2^32 by design, so the
            // same seed gives the same page on each run.
            seed = seed * 1664525u + 1013904223u;
            // Rows 0-39, 120-159 and so on are dark, except for a margin at each side: with w =
            // 850 the band covers x = 101 to 749. The subtraction is unsigned, so w must be at
            // least 100.
            const int band = (y / 40) % 3 == 0 && x > 100 && x < w - 100 ? 120 : 235;
            // The top four bits give 0 to 15, so the grain is -8 to 7 and samples stay within
            // 227-242 for paper and 112-127 for bands, with no overflow of the byte. The high bits
            // are used because the low bits of such a generator repeat after short periods.
            out[std::size_t{y} * w + x] = static_cast<std::uint8_t>(band + static_cast<int>(seed >> 28) - 8);
        }
    return out;
}

// Gives a braced entry list a type, so that dictionaries can be nested inside one expression.
cos::Dictionary dict(std::initializer_list<cos::DictEntry> entries) { return cos::Dictionary(entries); }

// Pages drawn by `make_page(doc, index)`; the page tree is object 1 of a new document.
template <typename MakePage>
cos::Document build(int pages, MakePage make_page) {
    cos::Document doc = cos::Document::new_document();
    cos::Array kids;
    // Pages are made in index order from 0, which the audit benchmark's page maker depends on.
    // Each call adds its objects to the document and returns the page's id.
    for (int i = 0; i < pages; ++i) kids.push_back(cos::Object(make_page(doc, i)));
    // The tree is cloned, changed and put back under the same number, so its other entries survive
    // and the Parent references to 1 0 that the page makers write stay valid.
    cos::Object tree = doc.get(1)->clone();
    tree.dict()->set("Kids", cos::Object(std::move(kids)));
    tree.dict()->set("Count", cos::Object(pages));
    doc.set_object(1, 0, std::move(tree));
    return doc;
}

// Stores the text as given, without compression, next to the dictionary the caller supplies. The
// text is copied, so a temporary string may be passed.
cos::ObjectId add_stream(cos::Document& doc, cos::Dictionary d, std::string_view text) {
    return doc.add_object(cos::Object(cos::Stream{
        std::move(d), cos::make_shared_bytes(std::vector<std::uint8_t>(text.begin(), text.end()))}));
}

// 100 pages of 850 x 1100 gray samples drawn on 252 x 324 points: about 243 ppi, above the threshold.
const fs::path& scan_file() {
    // The static is initialised on the first call and later calls return the same path, so both
    // scan benchmarks read one identical input.
    static const fs::path path = [] {
        fs::create_directories(kDir);
        const fs::path out = kDir / "scan-100.pdf";
        cos::Document doc = build(100, [](cos::Document& d, int i) {
            // One page is 850 x 1100 = 935,000 raw bytes, and the seed 17 + i differs by page so
            // that no two images start from the same noise.
            cos::Stream image = filters::compress_stream(
                dict({{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Image")},
                      {"Width", cos::Object(850)}, {"Height", cos::Object(1100)},
                      {"ColorSpace", cos::Object::name("DeviceGray")}, {"BitsPerComponent", cos::Object(8)}}),
                scan(850, 1100, 17 + i));
            const cos::ObjectId im = d.add_object(cos::Object(std::move(image)));
            // An image is drawn on the unit square, and this matrix stretches it to 252 x 324
            // points, the same size as the MediaBox, so the scan fills the page.
            const cos::ObjectId content = add_stream(d, {}, "q 252 0 0 324 0 0 cm /Im Do Q");
            return d.add_object(cos::Object(dict({
                {"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjectId{1, 0})},
                {"MediaBox", cos::Object(cos::Array{0, 0, 252, 324})}, {"Contents", cos::Object(content)},
                {"Resources", cos::Object(dict({{"XObject", cos::Object(dict({{"Im", cos::Object(im)}}))}}))}})));
        });
        write(out, *doc.save({}));
        return out;
    }();
    return path;
}

void BM_OptimizeScan(benchmark::State& state) {
    // The input is read once, before timing. The qpdf side reads its file and starts a process
    // within the timed part.
    const auto bytes = cos::make_shared_bytes(read(scan_file()));
    const fs::path out = kDir / "ours.pdf";
    std::uint64_t size = 0;
    for (auto _ : state) {
        // The pass works on the document itself, so each iteration loads it again from the shared
        // bytes; otherwise the second one would start from an already reduced document.
        auto doc = cos::Document::load(bytes);
        auto report = optimize::optimize(*doc, {});
        if (!report) state.SkipWithError("optimize failed");
        const auto saved = doc->save({});
        write(out, *saved);
        size = saved->size();
    }
    state.counters["in_MB"] = static_cast<double>(bytes->size()) / 1e6;
    state.counters["out_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_OptimizeScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_QpdfOptimizeImages(benchmark::State& state) {
    const std::string in = scan_file().string(), out = (kDir / "theirs.pdf").string();
    for (auto _ : state) {
        // The command goes through the shell, hence the quotes around both paths, and its output
        // is discarded.
        const int rc = std::system(fmt::format("qpdf --optimize-images '{}' '{}' >/dev/null 2>&1", in, out).c_str());
        // The result is a wait status and not the exit code: an exit code of 3 arrives as 768 on
        // Linux and WEXITSTATUS turns it back into 3. qpdf uses 3 for success with warnings, so
        // that run still counts.
        if (rc != 0 && WEXITSTATUS(rc) != 3) state.SkipWithError("qpdf failed");
    }
    state.counters["out_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}
// Wall time is needed here, since the work happens in a child process whose CPU time is not
// charged to this one.
BENCHMARK(BM_QpdfOptimizeImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 3000 pages, each with its own content stream, a shared font and image, a comment and a form field.
void BM_AuditSpace(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    cos::Document doc = build(pages, [](cos::Document& d, int i) {
        // These ids outlive one call so that later pages can refer to the objects page 0 added.
        // The library may run the benchmark function more than once; page 0 of each new document
        // then sets them again.
        static cos::ObjectId font, image;
        if (i == 0) {
            font = d.add_object(cos::Object(dict({{"Type", cos::Object::name("Font")},
                                                  {"Subtype", cos::Object::name("Type1")},
                                                  {"BaseFont", cos::Object::name("Helvetica")}})));
            image = add_stream(d, dict({{"Subtype", cos::Object::name("Image")}, {"Width", cos::Object(1)},
                                        {"Height", cos::Object(1)}}), "x");
        }
        const cos::ObjectId content =
            add_stream(d, {}, fmt::format("BT /F1 12 Tf 72 720 Td (Page {} of a long report) Tj ET q /Im Do Q", i));
        const cos::ObjectId appearance = add_stream(d, dict({{"Subtype", cos::Object::name("Form")}}), "0 0 m 9 9 l S");
        // Even pages get a form field and odd pages a comment, each with its own appearance
        // stream.
        const cos::ObjectId note = d.add_object(cos::Object(dict({
            {"Subtype", cos::Object::name(i % 2 ? "Text" : "Widget")}, {"Rect", cos::Object(cos::Array{0, 0, 9, 9})},
            {"AP", cos::Object(dict({{"N", cos::Object(appearance)}}))}})));
        return d.add_object(cos::Object(dict({
            {"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjectId{1, 0})},
            {"Contents", cos::Object(content)}, {"Annots", cos::Object(cos::Array{cos::Object(note)})},
            {"Resources", cos::Object(dict({{"Font", cos::Object(dict({{"F1", cos::Object(font)}}))},
                                            {"XObject", cos::Object(dict({{"Im", cos::Object(image)}}))}}))}})));
    });
    // Saving and loading again makes the audit work on a document read from a file image, whose
    // total size is passed along. None of this is timed.
    const auto saved = doc.save({});
    const auto bytes = cos::make_shared_bytes(saved->joined());
    auto loaded = cos::Document::load(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(optimize::audit_space(*loaded, bytes->size()));
}
BENCHMARK(BM_AuditSpace)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Forms that each draw the next a thousand times, six deep: the scan stops at its work budget.
void BM_ResolutionFanOut(benchmark::State& state) {
    cos::Document doc = build(1, [](cos::Document& d, int) {
        // Starts as the innermost form; each level below then wraps the previous one, so after the
        // loop it names the outermost.
        cos::ObjectId next = add_stream(d, dict({{"Subtype", cos::Object::name("Form")}}), "0 0 m 1 1 l S");
        for (int level = 0; level < 6; ++level) {
            std::string content;
            // Each level costs 6,000 bytes of content, yet six levels multiply to 1000^6 = 10^18
            // draws of the innermost form, which no scan could follow in full.
            for (int i = 0; i < 1000; ++i) content += "/N Do ";
            next = add_stream(d, dict({{"Subtype", cos::Object::name("Form")},
                                       {"Resources", cos::Object(dict({{"XObject", cos::Object(dict({{"N", cos::Object(next)}}))}}))}}),
                              content);
        }
        const cos::ObjectId content = add_stream(d, {}, "/F Do");
        return d.add_object(cos::Object(dict({
            {"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjectId{1, 0})},
            {"Contents", cos::Object(content)},
            {"Resources", cos::Object(dict({{"XObject", cos::Object(dict({{"F", cos::Object(next)}}))}}))}})));
    });
    // Reads the single page's id back from the tree that build stored in object 1.
    const std::vector<cos::ObjectId> pages{doc.get(1)->dict()->get("Kids")->as_array()->front().as_reference()[0]};
    for (auto _ : state) benchmark::DoNotOptimize(optimize::measure_image_resolution(doc, pages));
}
BENCHMARK(BM_ResolutionFanOut)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
