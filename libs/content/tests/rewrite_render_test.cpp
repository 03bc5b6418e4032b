// Content rewritten by encode(decode(x)) draws the same pixels as the original (checked with mutool).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/xref_writer.hpp"

using namespace qw;

namespace {

// A one-page file drawing `content` with Helvetica as /F1.
cos::ByteBuffer page_file(const std::string& content) {
    cos::ByteBuffer out;
    cos::XrefTable table;
    cos::append(out, "%PDF-1.4\n");
    cos::Stream contents;
    contents.data = cos::make_shared_bytes(cos::as_bytes(content));
    cos::Dictionary font{{"Type", cos::Object::name("Font")},
                         {"Subtype", cos::Object::name("Type1")},
                         {"BaseFont", cos::Object::name("Helvetica")}};
    // The position in this array fixes the object number, index plus one, and the references
    // inside rely on it: catalog 1, page tree 2, page 3, contents 4.
    const cos::Object objects[] = {
        cos::Object(cos::Dictionary{{"Type", cos::Object::name("Catalog")}, {"Pages", cos::Object(cos::ObjectId{2, 0})}}),
        cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                    {"Kids", cos::Object(cos::Array{cos::Object(cos::ObjectId{3, 0})})},
                                    {"Count", cos::Object(1)}}),
        cos::Object(cos::Dictionary{
            {"Type", cos::Object::name("Page")},
            {"Parent", cos::Object(cos::ObjectId{2, 0})},
            {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(200), cos::Object(200)})},
            {"Resources", cos::Object(cos::Dictionary{{"Font", cos::Object(cos::Dictionary{{"F1", cos::Object(font)}})}})},
            {"Contents", cos::Object(cos::ObjectId{4, 0})}}),
        cos::Object(contents),
    };
    for (std::uint32_t n = 1; n <= 4; ++n) {
        // The offset is taken before the object is appended, so it points at the first byte of its
        // header; after the write it would point past the object.
        table.insert_or_assign(n, cos::XrefEntry::in_use(out.size(), 0));
        cos::write_indirect_object(n, 0, objects[n - 1], out);
    }
    // Taken before the table is written, because startxref must give the offset where the table
    // begins.
    const std::size_t section = out.size();
    cos::write_xref_table(out, table, true);
    cos::append(out, "trailer\n");
    // /Size is one more than the highest object number, 4, since entry 0 counts too.
    cos::write_dictionary(cos::Dictionary{{"Size", cos::Object(5)}, {"Root", cos::Object(cos::ObjectId{1, 0})}}, out);
    cos::append(out, "\nstartxref\n" + std::to_string(section) + "\n%%EOF\n");
    return out;
}

// Returns the raw PNM bytes mutool prints, or nothing when it prints none. The exit status is
// ignored. `tag` keeps the files of one process apart, the process id those of parallel runs.
std::optional<std::string> draw(const cos::ByteBuffer& file, const std::string& tag) {
    const auto path = std::filesystem::temp_directory_path() / ("qw-content-" + tag + "-" + std::to_string(::getpid()) + ".pdf");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before mutool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    std::string pixels;
    // At 72 dpi one point is one pixel, so the page comes out as 200 by 200. PNM is uncompressed,
    // so comparing bytes compares pixels.
    if (FILE* p = ::popen(("mutool draw -q -r 72 -F pnm -o - " + path.string() + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) pixels.append(buf, n);
        ::pclose(p);
    }
    std::filesystem::remove(path);
    if (pixels.empty()) return std::nullopt;
    return pixels;
}

}  // namespace

TEST(ContentRewrite, DrawsTheSamePixels) {
    if (std::system("mutool -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "mutool not installed";
    using namespace std::string_literals;
    // Image data holds "EI" without whitespace before it and a NUL byte.
    const std::string original =
        "q 120 0 0 60 40 40 cm BI /W 4 /H 2 /BPC 8 /CS /G ID \x10" "EI\x80\x00\xC0\x20\xFF EI Q\n"
        "BT /F1 18 Tf 20 150 Td [(Qu) 120 (ire)] TJ (\\(well\\)) Tj ET\n"
        "0.2 0.4 0.6 rg 10 10 50 20 re f 1 0 0 RG 3 w 10 120 m 190 190 l S"s;
    const auto ops = content::decode(cos::as_bytes(original));
    // q is 0 and cm is 1; the inline image with its data is the single operation 2.
    ASSERT_EQ(ops[2].op, "BI");
    // Width 4 times height 2 at one gray byte each makes 8 bytes. The literal is split because E
    // would otherwise extend the hex escape, and the s suffix keeps what follows the NUL.
    EXPECT_EQ(ops[2].inline_image->data, "\x10" "EI\x80\x00\xC0\x20\xFF"s);
    const cos::ByteBuffer rewritten = content::encode(ops);

    const auto before = draw(page_file(original), "a");
    const auto after = draw(page_file(std::string(rewritten.begin(), rewritten.end())), "b");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*before, *after);
    // A one-byte change in the image shows, so equal pixels mean the image came through.
    std::string changed = original;
    // Replaces the sixth sample, second in the lower row, keeping the data length at 8.
    changed[changed.find('\xC0')] = '\x01';
    const auto other = draw(page_file(changed), "c");
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *before);
}
