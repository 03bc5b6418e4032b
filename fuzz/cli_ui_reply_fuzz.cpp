// The ui client's reply reader and its key=value parameters on arbitrary text.
// fuzz-deps: quirewell_cli_core
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto reply = qw::cli::read_reply(input);
    // Strings in the reply may hold bytes that are not valid UTF-8; the default strict handler
    // would throw on them, while replace lets the dump finish.
    if (reply) (void)reply->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::vector<std::string_view> arguments;
    std::size_t start = 0;
    while (start < input.size()) {
        // A last piece without a newline still counts: "a\n\nb" gives "a", "" and "b", while "a\n"
        // gives only "a".
        const std::size_t end = std::min(input.find('\n', start), input.size());
        arguments.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    auto params = qw::cli::ui_params(arguments);
    if (params && !params->is_object()) __builtin_trap();
    return 0;
}
