// Adding comments of every kind, and the notes that reply to, rate or mark a comment.
#include <algorithm>
#include <cmath>

#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/annot/edit.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::annot {
namespace {

// Creates annotations: new comments through add_comment, and replies, review states and check
// marks as notes that point back at an existing comment. add_comment checks the request and works
// out its rectangle, fills a base dictionary, adds the entries of the kind, has the appearance
// drawn and only then lists the object on its page. The order matters, because the callout entries
// read /Rect back from the dictionary and the drawing code reads the finished object from the
// document. The note functions locate the parent first, build on the same base dictionary and
// append to the same list. Success yields the new annotation's position in that list.
bool sane(double v) { return std::isfinite(v) && std::fabs(v) < kMaxCoordinate; }
bool sane(const Point& p) { return sane(p.x) && sane(p.y); }

Error invalid(std::string_view item) { return Error::invalid_value(fmt::format("invalid {}", item)); }

void set_text(cos::Dictionary& dict, cos::BytesView key, std::string_view text) {
    dict_set_string(dict, key, cos::encode_text_string(text));
}

// Moves the four sides outwards by the same amount. Callers use it to make room for strokes and
// arrowheads, which reach past the points that define a shape.
Box grown(const Box& b, double by) { return {b[0] - by, b[1] - by, b[2] + by, b[3] + by}; }

// The normalised rectangle of two sane corners at least 1 by 1.
std::optional<Box> box_of(const RectCorners& r) {
    // Refusing unusable coordinates first keeps NaN out of std::min and std::max, whose result
    // would then depend on argument order.
    if (!sane(r.a) || !sane(r.b)) return std::nullopt;
    // The corners may come in either order: (10, 50) and (0, 20) give {0, 20, 10, 50}.
    const Box box{std::min(r.a.x, r.b.x), std::min(r.a.y, r.b.y), std::max(r.a.x, r.b.x), std::max(r.a.y, r.b.y)};
    if (!(box[2] - box[0] >= 1) || !(box[3] - box[1] >= 1)) return std::nullopt;
    return box;
}

// The bounds of all corners, or nothing when the list is empty or a single coordinate isn't sane;
// one bad number refuses the whole list rather than being skipped.
std::optional<Box> quads_bounds(std::span<const Quad> quads) {
    if (quads.empty()) return std::nullopt;
    std::optional<Box> box;
    for (const Quad& q : quads)
        for (std::size_t i = 0; i < 8; i += 2) {
            if (!sane(q[i]) || !sane(q[i + 1])) return std::nullopt;
            const Point p{q[i], q[i + 1]};
            // The box so far is passed back in, so it grows point by point; it is empty only for
            // the very first point.
            box = points_bounds(std::span(&p, 1), box);
        }
    return box;
}

// The rectangle of a request, or the "invalid ..." refusal of its kind.
Result<Box> comment_rect(const NewComment& c) {
    // A negative width counts as zero here, so it can't shrink the rectangle below the shape.
    const double w = std::max(c.width, 0.0);
    const double h = w / 2;
    return std::visit(
        [&](const auto& k) -> Result<Box> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, StickyNote> || std::is_same_v<K, FileAttachment>) {
                if (!sane(k.at)) return std::unexpected(invalid("position"));
                // The given point is the top left corner of a 20 by 20 icon: (100, 700) gives
                // {100, 680, 120, 700}. The size matches the 20 by 20 box that build_appearance
                // uses for these two subtypes.
                return Box{k.at.x, k.at.y - 20, k.at.x + 20, k.at.y};
            } else if constexpr (std::is_same_v<K, TextMarkup> || std::is_same_v<K, RedactionMark>) {
                auto box = quads_bounds(k.quads);
                if (!box) return std::unexpected(invalid("text area (no quadrilaterals)"));
                return *box;
            } else if constexpr (std::is_same_v<K, InsertedText>) {
                auto box = box_of(k.rect);
                if (!box) return std::unexpected(invalid("caret"));
                return *box;
            } else if constexpr (std::is_same_v<K, Line>) {
                // Written as a negated >= so that a NaN length would be refused too. Length is
                // measured along the line, so a horizontal or vertical line passes although its
                // bounds have no height or width.
                if (!sane(k.start) || !sane(k.end) || !(std::hypot(k.end.x - k.start.x, k.end.y - k.start.y) >= 1))
                    return std::unexpected(invalid("line (too short)"));
                const Point points[] = {k.start, k.end};
                // Half the stroke plus one point of margin, and for an arrow also the wing length
                // 3w + 6 that line_ending uses. With width 2 an arrow gets 1 + 1 + 12 = 14 on
                // every side.
                return grown(*points_bounds(points, std::nullopt), h + 1 + (k.arrow ? 3 * w + 6 : 0));
            } else if constexpr (std::is_same_v<K, Pencil> || std::is_same_v<K, DrawnSignature>) {
                // Coordinates are checked before the bounds are taken. Empty strokes pass this
                // loop; a drawing without a single point is caught by the missing box below.
                for (const Stroke& s : k.strokes)
                    for (const Point& p : s)
                        if (!sane(p)) return std::unexpected(invalid("drawing (no points)"));
                auto box = strokes_bounds(k.strokes, std::nullopt);
                if (!box) return std::unexpected(invalid("drawing (no points)"));
                return grown(*box, h + 1);
            } else if constexpr (std::is_same_v<K, Polygon>) {
                auto box = points_bounds(k.points, std::nullopt);
                // The size test must stay first: the box is dereferenced further along the
                // condition, and short-circuiting keeps that from happening for an empty list.
                // Both extents must reach 1, so points on one horizontal or vertical line are
                // refused.
                if (k.points.size() < 3 || !std::all_of(k.points.begin(), k.points.end(), [](const Point& p) { return sane(p); }) ||
                    !((*box)[2] - (*box)[0] >= 1) || !((*box)[3] - (*box)[1] >= 1))
                    return std::unexpected(invalid("polygon (it needs three points)"));
                // 1.5w + 6 is the scallop radius draw_poly uses at intensity 1, the value
                // kind_entries writes; half as much again leaves room for the bulges. With width 2
                // the margin is 1 + 1 + 13.5 = 15.5.
                return grown(*box, h + 1 + (k.cloudy ? (1.5 * w + 6) * 1.5 : 0));
            } else if constexpr (std::is_same_v<K, PolyLine>) {
                auto box = points_bounds(k.points, std::nullopt);
                // Unlike a polygon, only the larger extent has to reach 1, so a perfectly
                // horizontal or vertical run is accepted.
                if (k.points.size() < 2 || !std::all_of(k.points.begin(), k.points.end(), [](const Point& p) { return sane(p); }) ||
                    !(std::max((*box)[2] - (*box)[0], (*box)[3] - (*box)[1]) >= 1))
                    return std::unexpected(invalid("connected lines (they need two points)"));
                return grown(*box, h + 1);
            } else if constexpr (std::is_same_v<K, Callout>) {
                auto box = box_of(k.box);
                if (!box || !sane(k.knee) || !sane(k.tip)) return std::unexpected(invalid("callout"));
                const Point points[] = {k.knee, k.tip};
                // Knee and tip get the margin of a line with an arrowhead. The result below is the
                // union of this area and the text box, and kind_entries later derives /RD from the
                // difference.
                const Box line = grown(*points_bounds(points, std::nullopt), h + (3 * w + 6) + 1);
                return Box{std::min((*box)[0], line[0]), std::min((*box)[1], line[1]), std::max((*box)[2], line[2]),
                           std::max((*box)[3], line[3])};
            } else {
                auto box = box_of(k.rect);
                if (!box) return std::unexpected(invalid("rectangle (too small)"));
                return *box;
            }
        },
        c.kind.data);
}

