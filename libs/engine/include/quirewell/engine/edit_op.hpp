// Every change a front end makes to an open document, as one value: the 72 edits with their
// payloads, and what can be read from an edit without applying it (its undo label, how much of the
// document it changes, and the permission it needs).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quirewell/annot/edit.hpp"
#include "quirewell/annot/links.hpp"
#include "quirewell/annot/model.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session_fwd.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/model.hpp"
#include "quirewell/forms/properties.hpp"
#include "quirewell/forms/tab_order.hpp"
#include "quirewell/ocr/ocr.hpp"
#include "quirewell/organize/boxes.hpp"
#include "quirewell/organize/labels.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "quirewell/organize/outline.hpp"
#include "quirewell/organize/view.hpp"
#include "quirewell/preflight/metadata.hpp"

namespace qw::engine {

// Page indices in the caller's order; duplicates are kept. The same type as the page selections of
// the page, form and link libraries, so the lists pass to them without copying.
using PageList = std::vector<std::uint64_t>;
static_assert(std::is_same_v<PageList, std::vector<std::size_t>>);
using Rect = std::array<double, 4>;  // x0 y0 x1 y1 in page space

// One category of hidden information as the redaction library numbers them (0 to 8).
using HiddenCategory = redact::HiddenCategory;

// A picture file for stamps, watermarks and backgrounds: an image file or one page of a PDF.
struct PictureSource {
    std::string name;  // the file name; tells the image format
    cos::SharedBytes bytes;
    std::uint64_t page = 0;  // used when the file is a PDF
};

struct ImageAction {
    struct Move {
        Rect rect{};
    };
    struct Rotate {
        std::int32_t quarter_turns = 0;
    };
    struct Flip {
        bool horizontal = true;  // mirrors left-right; false mirrors top-bottom
    };
    struct Replace {
        std::string file_name;
        cos::SharedBytes bytes;
    };
    struct Delete {};

    std::variant<Move, Rotate, Flip, Replace, Delete> value{Move{}};
};

// What a password protection asks for.
struct ProtectRequest {
    std::optional<std::string> open_password;
    std::optional<std::string> permissions_password;
    bool allow_copy = false;
    bool allow_accessibility = false;
    bool encrypt_metadata = true;
    std::uint8_t printing = 0;  // 0 not allowed, 1 low resolution, 2 high resolution
    std::uint8_t method = 3;    // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit, 3 AES 256-bit
    std::uint8_t changes = 0;   // 0 none, 1 pages, 2 form filling, 3 + comments, 4 any but extracting

