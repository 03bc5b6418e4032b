/*
 * Chooses the look of new comments and builds the ones placed by the fill-and-sign tools. A
 * comment kind is known by its position in the kind variant, and default_comment_style switches on
 * that code to pick colour, fill, opacity and line width. A tool's word is first turned into an
 * item, then fill_sign_comment makes the shape for that item at the given point and copies the
 * default style of its kind into the comment. The page is not set here, so it is up to the caller.
 */
#include "quirewell/engine/comment_defaults.hpp"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <variant>

#include "quirewell/engine/select.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::engine {

namespace {

// The code of a kind: its position in the comment-kind variant.
template <typename T>
constexpr std::uint8_t kTag = []<typename... Kinds>(std::type_identity<std::variant<Kinds...>>) {
    // i counts the alternatives that come before T: the fold stops at the first match, so the
    // third alternative gives 2. A type outside the variant would run to the end and get the
    // number of alternatives, which is no kind's code.
    std::size_t i = 0;
    (void)((std::is_same_v<T, Kinds> || (++i, false)) || ...);
    return static_cast<std::uint8_t>(i);
}(std::type_identity<annot::CommentKind::Data>{});

using Rgb = annot::Rgb;

// Used to measure the text and also stored in the comment; the two must agree or the box no longer
// fits the text.
constexpr double kFillSignFontSize = 10;

// A text item's box: its top-left at (x, y), 18 points tall, as wide as the text plus a margin.
annot::Typewriter typed_text(double x, double y, std::string_view text) {
    // The margin is 8, and the result is kept from 20 to 600: a text 42 wide gives 50, one 5 wide
    // gives 20, and one 700 wide gives 600.
    const double w = std::min(600.0, std::max(20.0, fonts::helvetica_width(text, kFillSignFontSize) + 8));
    // y grows upwards, so the box hangs below the point: at (100, 700) with a width of 50 it runs
    // from (100, 682) to (150, 700).
    return annot::Typewriter{kFillSignFontSize, {{x, y - 18}, {x + w, y}}};
}

constexpr Rgb kRed{0.89, 0.13, 0.13};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBlue{0, 0.47, 0.84};

Rgb markup_colour(std::uint8_t style) {
    switch (static_cast<annot::MarkupStyle>(style)) {
        case annot::MarkupStyle::Underline: return kBlue;
        case annot::MarkupStyle::StrikeOut: return kRed;
        case annot::MarkupStyle::Squiggly: return {0.18, 0.62, 0.36};
        // Shares its result with default, so an unknown style is coloured as a highlight.
        case annot::MarkupStyle::Highlight:
        default: return {1, 0.94, 0};
    }
}

Rgb stamp_colour(std::uint8_t code) {
    constexpr Rgb kStampGreen{0.13, 0.55, 0.13};
    constexpr Rgb kStampRed{0.8, 0.1, 0.1};
    constexpr Rgb kStampBlue{0.1, 0.3, 0.7};
    constexpr Rgb kStampOrange{0.85, 0.35, 0.05};
    using K = annot::StampKind;
    switch (code) {
        case K::Confidential: case K::NotApproved: case K::NotForPublicRelease: case K::Void: case K::Rejected:
        case K::DynConfidential:
            return kStampRed;
        case K::Draft: case K::ForComment: case K::ForPublicRelease: case K::InformationOnly:
        case K::PreliminaryResults: case K::DynRevised:
            return kStampBlue;
        case K::InitialHere: case K::SignHere: case K::Witness:
            return kStampOrange;
        // Every code not listed above, known or not, is green.
        default:
            return kStampGreen;
    }
}

}  // namespace

