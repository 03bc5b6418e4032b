// Text recognition of an open document: a self-contained job copied out of the session, worked
// page by page on any thread (render, recognise, place the words on the page), and the words
// applied back as one undoable text-layer edit.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/ocr/ocr.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/recognizer.hpp"
#include "quirewell/engine/session_fwd.hpp"

namespace qw::engine {

constexpr float kMinRecognitionDpi = 72;   // coarser pages lose the letters
constexpr float kMaxRecognitionDpi = 600;  // finer rasters only cost memory and time
constexpr double kMinPixelsPerUnit = 1e-6;  // floor for a picture's drawn size, so a degenerate placement cannot divide by 0

struct RecognitionOptions {
    std::string language = "en";  // travels with the job; the recogniser takes none
    float dpi = 300;
    bool skip_pages_with_text = true;
};

// One page's picture resolution: present when a picture of at least 2 x 2 pixels is drawn on it.
using ImageScale = std::optional<float>;  // pixels per point of the sharpest picture

// Everything a recognition needs, as copies and shared references: it outlives session changes.
struct RecognitionJob {
    std::vector<render::PageInfo> geometry;  // one per page of the document
    std::vector<ImageScale> image_scale;     // one per page; filled for requested pages only
    PageList pages;                          // the pages to recognise, in order
    RecognitionOptions options;
    std::optional<std::string> password;
    cos::SharedBytes bytes;
};

// A recognised word in page space: origin where the baseline starts, advance along the baseline,
// rise up the word.
using RecognizedWord = ocr::PlacedWord;

struct RecognitionResult {
    std::vector<RecognizedWord> words;  // lines in order, words of a line in order
    std::optional<std::string> note;    // why there are no words
    std::uint64_t page = 0;
};

inline constexpr std::string_view kPageHasText = "the page already contains text";

// The shared recogniser: loaded once per process by the first caller that succeeds; a failed
// load leaves nothing behind, so models installed later are found without a restart.
using SharedRecognizer = std::shared_ptr<const ocr::Engine>;
std::expected<SharedRecognizer, std::string> recognition_engine();

// One slot holding a loaded recogniser; recognition_engine() uses a process-wide one. Any thread.
class RecognizerSlot {
public:
    using Load = std::function<std::expected<ocr::Engine, ocr::Error>()>;
    std::expected<SharedRecognizer, std::string> get(const Load& load);

private:
    std::mutex mutex_;
    SharedRecognizer engine_;
};

// The pixels per point page `index` of the job is rendered at.
float recognition_scale(const RecognitionJob& job, std::uint64_t index);

// A recognised box (image pixels, y downwards) of a raster `raster_width` pixels wide, placed on
// the page described by `page`.
RecognizedWord place_word(const ocr::Word& word, const render::PageInfo& page, std::uint32_t raster_width);

// Works the job with the given recogniser: one result per listed page below the page count, in
// list order. A page that cannot be rendered or recognised gets a note; the others go on.
std::vector<RecognitionResult> work_recognition_job(const RecognitionJob& job, const Recognize& recognize);
// Called before each listed page with the pages handled so far and the list's length; false stops
// the work there, keeping the results so far.
using BeforePage = std::function<bool(std::size_t handled, std::size_t listed)>;
std::vector<RecognitionResult> work_recognition_job(const RecognitionJob& job, const Recognize& recognize,
                                                    const BeforePage& before_page);

// Works the job with the shared recogniser; its load error is the error.
std::expected<std::vector<RecognitionResult>, std::string> work_recognition_job(const RecognitionJob& job);

// The text-layer edits of the results that have words, as one "Recognize text" batch; none
// when no result has a word.
std::optional<EditOp> recognition_edit(std::span<const RecognitionResult> results);

// ---- text recognition of an open document ----
// The job for the requested pages (empty: all); none when no document has the id.
std::optional<RecognitionJob> prepare_recognition(const Session& session, DocId id, const PageList& pages,
                                                  const RecognitionOptions& options);
// Adds the words as one "Recognize text" edit; the number of words.
Result<std::uint64_t> apply_recognition(Session& session, DocId id, std::span<const RecognitionResult> results);
// What recognises pages: the session's seam, or the shared models (loaded now if need be).
std::expected<Recognize, std::string> page_recognizer(const Session& session);
// Prepares, works and applies in one call.
std::expected<std::vector<RecognitionResult>, std::string> recognize_text(Session& session, DocId id,
                                                                          const PageList& pages,
                                                                          const RecognitionOptions& options);

}  // namespace qw::engine
