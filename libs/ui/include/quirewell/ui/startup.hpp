// The desktop program's command line and its crash report.
#pragma once

#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qw::ui {

inline constexpr std::string_view kVersionText = "quirewell 0.2.1";

struct StartupArgs {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> options;  // names without their leading dashes
    std::optional<std::string> control;
    friend bool operator==(const StartupArgs&, const StartupArgs&) = default;
};

struct ShowVersion {
    friend bool operator==(const ShowVersion&, const ShowVersion&) = default;
};

// The arguments after the program name: the start-up arguments, or "--version" met as an argument.
// Any other two-dash argument is an option taking the next argument as its value, "--help" too.
std::variant<StartupArgs, ShowVersion> parse_arguments(std::span<const std::string> args);

// The environment switch that adds a backtrace to the crash report.
inline constexpr const char* kBacktraceSwitch = "QUIREWELL_BACKTRACE";

// Installs the crash report for internal failures, exceptions reaching std::terminate and fatal
// signals (reported on an alternate stack, then the signal's default action).
void install_crash_hook();

// Reports an internal failure through the crash report and aborts.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// The report's first lines: "quirewell: internal error: panicked at FILE:LINE:COLUMN:" and the message.
std::string crash_report(std::string_view message, const std::source_location* where);

}  // namespace qw::ui
