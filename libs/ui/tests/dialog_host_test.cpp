// The modal dialog host: widths, the close decision, the request order, the small dialogs' rows,
// and headless frames of the layer.
#include <gtest/gtest.h>

#include <set>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "headless.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "tools/dialog_clean.hpp"
#include "tools/dialog_pdfa.hpp"
#include "app/dialog_layer.hpp"
#include "dialogs/dialog_kit.hpp"
#include "tools/dialog_optimize.hpp"
#include "tools/dialog_audit_space.hpp"
#include "dialogs/dialog_protect.hpp"
#include "dialogs/dialog_replace.hpp"
#include "dialogs/dialog_redact_apply.hpp"
#include "dialogs/dialog_redact_pages.hpp"
#include "dialogs/dialog_redact_props.hpp"
#include "dialogs/dialog_redact_search.hpp"
#include "dialogs/dialogs.hpp"
#include "fake_context.hpp"
#include "quirewell/engine/redaction_marks.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/view.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "dialogs/properties_dialog.hpp"
#include "widgets/registry.hpp"
#include "tools/dialog_about.hpp"
#include "tools/dialog_preferences.hpp"
#include "tools/dialog_recovery.hpp"
#include "tools/dialog_shortcuts.hpp"
#include "tools/updates_dialog.hpp"
#include "widgets/widgets.hpp"
#include "core/recovery.hpp"
#include "core/release_check.hpp"

