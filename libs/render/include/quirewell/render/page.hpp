// The page operation: one page's text or pixels from a document parsed by the PDF interpreter.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quirewell/cos/byte_block.hpp"
#include "quirewell/render/text.hpp"

namespace qw::cos {
class Document;
}

namespace qw::render {

using Bytes = std::shared_ptr<const cos::ByteBlock>;
using MonoTime = std::chrono::steady_clock::time_point;

struct Error {
    enum class Kind {
        Parse,          // the interpreter refused the file
        WrongPassword,  // the file is encrypted and the password does not open it
    };
    Kind kind = Kind::Parse;
    std::string message;  // the interpreter's own words, for Parse

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

enum class JobKind : std::uint8_t { Render = 0, Text = 1 };

// A page job running longer than this is abandoned as damaged or too complex.
inline constexpr std::chrono::seconds kPageDeadline{20};

// A page request; copied by value.
struct PageJob {
    std::uint64_t page_index = 0;
    std::uint64_t request = 0;   // the caller's word, returned unchanged
    std::uint32_t region_flag = 0;  // 1: render only the region below
    std::uint32_t region_x = 0, region_y = 0;
    std::uint32_t region_width = 0, region_height = 0;
    float scale = 1.0f;  // pixels per point
    JobKind kind = JobKind::Text;

    friend bool operator==(const PageJob&, const PageJob&) = default;
};

struct PageSuccess {
    std::vector<std::uint8_t> pixels;  // RGBA, rows from the top; empty for text
    std::uint32_t width = 0, height = 0;
    std::shared_ptr<const PageText> text;  // text jobs only
};

// For a text job's result that nothing else holds, once it has been read: its list of characters
// serves this thread's next text job instead of a new one, and `page` is let go. Freed page after
// page, those lists (the largest blocks a page makes) were split by the small objects made in
// between, and each thread's heap grew past them.
void reuse_characters(std::shared_ptr<const PageText>& page);

// Why a page could not be produced, so callers decide without reading the words.
enum class FailureKind : std::uint8_t {
    NotFound,     // no such page
    Damaged,      // the file or the page cannot be read
    TimeOut,      // the page took longer than the deadline, now or earlier
    Cancelled,    // the caller stopped the job
    Crashed,      // a crash was caught; the parsed document is read again before the next job
    Limit,        // a memory or size limit was reached
    Unsupported,  // the file uses something this build cannot handle
};

std::string_view to_string(FailureKind kind);

struct PageFailure {
    std::string message;
    FailureKind kind = FailureKind::Damaged;

    bool crashed() const { return kind == FailureKind::Crashed; }
};

using PageOutcome = std::variant<PageSuccess, PageFailure>;

inline bool is_crash(const PageOutcome& outcome) {
    auto* f = std::get_if<PageFailure>(&outcome);
    return f && f->crashed();
}

// A failed job as callers see it: the kind, and the message in the system's words.
struct PageError {
    FailureKind kind = FailureKind::Damaged;
    std::string message;

    friend bool operator==(const PageError&, const PageError&) = default;
    friend bool operator==(const PageError& e, std::string_view text) { return e.message == text; }
};

inline const std::string& to_string(const PageError& error) { return error.message; }
std::ostream& operator<<(std::ostream& os, const PageError& error);

// What callers receive for a job.
struct PageTextResult {
    std::vector<std::uint8_t> pixels;
    std::optional<PageError> error;
    PageJob job;
    std::shared_ptr<const PageText> text;
    std::uint32_t width = 0, height = 0;
    std::uint32_t elapsed_ms = 0;
};

// Per-document interpreter state shared by every document and worker of one opened file: one
// locked base interpreter context whose resource store, glyph cache and built-in fonts the
// workers' cloned contexts share, so the store's memory budget holds for all workers together.
class SharedState {
public:
    struct Interpreter;
    SharedState();
    ~SharedState();
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    // The base context, made on first use; null when the interpreter cannot make one.
    Interpreter* interpreter();

private:
    std::once_flag once_;
    std::unique_ptr<Interpreter> interpreter_;
};

// One optional-content group switched on or off, named by its object number and generation.
struct LayerSwitch {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;
    bool visible = true;
    friend bool operator==(const LayerSwitch&, const LayerSwitch&) = default;
};

// Shared and never changed in place: a new list replaces the old one.
using LayerSwitches = std::shared_ptr<const std::vector<LayerSwitch>>;

struct InterpreterSettings {
    std::shared_ptr<SharedState> shared_state = std::make_shared<SharedState>();
    bool draw_annotations = true;
    bool links_and_widgets_only = false;
    LayerSwitches layers;  // null or empty: every layer as the file sets it
};

// A document parsed by the interpreter. Owns its own interpreter context, so each thread
// that works on pages holds its own Document.
class Document {
public:
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    std::size_t page_count() const;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The interpreter's cache of fonts and decoded resources, kept by the caller across jobs.
// A fresh cache makes the next job start from an empty store.
class Cache {
public:
    Cache();
    std::uint64_t id() const { return id_; }

private:
    std::uint64_t id_;
};

// Cancels a running job: the interpreter stops at its next check and the job fails.
class JobControl {
public:
    JobControl();
    ~JobControl();
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

