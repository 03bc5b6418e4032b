// DOCX packages: WordprocessingML built from the analysed blocks, zipped.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quirewell/export/writers.hpp"
#include "quirewell/export/zip.hpp"

namespace qw::export_ {

namespace {

// Every XML part of the package begins with this; an XML declaration is only legal as the very
// first bytes of a part.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kNsPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kNsCore = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr std::string_view kNsDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNsMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kNsRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kNsDrawing = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kNsDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kNsPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr std::string_view kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view kRelCore =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr std::string_view kRelStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr std::string_view kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

constexpr std::int64_t kDefaultWidth = 12240;   // twips, US Letter
constexpr std::int64_t kDefaultHeight = 15840;  // twips, US Letter
constexpr std::int64_t kMinPageSide = 144;      // twips
constexpr std::int64_t kMaxPageSide = 31680;    // twips, the largest page Word accepts
constexpr std::int64_t kMaxMargin = 1440;       // twips, one inch
// An inch is 914400 EMU and 72 points, so a point is 12700 EMU.
constexpr double kEmuPerPoint = 12700;

// Drops the fraction without the undefined behaviour of casting an out-of-range double. The upper
// literal rounds to 2^63 as a double, so the >= test catches the first value that no longer fits;
// NaN gives 0.
std::int64_t truncate_saturating(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

// Converts points to twips, 20 to the point, and clamps the result to the accepted page range: 612
// pt becomes 12240, while 5 pt would be 100 and is raised to 144.
std::int64_t page_side(double points) {
    if (!std::isfinite(points)) return kDefaultWidth;
    return std::clamp<std::int64_t>(round_saturating(points * 20), kMinPageSide, kMaxPageSide);
}

// The override part names must match the entry names write_docx gives the archive. Images are
// covered by extension alone, so a media file must end in png or jpg to have a type.
std::string content_types() {
    return fmt::format(
        "{}<Types xmlns=\"{}\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "</Types>",
        kDeclaration, kNsContentTypes);
}

// The arguments go into the attributes unescaped, so they must hold no XML special characters. The
// callers pass fixed strings and generated media names only.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    return fmt::format("<Relationship Id=\"{}\" Type=\"{}\" Target=\"{}\"/>", id, type, target);
}

std::string package_relationships() {
    return fmt::format("{}<Relationships xmlns=\"{}\">{}{}</Relationships>", kDeclaration, kNsPackageRels,
                       relationship("rId1", kRelOfficeDocument, "word/document.xml"),
                       relationship("rId2", kRelCore, "docProps/core.xml"));
}

std::string core_properties(std::string_view title) {
    return fmt::format("{}<cp:coreProperties xmlns:cp=\"{}\" xmlns:dc=\"{}\"><dc:title>{}</dc:title></cp:coreProperties>",
                       kDeclaration, kNsCore, kNsDublinCore, escape_xml(title));
}

// The style ids Heading1 and Heading2 are the ones write_docx refers to in pStyle. The styles
// supply bold, spacing and outline level but no font size, because docx_run writes the size on
// every run.
std::string styles() {
    return fmt::format(
        "{}<w:styles xmlns:w=\"{}\">"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
        "<w:pPr><w:spacing w:after=\"120\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:pPr><w:keepNext/><w:spacing w:before=\"240\"/>"
        "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:pPr><w:keepNext/><w:spacing w:before=\"200\"/>"
        "<w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "</w:styles>",
        kDeclaration, kNsMain);
}

// An image part still to be written. The item is borrowed from the caller's pages, and the
// position in the list fixes the relationship id: index 0 is rIdImg1.
struct Media {
    std::string name;
    const ImageItem* item;
};

// Appends a paragraph holding one inline picture. The number n must be the image's 1-based
// position in the media list, because the blip refers to rIdImg followed by n and write_docx
// derives the relationship ids from that same position.
void append_image(std::string& body, const ImageItem& image, std::size_t n, std::string_view name,
                  double text_width) {
    // Empty or inverted rectangles count as 1 pt a side, which keeps the division below away from
    // zero and the extents positive.
    const double w = std::max(image.x1 - image.x0, 1.0);
    const double h = std::max(image.y1 - image.y0, 1.0);
    // Only shrinks, never enlarges, and scales both sides alike. With a text width of 468 pt, a
    // 936 by 400 pt image gets s = 0.5, so cx is 468 * 12700 = 5943600 and cy is 200 * 12700 =
    // 2540000.
    const double s = std::min(text_width / w, 1.0);
    const std::int64_t cx = truncate_saturating(w * s * kEmuPerPoint);
    const std::int64_t cy = truncate_saturating(s * h * kEmuPerPoint);
    body += fmt::format(
        "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"{}\" cy=\"{}\"/><wp:docPr id=\"{}\" name=\"Picture {}\"/>"
        "<a:graphic xmlns:a=\"{}\"><a:graphicData uri=\"{}\"><pic:pic xmlns:pic=\"{}\">"
        "<pic:nvPicPr><pic:cNvPr id=\"{}\" name=\"{}\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
        "<a:blip r:embed=\"rIdImg{}\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
        "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
        "</a:prstGeom></pic:spPr>"
        "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>",
        cx, cy, n, n, kNsDrawingMain, kNsPicture, kNsPicture, n, name, n, cx, cy);
}

}  // namespace

// Formats one run with its own size and emphasis. The space attribute is set to preserve because
// leading and trailing blanks in the text would otherwise be dropped by the reader.
std::string docx_run(std::string_view text, bool bold, bool italic, double size) {
    // The sz value counts half points, so 10.5 pt is written as 21. The range 2 to 3276 is 1 to
    // 1638 pt, and a NaN or infinite size becomes 24, which is 12 pt.
    const std::int64_t half_points =
        std::isfinite(size) ? std::clamp<std::int64_t>(round_saturating(2 * size), 2, 3276) : 24;
    return fmt::format("<w:r><w:rPr>{}{}<w:sz w:val=\"{}\"/></w:rPr><w:t xml:space=\"preserve\">{}</w:t></w:r>",
                       bold ? "<w:b/>" : "", italic ? "<w:i/>" : "", half_points, escape_xml(text));
}

// Builds the table from column left edges, so the right edge of the last column has to come from
// x1. Expects rows whose cells run from the first column on, as the layout analysis makes them.
std::string docx_table(const Table& table) {
    std::vector<double> edges = table.columns;
    edges.push_back(table.x1);
    const std::size_t c = table.columns.size();
    std::vector<std::int64_t> widths(c);
    for (std::size_t i = 0; i < c; ++i) {
        const double gap = edges[i + 1] - edges[i];
        // Columns are at least 20 pt wide, and the form of the comparison also turns a NaN gap
        // into 20. Left edges 72 and 200 with x1 = 300 give gaps of 128 and 100 pt, so 2560 and
        // 2000 twips.
        widths[i] = std::clamp<std::int64_t>(round_saturating((gap > 20 ? gap : 20) * 20), 60, 31680);
    }
    std::string out = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
    for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += fmt::format("<w:{} w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"999999\"/>", side);
    out += "</w:tblBorders></w:tblPr><w:tblGrid>";
    for (std::int64_t w : widths) out += fmt::format("<w:gridCol w:w=\"{}\"/>", w);
    out += "</w:tblGrid>";
    for (const auto& row : table.rows) {
        out += "<w:tr>";
        std::uint64_t column = 0;
        for (const Cell& cell : row) {
            std::int64_t width = 0;
            // A spanning cell is as wide as the grid columns it covers. Comparing k - column with
            // the span, rather than k with column + span, cannot overflow for a huge span.
            for (std::uint64_t k = column; k < c && k - column < cell.span; ++k) width += widths[k];
            // Saturates instead of wrapping, since a wrapped column would make later cells and the
            // padding below start again at the left.
            column = cell.span > std::numeric_limits<std::uint64_t>::max() - column
                         ? std::numeric_limits<std::uint64_t>::max()
                         : column + cell.span;
            out += fmt::format("<w:tc><w:tcPr><w:tcW w:w=\"{}\" w:type=\"dxa\"/>{}</w:tcPr><w:p>{}</w:p></w:tc>", width,
                               cell.span >= 2 ? fmt::format("<w:gridSpan w:val=\"{}\"/>", cell.span) : "",
                               docx_run(cell.text, cell.bold, cell.italic, cell.size));
        }
        // Pads short rows to the full grid, such as those whose trailing empty cells were dropped
        // after a span. Each padding cell still holds an empty paragraph, because a table cell
        // must contain one.
        for (; column < c; ++column) out += "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc>";
        out += "</w:tr>";
    }
    out += "</w:tbl>";
    return out;
}

// Lays out the body first, collecting images as it goes, and only then builds the relationships,
// which depend on the final media list. The whole document has a single section, so its page size
// comes from the first page alone.
std::vector<std::uint8_t> write_docx(std::span<const Page> pages, std::string_view title) {
    const std::int64_t width = pages.empty() ? kDefaultWidth : page_side(pages.front().width);
    const std::int64_t height = pages.empty() ? kDefaultHeight : page_side(pages.front().height);
    // Margins are an eighth of the side, at most an inch. For a 12240 twip width, 1530 is cut to
    // 1440, which leaves 9360 twips or 468 pt for text and images.
    const std::int64_t mh = std::min(width / 8, kMaxMargin);
    const std::int64_t mv = std::min(height / 8, kMaxMargin);
    const double text_width = static_cast<double>(width - 2 * mh) / 20;

    std::string body;
    std::vector<Media> media;
    bool after_table = false;
    for (const Block& block : analyze_layout(pages)) {
        const bool table = std::holds_alternative<Table>(block.value);
        if (const auto* p = std::get_if<Block::Paragraph>(&block.value)) {
            const std::string_view style = p->level == 1   ? "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"
                                           : p->level == 2 ? "<w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>"
                                                           : "";
            body += fmt::format("<w:p>{}{}</w:p>", style,
                                docx_run(p->item->text, p->item->bold, p->item->italic, p->item->size));
        } else if (table) {
            // Word joins tables that follow each other directly, so an empty paragraph keeps two
            // neighbours apart.
            if (after_table) body += "<w:p/>";
            body += docx_table(std::get<Table>(block.value));
        } else if (const auto* image = std::get_if<Block::Image>(&block.value)) {
            // Numbering starts at 1 and must be taken before the push below, so that n equals the
            // index in the media list plus one.
            const std::size_t n = media.size() + 1;
            // Only the two media types the content-type list declares; anything else is named as the HTML writer types it.
            std::string name = fmt::format("image{}.{}", n, image->item->extension == "jpg" ? "jpg" : "png");
            append_image(body, *image->item, n, name, text_width);
            media.push_back({std::move(name), image->item});
        } else {
            body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        }
        after_table = table;
    }
    // A body that ends in a table gets a closing paragraph, which Word expects after a last table.
    if (after_table) body += "<w:p/>";

    // The section properties have to be the last child of the body, after all content. Header and
    // footer sit at half the vertical margin.
    const std::string document = fmt::format(
        "{}<w:document xmlns:w=\"{}\" xmlns:r=\"{}\" xmlns:wp=\"{}\"><w:body>{}"
        "<w:sectPr><w:pgSz w:w=\"{}\" w:h=\"{}\"/><w:pgMar w:top=\"{}\" w:right=\"{}\" w:bottom=\"{}\" "
        "w:left=\"{}\" w:header=\"{}\" w:footer=\"{}\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>",
        kDeclaration, kNsMain, kNsRels, kNsDrawing, body, width, height, mv, mh, mv, mh, mv / 2, mv / 2);
    body = {};

    std::string rels = fmt::format("{}<Relationships xmlns=\"{}\">{}", kDeclaration, kNsPackageRels,
                                   relationship("rIdStyles", kRelStyles, "styles.xml"));
    for (std::size_t i = 0; i < media.size(); ++i)
        rels += relationship(fmt::format("rIdImg{}", i + 1), kRelImage, "media/" + media[i].name);
    rels += "</Relationships>";

    // Returns a view, not a copy. The temporary strings passed to it below live until the end of
    // their add_entry statement, so the view must not be kept beyond that.
    const auto bytes = [](std::string_view s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    ZipWriter zip;
    zip.add_entry("[Content_Types].xml", bytes(content_types()), true);
    zip.add_entry("_rels/.rels", bytes(package_relationships()), true);
    zip.add_entry("docProps/core.xml", bytes(core_properties(title)), true);
    zip.add_entry("word/document.xml", bytes(document), true);
    zip.add_entry("word/styles.xml", bytes(styles()), true);
    zip.add_entry("word/_rels/document.xml.rels", bytes(rels), true);
    // Images are stored uncompressed, as JPEG and PNG data is already compressed and DEFLATE would
    // gain next to nothing. The path must agree with the media target in the relationships.
    for (const Media& m : media) zip.add_entry("word/media/" + m.name, m.item->bytes, false);
    return std::move(zip).finish();
}

}  // namespace qw::export_
