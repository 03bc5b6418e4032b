#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include "pdf_fixture.hpp"
#include "quirewell/cos/byte_block.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/page.hpp"
#include "interpreter_context.hpp"

namespace qw::render {
namespace {

using testing::stream_object;
using testing::to_bytes;

struct PackedStream {
    int number;
    std::map<int, std::string> objects;
    bool damaged = false;
    bool reversed = false;  // held from the highest number down
    std::vector<int> unlisted = {};  // held in the stream, but free in the table
};

// A file of `plain` objects and the streams' objects, listed by a cross-reference stream.
std::string streams_pdf(const std::map<int, std::string>& plain, const std::vector<PackedStream>& streams) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::size_t> offsets;
    std::map<int, std::pair<int, int>> packed_at;  // number → stream, index
    for (const auto& [number, body] : plain) {
        offsets[number] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
    }
    int highest = 0;
    for (const PackedStream& st : streams) {
        std::string head, data;
        int index = 0;
        const auto store = [&](int number, const std::string& body) {
            packed_at[number] = {st.number, index++};
            head += fmt::format("{} {} ", number, data.size());
            data += body + "\n";
        };
        if (st.reversed)
            for (auto it = st.objects.rbegin(); it != st.objects.rend(); ++it) store(it->first, it->second);
        else
            for (const auto& [number, body] : st.objects) store(number, body);
        offsets[st.number] = out.size();
        const std::string dict = fmt::format("/Type /ObjStm /N {} /First {}{}", st.objects.size(), head.size(),
                                             st.damaged ? " /Filter /FlateDecode" : "");
        out += fmt::format("{} 0 obj\n{}\nendobj\n", st.number, stream_object(dict, head + data));
        highest = std::max(highest, st.number);
    }
    for (const auto& [number, body] : plain) highest = std::max(highest, number);
    const int xref = highest + 1;
    const int size = xref + 1;
    std::string rows;
    for (int n = 0; n < size; ++n) {
        const auto row = [&](int type, unsigned long field, int last) {
            rows += static_cast<char>(type);
            for (int b = 3; b >= 0; --b) rows += static_cast<char>((field >> (8 * b)) & 0xff);
            rows += static_cast<char>(last);
        };
        const bool unlisted = std::ranges::any_of(streams, [&](const PackedStream& st) { return std::ranges::count(st.unlisted, n) > 0; });
        if (unlisted) row(0, 0, 0);
        else if (packed_at.contains(n)) row(2, static_cast<unsigned long>(packed_at[n].first), packed_at[n].second);
        else if (offsets.contains(n)) row(1, offsets[n], 0);
        else if (n == xref) row(1, out.size(), 0);
        else row(0, 0, n == 0 ? 255 : 0);
    }
    const std::size_t xref_at = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", xref,
                       stream_object(fmt::format("/Type /XRef /Size {} /W [1 4 1] /Root 1 0 R", size), rows));
    out += fmt::format("startxref\n{}\n%%EOF\n", xref_at);
    return out;
}

// A file whose objects `packed` (number → body) sit in object stream `stream`, the others
// (`plain`) on their own, listed by a cross-reference stream; with `reversed`, the stream holds
// them from the highest number down.
std::string packed_pdf(const std::map<int, std::string>& plain, const std::map<int, std::string>& packed, int stream,
                       bool reversed = false) {
    return streams_pdf(plain, {PackedStream{stream, packed, false, reversed}});
}

std::string text_of(TextDocument& doc, std::uint64_t page) {
    PageTextResult r = doc.page_text(PageJob{page, 7, 0, 0, 0, 0, 0, 1.0f, JobKind::Text});
    if (r.error || !r.text) return "error: " + (r.error ? r.error->message : std::string());
    return r.text->range_text(0, r.text->size());
}

Bytes unpacked_of(const std::string& file) {
    auto doc = cos::Document::load(to_bytes(file), std::nullopt);
    if (!doc) return nullptr;
    return with_objects_unpacked(*doc);
}

