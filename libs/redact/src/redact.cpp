/*
 * Turns the Redact annotations of a PDF into RedactionMark values and holds the page, rectangle
 * and layer helpers that the removal code builds on. collect_marks walks the pages in order and
 * hands each one to remember_page_marks, which reads areas, colours, font and alignment from the
 * annotation. remove_marks begins with that same collection, then rewrites the Annots arrays
 * without the chosen marks. page_contents decodes a page's streams for a later rewrite and fails
 * as soon as one can't be read. Nothing is kept between calls: the state is in the document passed
 * in.
 */
#include "quirewell/redact/redact.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::redact {

namespace {

constexpr std::uint64_t kMaxContentBytes = 1ull << 30;  // a decoded content stream never exceeds 1 GiB



// Puts two opposite corners, given in either order, into lower-left and upper-right form, which
// overlaps and inside_any_area depend on. For example, (100, 700, 50, 720) becomes {50, 700, 100,
// 720}.
Area normalised(double a, double b, double c, double d) {
    return {std::fmin(a, c), std::fmin(b, d), std::fmax(a, c), std::fmax(b, d)};
}

// Gives one bounding box for each group of eight numbers in QuadPoints. Elements that are not
// numbers are dropped before grouping. A missing or non-array entry gives an empty list, which
// makes the caller fall back to Rect.
std::vector<Area> quad_areas(const cos::Document& document, const cos::Dictionary& annot) {
    std::vector<Area> areas;
    const auto* quads = annot.get("QuadPoints");
    if (!quads) return areas;
    auto resolved = document.resolve(*quads);
    const auto* array = resolved->as_array();
    if (!array) return areas;
    std::vector<double> numbers;
    for (const auto& element : *array)
        if (auto v = element.number()) numbers.push_back(*v);
    // Stops at the last full group: 19 numbers give two boxes and the remaining three are ignored.
    for (std::size_t i = 0; i + 8 <= numbers.size(); i += 8) {
        double x0 = numbers[i], x1 = numbers[i], y0 = numbers[i + 1], y1 = numbers[i + 1];
        // Taking the extremes of the four corners makes their order irrelevant: 10 20 110 20 10 32
        // 110 32 gives {10, 20, 110, 32}. A slanted quad is widened to its upright box.
        for (std::size_t k = 2; k < 8; k += 2) {
            x0 = std::fmin(x0, numbers[i + k]);
            x1 = std::fmax(x1, numbers[i + k]);
            y0 = std::fmin(y0, numbers[i + k + 1]);
            y1 = std::fmax(y1, numbers[i + k + 1]);
        }
        // An infinite edge would stretch the mark without limit, so such a box is left out while
        // the other quads still count.
        if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))
            areas.push_back({x0, y0, x1, y1});
    }
    return areas;
}

