// The page and file dialogs: their rules as tables, and headless frames of each body on the real
// engine.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app_fixture.hpp"
#include "headless.hpp"
#include "quirewell/compare/compare.hpp"
#include "quirewell/organize/labels.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "app/panel_router.hpp"
#include "dialogs/dialog_kit.hpp"
#include "dialogs/dialog_rotate.hpp"
#include "app/dialog_layer.hpp"
#include "dialogs/dialogs.hpp"
#include "dialogs/dialog_extract.hpp"
#include "dialogs/dialog_number_pages.hpp"
#include "dialogs/dialog_page_boxes.hpp"
#include "dialogs/dialog_page_span.hpp"
#include "dialogs/dialog_replace.hpp"
#include "dialogs/dialog_split.hpp"
#include "shell/compare_panel.hpp"
#include "tools/dialog_combine.hpp"
#include "tools/dialog_compare.hpp"

namespace qw::ui {
namespace {

using Kind = Dialog::Kind;
using organize::BoxKind;
using testing_support::pdf_of;

// One Letter page, or `pages` of them, with a CropBox inset by `inset` on every side.
std::string cropped_letter(double inset, std::size_t pages = 1) {
    // The trim box stays fixed whatever the inset, at margins of 10 left, 20 bottom, 12 right and
    // 12 top, so a test can tell it from the crop box. An inset of 36 gives the crop box [36 36
    // 576 756].
    testing::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) {
        // Page objects are numbered from 10 up, clear of the catalog at 1 and the page tree at 2.
        const auto n = static_cast<std::uint32_t>(10 + i);
        kids += fmt::format("{} 0 R ", n);
        b.add(n, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [{} {} {} {}] "
                             "/TrimBox [10 20 600 780] >>",
                             inset, inset, 612 - inset, 792 - inset));
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    return b.build();
}

// ---- rules ----

TEST(PageBoxesRules, MarginsComeFromTheChosenBox) {
    // Boxes are corner pairs, while margins are distances inwards from the media box in the order
    // left, bottom, right, top. For the trim box below: 10.125 rounds to 10.13, -5 becomes 0, 612
    // - 700 = -88 becomes 0, and 792 - 780.004 = 11.996 rounds to 12.
    organize::PageBoxes boxes;
    boxes.media = {0, 0, 612, 792};
    boxes.crop = {36, 36, 576, 756};
    boxes.trim = {10.125, -5, 700, 780.004};
    boxes.bleed = boxes.media;
    boxes.art = {0, 0, 612, 792};
    const struct {
        BoxKind kind;
        std::array<double, 4> margins;
    } cases[] = {
        {BoxKind::CropBox, {36, 36, 36, 36}},
        {BoxKind::TrimBox, {10.13, 0, 0, 12}},  // halves away from zero, none below 0
        {BoxKind::MediaBox, {0, 0, 0, 0}},
        {BoxKind::ArtBox, {0, 0, 0, 0}},
    };
    // The doubles are compared exactly, so the rounding to hundredths has to give the very value
    // that the literal 10.13 gives.
    for (const auto& c : cases) EXPECT_EQ(pageboxes::margins_of(boxes, c.kind), c.margins) << static_cast<int>(c.kind);
}

TEST(PageBoxesRules, UnitsChangeOnlyTheShownNumbers) {
    // A factor turns points into the shown unit: 36 / 72 = 0.5 inches, and 0.5 * 25.4 = 12.7
    // millimetres. The last row is an index outside the table, which falls back to inches.
    const struct {
        std::uint8_t index;
        std::string_view name;
        double shown;  // for 36 points
        float speed;
    } cases[] = {{0, "pt", 36, 0.5f}, {1, "in", 0.5, 0.01f}, {2, "mm", 12.7, 0.5f}, {9, "in", 0.5, 0.01f}};
    for (const auto& c : cases) {
        const pageboxes::Unit& u = pageboxes::unit(c.index);
        EXPECT_EQ(u.name, c.name);
        EXPECT_NEAR(36 * u.factor, c.shown, 1e-9) << c.name;
        EXPECT_EQ(u.speed, c.speed);
    }
    // The order of the list is checked as well as the names, so moving an entry in kBoxList fails
    // here.
    std::vector<std::string_view> list;
    for (BoxKind k : pageboxes::kBoxList) list.push_back(pageboxes::box_name(k));
    EXPECT_EQ(list, (std::vector<std::string_view>{"CropBox", "TrimBox", "BleedBox", "ArtBox", "MediaBox"}));
}

// derive_margins compares the chosen box and page with those it last loaded. It has to leave typed
// numbers alone while both stay the same, because the dialog body runs again on each frame.
TEST(PageBoxesRules, DerivingReplacesTypedMarginsOnlyWhenBoxOrPageChanges) {
    organize::PageBoxes page;
    page.media = {0, 0, 612, 792};
    page.crop = {36, 36, 576, 756};
    page.trim = {10, 20, 600, 780};
    // Both pages carry the same boxes, so a true result for page 1 can come only from the change
    // of page, not from different numbers.
    const std::vector<organize::PageBoxes> boxes{page, page};
    pageboxes::PageBoxesState s;
    // A fresh state has loaded nothing yet, so the first call derives: 36, 36, 612 - 576 = 36 and
    // 792 - 756 = 36.
    EXPECT_TRUE(pageboxes::derive_margins(s, boxes, 0));
    EXPECT_EQ(s.margins, (std::array<double, 4>{36, 36, 36, 36}));
    s.margins[0] = 100;  // typed
    EXPECT_FALSE(pageboxes::derive_margins(s, boxes, 0));
    EXPECT_EQ(s.margins[0], 100);
    s.box_kind = BoxKind::TrimBox;
    EXPECT_TRUE(pageboxes::derive_margins(s, boxes, 0));
    EXPECT_EQ(s.margins, (std::array<double, 4>{10, 20, 12, 12}));
    s.margins[0] = 100;
    // The typed 100 gives way to the trim box's left margin of 10, although the box kind did not
    // change.
    EXPECT_TRUE(pageboxes::derive_margins(s, boxes, 1));  // another page
    EXPECT_EQ(s.margins[0], 10);
    EXPECT_FALSE(pageboxes::derive_margins(s, boxes, 2));  // past the records: nothing derived
}

// Four zero margins mean two things: on the media box they are an ordinary margin edit, on another
// box they remove that box. One margin above zero, even 0.5, is enough to make it a margin edit
// again.
TEST(PageBoxesRules, TheEditIsAResetOnlyForZeroMarginsOnABoxOtherThanTheMediaBox) {
    using K = organize::BoxChange::Kind;
    const struct {
        BoxKind box;
        std::array<double, 4> margins;
        K kind;
    } cases[] = {
        {BoxKind::CropBox, {0, 0, 0, 0}, K::Remove},
        {BoxKind::MediaBox, {0, 0, 0, 0}, K::Margins},
        {BoxKind::CropBox, {1, 2, 3, 4}, K::Margins},
        {BoxKind::TrimBox, {0, 0, 0, 0.5}, K::Margins},
    };
    for (const auto& c : cases) {
        pageboxes::PageBoxesState s;
        s.box_kind = c.box;
        s.margins = c.margins;
        // The arguments after the state are the current page, counted from 0, and the page count.
        // A default state covers the whole document, hence pages 0, 1 and 2.
        const engine::SetPageBoxes e = pageboxes::page_boxes_edit(s, 0, 3);
        EXPECT_EQ(e.area.kind, c.kind);
        EXPECT_EQ(e.box, c.box);
        EXPECT_EQ(e.pages, (engine::PageList{0, 1, 2}));
        // The values are compared only for a margin edit; for a removal the kind alone is checked.
        if (c.kind == K::Margins) {
            EXPECT_EQ(e.area.values, c.margins);  // left, bottom, right, top
        }
    }
    // A range that runs past the end is cut to the document, but one that starts past it selects
    // nothing: 0 to 9 on three pages gives three pages, 4 to 9 gives none.
    pageboxes::PageBoxesState range;
    range.pages = {pageboxes::PageChoice::Kind::Range, 0, 9};
    EXPECT_EQ(pageboxes::page_boxes_edit(range, 0, 3).pages, (engine::PageList{0, 1, 2}));
    range.pages = {pageboxes::PageChoice::Kind::Range, 4, 9};
    EXPECT_TRUE(pageboxes::page_boxes_edit(range, 0, 3).pages.empty());
    range.pages.kind = pageboxes::PageChoice::Kind::Current;
    // A current page past the end falls back to the last page, so 7 in a three-page document
    // becomes index 2. The range fields still hold 4 and 9 and are ignored for this kind.
    EXPECT_EQ(pageboxes::page_boxes_edit(range, 7, 3).pages, (engine::PageList{2}));
}

TEST(PageBoxesRules, Diagram) {
    // The longer side of the page is scaled to 180 and the shorter side follows: 792 points become
    // 180, so one point is about 0.227 and a margin of 36 is drawn about 8.2 wide.
    const auto portrait = pageboxes::diagram({0, 0, 612, 792}, {36, 36, 36, 36});
    EXPECT_NEAR(portrait.page[3] - portrait.page[1], 180, 1e-3);
    // The left and right edges add up to 200, which puts the middle of the page at 100.
    EXPECT_NEAR(portrait.page[0] + portrait.page[2], 200, 1e-3);  // centred
    ASSERT_TRUE(portrait.box);
    EXPECT_NEAR((*portrait.box)[0] - portrait.page[0], 36 * 180.0 / 792, 1e-3);
    const auto landscape = pageboxes::diagram({0, 0, 792, 612}, {0, 0, 0, 0});
    EXPECT_NEAR(landscape.page[2] - landscape.page[0], 180, 1e-3);
    EXPECT_NEAR(landscape.page[3] - landscape.page[1], 180 * 612.0 / 792, 1e-3);
    // Margins of 310 + 310 = 620 exceed the width of 612, so the page is drawn without an inner
    // box.
    EXPECT_FALSE(pageboxes::diagram({0, 0, 612, 792}, {310, 0, 310, 0}).box);  // nothing left
    // A media box of no size would make the scale a division by zero; the page still comes out 180
    // wide.
    EXPECT_NEAR(pageboxes::diagram({0, 0, 0, 0}, {}).page[2] - pageboxes::diagram({0, 0, 0, 0}, {}).page[0], 180, 1e-3);
}

TEST(NumberPagesRules, Preview) {
    using S = organize::PageLabelStyle;
    // The preview gives the first two labels and the last one. Pages 2 to 5 numbered from 4 are
    // iv, v, vi and vii, so vi is left out. Letters double after Z: from 26, three pages are Z, AA
    // and BB.
    const struct {
        S style;
        const char* prefix;
        std::uint32_t start;
        std::uint64_t from, to;
        const char* text;
    } cases[] = {
        {S::LowerRoman, "A-", 4, 2, 5, "Labels: A-iv, A-v \u2026 A-vii. Later pages keep their labels."},
        {S::Decimal, "", 7, 3, 3, "Labels: 7. Later pages keep their labels."},
        {S::Decimal, "", 1, 1, 2, "Labels: 1, 2 \u2026 2. Later pages keep their labels."},
        {S::None, "", 1, 1, 4, "Labels: ,  \u2026 . Later pages keep their labels."},
        {S::UpperAlpha, "", 26, 1, 3, "Labels: Z, AA \u2026 BB. Later pages keep their labels."},
    };
    for (const auto& c : cases) {
        dialogs::NumberPagesState s{c.prefix, c.from, c.to, c.start, c.style};
        EXPECT_EQ(dialogs::number_pages_preview(s), c.text);
        // The dialog counts pages from 1 and the edit counts from 0, so pages 2 to 5 become 1 to
        // 4. The start number is a label value and is passed on unchanged.
        const engine::NumberPages e = dialogs::number_pages_edit(s);
        EXPECT_EQ((std::tuple{e.first, e.last, e.style, e.prefix, e.start}),
                  (std::tuple{c.from - 1, c.to - 1, c.style, std::string(c.prefix), c.start}));
    }
}

TEST(NumberPagesRules, ClampsToTheDocument) {
    // The end is fitted to the document first and the start then may not exceed it: 9 to 6 becomes
    // 6 to 6, and 3 to 12 in five pages becomes 3 to 5. Zero counts as 1, and a document without
    // pages is treated as having one.
    const struct {
        std::uint64_t from, to, pages, want_from, want_to;
    } cases[] = {{3, 8, 10, 3, 8}, {3, 12, 5, 3, 5}, {9, 6, 10, 6, 6}, {0, 0, 4, 1, 1}, {7, 9, 0, 1, 1}};
    for (const auto& c : cases) {
        dialogs::NumberPagesState s;
        s.from = c.from;
        s.to = c.to;
        dialogs::clamp_number_range(s, c.pages);
        EXPECT_EQ((std::pair{s.from, s.to}), (std::pair{c.want_from, c.want_to})) << c.from << ".." << c.to;
    }
}

TEST(SplitRules, PlansAndSummaries) {
    // Modes are 0 for a page count, 1 for selected pages, 2 for file size and 3 for bookmarks. Ten
    // pages by threes make 3 + 3 + 3 + 1, four files. Cuts are page indexes from 0, so {0, 4, 7}
    // gives pages 1-4, 5-7 and 8-10.
    const struct {
        std::uint8_t mode;
        std::uint64_t per_file;
        std::vector<std::uint64_t> selected;
        std::vector<std::size_t> bookmarks;
        std::uint8_t mode_after;
        bool plan;
        const char* summary;
    } cases[] = {
        {0, 3, {}, {}, 0, true, "Creates 4 files from 10 pages."},
        {0, 10, {}, {}, 0, false, "Creates 1 file from 10 pages."},
        {0, 0, {}, {}, 0, true, "Creates 10 files from 10 pages."},  // 0 counts as 1
        {2, 1, {}, {}, 2, true, "Each file holds as many of the 10 pages as fit."},
        {1, 1, {0}, {}, 1, false, "Creates 1 file from 10 pages."},  // a cut before page 1 is no cut
        {1, 1, {0, 4, 7}, {}, 1, true, "Creates 3 files from 10 pages."},
        {1, 5, {}, {}, 0, true, "Creates 2 files from 10 pages."},  // no selection: back to pages
        {3, 1, {}, {0, 3}, 3, true, "Creates 2 files from 10 pages."},
    };
    for (const auto& c : cases) {
        // The state is not const because split_preview writes to it: a mode that cannot apply,
        // such as selected pages with no selection, is put back to 0.
        dialogs::SplitState s{c.per_file, 2.0, c.mode};
        const dialogs::SplitPreview p = dialogs::split_preview(s, 10, c.selected, c.bookmarks);
        EXPECT_EQ(s.mode, c.mode_after) << c.summary;
        // A split that would give a single file has no plan, though its summary still says so. The
        // dialog can then explain why its button is grey.
        EXPECT_EQ(p.plan.has_value(), c.plan) << c.summary;
        EXPECT_EQ(dialogs::split_summary(p, 10), c.summary);
    }
    dialogs::SplitState every{3, 2.0, 0};
    const auto p = dialogs::split_preview(every, 10, {}, {});
    ASSERT_TRUE(p.plan);
    EXPECT_EQ(std::get<SplitChoice::Every>(p.plan->value).pages, 3u);
    dialogs::SplitState size{1, 0.5, 2};
    // Half a megabyte is 0.5 * 1048576 = 524288 bytes. The page count of 1 in the same state plays
    // no part in this mode.
    EXPECT_EQ(std::get<SplitChoice::MaxSize>(dialogs::split_preview(size, 10, {}, {}).plan->value).bytes, 524288u);
}

// Converting a double outside the integer's range is undefined in C++, so the limits have to be
// applied before the cast. 17592186044416 is 2^44, and times 2^20 it is 2^64, one more than the
// largest value. Fractions are cut off: 0.05 gives 52428.8, stored as 52428.
TEST(SplitRules, MegabytesSaturate) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        double mb;
        std::uint64_t bytes;
    } cases[] = {{2.0, 2097152},  {0.05, 52428}, {0, 0},    {-3, 0},
                 {std::nan(""), 0}, {1e300, kMax}, {17592186044416.0, kMax}, {1e6, 1048576000000}};
    for (const auto& c : cases) EXPECT_EQ(dialogs::megabytes_to_bytes(c.mb), c.bytes) << c.mb;
}

