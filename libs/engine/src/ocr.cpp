/*
 * Recognizes text on the pages of an open document and adds the words as an edit.
 * prepare_recognition gathers bytes, password, page geometry and picture scales from the session
 * into a job; work_recognition_job needs just that job and a recognizer, so the session isn't
 * touched while pages are rendered and read. apply_recognition then brings the words back into the
 * session as one batch. recognize_text runs these steps in order. The recognition engine is loaded
 * on first use and shared through a slot guarded by a mutex.
 */
#include "quirewell/engine/ocr.hpp"

#include <algorithm>
#include <cmath>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/images.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/document.hpp"

namespace qw::engine {

namespace {

constexpr float kMinDisplayedSize = 0.001f;  // a page side of 0 would divide by 0
constexpr std::uint32_t kMinPicturePixels = 2;  // thinner pictures are rules and dots, not scans

// The process-wide recogniser.
RecognizerSlot& shared_slot() {
    static RecognizerSlot slot;
    return slot;
}

// Pixels per point in the sharper direction. The two matrix rows give the drawn width and height,
// even for a turned picture: 1224 by 1584 pixels drawn 612 by 792 points give 2.
std::optional<float> picture_scale(const edit::PlacedImage& image) {
    if (image.width < kMinPicturePixels || image.height < kMinPicturePixels) return std::nullopt;
    const auto& m = image.matrix;
    // The lower bound keeps a picture squeezed to nothing from dividing by zero.
    const double across = std::max(std::hypot(m[0], m[1]), kMinPixelsPerUnit);
    const double up = std::max(std::hypot(m[2], m[3]), kMinPixelsPerUnit);
    const double scale = std::max(image.width / across, image.height / up);
    // An infinite scale would beat all others in page_image_scale, and a NaN taken first would
    // never be replaced, since comparing with it is false.
    if (!std::isfinite(scale)) return std::nullopt;
    return static_cast<float>(scale);
}

// The sharpest picture drawn on the page, in pixels per point; none without pictures.
ImageScale page_image_scale(const cos::Document& document, std::uint64_t page) {
    auto images = edit::page_images(document, page);
    if (!images) return std::nullopt;
    ImageScale best;
    for (const edit::PlacedImage& image : *images)
        if (auto scale = picture_scale(image); scale && (!best || *scale > *best)) best = scale;
    return best;
}

// Text made of white space alone doesn't count, so such a page is still recognized.
bool has_visible_text(const render::PageText& text) {
    const std::string all = text.range_text(0, text.size());
    return !cos::trim_white_space(all).empty();
}

// A result without words, so recognition_edit passes over it while the caller can still show the
// note.
RecognitionResult note_only(std::uint64_t page, std::string note) {
    RecognitionResult result;
    result.page = page;
    result.note = std::move(note);
    return result;
}

}  // namespace

// The lock is held during loading, so callers arriving meanwhile wait and then share the same
// engine. A failure isn't stored: the next call tries to load again.
std::expected<SharedRecognizer, std::string> RecognizerSlot::get(const Load& load) {
    std::lock_guard lock(mutex_);
    if (engine_) return engine_;
    // A starting value that lets the variable live outside the try block; load() replaces it or
    // throws.
    std::expected<ocr::Engine, ocr::Error> loaded = std::unexpected(ocr::Error::models_missing());
    try {
        loaded = load();
    } catch (...) {
        return std::unexpected(current_exception_text());
    }
    if (!loaded) return std::unexpected(ocr::to_string(loaded.error()));
    engine_ = std::make_shared<const ocr::Engine>(std::move(*loaded));
    return engine_;
}

std::expected<SharedRecognizer, std::string> recognition_engine() {
    return shared_slot().get([] { return ocr::Engine::load(); });
}

// Pixels per point for rendering a page. With limits that admit it, 300 dpi gives 300 / 72, about
// 4.17; a sharpest picture of 2 pixels per point lowers that to 2, since more pixels would add no
// detail.
float recognition_scale(const RecognitionJob& job, std::uint64_t index) {
    float scale = std::clamp(job.options.dpi, kMinRecognitionDpi, kMaxRecognitionDpi) / 72.0f;
    // clamp hands a NaN through unchanged, so it is caught here and becomes 1.
    if (std::isnan(job.options.dpi)) scale = 1.0f;
    // A coarse picture never pulls the scale below 1: at 0.5 pixels per point the page is still
    // rendered at 1, if the dpi allows that much.
    if (index < job.image_scale.size() && job.image_scale[index])
        scale = std::min(scale, std::max(1.0f, *job.image_scale[index]));
    return scale;
}

// Turns a word's pixel rectangle into a start point and two vectors in page coordinates. The edges
// first become fractions of the displayed page, counted from its top left. On a 612 by 792 page
// rendered 1224 pixels wide, s is 2, so a left edge at 306 gives x0 = 0.25 and a bottom edge at
// 396 gives y1 = 0.25.
RecognizedWord place_word(const ocr::Word& word, const render::PageInfo& page, std::uint32_t raster_width) {
    const float w = std::max(page.size[0], kMinDisplayedSize);
    const float h = std::max(page.size[1], kMinDisplayedSize);
    const float s = static_cast<float>(raster_width) / w;
    const float x0 = word.left / s / w, x1 = word.right / s / w;
    const float y0 = word.top / s / h, y1 = word.bottom / s / h;
    const auto [bx0, by0, bx1, by1] = page.box;
    const float gx = bx1 - bx0, gy = by1 - by0;

    float origin[2], advance[2], rise[2];
    // The origin is the word's lower left corner as displayed, `advance` runs along the word and
    // `rise` towards its top. Unrotated, y is flipped because page coordinates grow upwards: y1 =
    // 0.25 on a box from 0 to 792 gives 594.
    switch (page.rotation) {
        case 90:
            // At a quarter turn the axes swap, so x fractions scale the box height and y fractions
            // its width. In a 612 by 792 box, x0 = 0.25 and y1 = 0.5 put the origin at (306, 198),
            // with the word running up the page.
            origin[0] = bx0 + gx * y1, origin[1] = by0 + gy * x0;
            advance[0] = 0, advance[1] = gy * (x1 - x0);
            rise[0] = -gx * (y1 - y0), rise[1] = 0;
            break;
        case 180:
            origin[0] = bx1 - gx * x0, origin[1] = by0 + gy * y1;
            advance[0] = -gx * (x1 - x0), advance[1] = 0;
            rise[0] = 0, rise[1] = -gy * (y1 - y0);
            break;
        case 270:
            origin[0] = bx1 - gx * y1, origin[1] = by1 - gy * x0;
            advance[0] = 0, advance[1] = -gy * (x1 - x0);
            rise[0] = gx * (y1 - y0), rise[1] = 0;
            break;
        default:
            origin[0] = bx0 + gx * x0, origin[1] = by1 - gy * y1;
            advance[0] = gx * (x1 - x0), advance[1] = 0;
            rise[0] = 0, rise[1] = gy * (y1 - y0);
            break;
    }
    RecognizedWord placed;
    placed.text = word.text;
    for (int i = 0; i < 2; ++i) {
        placed.origin[i] = origin[i];
        placed.x_axis[i] = advance[i];
        placed.y_axis[i] = rise[i];
    }
    return placed;
}

std::vector<RecognitionResult> work_recognition_job(const RecognitionJob& job, const Recognize& recognize) {
    return work_recognition_job(job, recognize, {});
}

std::vector<RecognitionResult> work_recognition_job(const RecognitionJob& job, const Recognize& recognize,
                                                    const BeforePage& before_page) {
    std::vector<RecognitionResult> results;
    render::OpenOptions open;
    if (job.password) open.password = std::make_shared<const std::string>(*job.password);
    render::TextDocument document = render::TextDocument::open(job.bytes, std::move(open));

    for (std::size_t k = 0; k < job.pages.size(); ++k) {
        // Called with the position in the list, not the page number. Returning false stops the
        // work, and the results so far are still returned.
        if (before_page && !before_page(k, job.pages.size())) break;
        const std::uint64_t page = job.pages[k];
        // Guards the geometry lookup in place_word below; such a page gets no result at all.
        if (page >= job.geometry.size()) continue;
        if (job.options.skip_pages_with_text) {
            render::PageJob text_job;
            text_job.page_index = page;
            text_job.kind = render::JobKind::Text;
            const render::PageTextResult text = document.page_text(text_job);
            // A page whose text can't be extracted is not taken for one with text, and goes on to
            // rendering.
            if (!text.error && text.text && has_visible_text(*text.text)) {
                results.push_back(note_only(page, std::string(kPageHasText)));
                continue;
            }
        }
        render::PageJob render_job;
        render_job.page_index = page;
        render_job.kind = render::JobKind::Render;
        render_job.scale = recognition_scale(job, page);
        const render::PageTextResult raster = document.page_text(render_job);
        if (raster.error) {
            // A failed page leaves a note and the remaining pages are still worked.
            results.push_back(note_only(page, raster.error->message));
            continue;
        }
        auto lines = recognize(raster.pixels, raster.width, raster.height);
        if (!lines) {
            results.push_back(note_only(page, ocr::to_string(lines.error())));
            continue;
        }
        RecognitionResult result;
        result.page = page;
        for (const ocr::Line& line : *lines)
            for (const ocr::Word& word : line) result.words.push_back(place_word(word, job.geometry[page], raster.width));
        results.push_back(std::move(result));
    }
    return results;
}

namespace {

std::expected<Recognize, std::string> shared_recognizer() {
    auto engine = recognition_engine();
    if (!engine) return std::unexpected(std::move(engine.error()));
    // The callable holds a share of the engine, which therefore lives as long as the callable
    // does.
    return [shared = std::move(*engine)](std::span<const std::uint8_t> pixels, std::uint32_t width,
                                         std::uint32_t height) { return ocr::recognize(*shared, pixels, width, height); };
}

}  // namespace

std::expected<std::vector<RecognitionResult>, std::string> work_recognition_job(const RecognitionJob& job) {
    auto recognize = shared_recognizer();
    if (!recognize) return std::unexpected(std::move(recognize.error()));
    return work_recognition_job(job, *recognize);
}

// Returns nothing when no page has words, so that no empty batch is applied.
std::optional<EditOp> recognition_edit(std::span<const RecognitionResult> results) {
    Batch batch{"Recognize text", {}};
    for (const RecognitionResult& result : results)
        if (!result.words.empty()) batch.edits.emplace_back(RecognizeText{result.page, result.words});
    if (batch.edits.empty()) return std::nullopt;
    return EditOp(std::move(batch));
}

// ---- the session's side ----

std::optional<RecognitionJob> prepare_recognition(const Session& session, DocId id, const PageList& pages,
                                                           const RecognitionOptions& options) {
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::nullopt;
    const std::uint64_t n = doc->pages().size();
    RecognitionJob job;
    // An empty list stands for the whole document. Otherwise order and repeats are kept, and pages
    // past the end are dropped.
    if (pages.empty()) {
        for (std::uint64_t p = 0; p < n; ++p) job.pages.push_back(p);
    } else {
        for (const std::uint64_t p : pages)
            if (p < n) job.pages.push_back(p);
    }
    // One slot for each page of the document, not of the job, because recognition_scale looks it
    // up by page number.
    job.image_scale.assign(n, std::nullopt);
    if (doc->editable()) {
        // Flags the pages so that one listed twice has its pictures measured once.
        std::vector<bool> wanted(n, false);
        for (const std::uint64_t p : job.pages) wanted[p] = true;
        for (std::uint64_t p = 0; p < n; ++p)
            if (wanted[p]) job.image_scale[p] = page_image_scale(doc->edit_state()->document, p);
    }
    job.geometry = doc->pages();
    job.options = options;
    job.password = doc->password();
    job.bytes = doc->bytes();
    return job;
}

Result<std::uint64_t> apply_recognition(Session& session, DocId id, std::span<const RecognitionResult> results) {
    std::uint64_t words = 0;
    for (const RecognitionResult& result : results) words += result.words.size();
    std::optional<EditOp> edit = recognition_edit(results);
    if (!edit) return words;
    if (auto applied = session.apply(id, std::move(*edit)); !applied) return std::unexpected(std::move(applied.error()));
    return words;
}

std::expected<Recognize, std::string> page_recognizer(const Session& session) {
    return session.hooks.recognizer ? session.hooks.recognizer() : shared_recognizer();
}

std::expected<std::vector<RecognitionResult>, std::string> recognize_text(Session& session, DocId id, const PageList& pages,
                                                                                   const RecognitionOptions& options) {
    std::optional<RecognitionJob> job = prepare_recognition(session, id, pages, options);
    if (!job) return std::unexpected(to_string(Error::no_such_document()));
    // Still found, since the job could be prepared. A read-only document is turned away here,
    // before the engine is loaded and pages are rendered for words that couldn't be applied.
    const OpenDocument* doc = session.find(id);
    if (!doc->editable()) return std::unexpected(doc->read_only_reason().value_or(""));
    auto recognize = page_recognizer(session);
    if (!recognize) return std::unexpected(std::move(recognize.error()));
    std::vector<RecognitionResult> results = work_recognition_job(*job, *recognize);
    if (auto applied = apply_recognition(session, id, results); !applied) return std::unexpected(to_string(applied.error()));
    return results;
}

}  // namespace qw::engine
