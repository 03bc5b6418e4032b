/*
 * Answers four questions about the edit held in an EditOp: its label, the kind of change it makes,
 * whether the document's permissions allow it, and whether it runs form scripts. The label comes
 * from a visitor with one overload per edit type. The kind of change and the permission check work
 * mostly on the edit's position in the variant, compared against ranges, so the order of the
 * alternatives matters. For a batch, all but the label are worked out by calling the same method
 * on the edits inside it.
 */
#include "quirewell/engine/edit_op.hpp"

#include <array>

#include <fmt/format.h>

namespace qw::engine {
namespace {

// Singular for exactly one, else the plural "s" (also for none).
std::string counted(std::string_view singular, std::size_t count) {
    return count == 1 ? std::string(singular) : fmt::format("{}s", singular);
}

std::string_view review_state_name(annot::ReviewState state) {
    constexpr std::array<std::string_view, 5> names{"None", "Accepted", "Rejected", "Cancelled", "Completed"};
    // The number indexes the table directly, so the names must stay in the order of the enum. A
    // value of 5 or more reads as "None".
    const auto i = static_cast<std::size_t>(state);
    return i < names.size() ? names[i] : names[0];
}

// One arm per edit: a new edit without its label does not compile.
struct Labeller {
    std::string operator()(const RotatePages& e) const { return counted("Rotate page", e.pages.size()); }
    std::string operator()(const DeletePages& e) const { return counted("Delete page", e.pages.size()); }
    std::string operator()(const MovePages& e) const { return counted("Move page", e.pages.size()); }
    std::string operator()(const InsertBlankPage&) const { return "Insert blank page"; }
    std::string operator()(const DuplicatePages& e) const { return counted("Duplicate page", e.pages.size()); }
    std::string operator()(const ReplacePages& e) const { return counted("Replace page", e.pages.size()); }
    std::string operator()(const SetPageBoxes& e) const {
        // Only the crop box gets a counted label: three pages give "Crop pages". The other boxes
        // share one fixed text, whatever the number of pages.
        return e.box == organize::BoxKind::CropBox ? counted("Crop page", e.pages.size()) : "Set page boxes";
    }
    std::string operator()(const SetInfo& e) const { return fmt::format("Change {}", e.key); }
    std::string operator()(const InsertPages& e) const { return fmt::format("Insert pages from {}", e.source_name); }
    std::string operator()(const AddBookmark&) const { return "Add bookmark"; }
    std::string operator()(const RenameBookmark&) const { return "Rename bookmark"; }
    std::string operator()(const DeleteBookmark&) const { return "Delete bookmark"; }
    std::string operator()(const MoveBookmark&) const { return "Move bookmark"; }
    std::string operator()(const SetBookmarkDestination&) const { return "Set bookmark destination"; }
    std::string operator()(const NumberPages&) const { return "Number pages"; }
    std::string operator()(const AddComment& e) const {
        // The tag and sub-kind together choose the noun: tag 4 with sub-kind 1 gives "Add arrow",
        // with sub-kind 0 "Add line".
        return fmt::format("Add {}", comment_kind_name(e.comment.kind.tag(), comment_sub_kind(e.comment)));
    }
    std::string operator()(const AddStamp&) const { return "Add stamp"; }
    std::string operator()(const DeleteComment&) const { return "Delete comment"; }
    std::string operator()(const EditComment&) const { return "Edit comment"; }
    std::string operator()(const Reply&) const { return "Reply"; }
    std::string operator()(const SetReviewState& e) const {
        return fmt::format("Set status {}", review_state_name(e.state));
    }
    std::string operator()(const EraseInk&) const { return "Erase"; }
    std::string operator()(const ReplaceText&) const { return "Replace text"; }
    std::string operator()(const SetCheckmark& e) const {
        return e.marked ? "Mark with checkmark" : "Remove checkmark";
    }
    std::string operator()(const SetLocked& e) const { return e.locked ? "Lock comment" : "Unlock comment"; }
    std::string operator()(const MoveComment&) const { return "Move comment"; }
    std::string operator()(const ResizeComment&) const { return "Resize comment"; }
    std::string operator()(const SetCommentStyle&) const { return "Change comment properties"; }
    std::string operator()(const SetCommentDetails&) const { return "Change comment properties"; }
    std::string operator()(const FillField& e) const { return fmt::format("Fill in {}", e.field); }
    std::string operator()(const ClearForm&) const { return "Clear form"; }
    std::string operator()(const AddField&) const { return "Add field"; }
    std::string operator()(const SetFieldProperties&) const { return "Change field properties"; }
    std::string operator()(const SetFieldImage& e) const { return fmt::format("Set the image of {}", e.field); }
    std::string operator()(const DuplicateField&) const { return "Duplicate field"; }
    std::string operator()(const DeleteField&) const { return "Delete field"; }
    std::string operator()(const SetTabOrder&) const { return "Set tab order"; }
    std::string operator()(const SetInitialView&) const { return "Change initial view"; }
    std::string operator()(const SetAltText&) const { return "Set alternate text"; }
    std::string operator()(const MarkDecorative&) const { return "Mark figure as decorative"; }
    std::string operator()(const SetDocumentScript& e) const {
        return e.script ? "Edit document JavaScript" : "Delete document JavaScript";
    }
    std::string operator()(const SetFieldScript& e) const { return fmt::format("Edit script of {}", e.field); }
    std::string operator()(const ConvertToPdfA& e) const {
        // Any level other than A2b is labelled PDF/A-3b, so a further level needs its own arm
        // here.
        return fmt::format("Save as {}", e.level == preflight::PdfaLevel::A2b ? "PDF/A-2b" : "PDF/A-3b");
    }
    std::string operator()(const RunJavaScript&) const { return "Run JavaScript"; }
    std::string operator()(const RecognizeText&) const { return "Recognize text"; }
    std::string operator()(const ReplaceLineText&) const { return "Edit text"; }
    std::string operator()(const EditImage& e) const {
        // One label per alternative of the action variant, in the same order. The compiler doesn't
        // check this table against the variant: with a sixth alternative, at() would throw
        // std::out_of_range.
        constexpr std::array<std::string_view, 5> labels{"Move image", "Rotate image", "Flip image", "Replace image",
                                                         "Delete image"};
        return std::string(labels.at(e.action.value.index()));
    }
    std::string operator()(const EditParagraph&) const { return "Edit text"; }
    std::string operator()(const MoveFieldInTabOrder&) const { return "Set tab order"; }
    std::string operator()(const SetHeaderFooter& e) const {
        return e.update ? "Update header & footer" : "Add header & footer";
    }
    std::string operator()(const SetWatermark& e) const { return e.update ? "Update watermark" : "Add watermark"; }
    std::string operator()(const SetBackground& e) const {
        return e.update ? "Update background" : "Add background";
    }
    std::string operator()(const RemoveStamps& e) const {
        if (e.kind == 0) return "Remove header & footer";
        if (e.kind == 1) return "Remove watermark";
        // Every kind other than 0 and 1 ends here, not just one particular number.
        return "Remove background";
    }
    std::string operator()(const AddTextItem&) const { return "Add text"; }
    std::string operator()(const AddImageItem&) const { return "Add image"; }
    std::string operator()(const UpdateItem&) const { return "Edit content"; }
    std::string operator()(const DeleteItem&) const { return "Delete content"; }
    std::string operator()(const ReplaceItemImage&) const { return "Replace image"; }
    std::string operator()(const ApplyRedactions&) const { return "Apply redactions"; }
    std::string operator()(const RemoveRedactionMarks&) const { return "Remove redaction marks"; }
    std::string operator()(const AddLink&) const { return "Add link"; }
    std::string operator()(const EditLink&) const { return "Change link properties"; }
    std::string operator()(const DeleteLink&) const { return "Delete link"; }
    std::string operator()(const RemoveAllLinks&) const { return "Remove all links"; }
    std::string operator()(const CreateLinks& e) const { return counted("Create link", e.links.size()); }
    std::string operator()(const ImportFormData& e) const { return fmt::format("Import {}", e.name); }
    std::string operator()(const RemoveHiddenInformation&) const { return "Remove hidden information"; }
    std::string operator()(const Sanitize&) const { return "Sanitize document"; }
    std::string operator()(const Flatten& e) const {
        if (e.comments && !e.fields) return "Flatten comments";
        if (e.fields && !e.comments) return "Flatten form fields";
        // Reached with both flags set and also with neither set.
        return "Flatten";
    }
    std::string operator()(const ProtectWithPassword&) const { return "Protect with password"; }
    std::string operator()(const RemoveSecurity&) const { return "Remove security"; }
    // A batch brings its own label; those of the edits inside it are not consulted.
    std::string operator()(const Batch& e) const { return e.label; }
};

// The position of an alternative in the variant, for the tables below.
template <typename T, std::size_t I = 0>
constexpr std::size_t edit_number() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, EditOp::Value>, T>) return I;
    else return edit_number<T, I + 1>();
}

