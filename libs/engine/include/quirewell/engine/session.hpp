// The engine session: the open documents, their identifiers and everything the front ends read
// between edits (bytes, render handle, structure report, fields, items, links, signatures).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/annot/links.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/recognizer.hpp"
#include "quirewell/engine/session_fwd.hpp"
#include "quirewell/forms/model.hpp"
#include "quirewell/js/js.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/pool.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/validation.hpp"

// What the queries and signing below take or give; their own headers declare them.
namespace qw::create::extract { struct ExtractedImage; }
namespace qw::edit { struct Paragraph; struct PlacedImage; struct TextLine; }
namespace qw::export_ { struct Page; }
namespace qw::organize { struct PageBoxes; }
namespace qw::sign { struct DigitalId; struct SignRequest; }

namespace qw::engine {

struct OfficeFormat;  // office.hpp

// Password bytes as given (not necessarily UTF-8).
using Password = std::optional<std::string>;

// The certificates signature checks trust. Shared and immutable: replaced, never changed.
using TrustStore = std::vector<sign::Certificate>;
using SharedTrust = std::shared_ptr<const TrustStore>;

using SharedFields = std::shared_ptr<const std::vector<forms::FormField>>;
using SharedSignatures = std::shared_ptr<const std::vector<sign::SignatureStatus>>;

using SharedPageText = std::shared_ptr<const render::PageText>;

// Page texts, filled page by page, and the file bytes they were taken from.
struct PageTextCache {
    cos::SharedBytes bytes;
    std::vector<SharedPageText> pages;
};

// What a pass over page texts does with a page whose text cannot be extracted: fail the call, or
// read it as a page without text.
enum class FailedPageText { Fail, Empty };

// How page texts are extracted; unset, the renderer extracts and the platform counts processors.
struct TextExtraction {
    std::function<render::PageTextResult(render::TextDocument&, const render::PageJob&)> page_text;
    std::optional<std::size_t> parallelism;
};

// How the render handle draws: layer switches, the password and whether comments are left out.
struct RenderOptions {
    render::LayerSwitches layers = std::make_shared<const std::vector<render::LayerSwitch>>();
    std::shared_ptr<const std::string> render_password;
    bool comments_hidden = false;
};

render::OpenOptions open_options(const RenderOptions& options);

// What form scripts produced while edits ran, taken and cleared by the front end.
struct ScriptOutput {
    std::vector<std::string> alerts;
    std::vector<std::string> console;
    std::vector<js::Effect> effects;
    std::vector<std::string> errors;

