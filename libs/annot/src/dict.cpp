/*
 * Reads, builds and rewrites the PDF objects that annotations are made of, and does the small
 * geometry and text work around them. Functions that change one object of a document do it in a
 * callback given to rewrite_object and hand back its Result; replacing a page's annotation list
 * can instead swap a separate array object. The readers report unusable input as nullopt, an empty
 * result or a default, and differ in how they treat a bad array element: refuse the array, skip
 * the element or put zero in its place. Nothing is cached between calls.
 */
#include "quirewell/annot/dict.hpp"

#include <cmath>

#include "quirewell/cos/resolve.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::annot {

void dict_set_string(cos::Dictionary& dict, cos::BytesView key, cos::BytesView bytes) {
    dict.set(key, cos::Object::string(bytes));
}

// Replaces the whole BS dictionary, so other entries of an earlier one, such as a dash pattern,
// are lost. A negative or NaN width fails the comparison and is stored as 0.
void set_border_width(cos::Dictionary& dict, double width) {
    cos::Dictionary bs;
    bs.set("W", cos::Object(width > 0 ? width : 0.0));
    bs.set("S", cos::Object::name("S"));
    dict.set("BS", cos::Object(std::move(bs)));
}

// Returns a copy, so edits to it don't reach the document; an object that is no dictionary gives
// an empty one.
cos::Dictionary dictionary_of(const cos::Document& document, std::uint32_t number) {
    const cos::ObjectRef object = document.get(number);
    const cos::Dictionary* dict = object->dict();
    return dict ? *dict : cos::Dictionary();
}

// Stores items where the page already keeps its list. If Annots refers to an array object, that
// object is replaced and the page stays as it was, even when items is empty. Otherwise the page
// dictionary is rewritten with a direct array.
Result<void> set_page_annots(cos::Document& document, cos::ObjectId page, std::vector<cos::Object> items) {
    cos::ObjectRef page_object = document.get(page.number);
    if (const cos::Dictionary* dict = page_object->dict()) {
        if (const cos::Object* annots = dict->get("Annots"); annots && annots->is_reference()) {
            const cos::ObjectId array_id = *annots->as_reference();
            // A reference that doesn't lead to an array falls through, and the page rewrite below
            // puts a direct array in its place.
            if (document.get(array_id.number)->is_array()) {
                document.replace_object(array_id, cos::Object(std::move(items)));
                return {};
            }
        }
    }
    return rewrite_object(document, page, [&](cos::Dictionary& dict) {
        // With no items the key is dropped rather than left holding an empty array.
        if (items.empty())
            dict.remove("Annots");
        else
            dict.set("Annots", cos::Object(std::move(items)));
    });
}

// Both ids are formed with generation 0, so the two numbers must belong to objects of that
// generation.
Result<void> link_popup(cos::Document& document, std::uint32_t annotation, std::uint32_t popup) {
    return rewrite_object(document, {annotation, 0},
                          [&](cos::Dictionary& dict) { dict.set("Popup", cos::Object(cos::ObjectId{popup, 0})); });
}

// Shifts both corners and so keeps the size: [10 20 110 70] moved by 5, -3 becomes [15 17 115 67].
// A missing or non-array Rect is left alone and is not reported as an error.
Result<void> move_popup_rect(cos::Document& document, cos::ObjectId id, double dx, double dy) {
    return rewrite_object(document, id, [&](cos::Dictionary& dict) {
        const cos::Object* rect = dict.get("Rect");
        if (!rect || !rect->is_array()) return;
        if (auto moved = offset_numbers(*rect, dx, dy, false)) dict.set("Rect", std::move(*moved));
    });
}

// Makes the caret the reply and the strike-out its parent; RT Group tells viewers to treat the two
// as one annotation instead of as a conversation.
Result<void> join_replacement(cos::Document& document, cos::ObjectId caret, cos::ObjectId strike_out) {
    return rewrite_object(document, caret, [&](cos::Dictionary& dict) {
        dict.set("IRT", cos::Object(strike_out));
        dict.set("RT", cos::Object::name("Group"));
        dict_set_string(dict, "Subj", cos::encode_text_string("Replace Text"));
    });
}

// Replaces all strokes at once. The caller supplies rect, which is stored unchecked against the
// points, and M keeps its old value when the context has no date. The appearance isn't rebuilt
// here.
Result<void> store_ink(cos::Document& document, cos::ObjectId id, std::span<const Stroke> strokes, const Box& rect,
                       const EditContext& context) {
    return rewrite_object(document, id, [&](cos::Dictionary& dict) {
        cos::Array ink;
        ink.reserve(strokes.size());
        for (const Stroke& stroke : strokes) {
            // Each stroke becomes one flat array of alternating x and y, hence the doubled
            // reserve: (1,2), (3,4) is stored as [1 2 3 4].
            cos::Array points;
            points.reserve(stroke.size() * 2);
            for (const Point& p : stroke) {
                points.emplace_back(p.x);
                points.emplace_back(p.y);
            }
            ink.emplace_back(std::move(points));
        }
        dict.set("InkList", cos::Object(std::move(ink)));
        dict.set("Rect", real_array(rect));
        if (context.date) dict_set_string(dict, "M", *context.date);
    });
}