// What a group of edits needs from the permission bits. The text names the group in the refusal,
// so it has to read well inside a sentence.
struct Category {
    std::string_view text;
    std::uint32_t bits;
    bool all;  // every bit is needed, not any one
};

// Either bit is enough: a document that grants only kAssemble still allows page changes.
constexpr Category kPageChanges{"page changes", permission::kAssemble | permission::kModify, false};
constexpr Category kComments{"comments", permission::kAnnotate, false};
constexpr Category kFormFilling{"filling in form fields", permission::kFillIn | permission::kAnnotate, false};
constexpr Category kSecurity{"changing security", 0xF3C, true};
constexpr Category kDocument{"changes to the document", permission::kModify, false};

// Maps a position in the variant to its permission group. The ranges include both ends and follow
// the declaration order, so an alternative inserted inside a range silently joins that group, and
// one placed outside them all needs kModify.
const Category& category_of(std::size_t number) {
    // The first test has no lower bound: everything from position 0 up to SetPageBoxes counts as a
    // page change.
    if (number <= edit_number<SetPageBoxes>() ||
        (number >= edit_number<InsertPages>() && number <= edit_number<NumberPages>()))
        return kPageChanges;
    if (number >= edit_number<AddComment>() && number <= edit_number<SetCommentDetails>()) return kComments;
    // These are picked one by one, not as a range. change_kind() names the same four for
    // FieldValues, so a new edit of field values has to be considered in both places.
    if (number == edit_number<FillField>() || number == edit_number<ClearForm>() ||
        number == edit_number<SetFieldImage>() || number == edit_number<RunJavaScript>())
        return kFormFilling;
    if (number == edit_number<ProtectWithPassword>() || number == edit_number<RemoveSecurity>()) return kSecurity;
    return kDocument;
}

}  // namespace