// The table is indexed by the variant tag, so its order must follow the alternatives of
// CommentKind::Data; a kind added or moved there needs the same change here. Slot 1 is blank
// because text markup takes its subtype from its style and returns before the lookup.
std::string_view subtype_of(const CommentKind& kind) {
    static constexpr std::string_view kSubtypes[] = {
        "Text",   "",        "Square",   "Circle",  "Line",   "Ink",      "FreeText", "FreeText",      "Stamp",         "Ink",
        "Stamp",  "Stamp",   "Stamp",    "Redact",  "Polygon", "PolyLine", "FreeText", "Caret",        "FileAttachment"};
    if (const TextMarkup* m = kind.get<TextMarkup>()) return subtype_name(m->style);
    return kSubtypes[kind.tag()];
}

// Indexed like the table in subtype_of. The blank slots belong to kinds whose subject depends on
// their data and is returned earlier. A polygon that isn't cloudy falls through to its slot.
std::string_view subject_of(const CommentKind& kind) {
    static constexpr std::string_view kSubjects[] = {
        "Sticky Note", "",          "Rectangle", "Oval",   "Line",      "Pencil",         "Text Box",
        "Typewriter",  "",          "Signature", "",       "Signature", "Stamp",          "Redact",
        "Polygon",     "Polygonal Line", "Callout", "Inserted Text", "File Attachment"};
    if (const TextMarkup* m = kind.get<TextMarkup>()) return subject(m->style);
    if (const Line* l = kind.get<Line>()) return l->arrow ? "Arrow" : "Line";
    if (const FillSignMark* f = kind.get<FillSignMark>()) return subject(f->mark);
    if (const Stamp* s = kind.get<Stamp>()) return s->stamp.subject();
    if (const Polygon* p = kind.get<Polygon>(); p && p->cloudy) return "Cloud";
    return kSubjects[kind.tag()];
}

