// Listing real files agrees with an independent reader's view of each page's /Annots.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "helpers.hpp"
#include "quirewell/annot/annot.hpp"

using namespace qw;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

using PageSubtype = std::pair<std::size_t, std::string>;

// Returns the dictionary behind an entry of qpdf's JSON, or null. A reference is a string such as
// "10 0 R", stored under the key "obj:10 0 R", and a stream gives its dictionary. The pointer
// leads into the caller's JSON, which must outlive it. The value may still be a number or an
// array, for which contains simply answers false.
const json* object_dict(const json& objects, const json& ref) {
    if (ref.is_object()) return &ref;
    if (!ref.is_string()) return nullptr;
    auto it = objects.find("obj:" + ref.get<std::string>());
    if (it == objects.end()) return nullptr;
    if (it->contains("value")) return &(*it)["value"];
    if (it->contains("stream")) return &(*it)["stream"]["dict"];
    return nullptr;
}

// (page, subtype) of every annotation per qpdf, less links, pop-ups and widgets.
std::optional<std::vector<PageSubtype>> qpdf_view(const fs::path& file) {
    // The process number in the name keeps test programs running side by side from overwriting
    // each other's output.
    const std::string out = (fs::temp_directory_path() / fmt::format("annot_corpus_{}.json", ::getpid())).string();
    const std::string cmd = fmt::format("qpdf --json=2 --json-key=pages --json-key=qpdf '{}' > '{}' 2>/dev/null",
                                        file.string(), out);
    const int rc = std::system(cmd.c_str());
    std::ifstream in(out);
    // With exceptions turned off, broken or empty output gives a discarded value, which is tested
    // below.
    json doc = json::parse(in, nullptr, false);
    // Removed before the result is judged, so the early return leaves no file behind.
    std::remove(out.c_str());
    // qpdf exits with 3 when it succeeded with warnings, so that output is still used.
    if ((rc != 0 && WEXITSTATUS(rc) != 3) || doc.is_discarded()) return std::nullopt;
    // In version 2 of the format, the first element is a header and the second maps the objects.
    const json& objects = doc["qpdf"][1];
    std::vector<PageSubtype> view;
    std::size_t page = 0;
    for (const json& p : doc["pages"]) {
        const json* dict = object_dict(objects, p["object"]);
        if (dict && dict->contains("/Annots")) {
            const json* annots = &(*dict)["/Annots"];
            if (annots->is_string()) {
                auto it = objects.find("obj:" + annots->get<std::string>());
                annots = it != objects.end() && it->contains("value") ? &(*it)["value"] : nullptr;
            }
            if (annots && annots->is_array())
                for (const json& a : *annots) {
                    const json* ad = object_dict(objects, a);
                    if (!ad || !ad->contains("/Subtype") || !(*ad)["/Subtype"].is_string()) continue;
                    std::string subtype = (*ad)["/Subtype"].get<std::string>();
                    // Names start with a slash in this JSON. A subtype given by reference, such as
                    // "13 0 R", is a string too but fails this test, which matches the rule that
                    // only a direct name counts.
                    if (subtype.empty() || subtype[0] != '/') continue;
                    subtype.erase(0, 1);
                    if (subtype == "Link" || subtype == "Popup" || subtype == "Widget") continue;
                    view.emplace_back(page, subtype);
                }
        }
        // Pages without annotations are counted too, or later page numbers would not match the
        // listing.
        ++page;
    }
    std::sort(view.begin(), view.end());
    return view;
}

// Files that either reader can't open are passed over, so this compares listings and not how much
// damage is tolerated.
TEST(Corpus, ListingAgreesWithQpdf) {
    const fs::path corpus = QW_CORPUS_DIR;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
    if (!qw::testing::have_tool("qpdf")) GTEST_SKIP() << "no qpdf";
    std::size_t files_with_comments = 0;
    for (const char* folder : {"real", "synthetic", "forms"}) {
        if (!fs::exists(corpus / folder)) continue;
        for (const auto& entry : fs::directory_iterator(corpus / folder)) {
            if (entry.path().extension() != ".pdf") continue;
            auto expected = qpdf_view(entry.path());
            if (!expected) continue;
            auto doc = cos::Document::load(qw::testing::shared(qw::testing::read_file(entry.path().string())));
            if (!doc) continue;
            std::vector<PageSubtype> ours;
            for (const annot::Comment& c : annot::list_comments(*doc)) ours.emplace_back(c.page, c.subtype);
            // The listing orders a page by height and qpdf's view by array position, so both are
            // sorted before comparing.
            std::sort(ours.begin(), ours.end());
            EXPECT_EQ(ours, *expected) << entry.path();
            if (!ours.empty()) ++files_with_comments;
        }
    }
    // Keeps the test from passing when hardly any file had a comment to compare.
    EXPECT_GE(files_with_comments, 3u);
}

}  // namespace
