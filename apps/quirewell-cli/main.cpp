// quirewell-cli: info, render, text and checks on PDF files from the shell.
//   quirewell-cli info FILE [--password P]
//   quirewell-cli render FILE --out FILE.pam [--page N] [--dpi D] [--password P]
//   quirewell-cli text FILE [--page N] [--password P]
//   quirewell-cli check PATH... [--timeout S] [--dpi D] [--json FILE]
//   quirewell-cli check-one FILE [--dpi D] [--edit]
//   quirewell-cli --version
#include <string>
#include <vector>

#include "cli.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return qw::cli::main(args);
}
