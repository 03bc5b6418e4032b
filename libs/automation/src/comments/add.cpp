// comment_add: one new comment of nineteen kinds, or a text replacement, as one undoable edit.
#include <algorithm>
#include <array>
#include <utility>

#include "quirewell/annot/appearance.hpp"
#include "comments/comments.hpp"
#include "page_text.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::comments {

namespace {

// Callers give points as the page is displayed, while annotations are stored in PDF coordinates;
// the view box supplies the mapping.
annot::Point to_point(const ViewBox& view, const Point2& p) {
    const Point2 mapped = point_to_pdf(view, p[0], p[1]);
    return {mapped[0], mapped[1]};
}

// The callout code in read_geometry takes a.x as the left edge and b.x as the right one, so it
// depends on the corner order produced here.
annot::RectCorners to_corners(const ViewBox& view, const Rect4& displayed) {
    const Rect4 r = rect_to_pdf(view, displayed);
    return {{r[0], r[1]}, {r[2], r[3]}};
}

// Exactly two numbers, integers or fractions. A third element makes the point invalid; it is not
// ignored.
std::optional<Point2> exact_point(const json& value) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) return std::nullopt;
    return Point2{value[0].get<double>(), value[1].get<double>()};
}

// The word and what it makes; `sub` is the markup style, the arrow or cloud flag.
struct TypeWord {
    std::string_view word;
    // The number read_geometry switches on, and the code comment_add passes to
    // engine::default_comment_style.
    std::uint8_t kind;
    std::uint8_t sub;
};

// "replace" and "strikeout" have the same numbers, so both read their quads the same way and
// comment_add later tells them apart by the word. Kind 10 has no case of its own in read_geometry
// and reaches its default branch, as would any new kind added here without a case there.
constexpr std::array<TypeWord, 19> kTypes{{
    {"note", 0, 0},      {"highlight", 1, 0}, {"underline", 1, 1}, {"strikeout", 1, 2}, {"squiggly", 1, 3},
    {"replace", 1, 2},   {"rectangle", 2, 0}, {"oval", 3, 0},      {"line", 4, 0},      {"arrow", 4, 1},
    {"ink", 5, 0},       {"textbox", 6, 0},   {"stamp", 10, 0},    {"polygon", 14, 0},  {"cloud", 14, 1},
    {"polyline", 15, 0}, {"callout", 16, 0},  {"caret", 17, 0},    {"attachment", 18, 0},
}};

// Applied to both the caller's name and the stamp labels, so case, spaces, hyphens and underscores
// don't count: "Not-Approved" and "not approved" both become "notapproved". Only ASCII letters are
// lowered; other bytes pass unchanged.
std::string normalise_stamp(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '_') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// The quadrilaterals of the five text-markup types: found text or given quads.
Result<std::vector<annot::Quad>> markup_quads(Server& server, const json& args, std::string_view type,
                                              engine::DocId id, std::size_t page, const ViewBox& view) {
    // "find" wins when both are given, and "quads" is then not looked at.
    const json* find = find_arg(args, "find");
    if (find && !find->is_string()) return std::unexpected(ToolError::invalid("find must be a string"));
    if (!find) {
        const json* quads = find_arg(args, "quads");
        if (!quads) return std::unexpected(ToolError::invalid(fmt::format("{} needs `find` (text to mark) or `quads`", type)));
        return read_quads(*quads, view);
    }
    const std::string& query = find->get_ref<const std::string&>();
    const std::array<std::size_t, 1> pages{page};
    auto texts = extract_page_texts(server, id, pages);
    if (!texts) return std::unexpected(std::move(texts.error()));
    const render::PageText& text = *texts->front();
    std::vector<render::CharRange> matches = text.find(query, false, false);
    // Has to come before the resize below, which on an empty list would add a made-up range
    // instead of cutting to the first match.
    if (matches.empty())
        return std::unexpected(
            ToolError::failed(fmt::format("{} was not found on page {}", cos::quoted(query), page + 1)));
    auto all = opt_bool(args, "all");
    if (!all) return std::unexpected(std::move(all.error()));
    // Without "all" only the first match is marked, so a word found three times gives one match,
    // though that match can still cover several lines.
    if (!all->value_or(false)) matches.resize(1);
    return match_quads(text, matches, view);
}

