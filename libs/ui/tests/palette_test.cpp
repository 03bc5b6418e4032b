/*
 * Pins how the command palette scores and lists entries, what choosing one does to the shell, and
 * how byte counts are written. Entries come from `palette_entries`, which takes the app and a
 * query, and one of them goes back through `choose_palette_entry`. A bare `App` with no document
 * is enough for these tests.
 */
#include "shell/palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "widgets/byte_size.hpp"

namespace qw::ui::chrome {
namespace {

std::vector<std::string> labels(const std::vector<PaletteEntry>& entries) {
    std::vector<std::string> out;
    for (const PaletteEntry& e : entries) out.push_back(e.label);
    return out;
}

TEST(Palette, Score) {
    struct Case {
        std::string_view text, query;
        std::optional<std::uint64_t> score;
    };
    // The score is the offset of the match: "pages" starts at 7 in "Rotate pages". Letters found
    // only scattered but in order score 100, and "ptr" fails because its order is wrong. Case is
    // ignored beyond ASCII, yet "ß" does not match "ss".
    const Case cases[] = {
        {"Anything", "", 0},          {"Save As…", "save", 0},      {"Rotate pages", "pages", 7},
        {"Rotate pages", "rtp", 100}, {"Rotate pages", "ptr", std::nullopt},
        {"ÉDITER", "édi", 0},         {"Straße", "ss", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(palette_score(c.text, c.query), c.score) << c.text << " / " << c.query;
}

TEST(Palette, EntriesWithoutADocument) {
    App app;
    const auto all = palette_entries(app, "");
    // Must stop the test on failure, since `names.begin() + 3` below needs three entries.
    ASSERT_EQ(all.size(), kMaxPaletteEntries);
    const auto names = labels(all);
    EXPECT_EQ(std::vector(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"Open…", "New blank PDF", "Create PDF from file…"}));
    EXPECT_TRUE(std::ranges::all_of(all, [](const PaletteEntry& e) { return e.enabled && e.score == 0; }));
    EXPECT_EQ(all.front().detail, "Ctrl+O");

    EXPECT_EQ(labels(palette_entries(app, "  SAVE ")), labels(palette_entries(app, "save")));

    // Only the id holds "palette": listed at the id's score plus 50.
    const auto by_id = palette_entries(app, "palette");
    const auto it = std::ranges::find(by_id, std::optional<std::string_view>("view.palette"), &PaletteEntry::command);
    ASSERT_NE(it, by_id.end());
    // "view." takes five characters, so the word starts at offset 5 and the total is 55.
    EXPECT_EQ(it->score, 5u + 50u);

    // A planned hub item is listed once, dimmed, under its tool.
    const auto planned = palette_entries(app, "spreadsheet");
    ASSERT_FALSE(planned.empty());
    EXPECT_EQ(planned.front().command, std::optional<std::string_view>("export.xlsx"));
    EXPECT_EQ(planned.front().detail, "Export a PDF");
    EXPECT_EQ(planned.front().score, 1u);
    EXPECT_FALSE(planned.front().enabled);
}

TEST(Palette, ChoosingAPlannedItem) {
    App app;
    app.shell.palette_open = true;
    app.shell.palette_query = "spread";
    choose_palette_entry(app, palette_entries(app, app.shell.palette_query).front());
    EXPECT_FALSE(app.shell.palette_open);
    EXPECT_TRUE(app.shell.palette_query.empty());
    EXPECT_EQ(app.shell.tools_page.tool, "export");
    EXPECT_EQ(app.notice.text, "`export.xlsx` ships in milestone M10");
}

TEST(ByteSize, Text) {
    // The unit is picked from the byte count before rounding, so 1'048'575 stays in KB and reads
    // 1024.0.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "0 bytes"},          {512, "512 bytes"},    {1023, "1023 bytes"},      {1024, "1.0 KB"},
        {600'000, "585.9 KB"},   {1'048'575, "1024.0 KB"}, {1'048'576, "1.0 MB"}, {1'572'864, "1.5 MB"},
        {2'400'000, "2.3 MB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(byte_size_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace qw::ui::chrome
