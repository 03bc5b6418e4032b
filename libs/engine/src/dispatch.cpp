// The edit dispatcher: one arm per edit, each forwarding to its feature library and wrapping that
// library's error in the engine's.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "quirewell/a11y/alt.hpp"
#include "quirewell/annot/edit.hpp"
#include "quirewell/annot/links.hpp"
#include "quirewell/edit/flatten.hpp"
#include "quirewell/edit/images.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/edit/marks.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/engine/edit_context.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/page_source.hpp"
#include "quirewell/engine/pictures.hpp"
#include "quirewell/engine/protection.hpp"
#include "quirewell/engine/script_host.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/properties.hpp"
#include "quirewell/forms/scripts.hpp"
#include "quirewell/forms/tab_order.hpp"
#include "quirewell/ocr/page_layer.hpp"
#include "quirewell/organize/boxes.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/organize/labels.hpp"
#include "quirewell/organize/operations.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/outline.hpp"
#include "quirewell/organize/view.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/preflight/pdfa.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "quirewell/xfdf/xfdf.hpp"

namespace qw::engine {
namespace {

// The callee's result with its error wrapped by `wrap`; the value is dropped.
template <typename R, typename W>
Result<void> wrapped(R&& result, W wrap) {
    // Moves the error out of the callee's result, so that result must not be read for its error
    // afterwards.
    if (!result) return std::unexpected(wrap(std::move(result.error())));
    return {};
}

Result<void> pages(auto&& result) { return wrapped(result, Error::pages); }
Result<void> bookmarks(auto&& result) { return wrapped(result, Error::bookmarks); }
Result<void> comments(auto&& result) { return wrapped(result, Error::comments); }
Result<void> forms_(auto&& result) { return wrapped(result, Error::forms); }
Result<void> edits(auto&& result) { return wrapped(result, Error::edit); }
Result<void> redaction(auto&& result) { return wrapped(result, Error::redact); }
// The accessibility library's error is turned into text first, because the engine's alt text error
// is built from a message.
Result<void> alt_text(auto&& result) {
    return wrapped(result, [](const a11y::Error& e) { return Error::alt_text(a11y::to_string(e)); });
}

// For refusals decided in this dispatcher, where no library call failed and there is no error to
// wrap.
Error edit_message(std::string text) { return Error::edit(edit::Error::message(std::move(text))); }

// Visitor over the edit variant. std::visit needs an overload for every alternative, so a new edit
// type without an arm here fails to compile. It holds references to the document and context and
// must not outlive them; apply_to builds one per edit.
struct Dispatch {
    cos::Document& doc;
    EditContext& ctx;

    // The context's script host, or one that lets everything pass.
    forms::ScriptHook& hook() {
        if (ctx.script_host) return *ctx.script_host;
        return no_scripts;
    }
    // A member rather than a local of hook(), because hook() returns a reference to it that must
    // stay valid during the library call.
    forms::NoScripts no_scripts;

    // Asks the context again on each call instead of keeping a value, so edits in one batch don't
    // share a single result.
    annot::EditContext fresh() { return new_name_and_date(ctx); }