    // Extends each list with the other's entries, in order.
    void append(ScriptOutput other);
};

// One step of history: the model and passwords as they were before it.
struct UndoEntry {
    std::string label;
    cos::Document document;
    Password open_password;
    Password permissions_password;
    ChangeKind change_kind = ChangeKind::Document;
    // What the step keeps in memory beyond the state that followed it.
    std::size_t held_bytes = 0;
};

constexpr std::size_t kMaxUndo = 100;  // older steps are dropped to bound the models kept in memory
// Older steps are dropped while the history holds more than this beyond the current model.
constexpr std::size_t kMaxUndoBytes = std::size_t{1} << 30;  // 1 GiB
constexpr std::size_t kMaxOpenDocuments = 100;  // each holds its file, model and history in memory

// The editable model; present only for documents that could be parsed for editing.
struct EditState {
    cos::Document document;
    std::vector<UndoEntry> undo;  // oldest first
    std::vector<UndoEntry> redo;  // most recently undone last
    Password open_password;         // opens the file this state will be written to
    Password permissions_password;  // the owner password in force, as the caller gave it
};

// The security the file will have when saved.
struct SecuritySummary {
    std::string method;
    std::uint32_t permissions = 0;
    bool full_access = false;
    bool opened_as_owner = false;
    bool pending = false;
    friend bool operator==(const SecuritySummary&, const SecuritySummary&) = default;
};

// Year, month (1-12) and day: the date the edits write.
using CalendarDate = edit::StampDate;

// How the structure report is made from bytes and, when the object layer loaded them, their model
// (null otherwise); tests replace it.
using Inspector = std::function<std::expected<render::DocumentReport, render::OpenError>(
    const cos::SharedBytes&, const std::optional<std::string>&, const cos::Document*)>;

// What opening a document reads of its session, copied so that a document can be opened apart
// from it (prepare_document) and adopted later.
struct OpenSettings {
    Loader loader;
    Inspector inspector;
    std::size_t render_workers = 0;
    SharedTrust trust;  // none: no certificate is trusted
    bool counted_reports = false;  // Session::counted_reports
};

// One open document. Front ends read it through the views below; only the session and the
// engine's own sources change it.
struct OpenDocument {
    // ---- what the session keeps about the document ----
    DocId id() const { return id_; }
    const std::string& name() const { return name_; }
    // The file it was opened from or last saved to; none for a new document.
    const std::optional<std::string>& path() const { return path_; }
    // The file as opened or last saved, with edits since written as incremental updates (the
    // update of a comment or field edit is written on first use).
    const cos::SharedBytes& bytes() const {
        if (bytes_pending_) write_pending_bytes();
        return bytes_;
    }
    // The password the bytes are read with.
    const Password& password() const { return password_; }
    // Why the document cannot be edited; none when it can.
    const std::optional<std::string>& read_only_reason() const { return read_only_reason_; }
    const std::optional<EditState>& edit_state() const { return edit_state_; }
    const RenderOptions& render_options() const { return render_options_; }
    const SharedSignatures& signatures() const { return signatures_; }
    // The signatures of the file the model was loaded from, which edits since leave as they were:
    // whether a save must keep that file as its first bytes is decided by them, not by the edits.
    const SharedSignatures& file_signatures() const;
    // Some signature field of that file holds a signature.
    bool file_signed() const;
    // Form script output not yet taken (Session::take_script_output).
    const ScriptOutput& script_output() const { return script_output_; }
    const SharedTrust& trust() const { return trust_; }
    // Counts changes to what a front end shows; a front end redraws when it moves.
    std::uint64_t change_counter() const { return change_counter_; }
    // The change_counter the recovery writer last saw.
    std::uint64_t autosaved_counter() const { return autosaved_counter_; }
    // Holds changes not yet saved to its file.
    bool dirty() const { return dirty_; }
    std::size_t render_workers() const { return render_workers_; }

    bool editable() const { return edit_state_.has_value(); }

    // ---- what the document holds; read from the edit state's model on first use and kept until
    // the model changes (none of it is thread-safe: the document belongs to one thread) ----
    // The structure report; its comments and field values come from the model when there is one.
    const render::DocumentReport& report() const;
    // The report's pages and encryption, without reading its comments.
    const std::vector<render::PageInfo>& pages() const { return report_.pages; }
    bool encrypted() const { return report_.encrypted; }
    // The number of the report's comments, counted without reading them when not yet listed.
    std::size_t comment_count() const;
    // The model's annotations and links as the opening's report counted them; none once the model
    // changed, or when that report was not read over the model.
    const std::optional<annot::AnnotationCounts>& annotation_counts() const { return derived_.annotation_counts; }
    // Empty without an edit state.
    const SharedFields& fields() const;
    const std::vector<edit::StampKind>& stamp_settings() const;
    const std::vector<edit::ListedItem>& items() const;
    const std::vector<annot::Link>& links() const;

    // Brings bytes, report, signatures and the render handle up to date with the edit state (its
    // changes written as an incremental update); fields, items and links are read again on next
    // use. Read-only: nothing.
    Result<void> rebuild();
    // The edit state's open password becomes the password the bytes are read with.
    void sync_pending_password();
    // Drops the render handle; the next render_handle() makes one on the current bytes and options.
    void replace_render();
    // The render handle, made now if there is none.
    render::WorkerPool& render_handle() const;
    // Bounds what the model's object caches keep, dropping their oldest entries past `bytes` at
    // once; what they drop is read from the bytes again when asked for. Read-only: nothing.
    void bound_caches(std::size_t bytes);

