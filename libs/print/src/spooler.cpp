/*
 * Sends a finished PDF to the system spooler through lp and lists printers through lpstat.
 * submit_job writes the bytes to a file in a folder private to this process, builds the lp
 * arguments, runs the command and removes the file again. list_printers uses the same child runner
 * and hands the captured text to parse_printers. Submission reports failures as spooler errors,
 * while listing answers a failed or late lpstat with an empty list.
 */
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/print/print.hpp"

extern char** environ;

namespace qw::print {
namespace {

struct ChildOutput {
    // Raw value from waitpid, so it has to be read through WIFEXITED and WEXITSTATUS as submit_job
    // does. A plain exit code of 1 is not stored as 1.
    int status = 0;
    bool timed_out = false;  // ended by us at the deadline; status is then not the program's
    std::string out, err;
};

std::string errno_text(int code) { return std::strerror(code); }

// Starts the program found on PATH with an argument vector (no shell) and reads both pipes together.
// A child still running at the deadline is killed by its pid and reaped.
std::expected<ChildOutput, int> run(const std::string& program, const std::vector<std::string>& args,
                                    std::chrono::milliseconds timeout) {
    // Fixed once on the steady clock, so the repeated polls below share one time budget and a
    // change of the wall clock does not move it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(errno);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        // Saved first because the close calls may overwrite errno.
        int code = errno;
        close(out_pipe[0]);
        close(out_pipe[1]);
        return std::unexpected(code);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec, so the child keeps descriptors 1 and 2 while the
    // original pipe ends vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // A child that reads its input gets end of file at once and does not wait on our terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // These pointers lead into program and args, which must stay alive and unchanged until the
    // spawn call returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value, not in errno, and the caller gets that number in
    // the same form as a pipe2 failure.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write ends, otherwise read would not see end of file after the
    // child exits and the loop would run until the deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return std::unexpected(rc);
    }
    ChildOutput result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        // The cast to milliseconds rounds down, so one is added to avoid waking just before the
        // deadline: 2.7 ms left gives 2, and poll waits 3. The cap keeps the value within an int;
        // after it the loop just measures again.
        const int ready = poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60'000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Tests for any event, not just POLLIN, since a closed pipe may report only a hang-up.
            // The read then returns 0 and retires the entry.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe stays in the array without
                // causing wake-ups, and the final sweep does not close it twice.
                fds[i].fd = -1;
                --open_count;
            } else {
                sinks[i]->append(buffer, std::size_t(n));
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    // The kill comes before waitpid, which would otherwise block on a running child. The pid is
    // not reaped yet, so it cannot have passed to another process.
    if (result.timed_out) kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = status;
    return result;
}

std::string clean(std::string_view bytes) { return cos::trim_white_space(cos::utf8_lossy(bytes)); }

// An unset and an empty TMPDIR both lead to /tmp.
std::string temp_root() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// The job folder is shared ground under the temporary directory: only our own closed folder is used.
Result<std::string> job_folder() {
    std::string root = temp_root();
    std::string folder = fmt::format("{}/quirewell-print-{}", root, getpid());
    // Creates only the last part of the root path. An existing directory is the normal case, hence
    // EEXIST is accepted.
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(Error::spooler(errno_text(errno)));
    // The name carries the process id, so later jobs of this process find the folder already
    // there. EEXIST alone does not tell who made it, which is why the checks below follow.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(Error::spooler(errno_text(errno)));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link planted under this name fails the directory
    // test.
    if (lstat(folder.c_str(), &st) != 0) return std::unexpected(Error::spooler(errno_text(errno)));
    // The mask covers the group and other bits: mode 0700 leaves 0 and passes, 0755 leaves 055 and
    // is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return std::unexpected(Error::spooler(fmt::format("the print job folder {} is not safe to use", folder)));
    return folder;
}

Result<std::string> write_job_file(const std::string& folder, std::span<const std::uint8_t> pdf) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    std::string path = fmt::format("{}/job-{}.pdf", folder, nanos);
    // With O_EXCL a name already in use makes the open fail, so an existing job file is not
    // overwritten.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(Error::spooler(errno_text(errno)));
    std::size_t done = 0;
    while (done < pdf.size()) {
        ssize_t n = write(fd, pdf.data() + done, pdf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            int code = n < 0 ? errno : EIO;
            close(fd);
            unlink(path.c_str());
            return std::unexpected(Error::spooler(errno_text(code)));
        }
        // A short write only moves the offset, and the next round sends the remainder. An empty
        // document skips the loop and leaves an empty file.
        done += std::size_t(n);
    }
    // close can still report a write error that was held back, so a failure here also discards the
    // file.
    if (close(fd) != 0) {
        int code = errno;
        unlink(path.c_str());
        return std::unexpected(Error::spooler(errno_text(code)));
    }
    return path;
}

}  // namespace

