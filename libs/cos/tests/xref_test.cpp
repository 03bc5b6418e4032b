/*
 * Exercises the reading of PDF cross-reference sections, both classic tables and xref streams,
 * from bytes built in memory. Each section goes through the reader together with a decoder
 * callback, and its entries land in a map that the test compares with expected ones. An entry
 * already in the map wins over a later one, so the order in which sections and rows are read
 * decides the result. Error tests compare the message and the byte position too, which makes the
 * exact length of their input text matter. The index built from a plain list of entries is checked
 * against the map reading of the same section.
 */
#include "quirewell/cos/xref.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "quirewell/cos/parser.hpp"

namespace qw::cos {
namespace {

using Entries = XrefMap;

// Stream data is used as stored: these streams carry no filters.
Result<std::vector<std::uint8_t>> raw(const Stream& s, std::uint64_t) {
    // Returns a copy, so the result does not depend on the lifetime of the stream. The size limit
    // passed by the reader is ignored here; the decoder test below uses its own callback to look
    // at it.
    return std::vector<std::uint8_t>(s.bytes().begin(), s.bytes().end());
}

// The offset is where the section starts within the file, and positions in errors count from the
// start of the file, not from that offset. The map is the caller's, so a test can fill it
// beforehand and can look at what was added even when the read fails.
Result<XrefSection> read(std::string_view file, XrefMap& map, std::uint64_t offset = 0) {
    return read_xref_section(as_bytes(file), offset, map, raw);
}

// Builds the expected error for comparison by value, so a changed message or a changed position
// both fail a test.
Error syntax(std::string msg, std::uint64_t at) { return Error::syntax(std::move(msg), at); }

// The section starts at byte 5, after "junk" and its newline. Row 2 yields no entry but still uses
// up its number, so offset 300 belongs to object 3 and not to object 2. The second subsection
// jumps to 7 and its row ends in a space and a newline instead of CR LF.
TEST(XrefTable, ReadsEntriesAndTrailer) {
    const std::string file =
        "junk\nxref\n"
        "0 4\n"
        "0000000000 65535 f\r\n"
        "0000000015 00000 n\r\n"
        "0000000000 00000 n\r\n"   // offset 0: no entry
        "0000000300 00002 n\r\n"
        "7 1\n"
        "0000000400 00000 n \n"
        "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n5\n%%EOF\n";
    XrefMap map;
    auto r = read(file, map, 5);
    ASSERT_TRUE(r) << to_string(r.error());
    EXPECT_FALSE(r->was_stream);
    EXPECT_EQ(r->trailer.get_integer("Size"), 8);
    EXPECT_EQ(map, (Entries{{0, XrefEntry::free(65535)},
                            {1, XrefEntry::in_use(15, 0)},
                            {3, XrefEntry::in_use(300, 2)},
                            {7, XrefEntry::in_use(400, 0)}}));
}

// Only the order of the words counts: line breaks, padding with zeros, comments and a leading plus
// sign change nothing. In the third text a comment even stands between the generation and its
// letter.
TEST(XrefTable, AnySpacingAndCommentsBetweenTokens) {
    const std::string tidy = "xref\n0 2\n0000000000 65535 f \n0000000017 00000 n \ntrailer << /Size 2 >>";
    const std::string loose = "xref 0 2 0 65535 f 17 0 n trailer << /Size 2 >>";
    const std::string commented = "xref % a comment\n0 2 % another\n0 65535 %x\n f\n+17 +0 n\ntrailer<</Size 2>>";
    XrefMap a, b, c;
    ASSERT_TRUE(read(tidy, a));
    ASSERT_TRUE(read(loose, b));
    ASSERT_TRUE(read(commented, c));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a.at(1), XrefEntry::in_use(17, 0));
}

// Rows in their usual 20-byte form read as the same rows written any other way; a row that only
// starts like one is read word by word, with the same failures.
TEST(XrefTable, UsualRowsReadAsLooseOnes) {
    // The fourth row has a comment directly after its letter, and the last has a generation above
    // 65535, so neither may be treated differently from its loose counterpart below.
    const std::string usual =
        "xref\n0 5\n0000000000 65535 f\r\n0000000017 00000 n\r\n0000000042 00003 n\n"
        "0000000099 00000 n%note\n0000000123 99999 n";
    const std::string loose = "xref\n0 5\n0 65535 f 17 0 n 42 3 n 99 0 n 123 99999 n";
    XrefMap a, b;
    ASSERT_TRUE(read(usual + "\ntrailer<<>>", a));
    ASSERT_TRUE(read(loose + "\ntrailer<<>>", b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.at(4), XrefEntry::in_use(123, 65535));
    // The read fails for lack of a trailer, yet the five rows read before that stay in the map. A
    // caller can't take a failed read to mean an untouched map.
    XrefMap at_end;
    EXPECT_FALSE(read(usual, at_end));  // no trailer after the last row
    EXPECT_EQ(at_end, b);

    // The position is the end of the word that completes the bad row. The rows start at byte 9 and
    // the letter stands at 26, so "nx" ends at 28. A wrong digit in the offset is reported only
    // once the letter has been read, hence 27 in the third case.
    struct Case {
        std::string rows;
        Error error;
    } cases[] = {
        {"0000000017 00000 nx\n", syntax("bad xref entry", 28)},
        {"0000000017 00000 n1\n", syntax("bad xref entry", 28)},
        {"00000000a7 00000 n\n", syntax("bad xref entry", 27)},
    };
    for (const auto& c : cases) {
        XrefMap map;
        auto r = read("xref\n0 1\n" + c.rows + "trailer<<>>", map);
        ASSERT_FALSE(r) << c.rows;
        EXPECT_EQ(r.error(), c.error) << c.rows << " -> " << to_string(r.error());
    }
}

// Rows read a word at a time read as the same rows with their words spaced apart: each digit's
// place holding a byte just outside the digits, ends of line of every kind, and offsets whose
// every digit counts.
TEST(XrefTable, UsualRowsReadByWordsAsByBytes) {
    // Doubling each space breaks the 20-byte form of a row without changing its words, which
    // forces the reading word by word.
    auto spaced = [](std::string text) {
        std::string out;
        for (char c : text) out += c == ' ' ? std::string("  ") : std::string(1, c);
        return out;
    };
    // Reads the rows in both forms and expects the same success or failure and the same map, also
    // for what was stored before a failure. Returns the map of the usual form so that callers can
    // check its values as well. The count must match the number of rows given.
    auto same = [&](const std::string& rows, std::size_t count) {
        const std::string usual = fmt::format("xref\n0 {}\n{}trailer<<>>", count, rows);
        XrefMap a, b;
        const bool read_usual = read(usual, a).has_value();
        const bool read_spaced = read(spaced(usual), b).has_value();
        EXPECT_EQ(read_usual, read_spaced) << usual;
        EXPECT_EQ(a, b) << usual;
        return a;
    };
    const std::string row = "0000000017 00000 f\r\n";
    // These are places of digits: 0 to 9 hold the offset and 11 to 15 the generation, with spaces
    // at 10 and 16.
    for (std::size_t at : {0, 1, 2, 5, 7, 8, 9, 11, 12, 14, 15}) {
        // '/' and ':' are the neighbours of '0' and '9' in ASCII, and '\xb5' is '5' with its top
        // bit set, so a digit test that is off by one or drops the high bit would show. A space
        // splits the number in two.
        for (char bad : {'/', ':', '?', 'a', '\x80', '\xb5', ' '}) {
            std::string changed = row;
            changed[at] = bad;
            // The damaged row is free here and comes first, with a good row after it. A damaged
            // offset is accepted in a free row, so this mostly tests that the reader stays in
            // step.
            same(changed + row, 2);
            // Byte 17 is the letter. As an in-use row the same damage to the offset makes the row
            // invalid, and standing last it is followed directly by the trailer.
            changed[17] = 'n';
            same(row + changed, 2);
        }
    }
    // Two-byte ends keep the rows 20 bytes long. The shorter and longer ones shift each following
    // row, so a reader that steps by a fixed 20 bytes without looking would lose its place.
    for (std::string end : {"\r\n", " \n", " \r", "\n\n", "\r\r", "\t\f", "\n", "\n%x\n", "%x\n", " %\n", "\n ", "\n\r\n"}) {
        const std::string rows = "0000000017 00000 n" + end + "0000000042 00001 n" + end + "0000000099 00000 f" + end;
        EXPECT_EQ(same(rows, 3).size(), 3u) << end;
    }
    // 4294967296 is 2^32, one more than 32 bits can hold, and 9999999999 is the largest value ten
    // digits can write. The others put a nonzero digit in differing places to catch wrong weights.
    const std::pair<const char*, std::uint64_t> offsets[] = {
        {"0123456789", 123456789}, {"9999999999", 9999999999}, {"1000000000", 1000000000},
        {"0000000001", 1},         {"4294967296", 4294967296}, {"8070605040", 8070605040},
    };
    for (const auto& [text, value] : offsets) {
        XrefMap map = same(fmt::format("{} 00007 n\r\n", text), 1);
        EXPECT_EQ(map.at(0), XrefEntry::in_use(value, 7)) << text;
    }
}

TEST(XrefTable, GenerationsAndNumbers) {
    XrefMap map;
    // The first subsection starts at the highest 32-bit number, so its second row wraps to object
    // 0. The generation 5000000000 does not fit in 32 bits either, but that row is still accepted;
    // it just loses to the earlier entry for 0.
    auto r = read("xref\n4294967295 2\n10 99999 n\n20 abc n\n0 1\n30 5000000000 f\ntrailer<<>>", map);
    ASSERT_TRUE(r) << to_string(r.error());
    EXPECT_EQ(map.at(4294967295u), XrefEntry::in_use(10, 65535));  // limited to 65535
    EXPECT_EQ(map.at(0), XrefEntry::in_use(20, 0));                 // letters count as 0; number wrapped
    EXPECT_EQ(map.size(), 2u);                                      // 0 again: the first definition stays
}

TEST(XrefTable, FirstDefinitionWinsAndMapIsNeverOverwritten) {
    // Object 2 is there before the read, as if a newer section had been read first. The row with
    // offset 200 therefore changes nothing, and the later offset 300 for object 1 loses to 100
    // within the same section. The empty subsection "0 0" is legal.
    XrefMap map{{2, XrefEntry::in_use(999, 0)}};
    ASSERT_TRUE(read("xref\n1 2\n100 0 n\n200 0 n\n1 1\n300 0 n\n0 0\ntrailer<<>>", map));
    EXPECT_EQ(map, (Entries{{1, XrefEntry::in_use(100, 0)}, {2, XrefEntry::in_use(999, 0)}}));
}

// The entries as listed, made an index, hold what the map reading of the same section holds:
// numbers out of order sorted, the first of a repeated number kept.
TEST(XrefTable, ListedEntriesMakeTheSameIndexAsTheMap) {
    // Object 5 comes twice, with offsets 500 and 999, and the numbers are out of order. Seven rows
    // thus make six distinct objects. The row for object 2 has offset 0 but is free, so unlike an
    // in-use row with offset 0 it counts as an entry.
    const std::string file = "xref\n5 2\n500 0 n\n600 0 n\n1 3\n100 0 n\n0 0 f\n300 1 n\n5 1\n999 0 n\n0 1\n0 65535 f\n"
                             "trailer<< /Size 7 >>";
    XrefMap map;
    ASSERT_TRUE(read(file, map));
    std::vector<XrefIndex::value_type> listed;
    auto r = read_xref_entries(as_bytes(file), 0, listed, raw);
    ASSERT_TRUE(r) << to_string(r.error());
    EXPECT_EQ(r->trailer.get_integer("Size"), 7);
    EXPECT_EQ(listed.size(), 7u);  // repeats included, in the section's order
    EXPECT_EQ(listed.front().first, 5u);
    // The list is moved away here, so checks on its order and size have to come before this line.
    const XrefIndex index = XrefIndex::from_listed(std::move(listed));
    EXPECT_TRUE(std::ranges::equal(index, XrefIndex(map)));
    EXPECT_EQ(index.at(5), XrefEntry::in_use(500, 0));
    EXPECT_EQ(XrefIndex::from_listed({}).size(), 0u);
}

// The sets cover no numbers at all, a single one, runs from 0 and from 1, several runs with gaps,
// a set without neighbours, and both ends of the 32-bit range. The numbers probed include ones
// next to the runs, where a wrong bound would find a false match.
TEST(XrefIndex, FindsEveryNumberThroughGapsAndRuns) {
    for (const std::vector<std::uint32_t>& numbers : std::vector<std::vector<std::uint32_t>>{
             {}, {0}, {3}, {0, 1, 2, 3}, {1, 2, 3}, {0, 1, 2, 5, 6, 7, 100, 101}, {2, 4, 6, 8}, {0, 4294967295u}}) {
        std::vector<XrefIndex::value_type> listed;
        // The offset tells entries apart. The sum is taken in 32 bits, so for 4294967295 it wraps
        // to 999; the check below computes it the same way.
        for (std::uint32_t n : numbers) listed.emplace_back(n, XrefEntry::in_use(1000 + n, 0));
        const XrefIndex index = XrefIndex::from_listed(listed);
        for (std::uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 99u, 100u, 101u, 102u, 4294967294u, 4294967295u}) {
            const bool listed_here = std::ranges::find(numbers, n) != numbers.end();
            const auto it = index.find(n);
            ASSERT_EQ(it != index.end(), listed_here) << n;
            if (listed_here) EXPECT_EQ(it->second, XrefEntry::in_use(1000 + n, 0)) << n;
        }
    }
}

TEST(XrefTable, StructuralErrors) {
    // Positions point to the end of the word at which the reader gave up. A count of 10000000 is
    // accepted and 10000001 is not. In the third case the missing second row makes "trailer" be
    // read as an offset, and that word ends at byte 29. 18446744073709551616 is 2^64, one more
    // than a 64-bit offset can hold.
    struct Case {
        std::string file;
        Error error;
    } cases[] = {
        {"xref\n0 10000001\n", syntax("implausible xref subsection", 15)},
        {"xref\n-1 2\n", syntax("implausible xref subsection", 9)},
        {"xref\n0 10000000\n0 0 f\ntrailer<<>>", syntax("bad xref entry", 29)},  // read, then runs out of entries
        {"xref\na 2\n", syntax("bad xref subsection header", 6)},
        {"xref\n1.0 2\n", syntax("bad xref subsection header", 10)},
        {"xref\n0 1\n0 0 f\n", syntax("bad xref subsection header", 15)},  // no trailer
        {"xref\n0 1\n1 0 x\n", syntax("bad xref entry", 14)},
        {"xref\n0 1\n1 0 nn\n", syntax("bad xref entry", 15)},
        {"xref\n0 1\n1a 0 n\n", syntax("bad xref entry", 15)},
        {"xref\n0 1\n18446744073709551616 0 n\n", syntax("bad xref entry", 33)},  // offset overflows
        {"xref\n0 1\n 0 0\ntrailer<<>>", syntax("bad xref entry", 21)},
        {"xref\ntrailer [1 2] ", syntax("trailer is not a dictionary", 18)},
        {"xref\ntrailer 12", syntax("trailer is not a dictionary", 15)},
    };
    for (const auto& c : cases) {
        XrefMap map;
        auto r = read(c.file, map);
        ASSERT_FALSE(r) << c.file;
        EXPECT_EQ(r.error(), c.error) << c.file << " -> " << to_string(r.error());
    }
    XrefMap map;
    auto r = read("xref\n0 1\n1a 0 f\ntrailer<<>>", map);  // a bad offset does not matter for a free entry
    ASSERT_TRUE(r);
    EXPECT_EQ(map.at(0), XrefEntry::free(0));
}

TEST(XrefTable, TrailerParseErrorsPassThrough) {
    XrefMap map;
    // The dictionary is cut off after a key. The parser's own message must come through, so the
    // test fixes just the kind of error and rules out the message used for a trailer of another
    // type.
    auto r = read("xref\ntrailer << /A", map);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::Syntax);
    EXPECT_NE(r.error().message, "trailer is not a dictionary");
}

