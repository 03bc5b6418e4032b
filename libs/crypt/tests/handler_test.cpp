/*
 * Checks the security handler from reading an encryption dictionary, through opening and creating
 * protection, to encrypting single objects. Most tests build a handler with setup() from fixed
 * settings, then open it again or compare its fields with known values. The fixed seed and the
 * shared file identifier make the results repeatable, so keys and parameters can be compared for
 * equality. Tables of small dictionaries cover the malformed and unusual input, and each failing
 * row prints its dictionary or entry.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "quirewell/cos/parser.hpp"
#include "quirewell/crypt/security.hpp"

using namespace qw;
using namespace qw::crypt;
using cos::Object;

namespace {

// A parse failure marks the test as failed yet returns an empty dictionary, so the caller goes on
// without dereferencing a missing result.
cos::Dictionary parse_dict(std::string_view text) {
    cos::Lexer lx(cos::as_bytes(text));
    auto r = cos::parse_object(lx);
    EXPECT_TRUE(r && r->is_dictionary()) << text;
    return r && r->is_dictionary() ? *r->as_dictionary() : cos::Dictionary{};
}

// The seed bytes run 1, 8, 15 and so on, so two calls with equal arguments lead to the same keys
// and salts. Tests that need another outcome change a field of the returned value.
ProtectionSettings settings(ProtectionMethod m, std::string user, std::string owner, bool metadata = true) {
    ProtectionSettings s;
    for (std::size_t i = 0; i < s.seed.size(); ++i) s.seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
    s.user_password = std::move(user);
    s.owner_password = std::move(owner);
    s.method = m;
    s.encrypt_metadata = metadata;
    return s;
}

// Below AES-256 the identifier is hashed into the file key, so setup() and open() must be given
// the same one.
const Bytes kId = "0123456789abcdef";

cos::Stream stream(cos::Dictionary dict, std::string_view data) {
    return cos::Stream{std::move(dict), cos::make_shared_bytes(cos::as_bytes(data))};
}

// Copies the bytes out, so the text outlives the temporary object passed in by some callers.
std::string data_of(const Object& o) {
    auto b = o.as_stream()->bytes();
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(EncryptionParams, DefaultsAndConversions) {
    // Each row gives the /P and key length expected from its dictionary. 4294967292 is 2^32 - 4
    // and wraps to -4. A crypt filter's /Length of 16 is taken as bytes and gives 128 bits, while
    // 128 is already bits. The huge negative length must stop at INT64_MIN instead of overflowing
    // when multiplied by 8, and /V 5 means 256 bits even where /Length says 40.
    struct Case {
        const char* dict;
        std::int32_t p;
        std::int64_t length;
    } cases[] = {
        {"<< /P 4294967292 >>", -4, 40},
        {"<< /P 1.5 /V 2 /Length 128 >>", -4, 128},  // no integer: -4, as the interpreter keys it
        {"<< /P -3904.0 /V 4 /CF << /StdCF << /Length 16 >> >> >>", -4, 128},
        {"<< /P null /V 2 >>", -4, 40},
        {"<< /P -1804 triang /V 2 >>", -4, 40},
        {"<< /V 4 /CF << /StdCF << /Length 128 >> >> >>", -4, 128},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 >> >> >>", -4, 128},
        {"<< /V 4 /CF << /StdCF << /Length -9223372036854775807 >> >> >>", -4, INT64_MIN},
        {"<< /V 5 /Length 40 >>", -4, 256},
        // A length no key can have is read as 128 bits; a possible one stands.
        {"<< /V 2 /Length 999 >>", -4, 128},
        {"<< /V 2 /Length 127 >>", -4, 128},
        {"<< /V 2 /Length 7 >>", -4, 128},
        {"<< /V 2 /Length -40 >>", -4, 128},
        {"<< /V 2 /Length 120 >>", -4, 120},
        {"<< /V 1 /Length 40 >>", -4, 40},
    };
    for (const auto& c : cases) {
        auto p = read_encryption_params(parse_dict(c.dict));
        EXPECT_EQ(p.p, c.p) << c.dict;
        EXPECT_EQ(p.length, c.length) << c.dict;
    }
    // With nothing given, streams and strings fall to the Identity filter, which means no
    // encryption, and metadata counts as encrypted.
    auto p = read_encryption_params(parse_dict("<< >>"));
    EXPECT_EQ(p.filter, "");
    EXPECT_EQ(p.stm_f, "Identity");
    EXPECT_EQ(p.str_f, "Identity");
    EXPECT_TRUE(p.encrypt_metadata);
    EXPECT_TRUE(p.crypt_filters.empty());
}

TEST(EncryptionParams, ResolvesIndirectValuesAndReadsFilters) {
    auto dict = parse_dict(
        "<< /Filter /Standard /V 4 /R 9 0 R /O 10 0 R /U (u) /CF 11 0 R /StmF /StdCF /StrF /Other"
        " /EncryptMetadata false /EFF /Emb >>");
    // Object 11 is the /CF dictionary and itself points to object 12, so the resolver has to be
    // applied inside /CF as well as to the top-level entries.
    auto resolve = [](cos::ObjectId id) -> std::optional<Object> {
        if (id.number == 9) return Object(4);
        if (id.number == 10) return Object::string("owner");
        if (id.number == 11) return Object(cos::Dictionary{{"StdCF", Object(cos::ObjectId{12, 0})},
                                                           {"Skip", Object(3)},
                                                           {"Other", Object(cos::Dictionary{{"CFM", Object::name("V2")}})},
                                                           {"Odd", Object(cos::Dictionary{{"CFM", Object::name("X")}})}});
        if (id.number == 12) return Object(cos::Dictionary{{"CFM", Object::name("AESV2")}, {"Length", Object(16)}});
        return std::nullopt;
    };
    auto p = read_encryption_params(dict, resolve);
    EXPECT_EQ(p.filter, "Standard");
    EXPECT_EQ(p.r, 4);
    EXPECT_EQ(p.o, "owner");
    EXPECT_EQ(p.u, "u");
    EXPECT_FALSE(p.encrypt_metadata);
    EXPECT_EQ(p.eff, "Emb");
    // "Skip" is dropped because its value is no dictionary; "Odd" stays with method None although
    // its /CFM is unknown. The comparison also fixes the order of the filters.
    EXPECT_EQ(p.crypt_filters, (std::vector<CryptFilter>{{"StdCF", CryptMethod::AesV2},
                                                         {"Other", CryptMethod::Rc4},
                                                         {"Odd", CryptMethod::None}}));
    // Without a resolver the references count as missing.
    auto plain = read_encryption_params(dict);
    // Revision 0 lies outside the range open() accepts, so an unresolved /R leads to an
    // unsupported error and not to a guess.
    EXPECT_EQ(plain.r, 0);
    EXPECT_EQ(plain.o, "");
}

// If the first element is a reference, the result is empty; the second string is not used in its
// place.
TEST(EncryptionParams, FileIdentifierIsTheFirstDirectString) {
    EXPECT_EQ(file_identifier(parse_dict("<< /ID [<0102> <0304>] >>")), "\x01\x02");
    EXPECT_EQ(file_identifier(parse_dict("<< /ID [3 0 R <0304>] >>")), "");
    EXPECT_EQ(file_identifier(parse_dict("<< /ID [] >>")), "");
    EXPECT_EQ(file_identifier(parse_dict("<< >>")), "");
}

// Each message is built in layers: the crypt error's text, the prefix from to_cos_error(), and the
// one added by cos::to_string(). The last two rows share a dictionary and differ only in a missing
// versus an empty password, which must give different messages.
TEST(Open, ErrorTextsNestAsTheFileLayerShowsThem) {
    struct Case {
        const char* dict;
        std::optional<std::string_view> password;
        const char* message;
    } cases[] = {
        {"<< /Filter /Foo /R 3 >>", std::nullopt, "unsupported security: unsupported security handler: /Filter /Foo"},
        {"<< /Filter /Standard /R 7 >>", "x", "unsupported security: unsupported security handler: revision 7"},
        {"<< /R 1 >>", "x", "unsupported security: unsupported security handler: revision 1"},
        {"<< /R 6 /O <00> /U <00> >>", std::nullopt,
         "unsupported security: malformed encryption dictionary: /O and /U must be 48 bytes for R5/R6"},
        {"<< /R 3 /O <00> /U <00> >>", std::nullopt, "the document is protected by a password"},
        {"<< /R 3 /O <00> /U <00> >>", "", "the password is incorrect"},
    };
    for (const auto& c : cases) {
        auto r = open_encrypt_dictionary(parse_dict(c.dict), kId, c.password);
        ASSERT_FALSE(r) << c.dict;
        EXPECT_EQ(cos::to_string(r.error()), c.message);
    }
}

TEST(Open, PermissionsThatAreNoIntegerKeyTheFileAsMinusFour) {
    // /U made for /P -4 and kId, the empty user password: the page interpreter opens the file so
    // wherever /P is no integer. Keyed otherwise, its content would decrypt to noise.
    const std::string head =
        "<< /Filter /Standard /V 2 /R 3 /Length 128 "
        "/O <24512f443a39277424512f443a39277424512f443a39277424512f443a392774> "
        "/U <6cf53c0c6c24dec9d992e24843ba0c3000000000000000000000000000000000> ";
    // The flag says whether the empty password opens the file. Rows marked true must all be read
    // as -4; -1 and -1804 are genuine integers that put other bytes into the MD5 input, so the
    // computed /U no longer matches.
    const std::pair<const char*, bool> cases[] = {
        {"", true}, {"/P null", true}, {"/P -1804 triang", true}, {"/P 1.5", true}, {"/P -4.0", true},
        {"/P (x)", true}, {"/P -4", true}, {"/P 4294967292", true}, {"/P -1", false}, {"/P -1804", false},
    };
    for (const auto& [entry, opens] : cases) {
        auto r = open_encrypt_dictionary(parse_dict(head + entry + " >>"), kId, "");
        EXPECT_EQ(bool(r), opens) << entry << ": " << (r ? "" : cos::to_string(r.error()));
    }
}

// The right password is needed to get this far: the owner attempt ends as a mismatch, the user
// hash matches, and only then is the length of /UE looked at. 31 bytes is one short of the wrapped
// key.
TEST(Open, Aes256MissingKeyWrapIsMalformed) {
    auto h = setup(settings(ProtectionMethod::Aes256, "user", "owner"), kId);
    ASSERT_TRUE(open(h.params, kId, "user"));
    h.params.ue.resize(31);
    auto direct = open(h.params, kId, "user");
    ASSERT_FALSE(direct);
    EXPECT_EQ(cos::to_string(to_cos_error(direct.error(), true)),
              "unsupported security: malformed encryption dictionary: /OE or /UE must be 32 bytes");
}

// Runs the full round trip for each method: create, write as a dictionary, read back, open with
// both passwords.
TEST(Protect, EveryMethodOpensWithBothPasswordsAndRejectsOthers) {
    for (auto m : {ProtectionMethod::Rc4_40, ProtectionMethod::Rc4_128, ProtectionMethod::Aes128,
                   ProtectionMethod::Aes256}) {
        auto made = setup(settings(m, "user", "owner"), kId);
        auto params = read_encryption_params(make_encrypt_dictionary(made));
        // Equality here means that writing and reading the dictionary loses no parameter, so the
        // opens below work on what a file would hold.
        EXPECT_EQ(params, made.params);
        auto owner = open(params, kId, "owner");
        ASSERT_TRUE(owner);
        EXPECT_FALSE(owner->opened_with_user_password);
        // Both passwords must lead to the same file key, the one setup() chose, or content written
        // under it could not be read.
        EXPECT_EQ(owner->file_key, made.file_key);
        auto user = open(params, kId, "user");
        ASSERT_TRUE(user);
        EXPECT_TRUE(user->opened_with_user_password);
        EXPECT_EQ(user->file_key, made.file_key);
        // The missing password is tried as an empty one, and "User" differs from the right
        // password in one letter's case.
        for (auto bad : {std::optional<std::string_view>(), std::optional<std::string_view>("User")}) {
            auto r = open(params, kId, bad);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, Error::Kind::PasswordRejected);
        }
        // Another identifier must stop the methods up to AES-128 from opening. AES-256 hashes no
        // identifier, so for it the open succeeds and the second half of the condition turns the
        // result false.
        EXPECT_FALSE(open(params, "another id", "user") && m != ProtectionMethod::Aes256);
    }
}

TEST(Protect, EmptyPasswords) {
    // No owner password: RC4 and AES-128 reuse the user password, so it opens with owner rights.
    for (auto m : {ProtectionMethod::Rc4_40, ProtectionMethod::Rc4_128, ProtectionMethod::Aes128}) {
        // open() tries the owner password first, so the reused user password already matches there
        // and the user flag stays false.
        auto r = open(setup(settings(m, "user", ""), kId).params, kId, "user");
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->opened_with_user_password);
    }
    // Under AES-256 an empty owner password is a password of its own. Opening without one
    // therefore gives owner rights, while "user" matches in the second attempt and gives user
    // rights.
    auto aes = setup(settings(ProtectionMethod::Aes256, "user", ""), kId).params;
    auto as_owner = open(aes, kId, std::nullopt);
    ASSERT_TRUE(as_owner);
    EXPECT_FALSE(as_owner->opened_with_user_password);
    auto as_user = open(aes, kId, "user");
    ASSERT_TRUE(as_user);
    EXPECT_TRUE(as_user->opened_with_user_password);
    // An empty user password opens without one, with user rights.
    auto open_file = open(setup(settings(ProtectionMethod::Rc4_128, "", "owner"), kId).params, kId, std::nullopt);
    ASSERT_TRUE(open_file);
    EXPECT_TRUE(open_file->opened_with_user_password);
    // An empty user password does not make other passwords acceptable: "nope" matches neither.
    auto wrong = open(setup(settings(ProtectionMethod::Rc4_128, "", "owner"), kId).params, kId, "nope");
    ASSERT_FALSE(wrong);
}

TEST(Protect, PasswordPreparation) {
    // Above U+00FF is ignored and only 32 bytes count under RC4 and AES-128.
    auto p = setup(settings(ProtectionMethod::Aes128, "p\u0100\u00e9" + std::string(40, 'x'), "o"), kId).params;
    // U+0100 is dropped and U+00E9 is one byte, so setup() used "p", E9 and 30 of the 40 x's. This
    // password gives the same 32 bytes.
    EXPECT_TRUE(open(p, kId, "p\u00e9" + std::string(30, 'x')));
    // With 29 x's there are 31 bytes; the last place is filled from the padding table, whose first
    // byte is 0x28 and not "x", so the key differs.
    EXPECT_FALSE(open(p, kId, "p\u00e9" + std::string(29, 'x')));
    EXPECT_EQ(password_bytes("a\u20acb"), "ab");
    // Only 127 prepared bytes count under AES-256.
    auto q = setup(settings(ProtectionMethod::Aes256, std::string(127, 'u') + "tail", "o"), kId).params;
    // The 127 u's fill the limit, so "tail" and "other" are both cut off and the two passwords
    // become equal.
    EXPECT_TRUE(open(q, kId, std::string(127, 'u') + "other"));
    EXPECT_EQ(prepare_password_aes256("a\u00a0b"), "a b");  // SASLprep maps no-break space to space
    EXPECT_EQ(prepare_password_aes256(std::string("a\x01", 2)), std::string("a\x01", 2));  // prohibited: kept
}

TEST(Protect, Rc4_40Dictionary) {
    auto s = settings(ProtectionMethod::Rc4_40, "u", "o", false);
    s.permissions = -1;
    auto h = setup(s, kId);
    // 40 bits are 5 bytes, the fixed key size of revision 2.
    EXPECT_EQ(h.file_key.size(), 5u);
    EXPECT_FALSE(h.opened_with_user_password);
    auto d = make_encrypt_dictionary(h);
    // The keys are collected in the order they were inserted, so the comparison checks the layout
    // of the dictionary and not just its content.
    std::vector<std::string> keys;
    for (const auto& e : d.entries()) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Filter", "V", "R", "Length", "O", "U", "P"}));
    EXPECT_EQ(d.get_integer("V"), 1);
    EXPECT_EQ(d.get_integer("R"), 2);
    EXPECT_EQ(d.get_integer("Length"), 40);
    // The requested -1 has all bits set; clearing the lowest two gives -4.
    EXPECT_EQ(d.get_integer("P"), -4);
    EXPECT_EQ(d.get("O")->as_string()->bytes.size(), 32u);
    EXPECT_TRUE(d.get("U")->as_string()->hex);
    EXPECT_TRUE(h.params.encrypt_metadata);  // ignored below AES
}

// A request of 0 still yields -3904, which is FFFFF0C0 in hex: those bits are set whatever is
// asked for. Asking for 4 adds that one bit and gives FFFFF0C4, or -3900, and the lowest two bits
// come out clear even for -1.
TEST(Protect, PermissionBits) {
    EXPECT_EQ(permission_bits(-1), -4);
    EXPECT_EQ(permission_bits(0), -3904);
    EXPECT_EQ(permission_bits(4), -3900);
}

// Runs with and without encrypted metadata, since the flag shows up both in /Perms and in the list
// of dictionary entries.
TEST(Protect, Aes256Fields) {
    for (bool metadata : {true, false}) {
        auto s = settings(ProtectionMethod::Aes256, "u", "o", metadata);
        s.permissions = 0;
        auto h = setup(s, kId);
        // 48 bytes are the 32-byte hash and two 8-byte salts; /UE and /OE each wrap the 32-byte
        // file key.
        EXPECT_EQ(h.params.u.size(), 48u);
        EXPECT_EQ(h.params.o.size(), 48u);
        EXPECT_EQ(h.params.ue.size(), 32u);
        EXPECT_EQ(h.params.oe.size(), 32u);
        ASSERT_EQ(h.params.perms.size(), 16u);
        // /Perms is a single block, so CBC with a zero IV and no padding gives the plain AES
        // decryption of it.
        auto perms = aes_cbc_decrypt(h.file_key, Bytes(16, '\0'), h.params.perms, false);
        // C0 F0 FF FF is -3904 with the low byte first, matching /P below. Four FF bytes, the
        // metadata letter and "adb" follow. The last 4 of the 16 bytes are left out of the
        // comparison.
        EXPECT_EQ(perms.substr(0, 12), std::string("\xc0\xf0\xff\xff\xff\xff\xff\xff", 8) + (metadata ? "T" : "F") + "adb");
        auto d = make_encrypt_dictionary(h);
        std::vector<std::string> keys;
        for (const auto& e : d.entries()) keys.push_back(e.key);
        std::vector<std::string> want{"Filter", "V", "R", "Length", "O", "U", "P", "CF", "StmF", "StrF"};
        // The entry is written only when the flag is false; a reader takes a missing one as true.
        if (!metadata) want.push_back("EncryptMetadata");
        want.insert(want.end(), {"OE", "UE", "Perms"});
        EXPECT_EQ(keys, want);
        EXPECT_EQ(d.get_integer("R"), 6);
        EXPECT_EQ(d.get_integer("P"), -3904);
    }
    auto a = settings(ProtectionMethod::Aes256, "u", "o");
    auto b = a;
    // Flipping one seed bit must change the file key, while an equal seed must reproduce every
    // parameter.
    b.seed[0] ^= 1;
    EXPECT_NE(setup(a, kId).file_key, setup(b, kId).file_key);
    EXPECT_EQ(setup(a, kId).params, setup(a, kId).params);
}

// From revision 4 on file_key() appends four FF bytes if metadata stays unencrypted, so the same
// password gives two different keys depending on the flag.
TEST(Protect, Aes128WithoutMetadataIncludesTheFfBytes) {
    auto h = setup(settings(ProtectionMethod::Aes128, "u", "o", false), kId);
    EXPECT_EQ(h.file_key, file_key("u", h.params, kId, false));
    EXPECT_NE(h.file_key, file_key("u", h.params, kId, true));
    // Checks that the entry is there and is a boolean, not which value it holds.
    EXPECT_EQ(make_encrypt_dictionary(h).get("EncryptMetadata")->as_bool() != nullptr, true);
    // A producer that left the FF bytes out: the user password still opens the file.
    auto left_out = setup(settings(ProtectionMethod::Aes128, "u", "o", true), kId);
    // The key was made with the flag true, hence without the FF bytes. Clearing the flag
    // afterwards makes the first try in authenticate_user() fail and the second, without them,
    // succeed.
    left_out.params.encrypt_metadata = false;
    auto r = open(left_out.params, kId, "u");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->file_key, left_out.file_key);
    // The retry affects the key alone; the handler keeps the flag as the dictionary states it.
    EXPECT_FALSE(r->params.encrypt_metadata);
}

TEST(Protect, Identifier) {
    std::array<std::uint8_t, 32> seed{};
    auto kept = identifier_for_protection(parse_dict("<< /ID [<0a> <0b>] >>"), seed);
    EXPECT_EQ(kept.key_input, "\x0a");
    EXPECT_FALSE(kept.new_id);
    // An array of two elements is kept even if its first is no string. The key input is then
    // empty, as file_identifier() would read it when the file is opened.
    auto odd = identifier_for_protection(parse_dict("<< /ID [1 <0b>] >>"), seed);
    EXPECT_EQ(odd.key_input, "");
    EXPECT_FALSE(odd.new_id);
    // An array of one element, like a missing /ID, is replaced by a new pair.
    for (const char* t : {"<< /ID [<0a>] >>", "<< >>"}) {
        auto made = identifier_for_protection(parse_dict(t), seed);
        ASSERT_TRUE(made.new_id);
        EXPECT_EQ(made.key_input.size(), 16u);
        auto& a = *made.new_id->as_array();
        ASSERT_EQ(a.size(), 2u);
        // Both halves of a new identifier are equal, and the string written is the same one that
        // enters the key.
        EXPECT_EQ(a[0], a[1]);
        EXPECT_TRUE(a[0].as_string()->hex);
        EXPECT_EQ(a[0].as_string()->bytes, made.key_input);
    }
    auto other = seed;
    // Changing the last seed byte shows that the whole seed counts, not just its beginning.
    other[31] = 1;
    EXPECT_NE(new_file_identifier(seed), new_file_identifier(other));
    EXPECT_EQ(new_file_identifier(seed), new_file_identifier(seed));
    std::array<std::uint8_t, 32> counting{};
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
    // Pins the result for one known seed, so a change in how identifiers are derived fails here
    // even if it is still repeatable.
    const Bytes pinned = "\x3f\xc9\x4a\xbf\x01\xbb\xeb\x25\xd7\x5c\xad\x4d\x59\xd2\x50\x75";
    EXPECT_EQ(new_file_identifier(counting), pinned);
}

TEST(Transform, ObjectKeyUsesLowBytesOfTheNumber) {
    for (auto m : {CryptMethod::Rc4, CryptMethod::AesV2}) {
        // 16777217 is 2^24 + 1. Three bytes of the object number enter the key, and they are the
        // same as for object 1.
        EXPECT_EQ(object_key("12345", m, 16777217, 0), object_key("12345", m, 1, 0));
        EXPECT_NE(object_key("12345", m, 2, 0), object_key("12345", m, 1, 0));
        // A 5-byte file key gives 5 + 5 = 10 bytes.
        EXPECT_EQ(object_key("12345", m, 1, 0).size(), 10u);
    }
    // 16 + 5 would be 21, but the key is capped at the 16 bytes of an MD5 digest.
    EXPECT_EQ(object_key(Bytes(16, 'k'), CryptMethod::Rc4, 1, 0).size(), 16u);
    // AESV2 hashes extra bytes after the object number, so RC4 and AES keys differ for the same
    // object.
    EXPECT_NE(object_key("12345", CryptMethod::Rc4, 1, 0), object_key("12345", CryptMethod::AesV2, 1, 0));
    // AESV3 uses the 32-byte file key unchanged, whatever the object number.
    EXPECT_EQ(object_key(Bytes(32, 'k'), CryptMethod::AesV3, 9, 9), Bytes(32, 'k'));
}

TEST(Transform, AesDataEdgeCases) {
    const Bytes key(16, 'k');
    // 10 bytes cannot even hold the 16-byte IV, so decryption gives empty data and not an error.
    EXPECT_EQ(crypt_data(key, CryptMethod::AesV2, 1, 0, Bytes(10, 'x'), false), "");
    auto one = crypt_data(key, CryptMethod::AesV2, 1, 0, Bytes(8, 'x'), true);
    // 16 bytes of IV and one block, to which the 8 bytes are padded.
    EXPECT_EQ(one.size(), 32u);
    EXPECT_EQ(crypt_data(key, CryptMethod::AesV2, 1, 0, one, false), Bytes(8, 'x'));
    // 16 + 20 bytes: one block decrypted, 4 bytes dropped.
    auto two = crypt_data(key, CryptMethod::AesV2, 1, 0, Bytes(20, 'y'), true);
    EXPECT_EQ(crypt_data(key, CryptMethod::AesV2, 1, 0, two.substr(0, 36), false).size(), 16u);
    // Reproducible: same key, object and plaintext give the same bytes.
    EXPECT_EQ(crypt_data(key, CryptMethod::AesV3, 4, 2, "abc", true), crypt_data(key, CryptMethod::AesV3, 4, 2, "abc", true));
    // The object number takes part in the output even under AESV3, where the key is the same for
    // all objects.
    EXPECT_NE(crypt_data(key, CryptMethod::AesV3, 4, 2, "abc", true), crypt_data(key, CryptMethod::AesV3, 5, 2, "abc", true));
    EXPECT_EQ(crypt_data(key, CryptMethod::None, 4, 2, "abc", true), "abc");
}

TEST(Transform, SelectMethod) {
    SecurityHandler h;
    h.params.v = 2;
    // Below /V 4 there are no crypt filters, so the name is ignored and RC4 applies.
    EXPECT_EQ(select_method(h, Target::Named, "Identity"), CryptMethod::Rc4);
    h.params.v = 4;
    h.params.crypt_filters = {{"StdCF", CryptMethod::AesV2}, {"Mine", CryptMethod::Rc4}};
    h.params.stm_f = "StdCF";
    EXPECT_EQ(select_method(h, Target::String), CryptMethod::None);  // /StrF Identity
    EXPECT_EQ(select_method(h, Target::Stream), CryptMethod::AesV2);
    // While /EFF is empty, embedded files follow the stream filter; once it is set, it decides.
    EXPECT_EQ(select_method(h, Target::EmbeddedFile), CryptMethod::AesV2);
    h.params.eff = "Mine";
    EXPECT_EQ(select_method(h, Target::EmbeddedFile), CryptMethod::Rc4);
    // A filter name that is not listed means no encryption; it does not fall back to the stream
    // filter.
    EXPECT_EQ(select_method(h, Target::Named, "Unknown"), CryptMethod::None);
    EXPECT_EQ(select_method(h, Target::Named, ""), CryptMethod::None);
}

TEST(Transform, WalkOverStringsAndStreams) {
    // Metadata is switched off here so that the /Type /Metadata row below stays unencrypted.
    auto h = setup(settings(ProtectionMethod::Aes128, "u", "o", false), kId);
    // The rows naming /Other need this filter to exist, since an unknown name selects no
    // encryption.
    h.params.crypt_filters.push_back({"Other", CryptMethod::AesV2});
    const cos::ObjectId id{7, 0};
    Object dict(cos::Dictionary{{"T", Object::string("title")}, {"A", Object(cos::Array{Object::string("x", true), Object(3)})}});
    Object enc = crypt_object(dict, h, id, false);
    EXPECT_TRUE(enc.dict()->get("T")->as_string()->hex);
    EXPECT_NE(enc, dict);
    // Encrypting twice must give equal objects, so the IV cannot be random.
    EXPECT_EQ(enc, crypt_object(dict, h, id, false));
    Object dec = crypt_object(enc, h, id, true);
    EXPECT_EQ(dec.dict()->get("T")->as_string()->bytes, "title");
    EXPECT_EQ(*dec.dict()->get("A"), *dict.dict()->get("A"));

    struct Case {
        const char* dict;
        bool changed;
    } cases[] = {
        {"<< /Type /XRef /ID [(a)] >>", false},
        {"<< /Type /Metadata >>", false},
        {"<< /Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /Identity >>] >>", false},
        {"<< /Filter /Crypt >>", false},
        {"<< /Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /Other >>] >>", true},
        {"<< /Filter /Crypt /DecodeParms << /Name /Other >> >>", true},
        {"<< /Filter [/A /Crypt] /DecodeParms << /Name /Other >> >>", false},  // a single dictionary only for the first filter
        {"<< /Type /EmbeddedFile >>", true},
        {"<< >>", true},
    };
    for (const auto& c : cases) {
        Object s(stream(parse_dict(c.dict), "stream body bytes"));
        Object e = crypt_object(s, h, id, false);
        EXPECT_EQ(data_of(e) != "stream body bytes", c.changed) << c.dict;
        // Decryption has to reach the same choice from the same dictionary; otherwise the rows
        // left unencrypted would be turned into noise here.
        EXPECT_EQ(data_of(crypt_object(e, h, id, true)), "stream body bytes") << c.dict;
        if (std::string_view(c.dict).find("XRef") != std::string_view::npos) {
            EXPECT_EQ(e, s);  // not even the dictionary's strings
        }
    }
}

// The flag has no effect on the key below revision 4, so the request is dropped and no entry is
// written that a reader could take as meaningful.
TEST(Protect, Rc4IgnoresTheMetadataRequest) {
    auto h = setup(settings(ProtectionMethod::Rc4_128, "u", "o", false), kId);
    EXPECT_TRUE(h.params.encrypt_metadata);
    EXPECT_FALSE(make_encrypt_dictionary(h).contains_key("EncryptMetadata"));
}

TEST(Protect, EncryptObjectNumbersFollowEveryReferenceOnce) {
    // Objects 5 and 7 refer to each other, so a walk that did not remember visited numbers would
    // not end. Objects 6 and 8 resolve to nothing but still have to be listed.
    auto resolve = [](cos::ObjectId id) -> std::optional<Object> {
        switch (id.number) {
            case 5: return Object(cos::Dictionary{{"O", Object(cos::ObjectId{6, 0})}, {"CF", Object(cos::ObjectId{7, 0})}});
            case 7: return Object(cos::Dictionary{{"StdCF", Object(cos::ObjectId{8, 0})}, {"Back", Object(cos::ObjectId{5, 0})}});
            default: return std::nullopt;
        }
    };
    auto numbers = encrypt_object_numbers(Object(cos::ObjectId{5, 0}), resolve);
    // Sorting keeps the test independent of the order in which the walk finds the objects.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{5, 6, 7, 8}));
    // A dictionary written directly has no object number of its own, and this one holds no
    // references.
    EXPECT_TRUE(encrypt_object_numbers(Object(cos::Dictionary{}), resolve).empty());
}
