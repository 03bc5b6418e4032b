// Crash recovery in the application: autosave, the start-up list, recovering and discarding.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "core/app.hpp"
#include "core/recovery.hpp"

namespace qw::ui::recovery {

namespace {

// Links the recovery files to open documents through app.recovery. load sets the folder, and until
// then nothing is written; autosave_step then decides when autosave runs. A document keeps one key
// in autosave_keys, so each new copy overwrites its last. A recovered document takes over its
// entry's key, either at once when a tab opens or through pending_attachment after a password.
// forget and clear_if_clean later delete files by those same keys.
std::uint64_t unix_now(const App& app) {
    const auto seconds = app.session.clock_seconds();
    return seconds && *seconds > 0 ? static_cast<std::uint64_t>(*seconds) : 0;
}

bool listed(std::span<const std::string> keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Changes only the list in memory; the files are the caller's business.
void unlist(App& app, std::span<const std::string> keys) {
    std::erase_if(app.recovery.recovery_list, [&](const RecoveryMeta& e) { return listed(keys, e.key); });
}

}  // namespace

void autosave_step(App& app, double now) {
    // Once the prompt is gone, a waiting entry could be attached to an unrelated document, so it
    // is dropped first, even when no folder is set.
    if (!app.files.password_prompt) app.recovery.pending_attachment.reset();
    if (!app.recovery.recovery_folder) return;
    const double due = app.recovery.last_autosave + app.recovery.autosave_interval;
    if (now < due) {
        // An idle window draws no frames: ask for one at the autosave time while changes wait.
        const auto documents = app.session.documents();
        const bool changed = std::ranges::any_of(documents, [](const engine::OpenDocument& d) { return d.dirty(); });
        // With the last autosave at 120, an interval of 60 and now at 150, a frame is asked for in
        // 30 seconds.
        if (changed && app.context) app.context->request_repaint_after(due - now);
        return;
    }
    // Set before writing, so a failed autosave also waits a full interval instead of being
    // repeated on the next frame.
    app.recovery.last_autosave = now;
    autosave(app);
}

void autosave(App& app) {
    if (!app.recovery.recovery_folder) return;
    const std::uint64_t now = unix_now(app);
    for (const engine::AutosaveCandidate& candidate : app.session.autosave_candidates()) {
        // An existing key is left as it is; only a document without one gets a new key.
        auto [key, fresh] = app.recovery.autosave_keys.try_emplace(candidate.id);
        // key_process reads the middle number back, so the order of the three parts must match it.
        if (fresh) key->second = fmt::format("{}-{}-{}", now, ::getpid(), candidate.id);
        const RecoveryMeta record{key->second, candidate.name, candidate.path, now, candidate.encrypted};
        const std::span<const std::uint8_t> copy =
            candidate.bytes ? std::span<const std::uint8_t>(*candidate.bytes) : std::span<const std::uint8_t>();
        if (auto written = write_entry(*app.recovery.recovery_folder, record, copy); !written) {
            std::fprintf(stderr, "WARN quirewell_ui::recovery: autosave failed: %s\n", written.error().c_str());
            // The key stays in the map, so the next attempt writes to the same files.
            app.session.autosave_failed(candidate);
        }
    }
}

void load(App& app, const std::string& folder) {
    app.recovery.recovery_list = scan(folder);
    // This is what turns autosave on, whether or not scan found anything.
    app.recovery.recovery_folder = folder;
    app.recovery.autosave_interval = autosave_interval();
    if (!app.recovery.recovery_list.empty()) app.dialog = Dialog{Dialog::Kind::Recovery};
}

void recover_all(App& app, std::span<const std::string> keys) {
    if (!app.recovery.recovery_folder) return;
    for (const std::string& key : keys) {
        const auto found = std::find_if(app.recovery.recovery_list.begin(), app.recovery.recovery_list.end(),
                                        [&](const RecoveryMeta& e) { return e.key == key; });
        if (found == app.recovery.recovery_list.end()) continue;
        // A copy of the entry, so the calls below do not depend on the list staying unchanged.
        const RecoveryMeta entry = *found;
        auto copy = read_copy(*app.recovery.recovery_folder, entry.key);
        if (!copy) {
            app.post(fmt::format("Couldn't recover {}: {}", entry.name, copy.error()));
            continue;
        }
        // A copy that opens adds a tab at once; an encrypted one first waits for its password.
        const std::size_t tabs_before = app.tabs.size();
        auto opened = app.open_bytes(entry.name, std::make_shared<const qw::cos::ByteBlock>(std::move(*copy)));
        if (!opened) {
            app.post(fmt::format("Couldn't recover {}: {}", entry.name, opened.error()));
            continue;
        }
        if (app.tabs.size() > tabs_before)
            attach_to_active(app, entry);
        else if (entry.encrypted && app.files.password_prompt)
            app.recovery.pending_attachment = entry;
    }
    // Entries that could not be opened leave the list too, but their files stay on disk, where a
    // later scan can find them.
    unlist(app, keys);
}

void discard_all(App& app, std::span<const std::string> keys) {
    if (app.recovery.recovery_folder)
        for (const std::string& key : keys) remove_entry(*app.recovery.recovery_folder, key);
    unlist(app, keys);
}

void attach_to_active(App& app, const RecoveryMeta& entry) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    const engine::DocId id = app.active_view()->doc;
    if (!app.session.find(id)) return;
    app.session.adopt_recovered(id, entry.path);
    // Replaces any key the document already had, so its next copy goes over the recovered files
    // and forget deletes them.
    app.recovery.autosave_keys[id] = entry.key;
    // Another copy may still wait for its own password.
    if (app.recovery.pending_attachment && app.recovery.pending_attachment->key == entry.key) app.recovery.pending_attachment.reset();
}

void attach_pending(App& app) {
    if (!app.recovery.pending_attachment) return;
    // Must be a copy: attach_to_active resets pending_attachment when the keys match, which would
    // leave a reference dangling.
    const RecoveryMeta entry = *app.recovery.pending_attachment;
    attach_to_active(app, entry);
    app.recovery.pending_attachment.reset();
}

void drop_pending(App& app) { app.recovery.pending_attachment.reset(); }

void forget(App& app, engine::DocId doc) {
    const auto found = app.recovery.autosave_keys.find(doc);
    if (found == app.recovery.autosave_keys.end()) return;
    // Taken out before the erase, which destroys the string in the map.
    const std::string key = std::move(found->second);
    app.recovery.autosave_keys.erase(found);
    if (app.recovery.recovery_folder) remove_entry(*app.recovery.recovery_folder, key);
}

void clear_if_clean(App& app) {
    if (app.has_unsaved_changes() || !app.recovery.recovery_folder) return;
    // Only keys held by open documents are covered; entries still waiting in recovery_list keep
    // their files.
    for (const auto& [doc, key] : app.recovery.autosave_keys) remove_entry(*app.recovery.recovery_folder, key);
    app.recovery.autosave_keys.clear();
}

}  // namespace qw::ui::recovery
