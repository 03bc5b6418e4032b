// The release check's records: a found release, the check's state and the updates part of the
// application record.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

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

}  // namespace qw::ui::updates

namespace qw::ui {

// The release check: none when the program has none.
struct UpdatesState {
    std::shared_ptr<const updates::ReleaseCheck> release_check;
    updates::UpdateState update_state;
    bool updates_open = false;
};

}  // namespace qw::ui
