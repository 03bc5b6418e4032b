#include <gtest/gtest.h>

#include "quirewell/js/js.hpp"

namespace qw::js {
namespace {

RunOutput run_script(std::string_view script) {
    return run(script, Event::new_("Keystroke", "a", "v"), HostDocument{}, {}, {}, 1'000'000, 256);
}

TEST(Run, EvaluatesAndReturnsCompletionValue) {
    RunOutput out = run_script("1 + 2");
    EXPECT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.result, "3");
}

}  // namespace
}  // namespace qw::js
