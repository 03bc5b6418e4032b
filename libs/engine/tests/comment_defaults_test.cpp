/*
 * Pins down two lookups of the engine: the default look of a comment by kind and sub-kind, and the
 * fill-and-sign items found by name and turned into comments. The first test runs a table of cases
 * through default_comment_style, taking each kind's code from the comment-kind variant itself. The
 * second fixes the session's clock first, because the date item gets its text from it, and then
 * builds items with fill_sign_comment, ending with one that fails.
 */
#include <gtest/gtest.h>

#include "quirewell/engine/comment_defaults.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::engine {
namespace {

TEST(CommentStyles, DefaultsByKind) {
    using annot::CommentStyle;
    using Rgb = annot::Rgb;
    // Takes the code from the variant, so the rows below follow their kinds if the alternatives
    // are ever reordered; the fixed numbers at the end of the test catch such a reorder.
    auto tag = [](annot::CommentKind kind) { return kind.tag(); };
    struct Case {
        std::uint8_t code;
        std::uint8_t sub_kind;
        CommentStyle expected;
    };
    const Rgb red{0.89, 0.13, 0.13};
    // The sub-kind matters for text markup, where 0 to 3 give four colours, and for stamps, where
    // several stamps share one colour. Only the redaction row sets the optional first colour.
    const Case cases[] = {
        {tag(annot::StickyNote{}), 0, {std::nullopt, {1, 0.82, 0}, 1, 1}},
        {tag(annot::TextMarkup{}), 0, {std::nullopt, {1, 0.94, 0}, 1, 1}},
        {tag(annot::TextMarkup{}), 1, {std::nullopt, {0, 0.47, 0.84}, 1, 1}},
        {tag(annot::TextMarkup{}), 2, {std::nullopt, red, 1, 1}},
        {tag(annot::TextMarkup{}), 3, {std::nullopt, {0.18, 0.62, 0.36}, 1, 1}},
        {tag(annot::Oval{}), 0, {std::nullopt, red, 1, 2}},
        {tag(annot::Line{}), 1, {std::nullopt, red, 1, 2}},
        {tag(annot::Pencil{}), 0, {std::nullopt, {0, 0.4, 0.87}, 1, 2}},
        {tag(annot::Typewriter{}), 0, {std::nullopt, {0, 0, 0}, 1, 0}},
        {tag(annot::FillSignMark{}), 2, {std::nullopt, {0, 0, 0}, 1, 1.5}},
        {tag(annot::DrawnSignature{}), 0, {std::nullopt, {0, 0, 0}, 1, 1.5}},
        {tag(annot::Stamp{}), annot::StampKind::Approved, {std::nullopt, {0.13, 0.55, 0.13}, 1, 2}},
        {tag(annot::Stamp{}), annot::StampKind::DynReviewed, {std::nullopt, {0.13, 0.55, 0.13}, 1, 2}},
        {tag(annot::Stamp{}), annot::StampKind::Void, {std::nullopt, {0.8, 0.1, 0.1}, 1, 2}},
        {tag(annot::Stamp{}), annot::StampKind::DynConfidential, {std::nullopt, {0.8, 0.1, 0.1}, 1, 2}},
        {tag(annot::Stamp{}), annot::StampKind::PreliminaryResults, {std::nullopt, {0.1, 0.3, 0.7}, 1, 2}},
        {tag(annot::Stamp{}), annot::StampKind::DynRevised, {std::nullopt, {0.1, 0.3, 0.7}, 1, 2}},
        {tag(annot::Stamp{}), annot::StampKind::Witness, {std::nullopt, {0.85, 0.35, 0.05}, 1, 2}},
        {tag(annot::TypedSignature{}), 0, {std::nullopt, {0, 0, 0}, 1, 0}},
        {tag(annot::PictureStamp{}), 0, {std::nullopt, {0, 0, 0}, 1, 0}},
        {tag(annot::RedactionMark{}), 0, {Rgb{0, 0, 0}, red, 1, 1}},
        {tag(annot::PolyLine{}), 0, {std::nullopt, red, 1, 2}},
        {tag(annot::Callout{}), 0, {std::nullopt, {0, 0, 0}, 1, 1}},
        {tag(annot::InsertedText{}), 0, {std::nullopt, {0, 0.47, 0.84}, 1, 1}},
        {tag(annot::FileAttachment{}), 3, {std::nullopt, {0, 0.47, 0.84}, 1, 1}},
    };
    for (const Case& c : cases) {
        // The casts to int matter: a std::uint8_t would be streamed as a character, not as a
        // number.
        SCOPED_TRACE(::testing::Message() << "code " << int(c.code) << " sub " << int(c.sub_kind));
        EXPECT_EQ(default_comment_style(c.code, c.sub_kind), c.expected);
    }
    // Codes are the positions in the comment-kind variant.
    EXPECT_EQ(tag(annot::FileAttachment{}), 18);
    // A second fixed position, so a kind inserted before either of the two shifts a number and
    // fails here.
    EXPECT_EQ(tag(annot::RedactionMark{}), 13);
}

TEST(FillSign, ItemsByName) {
    Session s;
    s.hooks.clock = [] { return std::int64_t{1767225600}; };  // 2026-01-01
    EXPECT_EQ(fill_sign_item_named("initials"), FillSignItem::Initials);
    // The lower-case "initials" is found, while the capitalised "Text" yields an empty result.
    EXPECT_FALSE(fill_sign_item_named("Text"));
    // The text argument does not reach a date item: its contents come from the clock, written
    // without leading zeros.
    auto date = fill_sign_comment(s, FillSignItem::Date, 100, 100, "ignored", "Ann");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->contents, "1/1/2026");
    EXPECT_EQ(date->author, "Ann");
    auto line = fill_sign_comment(s, FillSignItem::Line, 100, 100, "", "Ann");
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->kind.get<annot::FillSignMark>());
    EXPECT_EQ(line->kind.get<annot::FillSignMark>()->mark, annot::SignMark::Line);
    // Three spaces count as no text, so the caller gets an error with a cause instead of an empty
    // signature.
    const auto blank = fill_sign_comment(s, FillSignItem::Signature, 100, 100, "   ", "Ann");
    ASSERT_FALSE(blank);
    EXPECT_EQ(to_string(blank.error()), "text has nothing to draw");
    EXPECT_EQ(blank.error().cause(), Cause::InvalidArgument);
}

}  // namespace
}  // namespace qw::engine
