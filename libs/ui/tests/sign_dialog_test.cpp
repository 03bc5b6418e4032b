// The Sign dialog: the digital-ID list and wizard, the sign-as page and signing into a chosen file.
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "quirewell/engine/digital_ids.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/test_support/signed_sweep.hpp"
#include "dialogs/dialog_protect.hpp"
#include "sign/dialog_sign.hpp"
#include "window_frames.hpp"

namespace qw::ui {
namespace {

namespace fs = std::filesystem;

// IDs are made as of this fixed moment, so the expiry texts compared below, such as 2031.12.15,
// five years on, don't depend on the day the tests run.
constexpr std::int64_t kDecember15 = 1797292800;  // 2026-12-15 00:00:00 UTC

// The mask 07777 drops the file-type bits that st_mode also holds and keeps the permission bits. A
// path that can't be examined gives 0, so a missing file fails a comparison with 0600 or 0700
// instead of passing unnoticed.
unsigned mode_of(const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A P-256 digital ID written to `path` under `password`; its certificate.
sign::Certificate write_id(const std::string& path, const std::string& name, const std::string& password) {
    sign::NewIdRequest r;
    r.name = name;
    r.key = sign::KeyKind::P256;
    r.now = kDecember15;
    auto made = engine::create_digital_id_file(r, password, path);
    // The error is read only when the call failed, because a successful result holds none.
    EXPECT_TRUE(made) << (made ? "" : engine::to_string(made.error()));
    // On failure the check above has already marked the test as failed; an empty certificate is
    // returned so that an empty result isn't dereferenced.
    return made ? *made : sign::Certificate{};
}

// XDG_DATA_HOME in a scratch folder for the test's length.
class DataHome {
public:
    // The folder is made first, then the caller's value is saved, and only then is the variable
    // replaced. Declare a DataHome before the App that should see it: locals are destroyed in
    // reverse, so the variable also outlives that App.
    DataHome() : dir_(testing::scratch_folder("qw-sign-home")) {
        // Copied into a string at once, since the pointer from getenv may stop being valid when
        // setenv changes the variable.
        if (const char* v = std::getenv("XDG_DATA_HOME")) old_ = v;
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    // Puts the environment back as it was: a variable that was unset is unset again, not left as
    // an empty text, so that later tests in the same process see no difference.
    ~DataHome() {
        if (old_)
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir_);
    }
    // The folder in which the wizard test below expects its ID files, two levels under the scratch
    // folder.
    fs::path ids() const { return dir_ / "quirewell" / "Digital IDs"; }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
    // Empty when the variable was not set, which differs from set to an empty text.
    std::optional<std::string> old_;
};

TEST(SignTexts, FileNamesHeadingsAndPreview) {
    // The slash and the question mark are each replaced by an underscore, so a name can't add a
    // folder level to a path.
    EXPECT_EQ(sign_ui::file_name_part("A/B?"), "A_B_");
    // Letters outside ASCII, digits, spaces and hyphens stay; the dot is replaced, so the only
    // extension is the one added later.
    EXPECT_EQ(sign_ui::file_name_part("Zoë 2-x.y"), "Zoë 2-x_y");
    // The byte 0xFF can't occur in valid UTF-8; it becomes one underscore instead of reaching the
    // file name.
    EXPECT_EQ(sign_ui::file_name_part("\xFF"), "_");
    // The expected names fit dropping a lower-case ending first and an upper-case one after it,
    // once each: Notes.PDF.pdf loses both and becomes Notes, while Notes.pdf.PDF loses only the
    // last and keeps its inner .pdf. An empty name still yields a usable file name.
    for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
             {"Report.PDF", "Report_signed.pdf"},
             {"Notes.PDF.pdf", "Notes_signed.pdf"},
             {"Notes.pdf.PDF", "Notes.pdf_signed.pdf"},
             {"", "_signed.pdf"}})
        EXPECT_EQ(sign_ui::signed_file_name(name), file) << name;
    EXPECT_EQ(sign_ui::sign_as_heading(true, "Ann"), "Certify as \"Ann\"");
    EXPECT_EQ(sign_ui::sign_as_heading(false, "Ann"), "Sign as \"Ann\"");

