// Crash recovery's records: one saved document's entry and the recovery part of the application record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/engine/session_fwd.hpp"

namespace qw::ui {

namespace recovery {

// One saved document: "{key}.pdf" holds its bytes, "{key}.json" this record.
struct RecoveryMeta {
    std::string key;
    std::string name;
    std::optional<std::string> path;
    std::uint64_t saved_at = 0;  // Unix seconds, 0 before 1970
    bool encrypted = false;      // the copy needs the document's password
    friend bool operator==(const RecoveryMeta&, const RecoveryMeta&) = default;
};

constexpr double kAutosaveInterval = 60.0;  // seconds of the toolkit's clock between autosaves

}  // namespace recovery

// Crash recovery: the folder (none turns it off), each open document's entry key, the entries
// found at start-up, and the entry whose encrypted copy waits for the password prompt.
struct RecoveryState {
    std::optional<std::string> recovery_folder;
    double last_autosave = 0;
    double autosave_interval = recovery::kAutosaveInterval;
    std::map<engine::DocId, std::string> autosave_keys;
    std::vector<recovery::RecoveryMeta> recovery_list;
    std::optional<recovery::RecoveryMeta> pending_attachment;
};

}  // namespace qw::ui
