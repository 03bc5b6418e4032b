/*
 * Checks the writing of cross-reference tables, xref streams, appended updates and file IDs. The
 * tests build a small PDF in memory, recording the offset of each object as it is written, then
 * pass the buffer and those entries to the writers. Results are compared as exact text, parsed
 * again, or handed to qpdf where it is installed. Offsets are taken from the buffer's size just
 * before a write, so the order of writing and recording matters throughout.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/xref_writer.hpp"

using namespace qw::cos;

namespace {

std::string text_of(const ByteBuffer& b) { return std::string(b.begin(), b.end()); }

// Serializes one object alone, which lets tests compare parsed values by their written form.
std::string write_object_text(const Object& o) {
    ByteBuffer out;
    write_object(o, out);
    return text_of(out);
}

// zlib format with stored (uncompressed) Deflate blocks: enough for readers to inflate.
std::vector<std::uint8_t> stored_zlib(std::span<const std::uint8_t> data) {
    // The two header bytes of the zlib format. Blocks follow, then a checksum of the uncompressed
    // data.
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t pos = 0;
    // The body runs at least once, so empty input still gets one block marked as last, which a
    // Deflate stream needs.
    do {
        // A stored block keeps its length in 16 bits, so longer data is split: 70000 bytes make
        // blocks of 65535 and 4465.
        const std::size_t len = std::min<std::size_t>(data.size() - pos, 65535);
        const bool last = pos + len == data.size();
        // The lowest bit marks the last block, and the two type bits above it are 0 for stored
        // data. The rest of the byte is padding, as the length starts at a byte boundary.
        out.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement in the same order, which
        // readers use as a check. A length of 3 gives 03 00 FC FF.
        out.push_back(static_cast<std::uint8_t>(len));
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.push_back(static_cast<std::uint8_t>(~len));
        out.push_back(static_cast<std::uint8_t>(~len >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < data.size());
    // This is the Adler-32 checksum: one sum of the bytes, starting at 1, and one of the running
    // sums, both modulo 65521. The starting 1 makes the checksum of empty input 1 rather than 0.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = b << 16 | a;
    // The checksum goes highest byte first, the opposite of the block lengths above.
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(adler >> (8 * i)));
    return out;
}

// Stands in for the compressor and leaves its input as it is, so tests can read the predictor rows
// straight from the stream. The result is not valid zlib data, so files written with it are not
// given to qpdf.
std::vector<std::uint8_t> identity(std::span<const std::uint8_t> data) { return {data.begin(), data.end()}; }

std::string hex_of(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    // The loop takes unsigned bytes so that values from 0x80 up give an index of 8 to 15 for the
    // first digit; a signed char could make it negative.
    for (unsigned char c : bytes) s += {d[c >> 4], d[c & 15]};
    return s;
}

// A one-page file whose objects 1 to 3 are recorded in `table`.
ByteBuffer small_file(XrefTable& table) {
    // The header lines take 9 + 6 bytes and the padding comment 302, so object 1 starts at offset
    // 317. Tests that expect two-byte offset fields rely on this.
    ByteBuffer out;
    append(out, "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    append(out, "%" + std::string(300, '-') + "\n");  // offsets above 255 need two bytes
    // The objects refer to each other by number, and their place in this array has to match:
    // catalog 1, page tree 2, page 3.
    const Object objects[] = {
        Object(Dictionary{{"Type", Object::name("Catalog")}, {"Pages", Object(ObjectId{2, 0})}}),
        Object(Dictionary{{"Type", Object::name("Pages")},
                          {"Kids", Object(Array{Object(ObjectId{3, 0})})},
                          {"Count", Object(1)}}),
        Object(Dictionary{{"Type", Object::name("Page")},
                          {"Parent", Object(ObjectId{2, 0})},
                          {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})}}),
    };
    for (std::uint32_t n = 1; n <= 3; ++n) {
        // The entry has to be made before the object is written, since the size of the buffer at
        // this moment is the object's offset.
        table.insert_or_assign(n, XrefEntry::in_use(out.size(), 0));
        write_indirect_object(n, 0, objects[n - 1], out);
    }
    return out;
}

// Runs qpdf --check on the bytes; empty when qpdf is missing.
std::optional<int> qpdf_check(const ByteBuffer& file, const std::string& name) {
    // Callers skip their check on an empty result, so the tests also pass on machines without
    // qpdf.
    if (std::system("qpdf --version >/dev/null 2>&1") != 0) return std::nullopt;
    // The name and the process id keep files of tests running at the same time apart.
    const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".pdf");
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before qpdf starts.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    // This is the status from system(), not the plain exit code of qpdf, so comparing it with 0 is
    // the meaningful test.
    const int rc = std::system(("qpdf --check " + path.string() + " >/dev/null 2>&1").c_str());
    std::filesystem::remove(path);
    return rc;
}

}  // namespace

TEST(XrefTableWriter, SubsectionsAndEntries) {
    // The table has no object 0; the flag true makes the writer put the head of the free list in
    // front, which joins with 1 to 3 in one subsection. Each entry is exactly 20 bytes, including
    // the space before the newline.
    XrefTable one_to_three{{1, XrefEntry::in_use(15, 0)}, {2, XrefEntry::in_use(1234567890, 2)},
                           {3, XrefEntry::free(1)}};
    ByteBuffer out;
    write_xref_table(out, one_to_three, true);
    EXPECT_EQ(text_of(out),
              "xref\n0 4\n"
              "0000000000 65535 f \n"
              "0000000015 00000 n \n"
              "1234567890 00002 n \n"
              "0000000000 00001 f \n");

    // A gap in the numbers starts a new subsection: 3 and 4 share one, 9 gets its own. With the
    // flag false no entry for 0 appears.
    XrefTable gaps{{3, XrefEntry::in_use(10, 0)}, {4, XrefEntry::in_use(20, 0)}, {9, XrefEntry::in_use(30, 0)}};
    out.clear();
    write_xref_table(out, gaps, false);
    EXPECT_EQ(text_of(out), "xref\n3 2\n0000000010 00000 n \n0000000020 00000 n \n9 1\n0000000030 00000 n \n");

    out.clear();
    write_xref_table(out, {}, false);
    EXPECT_EQ(text_of(out), "xref\n");

    // An object 0 already in the table does not make a second entry for 0.
    out.clear();
    // The generation 0 stored for object 0 gives way to 65535 in the output.
    write_xref_table(out, XrefTable{{0, XrefEntry::free(0)}, {1, XrefEntry::in_use(9, 0)}}, true);
    EXPECT_EQ(text_of(out), "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n");

    // The widest offset that fits ten digits, and one past it, written in full.
    out.clear();
    // The larger offset takes 11 digits, so its entry is 21 bytes long; the digits are not cut to
    // keep the usual width.
    write_xref_table(out, XrefTable{{1, XrefEntry::in_use(9'999'999'999, 7)}, {2, XrefEntry::in_use(12'345'678'901, 0)}},
                     false);
    EXPECT_EQ(text_of(out), "xref\n1 2\n9999999999 00007 n \n12345678901 00000 n \n");
}

TEST(XrefTableWriter, FileWithTablePassesQpdf) {
    XrefTable table;
    ByteBuffer out = small_file(table);
    // Taken before the table is written, because startxref has to point at the word "xref".
    const std::size_t section = out.size();
    write_xref_table(out, table, true);
    // /Size is the highest object number plus one, here 3 + 1.
    Dictionary trailer{{"Root", Object(ObjectId{1, 0})}, {"Size", Object(4)}};
    generate_file_id(trailer, 7, {});
    append(out, "trailer\n");
    write_dictionary(trailer, out);
    append(out, "\nstartxref\n" + std::to_string(section) + "\n%%EOF\n");
    if (auto rc = qpdf_check(out, "xref-table")) {
        EXPECT_EQ(*rc, 0) << text_of(out);
    }
}

TEST(AppendedUpdate, ObjectsTableAndTrailerAfterTheFile) {
    XrefTable table;
    ByteBuffer file = small_file(table);
    // The offset of the first section is kept because the update has to name it as /Prev.
    const std::uint64_t section = file.size();
    write_classic_section(file, table, Dictionary{{"Root", Object(ObjectId{1, 0})}, {"Size", Object(4)}}, true);

    // A page with a new box and a new object 6; the trailer's two /Size entries become one, past 6.
    const Object page(Dictionary{{"Type", Object::name("Page")},
                                 {"Parent", Object(ObjectId{2, 0})},
                                 {"MediaBox", Object(Array{Object(0), Object(0), Object(100), Object(200)})}});
    const Object extra(Object::string("later"));
    // The array holds pointers to the objects, so page and extra have to outlive the call to
    // append_update.
    const UpdatedObject objects[] = {{3, 0, &page}, {6, 0, &extra}};
    // Both sizes are too small for object 6. The writer has to leave a single /Size of 7, in the
    // place of neither value but after /Root.
    Dictionary trailer{{"Size", Object(2)}, {"Root", Object(ObjectId{1, 0})}, {"Size", Object(3)}};
    ByteBuffer updated = file;
    append_update(updated, objects, trailer, section);
    const std::string text = text_of(updated);
    // An update may only add bytes: the offsets recorded for the old objects stay right only if
    // the original part is unchanged.
    ASSERT_EQ(text.substr(0, file.size()), text_of(file));
    const std::string tail = text.substr(file.size());
    // Objects 1 and 2 are missing from the new table since they did not change; they are found
    // through /Prev.
    EXPECT_NE(tail.find("xref\n0 1\n0000000000 65535 f \n3 1\n"), std::string::npos) << tail;
    EXPECT_NE(tail.find("/Root 1 0 R/Size 7/Prev " + std::to_string(section)), std::string::npos) << tail;
    if (auto rc = qpdf_check(updated, "appended-update")) {
        EXPECT_EQ(*rc, 0) << text;
    }
    auto loaded = Document::load(make_shared_bytes(std::span<const std::uint8_t>(updated)));
    ASSERT_TRUE(loaded);
    // One revision is the original file and the other the update. That object 3 has the new box
    // shows that the later section takes precedence.
    EXPECT_EQ(loaded->revisions().size(), 2u);
    EXPECT_EQ(write_object_text(*loaded->get(3)->dict()->get("MediaBox")), "[0 0 100 200]");
    EXPECT_EQ(write_object_text(*loaded->get(6)), "(later)");

    // No objects: the trailer is restated with its /Size as it was.
    ByteBuffer restated = file;
    append_update(restated, {}, Dictionary{{"Root", Object(ObjectId{1, 0})}, {"Size", Object(4)}}, section);
    EXPECT_TRUE(text_of(restated).ends_with("xref\n0 1\n0000000000 65535 f \ntrailer\n<</Root 1 0 R/Size 4/Prev " +
                                            std::to_string(section) + ">>\nstartxref\n" +
                                            std::to_string(file.size() + 1) + "\n%%EOF\n"))
        << text_of(restated);
}

TEST(XrefStreamWriter, DictionaryRowsAndTrailer) {
    XrefTable table;
    ByteBuffer out = small_file(table);
    Dictionary trailer{{"Root", Object(ObjectId{1, 0})}};
    generate_file_id(trailer, 7, {});
    // The stream is itself an indirect object, and both startxref and its own entry point to its
    // first byte.
    const std::size_t start = out.size();
    write_xref_stream(out, trailer, table, 4, identity);

    // The writer changes its arguments: it adds object 0 and the stream's own entry to the table,
    // and sets /Size in the trailer to 5, one past object 4.
    EXPECT_EQ(table.at(4), XrefEntry::in_use(start, 0));
    EXPECT_EQ(table.at(0), XrefEntry::free(65535));
    EXPECT_EQ(trailer.get_integer("Size"), 5);

    const std::string text = text_of(out);
    const std::string tail = "\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.substr(text.size() - tail.size() - 7, 7), "endobj\n");

    auto parsed = parse_indirect_object(as_bytes(text), start);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->id, (ObjectId{4, 0}));
    const Stream& s = *parsed->object.as_stream();
    std::vector<std::string> keys;
    // The order of the keys is checked as well: those of the trailer come first, then those the
    // writer adds for the stream.
    for (const auto& e : s.dict.entries()) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Root", "ID", "Type", "Size", "W", "Index", "Filter", "DecodeParms",
                                              "Length"}));
    // Two bytes are enough for the offsets of this file, and the last field needs two because of
    // the generation 65535 of object 0. A row is therefore 5 bytes, which is also the /Columns
    // value below.
    EXPECT_EQ(*s.dict.get("W"), Object(Array{Object(1), Object(2), Object(2)}));
    EXPECT_EQ(*s.dict.get("Index"), Object(Array{Object(0), Object(5)}));
    EXPECT_EQ(*s.dict.get("DecodeParms"),
              Object(Dictionary{{"Predictor", Object(12)}, {"Columns", Object(5)}}));

    // Undo the Up predictor and compare with the table.
    const auto data = s.bytes();
    // Each of the five rows has one more byte in front, which names its predictor.
    ASSERT_EQ(data.size(), 5u * 6);
    // The row before the first counts as zeros, as the PNG predictors have it.
    std::vector<std::uint8_t> prev(5, 0);
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::size_t r = 0; r < 5; ++r) {
        // The tag 2 stands for Up: each byte is stored as its difference from the byte above it.
        EXPECT_EQ(data[r * 6], 2);
        std::vector<std::uint8_t> row(5);
        // The cast keeps the low byte, so the sum wraps modulo 256 just as the difference did: a
        // stored 0xFF over 0x02 gives 0x01.
        for (std::size_t c = 0; c < 5; ++c) row[c] = static_cast<std::uint8_t>(data[r * 6 + 1 + c] + prev[c]);
        rows.push_back(row);
        prev = row;
    }
    // The first row is stored unchanged: free, 0, 65535.
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 1, data.begin() + 6),
              (std::vector<std::uint8_t>{0, 0, 0, 0xFF, 0xFF}));
    // Rows 1 to 4 are in-use entries: type 1, the offset with its high byte first, and generation
    // 0. Row 4 is the stream itself.
    for (std::uint32_t n = 1; n <= 4; ++n) {
        const auto off = table.at(n).offset;
        EXPECT_EQ(rows[n], (std::vector<std::uint8_t>{1, static_cast<std::uint8_t>(off >> 8),
                                                      static_cast<std::uint8_t>(off), 0, 0}));
    }
}

TEST(XrefStreamWriter, WidthsIndexAndRepeatedRows) {
    // 70000 needs 3 bytes for the middle field and 300 needs 2 for the last. Objects 5 and 6 have
    // equal entries so that the predictor leaves nothing but zeros.
    XrefTable table{{5, XrefEntry::free(0)}, {6, XrefEntry::free(0)}, {9, XrefEntry::in_use(70000, 0)},
                    {10, XrefEntry::compressed(9, 300)}};
    Dictionary trailer{{"Prev", Object(123)}};
    ByteBuffer out;
    write_xref_stream(out, trailer, table, 11, identity);
    EXPECT_FALSE(table.contains(0));  // a trailer with /Prev gets no object 0
    auto parsed = parse_indirect_object(out, 0);
    ASSERT_TRUE(parsed);
    const Stream& s = *parsed->object.as_stream();
    EXPECT_EQ(*s.dict.get("W"), Object(Array{Object(1), Object(3), Object(2)}));
    // Pairs of first number and count: 5 and 6, then 9 to 11. The stream's own number 11 joins the
    // second run.
    EXPECT_EQ(*s.dict.get("Index"), Object(Array{Object(5), Object(2), Object(9), Object(3)}));
    const auto d = s.bytes();
    // Five rows of 1 + 3 + 2 bytes, each with its predictor byte.
    ASSERT_EQ(d.size(), 5u * 7);
    // Row 2 repeats row 1: the byte 2 then zeros.
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin() + 7, d.begin() + 14), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0}));
}

TEST(XrefStreamWriter, WithoutEncoderStoresPlainRows) {
    XrefTable table{{1, XrefEntry::in_use(300, 0)}};
    // These two keys are left over from an earlier stream. If the writer kept them, readers would
    // try to decode rows that are stored plain.
    Dictionary trailer{{"Filter", Object::name("LZWDecode")}, {"DecodeParms", Object(Dictionary{})}};
    ByteBuffer out;
    // Without an encoder the writer adds no predictor either, so the data is just the rows.
    write_xref_stream(out, trailer, table, 2, nullptr);
    auto parsed = parse_indirect_object(out, 0);
    ASSERT_TRUE(parsed);
    const Stream& s = *parsed->object.as_stream();
    EXPECT_FALSE(s.dict.contains_key("Filter"));
    EXPECT_FALSE(s.dict.contains_key("DecodeParms"));
    const auto d = s.bytes();
    // Rows 0 (free 65535), 1 (300), 2 (at offset 0), widths 1 2 2, no predictor bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin(), d.end()),
              (std::vector<std::uint8_t>{0, 0, 0, 0xFF, 0xFF, 1, 0x01, 0x2C, 0, 0, 1, 0, 0, 0, 0}));
}

// Entries kept by number write the stream a table of them writes, with and without compression.
TEST(XrefStreamWriter, EntriesByNumberWriteTheTablesStream) {
    for (bool compress : {true, false}) {
        XrefTable table;
        ByteBuffer from_table = small_file(table);
        // The copy has to be made before either stream is written, so that both start at the same
        // offset and the buffers can be compared whole.
        ByteBuffer from_entries = from_table;
        table.emplace(4, XrefEntry::compressed(6, 0));
        table.emplace(5, XrefEntry::compressed(6, 1));
        table.emplace(6, XrefEntry::in_use(70000, 0));
        // Here the index is the object number, so objects 0 to 6 need seven places. The table has
        // no object 0 yet, which leaves the first place at its default value.
        std::vector<XrefEntry> entries(7);
        for (const auto& [n, entry] : table) entries[n] = entry;
        // Each call gets its own trailer because the writer changes it; comparing them afterwards
        // shows that the changes agree.
        Dictionary a{{"Root", Object(ObjectId{1, 0})}}, b = a;
        // An empty encoder stands for no compression, as nullptr does in the test above.
        const FlateEncoder flate = compress ? FlateEncoder(stored_zlib) : FlateEncoder();
        write_xref_stream(from_table, a, table, 7, flate);
        write_xref_stream(from_entries, b, entries, 7, flate);
        EXPECT_EQ(text_of(from_entries), text_of(from_table)) << compress;
        EXPECT_EQ(b, a);
        // The vector had no place for object 7, the stream itself, so the writer had to extend it,
        // and it filled in the place of object 0 as well.
        ASSERT_EQ(entries.size(), 8u);
        EXPECT_EQ(entries[0], XrefEntry::free(65535));
        EXPECT_EQ(entries[7], table.at(7));
    }
}

TEST(XrefStreamWriter, FilePassesQpdf) {
    for (bool compress : {true, false}) {
        XrefTable table;
        ByteBuffer out = small_file(table);
        Dictionary trailer{{"Root", Object(ObjectId{1, 0})}};
        generate_file_id(trailer, 7, {});
        // This uses the real zlib format, since qpdf has to inflate the rows before it can check
        // the offsets in them.
        write_xref_stream(out, trailer, table, 4, compress ? FlateEncoder(stored_zlib) : FlateEncoder());
        if (auto rc = qpdf_check(out, "xref-stream")) {
            EXPECT_EQ(*rc, 0) << compress;
        }
    }
}

TEST(FileId, KeepsUsableIdAndReplacesOthersInPlace) {
    // Two strings are enough for an ID to be kept, even if they are just one byte long and differ
    // from each other.
    const Object kept(Array{Object::string("\x01", true), Object::string("\x02", true)});
    Dictionary with{{"Root", Object(ObjectId{1, 0})}, {"ID", kept}};
    generate_file_id(with, 1, as_bytes("abc"));
    EXPECT_EQ(*with.get("ID"), kept);

    // One string instead of two, a number, and an empty array: each is replaced by a new ID.
    for (const Object& bad : {Object(Array{Object::string("x")}), Object(5), Object(Array{})}) {
        Dictionary d{{"ID", bad}, {"Root", Object(ObjectId{1, 0})}};
        generate_file_id(d, 1, as_bytes("abc"));
        // The key was first and stays first, so replacing the value does not reorder the
        // dictionary.
        ASSERT_EQ(d.entries().front().key, "ID");
        const Array* a = d.get("ID")->as_array();
        ASSERT_TRUE(a && a->size() == 2);
        // A newly made ID has two equal halves of 16 bytes each, marked to be written in hex.
        EXPECT_EQ((*a)[0], (*a)[1]);
        EXPECT_TRUE((*a)[0].as_string()->hex);
        EXPECT_EQ((*a)[0].as_string()->bytes.size(), 16u);
    }
}

TEST(FileId, KnownValuesAndDeterminism) {
    // Looks at the first half alone; the test above shows that the second is the same.
    auto id_of = [](std::uint64_t seed, std::span<const std::uint8_t> bytes) {
        Dictionary d;
        generate_file_id(d, seed, bytes);
        return hex_of(d.get("ID")->as_array()->at(0).as_string()->bytes);
    };
    // The expected IDs are fixed values, so a change in how the ID is computed shows up here even
    // if the results stay deterministic.
    EXPECT_EQ(id_of(0, {}), "CBF29CE484222325A970D7D6F6F46BCC");
    EXPECT_NE(id_of(1, {}), id_of(0, {}));
    EXPECT_EQ(id_of(42, as_bytes("%PDF-1.4\n")), "9FDEC536E0E93BD94FFAE7863A952D9E");

    std::vector<std::uint8_t> big(10000);
    // The values repeat after 256 positions, since the cast keeps the low byte of i * 7 + 3. No
    // random source is involved, so the fixed ID below stays valid.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_EQ(id_of(0x5157, big), "6653A2BEE2EEC5B27D71E842271BAF23");
    // A second buffer with the same bytes gives the same ID, so it depends on the content and not
    // on the address.
    EXPECT_EQ(id_of(0x5157, big), id_of(0x5157, std::vector<std::uint8_t>(big)));
    // Sampling: with a step of 2 an odd position before the tail is not read; the tail is.
    auto odd = big;
    odd[1001] ^= 0xFF;
    EXPECT_EQ(id_of(0x5157, odd), id_of(0x5157, big));
    // The last position, 9999, is odd too, so a step of 2 alone would pass over it. The ID still
    // has to change, because the end of the data is read in full.
    auto last = big;
    last.back() ^= 0xFF;
    EXPECT_NE(id_of(0x5157, last), id_of(0x5157, big));

    Dictionary d;
    generate_file_id(d, 0, {});
    ByteBuffer out;
    write_dictionary(d, out);
    // Checks the written form too: both halves appear as hex strings in angle brackets, with
    // capital letters.
    EXPECT_EQ(text_of(out), "<</ID [<CBF29CE484222325A970D7D6F6F46BCC> <CBF29CE484222325A970D7D6F6F46BCC>]>>");
}
