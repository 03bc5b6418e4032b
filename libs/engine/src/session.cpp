#include "quirewell/engine/session.hpp"

#include <algorithm>
#include <utility>

#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/links.hpp"
#include "quirewell/content/content.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/saved_whole.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/organize/organize.hpp"
#include "structure.hpp"

namespace qw::engine {

namespace {

constexpr std::size_t kReportHelperAheadBytes = 256u << 10;
// The helper's heap faulted in meanwhile: a share of the file, about what a report of a manual
// builds on it by its own page faults counted, up to a bound past which pages would go unused.
constexpr std::size_t kReportHelperHeapShare = 4;
constexpr std::size_t kReportHelperHeapMost = 256u << 10;
constexpr std::string_view kStructureUnreadable = "the document structure could not be read for editing";
constexpr std::string_view kPagesUnlisted = "the page tree could not be read for editing";

// The structure report of the bytes, read through `model` when it holds them loaded; without
// comments when `model_lists_comments`, as the engine reads them from its own model. `annotations`,
// when given, reads the model's comments and counts in the report's walk of the annotations.
// `counted`: the report as Session::counted_reports reads it.
std::expected<render::DocumentReport, render::OpenError> inspect(const Inspector& inspector,
                                                                 const cos::SharedBytes& bytes,
                                                                 const Password& password, const cos::Document* model,
                                                                 bool model_lists_comments, bool counted,
                                                                 render::InspectionStart* started = nullptr,
                                                                 ModelAnnotations* annotations = nullptr) {
    if (model && model->bytes() != bytes) model = nullptr;
    if (inspector) return inspector(bytes, password, model);
    // A counted report's link count is the model's (document_counts), where the engine has one.
    const render::InspectOptions options{.fonts = !counted,
                                         .targets = !counted,
                                         .comments = !model_lists_comments,
                                         .links = !(counted && model_lists_comments),
                                         .bookmark_entries = !counted,
                                         .form_values = !counted,
                                         .annotations = model && model_lists_comments ? annotations : nullptr};
    render::InspectionStart none;
    render::InspectionStart& open = started ? *started : none;
    if (model) return render::inspect_document(*model, password, options, open);
    return render::inspect_document(bytes, password, options, open);
}

std::shared_ptr<const std::string> shared_password(const Password& password) {
    if (!password) return nullptr;
    return std::make_shared<const std::string>(*password);
}

SharedSignatures check_signatures(const cos::Document& document, const cos::SharedBytes& bytes,
                                  const SharedTrust& trust, sign::ValidationCache& cache) {
    static const TrustStore kNone;
    return std::make_shared<const std::vector<sign::SignatureStatus>>(
        sign::verify_signatures(document, bytes, trust ? *trust : kNone, cache));
}

// The catalog's form asks viewers to make appearances (/NeedAppearances true).
bool needs_appearances(const cos::Document& document) {
    const auto root = document.trailer().get_reference("Root");
    if (!root) return false;
    const cos::ObjectRef catalog = document.get(root->number);
    const cos::Object* acroform = catalog->dict() ? catalog->dict()->get("AcroForm") : nullptr;
    if (!acroform) return false;
    std::optional<cos::ObjectRef> held;
    const cos::Dictionary* form = acroform->as_dictionary();
    if (const cos::ObjectId* ref = acroform->as_reference()) {
        held = document.get(ref->number);
        form = (*held)->dict();
    }
    const cos::Object* need = form ? form->get("NeedAppearances") : nullptr;
    return need && need->as_bool() && *need->as_bool();
}

// Content that shows no text: it may fill a background or draw a border, but has no text, form
// or image operator (an empty stream, or a bare "/Tx BMC EMC" a form writer left for the viewer).
bool shows_no_text(std::span<const std::uint8_t> content) {
    static constexpr std::string_view kShowing[] = {"Tj", "TJ", "'", "\"", "Do", "BI"};
    return std::ranges::none_of(content::decode(content), [](const content::Operation& operation) {
        return std::ranges::find(kShowing, std::string_view(operation.op)) != std::end(kShowing);
    });
}

// A widget that shows no value of its own: no /AP, no normal appearance, or a normal appearance
// stream that shows no text. A stream that cannot be read counts as drawn.
bool shows_no_value(const cos::Document& document, const cos::Dictionary& widget) {
    std::vector<cos::ObjectRef> held;
    const auto resolve = [&](const cos::Object* o) -> const cos::Object* {
        if (const cos::ObjectId* ref = o ? o->as_reference() : nullptr) {
            held.push_back(document.get(ref->number));
            return held.back().get();
        }
        return o;
    };
    const cos::Object* ap = resolve(widget.get("AP"));
    const cos::Dictionary* appearances = ap ? ap->as_dictionary() : nullptr;
    if (!appearances) return true;
    const cos::Object* normal = resolve(appearances->get("N"));
    if (!normal) return true;
    const cos::Stream* stream = normal->as_stream();
    if (!stream) return false;  // a choice of states
    const auto content = filters::decode_stream(*stream, 1u << 20);
    if (!content) return false;
    return shows_no_text(*content);
}

// A form asking viewers to make appearances shows the values of its text and choice fields whose
// widgets have none: the pages are drawn from a copy in which the form library drew them. The file
// itself otherwise, or when a step fails; the file is never changed. `model`, when it holds these
// very bytes unchanged, answers whether the form asks without loading the file again.
cos::SharedBytes drawn_bytes(const cos::SharedBytes& bytes, const Password& password, const cos::Document* model) {
    if (!bytes) return bytes;
    if (model && model->bytes() == bytes && !has_unsaved_changes(*model) && !needs_appearances(*model)) return bytes;
    auto loaded = cos::Document::load(bytes, password ? std::optional<std::string_view>(*password) : std::nullopt);
    if (!loaded) return bytes;
    cos::Document& document = *loaded;
    if (!needs_appearances(document)) return bytes;
    bool drawn = false;
    for (const forms::FormField& field : forms::collect_fields(document)) {
        if (field.kind != forms::FieldKind::Text && field.kind != forms::FieldKind::Combo &&
            field.kind != forms::FieldKind::List)
            continue;
        if (std::ranges::all_of(field.value, [](const std::string& v) { return v.empty(); })) continue;
        const bool missing = std::ranges::any_of(field.widgets, [&](const forms::Widget& w) {
            const cos::ObjectRef widget = document.get(w.id.number);
            return widget->dict() && shows_no_value(document, *widget->dict());
        });
        if (missing && forms::update_field_appearance(document, field.name)) drawn = true;
    }
    if (!drawn) return bytes;
    auto written = current_bytes(document);
    return written ? *written : bytes;
}

// Drawing the pages the report lists, by their objects.
std::unique_ptr<render::WorkerPool> make_render(const cos::SharedBytes& bytes, const RenderOptions& options,
                                                std::size_t workers, render::PageObjects pages) {
    render::OpenOptions o = open_options(options);
    o.pages = std::move(pages);
    return std::make_unique<render::WorkerPool>(bytes, workers ? workers : render::default_worker_count(), std::move(o));
}

}  // namespace

bool has_unsaved_changes(const cos::Document& model) {
    return !model.overlay().empty() || model.security_changed() || model.needs_full_rewrite();
}

cos::SharedBytes bytes_to_draw(const cos::SharedBytes& bytes, const Password& password) {
    return drawn_bytes(bytes, password, nullptr);
}

Result<cos::SharedBytes> current_bytes(const cos::Document& model) {
    if (!has_unsaved_changes(model))
        return model.bytes() ? model.bytes() : cos::make_shared_bytes(std::vector<std::uint8_t>{});
    cos::WriteOptions options;
    options.mod_date = std::nullopt;
    options.id_seed = cos::kFileIdSeed;
    options.object_streams = true;
    auto saved = cos::save_incremental_joined(model, options);
    if (!saved) return std::unexpected(Error::write_failed(cos::to_string(saved.error())));
    return cos::make_shared_bytes(std::move(*saved));
}

render::OpenOptions open_options(const RenderOptions& options) {
    render::OpenOptions o;
    o.password = options.render_password;
    o.annotation_restriction = options.comments_hidden ? 1 : 0;
    o.layers = options.layers;
    return o;
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// ---- the session ----

namespace {

std::expected<DocId, render::OpenError> too_many_open() {
    return std::unexpected(render::OpenError{
        render::OpenError::Kind::Other,
        fmt::format("{} documents are open, the most at once: close one first", kMaxOpenDocuments)});
}

}  // namespace

std::expected<OpenDocument, render::OpenError> OpenDocument::read(const OpenSettings& settings, std::string name,
                                                                  std::optional<std::string> path,
                                                                  cos::SharedBytes bytes, Password given) {
    if (!bytes) bytes = cos::make_shared_bytes(std::vector<std::uint8_t>{});
    if (bytes->size() > render::kMaxInterpretedFile)
        return std::unexpected(render::OpenError{render::OpenError::Kind::Limit, render::too_large_text(bytes->size())});
    std::optional<std::string_view> load_password;
    if (given) load_password = *given;
    // A file this large has its report's sections read side by side: the helper that reads them
    // starts while the file loads, ready once it is loaded, its heap faulted in meanwhile.
    if (!settings.inspector && bytes->size() >= kReportHelperAheadBytes && cos::available_processors() > 1)
        cos::start_helpers(1, std::min(bytes->size() / kReportHelperHeapShare, kReportHelperHeapMost));
    auto loaded = load_guarded(bytes, load_password, settings.loader);
    // The interpreter opens the bytes on its own thread while the report reads the structure,
    // unless the object layer answers alone for what it loaded.
    render::InspectionStart started;
    if (!settings.inspector && !(loaded && render::reports_without_interpreter(*loaded)))
        started = render::InspectionStart(bytes, given);

    std::optional<std::string> reason;
    std::optional<cos::Document> model;
    if (loaded) {
        model.emplace(std::move(*loaded));
    } else if (const auto* error = std::get_if<cos::Error>(&loaded.error())) {
        reason = cos::to_string(*error);
    } else {
        reason = std::string(kStructureUnreadable);
    }

    Password password = given;
    const cos::Document* loaded_model = model ? &*model : nullptr;
    ModelAnnotations annotations;
    auto report = inspect(settings.inspector, bytes, password, loaded_model, model.has_value(),
                          settings.counted_reports, &started, &annotations);
    // Pages only the interpreter finds cannot be edited: such a file opens read-only, its comments
    // listed by the inspection.
    if (report && model && !report->page_objects && !report->pages.empty() && organize::page_count(*model).value_or(0) == 0) {
        report = inspect(settings.inspector, bytes, password, loaded_model, false, settings.counted_reports);
        model.reset();
        reason = std::string(kPagesUnlisted);
    }
    if (!report) {
        if (report.error().kind != render::OpenError::Kind::WrongPassword) return std::unexpected(report.error());
        // The object layer accepted bytes the interpreter did not: try them as Latin-1 made UTF-8.
        if (!model || !model->read_handler() || !given) return std::unexpected(report.error());
        Password encoded = latin1_to_utf8(*given);
        report = inspect(settings.inspector, bytes, encoded, &*model, true, settings.counted_reports, nullptr,
                         &annotations);
        if (!report) return std::unexpected(report.error());
        password = std::move(encoded);
    }

    OpenDocument doc;
    doc.name_ = std::move(name);
    doc.path_ = std::move(path);
    doc.bytes_ = bytes;
    doc.password_ = password;
    doc.read_only_reason_ = std::move(reason);
    doc.render_options_.render_password = shared_password(password);
    doc.render_workers_ = settings.render_workers;
    doc.report_ = std::move(*report);
    doc.report_pages_are_model_ = model && !settings.inspector;
    doc.trust_ = settings.trust;
    doc.inspector_ = settings.inspector;
    doc.counted_report_ = settings.counted_reports;
    if (model) {
        doc.signatures_ = check_signatures(*model, bytes, settings.trust, *doc.signature_cache_);
        doc.file_signatures_ = doc.signatures_;
        doc.file_signatures_of_ = model->bytes();
        EditState state{std::move(*model), {}, {}, password, given};
        doc.edit_state_.emplace(std::move(state));
        // Read over the model's own page list, the comments are those the model lists.
        if (doc.report_pages_are_model_ && doc.report_.page_objects) {
            if (std::optional<ModelAnnotations::Read> read = annotations.take()) {
                doc.derived_.read_comments = std::move(read->comments);
                doc.derived_.annotation_counts = read->counts;
            }
        }
    }
    return doc;
}

std::expected<OpenDocument, render::OpenError> prepare_document(const OpenSettings& settings, std::string name,
                                                                std::optional<std::string> path,
                                                                cos::SharedBytes bytes, Password password) {
    auto read = guarded([&] {
        return OpenDocument::read(settings, std::move(name), std::move(path), std::move(bytes), std::move(password));
    });
    if (!read)
        return std::unexpected(render::OpenError{render::OpenError::Kind::NotReadable,
                                                 fmt::format("reading it failed unexpectedly ({})", read.error())});
    return std::move(*read);
}

OpenSettings Session::open_settings() const {
    return {hooks.loader, hooks.inspector, render_workers, trust_, counted_reports};
}

std::expected<DocId, render::OpenError> Session::open(std::string name, std::optional<std::string> path,
                                                      cos::SharedBytes bytes, Password given) {
    if (documents_.size() >= kMaxOpenDocuments) return too_many_open();
    auto read =
        OpenDocument::read(open_settings(), std::move(name), std::move(path), std::move(bytes), std::move(given));
    if (!read) return std::unexpected(std::move(read.error()));
    return adopt_prepared(std::move(*read));
}

std::expected<DocId, render::OpenError> Session::adopt_prepared(OpenDocument doc) {
    if (documents_.size() >= kMaxOpenDocuments) return too_many_open();
    const auto count = [](const SharedTrust& t) { return t ? t->size() : 0; };
    if (doc.trust_ != trust_ && (count(doc.trust_) != 0 || count(trust_) != 0)) {
        if (doc.edit_state_)
            doc.signatures_ = check_signatures(doc.edit_state_->document, doc.bytes(), trust_, *doc.signature_cache_);
    }
    doc.trust_ = trust_;
    next_id_ += 1;
    doc.id_ = next_id_;
    documents_.push_back(std::move(doc));
    return next_id_;
}

std::expected<DocId, render::OpenError> open_document_guarded(Session& session, std::string name,
                                                              std::optional<std::string> path,
                                                              cos::SharedBytes bytes, Password password) {
    auto opened = guarded([&] {
        return session.open(std::move(name), std::move(path), std::move(bytes), std::move(password));
    });
    if (!opened)
        return std::unexpected(render::OpenError{render::OpenError::Kind::NotReadable,
                                                 fmt::format("reading it failed unexpectedly ({})", opened.error())});
    return *opened;
}

std::expected<DocId, render::OpenError> Session::open_new(std::string name, cos::SharedBytes bytes) {
    auto id = open_document_guarded(*this, std::move(name), std::nullopt, std::move(bytes), std::nullopt);
    // Changed since opening, so that recovery keeps a copy too.
    if (id)
        if (OpenDocument* doc = find(*id)) {
            doc->dirty_ = true;
            ++doc->change_counter_;
        }
    return id;
}

Result<void> Session::close(DocId id, bool discard_changes) {
    auto found = lookup(id);
    if (!found) return std::unexpected(found.error());
    if ((*found)->dirty() && !discard_changes) {
        Error error = Error::message("the document has unsaved changes");
        error.given_cause = Cause::InvalidArgument;
        return std::unexpected(std::move(error));
    }
    std::erase_if(documents_, [id](const OpenDocument& d) { return d.id_ == id; });
    return {};
}

OpenDocument* Session::find(DocId id) {
    auto it = std::find_if(documents_.begin(), documents_.end(), [&](const OpenDocument& d) { return d.id_ == id; });
    return it == documents_.end() ? nullptr : &*it;
}

const OpenDocument* Session::find(DocId id) const {
    auto it = std::find_if(documents_.begin(), documents_.end(), [&](const OpenDocument& d) { return d.id_ == id; });
    return it == documents_.end() ? nullptr : &*it;
}

Result<OpenDocument*> Session::lookup(DocId id) {
    if (OpenDocument* d = find(id)) return d;
    return std::unexpected(Error::no_such_document());
}

ScriptOutput Session::take_script_output(DocId id) {
    OpenDocument* doc = find(id);
    if (!doc) return {};
    return std::exchange(doc->script_output_, {});
}

void Session::set_trusted_certificates(std::vector<sign::Certificate> certificates) {
    trust_ = std::make_shared<const TrustStore>(std::move(certificates));
    for (OpenDocument& doc : documents_) {
        doc.trust_ = trust_;
        if (doc.edit_state_)
            doc.signatures_ = check_signatures(doc.edit_state_->document, doc.bytes(), trust_, *doc.signature_cache_);
    }
}

bool Session::set_comments_hidden(DocId id, bool hidden) {
    OpenDocument* doc = find(id);
    if (!doc || doc->render_options_.comments_hidden == hidden) return false;
    doc->render_options_.comments_hidden = hidden;
    doc->replace_render();
    doc->change_counter_ += 1;
    return true;
}

bool Session::set_layer_visible(DocId id, std::size_t layer, bool visible) {
    OpenDocument* doc = find(id);
    if (!doc || layer >= doc->report_.layers.size()) return false;
    if (doc->report_.layers[layer].visible == visible) return false;
    doc->report_.layers[layer].visible = visible;
    std::vector<render::LayerSwitch> layers;
    layers.reserve(doc->report_.layers.size());
    for (const render::LayerInfo& l : doc->report_.layers) layers.push_back({l.object_number, l.generation, l.visible});
    doc->render_options_.layers = std::make_shared<const std::vector<render::LayerSwitch>>(std::move(layers));
    doc->replace_render();
    return true;
}

// ---- one open document ----

void OpenDocument::replace_render() { render_.reset(); }

void OpenDocument::write_pending_bytes() const {
    auto written = current_bytes(edit_state_->document);
    // Deferred only for an update appended to the loaded file, which is always written.
    if (!written) throw std::runtime_error(to_string(written.error()));
    bytes_ = std::move(*written);
    bytes_pending_ = false;
    report_.file_size = bytes_->size();
}

render::WorkerPool& OpenDocument::render_handle() const {
    if (!render_)
        render_ = make_render(drawn_bytes(bytes(), password_, edit_state_ ? &edit_state_->document : nullptr),
                              render_options_, render_workers_, report_.page_objects);
    return *render_;
}

void OpenDocument::sync_pending_password() {
    if (!edit_state_) return;
    password_ = edit_state_->open_password;
    render_options_.render_password = shared_password(password_);
}

Result<void> OpenDocument::rebuild() {
    if (!edit_state_) return {};
    const cos::Document& model = edit_state_->document;
    auto written = current_bytes(model);
    if (!written) return std::unexpected(written.error());
    cos::SharedBytes next = std::move(*written);
    auto fresh = inspect(inspector_, next, password_, nullptr, true, counted_report_);
    if (!fresh) return std::unexpected(Error::reopen_failed(render::to_string(fresh.error())));

    for (render::LayerInfo& layer : fresh->layers) {
        auto old = std::find_if(report_.layers.begin(), report_.layers.end(), [&](const render::LayerInfo& l) {
            return l.object_number == layer.object_number && l.generation == layer.generation;
        });
        if (old != report_.layers.end()) layer.visible = old->visible;
    }
    report_ = std::move(*fresh);
    report_pages_are_model_ = false;
    derived_ = {};
    signatures_ = check_signatures(model, next, trust_, *signature_cache_);
    if (next == model.bytes()) {
        file_signatures_ = signatures_;
        file_signatures_of_ = next;
    }
    bytes_ = std::move(next);
    bytes_pending_ = false;
    replace_render();
    return {};
}

const SharedSignatures& OpenDocument::file_signatures() const {
    if (!edit_state_) return signatures_;
    const cos::SharedBytes& saved = edit_state_->document.bytes();
    if (file_signatures_ && file_signatures_of_ == saved) return file_signatures_;
    // A model from before the last save (an undo past it): its own file is read again.
    file_signatures_of_ = saved;
    file_signatures_ = signatures_;
    if (saved && !saved->empty()) {
        std::optional<std::string_view> password;
        if (password_) password = *password_;
        auto loaded = load_guarded(saved, password, {});
        if (loaded) file_signatures_ = check_signatures(*loaded, saved, trust_, *signature_cache_);
    }
    return file_signatures_;
}

bool OpenDocument::file_signed() const {
    const SharedSignatures& signatures = file_signatures();
    return signatures && std::ranges::any_of(*signatures, [](const sign::SignatureStatus& s) { return s.is_signed; });
}

void OpenDocument::bound_caches(std::size_t bytes) {
    if (edit_state_) edit_state_->document.set_cache_budget(bytes);
}

const render::DocumentReport& OpenDocument::report() const {
    if (bytes_pending_) write_pending_bytes();
    if (edit_state_ && !derived_.report_listed) {
        derived_.report_listed = true;
        if (derived_.read_comments)
            report_.annotations = listed_comments(std::move(*std::exchange(derived_.read_comments, std::nullopt)));
        else
            report_.annotations =
                listed_comments(edit_state_->document, report_pages_are_model_ ? report_.page_objects.get() : nullptr);
        // Fields read for their values alone are let go, not kept for the form tools: held to the
        // end, the 341 fields of a 261-page manual kept 0.5 MB through the report's writing. A
        // counted report shows how many fields there are, not their values: none are read for it.
        if (counted_report_) {
        } else if (derived_.fields) {
            list_field_values(report_, *derived_.fields);
        } else if (derived_.field_rows_current && !inspector_) {
            list_read_field_values(report_, edit_state_->document);
        } else {
            list_field_values(report_, forms::collect_fields(edit_state_->document));
        }
    }
    return report_;
}

std::size_t OpenDocument::comment_count() const {
    if (!edit_state_) return report_.annotations.size();
    if (derived_.report_listed) return report_.annotations.size();
    if (derived_.read_comments) return derived_.read_comments->size();
    return annot::count_comments(edit_state_->document);
}

const SharedFields& OpenDocument::fields() const {
    if (!derived_.fields)
        derived_.fields = std::make_shared<const std::vector<forms::FormField>>(
            edit_state_ ? forms::collect_fields(edit_state_->document) : std::vector<forms::FormField>{});
    return derived_.fields;
}

const std::vector<edit::StampKind>& OpenDocument::stamp_settings() const {
    if (!derived_.stamp_settings)
        derived_.stamp_settings = edit_state_ ? edit::stamp_kinds(edit_state_->document) : std::vector<edit::StampKind>{};
    return *derived_.stamp_settings;
}

const std::vector<edit::ListedItem>& OpenDocument::items() const {
    if (!derived_.items)
        derived_.items = edit_state_ ? edit::list_items(edit_state_->document) : std::vector<edit::ListedItem>{};
    return *derived_.items;
}

const std::vector<annot::Link>& OpenDocument::links() const {
    if (!derived_.links) derived_.links = edit_state_ ? annot::list_links(edit_state_->document) : std::vector<annot::Link>{};
    return *derived_.links;
}

}  // namespace qw::engine
