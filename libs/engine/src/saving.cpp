// Saving, signing, reopening earlier revisions, reverting and the recovery list. Every save and
// signing produces the bytes, loads them again and checks them before anything is written.
#include <ctime>
#include <filesystem>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/pkcs12.hpp"

namespace qw::engine {

namespace {

// Shared by the session's saves and by the two functions at the end that write new documents. When
// the clock gives no seconds, mod_date stays unset. The identifier seed is a constant and does not
// depend on the clock.
cos::WriteOptions write_options(const std::function<std::int64_t()>& clock) {
    cos::WriteOptions options;
    if (auto t = unix_seconds(clock)) options.mod_date = cos::pdf_date(*t);
    options.id_seed = cos::kFileIdSeed;
    options.object_streams = true;
    return options;
}

// A save under the panic guard, its errors as WriteFailed.
Result<cos::SharedBytes> written(const std::function<cos::Result<cos::SavedFile>()>& save) {
    // Two layers can fail: the outer one when the guard caught a panic, the inner one when the
    // writer reported an error. Both must be ruled out before the double dereference below.
    auto saved = guarded(save);
    if (!saved) return std::unexpected(Error::write_failed(saved.error()));
    if (!*saved) return std::unexpected(Error::write_failed(cos::to_string(saved->error())));
    return cos::make_shared_bytes((*saved)->joined());
}

// The file decides: an edit that took a signature field out leaves the file it came from signed.
bool carries_signature(const OpenDocument& doc) { return doc.file_signed(); }

// The last component of a path when it is an ordinary file name, else the whole path.
std::string display_name(const std::string& path) {
    // "/docs/a.pdf" gives "a.pdf". "/docs/" has an empty last component and "/docs/.." ends in
    // "..", so both are shown whole. Invalid UTF-8 is replaced, which makes the result fit for
    // display but not for opening the file.
    const std::filesystem::path p(path);
    const std::string last = p.filename().string();
    if (last.empty() || last == "." || last == "..") return cos::utf8_lossy(path);
    return cos::utf8_lossy(last);
}

// The bytes a save will write, already loaded again, and what the writer reported.
struct Produced {
    // May be null when a read-only document has no bytes; write_out and report_of both allow for
    // that.
    cos::SharedBytes bytes;
    std::optional<cos::Document> model;  // none: the document's model already stands for `bytes`
    // Stays None when produce returns the existing bytes without calling the writer, and for
    // signed output.
    cos::FullRewriteReason full_rewrite = cos::FullRewriteReason::None;
    std::vector<cos::DroppedObject> dropped;
    std::vector<cos::NulledReference> nulled;
    // Signed fields broken by a requested rewrite. It and `removed` are filled in opposite
    // branches of produce, so at most one of them has entries.
    std::vector<std::string> invalidated;
    std::vector<std::string> removed;
};

// The result is a view into the string held by the edit state, so it must be used before that
// state's password is replaced.
std::optional<std::string_view> permissions_password(const OpenDocument& doc) {
    if (doc.edit_state() && doc.edit_state()->permissions_password) return *doc.edit_state()->permissions_password;
    return std::nullopt;
}

// The written bytes as a model, or why they do not load: nothing is written that cannot be read back.
Result<cos::Document> load_written(const OpenDocument& doc, const cos::SharedBytes& bytes, const Loader& loader) {
    // The written file carries the protection of the edited document, so it is opened with the
    // edit state's password and not with the one the document was first opened with.
    auto loaded = load_guarded(bytes, permissions_password(doc), loader);
    if (loaded) return std::move(*loaded);
    // The error holds either a cos::Error or a LoadPanic. The std::get below relies on there being
    // no third alternative, since it would throw for one.
    if (const auto* e = std::get_if<cos::Error>(&loaded.error()))
        return std::unexpected(Error::reopen_failed(cos::to_string(*e)));
    return std::unexpected(Error::reopen_failed(std::get<LoadPanic>(loaded.error()).text));
}

// The names of the file's signed signature fields, for what a full rewrite breaks.
std::vector<std::string> signed_fields(const OpenDocument& doc) {
    std::vector<std::string> out;
    // Reads the signatures of the file and not those of the edited model, so a field deleted since
    // loading is still listed. Signature fields that were never signed are skipped.
    for (const sign::SignatureStatus& s : *doc.file_signatures())
        if (s.is_signed) out.push_back(s.field_name);
    return out;
}

// The file's signed fields that the edited document no longer shows signed (flattened, deleted).
std::vector<std::string> removed_signatures(const OpenDocument& doc) {
    std::vector<std::string> out;
    // Fields are matched by name. If the file has A and B signed and the edited document shows
    // only A signed, the result is B; a field that still exists but is no longer signed counts as
    // removed too.
    for (std::string& name : signed_fields(doc))
        if (std::ranges::none_of(*doc.signatures(), [&](const sign::SignatureStatus& s) {
                return s.is_signed && s.field_name == name;
            }))
            out.push_back(std::move(name));
    return out;
}

// Why no update can be appended to a signed document's file (SignedRewrite), none when one can.
std::optional<Error> signed_rewrite_refusal(const OpenDocument& doc) {
    // An unsigned document is never refused here: it has no signature to lose, so write_model may
    // fall back to a full save for it.
    if (!doc.edit_state() || !carries_signature(doc)) return std::nullopt;
    const cos::FullRewriteReason reason = doc.edit_state()->document.full_rewrite_reason();
    if (reason == cos::FullRewriteReason::None) return std::nullopt;
    return Error::signed_rewrite(std::string(cos::to_string(reason)));
}

// The writer's output for `mode`: the engine, not the writer, decides what happens when no
// update can be appended.
Result<cos::SavedFile> write_model(const Session& session, const cos::Document& model, SaveMode mode) {
    cos::WriteOptions options = session.save_options();
    options.update_only = true;
    const cos::FullRewriteReason cannot_append = model.full_rewrite_reason();
    return guarded_result("saving the document", [&]() -> Result<cos::SavedFile> {
        // A full save happens when asked for, or when the model gives a reason why an update can't
        // be appended. Callers that must keep a signed file intact therefore have to call
        // signed_rewrite_refusal first.
        const bool whole = mode == SaveMode::Full || cannot_append != cos::FullRewriteReason::None;
        auto file = whole ? model.save(options) : model.save_incremental(options);
        if (!file) return std::unexpected(Error::write_failed(cos::to_string(file.error())));
        // Only a fallback is recorded: an Incremental request that ended as a full save carries
        // the reason, while a requested Full keeps whatever the writer reported.
        if (mode != SaveMode::Full && whole) file->full_rewrite = cannot_append;
        return std::move(*file);
    });
}

// Settles the mode first, then takes one of three ways: hand back a read-only document's bytes,
// hand back unchanged loaded bytes, or write and reload. Nothing here changes the document; the
// caller decides whether to adopt the new model.
Result<Produced> produce(const Session& session, const OpenDocument& doc, SaveMode mode) {
    const bool is_signed = carries_signature(doc);
    // FullUnlessSigned becomes Incremental for a signed file and Full for an unsigned one, so the
    // checks below meet only the other modes.
    if (mode == SaveMode::FullUnlessSigned) mode = is_signed ? SaveMode::Incremental : SaveMode::Full;
    // Has to come before Rewrite is turned into Full below. The other way round, a rewrite asked
    // for by name would be refused for every signed file.
    if (mode == SaveMode::Full && is_signed) return std::unexpected(Error::signed_rewrite());
    // Asked for by name, the rewrite is written and its report names the signatures it breaks.
    const bool rewrite = mode == SaveMode::Rewrite;
    if (rewrite) mode = SaveMode::Full;
    // Writing in full needs an editable model, so a read-only document fails here and its
    // read-only reason goes into the error.
    if (mode == SaveMode::Full && !doc.edit_state())
        return std::unexpected(Error::not_editable(doc.read_only_reason().value_or("")));
    Produced out;
    // Only Incremental gets here without an edit state. The document's own bytes are the answer,
    // and `model` stays empty because nothing new was written.
    if (!doc.edit_state()) {
        out.bytes = doc.bytes();
        return out;
    }
    const cos::Document& model = doc.edit_state()->document;
    const cos::SharedBytes& loaded = model.bytes();
    // With nothing to append, the loaded bytes are reused exactly. A model that has no loaded
    // bytes goes on to the writer even when it reports no changes, because there is no file to
    // hand back.
    if (mode == SaveMode::Incremental && !has_unsaved_changes(model) && loaded && !loaded->empty()) {
        out.bytes = loaded;
        return out;
    }
    // A signed file must stay the first bytes of what is written, or its signatures break.
    if (mode == SaveMode::Incremental)
        if (auto refused = signed_rewrite_refusal(doc)) return std::unexpected(std::move(*refused));
    auto saved = write_model(session, model, mode);
    if (!saved) return std::unexpected(std::move(saved.error()));
    // Checks what the writer really did and not what was predicted: a signed file's output is
    // accepted only if it was appended as an update.
    if (is_signed && mode == SaveMode::Incremental && !saved->incremental())
        return std::unexpected(Error::signed_rewrite(std::string(cos::to_string(saved->full_rewrite))));
    // A rewrite breaks every signature in the file, so all signed fields are listed. An update
    // keeps the signed bytes, so only signatures that the edit took out of the document are worth
    // reporting.
    if (is_signed && rewrite) out.invalidated = signed_fields(doc);
    else if (is_signed) out.removed = removed_signatures(doc);
    out.full_rewrite = saved->full_rewrite;
    out.dropped = std::move(saved->dropped);
    out.nulled = std::move(saved->nulled);
    out.bytes = cos::make_shared_bytes(saved->joined());
    // The joined bytes are the ones used from here on. Emptying the writer's buffer keeps it from
    // taking up memory while the reload builds a second model; it must stay after joined(), which
    // reads that buffer.
    saved->bytes = {};
    // The reload serves two ends: it proves that the bytes can be read, and it yields the model
    // that save_as hands to adopt.
    auto reloaded = load_written(doc, out.bytes, session.hooks.loader);
    if (!reloaded) return std::unexpected(std::move(reloaded.error()));
    out.model = std::move(*reloaded);
    return out;
}

// The signed file, loaded again; a signed document's file stays its first bytes.
Result<Produced> signed_output(const Session& session, const OpenDocument& doc, const sign::DigitalId& identity,
                               sign::SignRequest request) {
    if (!doc.edit_state()) return std::unexpected(Error::not_editable(doc.read_only_reason().value_or("")));
    // Signing is a save: an earlier signature is kept only by an update after its revision.
    if (auto refused = signed_rewrite_refusal(doc)) return std::unexpected(std::move(*refused));
    // A time set by the caller wins; the session's time fills in only an empty one. The request is
    // taken by value, so the caller's copy is untouched.
    if (request.signing_time.empty()) request.signing_time = session.signing_time();
    const cos::Document& model = doc.edit_state()->document;
    // As with a save, the outer result tells of a panic and the inner one of an error from
    // signing; both end up as a sign error.
    auto signed_file = guarded([&] { return sign::pdf::sign_document(model, identity, request); });
    if (!signed_file) return std::unexpected(Error::sign(signed_file.error()));
    if (!*signed_file) return std::unexpected(Error::sign(signed_file->error()));
    Produced out;
    out.bytes = cos::make_shared_bytes(std::move(**signed_file));
    const cos::SharedBytes& before = model.bytes();
    // The size test must come before std::equal, which reads as many bytes from the output as
    // `before` has. With 1000 loaded bytes, the output needs at least 1000 and the first 1000 must
    // be identical. Missing loaded bytes count as a failure, since there is nothing to prove the
    // match with.
    if (carries_signature(doc) &&
        (!before || out.bytes->size() < before->size() || !std::equal(before->begin(), before->end(), out.bytes->begin())))
        return std::unexpected(Error::signed_rewrite(std::string(cos::to_string(model.full_rewrite_reason()))));
    auto reloaded = load_written(doc, out.bytes, session.hooks.loader);
    if (!reloaded) return std::unexpected(std::move(reloaded.error()));
    out.model = std::move(*reloaded);
    return out;
}

Result<void> write_out(const std::string& path, const cos::SharedBytes& bytes, const cos::FileWriteOptions& options = {}) {
    // Null bytes become an empty span, so the file is written with no content instead of a null
    // pointer being dereferenced.
    const std::span<const std::uint8_t> data = bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
    auto written = cos::write_file(path, {cos::ByteView(data)}, options);
    if (!written) return std::unexpected(Error::file(cos::utf8_lossy(path), cos::to_string(written.error())));
    return {};
}

// Moves the lists out of `produced` but leaves its bytes and model in place, because save_as and
// sign_to_file still pass the model to adopt afterwards.
SaveReport report_of(std::string path, Produced& produced) {
    SaveReport report;
    report.path = std::move(path);
    report.bytes = produced.bytes ? produced.bytes->size() : 0;
    report.full_rewrite = produced.full_rewrite;
    report.dropped = std::move(produced.dropped);
    report.nulled = std::move(produced.nulled);
    report.invalidated = std::move(produced.invalidated);
    report.removed = std::move(produced.removed);
    return report;
}

// The document takes the model of the bytes it was saved as (none: its model already is that).
Result<void> adopt(OpenDocument& doc, std::optional<cos::Document> model, std::optional<std::string> path) {
    // A read-only document has no model to replace, and an absent model means the present one
    // already matches the bytes. In both cases only the name, path and flags below change.
    if (DocumentAccess::edit_state(doc) && model) DocumentAccess::edit_state(doc)->document = std::move(*model);
    if (path) {
        // Must run before the path is moved on the next line. Without a new path, the document
        // keeps both its name and its path.
        DocumentAccess::name(doc) = display_name(*path);
        DocumentAccess::path(doc) = std::move(path);
    }
    DocumentAccess::dirty(doc) = false;
    DocumentAccess::change_counter(doc) += 1;
    // Comes last so that it works from the new model. The model, path and flags have already
    // changed by the time it can return an error.
    return doc.rebuild();
}

}  // namespace

// One line per entry, in the order dropped, nulled, invalidated, removed. A report with no entries
// gives an empty list.
std::vector<std::string> save_warnings(const SaveReport& report) {
    std::vector<std::string> out;
    out.reserve(report.dropped.size());
    for (const cos::DroppedObject& dropped : report.dropped) out.push_back(cos::to_string(dropped));
    for (const cos::NulledReference& nulled : report.nulled) out.push_back(cos::to_string(nulled));
    for (const std::string& field : report.invalidated)
        out.push_back(fmt::format("the full rewrite invalidates the signature in field \"{}\"", cos::utf8_lossy(field)));
    for (const std::string& field : report.removed)
        out.push_back(fmt::format("the edit removes the signature in field \"{}\"; the file it signed stays the first "
                                  "part of this one", cos::utf8_lossy(field)));
    return out;
}

// Incremental only when `path` is the document's own; an unknown id or a document without a path
// gives Full. The comparison is of text alone and doesn't touch the disk, so /a/../a/b.pdf differs
// from /a/b.pdf and gives Full. Note that produce refuses Full for a signed file.
SaveMode Session::default_save_mode(DocId id, const std::string& path) const {
    const OpenDocument* doc = find(id);
    // fs::path compares component by component: /a//b.pdf is /a/b.pdf.
    const bool own = doc && doc->path_ && std::filesystem::path(*doc->path_) == std::filesystem::path(path);
    return own ? SaveMode::Incremental : SaveMode::Full;
}

Result<SaveReport> Session::save_in_place(DocId id, SaveMode mode) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->path()) {
        Error error = Error::message("the document has never been saved");
        error.given_cause = Cause::InvalidArgument;
        return std::unexpected(std::move(error));
    }
    // save_as takes the path by value, so it works on a copy and stays unaffected when adopt
    // assigns the document's own path.
    return save_as(id, *(*found)->path(), mode);
}

