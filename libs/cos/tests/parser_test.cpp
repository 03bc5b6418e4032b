#include <algorithm>
#include <bit>
#include <charconv>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/cos/parser.hpp"

using namespace qw::cos;

namespace {

Result<Object> parse(std::string_view text, std::size_t* pos = nullptr) {
    Lexer lx(as_bytes(text));
    auto r = parse_object(lx);
    if (pos) *pos = lx.pos;
    return r;
}

std::string err(const Result<Object>& r) { return r ? "<ok>" : to_string(r.error()); }

}  // namespace

TEST(Parser, Numbers) {
    struct Case {
        const char* in;
        Object want;
    } cases[] = {
        {"3.", Object(3.0)},        {".5", Object(0.5)},          {"--5.2", Object(-5.2)},
        {"++1.5", Object(1.5)},     {"1.2.3", Object(1.2)},       {".", Object(0.0)},
        {"-.", Object(0.0)},        {"1e5", Object(100000.0)},    {"99999999999999999999", Object(1e20)},
        {"+5", Object(5)},          {"+-5", Object(-5)},          {"-17", Object(-17)},
        {"0", Object(0)},           {"-0.0", Object(-0.0)},       {"4.5e2", Object(4.5e2)},
        {"1.5e", Object(1.5)},      {"9223372036854775807", Object(std::int64_t{9223372036854775807})},
        {"-94.914", Object(-94.914)}, {"1.5x", Object(1.5)},    {"0.25]", Object(0.25)},
        {"0.000000000000000000000000000001", Object(1e-30)},  // the longest real read the short way
        {"-0.000000000000000000000000000001", Object(-1e-30)},
        {"1234567890123456789012345678901234567890.5", Object(1234567890123456789012345678901234567890.5)},
    };
    for (const auto& c : cases) {
        auto r = parse(c.in);
        ASSERT_TRUE(r) << c.in << ": " << err(r);
        EXPECT_EQ(*r, c.want) << c.in;
    }
}

// A real is read the same wherever it stands, and as from_chars reads its text: digits before and
// after the point, none before it, and past what a double holds exactly or 22 decimals.
TEST(Parser, RealsReadAsFromCharsWhereverTheyStand) {
    const std::string reals[] = {
        "0.5",   ".5",     "-.5",   "-.0",      "-0.0",  "0.1",  "0.3",   "143.731",  "-94.914", "1.0",
        "9007199254740992.0",    // 2^53: exact
        "9007199254740993.0",    // 2^53 + 1: rounds
        "900719925474099.35",    // digits past 2^53
        "123456789.123456789",   // 18 digits
        "1234567890.1234567891", // 20 digits
        "0.0000000000000000000001",   // 22 decimals
        "0.00000000000000000000001",  // 23
        "-.12345678901234567890123456789",  // 31 characters
        "4503599627370497.5",
    };
    constexpr std::string_view keys[] = {"K"};
    for (const std::string& text : reals) {
        double want = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), want).ec, std::errc()) << text;
        const std::string forms[] = {text, "[" + text + "]", "[1 " + text + " /N]", "<< /K " + text + " >>",
                                     "<</K " + text + "/L 1>>"};
        for (const std::string& form : forms) {
            for (const bool keys_only : {false, true}) {
                Lexer lx(as_bytes(form));
                auto r = keys_only ? parse_object_keys(lx, keys) : parse_object(lx);
                ASSERT_TRUE(r) << form << ": " << err(r);
                EXPECT_EQ(lx.pos, form.size()) << form;
                const Object* value = &*r;
                if (const Array* a = r->as_array()) value = &(*a)[a->size() == 1 ? 0 : 1];
                if (const Dictionary* d = r->as_dictionary()) value = d->get("K");
                ASSERT_TRUE(value && value->as_real()) << form;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(*value->as_real()), std::bit_cast<std::uint64_t>(want)) << form;
            }
        }
    }
}

TEST(Parser, References) {
    struct Case {
        const char* in;
        Object want;
        std::size_t pos;
    } cases[] = {
        {"12 0 R", Object(ObjectId{12, 0}), 6},
        {"12 0 % note\nR", Object(ObjectId{12, 0}), 13},
        {"-1 0 R", Object(-1), 2},
        {"4294967296 0 R", Object(std::int64_t{4294967296}), 10},
        {"4294967295 0 R", Object(ObjectId{4294967295u, 0}), 14},
        {"5 70000 R", Object(ObjectId{5, 65535}), 9},
        {"5 99999999999 R", Object(ObjectId{5, 0}), 15},
        {"5 0 Rx", Object(5), 1},
        {"5 % comment to the end", Object(5), 1},
        {"5 0", Object(5), 1},
        {"5 /A", Object(5), 1},
        {"-0 0 R", Object(ObjectId{0, 0}), 6},  // minus zero is zero
        {"007 00 R", Object(ObjectId{7, 0}), 8},
        {"5 0R", Object(5), 1},
        {"5 0x R", Object(5), 1},
        {"123456789012345678 0 R", Object(std::int64_t{123456789012345678}), 18},
        {"5 4294967295 R", Object(ObjectId{5, 65535}), 14},  // the largest generation that does not overflow
        {"5 4294967296 R", Object(ObjectId{5, 0}), 14},
        {"5 00000000000000000000007 R", Object(ObjectId{5, 7}), 27},
        {"5 65534 R", Object(ObjectId{5, 65534}), 9},
        {"5 0 R/A", Object(ObjectId{5, 0}), 5},  // the usual " 0 R", before a delimiter
        {"5 0 R]", Object(ObjectId{5, 0}), 5},
        {"5 0 R\x01", Object(5), 1},            // or a control byte, which is regular
        {"5 0 RR", Object(5), 1},
        {"5 0 \nR", Object(ObjectId{5, 0}), 6},
        {"5 0 1 R", Object(5), 1},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        auto r = parse(c.in, &pos);
        ASSERT_TRUE(r) << c.in << ": " << err(r);
        EXPECT_EQ(*r, c.want) << c.in;
        EXPECT_EQ(pos, c.pos) << c.in;
    }
}

TEST(Parser, Strings) {
    struct Case {
        std::string in, bytes;
        bool hex;
    } cases[] = {
        {"(a(b)c)", "a(b)c", false},
        {"(\\101\\0611)", "A11", false},
        {"(\\777)", "\xFF", false},
        {"(a\\\r\nb)", "ab", false},
        {"(a\r\nb)", "a\nb", false},
        {"(a\rb)", "a\nb", false},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", "\n\r\t\b\f()\\q", false},
        {"(runs of plain bytes longer than a short string (nested) \\)\r\nand on\\\nward)",
         "runs of plain bytes longer than a short string (nested) )\nand onward", false},
        {"<41 42\n43>", "ABC", true},
        {"<4>", "\x40", true},
        {"<ABC>", "\xAB\xC0", true},
        {"<>", "", true},
    };
    for (const auto& c : cases) {
        auto r = parse(c.in);
        ASSERT_TRUE(r) << c.in << ": " << err(r);
        EXPECT_EQ(*r, Object(String{c.bytes, c.hex})) << c.in;
    }
    // Read as page content is, a byte of a hex string that is no digit is 0; white space is passed over.
    for (const auto& [in, bytes] : {std::pair<std::string, std::string>{"<4G>", "\x40"},
                                    {"<41zz 42>", std::string("A\0B", 3)},
                                    {"<o b>", std::string("\x0B")},
                                    {"<4(>", "\x40"}}) {
        Lexer lx(as_bytes(in));
        lx.other_hex_bytes_as_zero = true;
        auto r = parse_object(lx);
        ASSERT_TRUE(r) << in << ": " << err(r);
        EXPECT_EQ(*r, Object(String{bytes, true})) << in;
        EXPECT_EQ(lx.pos, in.size()) << in;
    }
    Lexer unterminated(as_bytes(std::string_view("<4G")));
    unterminated.other_hex_bytes_as_zero = true;
    EXPECT_FALSE(parse_object(unterminated));
}

