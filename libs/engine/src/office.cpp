// Office export: the pages' paragraphs and images gathered for the DOCX, HTML and RTF writers.
#include "quirewell/engine/office.hpp"

#include "quirewell/cos/unicode.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/edit/images.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/export/writers.hpp"

namespace qw::engine {

namespace {

// Changes the letters A to Z and nothing else, whatever the locale, so the bytes of UTF-8
// characters stay intact.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What save_page_image gives for each listed image, without listing the page again per image.
std::vector<export_::ImageItem> page_pictures(const cos::Document& model, std::uint64_t page) {
    std::vector<export_::ImageItem> images;
    auto placed = edit::page_images(model, page);
    if (!placed) return images;
    for (const edit::PlacedImage& image : *placed) {
        // The picture is exported through its object, and number 0 never names a usable one in a
        // PDF.
        if (image.object.number == 0) continue;
        auto saved = create::extract::export_image(model, image.object);
        if (!saved) continue;
        const auto& [x0, y0, x1, y1] = image.rect;
        // The writers are told one of two types: whatever isn't "jpg" is passed on as "png".
        images.push_back({std::move(saved->bytes), saved->extension == "jpg" ? "jpg" : "png", x0, y0, x1, y1});
    }
    return images;
}

}  // namespace

// Expects the extension without its dot, in upper or lower case: "HTM" gives Html, ".docx" gives
// nothing.
std::optional<OfficeFormat> OfficeFormat::from_extension(std::string_view extension) {
    const std::string lower = ascii_lower(extension);
    if (lower == "docx") return OfficeFormat::Docx;
    if (lower == "html" || lower == "htm") return OfficeFormat::Html;
    if (lower == "rtf") return OfficeFormat::Rtf;
    return std::nullopt;
}

std::string_view OfficeFormat::name() const {
    switch (kind) {
        case Docx: return "docx";
        case Html: return "html";
        case Rtf: return "rtf";
    }
    return "rtf";
}

// Guesses the style from parts of the font name: "Helvetica-BoldOblique" sets both flags, and
// "Black" or "Heavy" count as bold.
RunStyle font_style(std::string_view font) {
    const std::string name = ascii_lower(font);
    const auto has = [&](std::string_view part) { return name.find(part) != std::string::npos; };
    return {has("bold") || has("black") || has("heavy"), has("italic") || has("oblique")};
}

// Takes the paragraphs by value so their texts can be moved out. Paragraphs of white space alone
// are dropped.
std::vector<export_::TextItem> office_runs(std::vector<edit::Paragraph> paragraphs) {
    std::vector<export_::TextItem> runs;
    for (edit::Paragraph& paragraph : paragraphs) {
        if (cos::trim_white_space(paragraph.text).empty()) continue;
        const RunStyle style = font_style(paragraph.font);
        const auto& [x0, y0, x1, y1] = paragraph.bbox;
        runs.push_back({std::move(paragraph.text), x0, y0, x1, y1, paragraph.size, style.bold, style.italic});
    }
    return runs;
}

// A title in the document information wins, even an empty one. Otherwise the file name loses each
// trailing ".pdf": "report.pdf.pdf" becomes "report", while "REPORT.PDF" stays as it is, since the
// match is case-sensitive.
std::string office_title(const std::optional<std::string>& info_title, std::string_view name) {
    if (info_title) return *info_title;
    while (name.ends_with(".pdf")) name.remove_suffix(4);
    return std::string(name);
}

std::vector<export_::Page> OpenDocument::export_content() const {
    std::vector<export_::Page> pages;
    // Paragraphs and pictures are read from the edit state; a document without one yields no
    // pages.
    if (!edit_state_) return pages;
    for (std::uint64_t n = 0; n < this->pages().size(); ++n) {
        export_::Page page;
        // A page that cannot be read, or whose reading throws, keeps what was gathered without it.
        if (auto runs = guarded([&] { return office_runs(page_paragraphs(n)); })) page.texts = std::move(*runs);
        if (auto images = guarded([&] { return page_pictures(edit_state_->document, n); }))
            page.images = std::move(*images);
        // Set even when texts or images failed, so the output keeps one page of the right size for
        // each page of the document.
        page.width = this->pages()[n].size[0];
        page.height = this->pages()[n].size[1];
        pages.push_back(std::move(page));
    }
    return pages;
}

Result<std::vector<std::uint8_t>> OpenDocument::export_office(OfficeFormat format) const {
    // Checked before anything is gathered, because the export hands out the document's text and
    // pictures.
    if (!allows_copying()) return std::unexpected(Error::not_permitted(std::string(kCopyingAction)));
    const std::vector<export_::Page> pages = export_content();
    const std::string title = office_title(report().title, name_);
    // The HTML and RTF writers return strings, the DOCX writer bytes; this brings them to one
    // type. RTF is written without the title.
    const auto bytes = [](std::string text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    switch (format.kind) {
        case OfficeFormat::Docx: return export_::write_docx(pages, title);
        case OfficeFormat::Html: return bytes(export_::write_html(pages, title));
        case OfficeFormat::Rtf: return bytes(export_::write_rtf(pages));
    }
    return bytes(export_::write_rtf(pages));
}

}  // namespace qw::engine