namespace qw::ui {
namespace {

using Kind = Dialog::Kind;

TEST(DialogHost, WidthsByKind) {
    const struct {
        Kind kind;
        float width;
    } cases[] = {
        {Kind::Properties, 640}, {Kind::FieldProps, 600}, {Kind::Print, 820},     {Kind::About, 520},
        {Kind::Marks, 720},      {Kind::RedactProps, 520}, {Kind::Combine, 620},  {Kind::CertificateViewer, 700},
        {Kind::JsConsole, 640},  {Kind::Recovery, 520},   {Kind::ActionWizard, 620},
    };
    // The kind is cast to int because a scoped enum has no stream output of its own; the number
    // identifies the failing row.
    for (const auto& c : cases) EXPECT_EQ(dialog_width(c.kind), c.width) << static_cast<int>(c.kind);
}

TEST(DialogHost, CloseDecision) {
    const theme::Palette p{};
    // Starts from an untouched outcome of the About dialog and applies one change, so each
    // expectation below isolates a single reason for closing.
    auto outcome = [&](auto change) {
        dialogs::DialogOutcome o = dialogs::fresh_outcome(Dialog{Kind::About}, p);
        change(o);
        return o;
    };
    // With no request in the outcome, the second argument alone decides whether the dialog closes.
    EXPECT_FALSE(closes(outcome([](auto&) {}), false));
    EXPECT_TRUE(closes(outcome([](auto&) {}), true));
    EXPECT_TRUE(closes(outcome([](auto& o) { o.close = true; }), false));
    EXPECT_TRUE(closes(outcome([](auto& o) { o.open_revision = 2; }), false));
    EXPECT_TRUE(closes(outcome([](auto& o) { o.command = "protect.remove"; }), false));
    // A command normally closes the dialog that issued it, but this link command is an exception:
    // About stays open behind the launched page. A new command of that sort needs the same
    // exception in closes().
    EXPECT_FALSE(closes(outcome([](auto& o) { o.command = "help.discord"; }), false));
}

// Several requests can be set on one outcome, and the order they run in is a contract. Setting
// them together pins their relative order, so a new request has to be given a deliberate place in
// the list.
TEST(DialogHost, RequestsRunInTheFixedOrder) {
    dialogs::DialogOutcome o = dialogs::fresh_outcome(Dialog::exporting(ExportKind::Text), theme::Palette{});
    o.accessibility_check = o.compare = o.recognize_text = o.combine = o.create_stamp = o.alt_text = true;
    o.open_revision = 1;
    o.command = "help.about";
    o.properties_ok = true;
    o.split = SplitChoice{SplitChoice::AtBookmarks{}};
    // The edits are mere payload: request_order reports the names of the requests that are set,
    // and nothing is applied here.
    o.number_pages_edit = engine::EditOp{engine::Sanitize{}};
    o.number_pages_ok = o.protect = o.page_boxes = o.marks = o.export_ = o.comment_props = o.field_props = true;
    o.confirmed_kind = Kind::Sanitize;
    o.rotate = true;
    o.link_edit = engine::EditOp{engine::Sanitize{}};
    o.extract = true;
    o.duplicate_field_edit = engine::EditOp{engine::Sanitize{}};
    o.optimize = o.summarize = o.revert = o.print = o.replace_pages = true;
    // False is still an answer. The request counts as present because a value was set, so
    // "recovery" heads the list below; an unset value would mean the user had not answered.
    o.recovery = false;
    // The expected order runs opposite to the assignments above. "marks" is missing although its
    // flag is set, because the outcome belongs to the export dialog.
    const std::vector<std::string_view> want{
        "recovery",      "replace_pages", "print",       "revert",         "summarize",      "optimize",
        "duplicate_field_edit", "extract", "link_edit",  "rotate",         "confirmed_kind", "field_props",
        "comment_props", "export",        "page_boxes",  "protect",        "number_pages_edit", "split",
        "properties_ok", "command",       "open_revision", "alt_text",     "create_stamp",   "combine",
        "recognize_text", "compare",      "accessibility_check",
    };
    EXPECT_EQ(request_order(o), want);  // marks only while Marks is shown

    dialogs::DialogOutcome n = dialogs::fresh_outcome(Dialog{Kind::NumberPages}, theme::Palette{});
    // Holds the edit without number_pages_ok. The edit can therefore be kept up to date while the
    // dialog is open and still not be carried out before it is confirmed.
    n.number_pages_edit = engine::EditOp{engine::Sanitize{}};
    EXPECT_TRUE(request_order(n).empty());  // the edit waits for "OK"
}

TEST(DialogHost, RecoveryAges) {
    const std::uint64_t now = 1'000'000;
    // The rows sit on either side of the unit changes, and division rounds down: 59 s is "just
    // now", 3599 s is 59 min, 7199 s is 1 h. There is no unit above hours, so 172800 s reads as 48
    // h.
    const struct {
        std::uint64_t age;
        const char* text;
    } cases[] = {{59, "just now"}, {60, "1 min ago"}, {3599, "59 min ago"}, {3600, "1 h ago"},
                 {7199, "1 h ago"}, {172800, "48 h ago"}};
    for (const auto& c : cases) EXPECT_EQ(tools::saved_ago(now - c.age, now), c.text) << c.age;
    // A save time in the future, as after a clock change, must not reach the unsigned subtraction:
    // now minus (now + 50) would wrap to an enormous age.
    EXPECT_EQ(tools::saved_ago(now + 50, now), "just now");
    // 300 seconds divided by 60 gives the "5 min ago" part, and the encrypted flag adds the second
    // part.
    recovery::RecoveryMeta entry{.key = "k", .name = "a.pdf", .saved_at = now - 300, .encrypted = true};
    EXPECT_EQ(tools::recovery_detail(entry, now), "5 min ago \u00B7 password-protected");
}

TEST(DialogHost, ShortcutRowsTakeTheTableThenTheFixedRows) {
    const std::vector<tools::ShortcutRow> rows = tools::shortcut_rows();
    // Guards the index arithmetic below: rows.size() - 14 is unsigned and would wrap on a shorter
    // list.
    ASSERT_GT(rows.size(), 14u);
    EXPECT_NE(std::find(rows.begin(), rows.end(), tools::ShortcutRow{"Ctrl+D", "Document properties"}), rows.end());
    for (const auto& r : rows) EXPECT_FALSE(r.description.ends_with("\u2026")) << r.description;
    // The fixed rows are the last 14, so this index is the first of them. Adding or removing a
    // fixed row moves it, and the 14 here and above must change too.
    EXPECT_EQ(rows[rows.size() - 14], (tools::ShortcutRow{"F3 / Shift+F3", "Next / previous match"}));
    EXPECT_EQ(rows.back(), (tools::ShortcutRow{"Ctrl+A", "Select all pages (Organize)"}));
    // One Linux style, no keypad-only keys, each action listed once.
    std::set<std::string> seen;
    for (const auto& r : rows) {
        // The symbols are the macOS signs for Command, Shift, Control and Option, followed by the
        // keypad name and the typographic minus sign. None may appear in the keys column.
        for (std::string_view mac : {"\u2318", "\u21E7", "\u2303", "\u2325", "Numpad", "\u2212"})
            EXPECT_EQ(r.keys.find(mac), std::string::npos) << r.keys;
        // insert().second is false for a description seen before, so an action bound to two key
        // combinations must still give a single row.
        EXPECT_TRUE(seen.insert(r.description).second) << r.description;
    }
}


TEST(Updates, VersionNumbers) {
    using updates::parse_version;
    using V = updates::Version;
    // Surrounding spaces, leading v's of either case and anything from a "-" or "+" after the
    // numbers are dropped. What is left must be exactly three numbers.
    EXPECT_EQ(parse_version("v0.3.0"), (V{0, 3, 0}));
    EXPECT_EQ(parse_version(" VV1.2.3 "), (V{1, 2, 3}));
    EXPECT_EQ(parse_version("0.3.0-beta.1"), (V{0, 3, 0}));
    EXPECT_EQ(parse_version("0.3.0+build"), (V{0, 3, 0}));
    // Parts are compared as numbers. Compared as text, "0.10.0" would sort before "0.9.9" and the
    // newer release would be missed.
    EXPECT_GT(*parse_version("0.10.0"), *parse_version("0.9.9"));
    // Refused input includes too few or too many parts, an empty part, letters, and a number too
    // large to hold. Refusal is an empty result, never a partly filled version.
    for (const char* bad : {"release-3", "1.2", "1..2", "1.2.3.4", "", "v", "1.2.x", "1.2.99999999999999999999", "-1.2.3"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Updates, WhatTheWindowSays) {
    constexpr std::string_view kPage = "https://example.invalid/releases";
    // Wraps a result as a finished check, so the wording can be tested without any request being
    // made.
    auto done = [](updates::ReleaseResult r) { return updates::UpdateState{updates::Done{std::move(r)}}; };
    // The tag's leading v is dropped in the status line, while the release page is passed through
    // unchanged.
    const auto newer = updates::updates_view(done(updates::Release{"v0.3.0", "https://example.invalid/releases/v0.3.0"}),
                                             "0.2.1", kPage);
    EXPECT_EQ(newer.status, "Quirewell 0.3.0 is available.");
    EXPECT_EQ(newer.release_page, "https://example.invalid/releases/v0.3.0");
    EXPECT_EQ(newer.detail, "You have version 0.2.1. Download the new version from its release page.");
    // The suffix plays no part in the comparison, where this counts as 0.3.0 and so is newer than
    // 0.2.1, but it is kept in the text shown.
    const auto beta = updates::updates_view(done(updates::Release{"0.3.0-beta.1", "p"}), "0.2.1", kPage);
    EXPECT_EQ(beta.status, "Quirewell 0.3.0-beta.1 is available.");
    // The same version, an older one and tags that do not parse all read as up to date. An
    // unreadable tag must not be offered as an upgrade, so no release page is given either.
    for (const char* tag : {"0.2.1", "release-3", "1.2", "0.1.9"}) {
        const auto same = updates::updates_view(done(updates::Release{tag, "p"}), "0.2.1", kPage);
        EXPECT_EQ(same.status, "Quirewell 0.2.1 is up to date.") << tag;
        EXPECT_FALSE(same.release_page) << tag;
    }
    // A failed check has no release to point at, so the detail line falls back to the general
    // releases page.
    const auto failed = updates::updates_view(done(std::unexpected(std::string("no release found"))), "0.2.1", kPage);
    EXPECT_EQ(failed.status, "Couldn't check for updates: no release found");
    EXPECT_EQ(failed.detail, "You have version 0.2.1. All releases are listed at https://example.invalid/releases.");
    EXPECT_EQ(updates::updates_view(updates::Idle{}, "0.2.1", kPage).status, "No check has run yet.");
}

TEST(Properties, Rows) {
    const struct {
        std::uint64_t bytes;
        // Units change at 1024: 1023 stays in bytes and 1024 becomes 1.0 KB. One decimal is shown,
        // so 1572864 / 1048576 gives 1.5 MB, and the exact byte count always follows in brackets.
        const char* text;
    } sizes[] = {{512, "512 bytes (512 bytes)"},
                 {1023, "1023 bytes (1023 bytes)"},
                 {1024, "1.0 KB (1024 bytes)"},
                 {1048576, "1.0 MB (1048576 bytes)"},
                 {1572864, "1.5 MB (1572864 bytes)"}};
    for (const auto& c : sizes) EXPECT_EQ(dialogs::file_size_row(c.bytes), c.text);
    // Sizes come in points, 72 to the inch: 612 / 72 = 8.50 and 792 / 72 = 11.00. Without a page
    // the row shows a dash.
    EXPECT_EQ(dialogs::page_size_row(std::array<float, 2>{612, 792}), "8.50 \u00D7 11.00 in");
    EXPECT_EQ(dialogs::page_size_row(std::nullopt), "\u2014");
    // The newest revision is the document already on screen, so a button is offered for the
    // earlier ones only, newest first. One revision therefore gives no buttons.
    EXPECT_EQ(dialogs::revision_buttons(4), (std::vector<std::uint32_t>{3, 2, 1}));
    EXPECT_TRUE(dialogs::revision_buttons(1).empty());
    const auto twenty = dialogs::revision_buttons(20);
    // The list is capped at 12 and keeps the most recent: with 20 revisions it runs from 19 down
    // to 8.
    ASSERT_EQ(twenty.size(), 12u);
    EXPECT_EQ(twenty.front(), 19u);
    EXPECT_EQ(twenty.back(), 8u);
}

TEST(Properties, SecurityRows) {
    auto value = [](const std::vector<dialogs::PropertyRow>& rows, std::string_view label) {
        for (const auto& r : rows)
            if (r.label == label) return r.value;
        // A visible marker instead of an empty string, so that a renamed label fails differently
        // from a row whose value is blank.
        return std::string("(missing)");
    };
    const auto none = dialogs::security_rows(std::nullopt);
    EXPECT_EQ(none, (std::vector<dialogs::PropertyRow>{{"Security method", "No security"},
                                                       {"Restrictions", "None \u2014 everything is allowed"}}));
    // Summarises a document opened with the user password, where the permission bits of the PDF
    // encryption dictionary decide each row.
    auto user = [](std::uint32_t p) {
        return dialogs::security_rows(engine::SecuritySummary{.method = "AES, 256-bit", .permissions = p});
    };
    EXPECT_EQ(value(user(0), "Printing"), "Not allowed");
    // Printing depends on two bits: 4 allows it at all and 2048 raises it to full quality. With 4
    // alone the row says low resolution, and with neither it says not allowed.
    EXPECT_EQ(value(user(4 | 2048), "Printing"), "High resolution");
    EXPECT_EQ(value(user(4), "Printing"), "Low resolution");
    EXPECT_EQ(value(user(1024), "Document assembly"), "Allowed");
    // Permission for document assembly does not imply permission for changing the document; each
    // row reads its own bits.
    EXPECT_EQ(value(user(1024), "Changing the document"), "Not allowed");
    EXPECT_EQ(value(user(256), "Filling of form fields"), "Allowed");
    EXPECT_EQ(value(user(0), "Opened with"), "User password");
    EXPECT_EQ(value(user(0), "Encryption"), "AES, 256-bit");
    // Full access overrides the permission bits, so the rows read as allowed although no
    // permissions were set here.
    const auto owner = dialogs::security_rows(engine::SecuritySummary{.method = "RC4, 40-bit", .full_access = true});
    EXPECT_EQ(value(owner, "Opened with"), "Owner password (no restrictions apply)");
    EXPECT_EQ(value(owner, "Printing"), "High resolution");
    EXPECT_EQ(value(owner, "Commenting"), "Allowed");
    // Protection that has been chosen but not yet saved already shows its future permissions. The
    // document has not been opened with any password of that protection, so that row says so
    // instead.
    const auto pending = dialogs::security_rows(engine::SecuritySummary{.method = "AES, 256-bit", .permissions = 4, .pending = true});
    EXPECT_EQ(value(pending, "Opened with"), "\u2014 (protection is applied when you save)");
    EXPECT_EQ(value(pending, "Printing"), "Low resolution");
    EXPECT_EQ(pending.size(), 10u);

    EXPECT_TRUE(dialogs::offers_protection(true, std::nullopt));
    EXPECT_FALSE(dialogs::offers_protection(false, std::nullopt));
    // 0xF3C and 0xF38 differ in the single bit of value 4, the printing permission. Losing that
    // one permission is enough for the offer to protect the document to go away.
    EXPECT_TRUE(dialogs::offers_protection(true, engine::SecuritySummary{.permissions = 0xF3C}));
    EXPECT_FALSE(dialogs::offers_protection(true, engine::SecuritySummary{.permissions = 0xF38}));
}

// Draws real frames of the dialog layer without a window. The ImGui context is shared by the whole
// suite, while App, the node registry and the fake desktop are new for each test. Tests set
// app_.dialog, draw frames, then read nodes by label or request clicks on them.
class DialogFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context_ = headless::create_context(); }
    static void TearDownTestSuite() { ImGui::DestroyContext(context_); }
    void SetUp() override {
        ImGui::SetCurrentContext(context_);
        // The ImGui context outlives each test, so a button left down by an earlier one would
        // otherwise count as held here.
        ImGui::GetIO().MouseDown[0] = false;
        registry_.set_enabled(true);
        // The widgets report their nodes to whichever registry is set. That pointer refers to a
        // member of the fixture, so TearDown has to clear it before the fixture is destroyed.
        set_registry(&registry_);
        app_.context = &desktop_;
        // Commands are recorded and not carried out. Beside each one goes a note of whether a
        // dialog was still set at that moment, which lets a test check that closing comes before
        // the command. The two vectors grow together and share indexes.
        app_.dispatcher = [this](App&, std::string_view id) {
            commands_.emplace_back(id);
            dialog_at_command_.push_back(app_.dialog.has_value());
            return true;
        };
    }
    void TearDown() override {
        ImGui::GetIO().MouseDown[0] = false;
        set_registry(nullptr);
    }

    // A frame of the window's panels stand-in and the dialog driver.
    void frame(std::optional<std::string_view> key = std::nullopt) {
        headless::frame(registry_, [&] { draw(); }, key);
    }
    void draw() {
        // A small window in the corner, drawn before the dialog, gives tests a button whose
        // disabled state shows whether the dialog blocks what lies behind it.
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({200, 100});
        widgets::begin_window("##behind");
        widgets::dialog_button("Behind", false);
        widgets::end_window();
        // Draws the current dialog, if there is one, and carries out what it asked for, so one
        // call covers a whole turn of the dialog layer.
        run_outcome(app_);
    }
    // A frame with the primary button pressed at (x, y), or with the pointer there and the
    // button up.
    void click_frame(float x, float y, bool down = true) {
        ImGuiIO& io = ImGui::GetIO();
        // ImGui requires a positive time step, and this path sets up the frame's input by itself.
        io.DeltaTime = 1.0f / 60;
        // Clears any key left down by an earlier frame. The loop variable hides the `down`
        // parameter inside the loop only; the mouse button below takes the parameter.
        for (bool& down : io.KeysDown) down = false;
        io.MousePos = {x, y};
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        registry_.begin_frame();
        draw();
        registry_.end_frame();
        ImGui::Render();
        // The button is down for this one frame. The next frame drawn sees it released, which ends
        // the press without a separate call.
        io.MouseDown[0] = false;
    }
    void click(std::string_view label) {
        const Node* n = nullptr;
        // Takes the first button or tab with this label, in the order the nodes were reported.
        // Check boxes, rows and combo boxes are not considered; press() serves those.
        for (const Node& each : registry_.nodes())
            if (each.label == label && (each.role == Role::Button || each.role == Role::Tab) && !n) n = &each;
        ASSERT_TRUE(n) << label;
        // The request is only queued here. The widget answers it while the frame below is drawn,
        // so the effects are visible once frame() returns.
        registry_.request_click(n->id);
        frame();
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    // A click on the node of `role` whose label or value is `text`, then a frame.
    void press(Role role, std::string_view text) {
        const auto it = std::ranges::find_if(registry_.nodes(), [&](const Node& n) {
            // Matching the value as well as the label lets a closed combo box be found by the
            // choice it shows.
            return n.role == role && (n.label == text || n.value == text);
        });
        ASSERT_NE(it, registry_.nodes().end()) << text;
        registry_.request_click(it->id);
        frame();
    }

    static inline ImGuiContext* context_ = nullptr;
    Registry registry_;
    App app_;
    testing_support::FakeContext desktop_;
    std::vector<std::string> commands_;
    std::vector<bool> dialog_at_command_;
};

TEST_F(DialogFrames, PanelDialogsCloseInTheFirstFrameWithoutTheirRecord) {
    // Each of these dialogs edits a record that is filled in when it is opened properly. Set
    // without one it has nothing to show, so it must close at once and issue no command.
    for (Kind kind : {Kind::CommentProps, Kind::FieldProps, Kind::Sign, Kind::DuplicateField, Kind::CertificateViewer}) {
        app_.dialog = Dialog{kind};
        frame();
        EXPECT_FALSE(app_.dialog) << static_cast<int>(kind);
        EXPECT_TRUE(commands_.empty()) << static_cast<int>(kind);
    }
}

TEST_F(DialogFrames, AboutShowsItsRowsAndDisablesWhatIsBehind) {
    app_.dialog = Dialog{Kind::About};
    frame();
    // The first frame gives the dialog its size and place, and the second draws it settled. Tests
    // that go on to click or read nodes use the same pair of frames.
    frame();
    ASSERT_TRUE(node("Quirewell"));
    EXPECT_TRUE(node("Version 0.2.1"));
    EXPECT_TRUE(node("Ludmoria"));
    ASSERT_TRUE(node("Close"));
    EXPECT_FALSE(node("Close")->disabled);
    ASSERT_TRUE(node("Behind"));
    EXPECT_TRUE(node("Behind")->disabled);

    click("Join our Discord");
    EXPECT_EQ(commands_, std::vector<std::string>{"help.discord"});
    EXPECT_EQ(app_.dialog, Dialog{Kind::About});  // a link keeps About open

    click("Close");
    EXPECT_FALSE(app_.dialog);
    // "Behind" is drawn before the dialog, so in the frame that handled the click it was still
    // reported as disabled. It takes one more frame to see it enabled.
    frame();
    EXPECT_FALSE(node("Behind")->disabled);
}

TEST_F(DialogFrames, EscapeClosesTheShortcutsList) {
    app_.dialog = Dialog{Kind::Shortcuts};
    frame();
    frame();
    ASSERT_TRUE(node("Keyboard shortcuts"));
    EXPECT_TRUE(node("Document properties"));
    frame("Escape");
    EXPECT_FALSE(app_.dialog);
}

TEST_F(DialogFrames, RecoveryClosedWithoutAnAnswerKeepsItsEntries) {
    // An entry is put straight into the list, so no recovery file has to exist.
    app_.recovery.recovery_list = {{.key = "a", .name = "Draft.pdf", .saved_at = 1, .encrypted = false}};
    app_.dialog = Dialog{Kind::Recovery};
    frame();
    frame();
    ASSERT_TRUE(node("Recover unsaved documents?"));
    EXPECT_TRUE(node("Draft.pdf"));
    EXPECT_TRUE(node("Recover"));
    EXPECT_TRUE(node("Discard"));
    frame("Escape");
    EXPECT_FALSE(app_.dialog);
    // Closing is not the same as "Discard". The entries must stay, or unsaved work would be lost
    // by a stray Escape.
    EXPECT_EQ(app_.recovery.recovery_list.size(), 1u);

    // A click on the backdrop closes it the same way.
    app_.dialog = Dialog{Kind::Recovery};
    frame();
    frame();
    // The point lies outside the dialog, so the press lands on the backdrop.
    click_frame(4, 900);
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(app_.recovery.recovery_list.size(), 1u);
}

TEST_F(DialogFrames, ThePressThatOpensADialogDoesNotCloseIt) {
    // A double click on the page opens Link Properties while the button is still down.
    app_.dialog = Dialog{Kind::About};
    // The dialog's very first frame is drawn with the button down outside it. That press belongs
    // to whatever opened the dialog and must not count as a click on the backdrop.
    click_frame(4, 900);
    EXPECT_EQ(app_.dialog, Dialog{Kind::About});
    // Draws a frame with the button up, so that the next press is a new one and does close the
    // dialog.
    frame();
    click_frame(4, 900);
    EXPECT_FALSE(app_.dialog);
}

TEST_F(DialogFrames, RevertRestoresTheSavedVersion) {
    const std::string pdf = testing::PdfBuilder::minimal().build();
    ASSERT_TRUE(app_.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf)));
    // Makes the document differ from its saved state, so that the dirty() check at the end shows
    // the edit is gone.
    ASSERT_TRUE(app_.apply_edit(engine::EditOp{engine::RotatePages{{0}, 90}}));
    app_.dialog = Dialog{Kind::Revert};
    frame();
    frame();
    ASSERT_TRUE(node("Revert to the previously saved version of \"Report.pdf\"? Changes since then can't be "
                     "undone afterwards."));
    click("Revert");
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(app_.notice.text, "Reverted to the last saved version");
    EXPECT_FALSE(app_.session.find(app_.tabs[0].doc)->dirty());
}

TEST_F(DialogFrames, RevertWithoutADocumentClosesSilently) {
    app_.dialog = Dialog{Kind::Revert};
    frame();
    // With no document there is nothing to revert, so the dialog goes away without a question or
    // an error notice.
    EXPECT_FALSE(app_.dialog);
    EXPECT_FALSE(app_.notice.text);
}

TEST_F(DialogFrames, DownloadOpensTheReleasePageOnceAndEscapeNothing) {
    // The finished check is set directly, so no request goes out. The same goes for the other
    // update test.
    app_.updates.update_state = updates::Done{updates::Release{"v0.3.0", "https://example.invalid/releases/v0.3.0"}};
    app_.updates.updates_open = true;
    frame();
    frame();
    ASSERT_TRUE(node("Quirewell 0.3.0 is available."));
    ASSERT_TRUE(node("Later"));
    click("Download");
    EXPECT_FALSE(app_.updates.updates_open);
    EXPECT_EQ(desktop_.launched, std::vector<std::string>{"https://example.invalid/releases/v0.3.0"});
    frame();
    // An extra frame shows that the request does not linger: the page is opened once per click,
    // not once per frame.
    EXPECT_EQ(desktop_.launched.size(), 1u);

    app_.updates.updates_open = true;
    frame();
    frame("Escape");
    EXPECT_FALSE(app_.updates.updates_open);
    // Dismissing the window counts as no answer, so the launch count stays at the 1 from the
    // earlier click.
    EXPECT_EQ(desktop_.launched.size(), 1u);
}

TEST_F(DialogFrames, UpToDateOffersOnlyClose) {
    app_.updates.update_state = updates::Done{updates::Release{"0.2.1", "https://example.invalid/releases/0.2.1"}};
    app_.updates.updates_open = true;
    frame();
    frame();
    EXPECT_TRUE(node("Quirewell 0.2.1 is up to date."));
    // With no newer release there is no page to open, so the download button must be absent, not
    // just disabled.
    EXPECT_FALSE(node("Download"));
    click("Close");
    EXPECT_FALSE(app_.updates.updates_open);
    EXPECT_TRUE(desktop_.launched.empty());
}

TEST_F(DialogFrames, PropertiesOffersOkOnlyForARealChangeAndAppliesOneStep) {
    const std::string pdf = testing::PdfBuilder::minimal().build();
    ASSERT_TRUE(app_.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf)));
    const engine::DocId doc = app_.tabs[0].doc;
    // Gives the document a title to load into the form. This is an undo step of its own, so the
    // steps are counted again just before "OK" is clicked.
    ASSERT_TRUE(app_.apply_edit(engine::EditOp{engine::SetInfo{"Title", "Plan"}}));
    app_.dialog = Dialog::properties(PropertiesTab::Description);
    frame();
    frame();
    // Drawing the dialog is what fills the record from the document; before the first frame it is
    // empty.
    ASSERT_TRUE(dialogs::properties_edits(app_).doc_info);
    EXPECT_EQ(dialogs::properties_edits(app_).doc_info->title, "Plan");
    EXPECT_TRUE(node("Document Properties"));
    EXPECT_TRUE(node("Report.pdf"));
    EXPECT_TRUE(node("Close"));
    EXPECT_FALSE(node("OK"));

    dialogs::properties_edits(app_).doc_info->title = "  Plan ";  // the same once trimmed
    frame();
    EXPECT_TRUE(node("Close"));
    EXPECT_FALSE(node("OK"));
    // An edit that differs only in outer spaces yields an empty list, not an empty result. The
    // same list decides whether the dialog offers "OK" or just "Close".
    ASSERT_EQ(dialogs::apply_initial_view(app_)->size(), 0u);

    dialogs::properties_edits(app_).doc_info->title = " New plan";
    dialogs::properties_edits(app_).doc_info->subject = "Budget";
    const auto pending = dialogs::apply_initial_view(app_);
    // One change for each edited key, title before subject; untouched keys add none.
    ASSERT_EQ(pending->size(), 2u);
    const auto* typed = std::get_if<engine::SetInfo>(&pending->front().value);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->key, "Title");
    EXPECT_EQ(typed->value, " New plan");  // as typed
    frame();
    ASSERT_TRUE(node("OK"));
    EXPECT_TRUE(node("Cancel"));
    EXPECT_FALSE(node("Close"));

    click("Advanced");  // a tab change keeps what was typed
    EXPECT_EQ(app_.dialog, Dialog::properties(PropertiesTab::Advanced));
    frame();
    EXPECT_TRUE(node("Number of pages"));
    EXPECT_EQ(dialogs::properties_edits(app_).doc_info->title, " New plan");
    frame();  // the dialog takes the taller tab's height in the frame after (the program asks for it)

    // Counted right before the click, so the check below sees just what "OK" added.
    const std::size_t steps = app_.session.find(doc)->edit_state()->undo.size();
    click("OK");
    EXPECT_FALSE(app_.dialog);
    // The record is dropped on closing. Kept, it would show old text the next time the dialog
    // opens.
    EXPECT_FALSE(dialogs::properties_edits(app_).doc_info);
    const engine::OpenDocument* d = app_.session.find(doc);
    // Two keys changed, yet a single step is added, so one undo takes back the whole dialog.
    ASSERT_EQ(d->edit_state()->undo.size(), steps + 1);
    EXPECT_EQ(d->edit_state()->undo.back().label, "Change document properties");
    // Searches for the words instead of comparing the whole value, because the title was typed
    // with a leading space.
    EXPECT_NE(organize::info_string(d->edit_state()->document, "Title").value_or("").find("New plan"),
              std::string::npos);
    EXPECT_EQ(organize::info_string(d->edit_state()->document, "Subject"), "Budget");
}

