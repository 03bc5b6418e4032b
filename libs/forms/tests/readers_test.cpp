/*
 * Checks the low-level readers that turn PDF objects into widgets, options, names and numbers, and
 * the helpers that reorder annotations and encode texts. Each reader gets hand-made objects,
 * mixing valid entries with ones of the wrong type. The common rule is that bad entries are
 * skipped or give a default instead of an error, so the expected lists are often shorter than the
 * input.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/readers.hpp"

namespace qw::forms {
namespace {

using testing::FormDoc;
using testing::parse;

struct RectCase {
    const char* rect;
    std::array<double, 4> expected;
};

TEST(ReadWidgets, Rectangles) {
    // Opposite corners are sorted, so 10 20 5 2 becomes 5 2 10 20. A wrong count, an entry that is
    // not a number or a value that is not an array gives four zeros. References are followed for
    // the whole array and for single numbers: 31 is 9, so 9 2 3 4 becomes 3 2 9 4.
    const RectCase cases[] = {
        {"[10 20 5 2]", {5, 2, 10, 20}},
        {"[1 2 3]", {0, 0, 0, 0}},
        {"[1 2 /x 4]", {0, 0, 0, 0}},
        {"[1.5 2 3 4 5]", {0, 0, 0, 0}},
        {"7", {0, 0, 0, 0}},
        {"30 0 R", {1, 2, 3, 4}},
        {"[31 0 R 2 3 4]", {3, 2, 9, 4}},
    };
    for (const RectCase& c : cases) {
        FormDoc f;
        f.set(30, "[3 4 1 2]").set(31, "9");
        f.set(10, std::string("<< /Rect ") + c.rect + " >>");
        // The span points at this variable, so it can't be a temporary.
        cos::ObjectId id{10, 0};
        auto widgets = read_widgets(f.doc, std::span(&id, 1), {}, FieldKind::Text);
        ASSERT_EQ(widgets.size(), 1u) << c.rect;
        EXPECT_EQ(widgets[0].rect, c.expected) << c.rect;
    }
}

struct StateCase {
    const char* ap;
    FieldKind kind;
    std::optional<std::string> on_state;
};

TEST(ReadWidgets, OnStates) {
    // The on state is the key under /AP /N that is not Off, and it is read for check boxes and
    // radio buttons alone. /D is not consulted, and #20 in a name decodes to a space. The keys
    // decide, so it doesn't matter that 5 is never set.
    const StateCase cases[] = {
        {"<< /N << /Off 5 0 R /Yes 5 0 R >> >>", FieldKind::CheckBox, "Yes"},
        {"<< /N << /Off 5 0 R >> >>", FieldKind::CheckBox, std::nullopt},
        {"<< /N << /Off 5 0 R /Yes 5 0 R >> >>", FieldKind::Text, std::nullopt},
        {"<< /N 20 0 R >>", FieldKind::Radio, "Choice 1"},
        {"<< /D << /On 1 >> >>", FieldKind::Radio, std::nullopt},
        {"21 0 R", FieldKind::CheckBox, "On"},
    };
    for (const StateCase& c : cases) {
        FormDoc f;
        f.set(20, "<< /Choice#201 5 0 R >>").set(21, "<< /N << /On 3 /Off 4 >> >>");
        f.set(10, std::string("<< /AP ") + c.ap + " >>");
        cos::ObjectId id{10, 0};
        auto widgets = read_widgets(f.doc, std::span(&id, 1), {}, c.kind);
        ASSERT_EQ(widgets.size(), 1u);
        EXPECT_EQ(widgets[0].on_state, c.on_state) << c.ap;
    }
}

TEST(ReadWidgets, FlagsStatesPagesAndSkips) {
    FormDoc f;
    f.set(10, "<< /F 132 /AS /Yes >>")
        .set(11, "<< /F 4 /AS 40 0 R >>")
        .set(12, "<< /F 128.0 >>")
        .set(13, "<< /F 128.5 >>")
        .set(14, "[1 2]")
        .set(15, "<< /F 41 0 R >>")
        .set(40, "/Yes")
        .set(41, "128");
    // 14 is an array and 99 does not exist, so both are skipped and seven ids give five widgets,
    // with 15 as the last.
    std::vector<cos::ObjectId> ids{{10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {99, 0}, {15, 0}};
    PageIndex pages{{{11, 0}, 4}};
    auto w = read_widgets(f.doc, ids, pages, FieldKind::CheckBox);
    ASSERT_EQ(w.size(), 5u);
    // Locked is the bit 128: 132 has it and 4 doesn't. The real 128.0 counts as 128, while 128.5
    // is no whole number and is ignored.
    EXPECT_TRUE(w[0].locked);
    EXPECT_FALSE(w[1].locked);
    EXPECT_TRUE(w[2].locked);
    EXPECT_FALSE(w[3].locked);
    // /F is followed through a reference, but /AS is not, which is why 11 has no appearance state.
    EXPECT_TRUE(w[4].locked);
    EXPECT_EQ(w[0].appearance_state, "Yes");
    EXPECT_EQ(w[1].appearance_state, std::nullopt);
    EXPECT_EQ(w[0].page, std::nullopt);
    EXPECT_EQ(w[1].page, 4u);
    EXPECT_EQ(w[4].id, (cos::ObjectId{15, 0}));
    EXPECT_EQ(w[0].tab_index, std::nullopt);
}

TEST(ReadOptions, PairsAndSkips) {
    FormDoc f;
    f.set(30, "(Ref)");
    // A pair needs text in both places, so [(x)] and [1 (One)] drop out, as does the 7. Names
    // count as text, a reference to a string is followed, and of three entries the first two are
    // used.
    auto opt = parse("[(Yes) [(1) (One)] [(x)] 7 [1 (One)] /Nm 30 0 R [/a (b) (c)] <FEFF00E9>]");
    auto options = read_options(f.doc, *opt.as_array());
    std::vector<ChoiceOption> expected{{"Yes", "Yes"}, {"1", "One"}, {"Nm", "Nm"}, {"Ref", "Ref"}, {"a", "b"}, {"é", "é"}};
    EXPECT_EQ(options, expected);
    auto display = option_display_texts(options);
    EXPECT_EQ(display[1], "One");
}

TEST(ResetFormNames, ReferencesGiveThePartialName) {
    FormDoc f;
    f.set(30, "<< /T (Name) /Parent 31 0 R >>").set(31, "<< /T (Up) >>").set(32, "<< /V 1 >>").set(33, "(Direct)");
    // 30 gives its own /T without the parent's "Up", while a string is taken whole. 32 has no /T,
    // 33 is no dictionary and 5 is no name, so all three are dropped.
    auto items = parse("[30 0 R (Other.Field) 32 0 R 33 0 R /N 5]");
    EXPECT_EQ(reset_form_field_names(f.doc, *items.as_array()), (std::vector<std::string>{"Name", "Other.Field", "N"}));
}

TEST(ArrayNumbers, OnlyDirectNumbers) {
    // 4 0 R is one reference here, not the numbers 4 and 0, and it is not followed.
    auto items = parse("[1 2.5 (3) 4 0 R /x -1]");
    EXPECT_EQ(array_numbers(*items.as_array()), (std::vector<double>{1, 2.5, -1}));
}

TEST(ReorderAnnots, MovesOnlyTheSet) {
    const cos::ObjectId l1{1, 0}, w1{2, 0}, l2{3, 0}, w2{4, 0};
    std::vector<cos::Object> annots{cos::Object(l1), cos::Object(w1), cos::Object(l2), cos::Object(w2)};
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> moving{w1, w2};
    // The places held by w1 and w2 are refilled in this order: the second gets w2 and the fourth
    // w1, while l1 and l2 don't move.
    std::vector<cos::ObjectId> order{w2, w1};
    auto out = reorder_annots(annots, moving, order);
    EXPECT_EQ(out, (std::vector<cos::Object>{cos::Object(l1), cos::Object(w2), cos::Object(l2), cos::Object(w1)}));
    // a short order leaves the rest alone
    std::vector<cos::ObjectId> shorter{w2};
    out = reorder_annots(annots, moving, shorter);
    EXPECT_EQ(out, (std::vector<cos::Object>{cos::Object(l1), cos::Object(w2), cos::Object(l2), cos::Object(w2)}));
}

TEST(TextStringArray, EncodesEachText) {
    std::vector<std::string> texts{"A", "é"};
    auto out = text_string_array(texts);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], cos::Object::string("A"));
    // ASCII text stays as it is; é needs UTF-16 with its byte order mark. The length 4 is given
    // because the bytes contain a zero that would end the literal early.
    EXPECT_EQ(out[1], cos::Object::string(std::string("\xFE\xFF\x00\xE9", 4)));
}

}  // namespace
}  // namespace qw::forms
