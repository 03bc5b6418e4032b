/*
 * Checks the limits that guard_script puts on a script's text before the engine sees it. It
 * returns nothing when the script may run and a refusal message otherwise. The cases sit on both
 * sides of each limit, and the last test shows that run() applies the guard to document scripts
 * and the event script before any of them executes.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace qw::js {
namespace {

using jstest::eval;

// Nesting, unary runs and question marks share this message, so a failing case does not reveal
// which limit was hit.
const std::string kDeep = "the script is nested too deeply to run safely";

TEST(Guard, LengthLimitCountsBytes) {
    std::string script(kMaxScriptBytes, ' ');
    EXPECT_EQ(guard_script(script), std::nullopt);
    // The limit itself passes and one byte more is refused. The message rounds down to whole KiB,
    // which is why it can name 256 for both sizes.
    script += ' ';
    EXPECT_EQ(guard_script(script), "the script is too long (256 KiB; the limit is 256 KiB)");
    EXPECT_EQ(guard_script(std::string(300 * 1024, ' ')), "the script is too long (300 KiB; the limit is 256 KiB)");
    EXPECT_EQ(guard_script(""), std::nullopt);
}

TEST(Guard, NestingUnaryAndQuestionMarkLimits) {
    struct Case {
        std::string script;
        bool refused;
    };
    // The bracket kinds share one depth, so 32 plus 33 makes 65 and is refused, even though
    // nothing is closed. Blanks, line breaks and comments do not end a run of unary operators: 40
    // and 25 on either side of them also make 65.
    const Case cases[] = {
        {std::string(64, '(') + std::string(64, ')'), false},
        {std::string(65, '('), true},
        {std::string(32, '[') + std::string(33, '{'), true},
        // Closing brackets bring the depth back down, never below zero.
        {std::string(100, ')') + std::string(64, '('), false},
        {std::string(30, '(') + std::string(30, ')') + std::string(64, '['), false},
        {std::string(64, '!') + "x", false},
        {std::string(65, '!') + "x", true},
        {std::string(40, '-') + " \t\n" + std::string(25, '~'), true},
        {std::string(40, '+') + "/* c */ // x\n" + std::string(25, '!'), true},
        // A bracket or another byte ends the run.
        {std::string(64, '!') + "(" + std::string(64, '-'), false},
        {std::string(60, '!') + "a" + std::string(60, '!'), false},
        {"1" + std::string(20000, '\0'), false},
        // Brackets in strings and comments do not count.
        {"'" + std::string(100, '(') + "'", false},
        {"\"" + std::string(100, '{') + "\\\"" + std::string(100, '[') + "\"", false},
        {"/*" + std::string(100, '(') + "*/", false},
        {"//" + std::string(100, '(') + "\n" + std::string(64, '('), false},
        {"//" + std::string(100, '(') + "\n" + std::string(65, '('), true},
        // A string ends at a line feed; "/*/" does not close a comment.
        {"'abc\n" + std::string(65, '('), true},
        {"/*/ " + std::string(100, '(') + " */", false},
        // Quotes inside a regular-expression or template literal start strings.
        {"/'/ + " + std::string(100, '(') + "\n", false},
        {"`" + std::string(65, '(') + "`", true},
    };
    // std::optional around kDeep gives both branches of the conditional a common type. The cut to
    // 80 characters keeps the 20000-byte case out of the failure text.
    for (const Case& c : cases)
        EXPECT_EQ(guard_script(c.script), c.refused ? std::optional(kDeep) : std::nullopt) << c.script.substr(0, 80);
}

TEST(Guard, QuestionMarksCountAcrossTheScript) {
    std::string ok;
    // The marks are spread over lines and mixed with other characters, so it is their total that
    // reaches the limit. One more is refused, unless it stands inside a string.
    for (int i = 0; i < kMaxQuestionMarks; ++i) ok += i % 2 ? "a?" : "?\n";
    EXPECT_EQ(guard_script(ok), std::nullopt);
    EXPECT_EQ(guard_script(ok + "?"), kDeep);
    EXPECT_EQ(guard_script(ok + "'?'"), std::nullopt);
}

TEST(Guard, LongSubtractionChainsPass) {
    std::string script = "var x = 1";
    // A digit follows each minus, so no unary run builds up. The result is 1 - 1000 = -999.
    for (int i = 0; i < 1000; ++i) script += "-1";
    EXPECT_EQ(eval(script + "; x"), "-999");
}

TEST(Guard, RefusedScriptsRunNothing) {
    jstest::Inputs s;
    // The third script is the bad one. Had the guard checked each script just before running it,
    // the first two alerts would have been recorded.
    s.document_scripts = {"app.alert('one')", "app.alert('two')", std::string(65, '[')};
    RunOutput out = jstest::run_with("app.alert('event')", s);
    EXPECT_EQ(out.error, kDeep);
    EXPECT_TRUE(out.alerts.empty());
    EXPECT_TRUE(out.rc);

    s.document_scripts.clear();
    s.event.value = "start";
    out = jstest::run_with("app.alert('x');" + std::string(kMaxScriptBytes, ' '), s);
    EXPECT_EQ(out.error, "the script is too long (256 KiB; the limit is 256 KiB)");
    EXPECT_TRUE(out.alerts.empty());
    // The value handed in comes back untouched when the script is refused.
    EXPECT_EQ(out.value, "start");
    EXPECT_FALSE(out.result);
}

}  // namespace
}  // namespace qw::js