// Flattens the quadrilaterals into one array of eight numbers apiece, keeping their order;
// read_quads cuts it up the same way when the appearance is drawn.
cos::Object quads_array(std::span<const Quad> quads) {
    std::vector<double> numbers;
    for (const Quad& q : quads) numbers.insert(numbers.end(), q.begin(), q.end());
    return real_array(numbers);
}

cos::Object points_array(std::span<const Point> points) {
    std::vector<double> numbers;
    numbers.reserve(points.size() * 2);
    for (const Point& p : points) {
        numbers.push_back(p.x);
        numbers.push_back(p.y);
    }
    return real_array(numbers);
}

// One inner array per stroke, leaving out those with fewer than min_points points. Empty strokes
// are dropped even when min_points is 0.
cos::Object strokes_array(std::span<const Stroke> strokes, std::size_t min_points) {
    cos::Array out;
    for (const Stroke& s : strokes)
        if (!s.empty() && s.size() >= min_points) out.push_back(points_array(s));
    return cos::Object(std::move(out));
}

// Limits a colour component to 0 to 1. NaN fails the comparison and becomes 0; 1.7 becomes 1.
double unit(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }

void set_colour(cos::Dictionary& dict, cos::BytesView key, const Rgb& c) { dict.set(key, colour_array(c[0], c[1], c[2])); }

// The entries shared by text boxes, typewriter text and callouts. The request's colour becomes the
// text colour inside /DA, while /C carries the fill, so without a fill no /C is written.
void free_text_entries(cos::Dictionary& dict, const NewComment& c, double font_size) {
    // Zero, negative and non-finite sizes fall back to 12 instead of being clamped; usable ones
    // are held to 1 to 400, so 0.5 becomes 1 and 500 becomes 400.
    const double size = std::isfinite(font_size) && font_size > 0 ? std::clamp(font_size, 1.0, 400.0) : 12.0;
    dict_set_string(dict, "DA",
                    fmt::format("{} {} {} rg /Helv {} Tf", fmt_number(unit(c.color[0])), fmt_number(unit(c.color[1])),
                                fmt_number(unit(c.color[2])), fmt_number(size)));
    dict.set("Q", cos::Object(0));
    if (c.fill) set_colour(dict, "C", *c.fill);
    set_border_width(dict, c.width);
    // Left to the end, after /DA, /Q and the colours are in the dictionary it is given.
    write_rich_text(dict);
}