// "1 0 obj <<dict>> stream\n<rows>\nendstream endobj" with binary rows.
std::string xref_stream(std::string_view dict, const std::string& rows) {
    // /Length is the exact size of the rows, which may hold zero bytes or bytes that look like
    // line ends. The newline before "endstream" is not counted in it.
    return "1 0 obj\n<< /Type /XRef " + std::string(dict) + " /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\n";
}

// Packs pairs of value and width in bytes into one row, highest byte first: {17, 2} becomes 00 11
// in hex. A value too large for its width loses its high bytes.
std::string row(std::initializer_list<std::pair<std::uint64_t, unsigned>> fields) {
    std::string s;
    // The test runs before the decrement, so i goes from w - 1 down to 0 and a width of 0 writes
    // nothing. Bytes from the ninth up are written as 0, because shifting a 64-bit value by 64 or
    // more is undefined.
    for (auto [v, w] : fields)
        for (unsigned i = w; i-- > 0;) s += static_cast<char>(i >= 8 ? 0 : (v >> (8 * i)) & 0xFF);
    return s;
}

TEST(XrefStream, ReadsRowsByTheirTypes) {
    // With /W [1 2 3] each row is 6 bytes. The generation 70000 of the first row is limited to
    // 65535, and rows that add no entry still use up their object numbers.
    std::string rows = row({{0, 1}, {0, 2}, {70000, 3}}) + row({{1, 1}, {17, 2}, {3, 3}}) +
                       row({{2, 1}, {9, 2}, {4, 3}}) + row({{3, 1}, {1, 2}, {1, 3}}) + row({{1, 1}, {0, 2}, {0, 3}}) +
                       row({{1, 1}, {40, 2}, {0, 3}});
    XrefMap map;
    auto r = read(xref_stream("/Size 6 /W [1 2 3]", rows), map);
    ASSERT_TRUE(r) << to_string(r.error());
    EXPECT_TRUE(r->was_stream);
    EXPECT_TRUE(r->trailer.get("Type")->is_name("XRef"));
    EXPECT_EQ(map, (Entries{{0, XrefEntry::free(65535)},
                            {1, XrefEntry::in_use(17, 3)},
                            {2, XrefEntry::compressed(9, 4)},
                            // 3: type 3 adds nothing; 4: offset 0 adds nothing
                            {5, XrefEntry::in_use(40, 0)}}));
}