TEST(ExtractRules, CountLine) {
    EXPECT_EQ(dialogs::extract_count_line(0), "0 pages selected.");
    EXPECT_EQ(dialogs::extract_count_line(1), "1 page selected.");
    EXPECT_EQ(dialogs::extract_count_line(3), "3 pages selected.");
}

TEST(ReplaceRules, Clamps) {
    // The largest start is the source page count less the length of the range, plus 1. For pages 3
    // to 5 and a source of 10 that is 10 - 3 + 1 = 8, so a start of 9 drops to 8. Six pages from a
    // source of four cannot fit: ok is false and the start rests at 1.
    const struct {
        std::uint64_t from, to, start, source_pages, doc_pages;
        std::uint64_t want_from, want_to, want_start, largest;
        bool ok;
    } cases[] = {
        {3, 5, 9, 10, 10, 3, 5, 8, 8, true},
        {1, 6, 3, 4, 10, 1, 6, 1, 1, false},
        {5, 2, 1, 10, 10, 2, 2, 1, 10, true},  // `to` below `from` drags `from` down
        {0, 0, 0, 3, 10, 1, 1, 1, 3, true},    // 0 counts as 1
        {1, 9, 1, 5, 1, 1, 1, 1, 5, true},     // a one-page document
    };
    for (const auto& c : cases) {
        // clamp_replace corrects the record in place and returns only the limits, so the test
        // reads the corrected numbers from src.
        ReplaceSource src{"r.pdf", {}, c.source_pages, c.from, c.to, c.start};
        const dialogs::ReplaceLimits l = dialogs::clamp_replace(src, c.doc_pages);
        EXPECT_EQ((std::tuple{src.from, src.to, src.first_source_page, l.largest_start, l.ok}),
                  (std::tuple{c.want_from, c.want_to, c.want_start, c.largest, c.ok}))
            << c.from << ".." << c.to;
    }
}

