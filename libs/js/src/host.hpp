// Shared state and conversions of the script host's native functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duktape.h"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/js/js.hpp"

namespace qw::js {

constexpr std::size_t kHeapLimit = std::size_t{64} << 20;  // form scripts need a few MiB; 64 stops runaway ones
constexpr std::size_t kHostTextLimit = std::size_t{64} << 20;  // texts the host keeps for one run (alerts, lists)
constexpr std::uint64_t kInstructionsPerIteration = 32;      // the loop limit, as engine instructions
constexpr std::uint64_t kInstructionsPerCheck = 256 * 1024;  // the engine's interrupt interval
constexpr std::uint64_t kInstructionsPerElement = kInstructionsPerIteration;  // a built-in's walk over one element
constexpr std::uint64_t kInstructionsPerRegexpStep = 8;  // one matcher step costs about as much as this many instructions

// Raised where the host's own rules are broken; ends the run as an internal error.
struct HostFault {};

struct HostState {
    std::vector<HostField> fields;
    std::vector<std::string> alerts;
    std::vector<std::string> console_lines;
    std::vector<Effect> effects;
    std::string file_name;
    TextPairs info;
    std::uint64_t page_count = 0;
    std::uint64_t page_index = 0;
    std::vector<std::size_t> changed;  // ascending, no repeats

    int readers = 0;
    bool writer = false;

    void mark_changed(std::size_t index);
};

// The heap's user data: memory and instruction accounting and the host state.
struct RunContext {
    std::size_t used = 0;
    std::size_t limit = kHeapLimit;
    // Kept apart from the heap so the engine still has room to raise the error when this runs out.
    std::size_t host_used = 0;
    std::size_t host_limit = kHostTextLimit;
    std::uint64_t checks = 0;
    std::uint64_t max_checks = 0;
    std::uint64_t charged = 0;  // instructions spent inside built-ins, below one check's worth
    bool budget_spent = false;
    unsigned long callstack_limit = 0;
    HostState* state = nullptr;
    bool fault = false;
};

RunContext& run_context(duk_context* ctx);
// The run's host state; a TypeError when the context holds none. Reach it through the accessors below.
HostState* host_state(duk_context* ctx);

// Scoped access to the host state: many readers or one writer.
class ReadAccess {
public:
    explicit ReadAccess(duk_context* ctx);
    ~ReadAccess();
    ReadAccess(const ReadAccess&) = delete;
    ReadAccess& operator=(const ReadAccess&) = delete;
    const HostState& operator*() const { return *state_; }
    const HostState* operator->() const { return state_; }

private:
    HostState* state_;
};

class WriteAccess {
public:
    explicit WriteAccess(duk_context* ctx);
    ~WriteAccess();
    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;
    HostState& operator*() const { return *state_; }
    HostState* operator->() const { return state_; }

private:
    HostState* state_;
};

[[noreturn]] void throw_type_error(duk_context* ctx, std::string_view message);
[[noreturn]] void throw_out_of_memory(duk_context* ctx);
// Counts bytes the host keeps for the run against its cap.
void charge(duk_context* ctx, std::size_t bytes);
// Fails when a host buffer of this size would not fit under the cap.
void ensure_room(duk_context* ctx, std::size_t bytes);
std::size_t list_bytes(const std::vector<std::string>& list);

// Text conversions at the engine boundary (the engine stores CESU-8).
std::string to_engine(std::string_view utf8);
std::string from_engine(std::string_view bytes);
std::vector<char32_t> code_points(std::string_view utf8);
using cos::append_utf8;
std::string utf8_of(const std::vector<char32_t>& cps);

// Unicode questions, asked the same way as everywhere else.
using cos::is_alphabetic;
using cos::is_alphanumeric;
using cos::is_white_space;
std::u32string to_upper_full(char32_t c);
std::u32string to_lower_full(char32_t c);

// A decimal floating-point text: optional sign, digits with optional fraction and exponent, or
// inf / infinity / nan in any case. Nothing when the text is not of that form.
std::optional<double> parse_decimal(std::string_view text);

void push_text(duk_context* ctx, std::string_view utf8);
std::string value_text(duk_context* ctx, duk_idx_t index);
std::string named_arg_text(duk_context* ctx, duk_idx_t index, const char* name);
std::vector<std::string> name_list(duk_context* ctx, duk_idx_t index);
// Pushes a new colour array: absent gives ["T"], further texts become numbers (0 when unreadable).
void color_array(duk_context* ctx, const std::optional<std::vector<std::string>>& color);
double to_number(duk_context* ctx, duk_idx_t index);
bool to_boolean(duk_context* ctx, duk_idx_t index);
// Truncated toward zero, NaN and negatives 0, saturated at the top.
std::uint64_t to_index(double n);

std::size_t field_index(duk_context* ctx, std::string_view name);
HostField field_for(duk_context* ctx, std::string_view name);
void make_field_object(duk_context* ctx, std::string_view name);

// A native function of the given script-visible length (DUK_VARARGS natives get it set).
void push_native(duk_context* ctx, duk_c_function fn, duk_idx_t nargs, int length = -1);
// Defines a method on the object at obj: writable, not enumerable, configurable.
void put_method(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t nargs);

void install_document(duk_context* ctx);
void install_app(duk_context* ctx);
void install_util(duk_context* ctx);
void install_console_display_color(duk_context* ctx);

duk_ret_t util_printf(duk_context* ctx);
duk_ret_t util_printx(duk_context* ctx);
duk_ret_t util_printd(duk_context* ctx);

}  // namespace qw::js
