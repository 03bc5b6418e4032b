// Page images, page text and embedded images of a document, for the export dialogs.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/export.hpp"
#include "quirewell/engine/office.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/pool.hpp"
#include "threads.hpp"

namespace qw::engine {

namespace {

constexpr std::string_view kUnreadable = "the file could not be read";

// "page N does not exist" past the last page. A handle that could not parse the file answers every
// page with its own failure, which says more.
std::optional<Error> missing_page(const render::TextDocument& document, std::uint64_t page) {
    if (document.parsed() && page >= document.page_count())
        return Error::other(fmt::format("page {} does not exist", page + 1), Cause::NotFound);
    return std::nullopt;
}

Cause cause_of(render::FailureKind kind) {
    switch (kind) {
        case render::FailureKind::NotFound: return Cause::NotFound;
        case render::FailureKind::Damaged: return Cause::Damaged;
        case render::FailureKind::TimeOut:
        case render::FailureKind::Limit: return Cause::Limit;
        case render::FailureKind::Cancelled: return Cause::Cancelled;
        case render::FailureKind::Crashed: return Cause::Crashed;
        case render::FailureKind::Unsupported: return Cause::Unsupported;
    }
    return Cause::Failed;
}

// "page N: {the renderer's words}".
Error page_failed(std::uint64_t page, const render::PageError& error) {
    return Error::other(fmt::format("page {}: {}", page + 1, error.message), cause_of(error.kind));
}

Error copying_refused() { return Error::not_permitted(std::string(kCopyingAction)); }

render::PageJob page_job(std::uint64_t page, float scale, render::JobKind kind) {
    render::PageJob job;
    job.page_index = page;
    job.scale = scale;
    job.kind = kind;
    return job;
}

// Without owner access, a file whose permissions lack the copy bit.
bool copying_refused(const cos::Document& document) {
    const cos::HandlerRef& handler = document.read_handler();
    if (!handler || !handler->opened_with_user_password) return false;
    return (static_cast<std::uint32_t>(handler->params.p) & permission::kCopy) == 0;
}

}  // namespace

ImageFormat image_format_from(std::uint8_t value) {
    if (value == 0) return ImageFormat::Png;
    if (value == 1) return ImageFormat::Jpeg;
    return ImageFormat::Tiff;
}

std::string copying_refused_text() { return to_string(Error::not_permitted(std::string(kCopyingAction))); }

ExportResult<EncodedImage> export_page_image(render::TextDocument& document, std::uint64_t page, ImageFormat format,
                                             std::uint8_t jpeg_quality, double dpi) {
    if (auto missing = missing_page(document, page)) return std::unexpected(*missing);
    // NaN falls to the lowest resolution rather than through the clamp.
    const double clamped = dpi >= kMinExportDpi ? std::min(dpi, kMaxExportDpi) : kMinExportDpi;
    const auto scale = static_cast<float>(clamped / 72.0);
    render::PageTextResult result = document.page_text(page_job(page, scale, render::JobKind::Render));
    if (result.error) return std::unexpected(page_failed(page, *result.error));
    switch (format) {
        case ImageFormat::Png: return encode_png(result.width, result.height, result.pixels);
        case ImageFormat::Jpeg: return encode_jpeg(result.width, result.height, result.pixels, jpeg_quality);
        case ImageFormat::Tiff: break;
    }
    return encode_tiff(result.width, result.height, result.pixels);
}

ExportResult<std::string> page_plain_text(render::TextDocument& document, std::uint64_t page, bool copying_allowed) {
    if (!copying_allowed) return std::unexpected(copying_refused());
    if (auto missing = missing_page(document, page)) return std::unexpected(*missing);
    render::PageTextResult result = document.page_text(page_job(page, 1.0f, render::JobKind::Text));
    if (result.error) return std::unexpected(page_failed(page, *result.error));
    if (!result.text)
        return std::unexpected(Error::other(fmt::format("page {}: {}", page + 1, "no text layer"), Cause::Unsupported));
    return result.text->range_text(0, result.text->size());
}

namespace {

void append_page(std::string& out, bool first, std::string_view text) {
    if (!first) out += '\f';
    out += cos::trim_trailing_white_space(text);
    out += '\n';
}

}  // namespace

ExportResult<std::string> export_text(render::TextDocument& document, std::span<const std::uint64_t> pages,
                                      bool copying_allowed) {
    if (!copying_allowed) return std::unexpected(copying_refused());
    std::string out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        ExportResult<std::string> text = page_plain_text(document, pages[i], copying_allowed);
        if (!text) return std::unexpected(std::move(text.error()));
        append_page(out, i == 0, *text);
    }
    return out;
}

