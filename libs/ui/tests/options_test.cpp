// The option setter: names, values and messages on a window-less application record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "core/tool_vocabulary.hpp"
#include "dialogs/dialog_number_pages.hpp"

namespace qw::ui {
namespace {

// A document of `pages` pages; with `layer`, one optional-content group of that name.
std::string pdf_of(std::size_t pages, std::optional<std::string> layer = std::nullopt) {
    // Object numbers are fixed by hand: 1 is the catalog, 2 the page tree, 5 the layer group and
    // 10 upwards the pages. Six pages take 10 to 15, and `kids` reads "10 0 R 11 0 R" and so on up
    // to 15. A new object must keep out of that range.
    testing::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) {
        kids += fmt::format("{} 0 R ", 10 + i);
        b.add(static_cast<std::uint32_t>(10 + i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    }
    // The group is listed under /OCGs and again under /ON, so the layer starts visible. The layer
    // cases depend on that start: "Notes=off" has something to change, and "Notes=on" on a fresh
    // document changes nothing.
    if (layer) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /ON [5 0 R] >> >> >>");
        b.add(5, fmt::format("<< /Type /OCG /Name ({}) >>", *layer));
    } else {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    }
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    return b.build();
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper, not the
// calling test. The failure is still recorded, but the caller runs on to its next line.
void open(App& app, const std::string& bytes) { ASSERT_TRUE(app.open_bytes("six.pdf", testing::shared(bytes))); }

// The caller must have an active tab, since the optional is dereferenced unchecked. Cases run
// without a document, and the "home" check, which ends with no active tab, therefore stay away
// from this helper.
DocView& tab(App& app) { return app.tabs.at(*app.active_tab); }

TEST(Options, Table) {
    // One row is one call of `apply_option`. `setup` runs before the option and `check` after it,
    // and both may be null. `document` comes last so that rows with an open document, the usual
    // case, can leave it out.
    struct Case {
        std::string_view name, value;
        std::string error;  // empty: succeeds
        std::function<void(App&)> check = nullptr;
        std::function<void(App&)> setup = nullptr;
        bool document = true;
    };
    const auto no_doc = false;
    // Numbers are turned into stored values: rotation is taken modulo 360, so 450 gives 90 and
    // 65520, which is 182 turns, gives 0. 65610 is refused although it is a multiple of 90; it is
    // the first one above 65535. Pages are typed from 1 and stored from 0, clamped to the six
    // pages: 0 and 1 both give 0, 5 gives 4 and 99 gives 5. Zoom is typed in percent, so 12.5
    // becomes 0.125.
    const std::vector<Case> cases = {
        {"rotate", "450", "", [](App& a) { EXPECT_EQ(tab(a).rotation, 90); }},
        {"rotate", "0", "", [](App& a) { EXPECT_EQ(tab(a).rotation, 0); }},
        {"rotate", "65520", "", [](App& a) { EXPECT_EQ(tab(a).rotation, 0); }},
        {"rotate", "45", "rotate: 0, 90, 180 or 270"},
        {"rotate", "-90", "rotate: 0, 90, 180 or 270"},
        {"rotate", "65610", "rotate: 0, 90, 180 or 270"},
        {"page", "0", "", [](App& a) { EXPECT_EQ(tab(a).current_page, 0u); }},
        {"page", "1", "", [](App& a) { EXPECT_EQ(tab(a).current_page, 0u); }},
        {"page", "5", "", [](App& a) { EXPECT_EQ(tab(a).current_page, 4u); }},
        {"page", "99", "", [](App& a) { EXPECT_EQ(tab(a).current_page, 5u); }},
        {"page", "", "`page`: no number given"},
        {"page", "x", "`page`: x is not a whole number"},
        {"page", "-1", "`page`: -1 is not a whole number"},
        {"page", "99999999999999999999", "`page`: 99999999999999999999 is too large"},
        {"page", "5", "`page` needs an open document", nullptr, nullptr, no_doc},
        {"zoom", "150", "", [](App& a) { EXPECT_FLOAT_EQ(tab(a).zoom, 1.5f); }},
        {"zoom", "12.5", "", [](App& a) { EXPECT_FLOAT_EQ(tab(a).zoom, 0.125f); }},
        {"zoom", "nan", "`zoom`: nan is not a percentage above 0"},
        {"zoom", "inf", "`zoom`: inf is not a percentage above 0"},
        {"zoom", "-50", "`zoom`: -50 is not a percentage above 0"},
        {"zoom", "0", "`zoom`: 0 is not a percentage above 0"},
        {"zoom", "150%", "`zoom`: 150% is not a number"},
        {"zoom", "", "`zoom`: no number given"},
        {"zoom", "1e999", "`zoom`: 1e999 is out of range"},
        {"select", "2, 4,6", "", [](App& a) { EXPECT_EQ(tab(a).selected_pages, (std::set<std::uint64_t>{1, 3, 5})); }},
        {"select", "2,x", "select: comma-separated page numbers",
         [](App& a) { EXPECT_EQ(tab(a).selected_pages, (std::set<std::uint64_t>{0})); },
         [](App& a) { tab(a).selected_pages = {0}; }},
        {"select", "", "select: comma-separated page numbers"},
        {"select", "0,1", "", [](App& a) { EXPECT_EQ(tab(a).selected_pages, (std::set<std::uint64_t>{0})); }},
        {"layer", "Notes=off", "`layer` needs an open document", nullptr, nullptr, no_doc},
        {"layer", "Notes", "expected NAME=on|off", nullptr, nullptr, no_doc},
        {"layer", "Notes", "expected NAME=on|off"},
        {"layer", "Other=off", "no layer named Other"},
        {"layer", "Notes=off", "", [](App& a) { EXPECT_FALSE(a.session.find(tab(a).doc)->report().layers.at(0).visible); }},
        {"layer", "Notes=yes", "", [](App& a) { EXPECT_TRUE(a.session.find(tab(a).doc)->report().layers.at(0).visible); }},
        {"theme", "Dark", "",
         [](App& a) {
             // The value is compared with its case: "Dark" is not "dark", and it yields the light
             // theme without an error.
             EXPECT_EQ(a.shell.pending_theme, Theme::Light);
             EXPECT_FALSE(a.shell.follow_system_theme);
         }},
        {"theme", "dark", "", [](App& a) { EXPECT_EQ(a.shell.pending_theme, Theme::Dark); }},
        {"theme", "system", "",
         [](App& a) {
             EXPECT_EQ(a.shell.pending_theme, Theme::Light);
             EXPECT_TRUE(a.shell.follow_system_theme);
         }},
        {"dialog", "nope", "", [](App& a) { EXPECT_EQ(to_string(*a.dialog), "About"); }},
        {"dialog", "fonts", "", [](App& a) { EXPECT_EQ(to_string(*a.dialog), "Properties(Fonts)"); }},
        {"dialog", "background", "", [](App& a) { EXPECT_EQ(to_string(*a.dialog), "Marks(Background)"); }},
        {"dialog", "export-all-images", "", [](App& a) { EXPECT_EQ(to_string(*a.dialog), "Export(AllImages)"); }},
        {"dialog", "certify", "", [](App& a) { EXPECT_EQ(to_string(*a.dialog), "Sign"); }},
        {"dialog", "number-pages", "",
         [](App& a) {
             EXPECT_EQ(to_string(*a.dialog), "NumberPages");
             // The document has six pages, yet `to` is expected to be 1 when the dialog is opened
             // through the option, not the page count.
             EXPECT_EQ(dialogs::number_pages_settings(a).to, 1u);
         }},
        {"dialog", "none", "", [](App& a) { EXPECT_FALSE(a.dialog); },
         [](App& a) { a.dialog = Dialog{Dialog::Kind::About}; }},
        {"quick", "custom-stamp-3", "there are 3 custom stamps", nullptr, [](App& a) { a.settings.custom_stamps.resize(3); }},
        {"quick", "custom-stamp-2", "", [](App& a) { EXPECT_EQ(a.mode, (Mode{Mode::Kind::CustomStamp, 0, 2})); },
         [](App& a) { a.settings.custom_stamps.resize(3); }},
        {"quick", "custom-stamp-x", "bad stamp custom-stamp-x"},
        {"quick", "custom-stamp-", "bad stamp custom-stamp-"},
        {"quick", "stamp-nope", "unknown stamp stamp-nope"},
        {"quick", "field-nope", "unknown tool field-nope"},
        {"quick", "fill-nope", "unknown tool fill-nope"},
        {"quick", "Highlight", "unknown tool Highlight"},
        {"quick", "highlight", "",
         [](App& a) {
             // The setup puts Caret in slot 1, so the second expectation fails unless choosing the
             // tool also rewrites the slot that holds it. The 2 in the mode is the tool's index,
             // not the slot's.
             EXPECT_EQ(a.mode, (Mode{Mode::Kind::Comment, 2, 0}));
             EXPECT_EQ(a.comments.comment_tool_slots[1], CommentTool::Highlight);
         },
         [](App& a) { a.comments.comment_tool_slots[1] = CommentTool::Caret; }},
        {"quick", "stamp-Approved", "", [](App& a) { EXPECT_EQ(a.mode, (Mode{Mode::Kind::Stamp, 0, 0})); }},
        {"quick", "stamp-dynapproved", "", [](App& a) { EXPECT_EQ(a.mode, (Mode{Mode::Kind::Stamp, 17, 0})); }},
        {"mode", "edit", "", [](App& a) { EXPECT_EQ(a.shell.tool_tab, ToolTab::Edit); }},
        {"mode", "Edit", "", [](App& a) { EXPECT_EQ(a.shell.tool_tab, ToolTab::AllTools); }},
        {"tool", "redact", "",
         [](App& a) {
             // The setup closes the pane first; without that, a pane already open would satisfy
             // the second expectation whatever the option did.
             EXPECT_EQ(a.shell.tools_page, ToolsPage{"redact"});
             EXPECT_TRUE(a.shell.tools_pane_open);
         },
         [](App& a) { a.shell.tools_pane_open = false; }},
        {"tool", "nope", "unknown tool nope"},
        {"left", "closed", "", [](App& a) { EXPECT_FALSE(a.shell.tools_pane_open); }},
        {"home", "", "",
         [](App& a) {
             // Going home clears the active tab but closes nothing: the one opened document must
             // still be in the list.
             EXPECT_FALSE(a.active_tab);
             EXPECT_EQ(a.tabs.size(), 1u);
         }},
        {"panel", "bookmarks", "", [](App& a) { EXPECT_EQ(a.shell.side_panel, SidePanel::Bookmarks); }},
        {"panel", "none", "", [](App& a) { EXPECT_FALSE(a.shell.side_panel); },
         [](App& a) { a.shell.side_panel = SidePanel::Pages; }},
        {"panel", "Bookmarks", "unknown panel Bookmarks"},
        {"tools", "collapsed", "", [](App& a) { EXPECT_FALSE(a.shell.hub_expanded); },
         [](App& a) { a.shell.hub_expanded = true; }},
        {"tools", "all", "", [](App& a) { EXPECT_TRUE(a.shell.hub_expanded); }},
        {"layout", "two-up", "", [](App& a) { EXPECT_EQ(tab(a).layout, PageLayout::TwoUp); }},
        {"layout", "other", "", [](App& a) { EXPECT_EQ(tab(a).layout, PageLayout::Continuous); },
         [](App& a) { tab(a).layout = PageLayout::Single; }},
        {"fields", "off", "", [](App& a) { EXPECT_FALSE(tab(a).highlight_fields); },
         [](App& a) { tab(a).highlight_fields = true; }},
        {"fields", "on", "", [](App& a) { EXPECT_TRUE(tab(a).highlight_fields); }},
        {"notice", "off", "", [](App& a) { EXPECT_TRUE(tab(a).banner_dismissed); }},
        {"author", " Ann ", "", [](App& a) { EXPECT_EQ(a.settings.author, " Ann "); }},
        {"palette", "rot", "",
         [](App& a) {
             EXPECT_TRUE(a.shell.palette_open);
             EXPECT_EQ(a.shell.palette_query, "rot");
         }},
        {"comment", "2: 3", "",
         [](App& a) {
             // Page and index are both typed from 1 and stored from 0, and a blank after the colon
             // is allowed, so "2: 3" becomes {1, 2}. The next row shows that 0 stays at 0 and does
             // not wrap below it.
             EXPECT_EQ(tab(a).selected_comment, (CommentRef{1, 2}));
             EXPECT_TRUE(tab(a).scroll_to_comment);
         }},
        {"comment", "0:0", "", [](App& a) { EXPECT_EQ(tab(a).selected_comment, (CommentRef{0, 0})); }},
        {"comment", "2", "comment: PAGE:INDEX"},
        {"comment", "2:x", "comment: PAGE:INDEX"},
        {"language", "ja", "", [](App& a) { EXPECT_EQ(a.settings.language, Language::Japanese); }},
        {"language", "fr", "language must be en or ja"},
        {"organize", "on", "", [](App& a) { EXPECT_TRUE(tab(a).organize); }},
        {"find", "total", "",
         [](App& a) {
             // The assertion leaves this lambda when there is no find state, which keeps the next
             // line from dereferencing an empty optional.
             ASSERT_TRUE(tab(a).find);
             EXPECT_EQ(tab(a).find->query, "total");
         }},
        {"nope", "1", "unknown option nope"},
        {"Zoom", "150", "unknown option Zoom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.name, c.value));
        // A new application for each row keeps the rows independent: a mode, theme or selection
        // set by one cannot make another pass.
        App app;
        if (c.document) open(app, pdf_of(6, "Notes"));
        // The setup comes after the open because several setups write to the active tab, and
        // before the snapshots below so that these record the prepared state. In the "2,x" row the
        // snapshot is therefore {0}.
        if (c.setup) c.setup(app);
        // Without a document there is no tab to read, so the snapshot stays empty, and the
        // comparisons in the error branch are skipped by the same flag.
        const auto before = c.document ? std::optional(tab(app).rotation) : std::nullopt;
        const auto selection = c.document ? tab(app).selected_pages : std::set<std::uint64_t>{};
        const Mode mode = app.mode;
        const std::optional<std::string> error = app.apply_option(c.name, c.value);
        if (c.error.empty()) {
            EXPECT_EQ(error, std::nullopt);
        } else {
            // The optional is compared with a string directly, and an empty optional never equals
            // one. A call that succeeds where an error was expected fails here too.
            EXPECT_EQ(error, c.error);
            // A refused value must leave no partial effect. For "2,x" the 2 is valid by itself,
            // yet the selection must still be {0} and not {1}.
            EXPECT_EQ(app.mode, mode);
            if (c.document) {
                EXPECT_EQ(tab(app).rotation, before);
                EXPECT_EQ(tab(app).selected_pages, selection);
            }
        }
        // Checks run for refused rows as well, so a row can state both its message and the state
        // that must survive it.
        if (c.check) c.check(app);
    }
}

// Round trip for the quick tools: each mode is written as text, set through the option on a new
// application, compared, and written again. A mode missing from either direction, or mapped to its
// neighbour, shows up under its own text in the trace.
TEST(Options, EveryQuickToolTextReadsBack) {
    std::vector<Mode> modes;
    using K = Mode::Kind;
    for (K k : {K::Select, K::Hand, K::Crop, K::Redact, K::AddText, K::EditText, K::Link, K::MarqueeZoom, K::Snapshot})
        modes.push_back({k, 0, 0});
    modes.push_back({K::Sign, 0, 0});
    modes.push_back({K::Sign, 1, 0});
    for (std::uint8_t i = 0; i < kCommentTools; ++i) modes.push_back({K::Comment, i, 0});
    for (std::uint8_t i = 0; i < 8; ++i) modes.push_back({K::FillSign, i, 0});
    for (std::uint8_t i = 0; i < 9; ++i) modes.push_back({K::FormField, i, 0});
    for (std::uint8_t i = 0; i < 22; ++i) modes.push_back({K::Stamp, i, 0});
    // The third member is the custom stamp's index, counted from 0. With the two stamps made in
    // the loop, 1 is the last valid one; the table above shows that an index equal to the count is
    // refused.
    modes.push_back({K::CustomStamp, 0, 1});
    std::set<std::string> texts;
    for (const Mode& mode : modes) {
        App app;
        app.settings.custom_stamps.resize(2);
        const std::string text = commands::quick_tool(mode);
        SCOPED_TRACE(text);
        texts.insert(text);
        EXPECT_EQ(app.apply_option("quick", text), std::nullopt);
        EXPECT_EQ(app.mode, mode);
        EXPECT_EQ(commands::quick_tool(app.mode), text);
    }
    // The set drops repeated texts, so two modes sharing one name would make it smaller than the
    // list.
    EXPECT_EQ(texts.size(), modes.size());
}

TEST(Options, LayerSwitchRedrawsOnlyWhenItChanges) {
    App app;
    open(app, pdf_of(1, "Notes"));
    // The key is used as a marker: it must survive switching on a layer that is already on, and
    // must differ once the layer really changes. Reading through `at` also requires the entry
    // itself to remain, since a missing one throws.
    tab(app).textures[0].key = 1;
    EXPECT_EQ(app.apply_option("layer", "Notes=on"), std::nullopt);
    EXPECT_EQ(tab(app).textures.at(0).key, 1u);
    EXPECT_EQ(app.apply_option("layer", "Notes=off"), std::nullopt);
    EXPECT_NE(tab(app).textures.at(0).key, 1u);
}

// The table runs one way, from value to dialog, and two values may share a dialog: "sign" and
// "certify" both give "Sign". It therefore cannot be turned into a round trip like the one for the
// quick tools.
TEST(Options, EveryDialogValueNamesItsDialog) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"properties", "Properties(Description)"}, {"security", "Properties(Security)"},
        {"fonts", "Properties(Fonts)"}, {"advanced", "Properties(Advanced)"}, {"shortcuts", "Shortcuts"},
        {"split", "Split"}, {"number-pages", "NumberPages"}, {"protect", "Protect"}, {"page-boxes", "PageBoxes"},
        {"header-footer", "Marks(HeaderFooter)"}, {"watermark", "Marks(Watermark)"},
        {"background", "Marks(Background)"}, {"export-image", "Export(Image)"}, {"export-text", "Export(Text)"},
        {"export-all-images", "Export(AllImages)"}, {"signature", "Signature"}, {"sign", "Sign"},
        {"certify", "Sign"}, {"optimize", "Optimize"}, {"accessibility-options", "AccessibilityOptions"},
        {"recognize-text", "RecognizeText"}, {"js-console", "JsConsole"}, {"document-js", "DocumentJs"},
        {"preferences", "Preferences"}, {"compare-files", "CompareFiles"}, {"action-wizard", "ActionWizard"},
        {"pdfa", "PdfA"},
    };
    for (const auto& [value, text] : cases) {
        const std::optional<Dialog> dialog = dialog_of_option(value);
        ASSERT_TRUE(dialog) << value;
        EXPECT_EQ(to_string(*dialog), text) << value;
    }
    // Unknown values, including capitalised ones, give no dialog here. Falling back to About, as
    // the "nope" row of the option table expects, happens in `apply_option` and not in this
    // lookup.
    for (std::string_view other : {"", "about", "print", "Print", "Properties"})
        EXPECT_FALSE(dialog_of_option(other)) << other;
    EXPECT_EQ(to_string(Dialog{Dialog::Kind::CertificateViewer}), "CertificateViewer");
    // The cast makes a kind without a name of its own; the text function must still return
    // something printable.
    EXPECT_EQ(to_string(Dialog{static_cast<Dialog::Kind>(42)}), "Unknown");
}

}  // namespace
}  // namespace qw::ui