    void request_abort();
    bool abort_requested() const;
    // Aborts the job once `limit` has passed from now; its failure then says that the page took
    // too long (overrun_message). A later call replaces the earlier limit.
    void set_time_limit(std::chrono::nanoseconds limit);
    // The limit, once it has passed.
    std::optional<std::chrono::nanoseconds> time_limit_passed() const;
    void* native() { return cookie_; }  // the interpreter's view of this control

private:
    void* cookie_;
    std::uint64_t watch_ = 0;
    std::chrono::nanoseconds limit_{0};
    std::atomic<bool> limit_passed_{false};
};

// A page as the object layer's page-tree walk lists it: its object number and, for each of
// /Resources, /MediaBox, /CropBox and /Rotate, the number of the tree node it inherits that from
// (0 where it inherits none).
struct ListedPage {
    std::uint32_t object = 0;
    std::array<std::uint32_t, 4> inherited_from{};
    friend bool operator==(const ListedPage&, const ListedPage&) = default;
};

// The pages in page order, as the object layer's page-tree walk lists them.
using PageObjects = std::shared_ptr<const std::vector<ListedPage>>;

// The object layer's page list of a file: null when the object layer cannot read the file or
// lists no pages in it.
PageObjects object_layer_pages(const Bytes& bytes, const std::optional<std::string>& password);
// How page text of a whole file reads it: with its objects unpacked (with_objects_unpacked) where
// it can, and whether the interpreter reads every object on its own then.
struct TextFile {
    Bytes unpacked;               // null: the file as it is
    bool objects_alone = false;   // no object stream is left to parse for one of its objects
    std::size_t objects = 0;      // entries of its cross-reference table
};
// The same, and how page text reads the file.
PageObjects object_layer_pages(const Bytes& bytes, const std::optional<std::string>& password, TextFile* text);
// The file with one update appended that stores each object of its object streams as an object of
// its own, byte for byte as its stream holds it, but for those of the catalog's trees page text
// never reads (they stay in their streams); null when it has none, or is encrypted or damaged,
// or, for a file that is not mapped (whose bytes are copied under the update), when those objects
// are few beside the file's size (the copy would cost more than they do).
// Drops what the document caches.
Bytes with_objects_unpacked(cos::Document& doc);

// With `shared`, the document's context is a clone of the shared base context; the document
// keeps `shared` alive. Each thread still holds its own Document. The document has exactly the
// pages of `pages` (object_layer_pages of the file when null), page i being the object pages[i]
// with the attributes the walk found it inheriting; a page the interpreter cannot read fails on
// its own. Where the object layer lists no pages the interpreter's own pages are used when it can
// find every one of them, and otherwise the document has none. `store` is the most the document's
// own context keeps of the fonts and other resources it loaded (kWorkerStoreBudget when 0); a
// document on a shared base uses the base's store.
// How a document's fonts hold their FreeType faces: each its own, or shared with the documents of
// the same file that other threads read at the same time (page text's threads, each parsing the
// file for itself, loading the same fonts). Shared faces are used under one lock for the process,
// so only documents whose threads mostly read text, not draw glyphs, share them. A document on a
// shared base keeps its own.
enum class FontFaces : std::uint8_t { Own, SharedAcrossThreads };

Result<Document> parse_document(const Bytes& bytes, const std::optional<std::string>& password,
                                 std::shared_ptr<SharedState> shared = nullptr, PageObjects pages = nullptr,
                                 std::size_t store = 0, FontFaces faces = FontFaces::Own);

// Without a control the job gets one limited to kPageDeadline.
PageOutcome process_page(Document& document, Cache& cache, const InterpreterSettings& settings,
                         const PageJob& job, JobControl* control = nullptr);

// "text extraction for page N took longer than L s and was skipped; the page may be damaged or
// extremely complex" ("page N took ..." for renders), L in whole seconds, at least 1.
std::string overrun_message(JobKind kind, std::uint64_t page_index, std::chrono::nanoseconds limit);

// The message a caught crash carries, or "unknown panic".
std::string crash_message(const std::exception_ptr& crash);

PageTextResult finish_page_result(const PageJob& job, MonoTime start, PageOutcome outcome);
// The same with the clock reading given (for callers with their own clock).
PageTextResult finish_page_result_at(const PageJob& job, MonoTime start, MonoTime now, PageOutcome outcome);

// 0 unless another direction outnumbers it; ties between 1, 2, 3 go to the higher number.
int dominant_direction(const std::array<std::uint64_t, 4>& counts);

}  // namespace qw::render