TEST(Parser, NamesAndKeywords) {
    EXPECT_EQ(*parse("/A#42C"), Object::name("ABC"));
    EXPECT_EQ(*parse("/A#4"), Object::name("A#4"));
    EXPECT_EQ(*parse("/A#zz"), Object::name("A#zz"));
    EXPECT_EQ(*parse("/"), Object::name(""));
    EXPECT_EQ(*parse("/a/b"), Object::name("a"));
    EXPECT_EQ(*parse("true"), Object(true));
    EXPECT_EQ(*parse("false"), Object(false));
    EXPECT_EQ(*parse("null"), Object());
}

TEST(Parser, Dictionaries) {
    auto r = parse("<< /A 1 /B >>");
    ASSERT_TRUE(r) << err(r);
    EXPECT_EQ(*r, Object(Dictionary{{"A", Object(1)}, {"B", Object()}}));
    EXPECT_EQ(*parse("<< 5 /A 1 >>"), Object(Dictionary{{"A", Object(1)}}));
    auto dup = parse("<< /A 1 /X 0 /A 2 >>");
    ASSERT_EQ(dup->as_dictionary()->size(), 2u);
    EXPECT_EQ(dup->as_dictionary()->entries()[0].key, "A");
    EXPECT_EQ(dup->as_dictionary()->get_integer("A"), 2);
    EXPECT_EQ(*parse("<</Kids[1 0 R 2 0 R]/Count 2>>"),
              Object(Dictionary{{"Kids", Object(Array{Object(ObjectId{1, 0}), Object(ObjectId{2, 0})})},
                                {"Count", Object(2)}}));
    EXPECT_EQ(*parse("<< ) /A 1 >>"), Object(Dictionary{{"A", Object(1)}}));
}

// A key without a value: where another key follows its ">>", the page interpreter takes that ">>"
// as the value, null, and reads on; anything else after it, and the ">>" closes the dictionary.
TEST(Parser, KeyWithoutAValue) {
    const Object null;
    struct Case {
        std::string in;
        Object want;
        std::size_t end;  // where the reading stops
    } cases[] = {
        {"<< /Type >> /Annots [7 0 R] >>", Object(Dictionary{{"Type", null}, {"Annots", Object(Array{Object(ObjectId{7, 0})})}}), 30},
        {"<< /A >> /C >> /D 4 >>", Object(Dictionary{{"A", null}, {"C", null}, {"D", Object(4)}}), 22},
        {"<< /A >> %note\n/B 1 >>", Object(Dictionary{{"A", null}, {"B", Object(1)}}), 22},
        {"<< /A >>/B<</C>>/D 2>>>>", Object(Dictionary{{"A", null}, {"B", Object(Dictionary{{"C", null}, {"D", Object(2)}})}}), 24},
        {"<< /A << /B >> /C 3 >> /D 4 >>", Object(Dictionary{{"A", Object(Dictionary{{"B", null}, {"C", Object(3)}})}, {"D", Object(4)}}), 30},
        {"<< /A >> /B 1 >> /C 2 >>", Object(Dictionary{{"A", null}, {"B", Object(1)}}), 16},
        {"<< /A >>\nendobj", Object(Dictionary{{"A", null}}), 8},
        {"<< /A >> >>", Object(Dictionary{{"A", null}}), 8},
        {"<< /A >> 5 /C 3 >>", Object(Dictionary{{"A", null}}), 8},
        {"<< /A >>", Object(Dictionary{{"A", null}}), 8},
    };
    for (const auto& c : cases) {
        std::size_t end = 0;
        auto r = parse(c.in, &end);
        ASSERT_TRUE(r) << c.in << ": " << err(r);
        EXPECT_EQ(*r, c.want) << c.in;
        EXPECT_EQ(end, c.end) << c.in;
    }
}

TEST(Parser, RepeatedKeysKeepFirstPositionAndLastValue) {
    // Small and large dictionaries take different paths; both must agree with Dictionary::set.
    for (int keys : {3, 16, 17, 200}) {
        std::string text = "<<";
        Dictionary want;
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < keys; k += round + 1) {
                const std::string key = "K" + std::to_string(k);
                text += " /" + key + " " + std::to_string(round * 1000 + k);
                want.set(key, Object(round * 1000 + k));
            }
        }
        text += " /Last >>";
        want.set("Last", Object());
        auto r = parse(text);
        ASSERT_TRUE(r) << keys << ": " << err(r);
        EXPECT_EQ(*r, Object(want)) << keys;
    }
}

// Keys alike in length and first and last bytes are still told apart, and repeated ones merged.
TEST(Parser, KeysAlikeAtTheirEndsAreToldApart) {
    struct Case {
        const char* text;
        Dictionary want;
    } cases[] = {
        {"<< /Abc 1 /Axc 2 /Ac 3 >>", Dictionary{{"Abc", Object(1)}, {"Axc", Object(2)}, {"Ac", Object(3)}}},
        {"<< /Abc 1 /Axc 2 /Abc 3 >>", Dictionary{{"Abc", Object(3)}, {"Axc", Object(2)}}},
        {"<< /A 1 /B 2 /C 3 /#41 4 /D 5 >>", Dictionary{{"A", Object(4)}, {"B", Object(2)}, {"C", Object(3)}, {"D", Object(5)}}},
        {"<< /K /V /K >>", Dictionary{{"K", Object()}}},
        {"<< / 1 /# 2 / 3 >>", Dictionary{{"", Object(3)}, {"#", Object(2)}}},
    };
    for (const auto& c : cases) {
        auto r = parse(c.text);
        ASSERT_TRUE(r) << c.text << ": " << err(r);
        EXPECT_EQ(*r, Object(c.want)) << c.text;
    }
}

TEST(Parser, Errors) {
    struct Case {
        std::string in, message;
    } cases[] = {
        {"]", "syntax error at byte 0: unexpected byte 0x5d"},
        {"  }", "syntax error at byte 2: unexpected byte 0x7d"},
        {"foo", "syntax error at byte 0: unexpected keyword \"foo\""},
        {"fo\"o", "syntax error at byte 0: unexpected keyword \"fo\\\"o\""},
        {"12abc", "syntax error at byte 0: bad number \"12abc\""},
        {"-", "syntax error at byte 0: bad number \"-\""},
        {"+", "syntax error at byte 0: bad number \"+\""},
        {"1\xFF", "syntax error at byte 2: bad number"},
        {"(abc", "syntax error at byte 4: unterminated string"},
        {"(abc\\", "syntax error at byte 5: unterminated string"},
        {"[(a) (b(c)", "syntax error at byte 10: unterminated string"},  // an array's item
        {"[1 [(x\\)]", "syntax error at byte 9: unterminated string"},
        {"<4G>", "syntax error at byte 3: invalid hex digit"},
        {"<41", "syntax error at byte 3: unterminated hex string"},
        {"[1 2", "syntax error at byte 4: unterminated array"},
        {"[1 R]", "syntax error at byte 3: unexpected keyword \"R\""},
        {"<< /A 1", "syntax error at byte 7: unterminated dictionary"},
        {"<< /A ]>>", "syntax error at byte 6: unexpected byte 0x5d"},
        {"   ", "syntax error at byte 3: unexpected end of data"},
    };
    for (const auto& c : cases) EXPECT_EQ(err(parse(c.in)), c.message) << c.in;
}

