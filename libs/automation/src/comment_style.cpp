/*
 * Picks the fill, colour, opacity and width a new comment starts with, from a kind code and a
 * sub-kind code. The switch in default_style takes its labels from kTag, which works out each
 * kind's position in annot's variant at compile time, so the labels follow a reordering of that
 * variant. The sub-kind matters only for text markup and stamps, whose colours come from their own
 * helpers. Unknown codes get a default, not an error.
 */
#include "quirewell/automation/comment_style.hpp"

#include <cstddef>
#include <type_traits>
#include <variant>

#include "quirewell/annot/model.hpp"

namespace qw::automation::comments {

namespace {

// The code of a kind: its position in the comment-kind variant.
template <typename T>
constexpr std::uint8_t kTag = []<typename... Kinds>(std::type_identity<std::variant<Kinds...>>) {
    // Counts the misses before the first match: the third alternative has two, so its code is 2.
    std::size_t i = 0;
    (void)((std::is_same_v<T, Kinds> || (++i, false)) || ...);
    return static_cast<std::uint8_t>(i);
}(std::type_identity<annot::CommentKind::Data>{});

constexpr Rgb kRed{0.89, 0.13, 0.13};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBlue{0, 0.47, 0.84};

Rgb markup_colour(std::uint8_t style) {
    switch (static_cast<annot::MarkupStyle>(style)) {
        case annot::MarkupStyle::Underline: return kBlue;
        case annot::MarkupStyle::StrikeOut: return kRed;
        case annot::MarkupStyle::Squiggly: return {0.18, 0.62, 0.36};
        // The cast can give a value that no style has; it gets the highlight yellow.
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
        // Takes the remaining stamps and unknown codes, so a new stamp kind is green until listed
        // above.
        default:
            return kStampGreen;
    }
}

}  // namespace

CommentStyle default_style(std::uint8_t code, std::uint8_t sub_kind) {
    auto style = [](Rgb colour, double width) { return CommentStyle{std::nullopt, colour, 1, width}; };
    using namespace annot;
    switch (code) {
        case kTag<TextMarkup>: return style(markup_colour(sub_kind), 1);
        case kTag<Rectangle>: case kTag<Oval>: case kTag<Line>: return style(kRed, 2);
        case kTag<Pencil>: return style({0, 0.4, 0.87}, 2);
        case kTag<TextBox>: case kTag<Typewriter>: return style(kBlack, 0);
        case kTag<FillSignMark>: case kTag<DrawnSignature>: return style(kBlack, 1.5);
        case kTag<Stamp>: return style(stamp_colour(sub_kind), 2);
        case kTag<TypedSignature>: case kTag<PictureStamp>: return style(kBlack, 0);
        // The only kind with a default fill, which the helper always leaves empty.
        case kTag<RedactionMark>: return {kBlack, kRed, 1, 1};
        case kTag<Polygon>: case kTag<PolyLine>: return style(kRed, 2);
        case kTag<Callout>: return style(kBlack, 1);
        case kTag<InsertedText>: case kTag<FileAttachment>: return style(kBlue, 1);
        default: return style({1, 0.82, 0}, 1);  // a note, and any unknown code
    }
}

}  // namespace qw::automation::comments
