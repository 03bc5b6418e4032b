// Changing placed comments: lock, text, geometry, style, author and icon, deletion, text replacement.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/annot/edit.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::annot {
namespace {

// NaN and infinities fail here as well as large values. The bound is strict, so a coordinate of
// exactly kMaxCoordinate is refused.
bool sane(double v) { return std::isfinite(v) && std::fabs(v) < kMaxCoordinate; }

// A located comment together with a snapshot of its dictionary. Edits made later through
// rewrite_object don't show in `dict`, so code that needs the new values has to read the object
// again, as fit_free_text does.
struct Target {
    Location at;
    cos::Dictionary dict;
    std::string subtype;
};

// The common first step of the edits that take a page and index. With `refuse_locked` false a
// locked comment is still returned: set_locked needs that to unlock one, and edit_comment uses it
// because the lock doesn't cover the text.
Result<Target> find(cos::Document& document, std::size_t page, std::size_t index, bool refuse_locked) {
    auto found = locate_comment(document, page, index);
    if (!found) return std::unexpected(found.error());
    if (refuse_locked && (annotation_flags(document, found->annotation.number) & kLockedFlag) != 0)
        return std::unexpected(Error::locked());
    Target t{*found, dictionary_of(document, found->annotation.number), {}};
    // `subtype` stays empty when /Subtype is missing or not a name, so the later comparisons with
    // known kinds simply don't match.
    if (const cos::Object* s = t.dict.get("Subtype"); s && s->is_name()) t.subtype = cos::utf8_lossy(s->as_name()->bytes);
    return t;
}

// /BS /W when /BS is a dictionary with a numeric /W.
std::optional<double> bs_width(const cos::Dictionary& dict) {
    // Gives no value rather than a default width, so callers can tell "no width stored" from a
    // stored 0. In fit_free_text the first gives an inset of 6, the second (0 + 2) * 2 = 4.
    const cos::Object* bs = dict.get("BS");
    if (!bs || !bs->dict()) return std::nullopt;
    const cos::Object* w = bs->dict()->get("W");
    return w ? w->number() : std::nullopt;
}

// Shifts the nested arrays of an /InkList. Items that aren't arrays are copied unchanged, which
// keeps the number and order of strokes. `ink` must be an array, since the result of as_array() is
// dereferenced without a test; move_comment checks this first.
cos::Object offset_pairs_of_arrays(const cos::Object& ink, double dx, double dy) {
    cos::Array out;
    for (const cos::Object& item : *ink.as_array())
        out.push_back(item.is_array() ? *offset_numbers(item, dx, dy, true) : item);
    return cos::Object(std::move(out));
}

// Refits the height of a free-text box to its wrapped text, keeping the top edge and, when it is
// usable, the width. It reads the dictionary from the document, so the new text must already be
// stored. When the geometry can't be read, the box stays as it is and just the appearance is
// redrawn.
Result<void> fit_free_text(cos::Document& document, cos::ObjectId id, const EditContext& context) {
    const cos::Dictionary dict = dictionary_of(document, id.number);
    const auto w_bs = bs_width(dict);
    // Border width plus 2 of padding, on both sides: the same margin draw_free_text leaves around
    // the text. A stored width of 3 gives (3 + 2) * 2 = 10; with none stored, 6 is the value for a
    // width of 1.
    const double inset = w_bs ? (std::max(*w_bs, 0.0) + 2) * 2 : 6;
    const double size = parse_default_appearance(dict).size;
    auto rect = numbers_of_key(dict, "Rect");
    if (!rect || rect->size() != 4 || !std::all_of(rect->begin(), rect->end(), [](double v) { return std::isfinite(v); }))
        return regenerate_appearance(document, id);
    double x1 = (*rect)[0], y1 = (*rect)[1], x2 = (*rect)[2], y2 = (*rect)[3];
    // With a callout, /Rect encloses the line as well as the text box, and /RD holds the gap on
    // each side. Taking it off leaves the text box: /Rect 0 0 200 100 with /RD 50 10 0 0 gives 50
    // 10 200 100.
    if (dict.contains_key("CL")) {
        auto rd = non_negative_quad(numbers_of_key(dict, "RD"));
        if (!rd) return regenerate_appearance(document, id);
        x1 += (*rd)[0];
        y1 += (*rd)[1];
        x2 -= (*rd)[2];
        y2 -= (*rd)[3];
    }
    std::string text;
    if (const cos::Object* c = dict.get("Contents"); c && c->is_string()) text = cos::decode_text_string(c->as_string()->bytes);
    double w = x2 - x1;
    // A width below 1, also a negative one from swapped corners, can't be wrapped to, so the width
    // comes from the longest line of the text instead.
    if (!std::isfinite(w) || w < 1) {
        double widest = 0;
        std::size_t start = 0;
        // `<=` lets empty text, or the empty line after a final newline, be measured once as width
        // 0. The loop then leaves through the break, since no further newline is found.
        while (start <= text.size()) {
            std::size_t lf = text.find('\n', start);
            std::string_view line = std::string_view(text).substr(start, lf == std::string::npos ? lf : lf - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            widest = std::max(widest, fonts::helvetica_width(line, size));
            if (lf == std::string::npos) break;
            start = lf + 1;
        }
        // A longest line of 100 with an inset of 6 gives 110. The limits keep an empty comment
        // visible at 40 wide and make long lines wrap at 300.
        w = std::clamp(widest + inset + 4, 40.0, 300.0);
    }
    // Wrapping uses the width left inside the inset, at least 1. Empty text still counts as one
    // line, so the box doesn't collapse.
    const std::size_t lines = std::max<std::size_t>(fonts::wrap_text(text, size, std::max(w - inset, 1.0)).size(), 1);
    const double top = std::max(y1, y2), left = std::min(x1, x2);
    // Lines are 1.2 times the font size apart, as in draw_free_text. Two lines at size 12 with an
    // inset of 6 put the bottom 28.8 + 6 + 2 = 36.8 below the top.
    const double bottom = top - 1.2 * size * static_cast<double>(lines) - inset - 2;
    // This passes the text box, not the outer /Rect. set_box_rect works out /Rect and /RD again
    // for a callout and redraws the appearance.
    return set_box_rect(document, id, {left, bottom, left + w, top}, context);
}

}  // namespace

Result<void> set_locked(cos::Document& document, std::size_t page, std::size_t index, bool locked) {
    auto t = find(document, page, index, false);
    if (!t) return std::unexpected(t.error());
    // Clearing the bit before setting it leaves the other annotation flags as they were, whichever
    // way the lock changes.
    const std::int64_t flags = (annotation_flags(document, t->at.annotation.number) & ~kLockedFlag) | (locked ? kLockedFlag : 0);
    return rewrite_object(document, t->at.annotation, [&](cos::Dictionary& d) { d.set("F", cos::Object(flags)); });
}

// Replaces the text of a comment, locked or not. A free-text comment shows its text on the page,
// so its box is refitted and redrawn afterwards; for the other kinds the appearance is left alone.
Result<void> edit_comment(cos::Document& document, std::size_t page, std::size_t index, std::string_view text,
                          const EditContext& context) {
    auto t = find(document, page, index, false);
    if (!t) return std::unexpected(t.error());
    const bool free_text = t->subtype == "FreeText";
    auto stored = rewrite_object(document, t->at.annotation, [&](cos::Dictionary& d) {
        // /Contents must be set before write_rich_text, which builds the rich text from it. For
        // other kinds /RC is removed, because it would go on holding the old text.
        dict_set_string(d, "Contents", cos::encode_text_string(text));
        if (free_text)
            write_rich_text(d);
        else
            d.remove("RC");
        set_modified(d, context);
    });
    if (!stored || !free_text) return stored;
    return fit_free_text(document, t->at.annotation, context);
}

// Shifts the coordinates stored in the dictionary and leaves the appearance stream untouched:
// viewers fit that stream's box to /Rect, so the drawing follows without being rebuilt.
Result<void> move_comment(cos::Document& document, std::size_t page, std::size_t index, const EditContext& context,
                          double dx, double dy) {
    if (!sane(dx) || !sane(dy)) return std::unexpected(Error::invalid_value("invalid offset"));
    auto t = find(document, page, index, true);
    if (!t) return std::unexpected(t.error());
    // Taken from the snapshot before the rewrite; the popup is an object of its own, with its own
    // rectangle to move.
    const std::optional<cos::ObjectId> popup = t->dict.get_reference("Popup");
    auto stored = rewrite_object(document, t->at.annotation, [&](cos::Dictionary& d) {
        struct Key {
            const char* name;
            // False for /Rect and /L, which hold exactly four numbers, and true for the keys whose
            // arrays vary in length.
            bool all;
        };
        for (const Key key : {Key{"Rect", false}, Key{"QuadPoints", true}, Key{"L", false}, Key{"CL", true},
                              Key{"Vertices", true}}) {
            const cos::Object* value = d.get(key.name);
            if (value && value->is_array()) d.set(key.name, *offset_numbers(*value, dx, dy, key.all));
        }
        // /InkList is an array of arrays, so it can't go through the flat list of keys above.
        if (const cos::Object* ink = d.get("InkList"); ink && ink->is_array())
            d.set("InkList", offset_pairs_of_arrays(*ink, dx, dy));
        set_modified(d, context);
    });
    if (!stored) return stored;
    // A /Popup reference that doesn't lead to a dictionary is ignored, and the move still
    // succeeds.
    if (popup && document.get(popup->number)->dict()) return move_popup_rect(document, *popup, dx, dy);
    return {};
}

// Limited to the kinds whose shape is their box; others keep their geometry in points of their
// own. For a free-text comment with a callout, `rect` is the text box without the line.
Result<void> resize_comment(cos::Document& document, std::size_t page, std::size_t index, const Rect4& rect,
                            const EditContext& context) {
    auto t = find(document, page, index, true);
    if (!t) return std::unexpected(t.error());
    if (t->subtype != "Square" && t->subtype != "Circle" && t->subtype != "FreeText")
        return std::unexpected(Error::unsupported(fmt::format("{} comments can't be resized", t->subtype)));
    return set_box_rect(document, t->at.annotation, rect, context);
}

// Stores a new box and redraws the comment. It checks neither the lock nor the kind, which is left
// to callers; that is how edit_comment can refit the box of a locked comment. `rect` may name its
// corners in either order.
Result<void> set_box_rect(cos::Document& document, cos::ObjectId annotation, const Rect4& rect,
                          const EditContext& context) {
    const double left = std::min(rect[0], rect[2]), bottom = std::min(rect[1], rect[3]);
    const double right = std::max(rect[0], rect[2]), top = std::max(rect[1], rect[3]);
    // std::min and std::max can drop a NaN, depending on argument order, so the raw values are
    // tested as well as the sorted ones. The `!(x >= 1)` form refuses NaN too.
    if (!sane(left) || !sane(bottom) || !sane(right) || !sane(top) || !(right - left >= 1) || !(top - bottom >= 1) ||
        std::any_of(rect.begin(), rect.end(), [](double v) { return !sane(v); }))
        return std::unexpected(Error::invalid_value("invalid rectangle (too small)"));
    const cos::Dictionary dict = dictionary_of(document, annotation.number);
    std::vector<double> cl;
    if (const cos::Object* value = dict.get("CL"); value && value->is_array()) cl = numbers_in(*value->as_array());
    auto stored = rewrite_object(document, annotation, [&](cos::Dictionary& d) {
        // Six numbers are the start, knee and end of a callout line. The start and knee stay where
        // they are on the page, and just the end is attached anew to the box.
        if (cl.size() == 6) {
            const double kx = cl[2], ky = cl[3], sx = cl[0], sy = cl[1];
            const double mid_x = (left + right) / 2, mid_y = (bottom + top) / 2;
            // The end goes to the middle of the side facing the knee, testing left, right and top
            // before falling back to the bottom. For a box from 100 50 to 200 90, a knee at x = 80
            // gives the end 100 70.
            const Point end = kx < left ? Point{left, mid_y} : kx > right ? Point{right, mid_y}
                              : ky > top ? Point{mid_x, top} : Point{mid_x, bottom};
            // Half the line width and the room for an arrowhead. The defaults equal the formulas
            // below at width 1: 0.5, and 3 + 6 = 9. A width of 2 gives 1 and 12, so m is 14.
            double half = 0.5, head = 9;
            if (dict.get("BS") && dict.get("BS")->dict())
                if (auto w = bs_width(dict)) {
                    half = std::max(*w, 0.0) * 0.5;
                    head = std::max(*w, 0.0) * 3 + 6;
                }
            const double m = half + head + 1;
            // The outer rectangle must cover the box plus the start and knee widened by m, or the
            // arrowhead would be cut off. The end needs no room of its own, since it lies on the
            // edge of the box.
            const double outer[] = {std::min(left, std::min(kx, sx) - m), std::min(bottom, std::min(ky, sy) - m),
                                    std::max(right, std::max(kx, sx) + m), std::max(top, std::max(ky, sy) + m)};
            d.set("Rect", real_array(outer));
            const double line[] = {sx, sy, kx, ky, end.x, end.y};
            d.set("CL", real_array(line));
            // The outer rectangle never lies inside the box, so these gaps are zero or more. They
            // must match /Rect exactly, because draw_free_text and fit_free_text recover the text
            // box from the pair.
            const double rd[] = {left - outer[0], bottom - outer[1], outer[2] - right, outer[3] - top};
            d.set("RD", real_array(rd));
        } else {
            const double box[] = {left, bottom, right, top};
            d.set("Rect", real_array(box));
            // Here /Rect is the box itself, and an old /RD would shrink it when read back.
            d.remove("RD");
        }
        set_modified(d, context);
    });
    if (!stored) return stored;
    return regenerate_appearance(document, annotation);
}

// Changes those of colour, opacity and border width that are given; an empty optional leaves its
// entry alone.
Result<void> set_properties(cos::Document& document, std::size_t page, std::size_t index, std::optional<Rgb> colour,
                            std::optional<double> opacity, std::optional<double> width, const EditContext& context) {
    auto t = find(document, page, index, true);
    if (!t) return std::unexpected(t.error());
    // A trial run whose result is dropped. It refuses kinds that can't be redrawn before anything
    // is written, so the stored style and the drawing don't part ways.
    if (!build_appearance(t->dict)) return std::unexpected(Error::cant_restyle(t->subtype));
    // Just unusable numbers are refused. Finite opacities and widths outside their range are
    // accepted and clamped below.
    if ((colour && !std::all_of(colour->begin(), colour->end(), [](double v) { return sane(v); })) ||
        (opacity && !std::isfinite(*opacity)) || (width && !std::isfinite(*width)))
        return std::unexpected(Error::invalid_value("invalid style"));
    auto stored = rewrite_object(document, t->at.annotation, [&](cos::Dictionary& d) {
        if (colour) {
            const Rgb& c = *colour;
            // The colour of a free-text comment is that of its text, border and callout line,
            // which come from /DA. Its /C is the box background and is not changed here.
            if (t->subtype == "FreeText") {
                auto unit = [](double v) { return fmt_number(v > 0 ? std::min(v, 1.0) : 0.0); };
                // The size is read from the old /DA before the new string replaces it. The font
                // name becomes /Helv, the name draw_free_text puts in its resources.
                dict_set_string(d, "DA", fmt::format("{} {} {} rg /Helv {} Tf", unit(c[0]), unit(c[1]), unit(c[2]),
                                                     fmt_number(parse_default_appearance(d).size)));
                // The rich text carries its own copy of colour and size, so it is rebuilt, and
                // only after /DA holds the new values.
                write_rich_text(d);
            } else {
                d.set("C", colour_array(c[0], c[1], c[2]));
            }
        }
        if (opacity) {
            const double a = std::clamp(*opacity, 0.0, 1.0);
            // A missing /CA means fully opaque, so 1 is stored by removing the key.
            if (a < 1)
                d.set("CA", cos::Object(a));
            else
                d.remove("CA");
        }
        if (width) {
            cos::Dictionary bs;
            // Starting from a copy of the old /BS keeps its other entries, such as a dash pattern,
            // when just the width changes.
            if (const cos::Object* old = d.get("BS"); old && old->dict()) bs = *old->dict();
            bs.set("W", cos::Object(*width > 0 ? *width : 0.0));
            d.set("BS", cos::Object(std::move(bs)));
            // /Border can also state a width; without it, /BS is the one source.
            d.remove("Border");
        }
        set_modified(d, context);
    });
    if (!stored) return stored;
    return regenerate_appearance(document, t->at.annotation);
}

// Sets author, subject and icon, each only when given. The icon is checked against the kind before
// the rewrite, so a refused call changes nothing.
Result<void> set_subject_and_icon(cos::Document& document, std::size_t page, std::size_t index,
                                  std::optional<std::string> author, std::optional<std::string> subject,
                                  std::optional<NoteIcon> icon, const EditContext& context) {
    auto t = find(document, page, index, true);
    if (!t) return std::unexpected(t.error());
    if (icon && t->subtype != "Text") return std::unexpected(Error::invalid_value("only sticky notes have an icon"));
    auto stored = rewrite_object(document, t->at.annotation, [&](cos::Dictionary& d) {
        if (author) dict_set_string(d, "T", cos::encode_text_string(*author));
        if (subject) dict_set_string(d, "Subj", cos::encode_text_string(*subject));
        if (icon) d.set("Name", cos::Object::name(icon->pdf_name()));
        set_modified(d, context);
    });
    // Author and subject aren't part of the drawing, so just a new icon calls for a redraw.
    if (!stored || !icon) return stored;
    return regenerate_appearance(document, t->at.annotation);
}

// Removes a comment along with its replies, their replies, and the popups of them all. For a
// comment A with popup P and a reply B with popup Q, the entries of A, B, P and Q go.
Result<void> delete_comment(cos::Document& document, std::size_t page, std::size_t index) {
    auto entries = page_entries(document, page, index);
    if (!entries) return std::unexpected(entries.error());
    const cos::ObjectId page_id = entries->page;
    std::vector<cos::Object>& items = entries->items;

    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> removed;
    std::vector<cos::ObjectId> queue;
    // An entry stored directly in the page's array has no object id that others could refer to, so
    // the queue stays empty and just that entry is dropped.
    if (const cos::ObjectId* ref = items[index].as_reference()) {
        if ((annotation_flags(document, ref->number) & kLockedFlag) != 0)
            return std::unexpected(Error::locked());
        removed.insert(*ref);
        queue.push_back(*ref);
    }
    // Entries that answer (/IRT) or belong to (/Parent) another object, built once.
    std::unordered_map<cos::ObjectId, std::vector<cos::ObjectId>, cos::ObjectIdHash> children;
    for (const cos::Object& item : items) {
        const cos::ObjectId* ref = item.as_reference();
        if (!ref) continue;
        const cos::ObjectRef object = document.get(ref->number);
        const cos::Dictionary* dict = object->dict();
        if (!dict) continue;
        for (const char* key : {"IRT", "Parent"})
            if (auto parent = dict->get_reference(key)) children[*parent].push_back(*ref);
    }
    // A child or popup is queued only when it is new to `removed`. That ends the loop even if two
    // comments answer each other, and handles a popup reached through both /Popup and /Parent
    // once.
    while (!queue.empty()) {
        const cos::ObjectId id = queue.back();
        queue.pop_back();
        if (auto it = children.find(id); it != children.end())
            for (const cos::ObjectId& child : it->second)
                if (removed.insert(child).second) queue.push_back(child);
        const cos::ObjectRef object = document.get(id.number);
        if (const cos::Dictionary* dict = object->dict())
            if (auto popup = dict->get_reference("Popup"); popup && removed.insert(*popup).second) queue.push_back(*popup);
    }
    std::vector<cos::Object> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Skipping by position covers an entry without a reference. The test below drops the
        // collected objects, including a second entry for the same object.
        if (i == index) continue;
        if (const cos::ObjectId* ref = items[i].as_reference(); ref && removed.contains(*ref)) continue;
        kept.push_back(std::move(items[i]));
    }
    return set_page_annots(document, page_id, std::move(kept));
}

