/*
 * Checks through /proc that a running script occupies a thread named quirewell-js which is gone
 * once the run returns, and that four callers can evaluate scripts at the same time, each with its
 * own field value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "helpers.hpp"

namespace qw::js {
namespace {

bool named_thread_exists(const std::string& name) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        // A thread that ends during the scan leaves a comm file that cannot be read, and is passed
        // over. Linux keeps at most 15 bytes of a name here, so a longer name would never match.
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

TEST(Thread, ScriptsRunOnANamedThreadThatEndsWithTheRun) {
    if (!std::filesystem::exists("/proc/self/task")) GTEST_SKIP() << "no /proc";
    std::atomic<bool> done = false;
    std::thread runner([&] {
        jstest::run_with("for (;;) {}", jstest::Inputs{});
        done = true;
    });
    bool seen = false;
    while (!done && !seen) seen = named_thread_exists("quirewell-js");
    // The run must be over before the last check, which expects the name to be gone.
    runner.join();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(named_thread_exists("quirewell-js"));
}

TEST(Thread, RunsFromManyCallersAtOnce) {
    std::vector<std::thread> callers;
    std::atomic<int> good = 0;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            jstest::Inputs s;
            s.fields = {jstest::text_field("f", {std::to_string(i)})};
            if (jstest::eval("getField('f').value * 10", s) == std::to_string(i * 10)) ++good;
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(good, 4);
}

}  // namespace
}  // namespace qw::js
