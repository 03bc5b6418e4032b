// The document inspection report: structure and pages from the object layer, whether the file
// opens from the interpreter unless the object layer read it cleanly, its sections read meanwhile
// on helper threads and put together here.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "inspect_pages.hpp"
#include "inspect_readers.hpp"
#include "inspect_structure.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/quiet_parallel.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/pool.hpp"

namespace qw::render {

std::string_view field_kind_name(FieldKind kind) {
    using K = FieldKind;
    switch (kind) {
        case K::Text: return "Text";
        case K::CheckBox: return "CheckBox";
        case K::RadioButton: return "Radio";
        case K::PushButton: return "PushButton";
        case K::ComboBox: return "Combo";
        case K::ListBox: return "List";
        case K::Signature: return "Signature";
        case K::Other: break;
    }
    return "Unknown";
}

std::string to_string(const OpenError& error) {
    switch (error.kind) {
        case OpenError::Kind::NotReadable: return fmt::format("the file is not a readable PDF: {}", error.text);
        case OpenError::Kind::PasswordRequired: return "the document is protected by a password";
        case OpenError::Kind::WrongPassword: return "the password is incorrect";
        case OpenError::Kind::Other:
        case OpenError::Kind::Limit: return error.text;
    }
    return error.text;
}

std::string too_large_text(std::uint64_t size) {
    return fmt::format("the file is too large to open: {} bytes, the most is {} (2 GiB)", size, kMaxInterpretedFile);
}


namespace {

// A page without a usable box is shown as A4.
constexpr float kA4Width = static_cast<float>(pagetree::kA4Width);
constexpr float kA4Height = static_cast<float>(pagetree::kA4Height);
constexpr float kTinySide = 1.0f / 4096;  // a box side at or below this counts as missing

std::string version_text(int version) {
    if (version >= 10 && version <= 99) return fmt::format("{}.{}", version / 10, version % 10);
    return "1.0";
}

PageInfo page_info(const detail::PageBoxes& b, std::size_t index) {
    const auto& A = b.media;
    const auto& B = b.crop;
    const double left = std::fmax(A[0], B[0]);
    const double right = std::fmax(left, std::fmin(A[2], B[2]));
    const double bottom = std::fmax(A[1], B[1]);
    const double top = std::fmax(bottom, std::fmin(A[3], B[3]));
    const double w = right - left, h = top - bottom;
    float width, height;
    if (std::fabs(static_cast<float>(w)) <= kTinySide || std::fabs(static_cast<float>(h)) <= kTinySide) {
        width = kA4Width, height = kA4Height;
    } else {
        width = static_cast<float>(std::fmax(w, 1.0)), height = static_cast<float>(std::fmax(h, 1.0));
    }
    if (b.quarter_turns == 1 || b.quarter_turns == 3) std::swap(width, height);
    auto bad = [](float v) { return !std::isfinite(v) || v < 1.0f; };
    if (bad(width) || bad(height)) width = 612, height = 792;
    PageInfo p;
    p.label = std::to_string(index + 1);
    p.box = {static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right), static_cast<float>(top)};
    p.size = {width, height};
    p.rotation = static_cast<std::uint16_t>(b.quarter_turns * 90);
    return p;
}

}  // namespace


namespace {

// What the report reads of the page tree when it lists no fonts: the walk's and the boxes' entries
// and the annotations.
constexpr std::string_view kTreeKeys[] = {"Type",    "Kids",   "Count", "Parent", "MediaBox",
                                          "CropBox", "Rotate", annot::kAnnotsKey};

constexpr std::size_t kStreamsInflatedAhead = 16u << 20;  // cached bytes past which no more are inflated ahead

// The object streams the cross-reference index names, numbers in order.
std::vector<std::uint32_t> object_streams(const cos::Document& doc) {
    // Each stream once, met by a bit for the numbers the index holds (a manual whose objects take
    // turns between streams names them thousands of times over), a number past them kept to sort.
    constexpr std::uint32_t kBitsAtMost = 1u << 24;  // 2 MB of bits at most
    const cos::XrefIndex& xref = doc.xref();
    const std::uint32_t bound = xref.size() == 0 ? 0 : std::min(kBitsAtMost, (xref.end() - 1)->first + 1);
    std::vector<bool> met(bound);
    std::vector<std::uint32_t> streams;
    for (const auto& [number, entry] : xref) {
        if (entry.kind != cos::XrefEntry::Kind::Compressed || (!streams.empty() && streams.back() == entry.stream))
            continue;
        if (entry.stream < bound) {
            if (met[entry.stream]) continue;
            met[entry.stream] = true;
        }
        streams.push_back(entry.stream);
    }
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
    return streams;
}

// Inflates the object streams the cross-reference index names, from the last: the page tree's
// walk, which needs them too, mostly meets them from the first, and each is inflated once.
// Ends at `stop`, or once the document's caches hold kStreamsInflatedAhead.
bool inflate_object_streams(const cos::Document& doc, const std::atomic<bool>& stop) {
    const std::vector<std::uint32_t> streams = object_streams(doc);
    for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
        if (stop.load(std::memory_order_relaxed) || doc.cached_bytes() >= kStreamsInflatedAhead) break;
        (void)doc.object_stream(*it);
    }
    return true;
}