// The visitor has no catch-all overload, which is what makes a missing label a compile error.
std::string EditOp::label() const { return std::visit(Labeller{}, value); }

// Sorts the edit into comments, field values or the document as a whole. Document is also the
// answer for whatever no test claims, so a new edit counts as a document change until it is listed
// here.
ChangeKind EditOp::change_kind() const {
    // An added comment is decided by its content before the ranges are looked at: a file
    // attachment changes the document, any other comment only the comments. Its permission group
    // remains kComments either way.
    if (const auto* add = std::get_if<AddComment>(&value))
        return add->comment.kind.get<annot::FileAttachment>() ? ChangeKind::Document : ChangeKind::Comments;
    if (const auto* batch = std::get_if<Batch>(&value)) {
        // front() below needs at least one edit, so an empty batch is answered first.
        if (batch->edits.empty()) return ChangeKind::Document;
        // A batch has a kind of its own only when all its edits agree. Two edits of kind Comments
        // give Comments; one of Comments and one of FieldValues give Document. Nested batches are
        // resolved by the recursion.
        const ChangeKind first = batch->edits.front().change_kind();
        for (const auto& edit : batch->edits)
            if (edit.change_kind() != first) return ChangeKind::Document;
        return first;
    }
    const std::size_t n = index();
    // The range starts at AddStamp because AddComment has already returned above.
    if (n >= edit_number<AddStamp>() && n <= edit_number<SetCommentDetails>()) return ChangeKind::Comments;
    if (n == edit_number<FillField>() || n == edit_number<ClearForm>() || n == edit_number<SetFieldImage>() ||
        n == edit_number<RunJavaScript>())
        return ChangeKind::FieldValues;
    return ChangeKind::Document;
}