    struct Case {
        AppearanceSwitches a;
        std::string reason, location, details;
    };
    const AppearanceSwitches all{true, true, true, true, true, true};
    // Everything on except the labels, to show that the texts then appear without their "Reason:"
    // or "Digitally signed by" prefixes.
    AppearanceSwitches bare = all;
    bare.labels = false;
    // In the second row the reason is trimmed, and a location of two spaces gives no line at all,
    // even with its switch on. The last row has both texts filled in but every switch off, and the
    // switches win: the preview is empty.
    for (const Case& c : std::vector<Case>{
             {{}, "", "", "Digitally signed by Ann\nDate: (the signing time)"},
             {all, " why ", "  ", "Digitally signed by Ann\nReason: why\nDate: (the signing time)"},
             {bare, "why", "here", "Ann\nwhy\nhere\n(the signing time)"},
             {{false, false, false, false, false, false}, "why", "here", ""}}) {
        // A fresh state for each case, so that no reason or location carries over from the row
        // before.
        SignDialogState s;
        s.appearance = c.a;
        s.reason = c.reason;
        s.location = c.location;
        EXPECT_EQ(sign_ui::preview_details(s, "Ann"), c.details);
    }
}

// Checks that asking for a free path also takes it, by creating the file, so that two requests in
// a row can't get the same name.
TEST(SignIds, FreePathsAreReservedInTurn) {
    const fs::path dir = testing::scratch_folder("qw-sign-free");
    std::vector<std::string> got;
    // Nothing is written between the two calls, yet the second must give " 2": the first call
    // itself has to leave a file behind. A failed call adds an empty text, which the comparison
    // below would show.
    for (int i = 0; i < 2; ++i) got.push_back(sign_ui::free_id_path(dir.string(), "A_B_").value_or(""));
    // The link dangles, since "elsewhere" doesn't exist. A check that followed it would find
    // number 3 free; the search has to move on to 4.
    fs::create_symlink(dir / "elsewhere", dir / "A_B_ 3.p12");  // a link counts as taken, never followed
    got.push_back(sign_ui::free_id_path(dir.string(), "A_B_").value_or(""));
    EXPECT_EQ(got, (std::vector<std::string>{(dir / "A_B_.p12").string(), (dir / "A_B_ 2.p12").string(),
                                             (dir / "A_B_ 4.p12").string()}));
    // The reserved file is private from the start, before any key is written into it.
    EXPECT_EQ(mode_of(dir / "A_B_.p12"), 0600u);
    // Creating through the link would have made this file.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    std::string why;
    // With no folder to create in there is no path to hand out, and the reason comes back through
    // the optional third argument.
    EXPECT_FALSE(sign_ui::free_id_path((dir / "missing").string(), "x", &why));
    EXPECT_FALSE(why.empty());
    fs::remove_all(dir);
}

TEST(SignIds, EntriesAreRememberedByPath) {
    const fs::path dir = testing::scratch_folder("qw-sign-entries");
    const sign::Certificate c = write_id((dir / "a.p12").string(), "Ann Lee", "secret1");
    App app;
    // The result is the entry's index in the settings list. The paths are made up: entries are
    // matched by the path text alone, and the certificate is passed in.
    EXPECT_EQ(sign_ui::remember_digital_id(app, "/ids/a.p12", c), 0u);
    EXPECT_EQ(sign_ui::remember_digital_id(app, "/ids/b.p12", c), 1u);
    // A known path must not add a second entry: the call gives the old index 0 and fills the entry
    // anew from the certificate, so "stale" has to be gone below.
    app.settings.digital_ids[0].name = "stale";
    EXPECT_EQ(sign_ui::remember_digital_id(app, "/ids/a.p12", c), 0u);
    ASSERT_EQ(app.settings.digital_ids.size(), 2u);
    // The issuer equals the name because an ID made here is issued by itself.
    EXPECT_EQ(app.settings.digital_ids[0], (DigitalIdEntry{"Ann Lee", "/ids/a.p12", "Ann Lee", "", "2031.12.15"}));
    // Without a common name the issuer shows whole.
    sign::Certificate no_cn = c;
    no_cn.issuer.attributes = {{"2.5.4.10", "Works"}, {"2.5.4.6", "DE"}};
    EXPECT_EQ(sign_ui::digital_id_entry("p", no_cn).issuer, no_cn.issuer.format());
    fs::remove_all(dir);
}

TEST(SignIds, OpeningDropsKeychainEntriesAndStartsAfresh) {
    App app;
    // The prefix "keychain:" in the path marks the entry that opening has to drop.
    app.settings.digital_ids = {{"k", "keychain:abc", "i", "", "x"}};
    sign_ui::open_sign_dialog(app, 3, InvisibleSignature{}, std::nullopt, true, 2);
    ASSERT_TRUE(sign_ui::sign_dialog(app));
    // The only entry was dropped, so nothing can be selected and the dialog has to begin on the
    // page that adds an ID.
    EXPECT_TRUE(app.settings.digital_ids.empty());
    EXPECT_EQ(sign_ui::sign_dialog(app)->sign_page, SignPage::Configure);
    EXPECT_EQ(sign_ui::sign_dialog(app)->selected, std::nullopt);
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::Sign});
    // Stands for text left over from the first opening; the second opening must not bring it back.
    sign_ui::sign_dialog(app)->password = "typed";
    // One file entry and one keychain entry: just the first may survive, and it then becomes the
    // selection on the choosing page.
    app.settings.digital_ids = {{"a", "/a.p12", "i", "", "x"}, {"k", "keychain:x", "i", "", "x"}};
    sign_ui::open_sign_dialog(app, 1, NewSignatureField{{1, 2, 3, 4}}, "Sig1", false, 2);
    // Taken after the second opening, so that it can't refer to the state that the first opening
    // made.
    const SignDialogState& s = *sign_ui::sign_dialog(app);
    EXPECT_EQ(app.settings.digital_ids.size(), 1u);
    EXPECT_EQ(s.sign_page, SignPage::ChooseId);
    EXPECT_EQ(s.selected, 0u);
    EXPECT_TRUE(s.password.empty());
    EXPECT_EQ(s.field_name, "Sig1");
    EXPECT_EQ(s.page, 1u);
    EXPECT_EQ(s.appearance, AppearanceSwitches{});
    EXPECT_EQ(s.configure_choice, 1);
}