TEST(XrefStream, Widths) {
    XrefMap map;
    // No type field: every row is type 1.
    ASSERT_TRUE(read(xref_stream("/Size 2 /W [0 4 2]", row({{100, 4}, {1, 2}}) + row({{200, 4}, {0, 2}})), map));
    EXPECT_EQ(map, (Entries{{0, XrefEntry::in_use(100, 1)}, {1, XrefEntry::in_use(200, 0)}}));

    // A width of 9 counts as 8.
    map.clear();
    // The row is written with 8 bytes for the middle field, 10 in all. If the reader took the 9
    // literally, it would want 11 bytes and find no whole row.
    ASSERT_TRUE(read(xref_stream("/Size 1 /W [1 9 1]", row({{1, 1}, {0x0102030405060708, 8}, {0, 1}})), map));
    EXPECT_EQ(map, (Entries{{0, XrefEntry::in_use(0x0102030405060708, 0)}}));

    // Reals without fraction count; other elements are 0; fields saturate.
    map.clear();
    // The widths come out as 1, 0 and 8, and the fourth element is ignored, so a row is 9 bytes.
    // The missing middle field reads as 0, and 2^40 in the last field is limited to the largest
    // 32-bit value.
    ASSERT_TRUE(read(xref_stream("/Size 2 /W [1.0 /X 8 4]", row({{2, 1}, {1ull << 40, 8}}) + row({{0, 1}, {9, 8}})),
                     map));
    EXPECT_EQ(map, (Entries{{0, XrefEntry::compressed(0, 0xFFFFFFFFu)}, {1, XrefEntry::free(9)}}));
}

