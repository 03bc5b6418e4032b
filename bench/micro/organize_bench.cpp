// Page organisation on large documents, next to qpdf doing the same job in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/organize/combine.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/organize/operations.hpp"
#include "quirewell/organize/organize.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw;

// The name has no process id, so files stay between runs and the generators that check for an
// existing file reuse it. After changing such a generator, delete the folder or change the file
// name, or the old content is measured.
const fs::path kDir = fs::temp_directory_path() / "qw-bench";

std::vector<std::uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the parts one after another in binary mode, replacing the file if it exists.
void write_file(const fs::path& path, const cos::SavedFile& saved) {
    std::ofstream out(path, std::ios::binary);
    for (std::span<const std::uint8_t> part : saved.parts())
        out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
}

// `groups` x 100 pages under intermediate nodes, each page with its own small content stream.
fs::path paged_file(int groups) {
    fs::create_directories(kDir);
    const fs::path out = kDir / fmt::format("organize-{}.pdf", groups * 100);
    // An existing file is taken as it is, by name alone; its content is not compared with what the
    // code below would write.
    if (fs::exists(out)) return out;
    cos::Document doc = cos::Document::new_document();
    const cos::ObjectId root = organize::pages_root(doc).value();
    cos::Array kids;
    for (int g = 0; g < groups; ++g) {
        // Reserves the node's number with an empty object, because the pages need it as their
        // Parent before the list of kids is complete. The real node replaces it after the inner
        // loop.
        const cos::ObjectId group = doc.add_object(cos::Object());
        cos::Array pages;
        for (int p = 0; p < 100; ++p) {
            // Page numbers run through the groups from 1: g = 2 and p = 5 gives page 206. The text
            // therefore differs on each page.
            const std::string text = fmt::format("BT /F1 12 Tf 72 720 Td (Page {}) Tj ET", g * 100 + p + 1);
            cos::Stream content;
            content.data = cos::make_shared_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
            const cos::ObjectId c = doc.add_object(cos::Object(std::move(content)));
            pages.emplace_back(doc.add_object(cos::Object(cos::Dictionary{
                {"Type", cos::Object::name("Page")}, {"Parent", cos::Object(group)}, {"Contents", cos::Object(c)}})));
        }
        // Kids and Parent must agree in both directions, so the node is stored under the number
        // its pages already refer to.
        doc.set_object(group.number, 0,
                       cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                                   {"Parent", cos::Object(root)},
                                                   {"Kids", cos::Object(std::move(pages))},
                                                   {"Count", cos::Object(100)}}));
        kids.emplace_back(group);
    }
    // Count is the number of pages below the root, not of its kids: 50 groups give 50 kids and a
    // Count of 5000. The MediaBox sits here because the pages have none of their own and inherit
    // it.
    doc.set_object(root.number, 0,
                   cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                               {"Kids", cos::Object(std::move(kids))},
                                               {"Count", cos::Object(groups * 100)},
                                               {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})}}));
    write_file(out, doc.save({}).value());
    return out;
}

const fs::path& many_pages() {
    // 50 groups are 5,000 pages, the number the page count benchmark checks against. Change both
    // together.
    static const fs::path path = paged_file(50);
    return path;
}