TEST(SignIds, TheWizardChecksWritesPrivatelyAndNumbersNames) {
    // Comes before the App so that the wizard's files land in the scratch folder and not in the
    // user's own data folder.
    const DataHome home;
    App app;
    // Fixes the creation time, on which the expiry text checked further down depends.
    app.session.hooks.clock = [] { return kDecember15; };
    sign_ui::open_sign_dialog(app, 0, InvisibleSignature{}, std::nullopt, false, 2);
    // Refers to the dialog's own state, so each result that create_new_id leaves there can be read
    // through it.
    SignDialogState& s = *sign_ui::sign_dialog(app);
    s.key_choice = 3;
    struct Case {
        std::string name, password, confirm;
        std::optional<std::string> error;
    };
    // Both tell characters from bytes: the first is 9 bytes long but only 5 characters and must be
    // refused, the second has 6 characters in 12 bytes and must pass.
    const std::string five = "\u00E9\u00E9\u00E9\u00E9a", six = "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9";
    // Each refused row has a single fault, so the order of the checks isn't tested. The three
    // accepted rows give the same file name part, A_B_, which makes the wizard number the files.
    for (const Case& c : std::vector<Case>{{"   ", "secret1", "secret1", "Enter a name."},
                                           {"Ann", five, five, "The password must have at least 6 characters."},
                                           {"Ann", six, six + "x", "The passwords do not match."},
                                           {" A/B? ", six, six, std::nullopt},
                                           {" A/B? ", "secret1", "secret1", std::nullopt},
                                           {"A/B?", "secret1", "secret1", std::nullopt}}) {
        // The form is filled again for each row, since a success empties the password and would
        // otherwise spoil the next one.
        s.form.name = c.name;
        s.form.new_password = c.password;
        s.form.confirm_password = c.confirm;
        s.form.country = "us";
        // A success moves on to the choosing page, so the page is put back before the next try.
        s.sign_page = SignPage::Configure;
        EXPECT_EQ(sign_ui::create_new_id(app), !c.error) << c.name;
        // Also covers success: the message left by the refused row before has to be cleared, not
        // just left alone.
        EXPECT_EQ(s.error, c.error);
        if (c.error) {
            EXPECT_EQ(s.form.name, c.name);  // the typed texts stay
            EXPECT_EQ(s.sign_page, SignPage::Configure);
        } else {
            EXPECT_TRUE(s.form.new_password.empty());
            EXPECT_EQ(s.sign_page, SignPage::ChooseId);
            // The new ID was appended and is selected at once, so its index is the list's last.
            EXPECT_EQ(s.selected, app.settings.digital_ids.size() - 1);
        }
    }
    std::vector<std::string> paths;
    for (const DigitalIdEntry& e : app.settings.digital_ids) paths.push_back(e.path);
    const fs::path ids = home.ids();
    EXPECT_EQ(paths, (std::vector<std::string>{(ids / "A_B_.p12").string(), (ids / "A_B_ 2.p12").string(),
                                               (ids / "A_B_ 3.p12").string()}));
    // Only the file name has its characters replaced; the list and the certificate keep the name
    // as typed, less the outer spaces.
    EXPECT_EQ(app.settings.digital_ids[0].name, "A/B?");
    EXPECT_EQ(app.settings.digital_ids[0].issuer, "A/B?");
    EXPECT_EQ(app.settings.digital_ids[0].expires, "2031.12.15");
    // Both folders the wizard had to create are closed to other users, not just the inner one.
    EXPECT_EQ(mode_of(ids), 0700u);
    EXPECT_EQ(mode_of(ids.parent_path()), 0700u);
    EXPECT_EQ(mode_of(ids / "A_B_ 2.p12"), 0600u);
    // The file opens with its password and names the country.
    auto bytes = read_whole_file(paths[0]);
    ASSERT_TRUE(bytes);
    // The first accepted row used the six-character password, so this also shows that a password
    // outside ASCII opens the file again.
    auto id = sign::pkcs12::read(*bytes, six);
    ASSERT_TRUE(id);
    // The form held "us"; the certificate carries the code in capitals.
    EXPECT_NE(id->certificate.subject.format().find("C=US"), std::string::npos);
    EXPECT_EQ(id->name, "A/B?");  // trimmed, as the label
    // A one-letter country is left out of the name.
    s.form.name = "Solo";
    s.form.new_password = s.form.confirm_password = "secret1";
    s.form.country = "x";
    ASSERT_TRUE(sign_ui::create_new_id(app));
    auto solo = sign::pkcs12::read(*read_whole_file(app.settings.digital_ids.back().path), "secret1");
    ASSERT_TRUE(solo);
    // The whole subject is compared, so a stray country part would show.
    EXPECT_EQ(solo->certificate.subject.format(), "CN=Solo");
}

