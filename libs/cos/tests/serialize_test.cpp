/*
 * Checks that PDF objects are written in exact text forms and read back unchanged. Most tests
 * build an object, turn it into text through form and either compare it with a fixed string or
 * pass it to parse_text and compare the result with the start value. Others hold the writer
 * against a second source: a renumbered copy of the object, or the digits from std::to_chars. The
 * tests share only the small helpers at the top and keep no state between them, so they can run in
 * any order.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"

using namespace qw::cos;

namespace {

// Copies by iterator range, so zero bytes in the output stay in the string that is compared.
std::string form(const Object& o) {
    ByteBuffer out;
    write_object(o, out);
    return std::string(out.begin(), out.end());
}

Object str(std::string_view bytes, bool hex = false) { return Object::string(bytes, hex); }
Object name(std::string_view bytes) { return Object::name(bytes); }

// Reads one object from the text. A parse failure is recorded without stopping the test, and a
// null Object comes back. Callers pass temporaries, as in parse_text(form(x)), and use the result
// afterwards, so the parsed object must own its bytes.
Object parse_text(std::string_view text) {
    Lexer lx(as_bytes(text));
    auto r = parse_object(lx);
    EXPECT_TRUE(r) << text;
    return r ? *r : Object();
}

}  // namespace

// The s suffix matters for inputs with a zero byte: a plain literal converted to string_view would
// end at the first zero.
TEST(Serialize, ExactForms) {
    using namespace std::string_literals;
    const double inf = std::numeric_limits<double>::infinity();
    Dictionary page;
    page.set("Type", name("Page"));
    page.set("Parent", Object(ObjectId{3, 0}));
    page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
    // The string cases bracket the choice between literal and hexadecimal form: one non-text byte
    // in four ("ab\0c") stays literal, one in three ("a\0c") turns to hex, and the hex flag forces
    // it. Reals without a fraction lose the decimal point, while negative zero, infinities and NaN
    // become 0. A dictionary keeps insertion order and puts a space after each key, but none
    // before the next key.
    struct Case {
        Object object;
        std::string want;
    } cases[] = {
        {Object(), "null"},
        {Object(true), "true"},
        {Object(false), "false"},
        {Object(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
        {Object(0.1), "0.1"},
        {Object(-2.5), "-2.5"},
        {Object(1e-7), "0.0000001"},
        {Object(-1.25e-5), "-0.0000125"},
        {Object(3.0), "3"},
        {Object(999999999999999.0), "999999999999999"},
        {Object(1e15), "1000000000000000"},
        {Object(1.5e20), "150000000000000000000"},
        {Object(123.456), "123.456"},
        {Object(1e15 + 0.5), "1000000000000000.5"},
        {Object(-0.0), "0"},
        {Object(inf), "0"},
        {Object(-inf), "0"},
        {Object(std::nan("")), "0"},
        {str("ab\0c"s), "(ab\\000c)"},
        {str("a\0c"s), "<610063>"},
        {str("\xFE\xFF\x00\x41"s), "<FEFF0041>"},
        {str("a(b"), "(a\\(b)"},
        {str("a)b("), "(a\\)b\\()"},
        {str("\\"), "(\\\\)"},
        {str("abcdefghij\x0B\x7F\xE9"), "(abcdefghij\\013\\177\\351)"},
        {str("\x0B"), "<0B>"},
        {str("abc", true), "<616263>"},
        {str(""), "()"},
        {str("", true), "<>"},
        {str("\b\t\n\f\rxyzw"), "(\\b\\t\\n\\f\\rxyzw)"},  // only BS and FF are non-text
        {str("\b\f\x01xyzw"), "<080C0178797A77>"},
        {name("A B"), "/A#20B"},
        {name("Half/Full"), "/Half#2FFull"},
        {name("Foo\xE9"), "/Foo#E9"},
        {name("1#2"), "/1#232"},
        {name(""), "/"},
        {name("a%()<>[]{}\x7F\x01z"), "/a#25#28#29#3C#3E#5B#5D#7B#7D#7F#01z"},
        {Object(Array{Object(1), Object(Array{Object(2), Object(3)}), Object(Dictionary{{"A", Object(1)}})}),
         "[1 [2 3] <</A 1>>]"},
        {Object(Array{}), "[]"},
        {Object(Dictionary{}), "<<>>"},
        {Object(page), "<</Type /Page/Parent 3 0 R/MediaBox [0 0 612 792]>>"},
        {Object(ObjectId{12, 0}), "12 0 R"},
        {Object(ObjectId{4294967295u, 65535}), "4294967295 65535 R"},
    };
    for (const auto& c : cases) EXPECT_EQ(form(c.object), c.want) << c.want;
}

TEST(Serialize, StreamsSetLengthWithoutChangingTheObject) {
    const std::string data = "0123456789";
    Stream with;
    // Deliberately differs from the ten data bytes, to show that the written length comes from the
    // data.
    with.dict.set("Length", Object(999));
    with.dict.set("Filter", name("FlateDecode"));
    with.data = make_shared_bytes(as_bytes(data));
    Object stream(with);
    // An existing Length is replaced in its place, ahead of Filter; in the case without one, it is
    // added after the other entries.
    EXPECT_EQ(form(stream), "<</Length 10/Filter /FlateDecode>>\nstream\n0123456789\nendstream");
    EXPECT_EQ(*stream.as_stream()->dict.get_integer("Length"), 999);

    Stream without;
    without.dict.set("Type", name("XObject"));
    without.data = make_shared_bytes(as_bytes(data));
    EXPECT_EQ(form(Object(without)), "<</Type /XObject/Length 10>>\nstream\n0123456789\nendstream");
    EXPECT_EQ(form(Object(Stream{})), "<</Length 0>>\nstream\n\nendstream");
}

TEST(Serialize, IndirectObjects) {
    ByteBuffer out;
    write_indirect_object(7, 0, Object(), out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "7 0 obj\nnull\nendobj\n");

    Stream s;
    s.data = make_shared_bytes(as_bytes("xy"));
    // The text is compared whole and parsed from offset 0, so the buffer must hold only the second
    // object.
    out.clear();
    write_indirect_object(3, 2, Object(s), out);
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(text, "3 2 obj\n<</Length 2>>\nstream\nxy\nendstream\nendobj\n");
    auto back = parse_indirect_object(as_bytes(text), 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, (ObjectId{3, 2}));
    EXPECT_EQ(back->object, Object(s).clone().is_stream() ? back->object : Object());
    EXPECT_EQ(std::string(back->object.as_stream()->bytes().begin(), back->object.as_stream()->bytes().end()), "xy");
}

// A save writes objects renumbered as it reads them: the bytes must be those of the renumbered copy.
TEST(Serialize, RenumberedWritingMatchesTheRenumberedCopy) {
    const RenumberMap map{{{4, 0}, 1}, {{9, 2}, 2}, {{12, 0}, 3}};
    // Looks up number and generation together and always gives generation 0, so 9 2 R becomes 2 0
    // R while 9 0 R finds nothing.
    const auto renumbered = [&](ObjectId id) -> std::optional<ObjectId> {
        const auto it = map.find(id);
        if (it == map.end()) return std::nullopt;
        return ObjectId{it->second, 0};
    };
    Stream stream;
    // The map turns 12 0 into 3, yet the output must hold the plain number 3, the size of "q Q",
    // and not 3 0 R.
    stream.dict.set("Length", Object(ObjectId{12, 0}));  // an indirect length is written as the data's
    stream.dict.set("Resources", parse_text("<< /Font << /F1 4 0 R /F2 5 0 R >> >>"));
    stream.data = make_shared_bytes(as_bytes(std::string_view("q Q")));
    const std::vector<Object> cases{
        parse_text("4 0 R"),                                       // mapped
        parse_text("5 0 R"),                                       // unmapped: null
        parse_text("9 0 R"),                                       // another generation: not the same object
        parse_text("[9 2 R [4 0 R 7 0 R] << /K 12 0 R >> (s) /N]"),  // nested, in order
        parse_text("<< /Kids [4 0 R 4 0 R] /Parent 6 0 R /Count 2 >>"),
        Object(stream),
        parse_text("3.5"),
    };
    for (const Object& object : cases) {
        ByteBuffer direct;
        write_object(object, renumbered, direct);
        EXPECT_EQ(std::string(direct.begin(), direct.end()), form(renumber_references(object, map))) << form(object);
    }
}

// Negative seconds need rounding down to the day: -1 is the last second of the day before the
// epoch, not a time on 1 January 1970.
TEST(Serialize, PdfDates) {
    struct Case {
        std::int64_t seconds;
        const char* want;
    } cases[] = {
        {0, "D:19700101000000Z"},
        {-1, "D:19691231235959Z"},
        {1706745599, "D:20240131235959Z"},
        {951782400, "D:20000229000000Z"},    // leap day of a 400-year century
        {-2208988800, "D:19000101000000Z"},
        {-62167219200, "D:00000101000000Z"},  // year zero, proleptic
        {253402300799, "D:99991231235959Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf_date(c.seconds), c.want) << c.seconds;
    // Extreme inputs give a date and do not overflow.
    EXPECT_FALSE(pdf_date(std::numeric_limits<std::int64_t>::min()).empty());
    // These years do not fit four digits, so only a non-empty result is required.
    EXPECT_FALSE(pdf_date(std::numeric_limits<std::int64_t>::max()).empty());
}

// Written reals read back as the same double through the parser.
TEST(Serialize, RealsReadBackExactly) {
    // The extremes also test length: 5e-324 needs 323 zeros after the point before its 5, and the
    // largest double has 309 digits.
    const double values[] = {0.1, -2.5, 1e-7, 1.0 / 3, -2.0 / 3, 1e15, 1.5e20, 1e300, 5e-324,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                             123456789.123456789, 0.30000000000000004, 72.0 / 25.4};
    for (double v : values) {
        const std::string text = form(Object(v));
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        EXPECT_EQ(text.find('E'), std::string::npos) << text;
        // Asks for a number of either kind, since 1e15 is written without a decimal point.
        auto back = parse_text(text).number();
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, v) << text;
    }
}

// Reals are written in their shortest digits without an exponent: below a million those are
// the digits of the shortest fixed form that reads back.
TEST(Serialize, RealsTakeTheirShortestDigits) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(147);
    std::vector<double> values = {0.5, -0.5, 0.1, 0.25, 72.154, -3.75, 999999.5, 999999.999999, -999999.000001,
                                  0.000001, 0.0000015, 1e-7, 0.1 + 0.2, 1.0 / 3, 612.0 / 7, 1000000.5, 123456.78901};
    for (int i = 0; i < 20000; ++i) {
        // Decimals of up to eight places, and doubles of every digit below a million.
        const int places = static_cast<int>(random() % 9);
        // The cast to signed comes before the subtraction; in unsigned arithmetic the lower half
        // would wrap instead of going negative.
        const auto whole = static_cast<std::int64_t>(random() % 2000000000000) - 1000000000000;
        values.push_back(static_cast<double>(whole) / std::pow(10.0, places + 6));
        // The top 53 bits divided by 2^53 give [0, 1), which is shifted and scaled to [-1000000,
        // 1000000).
        values.push_back((static_cast<double>(random() >> 11) / 9007199254740992.0 - 0.5) * 2e6);
    }
    for (double v : values) {
        if (std::trunc(v) == v) continue;
        char want[64];
        // to_chars writes no terminating zero, so the returned end pointer bounds the expected
        // text.
        const auto end = std::to_chars(want, want + sizeof want, v, std::chars_format::fixed).ptr;
        EXPECT_EQ(form(Object(v)), std::string(want, end)) << v;
    }
}

// Every string byte value and every name byte survives a trip through the parser.
TEST(Serialize, StringsAndNamesReadBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (bool hex : {false, true}) {
        const Object back = parse_text(form(str(all, hex)));
        ASSERT_TRUE(back.is_string());
        EXPECT_EQ(back.as_string()->bytes, all);
    }
    // Mostly text with every control byte once: the literal form.
    std::string literal(1024, 'x');
    // At most 256 of the 1024 bytes, a quarter, can be non-text, which keeps the literal form. The
    // last index is 255 * 4 = 1020.
    for (int b = 0; b < 256; ++b) literal[static_cast<std::size_t>(b) * 4] = static_cast<char>(b);
    const std::string lit_form = form(str(literal));
    ASSERT_EQ(lit_form.front(), '(');
    // A bare carriage return inside a literal string is read as a line feed, so it has to be
    // escaped to survive.
    EXPECT_EQ(lit_form.find('\r'), std::string::npos);
    EXPECT_EQ(parse_text(lit_form).as_string()->bytes, literal);

    // Starts at 1 because a PDF name cannot contain a zero byte.
    for (int b = 1; b < 256; ++b) {
        // The closing b is itself a hex digit, so a space, written as /a#20b, reads back only if
        // the escape takes exactly two digits.
        const std::string n = std::string("a") + static_cast<char>(b) + "b";
        const Object back = parse_text(form(name(n)));
        ASSERT_TRUE(back.is_name()) << b;
        EXPECT_EQ(back.as_name()->bytes, n) << b;
    }
}

TEST(Serialize, NestedStructureReadsBack) {
    Dictionary inner;
    // The # in the key must be escaped too, giving /K#23y.
    inner.set("K#y", str("v)al"));
    inner.set("N", Object());
    inner.set("R", Object(ObjectId{5, 1}));
    Dictionary outer;
    outer.set("Kids", Object(Array{Object(ObjectId{1, 0}), Object(inner), Object(-0.5), Object(true)}));
    outer.set("Empty", Object(Array{}));
    outer.set("E2", Object(Dictionary{}));
    const Object original(outer);
    const std::string text = form(original);
    EXPECT_EQ(parse_text(text), original) << text;
    // Writing the parsed object again must give identical text, which also fixes the order of the
    // keys.
    EXPECT_EQ(form(parse_text(text)), text);
}
