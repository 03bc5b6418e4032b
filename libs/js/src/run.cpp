// The script run: pre-scan, the script thread, the engine heap and the read-back.
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fmt/format.h>

#include "host.hpp"

namespace qw::js {

// The braces fill Event by position, so a change to its member order would put these strings in
// the wrong slots.
Event Event::new_(std::string name, std::string target_name, std::string value) {
    return Event{std::move(name), "Field", std::move(value), {}, std::move(target_name), true};
}

bool url_scheme_allowed(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Walks the script once without parsing it and returns a refusal text, or nullopt when the
// counters stay within their limits. Three things are counted outside strings and comments: open
// brackets of all kinds together, sign operators in a row, and question marks.
std::optional<std::string> guard_script(std::string_view script) {
    if (script.size() > kMaxScriptBytes)
        return fmt::format("the script is too long ({} KiB; the limit is {} KiB)", script.size() / 1024,
                           kMaxScriptBytes / 1024);
    // Built only when refusing: the walk itself allocates nothing.
    constexpr const char* refusal = "the script is nested too deeply to run safely";
    int depth = 0, unary = 0, questions = 0;
    const std::size_t n = script.size();
    for (std::size_t i = 0; i < n;) {
        char c = script[i];
        switch (c) {
            // Whitespace leaves the unary count alone, so "- - -x" counts three just as "---x"
            // would.
            case ' ': case '\t': case '\n': case '\f': case '\r': ++i; break;
            case '!': case '+': case '-': case '~':
                if (++unary > kMaxScriptNesting) return refusal;
                ++i;
                break;
            case '(': case '[': case '{':
                if (++depth > kMaxScriptNesting) return refusal;
                unary = 0;
                ++i;
                break;
            case ')': case ']': case '}':
                // Stopping at zero keeps stray closing brackets from building up credit that would
                // hide later nesting.
                if (depth > 0) --depth;
                unary = 0;
                ++i;
                break;
            case '?':
                // Unlike the other two counters this one is never lowered, so it is a total for
                // the whole script.
                if (++questions > kMaxQuestionMarks) return refusal;
                unary = 0;
                ++i;
                break;
            case '\'': case '"':
                // A backslash skips the character after it, so 'a\'b' ends at its last quote. A
                // newline also ends the string, which lets the walk go on after an unterminated
                // one.
                ++i;
                while (i < n && script[i] != c && script[i] != '\n') i += script[i] == '\\' ? 2 : 1;
                // Steps over the closing quote or the newline. When the text ends in a backslash,
                // i may already be one past n, which is why the tests use i < n rather than i !=
                // n.
                if (i < n) ++i;
                unary = 0;
                break;
            case '/':
                if (i + 1 < n && script[i + 1] == '*') {
                    std::size_t end = script.find("*/", i + 2);
                    i = end == std::string_view::npos ? n : end + 2;
                } else if (i + 1 < n && script[i + 1] == '/') {
                    std::size_t end = script.find('\n', i + 2);
                    i = end == std::string_view::npos ? n : end;
                } else {
                    unary = 0;
                    ++i;
                }
                break;
            default:
                unary = 0;
                ++i;
                break;
        }
    }
    return std::nullopt;
}

}  // namespace qw::js

// Called by the engine every kInstructionsPerCheck instructions; true ends the run.
extern "C" int qw_js_budget_spent(void* udata) {
    auto* run = static_cast<qw::js::RunContext*>(udata);
    // The count is raised before the comparison, so max_checks calls pass and the next one ends
    // the run. With max_checks at 1, the first call returns 0 and the second 1. The flag is not
    // cleared here, so a script that catches the resulting error is stopped again at the next
    // check.
    if (++run->checks > run->max_checks) run->budget_spent = true;
    return run->budget_spent ? 1 : 0;
}

namespace {

// Work done inside a built-in, in instructions; true once the run's budget is spent.
bool charge_budget(qw::js::RunContext& run, std::uint64_t instructions) {
    using qw::js::kInstructionsPerCheck;
    // Both sums stop at UINT64_MAX instead of wrapping, since a wrapped counter would hand the
    // script a new budget.
    run.charged = instructions > UINT64_MAX - run.charged ? UINT64_MAX : run.charged + instructions;
    const std::uint64_t checks = run.charged / kInstructionsPerCheck;
    // The remainder is carried over so that many small charges still add up. If a check stood for
    // 1000 instructions, charges of 900 and 300 would give one check and leave 200.
    run.charged %= kInstructionsPerCheck;
    run.checks = checks > UINT64_MAX - run.checks ? UINT64_MAX : run.checks + checks;
    // These are the same checks that qw_js_budget_spent counts, so loops and work inside built-ins
    // draw on one budget.
    if (run.checks > run.max_checks) run.budget_spent = true;
    return run.budget_spent;
}

[[noreturn]] void throw_loop_limit(duk_context* ctx) {
    // The run's error text comes from budget_spent, not from this message.
    duk_error(ctx, DUK_ERR_RANGE_ERROR, "loop limit exceeded");
    std::abort();  // not reached: duk_error throws
}

}  // namespace

// Charges the whole walk up front and hands the length back unchanged if the budget allows it. The
// length is widened before the multiplication so that the product is not cut to 32 bits.
extern "C" duk_uint32_t qw_js_array_walk(duk_context* ctx, duk_uint32_t length) {
    if (charge_budget(qw::js::run_context(ctx), std::uint64_t{length} * qw::js::kInstructionsPerElement))
        throw_loop_limit(ctx);
    return length;
}

extern "C" void qw_js_regexp_steps(duk_context* ctx) {
    if (charge_budget(qw::js::run_context(ctx), QW_DUK_REGEXP_STEPS_PER_CHARGE * qw::js::kInstructionsPerRegexpStep))
        throw_loop_limit(ctx);
}

// Sets the flag without throwing. The next periodic check or charge sees it and ends the run, and
// error_text then reports the loop limit.
extern "C" void qw_js_spend_budget(duk_context* ctx) { qw::js::run_context(ctx).budget_spent = true; }

extern "C" unsigned long qw_js_callstack_limit(void* udata) {
    return static_cast<qw::js::RunContext*>(udata)->callstack_limit;
}

namespace qw::js {

namespace {

constexpr std::size_t kThreadStack = std::size_t{1} << 30;  // deep but legal recursion in the engine's C code
// Linux accepts at most 15 characters plus the terminator for a thread name, and thread_main
// ignores the result of setting it.
constexpr const char* kThreadName = "quirewell-js";
constexpr std::size_t kBlockHeader = 16;  // keeps the engine's blocks 16-byte aligned

// --- Allocator hooks: every block carries its size so the heap can be capped. ---

void* heap_alloc(void* udata, duk_size_t size) {
    auto* run = static_cast<RunContext*>(udata);
    // The inner min keeps the subtraction from wrapping if used is ever above the limit. With a
    // limit of 100 and 90 in use, a request for 11 is refused and one for 10 passes. The header is
    // not counted.
    if (size > run->limit - std::min(run->used, run->limit)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    run->used += size;
    // The engine sees the address after the header. heap_free and heap_realloc step back by the
    // same amount to find the size and the address malloc returned.
    return block + kBlockHeader;
}

void heap_free(void* udata, void* ptr) {
    if (!ptr) return;
    auto* run = static_cast<RunContext*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
    duk_size_t size;
    std::memcpy(&size, block, sizeof size);
    // The stored size is the amount that was added for this block, so used returns to what it was
    // before.
    run->used -= size;
    std::free(block);
}

void* heap_realloc(void* udata, void* ptr, duk_size_t size) {
    if (!ptr) return heap_alloc(udata, size);
    auto* run = static_cast<RunContext*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
    duk_size_t old_size;
    std::memcpy(&old_size, block, sizeof old_size);
    // Only growth is held against the cap; shrinking passes even when the heap is full.
    if (size > old_size && size - old_size > run->limit - std::min(run->used, run->limit)) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
    // A failed realloc leaves the old block valid, and since neither its header nor used has been
    // touched yet, the accounting still matches.
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    run->used = run->used - old_size + size;
    return grown + kBlockHeader;
}

struct EngineFatal {};

// Duktape requires that a fatal handler does not return, so this one leaves by an exception that
// run_on_thread catches.
void heap_fatal(void* udata, const char*) {
    static_cast<RunContext*>(udata)->fault = true;
    throw EngineFatal{};
}

// --- The run on the script thread ---

struct Inputs {
    // Nothing here is owned. The views and pointers refer to the arguments of run, which stay
    // alive because run joins the script thread before it returns.
    std::string_view script;
    const Event* event;
    const HostDocument* document;
    std::span<const HostField> fields;
    std::span<const std::string> document_scripts;
    std::uint64_t loop_limit;
    unsigned recursion_limit;
};

// Key in the heap stash, which scripts cannot reach. It lets read_back find the original event
// object even after a script has assigned something else to the global "event".
constexpr const char* kEventKey = "qwEvent";

void install_event(duk_context* ctx, const Event& event) {
    duk_push_global_object(ctx);
    duk_push_string(ctx, "event");
    duk_idx_t obj = duk_push_object(ctx);
    // Defines a writable, enumerable and configurable property from the name and value on top of
    // the stack, and pops both.
    auto put = [&] { duk_def_prop(ctx, obj, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WEC); };
    auto put_text = [&](const char* name, std::string_view text) {
        duk_push_string(ctx, name);
        push_text(ctx, text);
        put();
    };
    auto put_bool = [&](const char* name, bool b) {
        duk_push_string(ctx, name);
        duk_push_boolean(ctx, b);
        put();
    };
    auto put_int = [&](const char* name, int v) {
        duk_push_string(ctx, name);
        duk_push_int(ctx, v);
        put();
    };
    put_text("name", event.name);
    put_text("type", event.type);
    put_text("value", event.value);
    put_text("change", event.change);
    // Starts as a copy of change; read_back looks at change and ignores this one.
    put_text("changeEx", event.change);
    put_bool("willCommit", event.will_commit);
    // A script that leaves rc alone therefore reads back as true.
    put_bool("rc", true);
    duk_push_string(ctx, "target");
    if (event.target_name) {
        make_field_object(ctx, *event.target_name);
    } else {
        duk_push_null(ctx);
    }
    put();
    put_text("targetName", event.target_name.value_or(""));
    put_int("selStart", 0);
    put_int("selEnd", 0);
    put_int("commitKey", 0);
    put_bool("modifier", false);
    put_bool("shift", false);

    // The put takes the duplicate and the pop takes the stash, which leaves the global object, the
    // "event" key and the event object on the stack for the definition below.
    duk_push_heap_stash(ctx);
    duk_dup(ctx, obj);
    duk_put_prop_string(ctx, -2, kEventKey);
    duk_pop(ctx);

    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WEC);
    duk_pop(ctx);
}

// Engine extras beyond the language's own globals; scripts get none of them.
constexpr const char* kEngineExtras[] = {"Duktape", "Buffer", "CBOR", "TextEncoder", "TextDecoder", "performance"};

// Runs inside duk_safe_call, so an engine error during setup, such as running out of heap, becomes
// the run's error text instead of a fatal one.
duk_ret_t install_all(duk_context* ctx, void* udata) {
    duk_push_global_object(ctx);
    for (const char* name : kEngineExtras) duk_del_prop_string(ctx, -1, name);
    duk_pop(ctx);
    install_document(ctx);
    install_app(ctx);
    install_util(ctx);
    install_console_display_color(ctx);
    install_event(ctx, *static_cast<const Event*>(udata));
    return 0;
}

struct Evaluation {
    std::string_view source;
    bool keep_result;
    // Points into the RunOutput of the run; duk_safe_call passes a single pointer, hence the
    // bundle.
    std::optional<std::string>* result;
};

duk_ret_t evaluate(duk_context* ctx, void* udata) {
    auto* e = static_cast<Evaluation*>(udata);
    std::string source = to_engine(e->source);
    duk_eval_lstring(ctx, source.data(), source.size());
    // A script that ends in undefined leaves the result empty, which callers can tell apart from
    // an empty string.
    if (e->keep_result && !duk_is_undefined(ctx, -1)) *e->result = value_text(ctx, -1);
    return 0;
}

duk_ret_t read_back(duk_context* ctx, void* udata) {
    auto* out = static_cast<RunOutput*>(udata);
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kEventKey);
    duk_get_prop_string(ctx, -1, "rc");
    // The usual truth rules apply: 0 or an empty string reads as false, and the string "false"
    // reads as true.
    out->rc = duk_to_boolean(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "value");
    // Turning a script's object into text can run script code and throw, so this too runs under
    // duk_safe_call, and such an error is reported like one from the script.
    out->value = value_text(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "change");
    out->change = value_text(ctx, -1);
    return 0;
}

std::string error_text(duk_context* ctx, const RunContext& run, std::uint64_t loop_limit) {
    // Tested first because the budget may have run out while a different error was on its way up.
    if (run.budget_spent) return fmt::format("RangeError: loop limit of {} iterations exceeded", loop_limit);
    duk_size_t length = 0;
    const char* bytes = duk_safe_to_lstring(ctx, -1, &length);
    return from_engine({bytes, length});
}

// The event's own value and change are what the caller gets back when a run is refused or fails
// before read_back.
RunOutput starting_output(const Event& event) {
    RunOutput out;
    out.value = event.value;
    out.change = event.change;
    return out;
}

// Converts loop iterations into engine checks, saturating on overflow. If an iteration cost 10
// instructions and a check covered 1000, a limit of 5000 would give 50 checks. Small limits would
// round down to 0, so the result is at least 1.
std::uint64_t budget_checks(std::uint64_t loop_limit) {
    std::uint64_t instructions = loop_limit > UINT64_MAX / kInstructionsPerIteration
                                     ? UINT64_MAX
                                     : loop_limit * kInstructionsPerIteration;
    return std::max<std::uint64_t>(1, instructions / kInstructionsPerCheck);
}

RunOutput run_on_thread(const Inputs& in) {
    RunContext run;
    run.max_checks = budget_checks(in.loop_limit);
    run.callstack_limit = static_cast<unsigned long>(in.recursion_limit) + 1;  // the top-level code's own frame
    RunOutput out = starting_output(*in.event);

    duk_context* ctx = duk_create_heap(heap_alloc, heap_realloc, heap_free, &run, heap_fatal);
    if (!ctx) {
        out.error = "the script stopped with an internal error";
        return out;
    }
    HostState state;
    // The fields are copied, so scripts change this copy and the caller's span stays as it was.
    state.fields.assign(in.fields.begin(), in.fields.end());
    state.file_name = in.document->file_name;
    state.info = in.document->info;
    state.page_count = in.document->page_count;
    state.page_index = in.document->page_index;
    run.state = &state;

    // Reads the error from the top of the stack, so it has to be called before the duk_pop that
    // follows each duk_safe_call. Those calls ask for one result, so one value is there on success
    // and on failure alike.
    auto failed = [&](duk_int_t rc) {
        if (rc == DUK_EXEC_SUCCESS) return false;
        out.error = error_text(ctx, run, in.loop_limit);
        return true;
    };
    try {
        bool stopped = failed(duk_safe_call(ctx, install_all, const_cast<Event*>(in.event), 0, 1));
        duk_pop(ctx);
        // Document scripts run first, in order and in the same heap, so the functions and
        // variables they define are there for the main script. Their results are dropped, and the
        // first error skips everything after it.
        for (std::size_t k = 0; !stopped && k < in.document_scripts.size(); ++k) {
            Evaluation e{in.document_scripts[k], false, &out.result};
            stopped = failed(duk_safe_call(ctx, evaluate, &e, 0, 1));
            duk_pop(ctx);
        }
        if (!stopped) {
            Evaluation e{in.script, true, &out.result};
            stopped = failed(duk_safe_call(ctx, evaluate, &e, 0, 1));
            duk_pop(ctx);
        }
        if (!stopped) {
            failed(duk_safe_call(ctx, read_back, &out, 0, 1));
            duk_pop(ctx);
        }
    } catch (...) {
        run.fault = true;
    }
    run.state = nullptr;
    if (run.fault) {
        // The engine may be in an unknown state: leave the heap alone rather than risk touching it.
        RunOutput failed_out = starting_output(*in.event);
        failed_out.error = "the script stopped with an internal error";
        return failed_out;
    }
    duk_destroy_heap(ctx);

    // An ordinary script error also gets here, so what the script did before it failed is still
    // reported. The indexes are resolved now, which gives the fields their final values.
    for (std::size_t index : state.changed) out.changed_fields.push_back(state.fields[index]);
    out.alerts = std::move(state.alerts);
    out.console_lines = std::move(state.console_lines);
    out.effects = std::move(state.effects);
    return out;
}

struct ThreadJob {
    const Inputs* inputs;
    RunOutput output;
};

void* thread_main(void* arg) {
    pthread_setname_np(pthread_self(), kThreadName);
    auto* job = static_cast<ThreadJob*>(arg);
    // An exception that left a thread's start function would end the process. This also catches
    // what is thrown outside the inner try of run_on_thread, for example while the host state is
    // being copied.
    try {
        job->output = run_on_thread(*job->inputs);
    } catch (...) {
        job->output = starting_output(*job->inputs->event);
        job->output.error = "the script stopped with an internal error";
    }
    return nullptr;
}

}  // namespace

RunOutput run(std::string_view script, const Event& event, const HostDocument& document,
              std::span<const HostField> fields, std::span<const std::string> document_scripts,
              std::uint64_t loop_limit, unsigned recursion_limit) {
    auto refused = [&](std::string text) {
        RunOutput out = starting_output(event);
        out.error = std::move(text);
        return out;
    };
    // The scripts are checked before a thread exists, so one refused document script means that
    // nothing runs at all.
    if (auto refusal = guard_script(script)) return refused(std::move(*refusal));
    for (const std::string& s : document_scripts)
        if (auto refusal = guard_script(s)) return refused(std::move(*refusal));

    Inputs inputs{script, &event, &document, fields, document_scripts, loop_limit, recursion_limit};
    ThreadJob job{&inputs, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, kThreadStack);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &job);
    pthread_attr_destroy(&attr);
    // The pthread calls return their error number instead of setting errno, so rc goes straight to
    // strerror.
    if (rc != 0) return refused(fmt::format("the script engine could not start: {}", std::strerror(rc)));
    // The thread uses inputs and job from this stack frame, so the function must not return before
    // the join.
    pthread_join(thread, nullptr);
    return std::move(job.output);
}

}  // namespace qw::js