TEST(SignIds, AddingAFileOnceReadingItsErrors) {
    const fs::path dir = testing::scratch_folder("qw-sign-add");
    const std::string path = (dir / "ann.p12").string();
    write_id(path, "Ann", "secret1");
    App app;
    sign_ui::open_sign_dialog(app, 0, InvisibleSignature{}, std::nullopt, false, 2);
    SignDialogState& s = *sign_ui::sign_dialog(app);
    s.configure_choice = 0;
    const std::string missing = (dir / "none.p12").string();
    // The rows run in order on one dialog: a missing file, a wrong password, a success, then the
    // same file again. The success must also clear the message of the row before it.
    for (const auto& [file, password, error] : std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>{
             {missing, "x", missing + ": No such file or directory"},
             {path, "wrong1", "The password is incorrect."},
             {path, "secret1", std::nullopt},
             {path, "secret1", std::nullopt}}) {
        s.sign_page = SignPage::Configure;
        s.form.id_file = file;
        s.form.id_file_password = password;
        EXPECT_EQ(sign_ui::add_id_from_file(app), !error);
        EXPECT_EQ(s.error, error);
    }
    // The file was added twice but is listed once, because its path was already known.
    ASSERT_EQ(app.settings.digital_ids.size(), 1u);
    EXPECT_EQ(s.selected, 0u);
    EXPECT_EQ(app.settings.digital_ids[0].path, path);
    // The test set 0 above; after the adds the choice stands at 1 again.
    EXPECT_EQ(s.configure_choice, 1);
    fs::remove_all(dir);
}

class SignFrames : public headless::WindowFrames {
protected:
    // The base set-up comes first, since it prepares the app that open() and active_tab work on.
    // The unsigned bytes are kept so that a signed copy can be compared with them.
    void SetUp() override {
        WindowFrames::SetUp();
        dir_ = testing::scratch_folder("qw-sign-frames");
        id_path_ = (dir_ / "ann.p12").string();
        write_id(id_path_, "Ann Lee", "secret1");
        original_ = testing_support::pdf_of(1);
        open("doc.pdf", original_);
        app_.active_tab = 0;
    }
    void TearDown() override {
        fs::remove_all(dir_);
        WindowFrames::TearDown();
    }
    // SetUp has already written this file; it is written again because write_id is what returns
    // the certificate from which the list entry is built. Tests that need an empty ID list leave
    // this out.
    void with_id() { app_.settings.digital_ids = {sign_ui::digital_id_entry(id_path_, write_id(id_path_, "Ann Lee", "secret1"))}; }
    fs::path dir_;
    std::string id_path_, original_;
};

