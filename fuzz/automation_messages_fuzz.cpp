// Feeds a byte stream, cut into pieces of a size the input chooses, to the MCP message reader with
// a small limit, and checks every message against a plain split of the stream at its newlines.
// fuzz-deps: qw::automation
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/automation/mcp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = static_cast<std::size_t>(data[0] % 17) + 1;
    const std::size_t limit = data[1] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<std::string> expected;
    std::size_t from = 0;
    while (from < stream.size()) {
        std::size_t newline = stream.find('\n', from);
        const bool ended = newline != std::string_view::npos;
        if (!ended) newline = stream.size();
        std::string line(stream.substr(from, newline - from));
        // A carriage return ends a line only before its newline.
        if (line.size() > limit) line = "<too long>";
        else if (ended && line.ends_with('\r')) line.pop_back();
        expected.push_back(std::move(line));
        from = newline + 1;
    }

    std::size_t at = 0;
    qw::automation::mcp::MessageReader reader(
        [&](char* into, std::size_t room) -> long {
            const std::size_t n = std::min({piece, room, stream.size() - at});
            std::copy_n(stream.data() + at, n, into);
            at += n;
            return static_cast<long>(n);
        },
        limit);
    std::vector<std::string> seen;
    std::string line;
    for (;;) {
        const auto status = reader.next(line);
        if (status == qw::automation::mcp::MessageReader::Status::End) break;
        if (status == qw::automation::mcp::MessageReader::Status::Failed) std::abort();
        if (status == qw::automation::mcp::MessageReader::Status::Line && line.size() > limit) std::abort();
        seen.push_back(status == qw::automation::mcp::MessageReader::Status::TooLong ? "<too long>" : line);
        if (seen.size() > stream.size() + 1) std::abort();
    }
    if (seen != expected) std::abort();
    return 0;
}
