/*
 * Maps the enumerations of the comment model to their PDF names and display subjects, and some of
 * them back again. Each table is indexed by the numeric value of the enumerator, and the from_name
 * functions cast a table position back to one, so the order of a table must follow its
 * enumeration. A value past the end of a table makes at() throw, while an unknown name gives
 * nullopt.
 */
#include "quirewell/annot/model.hpp"

namespace qw::annot {
namespace {

constexpr std::array<std::string_view, 7> kNoteIconNames{
    "Comment", "Note", "Help", "Insert", "Key", "NewParagraph", "Paragraph"};

// Entries can't be reordered freely even if both lookups agree, because StampKind::subject splits
// the values into ranges. QWAccepted stands at position 12 and QWDynApproved at 17.
constexpr std::array<std::string_view, StampKind::kCount> kStampNames{
    "Approved",           "QWCompleted",          "Confidential",      "Draft",
    "Final",              "ForComment",           "ForPublicRelease",  "QWInformationOnly",
    "NotApproved",        "NotForPublicRelease",  "QWPreliminaryResults", "QWVoid",
    "QWAccepted",         "QWInitialHere",        "QWRejected",        "QWSignHere",
    "QWWitness",          "QWDynApproved",        "QWDynConfidential", "QWDynReceived",
    "QWDynReviewed",      "QWDynRevised"};

}  // namespace

std::string_view subtype_name(MarkupStyle style) {
    constexpr std::array<std::string_view, 4> names{"Highlight", "Underline", "StrikeOut", "Squiggly"};
    return names.at(static_cast<std::size_t>(style));
}

// Differs from the PDF subtype in one entry: StrikeOut is shown as "Strikethrough".
std::string_view subject(MarkupStyle style) {
    constexpr std::array<std::string_view, 4> names{"Highlight", "Underline", "Strikethrough", "Squiggly"};
    return names.at(static_cast<std::size_t>(style));
}

std::string_view pdf_name(SignMark mark) {
    constexpr std::array<std::string_view, 4> names{"QWCheck", "QWCross", "QWDot", "QWLine"};
    return names.at(static_cast<std::size_t>(mark));
}

std::string_view subject(SignMark mark) {
    constexpr std::array<std::string_view, 4> names{"Checkmark", "Cross", "Dot", "Line"};
    return names.at(static_cast<std::size_t>(mark));
}

std::string_view NoteIcon::pdf_name() const { return kNoteIconNames.at(value); }

// The match is exact, so "comment" is not found although "Comment" is. Attachment icons, in
// contrast, ignore ASCII case.
std::optional<NoteIcon> NoteIcon::from_name(std::string_view name) {
    for (std::size_t i = 0; i < kNoteIconNames.size(); ++i)
        if (kNoteIconNames[i] == name) return NoteIcon(static_cast<Value>(i));
    return std::nullopt;
}

std::string_view pdf_name(AttachmentIcon icon) {
    constexpr std::array<std::string_view, 4> names{"PushPin", "Paperclip", "Graph", "Tag"};
    return names.at(static_cast<std::size_t>(icon));
}

std::optional<AttachmentIcon> AttachmentIcon::from_name(std::string_view name) {
    // Must list the same names in the same order as pdf_name above, or a name would not survive a
    // round trip.
    constexpr std::array<std::string_view, 4> names{"PushPin", "Paperclip", "Graph", "Tag"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (same_ignoring_ascii_case(names[i], name)) return AttachmentIcon(static_cast<Value>(i));
    return std::nullopt;
}

std::string_view StampKind::pdf_name() const { return kStampNames.at(value); }

// Relies on the order of the enumerators and tests the highest range first. With the order of
// kStampNames, 17 and up are dynamic stamps, 12 to 16 are "Sign Here" and the rest are plain
// stamps.
std::string_view StampKind::subject() const {
    if (value >= DynApproved) return "Dynamic stamp";
    if (value >= Accepted) return "Sign Here";
    return "Stamp";
}

std::optional<StampKind> StampKind::from_name(std::string_view name) {
    for (std::size_t i = 0; i < kStampNames.size(); ++i)
        if (kStampNames[i] == name) return StampKind(static_cast<Value>(i));
    return std::nullopt;
}

std::string_view resource_name(OverlayFont font) {
    constexpr std::array<std::string_view, 3> names{"Helv", "TiRo", "Cour"};
    return names.at(static_cast<std::size_t>(font));
}

std::optional<ReviewState> review_state_from_name(std::string_view name) {
    // The bound equals the number of names in state_name. A larger one would make at() throw for a
    // name that matches nothing, instead of returning nullopt.
    for (std::uint8_t i = 0; i < 5; ++i) {
        const auto state = static_cast<ReviewState>(i);
        if (same_ignoring_ascii_case(state_name(state), name)) return state;
    }
    return std::nullopt;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Folds only A to Z and ignores the locale. Bytes outside ASCII must be identical to match.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view state_name(ReviewState state) {
    constexpr std::array<std::string_view, 5> names{"None", "Accepted", "Rejected", "Cancelled", "Completed"};
    return names.at(static_cast<std::size_t>(state));
}

}  // namespace qw::annot
