// Pages made from arbitrary bytes through the layout analysis and the three writers. The DOCX
// package is read back entry by entry (local header, name, sizes, inflated data and CRC against the
// central directory) and must come out the same when written again, and each of its XML parts
// must read back as well-formed XML through the reader the form-data import uses, the main part
// a w:document with a w:body; the RTF must be 7-bit with balanced groups; the HTML valid UTF-8.
// fuzz-deps: qw::export qw::cos qw::sys::pugixml z
#include <zlib.h>
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/export/writers.hpp"
#include "quirewell/export/zip.hpp"

namespace {

constexpr std::size_t kMaxPages = 4;
constexpr std::size_t kMaxItems = 24;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    // Either a small grid value (so that columns and rows line up) or any double at all.
    double number() {
        const std::uint8_t mode = byte();
        if (mode < 200) return static_cast<double>(byte()) * 4 + (mode % 5);
        double d = 0;
        if (size - at >= sizeof d) {
            std::memcpy(&d, data + at, sizeof d);
            at += sizeof d;
        }
        return d;
    }
    std::string text() {
        const std::size_t n = byte() % 12;
        std::string s;
        for (std::size_t i = 0; i < n && at < size; ++i) s += static_cast<char>(data[at++]);
        return s;
    }
};

std::uint64_t le(const std::vector<std::uint8_t>& d, std::size_t at, int bytes) {
    if (at + static_cast<std::size_t>(bytes) > d.size()) __builtin_trap();
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
    return v;
}

// The package's entries by name, each checked against both of its headers.
std::map<std::string, std::vector<std::uint8_t>> read_zip(const std::vector<std::uint8_t>& zip) {
    std::map<std::string, std::vector<std::uint8_t>> entries;
    const std::size_t end = zip.size() - 22;
    if (le(zip, end, 4) != qw::export_::kEndSignature) __builtin_trap();
    const std::uint64_t count = le(zip, end + 10, 2);
    std::size_t at = le(zip, end + 16, 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (le(zip, at, 4) != qw::export_::kCentralHeaderSignature) __builtin_trap();
        const std::uint64_t method = le(zip, at + 10, 2), crc = le(zip, at + 16, 4);
        const std::uint64_t csize = le(zip, at + 20, 4), usize = le(zip, at + 24, 4);
        const std::size_t name_len = le(zip, at + 28, 2);
        const std::size_t local = le(zip, at + 42, 4);
        if (le(zip, local, 4) != qw::export_::kLocalHeaderSignature || le(zip, local + 18, 4) != csize ||
            le(zip, local + 22, 4) != usize || le(zip, local + 26, 2) != name_len ||
            std::memcmp(&zip[local + 30], &zip[at + 46], name_len) != 0)
            __builtin_trap();
        const std::uint8_t* body = &zip[local + 30 + name_len];
        std::vector<std::uint8_t> plain(usize);
        if (method == 8) {
            z_stream zs{};
            inflateInit2(&zs, -15);
            zs.next_in = const_cast<Bytef*>(body);
            zs.avail_in = static_cast<uInt>(csize);
            zs.next_out = plain.data();
            zs.avail_out = static_cast<uInt>(plain.size());
            const int rc = inflate(&zs, Z_FINISH);
            inflateEnd(&zs);
            if (rc != Z_STREAM_END || zs.total_out != usize) __builtin_trap();
        } else {
            if (csize != usize) __builtin_trap();
            // an empty entry leaves plain without storage, and memcpy from or to null is undefined
            if (usize != 0) std::memcpy(plain.data(), body, usize);
        }
        if (qw::export_::crc32(plain) != crc) __builtin_trap();
        std::string name(reinterpret_cast<const char*>(&zip[at + 46]), name_len);
        if (!entries.emplace(std::move(name), std::move(plain)).second) __builtin_trap();
        at += 46 + name_len;
    }
    if (at != end) __builtin_trap();
    return entries;
}

void check_parts(const std::map<std::string, std::vector<std::uint8_t>>& entries) {
    bool main_part = false;
    for (const auto& [name, bytes] : entries) {
        const std::string_view n(name);
        if (!n.ends_with(".xml") && !n.ends_with(".rels")) continue;
        pugi::xml_document xml;
        if (!xml.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8) ||
            !xml.document_element())
            __builtin_trap();
        if (n == "word/document.xml") {
            const pugi::xml_node root = xml.document_element();
            if (std::string_view(root.name()) != "w:document" || !root.child("w:body")) __builtin_trap();
            main_part = true;
        }
    }
    if (!main_part || !entries.contains("[Content_Types].xml")) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::export_;
    Input in{data, size};
    const std::string title = in.text();
    std::vector<Page> pages(in.byte() % (kMaxPages + 1));
    for (Page& page : pages) {
        page.width = in.number();
        page.height = in.number();
        const std::size_t items = in.byte() % (kMaxItems + 1);
        for (std::size_t i = 0; i < items; ++i) {
            TextItem t;
            t.text = in.text();
            t.x0 = in.number();
            t.y1 = in.number();
            t.x1 = t.x0 + in.number();
            t.size = in.byte() % 3 == 0 ? in.number() : 10;
            t.y0 = t.y1 - t.size;
            const std::uint8_t flags = in.byte();
            t.bold = flags & 1;
            t.italic = flags & 2;
            page.texts.push_back(std::move(t));
        }
        for (std::size_t i = in.byte() % 3; i > 0; --i) {
            ImageItem image;
            const std::string bytes = in.text();
            image.bytes.assign(bytes.begin(), bytes.end());
            image.extension = in.byte() % 2 ? "jpg" : "png";
            image.x0 = in.number(), image.y0 = in.number(), image.x1 = in.number(), image.y1 = in.number();
            page.images.push_back(std::move(image));
        }
    }

    const auto docx = write_docx(pages, title);
    check_parts(read_zip(docx));
    if (write_docx(pages, title) != docx) __builtin_trap();

    int depth = 0;
    const std::string rtf = write_rtf(pages);
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const auto c = static_cast<unsigned char>(rtf[i]);
        if (c >= 0x80) __builtin_trap();
        if (c == '\\') {
            ++i;  // an escaped character or the first letter of a control word
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth < 0) {
            __builtin_trap();
        }
    }
    if (depth != 0) __builtin_trap();

    const std::string html = write_html(pages, title);
    for (std::size_t at = 0; at < html.size();) {
        const qw::cos::Utf8Step step = qw::cos::utf8_step(html, at);
        if (!step.valid) __builtin_trap();
        at += step.length;
    }
    return 0;
}