// Marks text for replacement with two comments: a strike-out over the old text and a caret holding
// the new text, joined at the end. Returns the index of the strike-out.
Result<std::size_t> replace_text_markup(cos::Document& document, std::size_t page, std::span<const Quad> quads,
                                        std::string_view replacement, std::string_view author,
                                        const MarkupLook& strike_out, const MarkupLook& caret,
                                        const EditContext& context) {
    if (quads.empty()) return std::unexpected(Error::invalid_value("select the text to replace first"));
    NewComment strike{strike_out.fill, strike_out.color, strike_out.opacity, strike_out.width, "", std::string(author),
                      TextMarkup{MarkupStyle::StrikeOut, std::vector<Quad>(quads.begin(), quads.end())}, page};
    auto strike_at = add_comment(document, strike, context);
    if (!strike_at) return std::unexpected(strike_at.error());
    // add_comment gives a position on the page, while rewrite_object and join_replacement need the
    // object id, hence the second lookup.
    auto strike_found = locate_comment(document, page, *strike_at);
    if (!strike_found) return std::unexpected(strike_found.error());
    auto marked = rewrite_object(document, strike_found->annotation,
                                 [](cos::Dictionary& d) { d.set("IT", cos::Object::name("StrikeOutTextEdit")); });
    if (!marked) return std::unexpected(marked.error());

    const Quad& last = quads.back();
    // The caret goes at the lower right of the last quad. Taking extremes over the four corners
    // makes the order in which they are stored irrelevant.
    const double xr = std::max({last[0], last[2], last[4], last[6]});
    const double yb = std::min({last[1], last[3], last[5], last[7]});
    const double yt = std::max({last[1], last[3], last[5], last[7]});
    // The caret is 0.6 of the line height, kept within 4 to 24. A last quad ending at x = 300 with
    // y from 100 to 112 gives h = 7.2 and a box from 296.4 95.68 to 303.6 102.88.
    const double h = std::clamp(0.6 * (yt - yb), 4.0, 24.0);
    NewComment insert{caret.fill, caret.color, caret.opacity, caret.width, std::string(replacement), std::string(author),
                      InsertedText{{{xr - 0.5 * h, yb - 0.6 * h}, {xr + 0.5 * h, yb + 0.4 * h}}}, page};
    auto caret_at = add_comment(document, insert, context);
    if (!caret_at) return std::unexpected(caret_at.error());
    auto caret_found = locate_comment(document, page, *caret_at);
    if (!caret_found) return std::unexpected(caret_found.error());
    if (auto joined = join_replacement(document, caret_found->annotation, strike_found->annotation); !joined)
        return std::unexpected(joined.error());
    return *strike_at;
}

}  // namespace qw::annot
