// The settings record's text form, stored under "quirewell" in the program's storage.
#pragma once

#include <string>
#include <string_view>

namespace qw::ui {

struct App;

inline constexpr std::string_view kSettingsKey = "quirewell";

struct Settings {
    // The compact JSON object, keys in byte order. Cannot fail.
    static std::string serialize(const App& app);
    // Applies a stored text to a freshly built record; whatever cannot be read keeps its value.
    static void restore(App& app, std::string_view text);
};

}  // namespace qw::ui
