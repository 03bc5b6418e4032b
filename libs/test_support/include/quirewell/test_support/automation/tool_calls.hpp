// A test with a server and the calls a client makes on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "quirewell/automation/server.hpp"

namespace qw::automation::test {

class ToolCallTest : public ::testing::Test {
protected:
    // The structured value of the call (null when there is none), or its failure.
    Result<json> call(std::string_view tool, json args) {
        auto result = server.call_tool(tool, std::move(args));
        if (!result) return std::unexpected(result.error());
        const json* value = result->structured();
        return value ? *value : json();
    }

    // The call's value; a failure fails the test.
    json ok(std::string_view tool, json args) {
        auto result = call(tool, args);
        EXPECT_TRUE(result) << tool << " " << args.dump() << ": " << (result ? "" : result.error().fmt());
        return result ? *result : json();
    }

    // The call's failure text; a success fails the test.
    std::string fails(std::string_view tool, json args) {
        auto result = call(tool, args);
        EXPECT_FALSE(result) << tool << " " << args.dump() << " succeeded";
        return result ? std::string() : result.error().fmt();
    }

    Server server;
};

}  // namespace qw::automation::test