TEST(XrefStream, EveryRowOfEachWidthReadsAsItsValues) {
    // Rows of each field width up to the last byte of the data, through the first and last rows,
    // whose values fill their fields (all their bits set) or nearly.
    struct Case {
        // These are field widths in bytes, not values. A type width of 0 means that the rows hold
        // no type.
        unsigned type, offset, tail;
    } cases[] = {{1, 1, 1}, {1, 2, 1}, {1, 3, 2}, {1, 4, 2}, {2, 8, 8}, {1, 8, 1}, {0, 3, 1}, {1, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("W [{} {} {}]", c.type, c.offset, c.tail));
        // The largest value that fits the width, such as 255 for 1 byte. Width 8 is handled apart
        // because a shift by 64 is undefined.
        const std::uint64_t field_most = c.offset >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * c.offset)) - 1;
        const std::uint64_t tail_most = c.tail >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * c.tail)) - 1;
        std::string rows;
        Entries expected;
        constexpr std::uint32_t kRows = 21;
        for (std::uint32_t i = 0; i < kRows; ++i) {
            // Every third row gets a value at or just below the field's maximum, the others a
            // spread of values cut to the width: with 1 byte, row 4 gives 3909 & 255 = 69. The
            // minimum of 1 matters, since an in-use row with offset 0 would add no entry.
            const std::uint64_t offset = std::max<std::uint64_t>((i % 3 == 0 ? field_most - i : i * 977 + 1) & field_most, 1);
            const std::uint64_t tail = (i % 2 ? tail_most : i) & tail_most;
            // Even rows are in use and odd ones compressed, unless there is no type field; then
            // each row counts as type 1.
            const unsigned type = c.type == 0 ? 1 : 1 + i % 2;
            rows += c.type == 0 ? row({{offset, c.offset}, {tail, c.tail}})
                                : row({{type, c.type}, {offset, c.offset}, {tail, c.tail}});
            // An in-use entry keeps its full 64-bit offset and limits the generation to 65535. A
            // compressed one limits both its values to 32 bits.
            if (type == 1)
                expected.emplace(i, XrefEntry::in_use(offset, static_cast<std::uint16_t>(std::min<std::uint64_t>(tail, 65535))));
            else
                expected.emplace(i, XrefEntry::compressed(static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, 0xFFFFFFFFu)),
                                                         static_cast<std::uint32_t>(std::min<std::uint64_t>(tail, 0xFFFFFFFFu))));
        }
        XrefMap map;
        ASSERT_TRUE(read(xref_stream(fmt::format("/Size {} /W [{} {} {}]", kRows, c.type, c.offset, c.tail), rows), map));
        EXPECT_EQ(map, expected);
    }
}

