/*
 * Runs PDF files through reading, rendering and text extraction, and turns what happens to each
 * into a JSON record. run_check gathers the paths, starts this same program again as check-one for
 * each file in turn, and reads one line of JSON from the child's standard output. run_check_one
 * does the real work in that child and prints its record only at the very end, so a child that
 * dies early leaves nothing to parse and its parent writes a "crash" record instead. The two sides
 * share no memory: arguments go in, and a line of text and an exit state come back.
 */
#include "check.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/inspect.hpp"

extern char** environ;

#ifndef P_PIDFD
// 3 is the Linux value of this waitid id type, for C library headers that don't define it.
#define P_PIDFD 3
#endif

namespace qw::cli {

namespace {

// The result converts to a std::expected with a string error, whatever its value type, so the same
// call serves Outcome and the bool of Child::ended.
std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// check-one visits no more pages than this; the rest of a long document adds little coverage.
constexpr std::uint64_t kMaxCheckedPages = 500;
// The --edit pass decodes no more objects than this, each stream to at most kEditDecodeLimit.
constexpr std::size_t kMaxEditObjects = 20'000;
constexpr std::uint64_t kEditDecodeLimit = std::uint64_t{1} << 30;
// Characters kept of a detail: 400 in the record that check-one prints, 160 on the parent's
// progress line.
constexpr std::size_t kMaxDetailChars = 400;
constexpr std::size_t kProgressDetailChars = 160;
// A child's end is noticed up to about this much late, which adds to the run time of each file.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// A child's result is one short line; more than this is kept from filling memory.
constexpr std::size_t kMaxChildOutput = std::size_t{16} << 20;

// The first `count` characters (code points) of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    // Whole steps only, so a multi-byte character is never cut in half.
    for (std::size_t n = 0; n < count && at < text.size(); ++n) at += cos::utf8_step(text, at).length;
    return std::string(text.substr(0, std::min(at, text.size())));
}

std::string error_text(int error) { return std::strerror(error); }

// ---- the walk ----

struct Ancestor {
    dev_t device;
    ino_t inode;
    std::shared_ptr<const Ancestor> up;
};

bool has_pdf_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".pdf" is refused, while "a.PDF" gives
    // the extension "PDF" and passes.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'P' is 0x50 and becomes 0x70,
    // 'p'.
    return ext.size() == 3 && (ext[0] | 0x20) == 'p' && (ext[1] | 0x20) == 'd' && (ext[2] | 0x20) == 'f';
}

// Device and inode together identify a folder, whatever path or link led to it; comparing path
// text would miss a link that points back up.
bool is_above(const std::shared_ptr<const Ancestor>& chain, const struct stat& st) {
    for (const Ancestor* a = chain.get(); a; a = a->up.get())
        if (a->device == st.st_dev && a->inode == st.st_ino) return true;
    return false;
}

// ---- one child ----

struct ChildEnd {
    bool ok = false;
    std::string failure;  // the system's text when asking failed
    std::string status;   // "exit status: N" or "signal: N (SIGX)[ (core dumped)]"
};

// Signal 11 with a core file gives "signal: 11 (SIGSEGV) (core dumped)" on Linux. Numbers above 31
// are real-time signals, which have no abbreviation and are shown by number alone.
std::string exit_text(int code, int status) {
    if (code == CLD_EXITED) return fmt::format("exit status: {}", status);
    std::string text = fmt::format("signal: {}", status);
    if (status >= 1 && status <= 31) {
        if (const char* abbrev = sigabbrev_np(status)) text += fmt::format(" (SIG{})", abbrev);
    }
    if (code == CLD_DUMPED) text += " (core dumped)";
    return text;
}

