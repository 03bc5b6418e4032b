// The comments panel: the list model's rules as tables, and the panel on headless frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_context.hpp"
#include "headless.hpp"
#include "quirewell/ui/input.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "comments/comment_list.hpp"
#include "comments/dialog_comment_props.hpp"
#include "core/property_edits.hpp"
#include "comments/comment_tool_style.hpp"
#include "comments/comments_panel.hpp"
#include "widgets/submenus.hpp"
#include "widgets/registry.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {
namespace {

using comments::Comment;
namespace cp = comments_panel;

// Makes a top-level comment, as in_reply_to stays unset. An empty name or author is still a
// present value, which differs from leaving it absent.
Comment note(std::string name, std::optional<std::string> author = std::nullopt,
             std::optional<std::string> contents = std::nullopt) {
    Comment c;
    c.subtype = "Text";
    c.name = std::move(name);
    c.author = std::move(author);
    c.contents = std::move(contents);
    return c;
}

// Replies are tied to their parent by its name. A state makes the reply a review status or a
// checkmark, and without one it is an answer in the thread.
Comment reply_to(const std::string& parent, std::optional<std::string> state = std::nullopt,
                 std::optional<std::string> contents = std::nullopt) {
    Comment c;
    c.subtype = "Text";
    c.in_reply_to = parent;
    c.state = std::move(state);
    c.contents = std::move(contents);
    return c;
}

std::vector<std::string> names(const std::vector<const Comment*>& list) {
    std::vector<std::string> out;
    // An unnamed comment shows up as "-", so it can't vanish from a comparison.
    for (const Comment* c : list) out.push_back(c->name.value_or("-"));
    return out;
}

TEST(CommentListRules, KindLabels) {
    struct Case {
        const char* subtype;
        std::optional<std::string> intent;
        const char* label;
    };
    // A known intent wins over the subtype: a Square with PolygonCloud is a "Cloud". An intent
    // without a label of its own, such as LineArrow, falls back to the subtype's label.
    const std::vector<Case> cases = {
        {"Ink", {}, "Drawing"},          {"Text", {}, "Note"},
        {"Caret", {}, "Insert text"},    {"Square", {}, "Rectangle"},
        {"Circle", {}, "Oval"},          {"FreeText", {}, "Text box"},
        {"PolyLine", {}, "Polyline"},    {"StrikeOut", {}, "Strikethrough"},
        {"FileAttachment", {}, "Attachment"}, {"Highlight", {}, "Highlight"},
        {"Sound", {}, "Sound"},          {"FreeText", "FreeTextTypeWriter", "Typewriter"},
        {"FreeText", "FreeTextCallout", "Callout"}, {"Polygon", "PolygonCloud", "Cloud"},
        {"Polygon", {}, "Polygon"},      {"Square", "PolygonCloud", "Cloud"},
        {"Line", "LineArrow", "Line"},
    };
    for (const Case& c : cases) {
        Comment comment;
        comment.subtype = c.subtype;
        comment.intent = c.intent;
        EXPECT_EQ(comments::display_kind(comment), c.label) << c.subtype;
    }
}

TEST(CommentListRules, MarkupKinds) {
    struct Case {
        const char* subtype;
        std::optional<std::string> intent;
        std::optional<CommentTool> kind;
    };
    using T = CommentTool;
    // Maps a comment back to the tool that makes its kind. A typewriter box has a label in the
    // list but no tool here, so what depends on a tool, such as make_default, has nothing to work
    // with.
    const std::vector<Case> cases = {
        {"FreeText", "FreeTextTypeWriter", std::nullopt}, {"Redact", {}, std::nullopt},
        {"FreeText", "FreeTextCallout", T::Callout},      {"FreeText", {}, T::Freetext},
        {"Polygon", "PolygonCloud", T::Cloud},            {"Polygon", {}, T::Polygon},
        {"Text", "Anything", T::Note},                    {"Line", {}, T::Line},
        {"FileAttachment", {}, T::Attach},                {"Stamp", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        Comment comment;
        comment.subtype = c.subtype;
        comment.intent = c.intent;
        EXPECT_EQ(comments::markup_kind_of(comment), c.kind) << c.subtype;
    }
}

TEST(CommentListRules, ColourKeysAndLabels) {
    struct Case {
        std::optional<std::array<float, 3>> colour;
        const char* key;
        const char* header;
        const char* label;
    };
    // Channels are clamped to 0..1 and cut down, not rounded, to a byte: 0.999 * 255 = 254.7 gives
    // FE and 0.5 * 255 = 127.5 gives 7F. The out-of-range {2, -1, 0} therefore ends as FF0000.
    const std::vector<Case> cases = {
        {std::array<float, 3>{1, 0, 0}, "FF0000", "#FF0000", "#FF0000"},
        {std::array<float, 3>{0.999f, 0.5f, 0}, "FE7F00", "#FE7F00", "#FE7F00"},
        {std::array<float, 3>{0.9f, 0.14f, 0.12f}, "E5231E", "#E5231E", "Red"},
        {std::array<float, 3>{1, 0.94f, 0}, "FFEF00", "#FFEF00", "Yellow"},
        {std::array<float, 3>{2, -1, 0}, "FF0000", "#FF0000", "#FF0000"},
        {std::nullopt, "", "No colour", "No colour"},
    };
    for (const Case& c : cases) {
        Comment comment;
        comment.color = c.colour;
        EXPECT_EQ(cp::colour_key(comment), c.key);
        EXPECT_EQ(cp::group_text(cp::SortKey::Colour, comment), c.header);
        // The filter's label replaces the hex text by a name for certain colours: E5231E reads
        // "Red", while the pure FF0000 keeps its hex text. Group headers show the hex text for
        // both.
        EXPECT_EQ(cp::colour_label({cp::colour_key(comment), c.colour}), c.label);
    }
}

TEST(CommentListRules, StatusAndCheckmarkFromReplies) {
    struct Case {
        std::vector<std::optional<std::string>> states;  // in list order
        std::optional<std::string> status;
        bool marked;
        std::size_t thread;
    };
    // The last state in list order wins, separately for status and checkmark: "Marked" and
    // "Unmarked" never touch the status. An empty state still counts as a state, so it replaces
    // "Completed" and stays out of the thread, which holds just the replies without a state.
    const std::vector<Case> cases = {
        {{}, std::nullopt, false, 0},
        {{"Accepted", "Marked"}, "Accepted", true, 0},
        {{"Marked", "Unmarked"}, std::nullopt, false, 0},
        {{"Unmarked", "Marked"}, std::nullopt, true, 0},
        {{"Accepted", std::nullopt, "Rejected"}, "Rejected", false, 1},
        {{"Completed", ""}, "", false, 0},
        {{std::nullopt, std::nullopt}, std::nullopt, false, 2},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<Comment> list = {note("p")};
        for (const auto& s : cases[i].states) list.push_back(reply_to("p", s));
        const cp::ReplyIndex index(list);
        const auto rs = index.replies(list[0]);
        EXPECT_EQ(cp::review_status(rs), cases[i].status) << i;
        EXPECT_EQ(cp::checkmark(rs), cases[i].marked) << i;
        EXPECT_EQ(cp::thread(rs).size(), cases[i].thread) << i;
    }
    // Without a name a comment has no replies, even when one names the empty text.
    std::vector<Comment> unnamed = {note(""), reply_to("")};
    // note("") has an empty name, which would equal the reply's in_reply_to. Resetting it makes
    // the name absent, and absent must not match empty.
    unnamed[0].name.reset();
    EXPECT_TRUE(cp::ReplyIndex(unnamed).replies(unnamed[0]).empty());
}

TEST(CommentListRules, Search) {
    Comment typewriter;
    typewriter.subtype = "FreeText";
    typewriter.intent = "FreeTextTypeWriter";
    typewriter.name = "t";
    std::vector<Comment> list = {note("a", "Ann", "See the chart"), note("b", "Bob", "A note here"), typewriter,
                                 note("c", "Cy", "plain"), reply_to("c", std::nullopt, "answer with keyword")};
    // As a Square its own label is "Rectangle", so a search for "note" can reach "c" through its
    // reply alone.
    list[3].subtype = "Square";
    const cp::ReplyIndex index(list);
    struct Case {
        std::optional<std::string> search;
        std::vector<std::string> listed;
    };
    // A search of blanks counts as no search, but other text isn't trimmed: " note" finds the "A
    // note here" of "b" and not the label "Note", which has no space before it. Case is ignored,
    // and label, author, contents and replies are all looked at.
    const std::vector<Case> cases = {
        {std::nullopt, {"a", "b", "t", "c"}},
        {"   ", {"a", "b", "t", "c"}},
        {"", {"a", "b", "t", "c"}},
        {"NOTE", {"a", "b", "c"}},  // c through its reply, a sticky note
        {" note", {"b"}},
        {"typewriter", {"t"}},
        {"KEYWORD", {"c"}},
        {"ann", {"a"}},
        {"zzz", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(cp::visible_comments(list, cp::effective_query(c.search), {}, index)), c.listed)
            << c.search.value_or("(closed)");
    // Asks about one comment without its replies, again ignoring case.
    EXPECT_TRUE(cp::matches_search(list[0], "CHART"));
    EXPECT_FALSE(cp::matches_search(list[0], "Bob"));
}

TEST(CommentListRules, Filters) {
    Comment red = note("r", std::nullopt, "x");
    red.color = std::array<float, 3>{1, 0, 0};
    red.subtype = "Highlight";
    // The two replies give "s" the status Accepted and "a" a checkmark. They are never listed
    // themselves, so the unfiltered result has four names.
    std::vector<Comment> list = {note("a", "Ann"), note("e", ""), red,         note("s", "Sue"),
                                 reply_to("s", "Accepted"),       reply_to("a", "Marked")};
    const cp::ReplyIndex index(list);
    struct Case {
        cp::CommentFilter filter;
        std::vector<std::string> listed;
    };
    // Builds a filter that hides one value. The number picks the list in the order of the array
    // below: 0 kinds, 1 authors, 2 statuses, 3 colours, 4 checks.
    auto f = [](int which, std::string value) {
        cp::CommentFilter out;
        std::vector<std::string>* lists[] = {&out.hidden_kinds, &out.hidden_authors, &out.hidden_statuses,
                                             &out.hidden_colours, &out.hidden_checks};
        lists[which]->push_back(std::move(value));
        return out;
    };
    // Filters name what is hidden, not what is shown. Hiding the status "None" leaves just "s",
    // because the "Marked" reply of "a" is a checkmark and no status. An empty colour key stands
    // for comments without a colour.
    const std::vector<Case> cases = {
        {{}, {"a", "e", "r", "s"}},
        {f(0, "Note"), {"r"}},
        {f(1, ""), {"a", "s"}},  // "Unknown author": absent and empty authors
        {f(2, "None"), {"s"}},
        {f(2, "Accepted"), {"a", "e", "r"}},
        {f(3, ""), {"r"}},
        {f(3, "FF0000"), {"a", "e", "s"}},
        {f(4, "Checked"), {"e", "r", "s"}},
        {f(4, "Unchecked"), {"a"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(names(cp::visible_comments(list, std::nullopt, cases[i].filter, index)), cases[i].listed) << i;
        // The first case is the empty filter, the one case that must report itself inactive.
        EXPECT_EQ(cases[i].filter.active(), i != 0) << i;
    }
}

TEST(CommentListRules, SortOrdersAndHeaders) {
    auto dated = [](std::string name, std::optional<std::string> date, std::optional<std::string> author) {
        Comment c = note(std::move(name), std::move(author));
        c.modified = std::move(date);
        return c;
    };
    // The dates are of mixed form on purpose. The expected order is that of the plain texts,
    // descending: "D:20240101" comes before both dates starting with "2", and the undated comment
    // goes last.
    std::vector<Comment> list = {dated("1", "2024-01-01 17:30", "ann"), dated("2", std::nullopt, "Bob"),
                                 dated("3", "2024-01-02 09:00", std::nullopt), dated("4", "D:20240101", "Ann")};
    list[1].subtype = "Square";
    list[3].color = std::array<float, 3>{0, 0, 1};
    // These point into list, which must not grow or move while they are in use.
    std::vector<const Comment*> all;
    for (const Comment& c : list) all.push_back(&c);
    struct Case {
        cp::SortKey key;
        std::vector<std::string> order;
        std::vector<std::optional<std::string>> headers;
    };
    // Ties keep the list's order, so "ann" stays before "Ann" although case is ignored, and each
    // header keeps its own comment's spelling. Unknown authors and missing colours come first.
    // Page and date give no header text here.
    const std::vector<Case> cases = {
        {cp::SortKey::Page, {"1", "2", "3", "4"}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {cp::SortKey::Date, {"4", "3", "1", "2"}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {cp::SortKey::Author, {"3", "1", "4", "2"}, {"Unknown author", "ann", "Ann", "Bob"}},
        {cp::SortKey::Type, {"1", "3", "4", "2"}, {"Note", "Note", "Note", "Rectangle"}},
        {cp::SortKey::Colour, {"1", "2", "3", "4"}, {"No colour", "No colour", "No colour", "#0000FF"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy in list order. Otherwise ties would show the order
        // left by the previous sort.
        std::vector<const Comment*> sorted = all;
        cp::sort_comments(sorted, c.key);
        EXPECT_EQ(names(sorted), c.order) << static_cast<int>(c.key);
        std::vector<std::optional<std::string>> headers;
        for (const Comment* s : sorted) headers.push_back(cp::group_text(c.key, *s));
        EXPECT_EQ(headers, c.headers) << static_cast<int>(c.key);
    }
    // The comparisons must be strict for the sort to be valid: "ann" and "Ann" are equal, so
    // neither comes before the other. An undated comment is never before a dated one.
    EXPECT_TRUE(cp::by_date(list[3], list[2]));
    EXPECT_FALSE(cp::by_date(list[1], list[0]));
    EXPECT_TRUE(cp::by_author(list[2], list[0]));
    EXPECT_FALSE(cp::by_author(list[0], list[3]));
    EXPECT_FALSE(cp::by_author(list[3], list[0]));
}

TEST(CommentListRules, ChoicesCountsAndFilterChanges) {
    Comment a = note("a", "Zed"), b = note("b"), c = note("c", "Ann"), d = note("d", "Zed");
    a.color = std::array<float, 3>{1, 0, 0};
    // 0.0001 * 255 is about 0.03 and is cut to 0, so the key is FF0000 as for "a". The choice then
    // keeps the colour of the first comment with that key.
    c.color = std::array<float, 3>{1.0f, 0.0001f, 0};  // same key, a later pair
    d.page = 2;
    const std::vector<Comment> list = {a, b, c, d, reply_to("a"), note("z")};
    const cp::FilterChoices choices = cp::filter_choices(list);
    EXPECT_EQ(choices.kinds, (std::vector<std::string>{"Note"}));
    // Authors are sorted and listed once each, with "" standing for the comments that have none.
    EXPECT_EQ(choices.authors, (std::vector<std::string>{"", "Ann", "Zed"}));
    ASSERT_EQ(choices.colours.size(), 2u);
    EXPECT_EQ(choices.colours[0].key, "");
    EXPECT_EQ(choices.colours[1].key, "FF0000");
    EXPECT_EQ(choices.colours[1].colour, a.color);
    // Replies don't count: the first page has "a", "b", "c" and "z", and "d" is the one on page
    // index 2.
    EXPECT_EQ(cp::top_level_on_page(list, 0), 4u);
    EXPECT_EQ(cp::top_level_on_page(list, 2), 1u);

    std::vector<std::string> hidden = {"FF0000", "X", "FF0000"};
    // The last argument says whether the value is to be shown. True removes every copy of it from
    // the hidden list, so both FF0000 entries go, and false adds it.
    cp::set_hidden(hidden, "FF0000", true);
    EXPECT_EQ(hidden, (std::vector<std::string>{"X"}));
    cp::set_hidden(hidden, "Y", false);
    EXPECT_EQ(hidden, (std::vector<std::string>{"X", "Y"}));
}

TEST(CommentListRules, LinksAreNoComments) {
    // Links are annotations too, but the list must leave them out, so a report of two entries
    // yields one comment.
    std::vector<render::AnnotationInfo> report(2);
    report[0].subtype = "Link";
    report[1].subtype = "Text";
    EXPECT_EQ(cp::comment_list(report).size(), 1u);
}


TEST(CommentPanelRules, NewNoteTextPageAndAnchor) {
    // w and h are the size as displayed. The box is in the page's unrotated space, so a quarter
    // turn swaps its sides: a page shown 792 by 612 has a box of 612 by 792.
    auto page = [](float w, float h, std::uint16_t rotation) {
        render::PageInfo p;
        const bool turned = rotation == 90 || rotation == 270;
        p.box = {0, 0, turned ? h : w, turned ? w : h};
        p.size = {w, h};
        p.rotation = rotation;
        return p;
    };
    struct Case {
        render::PageInfo page;
        std::array<double, 2> at;
    };
    // The unrotated case gives 612 - 44 = 568 and 792 - 24 = 768. At 270 degrees the displayed top
    // lies along the box's right side, so x is 612 - 24 = 588 and y is 44. On the 30 by 20 page
    // both results would be negative and are held at 0.
    const std::vector<Case> cases = {
        {page(612, 792, 0), {568, 768}},
        // Displayed 792 wide and 612 high: 44 from the displayed right, 24 from the displayed top.
        {page(792, 612, 90), {24, 748}},
        {page(612, 792, 180), {44, 24}},
        {page(792, 612, 270), {588, 44}},
        {page(30, 20, 0), {0, 0}},  // smaller than the margins: kept on the page
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto at = cp::note_anchor(cases[i].page);
        EXPECT_NEAR(at[0], cases[i].at[0], 1e-6) << i;
        EXPECT_NEAR(at[1], cases[i].at[1], 1e-6) << i;
    }
    const std::vector<render::PageInfo> pages = {page(612, 792, 0), page(612, 792, 0)};
    // These styles have no entry for the note tool, so the new note must fall back to its built-in
    // yellow at full opacity and take nothing from the highlight's blue at 0.5.
    const std::vector<CommentToolStyle> no_note = {{CommentTool::Highlight, std::nullopt, {0, 0, 1}, 0.5, 3}};
    const auto added = cp::new_note("  hello  ", pages, 7, {"Ann", no_note});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->comment.contents, "hello");
    EXPECT_EQ(added->comment.author, "Ann");
    EXPECT_EQ(added->comment.page, 1u);  // beyond the count: the last page
    EXPECT_EQ(added->comment.color, (annot::Rgb{1.0, 0.82, 0.0}));
    EXPECT_EQ(added->comment.opacity, 1.0);
    EXPECT_FALSE(added->comment.fill);
    // Text that is blank after trimming makes no note, and neither does a document without pages.
    EXPECT_FALSE(cp::new_note(" \t ", pages, 0, {"Ann", no_note}));
    EXPECT_FALSE(cp::new_note("hello", {}, 0, {"Ann", no_note}));
}

TEST(CommentPanelRules, MakeDefaultTakesTheColourOfItsTool) {
    std::vector<CommentToolStyle> styles = {{CommentTool::Highlight, std::nullopt, {1, 1, 0}, 1, 1}};
    Comment highlight;
    highlight.subtype = "Highlight";
    highlight.color = std::array<float, 3>{0, 0.5f, 1};
    // make_default changes the matching entry of styles in place, here green from 1 to 0.5, and
    // returns the text for the notice. A comment without a tool gives no text.
    EXPECT_EQ(cp::make_default(highlight, styles), "New highlight comments will look like this one");
    EXPECT_FLOAT_EQ(styles[0].colour.g, 0.5);
    Comment typewriter;
    typewriter.subtype = "FreeText";
    typewriter.intent = "FreeTextTypeWriter";
    EXPECT_FALSE(cp::make_default(typewriter, styles));
}

// A page with a locked note, a note with a reply and a review state, and a typewriter box.
std::string comments_pdf(bool with_comments) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    if (!with_comments) {
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        return b.build();
    }
    // The order in /Annots sets the indexes the tests below use: 0 the locked note, 1 "Second", 2
    // its answer, 3 its state reply, 4 the typewriter box. Adding an annotation anywhere but at
    // the end shifts them.
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>");
    b.add(5, "<< /Type /Annot /Subtype /Text /Rect [10 700 30 720] /Contents (Locked one) /NM (n1) /T (Ann) /F 128 >>");
    b.add(6, "<< /Type /Annot /Subtype /Text /Rect [10 600 30 620] /Contents (Second) /NM (n2) /T (Bob) >>");
    b.add(7, "<< /Type /Annot /Subtype /Text /Rect [10 600 30 620] /Contents (An answer) /NM (n3) /IRT 6 0 R /T (Cy Dee) >>");
    // A state reply is an ordinary Text annotation with /IRT, told apart by /State. It has no
    // contents, and the panel shows it as the parent's status instead of an answer.
    b.add(8, "<< /Type /Annot /Subtype /Text /Rect [10 600 30 620] /NM (n4) /IRT 6 0 R /State (Completed) "
             "/StateModel (Review) /T (Cy) >>");
    b.add(9, "<< /Type /Annot /Subtype /FreeText /IT /FreeTextTypeWriter /Rect [100 100 200 120] /Contents (Typed) "
             "/NM (n5) /DA (/Helv 12 Tf 0 g) >>");
    return b.build();
}

// Runs the whole App on headless frames with the comments panel open. Tests set the state of the
// tab directly, draw, and then look up what the registry recorded about the widgets.
class CommentsPanelFrames : public headless::Frames {
protected:
    void SetUp() override {
        Frames::SetUp();
        app_.shell.interface_ready = true;
        app_.context = &desktop_;
        app_.shell.tool_tab = ToolTab::Edit;
        app_.shell.side_panel = SidePanel::Comments;
    }
    void frame() {
        headless::frame(registry_, [&] {
            Frame f{desktop_};
            app_.frame_ui(f);
        });
    }
    void open(bool with_comments) {
        // A failed assertion here leaves this helper alone and not the calling test, which would
        // go on with the document it had.
        ASSERT_TRUE(app_.open_bytes("c.pdf", std::nullopt, testing::shared(comments_pdf(with_comments))));
        frame();
        frame();
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    // Compares the whole label or value, never a part, so "Page i" doesn't match "Page i (1)".
    bool has_text(std::string_view text) const {
        for (const Node& n : registry_.nodes())
            if (n.label == text || n.value == text) return true;
        return false;
    }
    // Recognises a card by the end of its label, since the start differs from comment to comment.
    // Changing that wording in the panel leaves this list empty.
    std::vector<const Node*> cards() const {
        std::vector<const Node*> out;
        for (const Node& n : registry_.nodes())
            if (n.label && n.label->ends_with("click to show it on the page")) out.push_back(&n);
        return out;
    }
    // The request is only noted at first: the widget with that id acts on it in the next frame,
    // and the second frame draws the resulting state. The id is read before either frame runs.
    void click(const Node* n) {
        ASSERT_TRUE(n);
        registry_.request_click(n->id);
        frame();
        frame();
    }
    // Looks the active tab up afresh, so after a second open() it means the new document. It needs
    // an open tab, as the index is used without a check.
    DocView& tab() { return app_.tabs[*app_.active_tab]; }

    // Declared before app_ so that it outlives it: app_.context points here, and members are
    // destroyed in reverse order.
    testing_support::FakeContext desktop_;
    App app_;
};

TEST_F(CommentsPanelFrames, EmptyStatesAndNoMatch) {
    open(false);
    EXPECT_TRUE(has_text("No comments yet."));
    EXPECT_TRUE(has_text("Pick a tool in the quick bar, or type above."));
    EXPECT_FALSE(has_text("No comments match."));
    open(true);
    EXPECT_EQ(cards().size(), 3u);  // the reply and the state reply are no cards
    EXPECT_TRUE(has_text("An answer"));
    EXPECT_TRUE(has_text("Completed"));
    EXPECT_FALSE(has_text("No comments yet."));
    // These two labels cover all three cards, the two notes and the typewriter box, so the panel
    // has to say that nothing matches instead of that there are no comments.
    tab().comments.filter.hidden_kinds = {"Note", "Typewriter"};
    frame();
    EXPECT_TRUE(has_text("No comments match."));
    EXPECT_TRUE(cards().empty());
    // The filter button is marked as selected while some filter is active, even with nothing
    // listed.
    EXPECT_EQ(node("Filter comments")->selected, true);
    tab().comments.filter.clear();
    tab().comment_search = "zzz";
    frame();
    EXPECT_TRUE(has_text("No comments match."));
    // The word occurs in the reply to "Second" and in no card's own contents, so the one card
    // found is the parent.
    tab().comment_search = "answer";
    frame();
    EXPECT_EQ(cards().size(), 1u);
}

TEST_F(CommentsPanelFrames, PageGroupsAreHeadedByThePageLabel) {
    testing::PdfBuilder b;
    // The style /r numbers pages in lower-case roman numerals, so the first page is labelled "i".
    // The header must use that label alone, without the page number behind it.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >>] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    b.add(4, "<< /Type /Annot /Subtype /Text /Rect [10 700 30 720] /Contents (Preface note) /T (Ann) >>");
    ASSERT_TRUE(app_.open_bytes("l.pdf", std::nullopt, testing::shared(b.build())));
    frame();
    frame();
    EXPECT_TRUE(has_text("Page i"));
    EXPECT_FALSE(has_text("Page i (1)"));
}

TEST_F(CommentsPanelFrames, ClickSelectsAndAsksForThePage) {
    open(true);
    // A draft belongs to the comment it was typed for, so selecting another card must empty it.
    tab().comments.reply_text = "left over";
    click(cards()[1]);
    ASSERT_TRUE(tab().selected_comment);
    EXPECT_EQ(tab().selected_comment->index, 1u);
    EXPECT_TRUE(tab().comments.reply_text.empty());
    EXPECT_TRUE(node("More"));
    EXPECT_TRUE(node("Mark with checkmark"));
    EXPECT_TRUE(node("Add a reply") || has_text(""));
}

TEST_F(CommentsPanelFrames, CardMenuEntriesFollowLockAndKind) {
    open(true);
    const std::vector<Comment> list = cp::comment_list(app_.session.find(tab().doc)->report().annotations);
    struct Case {
        std::size_t comment;
        bool delete_enabled, default_enabled;
    };
    // A locked comment can't be deleted but can still lend its look. The typewriter box is the
    // reverse: it can be deleted, but has no tool whose default it could set.
    for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{4, true, false}}) {
        std::optional<engine::EditOp> slot;
        std::optional<CommentRef> selected = CommentRef{0, c.comment};
        // Draws the menu alone in a plain window, without the app around it. Nothing therefore
        // applies the edit, and the test can look at what the menu left in slot and selected.
        auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            widgets::begin_window("Menu", nullptr, ImGuiWindowFlags_NoDecoration);
            cp::card_menu({list[c.comment], false, "Me", slot, tab().comments, selected});
            widgets::end_window();
        };
        headless::frame(registry_, draw);
        // These entries stay enabled for the locked comment too.
        for (const char* always : {"Edit", "Set status", "Mark with checkmark", "Copy text", "Properties\u2026"}) {
            ASSERT_TRUE(node(always)) << always;
            EXPECT_FALSE(node(always)->disabled) << always;
        }
        EXPECT_EQ(!node("Delete")->disabled, c.delete_enabled) << c.comment;
        EXPECT_EQ(!node("Make Current Properties Default")->disabled, c.default_enabled) << c.comment;
        if (c.delete_enabled) {
            // Choosing "Delete" also clears the selection, which would otherwise go on naming an
            // index that is about to hold another comment or none.
            registry_.request_click(node("Delete")->id);
            headless::frame(registry_, draw);
            EXPECT_FALSE(selected);
            ASSERT_TRUE(slot);
            EXPECT_TRUE(std::holds_alternative<engine::DeleteComment>(slot->value));
        }
    }
}

TEST_F(CommentsPanelFrames, OptionsMenuSortsAndNamesItsCommands) {
    for (const bool hidden : {false, true}) {
        cp::SortKey sort = cp::SortKey::Page;
        std::optional<std::string> command;
        auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            widgets::begin_window("Menu", nullptr, ImGuiWindowFlags_NoDecoration);
            // The menu writes the sort key itself but only names the command for hiding, leaving
            // the caller to run it.
            cp::options_menu(sort, hidden, command);
            widgets::end_window();
        };
        headless::frame(registry_, draw);
        registry_.request_click(node("Colour")->id);
        headless::frame(registry_, draw);
        EXPECT_EQ(sort, cp::SortKey::Colour);
        // Both labels lead to the same command, a toggle. The flag passed in decides just the
        // wording.
        const char* toggle = hidden ? "Show all comments" : "Hide all comments";
        ASSERT_TRUE(node(toggle));
        registry_.request_click(node(toggle)->id);
        headless::frame(registry_, draw);
        EXPECT_EQ(command, "comment.hide_all");
    }
}

TEST_F(CommentsPanelFrames, FilterMenuShowAllAndUnknownAuthor) {
    open(true);
    const std::vector<Comment> list = cp::comment_list(app_.session.find(tab().doc)->report().annotations);
    const cp::FilterChoices choices = cp::filter_choices(list);
    cp::CommentFilter filter;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        widgets::begin_window("Menu", nullptr, ImGuiWindowFlags_NoDecoration);
        cp::filter_menu(choices, filter);
        widgets::end_window();
    };
    headless::frame(registry_, draw);
    // "Show all" is offered only while something is hidden, so it must be absent at first and come
    // back after the click below.
    EXPECT_FALSE(node("Show all"));
    const Node* unknown = node("Unknown author");
    ASSERT_TRUE(unknown);
    // A ticked entry means shown, the reverse of what the filter stores. The typewriter box, which
    // has no /T, is what brings "Unknown author" into the choices.
    EXPECT_EQ(unknown->toggled, Toggled::True);
    registry_.request_click(unknown->id);
    headless::frame(registry_, draw);
    // The unknown author is stored as the empty text, the same value that filter_choices gives for
    // it.
    EXPECT_EQ(filter.hidden_authors, (std::vector<std::string>{""}));
    ASSERT_TRUE(node("Show all"));
    registry_.request_click(node("Show all")->id);
    headless::frame(registry_, draw);
    EXPECT_FALSE(filter.active());
}

TEST_F(CommentsPanelFrames, RefusedEditKeepsTheTypedText) {
    open(true);
    // An edit of a comment that is gone is refused; the editor opens again with the text.
    DocView& v = tab();
    // Stands for text the panel has handed over with an edit. The document has five comments, so
    // index 9 names none and the edit is refused.
    v.comments.taken = cp::TakenText{cp::TakenText::Field::Editor, 0, 9, "changed"};
    const bool applied = app_.apply_edit(engine::EditComment{0, 9, "changed"});
    EXPECT_FALSE(applied);
    EXPECT_TRUE(app_.notice.text && app_.notice.text->starts_with("Edit comment failed: ")) << *app_.notice.text;
    // Told that the edit failed, finish_frame moves the taken text back into the editor and clears
    // taken, so it can't be restored a second time.
    cp::finish_frame(app_, applied);
    ASSERT_TRUE(v.comments.editing);
    EXPECT_EQ(v.comments.editing->text, "changed");
    EXPECT_FALSE(v.comments.taken);

    v.comments.taken = cp::TakenText{cp::TakenText::Field::Reply, 0, 1, "kept"};
    // After a successful edit the taken text is dropped and not put back into the reply field.
    cp::finish_frame(app_, true);
    EXPECT_TRUE(v.comments.reply_text.empty());
}

TEST_F(CommentsPanelFrames, AddedNoteIsSelected) {
    open(false);
    auto note = cp::new_note("hello", app_.session.find(tab().doc)->pages(), 0, {"Ann", app_.comments.comment_styles});
    ASSERT_TRUE(note);
    ASSERT_TRUE(app_.apply_edit(std::move(*note)));
    ASSERT_TRUE(tab().selected_comment);
    EXPECT_EQ(tab().selected_comment->page, 0u);
    // The request to scroll stays set until the panel has drawn the new card, and the frames below
    // must clear it. If it stayed, the panel would keep pulling the view back to the card.
    EXPECT_TRUE(tab().scroll_to_comment);
    frame();
    frame();
    EXPECT_FALSE(tab().scroll_to_comment);
    EXPECT_EQ(cards().size(), 1u);
    EXPECT_EQ(cards()[0]->selected, true);
}


TEST_F(CommentsPanelFrames, OnlyCardsNearTheViewAreDrawnAndASelectedOneIsScrolledTo) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string annots;
    for (std::uint32_t i = 0; i < 300; ++i) {
        // Object numbers start at 10, clear of the catalog, page tree and page. The seven authors
        // share the comments in turn, so sorting by author makes seven groups of 42 or 43 cards.
        b.add(10 + i, fmt::format("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (n{}) /T (Author {}) "
                                  "/Contents (Comment {}) >>",
                                  i, i % 7, i));
        annots += fmt::format("{} 0 R ", 10 + i);
    }
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", annots));
    ASSERT_TRUE(app_.open_bytes("many.pdf", std::nullopt, testing::shared(b.build())));
    tab().comments.sort = cp::SortKey::Author;
    frame();
    frame();
    // Cards far from the view are stepped over, so only the drawn ones have a height.
    const std::size_t drawn = tab().comments.card_heights.size();
    // The bounds are loose because the number of cards in view depends on their height. What
    // matters is that it stays far below 300.
    EXPECT_GT(drawn, 3u);
    EXPECT_LT(drawn, 60u);
    EXPECT_TRUE(has_text("Author 0"));  // the first group's header

    // The last card of the last group, selected from the page, is drawn and brought into view.
    tab().selected_comment = CommentRef{0, 299};
    tab().scroll_to_comment = true;
    // The scroll has up to four frames to arrive, since the card starts far outside the view and
    // has no measured height yet.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_FALSE(tab().scroll_to_comment);
    const std::vector<const Node*> now = cards();
    EXPECT_EQ(std::ranges::count_if(now, [](const Node* n) { return n->selected == true; }), 1);
    EXPECT_TRUE(has_text("Comment 299"));
    EXPECT_TRUE(has_text("Author 6"));  // the next group's header, right below it
    // Getting there must not draw the cards in between: fewer than 120 of the 300 may have a
    // height by now.
    EXPECT_LT(tab().comments.card_heights.size(), 120u);
}

TEST(CommentToolStyleRules, OpacityAndThicknessSteps) {
    EXPECT_EQ(comments::opacity_percent(0.82), 82);
    EXPECT_EQ(comments::opacity_percent(1.0), 100);
    struct Case {
        int percent;
        double stored;
    };
    // Percentages snap to the nearest step of 5 with a floor of 10: 82 goes to 80, 83 to 85, 12 to
    // 10 and 13 to 15, while 7 is raised to 10. Reading a stored opacity, as above, doesn't snap,
    // so 0.82 still shows as 82.
    for (const Case& c : {Case{82, 0.8}, Case{83, 0.85}, Case{10, 0.1}, Case{7, 0.1}, Case{100, 1.0}, Case{12, 0.1},
                          Case{13, 0.15}})
        EXPECT_DOUBLE_EQ(comments::opacity_from_percent(c.percent), c.stored) << c.percent;
    // Line widths are held between 0.5 and 12.
    EXPECT_DOUBLE_EQ(comments::clamp_line_width(0.1), 0.5);
    EXPECT_DOUBLE_EQ(comments::clamp_line_width(40), 12);
    EXPECT_TRUE(comments::drawing_kind(CommentTool::Square));
    EXPECT_FALSE(comments::drawing_kind(CommentTool::Highlight));
    EXPECT_FALSE(comments::drawing_kind(CommentTool::Eraser));
}

TEST_F(CommentsPanelFrames, ToolBarShowsTheActiveToolsControls) {
    open(false);
    // With the side panel closed, no widget of the comments panel can be mistaken for one of the
    // tool's controls.
    app_.shell.side_panel.reset();
    struct Case {
        CommentTool tool;
        bool thickness;
    };
    for (const Case& c : {Case{CommentTool::Highlight, false}, Case{CommentTool::Square, true},
                          Case{CommentTool::Eraser, false}}) {
        app_.mode = Mode{Mode::Kind::Comment, static_cast<std::uint8_t>(c.tool), 0};
        frame();
        frame();
        EXPECT_TRUE(node("Keep tool selected")) << static_cast<int>(c.tool);
        EXPECT_TRUE(node("Colour"));
        EXPECT_TRUE(node("Opacity"));
        // Thickness is offered for the square but not for the highlight or the eraser, in line
        // with drawing_kind.
        EXPECT_EQ(node("Line thickness") != nullptr, c.thickness) << static_cast<int>(c.tool);
    }
    click(node("Keep tool selected"));
    EXPECT_TRUE(app_.comments.keep_tool_selected);
    // The button's label changes with its state, so once switched on it is found under this longer
    // name.
    EXPECT_TRUE(node("Keep tool selected: on"));
    // A default mode has no comment tool active, so the controls must disappear with it.
    app_.mode = Mode{};
    frame();
    EXPECT_FALSE(node("Colour"));
}

TEST_F(CommentsPanelFrames, PageMenuStatusLeavesItsEditInTheSlot) {
    // The slot starts with a different edit in it, to show that choosing a status replaces what
    // was there.
    std::optional<engine::EditOp> slot = engine::EditOp{engine::DeleteComment{0, 0}};
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        widgets::begin_window("Menu", nullptr, ImGuiWindowFlags_NoDecoration);
        comments::status_submenu_button(slot, 1, 3, "Ann");
        widgets::end_window();
    };
    headless::frame(registry_, draw);
    registry_.request_click(node("Rejected")->id);
    headless::frame(registry_, draw);
    ASSERT_TRUE(slot);
    const auto* state = std::get_if<engine::SetReviewState>(&slot->value);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->state, annot::ReviewState::Rejected);
    EXPECT_EQ(slot->label(), "Set status Rejected");
    // The page and index passed to the menu have to arrive unchanged in the edit, as they are all
    // that ties it to the comment.
    EXPECT_EQ(state->page, 1u);
    EXPECT_EQ(state->index, 3u);
}

