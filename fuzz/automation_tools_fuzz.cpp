// Calls one catalogue tool, chosen by the first byte, with the rest of the input as its JSON
// arguments, on a server holding one small document under a scratch root. Every answer must be a
// result or a tool error; a failed call must leave every open document as it was; the next call
// must still work.
// fuzz-deps: qw::automation
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "quirewell/automation/server.hpp"
#include "quirewell/automation/tools.hpp"

namespace {

namespace fs = std::filesystem;
using qw::automation::json;

constexpr std::string_view kPdf =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
    " /Resources << /Font << /F1 5 0 R >> >> >>\nendobj\n"
    "4 0 obj\n<< /Length 62 >>\nstream\nBT /F1 12 Tf 20 150 Td (Hello World see www.example.com) Tj ET\n"
    "endstream\nendobj\n"
    "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
    "6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Rotate 90 >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

// A spooler that accepts every job, so the print tools never reach a real one.
constexpr std::string_view kFakeLp = "#!/bin/sh\necho 'request id is fake-1 (1 file(s))'\n";
constexpr std::string_view kFakeLpstat = "#!/bin/sh\necho 'printer fake is idle.'\necho 'system default destination: fake'\n";

void write(const fs::path& path, std::string_view text, bool executable = false) {
    std::ofstream(path, std::ios::binary) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all);
}

const fs::path& scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "qw-tools-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        const fs::path root = fs::canonical(pattern);
        write(root / "a.pdf", kPdf);
        fs::create_directories(root / "bin");
        write(root / "bin" / "lp", kFakeLp, true);
        write(root / "bin" / "lpstat", kFakeLpstat, true);
        ::setenv("PATH", (root / "bin").c_str(), 1);
        return root;
    }();
    return dir;
}

std::unique_ptr<qw::automation::Server> make_server() {
    auto server = std::make_unique<qw::automation::Server>();
    server->root = scratch();
    // Pages are recognised by a stand-in that reads two words anywhere, never by the real models.
    server->session.hooks.recognizer = [] {
        return qw::engine::Recognize([](std::span<const std::uint8_t>, std::uint32_t width, std::uint32_t height) {
            std::vector<qw::ocr::Line> lines;
            if (width > 2 && height > 2)
                lines.push_back({{"Hello", 0, 0, width / 2.0f, height / 2.0f}, {"World", width / 2.0f, 0, float(width), 1}});
            return std::expected<std::vector<qw::ocr::Line>, qw::ocr::Error>(std::move(lines));
        });
    };
    auto opened = server->call_tool("doc_open", json{{"path", "a.pdf"}});
    if (!opened) std::abort();
    return server;
}

// What a failed call must not change: which documents are open, their bytes and their history.
struct Snapshot {
    std::vector<std::uint64_t> ids;
    std::vector<const void*> bytes;
    std::vector<std::size_t> undo;

    static Snapshot of(const qw::automation::Server& server) {
        Snapshot s;
        for (const auto& d : server.session.documents()) {
            s.ids.push_back(d.id());
            s.bytes.push_back(d.bytes().get());
            s.undo.push_back(d.edit_state() ? d.edit_state()->undo.size() : 0);
        }
        return s;
    }
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& table = *qw::automation::tools::TOOLS;
    const qw::automation::Tool& tool = table[data[0] % table.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto args = qw::automation::parse_json(text);
    if (!args) return 0;

    auto server = make_server();
    const Snapshot before = Snapshot::of(*server);
    auto answer = server->call_tool(tool.name, std::move(*args));
    if (!answer) {
        if (answer.error().fmt().empty()) __builtin_trap();
        if (!(Snapshot::of(*server) == before)) __builtin_trap();
    }
    if (!server->call_tool("doc_list", json::object())) __builtin_trap();
    return 0;
}