    // ---- queries; none changes anything ----
    std::vector<organize::PageBoxes> page_boxes() const;
    std::vector<std::string> repair_notes() const;
    // The page's text lines, paragraphs and placed images; empty when the document has no edit
    // state or the page can't be analysed.
    std::vector<edit::TextLine> page_lines(std::uint64_t page) const;
    std::vector<edit::Paragraph> page_paragraphs(std::uint64_t page) const;
    std::vector<edit::PlacedImage> page_images(std::uint64_t page) const;
    std::string display_title() const;
    std::expected<create::extract::ExtractedImage, std::string> save_page_image(std::uint64_t page,
                                                                               std::uint64_t image) const;
    std::size_t redaction_mark_count() const;
    std::optional<SecuritySummary> security_summary() const;
    // False when the file was opened without owner access and its permissions lack the copy bit
    // (0x10): text and images may not be copied out.
    bool allows_copying() const;
    // The edit that fixes a finding of accessibility rule `rule` (the checker's numbering), or the
    // text saying why there is none.
    std::expected<EditOp, std::string> accessibility_fix(std::uint8_t rule, std::optional<std::string_view> value) const;
    // Each page's non-blank paragraphs and images for the office writers; read-only: none.
    std::vector<export_::Page> export_content() const;
    // A DOCX, HTML or RTF file; NotPermitted when copying is not allowed.
    Result<std::vector<std::uint8_t>> export_office(OfficeFormat format) const;
    // A new page handle on the current bytes with the password, every layer as the file sets it
    // and comments drawn, whatever the document's own display switches say.
    render::TextDocument default_render_handle() const;

private:
    friend struct Session;
    friend struct DocumentAccess;  // the engine's own sources and tests (document_access.hpp)
    friend std::expected<OpenDocument, render::OpenError> prepare_document(const OpenSettings&, std::string,
                                                                           std::optional<std::string>,
                                                                           cos::SharedBytes, Password);

    // Writes the model's update into bytes_ and the report's file size.
    void write_pending_bytes() const;
    // Session::open's reading, without an identifier.
    static std::expected<OpenDocument, render::OpenError> read(const OpenSettings& settings, std::string name,
                                                               std::optional<std::string> path, cos::SharedBytes bytes,
                                                               Password password);

    DocId id_ = 0;
    std::string name_;
    std::optional<std::string> path_;
    mutable cos::SharedBytes bytes_;
    // bytes_ lack the model's latest update, which appends to the loaded file (so writing it
    // cannot fail) and touches neither the pages nor the signatures.
    mutable bool bytes_pending_ = false;
    Password password_;
    std::optional<std::string> read_only_reason_;
    std::optional<EditState> edit_state_;
    // The page workers of the current bytes: none until render_handle() is first called, so a
    // document that is only read or edited starts no threads.
    mutable std::unique_ptr<render::WorkerPool> render_;
    RenderOptions render_options_;
    SharedSignatures signatures_ = std::make_shared<const std::vector<sign::SignatureStatus>>();
    // file_signatures() of the bytes `file_signatures_of_` (the model's loaded bytes when current).
    mutable SharedSignatures file_signatures_;
    mutable cos::SharedBytes file_signatures_of_;
    ScriptOutput script_output_;
    SharedTrust trust_;
    std::shared_ptr<sign::ValidationCache> signature_cache_ = std::make_shared<sign::ValidationCache>();
    // Valid only while its bytes are the very object `bytes_` holds (every change replaces it).
    PageTextCache page_text_cache_;
    std::uint64_t change_counter_ = 0;
    std::uint64_t autosaved_counter_ = 0;
    bool dirty_ = false;
    Inspector inspector_;             // the session's, for rebuilds
    std::size_t render_workers_ = 0;  // the session's, for new render handles
    bool counted_report_ = false;     // the session's counted_reports, for rebuilds

    // Read on first use; reset when the model changes.
    struct Derived {
        bool report_listed = false;  // the report's comments and field values are the model's
        bool field_rows_current = true;  // the report's field rows were read from the model as it stands
        SharedFields fields;
        std::optional<std::vector<edit::StampKind>> stamp_settings;
        std::optional<std::vector<edit::ListedItem>> items;
        std::optional<std::vector<annot::Link>> links;
        // The model's comments and annotation counts as the opening's report read them, until the
        // model changes; the comments are taken when the report first lists them.
        std::optional<std::vector<annot::Comment>> read_comments;
        std::optional<annot::AnnotationCounts> annotation_counts;
    };