TEST_F(CommentsPanelFrames, PageMenuSubmenusAreDimmedUnlessEditable) {
    std::optional<engine::EditOp> slot;
    bool editable = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        widgets::begin_window("Menu", nullptr, ImGuiWindowFlags_NoDecoration);
        comments::comment_submenus(editable, slot, 0, 2, "Ann", std::nullopt);
        widgets::end_window();
    };
    // The lambda holds editable by reference, so changing the flag between frames changes the same
    // menu.
    headless::frame(registry_, draw);
    ASSERT_TRUE(node("Set status") && node("Colour"));
    EXPECT_TRUE(node("Set status")->disabled);
    EXPECT_TRUE(node("Colour")->disabled);
    editable = true;
    headless::frame(registry_, draw);
    EXPECT_FALSE(node("Set status")->disabled);
    EXPECT_FALSE(node("Colour")->disabled);
    // Drawing the submenus without a click must leave no edit behind.
    EXPECT_FALSE(slot);
}

TEST_F(CommentsPanelFrames, EditorSavesAndPostWaitsForText) {
    open(true);
    tab().selected_comment = CommentRef{0, 1};
    // Blanks alone don't count as a reply, so "Post" is shown but disabled.
    tab().comments.reply_text = "   ";
    frame();
    frame();
    ASSERT_TRUE(node("Post"));
    EXPECT_TRUE(node("Post")->disabled);
    // Sets the editor's state directly, as if the user had opened it on comment 1 and typed.
    tab().comments.editing = cp::InPlaceEdit{0, 1, "Second, edited"};
    frame();
    ASSERT_TRUE(node("Save"));
    click(node("Save"));
    EXPECT_FALSE(tab().comments.editing);
    // Reads the report afresh from the session, so the check covers the saved edit in the document
    // and not the panel's own copy of the text.
    const std::vector<Comment> list = cp::comment_list(app_.session.find(tab().doc)->report().annotations);
    EXPECT_EQ(list[1].contents, "Second, edited");
    tab().comments.editing = cp::InPlaceEdit{0, 1, "dropped"};
    frame();
    // Cancelling closes the editor without an edit, so the contents are still those saved before.
    click(node("Cancel"));
    EXPECT_FALSE(tab().comments.editing);
    EXPECT_EQ(cp::comment_list(app_.session.find(tab().doc)->report().annotations)[1].contents, "Second, edited");
}