// Turns the arguments into the shape for one kind, converting displayed coordinates to PDF ones on
// the way. It only reads, so any error returned here leaves the document as it was.
Result<annot::CommentKind> read_geometry(Server& server, const json& args, const TypeWord& type, engine::DocId id,
                                         std::size_t page, const ViewBox& view) {
    const std::string_view word = type.word;
    switch (type.kind) {
        case 0: {
            auto at = required_point(args, "at", "a note");
            if (!at) return std::unexpected(std::move(at.error()));
            auto icon = opt_str(args, "icon");
            if (!icon) return std::unexpected(std::move(icon.error()));
            annot::NoteIcon chosen = annot::NoteIcon::Comment;
            if (*icon) {
                auto named = annot::NoteIcon::from_name(**icon);
                if (!named) return std::unexpected(ToolError::invalid(fmt::format("unknown icon {}", cos::quoted(**icon))));
                chosen = *named;
            }
            return annot::StickyNote{chosen, to_point(view, *at)};
        }
        case 1: {
            auto quads = markup_quads(server, args, word, id, page, view);
            if (!quads) return std::unexpected(std::move(quads.error()));
            // `sub` is the markup style's own number, taken straight from kTypes, so the table and
            // the MarkupStyle enum must agree.
            return annot::TextMarkup{static_cast<annot::MarkupStyle>(type.sub), std::move(*quads)};
        }
        case 2:
        case 3: {
            // Both shapes read the same argument; the kind picks the noun in the error text and
            // the type returned.
            auto rect = required_rect(args, type.kind == 2 ? "a rectangle" : "an oval");
            if (!rect) return std::unexpected(std::move(rect.error()));
            if (type.kind == 2) return annot::Rectangle{to_corners(view, *rect)};
            return annot::Oval{to_corners(view, *rect)};
        }
        case 4: {
            auto from = required_point(args, "from", "a line");
            if (!from) return std::unexpected(std::move(from.error()));
            auto to = required_point(args, "to", "a line");
            if (!to) return std::unexpected(std::move(to.error()));
            return annot::Line{type.sub == 1, to_point(view, *from), to_point(view, *to)};
        }
        case 5: {
            const json* strokes = find_arg(args, "strokes");
            if (!strokes) return std::unexpected(ToolError::invalid("ink needs `strokes`"));
            auto read = read_strokes(*strokes, view);
            if (!read) return std::unexpected(std::move(read.error()));
            return annot::Pencil{std::move(*read)};
        }
        case 6: {
            auto size = opt_number(args, "font_size");
            if (!size) return std::unexpected(std::move(size.error()));
            auto rect = required_rect(args, "a text box");
            if (!rect) return std::unexpected(std::move(rect.error()));
            return annot::TextBox{size->value_or(12), to_corners(view, *rect)};
        }
        case 14:
        case 15: {
            auto points = read_points(args, word, view);
            if (!points) return std::unexpected(std::move(points.error()));
            if (type.kind == 15) return annot::PolyLine{std::move(*points)};
            return annot::Polygon{type.sub == 1, std::move(*points)};
        }
        case 16: {
            auto rect = required_rect(args, "a callout (its text box)");
            if (!rect) return std::unexpected(std::move(rect.error()));
            // Converted first because the default knee below is worked out in PDF coordinates,
            // from this box and the converted tip.
            const annot::RectCorners box = to_corners(view, *rect);
            auto to = required_point(args, "to", "a callout (the point it points at)");
            if (!to) return std::unexpected(std::move(to.error()));
            const annot::Point tip = to_point(view, *to);
            auto knee = opt_point(args, "knee");
            if (!knee) return std::unexpected(std::move(knee.error()));
            auto size = opt_number(args, "font_size");
            if (!size) return std::unexpected(std::move(size.error()));
            annot::Point bend;
            if (*knee) {
                bend = to_point(view, **knee);
            } else {
                const double x0 = box.a.x, x1 = box.b.x;
                // Takes the box side facing the tip, or the middle when the tip lies between the
                // sides, then puts the knee halfway to it at the box's mid-height. For a box from
                // x 100 to 200, a tip at 50 gives edge 100 and knee 75, a tip at 260 gives edge
                // 200 and knee 230, and a tip at 150 gives 150 for both.
                const double edge = x0 > tip.x ? x0 : (tip.x > x1 ? x1 : (x0 + x1) / 2);
                bend = {(tip.x + edge) / 2, (box.a.y + box.b.y) / 2};
            }
            return annot::Callout{size->value_or(10), bend, tip, box};
        }
        case 17: {
            auto at = required_point(args, "at", "a caret (the insertion point on the baseline)");
            if (!at) return std::unexpected(std::move(at.error()));
            const auto [x, y] = *at;
            // An 8 by 8 box, centred across the point and starting at its y: (100, 200) gives (96,
            // 200, 104, 208). It is laid out in displayed coordinates and converted afterwards, so
            // it keeps its place relative to the point on a rotated page.
            return annot::InsertedText{to_corners(view, {x - 4, y, x + 4, y + 8})};
        }
        case 18: {
            auto at = required_point(args, "at", "an attachment (its icon's top-left)");
            if (!at) return std::unexpected(std::move(at.error()));
            auto file = read_file_arg(server.root, args, "path");
            if (!file) return std::unexpected(std::move(file.error()));
            const auto& [path, bytes] = *file;
            // Only the last component of the path is stored, so the attachment does not carry the
            // folder it came from.
            std::string file_name = path_text(path.filename());
            auto icon = opt_str(args, "icon");
            if (!icon) return std::unexpected(std::move(icon.error()));
            annot::AttachmentIcon chosen = annot::AttachmentIcon::PushPin;
            if (*icon) {
                auto named = annot::AttachmentIcon::from_name(**icon);
                if (!named)
                    return std::unexpected(ToolError::invalid(
                        fmt::format("unknown icon {} (PushPin, Paperclip, Graph, Tag)", cos::quoted(**icon))));
                chosen = *named;
            }
            std::vector<std::uint8_t> data;
            // The bytes are copied because the comment owns its data. A null pointer leaves the
            // data empty.
            if (bytes) data.assign(bytes->begin(), bytes->end());
            return annot::FileAttachment{chosen, to_point(view, *at), std::move(file_name), std::move(data)};
        }
        // The name is looked up before the point is read because the stamp decides its own size.
        // Without "stamp" the choice is "approved".
        default: {  // stamp
            auto name = opt_str(args, "stamp");
            if (!name) return std::unexpected(std::move(name.error()));
            // The error below quotes this normalised form, not the caller's spelling.
            const std::string normalised = normalise_stamp(name->value_or("approved"));
            auto dynamic = opt_bool(args, "dynamic");
            if (!dynamic) return std::unexpected(std::move(dynamic.error()));
            auto stamp = find_stamp(normalised, dynamic->value_or(false));
            if (!stamp)
                return std::unexpected(ToolError::invalid(
                    fmt::format("unknown stamp {} (see the tool description)", cos::quoted(normalised))));
            const auto [w, h] = annot::stamp_size(*stamp);
            auto at = required_point(args, "at", "a stamp (its centre)");
            if (!at) return std::unexpected(std::move(at.error()));
            const auto [x, y] = *at;
            // The caller gives the centre, so half the size goes to each side: a 200 by 50 stamp
            // at (300, 400) covers (200, 375, 400, 425). The last field, the by-line, stays empty
            // here; comment_add fills it for dynamic stamps once the author is known.
            return annot::Stamp{*stamp, to_corners(view, {x - w / 2, y - h / 2, x + w / 2, y + h / 2}), std::nullopt};
        }
    }
}

}  // namespace