// One child process and the read end of its standard output. Call start once, and go on only if it
// succeeded; then alternate drain and ended. Once ended gives true or kill_and_reap returns, the
// process is reaped and neither may be called again. The destructor closes descriptors but neither
// kills nor waits, so a running child must be dealt with first.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pidfd_ >= 0) ::close(pidfd_);
        if (out_ >= 0) ::close(out_);
    }

    // Starts `executable` with `argv`; the system's text on failure.
    std::optional<std::string> start(const std::string& executable, const std::vector<std::string>& argv) {
        int fds[2];
        // O_CLOEXEC keeps both pipe ends out of the started program, apart from the copy made onto
        // its standard output below.
        if (::pipe2(fds, O_CLOEXEC) != 0) return error_text(errno);
        // Only this end becomes non-blocking. The write end has its own flags, so the child's
        // writes still wait for room as usual.
        out_ = fds[0];
        ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // The child's error messages are dropped; a check-one that fails with a message is seen
        // here only as empty output and exit status 1.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // The argument array has to end with a null pointer.
        args.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // posix_spawn returns the error number itself, so errno isn't consulted.
        if (rc != 0) {
            pid_ = -1;
            return error_text(rc);
        }
        // Stays -1 on a kernel without the call; ended and kill_and_reap then work by process id.
        // The id can't have been reused by now, since the child hasn't been waited for.
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        return std::nullopt;
    }

    // Without blocking: whether the child has ended, or the system's text when asking fails.
    std::expected<bool, std::string> ended() {
        // Zeroed because waitid reports "nothing has ended yet" as success, and si_pid still being
        // 0 is then the only sign of it.
        siginfo_t info{};
        for (;;) {
            int rc;
            if (pidfd_ >= 0) {
                rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
            } else {
                int status = 0;
                rc = ::waitpid(pid_, &status, WNOHANG);
                if (rc > 0) {
                    // The waitpid result is put into the same fields waitid would fill, so the
                    // code after the loop handles both ways alike.
                    info.si_pid = pid_;
                    if (WIFEXITED(status)) {
                        info.si_code = CLD_EXITED;
                        info.si_status = WEXITSTATUS(status);
                    } else {
                        info.si_code = WCOREDUMP(status) ? CLD_DUMPED : CLD_KILLED;
                        info.si_status = WTERMSIG(status);
                    }
                    rc = 0;
                }
            }
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) return fail(error_text(errno));
            break;
        }
        if (info.si_pid == 0) return false;
        end_ = exit_text(info.si_code, info.si_status);
        return true;
    }

    // Needs a child that was started: with both members at -1, kill would signal every process
    // this user may signal. The wait blocks, but SIGKILL can't be caught or ignored. Only the
    // child itself is killed, not processes it started.
    void kill_and_reap() {
        if (pidfd_ >= 0) {
            ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
            siginfo_t info{};
            while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED) < 0 &&
                   errno == EINTR) {
            }
        } else {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Reads what the pipe holds now; never blocks (a process the child left behind may keep it open).
    void drain() {
        char buffer[1 << 14];
        for (;;) {
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // 0 means every write end is closed; a negative result here is normally EAGAIN, an
            // empty pipe.
            if (n <= 0) return;
            // Past the cap, bytes are still read but thrown away, so a child that writes too much
            // doesn't stall on a full pipe. The cap is tested before appending, so the text can
            // exceed it by less than one 16 KiB buffer.
            if (output_.size() < kMaxChildOutput) output_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    const std::string& output() const { return output_; }
    const std::string& end_text() const { return end_; }

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int out_ = -1;
    std::string output_;
    std::string end_;
};

void sleep_for(std::chrono::nanoseconds d) {
    // Splits into whole seconds and the rest: 20 ms becomes 0 s and 20,000,000 ns.
    timespec left{static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
    // An interrupted nanosleep stores the time still to go in `left`, so the next round sleeps
    // only that.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Record for a file whose child gave none of its own. It has just these three keys, without the
// page counts and time that check-one adds.
CheckRecord harness_record(const std::string& file, std::string_view status, std::string detail) {
    return CheckRecord{{"detail", std::move(detail)}, {"file", file}, {"status", status}};
}

CheckRecord check_one_file(const CheckRun& run, const std::string& file) {
    Child child;
    if (auto failure = child.start(run.executable, {run.executable, "check-one", file, "--dpi", run.dpi}))
        return harness_record(file, "harness-error", *failure);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::seconds(run.timeout_seconds);
    for (;;) {
        // Emptied on every round: a child whose output filled the pipe would block in its write
        // and look like a hang.
        child.drain();
        auto ended = child.ended();
        if (!ended) return harness_record(file, "harness-error", ended.error());
        if (*ended) break;
        // Tested after ended, so a child that has finished by this round is taken as finished even
        // when the limit has just passed.
        if (std::chrono::steady_clock::now() - start > limit) {
            child.kill_and_reap();
            return harness_record(file, "timeout", fmt::format("exceeded {}s", run.timeout_seconds));
        }
        sleep_for(kPollInterval);
    }
    // Picks up what the child wrote between the last drain and its end, which is usually the whole
    // record.
    child.drain();
    std::string text = child.output();
    // The lossy conversion changes the text only where it isn't valid UTF-8; such output is
    // treated as if there were none.
    if (cos::utf8_lossy(text) != text) text.clear();
    text = cos::trim_white_space(text);
    // Without exceptions, bad or empty text comes back as a discarded value. Any valid JSON is
    // accepted, even a non-object, for which status_of then answers "?".
    CheckRecord record = CheckRecord::parse(text, nullptr, false);
    if (record.is_discarded())
        return harness_record(file, "crash", fmt::format("child exited with {}", child.end_text()));
    return record;
}

std::string status_of(const CheckRecord& record) {
    if (record.is_object()) {
        auto it = record.find("status");
        if (it != record.end() && it->is_string()) return it->get<std::string>();
    }
    return "?";
}

// Returns an empty string, with the reason in `failure`, when the link can't be read. Asking /proc
// gives the running program's path however it was invoked.
std::string own_executable(std::string& failure) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            failure = error_text(errno);
            return {};
        }
        // readlink cuts a long path without saying so and adds no terminating zero. A completely
        // filled buffer may therefore be a cut one, and is doubled and tried again.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The file argument's bytes as JSON text.
std::string path_text(std::string_view path) { return cos::utf8_lossy(path); }

std::optional<float> parse_dpi(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number, so "36dpi" is refused; from_chars also reads "inf" and
    // "nan", which isfinite turns away.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Drives loading, decoding, editing and saving over the file; every outcome is dropped.
void edit_pass(const SharedBytes& bytes) {
    auto loaded = cos::Document::load(bytes);
    if (!loaded) return;
    cos::Document& doc = *loaded;
    std::vector<std::uint32_t> numbers = doc.object_numbers();
    // Sorted first, so the limit keeps the lowest object numbers, the same ones on every run.
    std::sort(numbers.begin(), numbers.end());
    if (numbers.size() > kMaxEditObjects) numbers.resize(kMaxEditObjects);
    for (std::uint32_t n : numbers) {
        auto object = doc.try_get(n);
        if (!object) continue;
        if (const cos::Stream* stream = (*object)->as_stream()) (void)filters::decode_stream(*stream, kEditDecodeLimit);
    }
    if (auto root = doc.root_ref()) {
        // The root is changed in a copy and then put back whole, which gives the saves below a
        // modified object to write.
        cos::Object copy = *doc.get(*root);
        if (cos::Dictionary* dict = copy.dict()) {
            dict->set("QuirewellFuzz", cos::Object(true));
            doc.set_object(root->number, root->generation, std::move(copy));
        }
    }
    cos::WriteOptions with_streams;
    cos::WriteOptions without_streams;
    without_streams.object_streams = false;
    std::vector<cos::Result<cos::SavedFile>> saves;
    saves.push_back(doc.save_incremental(with_streams));
    saves.push_back(doc.save(with_streams));
    saves.push_back(doc.save(without_streams));
    for (const auto& saved : saves) {
        if (!saved) continue;
        // Each saved result is loaded again and its root fetched, so the reader is also run on the
        // writer's output.
        auto again = cos::Document::load(cos::make_shared_bytes(saved->joined()));
        if (again && again->root_ref()) (void)again->get(*again->root_ref());
    }
}

}  // namespace

// Each path becomes a list of (kind, text) pairs, compared pair by pair. "a/b" comes before
// "a-b/c", since "a" is a prefix of "a-b", although '-' sorts before '/' as a byte.
bool path_less(std::string_view a, std::string_view b) {
    // Component kinds sort as: root, a leading ".", "..", then names.
    auto components = [](std::string_view p) {
        std::vector<std::pair<int, std::string_view>> out;
        if (p.starts_with('/')) out.emplace_back(0, std::string_view{});
        bool first = true;
        while (!p.empty()) {
            const std::size_t slash = p.find('/');
            const std::string_view c = p.substr(0, slash);
            p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
            if (c.empty()) continue;
            if (c == ".") {
                // Only a "." that opens a relative path counts: "./a" gives two components, while
                // "a/./b" and "a//b" both equal "a/b".
                if (first && out.empty()) out.emplace_back(1, std::string_view{});
                first = false;
                continue;
            }
            first = false;
            out.emplace_back(c == ".." ? 2 : 3, c);
        }
        return out;
    };
    const auto ca = components(a), cb = components(b);
    return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

// Walks with its own stack instead of recursion, so depth isn't limited by the call stack.
// Repeated arguments aren't merged: a file named twice is kept twice.
std::vector<std::string> collect_pdf_paths(const std::vector<std::string>& paths) {
    struct Pending {
        std::string path;
        std::shared_ptr<const Ancestor> above;
    };
    std::vector<std::string> kept;
    std::vector<Pending> pending;
    // Pushed in reverse because paths are taken from the back, so the first argument is walked
    // first; the children below are pushed the same way.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) pending.push_back({*it, nullptr});
    while (!pending.empty()) {
        Pending item = std::move(pending.back());
        pending.pop_back();
        struct stat st{};
        // stat follows links. A path it can't read is treated as a file, so a missing "x.pdf" is
        // kept and shows up in the results. A folder named "x.pdf" is walked, not kept.
        if (::stat(item.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (has_pdf_extension(item.path)) kept.push_back(std::move(item.path));
            continue;
        }
        // A link back to a folder above would make the walk endless.
        if (is_above(item.above, st)) continue;
        DIR* dir = ::opendir(item.path.c_str());
        // A folder that can't be opened is passed over without a message.
        if (!dir) continue;
        auto here = std::make_shared<const Ancestor>(Ancestor{st.st_dev, st.st_ino, item.above});
        const std::string prefix = item.path.ends_with('/') ? item.path : item.path + "/";
        std::vector<Pending> children;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            children.push_back({prefix + std::string(name), here});
        }
        ::closedir(dir);
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(std::move(*it));
    }
    // Stable, so paths that compare equal, such as "d/a.pdf" and "d//a.pdf", stay in the order
    // they were found.
    std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) { return path_less(a, b); });
    return kept;
}

// Anything that isn't alphanumeric separates words: "The file isn't valid" gives "the-file-isn-t",
// where the apostrophe uses up one of the four words.
std::string short_error(std::string_view message) {
    std::vector<std::string> words;
    std::u32string word;
    auto finish = [&] {
        if (word.empty()) return;
        std::string utf8;
        for (char32_t c : cos::to_lower(word)) cos::append_utf8(utf8, c);
        words.push_back(std::move(utf8));
        word.clear();
    };
    for (char32_t c : cos::utf8_codepoints(message)) {
        if (words.size() == 4) break;
        if (cos::is_alphanumeric(c)) {
            word.push_back(c);
        } else {
            finish();
        }
    }
    // The last word has no separator after it when the message simply ends.
    if (words.size() < 4) finish();
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) out += (i ? "-" : "") + words[i];
    return out;
}

std::string format_counts(const StatusCounts& counts) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, count] : counts) {
        if (!first) out += ", ";
        first = false;
        out += '"';
        for (char c : key) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += fmt::format("\": {}", count);
    }
    return out + "}";
}