Result<SaveReport> Session::save_as(DocId id, std::string path, SaveMode mode, const cos::FileWriteOptions& file) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;
    // The order is produce, write, adopt. A failure in either of the first two leaves the document
    // as it was, still dirty and with its old path.
    auto produced = produce(*this, doc, mode);
    if (!produced) return std::unexpected(std::move(produced.error()));
    if (auto written = write_out(path, produced->bytes, file); !written) return std::unexpected(written.error());
    // Built before adopting, since the path and the model are moved away in the next step.
    SaveReport report = report_of(path, *produced);
    // An error from here on comes after the file has been written: it tells that the document
    // could not take over the result, not that the save is missing on disk.
    auto adopted = guarded_result("taking the saved file", [&] { return adopt(doc, std::move(produced->model), std::move(path)); });
    if (!adopted) return std::unexpected(std::move(adopted.error()));
    return report;
}

Result<SaveReport> Session::save_copy(DocId id, std::string path, SaveMode mode, const cos::FileWriteOptions& file) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    auto produced = produce(*this, **found, mode);
    if (!produced) return std::unexpected(std::move(produced.error()));
    if (auto written = write_out(path, produced->bytes, file); !written) return std::unexpected(written.error());
    // No adopt here: the document keeps its path, name, dirty flag and model. The reloaded model
    // in `produced` served only as a check and is dropped.
    return report_of(std::move(path), *produced);
}

