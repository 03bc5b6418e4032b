// One self-contained HTML page: headings, paragraphs, bordered tables and embedded images.
#include <fmt/format.h>

#include "quirewell/cos/base64.hpp"
#include "quirewell/export/writers.hpp"

namespace qw::export_ {

namespace {

// Escapes before wrapping, as the other order would turn the tags themselves into text. Bold
// italic text nests as em inside strong.
std::string inline_text(std::string_view text, bool bold, bool italic) {
    std::string out = escape_xml(text);
    if (italic) out = "<em>" + out + "</em>";
    if (bold) out = "<strong>" + out + "</strong>";
    return out;
}

}  // namespace

// Writes the blocks in reading order into one string. The doubled braces in the style sheet are
// fmt's escape for a literal brace.
std::string write_html(std::span<const Page> pages, std::string_view title) {
    std::string out = fmt::format(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>{}</title>\n"
        "<style>body{{max-width:46em;margin:2em auto;font-family:sans-serif;line-height:1.45}}"
        "img{{max-width:100%}}hr{{border:0;border-top:1px solid #ccc;margin:2em 0}}"
        "table{{border-collapse:collapse;margin:1em 0}}"
        "td,th{{border:1px solid #999;padding:2px 6px;vertical-align:top}}</style>\n</head>\n<body>\n",
        escape_xml(title));
    for (const Block& block : analyze_layout(pages)) {
        if (const auto* p = std::get_if<Block::Paragraph>(&block.value)) {
            const TextItem& item = *p->item;
            if (p->level == 0)
                out += fmt::format("<p>{}</p>\n", inline_text(item.text, item.bold, item.italic));
            else
                out += fmt::format("<h{0}>{1}</h{0}>\n", p->level, inline_text(item.text, false, item.italic));
        } else if (const auto* table = std::get_if<Table>(&block.value)) {
            out += "<table>\n";
            for (const auto& row : table->rows) {
                out += "<tr>";
                // Rows are written as they are, without padding: a row shortened after a spanning
                // cell simply ends early, which HTML allows.
                for (const Cell& cell : row)
                    out += fmt::format("<td{}>{}</td>", cell.span > 1 ? fmt::format(" colspan=\"{}\"", cell.span) : "",
                                       inline_text(cell.text, cell.bold, cell.italic));
                out += "</tr>\n";
            }
            out += "</table>\n";
        } else if (const auto* image = std::get_if<Block::Image>(&block.value)) {
            // The image bytes are embedded as a base64 data URI, so the page needs no other files.
            // Anything but jpg is labelled PNG.
            out += fmt::format("<p><img alt=\"\" src=\"data:{};base64,{}\"></p>\n",
                               image->item->extension == "jpg" ? "image/jpeg" : "image/png",
                               cos::base64(image->item->bytes));
        } else {
            // What remains is a page break, shown as a rule because a web page has no pages.
            out += "<hr>\n";
        }
    }
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace qw::export_
