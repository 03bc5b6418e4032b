/*
 * Runs a list of action steps on one open document, turning each step into a session edit, a
 * recognition run, a script or a call through StepServices. A table ties each kind to its key,
 * label and argument flag, and steps are built through it from a key, for the full list or for the
 * presets. run_action_steps passes the steps in order to run_action_step, which appends a log line
 * for what it did and may hand back a new document id. That id must be carried into the following
 * steps, because reducing the file size reopens the document and closes the old one.
 */
#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/detect_fields.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/javascript.hpp"
#include "quirewell/engine/ocr.hpp"
#include "quirewell/engine/reduce.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"

namespace qw::engine {

namespace {

using Kind = ActionStep::Kind;

// The argument flag decides whether make_step keeps the text it is given. The key is what from_key
// matches; the label begins error messages and is compared with log lines in run_action_steps.
struct KindInfo {
    Kind kind;
    std::string_view key;
    bool argument;
    std::string_view label;
};

// In tag order.
constexpr std::array<KindInfo, kActionStepKinds> kKinds{{
    {Kind::RecognizeText, "recognize_text", false, "Recognize text"},
    {Kind::ReduceFileSize, "reduce_file_size", false, "Reduce file size"},
    {Kind::RemoveHiddenInformation, "remove_hidden_information", false, "Remove hidden information"},
    {Kind::Sanitize, "sanitize", false, "Sanitize document"},
    {Kind::FlattenComments, "flatten_comments", false, "Flatten comments"},
    {Kind::FlattenFields, "flatten_fields", false, "Flatten form fields"},
    {Kind::AddWatermark, "add_watermark", true, "Add watermark"},
    {Kind::AddFooter, "add_footer", true, "Add footer"},
    {Kind::AddHeader, "add_header", true, "Add header"},
    {Kind::SetTitle, "set_title", true, "Set document title"},
    {Kind::DetectFormFields, "detect_form_fields", false, "Detect form fields"},
    {Kind::RunJavaScript, "run_javascript", true, "Run a JavaScript"},
}};

// The editor's order: the header before the footer.
constexpr std::array<Kind, kActionStepKinds> kOffered{
    Kind::RecognizeText, Kind::ReduceFileSize, Kind::RemoveHiddenInformation, Kind::Sanitize,
    Kind::FlattenComments, Kind::FlattenFields, Kind::AddWatermark, Kind::AddHeader,
    Kind::AddFooter, Kind::SetTitle, Kind::DetectFormFields, Kind::RunJavaScript,
};

// The kind's numeric value is the row index, so the table must stay in enum order. A value outside
// the table gets row 0 instead of reading past the end.
const KindInfo& info(Kind kind) {
    const auto tag = static_cast<std::size_t>(kind);
    return kKinds[tag < kKinds.size() ? tag : 0];
}

// Text for a kind that takes no argument is dropped, leaving the optional unset. A kind that does
// take one holds a string even when that string is empty, so set_title with "" differs from
// sanitize with "".
ActionStep make_step(Kind kind, std::string_view argument) {
    ActionStep step;
    step.kind = kind;
    if (takes_argument(kind)) step.argument = std::string(argument);
    return step;
}

Error not_available() { return Error::other("not available in this build"); }

// Apply-based steps never fail: the log says what went wrong.
void apply_logged(Session& session, std::uint64_t id, EditOp edit, std::string_view label,
                  std::vector<std::string>& log) {
    // Success logs the bare label and failure logs "label: reason". run_action_steps tells the two
    // apart by comparing the last line with the label, so the text passed here must equal the
    // label in kKinds for the steps that must succeed.
    auto applied = session.apply(id, std::move(edit));
    if (applied)
        log.emplace_back(label);
    else
        log.push_back(fmt::format("{}: {}", label, to_string(applied.error())));
}

std::vector<HiddenCategory> all_hidden_categories() {
    std::vector<HiddenCategory> categories;
    // Casting 0 up to the count covers the whole enum only while its values run from zero without
    // gaps.
    for (std::size_t c = 0; c < redact::kHiddenCategoryCount; ++c)
        categories.push_back(static_cast<HiddenCategory>(c));
    return categories;
}

}  // namespace

bool takes_argument(ActionStep::Kind kind) { return info(kind).argument; }
std::string_view step_key(ActionStep::Kind kind) { return info(kind).key; }
std::string_view step_label(ActionStep::Kind kind) { return info(kind).label; }
std::string_view ActionStep::key() const { return step_key(kind); }

std::vector<ActionStep> ActionStep::all() {
    std::vector<ActionStep> steps;
    for (const Kind kind : kOffered) steps.push_back(make_step(kind, ""));
    return steps;
}

// Keys must match exactly, including case. An unknown key gives nullopt, so the caller can tell it
// from a valid step.
std::optional<ActionStep> ActionStep::from_key(std::string_view key, std::string_view argument) {
    for (const KindInfo& entry : kKinds)
        if (entry.key == key) return make_step(entry.kind, argument);
    return std::nullopt;
}

// The steps of a preset run in the order listed. In the scan preset, text recognition comes before
// the size reduction, so the reduced file is made from the document that already has the
// recognised words.
std::vector<ActionPreset> action_presets() {
    return {
        {"Prepare for Distribution",
         "Remove hidden information and flatten comments and form fields, so recipients see only the pages.",
         {make_step(Kind::RemoveHiddenInformation, ""), make_step(Kind::FlattenComments, ""),
          make_step(Kind::FlattenFields, "")}},
        {"Optimize Scanned Documents",
         "Make scans searchable, then make them smaller.",
         {make_step(Kind::RecognizeText, ""), make_step(Kind::ReduceFileSize, "")}},
        {"Add Page Numbers", "Number every page in the footer.", {make_step(Kind::AddFooter, "Page <<1>> of <<n>>")}},
        {"Mark as Confidential",
         "A diagonal CONFIDENTIAL watermark on every page.",
         {make_step(Kind::AddWatermark, "CONFIDENTIAL")}},
        {"Sanitize Documents",
         "Remove hidden information, metadata, scripts and embedded content, and rewrite the files.",
         {make_step(Kind::Sanitize, "")}},
    };
}

// Only the text varies, which lets a step describe its watermark with one string.
edit::WatermarkSettings step_watermark(std::string text) {
    edit::WatermarkSettings settings;
    settings.text = std::move(text);
    settings.scale = 0.5;
    settings.font_size = 0;
    settings.colour = {0.6, 0.6, 0.6};
    settings.opacity = 0.5;
    settings.rotation = 45;
    settings.behind = false;
    return settings;
}

edit::HeaderFooterSettings step_header_footer(std::string text, bool header) {
    edit::HeaderFooterSettings settings;
    // The text goes into one slot, 1 for a header and 4 for a footer; the other slots keep their
    // defaults.
    settings.texts[header ? 1 : 4] = std::move(text);
    settings.font_size = 8;
    settings.colour = {0, 0, 0};
    settings.top_margin = 36;
    settings.bottom_margin = 36;
    settings.left_margin = 72;
    settings.right_margin = 72;
    settings.first_page_number = 1;
    return settings;
}

// Each service is a replaceable function. A caller may leave one empty, and run_action_step then
// answers with the "not available" error when a step needs it.
StepServices default_step_services() {
    StepServices s;
    s.reduce_file_size = [](Session& session, std::uint64_t id,
                            const optimize::OptimizeOptions& options) -> Result<cos::SharedBytes> {
        auto report = reduce_file_size(session, id, options, {});
        if (!report) return std::unexpected(std::move(report.error()));
        // Only the new bytes are passed on; putting them into the session is left to
        // replace_document.
        return report->bytes;
    };
    s.detect_form_fields = [](Session& session, std::uint64_t id, const std::vector<std::uint64_t>& pages) {
        return detect_form_fields(session, id, pages);
    };
    return s;
}

// Swaps a document for one opened from the given bytes and returns the new id. The old id is
// closed on success, so callers must stop using it along with any pointer obtained from it.
Result<std::uint64_t> replace_document(Session& session, std::uint64_t id, cos::SharedBytes bytes) {
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::unexpected(Error::no_such_document());
    // The reduced file keeps the document's encryption: it opens with the password the current
    // bytes open with (a pending password change is already in them).
    const Password password = doc->editable() ? doc->edit_state()->open_password : doc->password();
    // Copied while the old document is still open, so that the replacement appears under the same
    // name.
    std::string name = doc->name();
    // Opening comes before closing: if the new bytes cannot be opened, the function returns here
    // and the old document is still in the session.
    auto opened = open_document_guarded(session, std::move(name), std::nullopt, std::move(bytes), password);
    if (!opened) return std::unexpected(Error::reopen_failed(render::to_string(opened.error())));
    if (auto closed = session.close(id, true); !closed) return std::unexpected(std::move(closed.error()));
    return *opened;
}

// An empty optional on success means the id still holds, while a value is the id that replaces it.
// Each error return happens before the step logs anything, so the log only gains a line when the
// result is a success. A failed edit still counts as a success here, because apply_logged turns it
// into a log line.
Result<std::optional<std::uint64_t>> run_action_step(Session& session, std::uint64_t id, const ActionStep& step,
                                                     std::vector<std::string>& log, const StepServices& services) {
    const OpenDocument* doc = session.find(id);
    PageList pages;
    // A missing document leaves the list empty rather than failing at once; the cases that need
    // the document check for it themselves.
    if (doc)
        for (std::uint64_t p = 0; p < doc->pages().size(); ++p) pages.push_back(p);
    const std::string argument = step.argument.value_or("");
    const std::optional<std::uint64_t> same;

    switch (step.kind) {
        case Kind::RecognizeText: {
            if (!doc) return std::unexpected(Error::no_such_document());
            auto results = qw::engine::recognize_text(session, id, pages, RecognitionOptions{"en", 300, true});
            if (!results) return std::unexpected(Error::message(std::move(results.error())));
            std::uint64_t words = 0;
            for (const RecognitionResult& result : *results) words += result.words.size();
            log.push_back(fmt::format("Recognize text: {} words", words));
            return same;
        }
        case Kind::ReduceFileSize: {
            if (!doc) return std::unexpected(Error::no_such_document());
            if (!services.reduce_file_size) return std::unexpected(not_available());
            // The old size has to be read now, because replace_document closes this document and
            // doc must not be used afterwards.
            const std::size_t before = doc->bytes() ? doc->bytes()->size() : 0;
            auto reduced = services.reduce_file_size(session, id, kReduceFileSizeOptions);
            if (!reduced) return std::unexpected(std::move(reduced.error()));
            // Measured before the bytes are moved into replace_document, which leaves nothing here
            // to measure.
            const std::size_t after = *reduced ? (*reduced)->size() : 0;
            auto replaced = replace_document(session, id, std::move(*reduced));
            if (!replaced) return std::unexpected(std::move(replaced.error()));
            log.push_back(fmt::format("Reduce file size: {} \u2192 {} bytes", before, after));
            return std::optional<std::uint64_t>(*replaced);
        }
        case Kind::RemoveHiddenInformation:
            apply_logged(session, id, RemoveHiddenInformation{all_hidden_categories()}, "Remove hidden information", log);
            return same;
        case Kind::Sanitize: apply_logged(session, id, Sanitize{}, "Sanitize document", log); return same;
        case Kind::FlattenComments:
            apply_logged(session, id, Flatten{true, false}, "Flatten comments", log);
            return same;
        case Kind::FlattenFields:
            apply_logged(session, id, Flatten{false, true}, "Flatten form fields", log);
            return same;
        case Kind::AddWatermark:
            apply_logged(session, id, SetWatermark{pages, step_watermark(argument), std::nullopt, false},
                         "Add watermark", log);
            return same;
        case Kind::AddFooter:
            apply_logged(session, id, SetHeaderFooter{pages, step_header_footer(argument, false), false}, "Add footer",
                         log);
            return same;
        case Kind::AddHeader:
            apply_logged(session, id, SetHeaderFooter{pages, step_header_footer(argument, true), false}, "Add header",
                         log);
            return same;
        case Kind::SetTitle:
            apply_logged(session, id, SetInfo{"Title", argument}, "Set document title", log);
            return same;
        case Kind::DetectFormFields: {
            std::size_t added = 0;
            // Without a document nothing is detected and the step logs a count of 0 instead of
            // returning an error.
            if (doc) {
                if (!services.detect_form_fields) return std::unexpected(not_available());
                auto names = services.detect_form_fields(session, id, pages);
                if (!names) return std::unexpected(std::move(names.error()));
                added = names->size();
            }
            log.push_back(fmt::format("Detect form fields: {}", added));
            return same;
        }
        case Kind::RunJavaScript: {
            auto out = qw::engine::run_javascript(session, id, argument, std::nullopt);
            if (!out) return std::unexpected(std::move(out.error()));
            // Two kinds of failure are kept apart: a run that returns no result ends the step with
            // an error above, while an error reported inside the result is only logged and later
            // steps go on.
            if (out->error)
                log.push_back(fmt::format("Run a JavaScript: {}", *out->error));
            else
                log.emplace_back("Run a JavaScript");
            return same;
        }
    }
    // Reached only when kind holds a value that none of the cases name.
    return std::unexpected(Error::other("unknown action step"));
}

// Stops at the first step that returns an error and prefixes it with the step's label. Nothing
// here undoes earlier steps, so their edits and log lines remain. On success the returned id may
// differ from the one passed in.
std::expected<std::uint64_t, std::string> run_action_steps(Session& session, std::uint64_t id,
                                                           std::span<const ActionStep> steps,
                                                           std::vector<std::string>& log,
                                                           const StepServices& services) {
    for (const ActionStep& step : steps) {
        const std::string_view label = step_label(step.kind);
        auto ran = run_action_step(session, id, step, log, services);
        if (!ran) return std::unexpected(fmt::format("{}: {}", label, to_string(ran.error())));
        // Later steps must work on the replacement. If a size reduction turns document 3 into 4,
        // the next step runs on 4.
        if (*ran) id = **ran;
        // A document that could not be cleaned is not saved.
        const bool must_succeed = step.kind == Kind::Sanitize || step.kind == Kind::RemoveHiddenInformation;
        // These two steps report failure only through the log, so the last line is checked.
        // "Sanitize document" passes, while "Sanitize document: reason" differs from the label and
        // becomes the returned error.
        if (must_succeed && (log.empty() || log.back() != label))
            return std::unexpected(log.empty() ? std::string(label) : log.back());
    }
    // Also covers an empty step list, where an id unknown to the session would otherwise be
    // returned as a success.
    if (!session.find(id)) return std::unexpected(std::string("the document was lost"));
    return id;
}


}  // namespace qw::engine