TEST(CommentPropsRules, ReviewHistoryLines) {
    Comment parent = note("p");
    // Just two of the five replies make a line: "Marked" is a checkmark, "Cancelled" answers
    // another comment, and the last reply has no state. A missing date leaves the two separating
    // spaces at the end of the line.
    std::vector<Comment> list = {parent, reply_to("p", "Accepted"), reply_to("p", "Marked"), reply_to("p", "Rejected"),
                                 reply_to("q", "Cancelled"), reply_to("p")};
    list[1].author = "Ann";
    list[1].modified = "2024-01-02 09:00";
    list[3].author = "Ann";
    EXPECT_EQ(comments::review_history(list, parent),
              (std::vector<std::string>{"Accepted \u2014 Ann  2024-01-02 09:00", "Rejected \u2014 Ann  "}));
    Comment unnamed = note("");
    unnamed.name.reset();
    EXPECT_TRUE(comments::review_history(list, unnamed).empty());
}

TEST_F(CommentsPanelFrames, PropertiesDialogAppliesOnlyWhatChanged) {
    open(true);
    const engine::DocId doc = tab().doc;
    // From the card menu's request.
    tab().comments.properties_request = cp::CardRef{0, 1};
    // No edit was tried in this frame, hence the empty result. finish_frame still serves the card
    // menu's request and opens the dialog.
    cp::finish_frame(app_, std::nullopt);
    ASSERT_EQ(app_.dialog, Dialog{Dialog::Kind::CommentProps});
    frame();
    frame();
    EXPECT_TRUE(has_text("Note Properties"));
    EXPECT_TRUE(node("Locked"));
    click(node("OK"));
    EXPECT_FALSE(app_.dialog);
    EXPECT_FALSE(app_.session.find(doc)->dirty());  // no change, no undo step

    comments::edit_comment(app_, 0, 1);
    // Changes the dialog's working copy directly, in place of moving its slider. "OK" must then
    // make one edit, which undo names and takes back.
    comments::comment_props(app_)->edited.opacity = 0.5;
    frame();
    frame();
    click(node("OK"));
    ASSERT_TRUE(app_.session.find(doc)->dirty());
    const auto undone = app_.session.undo(doc);
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, "Change comment properties");

    comments::edit_comment(app_, 0, 1);
    // Tab 2 shows the review history. The state reply has no date, so its line ends in two spaces,
    // which the exact comparison needs.
    comments::comment_props(app_)->tab = 2;
    frame();
    frame();
    EXPECT_TRUE(has_text("Completed \u2014 Cy  "));
    click(node("Cancel"));
    EXPECT_FALSE(app_.dialog);
    // The typewriter box has no replies, so its history is empty and a message takes the place of
    // the lines.
    comments::edit_comment(app_, 0, 4);
    comments::comment_props(app_)->tab = 2;
    frame();
    frame();
    EXPECT_TRUE(has_text("No status has been set."));
}