// sub_kind is read for text markup, as its style, and for stamps, as the stamp code; the other
// kinds ignore it.
annot::CommentStyle default_comment_style(std::uint8_t code, std::uint8_t sub_kind) {
    // The usual shape of a style: no fill and full opacity, so that a case gives only colour and
    // width.
    auto style = [](Rgb colour, double width) { return annot::CommentStyle{std::nullopt, colour, 1, width}; };
    using namespace annot;
    switch (code) {
        case kTag<TextMarkup>: return style(markup_colour(sub_kind), 1);
        case kTag<Rectangle>: case kTag<Oval>: case kTag<Line>: return style(kRed, 2);
        case kTag<Pencil>: return style({0, 0.4, 0.87}, 2);
        case kTag<TextBox>: case kTag<Typewriter>: return style(kBlack, 0);
        case kTag<FillSignMark>: case kTag<DrawnSignature>: return style(kBlack, 1.5);
        case kTag<Stamp>: return style(stamp_colour(sub_kind), 2);
        case kTag<TypedSignature>: case kTag<PictureStamp>: return style(kBlack, 0);
        // The one kind here with a fill: black inside, with red as its colour.
        case kTag<RedactionMark>: return {kBlack, kRed, 1, 1};
        case kTag<Polygon>: case kTag<PolyLine>: return style(kRed, 2);
        case kTag<Callout>: return style(kBlack, 1);
        case kTag<InsertedText>: case kTag<FileAttachment>: return style(kBlue, 1);
        default: return style({1, 0.82, 0}, 1);  // a note, and any unknown code
    }
}

std::optional<FillSignItem> fill_sign_item_named(std::string_view word) {
    // The position in this list is cast to the item, so the words must stay in the order of the
    // enumerators: "dot" is at 4 and gives the item with value 4.
    constexpr std::string_view kNames[] = {"text", "date", "check", "cross", "dot", "line", "signature", "initials"};
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (kNames[i] == word) return static_cast<FillSignItem>(i);
    return std::nullopt;
}

Result<annot::NewComment> fill_sign_comment(const Session& session, FillSignItem item, double x, double y,
                                            std::string_view text, std::string author) {
    annot::NewComment comment;
    switch (item) {
        case FillSignItem::Text:
        case FillSignItem::Date: {
            std::string shown(text);
            // A date replaces the text passed in with the session's current day, as month/day/year
            // without leading zeros: 7 March 2025 is shown as 3/7/2025.
            if (item == FillSignItem::Date) {
                const CalendarDate today = session.now();
                shown = fmt::format("{}/{}/{}", today.month, today.day, today.year);
            }
            // The box is measured before the string is moved into the contents; the other way
            // round it would be measured from a moved-from string.
            comment.kind = typed_text(x, y, shown);
            comment.contents = std::move(shown);
            break;
        }
        case FillSignItem::Signature:
        case FillSignItem::Initials: {
            const double height = item == FillSignItem::Signature ? 32 : 24;
            auto shape = typed_signature_strokes(x, y, text, height);
            // Text that yields no strokes is refused as an invalid argument, so no signature
            // without a drawing is made.
            if (!shape) {
                Error error = Error::message("text has nothing to draw");
                error.given_cause = Cause::InvalidArgument;
                return std::unexpected(std::move(error));
            }
            const auto& r = shape->rect;
            comment.kind = annot::TypedSignature{{{r[0], r[1]}, {r[2], r[3]}}, std::move(shape->strokes)};
            break;
        }
        case FillSignItem::Check:
        case FillSignItem::Cross:
        case FillSignItem::Dot:
        case FillSignItem::Line: {
            const auto mark = static_cast<std::size_t>(item) - static_cast<std::size_t>(FillSignItem::Check);
            // Half sizes around the point: a line gets a box 36 by 4, the other marks 12 by 12.
            const double half_w = item == FillSignItem::Line ? 18 : 6, half_h = item == FillSignItem::Line ? 2 : 6;
            comment.kind = annot::FillSignMark{static_cast<annot::SignMark>(mark),
                                               {{x - half_w, y - half_h}, {x + half_w, y + half_h}}};
            break;
        }
    }
    // The sub-kind can be 0 because no item makes a text markup or a stamp, the two kinds whose
    // style depends on it.
    const annot::CommentStyle style = default_comment_style(comment.kind.tag(), 0);
    comment.fill = style.fill;
    comment.color = style.colour;
    comment.opacity = style.opacity;
    comment.width = style.width;
    comment.author = std::move(author);
    return comment;
}

}  // namespace qw::engine
