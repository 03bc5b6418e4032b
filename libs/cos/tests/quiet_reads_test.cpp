/*
 * Checks that failed object reads are counted, not reported, while a QuietReads is alive. Both
 * tests load a small file with objects that do not parse, read those through Document::get inside
 * and outside such a scope, and compare the scope's count with the document's warnings. A failure
 * counts in the open scopes of its own thread.
 */
#include <thread>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"

using namespace qw::cos;
using qw::testing::PdfBuilder;
using qw::testing::shared;

namespace {

Document load_ok(const std::string& text) {
    auto r = Document::load(shared(text));
    EXPECT_TRUE(r.has_value());
    return r ? std::move(*r) : Document::new_document();
}

}  // namespace

TEST(QuietReads, FailuresAreCountedAndReportedByTheNextOrdinaryRead) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /A [1 >>");
    b.add(5, "(fine)");
    b.add(6, "[ 1 2");
    Document doc = load_ok(b.build());
    const auto at_load = doc.warnings();
    {
        QuietReads quiet;
        EXPECT_TRUE(doc.get(5)->is_string());
        EXPECT_EQ(quiet.failures(), 0u);
        EXPECT_TRUE(doc.get(6)->is_null());
        EXPECT_TRUE(doc.get(4)->is_null());
        doc.note_damage("a damaged page tree");
        // Two null reads and the noted damage make 3; object 5 parses and adds nothing.
        EXPECT_EQ(quiet.failures(), 3u);
        EXPECT_EQ(doc.warnings(), at_load);
    }
    // Read again in the other order: the warnings follow these reads.
    EXPECT_TRUE(doc.get(4)->is_null());
    EXPECT_TRUE(doc.get(6)->is_null());
    const auto now = doc.warnings();
    // The quiet reads left nothing behind, the noted damage included.
    ASSERT_EQ(now.size(), at_load.size() + 2);
    EXPECT_EQ(now[now.size() - 2], "object 4 cannot be read and reads as null: object 4 is missing");
    EXPECT_EQ(now.back(), "object 6 cannot be read and reads as null: object 6 is missing");
}

TEST(QuietReads, KeepsToItsThreadAndNests) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /A [1 >>");
    b.add(6, "[ 1 2");
    Document doc = load_ok(b.build());
    const std::size_t at_load = doc.warnings().size();
    QuietReads outer;
    {
        QuietReads inner;
        EXPECT_TRUE(doc.get(6)->is_null());
        EXPECT_EQ(inner.failures(), 1u);
    }
    EXPECT_EQ(outer.failures(), 1u);
    // This thread has opened no scope, so its failed read becomes a warning instead.
    std::thread other([&] { EXPECT_TRUE(doc.get(4)->is_null()); });
    other.join();
    EXPECT_EQ(outer.failures(), 1u);
    EXPECT_EQ(doc.warnings().size(), at_load + 1);
}
