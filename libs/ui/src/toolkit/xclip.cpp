/*
 * Hands a PNG to a clipboard program over a socket and learns from its exit status whether it took
 * the image. The order matters: the child's end is closed here after the spawn, the bytes are
 * sent, and the sending end is closed so that the child sees the end of its input before the wait
 * begins. The call blocks until the started process exits, so the program must do its lasting work
 * in a background process.
 */
#include "toolkit/xclip.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace qw::ui {

std::optional<std::string> serve_png_clipboard(std::span<const std::uint8_t> png, const std::string& program) {
    // A socket pair, so that a child that stops reading gives EPIPE rather than a signal.
    int fds[2];
    // Close-on-exec keeps both original descriptors out of the child; the copy that dup2 puts on
    // its standard input doesn't carry the flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return fmt::format("couldn't copy the image: {}", std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    // The server outlives the call: it keeps none of this process's output streams.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // argv needs writable strings, so these locals own the characters until the spawn has
    // returned.
    std::string name = program, selection = "-selection", clipboard = "clipboard", type = "-t", png_type = "image/png";
    char* argv[] = {name.data(), selection.data(), clipboard.data(), type.data(), png_type.data(), nullptr};
    pid_t pid = 0;
    // The error number is the return value here, not errno.
    const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed) {
        ::close(fds[0]);
        return fmt::format("couldn't start {}: {}", program, std::strerror(failed));
    }
    std::size_t sent = 0;
    while (sent < png.size()) {
        // A send may take only part of the data, so the loop goes on from `sent`.
        const ssize_t n = ::send(fds[0], png.data() + sent, png.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Checked before the byte count, so a child that failed and stopped reading is reported by its
    // exit status; -1 stands for an end by signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fmt::format("{} couldn't take the image (exit status {})", program,
                           WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (sent < png.size()) return fmt::format("{} stopped reading the image", program);
    return std::nullopt;
}

}  // namespace qw::ui