    // Inspection of the current bytes, without comments when the model lists them.
    mutable render::DocumentReport report_;
    // The report's page list is the model's own walk of its page tree (read from the model itself).
    bool report_pages_are_model_ = false;
    mutable Derived derived_;
};

// How a save writes the document.
enum class SaveMode : std::uint8_t {
    Incremental,       // an update appended to the saved file; the whole file where none can be appended
    Full,              // a complete new file; refused for a signed document
    Rewrite,           // a complete new file even of a signed document, asked for by name
    FullUnlessSigned,  // Full, or Incremental for a signed document (batch outputs)
};

// What a save wrote.
struct SaveReport {
    std::string path;
    std::uint64_t bytes = 0;
    // Why the whole file was written (None: the file saved before is the output's first bytes).
    cos::FullRewriteReason full_rewrite = cos::FullRewriteReason::None;
    // Objects that could not be read, left out and referred to as null.
    std::vector<cos::DroppedObject> dropped;
    // Deleted objects that were still referred to; the references were written as null.
    std::vector<cos::NulledReference> nulled;
    // The signature fields whose signatures a Rewrite no longer covers.
    std::vector<std::string> invalidated;
    // The signature fields an edit took out of the document; the signed file is kept as the first bytes.
    std::vector<std::string> removed;

    bool incremental() const { return full_rewrite == cos::FullRewriteReason::None; }
};

// "object 12 0 R could not be read and was left out: ..." for each dropped object, "deleted object
// 84 0 R was still referred to by ..." for each nulled reference, then
// "the full rewrite invalidates the signature in field \"Sig1\"" for each invalidated signature.
std::vector<std::string> save_warnings(const SaveReport& report);

// A dirty document not yet handed to the recovery writer since its last change.
struct AutosaveCandidate {
    DocId id = 0;
    std::string name;
    std::optional<std::string> path;
    cos::SharedBytes bytes;
    bool encrypted = false;
    std::uint64_t previous_autosaved = 0;  // the document's autosaved counter before it was marked
};

// Test seams: each replaces a part of the engine when set.
struct SessionHooks {
    Loader loader;        // how the object model is read (default: cos::Document::load)
    Inspector inspector;  // how the structure report is made (default: render::inspect_document)
    // The page recogniser, or why none loads, in place of the shared models.
    std::function<std::expected<Recognize, std::string>()> recognizer;
    // The rewrite after an edit, undo or redo.
    std::function<Result<void>(OpenDocument&, ChangeKind)> rewrite;
    std::function<std::int64_t()> clock;  // replaces the system clock (Unix seconds)
    TextExtraction text_extraction;       // how page texts are extracted
};

// The open documents and the operations every front end starts on them. The edits are in
// edit_op.hpp. Feature operations on open documents are free functions taking the session first,
// in their own headers (actions.hpp, checks.hpp, compare.hpp, detect_fields.hpp, export.hpp,
// form_data.hpp, javascript.hpp, ocr.hpp, redaction_marks.hpp, summary.hpp and the others), so
// this header includes only what its own declarations need.
//
// The contract:
// - Threads. A session and its documents belong to one thread at a time, and every call on them
//   runs on that thread, const ones included (a document's views read their data on first use).
//   Other threads run only the workers a call starts and joins before it returns (page_texts,
//   each_page_text, whose `visit` runs on them, and the exports) and the page workers of a render
//   handle, which live as long as the handle. A RecognitionJob (ocr.hpp) is a copy and may be
//   worked on any thread, and so may prepare_document, whose record the session then adopts.
// - Pointers. A pointer or reference to a document record stays valid until the next open,
//   open_new, open_revision, close or run_action_step of the same session, any of which may move
//   every record. What a record's views return (report(), pages(), fields(), items(), links(),
//   bytes() and the others) stays valid until a call that is not const next changes that
//   document: an edit, undo, redo, save, signing, revert, rebuild or a new trust list.
// - Seams. Tests replace parts of the engine only through `hooks`.
struct Session {
    bool javascript_off = false;
    SessionHooks hooks;
    std::size_t render_workers = 0;  // page workers per render handle; 0: render::default_worker_count()
    std::size_t undo_byte_limit = kMaxUndoBytes;
    // The reports of documents opened from now on count the bookmarks and links without working
    // out where named destinations lead, and list no fonts: for a caller that shows only counts
    // (the command line's info). Such a report's bookmarks have no title and no page, and its
    // links to a named destination are listed among those whose target leads nowhere.
    bool counted_reports = false;

    // The open documents, in opening order; changed only by the session's operations.
    std::span<const OpenDocument> documents() const { return documents_; }
    // The certificates signature checks trust; replaced by set_trusted_certificates.
    const SharedTrust& trust() const { return trust_; }