CheckResults check_files(const CheckRun& run, const std::vector<std::string>& files, std::FILE* progress) {
    CheckResults results;
    const std::size_t n = files.size();
    for (std::size_t i = 0; i < n; ++i) {
        CheckRecord record = check_one_file(run, path_text(files[i]));
        const std::string status = status_of(record);
        // Counted by the part before the colon, so every "open-error:..." falls under
        // "open-error"; a status without a colon is used whole.
        ++results.counts[status.substr(0, status.find(':'))];
        // Files that pass print nothing, but their records are still kept.
        if (status != "ok") {
            std::string detail;
            if (record.is_object())
                if (auto it = record.find("detail"); it != record.end() && it->is_string())
                    detail = first_chars(it->get<std::string>(), kProgressDetailChars);
            const std::string line =
                fmt::format("[{}/{}] {:<28} {}  {}\n", i + 1, n, status, path_text(files[i]), detail);
            std::fwrite(line.data(), 1, line.size(), progress);
            std::fflush(progress);
        }
        results.records.push_back(std::move(record));
    }
    return results;
}

// Succeeds even when files failed their checks; those show in the counts and records. An error
// means no files, a bad option, an unknown program path or an unwritten JSON file.
Outcome run_check(Args args) {
    std::vector<std::string> paths;
    for (std::string_view p : positional_args(args)) paths.emplace_back(p);
    const std::vector<std::string> files = collect_pdf_paths(paths);
    if (files.empty()) return fail("check: no PDF files found");
    CheckRun run;
    if (auto text = option_value(args, "--timeout")) {
        auto limit = parse_whole_number(*text);
        if (!limit) return fail("bad --timeout");
        run.timeout_seconds = *limit;
    }
    // Kept as text, since it is only handed on to the child, where parse_dpi reads it.
    if (auto dpi = option_value(args, "--dpi")) run.dpi = std::string(*dpi);
    std::string failure;
    run.executable = own_executable(failure);
    if (run.executable.empty()) return fail(failure);

    CheckResults results = check_files(run, files, stderr);
    std::fprintf(stderr, "%s",
                 fmt::format("\nchecked {} files: {}\n", files.size(), format_counts(results.counts)).c_str());
    if (auto json_path = option_value(args, "--json")) {
        // The records become one JSON array; invalid UTF-8 in a string is replaced instead of
        // making dump throw.
        const std::string text = CheckRecord(std::move(results.records))
                                     .dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        auto written = cos::write_file(std::string(*json_path), {cos::ByteView(
                                           reinterpret_cast<const std::uint8_t*>(text.data()), text.size())},
                                       {.special_in_place = true});
        if (!written) return fail(cos::to_string(written.error()));
    }
    return {};
}

