#include "cli.hpp"
#include "check.hpp"
#include "file_commands.hpp"
#include "tool_commands.hpp"
#include "ui_client.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quirewell/automation/mcp.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/engine/counts.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/page.hpp"
#include "quirewell/render/page_halves.hpp"
#include "quirewell/render/pool.hpp"

#ifndef QW_COMMUNITY_URL
#define QW_COMMUNITY_URL "https://community.example.invalid/quirewell"
#endif
#ifndef QW_SOURCE_URL
#define QW_SOURCE_URL "https://source.example.invalid/quirewell"
#endif

namespace qw::cli {

namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

bool is_option(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-' && arg[1] == '-'; }

std::optional<std::string> password_option(Args args) {
    if (auto p = option_value(args, "--password")) return std::string(*p);
    return std::nullopt;
}

// A page number as typed becomes an index; 0 counts as the first page.
std::uint64_t page_index_of(std::uint64_t number) { return number == 0 ? 0 : number - 1; }

// The first error of a write to standard output; later writes are dropped.
int g_stdout_error = 0;

std::string stdout_failure(int error) {
    return fmt::format("cannot write to standard output: {}", std::strerror(error));
}

// A parsed document for page work; parsed again after a page crashed.
struct PageSource {
    render::Bytes bytes;
    std::optional<std::string> password;
    // Before the document: members are built in this order, and parsing reads the page list.
    render::PageObjects pages;  // read once, shared by the sources of one run
    std::size_t budget;         // the document's interpreter memory between pages
    std::size_t store;          // of it, the most kept of loaded fonts and resources (0: a worker's)
    render::FontFaces faces;    // page text's threads share their fonts' faces
    render::Result<render::Document> document;
    render::InterpreterSettings settings;
    render::Cache cache;  // one for the whole run, so fonts are loaded once

    PageSource(render::Bytes b, std::optional<std::string> pw, render::PageObjects listed = nullptr,
               std::size_t memory_budget = render::kWorkerMemoryBudget, std::size_t store_budget = 0,
               render::FontFaces font_faces = render::FontFaces::Own)
        : bytes(std::move(b)), password(std::move(pw)),
          pages(listed ? std::move(listed) : render::object_layer_pages(bytes, password)), budget(memory_budget),
          store(store_budget), faces(font_faces), document(parse()) {
        settings = render::make_settings(render::OpenOptions{});
    }

    render::Result<render::Document> parse() const {
        auto parsed = render::parse_document(bytes, password, nullptr, pages, store, faces);
        if (parsed) render::set_memory_budget(*parsed, budget);
        return parsed;
    }

    // The same words info uses for a file that does not open.
    std::string open_error() const {
        const render::Error& e = document.error();
        if (e.kind == render::Error::Kind::WrongPassword)
            return password ? "the password is incorrect" : "the document is protected by a password";
        return fmt::format("the file is not a readable PDF: {}", e.message);
    }

    // The interpreter's half of a text job, whose characters another thread may put in reading order.
    render::DrawnOutcome draw(const render::PageJob& job) {
        if (!document) return render::PageFailure{open_error(), render::FailureKind::Damaged};
        render::DrawnOutcome drawn = render::draw_page_text(*document, cache, settings, job);
        if (auto* failure = std::get_if<render::PageFailure>(&drawn); failure && failure->crashed()) document = parse();
        return drawn;
    }

    render::PageTextResult page(const render::PageJob& job) {
        const render::MonoTime start = std::chrono::steady_clock::now();
        if (!document)
            return render::finish_page_result(job, start, render::PageFailure{open_error(), render::FailureKind::Damaged});
        render::PageOutcome outcome = render::process_page(*document, cache, settings, job);
        if (render::is_crash(outcome)) document = parse();
        return render::finish_page_result(job, start, std::move(outcome));
    }
};

render::PageJob text_job(std::uint64_t index) {
    render::PageJob job;
    job.page_index = index;
    job.kind = render::JobKind::Text;
    job.scale = 1.0f;
    return job;
}

// One page of `text` as it will be printed: the page text, or the message for standard error.
struct PageOutput {
    bool ok = false;
    std::string text;
};

PageOutput output_of(const render::PageTextResult& result) {
    if (result.error || !result.text) return {false, result.error ? result.error->message : "no text was produced"};
    return {true, result.text->range_text(0, result.text->size())};
}

PageOutput page_output(PageSource& source, std::uint64_t index) {
    render::PageTextResult result = source.page(text_job(index));
    PageOutput out = output_of(result);
    render::reuse_characters(result.text);
    return out;
}

// What a page's text job that threw is printed as; called while the exception is handled.
PageOutput crashed_output(std::uint64_t index) {
    return {false, fmt::format("text extraction crashed on page {}: {}", index + 1,
                               render::crash_message(std::current_exception()))};
}

// The lists a page was drawn into, emptied.
struct SpentLists {
    std::vector<render::TextChar> characters;
    std::vector<std::uint8_t> directions;
};

// A drawn page's characters put in reading order, as page_output would have; its lists go to
// `spent` when given, and otherwise serve this thread's next page.
PageOutput ordered_output(render::DrawnPageText drawn, std::uint64_t index, SpentLists* spent = nullptr) {
    const render::PageJob job = text_job(index);
    render::PageTextResult result = render::finish_page_result(
        job, std::chrono::steady_clock::now(),
        render::order_drawn_text(std::move(drawn), job, spent ? &spent->directions : nullptr));
    PageOutput out = output_of(result);
    if (spent) spent->characters = render::spent_characters(result.text);
    else render::reuse_characters(result.text);
    return out;
}

// A drawn page to be handed on to the printer: in the printer's own lists where it has them, so
// that the drawing thread draws its next page into the lists it has, as it would have had it put
// the page in order itself (a second pair on each thread cost 0.4 to 0.7 MB at the peak of manuals
// on four threads); in its own otherwise, once.
render::DrawnPageText hand_on(render::DrawnPageText& drawn, std::optional<SpentLists>& printer) {
    if (!printer) return std::move(drawn);
    render::DrawnPageText copy;
    copy.direction = drawn.direction;
    copy.width = drawn.width;
    copy.height = drawn.height;
    copy.characters = std::move(printer->characters);
    copy.directions = std::move(printer->directions);
    printer.reset();
    copy.characters.assign(drawn.characters.begin(), drawn.characters.end());
    copy.directions.assign(drawn.directions.begin(), drawn.directions.end());
    render::keep_spare_characters(std::move(drawn.characters));
    render::keep_spare_directions(std::move(drawn.directions));
    return copy;
}

// Writes page results in page order and stops after too many failures in a row, exactly as a
// single worker would; `next` gives the result of each page in turn.
class PagePrinter {
public:
    PagePrinter(std::uint64_t begin, std::uint64_t end) : begin_(begin), end_(end) {}

    // False when the run stops here: the remaining pages are reported as skipped, or standard
    // output cannot be written.
    bool print(std::uint64_t index, const PageOutput& page) {
        if (page.ok) {
            failures_in_a_row_ = 0;
            // Every page but the first of the list starts with a separator, even after a failed page.
            if (index != begin_) write_stdout("\f\n");
            write_stdout(page.text);
            write_stdout("\n");
        } else {
            if (flush_stdout()) return false;
            std::fprintf(stderr, "%s", fmt::format("page {}: {}\n", index + 1, page.text).c_str());
            ++failures_in_a_row_;
        }
        if (g_stdout_error) return false;
        return !stopped_before(index + 1);
    }

    // Reports the stop before `index` when failures have reached the limit.
    bool stopped_before(std::uint64_t index) {
        if (failures_in_a_row_ < kMaxFailuresInARow || index >= end_) return false;
        std::fprintf(stderr, "%s",
                     fmt::format("pages {} to {}: skipped after {} failed pages in a row\n", index + 1, end_,
                                 kMaxFailuresInARow).c_str());
        return true;
    }

private:
    // A page count that the file overstates would otherwise fail page after page for hours.
    static constexpr std::uint64_t kMaxFailuresInARow = 100;
    std::uint64_t begin_, end_;
    std::uint64_t failures_in_a_row_ = 0;
};

// The processor time of the calling thread.
std::chrono::nanoseconds thread_cpu_time() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return {};
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The mapped file's pages that the page threads have read stay resident, up to the whole file, though
// each is read once for its page's content and again only when a document lets go of what it read:
// every kReleaseFilePages pages printed, they leave this process's memory and are mapped again from
// the system's file cache when read again.
constexpr std::uint64_t kReleaseFilePages = 8;

void release_file_pages(const render::Bytes& bytes, std::uint64_t printed) {
    if (bytes && printed % kReleaseFilePages == 0) cos::release_resident(*bytes);
}

// Page sources of a whole-file text run, kept to the end of the process: the exit frees their
// documents at once, where dropping one object by object took a tenth of a second of a
// 1,600-page manual on the thread that had printed it, after the last page.
void keep_to_exit(std::unique_ptr<PageSource>& source) {
    if (!source) return;
    static std::mutex m;
    static auto* kept = new std::vector<std::unique_ptr<PageSource>>;
    std::lock_guard lock(m);
    kept->push_back(std::move(source));
}

struct KeptToExit {
    std::unique_ptr<PageSource>& source;
    ~KeptToExit() { keep_to_exit(source); }
};

// The documents of the page threads after the first, each parsed on a thread of its own while the
// caller parses the first: each thread's parse came after the first one's before, with every
// thread waiting.
class SourcesAhead {
public:
    SourcesAhead(std::size_t count, const render::Bytes& bytes, const std::optional<std::string>& password,
                 const render::PageObjects& pages, std::size_t budget, std::size_t store)
        : slots_(count) {
        threads_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            try {
                // On other processors than this one's, which goes on to parse the first
                threads_.push_back(cos::start_thread([this, i, bytes, password, pages, budget, store] {
                    try {
                        slots_[i] = std::make_unique<PageSource>(bytes, password, pages, budget, store,
                                                                      render::FontFaces::SharedAcrossThreads);
                    } catch (...) {
                    }
                }));
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    SourcesAhead(const SourcesAhead&) = delete;
    SourcesAhead& operator=(const SourcesAhead&) = delete;
    ~SourcesAhead() { drop_from(0); }

    // The i-th document once parsed; null where none was. Each is taken once, by one thread.
    std::unique_ptr<PageSource> take(std::size_t i) {
        if (i >= threads_.size()) return nullptr;
        if (threads_[i].joinable()) threads_[i].join();
        return std::move(slots_[i]);
    }
    // The documents from the i-th on, which no thread will take.
    void drop_from(std::size_t i) {
        for (; i < threads_.size(); ++i) take(i).reset();
    }

private:
    std::vector<std::unique_ptr<PageSource>> slots_;
    std::vector<std::thread> threads_;
};

// Pages [begin, end) on up to `most` threads, each reading whole pages with a parsed document of
// its own (the first thread with `first`, the others with theirs from `ahead` when given, or
// parsed when they start); printed in page order as soon as every earlier page is done, and let
// go once printed. A thread takes a page only while it is fewer than render::kTextPagesAhead
// ahead of the printer, so a slow page holds up the rest instead of letting their results pile up. The threads are as many as the text memory budget
// holds at what each document may keep (render::text_workers_within); a thread whose document
// keeps letting go of what its pages read grows its budget into what that leaves
// (render::TextBudget). Where a processor is left over for the printing thread, a thread whose
// page is drawn while the printer waits hands the characters on to be put in reading order there
// (a fifth of a page's processor time on manuals) and draws its next page; otherwise it orders them
// itself.
void print_pages_parallel(std::unique_ptr<PageSource> first, std::size_t most, std::uint64_t begin,
                          std::uint64_t end, std::size_t total, std::size_t objects, SourcesAhead* ahead = nullptr) {
    const KeptToExit keep_first{first};  // declared before the threads: runs after they are joined
    std::mutex m;
    std::condition_variable page_done, printed;
    std::map<std::uint64_t, PageOutput> done;  // finished, not yet printed
    struct Handed {
        std::uint64_t index;
        std::size_t thread;
        render::DrawnPageText page;
    };
    std::optional<Handed> handed;  // drawn, to be put in reading order by the printer
    std::optional<SpentLists> printer_spare;  // the printer's own, once it has put a page in order
    // The printer's processor time on each thread's pages, counted in that thread's budget
    std::vector<std::chrono::nanoseconds> ordered_for;
    bool printer_orders = false;  // set before the threads start
    bool printer_idle = false;    // waiting, with no page handed on
    std::uint64_t next_page = begin;           // the next page a thread takes
    std::uint64_t next_to_print = begin;
    bool stop = false;
    const render::Bytes bytes = first->bytes;
    const std::optional<std::string> password = first->password;
    const render::PageObjects pages = first->pages;
    const std::size_t budget = first->budget;
    const std::size_t store = first->store;
    const std::size_t opened = first->document ? render::memory_high_water(*first->document) : 0;
    std::size_t granted = 0;  // the budgets of the threads taking pages, together

    auto work = [&](PageSource* source, std::size_t thread) {
        std::unique_ptr<PageSource> own;
        const KeptToExit keep_own{own};
        if (!source) {
            if (ahead) own = ahead->take(thread - 1);
            // Parsed before the first document's size set the budget
            if (own && own->document && own->budget != budget) {
                own->budget = budget;
                render::set_memory_budget(*own->document, budget);
            }
            try {
                if (!own) own = std::make_unique<PageSource>(bytes, password, pages, budget, store,
                                                                      render::FontFaces::SharedAcrossThreads);
            } catch (...) {
                std::lock_guard lock(m);
                granted -= budget;
                return;  // the threads that have a document take its share
            }
            source = own.get();
        }
        render::TextBudget held(source->budget, total);
        std::uint64_t pages_seen = 0, clears_before = 0;  // since the budget was last looked at
        // The processor time of its pages so far, wherever their characters were put in reading order (under m)
        const auto page_time = [&] { return thread_cpu_time() + ordered_for[thread]; };
        std::chrono::nanoseconds cpu_before = [&] {
            std::lock_guard lock(m);
            return page_time();
        }();
        for (;;) {
            std::uint64_t index = 0;
            {
                std::unique_lock lock(m);
                if (source->document && ++pages_seen > render::kTextChurnPages) {
                    // A document parsed again after a crash counts from 0
                    const std::uint64_t clears = render::memory_clears(*source->document);
                    const std::uint64_t since = clears >= clears_before ? clears - clears_before : clears;
                    const std::chrono::nanoseconds cpu = page_time();
                    const std::uint64_t stretch = pages_seen - 1;
                    if (const std::ptrdiff_t change = held.after_stretch(since, stretch, cpu - cpu_before, granted)) {
                        if (change > 0) granted += static_cast<std::size_t>(change);
                        else granted -= static_cast<std::size_t>(-change);
                        source->budget = held.budget();
                        render::set_memory_budget(*source->document, source->budget);
                    }
                    pages_seen = 1;
                    clears_before = clears;
                    cpu_before = cpu;
                }
                printed.wait(lock, [&] {
                    return stop || next_page >= end || next_page < next_to_print + render::kTextPagesAhead;
                });
                if (stop || next_page >= end) return;
                index = next_page++;
            }
            PageOutput out;
            try {
                if (printer_orders) {
                    render::DrawnOutcome page = source->draw(text_job(index));
                    if (auto* failure = std::get_if<render::PageFailure>(&page)) {
                        out = {false, std::move(failure->message)};
                    } else {
                        auto& characters = std::get<render::DrawnPageText>(page);
                        {
                            std::lock_guard lock(m);
                            if (printer_idle && !handed) {
                                printer_idle = false;
                                handed = Handed{index, thread, hand_on(characters, printer_spare)};
                                page_done.notify_all();
                                continue;
                            }
                        }
                        out = ordered_output(std::move(characters), index);
                    }
                } else {
                    out = page_output(*source, index);
                }
            } catch (...) {
                out = crashed_output(index);
            }
            std::lock_guard lock(m);
            done.emplace(index, std::move(out));
            page_done.notify_all();
        }
    };
    // However the printer ends, the threads stop taking pages, so joining them cannot wait for ever.
    auto stop_workers = [&] {
        std::lock_guard lock(m);
        stop = true;
        printed.notify_all();
    };

    PagePrinter printer(begin, end);
    std::vector<std::jthread> threads;  // after `first`, which the first of them reads with
    struct StopOnExit {
        decltype(stop_workers)& stop;
        ~StopOnExit() { stop(); }
    } stop_on_exit{stop_workers};  // declared after the threads: runs before they are joined
    bool can_start = true;          // false once a thread could not be started
    auto start_thread = [&] {
        {
            std::lock_guard lock(m);
            granted += budget;
        }
        try {
            threads.emplace_back(work, threads.empty() ? first.get() : nullptr, threads.size());
        } catch (const std::system_error&) {
            std::lock_guard lock(m);
            granted -= budget;
            can_start = false;
        }
    };
    // Counted at a thread's share of the text memory budget, whatever its own document keeps
    const std::size_t share = render::text_worker_share(end - begin, objects);
    const std::size_t at_first = render::text_workers_within(std::max(opened, share), most, total);
    printer_orders = render::available_parallelism() > at_first;
    ordered_for.resize(at_first);
    while (can_start && threads.size() < at_first) start_thread();
    if (ahead) ahead->drop_from(threads.empty() ? 0 : threads.size() - 1);
    if (threads.empty()) {
        // Without a thread, this one does every page start to end.
        for (std::uint64_t index = begin; index < end; ++index) {
            if (!printer.print(index, page_output(*first, index))) break;
            release_file_pages(bytes, index + 1 - begin);
        }
        return;
    }
    for (std::uint64_t index = begin; index < end; ++index) {
        PageOutput page;
        for (std::unique_lock lock(m);;) {
            printer_idle = !handed && !done.contains(index);
            page_done.wait(lock, [&] { return done.contains(index) || handed; });
            printer_idle = false;
            if (auto it = done.find(index); it != done.end()) {
                page = std::move(it->second);
                done.erase(it);
                break;
            }
            Handed taken = std::move(*handed);
            handed.reset();
            lock.unlock();
            PageOutput out;
            SpentLists lists;
            const std::chrono::nanoseconds cpu_before = thread_cpu_time();
            try {
                out = ordered_output(std::move(taken.page), taken.index, &lists);
            } catch (...) {
                out = crashed_output(taken.index);
            }
            const std::chrono::nanoseconds cpu = thread_cpu_time() - cpu_before;
            lock.lock();
            ordered_for[taken.thread] += cpu;
            done.emplace(taken.index, std::move(out));
            printer_spare = std::move(lists);
        }
        const bool go_on = printer.print(index, page);
        release_file_pages(bytes, index + 1 - begin);
        // The page list, the unpacking and the first parses are done: the code and tables only they
        // ran leave resident memory, and the threads map again what their pages run.
        if (index == begin) cos::release_resident_code();
        {
            std::lock_guard lock(m);
            next_to_print = index + 1;
            printed.notify_all();
        }
        if (!go_on) break;
    }
}

// A float in its shortest decimal form, as a JSON number; null when not finite.
nlohmann::json float_json(float v) {
    if (!std::isfinite(v)) return nullptr;
    const std::string s = fmt::format("{}", v);
    double d = v;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

nlohmann::json optional_text(const std::optional<std::string>& t) {
    if (t) return *t;
    return nullptr;
}

}  // namespace

void write_stdout(std::string_view text) {
    if (text.empty() || g_stdout_error) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) g_stdout_error = errno ? errno : EIO;
}

int flush_stdout() {
    if (std::fflush(stdout) != 0 && !g_stdout_error) g_stdout_error = errno ? errno : EIO;
    return g_stdout_error;
}

std::optional<std::string_view> option_value(Args args, std::string_view name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 >= args.size()) return std::nullopt;
        return std::string_view(args[i + 1]);
    }
    return std::nullopt;
}

std::vector<std::string_view> positional_args(Args args) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (is_option(args[i])) {
            ++i;
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

std::expected<SharedBytes, std::string> read_file(const std::string& path) {
    // Mapped in place: this process ends when its command is done. A file over the open's limit is
    // refused by its size, in the open's words, before anything is read.
    auto data = automation::read_file_bytes(path, false, nullptr, true);
    if (data) return std::move(*data);
    if (data.error().is(automation::FileProblem::TooLarge)) return fail(automation::to_string(data.error()));
    if (data.error().code.category() == std::system_category())
        return fail(fmt::format("{}: {}", path, std::strerror(data.error().code.value())));
    return fail(fmt::format("{}: {}", path, automation::to_string(data.error())));
}

namespace {

void file_changed(int) {
    static const char kMessage[] = "quirewell-cli: a file changed while it was being read\n";
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(1);
}

}  // namespace

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHeapAheadMost = std::size_t{1} << 20;
// A file of this size or more has its heap faulted in by a helper, half of it from 512 KB to 1 MB.
constexpr std::uint64_t kHeapBesideBytes = 256u << 10;
constexpr std::size_t kHeapBesideLeast = 512u << 10;
constexpr std::size_t kHeapBesideMost = 1u << 20;
constexpr std::size_t kHelperHeapMost = 512u << 10;

struct HeapAhead {
    std::uintptr_t start = 0;
    std::size_t room = 0;
    std::size_t faulted = 0;  // from `start`
} g_heap_ahead;

// Calls of fault_in_heap_for still faulting pages in.
std::atomic<unsigned> g_heap_filling{0};

}  // namespace

void note_heap_ahead(void* start, std::size_t room) {
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = at & ~std::uintptr_t{kPage - 1};
    g_heap_ahead = {first, room > at - first ? (room - (at - first)) & ~(kPage - 1) : 0, 0};
}

void fault_in_heap_for(std::uint64_t file_bytes) {
    HeapAhead& heap = g_heap_ahead;
    if (heap.start == 0) return;
    const bool beside = file_bytes >= kHeapBesideBytes && cos::available_processors() > 1;
    const std::uint64_t half = file_bytes / 2;
    const std::size_t wanted =
        std::min<std::uint64_t>(beside ? std::clamp<std::uint64_t>(half, kHeapBesideLeast, kHeapBesideMost)
                                       : std::min<std::uint64_t>(half, kHeapAheadMost),
                                heap.room) &
        ~std::uint64_t{kPage - 1};
    if (wanted <= heap.faulted) return;
#ifdef MADV_POPULATE_WRITE
    // Pages already in are passed over; a system without the call faults them one by one as before.
    // On another processor the pages are in, front first, before the open gets to most of them, and
    // the call changes no byte of them, so the open need not wait for it.
    const auto first = heap.start + heap.faulted;
    const std::size_t length = wanted - heap.faulted;
    const auto fault_in = [first, length] {
        (void)::madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE);
        if (g_heap_filling.fetch_sub(1) == 1) g_heap_filling.notify_all();
    };
    g_heap_filling.fetch_add(1);
    // A file this large has a helper started for its report as it loads: that helper, started now,
    // first does this, then faults in what the report builds on it (half the file, at most 512 KB:
    // 130 KB to 1.2 MB on the manuals measured). A smaller file's few pages cost less than a
    // thread's start.
    if (!beside || !cos::start_first_helper_doing(fault_in, std::min<std::uint64_t>(half, kHelperHeapMost))) fault_in();
#endif
    heap.faulted = wanted;
}

