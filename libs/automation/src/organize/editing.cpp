// Editing a page's text lines, paragraphs and images, saving an image, and a field's picture.
#include <cstdint>
#include <filesystem>

#include "organize_common.hpp"
#include "quirewell/automation/arguments.hpp"
#include "organize/organize_tools.hpp"
#include "page_text.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/edit/images.hpp"

namespace qw::automation {

namespace fs = std::filesystem;

namespace {

// A page's paragraph, line or image named by its 1-based number under `key`.
struct PageItem {
    // 0-based like index, so the range message in page_item adds 1 back before it shows the page.
    std::size_t page = 0;
    // The id is kept rather than a pointer to the document, because callers look the document up
    // again after page_item returns, in edit_paragraph and edit_line once the edit has changed it.
    engine::DocId id = 0;
    std::size_t index = 0;  // 0-based
};

// "page" and the document, then the number under `key` checked against the page's `count_of`:
// "{key} {n} is out of range: page {page} has {count} {plural}".
template <typename CountOf>
Result<PageItem> page_item(Server& server, const json& args, std::string_view key, std::string_view plural,
                           CountOf count_of) {
    // The page and the document are settled first because count_of needs both to tell how far the
    // number may go.
    QW_TRY(page, server.page_arg(args));
    QW_TRY(doc, server.document(args));
    const std::size_t count = count_of(*doc, page);
    QW_TRY(number, arg_int(args, key));
    // On a page with 3 paragraphs the numbers 1 to 3 pass and become index 0 to 2. The test for
    // less than 1 must stay: 0 would get through the upper bound alone and then wrap to a huge
    // index in the subtraction below. When the page has no such items, every number fails.
    if (number < 1 || static_cast<std::uint64_t>(number) > count)
        return std::unexpected(ToolError::invalid(
            fmt::format("{} {} is out of range: page {} has {} {}", key, number, page + 1, count, plural)));
    return PageItem{page, doc->id(), static_cast<std::size_t>(number - 1)};
}

// The three counters share one signature so that page_item can take any of them as count_of. Each
// asks for the page's list and keeps only its size.
std::size_t paragraph_count(const engine::OpenDocument& d, std::size_t page) { return d.page_paragraphs(page).size(); }
std::size_t line_count(const engine::OpenDocument& d, std::size_t page) { return d.page_lines(page).size(); }
std::size_t image_count(const engine::OpenDocument& d, std::size_t page) { return d.page_images(page).size(); }

// Collects the optional settings into one change and applies it as a single edit. A setting that
// is absent stays unset in the change instead of getting a default, and every argument is read
// before apply_edit, so a bad value returns with the page untouched.
Result<json> edit_paragraph(Server& server, const json& args) {
    QW_TRY(item, page_item(server, args, "paragraph", "paragraphs", paragraph_count));
    const auto [page, id, paragraph] = item;
    QW_TRY(text, opt_str(args, "text"));

    edit::ParagraphChange change;
    QW_TRY(size, opt_number(args, "size"));
    change.size = size;
    QW_TRY(underline, opt_bool(args, "underline"));
    change.underline = underline;
    QW_TRY(line_spacing, opt_number(args, "line_spacing"));
    change.line_spacing = line_spacing;
    QW_TRY(char_spacing, opt_number(args, "char_spacing"));
    change.char_spacing = char_spacing;
    QW_TRY(scale, opt_number(args, "scale"));
    change.scale = scale;
    QW_TRY(width, opt_number(args, "width"));
    change.width = width;
    QW_TRY(dx, opt_number(args, "dx"));
    QW_TRY(dy, opt_number(args, "dy"));
    // One axis is enough: dx 10 without dy gives the offset (10, 0). The test is for presence, not
    // value, so dx 0 alone still sets an offset of (0, 0), while leaving out both keeps it unset.
    if (dx || dy) change.offset = std::pair{dx.value_or(0), dy.value_or(0)};

    QW_TRY(font, opt_str(args, "font"));
    // bold and italic are read only along with a font and are false unless given, since they are
    // parts of the font choice and not settings of their own. The names must match exactly, in
    // lower case.
    if (font) {
        edit::FontChoice choice;
        if (*font == "helvetica") choice.family = edit::StandardFamily::Helvetica;
        else if (*font == "times") choice.family = edit::StandardFamily::Times;
        else if (*font == "courier") choice.family = edit::StandardFamily::Courier;
        else return std::unexpected(ToolError::invalid(fmt::format("unknown font {} (helvetica, times, courier)", *font)));
        QW_TRY(bold, opt_bool(args, "bold"));
        QW_TRY(italic, opt_bool(args, "italic"));
        choice.bold = bold.value_or(false);
        choice.italic = italic.value_or(false);
        change.font = choice;
    }
    QW_TRY(colour_text, opt_str(args, "color"));
    if (colour_text) {
        QW_TRY(colour, parse_colour(*colour_text));
        change.color = colour;
    }
    QW_TRY(align, opt_str(args, "align"));
    if (align) {
        if (*align == "left") change.align = edit::ParagraphAlign::Left;
        else if (*align == "center") change.align = edit::ParagraphAlign::Center;
        else if (*align == "right") change.align = edit::ParagraphAlign::Right;
        else if (*align == "justify") change.align = edit::ParagraphAlign::Justify;
        else return std::unexpected(ToolError::invalid(fmt::format("unknown align {}", *align)));
    }

    // A given text is copied into a string that the edit owns. An absent one stays an empty
    // optional, not an empty string, so restyling a paragraph is distinct from clearing its text.
    engine::EditParagraph edit{page, paragraph, text.transform([](std::string_view t) { return std::string(t); }),
                               change};
    QW_TRY(summary, server.apply_edit(args, std::move(edit)));
    // The document is fetched again by id so that the summary shows the paragraph as it stands
    // after the edit.
    if (const engine::OpenDocument* now = server.session.find(id)) {
        const std::vector<edit::Paragraph> paragraphs = now->page_paragraphs(page);
        // The edit may leave fewer paragraphs than before. If index 2 was edited and only 2
        // paragraphs remain, the entry is left out and the call still succeeds.
        if (paragraph < paragraphs.size()) {
            const edit::Paragraph& p = paragraphs[paragraph];
            summary["paragraph"] = {{"font", p.font}, {"lines", p.lines.size()}, {"text", p.text}};
        }
    }
    return summary;
}

// Changes nothing but the text, which is required here, unlike in edit_paragraph. The line is then
// read back by the same index, with the same bound check in case the page now has fewer lines.
Result<json> edit_line(Server& server, const json& args) {
    QW_TRY(item, page_item(server, args, "line", "lines", line_count));
    const auto [page, id, line] = item;
    QW_TRY(text, arg_str(args, "text"));
    QW_TRY(summary, server.apply_edit(args, engine::ReplaceLineText{page, line, std::string(text)}));
    if (const engine::OpenDocument* now = server.session.find(id)) {
        const std::vector<edit::TextLine> lines = now->page_lines(page);
        if (line < lines.size()) summary["line"] = {{"font", lines[line].base_font}, {"text", lines[line].text}};
    }
    return summary;
}

}  // namespace

// When both paragraph and line are given, paragraph decides and line is not read.
Result<json> text_edit(Server& server, const json& args) {
    return find_arg(args, "paragraph") ? edit_paragraph(server, args) : edit_line(server, args);
}

// Each action only fills change.value, and the one apply_edit at the end carries it out. An
// unknown action or a bad argument therefore returns before the document is touched.
Result<json> image_edit(Server& server, const json& args) {
    QW_TRY(item, page_item(server, args, "image", "images", image_count));
    const auto [page, id, image] = item;
    QW_TRY(action, arg_str(args, "action"));

    engine::ImageAction change;
    if (action == "move") {
        const json* rect = find_arg(args, "rect");
        const std::vector<double> numbers = rect ? number_list(*rect) : std::vector<double>{};
        // A missing rect becomes an empty list, so it fails this test with the same message as a
        // list of the wrong length.
        if (numbers.size() != 4) return std::unexpected(ToolError::invalid("move needs rect: 4 numbers"));
        // page_item hands back only the id, so the document is fetched once more for the page's
        // view box, which rect_to_pdf needs to turn the four numbers into PDF coordinates.
        QW_TRY(again, server.document(args));
        const Rect4 box = rect_to_pdf(view_box(*again, page), {numbers[0], numbers[1], numbers[2], numbers[3]});
        change.value = engine::ImageAction::Move{box};
    } else if (action == "rotate") {
        QW_TRY(quarters, opt_int(args, "quarters"));
        // The casts keep the low 32 bits: -1 stays -1, and 4294967297 becomes 1. Because 2^32 is a
        // multiple of 4, the wrapped count still has the same remainder by 4 and so means the same
        // turn. Without quarters the image gets one.
        change.value = engine::ImageAction::Rotate{
            static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(quarters.value_or(1))))};
    } else if (action == "flip_horizontal" || action == "flip_vertical") {
        change.value = engine::ImageAction::Flip{action == "flip_horizontal"};
    } else if (action == "replace") {
        QW_TRY(text, arg_str(args, "path"));
        // The flag is false for a path that is read and true for one that is written, as in
        // image_save.
        QW_TRY(path, server.resolve_path(text, false));
        QW_TRY(bytes, read_file(server.root, path));
        change.value = engine::ImageAction::Replace{path_text(path.filename()), std::move(bytes)};
    } else if (action == "delete") {
        change.value = engine::ImageAction::Delete{};
    } else {
        return std::unexpected(ToolError::invalid(fmt::format("unknown action {}", action)));
    }
    return server.apply_edit(args, engine::EditImage{page, image, std::move(change)});
}

