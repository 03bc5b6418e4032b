// Reads the input as a tool call's argument object and runs every argument reader on each member;
// the raw input is also read as a colour text.
// fuzz-deps: qw::automation
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quirewell/automation/arguments.hpp"
#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/dispatch.hpp"
#include "quirewell/automation/pages.hpp"

namespace {

// Runs the argument readers of qw::automation on one input and traps when an answer breaks their
// rules. A failed read has to carry an invalid-argument error with a non-empty message, which
// expect_read checks through check_message. Input that parses as JSON is read under several names,
// then against page counts, and last as a call of four tools. A copy taken at the start shows at
// the end whether args was changed.
void check_message(const qw::automation::ToolError& e) {
    if (!e.is_invalid_argument() || e.fmt().empty()) __builtin_trap();
}

// Fits any result type that tests false on failure and has error(); a value that was read is not
// examined.
template <typename R>
void expect_read(const R& result) {
    if (!result) check_message(result.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::automation;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    expect_read(parse_colour(text));

    // With exceptions switched off, bad JSON comes back as a discarded value. The colour reader
    // has already run, so it sees such input too.
    const json args = json::parse(text, nullptr, false);
    if (args.is_discarded()) return 0;
    const json before = args;
    // These names are tried even when the input is an array or a number, so the readers also meet
    // arguments that are not an object.
    std::vector<std::string> names{"path", "rect", "absent"};
    if (args.is_object())
        for (const auto& [key, value] : args.items()) names.push_back(key);
    for (const std::string& name : names) {
        expect_read(arg_int(args, name));
        expect_read(arg_str(args, name));
        expect_read(arg_str_list(args, name));
        expect_read(opt_int(args, name));
        expect_read(opt_number(args, name));
        expect_read(opt_str(args, name));
        expect_read(opt_bool(args, name));
        expect_read(opt_int_list(args, name));
        if (auto path = opt_path(args, name); path && *path) {
            // The bound leaves room for both index and index + 1 in a signed 64-bit integer.
            for (std::size_t index : **path)
                if (index >= static_cast<std::size_t>(INT64_MAX)) __builtin_trap();
        } else if (!path) {
            check_message(path.error());
        }
        expect_read(opt_point(args, name));
        expect_read(required_point(args, name, "a point"));
        expect_read(opt_colour(args, name));
        if (const json* value = find_arg(args, name)) (void)number_list(*value);
    }
    expect_read(arg_path(args));
    expect_read(doc_arg(args));
    for (std::size_t count : {std::size_t{0}, std::size_t{3}}) {
        // With a count of 0 any accepted page traps; with 3 only 0 to 2 pass.
        if (auto page = page_index(args, count); page && *page >= count) __builtin_trap();
        // A position may equal the count, as 3 does with three pages, because it can lie after the
        // last one.
        if (auto at = position_index(args, "at", count); at && *at > count) __builtin_trap();
        if (auto pages = page_list_indices(args, count); pages) {
            for (std::size_t index : *pages)
                if (index >= count) __builtin_trap();
        } else {
            check_message(pages.error());
        }
    }
    expect_read(opt_rect(args));
    expect_read(required_rect(args, "a rectangle"));
    for (std::string_view tool : {"doc_info", "page_render", "comment_add", "doc_list"}) {
        // Each tool gets its own copy, so what check_call does to it cannot reach args or the next
        // tool.
        json call = args;
        auto checked = check_call(tool, call);
        if (checked && (!call.is_object() || (*checked)->name != tool)) __builtin_trap();
        // The four names must be known, so a refusal may have any reason but an unknown tool.
        if (!checked && checked.error().is_unknown_tool()) __builtin_trap();
    }
    if (args != before) __builtin_trap();
    (void)json_text(args, true);
    return 0;
}