Outcome run_check_one(Args args) {
    const auto positional = positional_args(args);
    if (positional.empty()) return fail("check-one: missing file");
    const std::string file(positional[0]);
    const std::string_view dpi_text = option_value(args, "--dpi").value_or("36");
    const auto dpi = parse_dpi(dpi_text);
    if (!dpi) return fail("bad --dpi");
    // PDF space has 72 units to the inch, so the default 36 dpi draws at scale 0.5.
    const float scale = *dpi / 72.0f;
    // Found by a plain search because it takes no value. positional_args skips the argument after
    // each option, so the file goes before --edit.
    const bool edit = std::find(args.begin(), args.end(), "--edit") != args.end();

    const auto start = std::chrono::steady_clock::now();
    auto bytes = read_file(file);
    // A file refused by its size (the only refusal not naming the file) is an open error, as the
    // open would give it.
    if (!bytes && bytes.error().starts_with(file + ": ")) return fail(bytes.error());

    std::string status, detail;
    std::uint64_t pages = 0, failed_pages = 0, warnings = 0;
    // A size refusal is wrapped as an open error, so it yields a record like any other file that
    // doesn't open.
    auto report = bytes ? render::inspect_document(*bytes, std::nullopt)
                        : std::expected<render::DocumentReport, render::OpenError>(std::unexpected(
                              render::OpenError{render::OpenError::Kind::Limit, bytes.error()}));
    if (!report) {
        detail = render::to_string(report.error());
        status = "open-error:" + short_error(detail);
    } else {
        pages = report->pages.size();
        warnings = report->warnings.size();
        render::TextDocument document = render::TextDocument::open(*bytes, {});
        std::vector<std::string> problems;
        for (std::uint64_t k = 0; k < std::min(pages, kMaxCheckedPages); ++k) {
            render::PageJob draw;
            draw.page_index = k;
            draw.kind = render::JobKind::Render;
            draw.scale = scale;
            // Each page is first drawn, then read as text at scale 1, both through the same open
            // document.
            const render::PageTextResult drawn = document.page_text(draw);
            render::PageJob read = draw;
            read.kind = render::JobKind::Text;
            read.scale = 1.0f;
            const render::PageTextResult text = document.page_text(read);
            if (text.error) problems.push_back(fmt::format("p{} text: {}", k + 1, text.error->message));
            if (drawn.error) problems.push_back(fmt::format("p{}: {}", k + 1, drawn.error->message));
        }
        if (problems.empty()) {
            status = "ok";
        } else {
            status = "page-errors";
            // Counts problems: a page that fails both drawing and text adds two.
            failed_pages = problems.size();
            for (std::size_t i = 0; i < problems.size(); ++i) detail += (i ? " | " : "") + problems[i];
        }
    }

    if (edit && bytes) {
        auto again = read_file(file);
        if (!again) {
            std::string message = again.error();
            // Removes the leading path and the two characters ": " after it.
            if (message.starts_with(file + ": ")) message.erase(0, file.size() + 2);
            return fail(message);
        }
        edit_pass(*again);
    }

    // Taken after the edit pass, so "ms" includes it.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const CheckRecord record{{"detail", first_chars(detail, kMaxDetailChars)},
                             {"failed_pages", failed_pages},
                             {"file", path_text(file)},
                             {"ms", static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()))},
                             {"pages", pages},
                             {"status", status},
                             {"warnings", warnings}};
    // An indent of -1 puts everything on one line, and line breaks inside strings are escaped, so
    // the record is exactly one line.
    const std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return {};
}

}  // namespace qw::cli