TEST_F(SignFrames, WithoutAnIdTheConfigurePageComesFirstWithoutBack) {
    app_.run_command("sign.certify_invisible");
    // Two frames, because ImGui fits a new window to content it measured in the frame before.
    frame();
    frame();
    EXPECT_TRUE(has_text("Configure a Digital ID for Signing"));
    EXPECT_FALSE(last_node("Back"));
    EXPECT_TRUE(last_node("Save"));
}

TEST_F(SignFrames, CertifyingInvisiblyShowsTheLevelAndNoPreview) {
    with_id();
    app_.run_command("sign.certify_invisible");
    // The only ID is already selected, so the button leads straight to the sign-as page.
    click("Continue");
    frame();
    frame();  // the window fits the new page
    EXPECT_TRUE(has_text("Certify as \"Ann Lee\""));
    EXPECT_TRUE(has_text("The signature will be invisible."));
    EXPECT_TRUE(has_text("Form fill-in and digital signatures"));
    EXPECT_TRUE(last_node("Sign"));
    EXPECT_FALSE(node("Signature preview"));
}

TEST_F(SignFrames, AVisibleRequestWithEverySwitchOffShowsAnEmptyPreview) {
    with_id();
    sign_ui::open_sign_dialog(app_, 0, NewSignatureField{{10, 10, 200, 60}}, std::nullopt, false, 2);
    // Goes directly to the sign-as page, without clicking through the choice of an ID.
    sign_ui::sign_dialog(app_)->sign_page = SignPage::SignAs;
    sign_ui::sign_dialog(app_)->appearance = {false, false, false, false, false, false};
    frame();
    frame();
    const Node* preview = node("Signature preview");
    ASSERT_TRUE(preview);
    // The node must exist and hold an empty text; a missing value would compare unequal.
    EXPECT_EQ(preview->value, "");
    ASSERT_TRUE(preview->rect);
    // The preview keeps its height of 96 with nothing to show, so the page doesn't jump as the
    // switches are turned.
    EXPECT_NEAR(preview->rect->y1 - preview->rect->y0, 96, 0.5);
    EXPECT_TRUE(node("Distinguished name"));
}

TEST_F(SignFrames, WrongPasswordThenEnterSignsAndAdoptsTheCopy) {
    with_id();
    // Leaves an unsaved change and an undo step, without which the later checks that both are gone
    // would prove nothing.
    ASSERT_TRUE(app_.apply_edit(engine::EditOp{engine::RotatePages{{0}, 90}}));
    sign_ui::open_sign_dialog(app_, 0, NewSignatureField{{100, 100, 300, 150}}, std::nullopt, false, 2);
    sign_ui::sign_dialog(app_)->sign_page = SignPage::SignAs;
    sign_ui::sign_dialog(app_)->password = "wrong-1";
    const std::string target = (dir_ / "doc_signed.pdf").string();
    // A target is ready although the password is wrong; that no save dialog was asked for shows
    // that the password is checked first.
    desktop_.pick = target;
    click("Sign", true);
    ASSERT_TRUE(sign_ui::sign_dialog(app_));
    EXPECT_EQ(sign_ui::sign_dialog(app_)->error, "The password is incorrect.");
    EXPECT_EQ(sign_ui::sign_dialog(app_)->password, "wrong-1");
    EXPECT_TRUE(desktop_.asked.empty());

    // Cancelling the save dialog: no message, nothing written, still on the page.
    sign_ui::sign_dialog(app_)->password = "secret1";
    // An empty pick stands for the user cancelling.
    desktop_.pick.reset();
    click("Sign", true);
    ASSERT_TRUE(sign_ui::sign_dialog(app_));
    // The wrong-password message is gone. The optional has to hold an empty text here, as an
    // absent one would not equal "".
    EXPECT_EQ(sign_ui::sign_dialog(app_)->error, "");
    EXPECT_EQ(sign_ui::sign_dialog(app_)->sign_page, SignPage::SignAs);
    // One request in total: the try with the wrong password made none.
    ASSERT_EQ(desktop_.asked.size(), 1u);
    EXPECT_EQ(desktop_.asked[0].file_name, "doc_signed.pdf");
    EXPECT_EQ(desktop_.asked[0].extensions, std::vector<std::string>{"pdf"});
    EXPECT_FALSE(testing_support::active(app_).signatures() && !testing_support::active(app_).signatures()->empty());

    // Enter leaving the password field signs.
    desktop_.pick = target;
    const Node* field = last_node("Digital ID password");
    ASSERT_TRUE(field);
    // The node carries no value, so the typed password can't be read from the registry.
    EXPECT_EQ(field->value, std::nullopt);
    // The click gives the field the focus; the frames after it let that take effect before Enter
    // arrives.
    registry_.request_click(field->id);
    frame();
    frame();
    frame("Enter");
    EXPECT_FALSE(sign_ui::sign_dialog(app_));
    EXPECT_FALSE(app_.dialog);
    EXPECT_EQ(app_.notice.text, "Signed and saved to " + target);
    EXPECT_EQ(app_.shell.side_panel, SidePanel::Signatures);
    const engine::OpenDocument& doc = testing_support::active(app_);
    // Saving the signed copy makes it the open document: the rotation is no longer unsaved, the
    // path is the target, and the undo list is empty.
    EXPECT_FALSE(doc.dirty());
    EXPECT_EQ(doc.path(), target);
    ASSERT_TRUE(doc.edit_state());
    EXPECT_TRUE(doc.edit_state()->undo.empty());
    const std::string written = testing::read_file(target);
    ASSERT_GT(written.size(), original_.size());
    // The rotation and the signature are appended after the original bytes. A file written anew
    // would fail here.
    EXPECT_EQ(written.substr(0, original_.size()), original_);
    testing_support::expect_valid(target);
}

