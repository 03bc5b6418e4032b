// ui: drives a running desktop program through its remote-control channel.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.hpp"

namespace qw::cli {

// The parameters object of key=value arguments, or "ui: expected key=value, got {}".
std::expected<nlohmann::json, std::string> ui_params(const std::vector<std::string_view>& arguments);
// One reply line (without its line feed) to its result, or the error it carries.
std::expected<nlohmann::json, std::string> read_reply(std::string_view line);

// A connected socket with its reply buffer.
struct ControlConnection {
    int write_fd = -1;
    int read_fd = -1;
    std::string buffered;
};
// Writes one request and reads its one reply line.
std::expected<nlohmann::json, std::string> control_call(ControlConnection& connection, std::uint64_t id,
                                                        std::string_view method, const nlohmann::json& params);

Outcome run_ui(Args args);

}  // namespace qw::cli