TEST_F(DialogFrames, PropertiesWithoutADocumentClosesAndDropsItsRecord) {
    app_.dialog = Dialog::properties(PropertiesTab::Security);
    frame();
    // Both the dialog and its record must go: a record left behind could be taken up by the next
    // document opened.
    EXPECT_FALSE(app_.dialog);
    EXPECT_FALSE(dialogs::properties_edits(app_).doc_info);
}

TEST_F(DialogFrames, ASecurityButtonClosesTheDialogBeforeItsCommandRuns) {
    const std::string pdf = testing::PdfBuilder::minimal().build();
    ASSERT_TRUE(app_.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf)));
    app_.dialog = Dialog::properties(PropertiesTab::Security);
    EXPECT_EQ(to_string(*app_.dialog), "Properties(Security)");
    frame();
    frame();
    EXPECT_TRUE(node("No security"));
    click("Protect using password\u2026");
    EXPECT_EQ(commands_, std::vector<std::string>{"protect.password"});
    // The dialog was already gone when the dispatcher ran. In the other order, a command that
    // opens its own dialog would have it closed again straight away.
    EXPECT_EQ(dialog_at_command_, std::vector<bool>{false});
    EXPECT_FALSE(dialogs::properties_edits(app_).doc_info);
}

TEST_F(DialogFrames, PreferencesFollowTheLanguageAndCutTheAuthor) {
    app_.dialog = Dialog{Kind::Preferences};
    app_.settings.author = std::string(250, 'a');
    frame();
    frame();
    ASSERT_TRUE(node("Preferences"));
    EXPECT_TRUE(node("Interface language"));
    // Drawing the dialog cuts the 250 characters to 200 in the settings themselves, without anyone
    // typing.
    EXPECT_EQ(app_.settings.author.size(), 200u);
    app_.settings.language = Language::Japanese;
    // The language is read on every draw, so one frame after the change the title and labels are
    // translated without the dialog being reopened.
    frame();
    EXPECT_TRUE(node("\u74B0\u5883\u8A2D\u5B9A"));
    EXPECT_TRUE(node("\u8868\u793A\u8A00\u8A9E"));
    EXPECT_TRUE(node("JavaScript"));
    EXPECT_FALSE(app_.session.javascript_off);
    // The loop does not stop at a match, so it ends on the last check box drawn, the one that
    // switches JavaScript. A check box added after it would change which one is clicked.
    const Node* box = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::CheckBox) box = &n;
    ASSERT_TRUE(box);
    registry_.request_click(box->id);
    frame();
    // The setting reaches the session in the same frame as the click, before "OK" is pressed.
    EXPECT_TRUE(app_.session.javascript_off);
    click("OK");
    EXPECT_FALSE(app_.dialog);
}

