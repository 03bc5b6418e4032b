/*
 * Checks how JSON tool arguments become a document id, 0-based page indices and insertion
 * positions, and the exact message given for each refusal. JSON text is parsed and handed to the
 * function under test, and the returned Result is compared with either a value or an error. Single
 * values are wrapped into one-element lists first, so one case type and one checker serve pages,
 * positions and page lists alike. Page counts are plain numbers, so no document is opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "quirewell/automation/pages.hpp"

namespace qw::automation {
namespace {

TEST(DocumentArgument, PositiveIds) {
    EXPECT_EQ(doc_arg(json::parse(R"({"doc": 1})")).value(), 1);
    EXPECT_EQ(doc_arg(json::parse(R"({"doc": 9223372036854775807})")).value(), 9223372036854775807LL);
    // The largest signed 64-bit value is accepted above, and one more is refused here as a
    // non-integer instead of wrapping to a negative id. A null counts as missing, not as a wrong
    // type.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"doc": 0})", "doc must be positive"},
        {R"({"doc": -1})", "doc must be positive"},
        {R"({"doc": 9223372036854775808})", "doc must be an integer"},
        {R"({"doc": "1"})", "doc must be an integer"},
        {R"({"doc": null})", "missing argument doc"},
    };
    for (const auto& [args, message] : refused) {
        auto got = doc_arg(json::parse(args));
        ASSERT_FALSE(got) << args;
        EXPECT_EQ(got.error(), ToolError::invalid(message)) << args;
    }
    // An unknown id is a failed error, not an invalid one: the argument is well formed but names
    // nothing open.
    EXPECT_EQ(no_such_document(2), ToolError::failed("no open document with id 2 (see doc_list)"));
}

// Each case: arguments, page count, then the 0-based result or the message.
struct PageCase {
    const char* args;
    std::size_t pages;
    // The alternative held picks the check: a list expects success, a string expects a refusal
    // with that text.
    std::variant<std::vector<std::size_t>, const char*> expected;
};

void check(const Result<std::vector<std::size_t>>& got, const PageCase& c) {
    SCOPED_TRACE(::testing::Message() << c.args << " on " << c.pages << " pages");
    if (const auto* message = std::get_if<const char*>(&c.expected)) {
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), ToolError::invalid(*message));
    } else {
        ASSERT_TRUE(got) << got.error().fmt();
        EXPECT_EQ(*got, std::get<std::vector<std::size_t>>(c.expected));
    }
}

// Passes an error through unchanged, so refusals can go to check just like values.
Result<std::vector<std::size_t>> as_list(Result<std::size_t> r) {
    if (!r) return std::unexpected(r.error());
    return std::vector<std::size_t>{*r};
}

TEST(PageArguments, SinglePages) {
    // Page 5 of 5 gives index 4. The lowest 64-bit value would overflow if 1 were subtracted
    // before the range check. 2.0 is refused although it is whole, because JSON parses it as a
    // float.
    const PageCase cases[] = {
        {R"({"page": 1})", 5, std::vector<std::size_t>{0}},
        {R"({"page": 5})", 5, std::vector<std::size_t>{4}},
        {R"({"page": 6})", 5, "page 6 is out of range: the document has 5 pages"},
        {R"({"page": 0})", 5, "page 0 is out of range: the document has 5 pages"},
        {R"({"page": -9223372036854775808})", 1, "page -9223372036854775808 is out of range: the document has 1 pages"},
        {R"({"page": 1})", 0, "page 1 is out of range: the document has 0 pages"},
        {R"({"page": 2.0})", 5, "page must be an integer"},
        {R"({})", 5, "missing argument page"},
    };
    for (const PageCase& c : cases) check(as_list(page_index(json::parse(c.args), c.pages)), c);
}

TEST(PageArguments, InsertionPositions) {
    // A position may be one past the last page, so 3 pages allow 1 to 4, and an empty document
    // still accepts 1.
    const PageCase cases[] = {
        {R"({"at": 1})", 3, std::vector<std::size_t>{0}},
        {R"({"at": 4})", 3, std::vector<std::size_t>{3}},
        {R"({"at": 5})", 3, "at must be between 1 and 4 (the document has 3 pages)"},
        {R"({"at": 0})", 3, "at must be between 1 and 4 (the document has 3 pages)"},
        {R"({"at": 1})", 0, std::vector<std::size_t>{0}},
        {R"({"to": 9223372036854775807})", 3, "to must be between 1 and 4 (the document has 3 pages)"},
        {R"({"to": "2"})", 3, "to must be an integer"},
    };
    for (const PageCase& c : cases) {
        const json args = json::parse(c.args);
        // Each row has a single key, which doubles as the argument name, so one table covers both
        // at and to.
        const std::string name = args.begin().key();
        check(as_list(position_index(args, name, c.pages)), c);
    }
}

TEST(PageArguments, PageLists) {
    // Order and duplicates are kept. Numbers below 1 are refused before the upper bound is looked
    // at, so [9, 0] complains about 0, not 9.
    const PageCase cases[] = {
        {R"({"pages": [3, 3, 1]})", 5, std::vector<std::size_t>{2, 2, 0}},
        {R"({"pages": [2, 9]})", 5, "page 9 is out of range: the document has 5 pages"},
        {R"({"pages": [9, 0]})", 5, "page numbers start at 1 (got 0)"},
        {R"({"pages": [0]})", 5, "page numbers start at 1 (got 0)"},
        {R"({"pages": [-4, 2]})", 5, "page numbers start at 1 (got -4)"},
        {R"({"pages": []})", 5, "pages must list at least one page"},
        {R"({"pages": null})", 5, "missing argument pages"},
        {R"({"pages": [1, "2"]})", 5, "pages must be an array of integers"},
        {R"({"pages": 2})", 5, "pages must be an array of integers"},
    };
    for (const PageCase& c : cases) check(page_list_indices(json::parse(c.args), c.pages), c);
    // The conversion itself accepts an empty list; only the argument reader refuses one.
    EXPECT_EQ(page_indices(std::vector<std::int64_t>{}).value(), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace qw::automation
