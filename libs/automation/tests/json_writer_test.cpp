#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quirewell/automation/contract.hpp"

using namespace qw::automation;

namespace {

std::string written(const json& value, bool pretty, std::size_t* pieces = nullptr) {
    std::string out;
    std::size_t count = 0;
    write_json_text(value, pretty, [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        out.append(piece);
        ++count;
    });
    if (pieces) *pieces = count;
    return out;
}

}  // namespace

TEST(JsonWriter, WritesWhatJsonTextGives) {
    json rows = json::array();
    for (int i = 0; i < 5000; ++i)
        rows.push_back({{"page", i + 1}, {"label", "p" + std::to_string(i)}, {"width", 612.5}, {"rotation", 0}});
    const std::vector<json> values = {
        json::object(),
        json::array(),
        json(nullptr),
        json{{"a", std::string("bad \xff byte")}, {"z", 1.0}, {"nested", {{"k", json::array({1, "two", false})}}}},
        json{{"pages", rows}, {"long", std::string(200000, 'x')}},
        // Long arrays deeper down, of objects, scalars and arrays, with odd keys and an empty last item.
        json::array({json{{"deep \"key\"\n", json::array({rows, json(std::vector<int>(3000, 7))})}}, json::object()}),
        json(std::vector<json>(2049, json::array())),
    };
    for (const json& value : values) {
        for (bool pretty : {false, true}) {
            std::size_t pieces = 0;
            EXPECT_EQ(written(value, pretty, &pieces), json_text(value, pretty));
            EXPECT_GE(pieces, 1u);
        }
    }
    std::size_t pieces = 0;
    written(values[4], true, &pieces);
    EXPECT_GT(pieces, 3u);  // in pieces, not whole
}
