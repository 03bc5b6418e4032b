// The page range row and the output dialogs: their pure rules in tables, their bodies on headless
// frames under the dialog driver.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "headless.hpp"
#include "quirewell/ui/page_range_row.hpp"
#include "quirewell/ui/registry.hpp"

namespace qw::ui {
namespace {

using engine::PageParity;

class RangeRow : public headless::Frames {
protected:
    void draw(PageRangeChoice& range, std::size_t pages) {
        headless::frame(registry_, [&] {
            widgets::begin_window("##range");
            dialogs::page_range_row(range, pages);
            widgets::end_window();
        });
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
};

TEST_F(RangeRow, AFreshRangeCoversTheDocumentAndAllPagesDisablesTheNumbers) {
    PageRangeChoice range;
    draw(range, 10);
    EXPECT_EQ(range.to, 10u);
    ASSERT_TRUE(node("All pages"));
    EXPECT_EQ(node("All pages")->toggled, Toggled::True);
    EXPECT_EQ(node("Pages from")->toggled, Toggled::False);
    const auto sliders = [&] {
        std::vector<const Node*> found;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::Slider) found.push_back(&n);
        return found;
    };
    ASSERT_EQ(sliders().size(), 2u);
    EXPECT_TRUE(sliders()[0]->disabled);

    registry_.request_click(node("Pages from")->id);
    draw(range, 10);
    draw(range, 10);
    EXPECT_FALSE(range.all_pages);
    EXPECT_FALSE(sliders()[1]->disabled);
    ASSERT_TRUE(node("Subset"));
    const Node* subset = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::ComboBox) subset = &n;
    ASSERT_TRUE(subset);
    EXPECT_EQ(subset->value, "All pages in range");
}

TEST_F(RangeRow, ARangeIsNeitherSwappedNorCutByTheRow) {
    PageRangeChoice range{7, 3, PageParity::All, false};
    draw(range, 10);
    EXPECT_EQ(range.from, 7u);
    EXPECT_EQ(range.to, 3u);
    EXPECT_TRUE(range.to_pages(10).empty());
    PageRangeChoice longer{8, 12, PageParity::All, false};
    draw(longer, 10);
    EXPECT_EQ(longer.to, 12u);  // to_pages cuts it
    EXPECT_EQ(longer.to_pages(10), (std::vector<std::size_t>{7, 8, 9}));
}

TEST(RangeRowLabels, Subsets) {
    EXPECT_EQ(dialogs::subset_label(PageParity::All), "All pages in range");
    EXPECT_EQ(dialogs::subset_label(PageParity::EvenNumbered), "Even pages only");
    EXPECT_EQ(dialogs::subset_label(PageParity::OddNumbered), "Odd pages only");
}

}  // namespace
}  // namespace qw::ui