    // Opens a file and appends its record; a failed open changes nothing. With kMaxOpenDocuments
    // open, it is refused: "{kMaxOpenDocuments} documents are open, the most at once: close one first".
    std::expected<DocId, render::OpenError> open(std::string name, std::optional<std::string> path,
                                                 cos::SharedBytes bytes, Password password);
    // What open reads of the session, for prepare_document.
    OpenSettings open_settings() const;
    // Appends a record prepare_document made and gives it the next identifier; refused as open is
    // when kMaxOpenDocuments are open. Signatures checked under another trust list than the
    // session's are checked again.
    std::expected<DocId, render::OpenError> adopt_prepared(OpenDocument doc);

    // Opens bytes an operation produced as a new document without a file: it stays unsaved
    // (dirty) until saved with a path.
    std::expected<DocId, render::OpenError> open_new(std::string name, cos::SharedBytes bytes);
    // Removes the document. With unsaved changes it is refused ("the document has unsaved changes",
    // InvalidArgument) unless `discard_changes`. Pointers to the document become invalid, and so
    // may pointers to any other document (the records are stored together).
    Result<void> close(DocId id, bool discard_changes);

    OpenDocument* find(DocId id);
    const OpenDocument* find(DocId id) const;
    // The document, or NoSuchDocument.
    Result<OpenDocument*> lookup(DocId id);

    // The texts of the pages asked for (0-based), one per entry and in that order, shared with the
    // document's cache; only pages missing from it are extracted, on workers when there are many.
    // Fails with NoSuchDocument, "page {}: {}" (the extractor's words) or "page {} has no text".
    Result<std::vector<SharedPageText>> page_texts(DocId id, std::span<const std::size_t> pages);
    // One pass over the texts of the pages asked for, for work that reads each page once: pages in
    // the cache are read there, the others are extracted on workers for this call only, so the
    // cache does not grow. visit(k, text) gets position k of `pages`, once each, on several
    // threads at once and in no set order. A failed or missing page is visited as an empty text
    // (FailedPageText::Empty) or fails the call with "page {}: {}" or "page {} has no text", and
    // what was visited is to be dropped. Fails with NoSuchDocument.
    Result<void> each_page_text(DocId id, std::span<const std::size_t> pages, FailedPageText failed,
                                const std::function<void(std::size_t, const render::PageText&)>& visit) const;

    // What the document's form scripts produced since it was last taken; empty for an unknown id.
    ScriptOutput take_script_output(DocId id);

    // Replaces the trusted certificates and checks every editable document's signatures again.
    void set_trusted_certificates(std::vector<sign::Certificate> certificates);
    // True when the setting changed.
    bool set_comments_hidden(DocId id, bool hidden);
    bool set_layer_visible(DocId id, std::size_t layer, bool visible);

    // ---- the clock ----
    // The clock's Unix seconds; none when the system clock is before 1970.
    std::optional<std::int64_t> clock_seconds() const;
    std::int64_t now_unix() const;
    CalendarDate now() const;
    std::string stamp_caption(std::string_view author) const;

    // ---- edits: all or nothing, with undo and redo ----
    Result<void> apply(DocId id, EditOp edit);
    Result<std::string> undo(DocId id);
    Result<std::string> redo(DocId id);
    // Brings bytes and derived data up to date after the edit state changed; comment and field
    // value changes take a light path.
    Result<void> rewrite_and_reopen(OpenDocument& doc, ChangeKind kind);

    // ---- saving to a file (saving.cpp) ----
    // Each produces the bytes, loads them again, writes them through cos::write_file and only
    // then lets the document take them: a failure at any step leaves the file on disk and the
    // document as they were. A signed document is written whole only under Rewrite: Full is
    // refused, and so is an incremental save that could not append to the signed file (SignedRewrite).
    //
    // To the document's own file; an InvalidArgument-caused error when it has none.
    Result<SaveReport> save_in_place(DocId id, SaveMode mode);
    // To `path`, which becomes the document's file. `file` confines the write (see cos::write_file).
    Result<SaveReport> save_as(DocId id, std::string path, SaveMode mode, const cos::FileWriteOptions& file = {});
    // To `path`; the document keeps its file and its unsaved state. `file` lets a command line
    // write to a stream such as /dev/stdout.
    Result<SaveReport> save_copy(DocId id, std::string path, SaveMode mode, const cos::FileWriteOptions& file = {});
    // The mode when the caller names none: incremental onto the document's own file, full elsewhere.
    SaveMode default_save_mode(DocId id, const std::string& path) const;
    // Signs the document, loads the signed file again, writes it to `path` and adopts it, in that
    // order. Refused as a save is when the signed file can take no update (SignedRewrite).
    Result<SaveReport> sign_to_file(DocId id, const sign::DigitalId& identity, sign::SignRequest request,
                                    std::string path, const cos::FileWriteOptions& file = {});

