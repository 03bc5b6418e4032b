// Background page workers of one open document, with a per-job deadline. The workers parse the
// document each on its own (the first at once, the others when they take their first job) but
// share one interpreter base (see SharedState in page.hpp).
//
// Memory: a page worker (of this pool, and of page text, inspection and redaction) keeps at most
// kWorkerMemoryBudget of interpreter memory between pages. That holds its parsed document, the
// objects its pages have read and, when its context is its own, a store of fonts and resources
// of at most kWorkerStoreBudget. A worker found past its budget once a page's result is out drops
// every object it read since opening that nothing else holds. Workers of one pool share the
// store of their interpreter base instead of keeping one each, and are held to that store plus
// one budget per worker, however many processors there are. A worker other than the first that
// has had no job for kIdleWorkerRelease drops its parsed document and gives the memory back; it
// parses again when it takes its next job.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/render/document.hpp"
#include "quirewell/render/page.hpp"

namespace qw::render {

constexpr std::size_t kWorkerMemoryBudget = std::size_t{8} << 20;
constexpr std::size_t kWorkerStoreBudget = std::size_t{4} << 20;
constexpr std::chrono::seconds kIdleWorkerRelease{2};

// Page text of a whole document (the command line's text) runs on threads that each parse the
// file for themselves and hold their document to kTextWorkerBudget of interpreter memory between
// pages. A smaller budget per thread costs more than it saves: a document past it reads its
// objects again page after page, so 4 or 6 MB each took twice the processor time. Contexts cloned
// from one base would share a store, but the interpreter then allocates under one lock and keys
// what it stores by document: on a 1,300-page manual that took twice the time and twice the memory.
// So the threads share nothing of the interpreter's, and their number is set by the interpreter
// memory of all of them together (text_memory_budget: kTextMemoryBudget, 48 MB, or 640 bytes for
// each object of a file of more than 78,643 objects), at what one may keep: its budget, or
// its parsed file where that alone is more. Counting what a thread's pages were seen to hold
// instead gives too many: a document keeps more as its pages go by, up to its budget, so the
// first pages understate it. Besides the budget come each thread's heap and the mapped file
// (about 7 MB a thread on long manuals). Embedded font programs are read from one copy for all the
// threads, and a font the threads load alike has one FreeType face for all of them
// (FontFaces::SharedAcrossThreads), each counting both in its budget as it counted its own before. A thread takes pages only while it is fewer than
// kTextPagesAhead pages ahead of the first one not yet written; each result is let go once written.
constexpr std::size_t kTextMemoryBudget = std::size_t{48} << 20;
constexpr std::size_t kTextWorkerBudget = std::size_t{12} << 20;
constexpr std::size_t kTextBudgetPerObject = 640;
// That is for a file whose objects sit in object streams the interpreter parses whole. Where each
// object is read alone (none in streams, or unpacked for page text: with_objects_unpacked in
// page.hpp), reading one again costs little, and a document keeps kTextLooseBudget: on manuals of
// figures a third less memory for no more processor time. Its parsed file, context and fonts count
// in it too, so at 4 MB most of what its pages read stayed: at 2 MB the family-tree manual peaked
// at 28 MB instead of 33 on 15 processors, beamer's guide 23.5 instead of 25.4, the xy source 22.6
// instead of 24.5, for no more processor time; at 1 MB the family-tree manual took 6% more of it
// and a 1,370-page manual 16%. The threads are still counted at their share (text_worker_share), and a
// document that keeps letting go grows as below.
constexpr std::size_t kTextLooseBudget = std::size_t{2} << 20;
// A run of fewer than kLongTextPages pages keeps half that: with no glyph measured one by one
// (src/interpreter_wraps.cpp) its documents let go and read again for less, and such manuals peak
// near a reader that goes through the file page by page, where the long ones peak far under it. At
// 1 MB the family-tree manual peaked at 23 MB instead of 25 on 15 processors, the xy source 18.2
// instead of 20.1, for no more processor time; a 1,611-page listing took 6% more of it.
constexpr std::size_t kTextShortLooseBudget = std::size_t{1} << 20;
// A short run of a file of many objects a page (text_run_dense, on three threads) keeps half that
// again: beamer's guide peaked at 14.2 to 14.7 MB instead of 15.4 on 15 processors, for no more
// time. On the manuals of fewer objects a page it kept 0.3 to 0.5 MB more at the peak.
constexpr std::size_t kTextDenseLooseBudget = std::size_t{512} << 10;
// kTextShortLooseBudget for a run of fewer than kLongTextPages pages, kTextLooseBudget for longer.
std::size_t text_loose_budget(std::uint64_t pages);
// The same for a document that holds `opened` bytes once parsed. A long run's document whose parsed
// file alone is more than its budget let go of what its pages read after nearly every page (the
// 1,221- to 2,000-page manuals, 140 to 640 times a thread), and on two processors the 1,321-page
// manual took a third more processor time so: it keeps kTextLooseBudget on top of its parsed
// file, 2 to 3 MB more at the peak on 15 processors for 3 to 10% less processor time.
std::size_t text_loose_budget(std::uint64_t pages, std::size_t opened);
// The same for a file of `objects` objects: kTextDenseLooseBudget where text_run_dense.
std::size_t text_loose_budget(std::uint64_t pages, std::size_t opened, std::size_t objects);
// A page text thread's store of fonts and other resources, within its budget: a quarter of a page
// worker's. Its pages need fonts, not images; the store's fonts were two fifths of all the
// threads' memory at the family-tree manual's peak. At 2 MB each thread kept 3 to 7 MB more in
// all on manuals of figures and slides (family-tree 44 to 37 MB, beamer 28 to 25, pgfplots 85 to
// 71) for about 5% more processor time; at 512 KB fonts are loaded again so often that the
// family-tree manual took a third more processor time to save 1 MB more.
constexpr std::size_t kTextStoreBudget = std::size_t{1} << 20;
// A short run of a file of many objects a page (three threads, see text_worker_share) keeps
// kTextDenseStoreBudget: at 768 KB beamer's guide peaked at 13.9 MB instead of 14.7 on 15
// processors, the others of 20 to 79 objects a page 0 to 1 MB lower or the same, for up to a
// tenth more processor time on the family-tree manual.
constexpr std::size_t kTextDenseStoreBudget = std::size_t{768} << 10;
// kTextDenseStoreBudget where text_run_dense, kTextStoreBudget otherwise.
std::size_t text_store_budget(std::uint64_t pages, std::size_t objects);
// At 32 a figure of a few costly pages held the other threads up: the two 260-page manuals of
// drawn figures kept 2.3 processors busy on 15 and took 0.27 to 0.31 s; at 128, 3.5 to 3.7 and
// 0.18 to 0.19 s, for 0.5 to 1 MB more at the peak (the manuals of 1,200 pages and more: the same).
constexpr std::uint64_t kTextPagesAhead = 128;

// The processors this process may run on (not every processor of the machine), at least 1.
std::size_t available_parallelism();

// Workers for a machine: one less than the processors, 1 to 7.
std::size_t default_worker_count();

// What one page text thread is counted at when their number is set: kTextWorkerBudget, or
// kTextLongWorkerShare for a run of kLongTextPages pages or more, or kTextShortWorkerShare for a
// shorter run of a file of kTextDenseObjectsPerPage objects a page or more. Each thread parses the
// file's objects for itself and its pages read many of them: on the short manuals of 23 to 62
// objects a page each thread past the first added 1.5 to 3 MB at the peak on 15 processors
// (beamer's guide 11.2 MB on one, 17.3 on four, against 14.4 for a reader that goes through the
// file page by page), and three (16 MB each) peak 1.5 to 3 MB lower than four, in no more time on
// such files. The manuals of 4 to 18 objects a page peak far under such a reader, and their pages
// are quick for it too: on three threads babel's 224 pages took 0.15 s instead of 0.11.
// With the start's code let go (cos::release_resident_code), four threads (12 MB each) still added
// 1.6 to 3 MB at the peak over three: nicematrix 13.8 to 14.3 MB instead of 12.2 to 12.5 (such a
// reader 13.9 to 14.1) for 0.14 s instead of 0.16, spath3 12.3 to 12.9 instead of 10.8 (12.1),
// beamer's guide 14.4 to 14.8 (14.6), the family-tree manual 19.3 to 19.8 (19.2). Smaller budgets
// and stores changed nothing there: most of it is each thread's parsed file, whose
// cross-reference table alone is 40 bytes an object (0.7 MB for nicematrix's 16,600).
// A long run's threads hold less than they are counted at once their pages are under way (a
// reader that goes through a file page by page holds more the longer the file): each thread past
// the first added 2.7 to 6.8 MB at the peak of manuals of 1,200 to 2,000 pages. Their pages never wait for one another (the window
// of pages ahead never fills, results are printed a few milliseconds after they are done), but
// reading the file's page list and unpacking its objects comes first, on fewer threads: 5 to 15%
// of the run. So at 8 MB, six threads used only 5.3 to 5.7 processors; at 6.5 MB, seven threads
// (twelve on the 1,611-page listing of 126,000 objects, see text_memory_budget) use 6.2 to 6.7
// (8.7) and peak at 32 to 67 MB (106) against such a reader's 34 to 137. At 6 MB (eight threads)
// the 1,370-page manual passed it.
constexpr std::uint64_t kLongTextPages = 1000;
constexpr std::size_t kTextLongWorkerShare = (std::size_t{13} << 20) / 2;
constexpr std::size_t kTextShortWorkerShare = std::size_t{16} << 20;
constexpr std::uint64_t kTextDenseObjectsPerPage = 20;
// `objects`: the file's cross-reference entries, 0 when not counted.
std::size_t text_worker_share(std::uint64_t pages, std::size_t objects = 0);
// A run of fewer than kLongTextPages pages (at least one) of a file of kTextDenseObjectsPerPage
// objects a page or more.
bool text_run_dense(std::uint64_t pages, std::size_t objects);

// Page text threads that fit in `total` (text_memory_budget) when each holds `per_thread` bytes
// of interpreter memory: 1 to `limit`.
std::size_t text_workers_within(std::size_t per_thread, std::size_t limit, std::size_t total = kTextMemoryBudget);

// The interpreter memory of all the page text threads of a file of `objects` objects (its cross-
// reference entries): kTextMemoryBudget, or kTextBudgetPerObject for each object where that is more.
// A reader that goes through a file page by page peaks at about 10 MB and 1 KB for each object
// the file has, on the long manuals; each thread past four added about 15 MB at the peak of a
// 1,600-page manual of 126,000 objects (six threads: 117 MB against such a reader's 136; at
// 768 bytes an object, seven threads, 134 MB, too close). So a file of many objects has more
// threads, each at its full budget, and still holds less than such a reader would.
std::size_t text_memory_budget(std::size_t objects);

// A document whose pages need more than its budget lets go of what they read after nearly every
// page, and the next page parses the same object streams again: a manual of plots or of source
// listings then takes three to five times the processor time it takes with room for them. So after
// every kTextChurnPages pages a page text thread looks at whether its document let go in them; if
// it did, its budget doubles while all the threads' budgets together stay within
// kTextMemoryBudget. With fewer threads than that budget holds (two processors, say), the
// documents grow into the rest; the number of threads never changes for it. A doubling that did
// not bring the thread's processor time a page down by a fifth over the next pages is undone and
// not tried again: pages that share nothing gain nothing from it and only fill more memory.
constexpr std::uint64_t kTextChurnPages = 8;

class TextBudget {
public:
    // `total`: the most all the threads' budgets may come to together (text_memory_budget).
    explicit TextBudget(std::size_t budget, std::size_t total = kTextMemoryBudget) : budget_(budget), total_(total) {}
    std::size_t budget() const { return budget_; }
    // After a stretch of `pages` pages that took `cpu` of the thread's processor time, in which its
    // document let go `clears` times; `granted` is all the threads' budgets together, this one's
    // included. Returns the change of the budget in bytes, for the caller to add to `granted`.
    std::ptrdiff_t after_stretch(std::uint64_t clears, std::uint64_t pages, std::chrono::nanoseconds cpu,
                                 std::size_t granted);

private:
    std::size_t budget_;
    std::size_t total_;
    std::chrono::nanoseconds before_{0};  // a page's processor time before the last doubling
    bool doubled_ = false;                // in the stretch just ended
    bool settled_ = false;                // a doubling did not pay: no more
};

namespace detail {
struct PoolHooks;
}

class WorkerPool {
public:
    // Starts max(workers, 1) threads; when none starts, jobs run on the caller's thread in poll.
    WorkerPool(Bytes bytes, std::size_t workers, OpenOptions options);
    WorkerPool(Bytes bytes, std::size_t workers, OpenOptions options, std::shared_ptr<detail::PoolHooks> hooks);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    WorkerPool(WorkerPool&&) noexcept;
    WorkerPool& operator=(WorkerPool&&) noexcept;
    // Never waits for a worker: idle ones end, running jobs are cancelled and their threads end.
    ~WorkerPool();

    // Replaces every job that has not started yet; jobs start in list order.
    void submit(std::vector<PageJob> jobs);
    // At most one finished result; never blocks in threaded mode.
    // A pool never goes silent: when overruns have abandoned every worker and the respawn budget
    // is spent, each poll answers the next pending job at once with a Limit failure ("page {} was
    // not processed: ..."), so no job is left waiting for a worker that will never come.
    std::optional<PageTextResult> poll();
    // Starts one more worker; false when the thread could not be started.
    bool spawn_worker();

    bool is_inline() const;
    // Called on a worker's thread after each result it hands back, so a waiting caller need not
    // poll on a timer; replaces the one before. Never called once the pool is gone.
    void set_wake(std::function<void()> wake);
    // A wake is set and results come from workers: poll is worth calling when it is called.
    bool wakes() const;
    // Names of the workers started so far ("quirewell-render-0", ...).
    std::vector<std::string> worker_names() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace qw::render
