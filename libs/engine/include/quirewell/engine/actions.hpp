// Action steps: the twelve kinds of step an action runs over a whole document without further
// questions, the keys saved actions store them under, and the built-in actions.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/optimize/optimize.hpp"

namespace qw::engine {

struct Session;

struct ActionStep {
    enum class Kind : std::uint8_t {
        RecognizeText = 0,
        ReduceFileSize = 1,
        RemoveHiddenInformation = 2,
        Sanitize = 3,
        FlattenComments = 4,
        FlattenFields = 5,
        AddWatermark = 6,
        AddFooter = 7,
        AddHeader = 8,
        SetTitle = 9,
        DetectFormFields = 10,
        RunJavaScript = 11,
    };

    Kind kind = Kind::RecognizeText;
    std::optional<std::string> argument;  // present exactly for the kinds that take one

    // The twelve kinds in the order the action editor offers them (header before footer), each
    // with an empty argument where it takes one.
    static std::vector<ActionStep> all();
    // The step stored under `key` (compared byte for byte); `argument` is kept only by the kinds
    // that take one. Nothing for an unknown key.
    static std::optional<ActionStep> from_key(std::string_view key, std::string_view argument);

    std::string_view key() const;

    friend bool operator==(const ActionStep&, const ActionStep&) = default;
};

constexpr std::size_t kActionStepKinds = 12;

// True for the watermark, footer, header, title and script steps.
bool takes_argument(ActionStep::Kind kind);
std::string_view step_key(ActionStep::Kind kind);
// What logs and lists show for the kind ("Set document title").
std::string_view step_label(ActionStep::Kind kind);

struct ActionPreset {
    std::string name;
    std::string description;
    std::vector<ActionStep> steps;
    friend bool operator==(const ActionPreset&, const ActionPreset&) = default;
};

// The five built-in actions, freshly built.
std::vector<ActionPreset> action_presets();

// The file-size reduction every caller without its own settings uses (the action step, the
// automation tool): images above 225 ppi down to 150 ppi as JPEG at quality 60, and the
// clean-ups that lose nothing visible.
inline constexpr optimize::OptimizeOptions kReduceFileSizeOptions{};
static_assert(kReduceFileSizeOptions.color.ppi == 150 && kReduceFileSizeOptions.gray.above_ppi == 225 &&
              kReduceFileSizeOptions.color.quality == 60 && kReduceFileSizeOptions.discard_thumbnails &&
              !kReduceFileSizeOptions.discard_tags && kReduceFileSizeOptions.remove_unreferenced_dests);

// The fixed settings of the watermark and header-or-footer steps.
edit::WatermarkSettings step_watermark(std::string text);
edit::HeaderFooterSettings step_header_footer(std::string text, bool header);

// The operations of the reduction and field-detection bridges the steps call. A missing one makes
// its step fail with "not available in this build".
struct StepServices {
    // The reduced file's bytes; the document itself is left as it is.
    std::function<Result<cos::SharedBytes>(Session&, std::uint64_t id, const optimize::OptimizeOptions&)> reduce_file_size;
    // The names of the fields added, over the given pages.
    std::function<Result<std::vector<std::string>>(Session&, std::uint64_t id, const std::vector<std::uint64_t>& pages)>
        detect_form_fields;
};

// The session's own bridges.
StepServices default_step_services();

// Runs one step and appends its log line; the new id when the step replaced the document.
Result<std::optional<std::uint64_t>> run_action_step(Session& session, std::uint64_t id, const ActionStep& step,
                                                     std::vector<std::string>& log,
                                                     const StepServices& services = default_step_services());

// Runs the steps in order, each appending its log line: the final document's id, or why the file
// failed ("{step}: {error}", or the log line of a cleaning step that could not clean it).
std::expected<std::uint64_t, std::string> run_action_steps(Session& session, std::uint64_t id,
                                                           std::span<const ActionStep> steps,
                                                           std::vector<std::string>& log,
                                                           const StepServices& services = default_step_services());

// Replaces the document's record by one opened from `bytes` (with the document's password, as
// they keep its encryption) under the same name. The old record goes only once the new one is
// open; otherwise it stays and the error is ReopenFailed.
Result<std::uint64_t> replace_document(Session& session, std::uint64_t id, cos::SharedBytes bytes);

}  // namespace qw::engine