Result<SaveReport> Session::sign_to_file(DocId id, const sign::DigitalId& identity, sign::SignRequest request,
                                         std::string path, const cos::FileWriteOptions& file) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;
    // Fails for a document without an edit state, which is why the undo and redo lists can be
    // cleared further down without testing for one.
    auto produced = signed_output(*this, doc, identity, std::move(request));
    if (!produced) return std::unexpected(std::move(produced.error()));
    if (auto written = write_out(path, produced->bytes, file); !written) return std::unexpected(written.error());
    SaveReport report = report_of(path, *produced);
    auto adopted = guarded_result("taking the signed file", [&] { return adopt(doc, std::move(produced->model), std::move(path)); });
    if (!adopted) return std::unexpected(std::move(adopted.error()));
    doc.edit_state_->undo.clear();  // a signed revision cannot be undone
    doc.edit_state_->redo.clear();
    return report;
}

cos::WriteOptions Session::save_options() const { return write_options(hooks.clock); }

// Returns bytes only and leaves the document unchanged, still dirty. The bytes are not loaded
// again here; mark_saved does that for an editable document when the caller hands them back.
Result<cos::SharedBytes> Session::save_incremental(DocId id) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;
    if (!doc.edit_state_) return doc.bytes();
    const cos::Document& model = doc.edit_state_->document;
    if (!has_unsaved_changes(model)) return model.bytes();
    if (auto refused = signed_rewrite_refusal(doc)) return std::unexpected(std::move(*refused));
    // For an unsigned document that can't take an update, this falls back to a full save, so the
    // result is not necessarily the old file with something appended.
    auto saved = write_model(*this, model, SaveMode::Incremental);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return cos::make_shared_bytes(saved->joined());
}

