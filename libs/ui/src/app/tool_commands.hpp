// The tool commands' flows: the commands of the tool groups and the Bates preparation of the
// header-and-footer dialog.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app.hpp"

namespace qw::ui {

namespace commands {
// Runs a command of the tool groups; false when `id` is none of them.
bool run_tool_command(App& app, std::string_view id);
}  // namespace commands

// Puts the Bates number in the right footer unless some text already holds one; selects it.
void prepare_bates(std::array<std::string, 6>& texts, std::uint8_t& selected);

}  // namespace qw::ui