cos::Object type1_font(std::string_view base_font) {
    cos::Dictionary font;
    font.set("Type", cos::Object::name("Font"));
    font.set("Subtype", cos::Object::name("Type1"));
    font.set("BaseFont", cos::Object::name(base_font));
    font.set("Encoding", cos::Object::name("WinAnsiEncoding"));
    return cos::Object(std::move(font));
}

// Limits each component to 0..1, so 1.2, -0.1, 0.5 is written as [1 0 0.5].
cos::Object colour_array(double r, double g, double b) {
    // NaN clamps to 0 so that no non-finite number is written.
    auto unit = [](double v) { return v > 0 ? std::min(v, 1.0) : 0.0; };
    return cos::Object(cos::Array{cos::Object(unit(r)), cos::Object(unit(g)), cos::Object(unit(b))});
}

cos::Object real_array(std::span<const double> values) {
    cos::Array array;
    array.reserve(values.size());
    for (double v : values) array.emplace_back(v);
    return cos::Object(std::move(array));
}

// Looks through a reference to the object it names; anything that isn't a number there gives
// nullopt.
std::optional<double> number_of(const cos::Document& document, const cos::Object& object) {
    if (object.is_reference()) return document.get(object.as_reference()->number)->number();
    return object.number();
}

// Accepts a string or a name, direct or by reference. Text that is empty after trimming counts as
// absent, so a caller never gets an empty string.
std::optional<std::string> dict_text(const cos::Document& document, const cos::Dictionary& dict, cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    if (!value) return std::nullopt;
    cos::ObjectRef holder;
    const cos::Object& resolved = cos::resolved(document, *value, holder);
    std::string text;
    if (const cos::String* s = resolved.as_string())
        text = cos::decode_text_string(s->bytes);
    else if (const cos::Name* n = resolved.as_name())
        text = cos::utf8_lossy(n->bytes);
    else
        return std::nullopt;
    // NULs at both ends go first, then white space. For two NULs, "Bob" and one NUL, first is 2
    // and the last kept position is 4, so 3 characters remain. The second search can't fail once
    // the first has found something.
    const std::size_t first = text.find_first_not_of('\0');
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of('\0') - first + 1);
    text = cos::trim_white_space(text);
    if (text.empty()) return std::nullopt;
    return text;
}

// An element that is no number becomes 0 instead of being skipped, so later values keep their
// positions: [1 /X 3] gives 1, 0, 3. A missing key and a non-array both give an empty vector.
std::vector<float> floats_of_key(const cos::Dictionary& dict, const cos::Document& document, cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    if (!value) return {};
    cos::ObjectRef holder;
    const cos::Array* array = cos::resolved(document, *value, holder).as_array();
    if (!array) return {};
    std::vector<float> out;
    out.reserve(array->size());
    for (const cos::Object& item : *array)
        out.push_back(static_cast<float>(number_of(document, item).value_or(0.0)));
    return out;
}

std::optional<std::vector<double>> numbers_of_key(const cos::Dictionary& dict, cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    if (!value || !value->is_array()) return std::nullopt;
    return numbers_of_array(*value->as_array());
}

// All or nothing: one non-number refuses the whole array. An empty array succeeds with an empty
// vector, which callers must tell apart from nullopt.
std::optional<std::vector<double>> numbers_of_array(std::span<const cos::Object> items) {
    std::vector<double> out;
    out.reserve(items.size());
    for (const cos::Object& item : items) {
        auto n = item.number();
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

// The lenient counterpart of numbers_of_array: non-numbers are dropped, so the result may be
// shorter than items and positions may shift.
std::vector<double> numbers_in(std::span<const cos::Object> items) {
    std::vector<double> out;
    for (const cos::Object& item : items)
        if (auto n = item.number()) out.push_back(*n);
    return out;
}

// A single element that isn't a name refuses the whole list.
std::optional<std::vector<cos::Bytes>> names_in(std::span<const cos::Object> items) {
    std::vector<cos::Bytes> out;
    out.reserve(items.size());
    for (const cos::Object& item : items) {
        const cos::Name* name = item.as_name();
        if (!name) return std::nullopt;
        out.push_back(name->bytes);
    }
    return out;
}

std::optional<cos::Array> array_items(const cos::Object& object) {
    if (const cos::Array* array = object.as_array()) return *array;
    return std::nullopt;
}

// A missing, non-name or unrecognised Name falls back to the Note icon.
NoteIcon note_icon_of(const cos::Dictionary& dict) {
    const cos::Object* value = dict.get("Name");
    if (!value || !value->is_name()) return NoteIcon::Note;
    return NoteIcon::from_name(cos::utf8_lossy(value->as_name()->bytes)).value_or(NoteIcon::Note);
}

// Takes the page from the first element of an explicit destination array. A reference is searched
// for in pages and its index returned.
std::optional<std::size_t> destination_page(const cos::Document& document, std::span<const cos::ObjectId> pages,
                                            const cos::Object& destination) {
    cos::ObjectRef holder;
    const cos::Array* array = cos::resolved(document, destination, holder).as_array();
    if (!array || array->empty()) return std::nullopt;
    const cos::Object& first = array->front();
    if (const cos::ObjectId* ref = first.as_reference()) {
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i] == *ref) return i;
        return std::nullopt;
    }
    // An integer is already a zero-based index. It isn't compared with pages.size(), so the caller
    // has to check the range.
    if (const std::int64_t* index = first.as_integer(); index && *index >= 0) return static_cast<std::size_t>(*index);
    return std::nullopt;
}