TEST(DialogHost, AuthorCutCountsCodePoints) {
    EXPECT_EQ(dialogs::cut_code_points("abc", 2), "ab");
    // Each of these characters takes three bytes in UTF-8, so keeping two code points keeps six
    // bytes. A cut by bytes would leave a broken character.
    EXPECT_EQ(dialogs::cut_code_points("\u65E5\u672C\u8A9E", 2), "\u65E5\u672C");
    EXPECT_EQ(dialogs::cut_code_points("ab", 5), "ab");
}

TEST_F(DialogFrames, EscapeWithAListOpenKeepsTheDialog) {
    app_.dialog = Dialog{Kind::Preferences};
    frame();
    frame();
    // Like the check box search above, this ends on the last combo box drawn. Its centre is worked
    // out before further frames are drawn, so the node pointer is not used after that.
    const Node* combo = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::ComboBox) combo = &n;
    ASSERT_TRUE(combo && combo->rect);
    const float x = static_cast<float>((combo->rect->x0 + combo->rect->x1) / 2);
    const float y = static_cast<float>((combo->rect->y0 + combo->rect->y1) / 2);
    // Hover, press, release: ImGui needs the pointer on the box before the button goes down, so
    // the press cannot come in the first frame.
    click_frame(x, y, false);
    click_frame(x, y);
    click_frame(x, y, false);
    frame();
    ASSERT_TRUE(node("English"));
    ASSERT_TRUE(app_.dialog);
    // Escape belongs to the innermost open thing. It may close the list, but the dialog underneath
    // must survive it.
    frame("Escape");
    EXPECT_EQ(app_.dialog, Dialog{Kind::Preferences});
}