// Makes no edit: the image is taken out of the document first, and only then is the target path
// read, because the extension may have to come from the extracted image.
Result<json> image_save(Server& server, const json& args) {
    QW_TRY(item, page_item(server, args, "image", "images", image_count));
    const engine::OpenDocument* doc = server.session.find(item.id);
    if (!doc) return std::unexpected(ToolError::failed("the document vanished"));
    auto saved = doc->save_page_image(item.page, item.index);
    if (!saved) return std::unexpected(ToolError::failed(std::move(saved.error())));
    QW_TRY(text, arg_str(args, "path"));
    QW_TRY(path, server.resolve_path(text, true));
    fs::path target = std::move(path);
    // An extension given by the caller is kept, so the name "out" becomes "out.png" for a PNG
    // image, while "out.jpg" stays as it is. The format entry in the result reports what the bytes
    // really are.
    if (!target.has_extension()) target += "." + saved->extension;
    QW_TRY_VOID(write_file_atomic(server.root, target, saved->bytes));
    return json{{"bytes", saved->bytes.size()}, {"format", saved->extension}, {"path", path_text(target)}};
}

// The target is chosen by field name, so no page or item number is involved. The picture is read
// from disk before the field name is looked at, and the edit takes over both the name and the
// bytes.
Result<json> form_set_image(Server& server, const json& args) {
    QW_TRY(text, arg_str(args, "path"));
    QW_TRY(path, server.resolve_path(text, false));
    QW_TRY(bytes, read_file(server.root, path));
    QW_TRY(field, arg_str(args, "field"));
    return server.apply_edit(args, engine::SetFieldImage{std::string(field), std::move(bytes)});
}

}  // namespace qw::automation