// The object layer's side of the report, before the interpreter's view is known.
struct StructureLoad {
    std::unique_ptr<cos::Document> document;  // held by pointer: the context points into it
    std::optional<detail::TreeReader> tree;
    std::optional<InspectContext> context;
    std::optional<std::optional<std::uint64_t>> counted;  // detail::counted_tree_pages, when read meanwhile
    std::string failure;                    // the warning when the structure cannot be read
    bool read_here = false;                 // the sections are read on this thread, one after another
};

// The page count the page tree's root states, read quietly (the tree's walk reads it again, and
// reports what fails); 0 where it states none.
std::uint64_t stated_page_count(const cos::Document& doc) {
    cos::QuietReads quiet;
    cos::Resolved keep_catalog, keep_pages;
    const cos::Dictionary* catalog = lookup_dictionary(doc, doc.trailer(), "Root", keep_catalog);
    const cos::Dictionary* pages = catalog ? lookup_dictionary(doc, *catalog, "Pages", keep_pages) : nullptr;
    const cos::Object* count = pages ? pages->get("Count") : nullptr;
    const std::int64_t* n = count ? count->as_integer() : nullptr;
    return n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
}

// `model`, when given, is the bytes already loaded: the structure is read through a copy of it.
// `meanwhile`, when given, needs the loaded document alone: where the sections will be read side
// by side on the helpers, it is done on one of them while the page tree is read.
StructureLoad load_structure(const Bytes& bytes, const std::optional<std::string>& password, bool fonts,
                             bool targets, std::size_t objects_read_here, const cos::Document* model,
                             const std::function<void(const cos::Document&)>& meanwhile = {}) {
    StructureLoad out;
    try {
        if (model) {
            out.document = std::make_unique<cos::Document>(model->clone());
        } else {
            std::optional<std::string_view> pw;
            if (password) pw = *password;
            auto loaded = cos::Document::load(bytes, pw);
            if (!loaded) {
                out.failure = fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}",
                                          cos::to_string(loaded.error()));
                return out;
            }
            out.document = std::make_unique<cos::Document>(std::move(*loaded));
        }
        // The named destinations do not depend on the pages: read them meanwhile.
        const cos::Document& doc = *out.document;
        out.read_here = doc.xref().size() < objects_read_here;
        const bool here = out.read_here;
        // Where the sections will be read side by side on the helpers, the named destinations and any
        // work handed in are read on one of them meanwhile, while this thread reads the tree (each
        // joins the other's reading when its own is done); otherwise one after another.
        const std::uint64_t pages_per_helper = fonts ? kPagesPerAnnotationReader : kWorkPerHelper / kPageWork;
        const bool beside = here && cos::available_processors() > 1 && stated_page_count(doc) >= 2 * pages_per_helper;
        std::optional<detail::SideRead<NamedDestinations>> destinations;
        if (targets && beside) destinations.emplace(detail::SideRead<NamedDestinations>::Later{});
        else if (targets) destinations.emplace([&doc] { return document_destinations(doc); }, here);
        // The tree's walk inflates object streams one after another on this thread: meanwhile
        // another inflates them from the other end.
        std::atomic<bool> walked{false};
        std::optional<detail::SideRead<bool>> streams;
        if (!here) streams.emplace([&doc, &walked] { return inflate_object_streams(doc, walked); });
        // The fonts need the pages' resources: whole objects then.
        out.tree.emplace(doc, fonts ? std::span<const std::string_view>() : kTreeKeys);
        std::vector<std::function<void()>> beside_tree;
        if (beside && destinations)
            beside_tree.emplace_back([&] { destinations->run([&doc] { return document_destinations(doc); }); });
        if (beside && meanwhile) beside_tree.emplace_back([&] { meanwhile(doc); });
        const detail::TreeReader& tree = *out.tree;
        std::optional<std::vector<pagetree::PageNode>> pages;
        auto list_pages = [&] {
            pages = pagetree::list_page_nodes(doc, [&](cos::ObjectId id) { return tree.get(id.number); });
        };
        if (!beside_tree.empty()) {
            // The tree is read and its pages listed while the others are read, the caller taking
            // them first. What they throw is kept for after the others are done.
            cos::run_parallel(beside_tree.size() + 1, 2, 1, [&](std::size_t i) {
                if (i != 0) return beside_tree[i - 1]();
                out.tree->read_ahead();
                list_pages();
            });
        } else {
            out.tree->read_ahead();
        }
        // The boxes need the tree's counts checked, a walk of its own: made meanwhile.
        std::optional<detail::SideRead<std::optional<std::uint64_t>>> counted;
        if (!here) counted.emplace([&tree] { return detail::counted_tree_pages(tree); });
        if (!pages) list_pages();
        walked.store(true, std::memory_order_relaxed);
        if (streams) (void)streams->take();
        if (counted) out.counted = counted->take();
        out.context.emplace(make_inspect_context(doc, std::move(*pages),
                                                 destinations ? destinations->take() : NamedDestinations()));
    } catch (...) {
        out.context.reset();
        out.failure = fmt::format("Document structure inspection crashed and was skipped: {}",
                                  crash_message(std::current_exception()));
    }
    return out;
}