TEST_F(CommentsPanelFrames, SummaryOpensAChangedTab) {
    open(true);
    app_.dialog = Dialog{Dialog::Kind::SummarizeComments};
    frame();
    frame();
    EXPECT_TRUE(has_text("Summarize Options"));
    ASSERT_TRUE(node("Create PDF Comment Summary"));
    click(node("Create PDF Comment Summary"));
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(app_.notice.text, "Created a comment summary");
    // The summary opens in a tab of its own and becomes the active one, so tab() now means the
    // summary and no longer c.pdf.
    const engine::OpenDocument* summary = app_.session.find(tab().doc);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->name(), "Summary of comments on c.pdf");
    // The new document exists in memory alone, so it has to count as changed.
    EXPECT_TRUE(summary->dirty());
}

// "Make Current Properties Default" from the card menu takes the whole look, as the page's menu does.
TEST_F(CommentsPanelFrames, CardMenuDefaultTakesColourOpacityAndWidth) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    // Blue, an opacity of 0.4 and a line width of 3 are the three values that must reach the
    // square tool's style.
    b.add(4, "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [0 0 1] /CA 0.4 /BS << /W 3 >> "
             "/NM (s1) /T (Ann) >>");
    ASSERT_TRUE(app_.open_bytes("square.pdf", std::nullopt, testing::shared(b.build())));
    frame();
    tab().comments.make_default_request = cp::CardRef{0, 0};
    // As with the properties dialog, the menu leaves a request and finish_frame carries it out,
    // with no edit in this frame.
    cp::finish_frame(app_, std::nullopt);
    const auto style = std::ranges::find(app_.comments.comment_styles, CommentTool::Square, &CommentToolStyle::tool);
    ASSERT_NE(style, app_.comments.comment_styles.end());
    EXPECT_NEAR(style->colour.b, 1.0, 1e-3);
    EXPECT_NEAR(style->colour.r, 0.0, 1e-3);
    EXPECT_NEAR(style->opacity, 0.4, 1e-3);
    EXPECT_NEAR(style->width, 3.0, 1e-3);
    EXPECT_EQ(app_.notice.text, "New rectangle comments will look like this one");
}

