/*
 * Checks the table of commands and the rules that decide, for a session and an optional document,
 * whether a command can run and what its label reads. The table tests walk COMMANDS for ids, order
 * and shortcuts. The availability tests open a document in a Session and ask command_enabled and
 * command_label before and after edits, so the answers have to follow the current history, content
 * and security. The lookup and opening helpers throw on failure, so a mistyped id ends a test
 * instead of passing for a disabled command.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "quirewell/engine/commands.hpp"
#include "marked_form.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// One filled square and nothing else to act on, so commands that need a field, a comment or a
// stamp stay off.
const std::string kPlain = one_page("0 0 1 rg 10 10 50 50 re f");

// An unknown id throws: a null result would otherwise be dereferenced, or be mistaken for an
// unavailable command.
const CommandSpec& command(std::string_view id) {
    const CommandSpec* found = find_command(id);
    if (!found) throw std::invalid_argument(std::string(id));
    return *found;
}

bool enabled(const Session& s, std::string_view id, std::optional<DocId> doc) {
    return command_enabled(command(id), s, doc);
}

std::string label(const Session& s, std::string_view id, std::optional<DocId> doc) {
    return command_label(command(id), s, doc);
}

// Throws because ASSERT can't be used in a function that returns a value. The exception fails the
// test at once, so no test runs on with an id that was never opened.
DocId open_bytes(Session& s, const std::string& pdf, Password password = {}) {
    auto id = s.open("a.pdf", std::nullopt, shared(pdf), std::move(password));
    if (!id) throw std::runtime_error(render::to_string(id.error()));
    return *id;
}

// ---- the table ----

TEST(CommandTable, HoldsDistinctIdsInItsOrder) {
    std::set<std::string_view> ids;
    for (const CommandSpec& c : COMMANDS) {
        // insert gives false for an id seen before, so a duplicate is reported by name.
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        EXPECT_FALSE(c.label.empty()) << c.id;
        EXPECT_FALSE(c.icon.empty()) << c.id;
        EXPECT_EQ(c.label.find("..."), std::string_view::npos) << c.id;
        // Ids have a group and a name, as in "file.open", so a bare group such as "page" can't be
        // one.
        EXPECT_NE(c.id.find('.'), std::string_view::npos) << c.id;
        if (c.menu) {
            static const std::set<std::string_view> menus{"File", "Edit", "View", "Pages", "Help"};
            EXPECT_TRUE(menus.contains(*c.menu)) << c.id;
        }
        // Known classes run up to 16 and leave out 12. UnknownClassIsUnavailable tries the values
        // outside that set.
        const auto cls = static_cast<unsigned>(c.availability);
        EXPECT_LE(cls, 16u) << c.id;
        EXPECT_NE(cls, 12u) << c.id;
        // False for undo and redo alone. Commands that have no shortcut carry the flag as true as
        // well.
        EXPECT_EQ(c.global_shortcut, c.id != "edit.undo" && c.id != "edit.redo") << c.id;
    }
    EXPECT_EQ(ids.size(), kCommandCount);
    // Pins the order at the start, at the end and at index 94. A command added or removed before a
    // pinned place shifts it, and the number must then change too.
    EXPECT_EQ(COMMANDS.front().id, "file.open");
    EXPECT_EQ(COMMANDS.back().id, "help.about");
    EXPECT_EQ(COMMANDS[94].id, "sign.digital");
    EXPECT_EQ(command("file.open").label, "Open\u2026");
    EXPECT_EQ(command("edit.undo").label, "Undo");
}

TEST(CommandTable, FindsCommandsByExactId) {
    // Compares addresses: the lookup returns the table's own entry, not a copy. The misses below
    // differ in case, stop at the group or are empty.
    EXPECT_EQ(find_command("page.delete"), &COMMANDS[140]);
    EXPECT_EQ(find_command("Page.delete"), nullptr);
    EXPECT_EQ(find_command("page"), nullptr);
    EXPECT_EQ(find_command(""), nullptr);
}

TEST(CommandTable, HasExactlyTheSeventeenShortcuts) {
    const std::map<std::string_view, std::string_view> expected{
        {"file.open", "Ctrl+O"},         {"file.save", "Ctrl+S"},          {"file.save_as", "Ctrl+Shift+S"},
        {"file.close", "Ctrl+W"},        {"file.close_all", "Ctrl+Shift+W"}, {"print.dialog", "Ctrl+P"},
        {"file.properties", "Ctrl+D"},   {"edit.undo", "Ctrl+Z"},          {"edit.redo", "Ctrl+Shift+Z"},
        {"edit.find", "Ctrl+F"},         {"edit.advanced_search", "Ctrl+Shift+F"}, {"view.palette", "Ctrl+K"},
        {"view.fit_visible", "Ctrl+3"},  {"view.full_screen", "Ctrl+L"},   {"view.read_mode", "Ctrl+H"},
        {"tools.js_console", "Ctrl+J"},  {"bookmark.add", "Ctrl+B"},
    };
    std::map<std::string_view, std::string> found;
    // Gathers the shortcuts from the table itself, so the count below catches one that the
    // expected list doesn't know.
    for (const CommandSpec& c : COMMANDS)
        if (c.shortcut) found[c.id] = shortcut_text(*c.shortcut, false);
    ASSERT_EQ(found.size(), 17u);
    // A missing id makes operator[] add an empty text, which then fails the comparison.
    for (const auto& [id, text] : expected) EXPECT_EQ(found[id], text) << id;
    // The text "Ctrl+H" would read the same without this flag, so the flag is checked by itself;
    // it shows in the Mac text.
    EXPECT_TRUE(command("view.read_mode").shortcut->ctrl);
}

TEST(ShortcutText, WritesBothStyles) {
    struct Case {
        Shortcut shortcut;
        std::string_view plain, mac;
    };
    // In the plain style the first and last flags both read "Ctrl", written once even when both
    // are set, as for H. The Mac style gives each flag a sign of its own, in the order Control,
    // Shift, Command, and joins them without a plus.
    const Case cases[] = {
        {{"S", true, true, false}, "Ctrl+Shift+S", "\u21E7\u2318S"},
        {{"H", true, false, true}, "Ctrl+H", "\u2303\u2318H"},
        {{"O", true, false, false}, "Ctrl+O", "\u2318O"},
        {{"X", false, true, true}, "Ctrl+Shift+X", "\u2303\u21E7X"},
        {{"3", false, false, false}, "3", "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortcut_text(c.shortcut, false), c.plain) << c.shortcut.key;
        EXPECT_EQ(shortcut_text(c.shortcut, true), c.mac) << c.shortcut.key;
    }
}

TEST(HubTool, FindsIdsExactly) {
    // The results are positions in the tool list. Case, a shorter prefix and a trailing space all
    // count as misses.
    EXPECT_EQ(hub_tool("export"), 0u);
    EXPECT_EQ(hub_tool("print_production"), 14u);
    EXPECT_EQ(hub_tool("ai"), 22u);
    for (std::string_view miss : {"Print_production", "print", "print_production ", "", "AI"})
        EXPECT_EQ(hub_tool(miss), std::nullopt) << miss;
    // A set drops repeats, so a full size means that no id occurs twice.
    std::set<std::string_view> ids(HUB_TOOL_IDS.begin(), HUB_TOOL_IDS.end());
    EXPECT_EQ(ids.size(), kHubToolCount);
}

// ---- availability ----

TEST(CommandAvailability, WithoutADocumentOnlyAlwaysRuns) {
    Session s;
    const DocId id = open_bytes(s, kPlain);
    // No document, and an id that is not open, must give the same answers: id + 1 was never handed
    // out in this session.
    for (const std::optional<DocId> doc : {std::optional<DocId>{}, std::optional<DocId>{id + 1}}) {
        for (const CommandSpec& c : COMMANDS)
            EXPECT_EQ(command_enabled(c, s, doc), c.availability == Availability::Always) << c.id;
    }
    // The document was open all along, so the refusals above came from the id that was asked
    // about.
    EXPECT_TRUE(enabled(s, "file.save", id));
    EXPECT_EQ(label(s, "edit.undo", std::nullopt), "Undo");
}

TEST(CommandAvailability, ReadOnlyDocumentAllowsOnlyAlwaysAndOpen) {
    Session s;
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    // This file has a field and comments, so commands that need them would be on if content alone
    // decided. The missing model must turn them off.
    const DocId id = open_bytes(s, marked_form());
    ASSERT_FALSE(s.find(id)->editable());
    for (const CommandSpec& c : COMMANDS) {
        const bool expected = c.availability == Availability::Always || c.availability == Availability::Open;
        EXPECT_EQ(command_enabled(c, s, id), expected) << c.id;
    }
}

TEST(CommandAvailability, UnknownClassIsUnavailable) {
    Session s;
    const DocId id = open_bytes(s, kPlain);
    // A copy, so the shared table stays as it is. The document is editable and not encrypted, so
    // the class alone decides: 12 is the gap in the range, 17 lies just above it and 255 is the
    // largest value of the type.
    CommandSpec odd = command("file.save");
    for (const std::uint8_t cls : {12, 17, 255}) {
        odd.availability = static_cast<Availability>(cls);
        EXPECT_FALSE(command_enabled(odd, s, id)) << int(cls);
    }
}

TEST(CommandAvailability, FollowsWhatTheDocumentHolds) {
    Session s;
    const DocId plain = open_bytes(s, kPlain);
    const DocId marked = open_bytes(s, marked_form());
    // Guards the table below: without a field in the fixture, the rows for forms would test
    // nothing.
    ASSERT_FALSE(s.find(marked)->fields()->empty());
    // id, on the plain page, on the page with a field, a note and a Redact comment
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"form.clear", false, true},       {"form.flatten", false, true},   {"form.export_data", false, true},
        {"redact.apply", false, true},     {"redact.clear", false, true},   {"comment.flatten", false, true},
        {"comment.summarize", false, true}, {"page.delete", true, true},    {"edit.text", true, true},
        {"comment.note", true, true},      {"protect.password", true, true}, {"protect.remove", false, false},
        {"edit.header_footer.remove", false, false}, {"edit.watermark.update", false, false},
        {"edit.background.remove", false, false},    {"file.revert", false, false},
        {"edit.undo", false, false},       {"edit.redo", false, false},
    };
    // The rows that are false for both need something neither document has: encryption, a stamp,
    // or a step in the history.
    for (const auto& [id, on_plain, on_marked] : cases) {
        EXPECT_EQ(enabled(s, id, plain), on_plain) << id;
        EXPECT_EQ(enabled(s, id, marked), on_marked) << id;
    }
}

TEST(CommandAvailability, UndoAndRedoCarryTheStepLabel) {
    Session s;
    const DocId id = open_bytes(s, kPlain);
    EXPECT_FALSE(enabled(s, "edit.undo", id));
    EXPECT_EQ(label(s, "edit.undo", id), "Undo");
    EXPECT_EQ(label(s, "edit.redo", id), "Redo");

    // One edit turns on undo and revert together, and the step's label is added to "Undo". Other
    // commands, such as page.rotate, keep the label from the table.
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    EXPECT_TRUE(enabled(s, "edit.undo", id));
    EXPECT_TRUE(enabled(s, "file.revert", id));
    EXPECT_FALSE(enabled(s, "edit.redo", id));
    EXPECT_EQ(label(s, "edit.undo", id), "Undo Rotate page");
    EXPECT_EQ(label(s, "edit.redo", id), "Redo");
    EXPECT_EQ(label(s, "page.rotate", id), "Rotate pages clockwise");
    EXPECT_EQ(label(s, "edit.undo", std::nullopt), "Undo");

    // Compares the whole result, so an error from undo fails here as well.
    ASSERT_EQ(s.undo(id), "Rotate page");
    EXPECT_FALSE(enabled(s, "edit.undo", id));
    // With nothing left to undo there is nothing to revert either, although a redo is still
    // waiting.
    EXPECT_FALSE(enabled(s, "file.revert", id));
    EXPECT_TRUE(enabled(s, "edit.redo", id));
    EXPECT_EQ(label(s, "edit.undo", id), "Undo");
    EXPECT_EQ(label(s, "edit.redo", id), "Redo Rotate page");

    // A new step names the newest and empties the redo list.
    ASSERT_TRUE(s.apply(id, DuplicatePages{{0}}));
    // The rotation was undone, so the duplicate is the only step left to undo.
    EXPECT_EQ(label(s, "edit.undo", id), "Undo Duplicate page");
    EXPECT_EQ(label(s, "edit.redo", id), "Redo");
    EXPECT_FALSE(enabled(s, "edit.redo", id));
}

TEST(CommandAvailability, StampCommandsNeedTheirStamp) {
    Session s;
    const DocId id = open_bytes(s, kPlain);
    EXPECT_FALSE(enabled(s, "edit.header_footer.remove", id));
    edit::HeaderFooterSettings settings;
    // One filled text out of the set is enough for the page to count as stamped.
    settings.texts[1] = "Draft";
    ASSERT_TRUE(s.apply(id, SetHeaderFooter{{0}, settings, false}));
    EXPECT_TRUE(enabled(s, "edit.header_footer.remove", id));
    EXPECT_TRUE(enabled(s, "edit.header_footer.update", id));
    // Each kind of stamp is tracked by itself: a header does not turn on the commands for
    // watermarks or backgrounds.
    EXPECT_FALSE(enabled(s, "edit.watermark.remove", id));
    EXPECT_FALSE(enabled(s, "edit.background.update", id));
    // Availability follows the present content, so undoing the stamp turns its commands off again.
    ASSERT_TRUE(s.undo(id));
    EXPECT_FALSE(enabled(s, "edit.header_footer.remove", id));
}

TEST(CommandAvailability, PermissionsOfAnEncryptedFile) {
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    struct Case {
        const char* restrictions;
        const char* password;
        std::uint32_t lacking;  // bits the fixture must not grant
        std::map<std::string_view, bool> expected;
    };
    // The bits narrow from case to case: 0x528 includes 0x408, which includes 0x8. So page.delete
    // is off in the first two and on in the third, while edit.text stays off in all three. The
    // last case repeats the first one's restrictions with the owner's password, which lifts them.
    const Case cases[] = {
        {"--modify=none", "user", 0x528,
         {{"file.save", true}, {"page.delete", false}, {"edit.text", false}, {"comment.note", false},
          {"form.clear", false}, {"redact.apply", false}, {"protect.password", false}, {"protect.remove", false},
          {"page.copy", true}, {"export.text", true}}},
        {"--assemble=n --modify-other=n", "user", 0x408,
         {{"file.save", true}, {"page.delete", false}, {"edit.text", false}, {"comment.note", true},
          {"form.clear", true}, {"form.flatten", false}, {"comment.flatten", false}, {"protect.remove", false}}},
        {"--modify-other=n", "user", 0x8,
         {{"page.delete", true}, {"bookmark.add", true}, {"edit.text", false}, {"redact.apply", false}}},
        {"--modify=none", "owner", 0,
         {{"page.delete", true}, {"edit.text", true}, {"comment.note", true}, {"form.clear", true},
          {"redact.apply", true}, {"protect.password", true}, {"protect.remove", true}}},
    };
    for (const Case& c : cases) {
        const std::string locked = encrypt_with_qpdf(marked_form(), "user", "owner", fmt::format("256 {}", c.restrictions));
        ASSERT_FALSE(locked.empty()) << c.restrictions;
        Session s;
        const DocId id = open_bytes(s, locked, std::string(c.password));
        const auto security = s.find(id)->security_summary();
        ASSERT_TRUE(security) << c.restrictions;
        // Checks the fixture before the commands: if qpdf granted a bit that should be lacking,
        // the failure shows here and not as a wrong answer about a command.
        EXPECT_EQ(security->permissions & c.lacking, 0u) << c.restrictions;
        for (const auto& [command_id, expected] : c.expected)
            EXPECT_EQ(enabled(s, command_id, id), expected) << c.restrictions << " as " << c.password << ": " << command_id;
    }
}

TEST(CommandAvailability, RemovingSecurityNeedsEncryption) {
    Session s;
    const DocId id = open_bytes(s, kPlain);
    // No encryption means no summary, and then the commands that set up protection are on while
    // the one that removes it is off.
    EXPECT_FALSE(s.find(id)->security_summary());
    EXPECT_FALSE(enabled(s, "protect.remove", id));
    EXPECT_TRUE(enabled(s, "protect.password", id));
    EXPECT_TRUE(enabled(s, "protect.properties", id));

    // Protection set up by an edit counts before it is saved, and restricts nothing for its author.
    ProtectRequest request;
    request.open_password = "open";
    request.permissions_password = "owner";
    ASSERT_TRUE(s.apply(id, ProtectWithPassword{request}));
    EXPECT_TRUE(enabled(s, "protect.remove", id));
    EXPECT_TRUE(enabled(s, "page.delete", id));
    EXPECT_TRUE(enabled(s, "edit.text", id));
    // Succeeds because the edit above added protection. The command goes off again without a save
    // or a reopen in between.
    ASSERT_TRUE(s.apply(id, RemoveSecurity{}));
    EXPECT_FALSE(enabled(s, "protect.remove", id));
}

}  // namespace
}  // namespace qw::engine