namespace {

constexpr std::size_t kMaxImageWorkers = 8;
constexpr std::size_t kPagesPerImageWorker = 4;  // each worker parses the file: a short list starts fewer
constexpr std::size_t kImagesAheadPerWorker = 2;  // encoded images waiting for their turn, per worker

// Pages drawn and encoded on workers, each with a handle of its own, and handed to `each` on the
// calling thread in the order given. Workers stay at most a few pages ahead of the page handed
// on, so a slow page holds back little memory. The first failure in page order ends the export,
// as drawing one page after another would; a worker's exception is thrown again here. Nothing when
// no worker could be started.
using PageDrawer = std::function<ExportResult<EncodedImage>(render::TextDocument&, std::size_t)>;

std::optional<ExportResult<void>> export_on_workers(const std::function<render::TextDocument()>& open_handle,
                                                    std::span<const std::size_t> pages, std::size_t workers,
                                                    const PageDrawer& draw, const PageImageSink& each) {
    const std::size_t window = workers * kImagesAheadPerWorker;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::optional<ExportResult<EncodedImage>>> done(pages.size());
    std::size_t next_claim = 0;   // the next position a worker takes
    std::size_t next_handed = 0;  // the next position handed to `each`
    bool stop = false;
    std::exception_ptr failure;

    auto work = [&] {
        try {
            render::TextDocument handle = open_handle();
            for (;;) {
                std::size_t k;
                {
                    std::unique_lock held(lock);
                    changed.wait(held, [&] {
                        return stop || next_claim >= pages.size() || next_claim < next_handed + window;
                    });
                    if (stop || next_claim >= pages.size()) return;
                    k = next_claim++;
                }
                ExportResult<EncodedImage> image = draw(handle, pages[k]);
                const std::lock_guard held(lock);
                done[k] = std::move(image);
                changed.notify_all();
            }
        } catch (...) {
            const std::lock_guard held(lock);
            if (!failure) failure = std::current_exception();
            stop = true;
            changed.notify_all();
        }
    };

    ExportResult<void> outcome;
    {
        std::vector<std::jthread> threads;
        start_threads(threads, workers, work);
        if (threads.empty()) return std::nullopt;
        // However this thread leaves, the workers stop before they are joined.
        struct StopWorkers {
            std::mutex& lock;
            std::condition_variable& changed;
            bool& stop;
            ~StopWorkers() {
                const std::lock_guard held(lock);
                stop = true;
                changed.notify_all();
            }
        } stop_workers{lock, changed, stop};
        for (std::size_t k = 0; k < pages.size(); ++k) {
            std::optional<ExportResult<EncodedImage>> image;
            {
                std::unique_lock held(lock);
                changed.wait(held, [&] { return done[k].has_value() || failure; });
                if (!done[k]) break;
                image = std::exchange(done[k], std::nullopt);
                next_handed = k + 1;
                changed.notify_all();
            }
            if (!*image) {
                outcome = std::unexpected(std::move(image->error()));
                break;
            }
            if (auto taken = each(pages[k], std::move(**image)); !taken) {
                outcome = std::move(taken);
                break;
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

}  // namespace

ExportResult<void> export_page_images(const Session& session, DocId id, std::span<const std::size_t> pages,
                                      ImageFormat format, std::uint8_t jpeg_quality, double dpi,
                                      const PageImageSink& each) {
    const OpenDocument* document = session.find(id);
    if (!document) return std::unexpected(Error::no_such_document());
    auto draw = [&](render::TextDocument& handle, std::size_t page) {
        return export_page_image(handle, page, format, jpeg_quality, dpi);
    };
    const std::size_t workers = std::min({render::available_parallelism(), kMaxImageWorkers,
                                          (pages.size() + kPagesPerImageWorker - 1) / kPagesPerImageWorker});
    if (workers > 1) {
        // The workers open their handles at once: the bytes of the latest edit are written here first.
        (void)document->bytes();
        auto open_handle = [&] { return document->default_render_handle(); };
        auto exported = export_on_workers(open_handle, pages, workers, draw, each);
        if (exported) return std::move(*exported);
        // No worker could be started: one page after another here.
    }
    render::TextDocument handle = document->default_render_handle();
    for (const std::size_t page : pages) {
        auto image = draw(handle, page);
        if (!image) return std::unexpected(std::move(image.error()));
        if (auto taken = each(page, std::move(*image)); !taken) return taken;
    }
    return {};
}

ExportResult<std::string> export_document_text(const Session& session, DocId id, std::span<const std::size_t> pages) {
    const OpenDocument* document = session.find(id);
    if (!document) return std::unexpected(Error::no_such_document());
    if (!document->allows_copying()) return std::unexpected(copying_refused());
    // One pass on the text workers; a page whose text fails fails the export.
    std::vector<std::string> texts(pages.size());
    auto visited = session.each_page_text(id, pages, FailedPageText::Fail, [&](std::size_t k, const render::PageText& text) {
        texts[k] = text.range_text(0, text.size());
    });
    if (!visited) return std::unexpected(std::move(visited.error()));
    std::string out;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        append_page(out, k == 0, texts[k]);
        std::string().swap(texts[k]);
    }
    return out;
}

ExportResult<create::extract::PageImages> export_embedded_images(cos::SharedBytes bytes,
                                                                 std::optional<std::string> password,
                                                                 std::span<const std::uint64_t> pages,
                                                                 std::uint32_t min_side, const Loader& loader) {
    std::optional<std::string_view> key;
    if (password) key = *password;
    auto document = load_guarded(std::move(bytes), key, loader);
    if (!document) {
        if (const auto* refused = std::get_if<cos::Error>(&document.error()))
            return std::unexpected(Error::other(cos::to_string(*refused), cause_of(*refused)));
        return std::unexpected(Error::other(std::string(kUnreadable), Cause::Damaged));
    }
    if (copying_refused(*document)) return std::unexpected(copying_refused());
    auto images = guarded([&] { return create::extract::export_all_images(*document, pages, min_side); });
    if (!images) return std::unexpected(Error::other(std::move(images.error()), Cause::Crashed));
    return std::move(*images);
}

}  // namespace qw::engine