    // The permission word P the protection writes.
    std::uint32_t permission_word() const;
};

// A text replacement: the selected text struck out, the new text in a caret note.
struct TextReplacement {
    std::vector<annot::Quad> quads;
    std::string selected;
    std::string text;
    std::string author;
    annot::MarkupLook strike_out;
    annot::MarkupLook caret;
};

// A comment's look; absent parts stay as they are.
struct CommentStyle {
    std::optional<annot::Rgb> colour;
    std::optional<double> opacity;
    std::optional<double> width;
};

// ---- the payloads, in edit order ----

struct RotatePages { PageList pages; std::int64_t angle = 0; };
struct DeletePages { PageList pages; };
struct MovePages { PageList pages; std::uint64_t to = 0; };
struct InsertBlankPage { std::uint64_t position = 0; double width = 612, height = 792; };
struct DuplicatePages {
    PageList pages;
    // When given, filled with the signature fields the copies hold unsigned.
    std::shared_ptr<std::vector<std::string>> removed_signatures;
};
struct ReplacePages {
    PageList pages;
    std::string source_name;
    cos::SharedBytes source_bytes;
    PageList source_pages;
};
struct SetPageBoxes { PageList pages; organize::BoxKind box = organize::BoxKind::CropBox; organize::BoxChange area; };
struct SetInfo { std::string key; std::string value; };
struct InsertPages {
    std::string source_name;
    cos::SharedBytes source_bytes;
    std::optional<PageList> source_pages;  // none: every page of the source
    std::uint64_t position = 0;
    // When given, filled with the signature fields the copy brought in unsigned.
    std::shared_ptr<std::vector<std::string>> removed_signatures;
};
struct AddBookmark { organize::BookmarkPath parent; std::uint64_t index = 0; std::string title; std::uint64_t page = 0; };
struct RenameBookmark { organize::BookmarkPath path; std::string title; };
struct DeleteBookmark { organize::BookmarkPath path; };
struct MoveBookmark { organize::BookmarkPath path; organize::BookmarkPath new_parent; std::uint64_t index = 0; };
struct SetBookmarkDestination { organize::BookmarkPath path; std::uint64_t page = 0; };
struct NumberPages {
    std::uint64_t first = 0, last = 0;
    organize::PageLabelStyle style = organize::PageLabelStyle::Decimal;
    std::string prefix;
    std::uint32_t start = 1;
};
struct AddComment { annot::NewComment comment; };
struct AddStamp { std::string name; std::string author; std::uint64_t page = 0; Rect rect{}; PictureSource picture; };
struct DeleteComment { std::uint64_t page = 0, index = 0; };
struct EditComment { std::uint64_t page = 0, index = 0; std::string text; };
struct Reply { std::uint64_t page = 0, index = 0; std::string text; std::string author; };
struct SetReviewState {
    std::uint64_t page = 0, index = 0;
    annot::ReviewState state = annot::ReviewState::None;
    std::string author;
};
struct EraseInk { std::uint64_t page = 0, index = 0; std::vector<annot::Point> path; double width = 1; };
struct ReplaceText { std::uint64_t page = 0; TextReplacement replacement; };
struct SetCheckmark { std::uint64_t page = 0, index = 0; bool marked = false; std::string author; };
struct SetLocked { std::uint64_t page = 0, index = 0; bool locked = false; };
struct MoveComment { std::uint64_t page = 0, index = 0; double dx = 0, dy = 0; };
struct ResizeComment { std::uint64_t page = 0, index = 0; Rect rect{}; };
struct SetCommentStyle { std::uint64_t page = 0, index = 0; CommentStyle style; };
struct SetCommentDetails {
    std::uint64_t page = 0, index = 0;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::optional<annot::NoteIcon> icon;  // sticky notes only
};
struct FillField { std::string field; forms::FieldValue value; };
struct ClearForm { std::optional<std::vector<std::string>> fields; };  // none: every field
struct AddField {
    std::uint64_t page = 0;
    Rect rect{};
    forms::NewField field{forms::NewField::Text{}};
    std::optional<std::string> name;
};
struct SetFieldProperties { std::string field; forms::FieldProperties properties; };
struct SetFieldImage { std::string field; cos::SharedBytes image_bytes; };
struct DuplicateField { std::string field; PageList pages; };  // copies go where the first widget sits
struct DeleteField { std::string field; };
struct SetTabOrder { PageList pages; forms::TabOrder order = forms::TabOrder::Rows; };
struct SetInitialView { organize::InitialView view; };
struct SetAltText { std::uint32_t object = 0; std::optional<std::string> text; };
struct MarkDecorative { std::uint32_t object = 0; };
struct SetDocumentScript { std::string name; std::optional<std::string> script; };  // none deletes
struct SetFieldScript { std::string field; std::string event; std::optional<std::string> script; };
struct ConvertToPdfA { preflight::PdfaLevel level = preflight::PdfaLevel::A2b; };
struct RunJavaScript { std::vector<forms::FieldChange> changes; };
struct RecognizeText { std::uint64_t page = 0; std::vector<ocr::PlacedWord> words; };
struct ReplaceLineText { std::uint64_t page = 0, line = 0; std::string text; };
struct EditImage { std::uint64_t page = 0, image = 0; ImageAction action; };
struct EditParagraph {
    std::uint64_t page = 0, paragraph = 0;
    std::optional<std::string> text;  // none keeps the text
    edit::ParagraphChange change;
};
struct MoveFieldInTabOrder { std::string field; bool later = true; };
struct SetHeaderFooter { PageList pages; edit::HeaderFooterSettings settings; bool update = false; };
struct SetWatermark {
    PageList pages;
    edit::WatermarkSettings settings;
    std::optional<PictureSource> picture;
    bool update = false;
};
struct SetBackground {
    PageList pages;
    edit::BackgroundSettings settings;
    std::optional<PictureSource> picture;
    bool update = false;
};
struct RemoveStamps { std::uint8_t kind = 0; };  // 0 header & footer, 1 watermark, 2 background
struct AddTextItem { std::uint64_t page = 0; edit::TextItem item; };
struct AddImageItem { std::uint64_t page = 0; std::string file_name; cos::SharedBytes bytes; std::optional<Rect> rect; };
struct UpdateItem { std::uint64_t page = 0, index = 0; edit::Item item; };
struct DeleteItem { std::uint64_t page = 0, index = 0; };
struct ReplaceItemImage { std::uint64_t page = 0, index = 0; std::string file_name; cos::SharedBytes bytes; };
// pages: none for the marks of every page; report: filled in with what was removed when given.
struct ApplyRedactions { std::optional<PageList> pages; std::shared_ptr<redact::ApplyReport> report; };
struct RemoveRedactionMarks {};
struct AddLink { std::uint64_t page = 0; Rect rect{}; annot::LinkTarget target; annot::LinkAppearance border; };
struct EditLink {
    std::uint64_t page = 0, index = 0;
    std::optional<annot::LinkTarget> target;  // none keeps the link's target
    std::optional<Rect> rect;
    std::optional<annot::LinkAppearance> border;
};
struct DeleteLink { std::uint64_t page = 0, index = 0; };
struct RemoveAllLinks { std::optional<PageList> pages; };  // none: every page
struct CreateLinks { std::vector<annot::LinkGroup> links; annot::LinkAppearance border; };
// What an import left undone: names in the file that match no field, and values the form
// refused (field, reason).
struct ImportNotes {
    std::vector<std::string> unmatched;
    std::vector<std::pair<std::string, std::string>> refused;
    // What the import changed: Comments when only comments and field values, else Document.
    ChangeKind touched = ChangeKind::Document;
};
struct ImportFormData { std::string name; cos::SharedBytes bytes; std::shared_ptr<ImportNotes> notes; };  // notes: filled in when given
struct RemoveHiddenInformation { std::vector<HiddenCategory> categories; };
struct Sanitize {};
struct Flatten { bool comments = true; bool fields = true; };
struct ProtectWithPassword { ProtectRequest request; };
struct RemoveSecurity {};
struct EditOp;
struct Batch {
    std::string label;
    std::vector<EditOp> edits;  // applied in order
};

// The permission word of an encrypted document and whether it was opened with the owner password.
struct Permissions {
    std::uint32_t p = 0;
    bool full_access = false;
};

// P bits, numbered from 1 as in ISO 32000.
namespace permission {
constexpr std::uint32_t kPrint = 0x4;         // bit 3
constexpr std::uint32_t kModify = 0x8;        // bit 4
constexpr std::uint32_t kCopy = 0x10;         // bit 5
constexpr std::uint32_t kAnnotate = 0x20;     // bit 6
constexpr std::uint32_t kFillIn = 0x100;      // bit 9
constexpr std::uint32_t kAccessible = 0x200;  // bit 10
constexpr std::uint32_t kAssemble = 0x400;    // bit 11
constexpr std::uint32_t kPrintHigh = 0x800;   // bit 12
}  // namespace permission

struct EditOp {
    using Value = std::variant<
        RotatePages, DeletePages, MovePages, InsertBlankPage, DuplicatePages, ReplacePages, SetPageBoxes, SetInfo,
        InsertPages, AddBookmark, RenameBookmark, DeleteBookmark, MoveBookmark, SetBookmarkDestination, NumberPages,
        AddComment, AddStamp, DeleteComment, EditComment, Reply, SetReviewState, EraseInk, ReplaceText, SetCheckmark,
        SetLocked, MoveComment, ResizeComment, SetCommentStyle, SetCommentDetails, FillField, ClearForm, AddField,
        SetFieldProperties, SetFieldImage, DuplicateField, DeleteField, SetTabOrder, SetInitialView, SetAltText,
        MarkDecorative, SetDocumentScript, SetFieldScript, ConvertToPdfA, RunJavaScript, RecognizeText,
        ReplaceLineText, EditImage, EditParagraph, MoveFieldInTabOrder, SetHeaderFooter, SetWatermark, SetBackground,
        RemoveStamps, AddTextItem, AddImageItem, UpdateItem, DeleteItem, ReplaceItemImage, ApplyRedactions,
        RemoveRedactionMarks, AddLink, EditLink, DeleteLink, RemoveAllLinks, CreateLinks, ImportFormData,
        RemoveHiddenInformation, Sanitize, Flatten, ProtectWithPassword, RemoveSecurity, Batch>;

