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

namespace qw::ui {
struct App;
class Context;
}  // namespace qw::ui

namespace qw::ui::updates {

struct Release {
    std::string tag;
    std::string page;  // the release's page, always within the releases page
    friend bool operator==(const Release&, const Release&) = default;
};
// A release, or the words the Updates window shows.
using ReleaseResult = std::expected<Release, std::string>;
// Callable from any thread; holds no mutable state.
using ReleaseCheck = std::function<ReleaseResult()>;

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

// The one result a check thread sends to the interface thread: the thread's end and the receiving end.
struct ResultSlot;
class ResultChannel;
struct Idle {};
struct Checking {
    std::shared_ptr<ResultChannel> channel;  // the receiving end
};
struct Done {
    ReleaseResult result;
};
using UpdateState = std::variant<Idle, Checking, Done>;

// The body of the check thread: runs the check, sends its result and wakes the interface.
void check_thread(std::shared_ptr<ResultSlot> slot, std::shared_ptr<const ReleaseCheck> check);

// "help.check_updates": shows the Updates window and starts a check unless one runs.
void check_for_updates(App& app);
// The per-frame step: takes a finished check's result without waiting.
void collect(App& app);

}  // namespace qw::ui::updates