Result<cos::SharedBytes> Session::save_rewritten(DocId id) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;
    // Tested before editability, so a signed read-only document reports the signature as the
    // reason.
    if (carries_signature(doc)) return std::unexpected(Error::signed_rewrite());
    if (!doc.edit_state_) return std::unexpected(Error::not_editable(doc.read_only_reason_.value_or("")));
    const cos::Document& model = doc.edit_state_->document;
    // Taken as they are, without the update_only that write_model sets.
    const cos::WriteOptions options = save_options();
    return written([&] { return model.save(options); });
}

Result<void> Session::mark_saved(DocId id, cos::SharedBytes bytes, std::optional<std::string> path) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;
    std::optional<cos::Document> model;
    // The bytes are loaded before anything is changed, so bytes that can't be read leave the
    // document as it was. For a read-only document they are not looked at, and only name, path and
    // flags are updated.
    if (doc.edit_state_) {
        auto loaded = load_written(doc, bytes, hooks.loader);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        model = std::move(*loaded);
    }
    return adopt(doc, std::move(model), std::move(path));
}

Result<void> Session::adopt_signed(DocId id, cos::SharedBytes signed_bytes, std::optional<std::string> path) {
    // The history is cleared only once this has succeeded; after a failure the undo and redo lists
    // are still there.
    if (auto marked = mark_saved(id, std::move(signed_bytes), std::move(path)); !marked) return marked;
    OpenDocument* doc = find(id);
    if (doc && doc->edit_state_) {
        doc->edit_state_->undo.clear();
        doc->edit_state_->redo.clear();
    }
    return {};
}

