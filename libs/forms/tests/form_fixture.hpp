// Small documents for form tests, built from object texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::testing {

inline cos::Object parse(std::string_view text) {
    cos::Lexer lexer(cos::as_bytes(text));
    auto object = cos::parse_object(lexer);
    EXPECT_TRUE(object.has_value()) << text;
    return object ? std::move(*object) : cos::Object();
}

inline std::string pdf_text(const cos::Object& object) {
    cos::ByteBuffer out;
    cos::write_object(object, out);
    return std::string(out.begin(), out.end());
}

// A new document whose objects are replaced by the given texts.
struct FormDoc {
    cos::Document doc = cos::Document::new_document();

    FormDoc& set(std::uint32_t number, std::string_view text, std::uint16_t generation = 0) {
        doc.set_object(number, generation, parse(text));
        return *this;
    }
    std::string text(std::uint32_t number) const { return pdf_text(*doc.get(number)); }
};

}  // namespace qw::testing

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace qw::testing {

// Runs a program with an argument vector (no shell) and returns its standard output, or none when
// it cannot start or exits with a status above `max_status`.
inline std::optional<std::string> tool_output(std::vector<std::string> args, int max_status = 0) {
    const auto out = std::filesystem::temp_directory_path() /
                     ("qw_forms_tool_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > max_status) return std::nullopt;
    return text.str();
}

}  // namespace qw::testing
