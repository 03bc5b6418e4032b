// The tool vocabularies and the tool-group commands on a window-less application record with the
// real engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "sign/dialog_signature.hpp"
#include "fake_context.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "app/tool_commands.hpp"
#include "core/tool_vocabulary.hpp"
#include "comments/dialog_create_stamp.hpp"
#include "comments/stamps_ui.hpp"
#include "dialogs/dialog_marks.hpp"

namespace qw::ui {
namespace {

std::string text_pages_pdf(const std::vector<std::string>& words) { return testing::PdfBuilder::text_pages(words).build(); }

// Needs an active tab, since the optional is dereferenced unchecked; call open_text first. The
// same holds for doc, which goes through this function.
DocView& tab(App& app) { return app.tabs.at(*app.active_tab); }
const engine::OpenDocument& doc(App& app) { return *app.session.find(tab(app).doc); }

// A failed ASSERT returns from this helper alone, so the calling test carries on and its next use
// of tab or doc meets a record with no open document.
void open_text(App& app) { ASSERT_TRUE(app.open_bytes("words.pdf", testing::shared(text_pages_pdf({"Hello", "World"})))); }

// Selects the whole text of page 0 as the canvas would.
void select_page_text(App& app) {
    const std::size_t pages[] = {0};
    auto texts = app.session.page_texts(tab(app).doc, pages);
    ASSERT_TRUE(texts);
    ASSERT_GT(texts->at(0)->size(), 0u);
    // The page text is put in the tab as well as the selection, because the selection holds
    // nothing but positions and needs the text they refer to.
    tab(app).page_text[0] = texts->at(0);
    // The end position is inclusive: a text of size 5 is selected as 0 to 4. The size check above
    // keeps size() - 1 from wrapping round on an empty page.
    tab(app).text_selection = TextSelection{0, 0, texts->at(0)->size() - 1};
}

// Returns a copy, so a list taken before a command still shows the earlier state afterwards.
std::vector<render::AnnotationInfo> comments(App& app) { return doc(app).report().annotations; }

TEST(ToolVocabulary, Lookups) {
    using commands::kNoTool;
    // The comment and field lookups report a miss with kNoTool, since 0 is a real tool there
    // ("comment.note", "form.add.text"); the fill lookup uses an empty optional for the same
    // reason.
    const struct {
        std::string_view id;
        std::uint8_t comment, field;
        std::optional<std::uint8_t> fill;
    } cases[] = {
        {"comment.note", 0, kNoTool, {}},      {"comment.highlight", 2, kNoTool, {}},
        {"comment.cloud", 13, kNoTool, {}},    {"comment.eraser", 18, kNoTool, {}},
        {"comment.list", kNoTool, kNoTool, {}}, {"comment.", kNoTool, kNoTool, {}},
        {"form.add.text", kNoTool, 0, {}},     {"form.add.radio", kNoTool, 2, {}},
        {"form.add.signature", kNoTool, 8, {}}, {"form.add.", kNoTool, kNoTool, {}},
        {"sign.fill.text", kNoTool, kNoTool, 0}, {"sign.fill.initials", kNoTool, kNoTool, 7},
        {"sign.fill.Text", kNoTool, kNoTool, {}}, {"highlight", kNoTool, kNoTool, {}},
    };
    // Every id goes through all three lookups, so a row also proves that the other two families
    // reject it. A bare prefix such as "comment." is a miss, and "sign.fill.Text" shows that case
    // matters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(commands::comment_tool(c.id), c.comment);
        EXPECT_EQ(commands::form_field_kind(c.id), c.field);
        EXPECT_EQ(commands::fill_tool(c.id), c.fill);
    }
    // Index 2 is what "form.add.radio" maps to above, and this name is the one that appears in the
    // notice of the radio tool row further down.
    EXPECT_EQ(commands::form_field_name(2), "Radio button");
    EXPECT_EQ(commands::comment_group(CommentTool::Callout), 0);
    EXPECT_EQ(commands::comment_group(CommentTool::Replace), 1);
    EXPECT_EQ(commands::comment_group(CommentTool::Eraser), 2);

