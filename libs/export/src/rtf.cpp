// RTF documents: 7-bit text with Unicode control words, simple tables and page breaks.
#include <algorithm>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/export/writers.hpp"

namespace qw::export_ {

namespace {

// RTF font sizes count half-points, so size 10 gives \fs20 and 12.5 gives \fs25.
std::string run_controls(double size, bool bold, bool italic) {
    return fmt::format("\\fs{}{}{}", round_saturating(2 * size), bold ? "\\b" : "", italic ? "\\i" : "");
}

// A row states the right edge of each cell as an absolute position before any cell text, hence the
// two passes over the row.
void append_table(std::string& out, const Table& table) {
    const std::size_t c = table.columns.size();
    std::vector<std::int64_t> edges(c);
    // A column ends where the next one starts, and the last ends at x1. Points become twips by a
    // factor of 20, so columns {72, 200} with x1 350 give edges 4000 and 7000.
    for (std::size_t i = 0; i < c; ++i)
        edges[i] = round_saturating((i + 1 < c ? table.columns[i + 1] : table.x1) * 20);
    for (const auto& row : table.rows) {
        out += "\\trowd\\trgaph108";
        std::uint64_t end = 0;
        for (const Cell& cell : row) {
            const std::uint64_t step = std::max<std::uint64_t>(cell.span, 1);
            // `end` counts the columns used so far. Testing `step` against `c` first keeps a huge
            // span from wrapping the addition.
            end = step > c ? c : std::min<std::uint64_t>(end + step, c);
            if (c > 0) out += fmt::format("\\cellx{}", edges[end - 1]);
        }
        for (const Cell& cell : row)
            out += fmt::format("{{\\intbl{} {}}}\\cell", run_controls(cell.size, cell.bold, cell.italic),
                               escape_rtf(cell.text));
        out += "\\row\n";
    }
}

}  // namespace

std::string escape_rtf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const cos::Utf8Step step = cos::utf8_step(text, at);
        const char32_t c = step.value;
        at += step.length;
        if (c == U'\t' || c == U'\n' || c == U'\r') {
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) {
            continue;
        } else if (c == U'\\' || c == U'{' || c == U'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            out += fmt::format("\\u{}?", static_cast<std::int16_t>(c));
        } else {
            // Code points above 0xFFFF become a surrogate pair: U+1F600 leaves v = 0xF600, giving
            // 0xD83D and 0xDE00, written as -10179 and -8704.
            const char32_t v = c - 0x10000;
            out += fmt::format("\\u{}?\\u{}?", static_cast<std::int16_t>(0xD800 + (v >> 10)),
                               static_cast<std::int16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

std::string write_rtf(std::span<const Page> pages) {
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n";
    // Image blocks match no branch here and leave no output.
    for (const Block& block : analyze_layout(pages)) {
        if (const auto* p = std::get_if<Block::Paragraph>(&block.value)) {
            const TextItem& item = *p->item;
            // The braces form a group, which confines size, bold and italic to this paragraph.
            out += fmt::format("{{\\pard{} {}\\par}}\n", run_controls(item.size, item.bold, item.italic),
                               escape_rtf(item.text));
        } else if (const auto* table = std::get_if<Table>(&block.value)) {
            append_table(out, *table);
        } else if (std::holds_alternative<Block::PageBreak>(block.value)) {
            out += "\\page\n";
        }
    }
    out += "}";
    return out;
}

}  // namespace qw::export_