// The header's version as the interpreter reads it, for a file that starts with a plain
// "%PDF-d.d" it knows (1.0 to 1.7, 2.0); none for anything else.
std::optional<int> plain_header_version(std::span<const std::uint8_t> data) {
    constexpr std::string_view kMagic = "%PDF-";
    if (data.size() < kMagic.size() + 4 || !std::equal(kMagic.begin(), kMagic.end(), data.begin())) return std::nullopt;
    auto digit = [&](std::size_t i) { return data[i] >= '0' && data[i] <= '9'; };
    const std::size_t at = kMagic.size();
    if (!digit(at) || data[at + 1] != '.' || !digit(at + 2) || digit(at + 3)) return std::nullopt;
    const int version = (data[at] - '0') * 10 + (data[at + 2] - '0');
    if ((version >= 10 && version <= 17) || version == 20) return version;
    return std::nullopt;
}

// A loaded document whose report the object layer answers alone, the interpreter's open left out:
// read as the file states it (no damage, no rebuilt index), unencrypted, with a plain header.
// Whether its pages and catalog agree is known only once they are read (answered_view).
bool answers_without_interpreter(const cos::Document& doc) {
    return doc.warnings().empty() && !doc.revisions().empty() && doc.header_offset() == 0 &&
           !doc.trailer().contains_key("Encrypt") && !doc.encrypt_key_dropped() && !doc.is_encrypted() &&
           plain_header_version(doc.data()).has_value();
}

// The interpreter's view of such a document once its structure is read: it opens, at the
// header's version. None when the catalog states a version of its own or the pages were not
// read cleanly, which the interpreter's open then decides.
std::optional<detail::InterpreterView> answered_view(const StructureLoad& structure, bool layer_boxes) {
    if (!layer_boxes || !structure.document || !structure.failure.empty()) return std::nullopt;
    const cos::Document& doc = *structure.document;
    if (!doc.warnings().empty()) return std::nullopt;
    const auto version = plain_header_version(doc.data());
    const auto root = doc.trailer().get_reference("Root");
    if (!version || !root) return std::nullopt;
    const cos::Resolved catalog = doc.lookup(root->number);
    if (!catalog->dict() || catalog->dict()->contains_key("Version")) return std::nullopt;
    detail::InterpreterView view;
    view.status = detail::InterpreterView::Status::Ok;
    view.version = *version;
    return view;
}

}  // namespace