TEST_F(DialogFrames, ReplacePagesConfirmedTwiceAppliesOnce) {
    const std::string pdf = testing::PdfBuilder::minimal().build();
    ASSERT_TRUE(app_.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf)));
    dialogs::replace_source(app_) = ReplaceSource{"Other.pdf", testing::shared(pdf), 1, 1, 1, 1};
    const engine::DocId doc = app_.tabs[0].doc;
    // Carries out the same confirmation twice, as if "OK" had been reported in two frames. The
    // first pass uses up the replacement source and the second finds none, which is why a single
    // undo step remains.
    for (int i = 0; i < 2; ++i) {
        dialogs::DialogOutcome o = dialogs::fresh_outcome(Dialog{Kind::ReplacePages}, theme::Palette{});
        o.replace_pages = true;
        carry_out_early(app_, o);
    }
    EXPECT_FALSE(dialogs::replace_source(app_));
    const engine::OpenDocument* d = app_.session.find(doc);
    ASSERT_EQ(d->edit_state()->undo.size(), 1u);
}

TEST_F(DialogFrames, ConfirmedSanitizeSaysHowToFinish) {
    const std::string pdf = testing::PdfBuilder::minimal().build();
    ASSERT_TRUE(app_.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf)));
    dialogs::DialogOutcome o = dialogs::fresh_outcome(Dialog{Kind::Sanitize}, theme::Palette{});
    // Sets the confirmation by hand, without drawing the dialog, so this covers the carrying out
    // alone.
    o.confirmed_kind = Kind::Sanitize;
    carry_out_early(app_, o);
    EXPECT_EQ(app_.notice.text, "Document sanitized. Save to finish: saving rewrites the whole file.");
    EXPECT_EQ(app_.session.find(app_.tabs[0].doc)->edit_state()->undo.size(), 1u);
}

