// edit, combine, extract and split: new PDF files made through an engine session of their own.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::cli {

// The file name without its last extension ("dir/report.pdf" gives "report").
std::string file_stem(std::string_view path);
// Every file in order, named by its stem; the first failure is "{path}: {system error}".
std::expected<std::vector<engine::CombineInput>, std::string> read_inputs(const std::vector<std::string_view>& paths);

// FILE (read and opened with --password) in `session` through the engine's open, or the failure message.
std::expected<engine::DocId, std::string> open_file(engine::Session& session, std::string_view file, Args args);

// The edit options in command-line order, or the first malformed one's message.
std::expected<std::vector<engine::EditOp>, std::string> edit_operations(Args args);

Outcome edit(Args args);
Outcome combine(Args args);
Outcome extract(Args args);
Outcome split(Args args);

}  // namespace qw::cli