// Converts the IC entry to RGB, with the number of components choosing the colour space: one is
// grey, three are RGB, four are CMYK. Any other number of components, none included, means no fill
// colour.
std::optional<std::array<double, 3>> interior_colour(const cos::Document& document, const cos::Dictionary& annot) {
    const auto* ic = annot.get("IC");
    if (!ic) return std::nullopt;
    auto resolved = document.resolve(*ic);
    const auto* array = resolved->as_array();
    if (!array) return std::nullopt;
    std::vector<double> v;
    for (const auto& element : *array)
        if (auto n = element.number()) v.push_back(*n);
    switch (v.size()) {
    case 1: return std::array<double, 3>{v[0], v[0], v[0]};
    case 3: return std::array<double, 3>{v[0], v[1], v[2]};
    case 4:
        // Each ink is subtracted from white and then darkened by black: {0, 0.5, 1, 0.2} gives
        // {0.8, 0.4, 0}.
        return std::array<double, 3>{(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    default: return std::nullopt;
    }
}

// Reads the text alignment as 0, 1 or 2, with 1 (centred) when the entry is missing or unusable.
// Whole numbers outside the range are clamped, so 7 gives 2 and -3 gives 0; a real such as 2.0 is
// accepted, but 1.5 falls back to 1.
std::uint8_t quadding(const cos::Dictionary& annot) {
    const auto* q = annot.get("Q");
    if (!q) return 1;
    if (const auto* i = q->as_integer()) return static_cast<std::uint8_t>(std::clamp<std::int64_t>(*i, 0, 2));
    if (const auto* r = q->as_real()) {
        if (std::isfinite(*r) && std::trunc(*r) == *r) return static_cast<std::uint8_t>(std::clamp(*r, 0.0, 2.0));
    }
    return 1;
}

// A finite decimal number; "inf" and "nan" do not read, so no overlay gets a non-finite size or colour.
std::optional<double> read_double(std::string_view token) {
    if (token.empty()) return std::nullopt;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading plus.
    if (token[0] == '+' || token[0] == '-') {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    // Once the sign is gone a digit or a point must follow, which also turns away a second sign as
    // in "--5". The cast matters because std::isdigit is undefined for negative char values.
    if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '.'))
        return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::general);
    // The whole token has to be consumed: "-.5" reads as -0.5, while "12pt" stops early and is
    // refused. A value too large for a double sets ec and is refused too.
    if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

// Appends a mark for each usable Redact annotation of one page, keeping the order of the Annots
// array. The index is zero-based and is what remove_marks later compares with its page list.
void remember_page_marks(const cos::Document& document, const cos::Dictionary& page, std::uint64_t index,
                         std::vector<RedactionMark>& out) {
    for (const auto& element : page_annotations(document, page)) {
        const auto* ref = element.as_reference();
        // A mark is identified by its object id, which remove_marks needs to find it again, so an
        // annotation written directly into the array is passed over.
        if (!ref) continue;
        auto loaded = document.try_get(ref->number);
        if (!loaded) continue;
        const auto* annot = (*loaded)->dict();
        if (!annot) continue;
        if (auto subtype = annot->get_name("Subtype"); !subtype || *subtype != "Redact") continue;
        RedactionMark mark;
        mark.page = index;
        mark.annotation = *ref;
        mark.areas = quad_areas(document, *annot);
        // Rect is used only when QuadPoints gave no box, because the quads follow the marked text
        // more closely. With neither there is nothing to cover, and the annotation yields no mark.
        if (mark.areas.empty()) {
            if (auto rect = read_rect(document, annot->get("Rect"))) mark.areas.push_back(*rect);
        }
        if (mark.areas.empty()) continue;
        mark.interior_colour = interior_colour(document, *annot);
        if (const auto* text = annot->get("OverlayText")) {
            auto resolved = document.resolve(*text);
            if (const auto* s = resolved->as_string()) mark.overlay_text = cos::decode_text_string(s->bytes);
        }
        if (const auto* da = annot->get("DA")) {
            auto resolved = document.resolve(*da);
            // The appearance string fills in font, size and text colour; whatever it does not
            // mention keeps the defaults of RedactionMark.
            if (const auto* s = resolved->as_string()) parse_default_appearance(cos::utf8_lossy(s->bytes), mark);
        }
        mark.quadding = quadding(*annot);
        if (const auto* repeat = annot->get("Repeat"))
            if (const auto* b = repeat->as_bool()) mark.repeat = *b;
        out.push_back(std::move(mark));
    }
}

}  // namespace

// Returns nothing for a count of zero, so a caller can show the note exactly when there is one.
std::optional<std::string> partly_outside_note(const ApplyReport& report) {
    if (report.glyphs_partly_outside == 0) return std::nullopt;
    if (report.glyphs_partly_outside == 1) return std::string("1 glyph partly outside the marks was removed");
    return fmt::format("{} glyphs partly outside the marks were removed", report.glyphs_partly_outside);
}

