// The persisted settings: what the program keeps between runs, apart from the session's trusted
// certificates and JavaScript switch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/engine/actions.hpp"

namespace qw::ui {

// Plain data that the rest of the interface reads and changes, gathered in Settings. The default
// member values are what a run starts with until a stored text is applied. App is only declared,
// because the two static functions of Settings take it by reference.
struct App;

// Stored as the words "Dark" and "Light", not as these numbers.
enum class Theme : std::uint8_t { Light = 0, Dark = 1 };
enum class Language : std::uint8_t { English = 0, Japanese = 1 };

inline constexpr std::size_t kMaxRecentFiles = 12;

// Restored only while a file still exists at `path`.
struct RecentFile {
    std::string name;
    std::string path;
    std::uint64_t pages = 0;
    std::uint64_t size = 0;
    friend bool operator==(const RecentFile&, const RecentFile&) = default;
};
// An entry whose path starts with "keychain:" lives for the run only: serialize_settings skips it.
struct DigitalIdEntry {
    std::string name, path, issuer, email, expires;
    friend bool operator==(const DigitalIdEntry&, const DigitalIdEntry&) = default;
};
// The data is shared, so copying a stamp does not copy its bytes. The pointer may be null.
struct CustomStamp {
    std::string category, name, file;
    cos::SharedBytes data;
    std::uint64_t page = 0;
};
struct SavedAction {
    std::string name;
    std::string description;
    std::vector<engine::ActionStep> steps;
    // Not part of the stored text; restore_settings sets it to false on the actions it reads.
    bool built_in = false;
    friend bool operator==(const SavedAction&, const SavedAction&) = default;
};
using Point = std::array<float, 2>;
using Stroke = std::vector<Point>;
struct Drawn {
    std::vector<Stroke> strokes;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};
struct Typed {
    std::string text;
    friend bool operator==(const Typed&, const Typed&) = default;
};
using SignatureKind = std::variant<Drawn, Typed>;

struct Settings {
    std::vector<RecentFile> recent;
    Theme theme = Theme::Light;
    Language language = Language::English;
    std::string author;
    std::vector<DigitalIdEntry> digital_ids;
    std::vector<CustomStamp> custom_stamps;
    std::vector<SavedAction> saved_actions;
    // No value means none has been set. Drawn and typed forms exclude each other.
    std::optional<SignatureKind> signature;
    std::optional<SignatureKind> initials;

    // The application's settings and its session's, as serialize_settings and restore_settings.
    static std::string serialize(const App& app);
    static void restore(App& app, std::string_view text);
};

}  // namespace qw::ui