TEST_F(SignFrames, AFailedWriteLeavesTheDocumentAndAnyFileAsTheyWere) {
    with_id();
    sign_ui::open_sign_dialog(app_, 0, InvisibleSignature{}, std::nullopt, false, 2);
    sign_ui::sign_dialog(app_)->sign_page = SignPage::SignAs;
    sign_ui::sign_dialog(app_)->password = "secret1";
    // The parent folder doesn't exist, so the write fails before any file can appear.
    desktop_.pick = (dir_ / "missing" / "out.pdf").string();
    EXPECT_FALSE(sign_ui::sign_active_document(app_));
    EXPECT_EQ(sign_ui::sign_dialog(app_)->error, "Could not save: No such file or directory");
    EXPECT_EQ(testing_support::active(app_).path(), std::nullopt);
    if (::geteuid() == 0) return;  // root writes into read-only folders
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    const std::string target = (locked / "out.pdf").string();
    testing::write_file(target, "keep");
    // The folder loses its write permission while the file inside stays writable. Overwriting in
    // place would therefore succeed; the expected failure means that the save needs to create
    // something in the folder.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    desktop_.pick = target;
    EXPECT_FALSE(sign_ui::sign_active_document(app_));
    EXPECT_TRUE(sign_ui::sign_dialog(app_)->error->starts_with("Could not save: ")) << *sign_ui::sign_dialog(app_)->error;
    // Restored so that TearDown can delete the folder's contents.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(testing::read_file(target), "keep");
}