void push_option(std::vector<std::string>& arguments, std::string value) {
    arguments.push_back("-o");
    arguments.push_back(std::move(value));
}

std::vector<std::string> lp_arguments(const JobOptions& options, const std::string& job_path) {
    std::vector<std::string> args;
    if (options.printer) {
        args.push_back("-d");
        args.push_back(*options.printer);
    }
    args.push_back("-n");
    // The copy count is brought into range, not rejected: 0 becomes 1 and 5000 becomes 999.
    args.push_back(std::to_string(std::clamp<std::uint32_t>(options.copies, 1, 999)));
    args.push_back("-t");
    args.push_back(options.title);
    push_option(args, options.collate ? "collate=true" : "collate=false");
    switch (options.sides) {
        case Sides::OneSided: push_option(args, "sides=one-sided"); break;
        case Sides::TwoSidedLongEdge: push_option(args, "sides=two-sided-long-edge"); break;
        case Sides::TwoSidedShortEdge: push_option(args, "sides=two-sided-short-edge"); break;
    }
    if (options.grayscale) push_option(args, "print-color-mode=monochrome");
    push_option(args, "fit-to-page=false");
    // Ends the options, so lp takes what follows as a file name.
    args.push_back("--");
    args.push_back(job_path);
    return args;
}

Result<std::string> submit_job(std::span<const std::uint8_t> pdf, const JobOptions& options,
                               std::chrono::milliseconds timeout) {
    auto folder = job_folder();
    if (!folder) return std::unexpected(folder.error());
    auto path = write_job_file(*folder, pdf);
    if (!path) return std::unexpected(path.error());
    auto child = run("lp", lp_arguments(options, *path), timeout);
    // Runs before the result is examined, so the job file goes away whether lp started, timed out,
    // refused or accepted.
    unlink(path->c_str());
    if (!child) return std::unexpected(Error::spooler(fmt::format("the print spooler is not available: {}", errno_text(child.error()))));
    if (child->timed_out)
        return std::unexpected(Error::spooler("the print spooler is not available: it did not answer in time"));
    // A child ended by a signal has no exit code and counts as refused. The message is the
    // program's own error text when it printed some.
    if (!WIFEXITED(child->status) || WEXITSTATUS(child->status) != 0) {
        std::string err = clean(child->err);
        return std::unexpected(Error::spooler(err.empty() ? "the print job was refused" : err));
    }
    return clean(child->out);
}

std::vector<Printer> parse_printers(std::string_view raw) {
    std::string text = cos::utf8_lossy(raw);
    std::vector<std::string_view> lines;
    // The line views point into text, which therefore has to outlive them.
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    constexpr std::string_view kDefault = "system default destination:";
    constexpr std::string_view kPrinter = "printer ";
    // The default is looked up in a separate pass because its line may come after the printer
    // lines. The first such line wins.
    std::optional<std::string> default_name;
    for (auto line : lines) {
        if (line.starts_with(kDefault)) {
            default_name = cos::trim_white_space(line.substr(kDefault.size()));
            break;
        }
    }
    std::vector<Printer> printers;
    for (auto line : lines) {
        if (!line.starts_with(kPrinter)) continue;
        std::string_view after = line.substr(kPrinter.size());
        // The first word: skip leading white space, stop at the next.
        std::size_t at = 0, start = std::string_view::npos, end = after.size();
        while (at < after.size()) {
            auto step = cos::utf8_step(after, at);
            bool space = cos::is_white_space(step.value);
            if (start == std::string_view::npos) {
                if (!space) start = at;
            } else if (space) {
                end = at;
                break;
            }
            // Moves on by at least one byte, so the loop ends even if a step reports length 0.
            at += std::max<std::size_t>(1, step.length);
        }
        if (start == std::string_view::npos) continue;
        // For "printer Office is idle", start is 0 and end is 6, which gives "Office".
        std::string name(after.substr(start, end - start));
        printers.push_back({name, default_name && *default_name == name});
    }
    return printers;
}

std::vector<Printer> list_printers(std::chrono::milliseconds timeout) {
    // The exit status is not consulted, so printers that were listed are kept even if lpstat ends
    // with an error code.
    auto child = run("lpstat", {"-p", "-d"}, timeout);
    if (!child || child->timed_out) return {};
    return parse_printers(child->out);
}

}  // namespace qw::print
