/*
 * Pins what tools rely on when they read arguments, report errors and write results. A reader
 * takes the argument object and, except for arg_path, a name, and returns a value or an error;
 * read turns that outcome into JSON, so one table covers required and optional readers alike. The
 * later tests check how errors of lower layers become a ToolError and how rectangles, paths and
 * JSON are written as text. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include "quirewell/automation/contract.hpp"

namespace qw::automation {
namespace {

// Checks the kind of error as well, so the right words in the wrong variant are still caught. The
// check is not fatal: the text is returned either way.
std::string error_text(const ToolError& e) {
    EXPECT_TRUE(e.is_invalid_argument()) << e.fmt();
    return e.fmt();
}

// One reader call on one argument object: the expected value as JSON, or the expected message.
struct ReadCase {
    const char* reader;
    const char* args;
    // Goes unused in the arg_path rows, because that reader takes no name.
    const char* name;
    json expected;      // the value read (null for none) when `message` is empty
    const char* message;
};

// Runs the named reader; the value comes back as JSON so that one table covers every reader.
Result<json> read(std::string_view reader, const json& args, std::string_view name) {
    // Two shapes come in: a Result of a plain value from required readers, and a Result of an
    // optional from the others. The requires test tells them apart at compile time by looking for
    // has_value on the inner value. The first * then opens the Result and the second the optional,
    // and an empty optional becomes null.
    auto as_json = [](auto result) -> Result<json> {
        if (!result) return std::unexpected(result.error());
        if constexpr (requires { result->has_value(); }) {
            if (!result->has_value()) return json(nullptr);
            return json(**result);
        } else {
            return json(*result);
        }
    };
    if (reader == "arg_int") return as_json(arg_int(args, name));
    if (reader == "arg_str") {
        // The reader returns a view, so the text is copied into a std::string before it goes into
        // the JSON.
        auto r = arg_str(args, name);
        if (!r) return std::unexpected(r.error());
        return json(std::string(*r));
    }
    if (reader == "arg_str_list") return as_json(arg_str_list(args, name));
    if (reader == "opt_int") return as_json(opt_int(args, name));
    if (reader == "opt_number") return as_json(opt_number(args, name));
    if (reader == "opt_str") {
        auto r = opt_str(args, name);
        if (!r) return std::unexpected(r.error());
        return *r ? json(std::string(**r)) : json(nullptr);
    }
    if (reader == "opt_bool") return as_json(opt_bool(args, name));
    if (reader == "opt_int_list") return as_json(opt_int_list(args, name));
    if (reader == "opt_path") return as_json(opt_path(args, name));
    if (reader == "arg_path") return as_json(arg_path(args));
    // A misspelt reader name in the table fails the test; without this its null could pass for "no
    // value".
    ADD_FAILURE() << "no reader " << reader;
    return json(nullptr);
}

TEST(ArgumentReaders, ValuesAndMessages) {
    // Integers are judged by how JSON parses them: 3.0 and 1e3 are floats and refused;
    // 9223372036854775807 is the largest signed 64-bit value and passes; one more parses as
    // unsigned and is refused; 18446744073709551616 exceeds 64 bits and parses as a float. null
    // counts as absent: required readers report it missing, optional ones return none. Paths turn
    // from 1-based to 0-based, [2, 1] into [1, 0], and an empty path is an error for arg_path but
    // a value for opt_path. Lists keep order, and opt_int_list keeps duplicates and negatives.
    const ReadCase cases[] = {
        {"arg_int", R"({"page": 3})", "page", 3, ""},
        {"arg_int", R"({"page": 3.0})", "page", nullptr, "page must be an integer"},
        {"arg_int", R"({"page": 1e3})", "page", nullptr, "page must be an integer"},
        {"arg_int", R"({"page": "3"})", "page", nullptr, "page must be an integer"},
        {"arg_int", R"({"page": true})", "page", nullptr, "page must be an integer"},
        {"arg_int", R"({"page": null})", "page", nullptr, "missing argument page"},
        {"arg_int", R"({})", "page", nullptr, "missing argument page"},
        {"arg_int", R"({"Page": 3})", "page", nullptr, "missing argument page"},
        {"arg_int", R"({"doc": 9223372036854775807})", "doc", 9223372036854775807LL, ""},
        {"arg_int", R"({"doc": -9223372036854775808})", "doc", std::numeric_limits<std::int64_t>::min(), ""},
        {"arg_int", R"({"doc": 9223372036854775808})", "doc", nullptr, "doc must be an integer"},
        {"arg_int", R"({"doc": 18446744073709551616})", "doc", nullptr, "doc must be an integer"},
        {"arg_int", R"({"doc": -1})", "doc", -1, ""},
        {"opt_int", R"({"n": null})", "n", nullptr, ""},
        {"opt_int", R"({"n": 4})", "n", 4, ""},
        {"opt_int", R"({"n": 4.5})", "n", nullptr, "n must be an integer"},
        {"arg_str", R"({"name": "x"})", "name", "x", ""},
        {"arg_str", R"({"name": 1})", "name", nullptr, "name must be a string"},
        {"arg_str", R"({"name": null})", "name", nullptr, "missing argument name"},
        {"opt_str", R"({})", "name", nullptr, ""},
        {"opt_str", R"({"name": ["x"]})", "name", nullptr, "name must be a string"},
        {"opt_number", R"({"dpi": 96})", "dpi", 96.0, ""},
        {"opt_number", R"({"dpi": -2.5})", "dpi", -2.5, ""},
        {"opt_number", R"({"dpi": 18446744073709551615})", "dpi", 18446744073709551615.0, ""},
        {"opt_number", R"({"dpi": "96"})", "dpi", nullptr, "dpi must be a number"},
        {"opt_number", R"({"dpi": null})", "dpi", nullptr, ""},
        {"opt_number", R"({})", "dpi", nullptr, ""},
        {"opt_bool", R"({"flag": true})", "flag", true, ""},
        {"opt_bool", R"({"flag": "true"})", "flag", nullptr, "flag must be true or false"},
        {"opt_bool", R"({"flag": 1})", "flag", nullptr, "flag must be true or false"},
        {"arg_str_list", R"({"paths": []})", "paths", json::array(), ""},
        {"arg_str_list", R"({"paths": ["b", "a"]})", "paths", json::array({"b", "a"}), ""},
        {"arg_str_list", R"({"paths": ["x", 1]})", "paths", nullptr, "paths must be an array of strings"},
        {"arg_str_list", R"({"paths": "x"})", "paths", nullptr, "paths must be an array of strings"},
        {"arg_str_list", R"({"paths": null})", "paths", nullptr, "missing argument paths"},
        {"opt_int_list", R"({"pages": []})", "pages", json::array(), ""},
        {"opt_int_list", R"({"pages": [3, -1, 3]})", "pages", json::array({3, -1, 3}), ""},
        {"opt_int_list", R"({"pages": [1, 2.5]})", "pages", nullptr, "pages must be an array of integers"},
        {"opt_int_list", R"({"pages": [9223372036854775808]})", "pages", nullptr,
         "pages must be an array of integers"},
        {"opt_int_list", R"({"pages": 1})", "pages", nullptr, "pages must be an array of integers"},
        {"opt_int_list", R"({"pages": null})", "pages", nullptr, ""},
        {"arg_path", R"({"path": [2, 1]})", "path", json::array({1, 0}), ""},
        {"arg_path", R"({"path": []})", "path", nullptr, "path must not be empty"},
        {"arg_path", R"({"path": [0]})", "path", nullptr, "path must be 1-based positions"},
        {"arg_path", R"({"path": 2})", "path", nullptr, "path must be an array of integers"},
        {"arg_path", R"({"path": [1, "2"]})", "path", nullptr, "path must be an array of integers"},
        {"arg_path", R"({})", "path", nullptr, "missing argument path"},
        {"opt_path", R"({"parent": []})", "parent", json::array(), ""},
        {"opt_path", R"({"parent": [1, -3]})", "parent", nullptr, "parent must be 1-based positions"},
        {"opt_path", R"({"parent": [1, 2.0]})", "parent", nullptr, "parent must be an array of integers"},
        {"opt_path", R"({"parent": null})", "parent", nullptr, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " " + c.args);
        const json args = json::parse(c.args);
        const json before = args;
        auto got = read(c.reader, args, c.name);
        // A message with no first character marks a row that must succeed.
        if (*c.message) {
            // Fatal, because calling error() on a Result that holds a value is undefined. gtest
            // evaluates the streamed text on failure alone, so got->dump() runs just when there is
            // a value to dump.
            ASSERT_FALSE(got.has_value()) << got->dump();
            EXPECT_EQ(error_text(got.error()), c.message);
        } else {
            ASSERT_TRUE(got.has_value()) << got.error().fmt();
            EXPECT_EQ(*got, c.expected);
            // JSON numbers compare by value across types, so an integer 96 would equal the
            // expected 96.0. The type check is what holds opt_number to a float.
            EXPECT_EQ(got->type(), c.expected.type());
        }
        EXPECT_EQ(args, before);
    }
}

TEST(ArgumentReaders, NonObjectArgumentsReadAsAbsent) {
    // None of these has keys to look up. The readers must treat that as an absent argument instead
    // of letting the JSON library throw.
    for (const json& args : {json::array({1}), json(nullptr), json("page"), json(3)}) {
        EXPECT_EQ(arg_int(args, "page").error().fmt(), "missing argument page");
        EXPECT_EQ(opt_bool(args, "page").value(), std::nullopt);
    }
}

TEST(ArgumentReaders, StringViewsPointIntoTheArguments) {
    const json args = json::parse(R"({"name": "inside"})");
    const std::string_view name = arg_str(args, "name").value();
    // Compares addresses, not text: arg_str makes no copy. The view is good for as long as args
    // lives and its string is not changed.
    EXPECT_EQ(name.data(), args["name"].get_ref<const std::string&>().data());
}

TEST(ToolErrorText, DisplayTextPerVariant) {
    EXPECT_EQ(ToolError::unknown_tool("nope").fmt(), "unknown tool nope");
    EXPECT_TRUE(ToolError::unknown_tool("nope").is_unknown_tool());
    EXPECT_EQ(ToolError::invalid("page must be an integer").fmt(), "page must be an integer");
    EXPECT_EQ(ToolError::failed("the document vanished").fmt(), "the document vanished");
    EXPECT_EQ(ToolError::failed_str("copied").fmt(), "copied");
    EXPECT_TRUE(ToolError::failed_str("copied").is_failed());
    // The fmt formatter gives the same text as fmt(), and the tool name keeps its capitals.
    EXPECT_EQ(fmt::format("{}", ToolError::unknown_tool("Doc_Open")), "unknown tool Doc_Open");
}

TEST(ToolErrorText, LowerLayersPassThroughUnchanged) {
    const engine::Error engine_error = engine::Error::message("pages", "nothing to move");
    // The wording is the lower layer's own to_string, with no prefix added.
    EXPECT_EQ(ToolError::from_engine(engine_error), ToolError::failed(engine::to_string(engine_error)));
    const sign::Error sign_error = sign::Error::crypto("the key does not match the certificate");
    EXPECT_EQ(ToolError::from_sign(sign_error), ToolError::failed(sign::to_string(sign_error)));
    // The cause travels beside the text. A field that is already signed and a read-only form field
    // both give Permission, so a caller can recognise the refusal without parsing the message.
    EXPECT_EQ(ToolError::from_sign(sign::Error::already_signed("the field A is already signed")).cause(),
              engine::Cause::Permission);
    EXPECT_EQ(ToolError::from_engine(engine::Error::forms(forms::Error::read_only("\"A\""))).cause(),
              engine::Cause::Permission);
    EXPECT_EQ(ToolError::from_image_encoding(create::Error::text("image too large")).fmt(), "image too large");

    using K = render::OpenError::Kind;
    // NotReadable puts its detail after a fixed sentence, the two password kinds give a fixed
    // sentence, and Other shows its detail alone.
    EXPECT_EQ(ToolError::from_open({K::NotReadable, "no header"}).fmt(), "the file is not a readable PDF: no header");
    EXPECT_EQ(ToolError::from_open({K::PasswordRequired, ""}).fmt(), "the document is protected by a password");
    EXPECT_EQ(ToolError::from_open({K::WrongPassword, ""}).fmt(), "the password is incorrect");
    EXPECT_EQ(ToolError::from_open({K::Other, "plain"}).fmt(), "plain");
    EXPECT_TRUE(ToolError::from_open({K::Other, "plain"}).is_failed());
}

TEST(ToolErrorText, IoNamesThePathAndTheSystemError) {
    const ToolError e = ToolError::io("../x.pdf", std::error_code(ENOENT, std::system_category()));
    // The number in brackets is the value of the error code, 2 for ENOENT. The words before it are
    // the system's own, so the test expects POSIX wording.
    EXPECT_EQ(e.fmt(), "../x.pdf: No such file or directory (os error 2)");
    EXPECT_TRUE(e.is_failed());
    // A path can hold bytes that are not UTF-8. 0xff never occurs in valid UTF-8, so it comes out
    // as the replacement character U+FFFD, which is EF BF BD in bytes.
    const ToolError bad = ToolError::io(std::string("a\xff.pdf"), std::error_code(EACCES, std::generic_category()));
    EXPECT_EQ(bad.fmt(), "a\xEF\xBF\xBD.pdf: Permission denied (os error 13)");
}

TEST(ResultForms, RectanglesWidenSinglesAndWriteNull) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.1f is not quite 0.1. Widening to double keeps its exact value, which prints as
    // 0.10000000149011612; the double version below prints 0.1.
    EXPECT_EQ(rect_json(std::array<float, 4>{0.1f, 0, 612, 792}).dump(), "[0.10000000149011612,0.0,612.0,792.0]");
    // JSON has no NaN or infinity, so such an edge is written as null and the others keep their
    // places.
    EXPECT_EQ(rect_json(std::array<float, 4>{1, 2, nan, 4}).dump(), "[1.0,2.0,null,4.0]");
    EXPECT_EQ(rect_json(render::Rect{-inf, 2, 3, inf}).dump(), "[null,2.0,3.0,null]");
    EXPECT_EQ(rect_json_f64({0.1, 200, -1.5, std::nan("")}).dump(), "[0.1,200.0,-1.5,null]");
    // Whole values must stay floats too, so that 1 is written as 1.0 and the type does not depend
    // on the value.
    for (const json& v : rect_json(std::array<float, 4>{1, 2, 3, 4})) EXPECT_TRUE(v.is_number_float());
}

TEST(ResultForms, OutputsKeepOrderAndFindTheStructuredObject) {
    // Width and height are taken as given: two bytes are no complete PNG, so they cannot have been
    // read from the data.
    ToolResult result = ToolResult::of_png(2, 3, {0x89, 'P'});
    EXPECT_EQ(result.structured(), nullptr);
    // structured returns the first JSON object. It passes over the picture and this array, which
    // is JSON but no object, and finds b before a.
    result.items.push_back({ToolOutput::Json{json::array({1})}});
    result.items.push_back({ToolOutput::Json{json{{"b", 1}}}});
    result.items.push_back({ToolOutput::Json{json{{"a", 2}}}});
    // Asked for again after the last push_back, since a growing vector moves its elements and an
    // earlier pointer could go stale.
    ASSERT_NE(result.structured(), nullptr);
    EXPECT_EQ(*result.structured(), (json{{"b", 1}}));
    const auto& png = std::get<ToolOutput::Png>(result.items.front().value);
    EXPECT_EQ(png.width, 2u);
    EXPECT_EQ(png.height, 3u);
    EXPECT_EQ(ToolResult::of_json(json{{"doc", 1}}).items.size(), 1u);
}

TEST(ResultForms, TextOfPathsAndJson) {
    // 0xe9 is é in Latin-1 but a broken sequence in UTF-8 here, so each one becomes its own
    // U+FFFD. The next path is valid UTF-8 and passes unchanged.
    EXPECT_EQ(path_text(std::string("dir/r\xe9sum\xe9.pdf")), "dir/r\xEF\xBF\xBDsum\xEF\xBF\xBD.pdf");
    EXPECT_EQ(path_text("plain/été.pdf"), "plain/été.pdf");
    json value = json::object();
    // Added first but written second: object keys come out sorted, which keeps the text
    // independent of insertion order.
    value["z"] = 1.0;
    value["a"] = std::string("bad \xff byte");
    // The library's dump throws on invalid UTF-8 by default, so json_text has to ask for
    // replacement. 1.0 keeps its decimal point.
    EXPECT_EQ(json_text(value), "{\"a\":\"bad \xEF\xBF\xBD byte\",\"z\":1.0}");
    EXPECT_EQ(json_text(json{{"k", 100}}, true), "{\n  \"k\": 100\n}");
}

}  // namespace
}  // namespace qw::automation
