/*
 * Checks the path from a protection request to an encrypted file: the request is validated, turned
 * into a permission word and settings with random values, applied to a document and saved. The
 * early tests look at one stage each; the later ones save a file and let qpdf, and in one test the
 * engine's own reader, open it. An EditContext counts the random draws and is shared by the calls
 * of one batch, so the order of calls within a test decides the expected counts.
 */
#include "quirewell/engine/protection.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "picture_fixture.hpp"

namespace qw::engine {
namespace {

using namespace fixture;

constexpr std::string_view kAsciiOnly =
    "this compatibility level supports only plain ASCII passwords; use AES-256 (Acrobat X and later)";

// An absent password and an empty one are different inputs: the first means that no such password
// is wanted, the second is refused. Method 3 is the default because it accepts text beyond ASCII.
ProtectRequest request(std::optional<std::string> open, std::optional<std::string> permissions,
                       std::uint8_t method = 3) {
    ProtectRequest r;
    r.open_password = std::move(open);
    r.permissions_password = std::move(permissions);
    r.method = method;
    return r;
}

// The order of the checks shows in the messages. Two empty passwords are reported as equal, not as
// empty, so equality is tested first. Methods 0 to 2 take only the characters from space to tilde:
// the tab fails, while the case with a space and a tilde at each end passes. Method 3 accepts the
// UTF-8 bytes of an accented letter.
TEST(ProtectRequestCheck, RefusesWhatCannotBeProtected) {
    const struct {
        ProtectRequest request;
        std::string_view message;  // empty: accepted
    } cases[] = {
        {request(std::nullopt, std::nullopt), "enter a password to open the document, a permissions password, or both"},
        {request("", ""), "the open password and the permissions password must be different"},
        {request("same", "same"), "the open password and the permissions password must be different"},
        {request("", std::nullopt), "passwords can't be empty"},
        {request(std::nullopt, ""), "passwords can't be empty"},
        {request("open", ""), "passwords can't be empty"},
        {request("open", std::nullopt), ""},
        {request(std::nullopt, "owner"), ""},
        {request("caf\xC3\xA9", "owner", 0), kAsciiOnly},
        {request("open", "caf\xC3\xA9", 1), kAsciiOnly},
        {request("open", "caf\xC3\xA9", 2), kAsciiOnly},
        {request("open", "caf\xC3\xA9", 3), ""},
        {request("tab\there", std::nullopt, 2), kAsciiOnly},
        {request(" ~ printable ~ ", std::nullopt, 0), ""},
        {request("open", std::nullopt, 4), "unknown compatibility level 4"},
    };
    for (const auto& c : cases) {
        const auto checked = check_protect_request(c.request);
        if (c.message.empty()) {
            EXPECT_TRUE(checked) << to_string(checked.error());
        } else {
            ASSERT_FALSE(checked) << c.message;
            // The whole error is compared, so its kind must be right as well as its text.
            EXPECT_EQ(checked.error(), Error::protection(std::string(c.message)));
        }
    }
}

// Each choice adds bits. Printing 1 gives 0x4 and printing 2 adds 0x800, hence 0x804. Changes 4
// gives 0x128, which is 0x100 + 0x20 + 0x8. Values outside the known choices, such as 9, grant
// nothing.
TEST(ProtectRequestPermissions, BuildThePermissionWord) {
    const struct {
        std::uint8_t printing, changes;
        bool copy, accessibility;
        std::uint32_t p;
    } cases[] = {
        {0, 0, false, false, 0},
        {1, 3, true, false, 0x334},
        {2, 0, false, false, 0x804},
        {0, 1, false, false, 0x400},
        {0, 2, false, false, 0x100},
        {0, 4, false, false, 0x128},
        {0, 0, false, true, 0x200},
        {0, 0, true, true, 0x210},
        {9, 9, false, false, 0},
    };
    for (const auto& c : cases) {
        ProtectRequest r = request(std::nullopt, "owner");
        r.printing = c.printing;
        r.changes = c.changes;
        r.allow_copy = c.copy;
        r.allow_accessibility = c.accessibility;
        EXPECT_EQ(r.permission_word(), c.p) << int(c.printing) << " " << int(c.changes);
    }
    ProtectRequest open_only = request("open", std::nullopt);
    open_only.printing = 1;
    // Without a permissions password there is nothing to enforce limits with, so the word grants
    // everything and the printing choice set above has no effect.
    EXPECT_EQ(open_only.permission_word(), 0xFFFFFFFFu);
}

// One call raises seed_uses by 4. Both the second call and a new context with the same seed must
// give other bytes, so the output can't be reproduced from the seed alone.
TEST(ProtectionRandom, DrawsFourUsesAndNeverRepeats) {
    EditContext context;
    context.seed = 7;
    const auto first = random_bytes(context);
    ASSERT_TRUE(first);
    EXPECT_EQ(context.seed_uses, 4u);
    const auto second = random_bytes(context);
    ASSERT_TRUE(second);
    EXPECT_EQ(context.seed_uses, 8u);
    EXPECT_NE(*first, *second);
    EditContext same;
    same.seed = 7;
    EXPECT_NE(*random_bytes(same), *first);  // the thread's key has moved on
}

TEST(ProtectionRandom, HexIsLowerCaseInOrder) {
    // The values cover a leading zero in a byte, which must be kept (0x0F gives "0f"), and
    // letters, which must be lower case.
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(hex_lower(bytes), "000fa5ff");
    EXPECT_EQ(hex_lower({}), "");
}

TEST(ProtectionSettings, OpenPasswordAloneGetsARandomOwnerPassword) {
    EditContext context;
    const auto settings = protection_settings(request("open", std::nullopt), context);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->user_password, "open");
    // 64 hex digits stand for 32 random bytes. The caller gave no permissions password, so a
    // random one takes its place.
    EXPECT_TRUE(std::regex_match(settings->owner_password, std::regex("^[0-9a-f]{64}$"))) << settings->owner_password;
    EXPECT_EQ(static_cast<std::uint32_t>(settings->permissions), 0xFFFFFFFFu);
    // Two draws of four uses each: the settings hold both a random seed and a random owner
    // password.
    EXPECT_EQ(context.seed_uses, 8u);

