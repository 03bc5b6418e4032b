/*
 * Pins down what the app remembers between runs and how it starts without any memory. Settings go
 * out as one JSON text and come back through Settings::restore, which is fed damaged and partial
 * texts to show what each bad value costs: a field, an entry or a whole list. Below that, the
 * Storage tests check the file that holds such texts, its permissions, its replacement on flush
 * and its reading when broken. The rest covers defaults: the author's name from the environment, a
 * new App's state and the text forms of dialogs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/app.hpp"
#include "core/settings.hpp"
#include "comments/comment_tool_style.hpp"
#include "quirewell/ui/app_creator.hpp"
#include "quirewell/ui/storage.hpp"

namespace qw::ui {
namespace {

using json = nlohmann::json;

// mkdtemp fills in the X's in place, which is why the pattern is a writable string, and returns a
// pointer into it that is copied before the pattern goes away. The caller removes the folder.
std::string temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qw-ui-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// Restores into a new App, so whatever the text doesn't set shows its default.
App restored(const std::string& text) {
    App app;
    Settings::restore(app, text);
    return app;
}

TEST(Settings, FreshRecordWritesItsKeysInOrder) {
    App app;
    app.settings.author = "ann";
    const std::string text = Settings::serialize(app);
    // Compared as exact text: keys in alphabetical order, no spaces, and null for the initials and
    // signatures that aren't set.
    EXPECT_EQ(text,
              R"({"actions":[],"author":"ann","custom_stamps":[],"digital_ids":[],"initials":null,"javascript":true,)"
              R"("language":"en","recent":[],"signature":null,"signature_text":null,"theme":"Light","trusted":[]})");
}

// The last option with a known language wins. "ja" then "en" gives English; "fr" is unknown, so a
// stored "ja" stands. Stored text counts only as an object with the exact code: "JA" or an array
// leaves English. Without storage the options decide alone.
TEST(Settings, TheStartsLanguageIsTheLastValidOptionsElseTheStoredOne) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::optional<std::string> stored;  // none: no storage
        Options options;
        bool japanese;
    } cases[] = {
        {std::nullopt, {}, false},
        {R"({"language":"ja"})", {}, true},
        {R"({"language":"en"})", {}, false},
        {R"({"language":"JA","theme":"Dark"})", {}, false},
        {"not json", {}, false},
        {R"(["language","ja"])", {}, false},
        {R"({"language":"en"})", {{"language", "ja"}}, true},
        {R"({"language":"ja"})", {{"language", "ja"}, {"language", "en"}}, false},
        {R"({"language":"ja"})", {{"language", "fr"}}, true},
        {std::nullopt, {{"language", "en"}, {"language", "ja"}, {"page", "2"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("no storage") + " " + std::to_string(c.options.size()));
        Storage storage = Storage::in_memory();
        if (c.stored) storage.set_string(kSettingsKey, *c.stored);
        StartupArgs args;
        args.options = c.options;
        // A null storage stands for a start with no storage at all, which differs from a storage
        // that holds unreadable text.
        EXPECT_EQ(starts_in_japanese(args, c.stored ? &storage : nullptr), c.japanese);
        // As the restored settings say, before the options.
        if (c.stored && c.options.empty()) {
            // Both ways of reading the stored language must agree, or the app would start in one
            // language and switch on restore. Rows with options are left out because restore
            // doesn't see them.
            EXPECT_EQ(restored(*c.stored).settings.language == Language::Japanese, c.japanese);
        }
    }
}

// Each row restores one text and checks what survived. The name appears in the trace of a failing
// row.
TEST(Settings, RestoreTable) {
    const std::string folder = temp_folder();
    const std::string kept = folder + "/kept.pdf";
    // Recent files that are missing on disk are dropped, so the entry meant to survive needs a
    // real file. The temporary stream closes it at the end of this statement.
    std::ofstream(kept) << "x";
    const std::string long_author(250, 'a');
    struct Case {
        std::string name, text;
        std::function<void(const App&)> check;
    } cases[] = {
        {"not json", "{", [](const App& a) { EXPECT_EQ(a.settings.theme, Theme::Light); }},
        {"array empties only stamps and actions", "[1]",
         [](const App& a) {
             EXPECT_TRUE(a.settings.custom_stamps.empty());
             EXPECT_TRUE(a.settings.saved_actions.empty());
             EXPECT_EQ(a.settings.theme, Theme::Light);
         }},
        {"theme", R"({"theme":"Dark","language":"ja"})",
         [](const App& a) {
             EXPECT_EQ(a.settings.theme, Theme::Dark);
             EXPECT_EQ(a.settings.language, Language::Japanese);
         }},
        {"lower-case theme ignored", R"({"theme":"dark","language":"fr"})",
         [](const App& a) {
             // Names are matched by exact case, so "dark" is no theme and "fr" no language; both
             // fields keep their defaults.
             EXPECT_EQ(a.settings.theme, Theme::Light);
             EXPECT_EQ(a.settings.language, Language::English);
         }},
        {"recent without size drops the list",
         R"({"recent":[{"name":"k","path":")" + kept + R"(","pages":1,"size":2},{"name":"n","path":")" + kept +
             R"(","pages":1}]})",
         [](const App& a) { EXPECT_TRUE(a.settings.recent.empty()); }},
        {"recent with a duplicated key drops the list",
         R"({"recent":[{"name":"k","name":"k","path":")" + kept + R"(","pages":1,"size":2}]})",
         [](const App& a) { EXPECT_TRUE(a.settings.recent.empty()); }},
        {"recent drops missing files",
         R"({"recent":[{"name":"gone","path":"/nonexistent/x.pdf","pages":3,"size":4},{"name":"k","path":")" + kept +
             R"(","pages":12,"size":48213,"extra":1}]})",
         [&](const App& a) {
             // A missing file costs only its own entry, unlike a malformed entry, which costs the
             // list. The unknown key "extra" is passed over, and the size comes from the record:
             // 48213, though the file on disk holds one byte.
             ASSERT_EQ(a.settings.recent.size(), 1u);
             EXPECT_EQ(a.settings.recent[0], (RecentFile{"k", kept, 12, 48213}));
         }},
        {"author cut to 200", R"({"author":"  )" + long_author + R"(  "})",
         [](const App& a) { EXPECT_EQ(a.settings.author, std::string(200, 'a')); }},
        {"blank author kept", R"({"author":"   "})", [](const App& a) { EXPECT_FALSE(a.settings.author.empty()); }},
        {"1e39 drops the signature", R"({"signature":[[[1,2],[1e39,3]]]})",
         [](const App& a) { EXPECT_FALSE(a.settings.signature); }},
        {"empty signature is drawn", R"({"signature":[]})",
         [](const App& a) { EXPECT_EQ(a.settings.signature, SignatureKind(Drawn{})); }},
        {"typed wins", R"({"signature":[[[1,2]]],"signature_text":" Ann "})",
         [](const App& a) { EXPECT_EQ(a.settings.signature, SignatureKind(Typed{" Ann "})); }},
        {"bad Base64 skips one stamp",
         R"({"custom_stamps":[{"category":"c","name":"a","file":"f","data":"QUJD","page":2},)"
         R"({"category":"c","name":"b","file":"f","data":"QUJ"},{"category":"c","name":"c","file":"f","data":""}]})",
         [](const App& a) {
             // Of three stamps two remain. "QUJ" lacks its padding and is skipped, while empty
             // data is valid and gives an empty stamp. A stamp without a page gets page 0.
             ASSERT_EQ(a.settings.custom_stamps.size(), 2u);
             EXPECT_EQ(a.settings.custom_stamps[0].name, "a");
             EXPECT_EQ(a.settings.custom_stamps[0].page, 2u);
             EXPECT_EQ(std::vector<std::uint8_t>(a.settings.custom_stamps[0].data->begin(), a.settings.custom_stamps[0].data->end()), (std::vector<std::uint8_t>{'A', 'B', 'C'}));
             EXPECT_EQ(a.settings.custom_stamps[1].name, "c");
             EXPECT_EQ(a.settings.custom_stamps[1].page, 0u);
         }},
        {"digital ids need every key",
         R"({"digital_ids":[{"name":"n","path":"p","issuer":"i","email":"e","expires":"x"},{"name":"n"}]})",
         [](const App& a) { EXPECT_TRUE(a.settings.digital_ids.empty()); }},
        {"actions", R"({"actions":[{"name":"A","description":3,"steps":[["nope",""]]},{"steps":[]},)"
                    R"({"name":"B","steps":[["add_watermark","Draft"],["flatten_fields",7],"x"]}]})",
         [](const App& a) {
             // The entry without a name is dropped. A description that isn't a string becomes
             // empty, the unknown step "nope" and the bare "x" disappear, and "flatten_fields" is
             // kept although its argument is a number.
             ASSERT_EQ(a.settings.saved_actions.size(), 2u);
             EXPECT_EQ(a.settings.saved_actions[0].name, "A");
             EXPECT_EQ(a.settings.saved_actions[0].description, "");
             EXPECT_TRUE(a.settings.saved_actions[0].steps.empty());
             ASSERT_EQ(a.settings.saved_actions[1].steps.size(), 2u);
             EXPECT_EQ(a.settings.saved_actions[1].steps[0].argument, "Draft");
             EXPECT_EQ(a.settings.saved_actions[1].steps[1].key(), "flatten_fields");
         }},
        {"javascript", R"({"javascript":false})", [](const App& a) { EXPECT_TRUE(a.session.javascript_off); }},
        {"trusted not strings keeps the list", R"({"trusted":[1]})",
         [](const App& a) { EXPECT_TRUE(a.session.trust()->empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(restored(c.text));
    }
    // An ASSERT in a row's lambda leaves that lambda only, so the later rows and this cleanup
    // still run.
    std::filesystem::remove_all(folder);
}

// An id whose path starts with "keychain:" is left out of the written text but stays in the App,
// so saving must not alter the list it reads.
TEST(Settings, KeychainIdsStayInMemoryOnly) {
    App app;
    app.settings.digital_ids = {{"a", "/ids/a.p12", "i", "e", "x"}, {"k", "keychain:abc", "i", "e", "x"}};
    const json written = json::parse(Settings::serialize(app));
    // The size is asserted before the element is read, because indexing past the end of a const
    // json array is undefined.
    ASSERT_EQ(written["digital_ids"].size(), 1u);
    EXPECT_EQ(written["digital_ids"][0]["path"], "/ids/a.p12");
    EXPECT_EQ(app.settings.digital_ids.size(), 2u);
}

TEST(Settings, DrawnInitialsAndTypedSignatureRoundTrip) {
    App app;
    // 0.1f and 1e-7f have no exact short decimal form, so they show that floats survive being
    // written and read. The second stroke is empty and must not vanish.
    app.settings.initials = Drawn{{{{1.5f, 2.25f}, {0.1f, 1e-7f}}, {}}};
    app.settings.signature = Typed{"Ann Example"};
    app.settings.theme = Theme::Dark;
    app.settings.saved_actions = {{"Mark", "d", {*engine::ActionStep::from_key("add_watermark", "Draft")}, false}};
    const std::string text = Settings::serialize(app);
    App back;
    Settings::restore(back, text);
    EXPECT_EQ(back.settings.initials, app.settings.initials);
    EXPECT_EQ(back.settings.signature, app.settings.signature);
    EXPECT_EQ(back.settings.theme, Theme::Dark);
    EXPECT_EQ(back.settings.saved_actions, app.settings.saved_actions);
    // Writing the restored App again must give the same text, which also covers the fields not
    // compared above.
    EXPECT_EQ(Settings::serialize(back), text);
}

// USER is tried first, then USERNAME, then LOGNAME, and "Guest" comes last. A value that is blank
// or not UTF-8 is passed over. An accepted one is used untrimmed: " ann " keeps its spaces.
TEST(DefaultAuthor, FromTheEnvironment) {
    struct Case {
        const char *user, *username, *logname, *expected;
    } cases[] = {{nullptr, nullptr, nullptr, "Guest"},
                 {" ", "bob", nullptr, "bob"},
                 {"", " ", "\t", "Guest"},
                 {" ann ", "bob", nullptr, " ann "},
                 {"\xff", nullptr, "carl", "carl"}};
    for (const Case& c : cases) {
        // A null value removes the variable, which is a different case from setting it to an empty
        // string.
        auto set = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        set("USER", c.user);
        set("USERNAME", c.username);
        set("LOGNAME", c.logname);
        EXPECT_EQ(comments::default_author().author, c.expected);
    }
    // The defaults carry one style per comment tool, starting with the eraser's.
    EXPECT_EQ(comments::default_author().styles.size(), kCommentTools);
    EXPECT_EQ(comments::default_author().styles.front().tool, CommentTool::Eraser);
}

// Kinds with a further choice show it in brackets; the others are their bare name.
TEST(Dialog, TextForms) {
    EXPECT_EQ(to_string(Dialog::properties(PropertiesTab::Fonts)), "Properties(Fonts)");
    EXPECT_EQ(to_string(Dialog::exporting(ExportKind::AllImages)), "Export(AllImages)");
    EXPECT_EQ(to_string(Dialog{Dialog::Kind::About}), "About");
    EXPECT_EQ(to_string(Dialog::marks(MarksKind::Watermark)), "Marks(Watermark)");
    EXPECT_EQ(to_string(Dialog{Dialog::Kind::CertificateViewer}), "CertificateViewer");
}

// A new App has no active tab, no dialog and no side panel, while the tools pane is already open
// on all tools.
TEST(FreshRecord, ShowsTheStartScreen) {
    App app;
    EXPECT_FALSE(app.active_tab);
    EXPECT_EQ(app.shell.tool_tab, ToolTab::AllTools);
    EXPECT_TRUE(app.shell.tools_pane_open);
    EXPECT_FALSE(app.shell.tools_page.tool);
    EXPECT_FALSE(app.shell.side_panel);
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(app.settings.theme, Theme::Light);
    EXPECT_EQ(app.settings.language, Language::English);
    EXPECT_EQ(app.tools.ocr_options.dpi, 300u);
}

TEST(Storage, PrivateFileInAPrivateFolderWithNoTemporaryLeft) {
    const std::string base = temp_folder();
    const std::string folder = base + "/data/quirewell";
    // Neither "data" nor "quirewell" exists yet, so both levels have to be created.
    ASSERT_TRUE(prepare_private_folder(folder));
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits as well, so those must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    Storage storage = Storage::open(folder + "/storage.json");
    storage.set_string("quirewell", "{}");
    // The first flush creates the file and the second replaces one that is there.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(storage.flush());
    ASSERT_EQ(::stat((folder + "/storage.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A single entry, storage.json itself, shows that neither flush left a temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(Storage::open(folder + "/storage.json").get_string("quirewell"), "{}");

    // A wider folder is narrowed; a read-only one refuses the write with the system's words.
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(prepare_private_folder(folder));
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Root may write whatever the permission bits say, so the refusal can't be seen when running
    // as root.
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0500);
        // Nothing has changed since the last flush, yet this one must still try to write and
        // report the failure. The mode is then put back so that remove_all can empty the folder.
        EXPECT_FALSE(storage.flush());
        ::chmod(folder.c_str(), 0700);
    }
    std::filesystem::remove_all(base);
}

// A broken file and a missing one both open as an empty storage, without an error for the caller.
TEST(Storage, UnreadableFileReadsAsEmpty) {
    const std::string base = temp_folder();
    std::ofstream(base + "/s.json") << "[not an object";
    EXPECT_TRUE(Storage::open(base + "/s.json").entries().empty());
    EXPECT_TRUE(Storage::open(base + "/missing.json").entries().empty());
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace qw::ui
