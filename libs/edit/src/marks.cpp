/*
 * Adds marked content streams, such as stamps and extra layers, to PDF pages and supplies the
 * resources they draw with. A layer first gets its fonts and graphics states merged into the
 * page's Resources, then its stream is compressed, tagged with a QWMark name and put before or
 * after the page's other streams. The tag is how later calls tell added streams from the page's
 * own content. Small helpers format the operators that such streams contain, and the detail
 * functions serve page records and text lines to the stamp operations.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "pages.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/marks.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::edit {

std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::Pdf: return cos::to_string(error.pdf);
        case Error::Kind::PageMissing: return fmt::format("page {} does not exist", error.page);
        case Error::Kind::Message: break;
    }
    return error.text;
}

namespace detail {

// With indices 0, 3, 7 and a count of 3 the result is 3. A count of zero makes the first index
// missing, and an empty list gives none.
std::optional<std::uint64_t> first_missing(std::span<const std::uint64_t> indices, std::size_t count) {
    for (std::uint64_t index : indices)
        if (index >= count) return index;
    return std::nullopt;
}

pagetree::Page refreshed(const cos::Document& document, const pagetree::Page& listed) {
    pagetree::Page page{{}, listed.id};
    const cos::Resolved object = document.lookup(listed.id.number);
    // If the object is no longer a dictionary, the record starts empty and holds just the entries
    // filled in below.
    if (const cos::Dictionary* dict = object->dict()) page.dictionary = *dict;
    // These are the four page attributes that PDF lets a page inherit from its parent nodes. The
    // page's own value wins, so an entry set by an earlier step isn't overwritten by the listed
    // one.
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        if (page.dictionary.contains_key(key)) continue;
        if (const cos::Object* inherited = listed.dictionary.get(key)) page.dictionary.set(key, *inherited);
    }
    return page;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::size_t stop = end;
        // The test against start keeps an empty line from looking at the character before it. A CR
        // at the very end of the text, with no LF after it, stays in the line.
        if (lf != std::string_view::npos && stop > start && text[stop - 1] == '\r') --stop;
        lines.emplace_back(text.substr(start, stop - start));
        // The last line had no LF, so nothing is left to scan. "a\n\nb" gives a, an empty line and
        // b.
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return lines;
}

std::optional<cos::Object> page_object(const cos::Document& document, cos::ObjectId id) {
    const cos::Resolved object = document.lookup(id.number);
    if (!object->is_dictionary() && !object->is_stream()) return std::nullopt;
    return *object;
}

}  // namespace detail

namespace {

// Stores the page with /Contents (or another entry) replaced; NotDictionary when it is no longer one.
Result<void> store_page_entry(cos::Document& document, cos::ObjectId id, std::string_view key, cos::Object value) {
    auto stored = document.update_dictionary(id, [&](cos::Dictionary& d) { d.set(key, std::move(value)); });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

// A copy of the dictionary the value resolves to (a stream's dictionary included), else empty.
cos::Dictionary resolved_dictionary(const cos::Document& document, const cos::Object* value) {
    const cos::Resolved target = document.lookup(value);
    if (const cos::Dictionary* dict = target->dict()) return *dict;
    return {};
}

// The encoding has to match the bytes that show_text_at writes, which are converted to WinAnsi.
// Widths can be left out because the base names passed here belong to the standard 14 fonts.
cos::Dictionary standard_font(std::string_view base) {
    return cos::Dictionary{{"Type", cos::Object::name("Font")},
                           {"Subtype", cos::Object::name("Type1")},
                           {"BaseFont", cos::Object::name(base)},
                           {"Encoding", cos::Object::name("WinAnsiEncoding")}};
}

}  // namespace

std::string_view stamp_name(StampKind kind) {
    switch (kind) {
        case StampKind::HeaderFooter: return "HeaderFooter";
        case StampKind::Watermark: return "Watermark";
        case StampKind::Background: return "Background";
    }
    return "HeaderFooter";
}

cos::Dictionary mark_dictionary(std::string_view kind) { return cos::Dictionary{{"QWMark", cos::Object::name(kind)}}; }

// No result means the stream has no QWMark name, which add_marked_stream takes to be the page's
// own content.
std::optional<std::string> stream_mark(const cos::Document& document, const cos::Object& item) {
    const cos::Resolved target = document.lookup(item);
    const cos::Dictionary* dict = target->dict();
    if (!dict) return std::nullopt;
    const cos::Object* mark = dict->get("QWMark");
    if (!mark || !mark->is_name()) return std::nullopt;
    return cos::utf8_lossy(mark->as_name()->bytes);
}

// Brings the forms that Contents can take to one flat list: an array, a reference to an array, a
// reference to a single stream, or a direct value. A page without Contents gives an empty list.
std::vector<cos::Object> page_contents(cos::Document& document, std::uint32_t page_number) {
    const cos::Resolved page = document.lookup(page_number);
    const cos::Dictionary* dict = page->dict();
    if (!dict) return {};
    const cos::Object* contents = dict->get("Contents");
    if (!contents) return {};
    if (const cos::Array* items = contents->as_array()) return *items;
    if (contents->is_reference()) {
        const cos::Resolved target = document.lookup(*contents, page);
        if (const cos::Array* items = target->as_array()) return *items;
        // The reference itself is kept, so the list points at the existing stream and doesn't hold
        // a copy.
        return {*contents};
    }
    // A direct value gets an object of its own so that the list can refer to it; this is why the
    // document can't be const here.
    cos::Object direct = *contents;
    return {cos::Object(document.add_object(std::move(direct)))};
}

Result<void> add_marked_stream(cos::Document& document, cos::ObjectId page, std::string_view kind,
                               std::span<const std::uint8_t> content, bool behind) {
    std::vector<cos::Object> items = page_contents(document, page.number);
    cos::Object stream(filters::compress_stream(mark_dictionary(kind), content));
    cos::Object added(document.add_object(std::move(stream)));
    if (behind) {
        // A stream placed first is drawn under the rest, and whatever graphics state it leaves
        // behind carries over into the page's content, so it must restore what it changes.
        items.insert(items.begin(), std::move(added));
    } else {
        // Content on top must not inherit a matrix or colour left over from the page, so the
        // existing streams are put between an opening and a closing wrapper first. Streams [mark,
        // A, B] become [mark, open, A, B, close, added]. The wrappers carry kWrapMark, so a second
        // call finds them and just appends.
        bool wrapped = false;
        std::optional<std::size_t> first_unmarked;
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::optional<std::string> mark = stream_mark(document, items[i]);
            if (mark && *mark == kWrapMark) wrapped = true;
            if (!mark && !first_unmarked) first_unmarked = i;
        }
        // Without unmarked content there is nothing to shield the new stream from, and no wrapper
        // is added.
        if (first_unmarked && !wrapped) {
            auto wrapper = [&](std::string_view text) {
                cos::Stream s{mark_dictionary(kWrapMark),
                              cos::make_shared_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))};
                return cos::Object(document.add_object(cos::Object(std::move(s))));
            };
            cos::Object open = wrapper(kOpenWrapper);
            cos::Object close = wrapper(kCloseWrapper);
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(*first_unmarked), std::move(open));
            items.push_back(std::move(close));
        }
        items.push_back(std::move(added));
    }
    // The list is stored as an array on the page itself, so an array that several pages refer to
    // stays as it was.
    return store_page_entry(document, page, "Contents", cos::Object(std::move(items)));
}

// Turns an opacity into the number used in a graphics state name: 0.3 gives 30 and so QWGS30.
// Content that selects the state has to form its name the same way.
std::int64_t opacity_percent(double opacity) {
    const double n = std::round(opacity * 100);
    if (std::isnan(n)) return 0;
    // Converting a double outside the integer's range is undefined, so values near the limits of
    // 64 bits are caught before the cast.
    if (n >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (n <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(n);
}

// Works on copies of the Resources, Font and ExtGState dictionaries and stores the result directly
// on the page, so dictionaries shared with other pages don't change. It reads Resources from the
// page record, not from the document: the record must hold the inherited entries and be current,
// or the write drops what it lacks. detail::refreshed gives such a record between steps.
Result<void> add_page_resources(cos::Document& document, const pagetree::Page& page, std::optional<double> opacity,
                                std::optional<std::string_view> content) {
    cos::Dictionary resources = resolved_dictionary(document, page.dictionary.get("Resources"));
    cos::Dictionary fonts = resolved_dictionary(document, resources.get("Font"));
    fonts.set("QWHelv", cos::Object(standard_font("Helvetica")));
    // The search is a plain match on the operators, so the content must be passed uncompressed.
    if (content && content->find("/QWTimes") != std::string_view::npos)
        fonts.set("QWTimes", cos::Object(standard_font("Times-Roman")));
    if (content && content->find("/QWCour") != std::string_view::npos)
        fonts.set("QWCour", cos::Object(standard_font("Courier")));
    resources.set("Font", cos::Object(std::move(fonts)));
    if (opacity) {
        cos::Dictionary states = resolved_dictionary(document, resources.get("ExtGState"));
        states.set(fmt::format("QWGS{}", opacity_percent(*opacity)),
                   cos::Object(cos::Dictionary{{"Type", cos::Object::name("ExtGState")},
                                               {"CA", cos::Object(*opacity)},
                                               {"ca", cos::Object(*opacity)}}));
        resources.set("ExtGState", cos::Object(std::move(states)));
    }
    return store_page_entry(document, page.id, "Resources", cos::Object(std::move(resources)));
}

Result<void> add_content_layer(cos::Document& document, std::uint64_t page_index, std::string_view kind,
                               std::span<const std::uint8_t> content) {
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    if (page_index >= pages.size()) return std::unexpected(Error::page_missing(page_index));
    return add_content_layer(document, pages[page_index], kind, content);
}

Result<void> add_content_layer(cos::Document& document, const pagetree::Page& page, std::string_view kind,
                               std::span<const std::uint8_t> content) {
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    // Resources come first, so a failure here returns before any stream is added to Contents.
    if (auto added = add_page_resources(document, page, std::nullopt, text); !added) return added;
    return add_marked_stream(document, page.id, kind, content, false);
}

std::string fill_rgb(const std::array<double, 3>& colour) {
    auto unit = [](double v) { return fmt_number(std::clamp(v, 0.0, 1.0)); };
    return fmt::format("{} {} {} rg", unit(colour[0]), unit(colour[1]), unit(colour[2]));
}

// Tm replaces the text matrix outright, so each call places its text independently of the one
// before. It is valid only between BT and ET, with a WinAnsi font already selected.
std::string show_text_at(std::string_view text, double x, double y) {
    return fmt::format("1 0 0 1 {} {} Tm {} Tj\n", fmt_number(x), fmt_number(y),
                       fonts::pdf_literal(fonts::to_win_ansi(text)));
}

// Leaves both the q and the marked content open, so the caller has to finish with EMC and then Q.
// The artifact tag tells readers that the content isn't part of the page's real text.
std::string begin_pagination_artifact(StampKind kind, std::string_view mark, const std::array<double, 6>& m) {
    return fmt::format("q\n/Artifact <</Type /Pagination /Subtype /{} /QWMark /{}>> BDC\n{} {} {} {} {} {} cm\n",
                       stamp_name(kind), mark, fmt_number(m[0]), fmt_number(m[1]), fmt_number(m[2]),
                       fmt_number(m[3]), fmt_number(m[4]), fmt_number(m[5]));
}

std::array<double, 6> page_matrix(const cos::Document& document, const pagetree::Page& page) {
    const pagetree::PageGeometry g = pagetree::page_geometry(page.dictionary, document);
    return {g.a, g.b, g.c, g.d, g.e, g.f};
}

}  // namespace qw::edit