// Page numbers in the messages are printed as stored, so whoever creates an error must already
// have made them one-based, as page_contents does.
std::string to_string(const Error& error) {
    switch (error.kind) {
    case Error::Kind::NoMarks: return "there are no redaction marks to apply";
    case Error::Kind::UnreadablePage:
        return fmt::format("page {} has content that can't be read, so it can't be redacted safely", error.value);
    case Error::Kind::NotVerified:
        return fmt::format(
            "redaction could not be verified: {} item(s) were still found under the marks, so nothing was changed",
            error.value);
    case Error::Kind::Pdf: return cos::to_string(error.pdf);
    case Error::Kind::Edit: return edit::to_string(error.edit);
    case Error::Kind::Forms: return error.forms;
    case Error::Kind::TextRemains:
        return fmt::format("redaction could not be verified: text is still readable under the mark at [{} {} {} {}] on "
                           "page {}, so nothing was changed",
                           fmt_number(error.area.x0), fmt_number(error.area.y0), fmt_number(error.area.x1),
                           fmt_number(error.area.y1), error.value);
    case Error::Kind::StillReachable:
        return fmt::format("redaction could not be verified: an image or form removed under a mark is still in use "
                           "on page {}, so nothing was changed",
                           error.value);
    }
    return {};
}

// Reads font, size and colour from a default appearance string by splitting it at white space and
// looking back from each operator to its operands. In "/Helv 12 Tf 1 0 0 rg", Tf at index 2 takes
// "/Helv" and 12, and rg at index 6 takes 1 0 0 as red. Later operators override earlier ones, and
// other operators are ignored.
void parse_default_appearance(std::string_view da, RedactionMark& mark) {
    std::vector<std::string> tokens;
    std::string current;
    for (char32_t c : cos::utf8_codepoints(da)) {
        if (cos::is_white_space(c)) {
            if (!current.empty()) tokens.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // token is gathered.
            current.clear();
        } else {
            cos::append_utf8(current, c);
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& t = tokens[i];
        // The index test guarantees that enough tokens come before the operator. If an operand
        // does not read as a number, the colour set so far stays.
        if (t == "g" && i >= 1) {
            if (auto v = read_double(tokens[i - 1])) mark.text_colour = {*v, *v, *v};
        } else if (t == "rg" && i >= 3) {
            auto r = read_double(tokens[i - 3]), g = read_double(tokens[i - 2]), b = read_double(tokens[i - 1]);
            if (r && g && b) mark.text_colour = {*r, *g, *b};
        } else if (t == "Tf" && i >= 2) {
            std::string_view name = tokens[i - 2];
            while (!name.empty() && name.front() == '/') name.remove_prefix(1);
            // The resource name is matched with its slashes removed, and a name not listed here
            // selects Helvetica.
            if (name == "TiRo" || name == "TimesRoman" || name == "Times-Roman")
                mark.font = static_cast<std::uint8_t>(MarkFont::Times);
            else if (name == "Cour" || name == "Courier")
                mark.font = static_cast<std::uint8_t>(MarkFont::Courier);
            else
                mark.font = static_cast<std::uint8_t>(MarkFont::Helvetica);
            auto size = read_double(tokens[i - 1]);
            // A size that is unreadable, zero or negative is stored as 0, so font_size is never
            // negative after a Tf.
            mark.font_size = size && *size > 0 ? *size : 0;
        }
    }
}

std::vector<RedactionMark> collect_marks(const cos::Document& document) {
    std::vector<RedactionMark> marks;
    auto pages = pagetree::list_pages(document);
    for (std::size_t i = 0; i < pages.size(); ++i) remember_page_marks(document, pages[i].dictionary, i, marks);
    return marks;
}

// Drops marks from the Annots arrays and returns how many distinct marks were chosen. No page list
// means every page, while an empty list matches nothing and gives the no-marks error. The list
// holds zero-based page indices.
Result<std::uint64_t> remove_marks(cos::Document& document, std::optional<std::span<const std::uint64_t>> pages) {
    // Ids are gathered in a set, so a mark listed on two pages counts once.
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> removal;
    for (const auto& mark : collect_marks(document)) {
        if (pages && std::ranges::find(*pages, mark.page) == pages->end()) continue;
        removal.insert(mark.annotation);
    }
    if (removal.empty()) return std::unexpected(Error::no_marks());
    // This pass visits every page, not just the requested ones, so a chosen mark that another page
    // also lists disappears there too.
    for (const auto& page : pagetree::list_pages(document)) {
        auto annots = page_annotations(document, page.dictionary);
        if (annots.empty()) continue;
        cos::Array kept;
        bool dropped = false;
        for (auto& element : annots) {
            const auto* ref = element.as_reference();
            bool drop = false;
            if (ref) {
                if (removal.contains(*ref)) {
                    drop = true;
                } else if (const auto held = document.get(*ref); const auto* d = held->dict()) {
                    // A pop-up refers to its annotation through Parent and would be orphaned once
                    // the mark is gone, so it is dropped as well. It does not add to the returned
                    // count.
                    auto parent = d->get_reference("Parent");
                    drop = parent && removal.contains(*parent);
                }
            }
            if (drop)
                dropped = true;
            else
                kept.push_back(std::move(element));
        }
        // Pages that lose nothing are not written.
        if (!dropped) continue;
        auto updated =
            document.update_dictionary(page.id, [&](cos::Dictionary& d) { d.set("Annots", cos::Object(std::move(kept))); });
        if (!updated) return std::unexpected(Error::from_pdf(std::move(updated.error())));
    }
    return removal.size();
}

// Decodes the content streams of one page, keeping the original entries beside the decoded bytes.
// Both lists have the same length and order: each entry adds exactly one decoded item or ends the
// call with an error. A page without Contents gives two empty lists and no error.
Result<PageContents> page_contents(const cos::Document& document, const cos::Dictionary& page,
                                   std::uint64_t page_index) {
    PageContents out;
    const auto* contents = page.get("Contents");
    if (!contents) return out;
    auto resolved = document.resolve(*contents);
    if (const auto* array = resolved->as_array())
        out.entries = *array;
    else
        out.entries.push_back(*contents);
    for (const auto& entry : out.entries) {
        auto stream = document.resolve(entry);
        if (stream->is_null()) {
            // An object the file lists but that does not parse is content a reader may still show:
            // rewriting the page without it would lose it. A reference to nothing draws nothing.
            if (const cos::ObjectId* ref = entry.as_reference(); ref && !document.try_get(ref->number))
                return std::unexpected(Error::unreadable_page(page_index + 1));
            // An empty placeholder keeps decoded[i] lined up with entries[i].
            out.decoded.emplace_back();
        } else if (const auto* s = stream->as_stream()) {
            // The file names an encryption dictionary that could not be read: its streams may be
            // encrypted, so what decodes here need not be what a reader shows.
            if (document.encrypt_key_dropped()) return std::unexpected(Error::unreadable_page(page_index + 1));
            auto decoded = filters::decode_stream(*s, kMaxContentBytes);
            // One stream that fails to decode refuses the whole page, reported by its one-based
            // number.
            if (!decoded) return std::unexpected(Error::unreadable_page(page_index + 1));
            out.decoded.push_back(std::move(*decoded));
        } else {
            return std::unexpected(Error::unreadable_page(page_index + 1));
        }
    }
    return out;
}

std::optional<Area> read_rect(const cos::Document& document, const cos::Object* object) {
    auto rect = pagetree::read_rect(document, object);
    if (!rect) return std::nullopt;
    return Area{rect->x0, rect->y0, rect->x1, rect->y1};
}

// Accepts corners in either order but requires exactly four numbers after other elements are
// skipped, so a five-number array gives no rectangle.
std::optional<Area> read_number_rect(const cos::Document& document, const cos::Object& object) {
    auto resolved = document.resolve(object);
    const auto* array = resolved->as_array();
    if (!array) return std::nullopt;
    std::vector<double> v;
    for (const auto& element : *array)
        if (auto n = element.number()) v.push_back(*n);
    if (v.size() != 4) return std::nullopt;
    return normalised(v[0], v[1], v[2], v[3]);
}

// Returns a copy, so callers can rewrite the page while they loop over its annotations. A page
// without an Annots array gives an empty list.
std::vector<cos::Object> page_annotations(const cos::Document& document, const cos::Dictionary& page) {
    const cos::Resolved annots = annot::page_annots(document, page);
    if (const auto* array = annots->as_array()) return *array;
    return {};
}

std::optional<cos::Dictionary> resolve_dictionary(const cos::Document& document, const cos::Object& object) {
    auto resolved = document.resolve(object);
    if (const auto* d = resolved->dict()) return *d;
    return std::nullopt;
}

std::optional<content::Matrix> read_matrix(const cos::Document& document, const cos::Object& object) {
    auto resolved = document.resolve(object);
    if (const auto* array = resolved->as_array()) return content::operands_as_matrix(*array);
    return std::nullopt;
}

// Knows each filter by its full name and by the short form that inline images use. Matching is
// case-sensitive, and image codecs such as DCTDecode give false.
bool is_decodable_filter(cos::BytesView name) {
    static constexpr std::string_view kNames[] = {"FlateDecode",   "Fl",  "LZWDecode",     "LZW",
                                                  "ASCII85Decode", "A85", "ASCIIHexDecode", "AHx",
                                                  "RunLengthDecode", "RL"};
    return std::ranges::find(kNames, name) != std::end(kNames);
}

// Tells whether the object is one of the listed layer groups or a membership dictionary whose
// groups are all listed. With groups 5 and 6 listed, an OCMD over [5 6] matches, but one over [5
// 9] does not, since group 9 is not listed.
bool ocg_listed(std::span<const cos::ObjectId> groups, const cos::Document& document, const cos::Object& object) {
    if (groups.empty()) return false;
    auto listed = [&](cos::ObjectId id) { return std::ranges::find(groups, id) != groups.end(); };
    if (const auto* ref = object.as_reference(); ref && listed(*ref)) return true;
    auto resolved = document.resolve(object);
    const auto* dict = resolved->dict();
    if (!dict) return false;
    if (auto type = dict->get_name("Type"); !type || *type != "OCMD") return false;
    const auto* ocgs = dict->get("OCGs");
    if (!ocgs) return false;
    std::vector<cos::ObjectId> ids;
    auto members = document.resolve(*ocgs);
    if (const auto* array = members->as_array()) {
        for (const auto& element : *array)
            if (const auto* r = element.as_reference()) ids.push_back(*r);
    } else if (const auto* r = ocgs->as_reference()) {
        ids.push_back(*r);
    }
    // The emptiness test is needed because all_of is true for an empty range, and an OCMD that
    // names no group must not match.
    return !ids.empty() && std::ranges::all_of(ids, listed);
}

// The comparison is strict, so areas that only share an edge don't overlap: for x ranges 0 to 10
// and 10 to 20 the test is 10 < 10. A rectangle of zero width or height therefore overlaps
// nothing.
bool overlaps(const Area& a, const Area& b) {
    return std::fmax(a.x0, b.x0) < std::fmin(a.x1, b.x1) && std::fmax(a.y0, b.y0) < std::fmin(a.y1, b.y1);
}

bool overlaps_any(std::span<const Area> areas, const Area& rect) {
    return std::ranges::any_of(areas, [&](const Area& a) { return overlaps(a, rect); });
}

Error Error::from_forms(const forms::Error& e) { return {Kind::Forms, 0, {}, {}, forms::to_string(e)}; }

bool inside_any_area(std::span<const Area> areas, const Area& r) {
    return std::ranges::any_of(areas, [&](const Area& a) {
        return r.x0 >= a.x0 - 0.01 && r.y0 >= a.y0 - 0.01 && r.x1 <= a.x1 + 0.01 && r.y1 <= a.y1 + 0.01;
    });
}

}  // namespace qw::redact
