// Hands each line of the input to the MCP message layer of a server that holds one small document,
// with its root in a scratch folder; every answer must be one line of JSON.
// fuzz-deps: qw::automation
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/mcp.hpp"

namespace {

namespace fs = std::filesystem;
using qw::automation::json;

constexpr std::string_view kPdf =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

const fs::path& scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "qw-mcp-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        const fs::path root = fs::canonical(pattern);
        std::ofstream(root / "a.pdf", std::ios::binary) << kPdf;
        return root;
    }();
    return dir;
}

// A fresh server each run, so one input cannot change what the next one sees.
std::unique_ptr<qw::automation::Server> make_server() {
    auto server = std::make_unique<qw::automation::Server>();
    server->root = scratch();
    auto opened = server->call_tool("doc_open", json{{"path", "a.pdf"}});
    if (!opened) std::abort();
    return server;
}

// A line that is not JSON is answered with a parse error before the server is looked at.
bool parses(std::string_view line) { return qw::automation::parse_json(line).has_value(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The server and its document are made at the first line that parses: the open took about
    // 40 % of an input's time, and many inputs hold no such line.
    std::unique_ptr<qw::automation::Server> server;
    static qw::automation::Server bare;  // never looked at
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        if (!server && parses(line)) server = make_server();
        if (auto answer = qw::automation::mcp::handle_line(server ? *server : bare, line)) {
            if (answer->find('\n') != std::string::npos) __builtin_trap();
            const json parsed = json::parse(*answer, nullptr, false);
            if (!parsed.is_object() || parsed["jsonrpc"] != "2.0") __builtin_trap();
        }
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return 0;
}