// Gives back the checked bytes without touching the document. A caller that stores them itself
// completes the step with adopt_signed.
Result<cos::SharedBytes> Session::sign(DocId id, const sign::DigitalId& identity, sign::SignRequest request) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    auto produced = signed_output(*this, **found, identity, std::move(request));
    if (!produced) return std::unexpected(std::move(produced.error()));
    return std::move(produced->bytes);
}

// Gives a PDF date in local time with its offset from UTC, or in UTC with a Z. A clock hook
// supplies seconds only, so its times always come out in UTC.
std::string Session::signing_time() const {
    std::int64_t t = 0;
    std::int64_t offset = 0;
    if (hooks.clock) {
        t = hooks.clock();
    } else {
        t = unix_seconds({}).value_or(0);
        std::time_t now = static_cast<std::time_t>(t);
        std::tm tm{};
        // If the local time can't be determined, the offset stays 0 and the result is written as
        // UTC.
        if (localtime_r(&now, &tm)) offset = tm.tm_gmtoff;
    }
    std::int64_t local = 0;
    // A sum beyond 64 bits falls back to the unshifted time with offset 0, so that digits and
    // suffix still agree.
    if (__builtin_add_overflow(t, offset, &local)) {
        local = t;
        offset = 0;
    }
    // Adding the offset first makes pdf_date print local digits, but its Z would then be false,
    // hence the stripping. 12:00 UTC with an offset of 7200 prints as 14:00 and gets the suffix
    // +02'00'.
    std::string s = cos::pdf_date(local);
    while (!s.empty() && s.back() == 'Z') s.pop_back();
    if (offset == 0) return fmt::format("{}Z", s);
    // The sign is written separately, so the parts must be positive. For -12600 the magnitude
    // 12600 gives 3 hours and a rest of 1800 seconds, which is 30 minutes: -03'30'.
    const std::int64_t magnitude = offset < 0 ? -offset : offset;
    return fmt::format("{}{}{:02}'{:02}'", s, offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
}

std::expected<DocId, std::string> Session::open_revision(DocId id, std::uint32_t n) {
    const OpenDocument* doc = find(id);
    if (!doc) return std::unexpected(std::string("no such document"));
    std::vector<std::uint64_t> ends;
    // Without an edit state the list stays empty, so every n is refused with a count of 0.
    if (doc->edit_state_) ends = doc->edit_state_->document.revision_ends();
    // Revisions are counted from 1. Testing for 0 here keeps ends[n - 1] from wrapping around
    // below.
    if (n == 0 || n > ends.size()) return std::unexpected(fmt::format("the document has {} revision(s)", ends.size()));

    const cos::ByteBlock& all = *doc->bytes();
    // Clamped to the file size so that the copy can't run past the end. With ends at 1000 and
    // 2500, revision 1 is the first 1000 bytes and revision 2 the first 2500.
    const std::size_t cut = static_cast<std::size_t>(std::min<std::uint64_t>(ends[n - 1], all.size()));
    auto bytes = cos::make_shared_bytes(std::vector<std::uint8_t>(all.begin(), all.begin() + cut));
    // The loop below strips repeated endings too: revision 2 of "a.pdf.pdf" is named "a (revision
    // 2).pdf".
    std::string stem = doc->name_;
    while (stem.ends_with(".pdf")) stem.resize(stem.size() - 4);
    std::string name = fmt::format("{} (revision {}).pdf", stem, n);
    // A copy, because the call below consumes it and the document must keep its own.
    Password password = doc->password_;

    auto opened = open_document_guarded(*this, std::move(name), std::nullopt, std::move(bytes), std::move(password));
    if (!opened) return std::unexpected(render::to_string(opened.error()));
    return *opened;
}

Result<void> Session::revert(DocId id) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    OpenDocument& doc = **found;
    if (!doc.edit_state_) return std::unexpected(Error::not_editable(doc.read_only_reason_.value_or("")));
    EditState& state = *doc.edit_state_;

    // The saved bytes may need a password that a later edit has replaced, so the candidates are
    // the current pair, then the undo entries from newest to oldest, then no password. If an edit
    // changed the password, the current pair fails and an undo entry from before that edit fits.
    std::vector<std::pair<Password, Password>> pairs;
    pairs.emplace_back(state.open_password, state.permissions_password);
    for (auto it = state.undo.rbegin(); it != state.undo.rend(); ++it)
        pairs.emplace_back(it->open_password, it->permissions_password);
    pairs.emplace_back(Password{}, Password{});

    // Holds its own share of the bytes, since state.document, where they come from, is replaced
    // inside the loop.
    const cos::SharedBytes saved = state.document.bytes();
    for (auto& [open, permissions] : pairs) {
        // A view into `open`, so it has to be used up before `open` is moved into the state below.
        std::optional<std::string_view> password;
        if (open) password = *open;
        auto loaded = load_guarded(saved, password, hooks.loader);
        if (!loaded) continue;
        // An unencrypted file opens under any password: it belongs to a pair without one.
        if (open && !loaded->read_handler()) continue;
        // Nothing in the state is changed before a load has succeeded, so a revert that fails
        // leaves the edits and the undo history in place.
        state.document = std::move(*loaded);
        state.open_password = std::move(open);
        state.permissions_password = std::move(permissions);
        state.undo.clear();
        state.redo.clear();
        // Runs after the password pair has been put back, so that it sees the restored passwords.
        doc.sync_pending_password();
        doc.dirty_ = false;
        doc.change_counter_ += 1;
        return doc.rebuild();
    }
    return std::unexpected(Error::reopen_failed("the saved file can't be opened"));
}

