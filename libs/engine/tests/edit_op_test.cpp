/*
 * Checks what an EditOp can tell about itself without being applied: its undo label, how much it
 * changes, which permission it needs and whether it runs form scripts. An EditOp wraps a variant,
 * and the answers come from the alternative it holds and, for some, from that edit's data. A Batch
 * holds further EditOps, so it answers from its contents at any depth, except for its label, which
 * is its own title. Most tests are tables with one edit and its expected answer per row.
 */
#include "quirewell/engine/edit_op.hpp"

#include <utility>

#include <gtest/gtest.h>

namespace qw::engine {
namespace {

// Sets the kind only and leaves every other part of the comment at its default, which is enough
// for the label, sub-kind and change-kind checks.
annot::NewComment comment_of(annot::CommentKind kind) {
    annot::NewComment c;
    c.kind = std::move(kind);
    return c;
}

// Page edits choose singular or plural by the length of their page list. Exactly one entry gives
// the singular, while an empty list gives the plural. Entries are counted as they stand, not as
// distinct pages: DuplicatePages{{0, 0}} is "Duplicate pages".
TEST(EditOpLabel, NamesEachEditAsUndoShowsIt) {
    // Some labels depend on more than the type. Only the CropBox counts as cropping, and the other
    // boxes shown read "Set page boxes" for one page or three. The last flag of the header,
    // watermark and background edits turns "Add" into "Update". An absent script makes
    // SetDocumentScript a deletion, but SetFieldScript still says "Edit script of". Flatten names
    // its target only when exactly one flag is set. A RemoveStamps number other than 0 and 1 reads
    // as background, so 9 does too.
    const struct {
        EditOp edit;
        // The views point at string literals, which live as long as the program, so the table can
        // hold them without copying.
        std::string_view label;
    } cases[] = {
        {RotatePages{{0}, 90}, "Rotate page"},
        {RotatePages{{}, 90}, "Rotate pages"},
        {RotatePages{{0, 1}, 90}, "Rotate pages"},
        {DeletePages{{3}}, "Delete page"},
        {DeletePages{{3, 4}}, "Delete pages"},
        {MovePages{{1}, 0}, "Move page"},
        {MovePages{{}, 0}, "Move pages"},
        {InsertBlankPage{}, "Insert blank page"},
        {DuplicatePages{{0}}, "Duplicate page"},
        {DuplicatePages{{0, 0}}, "Duplicate pages"},
        {ReplacePages{{0}, "x.pdf", nullptr, {}}, "Replace page"},
        {ReplacePages{{}, "x.pdf", nullptr, {}}, "Replace pages"},
        {SetPageBoxes{{0, 1, 2}, organize::BoxKind::CropBox, {}}, "Crop pages"},
        {SetPageBoxes{{0}, organize::BoxKind::CropBox, {}}, "Crop page"},
        {SetPageBoxes{{0}, organize::BoxKind::TrimBox, {}}, "Set page boxes"},
        {SetPageBoxes{{0, 1, 2}, organize::BoxKind::MediaBox, {}}, "Set page boxes"},
        {SetInfo{"Title", "x"}, "Change Title"},
        {InsertPages{"other.pdf", nullptr, std::nullopt, 0}, "Insert pages from other.pdf"},
        {AddBookmark{}, "Add bookmark"},
        {RenameBookmark{}, "Rename bookmark"},
        {DeleteBookmark{}, "Delete bookmark"},
        {MoveBookmark{}, "Move bookmark"},
        {SetBookmarkDestination{}, "Set bookmark destination"},
        {NumberPages{}, "Number pages"},
        {AddComment{comment_of(annot::StickyNote{})}, "Add sticky note"},
        {AddComment{comment_of(annot::Line{true, {}, {}})}, "Add arrow"},
        {AddComment{comment_of(annot::FileAttachment{})}, "Add file attachment"},
        {AddStamp{}, "Add stamp"},
        {DeleteComment{}, "Delete comment"},
        {EditComment{}, "Edit comment"},
        {Reply{}, "Reply"},
        {SetReviewState{0, 0, annot::ReviewState::Rejected, "Ann"}, "Set status Rejected"},
        {SetReviewState{0, 0, annot::ReviewState::None, "Ann"}, "Set status None"},
        {EraseInk{}, "Erase"},
        {ReplaceText{}, "Replace text"},
        {SetCheckmark{0, 0, true, ""}, "Mark with checkmark"},
        {SetCheckmark{0, 0, false, ""}, "Remove checkmark"},
        {SetLocked{0, 0, true}, "Lock comment"},
        {SetLocked{0, 0, false}, "Unlock comment"},
        {MoveComment{}, "Move comment"},
        {ResizeComment{}, "Resize comment"},
        {SetCommentStyle{}, "Change comment properties"},
        {SetCommentDetails{}, "Change comment properties"},
        {FillField{"Name.First", {}}, "Fill in Name.First"},
        {ClearForm{}, "Clear form"},
        {AddField{}, "Add field"},
        {SetFieldProperties{}, "Change field properties"},
        {SetFieldImage{"Logo", nullptr}, "Set the image of Logo"},
        {DuplicateField{}, "Duplicate field"},
        {DeleteField{}, "Delete field"},
        {SetTabOrder{}, "Set tab order"},
        {SetInitialView{}, "Change initial view"},
        {SetAltText{}, "Set alternate text"},
        {MarkDecorative{}, "Mark figure as decorative"},
        {SetDocumentScript{"init", std::nullopt}, "Delete document JavaScript"},
        {SetDocumentScript{"init", "app.alert(1)"}, "Edit document JavaScript"},
        {SetFieldScript{"Total", "calculate", std::nullopt}, "Edit script of Total"},
        {ConvertToPdfA{preflight::PdfaLevel::A2b}, "Save as PDF/A-2b"},
        {ConvertToPdfA{preflight::PdfaLevel::A3b}, "Save as PDF/A-3b"},
        {RunJavaScript{}, "Run JavaScript"},
        {RecognizeText{}, "Recognize text"},
        {ReplaceLineText{}, "Edit text"},
        {EditImage{0, 0, {ImageAction::Move{}}}, "Move image"},
        {EditImage{0, 0, {ImageAction::Rotate{1}}}, "Rotate image"},
        {EditImage{0, 0, {ImageAction::Flip{}}}, "Flip image"},
        {EditImage{0, 0, {ImageAction::Replace{}}}, "Replace image"},
        {EditImage{0, 0, {ImageAction::Delete{}}}, "Delete image"},
        {EditParagraph{}, "Edit text"},
        {MoveFieldInTabOrder{}, "Set tab order"},
        {SetHeaderFooter{{}, {}, true}, "Update header & footer"},
        {SetHeaderFooter{{}, {}, false}, "Add header & footer"},
        {SetWatermark{{}, {}, std::nullopt, true}, "Update watermark"},
        {SetWatermark{{}, {}, std::nullopt, false}, "Add watermark"},
        {SetBackground{{}, {}, std::nullopt, true}, "Update background"},
        {SetBackground{{}, {}, std::nullopt, false}, "Add background"},
        {RemoveStamps{0}, "Remove header & footer"},
        {RemoveStamps{1}, "Remove watermark"},
        {RemoveStamps{2}, "Remove background"},
        {RemoveStamps{9}, "Remove background"},
        {AddTextItem{}, "Add text"},
        {AddImageItem{}, "Add image"},
        {UpdateItem{}, "Edit content"},
        {DeleteItem{}, "Delete content"},
        {ReplaceItemImage{}, "Replace image"},
        {ApplyRedactions{}, "Apply redactions"},
        {RemoveRedactionMarks{}, "Remove redaction marks"},
        {AddLink{}, "Add link"},
        {EditLink{}, "Change link properties"},
        {DeleteLink{}, "Delete link"},
        {RemoveAllLinks{}, "Remove all links"},
        {CreateLinks{{annot::LinkGroup{}}, {}}, "Create link"},
        {CreateLinks{{}, {}}, "Create links"},
        {ImportFormData{"values.xfdf", nullptr}, "Import values.xfdf"},
        {RemoveHiddenInformation{}, "Remove hidden information"},
        {Sanitize{}, "Sanitize document"},
        {Flatten{true, false}, "Flatten comments"},
        {Flatten{false, true}, "Flatten form fields"},
        {Flatten{true, true}, "Flatten"},
        {Flatten{false, false}, "Flatten"},
        {ProtectWithPassword{}, "Protect with password"},
        {RemoveSecurity{}, "Remove security"},
        {Batch{"Recognize text on 3 pages", {RotatePages{{0}, 90}}}, "Recognize text on 3 pages"},
    };
    // The number printed on failure is the position of the alternative in the variant, not the row
    // of the table.
    for (const auto& c : cases) EXPECT_EQ(c.edit.label(), c.label) << "edit " << c.edit.index();
}

// The sub-kind matters only for some kinds, and numbers outside the known range still get a name.
// For kind 4, both 1 and 3 give "arrow". For kind 8, the unknown sub-kind 9 falls back to
// "checkmark", the name of sub-kind 0. Kind 255 falls back to "signature".
TEST(EditOpLabel, CommentKindNames) {
    const struct {
        std::uint8_t kind, sub_kind;
        std::string_view name;
    } cases[] = {
        {0, 0, "sticky note"},   {1, 0, "highlight"},       {1, 1, "underline"},     {1, 2, "strikethrough"},
        {1, 3, "squiggly underline"}, {2, 0, "rectangle"},  {3, 0, "oval"},          {4, 0, "line"},
        {4, 1, "arrow"},         {4, 3, "arrow"},           {5, 0, "drawing"},       {6, 0, "text box"},
        {7, 0, "text"},          {8, 0, "checkmark"},       {8, 1, "cross"},         {8, 2, "dot"},
        {8, 3, "line"},          {8, 9, "checkmark"},
        {9, 0, "signature"},     {10, 0, "stamp"},          {11, 0, "signature"},    {12, 1, "stamp"},
        {13, 0, "redaction mark"}, {14, 0, "polygon"},      {14, 1, "cloud"},        {15, 0, "connected lines"},
        {16, 0, "callout"},      {17, 0, "inserted text"},  {18, 0, "file attachment"}, {19, 0, "signature"},
        {255, 7, "signature"},
    };
    // The casts print the numbers as digits, since a std::uint8_t would be streamed as a
    // character.
    for (const auto& c : cases)
        EXPECT_EQ(comment_kind_name(c.kind, c.sub_kind), c.name) << int(c.kind) << "/" << int(c.sub_kind);
}

// These numbers are the second argument of comment_kind_name, so the two functions must agree on
// them: Squiggly gives 3, and 1/3 is "squiggly underline"; Dot gives 2, and 8/2 is "dot". A kind
// without variants, such as Oval, gives 0.
TEST(EditOpLabel, SubKindComesFromTheCommentData) {
    EXPECT_EQ(comment_sub_kind(comment_of(annot::TextMarkup{annot::MarkupStyle::Squiggly, {}})), 3);
    EXPECT_EQ(comment_sub_kind(comment_of(annot::Line{true, {}, {}})), 1);
    EXPECT_EQ(comment_sub_kind(comment_of(annot::Polygon{true, {}})), 1);
    EXPECT_EQ(comment_sub_kind(comment_of(annot::FillSignMark{annot::SignMark::Dot, {}})), 2);
    annot::PictureStamp picture;
    // This flag alone moves the sub-kind of a picture stamp to 1.
    picture.image = true;
    EXPECT_EQ(comment_sub_kind(comment_of(picture)), 1);
    EXPECT_EQ(comment_sub_kind(comment_of(annot::Oval{})), 0);
}

// A batch whose edits agree keeps their kind, and one Document edit among them makes the whole
// batch Document. Inner batches are looked through. An empty batch has nothing to go by and gives
// Document.
TEST(EditOpChangeKind, SaysHowMuchTheEditChanges) {
    using K = ChangeKind;
    // AddComment appears twice because its answer depends on the comment it carries: a file
    // attachment changes the Document, a sticky note only the Comments. Likewise, running a script
    // counts as FieldValues, while storing one in a field counts as Document.
    const struct {
        EditOp edit;
        ChangeKind kind;
    } cases[] = {
        {AddComment{comment_of(annot::FileAttachment{})}, K::Document},
        {AddComment{comment_of(annot::StickyNote{})}, K::Comments},
        {AddStamp{}, K::Comments},
        {SetLocked{}, K::Comments},
        {SetCommentDetails{}, K::Comments},
        {FillField{}, K::FieldValues},
        {ClearForm{}, K::FieldValues},
        {SetFieldImage{}, K::FieldValues},
        {RunJavaScript{}, K::FieldValues},
        {SetFieldScript{}, K::Document},
        {AddLink{}, K::Document},
        {RotatePages{}, K::Document},
        {Batch{"b", {FillField{}, ClearForm{}}}, K::FieldValues},
        {Batch{"b", {FillField{}, RotatePages{}}}, K::Document},
        {Batch{"b", {Reply{}, Batch{"c", {MoveComment{}}}}}, K::Comments},
        {Batch{"b", {}}, K::Document},
    };
    for (const auto& c : cases) EXPECT_EQ(c.edit.change_kind(), c.kind) << c.edit.label();
}

// One default value of every edit, by number.
template <std::size_t... I>
std::vector<EditOp> every_edit(std::index_sequence<I...>) {
    // Expands to one element per index, each with a default-built alternative chosen by position.
    // This needs every alternative to be default constructible and fails to compile if an index
    // lies beyond the end of the variant.
    return {EditOp(EditOp::Value(std::in_place_index<I>))...};
}

// The adjacent literals join into one string in which letter i is the category of alternative i.
// The order of the variant is thus part of this test: index 7, the D within the first row of P, is
// an edit that sits among the page edits but needs the right to change the document. Adding or
// moving an alternative means changing the letter at its position, and a new total means changing
// both 72s.
TEST(EditOpPermission, EveryEditBelongsToItsCategory) {
    // P = page changes, C = comments, F = form filling, D = changes to the document, S = security,
    // B = batch (an empty one passes).
    constexpr std::string_view kCategories =
        "PPPPPPPDPPPPPPP"
        "CCCCCCCCCCCCCC"
        "FFDDFDDDDDDDDDF"
        "DDDDDDDDDDDDDDDDDDDDDDDDD"
        "SSB";
    static_assert(kCategories.size() == 72);
    const auto edits = every_edit(std::make_index_sequence<72>{});
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const EditOp& edit = edits[i];
        ASSERT_EQ(edit.index(), i);
        // A default batch has an empty title and so an empty label; any other edit must have a
        // text.
        EXPECT_FALSE(edit.label().empty() && kCategories[i] != 'B') << i;
        // The first member holds the permission bits and the second lifts all limits. With it set,
        // every edit passes even though no bit is.
        EXPECT_TRUE(edit.check_permission({0, true})) << i;
        // With no bits and no override, every category must refuse, each in its own words.
        const auto refused = edit.check_permission({0, false});
        std::string_view expected;
        switch (kCategories[i]) {
            case 'P': expected = "page changes"; break;
            case 'C': expected = "comments"; break;
            case 'F': expected = "filling in form fields"; break;
            case 'D': expected = "changes to the document"; break;
            case 'S': expected = "changing security"; break;
            default: break;
        }
        // Only the batch leaves the expected text empty: it has no rule of its own, and without
        // edits there is nothing to refuse.
        if (expected.empty()) {
            EXPECT_TRUE(refused) << i;
        } else {
            ASSERT_FALSE(refused) << i;
            EXPECT_EQ(refused.error(), Error::not_permitted(std::string(expected))) << i;
        }
    }
}

TEST(EditOpPermission, EachCategoryAsksForItsBits) {
    // Form filling passes with either 0x100 or 0x20, and comments need 0x20. Page changes pass
    // with 0x400 or 0x8, but SetInfo passes only with 0x8 of those two. AddField is refused with
    // 0x100 | 0x20, since the right to fill in fields doesn't cover making them. Security edits
    // need every bit of 0xF3C: 0xF38 lacks 0x4, 0xB3C lacks 0x400, and both are refused. Extra
    // bits, as in 0xFFFFFFFF, do no harm.
    const struct {
        EditOp edit;
        std::uint32_t p;
        bool allowed;
    } cases[] = {
        {RotatePages{{0}, 90}, 0x400, true},
        {InsertPages{}, 0x8, true},
        {SetInfo{"Title", "x"}, 0x400, false},
        {SetInfo{"Title", "x"}, 0x8, true},
        {Reply{}, 0x20, true},
        {Reply{}, 0x100 | 0x8, false},
        {FillField{}, 0x100, true},
        {FillField{}, 0x20, true},
        {FillField{}, 0x8, false},
        {SetFieldImage{}, 0x20, true},
        {AddField{}, 0x100 | 0x20, false},
        {RemoveSecurity{}, 0xF3C, true},
        {RemoveSecurity{}, 0xFFFFFFFF, true},
        {ProtectWithPassword{}, 0xF38, false},
        {ProtectWithPassword{}, 0xB3C, false},
    };
    // The override is off in every row, so the bits alone decide.
    for (const auto& c : cases)
        EXPECT_EQ(c.edit.check_permission({c.p, false}).has_value(), c.allowed)
            << c.edit.label() << " with P " << std::hex << c.p;
}

TEST(EditOpPermission, ABatchAnswersForItsFirstRefusedEdit) {
    // With 0x400 the rotation passes, while FillField and SetInfo would both be refused. The error
    // names form filling because the edits are asked in order and the first refusal is the answer.
    const EditOp batch = Batch{"b", {RotatePages{{0}, 90}, FillField{}, SetInfo{"Title", ""}}};
    const auto refused = batch.check_permission({0x400, false});
    ASSERT_FALSE(refused);
    EXPECT_EQ(to_string(refused.error()),
              "the document's security settings don't allow filling in form fields; open it with the owner password "
              "to make this change");
    // One bit for each of the three edits: 0x400 for rotating, 0x100 for filling, 0x8 for the
    // title.
    EXPECT_TRUE(batch.check_permission({0x400 | 0x100 | 0x8, false}));
    EXPECT_TRUE(batch.check_permission({0, true}));
    const EditOp nested = Batch{"outer", {Batch{"inner", {Reply{}}}}};
    // The refusal comes up through both batches unchanged and names the category of the inner
    // edit.
    EXPECT_EQ(nested.check_permission({0x400, false}).error(), Error::not_permitted("comments"));
}

TEST(EditOpFormScripts, FoundAtAnyDepthOfBatches) {
    // Clearing a form and storing a document script don't count as running form scripts, but
    // setting a field's script does. In the last row the only edit that counts lies three batches
    // deep, behind one that doesn't.
    const struct {
        EditOp edit;
        bool runs;
    } cases[] = {
        {FillField{}, true},
        {SetFieldScript{}, true},
        {RunJavaScript{}, true},
        {ClearForm{}, false},
        {SetDocumentScript{}, false},
        {Batch{"b", {}}, false},
        {Batch{"b", {RotatePages{}, ClearForm{}}}, false},
        {Batch{"b", {RotatePages{}, Batch{"c", {Batch{"d", {FillField{}}}}}}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.edit.runs_form_scripts(), c.runs) << c.edit.label();
}

// A copied batch must own its edits all the way down. If the copy shared them with the original,
// clearing its list would empty the original as well, and both checks on the original would fail.
TEST(EditOp, CopiesABatchWhole) {
    // The only edit that runs scripts sits in the inner batch, so runs_form_scripts also proves
    // that the nested level was kept.
    const EditOp original = Batch{"b", {RotatePages{{0}, 90}, Batch{"c", {FillField{"A", {}}}}}};
    EditOp copy = original;
    std::get<Batch>(copy.value).edits.clear();
    EXPECT_EQ(std::get<Batch>(original.value).edits.size(), 2u);
    EXPECT_TRUE(original.runs_form_scripts());
    EXPECT_FALSE(copy.runs_form_scripts());
}

}  // namespace
}  // namespace qw::engine
