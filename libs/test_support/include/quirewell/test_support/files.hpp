// Files, scratch folders and outside programs for tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/object.hpp"

namespace qw::testing {

cos::SharedBytes shared(const std::string& s);

// The whole file, or empty when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// A new empty folder under the system's temporary folder, in canonical form.
std::filesystem::path scratch_folder(std::string_view prefix);

// Whether a program of this name is on the search path.
bool have_tool(const std::string& name);

// Standard output of a shell command; its exit status goes to *status.
std::string command_output(const std::string& command, int* status = nullptr);

// The exit code of a shell command with its output dropped, or -1 when it did not exit.
int run_status(const std::string& command);

}  // namespace qw::testing