std::vector<AutosaveCandidate> Session::autosave_candidates() {
    std::vector<AutosaveCandidate> list;
    for (OpenDocument& doc : documents_) {
        // Only dirty documents that changed since their last autosave are listed; calling this
        // twice without an edit in between lists nothing the second time.
        if (!doc.dirty_ || doc.change_counter_ == doc.autosaved_counter_) continue;
        // The document is marked as autosaved before anything is written. With change counter 7
        // and autosaved counter 5, the latter becomes 7 and the candidate carries 5 for
        // autosave_failed to put back.
        const std::uint64_t previous = std::exchange(doc.autosaved_counter_, doc.change_counter_);
        const bool encrypted = doc.encrypted() || (doc.edit_state_ && doc.edit_state_->document.is_encrypted());
        list.push_back({doc.id_, doc.name_, doc.path_, doc.bytes(), encrypted, previous});
    }
    return list;
}

void Session::autosave_failed(const AutosaveCandidate& candidate) {
    OpenDocument* doc = find(candidate.id);
    // Restored only if no edit came in between. If the change counter has moved from 7 to 8, the
    // two already differ and the document will be listed again anyway.
    if (doc && doc->autosaved_counter_ == doc->change_counter_) doc->autosaved_counter_ = candidate.previous_autosaved;
}

