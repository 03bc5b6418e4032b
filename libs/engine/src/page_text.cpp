// Page texts of open documents, extracted once per state of the file and shared.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/pool.hpp"
#include "quirewell/render/text.hpp"
#include "threads.hpp"

namespace qw::engine {

namespace {

// Pages missing from the cache below this count are extracted on the calling thread.
constexpr std::size_t kParallelFrom = 8;
constexpr std::size_t kMaxWorkers = 8;
// Each worker parses the file and keeps its own fonts: a short list starts fewer.
constexpr std::size_t kPagesPerWorker = 8;

struct Extracted {
    SharedPageText text;  // null on failure
    std::string error;
};

render::TextDocument open_for_text(const cos::SharedBytes& bytes, const std::shared_ptr<const std::string>& password,
                                   render::PageObjects pages = nullptr) {
    render::OpenOptions options;
    options.password = password;
    options.annotation_restriction = 0;
    options.pages = std::move(pages);
    return render::TextDocument::open(bytes, std::move(options));
}

using PageExtractor = std::function<render::PageTextResult(render::TextDocument&, const render::PageJob&)>;

Extracted extract_page(render::TextDocument& handle, std::size_t page, const PageExtractor& seam) {
    render::PageJob job;
    job.page_index = page;
    job.scale = 1.0f;
    job.kind = render::JobKind::Text;
    render::PageTextResult result = seam ? seam(handle, job) : handle.page_text(job);
    if (result.error) return {nullptr, std::move(result.error->message)};
    if (!result.text) return {std::make_shared<const render::PageText>(), {}};
    return {std::move(result.text), {}};
}

// Extracts the pages of `todo` (the file's page list `pages`) and hands each to `take(k, extracted)`,
// k its position in `todo`.
// With many pages, workers take positions from one counter, each parsing the file once, and call
// `take` at the same time; a thread that cannot be started leaves its share to the others and to
// the calling thread, which works too. The first exception stops every worker and is thrown again
// here.
void extract_pages(const cos::SharedBytes& bytes, const std::shared_ptr<const std::string>& password,
                   const render::PageObjects& pages, std::span<const std::size_t> todo, std::size_t parallelism,
                   const PageExtractor& seam,
                   const std::function<void(std::size_t, Extracted&)>& take) {
    if (todo.empty()) return;
    if (todo.size() < kParallelFrom || parallelism <= 1) {
        render::TextDocument handle = open_for_text(bytes, password, pages);
        for (std::size_t k = 0; k < todo.size(); ++k) {
            Extracted extracted = extract_page(handle, todo[k], seam);
            take(k, extracted);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failed;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            render::TextDocument handle = open_for_text(bytes, password, pages);
            for (std::size_t k = next.fetch_add(1); k < todo.size(); k = next.fetch_add(1)) {
                Extracted extracted = extract_page(handle, todo[k], seam);
                take(k, extracted);
            }
        } catch (...) {
            const std::lock_guard lock(failed);
            if (!failure) failure = std::current_exception();
            next.store(todo.size());
        }
    };
    {
        std::vector<std::jthread> threads;
        const std::size_t workers =
            std::min({parallelism, kMaxWorkers, (todo.size() + kPagesPerWorker - 1) / kPagesPerWorker});
        start_threads(threads, workers, work);
        if (threads.empty()) work();
    }
    if (failure) std::rethrow_exception(failure);
}

Error page_failure(std::size_t page, const std::string& message) {
    return Error::message(fmt::format("page {}: {}", page + 1, message));
}

Error no_text(std::size_t page) { return Error::message(fmt::format("page {} has no text", page + 1)); }

std::shared_ptr<const std::string> password_of(const OpenDocument& document) {
    return document.password() ? std::make_shared<const std::string>(*document.password())
                             : std::shared_ptr<const std::string>();
}

// The cached text of `page`, when the cache holds the document's current bytes.
const render::PageText* cached(const OpenDocument& document, std::size_t page) {
    const PageTextCache& entry = DocumentAccess::page_text_cache(document);
    if (entry.bytes != document.bytes() || page >= entry.pages.size() || !entry.pages[page]) return nullptr;
    return entry.pages[page].get();
}

}  // namespace

Result<std::vector<SharedPageText>> Session::page_texts(DocId id, std::span<const std::size_t> pages) {
    OpenDocument* document = find(id);
    if (!document) return std::unexpected(Error::no_such_document());
    const cos::SharedBytes bytes = document->bytes();
    const std::size_t count = document->pages().size();

    PageTextCache& entry = document->page_text_cache_;
    if (entry.bytes != bytes || entry.pages.size() != count) {
        entry.bytes = bytes;
        entry.pages.assign(count, nullptr);
    }

    std::vector<std::size_t> todo;
    for (std::size_t page : pages)
        if (page < count && !entry.pages[page]) todo.push_back(page);
    std::ranges::sort(todo);
    todo.erase(std::ranges::unique(todo).begin(), todo.end());

    // A worker that throws fails the whole call at the tool boundary; nothing reaches the cache.
    std::vector<Extracted> results(todo.size());
    const std::size_t parallelism = hooks.text_extraction.parallelism.value_or(render::available_parallelism());
    extract_pages(bytes, password_of(*document), document->report_.page_objects, todo, parallelism,
                  hooks.text_extraction.page_text,
                  [&](std::size_t k, Extracted& extracted) { results[k] = std::move(extracted); });
    // Pages before the first failed one are kept.
    for (std::size_t k = 0; k < todo.size(); ++k) {
        if (!results[k].text) return std::unexpected(page_failure(todo[k], results[k].error));
        entry.pages[todo[k]] = std::move(results[k].text);
    }

    std::vector<SharedPageText> out;
    out.reserve(pages.size());
    for (std::size_t page : pages) {
        if (page >= count || !entry.pages[page]) return std::unexpected(no_text(page));
        out.push_back(entry.pages[page]);
    }
    return out;
}

Result<void> Session::each_page_text(DocId id, std::span<const std::size_t> pages, FailedPageText failed,
                                     const std::function<void(std::size_t, const render::PageText&)>& visit) const {
    const OpenDocument* document = find(id);
    if (!document) return std::unexpected(Error::no_such_document());
    const std::size_t count = document->pages().size();
    const bool skip = failed == FailedPageText::Empty;
    static const render::PageText kEmpty;

    // Cached pages are read where they are; the others are extracted for this call only.
    std::vector<std::size_t> todo;
    std::vector<std::size_t> positions;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const std::size_t page = pages[k];
        if (page >= count) {
            if (!skip) return std::unexpected(no_text(page));
            continue;
        }
        if (!cached(*document, page)) {
            todo.push_back(page);
            positions.push_back(k);
        }
    }

    std::mutex failed_lock;
    std::optional<std::pair<std::size_t, std::string>> first_failure;  // todo position, message
    const std::size_t parallelism = hooks.text_extraction.parallelism.value_or(render::available_parallelism());
    extract_pages(document->bytes(), password_of(*document), document->report_.page_objects, todo, parallelism,
                  hooks.text_extraction.page_text,
                  [&](std::size_t k, Extracted& extracted) {
                      if (extracted.text || skip) {
                          visit(positions[k], extracted.text ? *extracted.text : kEmpty);
                          return;
                      }
                      const std::lock_guard lock(failed_lock);
                      if (!first_failure || k < first_failure->first)
                          first_failure = {k, std::move(extracted.error)};
                  });
    if (first_failure) return std::unexpected(page_failure(todo[first_failure->first], first_failure->second));

    for (std::size_t k = 0; k < pages.size(); ++k) {
        if (pages[k] >= count) {
            visit(k, kEmpty);
            continue;
        }
        if (const render::PageText* text = cached(*document, pages[k])) visit(k, *text);
    }
    return {};
}

}  // namespace qw::engine