// The entries that set the kind apart, in the order they are written.
void kind_entries(cos::Document& document, cos::Dictionary& dict, const NewComment& c, const EditContext& context) {
    // Expects the dictionary from new_note_dictionary, with /Rect already set: callouts read it
    // back, and icons replace the /F it wrote. Most branches touch only the dictionary, but an
    // attachment also adds two objects to the document, so the request must have been checked
    // before this runs.
    const CommentKind& kind = c.kind;
    auto colour = [&] { set_colour(dict, "C", c.color); };
    // Without a fill /IC is left out altogether, which the drawing code reads as an unfilled
    // shape.
    auto interior = [&] {
        if (c.fill) set_colour(dict, "IC", *c.fill);
    };
    if (const StickyNote* k = kind.get<StickyNote>()) {
        colour();
        dict.set("Name", cos::Object::name(k->icon.pdf_name()));
        // Replaces the 4 that new_note_dictionary wrote, as file attachments do further down.
        dict.set("F", cos::Object(28));
        dict.set("Open", cos::Object(false));
    } else if (const TextMarkup* k = kind.get<TextMarkup>()) {
        colour();
        dict.set("QuadPoints", quads_array(k->quads));
    } else if (kind.get<Rectangle>() || kind.get<Oval>()) {
        colour();
        interior();
        set_border_width(dict, c.width);
    } else if (const Line* k = kind.get<Line>()) {
        colour();
        const double l[] = {k->start.x, k->start.y, k->end.x, k->end.y};
        dict.set("L", real_array(l));
        // The two names belong to start and end in that order, so the head sits at the end point.
        // A plain line gets no /LE, which line_endings treats as None at both ends.
        if (k->arrow) dict.set("LE", cos::Object(cos::Array{cos::Object::name("None"), cos::Object::name("OpenArrow")}));
        set_border_width(dict, c.width);
    } else if (const Pencil* k = kind.get<Pencil>()) {
        colour();
        // A minimum of one keeps single taps; draw_ink turns a one-point stroke into a dot.
        dict.set("InkList", strokes_array(k->strokes, 1));
        set_border_width(dict, c.width);
    } else if (const DrawnSignature* k = kind.get<DrawnSignature>()) {
        colour();
        dict.set("InkList", strokes_array(k->strokes, 1));
        set_border_width(dict, c.width);
    } else if (const TextBox* k = kind.get<TextBox>()) {
        free_text_entries(dict, c, k->font_size);
    } else if (const Typewriter* k = kind.get<Typewriter>()) {
        dict.set("IT", cos::Object::name("FreeTextTypeWriter"));
        free_text_entries(dict, c, k->font_size);
    } else if (const FillSignMark* k = kind.get<FillSignMark>()) {
        colour();
        dict.set("Name", cos::Object::name(pdf_name(k->mark)));
        set_border_width(dict, c.width);
    } else if (const Stamp* k = kind.get<Stamp>()) {
        colour();
        dict.set("Name", cos::Object::name(k->stamp.pdf_name()));
        dict.set("QWStamp", cos::Object(true));
        if (k->by_line) set_text(dict, "QWByLine", *k->by_line);
    } else if (const TypedSignature* k = kind.get<TypedSignature>()) {
        colour();
        dict.set("Name", cos::Object::name("QWTypedSignature"));
        // An outline needs at least three points to enclose an area, so shorter ones are left out.
        dict.set("QWOutline", strokes_array(k->outlines, 3));
    } else if (const PictureStamp* k = kind.get<PictureStamp>()) {
        // The name is reduced by alnum_only before it becomes part of a name object. No /C is
        // written for pictures.
        dict.set("Name", cos::Object::name("QWCustom" + alnum_only(k->name)));
        // Stores a reference, so the picture object must already be in the document and must stay
        // there as long as this stamp.
        dict.set("QWPicture", cos::Object(k->picture));
        dict.set("QWPictureImage", cos::Object(k->image));
        dict.set("QWPictureSize", real_array(k->picture_size));
    } else if (const RedactionMark* k = kind.get<RedactionMark>()) {
        colour();
        // A redaction without a chosen fill gets black. draw_redact doesn't read /IC and paints
        // only outlines, so this colour isn't visible in the mark itself.
        set_colour(dict, "IC", c.fill.value_or(Rgb{0, 0, 0}));
        dict.set("QuadPoints", quads_array(k->quads));
        // Font, alignment and repetition describe the overlay text and are written only when there
        // is some.
        if (!k->overlay_text.empty()) {
            set_text(dict, "OverlayText", k->overlay_text);
            // Unlike free text, a size that is zero, negative or NaN is stored as 0 and doesn't
            // fall back to 12; the upper limit is the same 400.
            const double size = k->font_size > 0 ? std::min(k->font_size, 400.0) : 0.0;
            dict_set_string(dict, "DA",
                            fmt::format("{} {} {} rg /{} {} Tf", fmt_number(unit(k->overlay_color[0])),
                                        fmt_number(unit(k->overlay_color[1])), fmt_number(unit(k->overlay_color[2])),
                                        resource_name(k->font), fmt_number(size)));
            // Values above 2 count as right-aligned, so 7 is written as 2.
            dict.set("Q", cos::Object(std::int64_t{std::min<std::uint8_t>(k->alignment, 2)}));
            if (k->repeat) dict.set("Repeat", cos::Object(true));
        }
    } else if (const Polygon* k = kind.get<Polygon>()) {
        colour();
        interior();
        dict.set("Vertices", points_array(k->points));
        if (k->cloudy) {
            dict.set("IT", cos::Object::name("PolygonCloud"));
            // is_cloudy looks for /S /C and draw_poly reads /I back as the intensity. Raising the
            // 1 would enlarge the scallops beyond the margin comment_rect reserved.
            cos::Dictionary be;
            be.set("S", cos::Object::name("C"));
            be.set("I", cos::Object(1));
            dict.set("BE", cos::Object(std::move(be)));
        }
        set_border_width(dict, c.width);
    } else if (const PolyLine* k = kind.get<PolyLine>()) {
        colour();
        dict.set("Vertices", points_array(k->points));
        set_border_width(dict, c.width);
    } else if (const Callout* k = kind.get<Callout>()) {
        // comment_rect returned only the union with the leader, so the text box is normalised once
        // more here.
        const Box box{std::min(k->box.a.x, k->box.b.x), std::min(k->box.a.y, k->box.b.y),
                      std::max(k->box.a.x, k->box.b.x), std::max(k->box.a.y, k->box.b.y)};
        const double mid_x = (box[0] + box[2]) / 2, mid_y = (box[1] + box[3]) / 2;
        // The leader meets the middle of the side that faces the knee, testing left and right
        // before top. For a box {100, 100, 200, 140} and a knee at (60, 150) the left side wins
        // and the end is (100, 120). A knee below or inside the box takes the bottom side.
        const Point end = k->knee.x < box[0]   ? Point{box[0], mid_y}
                          : k->knee.x > box[2] ? Point{box[2], mid_y}
                          : k->knee.y > box[3] ? Point{mid_x, box[3]}
                                               : Point{mid_x, box[1]};
        const auto rect = numbers_of_key(dict, "Rect").value_or(std::vector<double>(4, 0));
        dict.set("IT", cos::Object::name("FreeTextCallout"));
        // The leader runs from the tip through the knee to the box, so the arrowhead named in /LE
        // belongs to the first point.
        const double cl[] = {k->tip.x, k->tip.y, k->knee.x, k->knee.y, end.x, end.y};
        dict.set("CL", real_array(cl));
        dict.set("LE", cos::Object::name("OpenArrow"));
        // How far the text box lies inside /Rect on the left, lower, right and upper side; this is
        // the room comment_rect added for the leader and its arrowhead.
        const double rd[] = {box[0] - rect[0], box[1] - rect[1], rect[2] - box[2], rect[3] - box[3]};
        dict.set("RD", real_array(rd));
        free_text_entries(dict, c, k->font_size);
    } else if (kind.get<InsertedText>()) {
        colour();
        dict.set("Sy", cos::Object::name("None"));
    } else if (const FileAttachment* k = kind.get<FileAttachment>()) {
        // add_comment has already refused names that are empty after trimming, so a visible name
        // is left here.
        const std::string name = cos::trim_white_space(k->file_name);
        colour();
        dict.set("Name", cos::Object::name(pdf_name(k->icon)));
        dict.set("F", cos::Object(28));
        cos::Dictionary params;
        // The size before compression, taken from the caller's bytes rather than from the stream.
        params.set("Size", cos::Object(static_cast<std::int64_t>(k->data.size())));
        if (context.date) dict_set_string(params, "ModDate", *context.date);
        cos::Dictionary file;
        file.set("Type", cos::Object::name("EmbeddedFile"));
        file.set("Params", cos::Object(std::move(params)));
        // Objects are added from the inside out: the file specification needs the id of the
        // stream, and /FS needs the id of the specification. /F and /UF share the one stream.
        const cos::ObjectId file_id = document.add_object(cos::Object(filters::compress_stream(std::move(file), k->data)));
        cos::Dictionary ef;
        ef.set("F", cos::Object(file_id));
        ef.set("UF", cos::Object(file_id));
        cos::Dictionary spec;
        spec.set("Type", cos::Object::name("Filespec"));
        set_text(spec, "F", name);
        set_text(spec, "UF", name);
        spec.set("EF", cos::Object(std::move(ef)));
        dict.set("FS", cos::Object(document.add_object(cos::Object(std::move(spec)))));
        // Overwrites the empty /Contents of the base dictionary, so an attachment without a text
        // shows its file name.
        if (c.contents.empty()) set_text(dict, "Contents", name);
    }
}