void BM_LoadPageCount(benchmark::State& state) {
    // Reading from disk stays outside the timing here; the variant with the read inside is the one
    // to compare with qpdf.
    const auto bytes = cos::make_shared_bytes(read(many_pages()));
    for (auto _ : state) {
        auto doc = cos::Document::load(bytes);
        // The check guards against timing a wrong answer, such as one from a stale file in the
        // shared folder.
        auto count = organize::page_count(*doc);
        if (!count || *count != 5000) state.SkipWithError("wrong page count");
    }
}
BENCHMARK(BM_LoadPageCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// Includes reading the file from disk and starting the process, as a user's call would.
void BM_QpdfShowNpages(benchmark::State& state) {
    // The input is generated while the command string is built, so the loop times qpdf alone. The
    // quotes protect a path with spaces from the shell.
    const std::string cmd = fmt::format("qpdf --show-npages '{}' >/dev/null 2>&1", many_pages().string());
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("qpdf failed");
}
BENCHMARK(BM_QpdfShowNpages)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our side with the file read from disk too, for a like-for-like ratio.
void BM_ReadLoadPageCount(benchmark::State& state) {
    const fs::path path = many_pages();
    for (auto _ : state) {
        // Reading and loading are repeated in each iteration, so the time covers the file access
        // that qpdf also has, though not a process start.
        auto doc = cos::Document::load(cos::make_shared_bytes(read(path)));
        benchmark::DoNotOptimize(organize::page_count(*doc));
    }
}
BENCHMARK(BM_ReadLoadPageCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 pages, each with 50 link annotations carrying URI actions.
const fs::path& linked_pages() {
    // Unlike the paged file, this one is written again by each process, once, on the first call.
    // Its pages hang directly from the root without nodes between.
    static const fs::path path = [] {
        fs::create_directories(kDir);
        const fs::path out = kDir / "organize-links-1000.pdf";
        cos::Document doc = cos::Document::new_document();
        const cos::ObjectId root = organize::pages_root(doc).value();
        cos::Array kids;
        for (int p = 0; p < 1000; ++p) {
            const std::string text = fmt::format("BT /F1 12 Tf 72 720 Td (Page {}) Tj ET", p + 1);
            cos::Stream content;
            content.data = cos::make_shared_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
            const cos::ObjectId c = doc.add_object(cos::Object(std::move(content)));
            cos::Array annots;
            for (int l = 0; l < 50; ++l) {
                // The rectangles are 12 points high at steps of 15, so they do not overlap. The
                // last one starts at 10 + 15 x 49 = 745 and ends at 757, still within the page
                // height of 792.
                const double y = 10.0 + 15.0 * l;
                annots.emplace_back(doc.add_object(cos::Object(cos::Dictionary{
                    {"Type", cos::Object::name("Annot")},
                    {"Subtype", cos::Object::name("Link")},
                    {"Rect", cos::Object(cos::Array{10.0, y, 200.0, y + 12})},
                    {"A", cos::Object(cos::Dictionary{
                              {"S", cos::Object::name("URI")},
                              {"URI", cos::Object::string(fmt::format("https://example.org/{}/{}", p, l))}})}})));
            }
            // With 50 annotations, a content stream and the page itself, each page adds 52
            // indirect objects, so an import has about 52,000 objects to carry over.
            kids.emplace_back(doc.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("Page")},
                                                                         {"Parent", cos::Object(root)},
                                                                         {"Contents", cos::Object(c)},
                                                                         {"Annots", cos::Object(std::move(annots))}})));
        }
        // The root is stored last, when its kids are known, under the number the pages already
        // name as their Parent.
        doc.set_object(root.number, 0,
                       cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                                   {"Kids", cos::Object(std::move(kids))},
                                                   {"Count", cos::Object(1000)},
                                                   {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})}}));
        write_file(out, doc.save({}).value());
        return out;
    }();
    return path;
}