TEST(XrefStream, IndexPairsConsumeRowsInOrder) {
    std::string rows;
    // Row i has offset 10 * i, so an expected offset tells which row an object was given.
    for (std::uint64_t i = 1; i <= 6; ++i) rows += row({{1, 1}, {i * 10, 2}});
    // An odd last element is dropped and non-numbers are skipped. Counts of 0 or less use no rows.
    // For [-2 4] the rows go to -2, -1, 0 and 1, with numbers below 0 taken as 0: the first row
    // wins object 0 and the fourth gives object 1 the offset 40. A count beyond the data ends with
    // the last row. An /Index that is not an array gives way to /Size.
    struct Case {
        std::string_view dict;
        Entries expected;
    } cases[] = {
        {"/Size 3 /W [1 2 0]", {{0, XrefEntry::in_use(10, 0)}, {1, XrefEntry::in_use(20, 0)}, {2, XrefEntry::in_use(30, 0)}}},
        {"/W [1 2 0] /Index [0 2 10]", {{0, XrefEntry::in_use(10, 0)}, {1, XrefEntry::in_use(20, 0)}}},
        {"/W [1 2 0] /Index [0 /N 2]", {{0, XrefEntry::in_use(10, 0)}, {1, XrefEntry::in_use(20, 0)}}},
        {"/W [1 2 0] /Index [5 1 8 0 20 -3 30 2]",
         {{5, XrefEntry::in_use(10, 0)}, {30, XrefEntry::in_use(20, 0)}, {31, XrefEntry::in_use(30, 0)}}},
        {"/W [1 2 0] /Index [-2 4]", {{0, XrefEntry::in_use(10, 0)}, {1, XrefEntry::in_use(40, 0)}}},
        {"/W [1 2 0] /Index [100 50]",
         {{100, XrefEntry::in_use(10, 0)}, {101, XrefEntry::in_use(20, 0)}, {102, XrefEntry::in_use(30, 0)},
          {103, XrefEntry::in_use(40, 0)}, {104, XrefEntry::in_use(50, 0)}, {105, XrefEntry::in_use(60, 0)}}},
        {"/W [1 2 0] /Size -4", {}},
        {"/W [1 2 0] /Index 7 /Size 1", {{0, XrefEntry::in_use(10, 0)}}},
    };
    for (const auto& c : cases) {
        XrefMap map;
        auto r = read(xref_stream(c.dict, rows), map);
        ASSERT_TRUE(r) << c.dict;
        EXPECT_EQ(map, c.expected) << c.dict;
    }
}