// Adds the note as an object and puts it at the end of the page's annotation list. The position
// returned is the list's size before the note was appended, so positions of existing comments
// don't shift.
Result<std::size_t> append_note(cos::Document& document, cos::ObjectId page, cos::Dictionary note) {
    const cos::ObjectId id = document.add_object(cos::Object(std::move(note)));
    std::vector<cos::Object> items = page_annotations(document, page.number);
    const std::size_t position = items.size();
    items.emplace_back(id);
    if (auto stored = set_page_annots(document, page, std::move(items)); !stored) return std::unexpected(stored.error());
    return position;
}

// Shared by reply and set_review_state. With a state, the text argument is ignored and the
// contents are composed from state and author.
Result<std::size_t> add_note(cos::Document& document, std::size_t page, std::size_t index, std::string_view text,
                             std::string_view author, const EditContext& context, std::optional<ReviewState> state) {
    auto found = locate_comment(document, page, index);
    if (!found) return std::unexpected(found.error());
    // A copy, so the parent's entries stay usable while objects are added to the document below.
    const cos::Dictionary parent = dictionary_of(document, found->annotation.number);
    if (parent.get("Subtype") && parent.get("Subtype")->is_name("Popup"))
        return std::unexpected(Error::unsupported("pop-ups can't be replied to"));
    // An empty author reads "unknown" in this sentence only; new_note_dictionary still leaves out
    // /T for it.
    const std::string contents =
        state ? fmt::format("{} set by {}", state_name(*state), author.empty() ? "unknown" : author) : std::string(text);
    cos::Dictionary note = new_note_dictionary("Text", {0, 0, 0, 0}, found->page, contents, author, context);
    const double zeros[] = {0, 0, 0, 0};
    // The note lies exactly on its parent; the zero rectangle remains only when the parent has no
    // /Rect.
    note.set("Rect", parent.get("Rect") ? *parent.get("Rect") : real_array(zeros));
    // This link makes the note an answer to the parent instead of a comment of its own.
    note.set("IRT", cos::Object(found->annotation));
    note.set("F", cos::Object(28));
    note.set("Name", cos::Object::name("Comment"));
    if (const cos::Object* c = parent.get("C")) note.set("C", *c);
    if (state) {
        set_text(note, "State", state_name(*state));
        set_text(note, "StateModel", "Review");
        set_text(note, "Subj", "Status");
    }
    cos::Dictionary form;
    form.set("Type", cos::Object::name("XObject"));
    form.set("Subtype", cos::Object::name("Form"));
    // An empty form with a zero box: the note has an appearance, but it paints nothing over the
    // parent. build_appearance isn't involved.
    form.set("BBox", real_array(zeros));
    cos::Dictionary ap;
    ap.set("N", cos::Object(document.add_object(cos::Object(cos::Stream{std::move(form), cos::make_shared_bytes(std::vector<std::uint8_t>{})}))));
    note.set("AP", cos::Object(std::move(ap)));
    return append_note(document, found->page, std::move(note));
}

}  // namespace