// A stray word inside an array or as a value reads as null, as the page interpreter reads it; so do
// a stray delimiter and a word that ends or starts a part of the file inside an array, but as a value
// that word still breaks the object, and R without its numbers breaks it anywhere.
TEST(Parser, StrayWordsInsideReadAsNull) {
    struct Case {
        std::string in;
        std::optional<Object> want;  // none: an error
    } cases[] = {
        {"[\xCA 0 300 300]", Object(Array{Object(), Object(0), Object(300), Object(300)})},
        {"[1 foo (s)]", Object(Array{Object(1), Object(), Object(String{"s"})})},
        {"<< /A foo /B [x] >>", Object(Dictionary{{"A", Object()}, {"B", Object(Array{Object()})}})},
        // So does a token begun as a number that the interpreter reads as a word.
        {"<< /LastChar 99\x02/Widths [1.5x 1.0.0 2e3 7] >>",
         Object(Dictionary{{"LastChar", Object()}, {"Widths", Object(Array{Object(), Object(), Object(), Object(7)})}})},
        {"[null true false]", Object(Array{Object(), Object(true), Object(false)})},
        {"[true/A false(s)null[null]null]",
         Object(Array{Object(true), Object::name("A"), Object(false), Object(String{"s"}), Object(), Object(Array{Object()}), Object()})},
        {"[nullx truefalse fals n t f]", Object(Array{Object(), Object(), Object(), Object(), Object(), Object()})},
        {"[1 endobj 2]", Object(Array{Object(1), Object(), Object(2)})},
        {"[trailer]", Object(Array{Object()})},
        {"[1 0 obj 2 endobj 3]", Object(Array{Object(1), Object(0), Object(), Object(2), Object(), Object(3)})},
        {"[1 stream\nxyz\nendstream 2]", Object(Array{Object(1), Object(), Object(), Object(), Object(2)})},
        {"[1 xref startxref 2 0 R obj]", Object(Array{Object(1), Object(), Object(), Object(ObjectId{2, 0}), Object()})},
        {"<< /D [97 /a /b%PDF-1.3\n1 0 obj\nngle] >>",
         Object(Dictionary{{"D", Object(Array{Object(97), Object::name("a"), Object::name("b"), Object(1), Object(0), Object(), Object()})}})},
        {"[1 >> 2 >>> 3]", Object(Array{Object(1), Object(), Object(2), Object(), Object(), Object(3)})},
        {"[1 { } ) > 2]", Object(Array{Object(1), Object(), Object(), Object(), Object(), Object(2)})},
        {"[R 1]", std::nullopt},
        {"[1 R 2]", std::nullopt},
        {"[(a) R]", std::nullopt},
        {"[1 <<2]", std::nullopt},
        {"<< /A stream >>", std::nullopt},
        {"<< /A obj >>", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = parse(c.in);
        if (!c.want) {
            EXPECT_FALSE(r) << c.in;
            continue;
        }
        ASSERT_TRUE(r) << c.in << ": " << err(r);
        EXPECT_EQ(*r, *c.want) << c.in;
    }
}

// An integer as a dictionary's value is read as the page interpreter reads it: it stands before a
// key or the end; any other token after it is taken with it as null, and so is an integer and the
// token after that, unless that is R. Each case as the interpreter shows it.
TEST(Parser, IntegerValueTakesTheTokenAfterIt) {
    const Object null;
    const Object two(2);
    struct Case {
        std::string in;
        std::optional<Object> want;  // none: an error
        bool dropped = false;        // something stood where a key must be: the interpreter lost the object
    } cases[] = {
        {"<< /P -1804 triang /R 3 >>", Object(Dictionary{{"P", null}, {"R", Object(3)}})},
        {"<< /A 1 5 /B /C 2 >>", Object(Dictionary{{"A", null}, {"C", two}})},
        {"<< /A 1 5 /B 2 >>", Object(Dictionary{{"A", null}}), true},
        {"<< /A 1 5 6 /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 5 6 7 /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}}), true},
        {"<< /A 1 5 >> /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 5 >>", std::nullopt},
        {"<< /A 1 (s) /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 5 (a(b)c) /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 <4G1> /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 [1 2] /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}}), true},
        {"<< /A 1 << /X 2 >> /B 3 >>", Object(Dictionary{{"A", null}, {"X", two}})},
        {"<< /A 1 true /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 5 null /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 R /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 endobj /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 5 obj /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 ) /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 ] /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 5 -- /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 %c\n 5 %c\n 6 /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        // tokens the interpreter reads as integers: an optional plus, then digits and minus signs
        {"<< /A +1 triang /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1-2 triang /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 99999999999 triang /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 5- /B /C 2 >>", Object(Dictionary{{"A", null}, {"C", two}})},
        {"<< /A 1 1.2.3 /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        // references
        {"<< /A 1 5 R /B 2 >>", Object(Dictionary{{"A", Object(ObjectId{1, 5})}, {"B", two}})},
        {"<< /A 1 +5 R /B 2 >>", Object(Dictionary{{"A", Object(ObjectId{1, 5})}, {"B", two}})},
        {"<< /A 1 -0 R /B 2 >>", Object(Dictionary{{"A", Object(ObjectId{1, 0})}, {"B", two}})},
        {"<< /A -1 5 R /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 -5 R /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        {"<< /A 1 5 Rx /B 2 >>", Object(Dictionary{{"A", null}, {"B", two}})},
        // an integer before a key or the end, and what is no integer, read as before
        {"<< /A 1 /B 2 >>", Object(Dictionary{{"A", Object(1)}, {"B", two}})},
        {"<< /A -7>>", Object(Dictionary{{"A", Object(-7)}})},
        {"[1 5 triang]", Object(Array{Object(1), Object(5), null})},
    };
    for (const auto& c : cases) {
        Lexer lx(as_bytes(c.in));
        auto r = parse_object(lx);
        if (!c.want) {
            EXPECT_FALSE(r) << c.in;
            continue;
        }
        ASSERT_TRUE(r) << c.in << ": " << err(r);
        EXPECT_EQ(*r, *c.want) << c.in;
        EXPECT_EQ(lx.dropped, c.dropped) << c.in;
    }
    // It ends where the interpreter's dictionary ends: at the first ">>" after the run.
    std::size_t end = 0;
    ASSERT_TRUE(parse("<< /A 1 << /X 2 >> /B 3 >>", &end));
    EXPECT_EQ(end, 18u);
}

TEST(Parser, NestingLimitSkipsInnermostElement) {
    std::string text(129, '[');
    text += "1";
    text += std::string(129, ']');
    auto r = parse(text);
    ASSERT_TRUE(r) << err(r);
    const Object* o = &*r;
    int depth = 0;
    while (o->is_array() && !o->as_array()->empty()) {
        o = &o->as_array()->front();
        ++depth;
    }
    EXPECT_EQ(depth, 128);
    EXPECT_TRUE(o->is_array() && o->as_array()->empty());

    Lexer lx(as_bytes("1"));
    EXPECT_EQ(to_string(parse_object(lx, 129).error()), "syntax error at byte 0: nesting too deep");
    EXPECT_EQ(lx.pos, 0u);
}

// A literal string, read in its item's or entry's place, reads at every depth as a name there
// does: kept, skipped as the innermost element or failing the dictionary at the same depths.
TEST(Parser, StringsAtTheNestingLimitReadAsOtherValuesThere) {
    auto innermost = [](const Object& o) {
        const Object* at = &o;
        for (;;) {
            if (const Array* a = at->as_array(); a && !a->empty()) at = &a->front();
            else if (const Dictionary* d = at->as_dictionary(); d && d->get("K")) at = d->get("K");
            else return at;
        }
    };
    for (const unsigned depth : {126u, 127u, 128u, 129u}) {
        for (const bool in_dictionary : {false, true}) {
            auto text = [&](std::string_view value) {
                const std::string item = in_dictionary ? "<< /K " + std::string(value) + " >>" : std::string(value);
                return std::string(depth, '[') + item + std::string(depth, ']');
            };
            const auto string = parse(text("(s)"));
            const auto name = parse(text("/s"));
            const std::string where = std::to_string(depth) + (in_dictionary ? " dictionary" : " array");
            ASSERT_EQ(bool(string), bool(name)) << where;
            if (!name) continue;
            const Object* s = innermost(*string);
            const Object* n = innermost(*name);
            EXPECT_EQ(n->is_name(), s->is_string()) << where;
            if (s->is_string()) EXPECT_EQ(s->as_string()->bytes, "s") << where;
        }
    }
}

TEST(Parser, HostileNestingDoesNotOverflowTheStack) {
    std::string text(1'000'000, '[');
    EXPECT_FALSE(parse(text));
    std::string dicts;
    for (int i = 0; i < 200000; ++i) dicts += "<</A";
    EXPECT_FALSE(parse(dicts));
}

TEST(Lexer, KeywordNeedsADelimiterAfter) {
    Lexer lx(as_bytes("  % c\n obj<<"));
    EXPECT_TRUE(lx.keyword("obj"));
    EXPECT_EQ(lx.pos, 10u);
    Lexer lx2(as_bytes(" objx"));
    EXPECT_FALSE(lx2.keyword("obj"));
    EXPECT_EQ(lx2.pos, 1u);
}

namespace {

Result<IndirectObject> indirect(std::string_view text, std::uint64_t offset = 0, const LengthResolver& len = nullptr) {
    return parse_indirect_object(as_bytes(text), offset, len);
}

}  // namespace

TEST(IndirectObject, StreamsWithRightAndWrongLengths) {
    for (const char* length : {"5", "3", "99", "-1", "(x)"}) {
        std::string text = std::string("7 0 obj\n<< /Length ") + length + " >>\nstream\r\nhello\nendstream\nendobj\n";
        auto r = indirect(text);
        ASSERT_TRUE(r) << length << ": " << to_string(r.error());
        EXPECT_EQ(r->id, (ObjectId{7, 0}));
        const Stream* s = r->object.as_stream();
        ASSERT_TRUE(s);
        EXPECT_EQ(std::string(s->bytes().begin(), s->bytes().end()), "hello") << length;
        EXPECT_EQ(s->dict.get_integer("Length"), 5) << length;
    }
}

// A length is right only where white space alone stands between it and endstream: after a comment
// the data runs on to the endstream found, the comment's '%' a byte of a string the data may hold.
TEST(IndirectObject, ACommentAfterTheLengthIsPartOfTheData) {
    const struct {
        const char* length;
        const char* stream;  // between "stream\n" and "endstream"
        const char* data;
    } cases[] = {
        {"5", "hello\n", "hello"},
        {"5", "hello \r\n\t\n", "hello"},
        {"5", "hello%x\n", "hello%x"},
        {"5", "hello\n% x\n", "hello\n% x"},
        {"5", "BT (a%b) Tj ET\n", "BT (a%b) Tj ET"},
        {"5", "<4B65%%%%> Tj\n", "<4B65%%%%> Tj"},
    };
    for (const auto& c : cases) {
        const std::string text = fmt::format("7 0 obj << /Length {} >> stream\n{}endstream\nendobj\n", c.length, c.stream);
        auto r = indirect(text);
        ASSERT_TRUE(r) << text << ": " << to_string(r.error());
        const auto bytes = r->object.as_stream()->bytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.data) << text;
    }
}

// What stands where a dictionary key must be is left out, and the reading says so, however deep
// and in a stream's dictionary too; a stray word as a value, a key without a value and a repeated
// key are read with nothing left out.
TEST(IndirectObject, SaysWhenItLeftOutWhatStoodWhereAKeyMustBe) {
    const std::pair<const char*, bool> cases[] = {
        {"<< /FirstChar 97/JPXDecode /LastChar 99 /Widths [1] >>", true},
        {"<< 5 /Type /Page >>", true},
        {"[<< /A << /B (y) (x) >> >>]", true},
        {"<< /Length 2 /F /x ) >>\nstream\nab\nendstream", true},
        {"<< /A foo /B [x] >>", false},
        {"<< /A 1 /A 2 /C >>", false},
        {"<< /Length 2 >>\nstream\nab\nendstream", false},
        {"[1 2 (x)]", false},
    };
    for (const auto& [body, dropped] : cases) {
        auto r = indirect(std::string("4 0 obj\n") + body + "\nendobj\n");
        ASSERT_TRUE(r) << body << ": " << to_string(r.error());
        EXPECT_EQ(r->dropped, dropped) << body;
    }
}

TEST(IndirectObject, IndirectLengthUsesTheResolver) {
    std::string text = "7 0 obj << /Length 8 0 R >> stream\nab\nendstream\ncd\nendstream";
    auto r = indirect(text, 0, [](std::uint32_t n, std::uint16_t g) -> std::optional<std::int64_t> {
        return n == 8 && g == 0 ? std::optional<std::int64_t>(16) : std::nullopt;
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->object.as_stream()->bytes().size(), 16u);
    auto searched = indirect(text);
    EXPECT_EQ(searched->object.as_stream()->bytes().size(), 2u);
}

TEST(IndirectObject, DataWithoutLengthRunsPastACrossReferenceStreamItHolds) {
    const std::string xref = "9 0 obj\n<< /Type /XRef /W [1 2 1] /Size 3 /Length 4 >>\nstream\nABCD\nendstream\nendobj\n";
    const std::string other = "9 0 obj\n<< /Type /XObject /Length 4 >>\nstream\nABCD\nendstream\nendobj\n";
    struct Case {
        const char* name;
        std::string data;  // between "stream" and the end of the file
        std::string expected;
        bool ran_past = false;
    } cases[] = {
        {"held cross-reference stream", "1 0 " + xref + "2 0\nendstream\nendobj\n", "1 0 " + xref + "2 0", true},
        {"two of them", xref + xref + "tail\nendstream", xref + xref + "tail", true},
        // Any other stream inside, and a cross-reference stream with nothing after it, end the data
        // at the first endstream, as for every stream without a length.
        {"other stream", other + "tail\nendstream", other.substr(0, other.find("\nendstream"))},
        {"nothing after it", xref, xref.substr(0, xref.find("\nendstream"))},
        {"a mention only", "(9 0 obj << /Type /XRef >>) endstream and endstream", "(9 0 obj << /Type /XRef >>) "},
    };
    for (const Case& c : cases) {
        for (const char* length : {"", "/Length 8 0 R", "/Length 3"}) {
            const std::string text = fmt::format("7 0 obj\n<< /Type /ObjStm {} >>\nstream\n{}", length, c.data);
            auto r = indirect(text);
            ASSERT_TRUE(r) << c.name << ": " << to_string(r.error());
            const Stream* s = r->object.as_stream();
            ASSERT_TRUE(s) << c.name;
            EXPECT_EQ(std::string(s->bytes().begin(), s->bytes().end()), c.expected) << c.name << " " << length;
            EXPECT_EQ(r->holds_xref_stream, c.ran_past) << c.name << " " << length;
        }
    }
}
TEST(IndirectObject, DamagedEndstreamBeforeEndobjEndsTheDataAtTheLength) {
    const std::string next = "\n8 0 obj << /Length 2 >> stream\nab\nendstream\nendobj\n";
    struct Case {
        std::string after;  // what follows "stream\nhello\n"
        const char* length;
        std::optional<std::string> data;  // none: unreadable
    } cases[] = {
        {"endstrea.\nendobj", "5", "hello"},
        {"endstrem endobj", "5", "hello"},
        {"endstrea.\nendobj" + next, "5", "hello"},  // not run on to the next stream's endstream
        {"endstrea.\nendobj", "3", std::nullopt},   // a wrong length is no evidence
        {"endobj", "5", std::nullopt},               // nor is a lost endstream
        {"endstrea. endstrea.\nendobj", "5", std::nullopt},
        {"endstrea.\nendobj" + next, "3", "hello\nendstrea.\nendobj\n8 0 obj << /Length 2 >> stream\nab"},
        {"%x\nendstrea.\nendobj" + next, "5", "hello\n%x\nendstrea.\nendobj\n8 0 obj << /Length 2 >> stream\nab"},
    };
    for (const Case& c : cases) {
        const std::string text = fmt::format("7 0 obj << /Length {} >> stream\nhello\n{}", c.length, c.after);
        auto r = indirect(text);
        ASSERT_EQ(r.has_value(), c.data.has_value()) << text;
        if (!r) continue;
        const auto bytes = r->object.as_stream()->bytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *c.data) << text;
    }
}

TEST(IndirectObject, Failures) {
    struct Case {
        std::string in;
        std::uint64_t offset;
        std::string message;
    } cases[] = {
        {"7 0 obj << /Length 5 >> stream\nhello", 0, "syntax error at byte 31: stream without endstream"},
        {"7 0 obj << >> stream\nab", 0, "syntax error at byte 21: stream without endstream"},
        {"7 0 objx 1", 0, "syntax error at byte 4: expected 'obj'"},
        {"junk x 0 obj 1", 5, "syntax error at byte 5: expected object header"},
        {"-7 0 obj 1", 0, "syntax error at byte 0: expected object header"},
        {"7 0 obj (abc", 0, "syntax error at byte 12: unterminated string"},
    };
    for (const auto& c : cases) {
        auto r = indirect(c.in, c.offset);
        ASSERT_FALSE(r) << c.in;
        EXPECT_EQ(to_string(r.error()), c.message) << c.in;
    }
}

TEST(IndirectObject, UnclosedDictionaryStopsAtTheFileKeywords) {
    // A direct parse skips stray keywords in a dictionary body.
    EXPECT_EQ(*parse("<< /A (1) endobj /B 2 >>"), Object(Dictionary{{"A", Object(String{"1"})}, {"B", Object(2)}}));
    // Read from a file, an unclosed dictionary does not swallow the objects after it.
    for (const char* text : {"5 0 obj << /A 1 endobj 6 0 obj << /B 2 >> >> endobj",
                             "5 0 obj << /A << /B [1 << /C 2 endobj\n6 0 obj << >> >> >> >> >> endobj"}) {
        auto r = indirect(text);
        ASSERT_TRUE(r) << text << ": " << to_string(r.error());
        EXPECT_TRUE(r->object.is_null()) << text;
    }
    auto before_trailer = indirect("5 0 obj << /A 1 trailer << /Root 1 0 R >> >> startxref 0");
    ASSERT_FALSE(before_trailer);
    EXPECT_EQ(to_string(before_trailer.error()), "syntax error at byte 16: unterminated dictionary");
    auto closed = indirect("5 0 obj << /A 1 /Note (endobj) /B [/endobj] >> endobj");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->object.as_dictionary()->size(), 3u);
}

TEST(IndirectObject, HeaderForms) {
    auto stray = indirect("7 0 obj ) endobj");
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->object, Object());
    auto big = indirect("99999999999 70000 obj 1 endobj");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->id, (ObjectId{4294967295u, 65535}));
    auto plus = indirect("%c\n +3 +0 obj [1] endobj");
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->id, (ObjectId{3, 0}));
    auto past = indirect("1 0 obj 1", 100);
    EXPECT_FALSE(past);
    auto bare = indirect("7 0 obj<</Length 0>>stream\nendstream");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->object.as_stream()->bytes().size(), 0u);
}

