// Crash recovery: copies of changed documents in a private folder, offered again at the next start.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/session.hpp"
#include "core/recovery_state.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::recovery {

constexpr std::size_t kMaxMetaBytes = 1 << 20;  // a record holds a name and a path, far below this
constexpr const char* kAutosaveSwitch = "QUIREWELL_AUTOSAVE_SECONDS";

// The seconds between autosaves: kAutosaveSwitch's value when it is a number from 1 to 3600
// (tests wait less than a minute), else kAutosaveInterval.
double autosave_interval();

// "quirewell/recovery" under XDG_DATA_HOME, else under HOME/.local/share (empty counts as unset);
// none without either. Creates nothing.
std::optional<std::string> folder();

// The metadata file's text: seven lines, members in field order, no final line feed. A path that is
// not UTF-8 cannot be written in JSON and is left out (the copy is then recovered without one).
std::string format_meta(const RecoveryMeta& record);
// A metadata file's record; none when the text is not one (bad JSON or UTF-8, a required member
// missing, twice or of the wrong type, trailing text, a key with a slash or NUL).
std::optional<RecoveryMeta> parse_meta(std::string_view text);

// The process id a key "{time}-{pid}-{docid}" names; none for any other form.
std::optional<long> key_process(std::string_view key);

// Every complete entry of the folder, newest first, whatever process its key names. Deletes copies
// without metadata and metadata that is invalid or without its copy, but never the files of an
// entry whose key names another running process (it may be writing them).
std::vector<RecoveryMeta> scan(const std::string& folder);
// The key's copy, or the system's words.
std::expected<std::vector<std::uint8_t>, std::string> read_copy(const std::string& folder, std::string_view key);
// Makes the folder (0700) and writes the copy, then the metadata, both 0600.
std::expected<void, std::string> write_entry(const std::string& folder, const RecoveryMeta& record,
                                             std::span<const std::uint8_t> copy);
// Deletes the metadata, then the copy; errors are ignored.
void remove_entry(const std::string& folder, std::string_view key);

// ---- the desktop's bookkeeping; all on the interface thread ----

// The per-frame step: an autosave when the folder is known and the interval has passed since the
// last one on the toolkit's clock `now`.
void autosave_step(App& app, double now);
// Writes a copy of every document changed since its last copy; a failed write is tried again at
// the next autosave.
void autosave(App& app);
// Start-up: lists the folder's entries and opens the Recovery dialog when there are any.
void load(App& app, const std::string& folder);
// Opens the copies of the listed entries with these keys, each as a changed document.
void recover_all(App& app, std::span<const std::string> keys);
// Deletes the files of the listed entries with these keys.
void discard_all(App& app, std::span<const std::string> keys);
// Gives the active tab's document the entry's path and key, marked changed but already copied.
void attach_to_active(App& app, const RecoveryMeta& entry);
// The password prompt of a recovered copy was answered with the right password: the new tab takes
// the pending entry's identity.
void attach_pending(App& app);
// The password prompt went away without that (cancelled, or replaced by another file's): the
// pending entry goes with it.
void drop_pending(App& app);
// The document was saved or closed: its copy goes.
void forget(App& app, engine::DocId doc);
// With no unsaved changes left, every copy of this process goes.
void clear_if_clean(App& app);

}  // namespace qw::ui::recovery
