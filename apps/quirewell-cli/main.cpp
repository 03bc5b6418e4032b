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

#include <string>
#include <vector>

#include "cli.hpp"

int main(int argc, char** argv) {
    // The worker threads' heaps grow and shrink in large steps: each step is a page-table change
    // that stalls every other thread, and large edits take thousands of them at the default sizes.
    mallopt(M_TOP_PAD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    qw::cli::end_on_file_fault();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return qw::cli::main(args);
}
