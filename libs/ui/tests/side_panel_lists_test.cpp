// The Search, Signatures, Compare and Bookmarks bodies: their rules as tables, the bookmark
// requests against the real engine, and the bodies on whole headless window frames.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/compare/compare.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/text.hpp"
#include "quirewell/sign/validation.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/page_text.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "shell/compare_panel.hpp"
#include "shell/side_panel_lists.hpp"
#include "side_panel_documents.hpp"
#include "window_frames.hpp"

namespace qw::ui {
namespace {

using Kind = BookmarkRequest::Kind;

using testing::page_text_of;

// Two pages; with bookmarks A (children A1, A2) on page 1, B on page 2 and C without a page.
std::string outline_pdf(bool outline, std::string_view extra_catalog = {}) {
    // Object numbers are fixed by hand and the cross references depend on them: 3 and 4 are the
    // pages, 7 the outline root, 8 to 10 the top level A, B, C, and 11 and 12 the children of A.
    // Renumbering one means changing the /Parent, /Next, /Prev, /First, /Last and /Dest entries
    // that name it.
    testing::PdfBuilder b;
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R{}{} >>", outline ? " /Outlines 7 0 R" : "", extra_catalog));
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    if (outline) {
        b.add(7, "<< /Type /Outlines /First 8 0 R /Last 10 0 R /Count 3 >>");
        b.add(8, "<< /Title (A) /Parent 7 0 R /Next 9 0 R /First 11 0 R /Last 12 0 R /Count 2 /Dest [3 0 R /Fit] >>");
        b.add(9, "<< /Title (B) /Parent 7 0 R /Prev 8 0 R /Next 10 0 R /Dest [4 0 R /Fit] >>");
        b.add(10, "<< /Title (C) /Parent 7 0 R /Prev 9 0 R >>");
        b.add(11, "<< /Title (A1) /Parent 8 0 R /Next 12 0 R /Dest [3 0 R /Fit] >>");
        // A2 leads to object 4, the second page, while its parent A leads to the first. The double
        // click test relies on this to see that the page changed.
        b.add(12, "<< /Title (A2) /Parent 8 0 R /Prev 11 0 R /Dest [4 0 R /Fit] >>");
    }
    return b.build();
}

// Reads a single level and leaves children out, so a test checks nested titles by passing an
// item's children vector.
std::vector<std::string> titles(const std::vector<render::OutlineItem>& items) {
    std::vector<std::string> out;
    for (const render::OutlineItem& i : items) out.push_back(i.title);
    return out;
}

// ---- pure rules ----

TEST(SearchPanelRules, CollapseWhitespace) {
    // The no-break space and the em space count as whitespace and shrink together to one plain
    // space. The accented letter is also several bytes in UTF-8 and must come through whole, so
    // the rule has to work on characters and not on bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"   ", ""}, {"a", "a"}, {"  a \n b\t\tc  ", "a b c"}, {"x\u00a0\u2003y", "x y"}, {"caf\u00e9 au", "caf\u00e9 au"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(panels::collapse_whitespace(in), out) << in;
}

TEST(SearchPanelRules, SummaryTexts) {
    struct Case {
        std::string query;
        std::size_t hits, searched, pages;
        std::string text;
    };
    // A blank query gives no text even when old hits are still held, as in the second row with 3
    // hits. While searched is below pages the progress is shown: alone when there are no hits yet,
    // in brackets after the count otherwise. The singular is used for exactly 1.
    const std::vector<Case> cases = {
        {"", 0, 0, 10, ""},
        {"  \t", 3, 10, 10, ""},
        {"a", 0, 3, 10, "Searching\u2026 3 of 10 pages"},
        {"a", 0, 10, 10, "0 instances"},
        {"a", 1, 10, 10, "1 instance"},
        {"a", 1, 4, 10, "1 instance (searching\u2026 4 of 10 pages)"},
        {"a", 2001, 10, 10, "2001 instances"},
        {"a", 2, 9, 10, "2 instances (searching\u2026 9 of 10 pages)"},
    };
    for (const Case& c : cases) {
        FindState f;
        f.query = c.query;
        // The hits are default values, since the summary needs their number and not their
        // contents.
        f.hits.resize(c.hits);
        EXPECT_EQ(panels::search_summary(f, c.searched, c.pages), c.text) << c.query << " " << c.hits;
    }
}

TEST(SearchPanelRules, ContextIsCutAt36CharactersEachSide) {
    // Four words of ten characters put MATCH at 40 to 45, the end being exclusive. The cut before
    // it falls at 40 - 36 = 4, which drops four of the ten a's and leaves six, plus the 30
    // characters of the next three words. After the match just 30 characters remain, fewer than
    // 36, so nothing is cut there.
    const auto text = page_text_of("aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd MATCH eeeeeeeeee ffffffffff gggggggggg");
    // The match starts at character 40 (word gaps are no characters).
    const panels::HitContext mid = panels::hit_context(*text, {0, 40, 45});
    EXPECT_EQ(mid.before, "aaaaaa bbbbbbbbbb cccccccccc dddddddddd");
    EXPECT_EQ(mid.match, "MATCH");
    EXPECT_EQ(mid.after, "eeeeeeeeee ffffffffff gggggggggg");
    // A hit at the very start has nothing before it: the lower bound must stop at 0, because 0 -
    // 36 would wrap in an unsigned index.
    const panels::HitContext start = panels::hit_context(*text, {0, 0, 3});
    EXPECT_EQ(start.before, "");
    EXPECT_EQ(start.match, "aaa");
    // Past the end: clamped, never out of range.
    const panels::HitContext past = panels::hit_context(*text, {0, 500, 600});
    EXPECT_EQ(past.before + past.match + past.after, "");
}

// Sets the fields that order and title depend on and leaves the rest at their defaults. A missing
// signer stands for a signature whose signer could not be named.
sign::SignatureStatus entry(std::string field, bool is_signed, std::uint32_t revision, bool certified = false,
                            std::optional<std::string> signer = std::nullopt) {
    sign::SignatureStatus s;
    s.field_name = std::move(field);
    s.is_signed = is_signed;
    s.revision = revision;
    s.certification = certified;
    s.signer = std::move(signer);
    return s;
}

TEST(SignaturesPanelRules, OrderTitlesAndLooks) {
    // The input is deliberately out of order: revisions 2, 1, 3 with unsigned fields at both ends.
    // Signed entries must come out by rising revision, and the unsigned ones after them in the
    // order they had here.
    const std::vector<sign::SignatureStatus> entries = {
        entry("Empty", false, 0), entry("Approval", true, 2, false), entry("Cert", true, 1, true, "Ann"),
        entry("Later", true, 3, false, "Bo"), entry("Empty2", false, 0),
    };
    std::vector<std::string> shown;
    for (const sign::SignatureStatus* e : panels::signature_order(entries)) shown.push_back(panels::signature_title(*e));
    // The parentheses around the expected vector are needed: the preprocessor does not treat
    // braces as grouping, so the commas in the list would otherwise split the macro's arguments.
    EXPECT_EQ(shown, (std::vector<std::string>{"Rev. 1: Certified by Ann", "Rev. 2: Signed by an unknown signer",
                                               "Rev. 3: Signed by Bo", "Unsigned signature field: Empty",
                                               "Unsigned signature field: Empty2"}));
    struct Look {
        bool is_signed;
        sign::Validity status;
        std::string_view icon;
        theme::Colour colour;
    };
    // The last row pairs an unsigned field with the status Invalid and still expects the grey pen.
    // Being unsigned therefore has to be decided before the status is looked at, or an empty field
    // would show up as a broken signature.
    for (const Look& l : {Look{true, sign::Validity::Valid, "circle-check", {0x2D, 0x9D, 0x78, 255}},
                          Look{true, sign::Validity::Unknown, "triangle-alert", {0xE6, 0x86, 0x19, 255}},
                          Look{true, sign::Validity::Invalid, "circle-x", {0xD7, 0x37, 0x3F, 255}},
                          Look{false, sign::Validity::Invalid, "pen-line", {0x80, 0x80, 0x80, 255}}}) {
        sign::SignatureStatus s = entry("F", l.is_signed, 1);
        s.status = l.status;
        EXPECT_EQ(panels::signature_look(s).icon, l.icon);
        EXPECT_EQ(panels::signature_look(s).colour, l.colour);
    }
}

TEST(ComparePanelRules, RowTexts) {
    using compare::DiffKind;
    // Fills both sides of a run so that each kind can be checked for which side it quotes: the old
    // one for Deleted, the new one for Inserted, both for Replaced.
    const auto run = [](DiffKind kind, std::string old_text, std::string new_text) {
        compare::DiffRun r;
        r.kind = kind;
        r.old_side.text = std::move(old_text);
        r.new_side.text = std::move(new_text);
        return r;
    };
    // The leading mark is the minus sign U+2212 and not a hyphen. The frame tests below look rows
    // up by this exact text, so a change here must be made there too.
    EXPECT_EQ(compare_ui::change_text(run(DiffKind::Deleted, "a", "")), "\u2212 \"a\"");
    EXPECT_EQ(compare_ui::change_text(run(DiffKind::Replaced, "a", "b")), "\"a\" \u2192 \"b\"");
    EXPECT_EQ(compare_ui::change_text(run(DiffKind::Inserted, "", "b")), "+ \"b\"");
}

TEST(BookmarksPanelRules, MenuEntries) {
    struct Case {
        organize::BookmarkPath path;
        std::size_t siblings;
        bool up, down, indent, outdent;
    };
    // The last index of the path is the place among the siblings. Index 0 can neither move up nor
    // indent, since there is no earlier sibling to go under; the last index cannot move down; a
    // path of length 1 cannot outdent. So {4, 1} of 2 allows everything but moving down. The empty
    // path with 0 siblings allows nothing, and must not reach siblings - 1, which would wrap.
    const std::vector<Case> cases = {
        {{0}, 3, false, true, false, false},  {{1}, 3, true, true, true, false},   {{2}, 3, true, false, true, false},
        {{0}, 1, false, false, false, false}, {{0, 0}, 2, false, true, false, true}, {{4, 1}, 2, true, false, true, true},
        {{}, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        const panels::BookmarkMenu m = panels::bookmark_menu(c.path, c.siblings);
        // Comparing the four flags as one array reports them together when a case fails, and the
        // message adds the path and sibling count, for example "4.1 of 2".
        EXPECT_EQ((std::array{m.move_up, m.move_down, m.indent, m.outdent}),
                  (std::array{c.up, c.down, c.indent, c.outdent}))
            << fmt::format("{} of {}", fmt::join(c.path, "."), c.siblings);
    }
}

// ---- bookmark requests against the engine ----

class BookmarkActions : public ::testing::Test {
protected:
    // The document is opened from memory, without a file on disk. A fatal failure here keeps the
    // test body from running, which matters because doc() below reads tabs[0] unchecked.
    void SetUp() override { ASSERT_TRUE(app_.open_bytes("o.pdf", std::nullopt, testing::shared(outline_pdf(true)))); }
    const engine::OpenDocument& doc() const { return *app_.session.find(app_.tabs[0].doc); }
    // Fetched again through the session on each call, so a check made after act() reads the report
    // as it is after that edit.
    const std::vector<render::OutlineItem>& outline() const { return doc().report().outline; }
    // Hands the request straight to the editing code, with no window frame, so these tests cover
    // the effect of a request and not the menu that would send it.
    void act(Kind kind, organize::BookmarkPath path = {}, std::string title = {}) {
        editing::bookmark_action(app_, BookmarkRequest{kind, std::move(path), std::move(title)});
    }
    App app_;
};

// The requests are sent although the menu would have them disabled, so the action itself has to
// hold the rule. It does so silently: the change counter stays put and no notice is set.
TEST_F(BookmarkActions, IndentOnAFirstChildSendsNoEdit) {
    const std::uint64_t before = doc().change_counter();
    act(Kind::Indent, {0});
    // A1 is the first child of A, so it has no earlier sibling even though it has a parent.
    act(Kind::Indent, {0, 0});
    act(Kind::Outdent, {1});  // top level: no grandparent
    EXPECT_EQ(doc().change_counter(), before);
    EXPECT_FALSE(app_.notice.text);
    EXPECT_EQ(titles(outline()), (std::vector<std::string>{"A", "B", "C"}));
}

// Paths are positions and not identities, so each request is written against the tree the previous
// one left behind.
TEST_F(BookmarkActions, IndentAndOutdentMoveUnderTheNeighbours) {
    act(Kind::Indent, {1});  // B under A, after A2
    ASSERT_EQ(titles(outline()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(titles(outline()[0].children), (std::vector<std::string>{"A1", "A2", "B"}));
    act(Kind::Outdent, {0, 0});  // A1 right after A
    EXPECT_EQ(titles(outline()), (std::vector<std::string>{"A", "A1", "C"}));
    // From A, A1, C the move up of index 2 gives A, C, A1, and the move down of index 0 then gives
    // C, A, A1.
    act(Kind::MoveUp, {2});
    act(Kind::MoveDown, {0});
    EXPECT_EQ(titles(outline()), (std::vector<std::string>{"C", "A", "A1"}));
    EXPECT_FALSE(app_.notice.text);
}

TEST_F(BookmarkActions, AddRenameDestinationAndDelete) {
    // Page indices count from 0, so this is the second page. Both the new bookmark and
    // SetDestination below take their target from it.
    app_.tabs[0].current_page = 1;
    act(Kind::Add);
    ASSERT_EQ(titles(outline()), (std::vector<std::string>{"A", "B", "C", "Untitled"}));
    EXPECT_EQ(outline()[3].page, 1u);
    // An add goes on into renaming: the rename state points at the new last item, holds its
    // placeholder title and the Bookmarks panel is brought up so that the field can be seen.
    ASSERT_TRUE(app_.shell.bookmark_rename);
    EXPECT_EQ(app_.shell.bookmark_rename->path, (organize::BookmarkPath{3}));
    EXPECT_EQ(app_.shell.bookmark_rename->text, "Untitled");
    EXPECT_EQ(app_.shell.side_panel, SidePanel::Bookmarks);

    act(Kind::StartRename, {0, 1});
    EXPECT_EQ(app_.shell.bookmark_rename->text, "A2");
    // A path that leads to no item still turns rename mode on, but with an empty text rather than
    // a title left over from the request before.
    act(Kind::StartRename, {7});
    EXPECT_EQ(app_.shell.bookmark_rename->text, "");
    act(Kind::CommitRename, {2}, "See");
    // C had no destination at all until now, so this also covers giving a bookmark its first page.
    act(Kind::SetDestination, {2});
    EXPECT_EQ(outline()[2].title, "See");
    EXPECT_EQ(outline()[2].page, 1u);
    // Deleting A takes A1 and A2 with it: neither is moved up to the top level.
    act(Kind::Delete, {0});
    EXPECT_EQ(titles(outline()), (std::vector<std::string>{"B", "See", "Untitled"}));
}

// Rename mode may start only once the edit has succeeded; otherwise the field would be opened for
// an item that does not exist. The failure is reported through the notice.
TEST_F(BookmarkActions, AnAddTheEngineRefusesLeavesRenameModeOff) {
    app_.tabs[0].current_page = 99;  // no such page to lead to
    act(Kind::Add);
    EXPECT_FALSE(app_.shell.bookmark_rename);
    EXPECT_EQ(titles(outline()), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_TRUE(app_.notice.text);
    EXPECT_TRUE(app_.notice.text->find(" failed: ") != std::string::npos) << *app_.notice.text;
}

// ---- the bodies on window frames ----

class PanelListFrames : public headless::WindowFrames {
protected:
    void SetUp() override {
        WindowFrames::SetUp();
        // Expand states live in the toolkit's memory, which the suite's frames share.
        for (ImGuiWindow* w : GImGui->Windows) w->StateStorage.Clear();
    }
    // The laid-out height of the side panel's scrolled body.
    static float body_height() {
        // The name is searched and not compared as a whole, because the toolkit builds a child
        // window's name from its parent's name and an id.
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find("##side_panel_body") != std::string_view::npos) return w->ContentSize.y;
        // A missing body gives -1 for every list length. The height tests would notice, since each
        // also demands that one height be greater than another.
        return -1;
    }
    DocView& tab() { return app_.tabs[*app_.active_tab]; }
    // Opens the search in the panel, the field left without the keyboard so that a test can set the query.
    void open_search() {
        app_.run_command("edit.advanced_search");
        tab().find->focus_request = false;
    }
    // Follows the active tab, so after a second document is opened it means that one; a test that
    // needs the first must keep its id.
    const engine::OpenDocument& doc() const { return *app_.session.find(app_.tabs[*app_.active_tab].doc); }
};

// ---- search ----

TEST_F(PanelListFrames, SearchListsHitsInContextByPage) {
    open("a.pdf", outline_pdf(false));
    open_search();
    EXPECT_EQ(app_.shell.side_panel, SidePanel::Search);
    // The pages of this PDF carry no text, so the text to be searched is put into the tab by hand,
    // one entry for each page index.
    tab().page_text[0] = page_text_of("alpha beta gamma");
    tab().page_text[1] = page_text_of("beta again");
    tab().find->query = "beta";
    frame();
    EXPECT_TRUE(has_text("What word or phrase would you like to search for?"));
    EXPECT_TRUE(has_text("2 instances"));
    EXPECT_TRUE(has_text("Page 1"));
    EXPECT_TRUE(has_text("Page 2"));
    // A row is the leading mark, the text before, a space, the match, a space, the text after and
    // the closing mark. On page 2 nothing comes before the match, which leaves the space directly
    // after the mark.
    EXPECT_EQ(labels(Role::Row), (std::vector<std::string>{"\u2026alpha beta gamma\u2026", "\u2026 beta again\u2026"}));
    EXPECT_TRUE(tab().find->in_side_panel);

    const Node* second = node("\u2026 beta again\u2026");
    ASSERT_TRUE(second);
    // The request is carried out by the next frame. The row is then looked up afresh instead of
    // through the old pointer, and shows as selected one frame later, once it is drawn with the
    // new current hit.
    registry_.request_click(second->id);
    frame();
    EXPECT_EQ(tab().find->current, 1u);
    EXPECT_EQ(tab().current_page, 1u);
    frame();
    EXPECT_EQ(node("\u2026 beta again\u2026")->selected, true);
}

TEST_F(PanelListFrames, SearchRestartsOnlyForANewQueryOrOption) {
    open("a.pdf", outline_pdf(false));
    open_search();
    tab().page_text[0] = page_text_of("Beta beta");
    tab().page_text[1] = page_text_of("none");
    FindState& f = *tab().find;
    // Making both strings equal tells the panel that this query has already been searched, so the
    // hit planted below can last through the frames.
    f.query = f.searched_query = "beta";
    f.hits = {{1, 0, 2}};  // not what a search would find: stays while nothing restarts
    frame();
    frame();
    EXPECT_EQ(tab().find->hits, (std::vector<FindHit>{{1, 0, 2}}));
    EXPECT_TRUE(has_text("1 instance"));

    click("Case-sensitive");
    EXPECT_TRUE(tab().find->match_case);
    EXPECT_EQ(tab().find->searched_query, "beta");
    EXPECT_EQ(tab().find->query, "beta");
    // Word gaps do not count, so "Beta beta" is eight characters and the lower-case word covers 4
    // to 8. Matching case drops the one at 0 to 4, and the planted hit on page 2 is gone, which
    // proves that the search ran again.
    EXPECT_EQ(tab().find->hits, (std::vector<FindHit>{{0, 4, 8}}));
}

TEST_F(PanelListFrames, SearchCountsEveryHitButListsTheFirst2000) {
    open("a.pdf", outline_pdf(false));
    open_search();
    tab().page_text[0] = page_text_of("word");
    tab().page_text[1] = page_text_of("word");
    FindState& f = *tab().find;
    f.query = f.searched_query = "word";
    // Plants any number of hits without a real search and measures the list by its height. The
    // toolkit works out a window's content size from an earlier frame, hence the repeated frames
    // before reading it.
    const auto list_height = [&](std::size_t hits, bool last_elsewhere) {
        tab().find->hits.assign(hits, FindHit{0, 0, 4});
        if (last_elsewhere) tab().find->hits.back().page = 1;  // with its own heading, were it listed
        frame();
        frame();
        frame();
        return body_height();
    };
    const float fewer = list_height(1999, false);
    EXPECT_TRUE(has_text("1999 instances")) << fmt::format("{}", fmt::join(labels(Role::Label), "|"));
    const float capped = list_height(2000, false);
    // Row 2000 still adds height, so the limit is not lower than that. The next check shows that
    // hit 2001 adds neither a row nor the heading of its page, although the summary counts it.
    EXPECT_GT(capped, fewer);
    EXPECT_EQ(list_height(2001, true), capped);
    EXPECT_FALSE(has_text("Page 2"));
    EXPECT_TRUE(has_text("2001 instances"));
    // A hit at the start of its page keeps the leading mark before its empty context.
    ASSERT_FALSE(labels(Role::Row).empty());
    EXPECT_EQ(labels(Role::Row).front(), "\u2026 word \u2026");
}

TEST_F(PanelListFrames, SearchWithoutAFindStateShowsOnlyTheHeader) {
    open("a.pdf", outline_pdf(false));
    // Choosing the panel directly, instead of running the search command, leaves the tab without a
    // find state. The body has to cope with that and must not create one by being drawn.
    app_.shell.side_panel = SidePanel::Search;
    frame();
    frame();
    EXPECT_TRUE(node("Close"));
    EXPECT_FALSE(has_text("What word or phrase would you like to search for?"));
    EXPECT_FALSE(tab().find);
}

// ---- signatures ----

TEST_F(PanelListFrames, SignaturesListSignedFirstAndExpandByName) {
    std::vector<std::string> ran;
    // Records the command ids. The closing check expects exactly one, so neither opening the file
    // nor expanding rows may send a command through here.
    app_.dispatcher = [&](App&, std::string_view id) {
        ran.emplace_back(id);
        return true;
    };
    open("s.pdf", testing_fixtures::signed_pdf());
    app_.shell.side_panel = SidePanel::Signatures;
    frame();
    frame();
    // The entries are buttons, mixed with the others in the window, so they are picked out by the
    // start of their titles. S2 is last in the file but first here, as it is the signed one.
    const std::vector<std::string> buttons = labels(Role::Button);
    std::vector<std::string> rows;
    for (const std::string& b : buttons)
        if (b.starts_with("Rev. ") || b.starts_with("Unsigned")) rows.push_back(b);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].starts_with("Rev. ") && rows[0].ends_with(" by an unknown signer")) << rows[0];
    EXPECT_EQ(rows[1], "Unsigned signature field: S0");
    EXPECT_EQ(rows[2], "Unsigned signature field: S1");

    click("Unsigned signature field: S1");
    // Expanded entries are kept by field name and not by index, which is what lets them survive
    // when validation builds the list again.
    EXPECT_EQ(app_.sign.expanded_signatures, std::vector<std::string>{"S1"});
    frame();
    EXPECT_TRUE(node("Sign this field\u2026"));
    click(rows[0]);
    frame();
    EXPECT_TRUE(has_text("Signature Details"));
    EXPECT_TRUE(has_text("Field: S2 on page 1"));
    // Validating again keeps what is expanded.
    app_.session.set_trusted_certificates({});
    frame();
    EXPECT_TRUE(has_text("Signature Details"));
    // A second click closes S1 and leaves S2 open: entries expand independently, not one at a
    // time.
    click("Unsigned signature field: S1");
    EXPECT_EQ(app_.sign.expanded_signatures, std::vector<std::string>{"S2"});

    click("Validate all");
    EXPECT_EQ(ran, std::vector<std::string>{"sign.validate"});
}

TEST_F(PanelListFrames, SignaturesWithoutFieldsShowTheNotice) {
    open("a.pdf", outline_pdf(false));
    app_.shell.side_panel = SidePanel::Signatures;
    frame();
    EXPECT_TRUE(node("Validate all"));
    EXPECT_TRUE(has_text("This document has no signatures."));
}

// ---- compare ----

Comparison comparison(engine::DocId newer, std::vector<compare::DiffKind> kinds) {
    Comparison c;
    c.newer = newer;
    // The older id is made up, so the panel has to draw its rows from the texts held in the
    // result, without that document at hand.
    c.older = newer + 100;
    for (const compare::DiffKind k : kinds) {
        compare::DiffRun r;
        r.kind = k;
        // Both texts are set whatever the kind. A Deleted row that reads just "a" therefore shows
        // that the panel chose the side by kind and not by which text is empty.
        r.old_side.text = "a";
        r.new_side.text = "b";
        c.text_changes.changes.push_back(r);
        // One difference is added for each change, so the two lists have the same length and an
        // index means the same entry in both.
        c.differences.push_back({0, {{1, 2, 3, 4}}, std::nullopt});
    }
    return c;
}

TEST_F(PanelListFrames, CompareRowsSelectAndFollowTheActiveTab) {
    using compare::DiffKind;
    open("new.pdf", outline_pdf(false));
    // Taken before the second document is opened, because doc() then refers to that one.
    const engine::DocId id = doc().id();
    app_.tools.compare.result = comparison(id, {DiffKind::Deleted, DiffKind::Replaced, DiffKind::Inserted});
    app_.shell.side_panel = SidePanel::Compare;
    frame();
    frame();
    EXPECT_EQ(labels(Role::Row), (std::vector<std::string>{"\u2212 \"a\"", "\"a\" \u2192 \"b\"", "+ \"b\""}));
    EXPECT_TRUE(has_text("1 Replaced"));
    EXPECT_TRUE(has_text("3"));  // the badge
    EXPECT_FALSE(has_text("No differences in the text."));
    click("+ \"b\"");
    EXPECT_EQ(app_.tools.compare.result->selected, 2u);
    frame();
    EXPECT_EQ(node("+ \"b\"")->selected, true);

    constexpr std::string_view kPrompt = "Compare this file with an older version: Compare files\u2026 in All tools.";
    // Opening a file makes it the active tab. The result belongs to the other document, so its
    // rows and badge give way to the prompt, but it is not thrown away: back on tab 0 it can still
    // be cleared.
    open("other.pdf", outline_pdf(false));
    frame();
    frame();
    EXPECT_TRUE(has_text(kPrompt));
    EXPECT_FALSE(has_text("3"));
    EXPECT_TRUE(labels(Role::Row).empty());

    app_.active_tab = 0;
    click("Clear");
    EXPECT_FALSE(app_.tools.compare.result);
    app_.shell.side_panel = SidePanel::Compare;
    frame();
    EXPECT_TRUE(has_text(kPrompt));
}

TEST_F(PanelListFrames, CompareWithoutDifferencesSaysSoAboveTheButtons) {
    open("new.pdf", outline_pdf(false));
    app_.tools.compare.result = comparison(doc().id(), {});
    app_.shell.side_panel = SidePanel::Compare;
    frame();
    frame();
    const Node* none = node("No differences in the text.");
    const Node* mark = node("Mark as comments");
    // A node may be registered without a rectangle, so both are checked before the positions are
    // compared. A smaller y0 is higher up.
    ASSERT_TRUE(none && mark && none->rect && mark->rect);
    EXPECT_LT(none->rect->y0, mark->rect->y0);
    EXPECT_TRUE(node("Report\u2026"));
    EXPECT_TRUE(labels(Role::Row).empty());
}

TEST_F(PanelListFrames, CompareButtonsAllShowInTheNarrowestPanel) {
    open("new.pdf", outline_pdf(false));
    app_.tools.compare.result = comparison(doc().id(), {compare::DiffKind::Inserted});
    app_.shell.side_panel = SidePanel::Compare;
    frame();
    ImGuiWindow* panel = ImGui::FindWindowByName("right_panel");
    ASSERT_TRUE(panel);
    // Both sizes are set because the toolkit restores Size from SizeFull when the window is begun;
    // changing Size alone would last for no frame.
    panel->Size.x = panel->SizeFull.x = 260;
    frame();
    frame();
    const float right = panel->Pos.x + panel->Size.x;
    // Proves that the width held through both frames. Had the panel grown back, the button checks
    // below would pass without testing the narrow case.
    EXPECT_FLOAT_EQ(panel->Size.x, 260);
    for (const char* label : {"Mark as comments", "Report\u2026", "Clear"}) {
        const Node* n = node(label);
        ASSERT_TRUE(n && n->rect) << label;
        EXPECT_LE(n->rect->x1, right - 12) << label;
        EXPECT_FALSE(n->cut) << label;
    }
}

TEST_F(PanelListFrames, CompareListsAtMost2000Rows) {
    open("new.pdf", outline_pdf(false));
    app_.shell.side_panel = SidePanel::Compare;
    const auto list_height = [&](std::size_t rows) {
        app_.tools.compare.result = comparison(doc().id(), std::vector(rows, compare::DiffKind::Inserted));
        frame();
        frame();
        frame();
        return body_height();
    };
    const float capped = list_height(2000);
    EXPECT_GT(capped, list_height(1999));
    // Measured last on purpose: the summary check that follows reads the frame with 2001 changes,
    // which are all counted though the list has stopped growing.
    EXPECT_EQ(list_height(2001), capped);
    EXPECT_TRUE(has_text("2001 Inserted"));
}

// ---- bookmarks ----

TEST_F(PanelListFrames, BookmarkTreeRowsMenusAndPages) {
    open("o.pdf", outline_pdf(true));
    app_.shell.side_panel = SidePanel::Bookmarks;
    frame();
    frame();
    // Rows come depth first with A open from the start, so its children stand between A and B.
    EXPECT_EQ(labels(Role::TreeItem), (std::vector<std::string>{"A", "A1", "A2", "B", "C"}));
    click("B");
    EXPECT_EQ(tab().current_page, 1u);
    click("C");  // no destination: stays
    EXPECT_EQ(tab().current_page, 1u);

    struct Case {
        const char* row;
        std::vector<std::string> disabled;
    };
    // A2 has an earlier sibling and a grandparent level to go to, so it lacks just "Move down".
    // The top-level rows also lose "Outdent". Disabled entries stay in the menu, which keeps the
    // same seven rows for each bookmark.
    for (const Case& c : {Case{"A1", {"Move up", "Indent"}}, Case{"A2", {"Move down"}},
                          Case{"A", {"Move up", "Indent", "Outdent"}}, Case{"C", {"Move down", "Outdent"}}}) {
        right_click(c.row);
        frame();
        std::vector<std::string> rows, disabled;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::MenuItem && n.label) {
                rows.push_back(*n.label);
                if (n.disabled) disabled.push_back(*n.label);
            }
        // The page in the entry counts from 1: the click on B left current_page at 1, which reads
        // as 2.
        EXPECT_EQ(rows, (std::vector<std::string>{"Rename", "Set to current page (2)", "Move up", "Move down", "Indent",
                                                  "Outdent", "Delete"}))
            << c.row;
        EXPECT_EQ(disabled, c.disabled) << c.row;
        // Closes the menu before the next row is clicked, so that the entries collected there come
        // from one menu.
        ImGui::ClosePopupsOverWindow(nullptr, false);
    }
}

TEST_F(PanelListFrames, ADoubleClickOnARowStartsRenamingIt) {
    open("o.pdf", outline_pdf(true));
    app_.shell.side_panel = SidePanel::Bookmarks;
    frame();
    frame();
    const Node* row = last_node("A2");
    ASSERT_TRUE(row && row->rect);
    // The point is worked out once, before the frames, because both presses must land on the same
    // spot to count as a double click.
    const ImVec2 at{static_cast<float>((row->rect->x0 + row->rect->x1) / 2), static_cast<float>(row->rect->y0 + 4)};
    for (const bool down : {true, false, true, false}) pointer_frame(at, 0, down);
    ASSERT_TRUE(app_.shell.bookmark_rename);
    EXPECT_EQ(app_.shell.bookmark_rename->path, (organize::BookmarkPath{0, 1}));
    EXPECT_EQ(app_.shell.bookmark_rename->text, "A2");
    EXPECT_EQ(tab().current_page, 1u);  // the click went to its page too
}

TEST_F(PanelListFrames, BookmarkOptionsAndChevronsSetTheExpandState) {
    open("o.pdf", outline_pdf(true));
    app_.shell.side_panel = SidePanel::Bookmarks;
    click("Bookmark options");
    click("Collapse all bookmarks");
    EXPECT_EQ(labels(Role::TreeItem), (std::vector<std::string>{"A", "B", "C"}));
    frame();
    // A further frame without any click shows that the collapse was stored and does not last for
    // just one drawing.
    EXPECT_EQ(labels(Role::TreeItem), (std::vector<std::string>{"A", "B", "C"}));
    // A is the one bookmark with children, so the label finds a single chevron. It names what a
    // click would do and therefore turns to "Collapse" once the row is open.
    click("Expand");
    EXPECT_EQ(labels(Role::TreeItem), (std::vector<std::string>{"A", "A1", "A2", "B", "C"}));
    click("Collapse");
    EXPECT_EQ(labels(Role::TreeItem), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(PanelListFrames, RenameInPlaceCommitsOnlyANewTitle) {
    open("o.pdf", outline_pdf(true));
    app_.shell.side_panel = SidePanel::Bookmarks;
    const auto title_b = [&] { return doc().report().outline[1].title; };
    struct Case {
        std::string typed;
        std::string key;
        std::string title;
        bool edited;
    };
    // An unchanged, empty or blank text and Escape must leave both the title and the change
    // counter alone. The one case that edits comes last, since the others expect the title to be
    // still "B"; it also shows that the outer spaces are trimmed.
    for (const Case& c : {Case{"B", "Enter", "B", false}, Case{"", "Enter", "B", false},
                          Case{"   ", "Enter", "B", false}, Case{"Beta", "Escape", "B", false},
                          Case{"  Beta ", "Enter", "Beta", true}}) {
        const std::uint64_t before = doc().change_counter();
        app_.shell.bookmark_rename = BookmarkRename{{1}, c.typed};
        // The field needs some frames to appear and take the keyboard before a key is sent. The
        // check after them makes sure that renaming has not ended on its own in the meantime.
        frame();
        frame();
        frame();
        ASSERT_TRUE(app_.shell.bookmark_rename) << c.typed;
        // The row being renamed is drawn as a text field in place of its tree item, so B is
        // missing from the list.
        EXPECT_EQ(labels(Role::TreeItem), (std::vector<std::string>{"A", "A1", "A2", "C"})) << c.typed;
        frame(c.key);
        frame();
        EXPECT_FALSE(app_.shell.bookmark_rename) << c.typed;
        EXPECT_EQ(title_b(), c.title) << c.typed;
        EXPECT_EQ(doc().change_counter() != before, c.edited) << c.typed;
    }
}

TEST_F(PanelListFrames, NewBookmarkAddsUntitledLastInRenameMode) {
    open("o.pdf", outline_pdf(true));
    app_.shell.side_panel = SidePanel::Bookmarks;
    tab().go_to_page(1);
    frame();
    frame();
    ASSERT_EQ(tab().current_page, 1u);
    click("New bookmark (Ctrl+B)");
    // Fetched after the click, so it refers to the outline with the new bookmark in it.
    const std::vector<render::OutlineItem>& outline = doc().report().outline;
    ASSERT_EQ(titles(outline), (std::vector<std::string>{"A", "B", "C", "Untitled"}));
    EXPECT_EQ(outline[3].page, 1u);
    ASSERT_TRUE(app_.shell.bookmark_rename);
    EXPECT_EQ(app_.shell.bookmark_rename->path, organize::BookmarkPath{3});
    frame();
    frame();
    bool field = false;
    // The field is found by its role and value, since the placeholder title is what it has to
    // offer for overwriting.
    for (const Node& n : registry_.nodes())
        if (n.role == Role::TextInput && n.value == "Untitled") field = true;
    EXPECT_TRUE(field);

    // The command does the same.
    app_.shell.bookmark_rename.reset();
    app_.run_command("bookmark.add");
    EXPECT_EQ(doc().report().outline.size(), 5u);
    EXPECT_EQ(app_.shell.bookmark_rename->path, organize::BookmarkPath{4});
}

}  // namespace
}  // namespace qw::ui
