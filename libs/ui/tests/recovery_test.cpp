/*
 * Exercises the recovery store from the bottom up: where its folder lies, the JSON record beside
 * each saved PDF copy, the scan that lists complete pairs and clears leftovers, and the
 * bookkeeping that autosaves changed documents and reopens them. An entry is two files named by
 * one key, and that key ties a tab, its copy and its record together. Several tests write with one
 * App and load the same folder into a second, which stands for the next start. Keys carry a
 * process id, so the scan can tell a running instance's half-written entry from an abandoned one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/engine/document_access.hpp"
#include "core/app.hpp"
#include "core/recovery.hpp"

namespace qw::ui::recovery {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// A scratch folder, removed afterwards.
struct Scratch {
    fs::path path = testing::scratch_folder("qw-recovery");
    ~Scratch() {
        // Owner rights are added first so that a folder whose permissions were taken away can
        // still be emptied. Errors go into a code nobody reads, as a destructor must not throw.
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Sets or unsets environment variables for one test.
class Environment {
public:
    void set(const char* name, const char* value) {
        // Only the first call for a name remembers the value, since a second would store what the
        // test itself set. The value is copied because setenv may invalidate the pointer from
        // getenv; nullopt records that the variable was unset.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // Null removes the variable, while an empty string leaves it set to nothing; the folder
        // cases need both.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Set-id and sticky bits are kept, so a stray one fails the comparison too. A missing file gives
// 0, which matches none of the expected modes.
unsigned mode_of(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// saved_at is text and goes in without quotes, so a caller can write a number the reader must
// refuse, such as -4. extra has to bring its own leading comma.
std::string meta(const std::string& key, const std::string& saved_at, const std::string& extra = "") {
    return fmt::format(R"({{"key": "{}", "name": "{}.pdf", "saved_at": {}, "encrypted": false{}}})", key, key, saved_at,
                       extra);
}

// A process id that has ended.
pid_t ended_process() {
    // The child leaves through _exit, which skips the exit handlers and buffered output copied
    // from the parent. Waiting for it matters: until it is reaped it remains a zombie, and its id
    // still counts as existing.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(RecoveryFolder, FromTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    // A non-empty XDG_DATA_HOME wins and is used as it stands, even when relative. An empty one
    // counts as unset and falls back to HOME, whose trailing slash is not doubled. With neither
    // there is no folder.
    const Case cases[] = {
        {"", "/h", "/h/.local/share/quirewell/recovery"},
        {nullptr, "/h/", "/h/.local/share/quirewell/recovery"},
        {"/data", "/h", "/data/quirewell/recovery"},
        {"relative", "/h", "relative/quirewell/recovery"},
        {nullptr, nullptr, std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        Environment env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(folder(), c.folder) << (c.xdg ? c.xdg : "unset") << " / " << (c.home ? c.home : "unset");
    }
}

TEST(RecoveryMeta, WrittenAsSevenLinesWithoutAFinalLineFeed) {
    EXPECT_EQ(format_meta({"1-2-3", "Report.pdf", std::nullopt, 5, false}),
              "{\n"
              "  \"key\": \"1-2-3\",\n"
              "  \"name\": \"Report.pdf\",\n"
              "  \"path\": null,\n"
              "  \"saved_at\": 5,\n"
              "  \"encrypted\": false\n"
              "}");
    // The name mixes characters that need escaping with others that do not. saved_at is 2^64 - 1,
    // the largest 64-bit value; a reader going through double would round it to 2^64 and fail the
    // round trip.
    const RecoveryMeta odd{"k", "a \"quoted\" \\ name\t\x01 — 日本", "/tmp/x\ny.pdf", 18446744073709551615u, true};
    const std::string text = format_meta(odd);
    EXPECT_NE(text.find(R"("a \"quoted\" \\ name\t\u0001 — 日本")"), std::string::npos) << text;
    EXPECT_EQ(parse_meta(text), odd);
    // A path JSON cannot hold is left out rather than making the whole record unreadable.
    const auto kept = parse_meta(format_meta({"k", "n", "/tmp/\xff.pdf", 1, false}));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path, std::nullopt);
}

TEST(RecoveryMeta, ReaderAcceptsAndRefuses) {
    struct Case {
        std::string text;
        bool valid;
    };
    // Member order, surrounding white space and unknown members do not matter, and a missing path
    // is accepted like null. saved_at must be a whole number that fits 64 bits:
    // 18446744073709551616 is 2^64, one too many. A repeated known member is refused instead of
    // letting one value win. The key becomes part of a file name, so a slash or a NUL in it is
    // refused as well.
    const Case cases[] = {
        {R"({"encrypted":true,"saved_at":7,"path":"/a.pdf","name":"a","key":"k"})", true},
        {" \n{\"key\":\"k\",\"name\":\"a\",\"saved_at\":0,\"encrypted\":false,\"other\":[1,{}]}\t\n", true},
        {R"({"key":"k","name":"a","path":null,"saved_at":0,"encrypted":false})", true},
        {R"({"key":"k","name":"a","saved_at":18446744073709551616,"encrypted":false})", false},
        {R"({"key":"k","name":"a","saved_at":-1,"encrypted":false})", false},
        {R"({"key":"k","name":"a","saved_at":1.5,"encrypted":false})", false},
        {R"({"key":"k","name":"a","saved_at":"1","encrypted":false})", false},
        {R"({"key":"k","name":"a","saved_at":1,"encrypted":0})", false},
        {R"({"key":"k","name":"a","saved_at":1,"encrypted":false,"key":"k"})", false},
        {R"({"key":"k","name":"a","saved_at":1,"saved_at":2,"encrypted":false})", false},
        {R"({"key":"k","name":"a","path":5,"saved_at":1,"encrypted":false})", false},
        {R"({"key":"k","saved_at":1,"encrypted":false})", false},
        {R"({"key":"a/b","name":"a","saved_at":1,"encrypted":false})", false},
        {R"({"key":"a\u0000b","name":"a","saved_at":1,"encrypted":false})", false},
        {R"({"key":"k","name":"a","saved_at":1,"encrypted":false} x)", false},
        {"{\"key\":\"k\",\"name\":\"\xff\",\"saved_at\":1,\"encrypted\":false}", false},
        {R"([{"key":"k","name":"a","saved_at":1,"encrypted":false}])", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_meta(c.text).has_value(), c.valid) << c.text;
    // Only the record's own members count as repeated.
    EXPECT_TRUE(parse_meta(R"({"key":"k","name":"a","saved_at":1,"encrypted":false,"x":{"key":1},"y":{"key":2}})"));
}

TEST(RecoveryScan, ListsCompleteEntriesNewestFirstAndDeletesTheRest) {
    Scratch dir;
    // The times are out of step with the names, so the expected b, c, a (300, 200, 100) can come
    // neither from the alphabet nor from the order of writing.
    for (const auto& [key, saved_at] : {std::pair{"a", "100"}, {"b", "300"}, {"c", "200"}}) {
        write_file(dir.file(std::string(key) + ".pdf"), "%PDF-");
        write_file(dir.file(std::string(key) + ".json"), meta(key, saved_at, R"(, "more": true)"));
    }
    write_file(dir.file("lonely.pdf"), "%PDF-");                        // interrupted write
    write_file(dir.file("stale.json"), meta("stale", "1"));              // copy gone
    write_file(dir.file("negative.pdf"), "%PDF-");
    write_file(dir.file("negative.json"), meta("negative", "-4"));       // invalid
    write_file(dir.file("x.json"), meta("y", "50"));                     // names a missing copy
    write_file(dir.file("x.pdf"), "%PDF-");
    // A bare extension, an extension in capitals, a different extension and, below, a folder with
    // a fitting name are no entry files to the scan, so they are not cleaned up as leftovers.
    write_file(dir.file(".json"), "junk");
    write_file(dir.file("CAPS.JSON"), "junk");
    write_file(dir.file(".hidden.tmp"), "junk");
    fs::create_directory(dir.path / "folder.json");

    std::vector<std::string> keys;
    for (const RecoveryMeta& m : scan(dir.path.string())) keys.push_back(m.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "c", "a"}));
    for (const char* gone : {"lonely.pdf", "stale.json", "negative.json", "x.json"}) EXPECT_FALSE(fs::exists(dir.path / gone)) << gone;
    for (const char* kept : {".json", "CAPS.JSON", ".hidden.tmp", "folder.json"})
        EXPECT_TRUE(fs::exists(dir.path / kept)) << kept;
    EXPECT_TRUE(scan((dir.path / "missing").string()).empty());
}

TEST(RecoveryScan, LeavesAnotherRunningInstanceAlone) {
    Scratch dir;
    // The middle part of a key is the process id. The parent process, which is running and is not
    // this one, plays another instance; the forked child has ended and plays one that crashed.
    const std::string live = fmt::format("10-{}-1", ::getppid()), ended = fmt::format("10-{}-1", ended_process());
    // This process's own id gives no protection: its unfinished copy is deleted like that of an
    // ended process.
    const std::string ours = fmt::format("10-{}-2", ::getpid());
    for (const std::string& key : {live, ended, ours}) write_file(dir.file(key + ".pdf"), "%PDF-");
    const std::string live_meta = fmt::format("10-{}-3", ::getppid());
    write_file(dir.file(live_meta + ".json"), meta(live_meta, "9"));

    EXPECT_TRUE(scan(dir.path.string()).empty());
    EXPECT_TRUE(fs::exists(dir.file(live + ".pdf")));
    EXPECT_TRUE(fs::exists(dir.file(live_meta + ".json")));
    EXPECT_FALSE(fs::exists(dir.file(ended + ".pdf")));
    EXPECT_FALSE(fs::exists(dir.file(ours + ".pdf")));

    // A complete entry is offered even while its pid belongs to a running process.
    write_file(dir.file(live + ".json"), meta(live, "8"));
    const std::vector<RecoveryMeta> listed = scan(dir.path.string());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].key, live);
    EXPECT_TRUE(fs::exists(dir.file(live_meta + ".json")));

    EXPECT_EQ(key_process(live), ::getppid());
    // An id is read only from exactly three numeric parts. These have too few or too many parts, a
    // letter, an empty part or a number too large, and each gives no id rather than a partial or
    // wrapped one.
    for (const char* other : {"1-2", "a-2-3", "1--3", "1-2-3-4", "-2-3", "1-99999999999999999999999-3"})
        EXPECT_FALSE(key_process(other)) << other;
}

TEST(RecoveryEntry, WritesPrivateFilesAndRemovesThemQuietly) {
    Scratch dir;
    const std::string folder = (dir.path / "data/quirewell/recovery").string();
    const RecoveryMeta record{"k-9", "a.pdf", "/x/a.pdf", 5, false};
    // Four bytes are no complete PDF; write_entry, read_copy and scan all take them as they are.
    const std::vector<std::uint8_t> copy{'%', 'P', 'D', 'F'};
    ASSERT_TRUE(write_entry(folder, record, copy));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder + "/k-9.pdf"), 0600u);
    EXPECT_EQ(mode_of(folder + "/k-9.json"), 0600u);
    EXPECT_EQ(read_file(folder + "/k-9.json"), format_meta(record));
    EXPECT_EQ(read_copy(folder, "k-9"), copy);
    EXPECT_EQ(scan(folder), std::vector<RecoveryMeta>{record});
    remove_entry(folder, "k-9");
    // The second removal finds no files and must pass without complaint.
    remove_entry(folder, "k-9");
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(read_copy(folder, "k-9"));
    EXPECT_FALSE(write_entry(folder, {"a/b", "a", {}, 1, false}, copy));
}

// ---- the application's bookkeeping ----

constexpr std::int64_t kClock = 1'700'000'000;

struct RecoveryApp : ::testing::Test {
    // folder is initialised from dir.path, so dir has to be declared before it. The recovery
    // folder itself is not created here, which lets tests see whether a write made it.
    Scratch dir;
    App app;
    std::string folder = (dir.path / "recovery").string();

    RecoveryApp() {
        app.recovery.recovery_folder = folder;
        app.session.hooks.clock = [] { return kClock; };
    }
    // session.open alone makes no tab, so one is added here and made active, which the attach
    // functions rely on to find their document.
    engine::DocId open(const std::string& bytes, std::optional<std::string> path = "/docs/Report.pdf",
                       engine::Password password = {}) {
        auto id = app.session.open("Report.pdf", std::move(path), testing::shared(bytes), std::move(password));
        EXPECT_TRUE(id);
        app.tabs.emplace_back(id.value_or(0), app.session.find(id.value_or(0))->pages());
        app.active_tab = app.tabs.size() - 1;
        return id.value_or(0);
    }
    void change(engine::DocId id) { ASSERT_TRUE(app.session.apply(id, engine::RotatePages{{0}, 90})); }
    // Clock, process id and document id, the form a new autosave key takes: process 42 and
    // document 3 would give 1700000000-42-3.
    std::string key(engine::DocId id) const { return fmt::format("{}-{}-{}", kClock, ::getpid(), id); }
    std::string copy_of(engine::DocId id) const { return folder + "/" + key(id) + ".pdf"; }
};

TEST_F(RecoveryApp, AutosavesAChangedDocumentOnceAMinute) {
    const engine::DocId id = open(testing::PdfBuilder::minimal().build());
    open(testing::PdfBuilder::minimal().build(), "/docs/clean.pdf");
    change(id);
    // Just short of the minute nothing is written, and not even the folder is made.
    autosave_step(app, 59.9);
    EXPECT_FALSE(fs::exists(folder));
    autosave_step(app, 60);
    ASSERT_TRUE(fs::exists(copy_of(id)));
    // One copy and one record: the second document, which was not changed, has written nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(copy_of(id)), 0600u);
    EXPECT_EQ(parse_meta(read_file(folder + "/" + key(id) + ".json")),
              (RecoveryMeta{key(id), "Report.pdf", "/docs/Report.pdf", kClock, false}));
    if (testing::have_tool("qpdf")) {
        EXPECT_EQ(testing::run_status("qpdf --check '" + copy_of(id) + "'"), 0);
    }

    // Unchanged: not written again, even a minute later.
    fs::remove(copy_of(id));
    autosave_step(app, 130);
    EXPECT_FALSE(fs::exists(copy_of(id)));
    change(id);
    // The pass at 130 restarted the minute although it wrote nothing, so 150 is too early and the
    // change waits until 190, which is 130 + 60.
    autosave_step(app, 150);  // within the minute
    EXPECT_FALSE(fs::exists(copy_of(id)));
    autosave_step(app, 190);
    EXPECT_TRUE(fs::exists(copy_of(id)));
}

TEST_F(RecoveryApp, AFailedWriteIsTriedAgainWithoutAChange) {
    const engine::DocId id = open(testing::PdfBuilder::minimal().build());
    change(id);
    // A regular file stands where a folder would be needed, so creating anything beneath it fails.
    write_file(dir.file("blocker"), "");
    app.recovery.recovery_folder = dir.file("blocker") + "/recovery";
    autosave(app);
    app.recovery.recovery_folder = folder;
    // The failed pass must not have marked the change as saved. Nothing is edited in between, so
    // the copy appears only if the document still counts as waiting.
    autosave(app);
    EXPECT_TRUE(fs::exists(copy_of(id)));
}

TEST_F(RecoveryApp, EncryptedCopyStaysEncryptedAndNoPasswordIsStored) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not available";
    write_file(dir.file("plain.pdf"), testing::PdfBuilder::minimal().build());
    // A user and an owner password with a 256-bit key. Both begin with the same word, so the one
    // search in the record below covers both.
    ASSERT_EQ(testing::run_status(fmt::format("qpdf --encrypt sesame-user sesame-owner 256 -- '{}' '{}'",
                                              dir.file("plain.pdf"), dir.file("locked.pdf"))),
              0);
    const engine::DocId id = open(read_file(dir.file("locked.pdf")), "/docs/Report.pdf", engine::Password("sesame-user"));
    change(id);
    autosave(app);
    const std::string text = read_file(folder + "/" + key(id) + ".json");
    EXPECT_NE(text.find("\"encrypted\": true"), std::string::npos) << text;
    EXPECT_EQ(text.find("sesame"), std::string::npos);
    // Failing without the password shows that the copy on disk is encrypted; passing with it shows
    // that the copy is intact.
    EXPECT_NE(testing::run_status(fmt::format("qpdf --check '{}'", copy_of(id))), 0);
    EXPECT_EQ(testing::run_status(fmt::format("qpdf --password=sesame-user --check '{}'", copy_of(id))), 0);

    // Two encrypted copies recovered at once: only the second one's prompt and entry wait, and the
    // right password gives its tab the entry's identity.
    const engine::DocId second = open(read_file(dir.file("locked.pdf")), "/docs/Second.pdf", engine::Password("sesame-user"));
    change(second);
    autosave(app);
    App next;
    load(next, folder);
    const std::vector<std::string> keys{key(id), key(second)};
    recover_all(next, keys);
    ASSERT_TRUE(next.files.password_prompt);
    ASSERT_TRUE(next.recovery.pending_attachment);
    EXPECT_EQ(next.recovery.pending_attachment->key, key(second));
    next.finish_password_open("sesame-user");
    ASSERT_EQ(next.tabs.size(), 1u);
    const engine::OpenDocument* doc = next.session.find(next.tabs[0].doc);
    // The path comes from the entry and not from the recovery copy the bytes were read from.
    EXPECT_EQ(doc->path(), "/docs/Second.pdf");
    EXPECT_TRUE(doc->dirty());
    EXPECT_EQ(next.recovery.autosave_keys.at(doc->id()), key(second));
    EXPECT_FALSE(next.recovery.pending_attachment);
}

TEST_F(RecoveryApp, RecoveredTabKeepsNamePathAndKeyAndIsChanged) {
    const engine::DocId id = open(testing::PdfBuilder::minimal().build());
    change(id);
    autosave(app);

    App next;
    // A clock 100 seconds later makes a fresh write visible in saved_at.
    next.session.hooks.clock = [] { return kClock + 100; };
    load(next, folder);
    EXPECT_EQ(next.dialog, Dialog{Dialog::Kind::Recovery});
    ASSERT_EQ(next.recovery.recovery_list.size(), 1u);
    const std::vector<std::string> keys{key(id)};
    recover_all(next, keys);
    EXPECT_TRUE(next.recovery.recovery_list.empty());
    ASSERT_EQ(next.tabs.size(), 1u);
    const engine::OpenDocument* doc = next.session.find(next.tabs[0].doc);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name(), "Report.pdf");
    EXPECT_EQ(doc->path(), "/docs/Report.pdf");
    EXPECT_TRUE(doc->dirty());
    // The tab takes over the old key, although this App's clock would form a different one.
    // Otherwise the next autosave would leave two entries for one document.
    EXPECT_EQ(next.recovery.autosave_keys.at(doc->id()), key(id));

    // The restored copy is not written again until it changes; then under the old key.
    autosave(next);
    EXPECT_EQ(parse_meta(read_file(folder + "/" + key(id) + ".json"))->saved_at, std::uint64_t(kClock));
    ASSERT_TRUE(next.session.apply(doc->id(), engine::RotatePages{{0}, 90}));
    autosave(next);
    EXPECT_EQ(parse_meta(read_file(folder + "/" + key(id) + ".json"))->saved_at, std::uint64_t(kClock + 100));
    EXPECT_EQ(scan(folder).size(), 1u);

    // Closed or saved: forgotten, files gone.
    forget(next, doc->id());
    EXPECT_TRUE(scan(folder).empty());
}

TEST_F(RecoveryApp, DeletedCopyIsReportedAndUnlisted) {
    const engine::DocId id = open(testing::PdfBuilder::minimal().build());
    change(id);
    autosave(app);
    App next;
    load(next, folder);
    // Removed after load, so the list still names a copy that is gone by the time it is read.
    fs::remove(copy_of(id));
    const std::vector<std::string> keys{key(id)};
    recover_all(next, keys);
    EXPECT_EQ(next.notice.text, "Couldn't recover Report.pdf: No such file or directory");
    EXPECT_TRUE(next.tabs.empty());
    EXPECT_TRUE(next.recovery.recovery_list.empty());
}

TEST_F(RecoveryApp, DiscardAndClearWhenClean) {
    const engine::DocId a = open(testing::PdfBuilder::minimal().build());
    const engine::DocId b = open(testing::PdfBuilder::minimal().build());
    change(a);
    change(b);
    autosave(app);
    EXPECT_EQ(scan(folder).size(), 2u);

    App next;
    load(next, folder);
    const std::vector<std::string> keys{key(a)};
    // Discarding takes the entry from the list and its files from the folder; b's entry stays in
    // both.
    discard_all(next, keys);
    EXPECT_EQ(next.recovery.recovery_list.size(), 1u);
    EXPECT_EQ(scan(folder).size(), 1u);

    clear_if_clean(app);  // b still has unsaved changes
    EXPECT_TRUE(fs::exists(copy_of(b)));
    // Clearing the flag directly takes the place of saving. Once both documents are clean,
    // clear_if_clean drops both keys, and it does not matter that a's files were already removed
    // through the other App.
    engine::DocumentAccess::dirty(*app.session.find(b)) = false;
    engine::DocumentAccess::dirty(*app.session.find(a)) = false;
    clear_if_clean(app);
    EXPECT_TRUE(app.recovery.autosave_keys.empty());
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(RecoveryApp, PendingAttachmentGoesWithItsPrompt) {
    const RecoveryMeta waiting{"1-1-1", "Locked.pdf", "/docs/Locked.pdf", 1, true};
    app.recovery.pending_attachment = waiting;
    app.files.password_prompt = PasswordPrompt{.name = "Locked.pdf"};
    // The step checks prompt and entry long before a minute is up. With the prompt still open, the
    // entry stays.
    autosave_step(app, 1);
    EXPECT_EQ(app.recovery.pending_attachment, waiting);

    // Another copy attached meanwhile leaves the waiting one alone.
    const engine::DocId other = open(testing::PdfBuilder::minimal().build());
    attach_to_active(app, {"2-2-2", "Other.pdf", std::nullopt, 1, false});
    EXPECT_EQ(app.recovery.pending_attachment, waiting);
    EXPECT_EQ(app.recovery.autosave_keys.at(other), "2-2-2");
    // The document was opened with a path but the entry has none, and the entry wins: the path is
    // cleared.
    EXPECT_EQ(app.session.find(other)->path(), std::nullopt);

    // The right password: the new tab takes the waiting entry's identity.
    const engine::DocId locked = open(testing::PdfBuilder::minimal().build(), std::nullopt);
    // The waiting entry goes to the active tab, which open() has just made this one, and the slot
    // is emptied.
    attach_pending(app);
    EXPECT_FALSE(app.recovery.pending_attachment);
    EXPECT_EQ(app.recovery.autosave_keys.at(locked), "1-1-1");
    EXPECT_EQ(app.session.find(locked)->path(), "/docs/Locked.pdf");

    // A prompt that went away any other way takes the entry with it.
    app.recovery.pending_attachment = waiting;
    app.files.password_prompt.reset();
    // No autosave is due yet, but the step notices that the prompt has gone. An entry left waiting
    // could be attached to an unrelated document later.
    autosave_step(app, 2);
    EXPECT_FALSE(app.recovery.pending_attachment);
}

TEST_F(RecoveryApp, WithoutAFolderNothingHappens) {
    app.recovery.recovery_folder.reset();
    const engine::DocId id = open(testing::PdfBuilder::minimal().build());
    change(id);
    // 600 is well past the minute, so it is the missing folder that stops the step, not the timer.
    autosave_step(app, 600);
    autosave(app);
    const std::vector<std::string> keys{"x"};
    app.recovery.recovery_list = {{"x", "x.pdf", std::nullopt, 1, false}};
    recover_all(app, keys);
    // The entry stays in the list, unlike one whose copy could not be read.
    EXPECT_EQ(app.recovery.recovery_list.size(), 1u);
    EXPECT_TRUE(app.recovery.autosave_keys.empty());
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace qw::ui::recovery
