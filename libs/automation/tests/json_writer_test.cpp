#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/pretty_json.hpp"
#include "text_difference.hpp"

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

// Written call by call, with empty containers, trees inside, rows after an item and in parts, and
// members in any order: the text json_text gives the value.
TEST(PrettyJson, WritesWhatJsonTextGives) {
    for (std::size_t count : {0u, 1u, 600u, 2500u}) {
        json rows = json::array({json::object()});
        for (std::size_t i = 0; i < count; ++i) rows.push_back({{"i", i}, {"s", std::string("a\x01\xfe")}});
        json list = json::array();
        for (std::size_t i = 0; i < count; ++i) list.push_back({{"r", json::array({0.5, nullptr})}});
        const json value = {{"a", json::array()}, {"b", json::object()}, {"c", rows},
                            {"d", {{"tree", {{"k", json::array({1, json::object()})}}}}}, {"e", list}};

        PrettyMembers members;
        members.set("d", value["d"]);
        PrettyJson c(members.value_pieces("c"), 1);
        c.begin_array();
        c.begin_object();
        c.end();
        c.rows(count, [](std::size_t i, PrettyJson& out) {
            out.begin_object();
            out.key("i");
            out.value(json(i));
            out.key("s");
            out.string("a\x01\xfe");
            out.end();
        });
        c.end();
        members.set("b", json::object());
        members.set("a", json("replaced"));
        PrettyJson a(members.value_pieces("a"), 1);
        a.begin_array();
        a.rows(0, [](std::size_t, PrettyJson&) {});
        a.end();
        PrettyJson e(members.value_pieces("e"), 1);
        e.begin_array();
        e.rows(count, [](std::size_t, PrettyJson& out) {
            out.begin_object();
            out.key("r");
            out.begin_array();
            out.number(0.5f);
            out.text_or_null(std::nullopt);
            out.end();
            out.end();
        });
        e.end();
        EXPECT_EQ(qw::automation::test::text_difference(joined(std::move(members).pieces()), json_text(value, true)), "")
            << count;
    }
    EXPECT_EQ(joined(PrettyMembers().pieces()), "{}");
}

// Members written later, and the object handed to a sink: the same text as the pieces, a long list
// handed on in stretches as it is written, never whole, and a member replaced either way.
TEST(PrettyMembers, WrittenToASinkAsTheyAreBuilt) {
    for (std::size_t count : {0u, 3u, 70000u}) {
        json list = json::array();
        for (std::size_t i = 0; i < count; ++i) list.push_back({{"i", i}});
        const json value = {{"a", 1}, {"list", list}, {"m", json::array({0.25})}, {"z", "last"}};
        auto fill = [&](PrettyMembers& members) {
            members.set("z", json("last"));
            members.set_later("list", [count](PrettyJson& out) {
                out.begin_array();
                out.rows(count, [](std::size_t i, PrettyJson& row) {
                    row.begin_object();
                    row.key("i");
                    row.value(json(i));
                    row.end();
                });
                out.end();
            });
            members.set_later("a", [](PrettyJson& out) { out.value(json("replaced")); });
            members.set("a", json(1));
            members.set("m", json("replaced"));
            members.set_later("m", [](PrettyJson& out) {
                out.begin_array();
                out.number(0.25f);
                out.end();
            });
        };
        PrettyMembers whole;
        fill(whole);
        EXPECT_EQ(qw::automation::test::text_difference(joined(std::move(whole).pieces()), json_text(value, true)), "")
            << count;
        PrettyMembers streamed;
        fill(streamed);
        std::string text;
        std::size_t longest = 0, pieces = 0;
        streamed.write_to([&](std::string_view piece) {
            EXPECT_FALSE(piece.empty());
            text.append(piece);
            longest = std::max(longest, piece.size());
            ++pieces;
        });
        EXPECT_EQ(qw::automation::test::text_difference(text, json_text(value, true)), "") << count;
        if (count > 0) { EXPECT_GT(pieces, 5u); }
        if (count == 70000) { EXPECT_LT(longest, text.size() / 4); }
    }
    std::string empty;
    PrettyMembers().write_to([&](std::string_view piece) { empty.append(piece); });
    EXPECT_EQ(empty, "{}");
}

