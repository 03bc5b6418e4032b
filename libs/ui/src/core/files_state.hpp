// The files part of the application record: documents being opened and closed, copied pages and
// the files chosen ahead for the dialogs that take them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/engine/session_fwd.hpp"
#include "quirewell/ui/host.hpp"

namespace qw::ui {

// An open that waits for its password. The typed password lives only here.
struct PasswordPrompt {
    std::string name;
    std::string password;
    std::optional<std::string> path;
    std::optional<std::string> error;  // after a wrong password
    cos::SharedBytes bytes;
};

// The unsaved-changes prompt: for one tab, all tabs or the whole window.
enum class ClosePrompt : std::uint8_t { None = 0, Tab, AllTabs, Window };

// Copied or cut pages: the source's file as it was then, so a paste works after it changed or closed.
struct PageClipboard {
    std::string name;
    std::vector<std::uint64_t> pages;  // ascending
    cos::SharedBytes bytes;
};

// One file of the Combine dialog's list.
struct CombineEntry {
    std::string name;   // as chosen
    std::string pages;  // page-range text; blank: every page
    cos::SharedBytes bytes;
    std::uint64_t page_count = 0;
};

// Documents being opened, closed and made, and the files chosen ahead for them.
struct FilesState {
    std::optional<PasswordPrompt> password_prompt;
    ClosePrompt close_prompt = ClosePrompt::None;
    engine::DocId close_prompt_doc = 0;  // the document a one-tab prompt asks about
    bool quit_confirmed = false;
    std::optional<PageClipboard> page_clipboard;
    std::vector<CombineEntry> combine_files;
    // The image file the next "Replace Image…" uses in place of asking; taken by one use.
    std::optional<std::string> preset_image_path;
    // The last snapshot, whether snapshots go to the clipboard, and a file chosen ahead for the
    // next attachment (set by the remote channel or a start-up option; used once).
    std::optional<ClipboardImage> last_snapshot;
    bool snapshot_to_clipboard = true;
    std::optional<std::string> preset_file;
};

}  // namespace qw::ui
