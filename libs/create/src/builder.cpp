// Page builder, blank documents, document information, images to PDF, embedding and text to PDF.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::create {

namespace {

// Builds PDF documents in memory by adding objects to a cos::Document and linking pages into one
// flat page tree. from_images and from_text gather their input first, then create the document and
// hand add_page one content stream per page. blank_document creates its pages itself and links
// them in a single append_kids call. embed_image adds an image object to an existing document
// without creating a page. The tree node is looked up through the catalog, so a document needs a
// root and a /Pages reference before pages can be added.
constexpr std::string_view kBadSize = "invalid page size or count";
constexpr double kMinBlankSide = 3.0;
constexpr double kMargin = 72.0;

// Infinity passes v > 0, so the finite check is needed as well.
bool usable_side(double v) { return std::isfinite(v) && v > 0; }

// Consumes the record: its dictionary, mask dictionary and encoded data are moved out, so callers
// must not use them afterwards.
cos::ObjectId image_xobject(cos::Document& doc, ImportedImage& image) {
    cos::Dictionary dict = std::move(image.dictionary);
    dict.set("Type", cos::Object::name("XObject"));
    dict.set("Subtype", cos::Object::name("Image"));
    dict.set("Width", cos::Object(std::int64_t{image.width}));
    dict.set("Height", cos::Object(std::int64_t{image.height}));
    if (image.soft_mask) {
        auto& [mask_dict, alpha] = *image.soft_mask;
        // The mask is added first because the image dictionary needs its id.
        const cos::ObjectId mask = doc.add_object(filters::compress_stream(std::move(mask_dict), alpha));
        dict.set("SMask", cos::Object(mask));
    }
    // Encoded data is the whole image file and is stored as it stands; only raw samples go through
    // compress_stream.
    if (image.encoded) {
        return doc.add_object(cos::Stream{std::move(dict), cos::make_shared_bytes(std::move(image.data))});
    }
    return doc.add_object(filters::compress_stream(std::move(dict), image.data));
}

constexpr std::string_view kNoTree = "the new document has no page tree";

// The catalog's /Pages reference.
std::optional<cos::ObjectId> page_tree_node(const cos::Document& doc) {
    const auto root = doc.root_ref();
    if (!root) return std::nullopt;
    const cos::ObjectRef catalog = doc.get(*root);
    const cos::Dictionary* dict = catalog ? catalog->dict() : nullptr;
    return dict ? dict->get_reference("Pages") : std::nullopt;
}

cos::Dictionary page_dictionary(cos::ObjectId parent, cos::Dictionary resources, std::optional<cos::ObjectId> contents,
                                double width, double height) {
    cos::Dictionary page;
    page.set("Type", cos::Object::name("Page"));
    page.set("Parent", cos::Object(parent));
    page.set("MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(width), cos::Object(height)}));
    page.set("Resources", cos::Object(std::move(resources)));
    if (contents) page.set("Contents", cos::Object(*contents));
    return page;
}

// Stores the node again with the pages added to a copy of its /Kids and /Count updated.
void append_kids(cos::Document& doc, cos::ObjectId node_id, std::span<const cos::ObjectId> pages) {
    // The edited copy goes back under the same id, so the /Parent references of pages already in
    // the tree stay valid.
    cos::Object node = doc.get(node_id)->clone();
    if (!node.dict()) node = cos::Object(cos::Dictionary{});
    cos::Dictionary& dict = *node.dict();
    cos::Object* old = dict.get_mut("Kids");
    cos::Array fresh;
    cos::Array& kids = old && old->as_array() ? *old->as_array() : fresh;
    for (cos::ObjectId page : pages) kids.emplace_back(page);
    // The number of kids equals the number of pages only because the tree is flat. An intermediate
    // node among the kids would make this /Count wrong.
    dict.set("Count", cos::Object(static_cast<std::int64_t>(kids.size())));
    if (&kids == &fresh) dict.set("Kids", cos::Object(std::move(fresh)));
    doc.replace_object(node_id, std::move(node));
}

// A view, not a copy: the string must outlive its use.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Both checks come before the first object is added, so an error leaves the document unchanged. An
// absent content gives a page without /Contents, while an empty span still adds a stream.
// kMaxPageSide is not enforced here.
Result<cos::ObjectId> add_page(cos::Document& doc, cos::Dictionary resources,
                               std::optional<std::span<const std::uint8_t>> content, double width,
                               double height) {
    if (!usable_side(width) || !usable_side(height)) return std::unexpected(Error::text(kBadSize));
    const auto pages = page_tree_node(doc);
    if (!pages) return std::unexpected(Error::text(kNoTree));

    std::optional<cos::ObjectId> contents;
    if (content) contents = doc.add_object(filters::compress_stream(cos::Dictionary{}, *content));
    const cos::ObjectId page_id{doc.add_dictionary(page_dictionary(*pages, std::move(resources), contents, width, height)), 0};
    append_kids(doc, *pages, std::span(&page_id, 1));
    return page_id;
}

Result<cos::Document> blank_document(std::uint32_t count, double width, double height) {
    const auto in_range = [](double v) { return std::isfinite(v) && v >= kMinBlankSide && v <= kMaxPageSide; };
    if (count < 1 || count > kMaxBlankPages || !in_range(width) || !in_range(height))
        return std::unexpected(Error::text(kBadSize));
    cos::Document doc = cos::Document::new_document();
    const auto pages = page_tree_node(doc);
    if (!pages) return std::unexpected(Error::text(kNoTree));
    // The kids are appended once, as add_page would have left them.
    std::vector<cos::ObjectId> kids;
    kids.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        kids.push_back({doc.add_dictionary(page_dictionary(*pages, {}, std::nullopt, width, height)), 0});
    // Calling add_page in the loop would copy the growing /Kids for each page, about 50 million
    // entries in total for 10000 pages.
    append_kids(doc, *pages, kids);
    return doc;
}

void set_info(cos::Document& doc, std::string_view title) {
    cos::Dictionary info;
    info.set("Title", cos::Object::string(cos::encode_text_string(title)));
    info.set("Producer", cos::Object::string(cos::encode_text_string("Quirewell")));
    const std::uint32_t number = doc.add_dictionary(std::move(info));
    doc.set_trailer_entry("Info", cos::Object(cos::ObjectId{number, 0}));
}

Result<cos::Document> from_images(std::span<const NamedFile> images) {
    if (images.empty()) return std::unexpected(Error::text("no images"));
    // Every file is read before the document is created, so one unreadable file fails the whole
    // call, and all decoded images are in memory together.
    std::vector<std::vector<ImportedImage>> files;
    files.reserve(images.size());
    for (const NamedFile& file : images) {
        auto read = read_image_file(file.name, file.data);
        if (!read) return std::unexpected(std::move(read.error()));
        files.push_back(std::move(*read));
    }
    cos::Document doc = cos::Document::new_document();
    for (auto& records : files) {
        for (ImportedImage& image : records) {
            // Pixels to points: 600 pixels at 150 dpi give 600 × 72 / 150 = 288 points.
            double w = image.width * 72.0 / image.dpi_x, h = image.height * 72.0 / image.dpi_y;
            // One factor for both sides keeps the proportions, and the cap of 1 prevents
            // enlarging. An image of 20000 × 10000 points gets 0.72 and becomes 14400 × 7200.
            const double scale = std::min(1.0, kMaxPageSide / std::max(w, h));
            w *= scale;
            h *= scale;
            const cos::ObjectId xobject = image_xobject(doc, image);
            image = {};  // samples are in the document now
            cos::Dictionary xobjects;
            xobjects.set("Im0", cos::Object(xobject));
            cos::Dictionary resources;
            resources.set("XObject", cos::Object(std::move(xobjects)));
            // PDF draws an image into a unit square, so the matrix stretches it to the page size.
            // /Im0 can repeat because each page has its own resources.
            const std::string content = fmt::format("q {:.3f} 0 0 {:.3f} 0 0 cm /Im0 Do Q\n", w, h);
            auto page = add_page(doc, std::move(resources), as_bytes(content), w, h);
            if (!page) return std::unexpected(std::move(page.error()));
        }
    }
    const std::string_view first = images.front().name;
    // Only the last extension is dropped: "scan.old.tiff" gives the title "scan.old".
    const std::size_t dot = first.rfind('.');
    set_info(doc, dot == std::string_view::npos ? first : first.substr(0, dot));
    return doc;
}

// Only the first image of a multi-image file is used. Nothing draws it yet; the caller gets the id
// and the natural size in points, which is not limited to kMaxPageSide.
Result<EmbeddedImage> embed_image(cos::Document& doc, std::string_view name, std::span<const std::uint8_t> data) {
    auto read = read_image_file(name, data);
    if (!read) return std::unexpected(std::move(read.error()));
    if (read->empty()) return std::unexpected(Error::file(name, "the file has no image"));
    ImportedImage& image = read->front();
    const double w = image.width * 72.0 / image.dpi_x, h = image.height * 72.0 / image.dpi_y;
    return EmbeddedImage{image_xobject(doc, image), w, h};
}

std::vector<std::string> text_lines(std::string_view text, double font_size, double text_width) {
    std::string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops the CR of a CRLF pair and keeps the LF; a lone CR stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\t') normal.append(4, ' ');
        else normal.push_back(text[i]);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\fb" yields the lines of "a", then "\f", then the lines of "b". Sections never contain a
    // form feed, so a "\f" entry can only mean a page break.
    while (true) {
        const std::size_t ff = normal.find('\f', start);
        const std::string_view section =
            std::string_view(normal).substr(start, ff == std::string::npos ? std::string::npos : ff - start);
        for (std::string& line : fonts::wrap_text(section, font_size, text_width)) lines.push_back(std::move(line));
        if (ff == std::string::npos) break;
        lines.emplace_back("\f");
        start = ff + 1;
    }
    return lines;
}

Result<cos::Document> from_text(std::string_view title, std::string_view text, double page_width,
                                double page_height, double font_size) {
    if (!usable_side(page_width) || !usable_side(page_height)) return std::unexpected(Error::text(kBadSize));
    // NaN, infinite, zero and negative sizes become 11; others are clamped, so 2 becomes 4 and 100
    // becomes 72.
    const double size = std::isfinite(font_size) && font_size > 0 ? std::clamp(font_size, 4.0, 72.0) : 11.0;
    const double leading = 1.25 * size;
    // On a narrow page the margins could leave nothing: a width of 100 gives -44, raised to 36 so
    // that wrapping has a positive width.
    const double text_width = std::max(page_width - 2 * kMargin, 36.0);
    const double fit = std::floor((page_height - 2 * kMargin) / leading);
    // A height of 792 at size 11 gives 648 / 13.75, so 47 lines. Huge values are capped before the
    // cast, which is undefined for a double out of range. The minimum of 1 keeps short pages from
    // breaking before their first line.
    const std::size_t per_page =
        std::max<std::size_t>(1, fit <= 0 ? 0 : fit >= 1e15 ? std::size_t{1} << 50 : static_cast<std::size_t>(fit));
    const double first_baseline = page_height - kMargin - size;

    // Starting with one page keeps back() valid and gives empty text a page too.
    std::vector<std::vector<std::string>> pages(1);
    for (std::string& line : text_lines(text, size, text_width)) {
        if (line == "\f") {
            // Breaks even when the current page is empty, so consecutive form feeds leave blank
            // pages.
            pages.emplace_back();
        } else {
            // A new page opens only when another line arrives, so text that exactly fills a page
            // leaves no blank one behind.
            if (pages.back().size() >= per_page) pages.emplace_back();
            pages.back().push_back(std::move(line));
        }
    }

    cos::Document doc = cos::Document::new_document();
    cos::Dictionary font;
    font.set("Type", cos::Object::name("Font"));
    font.set("Subtype", cos::Object::name("Type1"));
    font.set("BaseFont", cos::Object::name("Helvetica"));
    font.set("Encoding", cos::Object::name("WinAnsiEncoding"));
    // All pages share this one font object. Its /Encoding must match the bytes to_win_ansi
    // produces below.
    const cos::ObjectId font_id{doc.add_dictionary(std::move(font)), 0};
    for (const auto& page_lines : pages) {
        // TL sets the distance that each T* moves down; Td places the first baseline, at 792 - 72
        // - 11 = 709 for size 11 on a 792-point page.
        std::string content = fmt::format("BT /F1 {} Tf {:.3f} TL {} {:.3f} Td\n", size, leading, kMargin, first_baseline);
        for (const std::string& line : page_lines) {
            content += fonts::pdf_literal(fonts::to_win_ansi(line));
            content += " Tj T*\n";
        }
        content += "ET\n";
        cos::Dictionary fonts_dict;
        fonts_dict.set("F1", cos::Object(font_id));
        cos::Dictionary resources;
        resources.set("Font", cos::Object(std::move(fonts_dict)));
        auto page = add_page(doc, std::move(resources), as_bytes(content), page_width, page_height);
        if (!page) return std::unexpected(std::move(page.error()));
    }
    set_info(doc, title);
    return doc;
}

}  // namespace qw::create
