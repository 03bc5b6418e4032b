// check and check-one: PDF files put through reading, rendering and text extraction, each in a
// child process of its own so that a crash or a hang costs one file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.hpp"

namespace qw::cli {

using CheckRecord = nlohmann::json;
using StatusCounts = std::map<std::string, std::uint64_t>;

Outcome run_check(Args args);
Outcome run_check_one(Args args);

// The kept PDF paths under `paths` (folders searched at every depth, links followed), sorted
// component by component. A folder is never entered again below itself.
std::vector<std::string> collect_pdf_paths(const std::vector<std::string>& paths);
// Path order: component by component, each byte by byte; empty and "." components do not count.
bool path_less(std::string_view a, std::string_view b);
// The open error's first four words, lower-cased and joined with "-".
std::string short_error(std::string_view message);
// "{" "key": count, ... "}" in key order.
std::string format_counts(const StatusCounts& counts);

struct CheckRun {
    std::string executable;  // started as: executable check-one FILE --dpi DPI
    std::uint64_t timeout_seconds = 20;
    std::string dpi = "36";
};

struct CheckResults {
    std::vector<CheckRecord> records;
    StatusCounts counts;
};

// Checks the files one after another, each in a child; progress lines go to `progress`.
CheckResults check_files(const CheckRun& run, const std::vector<std::string>& files, std::FILE* progress);

}  // namespace qw::cli
