// The release check: one HTTPS request for the latest release, asked in the background.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/updates_state.hpp"

namespace qw::ui {
struct App;
class Context;
}  // namespace qw::ui

namespace qw::ui::updates {

constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;  // a release description is a few KiB
constexpr long kRequestTimeoutMs = 10'000;                    // the whole request, name lookup included

// Where the check asks and what it trusts.
struct ReleaseSource {
    std::string url;            // the latest release's description (JSON)
    std::string releases_page;  // a returned page must lie within it
    // PEM files of the system's certificate store; the first that exists is read.
    std::vector<std::string> trust_files;
    long timeout_ms = kRequestTimeoutMs;
};

// The build's addresses and the system's certificate store.
ReleaseSource default_source();

// The tag and page a reply names; "unreadable answer ({})" or "no release found" otherwise.
ReleaseResult read_release_reply(std::string_view body, std::string_view releases_page);

// Asks `source` once; blocks for the request.
ReleaseResult fetch_latest_release(const ReleaseSource& source);

// The body of the check thread: runs the check, sends its result and wakes the interface.
void check_thread(std::shared_ptr<ResultSlot> slot, std::shared_ptr<const ReleaseCheck> check);

// "help.check_updates": shows the Updates window and starts a check unless one runs.
void check_for_updates(App& app);
// The per-frame step: takes a finished check's result without waiting.
void collect(App& app);

}  // namespace qw::ui::updates