    const struct {
        std::string_view name;
        std::optional<std::uint8_t> kind;
    } stamps[] = {{"approved", 0},       {"Approved", 0},    {"APPROVED", 0}, {"dynapproved", 17},
                  {"initialhere", 13},   {"void", 11},       {"QWVoid", std::nullopt},
                  {"completed", 1},      {"", std::nullopt}, {"nope", std::nullopt}};
    // Stamp names match whatever their case, but as whole names: "void" gives 11 while "QWVoid"
    // finds nothing.
    for (const auto& s : stamps) EXPECT_EQ(stamps_ui::find_builtin_stamp(s.name), s.kind) << s.name;
}

// Initials are the first characters of the words, where a hyphen does not split a word, so
// "Anne-Marie Roux" gives "AR". Characters are taken whole, not by byte: the two-byte \xC3\x89
// survives intact. Without initials the name is kept and just trimmed, multi-byte spaces included.
TEST(ToolVocabulary, SignaturePadStart) {
    const struct {
        bool initials;
        std::string_view name, typed;
    } cases[] = {
        {true, "Anne-Marie Roux", "AR"},
        {true, "\xC3\x89lise Nagy", "\xC3\x89N"},
        {true, "  Ann \t Lee  ", "AL"},
        {true, "Ann\xE3\x80\x80Lee", "AL"},  // an ideographic space separates too
        {true, "\xC3\xA9", "\xC3\xA9"},
        {true, "", ""},
        {false, "  Ann Lee  ", "Ann Lee"},
        {false, "\xE2\x80\x83" "Ann\xE2\x80\x83", "Ann"},
    };
    for (const auto& c : cases) {
        const SignaturePad pad = commands::clean_text(c.initials, c.name);
        EXPECT_EQ(pad.typed, c.typed) << c.name;
        EXPECT_EQ(pad.initials, c.initials);
        EXPECT_FALSE(pad.drawn);
        EXPECT_TRUE(pad.strokes.empty());
    }
    // The drawn flag decides the outcome, not which data is present. This pad holds both text and
    // strokes: with the flag off it yields the trimmed "Ann", with the flag on the strokes, though
    // the typed text is still there.
    SignaturePad pad;
    pad.typed = "  Ann ";
    pad.strokes = {{{1, 2}, {3, 4}}};
    EXPECT_EQ(sign_ui::choice_text(pad), SignatureKind(Typed{"Ann"}));
    pad.drawn = true;
    EXPECT_EQ(sign_ui::choice_text(pad), SignatureKind(Drawn{pad.strokes}));
}

TEST(ToolVocabulary, NewFormField) {
    forms::FormField group;
    group.name = "Pick";
    group.kind = forms::FieldKind::Radio;
    // Three widgets, the middle one without an on_state, separate two ways of numbering: the first
    // free name is Choice2, whereas counting widgets would give Choice4.
    group.widgets.resize(3);
    group.widgets[0].on_state = "Choice1";
    group.widgets[2].on_state = "Choice3";
    auto radio = std::get<forms::NewField::Radio>(canvas::new_form_field(2, &group).value);
    EXPECT_EQ(radio.export_value, "Choice2");
    EXPECT_EQ(radio.group, "Pick");

    // A lone widget with no on_state takes up no name, so numbering starts at Choice1 although the
    // new button still joins the group.
    group.widgets = {forms::Widget{}};
    radio = std::get<forms::NewField::Radio>(canvas::new_form_field(2, &group).value);
    EXPECT_EQ(radio.export_value, "Choice1");
    EXPECT_EQ(radio.group, "Pick");

    // A selected field that is not a radio group is ignored: the button gets no group and starts
    // at Choice1.
    forms::FormField text;
    text.kind = forms::FieldKind::Text;
    radio = std::get<forms::NewField::Radio>(canvas::new_form_field(2, &text).value);
    EXPECT_EQ(radio.export_value, "Choice1");
    EXPECT_EQ(radio.group, std::nullopt);

    // The field kind is not the variant index, so the mapping is spelled out: kind 2, the radio
    // button used above, sits at index 3, and kind 7 at index 1. Reordering the alternatives of
    // the variant breaks this table.
    const std::size_t variants[] = {0, 2, 3, 4, 5, 6, 7, 1, 8};  // variant index for kinds 0..8
    for (std::uint8_t k = 0; k < 9; ++k) EXPECT_EQ(canvas::new_form_field(k, nullptr).value.index(), variants[k]) << int(k);
    // A kind outside 0 to 8 falls back to a single-line text field instead of failing.
    EXPECT_FALSE(std::get<forms::NewField::Text>(canvas::new_form_field(200, nullptr).value).multiline);
}

TEST(ToolVocabulary, CustomStampStart) {
    App app;
    // The limit is 4 * 1024 * 1024 = 4194304 bytes, inclusive. One byte more is refused with a
    // notice and no dialog; the exact size below is accepted.
    stamps_ui::new_custom_stamp(app, "big.png", std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(4194305)));
    EXPECT_EQ(app.notice.text, "big.png is too large for a stamp (at most 4 MB)");
    EXPECT_FALSE(app.dialog);

