// edit, combine, extract and split: new PDF files made through an engine session of their own.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/files.hpp"

namespace qw::cli {

// The file name without its last extension ("dir/report.pdf" gives "report").
std::string file_stem(std::string_view path);
// Every file in order, named by its stem; the first failure is "{path}: {system error}".
std::expected<std::vector<engine::CombineInput>, std::string> read_inputs(const std::vector<std::string_view>& paths);

// The edit options in command-line order, or the first malformed one's message.
std::expected<std::vector<engine::EditOp>, std::string> edit_operations(Args args);

Outcome edit(Args args);
Outcome combine(Args args);
Outcome extract(Args args);
Outcome split(Args args);

}  // namespace qw::cli