TEST(CombineRules, RowActions) {
    using A = combine_ui::RowAction;
    // Writes the list as one string with the page text in brackets, which shows both the order of
    // the files and that each keeps its own page text when it moves.
    auto names = [](const std::vector<combine_ui::CombineFile>& files) {
        std::string out;
        for (const auto& f : files) out += f.name + (f.pages.empty() ? "" : "[" + f.pages + "]") + " ";
        return out;
    };
    // The last three rows are moves off either end and a removal one past the last row; they have
    // to leave the list as it was.
    const struct {
        A action;
        const char* after;
    } cases[] = {
        {{A::Kind::MoveUp, 1}, "b a[1-3, 6] c "},
        {{A::Kind::MoveDown, 1}, "a[1-3, 6] c b "},
        {{A::Kind::Remove, 1}, "a[1-3, 6] c "},
        {{A::Kind::MoveUp, 0}, "a[1-3, 6] b c "},
        {{A::Kind::MoveDown, 2}, "a[1-3, 6] b c "},
        {{A::Kind::Remove, 3}, "a[1-3, 6] b c "},
    };
    for (const auto& c : cases) {
        // The list is built anew for each case because apply_row_action changes it in place.
        std::vector<combine_ui::CombineFile> files{{"a", "1-3, 6", {}, 8}, {"b", "", {}, 1}, {"c", "", {}, 2}};
        combine_ui::apply_row_action(files, c.action);
        EXPECT_EQ(names(files), c.after);
    }
    EXPECT_EQ(combine_ui::page_count_text(1), "1 page");
    EXPECT_EQ(combine_ui::page_count_text(5), "5 pages");
}