    // Clears the refusal so that the check for an empty notice speaks for the second call.
    app.notice = {};
    stamps_ui::new_custom_stamp(app, "logo.v2.png", std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(4194304)));
    EXPECT_FALSE(app.notice.text);
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::CreateStamp});
    // Just the last extension is dropped, so "logo.v2.png" becomes "logo.v2", while file_name
    // keeps the full name.
    EXPECT_EQ(stamps_ui::pending_stamp(app).name, "logo.v2");
    EXPECT_EQ(stamps_ui::pending_stamp(app).file_name, "logo.v2.png");
    EXPECT_EQ(stamps_ui::pending_stamp(app).category, "My stamps");
    EXPECT_EQ(stamps_ui::pending_stamp(app).contents->size(), 4194304u);

    // With a stamp already stored, its category "Office" is offered in place of the default "My
    // stamps". The call also shows that null contents are accepted and that a name without a dot
    // stays whole.
    app.settings.custom_stamps.push_back(CustomStamp{"Office", "a", "a.png", nullptr, 0});
    stamps_ui::new_custom_stamp(app, "seal", nullptr);
    EXPECT_EQ(stamps_ui::pending_stamp(app).name, "seal");
    EXPECT_EQ(stamps_ui::pending_stamp(app).category, "Office");
}

TEST(ToolVocabulary, BatesNumber) {
    // With no number token in any of the six texts, the token goes into the last one and that text
    // is selected.
    std::array<std::string, 6> texts{};
    std::uint8_t selected = 0;
    prepare_bates(texts, selected);
    EXPECT_EQ(texts[5], "<<Bates Number#6#1##>>");
    EXPECT_EQ(selected, 5);

    // A token already present, here inside the first text, leaves all six texts untouched, so
    // running the command again does not add a second one. The selection still moves to 5, not to
    // the text holding the token.
    const std::array<std::string, 6> held{"Page <<Bates Number#6#1##>>", "b", "", "", "", "f"};
    texts = held;
    selected = 2;
    prepare_bates(texts, selected);
    EXPECT_EQ(texts, held);
    EXPECT_EQ(selected, 5);
}

