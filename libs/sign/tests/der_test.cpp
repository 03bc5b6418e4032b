/*
 * Pins down both directions of the DER code. Reader tests feed hex strings to the reading
 * functions and compare the decoded value or the exact error text, so rewording an error breaks
 * them. Writer tests compare output with fixed bytes, read lengths back through the reader, and
 * let the openssl tool parse a nested structure. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "quirewell/sign/der.hpp"
#include "tool.hpp"

namespace qw::sign::der {
namespace {

using test::hex;

std::string error_text(const Error& e) { return to_string(e); }

// The row 30 81 03 shows that a long-form length is accepted where one byte would do, while 80,
// the indefinite form, is refused. The rows 85 and 82 01 reach the same length error by different
// routes: the first announces five length bytes, the second announces two but supplies one.
TEST(DerReader, ElementsAndTheirFaults) {
    struct Case {
        const char* input;
        const char* error;      // empty when it reads
        std::uint8_t tag;
        std::size_t content;
        std::size_t rest;
    } cases[] = {
        {"30 81 03 02 01 05", "", 0x30, 3, 0},
        {"30 80 02 01 05 00 00", "malformed data: unsupported DER length", 0, 0, 0},
        {"1F 01 00", "not supported: multi-byte DER tags", 0, 0, 0},
        {"30", "malformed data: truncated DER length", 0, 0, 0},
        {"", "malformed data: truncated DER", 0, 0, 0},
        {"04 05 01 02", "malformed data: DER element runs past the end", 0, 0, 0},
        {"05 00", "", 0x05, 0, 0},
        {"02 01 05 00", "", 0x02, 1, 1},
        {"04 85 00 00 00 00 01", "malformed data: unsupported DER length", 0, 0, 0},
        {"04 82 01", "malformed data: unsupported DER length", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Bytes in = hex(c.input);
        auto r = read_element(in);
        // An empty error string marks a row that must read, so its first character picks the
        // branch.
        if (*c.error) {
            ASSERT_FALSE(r) << c.input;
            EXPECT_EQ(error_text(r.error()), c.error) << c.input;
        } else {
            ASSERT_TRUE(r) << c.input << ": " << error_text(r.error());
            EXPECT_EQ(r->first.tag, c.tag);
            EXPECT_EQ(r->first.content.size(), c.content);
            EXPECT_EQ(r->second.size(), c.rest);
            // The encoding spans header and content but not what follows: for 02 01 05 00 it is 4
            // - 1 = 3 bytes.
            EXPECT_EQ(r->first.encoding.size(), in.size() - c.rest);
        }
    }
}

// read_one refuses the input that read_element accepts with one byte left over. read_inner steps
// through an explicit wrapper (A0 around 02 01 07), and read_children splits a constructed element
// into its parts in order.
TEST(DerReader, ExactlyOneElement) {
    const Bytes in = hex("02 01 05 00");
    auto one = read_one(in);
    ASSERT_FALSE(one);
    EXPECT_EQ(error_text(one.error()), "malformed data: trailing bytes after DER element");
    const Bytes outer = hex("A0 03 02 01 07");
    auto inner = read_inner(*read_one(outer));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->tag, 0x02);
    const Bytes seq = hex("30 06 02 01 01 04 01 AA");
    auto kids = read_children(*read_one(seq));
    ASSERT_TRUE(kids);
    ASSERT_EQ(kids->size(), 2u);
    EXPECT_EQ((*kids)[1].tag, 0x04);
    // An empty SEQUENCE reads as a list of no children, not as an error.
    EXPECT_TRUE(read_children(*read_one(hex("30 00")))->empty());
}

TEST(DerReader, TagCheckNamesTheField) {
    const Bytes in = hex("02 01 00");
    auto r = expect_tag(*read_one(in), 0x30, "ContentInfo");
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "malformed data: ContentInfo: expected tag 0x30, found 0x02");
}

// An arc is a run of base-128 digits whose last byte has the top bit clear. 55 is 85 = 2 * 40 + 5,
// hence 2.5; 88 37 is 8 * 128 + 55 = 1079 = 80 + 999, hence 2.999. 2A 86 ends with the top bit set
// and is truncated. The padded arc 80 01 reads as 1. The two long rows sit on either side of the
// 64-bit limit: 2^64 - 1 reads, 2^64 fails.
TEST(DerReader, ObjectIdentifiers) {
    struct Case {
        const char* input;
        const char* result;  // text, or the error
        // A separate flag is needed because an OID without content reads successfully as empty
        // text, so an empty result cannot mark a failure.
        bool ok;
    } cases[] = {
        {"06 03 55 04 03", "2.5.4.3", true},
        {"06 00", "", true},
        {"06 02 2A 86", "malformed data: truncated OID", false},
        {"06 09 2A 86 48 86 F7 0D 01 07 01", "1.2.840.113549.1.7.1", true},
        {"06 01 55", "2.5", true},
        {"06 02 88 37", "2.999", true},
        {"06 03 2A 80 01", "1.2.1", true},
        {"06 0B 2A 82 80 80 80 80 80 80 80 80 00", "malformed data: OID arc too large", false},
        {"06 0B 2A 81 FF FF FF FF FF FF FF FF 7F", "1.2.18446744073709551615", true},
        {"04 01 2A", "malformed data: expected an OID", false},
    };
    for (const auto& c : cases) {
        const Bytes in = hex(c.input);
        auto e = read_one(in);
        ASSERT_TRUE(e) << c.input;
        auto r = read_oid(*e);
        if (c.ok) {
            ASSERT_TRUE(r) << c.input;
            EXPECT_EQ(*r, c.result);
        } else {
            ASSERT_FALSE(r) << c.input;
            EXPECT_EQ(error_text(r.error()), c.result);
        }
    }
}

// A leading 00 keeps the number positive, so nine content bytes can still fit 64 bits: 00 and
// eight FF give 2^64 - 1, whereas 01 and eight 00 give 2^64 and are refused. 80 alone is negative.
TEST(DerReader, SmallIntegersAndBitStrings) {
    const char* bad_int = "malformed data: expected a small non-negative INTEGER";
    struct Case {
        const char* input;
        std::optional<std::uint64_t> value;
    } ints[] = {
        {"02 01 00", 0},
        {"02 09 00 FF FF FF FF FF FF FF FF", 18446744073709551615ull},
        {"02 09 01 00 00 00 00 00 00 00 00", std::nullopt},
        {"02 01 80", std::nullopt},
        {"02 00", std::nullopt},
        {"04 01 01", std::nullopt},
    };
    for (const auto& c : ints) {
        const Bytes in = hex(c.input);
        auto r = read_small_uint(*read_one(in));
        if (c.value) {
            ASSERT_TRUE(r) << c.input;
            EXPECT_EQ(*r, *c.value);
        } else {
            ASSERT_FALSE(r) << c.input;
            EXPECT_EQ(error_text(r.error()), bad_int);
        }
    }
    // The first content byte of a BIT STRING counts the unused bits at its end. Here it is present
    // with no data after it, which is a valid empty string.
    const Bytes empty_bits = hex("03 01 00");
    auto bits = read_bit_string(*read_one(empty_bits));
    ASSERT_TRUE(bits);
    EXPECT_TRUE(bits->empty());
    // In turn: seven unused bits, a missing count byte, and the wrong tag.
    for (const char* input : {"03 02 07 80", "03 00", "04 01 00"}) {
        const Bytes in = hex(input);
        auto r = read_bit_string(*read_one(in));
        ASSERT_FALSE(r) << input;
        EXPECT_EQ(error_text(r.error()), "malformed data: expected a whole-byte BIT STRING");
    }
}

// Text comes back as UTF-8, and damaged text is repaired instead of refused: the odd last byte of
// a 1E string is dropped, and a lone surrogate D8 00 or a broken UTF-8 byte becomes U+FFFD. The
// pair D8 3D DE 00 joins to 10000 + (3D << 10) + 200 = U+1F600 in hex. Tag 14 is read as Latin-1,
// so E9 becomes C3 A9. An unsupported tag such as 1A gives nothing.
TEST(DerReader, DirectoryStrings) {
    struct Case {
        const char* input;
        std::optional<std::string> text;
    } cases[] = {
        {"1E 05 00 41 00 42 00", "AB"},
        {"14 01 E9", "\xC3\xA9"},
        {"1A 01 41", std::nullopt},
        {"13 01 40", "@"},
        {"0C 02 C3 28", "\xEF\xBF\xBD("},
        {"1E 02 D8 00", "\xEF\xBF\xBD"},
        {"1E 04 D8 3D DE 00", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        const Bytes in = hex(c.input);
        EXPECT_EQ(read_string(*read_one(in)), c.text) << c.input;
    }
}

// Two-digit years turn over between 49 (2049) and 50 (1950). Seconds may be absent and then read
// as 0, and a fraction of a second is dropped. The last row shows that digits are split into
// fields without a calendar check, so month 13 comes back as 13.
TEST(DerReader, Times) {
    auto t = [](std::uint8_t tag, std::string_view s) { return encode(tag, as_bytes(s)); };
    struct Case {
        Bytes input;
        std::optional<CivilDateTime> time;
        const char* error;
    } cases[] = {
        {t(0x17, "490101120000Z"), CivilDateTime{2049, 1, 1, 12, 0, 0}, ""},
        {t(0x17, "500101120000Z"), CivilDateTime{1950, 1, 1, 12, 0, 0}, ""},
        {t(0x17, "2401011200Z"), CivilDateTime{2024, 1, 1, 12, 0, 0}, ""},
        {t(0x18, "20240101120030.5Z"), CivilDateTime{2024, 1, 1, 12, 0, 30}, ""},
        {t(0x17, "240101120000+0100"), std::nullopt, "malformed data: times must be in UTC (Z)"},
        {t(0x17, "24ab01120000Z"), std::nullopt, "malformed data: time"},
        {t(0x17, "2401Z"), std::nullopt, "malformed data: time"},
        {t(0x04, "240101120000Z"), std::nullopt, "malformed data: expected a time"},
        {t(0x17, "\xFF" "Z"), std::nullopt, "malformed data: time"},
        {t(0x17, "241301120000Z"), CivilDateTime{2024, 13, 1, 12, 0, 0}, ""},
    };
    for (const auto& c : cases) {
        auto r = read_time(*read_one(c.input));
        if (c.time) {
            ASSERT_TRUE(r) << error_text(r.error());
            EXPECT_EQ(*r, *c.time);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(error_text(r.error()), c.error);
        }
    }
}

// Integers lose surplus leading zeros, gain a 00 when the top bit is set (80 becomes 00 80), and
// turn empty input into 0. set_of sorts its members by their encoded bytes, a prefix coming first.
// An extension writes its critical flag just when it is true, which accounts for the three bytes
// between lengths 0E and 0B.
TEST(DerWriter, WritesTheExpectedBytes) {
    struct Case {
        Bytes written;
        const char* expected;
    } cases[] = {
        {integer({}), "02 01 00"},
        {integer(hex("00 00")), "02 01 00"},
        {integer(hex("00")), "02 01 00"},
        {integer(hex("80")), "02 02 00 80"},
        {integer(hex("00 7F")), "02 01 7F"},
        {small_integer(1), "02 01 01"},
        {oid("1.2.840.113549.1.7.1"), "06 09 2A 86 48 86 F7 0D 01 07 01"},
        {oid("2.999.0"), "06 03 88 37 00"},
        {set_of({hex("31 00"), hex("30 03 02 01 01"), hex("30 02 05 00")}),
         "31 0B 30 02 05 00 30 03 02 01 01 31 00"},
        {set_of({hex("04 01 01"), hex("04 01 01 00")}), "31 07 04 01 01 04 01 01 00"},
        {extension("2.5.29.15", true, hex("03 02 06 C0")), "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 06 C0"},
        {extension("2.5.29.15", false, hex("03 02 06 C0")), "30 0B 06 03 55 1D 0F 04 04 03 02 06 C0"},
        {algorithm_identifier("2.16.840.1.101.3.4.2.1"), "30 0B 06 09 60 86 48 01 65 03 04 02 01"},
        {algorithm_identifier("1.2.840.113549.1.1.11", null()), "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00"},
        {attribute("1.2.840.113549.1.9.3", oid("1.2.840.113549.1.7.1")),
         "30 18 06 09 2A 86 48 86 F7 0D 01 09 03 31 0B 06 09 2A 86 48 86 F7 0D 01 07 01"},
        {bit_string(hex("AB")), "03 02 00 AB"},
    };
    for (const auto& c : cases) EXPECT_EQ(test::to_hex(c.written), test::to_hex(hex(c.expected))) << c.expected;
}

// The sizes straddle the changes of length form: 127 is the last to fit one byte, 128 needs 81,
// 256 needs two length bytes, and 70000 = 0x011170 needs three.
TEST(DerWriter, LengthForms) {
    struct Case {
        std::size_t size;
        const char* header;
    } cases[] = {{127, "04 7F"}, {128, "04 81 80"}, {256, "04 82 01 00"}, {70000, "04 83 01 11 70"}};
    for (const auto& c : cases) {
        const Bytes e = encode(0x04, Bytes(c.size, 0xAA));
        const Bytes h = hex(c.header);
        EXPECT_EQ(Bytes(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(h.size())), h);
        EXPECT_EQ(e.size(), h.size() + c.size);
        auto back = read_one(e);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->content.size(), c.size);
    }
}

TEST(DerWriter, OidArcsReadOneAtATime) {
    auto arcs = oid_arcs("1.2.840.113549.1.7.2");
    std::vector<std::uint64_t> got;
    while (auto a = arcs.next()) got.push_back(*a);
    EXPECT_EQ(got, (std::vector<std::uint64_t>{1, 2, 840, 113549, 1, 7, 2}));
}

// The writer takes its OIDs as program constants, so a malformed one ends the process instead of
// returning an error. A lone arc is refused too, since the first two arcs are encoded together.
TEST(DerWriterDeathTest, InvalidOidConstantStops) {
    EXPECT_DEATH((void)oid("1..2"), "valid OID constant");
    EXPECT_DEATH((void)oid("1"), "valid OID constant");
    EXPECT_DEATH((void)oid("1.x"), "valid OID constant");
}

TEST(DerWriter, OpensslParsesWhatWeWrite) {
    if (!test::have_openssl()) GTEST_SKIP() << "openssl not installed";
    test::ScratchDir dir;
    const Bytes value = sequence({
        small_integer(3),
        algorithm_identifier("1.2.840.113549.1.1.11", null()),
        set_of({attribute("1.2.840.113549.1.9.3", oid("1.2.840.113549.1.7.1")),
                attribute("1.2.840.113549.1.9.4", octet_string(Bytes(32, 0x11)))}),
        extension("2.5.29.15", true, bit_string(hex("C0"))),
        encode(0xA0, integer(hex("FF FF"))),
        encode(0x04, Bytes(300, 0x42)),
        encode(0x0C, as_bytes("caf\xC3\xA9")),
    });
    test::write_file(dir.file("v.der"), value);
    auto r = test::run("openssl asn1parse -inform DER -in " + dir.file("v.der"));
    EXPECT_EQ(r.status, 0) << r.output;
    // Finding the names shows that openssl recognised the OIDs, which a clean exit status alone
    // would not.
    EXPECT_NE(r.output.find("sha256WithRSAEncryption"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("X509v3 Key Usage"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace qw::sign::der