struct InspectionStart::State {
    Bytes bytes;
    std::optional<std::string> password;
    detail::InterpreterView view;
    std::exception_ptr crash;
    std::thread thread;

    // The open on a thread of its own, or here when no thread can start.
    static std::unique_ptr<State> start(const Bytes& bytes, const std::optional<std::string>& password) {
        auto state = std::make_unique<State>();
        state->bytes = bytes;
        state->password = password;
        State* s = state.get();
        try {
            state->thread = cos::start_thread([s] { s->open(); });
        } catch (const std::system_error&) {
            s->open();  // one after the other
        }
        return state;
    }
    void open() {
        cos::thread_heap_in_large_pages();
        try {
            view = detail::open_for_inspection(bytes, password, false);
        } catch (...) {
            crash = std::current_exception();
        }
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    ~State() { wait(); }
};

InspectionStart::InspectionStart() = default;

InspectionStart::InspectionStart(const Bytes& bytes, const std::optional<std::string>& password) {
    if (bytes && bytes->size() > kMaxInterpretedFile) return;
    try {
        state_ = State::start(bytes, password);
    } catch (const std::bad_alloc&) {
    }
}

InspectionStart::InspectionStart(InspectionStart&&) noexcept = default;
InspectionStart& InspectionStart::operator=(InspectionStart&&) noexcept = default;
InspectionStart::~InspectionStart() = default;

std::unique_ptr<InspectionStart::State> take_started(InspectionStart* started, const Bytes& bytes,
                                                     const std::optional<std::string>& password) {
    if (!started || !started->state_) return nullptr;
    const InspectionStart::State& state = *started->state_;
    if (state.bytes != bytes || state.password != password) return nullptr;
    return std::move(started->state_);
}

namespace {

std::expected<DocumentReport, OpenError> inspect(const Bytes& bytes, const std::optional<std::string>& password,
                                                 const InspectOptions& options, const cos::Document* model,
                                                 InspectionStart* started) {
    using Fail = std::unexpected<OpenError>;
    if (bytes && bytes->size() > kMaxInterpretedFile) return Fail(OpenError{OpenError::Kind::Limit, too_large_text(bytes->size())});
    // The interpreter's open and the object layer's load and page walk read the same bytes
    // independently: run the interpreter's side on a thread of its own meanwhile, unless the
    // caller started it already.
    std::unique_ptr<InspectionStart::State> open = take_started(started, bytes, password);
    // A document the object layer reads cleanly needs no interpreter at all: its open is left
    // out, made here afterwards only if the pages or the catalog say otherwise.
    const bool deferred = !open && model && answers_without_interpreter(*model);
    if (!open && !deferred) open = InspectionStart::State::start(bytes, password);
    // The outline of a report that only counts its items needs no pages: read while the page tree is.
    ReadAhead ahead;
    std::function<void(const cos::Document&)> outline_meanwhile;
    if (!options.bookmark_entries)
        outline_meanwhile = [&ahead](const cos::Document& doc) {
            ahead.outline.emplace(detail::SideRead<std::vector<OutlineItem>>::Later{}).run([&doc] {
                return outline_shape_ahead(doc);
            });
        };
    StructureLoad structure = load_structure(bytes, password, options.fonts, options.targets, options.objects_read_here,
                                             model, outline_meanwhile);
    // The pages are those the object layer's walk lists, whenever it lists any; the interpreter
    // draws them by their objects. Only a file the object layer lists no pages of is left to the
    // interpreter's own reading of the tree. Read while the interpreter's open may still run.
    std::optional<std::vector<detail::PageBoxes>> boxes;
    bool layer_boxes = false;  // read by the object layer the way the interpreter reads them
    PageObjects page_objects;
    auto read_boxes = [&] {
        try {
            const auto& pages = structure.context->pages;
            if (structure.document->warnings().empty())
                boxes = detail::object_layer_boxes(*structure.tree, pages,
                                                   structure.counted ? &*structure.counted : nullptr);
            layer_boxes = boxes.has_value();
            if (!boxes) boxes = detail::walked_boxes(*structure.document, pages);
            page_objects = detail::listed_pages(pages);
        } catch (...) {
            boxes.reset();
            layer_boxes = false;
            page_objects.reset();
        }
    };
    // The outline, the annotations and the fonts do not need the page boxes: read them meanwhile.
    // Where the sections are read side by side on the helpers, the boxes are one more of them.
    if (structure.context && !structure.context->pages.empty() &&
        !start_reading_ahead(ahead, *structure.context, options, model != nullptr, structure.read_here, read_boxes))
        read_boxes();
    detail::InterpreterView view;
    std::exception_ptr view_crash;
    if (open) {
        open->wait();
        view = std::move(open->view);
        view_crash = open->crash;
    } else if (auto answered = answered_view(structure, layer_boxes)) {
        view = std::move(*answered);
    } else {
        try {
            view = detail::open_for_inspection(bytes, password, false);
        } catch (...) {
            view_crash = std::current_exception();
        }
    }
    if (view_crash)
        return Fail(OpenError{OpenError::Kind::NotReadable, fmt::format("the parser crashed: {}", crash_message(view_crash))});
    using S = detail::InterpreterView::Status;
    auto open_failure = [](const detail::InterpreterView& v) -> std::optional<OpenError> {
        switch (v.status) {
            case S::Ok: return std::nullopt;
            case S::Unreadable:
                return OpenError{OpenError::Kind::NotReadable, "no readable page tree or cross-reference data was found"};
            case S::PasswordRequired: return OpenError{OpenError::Kind::PasswordRequired, {}};
            case S::WrongPassword: return OpenError{OpenError::Kind::WrongPassword, {}};
            case S::Encryption:
                return OpenError{OpenError::Kind::Other, fmt::format("encryption not supported: {}", v.message)};
            case S::PageTree:
                return OpenError{OpenError::Kind::NotReadable, fmt::format("the page tree could not be read: {}", v.message)};
        }
        return std::nullopt;
    };
    if (auto failure = open_failure(view)) return Fail(std::move(*failure));
    if (boxes) {
        view.pages = std::move(*boxes);
    } else {
        try {
            view = detail::open_for_inspection(bytes, password, true);
        } catch (...) {
            return Fail(OpenError{OpenError::Kind::NotReadable,
                                  fmt::format("the parser crashed: {}", crash_message(std::current_exception()))});
        }
        // A tree the object layer reads but finds no page in, and the interpreter cannot walk:
        // no pages, with the object layer's warnings saying why.
        if (view.status == S::PageTree && structure.context) {
            view.status = S::Ok;
            view.pages.clear();
        }
        if (auto failure = open_failure(view)) return Fail(std::move(*failure));
    }

    DocumentReport base;
    base.page_objects = std::move(page_objects);
    base.version = version_text(view.version);
    base.file_size = bytes ? bytes->size() : 0;
    try {
        base.pages.reserve(view.pages.size());
        for (std::size_t i = 0; i < view.pages.size(); ++i) base.pages.push_back(page_info(view.pages[i], i));
    } catch (...) {
        return Fail(OpenError{OpenError::Kind::NotReadable,
                              fmt::format("the page tree could not be read: {}", crash_message(std::current_exception()))});
    }
    if (base.pages.empty() && !options.allow_no_pages) return Fail(OpenError{OpenError::Kind::NotReadable, "the document has no pages"});

    if (!structure.failure.empty()) {
        base.warnings.push_back(std::move(structure.failure));
        return base;
    }
    try {
        DocumentReport full = base;
        inspect_structure(*structure.context, full, options, model != nullptr, &ahead);
        return full;
    } catch (...) {
        base.warnings.push_back(fmt::format("Document structure inspection crashed and was skipped: {}",
                                            crash_message(std::current_exception())));
        return base;
    }
}

}  // namespace

bool reports_without_interpreter(const cos::Document& document) { return answers_without_interpreter(document); }

std::expected<DocumentReport, OpenError> inspect_document(const Bytes& bytes,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options) {
    return inspect(bytes, password, options, nullptr, nullptr);
}

std::expected<DocumentReport, OpenError> inspect_document(const Bytes& bytes,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options, InspectionStart& started) {
    return inspect(bytes, password, options, nullptr, &started);
}

std::expected<DocumentReport, OpenError> inspect_document(const cos::Document& document,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options, InspectionStart& started) {
    return inspect(document.bytes(), password, options, &document, &started);
}

std::expected<DocumentReport, OpenError> inspect_document(const cos::Document& document,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options) {
    return inspect(document.bytes(), password, options, &document, nullptr);
}

}  // namespace qw::render
