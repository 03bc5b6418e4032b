/*
 * Checks decoding, encoding, number text and matrix arithmetic on small inputs whose results can
 * be worked out by hand. The helpers at the top turn text into operations and operations into a
 * comma-separated list of operators, which most decoding tests compare first. Operands, offsets
 * and image data are then checked where they matter. The damage cases fix exactly where reading
 * resumes, so a change to the recovery rules in decode() shows up here.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/parser.hpp"

using namespace qw;
using content::Operation;

namespace {

// A plain literal ends at its first NUL when it becomes a string_view, so input with NUL bytes has
// to come in as a std::string.
std::vector<Operation> decode(std::string_view text) { return content::decode(cos::as_bytes(text)); }

std::string text_of(const cos::ByteBuffer& b) { return std::string(b.begin(), b.end()); }

std::string ops_of(const std::vector<Operation>& ops) {
    std::string s;
    for (const auto& op : ops) s += (s.empty() ? "" : ",") + op.op;
    return s;
}

}  // namespace

TEST(Content, EmptyAndCommentOnly) {
    EXPECT_TRUE(decode("").empty());
    EXPECT_TRUE(decode(" \r\n\t% only a comment\n  %another").empty());
}

TEST(Content, OperationOffsetsAndOperands) {
    const auto ops = decode("q 1 0 0 1 50 50 cm /F1 12 Tf true null BDC Q");
    ASSERT_EQ(ops_of(ops), "q,cm,Tf,BDC,Q");
    const Operation& cm = ops[1];
    ASSERT_EQ(cm.operands.size(), 6u);
    for (const auto& o : cm.operands) EXPECT_TRUE(o.is_integer());
    // The span of cm starts at its first operand, byte 2, and ends just past the operator, whose
    // letters are bytes 16 and 17.
    EXPECT_EQ(cm.start, 2u);
    EXPECT_EQ(cm.end, 18u);
    EXPECT_EQ(ops[0].start, 0u);
    EXPECT_EQ(ops[0].end, 1u);
    EXPECT_EQ(ops[2].operands, (std::vector<cos::Object>{cos::Object::name("F1"), cos::Object(12)}));
    // The words true and null are operands of BDC, with null held as an empty object. The span
    // therefore starts at "true", byte 29.
    EXPECT_EQ(ops[3].operands, (std::vector<cos::Object>{cos::Object(true), cos::Object()}));
    EXPECT_EQ(ops[3].start, 29u);
    EXPECT_FALSE(ops[0].inline_image);
}

TEST(Content, DamageIsWorkedAround) {
    struct Case {
        const char* in;
        const char* ops;
    } cases[] = {
        {"10 20 m 30 40", "m"},                     // trailing operands dropped
        {"q ) } { Q", "q,Q"},                       // stray closers skipped
        {"[1 2] ] TJ", "TJ"},                       // stray ] skipped, TJ keeps the array
        {"BT (abc Tj ET", "BT"},                    // a broken literal string ends tokenizing
        {"1 0 0 RG <zz> Tj", "RG,Tj"},              // a byte in a hex string that is no digit reads as 0
        {"1 0 0 RG << /A 1 > Tj", "RG,Tj"},         // a broken dictionary: resume after <
        {"[1 (a)] TJ [ 0 0 m", "TJ,m"},             // unterminated array: resume inside it
        {"/A /B", ""},
        // A token begun as a number that is no number is an operator; a sign inside one is no word.
        {"1 0 0 1.0z 2 0 cm", "1.0z,cm"},
        {"1.0.0 1e3 9x\x02 Tz", "1.0.0,1e3,9x\x02,Tz"},
        {"1-0 --2 +3 .5 Tz", "Tz"},
    };
    for (const auto& c : cases) EXPECT_EQ(ops_of(decode(c.in)), c.ops) << c.in;

    auto tj = decode("[1 2] ] TJ");
    ASSERT_EQ(tj.size(), 1u);
    ASSERT_EQ(tj[0].operands.size(), 1u);
    EXPECT_EQ(tj[0].operands[0], cos::Object(cos::Array{cos::Object(1), cos::Object(2)}));

    auto word = decode("1 0 0 1.0z 2 0 cm");
    ASSERT_EQ(word.size(), 2u);
    // The odd word takes the three numbers before it, which leaves only two for cm.
    EXPECT_EQ(word[0].operands, (std::vector<cos::Object>{cos::Object(1), cos::Object(0), cos::Object(0)}));
    EXPECT_EQ(word[1].operands, (std::vector<cos::Object>{cos::Object(2), cos::Object(0)}));

    // The failed dictionary left nothing pending; what follows its first < is read again.
    auto bad_dict = decode("<< /A 1 > Tj");
    ASSERT_EQ(bad_dict.size(), 1u);
    EXPECT_EQ(bad_dict[0].start, 1u);
    // From byte 1 the text "< /A 1 >" is a hex string. Its digits are / as 0, then A and 1, and a
    // final 0 fills the last pair, which gives 0A 10.
    EXPECT_EQ(bad_dict[0].operands, (std::vector<cos::Object>{cos::Object(cos::String{"\x0A\x10", true})}));

    // As the page interpreter reads a hex string: every byte but white space and > is a digit.
    struct HexCase {
        const char* in;
        std::string bytes;
    } hex_cases[] = {
        {"<zz> Tj", std::string(1, '\0')},
        {"<41z42> Tj", std::string("A\x04\x20")},
        {"<4\x01" "42> Tj", "@B"},
        {"<41 obj 42> Tj", std::string("A\x0B\x04\x20")},
        {"[<41(x)42> 5] TJ", std::string("A\0\x04\x20", 4)},
    };
    // In "<41z42>" the z counts as 0, so the pairs are 41, 04 and 2 filled up to 20. In "<41 obj
    // 42>" the b is a true digit, so "ob" gives 0B and "j4" gives 04.
    for (const auto& c : hex_cases) {
        const auto ops = decode(c.in);
        ASSERT_EQ(ops.size(), 1u) << c.in;
        ASSERT_EQ(ops[0].operands.size(), 1u) << c.in;
        const cos::Object& operand = ops[0].operands[0];
        // The last case has its string inside an array, which shows that the rule holds there too.
        const cos::Object& string = operand.is_array() ? operand.as_array()->at(0) : operand;
        EXPECT_EQ(string, cos::Object(cos::String{c.bytes, true})) << c.in;
    }
}

TEST(Content, InlineImages) {
    using namespace std::string_literals;
    // The literal is split because a hex escape takes every hex digit after it, and the E would
    // become part of the number.
    const std::string data = "\xFF" "EI";  // looks like EI but has no whitespace before it
    const std::string src = "q BI /W 2 /H 1 /BPC 8 /CS /G ID " + data + " EI Q";
    const auto ops = decode(src);
    ASSERT_EQ(ops_of(ops), "q,BI,Q");
    const Operation& bi = ops[1];
    ASSERT_TRUE(bi.inline_image);
    EXPECT_EQ(bi.inline_image->data, data);
    EXPECT_TRUE(bi.operands.empty());
    EXPECT_EQ(bi.start, 2u);
    // Only the space and the Q after EI lie outside the span.
    EXPECT_EQ(bi.end, src.size() - 2);
    ASSERT_EQ(bi.inline_image->dict.size(), 4u);
    EXPECT_EQ(bi.inline_image->dict.get_name("CS"), "G");
    EXPECT_EQ(bi.inline_image->dict.get_integer("BPC"), 8);

    // Binary data with NUL bytes and a line end inside.
    const std::string binary = "\x00\n\x01\rEIx\x02"s;
    // The EI inside the data has a line end before it but an x after it, so it does not end the
    // image. The line end before the real EI is left out of the data. W plays no part in finding
    // that end.
    const auto bin = decode("BI /W 7 ID " + binary + "\nEI\n");
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_EQ(bin[0].inline_image->data, binary);

    // Operands pending before BI are dropped; the operation starts at them.
    const auto dropped = decode("1 2 BI /W 1 ID x EI");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(dropped[0].operands.empty());
    EXPECT_EQ(dropped[0].start, 0u);

    // Each case gives the data, the number of dictionary entries and the operators expected. In
    // "xyEI EI/Q" the first EI follows a y and is data, the second is closed by the slash, and the
    // name after it is dropped as a trailing operand.
    struct Case {
        std::string in;
        std::string data;
        std::size_t dict_size;
        std::string ops;
    } cases[] = {
        {"BI /W 2 ID abc", "abc", 1, "BI"},                // no EI: data runs to the end
        {"BI /W 2 ID EI Q", "", 1, "BI,Q"},                // EI right at the data start
        {"BI /W 2 ID", "", 1, "BI"},                       // nothing after ID
        {"BI /W 2 /H", "", 1, "BI"},                       // broken dictionary: rest given up
        {"BI /W 2 3 4 ID xx EI Q", "", 1, "BI"},           // key that is not a name
        {"BI ID\nxyEI EI/Q", "xyEI", 0, "BI"},             // EI followed by a delimiter
        {"BI /W 2 /W 3 ID\ta EI", "a", 1, "BI"},
    };
    for (const auto& c : cases) {
        const auto got = decode(c.in);
        EXPECT_EQ(ops_of(got), c.ops) << c.in;
        ASSERT_FALSE(got.empty()) << c.in;
        ASSERT_TRUE(got[0].inline_image) << c.in;
        EXPECT_EQ(got[0].inline_image->data, c.data) << c.in;
        EXPECT_EQ(got[0].inline_image->dict.size(), c.dict_size) << c.in;
    }
    // The second W replaces the first, which is why the table expects one entry.
    EXPECT_EQ(decode("BI /W 2 /W 3 ID\ta EI")[0].inline_image->dict.get_integer("W"), 3);
}

TEST(Content, WriteForms) {
    cos::ByteBuffer out;
    content::write_operation(Operation::make("Tf", {cos::Object::name("F1"), cos::Object(12)}), out);
    EXPECT_EQ(text_of(out), "/F1 12 Tf\n");

    // write_operation() appends to the buffer, so it is emptied between the checks.
    out.clear();
    content::write_operation(Operation::make("BT"), out);
    EXPECT_EQ(text_of(out), "BT\n");

    const std::string data = "\x01\x02";
    const auto ops = decode("BI /W 2 /H 1 /BPC 8 /CS /G ID " + data + " EI");
    ASSERT_EQ(ops.size(), 1u);
    // The space before EI in the input comes back as a line end, since the white space there is
    // not stored with the data.
    EXPECT_EQ(text_of(content::encode(ops)), "BI /W 2 /H 1 /BPC 8 /CS /G ID " + data + "\nEI\n");

    const Operation made = Operation::make("cm", {});
    // An operation that was not decoded has no place in any content, so both offsets are 0.
    EXPECT_EQ(made.start, 0u);
    EXPECT_EQ(made.end, 0u);
    EXPECT_FALSE(made.inline_image);
}

// Decoding what encode wrote gives the same operations back.
TEST(Content, EncodeDecodeRoundTrip) {
    // Mixes the shapes that are written in different ways: reals, a nested array, a hex string, a
    // dictionary with an escaped parenthesis and an inline image with an array in its dictionary.
    const std::string src =
        "q 0.5 0 0 0.5 10.25 -3 cm BT /F1 9 Tf [(Hi) -120 <00FF>] TJ ET\n"
        "/OC <</MCID 3/Alt (x\\)y)>> BDC BI /W 2 /H 1 /F [/AHx] ID 0A\nEI EMC Q";
    const auto first = decode(src);
    const auto text = text_of(content::encode(first));
    const auto second = decode(text);
    // Stops the test when the counts differ, as the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(first.size(), second.size()) << text;
    // The offsets are not compared, because spacing changes in the written text and moves them.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].op, second[i].op);
        EXPECT_EQ(first[i].operands, second[i].operands);
        EXPECT_EQ(first[i].inline_image, second[i].inline_image);
    }
    // The first encoding may differ from the source in spacing, but encoding once more must change
    // nothing.
    EXPECT_EQ(text_of(content::encode(second)), text);
}

TEST(Content, MatrixOperands) {
    using cos::Object;
    // Integers and reals may be mixed, and both end up as doubles.
    EXPECT_EQ(content::operands_as_matrix(std::vector<Object>{Object(1), Object(0.5), Object(0), Object(1), Object(-2), Object(3)}),
              (content::Matrix{1, 0.5, 0, 1, -2, 3}));
    EXPECT_FALSE(content::operands_as_matrix(std::vector<Object>{Object(1), Object(0), Object(0), Object(1), Object(0)}));
    EXPECT_FALSE(content::operands_as_matrix(
        std::vector<Object>{Object(1), Object(0), Object::name("x"), Object(1), Object(0), Object(0)}));
    // Seven numbers are refused as well; the extra one is not ignored.
    EXPECT_FALSE(content::operands_as_matrix(std::vector<Object>(7, Object(1))));
}

TEST(Content, TransformRect) {
    // The quarter turn maps (x, y) to (-y, x), so x runs from -20 to 0 and y from 0 to 10.
    EXPECT_EQ(content::transform_rect({0, 1, -1, 0, 0, 0}, {0, 0, 10, 20}), (content::Rect{-20, 0, 0, 10}));
    // Scaling comes before the shift: x gives 2 * 1 + 5 = 7 and 2 * 2 + 5 = 9, and y gives 3 + 7 =
    // 10 and 6 + 7 = 13.
    EXPECT_EQ(content::transform_rect({2, 0, 0, 3, 5, 7}, {1, 1, 2, 2}), (content::Rect{7, 10, 9, 13}));
    // Infinite scale makes 0 * inf = NaN at some corners; those are ignored.
    const double inf = std::numeric_limits<double>::infinity();
    const auto r = content::transform_rect({inf, 0, 0, 1, 0, 0}, {0, 0, 1, 1});
    // The corners at x = 1 give infinity, which raises the upper bound. The lower one keeps its
    // starting value, as infinity is not below it.
    EXPECT_EQ(r.x1, inf);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.y1, 1);
    const double nan = std::nan("");
    const auto all_nan = content::transform_rect({nan, nan, nan, nan, nan, nan}, {0, 0, 1, 1});
    // With every corner ignored the bounds keep their starting values, so the rectangle is inside
    // out.
    EXPECT_EQ(all_nan.x0, std::numeric_limits<double>::max());
    EXPECT_EQ(all_nan.x1, -std::numeric_limits<double>::max());
}

// Runs of unbalanced brackets must not make decoding quadratic; this finishes at once when bounded.
TEST(Content, HostileBracketRunsStayLinear) {
    const std::string hostile = "0 0 m " + std::string(64u << 10, '[');
    const auto ops = decode(hostile);
    // The m comes before the brackets and is complete by then, so it survives when the rest is
    // given up.
    EXPECT_EQ(ops_of(ops), "m");
    // A run of < tries dictionaries and hex strings instead of arrays. What is decoded does not
    // matter here, only that the call returns soon.
    const std::string dicts = std::string(64u << 10, '<') + " Q";
    (void)decode(dicts);
}

TEST(FmtNumber, Table) {
    // These cases use the default of three decimals. -0.0004 is under half of 0.001 and becomes 0
    // without a sign, while -0.0006 rounds to -0.001.
    const std::pair<double, const char*> cases[] = {
        {2.0004, "2"}, {9.9996, "10"}, {-0.0004, "0"}, {1.23456, "1.235"}, {100, "100"},
        {0.5523, "0.552"}, {-1.5, "-1.5"}, {12, "12"}, {-0.0, "0"}, {-0.0006, "-0.001"},
        {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(qw::content::fmt_number(value), text) << value;
}

TEST(MatrixMath, ProductAndInverse) {
    using qw::content::Matrix;
    Matrix turn{0, 1, -1, 0, 0, 612};
    Matrix shift{1, 0, 0, 1, 10, 20};
    // Turning first leaves the offset (0, 612), to which the shift adds (10, 20).
    EXPECT_EQ(qw::content::multiply(turn, shift), (Matrix{0, 1, -1, 0, 10, 632}));
    // Shifting first sends (10, 20) through the turn, which gives (-20, 10 + 612).
    EXPECT_EQ(qw::content::multiply(shift, turn), (Matrix{0, 1, -1, 0, -20, 622}));
    auto inverse = qw::content::invert(turn);
    ASSERT_TRUE(inverse);
    // The exact comparison works because the values are small whole numbers and the determinant is
    // 1.
    EXPECT_EQ(qw::content::multiply(turn, *inverse), (Matrix{1, 0, 0, 1, 0, 0}));
    // The second matrix has a determinant of about 1e-14, below the limit of 1e-12. The third has
    // one that is NaN, which the finite test catches.
    for (const Matrix& singular : {Matrix{0, 0, 0, 0, 1, 1}, Matrix{1e-7, 0, 0, 1e-7, 0, 0}, Matrix{NAN, 0, 0, 1, 0, 0}})
        EXPECT_FALSE(qw::content::invert(singular));
}

TEST(FormatNumber, FourDecimals) {
    // -0.00001 is below half of the last decimal kept, 0.00005, so it is written as 0.
    std::pair<double, std::string> cases[] = {{0.5, "0.5"}, {612, "612"}, {-0.00001, "0"}, {1.0 / 3, "0.3333"},
                                              {-1.23456, "-1.2346"}, {INFINITY, "0"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(qw::content::format_number(value), text) << value;
}

TEST(FmtNumber, DecimalsParameter) {
    EXPECT_EQ(qw::content::fmt_number(1.23456, 4), "1.2346");
    EXPECT_EQ(qw::content::fmt_number(-0.00004, 4), "0");
    // 2.5 lies exactly between two whole numbers and goes to the even one.
    EXPECT_EQ(qw::content::fmt_number(2.5, 0), "2");
    EXPECT_EQ(qw::content::fmt_number(123456789.0, 4), "123456789");
    // Values this large skip the rounding, so the number of decimals has no effect. One digit and
    // an exponent of 20 give a 1 and 20 zeros.
    EXPECT_EQ(qw::content::fmt_number(1e20, 3), "100000000000000000000");
    // Past 1e16 the shortest digits that read back as the same value.
    for (const auto& [value, text] : std::initializer_list<std::pair<double, std::string>>{
             {1e16, "10000000000000000"}, {-1.25e17, "-125000000000000000"}, {1e49, "1" + std::string(49, '0')},
             {123456789012345678.0, "123456789012345680"}, {-1.7976931348623157e308, "-17976931348623157" + std::string(292, '0')}})
        EXPECT_EQ(qw::content::fmt_number(value, 4), text) << value;
}