    Result<void> operator()(const RotatePages& e) { return pages(organize::rotate_pages(doc, e.pages, e.angle)); }
    Result<void> operator()(const DeletePages& e) { return pages(organize::delete_pages(doc, e.pages)); }
    Result<void> operator()(const MovePages& e) { return pages(organize::move_pages(doc, e.pages, e.to)); }
    Result<void> operator()(const InsertBlankPage& e) {
        return pages(organize::insert_blank_page(doc, e.position, e.width, e.height));
    }
    Result<void> operator()(const DuplicatePages& e) {
        // The edit is const but carries a pointer, through which the library can hand signature
        // details back to whoever made the edit.
        return pages(organize::duplicate_pages(doc, e.pages, e.removed_signatures.get()));
    }
    Result<void> operator()(const ReplacePages& e) {
        // The source is loaded before the document is touched, so an unreadable source leaves the
        // pages as they were.
        auto source = load_page_source(e.source_name, e.source_bytes);
        if (!source) return std::unexpected(std::move(source.error()));
        return pages(organize::replace_pages(doc, e.pages, *source, e.source_pages));
    }
    Result<void> operator()(const SetPageBoxes& e) { return pages(organize::set_page_boxes(doc, e.pages, e.box, e.area)); }
    Result<void> operator()(const SetInfo& e) { return pages(organize::set_info_string(doc, e.key, e.value)); }
    Result<void> operator()(const InsertPages& e) {
        auto source = load_page_source(e.source_name, e.source_bytes);
        if (!source) return std::unexpected(std::move(source.error()));
        PageList list;
        // No list means every page of the source, counted in the source and not in the target: a
        // three-page source gives 0, 1, 2. A list that is present but empty is passed on as it is.
        if (e.source_pages) {
            list = *e.source_pages;
        } else {
            auto count = organize::page_count(*source);
            if (!count) return std::unexpected(Error::pages(std::move(count.error())));
            list.reserve(*count);
            for (std::size_t i = 0; i < *count; ++i) list.push_back(i);
        }
        return pages(organize::insert_pages(doc, *source, list, e.position, e.removed_signatures.get()));
    }
    Result<void> operator()(const AddBookmark& e) {
        return bookmarks(organize::add_bookmark(doc, e.parent, e.index, e.title, e.page));
    }
    Result<void> operator()(const RenameBookmark& e) { return bookmarks(organize::rename_bookmark(doc, e.path, e.title)); }
    Result<void> operator()(const DeleteBookmark& e) { return bookmarks(organize::delete_bookmark(doc, e.path)); }
    Result<void> operator()(const MoveBookmark& e) {
        return bookmarks(organize::move_bookmark(doc, e.path, e.new_parent, e.index));
    }
    Result<void> operator()(const SetBookmarkDestination& e) {
        return bookmarks(organize::set_bookmark_destination(doc, e.path, e.page));
    }
    Result<void> operator()(const NumberPages& e) {
        return pages(organize::number_pages(doc, e.first, e.last, e.style, e.prefix, e.start));
    }
    Result<void> operator()(const AddComment& e) { return comments(annot::add_comment(doc, e.comment, fresh())); }
    // Returned without a wrapper, as are the other picture and protection helpers, because they
    // already give the engine's own error.
    Result<void> operator()(const AddStamp& e) { return add_picture_stamp(doc, e, fresh()); }
    Result<void> operator()(const DeleteComment& e) { return comments(annot::delete_comment(doc, e.page, e.index)); }
    Result<void> operator()(const EditComment& e) {
        return comments(annot::edit_comment(doc, e.page, e.index, e.text, fresh()));
    }
    Result<void> operator()(const Reply& e) {
        return comments(annot::reply(doc, e.page, e.index, e.text, e.author, fresh()));
    }
    Result<void> operator()(const SetReviewState& e) {
        return comments(annot::set_review_state(doc, e.page, e.index, e.state, e.author, fresh()));
    }
    Result<void> operator()(const EraseInk& e) {
        return comments(annot::erase_ink(doc, e.page, e.index, e.path, e.width, fresh()));
    }
    // Marks a replacement with annotations and leaves the page's own text alone. ReplaceLineText
    // is the edit that goes to the text editing library.
    Result<void> operator()(const ReplaceText& e) {
        const TextReplacement& r = e.replacement;
        return comments(
            annot::replace_text_markup(doc, e.page, r.quads, r.text, r.author, r.strike_out, r.caret, fresh()));
    }
    Result<void> operator()(const SetCheckmark& e) {
        return comments(annot::set_checkmark(doc, e.page, e.index, e.marked, e.author, fresh()));
    }
    Result<void> operator()(const SetLocked& e) { return comments(annot::set_locked(doc, e.page, e.index, e.locked)); }
    Result<void> operator()(const MoveComment& e) {
        return comments(annot::move_comment(doc, e.page, e.index, fresh(), e.dx, e.dy));
    }
    Result<void> operator()(const ResizeComment& e) {
        return comments(annot::resize_comment(doc, e.page, e.index, e.rect, fresh()));
    }
    Result<void> operator()(const SetCommentStyle& e) {
        return comments(annot::set_properties(doc, e.page, e.index, e.style.colour, e.style.opacity, e.style.width,
                                              fresh()));
    }
    Result<void> operator()(const SetCommentDetails& e) {
        return comments(annot::set_subject_and_icon(doc, e.page, e.index, e.author, e.subject, e.icon, fresh()));
    }
    // Serves a fill that stands alone. Fills inside a batch don't pass through here, so a change
    // to this arm must also be made in the Batch arm.
    Result<void> operator()(const FillField& e) { return forms_(forms::fill_field(doc, e.field, e.value, hook())); }
    Result<void> operator()(const ClearForm& e) { return forms_(forms::reset_fields(doc, e.fields)); }
    Result<void> operator()(const AddField& e) { return forms_(forms::add_field(doc, e.page, e.rect, e.field, e.name)); }
    Result<void> operator()(const SetFieldProperties& e) {
        return forms_(forms::set_field_properties(doc, e.field, e.properties));
    }
    Result<void> operator()(const SetFieldImage& e) { return set_field_image(doc, e); }
    Result<void> operator()(const DuplicateField& e) {
        auto added = forms::author::duplicate_field(doc, e.field, e.pages);
        if (!added) return std::unexpected(Error::forms(std::move(added.error())));
        // Zero copies means the field was on all the pages asked for. That is reported as an
        // error, so an edit that changed nothing doesn't pass for a success.
        if (*added == 0)
            return std::unexpected(Error::forms(forms::Error::invalid_value(fmt::format("{} is already on those pages", e.field))));
        return {};
    }
    Result<void> operator()(const DeleteField& e) { return forms_(forms::delete_field(doc, e.field)); }
    Result<void> operator()(const SetTabOrder& e) { return forms_(forms::set_tab_order(doc, e.pages, e.order)); }
    Result<void> operator()(const SetInitialView& e) { return pages(organize::set_initial_view(doc, e.view)); }
    Result<void> operator()(const SetAltText& e) {
        // Keeps missing text apart from empty text: no value stays empty in the optional, while ""
        // arrives as a present, zero-length string. The view points into the edit, which outlives
        // the call.
        std::optional<std::string_view> text;
        if (e.text) text = *e.text;
        // The edit carries only the object number, so the generation is looked up in the document
        // as it stands now.
        return alt_text(a11y::set_alt_text(doc, e.object, doc.generation_of(e.object), text));
    }
    Result<void> operator()(const MarkDecorative& e) {
        return alt_text(a11y::mark_decorative(doc, e.object, doc.generation_of(e.object)));
    }
    Result<void> operator()(const SetDocumentScript& e) {
        return forms_(forms::set_document_script(doc, e.name, e.script));
    }
    Result<void> operator()(const SetFieldScript& e) {
        // The script is stored first, because the recalculation has to see it. If storing fails,
        // nothing is recalculated. SetDocumentScript, by contrast, stores without recalculating.
        if (auto set = forms::set_field_script(doc, e.field, e.event, e.script); !set)
            return std::unexpected(Error::forms(std::move(set.error())));
        return forms_(forms::recalculate(doc, hook()));
    }
    Result<void> operator()(const ConvertToPdfA& e) {
        return wrapped(preflight::convert_pdfa(doc, e.level), [](const preflight::Error& error) {
            // An error from the PDF layer keeps the cause that layer gives. Every other conversion
            // error is classed as damage.
            const Cause cause = error.kind == preflight::Error::Kind::Pdf ? cause_of(error.pdf) : Cause::Damaged;
            return Error{Error::Kind::Other, preflight::to_string(error), cause};
        });
    }
    // Takes a list of changes gathered beforehand and applies it; no script source is handed over
    // here.
    Result<void> operator()(const RunJavaScript& e) {
        return forms_(forms::apply_script_changes(doc, e.changes, hook()));
    }
    Result<void> operator()(const RecognizeText& e) { return edits(ocr::add_text_layer(doc, e.page, e.words)); }
    Result<void> operator()(const ReplaceLineText& e) { return edits(edit::replace_text(doc, e.page, e.line, e.text)); }
    Result<void> operator()(const EditImage& e) { return edit_image(doc, e); }
    Result<void> operator()(const EditParagraph& e) {
        // As with alt text, an absent value differs from an empty one, so a change of style can
        // come without new text.
        std::optional<std::string_view> text;
        if (e.text) text = *e.text;
        return edits(edit::edit_paragraph(doc, e.page, e.paragraph, text, e.change));
    }
    Result<void> operator()(const MoveFieldInTabOrder& e) {
        // The flag is turned round on the way: later = true passes false, and later = false passes
        // true. Dropping the negation would move fields the wrong way.
        return forms_(forms::order_page_widgets(doc, e.field, !e.later));
    }
    Result<void> operator()(const SetHeaderFooter& e) {
        // The time comes from the context instead of the clock, so the result depends only on what
        // the caller supplied.
        return edits(edit::add_header_footer(doc, e.pages, e.settings, e.update, ctx.now));
    }
    Result<void> operator()(const SetWatermark& e) {
        // The edit is const, so its settings are copied and the picture is placed through the
        // copy. This must come before the watermark is added, since the settings passed on refer
        // to the picture. A failed placement returns before any watermark is added.
        edit::WatermarkSettings settings = e.settings;
        if (auto placed = place_stamp_picture(doc, e.picture, settings.picture); !placed) return placed;
        return edits(edit::add_watermark(doc, e.pages, settings, e.update));
    }
    Result<void> operator()(const SetBackground& e) {
        // Same order as for a watermark: picture first, then the background that uses it.
        edit::BackgroundSettings settings = e.settings;
        if (auto placed = place_stamp_picture(doc, e.picture, settings.picture); !placed) return placed;
        return edits(edit::add_background(doc, e.pages, settings, e.update));
    }
    Result<void> operator()(const RemoveStamps& e) {
        // There are three kinds; any other number names stamps no page can have.
        if (e.kind > static_cast<std::uint8_t>(edit::StampKind::Background))
            return std::unexpected(edit_message("there is nothing to remove"));
        // Stamps are removed from the whole document; the edit has no page list of its own.
        const PageList all = page_list(doc);
        auto removed = edit::remove_stamps(doc, all, static_cast<edit::StampKind>(e.kind));
        if (!removed) return std::unexpected(Error::edit(std::move(removed.error())));
        // Finding none gives the same message as an unknown kind, so the user sees one answer for
        // both.
        if (*removed == 0) return std::unexpected(edit_message("there is nothing to remove"));
        return {};
    }
    Result<void> operator()(const AddTextItem& e) { return edits(edit::add_item(doc, e.page, edit::Item{e.item})); }
    Result<void> operator()(const AddImageItem& e) { return add_image_item(doc, e); }
    Result<void> operator()(const UpdateItem& e) { return edits(edit::update_item(doc, e.page, e.index, e.item)); }
    Result<void> operator()(const DeleteItem& e) { return edits(edit::delete_item(doc, e.page, e.index)); }
    Result<void> operator()(const ReplaceItemImage& e) { return replace_item_image(doc, e); }
    Result<void> operator()(const ApplyRedactions& e) {
        // No page list leaves this empty, which differs from a list with no pages in it. The span
        // only views the edit's list and copies nothing.
        std::optional<std::span<const std::uint64_t>> selected;
        if (e.pages) selected = std::span<const std::uint64_t>(*e.pages);
        auto applied = redact::apply(doc, selected, {}, redact::check_page_text);
        // The caller's report is filled only on success; after a failure it keeps whatever it held
        // before.
        if (applied && e.report) *e.report = *applied;
        return redaction(std::move(applied));
    }
    Result<void> operator()(const RemoveRedactionMarks&) { return redaction(redact::remove_marks(doc)); }
    Result<void> operator()(const AddLink& e) { return comments(annot::add_link(doc, e.page, e.rect, e.target, e.border)); }
    Result<void> operator()(const EditLink& e) {
        return comments(annot::edit_link(doc, e.page, e.index, e.rect, e.target, e.border));
    }
    Result<void> operator()(const DeleteLink& e) { return comments(annot::delete_link(doc, e.page, e.index)); }
    Result<void> operator()(const RemoveAllLinks& e) {
        auto removed = annot::remove_all_links(doc, e.pages);
        if (!removed) return std::unexpected(Error::comments(std::move(removed.error())));
        // Removing nothing is an error here, so the edit doesn't count as a change.
        if (*removed == 0) return std::unexpected(edit_message("there are no links to remove"));
        return {};
    }
    Result<void> operator()(const CreateLinks& e) {
        auto created = annot::create_links(doc, e.links, e.border);
        if (!created) return std::unexpected(Error::comments(std::move(created.error())));
        // Likewise an error when no link was made, even though the library call itself succeeded.
        if (*created == 0) return std::unexpected(edit_message("no web addresses were found"));
        return {};
    }
    Result<void> operator()(const ImportFormData& e) {
        // An edit without bytes is read as empty input, and the import library decides what that
        // means.
        auto summary = xfdf::import(doc, e.bytes ? e.bytes->span() : std::span<const std::uint8_t>());
        if (summary && e.notes) {
            e.notes->unmatched = summary->unmatched;
            // Cleared before filling, so applying the same edit a second time doesn't list its
            // refusals twice.
            e.notes->refused.clear();
            for (const xfdf::Refusal& r : summary->refused) e.notes->refused.emplace_back(r.name, r.reason);
            // Tells the caller how far the import reached: comments alone, or anything beyond
            // them, which counts as a change to the document.
            e.notes->touched = summary->beyond_comments ? ChangeKind::Document : ChangeKind::Comments;
        }
        // Comes last because the notes above still need the summary, and only its error is passed
        // on.
        return wrapped(std::move(summary), Error::form_data);
    }
    Result<void> operator()(const RemoveHiddenInformation& e) {
        return redaction(redact::remove_hidden(doc, e.categories));
    }
    Result<void> operator()(const Sanitize&) { return redaction(redact::sanitize(doc)); }
    Result<void> operator()(const Flatten& e) {
        return edits(edit::flatten(doc, page_list(doc), e.comments, e.fields));
    }
    Result<void> operator()(const ProtectWithPassword& e) { return protect_with_password(doc, e.request, ctx); }
    Result<void> operator()(const RemoveSecurity&) {
        // Refused on an unprotected document instead of quietly succeeding with nothing done.
        if (!doc.is_encrypted()) return std::unexpected(Error::protection("the document isn't protected"));
        doc.remove_encryption();
        return {};
    }
    // Applies the edits in order and stops at the first error, which it returns. The edits before
    // it have already changed the document by then. An empty batch succeeds.
    Result<void> operator()(const Batch& e) {
        std::optional<forms::FieldFiller> filler;  // over a run of fills, which then read the form once
        for (const EditOp& inner : e.edits) {
            if (const auto* fill = std::get_if<FillField>(&inner.value)) {
                // Built at the first fill of a run and reused for the following ones, so a long
                // run doesn't read the form again for each field.
                if (!filler) filler.emplace(doc);
                if (auto done = forms_(filler->fill(fill->field, fill->value, hook())); !done) return done;
                continue;
            }
            // Any other edit may change the form, so what the filler read can no longer be relied
            // on. The run fill, fill, add field, fill therefore builds two fillers.
            filler.reset();
            // Goes back through apply_to with the same context, so a batch may hold further
            // batches. Each of them keeps its own filler.
            if (auto done = apply_to(doc, inner, ctx); !done) return done;
        }
        return {};
    }
};

}  // namespace

// The single way into the arms above, for lone edits and for those inside a batch. The empty
// braces make the fallback script host.
Result<void> apply_to(cos::Document& document, const EditOp& edit, EditContext& context) {
    Dispatch dispatch{document, context, {}};
    return std::visit(dispatch, edit.value);
}

// Zero-based indices of all pages, in order: a document of three pages gives 0, 1, 2. The page
// tree is walked on each call, so the list fits the document as it is at that moment.
PageList page_list(const cos::Document& document) {
    const std::size_t n = pagetree::list_pages(document).size();
    PageList all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    return all;
}

// Takes its argument by value so the entries can be moved out of it. Existing entries stay in
// front and the new ones follow in their order, separately for each of the four lists.
void ScriptOutput::append(ScriptOutput other) {
    auto extend = [](auto& to, auto& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    extend(alerts, other.alerts);
    extend(console, other.console);
    extend(effects, other.effects);
    extend(errors, other.errors);
}

}  // namespace qw::engine