// One bad point refuses the whole value, so no partial drawing is returned. Empty arrays pass: []
// gives no strokes and [[]] gives one stroke without points.
Result<std::vector<annot::Stroke>> read_strokes(const json& value, const ViewBox& view) {
    const auto bad = [] { return std::unexpected(ToolError::invalid("strokes must be an array of arrays of [x, y] points")); };
    if (!value.is_array()) return bad();
    std::vector<annot::Stroke> strokes;
    strokes.reserve(value.size());
    for (const json& stroke : value) {
        if (!stroke.is_array()) return bad();
        // The reference stays valid while the points are added, because the outer vector grows
        // only at the start of the next round.
        annot::Stroke& points = strokes.emplace_back();
        points.reserve(stroke.size());
        for (const json& point : stroke) {
            auto p = exact_point(point);
            if (!p) return bad();
            points.push_back(to_point(view, *p));
        }
    }
    return strokes;
}

// Looks up "points" itself, so a missing argument and a malformed one give the same message, which
// names the type asked for. An empty array is accepted and gives an empty list.
Result<std::vector<annot::Point>> read_points(const json& args, std::string_view type, const ViewBox& view) {
    const auto bad = [&] {
        return std::unexpected(ToolError::invalid(fmt::format("{} needs `points`: an array of [x, y] points", type)));
    };
    const json* value = find_arg(args, "points");
    if (!value || !value->is_array()) return bad();
    std::vector<annot::Point> points;
    points.reserve(value->size());
    for (const json& point : *value) {
        auto p = exact_point(point);
        if (!p) return bad();
        points.push_back(to_point(view, *p));
    }
    return points;
}