// Two pages whose catalog holds `entries`; object 20 is a script action.
std::string viewed_pdf(std::string_view entries) {
    // Object 20 is always present but takes effect only if `entries` refers to it, for example
    // with /OpenAction 20 0 R. Callers can thus choose between a script action and none.
    testing::PdfBuilder b;
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", entries));
    b.add(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
    b.add(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(20, "<< /S /JavaScript /JS (app.alert\\(1\\)) >>");
    return b.build();
}

TEST(InitialView, RecordReadsTheCatalog) {
    using organize::OpenView;
    // The views build on one another by copying, so each row of the table differs from an earlier
    // one in a single respect.
    organize::InitialView outlines;
    outlines.page_mode = organize::PageMode::UseOutlines;
    organize::InitialView full = outlines;
    full.full_screen = true;
    organize::InitialView zoomed;
    zoomed.open_view = OpenView::Zoom;
    zoomed.zoom_percent = 125;
    organize::InitialView odd = zoomed;
    odd.zoom_percent = 133.5;
    organize::InitialView fit;
    fit.open_view = OpenView::FitWidth;
    fit.zoom_percent = 50;  // meaningless for Fit Width
    const struct {
        organize::InitialView view;
        std::uint8_t navigation;
        bool full_screen;
        std::string magnification;
    } cases[] = {
        {outlines, 1, false, "Default"},
        {full, 0, true, "Default"},  // full screen writes no navigation choice
        {zoomed, 0, false, "125%"},
        {odd, 0, false, "133.5%"},
        {fit, 0, false, "Fit Width"},
    };
    for (const auto& c : cases) {
        // The id 7 is arbitrary; the record merely has to carry it along, because later
        // comparisons depend on which document a record belongs to.
        const dialogs::InitialViewEdit e = dialogs::initial_view_edit(7, c.view);
        EXPECT_EQ(e.doc, 7u);
        EXPECT_EQ(e.navigation, c.navigation);
        EXPECT_EQ(e.full_screen, c.full_screen);
        EXPECT_EQ(dialogs::magnification_text(e), c.magnification);
        // A record just read from a view must not differ from it. Otherwise opening the tab would
        // already count as a change and offer "OK".
        EXPECT_FALSE(dialogs::initial_view_differs(e, c.view)) << c.magnification;
    }
    dialogs::InitialViewEdit e = dialogs::initial_view_edit(7, fit);
    e.zoom = 200;  // not Zoom: the zoom is not compared
    EXPECT_FALSE(dialogs::initial_view_differs(e, fit));
    // Moves the choice from Fit Width to a percentage zoom. Now the 200 entered above counts, and
    // it appears in the settings built from the record.
    e.magnification = 6;
    EXPECT_TRUE(dialogs::initial_view_differs(e, fit));
    EXPECT_EQ(dialogs::initial_view_settings(e).zoom_percent, 200);

    // Spaces around the language are trimmed, and a blank entry means no language at all instead
    // of an empty one.
    EXPECT_EQ(dialogs::language_value(" de-CH "), "de-CH");
    EXPECT_EQ(dialogs::language_value("de-CH "), "de-CH");
    EXPECT_EQ(dialogs::language_value("  "), std::nullopt);
    EXPECT_EQ(dialogs::language_value(""), std::nullopt);
}

TEST_F(DialogFrames, InitialViewTabWritesOneChangeAndKeepsAScriptAction) {
    const std::string pdf = viewed_pdf("/PageMode /UseOutlines /OpenAction 20 0 R /Lang (en-GB)");
    ASSERT_TRUE(app_.open_bytes("View.pdf", std::nullopt, testing::shared(pdf)));
    const engine::DocId doc = app_.tabs[0].doc;
    app_.dialog = Dialog::properties(PropertiesTab::InitialView);
    frame();
    frame();
    ASSERT_TRUE(dialogs::properties_edits(app_).initial_view);
    EXPECT_EQ(dialogs::properties_edits(app_).initial_view->navigation, 1);
    EXPECT_EQ(dialogs::properties_edits(app_).initial_view->language, "en-GB");
    // Looks at combo box values only, so a label with the same text elsewhere in the dialog cannot
    // satisfy the check.
    const auto shows = [&](std::string_view value) {
        return std::ranges::any_of(registry_.nodes(), [&](const Node& n) {
            return n.role == Role::ComboBox && n.value == value;
        });
    };
    EXPECT_TRUE(shows("Bookmarks"));  // the closed box's short name
    EXPECT_TRUE(shows("Default"));
    EXPECT_TRUE(node("of 2"));
    EXPECT_TRUE(node("Close"));  // a script OpenAction reads as Default: nothing pending
    EXPECT_FALSE(node("OK"));

    dialogs::properties_edits(app_).initial_view->full_screen = true;
    dialogs::properties_edits(app_).initial_view->language = std::nullopt;
    frame();
    const auto pending = dialogs::apply_initial_view(app_);
    // Two fields were changed, but the tab writes them as one combined edit.
    ASSERT_EQ(pending->size(), 1u);
    EXPECT_TRUE(std::holds_alternative<engine::SetInitialView>(pending->front().value));
    click("OK");
    EXPECT_FALSE(app_.dialog);
    EXPECT_FALSE(dialogs::properties_edits(app_).initial_view);
    const engine::OpenDocument* d = app_.session.find(doc);
    const organize::InitialView now = organize::initial_view(d->edit_state()->document);
    EXPECT_TRUE(now.full_screen);
    // Full screen replaces the navigation choice, so the UseOutlines the document came with is
    // gone after applying.
    EXPECT_EQ(now.page_mode, organize::PageMode::UseNone);
    EXPECT_FALSE(now.lang);
    const auto catalog = organize::catalog(d->edit_state()->document);
    ASSERT_TRUE(catalog);
    // The tab cannot express a script action and shows it as Default. Applying other changes must
    // therefore leave the existing entry alone instead of writing that default over it.
    EXPECT_TRUE(catalog->second.get("OpenAction"));  // the script stays
}

TEST_F(DialogFrames, ARecordOfAnotherDocumentIsNotCompared) {
    const std::string pdf = viewed_pdf("");
    ASSERT_TRUE(app_.open_bytes("View.pdf", std::nullopt, testing::shared(pdf)));
    app_.dialog = Dialog::properties(PropertiesTab::InitialView);
    frame();
    ASSERT_TRUE(dialogs::properties_edits(app_).initial_view);
    // Makes the record belong to some other document. The changed toolbar flag must then produce
    // no edit, or one document's settings could be written into another.
    dialogs::properties_edits(app_).initial_view->doc += 1000;
    dialogs::properties_edits(app_).initial_view->hide_toolbars = true;
    EXPECT_EQ(dialogs::apply_initial_view(app_)->size(), 0u);
}

TEST_F(DialogFrames, DocumentDialogsCloseWhenTheirDocumentGoes) {
    // No document is open in this test, so each of these kinds has lost what it works on and must
    // close in its first frame, without a notice.
    for (const Kind kind : {Kind::PageBoxes, Kind::Print, Kind::Marks, Kind::Protect, Kind::Properties}) {
        app_.dialog = Dialog{kind};
        frame();
        EXPECT_FALSE(app_.dialog) << static_cast<int>(kind);
    }
    EXPECT_FALSE(app_.notice.text);
    EXPECT_FALSE(document_bound(Kind::About));
    EXPECT_FALSE(document_bound(Kind::Preferences));
}

TEST(Protect, StrengthAndValidation) {
    using dialogs::PasswordStrength;
    const struct {
        std::string_view password;
        PasswordStrength strength;
    } ratings[] = {
        {"abcdEFGH1234", PasswordStrength::Strong}, {"abcdEFGH123", PasswordStrength::Medium},
        {"abcdef12", PasswordStrength::Medium},     {"abcde12", PasswordStrength::Weak},
        {"\u00e9\u00e8\u00e0\u00c9\u00c8\u00c0 1234x", PasswordStrength::Strong},  // accented letters and a space
        {"a", PasswordStrength::Weak},
    };
    for (const auto& r : ratings) EXPECT_EQ(dialogs::password_strength(r.password), r.strength) << r.password;

    dialogs::ProtectState s;
    // An empty password is reported before a mismatch, so a new form asks for a password instead
    // of complaining about the confirmation.
    EXPECT_EQ(dialogs::protect_validate(s), "Type a password.");
    s.password = "a";
    EXPECT_EQ(dialogs::protect_validate(s), "The passwords don't match.");
    s.password = s.confirm = "caf\u00e9-2024";
    EXPECT_EQ(dialogs::protect_validate(s), std::nullopt);  // AES-256 takes any text
    // The older level refuses the accented letter that was accepted a moment ago, so the same text
    // has to be checked again whenever the level changes.
    s.compatibility = 2;
    EXPECT_EQ(dialogs::protect_validate(s), "This compatibility level supports only plain ASCII passwords.");
    s.password = s.confirm = "cafe-2024";
    EXPECT_EQ(dialogs::protect_validate(s), std::nullopt);
}

TEST_F(DialogFrames, ProtectShowsNothingUntilTypedAndNeverTheText) {
    const std::string pdf = testing::PdfBuilder::minimal().build();
    ASSERT_TRUE(app_.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf)));
    app_.dialog = Dialog{Kind::Protect};
    frame();
    frame();
    ASSERT_TRUE(node("Protect Using Password"));
    EXPECT_FALSE(node("Type a password."));  // untouched: no message
    ASSERT_TRUE(node("Apply"));
    EXPECT_TRUE(node("Apply")->disabled);

    // Writes to the form's state directly. Having any text now counts as touched, so both the
    // strength and the mismatch message appear.
    dialogs::protect_settings(app_).password = "x";
    frame();
    EXPECT_TRUE(node("Strength: Weak"));
    EXPECT_TRUE(node("The passwords don't match."));

    // Viewing: only the method and what to encrypt.
    click("Advanced Options \u2304");
    EXPECT_TRUE(node("Compatibility"));
    EXPECT_FALSE(node("Printing allowed"));
    // Leaving metadata unencrypted does not go with the RC4 level chosen next, so the dialog has
    // to put this flag back.
    dialogs::protect_settings(app_).encrypt_metadata = false;
    dialogs::protect_settings(app_).compatibility = 1;
    frame();
    EXPECT_TRUE(dialogs::protect_settings(app_).encrypt_metadata);  // RC4 turns it back in the same frame
    ASSERT_TRUE(node("Editing"));
    // Requested through the node because click() looks for buttons and tabs only.
    registry_.request_click(node("Editing")->id);
    frame();
    frame();
    EXPECT_FALSE(dialogs::protect_settings(app_).for_viewing);
    EXPECT_TRUE(node("Printing allowed"));

    // Starts again from default settings, so the choices made above do not affect the applied
    // protection.
    dialogs::protect_settings(app_) = {};
    dialogs::protect_settings(app_).password = dialogs::protect_settings(app_).confirm = "Sekrit-Passw0rd";
    dialogs::protect_settings(app_).advanced_open = true;
    frame();
    // Node labels and values are what the interface exposes as text, so the password must not turn
    // up in any of them. Only its first part is searched for, which would also catch a shortened
    // copy.
    for (const Node& n : registry_.nodes()) {
        EXPECT_EQ(n.value.value_or("").find("Sekrit"), std::string::npos);
        EXPECT_EQ(n.label.value_or("").find("Sekrit"), std::string::npos);
    }
    EXPECT_FALSE(node("Apply")->disabled);
    click("Apply");
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(app_.notice.text, "Password protection will be applied when you save");
    EXPECT_TRUE(dialogs::protect_settings(app_).password.empty());  // reset after applying
    const engine::OpenDocument* d = app_.session.find(app_.tabs[0].doc);
    EXPECT_EQ(d->edit_state()->undo.back().label, "Protect with password");
}

// One page with an XMP packet claiming PDF/A-3b and one attached file.
std::string hidden_pdf() {
    // The stream length is computed from this string below, so the packet can be edited without
    // touching the object. The part and conformance attributes are what the declared level,
    // PDF/A-3b, is read from.
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"3\" "
        "pdfaid:conformance=\"B\"/></rdf:RDF></x:xmpmeta>";
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /Names << /EmbeddedFiles << /Names [(a.txt) 6 0 R] >> >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(5, fmt::format("<< /Type /Metadata /Subtype /XML /Length {} >>\nstream\n{}\nendstream", xmp.size(), xmp));
    b.add(6, "<< /Type /Filespec /F (a.txt) /EF << /F 7 0 R >> >>");
    b.add(7, "<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream");
    return b.build();
}