void BM_ImportAllPages(benchmark::State& state) {
    const fs::path in = linked_pages(), out = kDir / "organize-import-ours.pdf";
    // Page indices for the import count from 0, so the list runs from 0 to 999.
    std::vector<std::size_t> all(1000);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    for (auto _ : state) {
        // Source and target are new in each iteration: reading the source again matches what qpdf
        // does, and a reused target would grow by 1,000 pages each time.
        auto source = cos::Document::load(cos::make_shared_bytes(read(in)));
        cos::Document target = cos::Document::new_document();
        if (!organize::import_pages(target, *source, all, 0)) state.SkipWithError("import failed");
        // Saving and writing belong to the timed work, since the qpdf command also ends with a
        // written file.
        write_file(out, target.save({}).value());
    }
}
BENCHMARK(BM_ImportAllPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfImportAllPages(benchmark::State& state) {
    // Starts from an empty document and takes the pages of the one input; without a page range
    // qpdf takes them all. The output has its own name, so neither side overwrites the other's.
    const std::string cmd = fmt::format("qpdf --empty --pages '{}' -- '{}' >/dev/null 2>&1", linked_pages().string(),
                                        (kDir / "organize-import-qpdf.pdf").string());
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("qpdf failed");
}
BENCHMARK(BM_QpdfImportAllPages)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit on a loaded 10,000-page document (a fresh copy each time; the copy shares the file).
void BM_RotateOnePage10k(benchmark::State& state) {
    // 100 groups make 10,000 pages. Loading is done once and is not part of the time.
    const auto doc = cos::Document::load(cos::make_shared_bytes(read(paged_file(100)))).value();
    for (auto _ : state) {
        // The edit changes the document, so it is made on a copy and the loaded one stays as it
        // was. The time reported is that of copy and edit together.
        cos::Document copy = doc.clone();
        // Page 5000 lies near the middle of the document, so neither end of the page tree is
        // favoured.
        if (!organize::rotate_pages(copy, {5000}, 90)) state.SkipWithError("rotate failed");
    }
}
BENCHMARK(BM_RotateOnePage10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteOnePage10k(benchmark::State& state) {
    const auto doc = cos::Document::load(cos::make_shared_bytes(read(paged_file(100)))).value();
    for (auto _ : state) {
        // Without a new copy the document would lose a page in each iteration and later ones would
        // measure a different tree.
        cos::Document copy = doc.clone();
        if (!organize::delete_pages(copy, {5000})) state.SkipWithError("delete failed");
    }
}
BENCHMARK(BM_DeleteOnePage10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Load both files, combine and save, next to qpdf doing the same.
void BM_CombineTwo1000(benchmark::State& state) {
    // The two inputs differ on purpose in shape: the first has ten nodes of 100 plain pages, the
    // second a flat tree with 50 links on each page. Both are generated before timing starts.
    const fs::path a = paged_file(10), b = linked_pages(), out = kDir / "organize-combine-ours.pdf";
    for (auto _ : state) {
        // The sources are loaded in the loop and handed over as shared pointers to const
        // documents, which this code does not change afterwards.
        auto first = std::make_shared<const cos::Document>(cos::Document::load(cos::make_shared_bytes(read(a))).value());
        auto second = std::make_shared<const cos::Document>(cos::Document::load(cos::make_shared_bytes(read(b))).value());
        auto combined = organize::combine({{"a", first, std::nullopt}, {"b", second, std::nullopt}});
        if (!combined) state.SkipWithError("combine failed");
        write_file(out, combined->save({}).value());
    }
}
BENCHMARK(BM_CombineTwo1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCombineTwo1000(benchmark::State& state) {
    // The files are listed in the same order as on our side, so both results have the plain pages
    // first.
    const std::string cmd = fmt::format("qpdf --empty --pages '{}' '{}' -- '{}' >/dev/null 2>&1", paged_file(10).string(),
                                        linked_pages().string(), (kDir / "organize-combine-qpdf.pdf").string());
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("qpdf failed");
}
BENCHMARK(BM_QpdfCombineTwo1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A name tree of destinations as TeX writes one: 10,000 names, two or three to a leaf, four kids
// to each node above, each name's destination an indirect array, all in object streams.
const fs::path& named_destinations_file() {
    static const fs::path path = [] {
        fs::create_directories(kDir);
        const fs::path out = kDir / "organize-names-10000.pdf";
        // Reused from an earlier run when present, so the tree is built at most once for each
        // temporary folder.
        if (fs::exists(out)) return out;
        cos::Document doc = cos::Document::new_document();
        const cos::ObjectId root = organize::pages_root(doc).value();
        const cos::ObjectId page = doc.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("Page")},
                                                                              {"Parent", cos::Object(root)},
                                                                              {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})}}));
        doc.set_object(root.number, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                                                   {"Kids", cos::Object(cos::Array{cos::Object(page)})},
                                                                   {"Count", cos::Object(1)}}));
        std::vector<cos::ObjectId> level;
        // The inner loop advances n, so this header has no step of its own. Both loops test the
        // limit, which makes the total exactly 10,000 names.
        for (int n = 0; n < 10000;) {
            cos::Array names;
            for (int k = 0; k < 2 + (n % 2) && n < 10000; ++k, ++n) {
                const cos::ObjectId dest = doc.add_object(
                    cos::Object(cos::Array{cos::Object(page), cos::Object::name("XYZ"), 72, 720, cos::Object()}));
                // Names and values alternate in the array, as a name tree leaf requires; the value
                // is a reference, so reading a destination means resolving one more object.
                names.emplace_back(cos::String{fmt::format("section.{}", n)});
                names.emplace_back(dest);
            }
            level.push_back(doc.add_object(cos::Object(cos::Dictionary{{"Names", cos::Object(std::move(names))}})));
        }
        // Groups four nodes under a parent, level by level, until one is left: ten nodes become
        // three, then one. The last group may be smaller, which the min takes care of.
        while (level.size() > 1) {
            std::vector<cos::ObjectId> up;
            for (std::size_t i = 0; i < level.size(); i += 4) {
                cos::Array kids;
                for (std::size_t k = i; k < std::min(level.size(), i + 4); ++k) kids.emplace_back(level[k]);
                up.push_back(doc.add_object(cos::Object(cos::Dictionary{{"Kids", cos::Object(std::move(kids))}})));
            }
            level = std::move(up);
        }
        // The loop above ends with a single node, the root of the tree, and the catalog reaches it
        // through Names and then Dests.
        const cos::ObjectId names = doc.add_object(cos::Object(cos::Dictionary{{"Dests", cos::Object(level.front())}}));
        const std::uint32_t catalog = doc.root_ref()->number;
        (void)doc.update_dictionary({catalog, 0}, [&](cos::Dictionary& d) { d.set("Names", cos::Object(names)); });
        cos::WriteOptions options;
        // Packs the small objects into compressed object streams, so that reading the names
        // includes the cost of unpacking them.
        options.object_streams = true;
        write_file(out, doc.save(options).value());
        return out;
    }();
    return path;
}

// Every named destination of a freshly loaded file, as the report reads them.
void BM_NamedDestinationEntries(benchmark::State& state) {
    const auto bytes = cos::make_shared_bytes(read(named_destinations_file()));
    for (auto _ : state) {
        // Each iteration needs a newly loaded document, so that nothing a previous visit resolved
        // can speed up the next. Loading is kept out of the time by the pause.
        state.PauseTiming();
        auto doc = cos::Document::load(bytes);
        state.ResumeTiming();
        std::size_t names = 0;
        // The visitor does no more than count, so the time is that of walking the tree and
        // resolving the destinations.
        organize::visit_named_destinations(*doc, [&](cos::BytesView, const cos::Object&) { ++names; });
        // A count other than 10,000 means that the walk missed or repeated entries, or that the
        // file in the folder does not match the generator.
        if (names != 10000) state.SkipWithError("wrong number of names");
    }
}
BENCHMARK(BM_NamedDestinationEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
