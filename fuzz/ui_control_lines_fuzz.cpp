// The control connection's line handling, before and after the token matched, against a fake
// interface side: every answer is one compact JSON line, and nothing is forwarded before auth.
// fuzz-deps: qw::ui_internal
// fuzz-unwind: fast
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/control.hpp"

namespace {

using qw::ui::control::Answer;
using qw::ui::control::Connection;
using qw::ui::control::Json;

// Feeds the input line by line to two connections with the same token and fake interface side, one
// not yet authenticated and one sent the token first. A flag set by the fake shows whether a line
// was forwarded, and replies to input lines are checked for form.
constexpr std::string_view kToken = "00112233445566778899aabbccddeeff";

void check(const Connection::Step& step) {
    if (!step.reply) return;
    const std::string_view reply = *step.reply;
    if (reply.empty() || reply.back() != '\n' || reply.find('\n') != reply.size() - 1) __builtin_trap();
    const Json parsed = Json::parse(reply.substr(0, reply.size() - 1));
    if (!parsed.is_object() || parsed.at("jsonrpc") != "2.0" || !parsed.contains("id")) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    bool forwarded = false;
    auto fake = [&forwarded](std::string method, Json params) {
        forwarded = true;
        std::promise<Answer> p;
        // Odd-length method names get an error and even ones a result, so the input picks the
        // path. The promise is filled before its future is returned, so waiting on it cannot
        // block.
        if (method.size() % 2)
            p.set_value(std::unexpected(method));
        else
            p.set_value(Json{{"method", method}, {"params", params}});
        return p.get_future();
    };
    Connection before(std::string(kToken), fake);
    Connection after(std::string(kToken), fake);
    after.handle_line(R"({"id":0,"method":"auth","params":{"token":")" + std::string(kToken) + "\"}}");
    bool before_open = true;
    std::size_t start = 0;
    // With <=, empty input still gives one empty line, and so does the end of "a\n" after its "a".
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        std::string_view line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (before_open) {
            // Read before the line is handled, as the line itself may authenticate.
            const bool was = before.authenticated();
            // The other connection sets the same flag, so it is cleared before each line.
            forwarded = false;
            const Connection::Step step = before.handle_line(line);
            check(step);
            if (!was && forwarded) __builtin_trap();
            before_open = !step.close;
        }
        check(after.handle_line(line));
        start = end + 1;
    }
    return 0;
}
