/*
 * Wraps streams, a temporary folder and the shell for tests. The three command helpers hand their
 * text to the shell as it stands, so quoting is up to the caller.
 */
#include "quirewell/test_support/files.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

namespace qw::testing {

cos::SharedBytes shared(const std::string& s) {
    return cos::make_shared_bytes(std::vector<std::uint8_t>(s.begin(), s.end()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::filesystem::path scratch_folder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp writes the folder's real name over the six X characters, which is why the pattern is
    // a mutable string.
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::canonical(pattern);
}

bool have_tool(const std::string& name) {
    return std::system(fmt::format("command -v {} >/dev/null 2>&1", name).c_str()) == 0;
}

std::string command_output(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int rc = ::pclose(pipe);
    // This is the raw wait status, not the exit code: on Linux an exit code of 1 arrives as 256.
    // If popen fails, *status keeps the caller's value.
    if (status) *status = rc;
    return out;
}

int run_status(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qw::testing