// Every object of the object stream is in the unpacked file as the stream held it, read by the
// object layer as the same value, and every page reads the same text; the keywords stream and
// endobj (or any other bare word that is no value) in an object leave the file as it is, as does a
// file without object streams, while the same words in strings, names and comments are unpacked.
TEST(UnpackedObjects, SameObjectsAndTextOrNone) {
    const std::string content1 = "BT /F1 12 Tf 72 700 Td (Hello \\(packed\\) world) Tj ET";
    const std::string content2 = "BT /F2 10 Tf 72 650 Td <48692074686572> Tj 0 -20 Td (second line) Tj ET";
    const std::map<int, std::string> plain = {{4, stream_object("", content1)}, {6, stream_object("", content2)}};
    const std::map<int, std::string> packed = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(a\\)b) [3 0 R /XYZ 0 792 0]] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >> >>"},
        {5, "<</Type/Page/Parent 2 0 R/Contents 6 0 R/Resources<</Font<</F2 8 0 R>>>>/UserUnit 1.0>>"},
        {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 33 /Widths [600 600.5] >>"},
        {9, "42"},
        {10, "[1 0.25 -.5 (x\\\\y) /N#20ame null true]"},
        {12, "[(a ] >> \\( <) <5D> % ] >>\n/B]"},  // brackets in strings and a comment
    };
    // The packed objects with object 9 as given
    const auto with9 = [&](std::string body) {
        auto p = packed;
        p[9] = std::move(body);
        return p;
    };
    const struct Case {
        const char* name;
        std::map<int, std::string> objects;  // packed in stream 11
        bool reversed;
        bool unpacked;
    } cases[] = {
        {"strings, numbers, names and nested values", packed, false, true},
        {"objects stored from the highest number down", packed, true, true},
        {"the word stream in a string", with9("(a stream of words)"), false, true},
        {"the words endobj and stream in a string, a name and a comment",
         with9("[(endobj) /pgfstream % stream\n<656e646f626a>]"), false, true},
        {"the keyword stream after a value", with9("<< /Length 0 >> stream"), false, false},
        {"the keyword endobj after a value", with9("42 endobj"), false, false},
        {"a bare word that is no value", with9("[1 obj]"), false, false},
        {"a dictionary left open", with9("<< /A 1"), false, false},
        {"an array closed as a dictionary", with9("<< /A [1 2 >> >>"), false, false},
        {"a string left open", with9("[(a \\) b]"), false, false},
        {"a hex string left open", with9("[<48 ]"), false, false},
        {"no object stream", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.objects.empty() ? testing::pages_pdf({{"BT /F1 12 Tf 72 700 Td (plain) Tj ET"}})
                                                   : packed_pdf(plain, c.objects, 11, c.reversed);
        const Bytes unpacked = unpacked_of(file);
        ASSERT_EQ(unpacked != nullptr, c.unpacked);
        if (!unpacked) continue;
        auto before = cos::Document::load(to_bytes(file), std::nullopt);
        auto after = cos::Document::load(unpacked, std::nullopt);
        ASSERT_TRUE(before && after);
        EXPECT_TRUE(after->warnings().empty());
        for (const auto& [number, body] : c.objects) {
            const std::optional<cos::XrefEntry> entry = after->xref_entry(static_cast<std::uint32_t>(number));
            ASSERT_TRUE(entry && entry->kind == cos::XrefEntry::Kind::InUse) << number;
            // An object's own words may read endobj: its end is the line the update writes
            const std::string_view text(reinterpret_cast<const char*>(unpacked->data()), unpacked->size());
            EXPECT_EQ(text.substr(entry->offset, text.find("\nendobj\n", entry->offset) + 1 - entry->offset),
                      fmt::format("{} 0 obj\n{}\n\n", number, body));
            auto was = before->try_get(static_cast<std::uint32_t>(number));
            auto is = after->try_get(static_cast<std::uint32_t>(number));
            ASSERT_TRUE(was && is) << number;
            EXPECT_TRUE(**was == **is) << number;
        }
        auto doc = TextDocument::open(to_bytes(file), {});
        auto read = TextDocument::open(unpacked, {});
        ASSERT_EQ(read.page_count(), 2u);
        EXPECT_NE(text_of(read, 0).find("Hello (packed) world"), std::string::npos) << text_of(read, 0);
        for (std::uint64_t page = 0; page < 2; ++page) {
            EXPECT_EQ(text_of(read, page), text_of(doc, page));
            EXPECT_EQ(text_of(read, page).find("error"), std::string::npos) << text_of(read, page);
        }
    }
}

