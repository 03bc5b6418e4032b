// Collecting and filling a form of 1,000 text fields, next to qpdf reading the same form's fields.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/form.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw;

// Only names the directory. form_file() creates it before writing into it.
const fs::path kDir = fs::temp_directory_path() / "qw-bench";

// `count` text fields over ten pages; the last `calculated` of them sum the field before them.
std::vector<std::uint8_t> make_form(int count, int calculated) {
    cos::Document doc = cos::Document::new_document();
    // Object 1 has to be the page tree root that the new document's catalog already names: the
    // pages use it as Parent, set_object below replaces it, and the catalog itself only gains an
    // AcroForm entry.
    const std::uint32_t pages_node = 1;
    std::vector<cos::Object> page_refs;
    std::vector<std::vector<cos::Object>> annots(10);
    cos::Array fields;
    for (int i = 0; i < count; ++i) {
        // Field and widget share one dictionary: FT, T and V belong to the form field, Subtype and
        // Rect to its annotation. Rows step down by 7 units, so field 205 is in row 5 and spans y
        // from 665 to 671.
        cos::Dictionary f{{"Type", cos::Object::name("Annot")},
                          {"Subtype", cos::Object::name("Widget")},
                          {"FT", cos::Object::name("Tx")},
                          {"T", cos::Object::string(fmt::format("field{}", i))},
                          {"V", cos::Object::string(fmt::format("{}", i))},
                          {"Rect", cos::Object(cos::Array{cos::Object(10), cos::Object(700 - (i % 100) * 7),
                                                          cos::Object(200), cos::Object(706 - (i % 100) * 7)})}};
        // With 1000 fields and 200 calculated, this holds for i from 800 to 999: field800 sums
        // field799, field801 sums field800, and so on in a chain. calculated must stay below
        // count, or field0 would refer to a field named "field-1".
        if (i >= count - calculated) {
            const std::string script = fmt::format("AFSimple_Calculate(\"SUM\", \"field{}\");", i - 1);
            f.set("AA", cos::Object(cos::Dictionary{
                            {"C", cos::Object(cos::Dictionary{{"S", cos::Object::name("JavaScript")},
                                                              {"JS", cos::Object::string(script)}})}}));
        }
        // The object is added first because its id is needed twice, in the form's Fields and in
        // the Annots of its page.
        const cos::ObjectId id = doc.add_object(cos::Object(std::move(f)));
        fields.emplace_back(id);
        // Fields go to the pages in turn, so field 0 and field 10 share the first page, and 1000
        // fields make 100 annotations per page.
        annots[static_cast<std::size_t>(i) % 10].emplace_back(id);
    }
    // The pages can only be built now that all annotation ids are known. Each list is moved into
    // its page and is left unusable afterwards.
    for (auto& list : annots) {
        cos::Dictionary page{{"Type", cos::Object::name("Page")},
                             {"Parent", cos::Object(cos::ObjectId{pages_node, 0})},
                             {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(612), cos::Object(792)})},
                             {"Annots", cos::Object(cos::Array(std::move(list)))}};
        page_refs.emplace_back(doc.add_object(cos::Object(std::move(page))));
    }
    doc.set_object(pages_node, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                                                {"Kids", cos::Object(cos::Array(page_refs))},
                                                                {"Count", cos::Object(10)}}));
    // The calculation order runs upwards, so each calculated field comes after the field it sums
    // and reads a value that is already new.
    cos::Array order;
    for (int i = count - calculated; i < count; ++i) order.push_back(fields[static_cast<std::size_t>(i)]);
    const std::uint32_t form = doc.add_dictionary(cos::Dictionary{{"Fields", cos::Object(fields)}, {"CO", cos::Object(order)}});
    // Works on a copy of the catalog and stores it back under the same number, which keeps the
    // document's root reference valid.
    cos::Object catalog = *doc.get(doc.root_ref()->number);
    catalog.dict()->set("AcroForm", cos::Object(cos::ObjectId{form, 0}));
    doc.set_object(doc.root_ref()->number, 0, std::move(catalog));
    return doc.save(cos::WriteOptions{})->joined();
}

const fs::path& form_file() {
    // The static initialiser writes the file once per process, on the first call, and replaces one
    // left by an earlier run. The temporary ofstream is destroyed at the end of its statement, so
    // the file is flushed and closed before the path is returned.
    static const fs::path path = [] {
        fs::create_directories(kDir);
        fs::path out = kDir / "form-1000.pdf";
        const auto bytes = make_form(1000, 0);
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return out;
    }();
    return path;
}

void BM_LoadAndCollect1000(benchmark::State& state) {
    // The file is read before the loop, so the time covers parsing and collecting but no disk
    // access. The qpdf benchmark, in contrast, pays for process start and file reading in each
    // iteration.
    std::ifstream in(form_file(), std::ios::binary);
    const auto bytes = cos::make_shared_bytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    for (auto _ : state) {
        auto doc = cos::Document::load(bytes);
        auto fields = forms::collect_fields(*doc);
        if (fields.size() != 1000) state.SkipWithError("wrong field count");
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_LoadAndCollect1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfAcroformJson1000(benchmark::State& state) {
    const std::string cmd = fmt::format("qpdf --json=2 --json-key=acroform '{}' >/dev/null 2>&1", form_file().string());
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        // std::system returns a wait status, so the exit code has to be extracted first. qpdf
        // exits with 3 when it succeeded with warnings, which counts as success here.
        if (rc != 0 && WEXITSTATUS(rc) != 3) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfAcroformJson1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One fill of a 1,000-field form whose last 200 fields are calculated: the recalculation collects
// the model 401 times.
void BM_FillWith200Calculated(benchmark::State& state) {
    const auto bytes = cos::make_shared_bytes(make_form(1000, 200));
    const cos::Document loaded = *cos::Document::load(bytes);
    forms::NoScripts none;
    for (auto _ : state) {
        // Filling changes the document, so each iteration needs a fresh clone of the loaded one.
        // The timer is paused to leave the copying out of the result.
        state.PauseTiming();
        cos::Document doc = loaded.clone();
        state.ResumeTiming();
        auto filled = forms::fill_field(doc, "field0", forms::FieldValue{forms::FieldValue::Text{"5"}}, none);
        if (!filled) state.SkipWithError("fill failed");
    }
}
// The fixed count of three replaces the library's own search for a number of iterations, which
// keeps the total run time short.
BENCHMARK(BM_FillWith200Calculated)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