TEST_F(DialogFrames, RemoveHiddenTicksWhatItFoundAndCountsWhatWent) {
    // Opens through the function the program uses, not by setting the dialog: it also takes stock
    // of the document, which fills the list of choices.
    tools::open_remove_hidden(app_);
    EXPECT_FALSE(app_.dialog);  // no document: nothing happens
    ASSERT_TRUE(app_.open_bytes("Hidden.pdf", std::nullopt, testing::shared(hidden_pdf())));
    tools::open_remove_hidden(app_);
    ASSERT_EQ(app_.dialog, Dialog{Kind::RemoveHidden});
    frame();
    frame();
    ASSERT_TRUE(node("Metadata") && node("File attachments") && node("Bookmarks"));
    // Categories found in the document start ticked. Those with nothing in them start unticked and
    // are disabled, so they cannot be chosen.
    EXPECT_EQ(node("Metadata")->toggled, Toggled::True);
    EXPECT_EQ(node("File attachments")->toggled, Toggled::True);
    EXPECT_EQ(node("Bookmarks")->toggled, Toggled::False);
    EXPECT_TRUE(node("Bookmarks")->disabled);
    EXPECT_TRUE(node("None found"));
    EXPECT_FALSE(node("Remove")->disabled);

    for (tools::HiddenChoice& c : tools::hidden_choices(app_)) c.selected = false;
    frame();
    // With nothing ticked there is nothing to remove, so the button is disabled although hidden
    // items exist.
    EXPECT_TRUE(node("Remove")->disabled);

    for (tools::HiddenChoice& c : tools::hidden_choices(app_)) c.selected = c.count > 0;
    frame();
    click("Remove");
    EXPECT_FALSE(app_.dialog);
    // One metadata packet and one attachment make the 2 in the notice.
    EXPECT_EQ(app_.notice.text, "Removed 2 hidden items. Save to remove them from the file.");
    const engine::OpenDocument* d = app_.session.find(app_.tabs[0].doc);
    for (const redact::HiddenItem& item : redact::hidden_inventory(d->edit_state()->document))
        EXPECT_EQ(item.count, 0u) << redact::category_label(item.category);
    app_.undo_or_redo(true);
    // The document is looked up again after the session has changed, instead of trusting the
    // earlier pointer.
    d = app_.session.find(app_.tabs[0].doc);
    EXPECT_EQ(tools::declared_conformance(app_), "PDF/A-3b");  // the metadata is back
}

TEST_F(DialogFrames, PdfAVerifiesSavesAndForgetsFindingsOnALevelChange) {
    ASSERT_TRUE(app_.open_bytes("Hidden.pdf", std::nullopt, testing::shared(hidden_pdf())));
    app_.dialog = Dialog{Kind::PdfA};
    frame();
    frame();
    EXPECT_TRUE(node("Declared conformance: PDF/A-3b"));
    EXPECT_TRUE(node("Verify to see what the document needs."));
    click("Verify");
    ASSERT_TRUE(tools::pdfa_settings(app_).findings);
    // An empty findings list would mean the document conforms, while an absent one means it has
    // not been checked. The distinction matters throughout this dialog.
    EXPECT_FALSE(tools::pdfa_settings(app_).findings->empty());  // no output intent, for one
    EXPECT_TRUE(app_.dialog);                   // Verify keeps it open
    // The closed box is found by the level it shows, and the choice is then a row of the opened
    // list. The two presses need separate frames, which press() draws.
    press(Role::ComboBox, "PDF/A-2b");
    press(Role::Row, "PDF/A-3b");
    EXPECT_EQ(tools::pdfa_settings(app_).level, preflight::PdfaLevel::A3b);
    // Findings belong to the level they were made for, so changing the level discards them and the
    // document must be verified again.
    EXPECT_FALSE(tools::pdfa_settings(app_).findings);
    click("Save as PDF/A");
    ASSERT_TRUE(app_.notice.text);
    // The notice depends on how many problems could not be fixed, so the expected text is built
    // from the findings left after the conversion. If there are none at all, 99 stands in and the
    // comparison fails.
    const std::size_t left = tools::pdfa_settings(app_).findings ? tools::pdfa_settings(app_).findings->size() : 99;
    if (left == 0)
        EXPECT_EQ(app_.notice.text, "The document now conforms to PDF/A-3b; save it to keep the changes");
    else
        EXPECT_EQ(app_.notice.text, fmt::format("Fixed what could be fixed; {} problem{} remain", left,
                                                left == 1 ? "" : "s"));
    EXPECT_EQ(app_.session.find(app_.tabs[0].doc)->edit_state()->undo.back().label, "Save as PDF/A-3b");
}

TEST_F(DialogFrames, AnUnreadableDocumentIsNeverVerifiedAsConforming) {
    // Replaces the loader with one that always reports a wrong password. The document still opens
    // for viewing but has no editable form, which is the state being tested.
    app_.session.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    ASSERT_TRUE(app_.open_bytes("Flat.pdf", std::nullopt, testing::shared(testing::PdfBuilder::minimal().build())));
    ASSERT_FALSE(app_.session.find(app_.tabs[0].doc)->editable());
    app_.dialog = Dialog{Kind::PdfA};
    frame();
    frame();
    click("Verify");
    // The findings must stay absent. An empty list here would read as "no problems" for a document
    // nobody could examine.
    EXPECT_FALSE(tools::pdfa_settings(app_).findings);
    EXPECT_EQ(app_.notice.text, "This document can't be checked: it couldn't be read for editing");
    frame();
    EXPECT_TRUE(node("Verify to see what the document needs."));

    tools::open_remove_hidden(app_);
    // Nothing could be listed, so the dialog shows no choices and its button stays disabled.
    EXPECT_TRUE(tools::hidden_choices(app_).empty());
    frame();
    EXPECT_TRUE(node("Remove")->disabled);
}

TEST_F(DialogFrames, SanitizeIsAlwaysConfirmable) {
    // The plain minimal file shows that confirming does not depend on finding something to remove
    // first.
    ASSERT_TRUE(app_.open_bytes("Plain.pdf", std::nullopt, testing::shared(testing::PdfBuilder::minimal().build())));
    app_.dialog = Dialog{Kind::Sanitize};
    frame();
    frame();
    click("Sanitize");
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(app_.notice.text, "Document sanitized. Save to finish: saving rewrites the whole file.");
}

TEST_F(DialogFrames, RedactionLookChangesHoldWhateverCloses) {
    ASSERT_TRUE(app_.open_bytes("Plain.pdf", std::nullopt, testing::shared(testing::PdfBuilder::minimal().build())));
    app_.dialog = Dialog{Kind::RedactProps};
    frame();
    frame();
    ASSERT_TRUE(node("Redaction Tool Properties"));
    EXPECT_EQ(node("No colour")->toggled, Toggled::False);
    EXPECT_EQ(node("Auto-size text to fit redaction region")->toggled, Toggled::True);
    EXPECT_TRUE(node("Repeat overlay text")->disabled);  // greyed while overlay text is off
    EXPECT_FALSE(node("No colour")->disabled);

    press(Role::CheckBox, "Auto-size text to fit redaction region");
    // Switching auto-size off has to supply a definite size, and 10 is the starting value.
    EXPECT_EQ(redact_ui::redaction_look(app_).font_size, 10);
    // Set beyond the limit by hand; the next frame brings 500 down to 144, the largest size
    // allowed.
    redact_ui::redaction_look(app_).font_size = 500;
    frame();
    EXPECT_EQ(redact_ui::redaction_look(app_).font_size, 144);
    press(Role::CheckBox, "No colour");
    EXPECT_FALSE(redact_ui::redaction_look(app_).fill);
    // Changes to the look are written as they are made, so "Cancel" merely closes the dialog and
    // does not restore the earlier values.
    click("Cancel");
    EXPECT_FALSE(app_.dialog);
    EXPECT_FALSE(redact_ui::redaction_look(app_).fill);  // kept: every frame wrote it back
    EXPECT_EQ(redact_ui::redaction_look(app_).font_size, 144);
}

