// The comment vocabulary: the listed record, the kinds that can be created and their small enumerations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quirewell/cos/object.hpp"

namespace qw::annot {

// One comment as listed: a markup annotation addressed by page index and /Annots position.
struct Comment {
    std::size_t page = 0;
    std::size_t index = 0;
    std::string subtype;
    std::array<float, 4> rect{};  // x0 <= x1, y0 <= y1 unless a coordinate is NaN
    std::optional<std::array<float, 3>> color;
    std::optional<std::string> author;
    std::optional<std::string> contents;
    std::optional<std::string> modified;
    std::optional<std::string> name;
    std::optional<std::string> in_reply_to;
    std::optional<std::string> state;
    std::optional<std::string> intent;
    std::vector<std::array<float, 8>> quads;
    bool locked = false;

    friend bool operator==(const Comment&, const Comment&) = default;
};

enum class MarkupStyle : std::uint8_t { Highlight = 0, Underline = 1, StrikeOut = 2, Squiggly = 3 };
std::string_view subtype_name(MarkupStyle style);
std::string_view subject(MarkupStyle style);

enum class SignMark : std::uint8_t { Check = 0, Cross = 1, Dot = 2, Line = 3 };
std::string_view pdf_name(SignMark mark);
std::string_view subject(SignMark mark);

struct NoteIcon {
    enum Value : std::uint8_t { Comment = 0, Note = 1, Help = 2, Insert = 3, Key = 4, NewParagraph = 5, Paragraph = 6 };
    Value value = Note;

    constexpr NoteIcon() = default;
    constexpr NoteIcon(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view pdf_name() const;
    // Exactly the seven names, case-sensitive.
    static std::optional<NoteIcon> from_name(std::string_view name);
};

struct AttachmentIcon {
    enum Value : std::uint8_t { PushPin = 0, Paperclip = 1, Graph = 2, Tag = 3 };
    Value value = PushPin;

    constexpr AttachmentIcon() = default;
    constexpr AttachmentIcon(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    // The four names, ignoring ASCII case.
    static std::optional<AttachmentIcon> from_name(std::string_view name);
};
std::string_view pdf_name(AttachmentIcon icon);

// The 22 built-in stamps.
struct StampKind {
    enum Value : std::uint8_t {
        Approved = 0, Completed, Confidential, Draft, Final, ForComment, ForPublicRelease, InformationOnly,
        NotApproved, NotForPublicRelease, PreliminaryResults, Void, Accepted, InitialHere, Rejected, SignHere,
        Witness, DynApproved, DynConfidential, DynReceived, DynReviewed, DynRevised,
    };
    static constexpr std::size_t kCount = 22;
    Value value = Approved;

    constexpr StampKind() = default;
    constexpr StampKind(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view pdf_name() const;
    std::string_view subject() const;
    bool is_dynamic() const { return value >= DynApproved; }
    static std::optional<StampKind> from_name(std::string_view name);
};

// A built-in stamp's default width and height in points, from its caption at 16 points.
std::array<double, 2> stamp_size(StampKind stamp);

enum class OverlayFont : std::uint8_t { Helv = 0, TiRo = 1, Cour = 2 };
std::string_view resource_name(OverlayFont font);

enum class ReviewState : std::uint8_t { None = 0, Accepted = 1, Rejected = 2, Cancelled = 3, Completed = 4 };
std::string_view state_name(ReviewState state);
// The state whose name equals the text ignoring ASCII case ("accepted", "NONE").
std::optional<ReviewState> review_state_from_name(std::string_view name);

// Equal byte for byte once ASCII letters are lower-cased.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b);

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Two corners in any order.
struct RectCorners {
    Point a, b;
    friend bool operator==(const RectCorners&, const RectCorners&) = default;
};

using Quad = std::array<double, 8>;  // x1 y1 ... x4 y4 in /QuadPoints order
using Rgb = std::array<double, 3>;

// The look of a new comment: fill, colour (each 0 to 1), opacity 0 to 1 and border or line width.
struct CommentStyle {
    std::optional<Rgb> fill;
    Rgb colour{};
    double opacity = 1;
    double width = 1;

    friend bool operator==(const CommentStyle&, const CommentStyle&) = default;
};
using Stroke = std::vector<Point>;

// The data of each kind of comment that can be created; the variant index is the kind's tag.
struct StickyNote { NoteIcon icon; Point at; };
struct TextMarkup { MarkupStyle style = MarkupStyle::Highlight; std::vector<Quad> quads; };
struct Rectangle { RectCorners rect; };
struct Oval { RectCorners rect; };
struct Line { bool arrow = false; Point start, end; };
struct Pencil { std::vector<Stroke> strokes; };
struct TextBox { double font_size = 12; RectCorners rect; };
struct Typewriter { double font_size = 12; RectCorners rect; };
struct FillSignMark { SignMark mark = SignMark::Check; RectCorners rect; };
struct DrawnSignature { std::vector<Stroke> strokes; };
struct Stamp { StampKind stamp; RectCorners rect; std::optional<std::string> by_line; };
struct TypedSignature { RectCorners rect; std::vector<std::vector<Point>> outlines; };
struct PictureStamp {
    bool image = false;
    RectCorners rect;
    cos::ObjectId picture;
    std::array<double, 2> picture_size{};
    std::string name;
};
struct RedactionMark {
    double font_size = 12;
    Rgb overlay_color{};
    std::uint8_t alignment = 0;  // 0 left, 1 centre, 2 (or more) right
    OverlayFont font = OverlayFont::Helv;
    bool repeat = false;
    std::vector<Quad> quads;
    std::string overlay_text;
};
struct Polygon { bool cloudy = false; std::vector<Point> points; };
struct PolyLine { std::vector<Point> points; };
struct Callout { double font_size = 12; Point knee, tip; RectCorners box; };
struct InsertedText { RectCorners rect; };
struct FileAttachment { AttachmentIcon icon = AttachmentIcon::PushPin; Point at; std::string file_name; std::vector<std::uint8_t> data; };

struct CommentKind {
    using Data = std::variant<StickyNote, TextMarkup, Rectangle, Oval, Line, Pencil, TextBox, Typewriter,
                              FillSignMark, DrawnSignature, Stamp, TypedSignature, PictureStamp, RedactionMark,
                              Polygon, PolyLine, Callout, InsertedText, FileAttachment>;
    Data data;

    template <typename T>
    CommentKind(T kind) : data(std::move(kind)) {}
    CommentKind() : data(StickyNote{}) {}

    std::uint8_t tag() const { return static_cast<std::uint8_t>(data.index()); }
    template <typename T>
    const T* get() const { return std::get_if<T>(&data); }
};

// A request to create a comment.
struct NewComment {
    std::optional<Rgb> fill;
    Rgb color{};
    double opacity = 1;
    double width = 1;
    std::string contents;
    std::string author;
    CommentKind kind;
    std::size_t page = 0;
};

// Supplied by the caller for every edit.
struct EditContext {
    std::string name;                 // /NM of a new annotation; empty means none
    std::optional<std::string> date;  // PDF date text for /M and /CreationDate
};

}  // namespace qw::annot