Result<std::vector<annot::Quad>> read_quads(const json& value, const ViewBox& view) {
    const auto bad = [] { return std::unexpected(ToolError::invalid("quads must be arrays of 8 numbers")); };
    if (!value.is_array()) return bad();
    std::vector<annot::Quad> quads;
    quads.reserve(value.size());
    for (const json& quad : value) {
        if (!quad.is_array() || quad.size() != 8) return bad();
        annot::Quad& out = quads.emplace_back();
        // Walks the eight numbers as four x, y pairs, at 0, 2, 4 and 6, because a point must be
        // converted as a whole: on a rotated page x and y can depend on each other. The order of
        // the corners is kept.
        for (std::size_t i = 0; i < 8; i += 2) {
            if (!quad[i].is_number() || !quad[i + 1].is_number()) return bad();
            const Point2 p = point_to_pdf(view, quad[i].get<double>(), quad[i + 1].get<double>());
            out[i] = p[0];
            out[i + 1] = p[1];
        }
    }
    return quads;
}

// Gives one quad for each line rectangle, not for each match, so a match that runs over a line end
// gives two. comment_add reports this count as "lines".
std::vector<annot::Quad> match_quads(const render::PageText& text, std::span<const render::CharRange> matches,
                                     const ViewBox& view) {
    std::vector<annot::Quad> quads;
    const std::array<float, 4> box{view.x0, view.y0, view.x1, view.y1};
    for (const render::CharRange& match : matches)
        for (const render::Rect& line : text.range_rects(match.start, match.end))
            quads.push_back(render::view_rect_to_quad(box, view.width, view.height, view.rotation, line));
    return quads;
}

// `name` must already be normalised: "Draft" would never match, since labels are compared in lower
// case. `dynamic` restricts the search to one family, so a label found only in the other gives no
// result.
std::optional<annot::StampKind> find_stamp(std::string_view name, bool dynamic) {
    // Holds each code from 0 to 21 once. The first match wins, so the order decides only between
    // stamps of one family whose labels normalise to the same text.
    constexpr std::array<std::uint8_t, 22> kOrder{17, 18, 19, 20, 21, 12, 13, 14, 15, 16, 0,
                                                  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11};
    for (std::uint8_t code : kOrder) {
        const annot::StampKind stamp(static_cast<annot::StampKind::Value>(code));
        if (stamp.is_dynamic() != dynamic) continue;
        if (normalise_stamp(annot::stamp_label(stamp)) == name) return stamp;
    }
    return std::nullopt;
}

// Finds the new comment by difference: with "a" and "b" before and "a", "b" and "c" after, it is
// "c". The index it returns counts from 1.
json added_comment(std::span<const render::AnnotationInfo> after, std::span<const std::optional<std::string>> before,
                   std::size_t page) {
    const bool unnamed_before = std::ranges::any_of(before, [](const auto& id) { return !id.has_value(); });
    for (const render::AnnotationInfo& c : after) {
        // A popup is an annotation of its own, so a new one could otherwise be reported in place
        // of the comment.
        if (c.page != page || c.subtype == "Popup") continue;
        // A comment without a name can be recognised as new only if every earlier one had a name.
        // Otherwise it is passed over, and the result may be the null pair below, which is
        // preferred to naming the wrong comment.
        if (!c.name ? unnamed_before : std::ranges::find(before, c.name) != before.end()) continue;
        return json{{"id", text_or_null(c.name)}, {"index", c.index + 1}};
    }
    return json{{"id", nullptr}, {"index", nullptr}};
}

