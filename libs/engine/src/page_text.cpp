// Page texts of open documents, extracted once per state of the file and shared.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/pool.hpp"
#include "quirewell/render/text.hpp"

namespace qw::engine {

namespace {

// Pages missing from the cache below this count are extracted on the calling thread.
constexpr std::size_t kParallelFrom = 8;
constexpr std::size_t kMaxWorkers = 8;

struct Extracted {
    std::size_t page = 0;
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
    if (result.error) return {page, nullptr, std::move(result.error->message)};
    if (!result.text) return {page, std::make_shared<const render::PageText>(), {}};
    return {page, std::move(result.text), {}};
}

// Workers take list positions from one counter; each parses the file once. A thread that cannot
// be started leaves its share to the others and to the calling thread, which works too.
std::vector<Extracted> extract_on_workers(const cos::SharedBytes& bytes,
                                          const std::shared_ptr<const std::string>& password,
                                          const std::vector<std::size_t>& todo, std::size_t parallelism,
                                          const PageExtractor& seam) {
    std::atomic<std::size_t> next{0};
    const std::size_t workers = std::min(parallelism, kMaxWorkers);
    std::vector<std::vector<Extracted>> lists(workers + 1);
    std::vector<std::exception_ptr> failures(workers + 1);
    // The page list is read once for every worker.
    const render::PageObjects pages =
        render::object_layer_pages(bytes, password ? std::optional<std::string>(*password) : std::nullopt);
    auto work = [&](std::size_t slot) {
        try {
            render::TextDocument handle = open_for_text(bytes, password, pages);
            for (std::size_t k = next.fetch_add(1); k < todo.size(); k = next.fetch_add(1))
                lists[slot].push_back(extract_page(handle, todo[k], seam));
        } catch (...) {
            failures[slot] = std::current_exception();
            next.store(todo.size());
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            try {
                threads.emplace_back(work, w);
            } catch (const std::system_error&) {
                break;
            }
        }
        if (threads.empty()) work(workers);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    std::vector<Extracted> all;
    all.reserve(todo.size());
    for (auto& list : lists) std::ranges::move(list, std::back_inserter(all));
    std::ranges::sort(all, {}, &Extracted::page);
    return all;
}

}  // namespace

Result<std::vector<SharedPageText>> Session::page_texts(DocId id, std::span<const std::size_t> pages) {
    OpenDocument* document = find(id);
    if (!document) return std::unexpected(Error::no_such_document());
    const cos::SharedBytes bytes = document->bytes;
    const std::size_t count = document->pages().size();
    const auto password =
        document->password ? std::make_shared<const std::string>(*document->password) : std::shared_ptr<const std::string>();

    PageTextCache& entry = document->page_text_cache;
    if (entry.bytes != bytes || entry.pages.size() != count) {
        entry.bytes = bytes;
        entry.pages.assign(count, nullptr);
    }

    std::vector<std::size_t> todo;
    for (std::size_t page : pages)
        if (page < count && !entry.pages[page]) todo.push_back(page);
    std::ranges::sort(todo);
    todo.erase(std::ranges::unique(todo).begin(), todo.end());

    std::vector<Extracted> results;
    const PageExtractor& seam = hooks.text_extraction.page_text;
    const std::size_t parallelism = hooks.text_extraction.parallelism.value_or(render::available_parallelism());
    if (todo.size() >= kParallelFrom && parallelism > 1) {
        // A worker that throws fails the whole call at the tool boundary; nothing reaches the cache.
        results = extract_on_workers(bytes, password, todo, parallelism, seam);
    } else if (!todo.empty()) {
        render::TextDocument handle = open_for_text(bytes, password);
        for (std::size_t page : todo) results.push_back(extract_page(handle, page, seam));
    }
    for (Extracted& result : results) {
        if (!result.text)
            return std::unexpected(Error::message(fmt::format("page {}: {}", result.page + 1, result.error)));
        entry.pages[result.page] = std::move(result.text);
    }

    std::vector<SharedPageText> out;
    out.reserve(pages.size());
    for (std::size_t page : pages) {
        if (page >= count || !entry.pages[page])
            return std::unexpected(Error::message(fmt::format("page {} has no text", page + 1)));
        out.push_back(entry.pages[page]);
    }
    return out;
}

}  // namespace qw::engine