// Anything but an array counts as having endings. An array does so only if some element differs
// from None, so [/None /None] and an empty array give false.
bool has_line_endings(const cos::Object& object) {
    const cos::Array* array = object.as_array();
    if (!array) return true;
    for (const cos::Object& item : *array)
        if (!item.is_name("None")) return true;
    return false;
}

bool has_unsupported_endings(std::span<const cos::Bytes> names) {
    for (const cos::Bytes& name : names)
        if (name != "ClosedArrow" && name != "OpenArrow" && name != "None") return true;
    return false;
}

// Written as !(x > 0) so that NaN is refused along with zero and negative values.
std::optional<std::vector<double>> positive_pair(std::optional<std::vector<double>> numbers) {
    if (!numbers || numbers->size() != 2 || !((*numbers)[0] > 0) || !((*numbers)[1] > 0)) return std::nullopt;
    return numbers;
}

// Needs exactly four values; zero is allowed, while NaN fails the comparison and is refused.
std::optional<std::vector<double>> non_negative_quad(std::optional<std::vector<double>> numbers) {
    if (!numbers || numbers->size() != 4) return std::nullopt;
    for (double v : *numbers)
        if (!(v >= 0)) return std::nullopt;
    return numbers;
}

namespace {

// The first point seeds a box of zero size, so the origin isn't drawn in by accident: (3,7) then
// (1,9) gives {1, 7, 3, 9}. fmin and fmax return the other operand when one is NaN, so a NaN
// coordinate doesn't spoil a bound already known.
void grow(std::optional<Box>& box, const Point& p) {
    if (!box) {
        box = Box{p.x, p.y, p.x, p.y};
        return;
    }
    (*box)[0] = std::fmin((*box)[0], p.x);
    (*box)[1] = std::fmin((*box)[1], p.y);
    (*box)[2] = std::fmax((*box)[2], p.x);
    (*box)[3] = std::fmax((*box)[3], p.y);
}

}  // namespace

// Extends the box passed in, so calls can be chained over several point sets. The result is empty
// only if no box was given and there are no points.
std::optional<Box> points_bounds(std::span<const Point> points, std::optional<Box> box) {
    for (const Point& p : points) grow(box, p);
    return box;
}

std::optional<Box> strokes_bounds(std::span<const Stroke> strokes, std::optional<Box> box) {
    for (const Stroke& stroke : strokes)
        for (const Point& p : stroke) grow(box, p);
    return box;
}

// Adds dx at even positions and dy at odd ones, and copies non-numbers unchanged while still
// counting them. Unless all is set, only the first four elements move: [1 2 3 4 5 6] with 10, 20
// becomes [11 22 13 24 5 6].
std::optional<cos::Object> offset_numbers(const cos::Object& array, double dx, double dy, bool all) {
    const cos::Array* items = array.as_array();
    if (!items) return std::nullopt;
    cos::Array out;
    out.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        const cos::Object& item = (*items)[i];
        auto n = item.number();
        if (n && (all || i < 4))
            out.emplace_back(*n + (i % 2 == 0 ? dx : dy));
        else
            out.push_back(item);
    }
    return cos::Object(std::move(out));
}

// Compares against ASCII ranges, so the locale has no influence and the bytes of multi-byte UTF-8
// characters are dropped.
std::string alnum_only(std::string_view text) {
    std::string out;
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
    return out;
}

// Expects one line without its newline; trailing CRs, as left by splitting CRLF text at LF, are
// removed. Escaping runs once per character, so an ampersand it inserts is never escaped again.
std::string rich_text_paragraph(std::string_view line) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string out = "<p dir=\"ltr\">";
    for (char c : line) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    out += "</p>";
    return out;
}

}  // namespace qw::annot