void Session::adopt_recovered(DocId id, std::optional<std::string> path) {
    OpenDocument* doc = find(id);
    if (!doc) return;
    doc->path_ = std::move(path);
    doc->dirty_ = true;
    // Both counters end up equal, so the recovered content, though dirty, is not autosaved again
    // until the next change: a counter of 3 becomes 4 in both.
    doc->autosaved_counter_ = ++doc->change_counter_;
}

Result<cos::SharedBytes> write_new_document(const std::function<std::int64_t()>& clock, const cos::Document& document) {
    auto saved = document.save(write_options(clock));
    if (!saved) return std::unexpected(Error::write_failed(cos::to_string(saved.error())));
    if (!saved->prefix) return cos::make_shared_bytes(std::move(saved->bytes));  // a full save: no copy
    // With a prefix, the output is in two parts that have to be put together, which takes a copy.
    return cos::make_shared_bytes(saved->joined());
}

Result<void> write_new_document_to_file(const std::function<std::int64_t()>& clock, const cos::Document& document,
                                        const std::string& path, const cos::FileWriteOptions& options,
                                        std::vector<cos::SharedBytes> copied_from) {
    cos::WriteOptions write = write_options(clock);
    write.copied_from = std::move(copied_from);
    // The callback can only return true or false, so the writer's own error is carried out through
    // this variable.
    std::optional<Error> failed;
    auto written = cos::write_file_streamed(path, [&](cos::FileSink& sink) {
        auto saved = document.save(write, sink);
        if (!saved) failed = Error::write_failed(cos::to_string(saved.error()));
        return saved.has_value();
    }, options);
    // Tested before `written`: when saving failed, the writer's message tells more than the file
    // error that a stopped stream may bring.
    if (failed) return std::unexpected(std::move(*failed));
    if (!written) return std::unexpected(Error::file(cos::utf8_lossy(path), cos::to_string(written.error())));
    return {};
}

}  // namespace qw::engine