TEST(XrefStream, OnlyWholeRowsAreRead) {
    // The last row lacks its third byte and is dropped without an error, although /Size asks for
    // three. The explicit length 2 is needed because the text holds a zero byte, at which a plain
    // C string would end.
    std::string rows = row({{1, 1}, {10, 2}}) + row({{1, 1}, {20, 2}}) + std::string("\x01\x00", 2);
    XrefMap map;
    ASSERT_TRUE(read(xref_stream("/Size 3 /W [1 2 0]", rows), map));
    EXPECT_EQ(map.size(), 2u);
}

TEST(XrefStream, StructuralErrors) {
    // /Type has to be exactly the name XRef; a longer name or a string with the same letters does
    // not count. /W needs at least three elements, and the row width is the sum of the first
    // three, so the 5 in [0 0 0 5] does not help. Negative and non-numeric widths count as 0.
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {"1 0 obj << /Type /XRef >> endobj", "expected xref table or stream"},
        {"1 0 obj\n<< /W [1 2 1] /Length 0 >>\nstream\n\nendstream", "stream at startxref is not /Type /XRef"},
        {"1 0 obj\n<< /Type /XRefs /W [1 2 1] /Length 0 >>\nstream\n\nendstream", "stream at startxref is not /Type /XRef"},
        {"1 0 obj\n<< /Type (XRef) /W [1 2 1] /Length 0 >>\nstream\n\nendstream", "stream at startxref is not /Type /XRef"},
        {xref_stream("/W [1 2]", ""), "xref stream /W invalid"},
        {xref_stream("/W 4", ""), "xref stream /W invalid"},
        {xref_stream("", ""), "xref stream /W invalid"},
        {xref_stream("/W [0 0 0 5]", ""), "xref stream row width 0"},
        {xref_stream("/W [-1 (a) 0]", ""), "xref stream row width 0"},
    };
    for (const auto& c : cases) {
        // The header line is 9 bytes long, so the section starts at 9. These errors all name that
        // start, unlike those of tables, which name the place inside.
        std::string file = "%PDF-1.5\n" + c.file;
        XrefMap map;
        auto r = read(file, map, 9);
        ASSERT_FALSE(r) << c.file;
        EXPECT_EQ(r.error(), syntax(c.message, 9)) << c.file << " -> " << to_string(r.error());
    }
    XrefMap map;
    auto r = read("garbage here", map);
    ASSERT_FALSE(r);  // the object reader's own error
    EXPECT_EQ(r.error().kind, Error::Kind::Syntax);
    r = read("xref", map, 1000);  // an offset past the end
    ASSERT_FALSE(r);
}

