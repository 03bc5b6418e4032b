// The fuzz seeds (and any input that once failed) replayed through the interpreter and image blanking.
#include <filesystem>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "interp_helpers.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/image.hpp"

namespace qw::redact {
namespace {

std::vector<std::string> seeds(const char* target) {
    std::vector<std::string> files;
    const auto dir = std::filesystem::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / target;
    // directory_iterator throws on a missing directory, so that case gives an empty list, and the
    // tests then loop over nothing and pass.
    if (!std::filesystem::exists(dir)) return files;
    // The order of the entries is unspecified, so a failure is identified by the path the
    // expectations print.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().string());
    return files;
}

TEST(SeedReplay, Interpreter) {
    for (const auto& path : seeds("redact_interp_fuzz")) {
        const auto bytes = ::qw::testing::read_file(path);
        for (bool count_only : {false, true}) {
            // A seed is either a whole file or a bare content stream, told apart by the %PDF
            // header. A file that does not load, or a page whose contents cannot be read, is
            // passed over: getting that answer without a crash is enough.
            if (bytes.starts_with("%PDF")) {
                auto doc = cos::Document::load(::qw::testing::shared(bytes));
                if (!doc) continue;
                auto pages = pagetree::list_pages(*doc);
                for (std::size_t i = 0; i < pages.size(); ++i) {
                    auto contents = page_contents(*doc, pages[i].dictionary, i);
                    if (!contents) continue;
                    auto resources = interp::resource_dictionary(*doc, pages[i].dictionary, "Resources");
                    // The first decoded stream is run alone, so exactly one stream has to come
                    // back, in count-only mode as well.
                    auto r = testing::run(*doc, std::string(contents->decoded.at(0).begin(), contents->decoded.at(0).end()),
                                          resources, {.areas = {{100, 100, 300, 300}}, .count_only = count_only});
                    EXPECT_EQ(r.outcome.streams.size(), 1u) << path;
                }
            } else {
                auto r = testing::run(bytes, {{100, 100, 300, 300}}, count_only);
                EXPECT_EQ(r.outcome.streams.size(), 1u) << path;
            }
        }
    }
}

TEST(SeedReplay, ImageBlanking) {
    for (const auto& path : seeds("redact_image_fuzz")) {
        const auto bytes = ::qw::testing::read_file(path);
        // A seed is an image dictionary, the word stream with a newline, then the data up to the
        // end. The first match is the split, so a dictionary containing those characters would be
        // cut short.
        const auto split = bytes.find("stream\n");
        if (split == std::string::npos) continue;
        // The lexer reads a view into bytes, which has to stay alive while the dictionary is
        // parsed.
        cos::Lexer lexer(cos::as_bytes(std::string_view(bytes).substr(0, split)));
        auto dict = cos::parse_object(lexer);
        if (!dict || !dict->is_dictionary()) continue;
        const std::string data = bytes.substr(split + 7);
        cos::Stream stream{*dict->as_dictionary(), cos::make_shared_bytes(cos::as_bytes(data))};
        auto doc = cos::Document::new_document();
        doc.add_object(cos::Object(stream));
        // The matrix draws the image's unit square over 0 to 100 both ways, so the area covers its
        // lower left quarter.
        auto result = image::redact_image(doc, stream, {100, 0, 0, 100, 0, 0}, std::vector<Area>{{0, 0, 50, 50}});
        // Any of the first three alternatives will do; a valueless variant has an index far above
        // 2 and fails.
        EXPECT_LE(result.index(), 2u) << path;
    }
}

// As the apply fuzz target does: a mark over the middle of the first page, applied and saved.
TEST(SeedReplay, Apply) {
    for (const auto& path : seeds("redact_apply_fuzz")) {
        auto doc = cos::Document::load(::qw::testing::shared(::qw::testing::read_file(path)));
        if (!doc) continue;
        auto pages = pagetree::list_pages(*doc);
        if (pages.empty()) continue;
        const auto mark = doc->add_object(cos::Object(cos::Dictionary{
            {"Type", cos::Object::name("Annot")},
            {"Subtype", cos::Object::name("Redact")},
            {"Rect", cos::Object(cos::Array{cos::Object(100), cos::Object(100), cos::Object(400), cos::Object(500)})}}));
        const auto listed = doc->get(pages[0].id);
        if (!listed || !listed->as_dictionary()) continue;  // the page list fell back on what the object is not
        // A copy is edited and stored back under the same number and generation, so references to
        // the page still find it.
        cos::Dictionary page = *listed->as_dictionary();
        auto annots = page_annotations(*doc, page);
        annots.push_back(cos::Object(mark));
        page.set("Annots", cos::Object(cos::Array(annots.begin(), annots.end())));
        doc->set_object(pages[0].id.number, pages[0].id.generation, cos::Object(std::move(page)));
        auto report = apply(*doc);
        // A page whose content the file lists but cannot parse is refused, as nothing else is.
        if (!page_contents(*doc, pages[0].dictionary, 0)) {
            // An assertion, because error() below may be read only when the report holds no value.
            ASSERT_FALSE(report.has_value()) << path;
            EXPECT_EQ(report.error().kind, Error::Kind::UnreadablePage) << path;
            continue;
        }
        ASSERT_TRUE(report.has_value()) << path << ": " << to_string(report.error());
        auto saved = doc->save_incremental({.object_streams = false});
        ASSERT_TRUE(saved.has_value()) << path;
        const auto bytes = saved->joined();
        const std::string file(bytes.begin(), bytes.end());
        // This holds for each seed alike, so a new seed must not use these words in content that
        // is meant to survive.
        for (const char* gone : {"Secret", "Masked", "Hidden", "Named"})
            EXPECT_EQ(file.find(gone), std::string::npos) << path << ": " << gone;
    }
}

}  // namespace
}  // namespace qw::redact
