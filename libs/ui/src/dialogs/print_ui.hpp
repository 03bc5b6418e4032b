// What the page dialogs and the Print dialog hold, and their conversion into the values the
// print library and the page operations take. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/engine/select.hpp"
#include "quirewell/print/print.hpp"
#include "dialogs/print_state.hpp"

namespace qw::ui {

namespace print_ui {

const print::Paper& paper(const PrintSettings& settings);

// The layout options for the preview and the print run, or the page parser's message.
std::expected<print::PrintOptions, std::string> print_settings(const PrintSettings& settings, std::size_t page_count,
                                                                std::span<const std::string> labels);
// The spooler job; no copies count as one.
print::JobOptions job_options(const PrintSettings& settings, std::string title);

}  // namespace print_ui
}  // namespace qw::ui