void wait_for_heap_ahead() {
    for (unsigned running; (running = g_heap_filling.load()) != 0;) g_heap_filling.wait(running);
}

void end_on_file_fault() {
    struct sigaction on_fault {};
    on_fault.sa_handler = file_changed;
    sigemptyset(&on_fault.sa_mask);
    ::sigaction(SIGBUS, &on_fault, nullptr);
}

std::optional<std::uint64_t> parse_whole_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

std::expected<std::uint64_t, std::string> parse_page_item(std::string_view item) {
    std::string_view t = item;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    auto n = parse_whole_number(t);
    if (!n || *n < 1) return fail(fmt::format("bad page number {}", item));
    return *n - 1;
}

std::expected<std::vector<std::uint64_t>, std::string> parse_page_list(std::string_view text) {
    std::vector<std::uint64_t> out;
    for (;;) {
        const std::size_t comma = text.find(',');
        auto v = parse_page_item(text.substr(0, comma));
        if (!v) return std::unexpected(v.error());
        out.push_back(*v);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::string usage() {
    return fmt::format(
        "usage: quirewell-cli <info|render|text|edit|combine|extract|split|check|tools|run|mcp|ui> \u2026  "
        "(see source header for options)\nhelp and feedback: {}",
        QW_COMMUNITY_URL);
}

std::vector<std::string> version_lines() {
    return {
        fmt::format("quirewell-cli {}", automation::mcp::SERVER_VERSION),
        fmt::format("Discord: {}  (help and feedback)", QW_COMMUNITY_URL),
        fmt::format("Web:     {}", automation::mcp::WEBSITE_URL),
        fmt::format("Source:  {}", QW_SOURCE_URL),
    };
}

Outcome info(Args args) {
    auto pos = positional_args(args);
    if (pos.empty()) return fail("info: missing file");
    const std::string file(pos[0]);
    // The engine's open: a file the engine refuses is refused here in the same words. The session
    // is kept to the end of the process, whose exit frees its document at once instead of object by
    // object.
    engine::Session& session = kept_to_exit<engine::Session>();
    session.counted_reports = true;  // the report below shows counts only
    auto id = open_file(session, file, args);
    if (!id) return fail(id.error());
    const engine::OpenDocument& doc = *session.find(*id);
    const engine::DocumentCounts counts = engine::counts_beside_report(doc);
    const render::DocumentReport& r = doc.report();

    nlohmann::json j = nlohmann::json::object();
    j["annotations"] = counts.annotations;
    j["attachments"] = r.attachments.size();
    j["author"] = optional_text(r.author);
    j["bookmarks"] = r.outline.size();
    j["creator"] = optional_text(r.creator);
    j["encrypted"] = r.encrypted;
    j["fields"] = counts.fields;
    j["file"] = file;
    j["file_size"] = r.file_size;
    if (r.pages.empty()) j["first_page_pt"] = nullptr;
    else j["first_page_pt"] = nlohmann::json::array({float_json(r.pages[0].size[0]), float_json(r.pages[0].size[1])});
    j["javascript"] = r.has_javascript;
    j["layers"] = r.layers.size();
    j["links"] = counts.links;
    constexpr std::size_t kLabelsShown = 8;  // the first pages' labels only
    nlohmann::json labels = nlohmann::json::array();
    for (std::size_t i = 0; i < r.pages.size() && i < kLabelsShown; ++i) labels.push_back(r.pages[i].label);
    j["page_labels"] = std::move(labels);
    j["pages"] = counts.pages;
    j["pdf_version"] = r.version;
    j["producer"] = optional_text(r.producer);
    j["tagged"] = r.tagged;
    j["title"] = optional_text(r.title);
    j["warnings"] = r.warnings;
    if (r.xfa) j["xfa"] = *r.xfa ? "dynamic" : "static";
    else j["xfa"] = nullptr;
    write_stdout(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    write_stdout("\n");
    return {};
}

Outcome render(Args args) {
    auto pos = positional_args(args);
    if (pos.empty()) return fail("render: missing file");
    const std::string_view page_text = option_value(args, "--page").value_or("1");
    auto page_number = parse_whole_number(page_text);
    if (!page_number) return fail("bad --page");
    std::string_view dpi_text = option_value(args, "--dpi").value_or("96");
    // from_chars takes no plus sign; one is allowed, but not before another sign.
    if (dpi_text.starts_with('+') && !dpi_text.substr(1).starts_with('-')) dpi_text.remove_prefix(1);
    double dpi = 0;
    {
        auto [p, ec] = std::from_chars(dpi_text.data(), dpi_text.data() + dpi_text.size(), dpi);
        if (dpi_text.empty() || ec != std::errc() || p != dpi_text.data() + dpi_text.size()) return fail("bad --dpi");
    }
    auto out = option_value(args, "--out");
    if (!out) return fail("render: missing --out (.pam)");
    auto bytes = read_file(std::string(pos[0]));
    if (!bytes) return std::unexpected(bytes.error());

    const auto password = password_option(args);
    PageSource source(engine::bytes_to_draw(*bytes, password), password);
    render::PageJob job;
    job.page_index = page_index_of(*page_number);
    job.kind = render::JobKind::Render;
    job.scale = static_cast<float>(dpi / 72.0);
    render::PageTextResult result = source.page(job);
    if (result.error) return fail(result.error->message);

    const std::string header = fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                                           result.width, result.height);
    auto written = cos::write_file(
        std::string(*out), {cos::ByteView(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()),
                            cos::ByteView(result.pixels)},
        {.special_in_place = true});
    if (!written) return fail(cos::to_string(written.error()));
    std::fprintf(stderr, "%s", fmt::format("rendered page {} at {} dpi: {}\u00d7{} px in {} ms\n", page_text, dpi,
                                           result.width, result.height, result.elapsed_ms).c_str());
    return {};
}

Outcome text(Args args) {
    auto pos = positional_args(args);
    if (pos.empty()) return fail("text: missing file");
    auto bytes = read_file(std::string(pos[0]));
    if (!bytes) return std::unexpected(bytes.error());

    std::optional<std::uint64_t> only;
    if (auto p = option_value(args, "--page")) {
        auto n = parse_whole_number(*p);
        if (!n) return fail("bad --page");
        only = page_index_of(*n);
    }
    // The page list is read first: the object layer's reading of the file is done with, and what
    // it used is given back before the interpreter's document takes its place.
    // The file is read as page text reads it best: its object streams unpacked where they can be.
    // A document whose objects are each read alone reads one again cheaply, so it keeps less.
    render::TextFile reading;
    render::PageObjects listed = render::object_layer_pages(*bytes, password_option(args), only ? nullptr : &reading);
    malloc_trim(0);
    const render::Bytes read_as = reading.unpacked ? reading.unpacked : *bytes;
    // A listed file's threads keep what its length gives them (a single page, what the shorter keep).
    const std::size_t budget = reading.objects_alone ? render::text_loose_budget(listed ? listed->size() : 1, 0, reading.objects)
                                                     : render::kTextWorkerBudget;
    const std::size_t total = render::text_memory_budget(reading.objects);
    const std::size_t store = render::text_store_budget(listed ? listed->size() : 0, reading.objects);
    // Each thread parses the file for itself: one for every few pages at most.
    constexpr std::uint64_t kPagesPerWorker = 8;
    const auto workers_for = [](std::uint64_t pages) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(render::available_parallelism(), pages / kPagesPerWorker));
    };
    // A listed file has those pages: the other threads parse theirs alongside the first, as many
    // as the budget holds when the first keeps no more than a thread is counted at (it keeps far
    // less on every manual measured; where it keeps more, fewer threads take pages).
    std::optional<SourcesAhead> ahead;
    if (!only && listed && workers_for(listed->size()) > 1) {
        const std::size_t threads =
            render::text_workers_within(render::text_worker_share(listed->size(), reading.objects),
                                       workers_for(listed->size()), total);
        if (threads > 1) ahead.emplace(threads - 1, read_as, password_option(args), listed, budget, store);
    }
    // The documents parsed ahead are started on other processors than this one (SourcesAhead).
    auto source = std::make_unique<PageSource>(read_as, password_option(args), std::move(listed), budget, store,
                                               render::FontFaces::SharedAcrossThreads);
    cos::release_resident(**bytes);  // what the page list and the first parse read
    std::uint64_t begin = 0, end = 0;  // page indices [begin, end)
    if (only) {
        begin = *only;
        end = begin + 1;
    } else {
        // Without a page count there is nothing to list: say why instead of printing nothing.
        if (!source->document) return fail(source->open_error());
        end = source->document->page_count();
        if (end == 0) return fail("the document has no pages");
    }
    if (reading.objects_alone && source->document) {
        source->budget = render::text_loose_budget(end - begin, render::memory_high_water(*source->document),
                                                   reading.objects);
        render::set_memory_budget(*source->document, source->budget);
    }
    const std::size_t workers = workers_for(end - begin);
    if (workers > 1) {
        print_pages_parallel(std::move(source), workers, begin, end, total, reading.objects, ahead ? &*ahead : nullptr);
    } else {
        PagePrinter printer(begin, end);
        for (std::uint64_t index = begin; index < end; ++index) {
            if (!printer.print(index, page_output(*source, index))) break;
            release_file_pages(source->bytes, index + 1 - begin);
        }
        keep_to_exit(source);
    }
    if (g_stdout_error) return fail(stdout_failure(g_stdout_error));
    return {};
}

int main(Args args) {
    static const std::map<std::string_view, Outcome (*)(Args)> kSubcommands = {
        {"info", info}, {"render", render}, {"text", text}, {"check", run_check}, {"check-one", run_check_one},
        {"mcp", run_mcp}, {"tools", tools}, {"run", run}, {"edit", edit}, {"combine", combine},
        {"extract", extract}, {"split", split}, {"ui", run_ui},
    };
    Outcome outcome;
    if (args.empty()) {
        outcome = fail(usage());
    } else if (args[0] == "--version") {
        for (const std::string& line : version_lines()) write_stdout(line + "\n");
    } else if (auto it = kSubcommands.find(args[0]); it != kSubcommands.end()) {
        outcome = it->second(args.subspan(1));
    } else {
        outcome = fail(usage());
    }
    // Output that never arrived is a failure, even when the subcommand itself succeeded.
    if (int e = flush_stdout(); e && outcome) outcome = fail(stdout_failure(e));
    if (outcome) return 0;
    std::fprintf(stderr, "quirewell-cli: %s\n", outcome.error().c_str());
    return 1;
}

}  // namespace qw::cli
