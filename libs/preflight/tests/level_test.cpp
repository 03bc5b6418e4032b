/*
 * Pins which spellings PdfaLevel::parse maps to the two levels and which it rejects, and the
 * display name and part number of each level.
 */
#include <gtest/gtest.h>

#include "quirewell/preflight/metadata.hpp"

namespace qw::preflight {
namespace {

TEST(PdfaLevel, ParseAcceptsTheUsualSpellings) {
    // Case and outer spaces do not matter, but a tab is not skipped and a bare "2" lacks its
    // letter. The last literal is split because "\xb02b" would be read as one hex escape.
    const std::pair<std::string_view, std::optional<PdfaLevel>> cases[] = {
        {"2b", PdfaLevel::A2b},       {"2B", PdfaLevel::A2b},        {"A-2b", PdfaLevel::A2b},
        {"pdf/a 2b", PdfaLevel::A2b}, {"PDF/A-2B", PdfaLevel::A2b},  {"3b", PdfaLevel::A3b},
        {"PDF/A-3B", PdfaLevel::A3b}, {" a3b ", PdfaLevel::A3b},     {"pdfa3b", PdfaLevel::A3b},
        {"4b", std::nullopt},         {"", std::nullopt},            {"2", std::nullopt},
        {"2a", std::nullopt},         {"pdf-2b", std::nullopt},      {"2b\t", std::nullopt},
        {"pdfa_2b", std::nullopt},    {"\xc4\xb0" "2b", std::nullopt},
    };
    for (const auto& [text, level] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PdfaLevel::parse(text), level);
    }
}

TEST(PdfaLevel, NamesAndParts) {
    EXPECT_EQ(display_name(PdfaLevel::A2b), "PDF/A-2b");
    EXPECT_EQ(display_name(PdfaLevel::A3b), "PDF/A-3b");
    EXPECT_EQ(part_number(PdfaLevel::A2b), 2);
    EXPECT_EQ(part_number(PdfaLevel::A3b), 3);
}

}  // namespace
}  // namespace qw::preflight
