/*
 * Pins the library's rule table to a literal copy and checks the text lookups against it. One test
 * walks both tables by index, so a rule's position matters as much as its strings; the other feeds
 * near misses to the lookups and expects no result. Adding, renaming or moving a rule needs the
 * same change in the copy.
 */
#include <gtest/gtest.h>

#include "quirewell/a11y/check.hpp"

namespace qw::a11y {
namespace {

// Category is held as its text id, so the comparison goes through category_id. A row left out of
// the table would stay as empty views and fail against a named rule.
struct Row {
    std::string_view id, name, category;
};

// Number (the index), id, name and category of every rule.
constexpr std::array<Row, RULE_COUNT> kTable = {{
    {"permission-flag", "Accessibility permission flag", "document"},
    {"image-only", "Image-only PDF", "document"},
    {"tagged-pdf", "Tagged PDF", "document"},
    {"logical-reading-order", "Logical Reading Order", "document"},
    {"primary-language", "Primary language", "document"},
    {"title", "Title", "document"},
    {"bookmarks", "Bookmarks", "document"},
    {"color-contrast", "Color contrast", "document"},
    {"tagged-content", "Tagged content", "page_content"},
    {"tagged-annotations", "Tagged annotations", "page_content"},
    {"tab-order", "Tab order", "page_content"},
    {"character-encoding", "Character encoding", "page_content"},
    {"tagged-multimedia", "Tagged multimedia", "page_content"},
    {"screen-flicker", "Screen flicker", "page_content"},
    {"scripts", "Scripts", "page_content"},
    {"timed-responses", "Timed responses", "page_content"},
    {"navigation-links", "Navigation links", "page_content"},
    {"tagged-form-fields", "Tagged form fields", "forms"},
    {"field-descriptions", "Field descriptions", "forms"},
    {"figures-alt-text", "Figures alternate text", "alternate_text"},
    {"nested-alt-text", "Nested alternate text", "alternate_text"},
    {"alt-text-associated", "Associated with content", "alternate_text"},
    {"alt-text-hides-annotation", "Hides annotation", "alternate_text"},
    {"other-elements-alt-text", "Other elements alternate text", "alternate_text"},
    {"table-rows", "Rows", "tables"},
    {"table-cells", "TH and TD", "tables"},
    {"table-headers", "Headers", "tables"},
    {"table-regularity", "Regularity", "tables"},
    {"table-summary", "Summary", "tables"},
    {"list-items", "List items", "lists"},
    {"lbl-lbody", "Lbl and LBody", "lists"},
    {"heading-nesting", "Appropriate nesting", "headings"},
}};

TEST(Rules, TableIsPinned) {
    for (std::size_t i = 0; i < RULE_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RULES[i].id, kTable[i].id);
        EXPECT_EQ(RULES[i].name, kTable[i].name);
        EXPECT_EQ(category_id(RULES[i].category), kTable[i].category);
        // The id must lead back to its own index: "image-only" gives 1. Two rules sharing an id
        // would fail here, since the lookup returns a single index.
        EXPECT_EQ(rule_from_id(kTable[i].id), std::optional<std::uint8_t>(static_cast<std::uint8_t>(i)));
        EXPECT_EQ(category_from_id(kTable[i].category), RULES[i].category);
    }
}

TEST(Rules, IdsAreExact) {
    // Case, trailing space and underscore for hyphen each count: "title" is an id, "Title" only
    // that rule's name.
    for (std::string_view id : {"Title", "TITLE", "title ", "", "tagged_pdf"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(rule_from_id(id));
    }
    // Category ids take an underscore where rule ids take a hyphen, so "page_content" matches and
    // "page-content" doesn't.
    for (std::string_view id : {"Tables", "page-content", "", "table"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(category_from_id(id));
    }
}

}  // namespace
}  // namespace qw::a11y
