// The application creator: the application record made from the stored settings and the command line.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/ui/host.hpp"
#include "quirewell/ui/startup.hpp"

namespace qw::ui {

struct EarlyFile;  // core/early_open.hpp

// The files of the command line read and opened on a thread of their own, started before the
// window system and the fonts, so that their documents are ready by the first frames.
class EarlyOpens {
public:
    // Starts reading the first kEarlyFiles of `files`, in order.
    explicit EarlyOpens(std::vector<std::string> files);
    // Waits for the thread; what was not taken is dropped.
    ~EarlyOpens();
    EarlyOpens(const EarlyOpens&) = delete;
    EarlyOpens& operator=(const EarlyOpens&) = delete;

    static constexpr std::size_t kEarlyFiles = 8;

    // The file given as `given`, once read and opened (waiting for it); none when it was not
    // given, was taken before, or is left to the ordinary open (unreadable, too large, not a PDF).
    std::optional<EarlyFile> take(const std::string& given);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Whether the interface starts in Japanese: as the last valid `--language` of `args` says, else the
// stored settings.
bool starts_in_japanese(const StartupArgs& args, const Storage* storage);

// Restores the settings, opens the remote channel when asked, offers recovery, then opens the
// files (those `early` read already taken from it) and applies the options of `args`.
std::unique_ptr<AppInterface> create_app(CreationContext& creation, StartupArgs args,
                                         const std::shared_ptr<EarlyOpens>& early = nullptr);

}  // namespace qw::ui
