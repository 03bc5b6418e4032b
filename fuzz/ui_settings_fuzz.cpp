// Restoring the desktop settings from arbitrary text; once written and read back, the text is a
// fixed point (the first pass may drop what it cannot write, such as infinite initials).
// fuzz-deps: qw::ui_internal
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app.hpp"
#include "core/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qw::ui::App;
    using qw::ui::Settings;
    auto pass = [](std::string_view text) {
        App app;
        app.settings.author = "fuzz";  // not the environment's
        Settings::restore(app, text);
        return Settings::serialize(app);
    };
    const std::string once = pass(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string twice = pass(once);
    if (pass(twice) != twice) __builtin_trap();
    return 0;
}