TEST_F(DialogFrames, FindAndRedactMarksEveryMatchAndStaysOpen) {
    const std::string pdf = testing::PdfBuilder::text_pages({"Secret", "SECRETS", "plain"}).build();
    ASSERT_TRUE(app_.open_bytes("Words.pdf", std::nullopt, testing::shared(pdf)));
    redact_ui::redact_search_settings(app_) = {};
    // A query of spaces alone must find nothing, instead of matching the gaps between words.
    redact_ui::redact_search_settings(app_).query = "   ";
    app_.dialog = Dialog{Kind::RedactSearch};
    frame();
    frame();
    click("Mark all");
    frame();
    EXPECT_TRUE(app_.dialog);
    EXPECT_TRUE(node("No matches."));
    redact_ui::redact_search_settings(app_).query = "secret";
    frame();
    click("Mark all");
    frame();
    // The search ignores case and matches inside words: "secret" is found in "Secret" and in
    // "SECRETS" but not in "plain", which makes 2.
    EXPECT_TRUE(node("2 match(es) marked for redaction."));
    const engine::OpenDocument* d = app_.session.find(app_.tabs[0].doc);
    EXPECT_EQ(d->redaction_mark_count(), 2u);
    EXPECT_EQ(d->edit_state()->undo.back().label, "Mark for redaction");

    // Apply: the count in the question, then the notice.
    app_.dialog = Dialog{Kind::RedactApply};
    frame();
    EXPECT_TRUE(node(dialogs::apply_redactions_text(2)));
    // The first 41 characters are exactly the opening sentence with its trailing space, so this
    // checks the singular without pinning the rest of the text.
    EXPECT_EQ(dialogs::apply_redactions_text(1).substr(0, 41), "You are about to apply 1 redaction mark. ");
    click("Apply");
    EXPECT_EQ(app_.notice.text, "Applied 2 redaction marks. Save to remove the content from the file.");
    EXPECT_EQ(app_.session.find(app_.tabs[0].doc)->redaction_mark_count(), 0u);
}

TEST_F(DialogFrames, ApplyTellsOfGlyphsRemovedPartlyOutsideTheMarks) {
    const std::string pdf = testing::PdfBuilder::text_pages({"Secret"}).build();
    ASSERT_TRUE(app_.open_bytes("Word.pdf", std::nullopt, testing::shared(pdf)));
    // A mark over the left half of the "S" only.
    const engine::OpenDocument* d = app_.session.find(app_.tabs[0].doc);
    // The rectangle is given in displayed page coordinates and converted to a target on the page,
    // the way a mark drawn on screen would be.
    ASSERT_TRUE(app_.apply_edit(engine::mark_for_redaction(
        {engine::displayed_rect_target(*d, 0, render::Rect{72, 70, 80, 95})}, {})));
    app_.dialog = Dialog{Kind::RedactApply};
    frame();
    frame();  // the dialog takes clicks once it has its place
    click("Apply");
    // The glyph is removed whole although the mark covers half of it, since half a glyph cannot be
    // kept. The user is told, because content outside the mark disappears as well.
    EXPECT_EQ(app_.notice.text, "Applied 1 redaction mark. Save to remove the content from the file. "
                                "1 glyph partly outside the marks was removed.");
}

TEST_F(DialogFrames, MarkPageRangeMarksEachPageInOneStep) {
    ASSERT_TRUE(app_.open_bytes("Ten.pdf", std::nullopt, testing::shared(testing::PdfBuilder::letter_pages(10).build())));
    // Starts with the range the wrong way round, from page 2 to page 1; drawing the dialog raises
    // the end to 2.
    redact_ui::redact_pages_settings(app_) = {2, 1, false};
    app_.dialog = Dialog{Kind::RedactPages};
    frame();
    EXPECT_EQ(redact_ui::redact_pages_settings(app_).to, 2u);  // never before the first page
    EXPECT_TRUE(node("of 10"));
    redact_ui::redact_pages_settings(app_).to = 4;
    frame();
    click("OK");
    EXPECT_FALSE(app_.dialog);
    const engine::OpenDocument* d = app_.session.find(app_.tabs[0].doc);
    // Pages 2, 3 and 4 give three marks, one for each page, under a single undo step.
    EXPECT_EQ(d->redaction_mark_count(), 3u);
    EXPECT_EQ(d->edit_state()->undo.back().label, "Mark pages for redaction");
}

TEST(Optimizer, QualityNamesAndTickingOrder) {
    const struct {
        std::uint8_t quality;
        std::string_view label;
    } names[] = {{35, "Minimum"}, {70, "Medium"}, {60, "Medium"}, {95, "Maximum"}, {1, "Minimum"}, {87, "High"}, {88, "Maximum"}};
    for (const auto& n : names) EXPECT_EQ(tools::quality_label(n.quality), n.label) << int(n.quality);

    using redact::HiddenCategory;
    std::vector<HiddenCategory> discard;
    tools::toggle_category(discard, HiddenCategory::Bookmarks, true);
    tools::toggle_category(discard, HiddenCategory::FormFields, true);
    // Unticking removes just that category and leaves the others in the list.
    tools::toggle_category(discard, HiddenCategory::Bookmarks, false);
    EXPECT_EQ(discard, std::vector{HiddenCategory::FormFields});
}

TEST_F(DialogFrames, OptimizerKeepsItsValuesThroughTheAuditAndSavesACopy) {
    ASSERT_TRUE(app_.open_bytes("report.pdf", std::nullopt, testing::shared(testing::PdfBuilder::letter_pages(3).build())));
    app_.dialog = Dialog{Kind::Optimize};
    frame();
    frame();
    ASSERT_TRUE(node("PDF Optimizer"));
    EXPECT_EQ(node("Bicubic downsampling to")->toggled, Toggled::True);
    // The threshold says above which resolution an image is downsampled, and it may not be lower
    // than the target. Raising the target to 300 pulls it up; lowering the target to 100
    // afterwards leaves it at 300.
    app_.tools.optimizer.options.color.ppi = 300;
    frame();
    EXPECT_EQ(app_.tools.optimizer.options.color.above_ppi, 300);  // the threshold follows the target
    app_.tools.optimizer.options.color.ppi = 100;
    frame();
    EXPECT_EQ(app_.tools.optimizer.options.color.above_ppi, 300);

    click("Clean Up");
    ASSERT_TRUE(node("Compress document structure (object streams)"));
    EXPECT_TRUE(node("Compress document structure (object streams)")->disabled);
    click("Audit space usage\u2026");
    // The audit takes the optimizer's place as the current dialog, since only one can be set. Its
    // "OK" has to lead back there, with the tab and the values unchanged.
    ASSERT_EQ(app_.dialog, Dialog{Kind::AuditSpace});
    EXPECT_FALSE(tools::space_audit(app_).rows.empty());
    frame();
    EXPECT_TRUE(node("Space Audit"));
    EXPECT_TRUE(node("Total"));
    EXPECT_TRUE(node("100.00%"));
    // Categories that take up no space are kept in the data but left out of the table.
    for (const optimize::SpaceUsage& row : tools::space_audit(app_).rows)
        if (row.bytes == 0) {
            EXPECT_FALSE(node(optimize::display_name(row.category)));
        }
    click("OK");
    EXPECT_EQ(app_.dialog, Dialog{Kind::Optimize});
    EXPECT_EQ(app_.tools.optimizer.tab, 3);  // back on the same page, values kept
    EXPECT_EQ(app_.tools.optimizer.options.color.ppi, 100);

    // The random seed in the name lowers the chance of meeting a file left by another run. The
    // file is removed at the end of the test.
    const std::filesystem::path target = std::filesystem::temp_directory_path() /
                                         fmt::format("qw-optimized-{}.pdf", ::testing::UnitTest::GetInstance()->random_seed());
    // Scripts the answer to the save dialog that "OK" brings up.
    desktop_.pick = target.string();
    frame();
    frame();
    click("OK");
    EXPECT_FALSE(app_.dialog);
    ASSERT_TRUE(app_.notice.text);
    EXPECT_TRUE(app_.notice.text->starts_with(fmt::format("Saved {}: ", target.string()))) << *app_.notice.text;
    // Saving the optimized copy must not leave the open document marked as changed.
    EXPECT_FALSE(app_.session.find(app_.tabs[0].doc)->dirty());
    std::filesystem::remove(target);
}

}  // namespace
}  // namespace qw::ui
