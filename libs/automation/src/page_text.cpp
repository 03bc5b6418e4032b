#include "quirewell/automation/page_text.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "quirewell/automation/server.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/pool.hpp"

namespace qw::automation {

namespace {

// Pages missing from the cache below this count are extracted on the calling thread.
constexpr std::size_t kParallelFrom = 8;
constexpr std::size_t kMaxWorkers = 8;

float round2(float value) {
    return static_cast<float>(std::round(static_cast<double>(value) * 100.0) / 100.0);
}

struct Extracted {
    std::size_t page = 0;
    SharedPageText text;  // null on failure
    std::string error;
};

render::TextDocument open_for_text(const cos::SharedBytes& bytes, const std::shared_ptr<const std::string>& password) {
    render::OpenOptions options;
    options.password = password;
    options.annotation_restriction = 0;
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
    auto work = [&](std::size_t slot) {
        try {
            render::TextDocument handle = open_for_text(bytes, password);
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

ViewBox view_box(const engine::OpenDocument& document, std::size_t page) {
    if (page >= document.report.pages.size()) return {};
    const render::PageInfo& info = document.report.pages[page];
    return ViewBox{info.box[0], info.box[1], info.box[2], info.box[3], info.size[0], info.size[1], info.rotation};
}

std::array<float, 4> displayed_rect_exact(const ViewBox& view, const Rect4& pdf_box) {
    const float bw = std::max(view.x1 - view.x0, 0.001f);
    const float bh = std::max(view.y1 - view.y0, 0.001f);
    auto map = [&](double px, double py) -> std::array<float, 2> {
        const float fx = (static_cast<float>(px) - view.x0) / bw;
        const float fy = (view.y1 - static_cast<float>(py)) / bh;
        switch (view.rotation) {
            case 90: return {view.width * (1 - fy), view.height * fx};
            case 180: return {view.width * (1 - fx), view.height * (1 - fy)};
            case 270: return {view.width * fy, view.height * (1 - fx)};
            default: return {view.width * fx, view.height * fy};
        }
    };
    const auto a = map(pdf_box[0], pdf_box[1]);
    const auto b = map(pdf_box[2], pdf_box[3]);
    return {std::fmin(a[0], b[0]), std::fmin(a[1], b[1]), std::fmax(a[0], b[0]), std::fmax(a[1], b[1])};
}

std::array<float, 4> displayed_rect(const ViewBox& view, const Rect4& pdf_box) {
    const auto r = displayed_rect_exact(view, pdf_box);
    return {round2(r[0]), round2(r[1]), round2(r[2]), round2(r[3])};
}

std::vector<std::array<double, 2>> page_sizes(const engine::OpenDocument& document) {
    std::vector<std::array<double, 2>> out;
    out.reserve(document.report.pages.size());
    for (const render::PageInfo& page : document.report.pages) out.push_back({page.size[0], page.size[1]});
    return out;
}

Result<std::vector<SharedPageText>> extract_page_texts(Server& server, engine::DocId id,
                                                       std::span<const std::size_t> pages) {
    const engine::OpenDocument* document = server.session.find(id);
    if (!document) return std::unexpected(ToolError::failed("no such document"));
    const cos::SharedBytes bytes = document->bytes;
    const std::size_t count = document->report.pages.size();
    const auto password =
        document->password ? std::make_shared<const std::string>(*document->password) : std::shared_ptr<const std::string>();

    TextCacheEntry& entry = server.text_cache[id];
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
    const PageExtractor& seam = server.text_extraction.page_text;
    const std::size_t parallelism = server.text_extraction.parallelism.value_or(render::available_parallelism());
    if (todo.size() >= kParallelFrom && parallelism > 1) {
        // A worker that throws fails the whole call at the tool boundary; nothing reaches the cache.
        results = extract_on_workers(bytes, password, todo, parallelism, seam);
    } else if (!todo.empty()) {
        render::TextDocument handle = open_for_text(bytes, password);
        for (std::size_t page : todo) results.push_back(extract_page(handle, page, seam));
    }
    for (Extracted& result : results) {
        if (!result.text)
            return std::unexpected(ToolError::failed(fmt::format("page {}: {}", result.page + 1, result.error)));
        entry.pages[result.page] = std::move(result.text);
    }

    std::vector<SharedPageText> out;
    out.reserve(pages.size());
    for (std::size_t page : pages) {
        if (page >= count || !entry.pages[page])
            return std::unexpected(ToolError::failed(fmt::format("page {} has no text", page + 1)));
        out.push_back(entry.pages[page]);
    }
    return out;
}

}  // namespace qw::automation