namespace {

// The entries of `full` whose keys are listed, in order.
Object kept_entries(const Object& full, std::span<const std::string_view> keys) {
    const Dictionary* d = full.as_dictionary();
    if (!d) return full.clone();
    Dictionary out;
    for (const DictEntry& e : d->entries())
        if (std::find(keys.begin(), keys.end(), e.key) != keys.end()) out.entries().push_back({e.key, e.value.clone()});
    return Object(std::move(out));
}

}  // namespace

TEST(Parser, KeysParseReadsLikeTheFullParseAndKeepsTheListedEntries) {
    constexpr std::string_view keys[] = {"Type", "Kids", "Annots"};
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::string cases[] = {
        "<< /Type /Page /Contents 5 0 R /Annots [1 0 R 2 0 R] /Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Resources << /X (a(b)c\\) ) /Y <41 42> >> /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Type /Pages /Other 1 /Type /Page >>",       // repeated keys: last value
        "<< /Annots >>",                                             // a key without a value
        "<< /Junk >> /Type /Page >>",                                // ... and a key after its ">>"
        "<< /C << /K >> /Kids [1] >> /Type /Page >>",
        "<< /C [<< /K >> /D 1 >>] /Type /Page >>",
        "<< 5 /Annots [1] ) /Junk ] /Type /Page >>",                 // stray tokens between entries
        "<< /Contents [1 2 ) ] /Type /Page >>",                      // a failing skipped value
        "<< /Contents (unterminated /Type /Page >>",
        "<< /Contents <4G> /Type /Page >>",
        "<< /Contents " + deep + " /Type /Page >>",                  // too deep below a skipped key
        "<< /Kids " + deep + " /Type /Page >>",                      // too deep below a kept key
        "<< /Type /Page",
        "<< /A << /B [1 << /C 2 >> ] >> /Kids [] >>",
        // skipped values of every kind, the odd forms included
        "<< /C -0 0 R /D 5 0R /E [5 99999999999 R 7 65536 R -3 0 R] /Type /Page >>",
        "<< /C (a\\) /Kids [1]) /D (\\101\r\n) /E <41 4 2> /Type /Page >>",
        "<< /C 1.2.3 /D +5 0 R /E 12345678901234567890 /F 1\xff /G -.5 /Type /Page >>",
        "<< /C <</A<</B 1>>>> /D << /K >> /E [/a#41/b true false null] /Type /Page >>",
        "<< /C %note\n 4 %note\n 0 %note\n R /Type /Page >>",
        "<< /C [1 2 nul] /Type /Page >>",                              // a bad keyword deep in a skipped value
        "<< /C [null true(x)false[null]nullx] /Kids [true null] /Type /Page >>",
        "<< /C [(a) (b\\) (c)) R] /Kids [(a)(b)] /Type /Page >>",       // strings skimmed in place, a failing one
        "<< /Kids " + std::string(128, '[') + "null true" + std::string(128, ']') + " /Type /Page >>",  // at the limit
        "<< /Kids " + std::string(129, '[') + "null" + std::string(129, ']') + " /Type /Page >>",
        "<< /C 1 5 6 /Type /Page /D 1 (x) /E -1 5 R /F 1 +5 R /Kids [1] /G 1 5 >> /Annots 2 >>",  // integer runs
        "<< /C [[[(x] /Type /Page >>",
        "<< /C [/A /B 1 0 R 2.5 -.5 -7 0] /D << /E 1 /F /G /H [3] >> /Type /Page >>",  // items skimmed in place
        // skipped arrays of numbers: where an R ends a reference, and where it is a stray word
        "<< /C [0 0 0] /D [0 .5 .5 143.731 -2] /E [1 0 R 2 0 R 3 0 R] /Type /Page >>",
        "<< /C [1 2 3 R] /D [1 2 3 4 R 5] /E [-0 0 R] /F [4294967295 65536 R] /Type /Page >>",
        "<< /C [1 2 R R] /Type /Page >>",
        "<< /C [5 R] /Type /Page >>",
        "<< /C [1 -2 R] /Type /Page >>",
        "<< /C [4294967296 0 R] /Type /Page >>",
        "<< /C [1 123456789012345678901 R] /D [1234567890123456789 0 R] /Type /Page >>",
        "<< /C [1 0.5 R] /Type /Page >>",
        "<< /C [1.5 2 R] /Type /Page >>",
        "<< /C [1 %c\n 0 %c\n R /Fit 2 0 R] /Type /Page >>",
        "<< /C [1 0 Rx] /Type /Page >>",
        "<< /C [1 0 R[2 0 R(x)/N 3]] /D << /E [4 0 R] /F [5 R] >> /Type /Page >>",
        "<< /C [1 0 R /Type /Page >>",
        "<< /C [1 0",
        // keys near the listed ones: the same length and first byte, a prefix, a longer one, none
        "<< /Typo 1 /Kidz 2 /Annotz 3 /Annota 4 /Typ 5 /Types 6 / 7 /Pype 8 /Type /Page /kids 9 >>",
        "<< /C << /A 1 /B",                                          // cut off after a key
        "<< /C << /A",
        "<< /C [1 -",
        "<< /C [/A",
        "<< /C (ab\\",
        "<< /C <4",
        "<< /C -",
        "[1 2 /Type]",                                               // not a dictionary: read whole
        "(text)",
        "12 0 R",
        "]",
        "",
    };
    for (const std::string& text : cases) {
        std::size_t full_end = 0;
        auto full = parse(text, &full_end);
        Lexer lx(as_bytes(text));
        auto kept = parse_object_keys(lx, keys);
        EXPECT_EQ(lx.pos, full_end) << text;
        ASSERT_EQ(bool(kept), bool(full)) << text;
        if (full) EXPECT_EQ(*kept, kept_entries(*full, keys)) << text;
        else EXPECT_EQ(err(kept), err(full)) << text;
    }
}