// Each row opens the two-page document in a fresh App, runs setup, then its command ids, then
// check. Rows therefore cannot affect one another, and setup may rely on an open tab.
TEST(ToolCommands, Table) {
    struct Case {
        std::string_view what;
        std::function<void(App&)> setup;
        std::vector<std::string_view> ids;
        std::function<void(App&)> check;
        // True for "watermark update" and "nothing to redact": the fresh document has neither a
        // watermark nor a mark, so those rows call run_tool_command directly rather than
        // app.run_command.
        bool branch_only = false;  // past the table's availability, which asks for a watermark or a mark
    };
    const auto none = [](App&) {};
    const std::vector<Case> cases = {
        {"ink then line", none, {"comment.ink", "comment.line"},
         [](App& a) {
             EXPECT_EQ(commands::quick_tool(a.mode), "line");
             // Slot 1 keeps Highlight, which neither command chose, while slot 2 ends up with the
             // later of the two tools.
             EXPECT_EQ(a.comments.comment_tool_slots[1], CommentTool::Highlight);
             EXPECT_EQ(a.comments.comment_tool_slots[2], CommentTool::Line);
         }},
        {"note keeps bookmarks", [](App& a) { a.shell.side_panel = SidePanel::Bookmarks; }, {"comment.note"},
         [](App& a) { EXPECT_EQ(a.shell.side_panel, SidePanel::Bookmarks); }},
        {"note opens comments", none, {"comment.note"}, [](App& a) { EXPECT_EQ(a.shell.side_panel, SidePanel::Comments); }},
        {"highlight without a selection", none, {"comment.highlight"},
         [](App& a) {
             // With nothing selected the command just puts the tool in hand;
             // HighlightLandsOnTheSelectedText covers the case where it adds an annotation at
             // once.
             EXPECT_EQ(commands::quick_tool(a.mode), "highlight");
             EXPECT_TRUE(comments(a).empty());
         }},
        {"radio tool", none, {"form.add.radio"},
         [](App& a) {
             EXPECT_EQ(a.notice.text, "Click on the page to add a Radio button, or drag to set its size");
             EXPECT_EQ(commands::quick_tool(a.mode), "field-radio");
             EXPECT_EQ(a.shell.tools_page, ToolsPage{"form"});
         }},
        {"digital signature", none, {"sign.digital"},
         [](App& a) {
             EXPECT_EQ(a.notice.text, "Drag to draw the area where the signature should appear.");
             EXPECT_EQ(commands::quick_tool(a.mode), "sign");
         }},
        {"certify", none, {"sign.certify"}, [](App& a) { EXPECT_EQ(commands::quick_tool(a.mode), "certify"); }},
        {"initials made first", [](App& a) { a.settings.author = "Anne-Marie Roux"; }, {"sign.fill.initials"},
         [](App& a) {
             // With no stored initials the dialog opens, filled in from the author name, and the
             // tool is armed all the same. The next row stores initials beforehand and gets the
             // tool without the dialog.
             EXPECT_EQ(a.dialog, Dialog{Dialog::Kind::Signature});
             EXPECT_EQ(sign_ui::signature_pad(a).typed, "AR");
             EXPECT_TRUE(sign_ui::signature_pad(a).initials);
             EXPECT_EQ(commands::quick_tool(a.mode), "fill-initials");
         }},
        {"stored initials", [](App& a) { a.settings.initials = Typed{"X"}; }, {"sign.fill.initials"},
         [](App& a) {
             EXPECT_FALSE(a.dialog);
             EXPECT_EQ(commands::quick_tool(a.mode), "fill-initials");
         }},
        {"signature typed", [](App& a) { a.settings.author = "  Ann Lee "; }, {"sign.fill.signature"},
         [](App& a) {
             EXPECT_EQ(a.dialog, Dialog{Dialog::Kind::Signature});
             // Unlike the initials row, the pad gets the whole author name with its outer spaces
             // trimmed.
             EXPECT_EQ(sign_ui::signature_pad(a).typed, "Ann Lee");
             EXPECT_FALSE(sign_ui::signature_pad(a).initials);
         }},
        {"check mark", none, {"sign.fill.check"},
         [](App& a) {
             EXPECT_FALSE(a.dialog);
             EXPECT_EQ(commands::quick_tool(a.mode), "fill-check");
         }},
        {"bates", none, {"edit.bates"},
         [](App& a) {
             EXPECT_EQ(a.dialog, Dialog::marks(MarksKind::HeaderFooter));
             // The texts start out without a token, so the command fills the last one as
             // prepare_bates does in the BatesNumber test.
             EXPECT_EQ(marks_ui::marks_settings(a).header_footer.texts[5], "<<Bates Number#6#1##>>");
             EXPECT_FALSE(marks_ui::marks_settings(a).replace);
         }},
        {"watermark update", none, {"edit.watermark.update"},
         [](App& a) {
             EXPECT_EQ(to_string(*a.dialog), "Marks(Watermark)");
             EXPECT_TRUE(marks_ui::marks_settings(a).replace);
         },
         true},
        {"watermark add", [](App& a) { marks_ui::marks_settings(a).replace = true; }, {"edit.watermark"},
         [](App& a) {
             EXPECT_EQ(to_string(*a.dialog), "Marks(Watermark)");
             // Setup turned replace on, as an earlier update would; the add command has to reset
             // it, or the dialog would open still set to replace.
             EXPECT_FALSE(marks_ui::marks_settings(a).replace);
         }},
        {"reading options", none, {"a11y.reading_options"},
         [](App& a) { EXPECT_EQ(to_string(*a.dialog), "Properties(Advanced)"); }},
        {"nothing to redact", none, {"redact.apply"},
         [](App& a) {
             EXPECT_EQ(a.notice.text, "There are no redaction marks to apply");
             EXPECT_FALSE(a.dialog);
         },
         true},
        {"redact without a selection", none, {"redact.mark"},
         [](App& a) {
             EXPECT_EQ(commands::quick_tool(a.mode), "redact");
             EXPECT_EQ(a.shell.tools_page, ToolsPage{"redact"});
             // Without selected text the tool and its page are set, but no mark is made;
             // RedactionMarkOverTheSelection covers the other case.
             EXPECT_EQ(doc(a).redaction_mark_count(), 0u);
         }},
        {"edit text", none, {"edit.edit_text"},
         [](App& a) {
             EXPECT_EQ(commands::quick_tool(a.mode), "edit-text");
             EXPECT_EQ(a.notice.text, "Click text or an image to edit it");
         }},
        {"stamps palette", none, {"comment.stamp"}, [](App& a) { EXPECT_EQ(a.shell.tools_page, ToolsPage{"stamp"}); }},
        {"export text", none, {"export.text"}, [](App& a) { EXPECT_EQ(to_string(*a.dialog), "Export(Text)"); }},
        {"hide comments", none, {"comment.hide_all"},
         [](App& a) { EXPECT_TRUE(doc(a).render_options().comments_hidden); }},
        {"show comments again", none, {"comment.hide_all", "comment.hide_all"},
         [](App& a) { EXPECT_FALSE(doc(a).render_options().comments_hidden); }},
        {"validate", none, {"sign.validate"}, [](App& a) { EXPECT_EQ(a.shell.side_panel, SidePanel::Signatures); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App app;
        open_text(app);
        c.setup(app);
        // The ids run in order on the same App, which is how "comment.hide_all" given twice shows
        // that the second run undoes the first.
        for (std::string_view id : c.ids)
            EXPECT_TRUE(c.branch_only ? commands::run_tool_command(app, id) : app.run_command(id)) << id;
        c.check(app);
    }
}

TEST(ToolCommands, HighlightLandsOnTheSelectedText) {
    App app;
    open_text(app);
    select_page_text(app);
    ASSERT_TRUE(app.run_command("comment.highlight"));
    // The command uses up the selection, so repeating it would not mark the same text again.
    EXPECT_FALSE(tab(app).text_selection);
    EXPECT_EQ(commands::quick_tool(app.mode), "highlight");
    const auto list = comments(app);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].subtype, "Highlight");
    ASSERT_TRUE(list[0].color);
    EXPECT_NEAR((*list[0].color)[0], 1.0, 1e-3);
    EXPECT_NEAR((*list[0].color)[1], 0.94, 1e-3);
    EXPECT_NEAR((*list[0].color)[2], 0.0, 1e-3);
    EXPECT_EQ(list[0].author, app.settings.author);
    ASSERT_EQ(list[0].quad_points.size(), 1u);
    // Upper left, upper right, lower left, lower right around the word at (72, 700).
    const auto& q = list[0].quad_points[0];
    // The quad is stored as x, y pairs: q[0], q[1] is the upper left corner, q[2], q[3] the upper
    // right and q[4], q[5] the lower left. With y growing upwards, the top q[1] must exceed the
    // bottom q[5].
    EXPECT_LT(q[0], q[2]);
    EXPECT_EQ(q[1], q[3]);
    EXPECT_GT(q[1], q[5]);
    // The bounds are loose because the exact box depends on font metrics: the left edge may be 2
    // units off, and the top and bottom are merely held to either side of the text's baseline.
    EXPECT_NEAR(q[0], 72, 2);
    EXPECT_GT(q[1], 700);
    EXPECT_LT(q[5], 702);
    // The whole highlight is one undo step, so a single undo takes it back.
    EXPECT_EQ(doc(app).edit_state()->undo.size(), 1u);

    // Saved, the file holds one highlight in the tool's colour.
    if (!testing::have_tool("qpdf")) return;
    const auto folder = testing::scratch_folder("ui-highlight");
    testing_support::FakeContext context;
    // The fake context answers the request for a destination with this path, so the save runs
    // without a window.
    context.pick = (folder / "marked.pdf").string();
    app.context = &context;
    ASSERT_TRUE(app.save_tab(*app.active_tab, true));
    // The context was declared after app and is destroyed before it, so the pointer is cleared
    // while both still exist.
    app.context = nullptr;
    const std::string json = testing::command_output(fmt::format("qpdf --json '{}'", *context.pick));
    // The folder can go now because the qpdf output is already held in a string.
    std::filesystem::remove_all(folder);
    std::size_t highlights = 0;
    for (std::size_t at = json.find("\"/Highlight\""); at != std::string::npos; at = json.find("\"/Highlight\"", at + 1))
        ++highlights;
    EXPECT_EQ(highlights, 1u);
    // This matches qpdf's indented JSON, where an array opens and its first element follows on a
    // new line. The next check looks for the green component, 0.94, anywhere in the output.
    EXPECT_NE(json.find("\"/C\": [\n"), std::string::npos);
    EXPECT_NE(json.find("0.94"), std::string::npos);
}

