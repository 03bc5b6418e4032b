/*
 * Pins down how command-line words are sorted into files, options and a control value, and what
 * text a crash leaves behind. The table runs word lists through parse_arguments, whose variant
 * result is either a version request or a StartupArgs with three parts to compare. The crash tests
 * check the string from crash_report directly, then let panic end a child process and match what
 * it printed.
 */
#include <gtest/gtest.h>

#include "quirewell/ui/startup.hpp"

namespace qw::ui {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// An option takes the next word as its value whatever it looks like, so "--theme --version" gives
// theme = "--version" and no version request. Repeated options are kept in order, while a later
// --control replaces the earlier one, and a last --control with nothing after it leaves no value.
TEST(Arguments, OneTable) {
    struct Case {
        std::vector<std::string> args;
        bool version;
        std::vector<std::string> files;
        Options options;
        std::optional<std::string> control;
    } cases[] = {
        {{"--version"}, true, {}, {}, {}},
        {{"a.pdf", "--help"}, false, {"a.pdf"}, {{"help", ""}}, {}},
        {{"-h"}, false, {"-h"}, {}, {}},
        {{"--help", "--version"}, false, {}, {{"help", "--version"}}, {}},
        {{"--help", "a.pdf"}, false, {}, {{"help", "a.pdf"}}, {}},
        {{"--theme", "--help"}, false, {}, {{"theme", "--help"}}, {}},
        {{"a.pdf", "--version", "b.pdf"}, true, {}, {}, {}},
        {{"----name", "v"}, false, {}, {{"name", "v"}}, {}},
        {{"---x", "1"}, false, {}, {{"-x", "1"}}, {}},
        {{"--", "v"}, false, {}, {{"", "v"}}, {}},
        {{"-", "-x", ""}, false, {"-", "-x", ""}, {}, {}},
        {{"--theme", "--version"}, false, {}, {{"theme", "--version"}}, {}},
        {{"a.pdf", "--theme"}, false, {"a.pdf"}, {{"theme", ""}}, {}},
        {{"--control"}, false, {}, {}, {}},
        {{"--control", "one", "--control", "two"}, false, {}, {}, "two"},
        {{"--control", "--odd"}, false, {}, {}, "--odd"},
        {{"--control", "c", "--control"}, false, {}, {}, {}},
        {{"a", "--x", "1", "b", "--x", "2"}, false, {"a", "b"}, {{"x", "1"}, {"x", "2"}}, {}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_arguments(c.args);
        // Stops the test on a mismatch, because std::get below throws when the variant holds the
        // other alternative.
        ASSERT_EQ(std::holds_alternative<ShowVersion>(parsed), c.version) << testing::PrintToString(c.args);
        if (c.version) continue;
        const auto& args = std::get<StartupArgs>(parsed);
        EXPECT_EQ(args.files, c.files) << testing::PrintToString(c.args);
        EXPECT_EQ(args.options, c.options) << testing::PrintToString(c.args);
        EXPECT_EQ(args.control, c.control) << testing::PrintToString(c.args);
    }
}

TEST(CrashReport, NamesTheLocationAndTheMessage) {
    const auto here = std::source_location::current();
    const std::string report = crash_report("boom", &here);
    EXPECT_TRUE(report.starts_with("quirewell: internal error: panicked at ")) << report;
    EXPECT_NE(report.find(std::string(here.file_name()) + ":" + std::to_string(here.line()) + ":"), std::string::npos);
    EXPECT_TRUE(report.ends_with(":\nboom\n")) << report;
    // An empty message adds no newline of its own; a second one would end the text in "\n\n" and
    // fail here.
    EXPECT_TRUE(crash_report("", &here).ends_with(":\n"));
}

TEST(CrashReport, PanicPrintsTheReportAndAborts) {
    EXPECT_DEATH(panic("the state went wrong"), "quirewell: internal error: panicked at .*startup_test.cpp:[0-9]+:[0-9]+:\nthe state went wrong");
}

}  // namespace
}  // namespace qw::ui
