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
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli.hpp"

namespace {

// A large command touches tens of thousands of fresh 4 KB heap pages, each a page fault: an import
// of 10,000 comments took 22,000 of them, a fifth of its time. Where the kernel gives 2 MB pages
// only on request, the C library asks for them when its tunable says so, which it reads only at
// start: the program starts itself once more with it set. A caller's own tunables are kept.
void start_with_large_heap_pages(char** argv) {
    if (std::getenv("GLIBC_TUNABLES")) return;
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    if (!std::getline(mode, text) || text.find("[madvise]") == std::string::npos) return;
    if (setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 0) != 0) return;
    execv("/proc/self/exe", argv);
    unsetenv("GLIBC_TUNABLES");  // not started again: go on as before
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0) start_with_large_heap_pages(argv);
    // The worker threads' heaps grow and shrink in large steps: each step is a page-table change
    // that stalls every other thread, and large edits take thousands of them at the default sizes.
    mallopt(M_TOP_PAD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    qw::cli::end_on_file_fault();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return qw::cli::main(args);
}