TEST(ToolCommands, HighlightWithoutAStyleIsYellow) {
    App app;
    // Emptying the styles forces the built-in fallback colour, whose green component is 0.82 and
    // so differs from the 0.94 of the highlight style checked above.
    app.comments.comment_styles.clear();
    open_text(app);
    select_page_text(app);
    ASSERT_TRUE(app.run_command("comment.underline"));
    const auto list = comments(app);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].subtype, "Underline");
    EXPECT_NEAR((*list[0].color)[1], 0.82, 1e-3);
}

TEST(ToolCommands, RedactionMarkOverTheSelection) {
    App app;
    open_text(app);
    select_page_text(app);
    ASSERT_TRUE(app.run_command("redact.mark"));
    EXPECT_FALSE(tab(app).text_selection);
    // One mark shows up in two places, in the document's mark count and in the annotation list as
    // "Redact".
    EXPECT_EQ(doc(app).redaction_mark_count(), 1u);
    const auto list = comments(app);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].subtype, "Redact");
    EXPECT_EQ(list[0].author, app.settings.author);
    // With a mark present the command passes through app.run_command and opens the confirmation
    // dialog, where the "nothing to redact" row got a notice and no dialog.
    ASSERT_TRUE(app.run_command("redact.apply"));
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::RedactApply});
}

}  // namespace
}  // namespace qw::ui
