/*
 * Adds, lists, changes and removes text and image items on pages. An item is one content stream
 * that holds both the drawing operators and, in its dictionary, a QWAdded record with the values
 * they were made from; items are read back from the record, not from the drawing. An item is
 * addressed by its page and its position among that page's items in Contents order, so indices
 * shift after a deletion. write_item serves both adding and updating, and the record and the
 * drawing must be changed together.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/edit/marks.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::edit {

namespace {

constexpr double kMinItemSize = 1, kMaxItemSize = 500;  // points
constexpr double kMaxCrop = 0.45;                       // a tenth of the picture stays visible

// Also written to the record, where read_item recovers the family from the start of the name and
// the style from "Bold", "Italic" or "Oblique" in it.
std::string item_base_font(const TextItem& t) {
    StandardFamily family = StandardFamily::Helvetica;
    if (t.font == ItemFont::Times) family = StandardFamily::Times;
    if (t.font == ItemFont::Courier) family = StandardFamily::Courier;
    return standard_base_font(family, t.bold, t.italic);
}

// An estimate: Times is taken as 0.9 of Helvetica, Courier as 0.6 of the size per code point, so
// five regular characters at size 10 are 30 wide. Wrapping and alignment both use it, so they
// agree on where a line ends.
double item_width(const TextItem& t, std::string_view s) {
    double w = 0;
    switch (t.font) {
        case ItemFont::Helvetica: w = fonts::helvetica_width(s, t.size); break;
        case ItemFont::Times: w = fonts::helvetica_width(s, t.size) * 0.9; break;
        case ItemFont::Courier: w = 0.6 * t.size * static_cast<double>(cos::utf8_codepoints(s).size()); break;
    }
    return t.bold ? w * 1.05 : w;
}

cos::Object reals(std::initializer_list<double> values) {
    cos::Array out;
    for (double v : values) out.push_back(cos::Object(v));
    return cos::Object(std::move(out));
}

// Corners may come in any order and are sorted. The bottom edge given is ignored; the height
// follows from the line count: three lines at size 10 below a top of 700 give a bottom of 664.
cos::Dictionary text_record(const TextItem& t, std::size_t lines) {
    const double left = std::min(t.rect[0], t.rect[2]), right = std::max(t.rect[0], t.rect[2]);
    const double top = std::max(t.rect[1], t.rect[3]);
    const double height = 1.2 * t.size * std::max<double>(1, static_cast<double>(lines));
    return cos::Dictionary{{"Kind", cos::Object::name("Text")},
                           {"Text", cos::Object::string(cos::encode_text_string(t.text))},
                           {"Font", cos::Object::name(item_base_font(t))},
                           {"Size", cos::Object(t.size)},
                           {"Color", reals({t.color[0], t.color[1], t.color[2]})},
                           {"Align", cos::Object(static_cast<std::int64_t>(t.align))},
                           {"Rect", reals({left, top - height, right, top})}};
}

cos::Dictionary image_record(const ImageItem& i) {
    cos::Dictionary d{{"Kind", cos::Object::name("Image")},
                      {"Image", cos::Object(i.image)},
                      {"Rect", reals({std::min(i.rect[0], i.rect[2]), std::min(i.rect[1], i.rect[3]),
                                      std::max(i.rect[0], i.rect[2]), std::max(i.rect[1], i.rect[3])})}};
    // Turn, flips and crop are written only when they differ from the default that read_item
    // assumes. Five quarter turns are stored as 90.
    if (i.rotate % 4 != 0) d.set("Rotate", cos::Object(static_cast<std::int64_t>(90 * (i.rotate % 4))));
    if (i.flip_h) d.set("FlipH", cos::Object(true));
    if (i.flip_v) d.set("FlipV", cos::Object(true));
    if (std::any_of(i.crop.begin(), i.crop.end(), [](double c) { return c != 0; }))
        d.set("Crop", reals({i.crop[0], i.crop[1], i.crop[2], i.crop[3]}));
    return d;
}

// Returns the operators from BT to a closing Q, which matches the q that write_item puts in front,
// and adds the font they name to fonts.
std::string text_drawing(const TextItem& t, cos::Dictionary& fonts) {
    const std::string base = item_base_font(t);
    const std::string resource = "QWF" + strip_hyphens(base);
    cos::Dictionary font{{"Type", cos::Object::name("Font")},
                         {"Subtype", cos::Object::name("Type1")},
                         {"BaseFont", cos::Object::name(base)}};
    const bool ascii = std::all_of(t.text.begin(), t.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!(t.font == ItemFont::Courier && ascii)) font.set("Encoding", cos::Object::name("WinAnsiEncoding"));
    fonts.set(resource, cos::Object(std::move(font)));
    auto unit = [](double v) { return fmt_number(std::clamp(v, 0.0, 1.0)); };
    std::string out = fmt::format("BT /{} {} Tf {} {} {} rg\n", resource, fmt_number(t.size), unit(t.color[0]),
                                  unit(t.color[1]), unit(t.color[2]));
    const double left = std::min(t.rect[0], t.rect[2]), right = std::max(t.rect[0], t.rect[2]);
    const double top = std::max(t.rect[1], t.rect[3]), width = right - left;
    const std::vector<std::string> lines = wrap_item_text(t);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const double w = item_width(t, line);
        double x = left;
        if (t.align == 1) x = left + (width - w) * 0.5;
        if (t.align == 2) x = right - w;
        // The first baseline lies 0.95 of the size below the top and the others 1.2 apart: at size
        // 10 from 700, 690.5 then 678.5.
        const double y = top - (1.2 * static_cast<double>(i) + 0.95) * t.size;
        const auto spaces = static_cast<double>(std::count(line.begin(), line.end(), ' '));
        // Align 3 justifies by sharing the free width among the spaces: 20 spare points and 4
        // spaces give 5 each. The item's last line and lines without a space get 0, and max stops
        // a line that is too wide from being squeezed.
        const double ws = t.align == 3 && spaces > 0 && i + 1 < lines.size() ? std::max(width - w, 0.0) / spaces : 0;
        out += fmt::format("1 0 0 1 {} {} Tm {} Tw {} Tj\n", fmt_number(x), fmt_number(y), fmt_number(ws),
                           fonts::pdf_literal(fonts::to_win_ansi(line)));
    }
    out += "ET\nQ\n";
    return out;
}

// Builds a matrix in the unit square (crop, then flips, then turns) and stretches it to the box
// last. The flips and turns map the square onto itself, so the visible part still fills the box
// after them.
std::string image_drawing(const ImageItem& i, cos::Dictionary& xobjects) {
    const std::string resource = fmt::format("QWImg{}", i.image.number);
    xobjects.set(resource, cos::Object(i.image));
    const double left = std::min(i.rect[0], i.rect[2]), bottom = std::min(i.rect[1], i.rect[3]);
    const double w = std::max(i.rect[0], i.rect[2]) - left, h = std::max(i.rect[1], i.rect[3]) - bottom;
    auto crop = [&](std::size_t k) { return std::clamp(i.crop[k], 0.0, kMaxCrop); };
    // Crop entries are left, bottom, right, top. The clamp keeps vx and vy at about 0.1 or more,
    // so neither division is by zero. With 0.2 off the left and 0.3 off the right, vx is 0.5, the
    // scale 2 and the shift -0.4: 0.2 maps to 0 and 0.7 to 1.
    const double vx = 1 - crop(0) - crop(2), vy = 1 - crop(1) - crop(3);
    Matrix m{1 / vx, 0, 0, 1 / vy, -crop(0) / vx, -crop(1) / vy};
    if (i.flip_h) m = content::multiply(m, {-1, 0, 0, 1, 1, 0});
    if (i.flip_v) m = content::multiply(m, {1, 0, 0, -1, 0, 1});
    // Each round is a quarter turn anticlockwise: the corner 1, 0 goes to 1, 1.
    for (int turn = 0; turn < i.rotate % 4; ++turn) m = content::multiply(m, {0, 1, -1, 0, 1, 0});
    // The clip is set before the image's own cm and hides the cropped parts, which the scaling
    // pushes outside the box.
    return fmt::format("{} {} {} {} re W n {} {} {} {} {} {} cm /{} Do\nQ\n", fmt_number(left), fmt_number(bottom),
                       fmt_number(w), fmt_number(h), fmt_number(w * m[0]), fmt_number(h * m[1]), fmt_number(w * m[2]),
                       fmt_number(h * m[3]), fmt_number(w * m[4] + left), fmt_number(h * m[5] + bottom), resource);
}

// Gives none for a stream without the mark or with a record that can't be used, so other page
// content isn't listed. Bad optional values such as Align fall back to a default, while a bad Rect
// or Image rejects the item.
std::optional<Item> read_item(const cos::Document& document, const cos::Dictionary& stream) {
    const cos::Object* mark = stream.get("QWMark");
    if (!mark || !mark->is_name("Added")) return std::nullopt;
    const cos::Resolved record_holder = document.lookup(stream.get("QWAdded"));
    const cos::Dictionary* record = record_holder->dict();
    if (!record) return std::nullopt;
    const std::vector<double> rect = read_numbers(document, record->get("Rect"));
    if (rect.size() != 4) return std::nullopt;
    const std::array<double, 4> r{rect[0], rect[1], rect[2], rect[3]};
    const cos::Object* kind = record->get("Kind");
    if (kind && kind->is_name("Text")) {
        TextItem t;
        const std::string font = record->get_name("Font").value_or("Helvetica");
        if (font.starts_with("Times")) t.font = ItemFont::Times;
        else if (font.starts_with("Courier")) t.font = ItemFont::Courier;
        t.bold = font.find("Bold") != std::string::npos;
        t.italic = font.find("Italic") != std::string::npos || font.find("Oblique") != std::string::npos;
        const std::vector<double> color = read_numbers(document, record->get("Color"));
        if (color.size() == 3) t.color = {color[0], color[1], color[2]};
        if (const cos::Object* entry = record->get("Text")) {
            const cos::Resolved text = document.lookup(*entry, record_holder);
            if (const cos::String* s = text->as_string()) t.text = cos::decode_text_string(s->bytes);
        }
        const cos::Object* size = record->get("Size");
        t.size = size && size->number() ? *size->number() : 12;
        const std::optional<std::int64_t> align = record->get_integer("Align");
        t.align = align && *align >= 0 && *align <= 3 ? static_cast<std::uint8_t>(*align) : 0;
        t.rect = r;
        return Item{t};
    }
    if (kind && kind->is_name("Image")) {
        ImageItem i;
        const std::vector<double> crop = read_numbers(document, record->get("Crop"));
        if (crop.size() == 4) i.crop = {crop[0], crop[1], crop[2], crop[3]};
        const cos::Object* image = record->get("Image");
        if (!image || !image->is_reference()) return std::nullopt;
        // A reference to an object that can't be read is null, and a save writes it as no entry:
        // such an item has no image either way.
        if (document.lookup(*image)->is_null()) return std::nullopt;
        i.image = *image->as_reference();
        // Brings the angle into 0 to 359 before the cast: -90 becomes 270 and is 3 turns, 450
        // becomes 90 and is 1. Angles between quarter turns round down.
        std::int64_t angle = record->get_integer("Rotate").value_or(0) % 360;
        if (angle < 0) angle += 360;
        i.rotate = static_cast<std::uint8_t>(angle / 90);
        const cos::Object* fh = record->get("FlipH");
        const cos::Object* fv = record->get("FlipV");
        i.flip_h = fh && fh->as_bool() && *fh->as_bool();
        i.flip_v = fv && fv->as_bool() && *fv->as_bool();
        i.rect = r;
        return Item{i};
    }
    return std::nullopt;
}

}  // namespace

Item Item::with_rect(const std::array<double, 4>& rect) const {
    Item copy = *this;
    std::visit([&](auto& v) { v.rect = rect; }, copy.value);
    return copy;
}

// A null pointer or a value that isn't an array gives an empty list, and entries that aren't
// numbers are skipped, so callers must check the length.
std::vector<double> read_numbers(const cos::Document& document, const cos::Object* object) {
    std::vector<double> out;
    if (!object) return out;
    const cos::Resolved resolved = document.lookup(*object);
    if (const cos::Array* array = resolved->as_array())
        for (const cos::Object& element : *array)
            if (std::optional<double> n = element.number()) out.push_back(*n);
    return out;
}

// Fills lines greedily and returns at least one; an empty paragraph gives an empty line, so "a\n"
// gives two. Drawing and the record's height both use it and must pass the same item.
std::vector<std::string> wrap_item_text(const TextItem& t) {
    const double wrap = std::max(std::fabs(t.rect[2] - t.rect[0]), t.size);
    std::vector<std::string> lines;
    std::string_view text = t.text;
    while (true) {
        const std::size_t lf = text.find('\n');
        const std::string_view paragraph = text.substr(0, lf);
        std::string current;
        std::size_t start = 0;
        while (start <= paragraph.size()) {
            // Double spaces give an empty word, which keeps them inside a line; at the start of a
            // line current is empty and spaces there vanish.
            const std::size_t space = paragraph.find(' ', start);
            const std::string_view word = paragraph.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
            if (current.empty()) {
                current = word;
            } else {
                std::string candidate = current + ' ' + std::string(word);
                // A word that is wider than the box isn't split; it becomes a line of its own.
                if (item_width(t, candidate) > wrap) {
                    lines.push_back(std::move(current));
                    current = word;
                } else {
                    current = std::move(candidate);
                }
            }
            if (space == std::string_view::npos) break;
            start = space + 1;
        }
        lines.push_back(std::move(current));
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

// Order is page by page and then as in Contents, which is the order the indices count in. A lone
// reference is kept as it stands rather than resolved, since its id is what an update writes to.
std::vector<ListedItem> list_items(const cos::Document& document) {
    std::vector<ListedItem> out;
    // The pages' own dictionaries: /Contents is never inherited.
    const std::vector<pagetree::PageNode> pages =
        pagetree::list_page_nodes(document, [&](cos::ObjectId id) { return document.get(id); });
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const cos::Object* contents = pages[p].own().get("Contents");
        if (!contents) continue;
        const cos::Resolved resolved = document.lookup(*contents);
        std::vector<cos::Object> elements;
        if (const cos::Array* items = resolved->as_array()) elements = *items;
        else elements.push_back(*contents);
        for (const cos::Object& element : elements) {
            const cos::ObjectId* id = element.as_reference();
            // Direct or unreadable elements are passed over, so one damaged stream doesn't stop
            // the listing.
            if (!id) continue;
            cos::Result<cos::ObjectRef> object = document.try_get(id->number);
            if (!object) continue;
            const cos::Dictionary* dict = (*object)->dict();
            if (!dict) continue;
            if (std::optional<Item> item = read_item(document, *dict)) out.push_back({std::move(*item), p, *id});
        }
    }
    return out;
}

// item_index counts from 0 among the items of that page only; the error message shows both numbers
// from 1.
Result<ListedItem> find_item(const cos::Document& document, std::uint64_t page_index, std::uint64_t item_index) {
    std::uint64_t seen = 0;
    for (ListedItem& listed : list_items(document)) {
        if (listed.page != page_index) continue;
        if (seen++ == item_index) return std::move(listed);
    }
    return std::unexpected(Error::message(fmt::format("page {} has no added item {}", page_index + 1, item_index + 1)));
}

// Writes a new item, or overwrites the stream given in replace. The checks, the page lookup and
// the image test come before the first change to the document.
Result<cos::ObjectId> write_item(cos::Document& document, std::uint64_t page_index, const Item& item,
                                 std::optional<cos::ObjectId> replace) {
    const auto& rect = std::visit([](const auto& v) -> const std::array<double, 4>& { return v.rect; }, item.value);
    // Checked first because NaN compares false and would pass the size tests below.
    if (!std::all_of(rect.begin(), rect.end(), [](double v) { return std::isfinite(v); }))
        return std::unexpected(Error::message("invalid position"));
    const TextItem* text = std::get_if<TextItem>(&item.value);
    const ImageItem* image = std::get_if<ImageItem>(&item.value);
    if (image && (std::fabs(rect[2] - rect[0]) < 1 || std::fabs(rect[3] - rect[1]) < 1))
        return std::unexpected(Error::message("the image is too small"));
    if (text) {
        if (cos::trim_white_space(text->text).empty()) return std::unexpected(Error::message("type some text first"));
        if (!std::isfinite(text->size) || text->size < kMinItemSize || text->size > kMaxItemSize)
            return std::unexpected(Error::message("the font size must be between 1 and 500 points"));
        if (std::fabs(rect[2] - rect[0]) < 1) return std::unexpected(Error::message("the text box is too narrow"));
    }
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    if (page_index >= pages.size()) return std::unexpected(Error::page_missing(page_index));
    const pagetree::Page& page = pages[page_index];

    // The item's rect is in the coordinates that this matrix maps to the page's own, so the
    // drawing code needn't deal with the difference.
    const std::array<double, 6> view = page_matrix(document, page);
    std::string content = fmt::format("q {} {} {} {} {} {} cm\n", fmt_number(view[0]), fmt_number(view[1]),
                                      fmt_number(view[2]), fmt_number(view[3]), fmt_number(view[4]), fmt_number(view[5]));
    cos::Dictionary new_entries;
    std::string category;
    cos::Dictionary record;
    if (text) {
        category = "Font";
        content += text_drawing(*text, new_entries);
        record = text_record(*text, wrap_item_text(*text).size());
    } else {
        const cos::ObjectRef object = document.get(image->image.number);
        const cos::Stream* stream = object->as_stream();
        if (!stream || !stream->dict.get("Subtype") || !stream->dict.get("Subtype")->is_name("Image"))
            return std::unexpected(Error::message("not an image"));
        category = "XObject";
        content += image_drawing(*image, new_entries);
        record = image_record(*image);
    }

    // Merge the new resources into the page's own direct copy.
    cos::Dictionary resources;
    const cos::Resolved current = document.lookup(page.dictionary.get("Resources"));
    if (const cos::Dictionary* d = current->dict()) resources = *d;
    cos::Dictionary entries;
    if (const cos::Object* existing = resources.get(category)) {
        const cos::Resolved table = document.lookup(*existing, current);
        if (const cos::Dictionary* t = table->dict()) entries = *t;
    }
    // Resource names come from the font or the image's object number, so two items with the same
    // font or image share one entry.
    for (const cos::DictEntry& entry : new_entries.entries()) entries.set(entry.key, entry.value);
    resources.set(category, cos::Object(std::move(entries)));
    if (auto stored = document.update_dictionary(
            page.id, [&](cos::Dictionary& d) { d.set("Resources", cos::Object(std::move(resources))); });
        !stored)
        return std::unexpected(Error::from_pdf(std::move(stored.error())));

    cos::Dictionary dict{{"QWMark", cos::Object::name("Added")}, {"QWAdded", cos::Object(std::move(record))}};
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    cos::Object stream(filters::compress_stream(std::move(dict), bytes));
    if (replace) {
        // Keeping the object number leaves Contents alone, so the item stays at the same place in
        // the drawing order and keeps its index.
        document.replace_object(*replace, std::move(stream));
        return *replace;
    }
    // add_marked_stream is given the mark and the bytes, not the record. It is used to add a
    // stream to the page, and the object at the end of Contents is then overwritten with the full
    // one.
    if (auto added = add_marked_stream(document, page.id, "Added", bytes, false); !added)
        return std::unexpected(added.error());
    const std::vector<cos::Object> contents = page_contents(document, page.id.number);
    if (contents.empty() || !contents.back().is_reference())
        return std::unexpected(Error::message("could not add the content"));
    const cos::ObjectId id = *contents.back().as_reference();
    document.replace_object(id, std::move(stream));
    return id;
}

Result<std::size_t> add_item(cos::Document& document, std::uint64_t page_index, const Item& item) {
    if (auto written = write_item(document, page_index, item, std::nullopt); !written)
        return std::unexpected(written.error());
    std::size_t count = 0;
    for (const ListedItem& listed : list_items(document))
        if (listed.page == page_index) ++count;
    // The new stream is the last in Contents, so its item is the last of the page: with three
    // items before, the result is 3.
    return count - 1;
}

Result<void> update_item(cos::Document& document, std::uint64_t page_index, std::uint64_t item_index, const Item& item) {
    Result<ListedItem> old = find_item(document, page_index, item_index);
    if (!old) return std::unexpected(old.error());
    if (old->item.value.index() != item.value.index())
        return std::unexpected(Error::message("an item can't change between text and image"));
    if (auto written = write_item(document, page_index, item, old->stream); !written)
        return std::unexpected(written.error());
    return {};
}

Result<void> delete_item(cos::Document& document, std::uint64_t page_index, std::uint64_t item_index) {
    Result<ListedItem> found = find_item(document, page_index, item_index);
    if (!found) return std::unexpected(found.error());
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    if (page_index >= pages.size()) return std::unexpected(Error::page_missing(page_index));
    const cos::ObjectId page = pages[page_index].id;
    std::vector<cos::Object> contents = page_contents(document, page.number);
    // Drops the page's references to the stream. The stream object and the resource entries are
    // left, as another item may use the same font or image.
    std::erase_if(contents, [&](const cos::Object& element) {
        const cos::ObjectId* id = element.as_reference();
        return id && *id == found->stream;
    });
    auto stored =
        document.update_dictionary(page, [&](cos::Dictionary& d) { d.set("Contents", cos::Object(std::move(contents))); });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

}  // namespace qw::edit