// Reads and checks all its arguments before apply_edit, so a bad one changes nothing. After the
// edit it compares the document's annotations with a list taken before it, to report the new
// comment's id and index.
Result<json> comment_add(Server& server, const json& args) {
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    const ViewBox view = view_box(**doc, *page);

    auto word = arg_str(args, "type");
    if (!word) return std::unexpected(std::move(word.error()));
    const auto type = std::ranges::find(kTypes, *word, &TypeWord::word);
    if (type == kTypes.end())
        return std::unexpected(ToolError::invalid(fmt::format("unknown comment type {}", cos::quoted(*word))));

    auto kind = read_geometry(server, args, *type, id, *page, view);
    if (!kind) return std::unexpected(std::move(kind.error()));

    // The table's `sub` is 0 for every stamp, but the default colour depends on which stamp was
    // chosen, so its code is taken from the geometry just read.
    const std::uint8_t sub = type->kind == 10 ? static_cast<std::uint8_t>(kind->get<annot::Stamp>()->stamp.value)
                                              : type->sub;
    annot::CommentStyle style = engine::default_comment_style(type->kind, sub);
    auto colour = opt_colour(args, "color");
    if (!colour) return std::unexpected(std::move(colour.error()));
    if (*colour) style.colour = **colour;
    auto fill = opt_colour(args, "fill");
    if (!fill) return std::unexpected(std::move(fill.error()));
    // Assigned even when the argument is absent, unlike the colour, opacity and width, so a fill
    // appears only when the caller asks for one.
    style.fill = *fill;
    auto opacity = opt_number(args, "opacity");
    if (!opacity) return std::unexpected(std::move(opacity.error()));
    // Out-of-range values are pulled in, not refused: 1.5 becomes 1, and a negative width below
    // becomes 0.
    if (*opacity) style.opacity = std::clamp(**opacity, 0.0, 1.0);
    auto width = opt_number(args, "width");
    if (!width) return std::unexpected(std::move(width.error()));
    if (*width) style.width = std::max(**width, 0.0);

    auto contents = opt_str(args, "contents");
    if (!contents) return std::unexpected(std::move(contents.error()));
    auto author = opt_str(args, "author");
    if (!author) return std::unexpected(std::move(author.error()));
    const std::string who(author->value_or(kDefaultAuthor));

    if (type->word == "replace") {
        const std::string text(contents->value_or(""));
        // Text of white space alone counts as missing. Trimming serves only this test; the
        // replacement keeps its text as given.
        if (cos::trim_white_space(text).empty())
            return std::unexpected(ToolError::invalid("replace needs `contents`: the replacement text"));
        engine::TextReplacement replacement;
        // The get cannot fail, because "replace" has kind 1 and read_geometry returns a TextMarkup
        // for that. The quads can be moved out since this branch always returns.
        replacement.quads = std::move(std::get<annot::TextMarkup>(kind->data).quads);
        replacement.text = text;
        replacement.author = who;
        // The caller's style goes to the strike-out only; the caret has a fixed one.
        replacement.strike_out = {style.fill, style.colour, style.opacity, style.width};
        replacement.caret = {std::nullopt, {0, 0.47, 0.84}, 1, 1};
        auto summary = server.apply_edit(args, engine::ReplaceText{*page, std::move(replacement)});
        if (!summary) return summary;
        (*summary)["comment"] = json{{"page", *page + 1}, {"type", "replace"}};
        return summary;
    }

    // Only dynamic stamps carry a by-line, and it needs the author settled above.
    if (auto* stamp = std::get_if<annot::Stamp>(&kind->data); stamp && stamp->stamp.is_dynamic())
        stamp->by_line = server.session.stamp_caption(who);
    // Counted now because `kind` is moved into the comment before the edit.
    const std::size_t lines = type->kind == 1 ? std::get<annot::TextMarkup>(kind->data).quads.size() : 0;

    // Must run before apply_edit: taken later, the list would already hold the new comment and
    // nothing would look new. The names are copied, so they don't depend on the document staying
    // unchanged.
    auto listed = document_comments(server, args);
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::vector<std::optional<std::string>> before;
    before.reserve(listed->size());
    for (const render::AnnotationInfo& c : *listed) before.push_back(c.name);

    annot::NewComment comment;
    comment.fill = style.fill;
    comment.color = style.colour;
    comment.opacity = style.opacity;
    comment.width = style.width;
    comment.contents = std::string(contents->value_or(""));
    comment.author = who;
    comment.kind = std::move(*kind);
    comment.page = *page;
    auto summary = server.apply_edit(args, engine::AddComment{std::move(comment)});
    if (!summary) return summary;

    // Looks the document up again by id instead of using the pointer from before the edit. If it
    // is not found, the call still succeeds with a null id and index, since the edit has been
    // made.
    const engine::OpenDocument* after = server.session.find(id);
    json added = after ? added_comment(after->report().annotations, before, *page) : json{{"id", nullptr}, {"index", nullptr}};
    added["page"] = *page + 1;
    if (type->kind == 1) added["lines"] = lines;
    (*summary)["comment"] = std::move(added);
    return summary;
}

}  // namespace qw::automation::comments