TEST(IndirectObject, KeysReadLeavesStreamsAndUnreadableBodiesToTheFullRead) {
    constexpr std::string_view keys[] = {"Type"};
    auto page = parse_indirect_object_keys(as_bytes("4 0 obj << /Type /Page /Contents 5 0 R >> endobj"), 0, keys);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->id, (ObjectId{4, 0}));
    EXPECT_EQ(page->object, Object(Dictionary{{"Type", Object(Name{"Page"})}}));
    for (std::string_view text : {"4 0 obj << /Type /XObject /Length 2 >> stream\nab\nendstream endobj",
                                  "4 0 obj ) endobj", "4 0 objx << >>", "4 0 ob << >>", "4 0 oBj << >>",
                                  "4 0 obj", "x 0 obj << >>"})
        EXPECT_FALSE(parse_indirect_object_keys(as_bytes(text), 0, keys)) << text;
}

// A run of integers, read as one call after another of parse_integer reads it: the same values,
// stopping at the same one, the cursor left in the same place, for every count asked for.
TEST(Parser, IntegersReadAsOneIntegerAfterAnother) {
    const std::string cases[] = {
        "10 0 11 25 12 61 << /A 1 >>",
        "1 0 2 7 3 9",                      // ends with the data
        "1 0 2 7 3 9 ",
        "4 0 R 5 6",                        // a reference first
        "7 8 9 0 R 11 12",                  // a reference after two integers
        "7 8 9 0 Rx 11 12",
        "1 %c\n 2\r\n%c\n3 %\n4 5 6",       // comments between
        "1 2 3 -4 5 6 7 8",                 // a sign stops the plain run
        "1 2 +3 4 5 6",
        "1 2 3.5 4 5 6",
        "1 2 123456789012345678 4 5 6",     // 18 digits
        "1 2 1234567890123456789 4 5 6",    // 19
        "1 2 99999999999999999999 4 5 6",
        "1 2 4294967296 0 R 5",             // too large to be a reference's number
        "1 2 3 4 5 99999 R",
        "1 2 3x 4",
        "1 2 3/A 4",
        "1 12 123 1234 12345 123456 1234567 12345678 123456789 0 9999999 7",  // each width read as one word
        "16643 0 16644 57 16645 7061290 ",
        "1 2 1234567x 4 5 6 7 8",           // a regular byte right after the word's digits
        "1 2 0000007 00000007 4 5 6 7 8",
        "1 2 3 4\x01 5 6 7 8 9",              // a control byte right after the digits
        "123 4567",                         // the last ones shorter than a word
        "1 2 3(a) 4",
        "1 2 3[4 5] 6",
        "00 007 0 1",
        "",
        "  %only a comment",
        "1",
        "1 2",
    };
    for (const std::string& text : cases) {
        for (std::size_t count = 0; count <= 10; ++count) {
            Lexer one(as_bytes(text));
            std::vector<std::int64_t> want;
            while (want.size() < count) {
                const std::optional<std::int64_t> v = parse_integer(one);
                if (!v) break;
                want.push_back(*v);
            }
            Lexer run(as_bytes(text));
            std::vector<std::int64_t> got(count, -99);
            got.resize(parse_integers(run, got));
            EXPECT_EQ(got, want) << text << " count " << count;
            EXPECT_EQ(run.pos, one.pos) << text << " count " << count;
        }
    }
}

