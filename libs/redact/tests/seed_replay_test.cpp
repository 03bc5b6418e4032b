// The fuzz seeds (and any input that once failed) replayed through the interpreter and image blanking.
#include <filesystem>

#include <gtest/gtest.h>

#include "../../cos/tests/pdf_builder.hpp"
#include "interp_helpers.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/image.hpp"

namespace qw::redact {
namespace {

std::vector<std::string> seeds(const char* target) {
    std::vector<std::string> files;
    const auto dir = std::filesystem::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / target;
    if (!std::filesystem::exists(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().string());
    return files;
}

TEST(SeedReplay, Interpreter) {
    for (const auto& path : seeds("redact_interp_fuzz")) {
        const auto bytes = ::qw::testing::read_file(path);
        for (bool count_only : {false, true}) {
            if (bytes.starts_with("%PDF")) {
                auto doc = cos::Document::load(::qw::testing::shared(bytes));
                if (!doc) continue;
                auto pages = pagetree::list_pages(*doc);
                for (std::size_t i = 0; i < pages.size(); ++i) {
                    auto contents = page_contents(*doc, pages[i].dictionary, i);
                    if (!contents) continue;
                    auto resources = interp::resource_dictionary(*doc, pages[i].dictionary, "Resources");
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
        const auto split = bytes.find("stream\n");
        if (split == std::string::npos) continue;
        cos::Lexer lexer(cos::as_bytes(std::string_view(bytes).substr(0, split)));
        auto dict = cos::parse_object(lexer);
        if (!dict || !dict->is_dictionary()) continue;
        const std::string data = bytes.substr(split + 7);
        cos::Stream stream{*dict->as_dictionary(), cos::make_shared_bytes(cos::as_bytes(data))};
        auto doc = cos::Document::new_document();
        doc.add_object(cos::Object(stream));
        auto result = image::redact_image(doc, stream, {100, 0, 0, 100, 0, 0}, std::vector<Area>{{0, 0, 50, 50}});
        EXPECT_LE(result.index(), 2u) << path;
    }
}

}  // namespace
}  // namespace qw::redact