TEST(CompareRules, OlderIsCorrected) {
    // An older document that is still among the candidates is kept; one that is gone, or none at
    // all, becomes the first candidate. With no candidates there is no answer, even for an id that
    // was valid before.
    const std::vector<compare_ui::CompareCandidate> two{{4, "a.pdf"}, {7, "b.pdf"}};
    EXPECT_EQ(compare_ui::corrected_older(7, two), std::optional<engine::DocId>(7));
    EXPECT_EQ(compare_ui::corrected_older(9, two), std::optional<engine::DocId>(4));
    EXPECT_EQ(compare_ui::corrected_older(std::nullopt, two), std::optional<engine::DocId>(4));
    EXPECT_EQ(compare_ui::corrected_older(4, {}), std::nullopt);
}

TEST(CompareRules, ChangeTextsAndLegend) {
    using K = compare::DiffKind;
    auto run = [](K kind, std::string old_text, std::string new_text) {
        compare::DiffRun r;
        r.kind = kind;
        r.old_side.text = std::move(old_text);
        r.new_side.text = std::move(new_text);
        return r;
    };
    EXPECT_EQ(compare_ui::change_text(run(K::Inserted, "", "new words")), "+ \"new words\"");
    EXPECT_EQ(compare_ui::change_text(run(K::Deleted, "gone", "")), "\u2212 \"gone\"");
    EXPECT_EQ(compare_ui::change_text(run(K::Replaced, "old", "new")), "\"old\" \u2192 \"new\"");

    // Twelve replacements and one deletion go into the text changes, while the visual count comes
    // from the pixel rectangles alone. The legend keeps its order and its zero entries, so "0
    // Inserted" is still listed.
    Comparison result;
    for (int i = 0; i < 12; ++i) result.text_changes.changes.push_back(run(K::Replaced, "a", "b"));
    result.text_changes.changes.push_back(run(K::Deleted, "a", ""));
    result.pixel_rects.resize(2);
    std::vector<std::string> labels;
    for (const auto& e : compare_ui::legend_entries(result)) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"12 Replaced", "0 Inserted", "1 Deleted", "2 Visual"}));
    // The replaced colour is the one that the highlights of a finished comparison carry, which a
    // frame test below checks.
    EXPECT_EQ(compare_ui::legend_entries(result)[0].colour, (std::array<std::uint8_t, 4>{51, 114, 242, 255}));
    EXPECT_EQ(compare_ui::legend_entries(result)[3].colour, (std::array<std::uint8_t, 4>{240, 140, 26, 255}));
}

// ---- headless frames ----

class PageDialogFrames : public ::testing::Test {
protected:
    // One ImGui context serves the whole suite, so window state kept by ImGui carries over from
    // test to test, while the registry and the app are new for each. SetUp makes the context
    // current again in case something else has switched it.
    static void SetUpTestSuite() { context_ = headless::create_context(); }
    static void TearDownTestSuite() { ImGui::DestroyContext(context_); }
    void SetUp() override {
        ImGui::SetCurrentContext(context_);
        registry_.set_enabled(true);
        set_registry(&registry_);
        app_.context = &desktop_;
    }
    // The registry is a member of the fixture and dies with it, so the global pointer has to be
    // cleared before that.
    void TearDown() override { set_registry(nullptr); }

    void open(const std::string& name, const std::string& pdf) {
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(app_.open_bytes(name, std::nullopt, testing::shared(pdf)));
    }
    // Runs one whole frame of the app's dialog handling. Tests change settings between frames, and
    // the next call is what clamps them, draws them and applies a finished dialog.
    void frame() { headless::frame(registry_, [&] { run_outcome(app_); }); }
    // Opens the dialog through its command and draws two frames.
    void command(std::string_view id) {
        ASSERT_TRUE(app_.execute_command(id)) << id;
        // ImGui fits an auto-sized window to the contents of the frame before, so a newly opened
        // one needs a second frame to settle.
        frame();
        frame();
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    // Needed where a label alone is ambiguous: many fields have an empty label, and a button can
    // share its text with a title. It returns the first match in drawing order, so an empty label
    // finds the first field of that role.
    const Node* role_node(Role role, std::string_view label) const {
        for (const Node& n : registry_.nodes())
            if (n.role == role && n.label == label) return &n;
        return nullptr;
    }
    void click(std::string_view label, Role role = Role::Button) {
        const Node* n = role_node(role, label);
        ASSERT_TRUE(n) << label;
        // A click on a greyed control would do nothing and make later checks fail for an unclear
        // reason, so it is stopped here.
        ASSERT_FALSE(n->disabled) << label;
        // The click is only queued by id; the control answers to it when it is drawn in the next
        // frame.
        registry_.request_click(n->id);
        frame();
    }
    // The values come in drawing order, which lets a test name an unlabelled slider by its
    // position.
    std::vector<std::string> slider_values() const {
        std::vector<std::string> out;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::Slider) out.push_back(n.value.value_or(""));
        return out;
    }
    const engine::OpenDocument& doc(std::size_t tab = 0) const { return *app_.session.find(app_.tabs.at(tab).doc); }
    std::vector<int> rotations() const {
        std::vector<int> out;
        for (const render::PageInfo& p : doc().pages()) out.push_back(p.rotation);
        return out;
    }

    static inline ImGuiContext* context_ = nullptr;
    Registry registry_;
    App app_;
    testing_support::FakeContext desktop_;
};