    // ---- saving to bytes; the caller writes them ----
    // Refuses as save_in_place does; an unsigned file that can take no update is written whole.
    Result<cos::SharedBytes> save_incremental(DocId id);
    Result<cos::SharedBytes> save_rewritten(DocId id);
    Result<void> mark_saved(DocId id, cos::SharedBytes written, std::optional<std::string> path);
    Result<void> adopt_signed(DocId id, cos::SharedBytes signed_bytes, std::optional<std::string> path);
    // The signed file, already loaded again and checked (a signed document stays its first bytes).
    Result<cos::SharedBytes> sign(DocId id, const sign::DigitalId& identity, sign::SignRequest request);
    // Now as a PDF date with the local UTC offset ("Z" under a clock override).
    std::string signing_time() const;
    std::expected<DocId, std::string> open_revision(DocId id, std::uint32_t n);
    Result<void> revert(DocId id);
    // Marks each candidate autosaved at its current change counter.
    std::vector<AutosaveCandidate> autosave_candidates();
    // The candidate's copy could not be written: the document is a candidate again at the next
    // autosave, changed or not.
    void autosave_failed(const AutosaveCandidate& candidate);
    // A document opened from a recovery copy takes the identity of the one copied: its path, and
    // unsaved changes that the copy already holds (so it is not autosaved again until it changes).
    void adopt_recovered(DocId id, std::optional<std::string> path);

    // cos::WriteOptions as saves fill them: the clock's date (none before 1970) and the fixed seed.
    cos::WriteOptions save_options() const;

private:
    std::vector<OpenDocument> documents_;  // in opening order
    SharedTrust trust_ = std::make_shared<const TrustStore>();
    DocId next_id_ = 0;  // the last identifier handed out
};

// A full save of a document built from scratch, dated by `clock` (the system clock when unset).
Result<cos::SharedBytes> write_new_document(const std::function<std::int64_t()>& clock, const cos::Document& document);
// The same file written to `path` as it is made, without the whole of it held at once; on any
// failure the file at `path` is left as it was. `copied_from`: the mapped files the document's
// objects come from, whose pages are let go of as the writing passes them (cos::WriteOptions).
Result<void> write_new_document_to_file(const std::function<std::int64_t()>& clock, const cos::Document& document,
                                        const std::string& path, const cos::FileWriteOptions& options = {},
                                        std::vector<cos::SharedBytes> copied_from = {});

// The clock's Unix seconds (the system clock when unset); none when the system clock is before 1970.
std::optional<std::int64_t> unix_seconds(const std::function<std::int64_t()>& clock);

// The model holds changes its loaded bytes lack: changed objects, or security or a full rewrite
// still to be written.
bool has_unsaved_changes(const cos::Document& model);

// The file the model stands for: its loaded bytes, or those followed by its changes as an
// undated incremental update.
Result<cos::SharedBytes> current_bytes(const cos::Document& model);

// The bytes a file's pages are drawn from: when its form asks viewers to make appearances, a copy
// in which the values of text and choice fields showing none are drawn; else the bytes themselves.
cos::SharedBytes bytes_to_draw(const cos::SharedBytes& bytes, const Password& password);

// Session::open with any exception turned into "the file is not a readable PDF: reading it
// failed unexpectedly (...)".
std::expected<DocId, render::OpenError> open_document_guarded(Session& session, std::string name,
                                                              std::optional<std::string> path,
                                                              cos::SharedBytes bytes, Password password);

// Session::open's reading of a file without the session: it touches nothing but its arguments,
// so it may run on any thread while the session goes on, and the record it gives (without an
// identifier) belongs to that thread until Session::adopt_prepared takes it. Exceptions are
// turned into errors as open_document_guarded does.
std::expected<OpenDocument, render::OpenError> prepare_document(const OpenSettings& settings, std::string name,
                                                                std::optional<std::string> path,
                                                                cos::SharedBytes bytes, Password password);

// Latin-1 bytes as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace qw::engine
