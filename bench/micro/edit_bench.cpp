// A Bates footer on every page of 3,000 pages plus a full save, next to a qpdf rewrite of the same file;
// the text lines of a 2,000-line page, next to pdftotext -bbox reading the same page; the added items of
// 3,000 pages; flattening 300 annotated pages plus a full save, next to qpdf flattening the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sys/wait.h>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/edit/flatten.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw;

// Builds three PDFs here, one per kind of edit, then times the library and a command-line tool on
// the same input. The 3,000-page file is kept and reused by later runs, while the other two are
// written again once in each process. Benchmarks that change a document load it again in every
// iteration; those that only read one load it once before the loop. Outputs go to this directory
// too, under different names from the inputs.
const fs::path kDir = fs::temp_directory_path() / "qw-bench-edit";

std::vector<std::uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 3000 pages: the sample's three pages from 1000 copies, joined by qpdf.
const fs::path& many_pages() {
    // The static runs this once per process, so the benchmarks that share the file do not repeat
    // the setup, and it happens before their loops.
    static const fs::path path = [] {
        fs::create_directories(kDir);
        fs::path out = kDir / "pages-3000.pdf";
        // An existing file is taken as it is; delete it after changing the sample or the way pages
        // are joined.
        if (!fs::exists(out)) {
            const std::string sample = std::string(QW_SOURCE_DIR) + "/samples/sample.pdf";
            std::string cmd = "qpdf --empty --pages";
            for (int i = 0; i < 1000; ++i) {
                fs::path copy = kDir / fmt::format("sample-{}.pdf", i);
                // Overwriting lets a run succeed when copies from an earlier one are still there.
                fs::copy_file(sample, copy, fs::copy_options::overwrite_existing);
                cmd += " '" + copy.string() + "'";
            }
            cmd += fmt::format(" -- '{}'", out.string());
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not make %s\n", out.c_str());
        }
        return out;
    }();
    return path;
}