// The dialog's signing over the corpus's signed files, intact and with a damaged last update, into a
// new file and onto the file itself: each is refused with the target as it was, or written with the
// signed file as its first bytes, its valid signatures still valid and one valid signature more.
TEST_F(SignFrames, SigningSignedFilesKeepsTheirSignaturesOrRefuses) {
    const auto cases = testing::signed_corpus_cases();
    if (cases.empty()) GTEST_SKIP() << "no signed corpus or no pdfsig";
    with_id();
    const auto valid_count = [](const std::vector<bool>& v) { return std::ranges::count(v, true); };
    std::size_t refused = 0, kept = 0;
    for (const auto& c : cases) {
        for (const bool onto_input : {false, true}) {
            const fs::path target = dir_ / (onto_input ? "in.pdf" : "out.pdf");
            // Removes what the case before left, so a refused case can't be judged by an old file.
            fs::remove(target);
            if (onto_input) testing::write_file(target.string(), c.bytes);
            // Opened with the target as its own path when signing onto itself, and with no path
            // when the result goes to a new file.
            ASSERT_TRUE(app_.open_bytes(c.name, onto_input ? std::optional(target.string()) : std::nullopt, testing::shared(c.bytes)));
            app_.active_tab = app_.tabs.size() - 1;
            sign_ui::open_sign_dialog(app_, 0, InvisibleSignature{}, std::nullopt, false, 2);
            sign_ui::sign_dialog(app_)->sign_page = SignPage::SignAs;
            sign_ui::sign_dialog(app_)->password = "secret1";
            desktop_.pick = target.string();
            const bool signed_ok = sign_ui::sign_active_document(app_);
            // Read only after a refusal: a success closes the dialog, which leaves no state to
            // ask.
            const std::string error = signed_ok ? "" : sign_ui::sign_dialog(app_)->error.value_or("");
            const std::string where = c.name + (onto_input ? " onto itself" : "");
            // The helper gets the bytes the target held before, or nothing for a new file, and
            // whether signing was refused. An empty text means that no rule was broken.
            EXPECT_EQ(testing::sweep_failure(c, target.string(), onto_input ? std::optional(c.bytes) : std::nullopt, !signed_ok), "")
                << where << ": " << error;
            if (signed_ok)
                EXPECT_EQ(valid_count(testing::pdfsig_valid(target.string())), valid_count(c.valid) + 1) << where;
            else
                EXPECT_NE(error, "") << where;
            ++(signed_ok ? kept : refused);
            // Closes the case's tab so that the documents don't pile up over the loop.
            app_.close_tab(*app_.active_tab);
        }
    }
    std::printf("signed dialog: %zu files, %zu signed keeping the signatures, %zu refused\n", cases.size(), kept, refused);
    // Both outcomes have to occur, or one half of the checks in the loop would never have run.
    EXPECT_GT(kept, 0u);
    EXPECT_GT(refused, 0u);
}

TEST_F(SignFrames, PasswordRowsKeepTheirOwnFieldsAndShowNoValue) {
    std::string first, second;
    widgets::Response changed_first, changed_second;
    theme::Palette palette = theme::palette();
    // The rows read these by reference, so changing them later renames the fields between frames.
    std::string caption_a = "Type Password", caption_b = "Re-type Password";
    auto rows = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 300});
        widgets::begin_window("rows", nullptr, ImGuiWindowFlags_NoDecoration);
        // The last argument identifies the field apart from its caption; the renaming at the end
        // of the test relies on this.
        changed_first = dialogs::labelled_row(palette, caption_a, first, "protect-pw");
        changed_second = dialogs::labelled_row(palette, caption_b, second, "protect-pw2");
        widgets::end_window();
    };
    headless::frame(registry_, rows);
    headless::frame(registry_, rows);
    const Node* a = node("Type Password");
    ASSERT_TRUE(a);
    // The caption is drawn as a label and names the field.
    std::vector<const Node*> fields;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::PasswordInput) fields.push_back(&n);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->label, "Type Password");
    EXPECT_EQ(fields[1]->label, "Re-type Password");
    // The pointers lead into the registry's nodes, so the id is read before the next frame is
    // drawn.
    registry_.request_click(fields[1]->id);
    headless::frame(registry_, rows);
    headless::frame(registry_, rows);
    // ImGui queues the characters and hands them to the focused field in the next frame.
    ImGui::GetIO().AddInputCharactersUTF8("pw2");
    headless::frame(registry_, rows);
    EXPECT_TRUE(changed_second.changed);
    EXPECT_FALSE(changed_first.changed);
    EXPECT_EQ(second, "pw2");
    EXPECT_EQ(first, "");
    for (const Node& n : registry_.nodes())
        if (n.role == Role::PasswordInput) {
            EXPECT_EQ(n.value, std::nullopt);
        }
    headless::frame(registry_, rows);
    // The flag holds only for the frame in which the text changed.
    EXPECT_FALSE(changed_second.changed);
    // New captions: the second field keeps the focus and its cursor, so typing goes on there.
    caption_a = "New Password";
    caption_b = "Confirm";
    headless::frame(registry_, rows);
    // If the field took its identity from the caption, it would now be a new one without focus,
    // and this character would be lost.
    ImGui::GetIO().AddInputCharactersUTF8("!");
    headless::frame(registry_, rows);
    EXPECT_EQ(second, "pw2!");
    EXPECT_EQ(first, "");
    const Node* focused = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.focused) focused = &n;
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->label, "Confirm");
}

}  // namespace
}  // namespace qw::ui