TEST_F(PageDialogFrames, PageBoxesShowTheCropBoxAndCropOnOk) {
    // 36 points are half an inch, so the four margins show as 0.5 in the default unit.
    open("a.pdf", cropped_letter(36));
    command("page.boxes");
    ASSERT_TRUE(node("Set Page Boxes"));
    EXPECT_TRUE(node("Current page (1)"));
    // Top, bottom, left and right, then the page span fields.
    EXPECT_EQ(slider_values(), (std::vector<std::string>{"0.5", "0.5", "0.5", "0.5", "1", "1"}));

    pageboxes::page_boxes_settings(app_).units = 2;  // mm: only the numbers change
    frame();
    EXPECT_NEAR(std::stod(slider_values()[0]), 12.7, 1e-9);
    // Margins are held in points whatever the unit, so switching to millimetres leaves the stored
    // 36 alone.
    EXPECT_EQ(pageboxes::page_boxes_settings(app_).margins, (std::array<double, 4>{36, 36, 36, 36}));

    pageboxes::page_boxes_settings(app_).units = 1;
    pageboxes::page_boxes_settings(app_).margins = {72, 36, 36, 36};  // as if typed
    // This frame runs the derivation with the same box and page, so the typed 72 has to survive it
    // before OK is pressed.
    frame();
    click("OK");
    EXPECT_FALSE(app_.dialog);
    // With the loaded box forgotten, the next opening reads the margins from the document again
    // and does not reuse the typed ones.
    EXPECT_FALSE(pageboxes::page_boxes_settings(app_).loaded_box);
    // Left 72, bottom 36, right 612 - 36 = 576 and top 792 - 36 = 756.
    EXPECT_EQ(doc().page_boxes().at(0).crop, (organize::Rect{72, 36, 576, 756}));
    EXPECT_EQ(doc().edit_state()->undo.back().label, "Crop page");

    // Choosing the TrimBox replaces typed margins with the trim box's.
    command("page.boxes");
    pageboxes::page_boxes_settings(app_).margins = {1, 1, 1, 1};
    pageboxes::page_boxes_settings(app_).box_kind = BoxKind::TrimBox;
    frame();
    EXPECT_EQ(pageboxes::page_boxes_settings(app_).margins, (std::array<double, 4>{10, 20, 12, 12}));
    // Going back to the crop box derives its margins once more. The zeroing comes after that
    // frame, as the derivation would otherwise overwrite it.
    pageboxes::page_boxes_settings(app_).box_kind = BoxKind::CropBox;
    frame();
    click("Set to zero");
    EXPECT_EQ(pageboxes::page_boxes_settings(app_).margins, (std::array<double, 4>{0, 0, 0, 0}));
    // Zero margins on the crop box remove it, and in PDF a page without one shows its whole media
    // box.
    click("OK");
    EXPECT_EQ(doc().page_boxes().at(0).crop, (organize::Rect{0, 0, 612, 792}));  // reset to the MediaBox
}

TEST_F(PageDialogFrames, PageBoxesThatLeaveNothingAreRefusedWithTheStepsName) {
    // Two pages make the step's name plural, "Crop pages", and the message has to begin with that
    // name.
    open("a.pdf", cropped_letter(36, 2));
    command("page.boxes");
    const std::size_t steps = doc().edit_state()->undo.size();
    // 306 + 306 = 612 uses up the full width of the page. The edit has to fail as a whole: no undo
    // step is added and the old crop box stays.
    pageboxes::page_boxes_settings(app_).margins = {306, 0, 306, 0};
    frame();
    click("OK");
    ASSERT_TRUE(app_.notice.text);
    EXPECT_TRUE(app_.notice.text->starts_with("Crop pages failed: ")) << *app_.notice.text;
    EXPECT_NE(app_.notice.text->find("page"), std::string::npos);
    EXPECT_EQ(doc().edit_state()->undo.size(), steps);
    EXPECT_EQ(doc().page_boxes().at(0).crop, (organize::Rect{36, 36, 576, 756}));
}

