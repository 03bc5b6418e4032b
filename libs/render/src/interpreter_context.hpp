// Interpreter contexts whose memory is bounded, and the watch that stops a page past its time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "quirewell/render/page.hpp"

namespace qw::cos {
class Document;
}

namespace qw::render::detail {

constexpr std::size_t kInterpreterStore = std::size_t{64} << 20;  // fonts and resources kept between pages
// One decoded image or page pixmap: an 8192 × 8192 RGBA page fits, an image bomb does not.
constexpr std::size_t kMaxInterpreterBlock = std::size_t{256} << 20;
// The store, one decoded image, the page pixmap and the parser's own state.
constexpr std::size_t kInterpreterMemory = std::size_t{640} << 20;

// What one context has allocated; it must outlive the context.
struct InterpreterMemory {
    // Atomic: a clone of a shared context allocates its own context without the allocation lock.
    std::atomic<std::size_t> used{0};
    std::size_t limit = kInterpreterMemory;
    std::size_t block_limit = kMaxInterpreterBlock;
    fz_context* ctx = nullptr;  // set once the context exists
};

// A context that counts its allocations against `memory`. Past the total limit an allocation
// fails as out of memory (the interpreter empties its store and retries, or gives up the page).
// A single block past the block limit fails as an ordinary error instead, so the interpreter
// skips the one image or object that needed it, as it skips a damaged one, and goes on.
// Null when no context could be made.
// With `locks` the context is a base for clones on several threads: MuPDF then calls the
// allocator under its allocation lock, so a block past the limit fails as out of memory (a
// throw there would leave the lock held) and the page gives up instead of skipping the block.
// `store` is the most the context keeps of fonts and decoded resources between pages.
fz_context* new_interpreter_context(InterpreterMemory* memory, const fz_locks_context* locks = nullptr,
                                    std::size_t store = kInterpreterStore);

// Set while page text runs a page on this thread with that context: a FreeType library the
// interpreter makes for it then has no PostScript hinter, and the glyphs it shows are not
// measured one by one (src/interpreter_wraps.cpp).
extern thread_local fz_context* text_fonts_context;

// The box of a glyph's own outline (a Type 3 glyph's drawing), whatever runs on the thread.
fz_rect measured_glyph_box(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);

// What the document has read once it is open (its trailer, catalog and page tree) stays; what
// pages read after that may be dropped again with clear_read_objects, but for what the store or
// a caller still holds. Errors are ignored: at worst the objects stay.
void mark_read_objects(fz_context* ctx, pdf_document* doc);
void clear_read_objects(fz_context* ctx, pdf_document* doc);

// A document let go after nearly every page reads the same few objects again on the next (its
// resources, fonts and page tree nodes: twenty a page of a package manual, each parsed anew, a
// twentieth of its processor time). So a clear keeps an object it let go once before and finds read
// again, as the objects of the opening are kept, while what it keeps so comes to at most
// kReadAgainNodes values (a dictionary or array and the values in it, each one).
constexpr std::size_t kReadAgainNodes = 4096;
struct ReadAgain {
    std::vector<bool> dropped;  // by object number: let go before
    std::size_t nodes = 0;      // kept so far
};
void clear_read_objects(fz_context* ctx, pdf_document* doc, ReadAgain& again);

// A font page text loads reads objects its loaded form no longer needs (its widths, encoding,
// descriptor, ToUnicode and descendant dictionaries): note_font_objects notes those of `font`, on
// this thread, and once the page is done drop_noted_font_objects drops the ones that were read
// alone from the file (not from an object stream) and that nothing but the table holds, as
// clear_read_objects would. Reading one again when the font is loaded again costs little; kept,
// they filled a thread's budget with widths arrays. Errors are ignored: at worst the objects stay.
void note_font_objects(fz_context* ctx, pdf_document* doc, pdf_obj* font);
void drop_noted_font_objects(fz_context* ctx, pdf_document* doc);

// An object the interpreter cannot read from its object stream (a damaged object ends its reading
// of the stream early, say) is not kept as failed: each lookup decodes and lexes the whole stream
// again, and a page tree or a font kept there is looked up over and over. Once a failure that the
// file's data alone decides is reported, the object's entry names no stream, which the
// interpreter turns down at once, as it turned the object down before. `keep` outlives the use of
// ctx with doc; ctx's warnings stay silent.
// The numbers of the first objects so reported are kept in `failed` (plain data: the report comes
// from inside the interpreter's error handling).
struct UnreadableObjects {
    static constexpr int kKept = 8;
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;
    int failed[kKept] = {};
    int failed_count = 0;
};
void keep_unreadable_objects(UnreadableObjects* keep, fz_context* ctx, pdf_document* doc);

// What the document's interpreter context holds now; for a clone, its base and all its clones.
std::size_t memory_in_use(Document& document);

constexpr std::size_t kMessageBuffer = 512;  // an interpreter message, cut to fit

// Makes the context's errors and warnings silent: failures come back as values.
void silence(fz_context* ctx);
// The interpreter's message for the error being caught, cut to kMessageBuffer bytes.
void copy_message(fz_context* ctx, char* out);

// What opening a file in the interpreter found. Plain data: it crosses the interpreter's
// setjmp-based error handling, so nothing in it may need destroying.
struct OpenedFile {
    pdf_document* doc = nullptr;  // the caller's to drop, also after a failure
    bool failed = false;
    bool needs_password = false;
    bool authenticated = true;  // no password was needed, or the one given opens the file
    int version = 0;            // when authenticated
    int pages = 0;              // when authenticated
    char message[kMessageBuffer] = {};
};

bool mentions(const char* text, const char* word);
// The interpreter reports broken encryption dictionaries through its general error path.
bool mentions_encryption(const char* message);

// The file with one update appended that states a key length of 128 bits, when its encryption
// dictionary (/V below 4) gives one no key can have, which the interpreter refuses and the object
// layer reads as 128; null otherwise.
Bytes with_readable_key_length(const Bytes& bytes, const std::optional<std::string>& password);

// Whether the stream object at `offset` has no usable /Length and its data, read up to its own
// "endstream", holds a cross-reference stream.
bool runs_past_xref_stream(const Bytes& bytes, std::uint64_t offset);
// The file with one update appended that stores each object of these object streams as an object
// of its own, for those of them the object layer reads on past a cross-reference stream inside
// their data (which the interpreter ends at the inner stream's end); null when there are none, or
// for an encrypted file.
Bytes with_held_xref_streams_read(const Bytes& bytes, const std::optional<std::string>& password,
                                  std::span<const std::uint32_t> streams);

// The file with one update appended whose cross-reference stream is the object layer's index,
// when the object layer rebuilt it by scanning, when an entry of it does not lead to its object's
// header (the interpreter would rebuild its own on meeting it), or when the interpreter rebuilt
// its own on opening the file (`rebuilt`): so the interpreter reads the copies the object layer
// chose. Null otherwise.
Bytes with_object_layer_xref(const Bytes& bytes, const std::optional<std::string>& password, bool rebuilt = false);
// The object layer rebuilt the document's cross-reference index when loading it.
bool repaired(const cos::Document& doc);
// The copy of with_object_layer_xref made for a file the object layer reads as it is, when the
// object layer reads one of `numbers` that the interpreter could not: from then on
// with_object_layer_xref gives it for these bytes. Null when it reads none of them.
Bytes with_object_layer_objects(const Bytes& bytes, const std::optional<std::string>& password,
                                std::span<const int> numbers);
// Lets with_object_layer_xref skip its own load of bytes the object layer has just loaded. False
// where the bytes are to be read through the object layer's index (nothing is noted then).
bool note_object_layer_load(const Bytes& bytes, const std::optional<std::string>& password, const cos::Document& doc);
// The same for bytes that read alike as those of a note that returned true did.
void note_read_alike(const Bytes& bytes, const std::optional<std::string>& password);

// Opens the bytes in place (they must outlive the document), with the password when one is
// needed (null for none). No bytes read as an empty file.
void open_file(fz_context* ctx, std::span<const std::uint8_t> bytes, const char* password, OpenedFile* run);

// Sets *abort to 1 and *fired to true once `deadline` passes (at once when it has), unless
// cancelled first. 0 when nothing is left to cancel or no watch could be started.
std::uint64_t watch_deadline(MonoTime deadline, int* abort, std::atomic<bool>* fired);
// After this returns the watch no longer touches abort or fired.
void cancel_watch(std::uint64_t id);

}  // namespace qw::render::detail
