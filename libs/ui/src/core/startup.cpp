/*
 * Reads the command line and reports crashes on standard error. install_crash_hook routes uncaught
 * exceptions to on_terminate and four fatal signals to on_fatal_signal, while panic is called
 * directly. All three print the same kind of headline, add a backtrace when the environment asks
 * for one, and then end the process.
 */
#include "quirewell/ui/startup.hpp"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace qw::ui {

std::variant<StartupArgs, ShowVersion> parse_arguments(std::span<const std::string> args) {
    StartupArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Wins at once and drops what was gathered so far. As the value of a preceding option it
        // is not seen here: in "--x --version" it is consumed as the value of x.
        if (a == "--version") return ShowVersion{};
        // Tested before the general case, so it never lands in options. The last one counts, and
        // one without a value clears an earlier one.
        if (a == "--control") {
            if (i + 1 < args.size())
                out.control = args[++i];
            else
                out.control.reset();
            continue;
        }
        if (a.size() >= 2 && a.starts_with("--")) {
            std::string_view name = a;
            while (name.starts_with("--")) name.remove_prefix(2);
            // The next argument is taken as the value even if it starts with dashes; at the end of
            // the line the value is empty.
            std::string value = i + 1 < args.size() ? args[++i] : std::string();
            out.options.emplace_back(std::string(name), std::move(value));
            continue;
        }
        out.files.push_back(a);
    }
    return out;
}

namespace {

// write may take only part of the text, so the loop goes on with the rest. It gives up on an
// error, as there is nowhere left to report it.
void write_all(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}
void write_text(std::string_view text) { write_all(text.data(), text.size()); }

// Unset, empty and exactly "0" mean no; any other value means yes.
bool backtrace_wanted() {
    const char* v = std::getenv(kBacktraceSwitch);
    return v && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

void write_backtrace() {
    if (!backtrace_wanted()) return;
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    if (n <= 0) return;
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
    write_text("\n");
}

[[noreturn]] void on_terminate() {
    std::string message = "an exception reached the end of its thread";
    // Null when terminate was called without an active exception; the general message then stays.
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    write_text(crash_report(message, nullptr));
    write_backtrace();
    std::abort();
}

// Signal-safe: fixed texts and write(2) only.
void on_fatal_signal(int signal) {
    write_text("quirewell: internal error: panicked at an unknown location:\nfatal signal ");
    const char* name = signal == SIGSEGV ? "SIGSEGV" : signal == SIGBUS ? "SIGBUS" : signal == SIGFPE ? "SIGFPE"
                       : signal == SIGILL ? "SIGILL" : "SIGABRT";
    write_text(name);
    write_text("\n");
    write_backtrace();
    // SA_RESETHAND put the default action back: the signal now ends the process as it would have.
    ::raise(signal);
}

}  // namespace

// With a place and a message the result reads "quirewell: internal error: panicked at
// a.cpp:12:5:", then the message on its own line. An empty message adds no line.
std::string crash_report(std::string_view message, const std::source_location* where) {
    std::string out = "quirewell: internal error: panicked at ";
    if (where) {
        out += where->file_name();
        out += ':' + std::to_string(where->line()) + ':' + std::to_string(where->column());
    } else {
        out += "an unknown location";
    }
    out += ':';
    if (!message.empty()) {
        out += '\n';
        out += message;
    }
    out += '\n';
    return out;
}

void panic(std::string_view message, std::source_location where) {
    write_text(crash_report(message, &where));
    write_backtrace();
    std::abort();
}

void install_crash_hook() {
    std::set_terminate(on_terminate);
    {
        void* warm[1];
        ::backtrace(warm, 1);  // loads the unwinder now, not inside a signal handler
    }
    static constexpr std::size_t kAltStack = 64 * 1024;
    // Allocated once and never freed, because the system keeps using it for signal handling. A
    // handler needs it when the normal stack has overflowed.
    static char* alt = new char[kAltStack];
    stack_t stack{};
    stack.ss_sp = alt;
    stack.ss_size = kAltStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = on_fatal_signal;
    // SA_ONSTACK selects the stack above. SA_NODEFER leaves the signal unblocked in its handler,
    // so the raise there takes effect at once.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // SIGABRT is not in the list, so the abort that ends panic and on_terminate prints no second
    // report.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(s, &action, nullptr);
}

}  // namespace qw::ui