// The catalog's trees page text never reads (destinations by name and their arrays, bookmarks,
// the logical structure) stay in their stream, still read from there as before; what a page may
// read is unpacked, though it looks like them in part.
TEST(UnpackedObjects, TreesPageTextDoesNotReadStayPacked) {
    const std::string content = "BT /F1 12 Tf 72 700 Td (Hello trees) Tj ET";
    const struct Object {
        int number;
        std::string body;
        bool stays_packed;
    } objects[] = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 10 0 R >> /Outlines 12 0 R /StructTreeRoot 14 0 R >>", false},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", false},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R 7 0 R] >>",
         false},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", false},
        // An annotation and a field: a parent and a title of their own, but an annotation's subtype
        {6, "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /T (f) /Title (x) /Rect [0 0 10 10] >>", false},
        {7, "<< /Type /Annot /Subtype /Link /Rect [72 700 120 712] /Dest 11 0 R >>", false},
        {8, "<< /FT /Tx /T (field) /Kids [6 0 R] >>", false},
        {9, "[3 0 R 5 0 R]", false},  // references, not a destination
        {10, "<< /Limits [(a) (b)] /Names [(a) 11 0 R (b) << /D [3 0 R /Fit] >>] >>", true},
        {11, "[ 3 0 R /XYZ 72 720 null ]", true},
        {12, "<< /Type /Outlines /First 13 0 R /Last 13 0 R /Count 1 >>", false},
        {13, "<</Title(Chapter)/Parent 12 0 R/Dest 11 0 R>>", true},
        {14, "<< /Type /StructTreeRoot /K 15 0 R >>", false},
        {15, "<< /Type/StructElem /S /P /P 14 0 R /Pg 3 0 R /K 0 >>", true},
        {16, "[3 0 R/FitBH 700]", true},
    };
    std::map<int, std::string> packed;
    for (const Object& o : objects) packed[o.number] = o.body;
    const std::string file = packed_pdf({{4, stream_object("", content)}}, packed, 17);
    const Bytes unpacked = unpacked_of(file);
    ASSERT_NE(unpacked, nullptr);
    auto before = cos::Document::load(to_bytes(file), std::nullopt);
    auto after = cos::Document::load(unpacked, std::nullopt);
    ASSERT_TRUE(before && after);
    EXPECT_TRUE(after->warnings().empty());
    for (const Object& o : objects) {
        SCOPED_TRACE(o.body);
        const auto number = static_cast<std::uint32_t>(o.number);
        const std::optional<cos::XrefEntry> entry = after->xref_entry(number);
        ASSERT_TRUE(entry);
        if (o.stays_packed) EXPECT_EQ(*entry, *before->xref_entry(number));
        else EXPECT_EQ(entry->kind, cos::XrefEntry::Kind::InUse);
        auto was = before->try_get(number);
        auto is = after->try_get(number);
        ASSERT_TRUE(was && is);
        EXPECT_TRUE(**was == **is);
    }
    auto doc = TextDocument::open(to_bytes(file), {});
    auto read = TextDocument::open(unpacked, {});
    EXPECT_EQ(text_of(read, 0), "Hello trees");
    EXPECT_EQ(text_of(read, 0), text_of(doc, 0));
}

// The bytes of `file` mapped from a file of their own, already unlinked; null where they could not be.
Bytes mapped_bytes(const std::string& file) {
    char name[] = "/tmp/qw-unpacked-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return nullptr;
    ::unlink(name);
    Bytes mapped;
    if (::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()))
        mapped = cos::ByteBlock::map(fd, file.size());
    ::close(fd);
    return mapped;
}