TEST(XrefStream, DecoderGetsTheRowBoundAndItsErrorsPassThrough) {
    std::uint64_t seen = 0;
    auto failing = [&](const Stream&, std::uint64_t limit) -> Result<std::vector<std::uint8_t>> {
        // Notes the limit before failing, so the test sees what the reader asked for even though
        // no data comes back.
        seen = limit;
        return std::unexpected(Error::decode("decoded output exceeds the limit of 1 bytes"));
    };
    XrefMap map;
    auto r = read_xref_section(as_bytes(xref_stream("/W [1 8 8]", "")), 0, map, failing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::decode("decoded output exceeds the limit of 1 bytes"));
    // A row is 1 + 8 + 8 = 17 bytes, and the limit is that width times the bound of 8388607 rows.
    // The unsigned product, 142606319, fits in 32 bits.
    EXPECT_EQ(seen, 17u * 8'388'607u);
}

TEST(XrefStream, IndirectLengthFallsBackToEndstream) {
    std::string rows = row({{1, 1}, {33, 2}});
    // The length refers to object 9, which this file does not hold. The reader has to find the end
    // of the data by the word "endstream" instead, and the single 3-byte row must come out whole.
    std::string file = "1 0 obj\n<< /Type /XRef /W [1 2 0] /Size 1 /Length 9 0 R >>\nstream\n" + rows + "\nendstream\nendobj\n";
    XrefMap map;
    auto r = read(file, map);
    ASSERT_TRUE(r) << to_string(r.error());
    EXPECT_EQ(map, (Entries{{0, XrefEntry::in_use(33, 0)}}));
}

}  // namespace
}  // namespace qw::cos