    // A second protection in the same batch draws new values.
    const auto again = protection_settings(request("open", std::nullopt), context);
    ASSERT_TRUE(again);
    EXPECT_NE(again->seed, settings->seed);
    EXPECT_NE(again->owner_password, settings->owner_password);

    const auto refused = protection_settings(request("", std::nullopt), context);
    EXPECT_FALSE(refused);
    // The two accepted requests used 8 each. The count stays at 16 because the request is checked
    // before anything is drawn.
    EXPECT_EQ(context.seed_uses, 16u);  // a refused request draws nothing
}

TEST(ProtectionSettings, PermissionsPasswordIsKept) {
    EditContext context;
    ProtectRequest r = request(std::nullopt, "owner", 1);
    r.encrypt_metadata = false;
    const auto settings = protection_settings(r, context);
    ASSERT_TRUE(settings);
    // An empty user password lets the file open without asking, which is what a request with only
    // a permissions password means.
    EXPECT_EQ(settings->user_password, "");
    EXPECT_EQ(settings->owner_password, "owner");
    EXPECT_EQ(settings->method, crypt::ProtectionMethod::Rc4_128);
    EXPECT_FALSE(settings->encrypt_metadata);
}

// The request has to be checked before the document is touched, otherwise a refused request could
// still change how the next save writes the file.
TEST(ProtectWithPassword, RefusalLeavesTheDocumentUnprotected) {
    cos::Document doc = load(pages_pdf(1));
    EditContext context;
    const auto refused = protect_with_password(doc, request("same", "same"), context);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(doc.is_encrypted());
    EXPECT_FALSE(doc.security_changed());
}

TEST(ProtectWithPassword, FullSaveOpensWithThePasswordsInOtherTools) {
    if (!qw::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    // The number after R is the revision of the security handler that qpdf reports, so each method
    // must end up in its own revision.
    const struct {
        std::uint8_t method;
        std::string_view method_line;
    } methods[] = {{0, "R = 2"}, {1, "R = 3"}, {2, "R = 4"}, {3, "R = 6"}};
    for (const auto& m : methods) {
        cos::Document doc = load(pages_pdf(2));
        EditContext context;
        context.seed = m.method;
        ProtectRequest r = request("user", "owner", m.method);
        r.printing = 1;
        r.changes = 3;
        r.allow_copy = true;
        ASSERT_TRUE(protect_with_password(doc, r, context));
        EXPECT_TRUE(doc.security_changed());
        const TempFile file(saved(doc));

        int status = -1;
        const std::string check = run(fmt::format("qpdf --check --password=owner '{}'", file.path()), &status);
        EXPECT_EQ(status, 0) << check;
        const std::string shown = run(fmt::format("qpdf --show-encryption --password=user '{}'", file.path()));
        // The choices give 0x334, as in the permission word test. With the reserved bits set, the
        // stored value is 0xFFFFF3F4, which is -3084 as a signed 32-bit number.
        EXPECT_NE(shown.find("P = -3084"), std::string::npos) << shown;
        EXPECT_NE(shown.find(m.method_line), std::string::npos) << shown;
        // A wrong password must fail, or the checks above would also pass for a file that isn't
        // encrypted. This run overwrites status, so the first result has to be tested before it.
        run(fmt::format("qpdf --check --password=wrong '{}'", file.path()), &status);
        EXPECT_NE(status, 0) << "method " << int(m.method);

        // Our own reader opens it with either password, with full access only for the owner's.
        const auto bytes = qw::testing::shared(qw::testing::read_file(file.path()));
        // The user password isn't empty, so loading without a password must fail.
        EXPECT_FALSE(cos::Document::load(bytes));
        const auto as_user = cos::Document::load(bytes, "user");
        ASSERT_TRUE(as_user);
        EXPECT_TRUE(as_user->read_handler()->opened_with_user_password);
        const auto as_owner = cos::Document::load(bytes, "owner");
        ASSERT_TRUE(as_owner);
        EXPECT_FALSE(as_owner->read_handler()->opened_with_user_password);
    }
}

TEST(ProtectWithPassword, OpenPasswordAloneAllowsEverything) {
    if (!qw::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    cos::Document doc = load(pages_pdf(1));
    EditContext context;
    ASSERT_TRUE(protect_with_password(doc, request("open", std::nullopt), context));
    const TempFile file(saved(doc));
    int status = -1;
    const std::string check = run(fmt::format("qpdf --check --password=open '{}'", file.path()), &status);
    EXPECT_EQ(status, 0) << check;
    const std::string shown = run(fmt::format("qpdf --show-encryption --password=open '{}'", file.path()));
    // The word of all ones is stored with its two lowest bits cleared: 0xFFFFFFFC, or -4 when
    // signed.
    EXPECT_NE(shown.find("P = -4"), std::string::npos) << shown;
}

}  // namespace
}  // namespace qw::engine