TEST(Parser, IntegerReadAgreesWithTheFullParse) {
    const std::string cases[] = {
        "12", "-7", "0", "+5", "007", " \r\n%c\n 42 ", "-0", "123456789012345678", "1234567890123456789",
        "99999999999999999999", "9223372036854775808", "4294967296 0 R", "1 0 R", "1 0 Rx", "5 0 obj", "3 4",
        "3.5", "-.5", "12abc", "-", "/Name", "(7)", "[1]", "true", "", "  ", "% only a comment",
        "1\xff", "--5", "12 99999 R",
    };
    for (const std::string& text : cases) {
        std::size_t full_end = 0;
        auto full = parse(text, &full_end);
        Lexer lx(as_bytes(text));
        const std::optional<std::int64_t> read = parse_integer(lx);
        EXPECT_EQ(lx.pos, full_end) << text;
        const std::int64_t* want = full ? full->as_integer() : nullptr;
        ASSERT_EQ(read.has_value(), want != nullptr) << text;
        if (want) { EXPECT_EQ(*read, *want) << text; }
    }
}

namespace {

// The items a dictionary's listed keys hold, by key, as parse_object_keys builds them; none
// where it fails or a value is no array.
std::optional<std::vector<Array>> built_items(std::string_view text, std::span<const std::string_view> keys,
                                              std::size_t& end) {
    Lexer lx(as_bytes(text));
    auto kept = parse_object_keys(lx, keys);
    end = lx.pos;
    if (!kept || !kept->is_dictionary()) return std::nullopt;
    std::vector<Array> out(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const Object* value = kept->as_dictionary()->get(keys[k]);
        if (value && !value->is_array()) return std::nullopt;
        if (value) out[k] = *value->as_array();
    }
    return out;
}

}  // namespace

