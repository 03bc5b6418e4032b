// Edits applied all or nothing, with undo and redo, and the rewrite that brings a document's bytes
// and derived data up to date after each change.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <new>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/edit_context.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/script_host.hpp"
#include "quirewell/engine/session.hpp"
#include "structure.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::engine {

namespace {

// The rewrite after a change, with an escaped exception as ReopenFailed, or Limit when memory ran out.
template <typename F>
Result<void> rewrite_guarded(F&& rewrite) {
    try {
        return rewrite();
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::out_of_memory());
    } catch (...) {
        return std::unexpected(Error::reopen_failed(current_exception_text()));
    }
}

// Every bit a restricted user needs before the security of the file may change.
constexpr std::uint32_t kAllChangeBits = 0xF3C;

// The marks a signed document must not gain: they make the next save a full rewrite.
bool rewrite_marks(const cos::Document& model) { return model.security_changed() || model.needs_full_rewrite(); }

// The passwords an edit sets: none, or (open, permissions).
std::optional<std::pair<Password, Password>> passwords_set_by(const EditOp& edit) {
    if (const auto* protect = std::get_if<ProtectWithPassword>(&edit.value)) {
        const ProtectRequest& r = protect->request;
        return std::pair{r.open_password, r.permissions_password ? r.permissions_password : r.open_password};
    }
    if (std::holds_alternative<RemoveSecurity>(edit.value)) return std::pair{Password{}, Password{}};
    if (const auto* batch = std::get_if<Batch>(&edit.value)) {
        for (auto it = batch->edits.rbegin(); it != batch->edits.rend(); ++it)
            if (auto set = passwords_set_by(*it)) return set;
    }
    return std::nullopt;
}

std::uint64_t nanoseconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() %
                                      1'000'000'000);
}

// Puts an entry's model and passwords into the edit state; the ones it replaces go into the entry.
void exchange(EditState& state, UndoEntry& entry) {
    std::swap(state.document, entry.document);
    std::swap(state.open_password, entry.open_password);
    std::swap(state.permissions_password, entry.permissions_password);
}

}  // namespace

Result<void> Session::apply(DocId id, EditOp edit) {
    const std::optional<std::int64_t> time = clock_seconds();
    const CalendarDate today = now();
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;

    EditContext context;
    context.now = today;
    context.seed = ((id << 48) ^ doc.change_counter_) ^ kSplitMix64Gamma;
    if (time) {
        context.mod_date = cos::pdf_date(*time);
        context.seed ^= std::rotl(static_cast<std::uint64_t>(*time), 17) ^ (nanoseconds_now() << 32);
    }

    const bool is_signed = doc.file_signed();
    if (!doc.edit_state_) return std::unexpected(Error::not_editable(doc.read_only_reason_.value_or("")));
    EditState& state = *doc.edit_state_;

    std::optional<Permissions> restricted_permissions;
    if (const cos::HandlerRef& handler = state.document.read_handler()) {
        const Permissions permissions{static_cast<std::uint32_t>(handler->params.p),
                                      !handler->opened_with_user_password};
        if (auto checked = edit.check_permission(permissions); !checked) return checked;
        if (!permissions.full_access) restricted_permissions = permissions;
    }

    // An import says what it changed, so the rewrite re-reads no more than that.
    auto* import = std::get_if<ImportFormData>(&edit.value);
    if (import && !import->notes) import->notes = std::make_shared<ImportNotes>();

    cos::Document copy = state.document;
    if (!javascript_off && edit.runs_form_scripts())
        context.script_host = std::make_shared<ScriptHost>(ScriptHost::new_(copy, doc.name_));

    const std::string label = edit.label();
    Result<void> dispatched;
    try {
        dispatched = apply_to(copy, edit, context);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::out_of_memory());
    } catch (...) {
        Error error = Error::other(fmt::format("{} failed unexpectedly ({}); the document was not changed", label,
                                               current_exception_text()));
        error.given_cause = Cause::Crashed;
        return std::unexpected(std::move(error));
    }
    if (!dispatched) return std::unexpected(dispatched.error());

    // A restricted user may not take the encryption off (or put new encryption on) through an edit
    // whose own category asks for less than every change right.
    if (restricted_permissions && copy.security_changed() && !state.document.security_changed() &&
        (restricted_permissions->p & kAllChangeBits) != kAllChangeBits)
        return std::unexpected(Error::not_permitted("changing security"));
    if (is_signed && !rewrite_marks(state.document) && rewrite_marks(copy))
        return std::unexpected(Error::in_signed_document(label));

    const ChangeKind kind = import ? import->notes->touched : edit.change_kind();
    UndoEntry entry{label, std::move(state.document), state.open_password, state.permissions_password, kind};
    state.document = std::move(copy);
    if (auto set = passwords_set_by(edit)) {
        state.open_password = std::move(set->first);
        state.permissions_password = std::move(set->second);
    }
    state.undo.push_back(std::move(entry));
    doc.sync_pending_password();

    Result<void> outcome = rewrite_guarded([&] { return rewrite_and_reopen(doc, kind); });
    if (!outcome) {
        UndoEntry previous = std::move(state.undo.back());
        state.undo.pop_back();
        state.document = std::move(previous.document);
        state.open_password = std::move(previous.open_password);
        state.permissions_password = std::move(previous.permissions_password);
        doc.sync_pending_password();
        (void)guarded([&] { return doc.rebuild(); });
        return outcome;
    }
    // Trimmed and cleared only now, so a failed rewrite loses no history.
    state.undo.back().held_bytes = state.undo.back().document.held_beyond(state.document);
    std::size_t held = 0;
    for (const UndoEntry& step : state.undo) held += step.held_bytes;
    std::size_t drop = 0;
    while (drop < state.undo.size() && (state.undo.size() - drop > kMaxUndo || held > undo_byte_limit))
        held -= state.undo[drop++].held_bytes;
    state.undo.erase(state.undo.begin(), state.undo.begin() + static_cast<std::ptrdiff_t>(drop));
    state.redo.clear();
    doc.dirty_ = true;
    doc.change_counter_ += 1;
    if (context.script_host) {
        ScriptHost& host = *context.script_host;
        doc.script_output_.append(ScriptOutput{std::move(host.alerts), std::move(host.console), std::move(host.effects),
                                              std::move(host.errors)});
    }
    return {};
}