// Without a date the dictionary keeps whatever /M it had.
void set_modified(cos::Dictionary& dict, const EditContext& context) {
    if (context.date) dict_set_string(dict, "M", *context.date);
}

// The entries common to new comments and notes. /Contents is written even when empty, while
// author, dates and /NM appear only when given. Callers may overwrite what is set here, as they do
// with /Rect, /F and /Contents.
cos::Dictionary new_note_dictionary(std::string_view subtype, const Rect4& rect, cos::ObjectId page,
                                    std::string_view contents, std::string_view author, const EditContext& context) {
    cos::Dictionary dict;
    dict.set("Type", cos::Object::name("Annot"));
    dict.set("Subtype", cos::Object::name(subtype));
    dict.set("Rect", real_array(rect));
    set_text(dict, "Contents", contents);
    if (!author.empty()) set_text(dict, "T", author);
    if (context.date) {
        dict_set_string(dict, "M", *context.date);
        dict_set_string(dict, "CreationDate", *context.date);
    }
    if (!context.name.empty()) set_text(dict, "NM", context.name);
    dict.set("P", cos::Object(page));
    dict.set("F", cos::Object(4));
    return dict;
}

// All checks of the request come before the first object is added, so a refused request leaves the
// document as it was.
Result<std::size_t> add_comment(cos::Document& document, const NewComment& c, const EditContext& context) {
    auto pages = page_object_ids(document);
    if (!pages) return std::unexpected(pages.error());
    if (c.page >= pages->size()) return std::unexpected(Error::page_not_found(c.page));
    // Colour components only have to be sane here, not within 0 to 1. A negative width is accepted
    // too and is treated as zero when the rectangle is computed.
    if (!std::all_of(c.color.begin(), c.color.end(), [](double v) { return sane(v); }) || !std::isfinite(c.opacity) ||
        !std::isfinite(c.width))
        return std::unexpected(Error::invalid_value("invalid style"));
    auto rect = comment_rect(c);
    if (!rect) return std::unexpected(rect.error());
    if (const FileAttachment* f = c.kind.get<FileAttachment>(); f && cos::trim_white_space(f->file_name).empty())
        return std::unexpected(Error::invalid_value("the attached file needs a name"));

    const cos::ObjectId page = (*pages)[c.page];
    cos::Dictionary dict = new_note_dictionary(subtype_of(c.kind), *rect, page, c.contents, c.author, context);
    set_text(dict, "Subj", subject_of(c.kind));
    // Full opacity is what read_opacity assumes without /CA, so the entry is written only below 1:
    // 1.5 leaves it out, -0.5 is stored as 0.
    if (const double opacity = std::clamp(c.opacity, 0.0, 1.0); opacity < 1) dict.set("CA", cos::Object(opacity));
    kind_entries(document, dict, c, context);

    // The dictionary has to be complete and stored first, because regenerate_appearance looks the
    // annotation up by its id and draws from its entries alone.
    const cos::ObjectId id = document.add_object(cos::Object(std::move(dict)));
    if (auto drawn = regenerate_appearance(document, id); !drawn) return std::unexpected(drawn.error());
    std::vector<cos::Object> items = page_annotations(document, page.number);
    // Taken before the pop-up is appended, so the result addresses the comment and not its pop-up.
    const std::size_t position = items.size();
    items.emplace_back(id);
    if (c.kind.get<StickyNote>()) {
        const double x1 = (*rect)[2], y1 = (*rect)[3];
        cos::Dictionary popup;
        popup.set("Type", cos::Object::name("Annot"));
        popup.set("Subtype", cos::Object::name("Popup"));
        // A window of 200 by 120, ten points right of the icon and level with its top. A note at
        // (100, 700) has the rectangle {100, 680, 120, 700} and the pop-up {130, 580, 330, 700}.
        const double r[] = {x1 + 10, y1 - 120, x1 + 210, y1};
        popup.set("Rect", real_array(r));
        popup.set("Parent", cos::Object(id));
        popup.set("Open", cos::Object(false));
        popup.set("F", cos::Object(28));
        const cos::ObjectId popup_id = document.add_object(cos::Object(std::move(popup)));
        // /Parent above leads from pop-up to note; this call handles the link from the note's side
        // and needs both objects to exist.
        if (auto linked = link_popup(document, id.number, popup_id.number); !linked)
            return std::unexpected(linked.error());
        items.emplace_back(popup_id);
    }
    // The list is stored last, with note and pop-up together, so a failure in an earlier step
    // leaves the page's list unchanged.
    if (auto stored = set_page_annots(document, page, std::move(items)); !stored) return std::unexpected(stored.error());
    return position;
}