TEST_F(PageDialogFrames, RotateOpensOnAllAndTurnsOnlyTheChosenPages) {
    open("a.pdf", pdf_of(10));
    dialogs::rotate_settings(app_).from = 1;
    command("page.rotate_dialog");
    ASSERT_TRUE(node("Rotate Pages"));
    // The page choice is 0 for the whole document, 1 for the selection and 2 for a range. Opening
    // also sets the end of the range to the page count.
    EXPECT_EQ(dialogs::rotate_settings(app_).pages, 0);
    EXPECT_EQ(dialogs::rotate_settings(app_).to, 10u);
    EXPECT_TRUE(node("of 10"));
    EXPECT_EQ(role_node(Role::RadioButton, "All")->toggled, Toggled::True);
    EXPECT_TRUE(role_node(Role::Slider, "")->disabled);  // the range waits for "From"

    // From 4 to 2 becomes 4 to 4 while the dialog is open.
    dialogs::rotate_settings(app_).pages = 2;
    dialogs::rotate_settings(app_).from = 4;
    dialogs::rotate_settings(app_).to = 2;
    frame();
    // Here the end is raised to the start, while the dialogs for numbering and replacing pages
    // lower the start to the end.
    EXPECT_EQ(dialogs::rotate_settings(app_).to, 4u);
    click("OK");
    EXPECT_EQ(rotations(), (std::vector<int>{0, 0, 0, 90, 0, 0, 0, 0, 0, 0}));

    // The selection 2, 5, 7 with even pages only turns page 2, counter-clockwise.
    app_.tabs[0].selected_pages = {1, 4, 6};
    command("page.rotate_dialog");
    // With three pages selected the dialog opens on the selection. Indexes 1, 4 and 6 are pages 2,
    // 5 and 7, and of these only page 2 has an even number.
    EXPECT_EQ(dialogs::rotate_settings(app_).pages, 1);
    dialogs::rotate_settings(app_).subset = engine::PageParity::EvenNumbered;
    // Angles are clockwise, so 270 is the same turn as 90 counterclockwise, which is how the list
    // words it.
    dialogs::rotate_settings(app_).angle = 270;
    frame();
    EXPECT_EQ(role_node(Role::ComboBox, "")->value, "Counterclockwise 90 degrees");
    click("OK");
    EXPECT_EQ(rotations(), (std::vector<int>{0, 270, 0, 90, 0, 0, 0, 0, 0, 0}));

    // Landscape pages among portrait ones (page 2 now lies on its side): nothing matches.
    app_.tabs[0].selected_pages = {0, 2};
    command("page.rotate_dialog");
    // The parity filter is opened up so that only the orientation rules out pages 1 and 3. Both
    // are odd, and with even pages only the notice would come for another reason.
    dialogs::rotate_settings(app_).subset = engine::PageParity::All;
    dialogs::rotate_settings(app_).orientation = engine::PageOrientation::Landscape;
    frame();
    click("OK");
    EXPECT_EQ(app_.notice.text, "No pages match those choices");
    EXPECT_EQ(rotations(), (std::vector<int>{0, 270, 0, 90, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PageDialogFrames, NumberPagesPreviewsAndLabelsTheRange) {
    open("a.pdf", pdf_of(10));
    app_.tabs[0].selected_pages = {2, 7, 4};
    command("page.number");
    // The range runs from the lowest to the highest selected page, whatever the order of
    // selection: indexes 2, 7 and 4 give pages 3 to 8, including those between that were not
    // selected.
    EXPECT_EQ((std::pair{dialogs::number_pages_settings(app_).from, dialogs::number_pages_settings(app_).to}), (std::pair<std::uint64_t, std::uint64_t>{3, 8}));
    dialogs::number_pages_settings(app_) = {"A-", 2, 5, 4, organize::PageLabelStyle::LowerRoman};
    frame();
    // The style list is searched for by its value, as the text it shows is what is being checked.
    const Node* style = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::ComboBox && n.value == "i, ii, iii") style = &n;
    EXPECT_TRUE(style);
    EXPECT_TRUE(node("Labels: A-iv, A-v \u2026 A-vii. Later pages keep their labels."));
    EXPECT_TRUE(node("of 10"));
    click("OK");
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(doc().edit_state()->undo.back().label, "Number pages");
    const auto labels = organize::read_page_labels(doc().edit_state()->document);
    // Page 2 is index 1. The range is looked up by its first page because the document may hold
    // other label ranges before and after it.
    const auto at = std::ranges::find_if(labels, [](const organize::LabelRange& r) { return r.first_page == 1; });
    ASSERT_NE(at, labels.end());
    EXPECT_EQ((std::tuple{at->prefix, at->start, at->style}),
              (std::tuple{std::string("A-"), 4u, organize::PageLabelStyle::LowerRoman}));

    // A range past a shrunken document is clamped when drawn; Cancel applies nothing.
    command("page.number");
    dialogs::number_pages_settings(app_).from = 9;
    dialogs::number_pages_settings(app_).to = 14;
    // The count is taken before the frame, so a step added by drawing or clamping would be noticed
    // as well as one added by Cancel.
    const std::size_t steps = doc().edit_state()->undo.size();
    frame();
    EXPECT_EQ((std::pair{dialogs::number_pages_settings(app_).from, dialogs::number_pages_settings(app_).to}), (std::pair<std::uint64_t, std::uint64_t>{9, 10}));
    click("Cancel");
    EXPECT_EQ(doc().edit_state()->undo.size(), steps);
}

TEST_F(PageDialogFrames, SplitSummaryAndItsButton) {
    open("report.pdf", pdf_of(10));
    // The number is set before the dialog opens, and opening has to keep it: the summary below
    // counts in threes.
    dialogs::split_settings(app_).pages_per_file = 3;
    command("page.split");
    ASSERT_TRUE(node("Split document"));
    EXPECT_TRUE(node("Creates 4 files from 10 pages."));
    EXPECT_FALSE(role_node(Role::Button, "Split")->disabled);
    // The document has no bookmarks and no pages were selected, so neither choice has anything to
    // cut at and both are grey.
    EXPECT_TRUE(role_node(Role::RadioButton, "Top-level bookmarks (0)")->disabled);
    EXPECT_TRUE(role_node(Role::RadioButton, "Before each selected page (select pages in Organize)")->disabled);

    dialogs::split_settings(app_).pages_per_file = 10;
    frame();
    EXPECT_TRUE(node("Creates 1 file from 10 pages."));
    EXPECT_TRUE(role_node(Role::Button, "Split")->disabled);

    click("File size", Role::RadioButton);
    // The click changes the mode during its own frame; one more frame draws the summary and the
    // button for the new mode.
    frame();
    EXPECT_EQ(dialogs::split_settings(app_).mode, 2);
    EXPECT_TRUE(node("Each file holds as many of the 10 pages as fit."));
    EXPECT_FALSE(role_node(Role::Button, "Split")->disabled);
    click("Cancel");
    EXPECT_FALSE(app_.dialog);
}

TEST_F(PageDialogFrames, ExtractCountsTheSelection) {
    app_.dialog = Dialog{Kind::Extract};  // no document: 0 pages, "Extract" only closes
    frame();
    frame();
    EXPECT_TRUE(node("0 pages selected."));
    click("Extract");
    EXPECT_FALSE(app_.dialog);
    EXPECT_TRUE(app_.tabs.empty());

    open("report.pdf", pdf_of(4));
    command("page.extract");
    // No selection was set here, yet a freshly opened document counts as one page.
    EXPECT_TRUE(node("1 page selected."));
    app_.tabs[0].selected_pages = {1, 3};
    frame();
    EXPECT_TRUE(node("2 pages selected."));
    // The right edge of Cancel lies left of the left edge of Extract, so the buttons neither swap
    // nor overlap.
    EXPECT_LT(role_node(Role::Button, "Cancel")->rect->x1, role_node(Role::Button, "Extract")->rect->x0);
    click("Delete pages after extracting", Role::CheckBox);
    EXPECT_TRUE(dialogs::extract_settings(app_).delete_after);
    click("Extract");
    // This has to hold before the second tab is read, since at() throws for a tab that does not
    // exist.
    ASSERT_EQ(app_.tabs.size(), 2u);
    EXPECT_EQ(doc(1).name(), "report (extract).pdf");
    // Two of the four pages were moved out, so two stay behind in the source document.
    EXPECT_EQ(doc(0).pages().size(), 2u);
    EXPECT_EQ(app_.notice.text, "Extracted 2 page(s)");
}

TEST_F(PageDialogFrames, ReplaceGreysOkWhenTheFileIsShortAndAppliesOnce) {
    open("report.pdf", pdf_of(10));
    // The record asks for pages 1 to 6 from a file of four. Setting it directly, along with the
    // dialog, leaves out the choosing of a file.
    dialogs::replace_source(app_) = ReplaceSource{"four.pdf", testing::shared(pdf_of(4)), 4, 1, 6, 1};
    app_.dialog = Dialog{Kind::ReplacePages};
    frame();
    frame();
    EXPECT_TRUE(node("The replacement file doesn't have that many pages."));
    EXPECT_TRUE(role_node(Role::Button, "OK")->disabled);
    EXPECT_TRUE(node("Replacement: pages of four.pdf"));

    dialogs::replace_source(app_) = ReplaceSource{"wide.pdf", testing::shared(testing_support::pdf_of_widths(
                                                        {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000})),
                                        10, 3, 5, 9};
    frame();
    // Pages 3 to 5 need three source pages, so the latest start is 8 and the range shown ends at
    // page 10.
    EXPECT_EQ(dialogs::replace_source(app_)->first_source_page, 8u);
    EXPECT_TRUE(node("to 10"));
    EXPECT_TRUE(node("Only the page content changes: links, comments, form fields and bookmarks on the original "
                     "pages stay."));
    dialogs::replace_source(app_)->first_source_page = 2;
    frame();
    // The primary button stands right of Cancel, as in every dialog.
    ASSERT_TRUE(role_node(Role::Button, "Cancel") && role_node(Role::Button, "OK"));
    EXPECT_LT(role_node(Role::Button, "Cancel")->rect->x1, role_node(Role::Button, "OK")->rect->x0);
    click("OK");
    // Applying the edit uses up the record, which is what keeps the next frame from applying it
    // again.
    EXPECT_FALSE(dialogs::replace_source(app_));
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(doc().edit_state()->undo.back().label.find("Replace"), 0u);
    frame();  // nothing left to apply
    // Page content is swapped within the existing pages, so the document still has ten.
    EXPECT_EQ(doc().pages().size(), 10u);

    app_.dialog = Dialog{Kind::ReplacePages};  // without a record it closes at once
    frame();
    EXPECT_FALSE(app_.dialog);
}

TEST_F(PageDialogFrames, CombineNeedsTwoRowsAndCancelEmptiesTheList) {
    app_.files.combine_files = {{"a.pdf", "", testing::shared(pdf_of(2)), 2}};
    app_.dialog = Dialog{Kind::Combine};
    frame();
    frame();
    ASSERT_TRUE(node("Combine files"));
    EXPECT_TRUE(node("2 pages"));
    // A single file is nothing to combine; the button waits for a second row.
    EXPECT_TRUE(role_node(Role::Button, "Combine")->disabled);

    app_.files.combine_files.push_back({"b.pdf", "", testing::shared(pdf_of(1)), 1});
    app_.files.combine_files.push_back({"c.pdf", "1", testing::shared(pdf_of(3)), 3});
    frame();
    frame();  // the window grows to its rows
    EXPECT_FALSE(role_node(Role::Button, "Combine")->disabled);
    EXPECT_TRUE(node("1 page"));
    // Each row's button carries its file name, so the middle row can be removed without relying on
    // its position.
    click("Remove b.pdf");
    frame();
    ASSERT_EQ(app_.files.combine_files.size(), 2u);
    EXPECT_EQ(app_.files.combine_files[1].name, "c.pdf");
    // The page text "1" has to come along when c.pdf moves up into the second row.
    EXPECT_EQ(app_.files.combine_files[1].pages, "1");
    click("Cancel");
    EXPECT_FALSE(app_.dialog);
    EXPECT_TRUE(app_.files.combine_files.empty());

    // Blank page text, even a lone space, means the whole file. Two pages of a.pdf and page 1 of
    // b.pdf make the three pages expected below, although b.pdf has three of its own.
    app_.files.combine_files = {{"a.pdf", " ", testing::shared(pdf_of(2)), 2}, {"b.pdf", "1", testing::shared(pdf_of(3)), 3}};
    app_.dialog = Dialog{Kind::Combine};
    frame();
    frame();
    click("Combine");
    EXPECT_TRUE(app_.files.combine_files.empty());
    ASSERT_EQ(app_.tabs.size(), 1u);
    EXPECT_EQ(doc().name(), "Combined.pdf");
    EXPECT_EQ(doc().pages().size(), 3u);
    EXPECT_EQ(app_.notice.text, "Combined 2 files");
}

TEST_F(PageDialogFrames, CompareChoosesAnotherOpenDocument) {
    open("old.pdf", pdf_of(2));
    app_.dialog = Dialog{Kind::CompareFiles};
    frame();
    frame();
    // The one open document cannot be compared with itself, so the list shows a prompt and the
    // button stays grey.
    EXPECT_EQ(role_node(Role::ComboBox, "")->value, "Open the older version first");
    EXPECT_TRUE(role_node(Role::Button, "Compare")->disabled);
    click("Cancel");

    open("new.pdf", pdf_of(2));
    open("third.pdf", pdf_of(1));
    // With the middle document active, the first of the other two is proposed as the older
    // version, here old.pdf.
    app_.active_tab = 1;
    app_.dialog = Dialog{Kind::CompareFiles};
    frame();
    frame();
    EXPECT_EQ(app_.tools.compare.older, app_.tabs[0].doc);
    EXPECT_EQ(role_node(Role::ComboBox, "")->value, "old.pdf");
    EXPECT_TRUE(node("new.pdf"));
    EXPECT_FALSE(role_node(Role::Button, "Compare")->disabled);
    click("Compare");
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(app_.notice.text, "The text is the same");
}

TEST_F(PageDialogFrames, ComparisonResultsInThePanel) {
    open("old.pdf", testing_support::pdf_of_widths({612, 612}, "Hello World"));
    // The document opened last is the active one and so becomes the newer side; the highlights
    // land on its tab.
    open("new.pdf", testing_support::pdf_of_widths({612, 612}, "Hello There"));
    app_.dialog = Dialog{Kind::CompareFiles};
    frame();
    frame();
    click("Compare");
    EXPECT_EQ(app_.notice.text, "1 difference found");
    ASSERT_TRUE(app_.tools.compare.result);
    EXPECT_EQ(app_.shell.side_panel, SidePanel::Compare);
    ASSERT_FALSE(app_.tabs[1].comparison_highlights.empty());
    EXPECT_EQ(app_.tabs[1].comparison_highlights[0].colour, (std::array<std::uint8_t, 4>{51, 114, 242, 255}));

    // The panel's contents for the newer document, and for another.
    auto panel = [&](std::optional<engine::DocId> doc, std::optional<std::string_view> click_label = std::nullopt,
                     Role role = Role::Button) {
        // results_panel only reports what was asked for and changes nothing itself. The tests pass
        // its answer to run_panel_requests, which acts on it.
        std::optional<ComparisonRequest> asked;
        auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({360, 600});
            widgets::begin_window("##panel");
            asked = compare_ui::results_panel(app_.tools.compare.result, doc, theme::palette());
            widgets::end_window();
        };
        // The first frame registers the controls so that the wanted one has an id. A click takes
        // effect in the second frame, whose answer replaces the first.
        headless::frame(registry_, draw);
        if (click_label) {
            const Node* n = role_node(role, *click_label);
            // ASSERT macros return without a value and so do not compile in a lambda that returns
            // one; ADD_FAILURE records the failure and lets it go on.
            if (!n) ADD_FAILURE() << *click_label;
            else registry_.request_click(n->id);
            headless::frame(registry_, draw);
        }
        return asked;
    };
    // The result belongs to the newer document. For the older one the panel shows only the hint on
    // how to start a comparison.
    EXPECT_FALSE(panel(app_.tabs[0].doc));
    EXPECT_TRUE(node("Compare this file with an older version: Compare files\u2026 in All tools."));
    EXPECT_FALSE(panel(app_.tabs[1].doc));
    EXPECT_TRUE(node("1 Replaced"));
    // The visual count depends on how the changed word is rendered, so a few values are accepted,
    // while the text counts are exact.
    EXPECT_TRUE(node("0 Visual") || node("1 Visual") || node("2 Visual"));
    EXPECT_TRUE(node("Replaced \u00B7 page 1"));
    EXPECT_TRUE(node("\"World\" \u2192 \"There\""));
    EXPECT_FALSE(node("No differences in the text."));

    PanelRequests requests;
    requests.comparison = panel(app_.tabs[1].doc, "\"World\" \u2192 \"There\"", Role::Row);
    ASSERT_TRUE(requests.comparison);
    EXPECT_EQ(requests.comparison->kind, ComparisonRequest::Kind::GoTo);
    run_panel_requests(app_, requests);
    EXPECT_EQ(app_.tools.compare.result->selected, std::optional<std::size_t>(0));
    // The selection was made after the last drawing, so the panel is drawn once more before the
    // row is checked.
    panel(app_.tabs[1].doc);
    EXPECT_EQ(role_node(Role::Row, "\"World\" \u2192 \"There\"")->selected, true);

    requests.comparison = panel(app_.tabs[1].doc, "Mark as comments");
    ASSERT_TRUE(requests.comparison);
    run_panel_requests(app_, requests);
    EXPECT_EQ(app_.notice.text, "Added 1 comment");
    requests.comparison = panel(app_.tabs[1].doc, "Clear");
    ASSERT_TRUE(requests.comparison);
    run_panel_requests(app_, requests);
    // Clearing takes away the result, closes the side panel and removes the highlights from the
    // newer document's tab; one left behind would show marks with nothing to explain them.
    EXPECT_FALSE(app_.tools.compare.result);
    EXPECT_FALSE(app_.shell.side_panel);
    EXPECT_TRUE(app_.tabs[1].comparison_highlights.empty());
}

TEST_F(PageDialogFrames, IdenticalFilesShowNoDifferences) {
    open("old.pdf", testing_support::pdf_of_widths({612}, "Same words"));
    open("new.pdf", testing_support::pdf_of_widths({612}, "Same words"));
    app_.dialog = Dialog{Kind::CompareFiles};
    frame();
    frame();
    click("Compare");
    EXPECT_EQ(app_.notice.text, "The text is the same");
    EXPECT_TRUE(app_.tabs[1].comparison_highlights.empty());
    // The panel is drawn directly and its answer dropped, as nothing is clicked.
    headless::frame(registry_, [&] {
        widgets::begin_window("##panel");
        compare_ui::results_panel(app_.tools.compare.result, app_.tabs[1].doc, theme::palette());
        widgets::end_window();
    });
    // Even without differences there is a result, so the panel gives this message and a legend of
    // zeros, not the hint to start a comparison.
    EXPECT_TRUE(node("No differences in the text."));
    EXPECT_TRUE(node("0 Replaced"));
    EXPECT_TRUE(node("0 Inserted"));
    EXPECT_TRUE(node("0 Deleted"));
}

TEST_F(PageDialogFrames, LongChangeRowsAreCutInsideThePanelAndKeepTheirIds) {
    compare::DiffRun long_run;
    long_run.kind = compare::DiffKind::Inserted;
    long_run.new_side.text = "a sentence inserted into the newer file that runs well past the panel's edge";
    compare::DiffRun short_run;
    // The kind is left at its default, which is worded as a replacement, as the row text looked
    // for below shows.
    short_run.old_side.text = "a";
    short_run.new_side.text = "b";
    Comparison result;
    // This id has to match the document passed to the panel, or the hint would be drawn in place
    // of the rows.
    result.newer = 5;
    result.text_changes.changes = {long_run, short_run};
    std::vector<std::uint64_t> ids;
    // The two widths cut the long row at different places, so its visible text differs between the
    // passes while its id may not.
    for (const float width : {260.0f, 340.0f}) {
        // A clip inside the window, as a region's margin makes: the rows end at it, not at the window's edge.
        const float margin = 12;
        headless::window_frame(registry_, "Compare panel", {0, 0}, {width, 600}, [&] {
            // Passing true intersects the new clip with the window's own, so it can only narrow
            // the area.
            ImGui::PushClipRect({0, 0}, {width - margin, 600}, true);
            compare_ui::results_panel(result, engine::DocId{5}, theme::palette());
            ImGui::PopClipRect();
        });
        const Node* cut = nullptr;
        const Node* whole = nullptr;
        for (const Node& n : registry_.nodes()) {
            if (n.role != Role::Row || !n.label) continue;
            // Only the beginning of the long row can be matched, since its end is cut off; the
            // short row has to appear in full.
            if (n.label->starts_with("+ \"a sentence")) cut = &n;
            if (*n.label == "\"a\" \u2192 \"b\"") whole = &n;
        }
        ASSERT_TRUE(cut && whole) << width;
        EXPECT_TRUE(cut->label->ends_with("\u2026")) << *cut->label;
        ASSERT_TRUE(cut->rect);
        // The row has to end at the clip, 248 for the width of 260, with half a pixel allowed for
        // rounding.
        EXPECT_LE(cut->rect->x1, width - margin + 0.5) << width;
        // Clicks are requested by id, so an id that changed with the cut text would lose its row
        // when the panel is resized.
        ids.push_back(cut->id);
    }
    EXPECT_EQ(ids[0], ids[1]);  // the row keeps its id however much of it is shown
}

}  // namespace
}  // namespace qw::ui