namespace {

// Undo and redo: moves the last entry of `from` into the edit state and the current state onto
// `to`; a failed rewrite puts everything back.
Result<std::string> step(Session& session, OpenDocument& doc, bool undoing) {
    EditState& state = *DocumentAccess::edit_state(doc);
    std::vector<UndoEntry>& from = undoing ? state.undo : state.redo;
    std::vector<UndoEntry>& to = undoing ? state.redo : state.undo;
    UndoEntry entry = std::move(from.back());
    from.pop_back();
    const ChangeKind kind = entry.change_kind;
    exchange(state, entry);  // `entry` now holds the state that was current
    to.push_back(std::move(entry));
    doc.sync_pending_password();

    Result<void> outcome = rewrite_guarded([&] { return session.rewrite_and_reopen(doc, kind); });
    if (!outcome) {
        UndoEntry back = std::move(to.back());
        to.pop_back();
        exchange(state, back);
        from.push_back(std::move(back));
        doc.sync_pending_password();
        (void)guarded([&] { return doc.rebuild(); });
        return std::unexpected(outcome.error());
    }
    DocumentAccess::dirty(doc) = true;
    DocumentAccess::change_counter(doc) += 1;
    return to.back().label;
}

}  // namespace

Result<std::string> Session::undo(DocId id) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;
    if (!doc.edit_state_ || doc.edit_state_->undo.empty()) return std::unexpected(Error::nothing_to_undo());
    return step(*this, doc, true);
}

Result<std::string> Session::redo(DocId id) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;
    if (!doc.edit_state_ || doc.edit_state_->redo.empty()) return std::unexpected(Error::nothing_to_redo());
    return step(*this, doc, false);
}

Result<void> Session::rewrite_and_reopen(OpenDocument& doc, ChangeKind kind) {
    // The model has changed: its field values are no longer those read with the report's rows,
    // until a rebuild reads the rows again.
    doc.derived_.field_rows_current = false;
    if (hooks.rewrite) return hooks.rewrite(doc, kind);
    if (kind == ChangeKind::Document) return doc.rebuild();
    if (!doc.edit_state_) return {};
    const cos::Document& model = doc.edit_state_->document;
    const bool writes_encrypted = model.security_changed() ? model.write_handler() != nullptr
                                                           : model.read_handler() != nullptr;
    if (doc.report_.encrypted != writes_encrypted) return doc.rebuild();

    // Comments and field values change neither the pages nor their content: the report's rows and
    // the page items stay; comments, field values and (beside comments) links are read again.
    doc.derived_.report_listed = false;
    doc.derived_.read_comments.reset();
    doc.derived_.annotation_counts.reset();
    if (kind == ChangeKind::Comments) doc.derived_.links.reset();
    // An update appended to the loaded file cannot fail: it is written, and the fields read,
    // when first asked for. Signatures are checked against the bytes now.
    if (doc.signatures_->empty() && model.full_rewrite_reason() == cos::FullRewriteReason::None) {
        doc.derived_.fields.reset();
        doc.bytes_pending_ = true;
        doc.replace_render();
        return {};
    }

    // The fields are read again while the bytes are written: both only read the model.
    Result<cos::SharedBytes> written;
    SharedFields fields;
    cos::run_parallel(2, 2, 1, [&](std::size_t i) {
        if (i == 0) written = current_bytes(model);
        else fields = std::make_shared<const std::vector<forms::FormField>>(forms::collect_fields(model));
    });
    if (!written) return std::unexpected(written.error());
    cos::SharedBytes next = std::move(*written);

    doc.report_.file_size = next->size();
    doc.derived_.fields = std::move(fields);
    if (!doc.signatures_->empty()) {
        static const TrustStore kNone;
        doc.signatures_ = std::make_shared<const std::vector<sign::SignatureStatus>>(
            sign::verify_signatures(model, next, doc.trust_ ? *doc.trust_ : kNone, *doc.signature_cache_));
    }
    doc.bytes_ = std::move(next);
    doc.bytes_pending_ = false;
    doc.replace_render();
    return {};
}

}  // namespace qw::engine
