// Text recognition and actions over files, and the procedure that runs a tool
// over a list of files: each file in a private session, each result written into one folder.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/automation/server.hpp"
#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/ocr.hpp"

namespace qw::automation::a11y {

// ---- batch runs over files ----

// What the per-file work hands back: the private session holding the document to save, how to
// save it, and the record's own keys.
struct FileOutput {
    engine::Session session;
    engine::DocId id = 0;
    engine::SaveMode mode = engine::SaveMode::Full;
    json keys = json::object();
};

// The work on one input: its bytes and output name; a failure is the file's error text.
using FileWork = std::function<std::expected<FileOutput, std::string>(const cos::SharedBytes& bytes,
                                                                     const std::string& name)>;
// Runs once, before the work on the first input that could be read.
using Preparation = std::function<Result<void>()>;

// The records of every input in "paths", written into "folder". A failed input is its record
// {"error", "path"}; a failed write fails the whole call. A name already written in this call
// takes the first free " (2)", " (3)", ... before its extension. Each document is written by the
// engine's save of a copy; a save that cannot be made is the file's error.
Result<json> run_batch(Server& server, const json& args, const FileWork& work, const Preparation& prepare = {});

// The last component of an input path as text; "document.pdf" when it has none.
std::string output_name(std::string_view path);

// `name` made distinct from every name in `taken`: "x.pdf", "x (2).pdf", "x (3).pdf", ...
std::string unique_name(const std::string& name, std::span<const std::string> taken);

// A session of its own for one file; JavaScript off when the server has it off, and the
// server's recogniser seam.
engine::Session private_session(const Server& server);

// Opens the bytes in the private session under `name`; the opening error or the read-only
// reason as text.
std::expected<engine::DocId, std::string> open_private(engine::Session& session, cos::SharedBytes bytes,
                                                       std::string name);

// ---- text recognition ----

// "dpi", "language" and "skip_text_pages".
Result<engine::RecognitionOptions> recognition_options(const json& args);

// 1-based numbers of the results that were skipped, in result order.
std::vector<std::uint64_t> skipped_pages(std::span<const engine::RecognitionResult> results);

// The page's word texts joined by single spaces.
std::string recognized_text(const engine::RecognitionResult& result);

// Recognises every page of a file in `session`: the searchable copy to save (the input unchanged
// when no word was found), "skipped_pages" and "words".
std::expected<FileOutput, std::string> recognize_file(engine::Session session, const cos::SharedBytes& bytes,
                                                      const std::string& name,
                                                      const engine::RecognitionOptions& options,
                                                      const engine::Recognize& recognize);

Result<json> ocr_status(Server& server, const json& args);
Result<json> ocr_recognize(Server& server, const json& args);
Result<json> ocr_recognize_files(Server& server, const json& args);

// ---- actions ----

// One element of "steps": "unknown step {}" for a key no step has.
Result<engine::ActionStep> parse_action_step(const json& element);

// Runs the steps on one file in `session`; the result is saved whole, or incrementally when signed.
std::expected<FileOutput, std::string> run_action_on_file(engine::Session session,
                                                          std::span<const engine::ActionStep> steps,
                                                          const cos::SharedBytes& bytes, const std::string& name);

Result<json> action_list(Server& server, const json& args);
Result<json> action_run(Server& server, const json& args);

}  // namespace qw::automation::a11y
