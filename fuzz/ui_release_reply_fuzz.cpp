// Reducing an arbitrary reply to a release: it never throws, a tag is 1 to 64 bytes, and the page
// always lies within the releases page.
// fuzz-deps: qw::ui_internal
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/release_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view kPage = "https://updates.invalid/q/releases";
    const auto result =
        qw::ui::updates::read_release_reply(std::string_view(reinterpret_cast<const char*>(data), size), kPage);
    if (!result) return 0;
    if (result->tag.empty() || result->tag.size() > 64) __builtin_trap();
    const std::string_view page = result->page;
    if (!page.starts_with(kPage)) __builtin_trap();
    const std::string_view rest = page.substr(kPage.size());
    if (!rest.empty() && (!rest.starts_with('/') || rest.find_first_of("#?\\") != std::string_view::npos))
        __builtin_trap();
    return 0;
}