void BM_BatesFooterAndSave(benchmark::State& state) {
    const auto bytes = cos::make_shared_bytes(read(many_pages()));
    const fs::path out = kDir / "ours.pdf";
    edit::HeaderFooterSettings settings;
    settings.texts[5] = "<<Bates Number#8#1#DOC-#>>";
    for (auto _ : state) {
        // Stamping changes the document, so each iteration starts from a fresh load; otherwise
        // footers would pile up. The load is therefore part of the measured time.
        auto doc = cos::Document::load(bytes);
        std::vector<std::uint64_t> pages(pagetree::list_pages(*doc).size());
        // Page indexes count from zero, so 3,000 pages give 0 to 2999.
        std::iota(pages.begin(), pages.end(), 0);
        if (!edit::add_header_footer(*doc, pages, settings, false, {2024, 3, 5})) state.SkipWithError("stamp failed");
        auto saved = doc->save({});
        // Writing to disk belongs to the measured work, because the qpdf run it is compared with
        // writes a file as well.
        if (!saved || !cos::write_file(out.string(), saved->parts())) state.SkipWithError("save failed");
    }
    state.counters["pages"] = 3000;
}
BENCHMARK(BM_BatesFooterAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfRewrite(benchmark::State& state) {
    const std::string cmd =
        fmt::format("qpdf '{}' '{}' >/dev/null 2>&1", many_pages().string(), (kDir / "theirs.pdf").string());
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        // Exit code 3 means qpdf finished with warnings, and is accepted.
        if (rc != 0 && WEXITSTATUS(rc) != 3) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page of 2,000 lines in 40 text objects, each line its own Td and Tj.
const fs::path& many_lines() {
    static const fs::path path = [] {
        fs::create_directories(kDir);
        fs::path out = kDir / "lines-2000.pdf";
        std::string content;
        for (int block = 0; block < 40; ++block) {
            // Each block is a column that starts 14 units right of the last, from x = 20 to x =
            // 566, inside the 612-unit page width. Td moves are relative to the previous line, so
            // the 50 lines run from y = 765 down to y = 30.
            content += fmt::format("BT /F1 3 Tf {} 780 Td\n", 20 + block * 14);
            for (int line = 0; line < 50; ++line)
                content += fmt::format("0 -15 Td (Line {} of block {} with a few words) Tj\n", line, block);
            content += "ET\n";
        }
        cos::Document doc = cos::Document::new_document();
        const auto data = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
        const cos::ObjectId contents = doc.add_object(cos::Object(cos::Stream{{}, cos::make_shared_bytes(data)}));
        cos::Dictionary font{{"Type", cos::Object::name("Font")}, {"Subtype", cos::Object::name("Type1")},
                             {"BaseFont", cos::Object::name("Helvetica")}, {"Encoding", cos::Object::name("WinAnsiEncoding")}};
        // Object 1 of a new document serves as the page tree root here: the page names it as its
        // parent, and it is updated below to list the page.
        cos::Dictionary page{{"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjectId{1, 0})},
                             {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})},
                             {"Resources", cos::Object(cos::Dictionary{{"Font", cos::Object(cos::Dictionary{{"F1", cos::Object(font)}})}})},
                             {"Contents", cos::Object(contents)}};
        const cos::ObjectId page_id = doc.add_object(cos::Object(page));
        // The root is copied, changed and stored back. Kids and Count must be changed together,
        // since Count has to equal the number of pages below the node.
        cos::Dictionary pages = *doc.lookup(1u)->dict();
        pages.set("Kids", cos::Object(cos::Array{cos::Object(page_id)}));
        pages.set("Count", cos::Object(1));
        doc.set_object(1, 0, cos::Object(pages));
        auto saved = doc.save({});
        if (!saved || !cos::write_file(out.string(), saved->parts())) std::fprintf(stderr, "could not make %s\n", out.c_str());
        return out;
    }();
    return path;
}

// The document is loaded once, so the loop times only finding the lines of the first page.
void BM_PageLines(benchmark::State& state) {
    auto doc = cos::Document::load(cos::make_shared_bytes(read(many_lines())));
    std::size_t lines = 0;
    for (auto _ : state) {
        auto listed = edit::page_lines(*doc, 0);
        if (!listed) state.SkipWithError("page_lines failed");
        else lines = listed->size();
    }
    // Reports how many lines were found, to be held against the 2,000 written into the page.
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_PageLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftotextBbox(benchmark::State& state) {
    // Text output goes to /dev/null. Unlike BM_PageLines, each iteration here also pays for
    // starting the process and opening the file.
    const std::string cmd = fmt::format("pdftotext -bbox '{}' /dev/null >/dev/null 2>&1", many_lines().string());
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("pdftotext failed");
}
BENCHMARK(BM_PdftotextBbox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListItems(benchmark::State& state) {
    auto doc = cos::Document::load(cos::make_shared_bytes(read(many_pages())));
    const std::size_t pages = pagetree::list_pages(*doc).size();
    edit::TextItem text;
    text.text = "Reviewed";
    text.rect = {72, 72, 272, 92};
    // One item written properly, its stream then given to every page (writing 3,000 items one by one
    // walks the page tree each time).
    auto first = edit::write_item(*doc, 0, edit::Item{text}, std::nullopt);
    if (!first) state.SkipWithError("write failed");
    // The finished stream object serves as the template for the other pages.
    const cos::Object stream = *doc->lookup(first->number);
    const std::vector<pagetree::Page> listed = pagetree::list_pages(*doc);
    // Starts at 1 because write_item has already put the item on page 0.
    for (std::size_t i = 1; i < pages; ++i) {
        // Every page gets a stream object of its own, as it would if the items had been written
        // separately.
        const cos::ObjectId item = doc->add_object(stream);
        cos::Object page = *doc->lookup(listed[i].id.number);
        // Contents may be absent, a single value or an array, and all three become an array with
        // the item last, where it is drawn over the rest. A page with the single entry 12 0 R ends
        // up with 12 0 R followed by the item.
        cos::Array contents;
        if (const cos::Object* c = page.dict()->get("Contents")) {
            if (const cos::Array* items = c->as_array()) contents = *items;
            else contents.push_back(*c);
        }
        contents.push_back(cos::Object(item));
        page.dict()->set("Contents", cos::Object(std::move(contents)));
        doc->set_object(listed[i].id.number, listed[i].id.generation, std::move(page));
    }
    // Saving and loading again makes the loop read a document parsed from a file instead of one
    // holding thousands of pending changes.
    auto saved = doc->save({});
    auto reloaded = cos::Document::load(cos::make_shared_bytes(saved->joined()));
    std::size_t items = 0;
    for (auto _ : state) items = edit::list_items(*reloaded).size();
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_ListItems)->Unit(benchmark::kMillisecond)->UseRealTime();

// 300 pages, each with a highlight comment and a text-field widget, both with appearances.
const fs::path& annotated_pages() {
    static const fs::path path = [] {
        fs::create_directories(kDir);
        fs::path out = kDir / "annotated-300.pdf";
        cos::Document doc = cos::Document::new_document();
        auto stream = [&](std::string_view text, cos::Dictionary dict) {
            const auto data = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            return doc.add_object(cos::Object(cos::Stream{std::move(dict), cos::make_shared_bytes(data)}));
        };
        // The box sizes equal the annotation rectangles used below, so appearances are drawn
        // unscaled: 72 to 272 by 700 to 720 is 200 by 20, and 72 to 222 by 600 to 620 is 150 by
        // 20.
        auto form = [](double w, double h) {
            return cos::Dictionary{{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Form")},
                                   {"BBox", cos::Object(cos::Array{0, 0, cos::Object(w), cos::Object(h)})}};
        };
        // One appearance is shared by all 300 highlights, while each widget has its own because
        // its text differs.
        const cos::ObjectId highlight = stream("1 1 0 rg 0 0 200 20 re f", form(200, 20));
        cos::Array kids, fields;
        for (int i = 0; i < 300; ++i) {
            const cos::ObjectId field_ap = stream(fmt::format("0 g BT /Helv 10 Tf 2 5 Td (value {}) Tj ET", i), form(150, 20));
            const cos::ObjectId comment = doc.add_object(cos::Object(cos::Dictionary{
                {"Type", cos::Object::name("Annot")}, {"Subtype", cos::Object::name("Highlight")},
                {"Rect", cos::Object(cos::Array{72, 700, 272, 720})},
                {"AP", cos::Object(cos::Dictionary{{"N", cos::Object(highlight)}})}}));
            // Field and widget are one dictionary, with the field type and name beside the
            // annotation keys. The names f0 to f299 keep the fields distinct.
            const cos::ObjectId widget = doc.add_object(cos::Object(cos::Dictionary{
                {"Type", cos::Object::name("Annot")}, {"Subtype", cos::Object::name("Widget")},
                {"FT", cos::Object::name("Tx")}, {"T", cos::Object::string(fmt::format("f{}", i))},
                {"Rect", cos::Object(cos::Array{72, 600, 222, 620})},
                {"AP", cos::Object(cos::Dictionary{{"N", cos::Object(field_ap)}})}}));
            fields.push_back(cos::Object(widget));
            const cos::ObjectId contents = stream(fmt::format("BT /F1 12 Tf 72 750 Td (Page {}) Tj ET", i + 1), {});
            // The comment and widget must be added first, because the page refers to them by
            // object id.
            kids.push_back(cos::Object(doc.add_object(cos::Object(cos::Dictionary{
                {"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjectId{1, 0})},
                {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})}, {"Contents", cos::Object(contents)},
                {"Annots", cos::Object(cos::Array{cos::Object(comment), cos::Object(widget)})}}))));
        }
        cos::Dictionary pages = *doc.lookup(1u)->dict();
        pages.set("Kids", cos::Object(kids));
        pages.set("Count", cos::Object(300));
        doc.set_object(1, 0, cos::Object(pages));
        // The fields are also listed in the catalog's AcroForm, which is what makes them form
        // fields of the document and not just annotations on pages.
        const cos::ObjectId root = *doc.root_ref();
        cos::Dictionary catalog = *doc.lookup(root.number)->dict();
        catalog.set("AcroForm", cos::Object(cos::Dictionary{{"Fields", cos::Object(fields)}}));
        doc.set_object(root.number, root.generation, cos::Object(catalog));
        auto saved = doc.save({});
        if (!saved || !cos::write_file(out.string(), saved->parts())) std::fprintf(stderr, "could not make %s\n", out.c_str());
        return out;
    }();
    return path;
}

void BM_FlattenAndSave(benchmark::State& state) {
    const auto bytes = cos::make_shared_bytes(read(annotated_pages()));
    const fs::path out = kDir / "flattened-ours.pdf";
    std::vector<std::uint64_t> pages(300);
    std::iota(pages.begin(), pages.end(), 0);
    for (auto _ : state) {
        // Flattening alters the document, so a fresh load is needed for each iteration to have
        // annotations left to draw.
        auto doc = cos::Document::load(bytes);
        auto drawn = edit::flatten(*doc, pages, true, true);
        // The expected count is 300 pages times two annotations, the highlight and the widget; any
        // other number marks the run as failed.
        if (!drawn || *drawn != 600) state.SkipWithError("flatten failed");
        auto saved = doc->save({});
        if (!saved || !cos::write_file(out.string(), saved->parts())) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_FlattenAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfFlatten(benchmark::State& state) {
    // The option makes qpdf draw annotations into the page content, so both tools do the same kind
    // of work on the same file.
    const std::string cmd = fmt::format("qpdf --flatten-annotations=all '{}' '{}' >/dev/null 2>&1",
                                        annotated_pages().string(), (kDir / "flattened-qpdf.pdf").string());
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        if (rc != 0 && WEXITSTATUS(rc) != 3) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfFlatten)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