// Returns success or a not-permitted error that names the group of the refused edit, not the edit
// itself.
Result<void> EditOp::check_permission(const Permissions& permissions) const {
    // A batch is judged by its edits, not by its own position in the variant. The first refusal is
    // returned and the rest are not checked; an empty batch passes.
    if (const auto* batch = std::get_if<Batch>(&value)) {
        for (const auto& edit : batch->edits)
            if (auto checked = edit.check_permission(permissions); !checked) return checked;
        return {};
    }
    // Full access bypasses the bits altogether, including the ones for changing security.
    if (permissions.full_access) return {};
    const Category& category = category_of(index());
    const std::uint32_t granted = permissions.p & category.bits;
    // With bits 0b110 and a document granting 0b010, granted is 0b010: enough for an ordinary
    // group, refused where all is set, since that needs 0b110 exactly.
    const bool allowed = category.all ? granted == category.bits : granted != 0;
    if (allowed) return {};
    return std::unexpected(Error::not_permitted(std::string(category.text)));
}

// One such edit anywhere in a batch, nested batches included, makes the whole batch answer true.
// An empty batch answers false.
bool EditOp::runs_form_scripts() const {
    if (const auto* batch = std::get_if<Batch>(&value)) {
        for (const auto& edit : batch->edits)
            if (edit.runs_form_scripts()) return true;
        return false;
    }
    return std::holds_alternative<FillField>(value) || std::holds_alternative<SetFieldScript>(value) ||
           std::holds_alternative<RunJavaScript>(value);
}

// The kind is the tag of the comment's variant, as passed by the AddComment label, so the case
// numbers must follow that variant's order. The sub-kind has a different meaning for each kind and
// is read only for 1, 4, 8 and 14.
std::string_view comment_kind_name(std::uint8_t kind, std::uint8_t sub_kind) {
    switch (kind) {
        case 0: return "sticky note";
        case 1: {
            constexpr std::array<std::string_view, 4> markups{"highlight", "underline", "strikethrough",
                                                              "squiggly underline"};
            // A style past the table falls back to "highlight" so that the index stays in range.
            return sub_kind < markups.size() ? markups[sub_kind] : markups[0];
        }
        case 2: return "rectangle";
        case 3: return "oval";
        // Only the lowest bit counts: 1 and 3 are arrows, 0 and 2 are lines.
        case 4: return (sub_kind & 1) ? "arrow" : "line";
        case 5: return "drawing";
        case 6: return "text box";
        case 7: return "text";
        case 8: {
            constexpr std::array<std::string_view, 4> marks{"checkmark", "cross", "dot", "line"};
            return sub_kind < marks.size() ? marks[sub_kind] : marks[0];
        }
        case 10:
        case 12: return "stamp";
        case 13: return "redaction mark";
        case 14: return (sub_kind & 1) ? "cloud" : "polygon";
        case 15: return "connected lines";
        case 16: return "callout";
        case 17: return "inserted text";
        case 18: return "file attachment";
        // Takes 9, 11 and everything from 19 up, so a new kind is called a signature until it gets
        // a case.
        default: return "signature";
    }
}

// Supplies the second argument of comment_kind_name(). The enum values are passed on as numbers,
// so the markup and mark tables there must keep the order of these enums. The flags become 1 or 0
// to suit the test of the lowest bit.
std::uint8_t comment_sub_kind(const annot::NewComment& comment) {
    if (const auto* markup = comment.kind.get<annot::TextMarkup>()) return static_cast<std::uint8_t>(markup->style);
    if (const auto* line = comment.kind.get<annot::Line>()) return line->arrow ? 1 : 0;
    if (const auto* mark = comment.kind.get<annot::FillSignMark>()) return static_cast<std::uint8_t>(mark->mark);
    if (const auto* picture = comment.kind.get<annot::PictureStamp>()) return picture->image ? 1 : 0;
    if (const auto* polygon = comment.kind.get<annot::Polygon>()) return polygon->cloudy ? 1 : 0;
    // Kinds without variations give 0.
    return 0;
}

}  // namespace qw::engine