// Packed objects that are few beside the file's bytes (a page of long content) are unpacked
// where the file is mapped, as the update is then all the unpacked file costs, and left packed
// where unpacking would copy the whole file. Either way the page reads the same.
TEST(UnpackedObjects, FewObjectsAreUnpackedOnlyWhereTheFileIsNotCopied) {
    std::string content;
    for (int line = 0; line < 700; ++line) content += fmt::format("BT /F1 1 Tf 72 {} Td (line {}) Tj ET\n", 750 - line, line);
    const std::string file = packed_pdf(
        {{4, stream_object("", content)}},
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"},
         {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
        6);
    EXPECT_EQ(unpacked_of(file), nullptr);
    Bytes mapped = mapped_bytes(file);
    ASSERT_TRUE(mapped && mapped->mapped());
    auto doc = cos::Document::load(mapped, std::nullopt);
    ASSERT_TRUE(doc);
    const Bytes unpacked = with_objects_unpacked(*doc);
    ASSERT_TRUE(unpacked);
    EXPECT_TRUE(unpacked->mapped());
    auto before = TextDocument::open(to_bytes(file), {});
    auto read = TextDocument::open(unpacked, {});
    EXPECT_NE(text_of(read, 0).find("line 699"), std::string::npos) << text_of(read, 0).substr(0, 200);
    EXPECT_EQ(text_of(read, 0), text_of(before, 0));
}

// A mapped file is unpacked into a block that maps it again under the update: the same bytes as
// the copy made of owned bytes, and they stay so once its file pages leave memory.
TEST(UnpackedObjects, MappedFileUnpacksToTheSameBytes) {
    const std::string content = "BT /F1 12 Tf 72 700 Td (mapped) Tj ET";
    const std::string file = packed_pdf(
        {{4, stream_object("", content)}},
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"},
         {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
        6);
    Bytes mapped = mapped_bytes(file);
    ASSERT_TRUE(mapped && mapped->mapped());
    auto doc = cos::Document::load(mapped, std::nullopt);
    ASSERT_TRUE(doc);
    const Bytes unpacked = with_objects_unpacked(*doc);
    const Bytes copied = unpacked_of(file);
    ASSERT_TRUE(unpacked && copied);
    EXPECT_TRUE(unpacked->mapped());
    EXPECT_TRUE(*unpacked == *copied);
    cos::release_resident(*unpacked);
    EXPECT_TRUE(*unpacked == *copied);
    auto read = TextDocument::open(unpacked, {});
    EXPECT_EQ(text_of(read, 0), "mapped");
}

// Object streams of their own numbers, each with its objects (number → body); a damaged one
// says it is compressed and is not.
// Runs `work` with this thread held to one processor, so that no helper thread is started.
template <class F>
auto on_one_processor(F work) {
    cpu_set_t all, one;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
    auto result = work();
    sched_setaffinity(0, sizeof all, &all);
    return result;
}

// Many object streams, numbered against the order of their objects, are unpacked to the same
// bytes on several processors as on one (where they are decoded one after the other on the
// caller's thread), each object at its place; a stream that does not decode leaves the file as it
// is either way, with the same warnings.
TEST(UnpackedObjects, ManyStreamsUnpackTheSameOnAnyNumberOfProcessors) {
    std::vector<PackedStream> streams = {
        {110, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>"}}},
        {109, {{3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"}}},
        {108, {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}},
    };
    // Objects that outweigh the file's other bytes: owned bytes are unpacked only then.
    for (int k = 0; k < 14; ++k) streams.push_back({100 - k, {{6 + 2 * k, fmt::format("[{} ({})]", k, std::string(300, 'k'))}, {7 + 2 * k, "<< /K 1 >>"}}});
    const std::map<int, std::string> plain = {{4, stream_object("", "BT /F1 12 Tf 72 700 Td (many streams) Tj ET")}};
    const std::string file = streams_pdf(plain, streams);

    auto doc = cos::Document::load(to_bytes(file), std::nullopt);
    ASSERT_TRUE(doc && doc->warnings().empty());
    const Bytes unpacked = with_objects_unpacked(*doc);
    const Bytes alone = on_one_processor([&] { return unpacked_of(file); });
    ASSERT_TRUE(unpacked && alone);
    EXPECT_TRUE(*unpacked == *alone);
    auto after = cos::Document::load(unpacked, std::nullopt);
    ASSERT_TRUE(after && after->warnings().empty());
    const std::string_view text(reinterpret_cast<const char*>(unpacked->data()), unpacked->size());
    for (const PackedStream& st : streams)
        for (const auto& [number, body] : st.objects) {
            const std::optional<cos::XrefEntry> entry = after->xref_entry(static_cast<std::uint32_t>(number));
            ASSERT_TRUE(entry && entry->kind == cos::XrefEntry::Kind::InUse) << number;
            EXPECT_EQ(text.substr(entry->offset, text.find("endobj", entry->offset) - entry->offset),
                      fmt::format("{} 0 obj\n{}\n\n", number, body));
        }
    auto read = TextDocument::open(unpacked, {});
    EXPECT_EQ(text_of(read, 0), "many streams");

    // The page list's unpacking: the copy is known to read as it is (no indexed copy of it is made
    // for the interpreter), as the object layer finds when it loads the same bytes afresh.
    TextFile reading;
    ASSERT_TRUE(object_layer_pages(to_bytes(file), std::nullopt, &reading));
    ASSERT_TRUE(reading.unpacked && reading.objects_alone);
    EXPECT_TRUE(*reading.unpacked == *unpacked);
    EXPECT_EQ(detail::with_object_layer_xref(reading.unpacked, std::nullopt), nullptr);
    const Bytes afresh = std::make_shared<const cos::ByteBlock>(
        std::vector<std::uint8_t>(unpacked->data(), unpacked->data() + unpacked->size()));
    EXPECT_EQ(detail::with_object_layer_xref(afresh, std::nullopt), nullptr);
    auto from_list = TextDocument::open(reading.unpacked, {});
    EXPECT_EQ(text_of(from_list, 0), "many streams");

    for (std::size_t damaged : {std::size_t{3}, std::size_t{9}, streams.size() - 1}) {
        SCOPED_TRACE(damaged);
        auto broken = streams;
        broken[damaged].damaged = true;
        const std::string bad = streams_pdf(plain, broken);
        auto many = cos::Document::load(to_bytes(bad), std::nullopt);
        auto one = cos::Document::load(to_bytes(bad), std::nullopt);
        ASSERT_TRUE(many && one);
        EXPECT_EQ(with_objects_unpacked(*many), nullptr);
        EXPECT_EQ(on_one_processor([&] { return with_objects_unpacked(*one); }), nullptr);
        EXPECT_EQ(many->warnings(), one->warnings());
    }
    // A stream that decodes but holds an object that cannot stand alone leaves the file as it is,
    // wherever that stream is written, on any number of processors.
    for (std::size_t refused : {std::size_t{0}, std::size_t{9}, streams.size() - 1}) {
        SCOPED_TRACE(refused);
        auto words = streams;
        words[refused].objects.begin()->second = "42 endobj";
        const std::string odd = streams_pdf(plain, words);
        EXPECT_EQ(unpacked_of(odd), nullptr);
        EXPECT_EQ(on_one_processor([&] { return unpacked_of(odd); }), nullptr);
    }
}

// However a stream's objects are numbered against their order in it, each is unpacked as the
// stream holds it, under its own number, and the pages read the same text.
TEST(UnpackedObjects, ObjectsNumberedInAnyOrderOfTheirStream) {
    const std::map<int, std::string> page_objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    std::map<int, std::string> values;
    for (int n = 6; n < 16; ++n) values[n] = fmt::format("[{} /V{}]", n, n);
    const std::map<int, std::string> plain = {{4, stream_object("", "BT /F1 12 Tf 72 700 Td (in any order) Tj ET")}};
    const struct Case {
        const char* name;
        std::vector<PackedStream> streams;
    } cases[] = {
        {"in order", {{30, page_objects}, {31, values}}},
        {"from the highest number down", {{30, page_objects, false, true}, {31, values, false, true}}},
        // Indices 0, 1, 3, ... of ten: the objects are not the stream's indices each once
        {"from the highest number down, one of them free", {{30, page_objects}, {31, values, false, true, {14}}}},
        {"the page objects last", {{31, values}, {30, page_objects, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = streams_pdf(plain, c.streams);
        auto before = cos::Document::load(to_bytes(file), std::nullopt);
        ASSERT_TRUE(before && before->warnings().empty());
        const Bytes unpacked = with_objects_unpacked(*before);
        ASSERT_TRUE(unpacked);
        auto after = cos::Document::load(unpacked, std::nullopt);
        ASSERT_TRUE(after && after->warnings().empty());
        const std::string_view text(reinterpret_cast<const char*>(unpacked->data()), unpacked->size());
        for (const PackedStream& st : c.streams)
            for (const auto& [number, body] : st.objects) {
                const std::optional<cos::XrefEntry> entry = after->xref_entry(static_cast<std::uint32_t>(number));
                ASSERT_TRUE(entry) << number;
                if (std::ranges::count(st.unlisted, number)) {
                    EXPECT_EQ(entry->kind, cos::XrefEntry::Kind::Free) << number;
                    continue;
                }
                ASSERT_EQ(entry->kind, cos::XrefEntry::Kind::InUse) << number;
                EXPECT_EQ(text.substr(entry->offset, text.find("endobj", entry->offset) - entry->offset),
                          fmt::format("{} 0 obj\n{}\n\n", number, body));
            }
        auto read = TextDocument::open(unpacked, {});
        EXPECT_EQ(text_of(read, 0), "in any order");
    }
    // A stream numbered past every object of the file cannot be read: the file stays as it is
    std::string beyond = streams_pdf(plain, {{30, page_objects}, {31, values}});
    const std::string row = {'\x02', '\x00', '\x00', '\x00', '\x1f', '\x00'};  // object 6: stream 31, index 0
    const std::size_t at = beyond.find(row);
    ASSERT_NE(at, std::string::npos);
    beyond[at + 3] = '\x7f';  // stream 32,543
    auto doc = cos::Document::load(to_bytes(beyond), std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_EQ(with_objects_unpacked(*doc), nullptr);
}

// The page list's unpacking is made while the pages are listed: damage the listing finds (here a
// page that cannot be read) leaves the file as it is, as it did when the copy was made after the
// listing; the pages are listed either way.
TEST(UnpackedObjects, DamageFoundWhileListingLeavesTheFileAsItIs) {
    std::vector<PackedStream> streams = {{108, {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}}};
    for (int k = 0; k < 14; ++k) streams.push_back({100 - k, {{6 + k, fmt::format("[{} ({})]", k, std::string(300, 'k'))}}});
    const std::map<int, std::string> plain = {
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"},
        {4, stream_object("", "BT /F1 12 Tf 72 700 Td (listed) Tj ET")},
        {20, ">> ]"}};
    const auto with_kids = [&](const char* kids, int count) {
        auto s = streams;
        s.push_back({110, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                           {2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] >>", kids, count)}}});
        return streams_pdf(plain, s);
    };
    const struct Case {
        const char* name;
        std::string file;
        bool unpacked;
    } cases[] = {{"sound", with_kids("3 0 R", 1), true},
                   {"a page that cannot be read", with_kids("3 0 R 20 0 R", 2), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto loaded = cos::Document::load(to_bytes(c.file), std::nullopt);
            ASSERT_TRUE(loaded && loaded->warnings().empty());  // any damage is found by the listing
        }
        TextFile reading;
        const PageObjects pages = object_layer_pages(to_bytes(c.file), std::nullopt, &reading);
        ASSERT_TRUE(pages);
        EXPECT_EQ(reading.unpacked != nullptr, c.unpacked);
        EXPECT_EQ(reading.objects_alone, c.unpacked);
        auto read = TextDocument::open(reading.unpacked ? reading.unpacked : to_bytes(c.file), {});
        EXPECT_EQ(text_of(read, 0), "listed");
    }
}

}  // namespace
}  // namespace qw::render