// Arrays read in place give the items parse_object_keys builds and leave the cursor where it does;
// what they do not read so, they leave to it.
TEST(Parser, ArraysReadInPlaceAsTheDictionaryIsRead) {
    constexpr std::string_view keys[] = {"Names", "Kids"};
    const struct {
        std::string text;
        bool in_place;
    } cases[] = {
        {"<< /Limits [(a) (b)] /Names [(a) 9 0 R (b\\051\\\\) 10 0 R] >> endobj", true},
        {"<</Kids[1 0 R 2 0 R]/Names[<41 42>/N 3 -4.5 .5 null true false 12]>>", true},
        {"<< /Kids [] /Type /Pages /Count 4 /Parent 3 0 R /X << /Y [1 (z)] >> >>", true},
        {"<<>>", true},
        {"<< /Names [(a) 9 0 R] /Names [(b) 10 0 R] >>", false},  // the last value wins, in the first place
        {"<< /Names 12 0 R >>", false},                           // an array by reference
        {"<< /Names [[1] (a)] >>", false},                        // an array in the array
        {"<< /Names [<< /D 1 >> (a)] >>", false},
        {"<< /Names [(a) 1 2 3 R] >>", true},                     // 1, then 2 3 R
        {"<< /Names [(a) +5] >>", false},
        {"<< /Names [(a) 1 0 Rx] >>", false},
        {"<< /Names [(a) word] >>", false},                       // a stray word reads as null
        {"<< /Names [(a) ) ] >>", false},
        {"<< /Na#6des [(a)] >>", false},                          // a key with an escape
        {"<< /Names >>", false},                                  // a key without a value
        {"<< /Other 1 2 /Names [(a)] >>", false},                 // an integer run, read as one value
        {"<< /Other +1 /Names [(a)] >>", false},
        {"<< /Names [(a) <4G>] >>", false},
        {"<< /Names [(a", false},
        {"<< /Names [(a) 1 0 R] ", false},
        {"<< /Names [(a)] > >>", false},
        {"[(a) (b)]", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::size_t end = 0;
        const auto built = built_items(c.text, keys, end);
        std::vector<Array> visited(std::size(keys));
        auto visit = [&](std::size_t key, const Object& item) { visited.at(key).push_back(item); };
        Lexer lx(as_bytes(c.text));
        const bool read = visit_dictionary_arrays(lx, keys, visit);
        EXPECT_EQ(read, c.in_place) << c.text;
        if (!read) continue;
        ASSERT_TRUE(built) << c.text;
        EXPECT_EQ(visited, *built) << c.text;
        EXPECT_EQ(lx.pos, end) << c.text;
    }
}

// A dictionary of references under a listed key, read in place, gives the entries
// parse_object_keys keeps, in order, the cursor where it leaves it; what is not in that plain form
// is left to it.
TEST(Parser, DictionaryOfReferencesReadInPlaceAsParseObjectKeysReadsIt) {
    constexpr std::string_view keys[] = {"Font"};
    const struct {
        std::string text;
        bool in_place;
    } cases[] = {
        {"<< /Font << /F2 6 0 R /F1 5 0 R >> /ProcSet [/PDF /Text] >>", true},
        {"<</ProcSet[/PDF]/Font<</F1 5 0 R/F2 12 3 R>>>> endobj", true},
        {"<< /XObject << /Im1 7 0 R >> >>", true},  // no font list
        {"<< /Font << >> >>", true},
        {"<< /Font << /F1 5 0 R /F1 6 0 R >> >>", false},  // a key set twice keeps its last value
        {"<< /Font << /F1 5 0 R >> /Font << /F2 6 0 R >> >>", false},
        {"<< /Font 9 0 R >>", false},                        // a list of its own
        {"<< /Font << /F1 << /Subtype /Type3 >> >> >>", false},
        {"<< /Font << /F1 5 >> >>", false},
        {"<< /Font << /F1 -5 0 R >> >>", false},
        {"<< /Font << /F#31 5 0 R >> >>", false},            // a key with an escape
        {"<< /Font << /F1 >> >>", false},                    // a key without a value
        {"<< /Font << /F1 5 0 R", false},
        {"<< /Font << /F1 5 0 R >> > >>", false},
        {"[1 0 R]", false},
        {"", false},
    };
    for (const auto& c : cases) {
        Lexer part(as_bytes(c.text));
        const auto kept = parse_object_keys(part, keys);
        std::vector<DictEntry> visited;
        auto visit = [&](std::size_t key, BytesView name, ObjectId ref) {
            EXPECT_EQ(key, 0u);
            visited.push_back({Bytes(name), Object(ref)});
        };
        Lexer lx(as_bytes(c.text));
        const bool read = visit_dictionary_references(lx, keys, visit);
        EXPECT_EQ(read, c.in_place) << c.text;
        if (!read) continue;
        ASSERT_TRUE(kept && kept->is_dictionary()) << c.text;
        const Object* list = kept->as_dictionary()->get("Font");
        const std::vector<DictEntry> none;
        EXPECT_EQ(visited, list ? list->as_dictionary()->entries() : none) << c.text;
        EXPECT_EQ(lx.pos, part.pos) << c.text;
    }
}

// An array object read in place gives the items parse_object builds, the cursor where it leaves
// it; what is not in the plain form is left to it.
TEST(Parser, ArrayObjectReadInPlaceAsParseObjectReadsIt) {
    const struct {
        std::string text;
        bool in_place;
    } cases[] = {
        {"[12 0 R /XYZ 72 720.5 null] endobj", true},
        {"  [ 3 0 R/Fit ]", true},
        {"[(a\\051) <41 42> -1 .5 true false]", true},
        {"[(a) ) 1]", false},                 // a stray delimiter reads as null
        {"[]", true},
        {"[12 0 R /XYZ 72 720 [1]]", false},  // a nested array
        {"[12 0 R /XYZ word]", false},        // a stray word reads as null
        {"[12 0 R /XYZ 72", false},           // unterminated
        {"[12 0 R <<>>]", false},
        {"<< /D [1 0 R] >>", false},
        {"(name)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        Lexer whole(as_bytes(c.text));
        const auto built = parse_object(whole);
        Array visited;
        auto visit = [&](std::size_t key, const Object& item) {
            EXPECT_EQ(key, 0u);
            visited.push_back(item);
        };
        Lexer lx(as_bytes(c.text));
        const bool read = visit_array_items(lx, visit);
        EXPECT_EQ(read, c.in_place) << c.text;
        if (!read) continue;
        ASSERT_TRUE(built && built->is_array()) << c.text;
        EXPECT_EQ(visited, *built->as_array()) << c.text;
        EXPECT_EQ(lx.pos, whole.pos) << c.text;
    }
    std::vector<Object> items;
    auto visit = [&](std::size_t, const Object& item) { items.push_back(item); };
    EXPECT_EQ(visit_indirect_array_items(as_bytes("7 0 obj [8 0 R /Fit] endobj"), 0, visit), (ObjectId{7, 0}));
    EXPECT_EQ(items, (std::vector<Object>{Object(ObjectId{8, 0}), Object(Name{"Fit"})}));
    for (std::string_view text : {"7 0 ob [8 0 R]", "7 0 obj << /D [8 0 R] >>", "x 0 obj []"})
        EXPECT_FALSE(visit_indirect_array_items(as_bytes(text), 0, visit)) << text;
}

TEST(IndirectObject, ArraysReadInPlaceLeaveStreamsAndOtherHeadersToTheKeysRead) {
    constexpr std::string_view keys[] = {"Kids"};
    std::vector<Object> items;
    auto visit = [&](std::size_t, const Object& item) { items.push_back(item); };
    EXPECT_EQ(visit_indirect_dictionary_arrays(as_bytes("7 0 obj << /Kids [8 0 R] >> endobj"), 0, keys, visit),
              (ObjectId{7, 0}));
    EXPECT_EQ(items, (std::vector<Object>{Object(ObjectId{8, 0})}));
    for (std::string_view text : {"7 0 obj << /Kids [8 0 R] /Length 2 >> stream\nab\nendstream endobj",
                                  "7 0 ob << /Kids [] >>", "x 0 obj << >>", "7 0 obj [8 0 R]"})
        EXPECT_FALSE(visit_indirect_dictionary_arrays(as_bytes(text), 0, keys, visit)) << text;
}

// Entries read in place are the values parse_object_keys keeps, a key set twice handed over
// twice (its last value the one kept), and fail where it fails; a key only noted (here /Rect and
// /Dest) is handed over as null where it is there, and a dictionary under a trimmed key (/A) keeps
// only the inner keys asked for, each read the same way.
TEST(Parser, EntriesReadInPlaceAreTheKeptValues) {
    constexpr std::string_view keys[] = {"Subtype", "Rect", "A", "Dest"};
    const std::string cases[] = {
        "<< /Type /Annot /Border[0 0 0]/H/I/C[0 1 1] /Rect [ 266.063 590.8 301.774 600.789 ]\n"
        " /Subtype/Link/A<</Type/Action/S/URI/URI(https://example.org/a\\)b)>> >>",
        "<< /Subtype /Link /Dest 12 0 R /Rect [1 2 3 4] /Dest (name) >>",  // the last /Dest kept
        "<< /A 1 2 /Dest 5 /Rect -3 /Subtype >>",                         // an integer run, a key without a value
        "<< /Dest [3 0 R /XYZ null null 0] /Junk >> /Rect [0 0 1 1] >>",
        "<< 5 /Subtype /Link ) /Rect [1] >>",                             // stray tokens between entries
        "<< /Su#62type /Widget /A (x) >>",                                // an escaped key
        "<< /Subtype /Link /A << /S /GoTo /D [1 0 R /Fit] >>",            // unterminated
        "<< /Rect [1 2 3 4] /Contents (unterminated >>",
        "[1 2 3]",                                                        // no dictionary
        "12 0 R",
    };
    for (const std::string& text : cases) {
        Lexer whole(as_bytes(text));
        auto kept = parse_object_keys(whole, keys);
        std::vector<std::optional<Object>> values(std::size(keys));
        auto visit = [&](std::size_t key, Object& value) { values.at(key) = std::move(value); };
        Lexer lx(as_bytes(text));
        auto read = visit_dictionary_entries(lx, keys, visit);
        if (!kept) {
            EXPECT_FALSE(read) << text;
            if (!read) {
                EXPECT_EQ(to_string(read.error()), to_string(kept.error())) << text;
            }
            continue;
        }
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(*read, kept->is_dictionary()) << text;
        if (!*read) continue;
        EXPECT_EQ(lx.pos, whole.pos) << text;
        for (std::size_t k = 0; k < std::size(keys); ++k) {
            const Object* want = kept->as_dictionary()->get(keys[k]);
            ASSERT_EQ(values[k].has_value(), want != nullptr) << text << " " << keys[k];
            if (want) {
                EXPECT_EQ(*values[k], *want) << text << " " << keys[k];
            }
        }
    }
    constexpr std::uint64_t kNoted = 1u << 1 | 1u << 3;  // /Rect and /Dest
    constexpr std::uint64_t kTrimmed = 1u << 2;          // /A
    constexpr std::string_view inner[] = {"S"};
    for (const std::string& text : cases) {
        Lexer whole(as_bytes(text));
        auto kept = parse_object_keys(whole, keys);
        std::vector<std::optional<Object>> values(std::size(keys));
        auto visit = [&](std::size_t key, Object& value) { values.at(key) = std::move(value); };
        Lexer lx(as_bytes(text));
        auto read = visit_dictionary_entries(lx, keys, EntryVisit(visit, kNoted, kTrimmed, inner));
        ASSERT_EQ(read.has_value(), kept.has_value()) << text;
        if (!read) {
            EXPECT_EQ(to_string(read.error()), to_string(kept.error())) << text;
            continue;
        }
        EXPECT_EQ(*read, kept->is_dictionary()) << text;
        if (!*read) continue;
        EXPECT_EQ(lx.pos, whole.pos) << text;
        for (std::size_t k = 0; k < std::size(keys); ++k) {
            const Object* want = kept->as_dictionary()->get(keys[k]);
            ASSERT_EQ(values[k].has_value(), want != nullptr) << text << " " << keys[k];
            if (!want) continue;
            Object expected = kNoted >> k & 1 ? Object() : *want;
            if (const Dictionary* d = want->as_dictionary(); d && kTrimmed >> k & 1) {
                Dictionary only;
                if (const Object* s = d->get("S")) only.set("S", *s);
                expected = Object(std::move(only));
            }
            EXPECT_EQ(*values[k], expected) << text << " " << keys[k];
        }
    }
}

// With the trimmed dictionary read in place, its key is handed an empty dictionary and its kept
// entries follow, so that the last /A's entries are those of the dictionary parse_object_keys trims.
TEST(Parser, TrimmedDictionaryReadInPlaceHandsOnItsEntries) {
    constexpr std::string_view keys[] = {"Subtype", "A"};
    constexpr std::string_view inner[] = {"S", "D"};
    const std::string cases[] = {
        "<< /Subtype /Link /A << /Type /Action /S /GoTo /D (section.1) >> >>",
        "<< /A << /S /URI /URI (u) >> /A 7 0 R >>",             // the last /A a reference
        "<< /A 7 0 R /A << /D [3 0 R /Fit] /S /GoTo /S 8 0 R >> >>",  // /S twice, its last value kept
        "<< /A << /S /JavaScript >> /A << /D 5 >> >>",          // the second /A without /S
        "<< /A << /#53 /Named /N /NextPage /D << /S /X >> >> >>",  // an escaped key, a nested dictionary
        "<< /A << >> /Subtype /Link >>",
        "<< /A /GoTo >>",
        "<< /A << /S /GoTo /D (unterminated >> >>",
        "<< /A << /S /GoTo >>",
    };
    for (const std::string& text : cases) {
        Lexer whole(as_bytes(text));
        auto kept = parse_object_keys(whole, keys);
        std::optional<Object> subtype, action;
        auto visit = [&](std::size_t key, Object& value) {
            if (key == 0) {
                subtype = std::move(value);
            } else if (key == 1) {
                action = std::move(value);
            } else {
                ASSERT_TRUE(action && action->is_dictionary()) << text;
                ASSERT_LT(key - EntryVisit::kInnerKey, std::size(inner)) << text;
                action->as_dictionary()->set(inner[key - EntryVisit::kInnerKey], std::move(value));
            }
        };
        Lexer lx(as_bytes(text));
        auto read = visit_dictionary_entries(lx, keys, EntryVisit(visit, 0, 1u << 1, inner, true));
        ASSERT_EQ(read.has_value(), kept.has_value()) << text;
        if (!read) {
            EXPECT_EQ(to_string(read.error()), to_string(kept.error())) << text;
            continue;
        }
        ASSERT_TRUE(*read && kept->is_dictionary()) << text;
        EXPECT_EQ(lx.pos, whole.pos) << text;
        const Object* want_subtype = kept->as_dictionary()->get("Subtype");
        EXPECT_EQ(subtype.has_value(), want_subtype != nullptr) << text;
        const Object* want = kept->as_dictionary()->get("A");
        ASSERT_EQ(action.has_value(), want != nullptr) << text;
        if (!want) continue;
        Object expected = *want;
        if (const Dictionary* d = want->as_dictionary()) {
            Dictionary only;
            for (std::string_view k : inner)
                if (const Object* v = d->get(k)) only.set(k, *v);
            expected = Object(std::move(only));
        }
        if (const Dictionary* got = action->as_dictionary(); got && expected.as_dictionary()) {
            for (std::string_view k : inner) {
                const Object* g = got->get(k);
                const Object* e = expected.as_dictionary()->get(k);
                ASSERT_EQ(g != nullptr, e != nullptr) << text << " " << k;
                if (e) EXPECT_EQ(*g, *e) << text << " " << k;
            }
            EXPECT_EQ(got->size(), expected.as_dictionary()->size()) << text;
        } else {
            EXPECT_EQ(*action, expected) << text;
        }
    }
}

TEST(IndirectObject, EntriesReadInPlaceLeaveStreamsToTheKeysRead) {
    constexpr std::string_view keys[] = {"Subtype"};
    std::optional<Object> subtype;
    auto visit = [&](std::size_t, Object& value) { subtype = std::move(value); };
    EXPECT_EQ(visit_indirect_dictionary_entries(as_bytes("9 0 obj << /Subtype /Link /Rect [1 2 3 4] >> endobj"), 0, keys, visit),
              (ObjectId{9, 0}));
    EXPECT_EQ(subtype, Object(Name{"Link"}));
    for (std::string_view text : {"9 0 obj << /Subtype /Image /Length 2 >> stream\nab\nendstream endobj",
                                  "9 0 obj [1 2]", "9 0 obj << /Subtype", "9 0 ob << >>"})
        EXPECT_FALSE(visit_indirect_dictionary_entries(as_bytes(text), 0, keys, visit)) << text;
}