// Scalars written by their own calls, deep and shallow: what the serializer writes for the same
// values (escapes, invalid UTF-8 replaced, the widened float's shortest digits, null for what is
// not finite, four of them as a rectangle), the same numbers again from the writer's memory of them.
TEST(PrettyJson, ScalarsAsTheSerializerWritesThem) {
    const std::vector<std::string> texts = {"", "plain text 1.2", "quote \" here", "back\\slash", "tab\tand\nline",
                                            "\x7f del", "\x01\x1f", "caf\xc3\xa9", "bad \xff byte", "\xe2\x82"};
    const std::vector<float> numbers = {0.0f, -0.0f, 0.5f, 612.0f, 138.479f, -1e-5f, 1e-30f, 3.4e38f, 1.4e-45f,
                                        std::numeric_limits<float>::infinity(), std::nanf("")};
    const std::vector<std::uint64_t> integers = {0, 7, 1234567890123ull, std::numeric_limits<std::uint64_t>::max()};
    for (const unsigned depth : {1u, 40u}) {
        json expected = json::array();
        TextPieces pieces;
        PrettyJson out(pieces);
        for (unsigned d = 0; d < depth; ++d) out.begin_array();
        for (int round = 0; round < 2; ++round) {
            for (const std::string& t : texts) out.string(t), expected.push_back(t);
            for (const float v : numbers) {
                out.number(v);
                expected.push_back(std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr));
            }
            for (const std::uint64_t v : integers) out.integer(v), expected.push_back(v);
            for (std::size_t i = 0; i + 4 <= numbers.size(); i += 4) {
                const std::array<float, 4> box = {numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]};
                out.rect(box);
                json r = json::array();
                for (const float v : box) r.push_back(std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr));
                expected.push_back(std::move(r));
            }
        }
        for (unsigned d = 0; d < depth; ++d) out.end();
        for (unsigned d = 1; d < depth; ++d) expected = json::array({expected});
        EXPECT_EQ(qw::automation::test::text_difference(joined(pieces), json_text(expected, true)), "") << depth;
    }
}

// More distinct numbers than the writer keeps the texts of, each written twice, in a rectangle
// and alone: what the serializer writes, whether the writer's memory had the text, lost it to
// another number, or had started again.
TEST(PrettyJson, ManyNumbersAsTheSerializerWritesThem) {
    json expected = json::array();
    TextPieces pieces;
    PrettyJson out(pieces);
    out.begin_array();
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t i = 0; i < 30000; ++i) {
            const float v = static_cast<float>(i) * 0.37f + 1.0f / static_cast<float>(i + 3);
            out.number(v);
            expected.push_back(static_cast<double>(v));
        }
        for (std::uint32_t i = 0; i < 3000; ++i) {
            const std::array<float, 4> box = {static_cast<float>(i) / 7.0f, -static_cast<float>(i) * 1.5e-3f, 612.0f,
                                              static_cast<float>(i) * 0.37f + 1.0f / static_cast<float>(i + 3)};
            out.rect(box);
            json r = json::array();
            for (const float v : box) r.push_back(static_cast<double>(v));
            expected.push_back(std::move(r));
        }
    }
    out.end();
    EXPECT_EQ(qw::automation::test::text_difference(joined(pieces), json_text(expected, true)), "");
}

// Keys and every scalar at each depth around where the indentation takes another run of spaces
// (8 and 16 levels), as the serializer writes them.
TEST(PrettyJson, DeepKeysAsTheSerializerWritesThem) {
    for (const unsigned depth : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
        TextPieces pieces;
        PrettyJson out(pieces);
        for (unsigned d = 0; d < depth; ++d) {
            out.begin_object();
            out.key("level");
        }
        out.begin_object();
        out.key("");
        out.integer(42);
        out.key("box");
        out.rect({1.5f, -0.0f, 612.0f, 0.1f});
        out.key("empty");
        out.begin_array();
        out.end();
        out.key("number");
        out.number(138.479f);
        out.key("text");
        out.string("plain");
        out.end();
        for (unsigned d = 0; d < depth; ++d) out.end();

        json expected = {{"", 42},
                         {"box", json::array({1.5, -0.0, 612.0, static_cast<double>(0.1f)})},
                         {"empty", json::array()},
                         {"number", static_cast<double>(138.479f)},
                         {"text", "plain"}};
        for (unsigned d = 0; d < depth; ++d) expected = json{{"level", expected}};
        EXPECT_EQ(qw::automation::test::text_difference(joined(pieces), json_text(expected, true)), "") << depth;
    }
}
