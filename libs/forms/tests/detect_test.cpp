/*
 * Checks the two halves of field detection apart. Page content streams go through find_form_rules,
 * which turns painted paths into boxes and horizontal rules; hand-written boxes, rules and words
 * then go through detect_fields, which turns them into named candidates. Because the second half
 * gets its input directly, its tests need no PDF at all. Rectangles are x0, y0, x1, y1 with y
 * growing upwards, and the expected lists fix the order of the candidates as well as their
 * content.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "form_fixture.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/detect.hpp"

namespace qw::forms {
namespace {

using testing::FormDoc;

// A one-page document whose content is the given streams (each compressed).
FormDoc page_with(const std::vector<std::string>& streams) {
    // Streams take the object numbers from 10 up and the page is object 3, which later tests rely
    // on when they rewrite /Contents. Two streams give /Contents [10 0 R 11 0 R ].
    FormDoc f;
    std::string contents = "[";
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto n = static_cast<std::uint32_t>(10 + i);
        f.doc.set_object(n, 0, cos::Object(filters::compress_stream({}, cos::as_bytes(streams[i]))));
        contents += std::to_string(n) + " 0 R ";
    }
    f.set(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.set(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents " + contents + "] >>");
    return f;
}

FormRules rules_of(const std::string& content) { return find_form_rules(page_with({content}).doc, 0); }

TEST(FormRules, PaintedPaths) {
    struct Case {
        std::string content;
        std::vector<PageRect> boxes;
        std::vector<PageRect> rules;
    };
    // Lines: a rise of 0.3 still makes a rule, at the height of its start, but 0.5 doesn't; a
    // length of 1 is too short, and a line with no starting point is dropped. The curve adds
    // nothing and leaves the start at 72 100. Rectangles: a filled one 1 high becomes a rule at
    // its middle, 10.5; a negative height is turned round, so 30 and -20 give 10 to 30. Under the
    // matrix 2 0 0 2 5 5, 0 to 10 becomes 5 to 25 until Q. Paths ended by n, surplus Q and
    // operators with bad operands give nothing.
    const Case cases[] = {
        {"72 100 m 300 100.3 l S", {}, {{72, 100, 300, 100}}},
        {"72 100 m 300 100.5 l S", {}, {}},
        {"72 100 m 73 100 l S", {}, {}},
        {"300 100 l S", {}, {}},
        {"72 100 m 80 120 90 120 100 130 c 300 100.2 l S", {}, {{72, 100, 300, 100}}},
        {"10 10 200 20 re W n 10 10 200 1 re n", {}, {}},
        {"10 10 200 1 re f", {}, {{10, 10.5, 210, 10.5}}},
        {"10 10 200 20 re S", {{10, 10, 210, 30}}, {}},
        {"10 30 200 -20 re B*", {{10, 10, 210, 30}}, {}},
        {"q 2 0 0 2 5 5 cm 0 0 10 10 re f Q 0 0 10 10 re f", {{5, 5, 25, 25}, {0, 0, 10, 10}}, {}},
        {"Q Q 0 0 10 10 re f", {{0, 0, 10, 10}}, {}},
        {"/Fm0 Do BT (x) Tj ET", {}, {}},
        {"0 0 10 re f 0 0 (a) 10 re f 1 2 m (x) 5 l S", {}, {}},
        {"0 0 m 100 0 l 0 0 5 5 re f", {{0, 0, 5, 5}}, {{0, 0, 100, 0}}},
    };
    for (const Case& c : cases) {
        const FormRules r = rules_of(c.content);
        EXPECT_EQ(r.boxes, c.boxes) << c.content;
        EXPECT_EQ(r.rules, c.rules) << c.content;
    }
}

TEST(FormRules, StreamsJoinedAndPagesOutOfRange) {
    // a stream boundary acts as white space; a stream that isn't one contributes nothing
    FormDoc f = page_with({"0 0 m", "100 0 l S"});
    EXPECT_EQ(find_form_rules(f.doc, 0).rules, (std::vector<PageRect>{{0, 0, 100, 0}}));
    // A page index past the last page gives empty rules, not an error.
    EXPECT_EQ(find_form_rules(f.doc, 1), FormRules{});
    // The missing object 99 and the string are skipped without breaking the path: the m in object
    // 10 still meets the l in object 11, which makes one rule.
    f.set(3, "<< /Type /Page /Parent 1 0 R /Contents [10 0 R 99 0 R (x) 11 0 R] >>");
    EXPECT_EQ(find_form_rules(f.doc, 0).rules.size(), 1u);
    f.set(3, "<< /Type /Page /Parent 1 0 R /Contents 5 >>");
    EXPECT_EQ(find_form_rules(f.doc, 0), FormRules{});
}

TEST(FormRules, DecodingIsCappedInTotal) {
    const std::string hundred(100, 'x');
    FormDoc f = page_with({hundred});
    f.set(3, "<< /Type /Page /Parent 1 0 R /Contents [10 0 R 10 0 R 10 0 R 10 0 R 10 0 R] >>");
    const cos::Dictionary page = *f.doc.get(3)->dict();
    // The same stream listed five times is decoded and counted five times: 5 x (100 + 1 newline) =
    // 505.
    EXPECT_EQ(joined_page_content(f.doc, page).size(), 505u);
    // Two streams make 200 bytes and a third would pass 250, so it is left out whole, not cut to
    // the 50 that remain. The newline is still added for each of the five entries.
    const auto capped = joined_page_content(f.doc, page, 250);
    EXPECT_EQ(std::ranges::count(capped, 'x'), 200);
    EXPECT_EQ(std::ranges::count(capped, '\n'), 5);
}

TEST(FieldNames, FromLabels) {
    // Hyphens and slashes stay, underscores, tabs and no-break spaces become single spaces, and
    // colons, brackets and full stops go. Both long labels come out at 39 characters with no space
    // at the end. A label of punctuation alone gives an empty name.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"First name:", "First name"},
        {"Date (dd/mm/yyyy)", "Date dd/mm/yyyy"},
        {"  e-mail_address  ", "e-mail address"},
        {"Straße № 5½", "Straße 5½"},
        {"a\tb\u00a0c", "a b c"},
        {"123456789 123456789 123456789 123456789 tail", "123456789 123456789 123456789 123456789"},
        {"1234567890123456789012345678901234567 9 x", "1234567890123456789012345678901234567 9"},
        {"...", ""},
    };
    for (const auto& [label, name] : cases) EXPECT_EQ(field_name_from_label(label), name) << label;
}

Word word(std::string text, double x0, double y0, double x1, double y1) { return {std::move(text), {x0, y0, x1, y1}}; }

std::vector<std::string> names(const std::vector<FieldCandidate>& c) {
    std::vector<std::string> out;
    for (const FieldCandidate& x : c) out.push_back(x.name);
    return out;
}

TEST(DetectFields, RulesAndLabels) {
    const std::vector<Word> words{word("First", 72, 100, 100, 110), word("name:", 104, 100, 130, 110),
                                  word("Date", 300, 100, 330, 110)};
    FormRules rules;
    // The second rule is 39.9 long and is dropped, and the Date label goes with it. The two rules
    // at height 40 have no label near them, so they get numbered names.
    rules.rules = {{140, 100, 280, 100}, {340, 100, 379.9, 100}, {72, 40, 200, 40}, {300, 40, 500, 40}};
    const auto found = detect_fields(words, rules, {}, {});
    ASSERT_EQ(found.size(), 3u);
    // The field sits on its rule: the rule at y = 100 gives a rectangle from 101 to 117 with the
    // rule's own x range.
    EXPECT_EQ(found[0], (FieldCandidate{"First name", {140, 101, 280, 117}, CandidateKind::Text}));
    EXPECT_EQ(names(found), (std::vector<std::string>{"First name", "Text1", "Text2"}));
    const std::string in_use[] = {"Text1"};
    EXPECT_EQ(names(detect_fields(words, rules, {}, in_use)), (std::vector<std::string>{"First name", "Text2", "Text3"}));
    // an existing widget over the first line drops it
    const PageRect widget[] = {{150, 105, 200, 115}};
    EXPECT_EQ(names(detect_fields(words, rules, widget, {})), (std::vector<std::string>{"Text1", "Text2"}));
}

TEST(DetectFields, NamesStayUniqueAcrossPagesNamedInTurn) {
    FormRules rules;
    rules.rules = {{300, 100, 400, 100}, {100, 108, 200, 108}, {100, 50, 200, 50}};
    const std::vector<Word> words{word("Name", 60, 108, 95, 118), word("Name", 60, 50, 95, 60)};
    // Names already in use, with gaps: the smallest free number is taken each time.
    const std::vector<std::string> existing{"Name", "Name3", "Text1", "Text3"};
    // Two ways to keep names unique must agree: a list that the caller extends after each page,
    // and a FieldNames object that remembers what it has handed out. Both start from the same
    // existing names.
    FieldNames names_in_turn(existing);
    std::vector<std::string> in_use = existing;
    for (int page = 0; page < 4; ++page) {
        const auto by_list = detect_fields(words, rules, {}, in_use);
        const auto in_turn = detect_fields(words, rules, {}, names_in_turn);
        EXPECT_EQ(in_turn, by_list) << page;
        for (const FieldCandidate& c : by_list) in_use.push_back(c.name);
    }
    // All three rules on a page are labelled Name. The first page takes Name2, Name4 and Name5,
    // stepping over the existing Name and Name3, and the second goes on with Name6 to Name8.
    EXPECT_EQ(std::vector<std::string>(in_use.begin() + 4, in_use.begin() + 10),
              (std::vector<std::string>{"Name2", "Name4", "Name5", "Name6", "Name7", "Name8"}));
    // With false a number is always added, so Text2 comes out though plain Text is free; with true
    // the bare name is tried first and numbering starts at 2.
    EXPECT_EQ(names_in_turn.take("Text", false), "Text2");
    EXPECT_EQ(names_in_turn.take("Text", false), "Text4");
    EXPECT_EQ(names_in_turn.take("Fresh", true), "Fresh");
    EXPECT_EQ(names_in_turn.take("Fresh", true), "Fresh2");
}

TEST(DetectFields, BoxesRunsAndCheckBoxes) {
    FormRules rules;
    rules.boxes = {{100, 500, 110, 513},   // 10 x 13: a check box
                   {100, 400, 113, 410},   // 13 x 10: neither
                   {100, 300, 110, 310},   // 10 x 10: a check box, not also a boxed field
                   {200, 600, 400, 630},   // boxed text field
                   {200, 700, 400, 730}};  // has text inside
    const std::vector<Word> words{word("Yes", 114, 502, 130, 511), word("please", 134, 502, 160, 511),
                                  word("inside", 220, 710, 260, 720), word("Name", 20, 200, 50, 210),
                                  word("__________", 60, 200, 160, 208), word("____", 60, 100, 160, 120)};
    const auto found = detect_fields(words, rules, {}, {});
    ASSERT_EQ(found.size(), 5u);
    // Candidates come from the top of the page down. A boxed text field is drawn in by 1 on each
    // side, while a check box keeps its own rectangle and takes its label from the words to its
    // right.
    EXPECT_EQ(found[0], (FieldCandidate{"Text1", {201, 601, 399, 629}, CandidateKind::Text}));
    EXPECT_EQ(found[1], (FieldCandidate{"Yes please", {100, 500, 110, 513}, CandidateKind::CheckBox}));
    EXPECT_EQ(found[2], (FieldCandidate{"Check Box1", {100, 300, 110, 310}, CandidateKind::CheckBox}));
    // A run of underscores becomes a field that starts at the run's lower edge: a run 8 high gives
    // a field 14 high, and one 20 high gives 22. The unlabelled run is Text2 because the numbering
    // is shared with boxed fields.
    EXPECT_EQ(found[3], (FieldCandidate{"Name", {60, 200, 160, 214}, CandidateKind::Text}));
    EXPECT_EQ(found[4], (FieldCandidate{"Text2", {60, 100, 160, 122}, CandidateKind::Text}));
}

TEST(DetectFields, RowsAndRepeatedLabels) {
    FormRules rules;
    rules.rules = {{300, 100, 400, 100}, {100, 108, 200, 108}, {100, 50, 200, 50}};
    const std::vector<Word> words{word("Name", 60, 108, 95, 118), word("Name", 60, 50, 95, 60), word("Name", 260, 100, 295, 110)};
    // 108 and 100 are one row (8 apart), read left to right
    EXPECT_EQ(names(detect_fields(words, rules, {}, {})), (std::vector<std::string>{"Name", "Name2", "Name3"}));
    const auto found = detect_fields(words, rules, {}, {});
    EXPECT_EQ(found[0].rect.x0, 100);
    EXPECT_EQ(found[1].rect.x0, 300);

    // labels above, only when nothing is to the left
    const std::vector<Word> above{word("Street", 100, 120, 140, 128), word("address", 144, 121, 190, 129),
                                  word("higher", 100, 135, 140, 143)};
    // Words whose lower edges differ by 1 are read as one line, and only the line nearest the
    // field is used, so the word at 135 is left out.
    EXPECT_EQ(find_label(above, {100, 101, 300, 117}, CandidateKind::Text), "Street address");
    EXPECT_EQ(find_label({}, {100, 101, 300, 117}, CandidateKind::Text), "");
}

TEST(DetectFields, NonFiniteInputIsLeftOut) {
    // Comparisons with NaN are false, which would upset sorting and overlap tests. The rule at
    // height 300 is the only finite shape, so one candidate remains.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    FormRules rules;
    rules.rules = {{0, nan, 100, nan}, {-inf, 10, inf, 10}, {0, 300, 100, 300}};
    rules.boxes = {{nan, nan, nan, nan}};
    const std::vector<Word> words{word("____", nan, 0, 100, 10), word("A", 0, inf, 1, inf)};
    EXPECT_EQ(names(detect_fields(words, rules, {}, {})), (std::vector<std::string>{"Text1"}));
}

// A thousand labelled check boxes in a grid, with boxes drawn twice a little apart and a widget
// over the first row: each box is named from its own label, and overlaps are found across cells.
TEST(DetectFields, AThousandCandidatesInAGrid) {
    FormRules rules;
    std::vector<Word> words;
    for (int row = 0; row < 100; ++row)
        for (int col = 0; col < 10; ++col) {
            const double x = 20 + col * 60, y = 20 + row * 22;
            rules.boxes.push_back({x, y, x + 10, y + 10});
            // Every second row gets another box in its first column, moved by 2, so it overlaps
            // the first and must not become a second candidate.
            if (col == 0 && row % 2 == 0) rules.boxes.push_back({x + 2, y + 2, x + 12, y + 12});
            words.push_back(word(fmt::format("R{}C{}", row, col), x + 14, y + 1, x + 40, y + 9));
        }
    const PageRect widget[] = {{0, 18, 700, 32}};
    const auto found = detect_fields(words, rules, widget, {});
    // 1000 grid boxes less the 10 of row 0, which lie under the widget, leave 990; none of the 50
    // shifted copies survives.
    ASSERT_EQ(found.size(), 990u);
    EXPECT_EQ(found.front(), (FieldCandidate{"R99C0", {20, 2198, 30, 2208}, CandidateKind::CheckBox}));
    // Rows run from the top with ten boxes each, so index 11 is the second box of row 98: x = 20 +
    // 60 and y = 20 + 98 x 22 = 2176.
    EXPECT_EQ(found[11], (FieldCandidate{"R98C1", {80, 2176, 90, 2186}, CandidateKind::CheckBox}));
    EXPECT_EQ(found.back().name, "R1C9");
}

}  // namespace
}  // namespace qw::forms
