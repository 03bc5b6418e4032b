// Shared by the benchmarks that race command-line peers over generated text pages.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt/format.h>

// POSIX leaves the declaration of this variable to the program. Passing it on gives the child the
// same environment as the benchmark.
extern char** environ;

namespace qw::bench {

// Runs a program with its output discarded; true when it exits with 0.
inline bool run(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptors 1 and 2 are redirected in the child alone; the benchmark's own output is
    // untouched.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which outlive the call. The cast is needed for
    // the parameter type; posix_spawnp does not write to the strings. args must hold at least the
    // program name, since argv[0] is what gets looked up.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // Searches PATH and starts the program without a shell, so paths with spaces or quotes need no
    // escaping.
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // On failure pid has no usable value, so this must return before waitpid.
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code has a meaning only after a normal exit; a program killed by a signal counts as
    // failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Text-heavy pages of generated prose in Helvetica, for when the corpus is absent.
inline std::string generated_pdf(int pages) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    auto obj = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    std::string kids;
    // Objects 1 to 3 are shared, then pages and contents alternate: for i = 2 the page is 8 and
    // its content 9.
    for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i) {
        obj(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                        "/Contents {} 0 R >>",
                        5 + 2 * i));
        // The ' operator moves down by the 12 points of TL before it shows its text, so the first
        // baseline is 728 and the 55th is 740 - 55 * 12 = 80, still on the page.
        std::string content = "BT /F1 10 Tf 12 TL 72 740 Td\n";
        for (int l = 0; l < 55; ++l)
            content += fmt::format("(Line {} of page {}: the quick brown fox jumps over the lazy dog again.) '\n", l, i);
        content += "ET";
        obj(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (auto o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return out;
}

}  // namespace qw::bench
