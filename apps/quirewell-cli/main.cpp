// quirewell-cli: PDF files read, edited, combined, split and checked from the shell.
//   quirewell-cli info FILE [--password P]
//   quirewell-cli render FILE --out FILE.pam [--page N] [--dpi D] [--password P]
//   quirewell-cli text FILE [--page N] [--password P]
//   quirewell-cli edit FILE --out OUT [--password P] [--full] [--rotate PAGES:DEGREES] [--delete PAGES]
//                 [--move PAGES:TO] [--title T] [--author A] [--insert-blank N]
//   quirewell-cli combine FILE FILE... --out OUT
//   quirewell-cli extract FILE --pages PAGES --out OUT [--password P]
//   quirewell-cli split FILE (--every N | --before PAGES) [--out-dir DIR] [--password P]
//   quirewell-cli check PATH... [--timeout S] [--dpi D] [--json FILE]
//   quirewell-cli check-one FILE [--dpi D] [--edit]
//   quirewell-cli --version
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"

namespace {

constexpr std::size_t kHeapPad = 32u << 20;
constexpr std::size_t kLargePageHeap = 256u << 20;  // reserved, not touched
constexpr std::size_t kHeapBlocks = 32u << 20;      // blocks up to this come from the heap, not a mapping each
constexpr std::size_t kPageTextMappedBlocks = 512u << 10;
constexpr std::uintptr_t kLargePage = 2u << 20;
// The heap's first megabytes stay in small pages: a short report, read on the main thread, uses a
// few MB and touched a 2 MB page of which it used a few hundred KB, all counted (VisualPSTricks'
// info, 2.6 MB of heap, took 14.4 MB resident instead of 12.6).
constexpr std::uintptr_t kSmallPageHeap = 8u << 20;

// The first line of a small system file, read without a stream: a file stream builds the C++
// locale on first use, which nothing else at the start needs.
bool first_line(const char* path, std::string& line) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0) return false;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    line.assign(text.substr(0, text.find('\n')));
    return true;
}

// A large command touches tens of megabytes of fresh heap: in 4 KB pages an import of 10,000
// comments took 22,000 page faults, a fifth of its time. Where the kernel gives 2 MB pages only on
// request, the main heap is grown ahead, once, and that stretch asked for them; the allocator keeps
// it (no trimming) and serves large blocks from it too. Left out under address-space or data
// limits, which the reservation would count against. The helper threads' heaps are left alone:
// eight threads clearing 2 MB pages at once cost more than their faults did, and the report, which
// reads a document on up to a dozen threads each in a heap of its own, kept each thread's last,
// partly used 2 MB page resident, 5 to 10 MB more for info of a long manual, in no time a loaded
// machine could tell apart.
void reserve_large_page_heap() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    std::string text;
    if (!first_line("/sys/kernel/mm/transparent_hugepage/enabled", text) || text.find("[madvise]") == std::string::npos)
        return;
    // Under strict accounting the reservation would be charged in full, touched or not
    if (first_line("/proc/sys/vm/overcommit_memory", text) && text == "2") return;
    rlimit space{}, data{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || getrlimit(RLIMIT_DATA, &data) != 0 ||
        space.rlim_cur != RLIM_INFINITY || data.rlim_cur != RLIM_INFINITY)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kLargePageHeap));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlocks));
    mallopt(M_TOP_PAD, static_cast<int>(kLargePageHeap));
    // More than the heap has free, so that it grows by the pad
    void* volatile grown = std::malloc(mallinfo2().keepcost + (1u << 20));
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t first = (start + kSmallPageHeap + kLargePage - 1) & ~(kLargePage - 1);
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    std::free(grown);
    // Kept, and in small pages up to `first`: a document's open may fault in what it will build.
    if (end > start) qw::cli::note_heap_ahead(reinterpret_cast<void*>(start), std::min(end, first) - start);
#endif
}

// Page text's threads each read and let go of small objects page after page, and the allocator's
// cache of freed blocks on each thread keeps them from merging with their neighbours: each thread's
// heap grew around them, 0.2 to 1.3 MB more at the peak of a short manual on 15 processors, for
// about as many instructions (VisualPSTricks 0.3% fewer without them, nicematrix on one processor
// 2.6% more). The caches can be turned off only as a process starts, so page text starts itself
// once more without them, unless whoever started it set the allocator up; where it cannot, it runs
// as it is.
void restart_without_thread_caches(char** argv) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (std::getenv("GLIBC_TUNABLES") || setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1) != 0) return;
    execv("/proc/self/exe", argv);
    unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "text") restart_without_thread_caches(argv);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Page text keeps little at a time on each of many threads, each with a heap of its own: with
    // the allocator's own steps its memory stays what the workers hold, where large steps would
    // keep tens of megabytes free in every heap.
    const bool page_text = !args.empty() && args[0] == "text";
    // Combining writes as it goes and keeps little beyond the copied objects: a heap grown ahead
    // and padded by tens of megabytes would count more than the work holds (and no less time).
    const bool combine = !args.empty() && args[0] == "combine";
    // The worker threads' heaps grow and shrink in large steps: each step is a page-table change
    // that stalls every other thread, and large edits take thousands of them at the default sizes.
    if (!page_text) mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Page text's heaps give back what is free at their top past 128 KB, as the allocator starts
    // out doing: left to itself, the first mapped block freed (a page's reading-order tables, say)
    // raises that to twice its size for every heap, and each kept as much free. Blocks of 512 KB and
    // more are mapped each: at 128 KB, a page's tables were mapped and faulted in page after page
    // (3 to 4% more time). Most of 6 runs on 15 processors: the xy source 14.0 -> 13.7 MB,
    // nicematrix 12.7 -> 12.3, the family-tree manual 16.8 -> 16.0, in no more time.
    if (page_text) mallopt(M_MMAP_THRESHOLD, static_cast<int>(kPageTextMappedBlocks));
    // The server gives memory back, and large pages would make each of page text's small heaps
    // count 2 MB at a time.
    // --version reads no document.
    if (args.empty() || (args[0] != "mcp" && args[0] != "--version" && !page_text && !combine))
        reserve_large_page_heap();
    if (!page_text && !combine) mallopt(M_TOP_PAD, static_cast<int>(kHeapPad));
    qw::cli::end_on_file_fault();
    return qw::cli::main(args);
}