// The card menu belongs to the selected card: deselecting closes it, so its "Delete" can't act; Escape
// closes an open menu and goes no further.
TEST_F(CommentsPanelFrames, CardMenuGoesWithItsCardAndEscape) {
    open(true);
    click(cards()[1]);
    ASSERT_TRUE(tab().selected_comment);
    click(node("More"));
    ASSERT_TRUE(node("Delete"));
    // Deselects without a click, as when the selection is lost elsewhere. The menu has to notice
    // on its own in the frames that follow.
    tab().selected_comment.reset();
    frame();
    frame();
    EXPECT_FALSE(node("Delete"));

    click(cards()[1]);
    click(node("More"));
    ASSERT_TRUE(node("Delete"));
    const int escape = *key_code("Escape");
    // ImGui looks Escape up through this map, which has to name the same code the test presses.
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = escape;
    headless::frame(registry_, [&] {
        // Set inside the frame, because ImGui works the durations out again at the start of each
        // one. Zero means that the key went down in this very frame.
        ImGui::GetIO().KeysDownDuration[escape] = 0.0f;  // pressed this frame
        EXPECT_TRUE(widgets::close_list_on_escape());
        EXPECT_FALSE(ImGui::IsKeyPressed(escape, false));  // taken
        // The app is drawn after the key was taken, so nothing in it may react to Escape. That is
        // why the card is still selected at the end while the menu is gone.
        Frame f{desktop_};
        app_.frame_ui(f);
    });
    frame();
    EXPECT_FALSE(node("Delete"));
    EXPECT_TRUE(tab().selected_comment);
}

}  // namespace
}  // namespace qw::ui
