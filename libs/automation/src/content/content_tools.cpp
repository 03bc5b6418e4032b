/*
 * Lists, adds, changes and deletes the text and pictures placed on pages as added content. Each
 * changing tool turns its JSON arguments into typed values, builds an engine edit from them and
 * passes it to Server::apply_edit, so a bad argument is refused before the document is touched.
 * Callers work with rectangles measured down from the top-left of the displayed page, while items
 * hold them with y up; to_view and from_view convert between the two using the page height. An
 * item is identified by its page and its position among that page's items, so an index holds only
 * until those items change.
 */
#include "content/content_tools.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "page_text.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::content {

namespace {

struct FontName {
    std::string_view name;
    edit::ItemFont font;
};

// Several names may lead to one font. read_text_style lowers the argument before comparing, so a
// name added here must be in lower case to be found.
constexpr FontName kFontNames[] = {
    {"helvetica", edit::ItemFont::Helvetica}, {"arial", edit::ItemFont::Helvetica},
    {"sans", edit::ItemFont::Helvetica},      {"times", edit::ItemFont::Times},
    {"serif", edit::ItemFont::Times},         {"courier", edit::ItemFont::Courier},
    {"mono", edit::ItemFont::Courier},        {"monospace", edit::ItemFont::Courier},
};

struct AlignName {
    std::string_view name;
    std::uint8_t code;
};

// Unlike font names these are compared exactly, so "Left" is refused. Both spellings of centre
// give code 1.
constexpr AlignName kAlignNames[] = {{"left", 0}, {"center", 1}, {"centre", 1}, {"right", 2}, {"justify", 3}};

// The default branch covers Helvetica and any value not named here. The capitalised names can be
// passed back as the font argument, because that one is matched without regard to case.
std::string_view font_name(edit::ItemFont font) {
    switch (font) {
        case edit::ItemFont::Times: return "Times";
        case edit::ItemFont::Courier: return "Courier";
        default: return "Helvetica";
    }
}

// Changes A to Z alone and ignores the locale, so the bytes of other UTF-8 characters stay as they
// are.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

double displayed_height(const engine::OpenDocument& document, std::size_t page) {
    return view_box(document, page).height;
}

// Top-left argument rectangle to view space, y up (a NaN coordinate yields the other one).
Rect4 to_view(const Rect4& r, double height) {
    // The corners may come in any order, as the smaller and larger value of each axis are picked
    // out. On a page 800 high, [50, 100, 250, 140] becomes [50, 660, 250, 700].
    return {std::fmin(r[0], r[2]), height - std::fmax(r[1], r[3]), std::fmax(r[0], r[2]),
            height - std::fmin(r[1], r[3])};
}

// View-space rectangle, y up, as [x0, H - y1, x1, H - y0].
Rect4 from_view(const std::array<double, 4>& r, double height) {
    // The reverse of to_view for a rectangle whose corners are already in order: with a height of
    // 800, [50, 660, 250, 700] becomes [50, 100, 250, 140].
    return {r[0], height - r[3], r[2], height - r[1]};
}

// The 0-based page of "page" and its displayed height.
Result<std::pair<std::size_t, double>> page_and_height(Server& server, const json& args) {
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return std::pair{*page, displayed_height(**doc, *page)};
}

// Used for the rectangles content_list reports; the stored ones keep their full precision.
double round2(double value) { return std::round(value * 100.0) / 100.0; }

// The lambda spells out its reference return type because a deduced one would return a copy,
// leaving this function with a reference to a dead temporary. Each kind of item needs a rect
// member of this type.
const std::array<double, 4>& item_rect(const edit::Item& item) {
    return std::visit([](const auto& v) -> const std::array<double, 4>& { return v.rect; }, item.value);
}

// Right after an addition this count serves as the new item's 1-based index, which relies on new
// items coming last among those of their page.
std::size_t items_on_page(const engine::OpenDocument& document, std::size_t page) {
    std::size_t n = 0;
    for (const edit::ListedItem& listed : document.items())
        if (listed.page == page) ++n;
    return n;
}

struct PictureFile {
    std::string name;
    cos::SharedBytes bytes;
};

// The name kept is the file name without its folders, while the bytes are read from the full
// resolved path.
Result<PictureFile> read_picture(Server& server, std::string_view text) {
    auto path = server.resolve_path(text, false);
    if (!path) return std::unexpected(std::move(path.error()));
    auto bytes = read_file(server.root, *path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return PictureFile{path_text(path->filename()), std::move(*bytes)};
}

bool given(const json& args, std::string_view name) { return find_arg(args, name) != nullptr; }

// New quarter turns after turning by `degrees`; "rotate must be …" when it is no whole multiple of 90.
Result<std::uint8_t> turned(const json& value, std::uint8_t quarter_turns) {
    const auto degrees = as_int64(value);
    if (!degrees) return std::unexpected(ToolError::invalid("rotate must be an integer"));
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: -90 becomes 270. Reducing first also keeps the sum below from overflowing for
    // huge arguments.
    const std::int64_t reduced = ((*degrees % 360) + 360) % 360;
    if (reduced % 90 != 0) return std::unexpected(ToolError::invalid("rotate must be a multiple of 90"));
    // Adds to the turns the picture already has: 3 quarter turns and 180 degrees make 450, which
    // is 90 after the remainder, so 1.
    return static_cast<std::uint8_t>(((reduced + 90 * (quarter_turns % 4)) % 360) / 90);
}

}  // namespace

// An absent argument is a success holding nullopt, so callers test first for an error and then for
// a value. The four numbers are not interpreted here, which lets content_update read crop
// fractions with it too.
Result<std::optional<Rect4>> opt_rect(const json& args, std::string_view key) {
    const json* value = find_arg(args, key);
    if (!value) return std::nullopt;
    const std::vector<double> numbers = number_list(*value);
    if (numbers.size() != 4) return std::unexpected(ToolError::invalid(fmt::format("{} must be 4 numbers", key)));
    return Rect4{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Arguments that are absent leave their field alone. page_add_text can thus start from a default
// item and content_update from the existing one.
Result<void> read_text_style(const json& args, edit::TextItem& style) {
    auto size = opt_number(args, "size");
    if (!size) return std::unexpected(std::move(size.error()));
    if (*size && !std::isfinite(**size)) return std::unexpected(ToolError::invalid("size must be a number"));
    auto font = opt_str(args, "font");
    if (!font) return std::unexpected(std::move(font.error()));
    std::optional<edit::ItemFont> font_code;
    if (*font) {
        const std::string lower = ascii_lower(**font);
        for (const FontName& named : kFontNames)
            if (named.name == lower) font_code = named.font;
        if (!font_code)
            return std::unexpected(ToolError::invalid(
                fmt::format("unknown font {} (helvetica, times, courier)", cos::quoted(lower))));
    }
    auto bold = opt_bool(args, "bold");
    if (!bold) return std::unexpected(std::move(bold.error()));
    auto italic = opt_bool(args, "italic");
    if (!italic) return std::unexpected(std::move(italic.error()));
    auto colour = opt_colour(args, "color");
    if (!colour) return std::unexpected(std::move(colour.error()));
    auto align = opt_str(args, "align");
    if (!align) return std::unexpected(std::move(align.error()));
    std::optional<std::uint8_t> align_code;
    if (*align) {
        for (const AlignName& named : kAlignNames)
            if (named.name == **align) align_code = named.code;
        if (!align_code)
            return std::unexpected(ToolError::invalid(fmt::format("unknown align {}", cos::quoted(**align))));
    }
    // Nothing above has written to style and nothing below can fail, so an error in any argument
    // leaves the style wholly unchanged.
    if (*size) style.size = **size;
    if (font_code) style.font = *font_code;
    if (*bold) style.bold = **bold;
    if (*italic) style.italic = **italic;
    if (*colour) style.color = **colour;
    if (align_code) style.align = *align_code;
    return {};
}

Result<FoundItem> find_item(Server& server, const json& args) {
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto index = arg_int(args, "index");
    if (!index) return std::unexpected(std::move(index.error()));
    // An index below 1 skips the search and ends in the same message as one past the last item.
    if (*index >= 1) {
        std::int64_t seen = 0;
        for (const edit::ListedItem& listed : (*doc)->items()) {
            // The page test comes first so that seen rises only for items of the wanted page. With
            // items on pages 1, 2, 2 and a request for page 2, index 2, the first is skipped
            // uncounted, the second makes seen 1 and the third makes it 2 and is returned. The
            // index handed back is 0-based, as the edits take it.
            if (listed.page != *page || ++seen != *index) continue;
            return FoundItem{listed.item, *page, static_cast<std::size_t>(*index - 1),
                             displayed_height(**doc, *page)};
        }
    }
    return std::unexpected(ToolError::failed(
        fmt::format("page {} has no added item {} (see content_list)", *page + 1, *index)));
}

Result<json> content_list(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::OpenDocument& document = **doc;
    // One counter per page, so the numbering is right even when the items of different pages are
    // interleaved.
    std::vector<std::size_t> seen(document.pages().size(), 0);
    json items = json::array();
    for (const edit::ListedItem& listed : document.items()) {
        std::size_t index = 1;
        // An item whose page lies past the last one keeps index 1 instead of being counted outside
        // the vector.
        if (listed.page < seen.size()) index = ++seen[listed.page];
        const Rect4 r = from_view(item_rect(listed.item), displayed_height(document, listed.page));
        json entry = {{"page", listed.page + 1},
                      {"index", index},
                      {"rect", rect_json_f64({round2(r[0]), round2(r[1]), round2(r[2]), round2(r[3])})}};
        if (const auto* text = std::get_if<edit::TextItem>(&listed.item.value)) {
            entry["type"] = "text";
            entry["text"] = text->text;
            entry["font"] = font_name(text->font);
            // JSON has no way to write infinity or NaN, so such a size goes out as null.
            entry["size"] = std::isfinite(text->size) ? json(text->size) : json(nullptr);
            entry["bold"] = text->bold;
            entry["italic"] = text->italic;
        } else {
            entry["type"] = "image";
        }
        items.push_back(std::move(entry));
    }
    const std::size_t count = items.size();
    return json{{"count", count}, {"items", std::move(items)}};
}

Result<json> page_add_text(Server& server, const json& args) {
    auto page = page_and_height(server, args);
    if (!page) return std::unexpected(std::move(page.error()));
    const double height = page->second;

    auto rect = opt_rect(args, "rect");
    if (!rect) return std::unexpected(std::move(rect.error()));
    Rect4 box{};
    // With rect given, at and width are not read at all.
    if (*rect) {
        box = to_view(**rect, height);
    } else {
        const json* at = find_arg(args, "at");
        if (!at) return std::unexpected(ToolError::invalid("pass at [x, y] (the text's top-left) or rect"));
        const std::vector<double> point = number_list(*at);
        if (point.size() != 2) return std::unexpected(ToolError::invalid("at must be [x, y]"));
        auto width = opt_number(args, "width");
        if (!width) return std::unexpected(std::move(width.error()));
        const double w = width->value_or(200.0);
        // at is the top-left corner, so the box reaches down from it by 20 and right by the width.
        // On a page 800 high, at [72, 100] with the default width gives {72, 680, 272, 700}.
        box = {point[0], height - point[1] - 20, point[0] + w, height - point[1]};
    }
    auto text = arg_str(args, "text");
    if (!text) return std::unexpected(std::move(text.error()));
    edit::TextItem item;
    item.text = std::string(*text);
    item.rect = box;
    if (auto styled = read_text_style(args, item); !styled) return std::unexpected(std::move(styled.error()));

    auto summary = server.apply_edit(args, engine::AddTextItem{page->first, std::move(item)});
    if (!summary) return summary;
    // The document is looked up again after the edit, so that the count includes the item just
    // added.
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    (*summary)["index"] = items_on_page(**after, page->first);
    return summary;
}

Result<json> page_add_image(Server& server, const json& args) {
    auto page = page_and_height(server, args);
    if (!page) return std::unexpected(std::move(page.error()));
    const double height = page->second;

    auto path = arg_str(args, "path");
    if (!path) return std::unexpected(std::move(path.error()));
    // The file is read before rect is checked, so an unreadable picture is the first error
    // reported.
    auto picture = read_picture(server, *path);
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto rect = opt_rect(args, "rect");
    if (!rect) return std::unexpected(std::move(rect.error()));
    // Left empty when no rect is given, which leaves the placement to the edit. The result
    // therefore reports the rectangle found afterwards.
    std::optional<engine::Rect> box;
    if (*rect) box = to_view(**rect, height);

    auto summary = server.apply_edit(
        args, engine::AddImageItem{page->first, std::move(picture->name), std::move(picture->bytes), box});
    if (!summary) return summary;
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    (*summary)["index"] = items_on_page(**after, page->first);
    // The last item listed for the page is taken to be the new one, in line with the index above.
    // It stays null if the page lists none.
    json last = nullptr;
    for (const edit::ListedItem& listed : (*after)->items())
        if (listed.page == page->first) last = rect_json_f64(from_view(item_rect(listed.item), height));
    (*summary)["rect"] = std::move(last);
    return summary;
}

Result<json> content_delete(Server& server, const json& args) {
    // The lookup turns the caller's 1-based numbers into the 0-based ones of the edit and reports
    // an unknown item before any edit is tried.
    auto found = find_item(server, args);
    if (!found) return std::unexpected(std::move(found.error()));
    return server.apply_edit(args, engine::DeleteItem{found->page, found->index});
}

Result<json> content_update(Server& server, const json& args) {
    auto found = find_item(server, args);
    if (!found) return std::unexpected(std::move(found.error()));
    auto rect = opt_rect(args, "rect");
    if (!rect) return std::unexpected(std::move(rect.error()));
    // item is a separate value from here on, so an early return after some of its fields have
    // changed leaves the document as it was.
    edit::Item item = *rect ? found->item.with_rect(to_view(**rect, found->height)) : found->item;

    if (auto* text_item = std::get_if<edit::TextItem>(&item.value)) {
        if (const json* text = find_arg(args, "text")) {
            if (!text->is_string()) return std::unexpected(ToolError::invalid("text must be a string"));
            text_item->text = text->get<std::string>();
        }
        if (auto styled = read_text_style(args, *text_item); !styled)
            return std::unexpected(std::move(styled.error()));
        // Presence is what counts, not the value: even flip_h set to false is refused for a text
        // item.
        for (std::string_view name : {"rotate", "flip_h", "flip_v", "crop", "image"})
            if (given(args, name))
                return std::unexpected(ToolError::invalid("rotate, flip, crop and image apply to images"));
        return server.apply_edit(args, engine::UpdateItem{found->page, found->index, std::move(item)});
    }

    // Text items have returned above, so an image is what remains. A further kind of item would
    // make std::get throw, and it would need its own branch here and in content_list.
    auto& image = std::get<edit::ImageItem>(item.value);
    if (given(args, "text")) return std::unexpected(ToolError::invalid("images have no text"));
    if (const json* rotate = find_arg(args, "rotate")) {
        auto turns = turned(*rotate, image.rotate);
        if (!turns) return std::unexpected(std::move(turns.error()));
        image.rotate = *turns;
    }
    auto flip_h = opt_bool(args, "flip_h");
    if (!flip_h) return std::unexpected(std::move(flip_h.error()));
    // true toggles the current flip, so sending it twice restores the picture; false changes
    // nothing and does not undo a flip.
    if (flip_h->value_or(false)) image.flip_h = !image.flip_h;
    auto flip_v = opt_bool(args, "flip_v");
    if (!flip_v) return std::unexpected(std::move(flip_v.error()));
    if (flip_v->value_or(false)) image.flip_v = !image.flip_v;
    auto crop = opt_rect(args, "crop");
    if (!crop) return std::unexpected(std::move(crop.error()));
    if (*crop) {
        // The condition is written as a negation so that NaN, which fails both comparisons, is
        // refused too. With each side under 0.5 something is always left: 0.4 from the left and
        // 0.4 from the right keep 0.2 of the width.
        for (double fraction : **crop)
            if (!(fraction >= 0 && fraction < 0.5))
                return std::unexpected(ToolError::invalid(
                    "crop takes fractions from 0 to under 0.5 (left, bottom, right, top)"));
        // Replaces the former crop instead of adding to it. These are fractions of the picture, so
        // they are not converted with to_view as a rectangle would be.
        image.crop = **crop;
    }
    auto replacement = opt_str(args, "image");
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    // image refers into item, so the move has to come after the last change made through it.
    engine::UpdateItem update{found->page, found->index, std::move(item)};
    if (!*replacement) return server.apply_edit(args, std::move(update));

    // Read before the batch is put together, so a file that cannot be read fails with neither step
    // applied.
    auto picture = read_picture(server, **replacement);
    if (!picture) return std::unexpected(std::move(picture.error()));
    // Both steps or neither: a picture the content library can't use leaves the item as it was.
    std::vector<engine::EditOp> steps;
    // Both steps name the item by the same page and index, so the update must leave it in its
    // place for the replacement to reach it.
    steps.emplace_back(std::move(update));
    steps.emplace_back(engine::ReplaceItemImage{found->page, found->index, std::move(picture->name),
                                                std::move(picture->bytes)});
    return server.apply_edit(args, engine::Batch{"Replace image", std::move(steps)});
}

}  // namespace qw::automation::content