Result<std::size_t> reply(cos::Document& document, std::size_t page, std::size_t index, std::string_view text,
                          std::string_view author, const EditContext& context) {
    return add_note(document, page, index, text, author, context, std::nullopt);
}

Result<std::size_t> set_review_state(cos::Document& document, std::size_t page, std::size_t index, ReviewState state,
                                     std::string_view author, const EditContext& context) {
    // The text stays empty because add_note composes its own when a state is passed.
    return add_note(document, page, index, {}, author, context, state);
}

// Changes no earlier mark: both marking and unmarking append a further note that refers to the
// comment. Compared with add_note it copies no colour, sets no icon name or subject and gives the
// note no appearance.
Result<std::size_t> set_checkmark(cos::Document& document, std::size_t page, std::size_t index, bool marked,
                                  std::string_view author, const EditContext& context) {
    auto found = locate_comment(document, page, index);
    if (!found) return std::unexpected(found.error());
    const cos::Dictionary parent = dictionary_of(document, found->annotation.number);
    if (parent.get("Subtype") && parent.get("Subtype")->is_name("Popup"))
        return std::unexpected(Error::unsupported("pop-ups can't be marked"));
    const std::string_view state = marked ? "Marked" : "Unmarked";
    cos::Dictionary note = new_note_dictionary(
        "Text", {0, 0, 0, 0}, found->page, fmt::format("{} set by {}", state, author.empty() ? "unknown" : author),
        author, context);
    const double zeros[] = {0, 0, 0, 0};
    note.set("Rect", parent.get("Rect") ? *parent.get("Rect") : real_array(zeros));
    note.set("IRT", cos::Object(found->annotation));
    note.set("F", cos::Object(30));
    set_text(note, "State", state);
    // The model tells these notes from review states, which add_note files under "Review".
    set_text(note, "StateModel", "Marked");
    return append_note(document, found->page, std::move(note));
}

}  // namespace qw::annot