    Value value;

    template <typename T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, EditOp>) && std::is_constructible_v<Value, T&&>
    EditOp(T&& edit) : value(std::forward<T>(edit)) {}

    // The edit's number, 0 to 71.
    std::size_t index() const { return value.index(); }

    // The undo label, also the name of the edit in failure notices.
    std::string label() const;
    ChangeKind change_kind() const;
    // NotPermitted with the refused category; a batch answers for its first refused edit.
    Result<void> check_permission(const Permissions& permissions) const;
    // True when the edit (or an edit of a batch, at any depth) may run the document's field scripts.
    bool runs_form_scripts() const;
};

static_assert(std::variant_size_v<EditOp::Value> == 72);

struct EditContext;

// Carries out one edit on the document in place; only the document and the context's use counter
// change. A failed edit may leave part of its work behind: the caller works on a copy.
Result<void> apply_to(cos::Document& document, const EditOp& edit, EditContext& context);

// 0, 1, ..., n-1 for the document's n pages.
PageList page_list(const cos::Document& document);

// The name of a comment kind by its kind code and sub-kind byte, as undo labels use it.
std::string_view comment_kind_name(std::uint8_t kind, std::uint8_t sub_kind);
// The sub-kind byte of a new comment: the markup style, the arrow or cloud bit, the mark, or
// whether a picture stamp shows an image.
std::uint8_t comment_sub_kind(const annot::NewComment& comment);

}  // namespace qw::engine
