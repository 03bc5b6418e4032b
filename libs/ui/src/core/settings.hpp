// The settings record's text form, stored under "quirewell" in the program's storage.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/settings_state.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::ui {

inline constexpr std::string_view kSettingsKey = "quirewell";

// The compact JSON object of the settings and the session's trusted certificates and JavaScript
// switch, keys in byte order. Cannot fail.
std::string serialize_settings(const Settings& settings, const engine::Session& session);
// Applies a stored text to fresh settings and session; whatever cannot be read keeps its value.
void restore_settings(Settings& settings, engine::Session& session, std::string_view text);
// The interface language a stored text gives, as restore_settings reads it; none when it gives none.
std::optional<Language> stored_language(std::string_view text);

}  // namespace qw::ui
