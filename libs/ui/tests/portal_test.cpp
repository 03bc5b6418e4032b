#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "toolkit/portal.hpp"

namespace qw::ui::portal {
namespace {

TEST(Portal, FileAddressesBecomeLocalPaths) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    // Only an empty host or "localhost" counts as local. An escape that is cut short, is not
    // hexadecimal or stands for a zero byte refuses the whole address, as does a query part.
    const Case cases[] = {
        {"file:///home/a/b.pdf", "/home/a/b.pdf"},
        {"file:///tmp/a%20b%C3%A9.pdf", "/tmp/a b\xC3\xA9.pdf"},
        {"file://localhost/tmp/x.pdf", "/tmp/x.pdf"},
        {"file://server/share/x.pdf", std::nullopt},
        {"https://example.invalid/x.pdf", std::nullopt},
        {"file:///tmp/a%2", std::nullopt},
        {"file:///tmp/a%zz", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"file:///tmp/x.pdf?query", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(path_from_uri(c.uri), c.path) << c.uri;
}

TEST(Portal, RequestPathAndColourScheme) {
    // The caller's bus name loses its colon and its dot becomes an underscore: ":1.42" turns into
    // "1_42".
    EXPECT_EQ(request_path(":1.42", "quirewell1"), "/org/freedesktop/portal/desktop/request/1_42/quirewell1");
    // 1 is dark and 2 is light; 0 and unknown numbers mean no preference, which is not the same as
    // light.
    EXPECT_EQ(dark_from_scheme(0), std::nullopt);
    EXPECT_EQ(dark_from_scheme(1), true);
    EXPECT_EQ(dark_from_scheme(2), false);
    EXPECT_EQ(dark_from_scheme(7), std::nullopt);
}

// A session bus of our own, with a stand-in portal that answers every chooser with one file.
class FakePortal : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
        // With --fork the daemon leaves this process's control, so the printed pid is what
        // `TearDown` needs to stop it.
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out) GTEST_SKIP() << "dbus-daemon is not available";
        char address[512] = {};
        char pid[64] = {};
        const bool read = fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
        pclose(out);
        if (!read) GTEST_SKIP() << "dbus-daemon did not start";
        // `fgets` keeps the line break, which would otherwise become part of the address.
        address[strcspn(address, "\n")] = '\0';
        daemon_ = static_cast<pid_t>(atol(pid));
        // Has to come before the thread starts, because `sd_bus_open_user` reads this variable to
        // find the bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        server_ = std::thread([this] { serve(); });
        // Waits up to 200 times 10 ms, about two seconds, for the portal to own its name.
        for (int i = 0; i < 200 && !ready_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(ready_.load());
    }
    // Also runs after a skipped `SetUp`, when there may be no thread and no daemon. The thread is
    // joined first, so the bus is still there while it closes its connection.
    void TearDown() override {
        stop_ = true;
        if (server_.joinable()) server_.join();
        // The check matters: `kill` with -1, the initial value, would signal every process the
        // user may signal.
        if (daemon_ > 0) kill(daemon_, SIGTERM);
        if (saved_.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
    }

    // Serves both OpenFile and SaveFile. The arguments have to be read in the order of the
    // signature "ssa{sv}": two strings, then the options.
    static int open_file(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto& self = *static_cast<FakePortal*>(userdata);
        const char* parent = nullptr;
        const char* title = nullptr;
        if (sd_bus_message_read(m, "ss", &parent, &title) < 0) return -EINVAL;
        self.title_ = title;
        std::string token;
        sd_bus_message_enter_container(m, 'a', "{sv}");
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            if (std::string_view(key) == "handle_token") {
                const char* value = nullptr;
                sd_bus_message_read(m, "v", "s", &value);
                token = value;
            } else {
                if (std::string_view(key) == "filters") self.saw_filters_ = true;
                // An entry can be left only once its value has been read or skipped.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        const std::string path = request_path(sd_bus_message_get_sender(m), token);
        // The reply carries the request path and goes out before the Response signal on that same
        // path.
        sd_bus_reply_method_return(m, "o", path.c_str());
        sd_bus* bus = sd_bus_message_get_bus(m);
        // Response code 1 with no results means cancelled; code 0 comes with one "uris" entry
        // holding an array of one address.
        if (self.cancel_)
            sd_bus_emit_signal(bus, path.c_str(), "org.freedesktop.portal.Request", "Response", "ua{sv}", 1u, 0);
        else
            sd_bus_emit_signal(bus, path.c_str(), "org.freedesktop.portal.Request", "Response", "ua{sv}", 0u, 1, "uris",
                               "as", 1, "file:///tmp/chosen%20file.pdf");
        // A positive result tells sd-bus that the call was handled, as the reply has already been
        // sent.
        return 1;
    }
    static int read_setting(sd_bus_message* m, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(m, "v", "v", "u", 1u);  // older portals wrap the value twice
    }

    void serve() {
        sd_bus* bus = nullptr;
        if (sd_bus_open_user(&bus) < 0) return;
        // sd-bus keeps a pointer to the table instead of copying it, so the table must outlive the
        // registration.
        static const sd_bus_vtable chooser[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", open_file, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", open_file, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable settings[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Read", "ss", "v", read_setting, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        const char* object = "/org/freedesktop/portal/desktop";
        sd_bus_add_object_vtable(bus, nullptr, object, "org.freedesktop.portal.FileChooser", chooser, this);
        sd_bus_add_object_vtable(bus, nullptr, object, "org.freedesktop.portal.Settings", settings, this);
        // The name is claimed after both interfaces are registered, so a client that sees `ready_`
        // finds both of them.
        if (sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) >= 0) ready_ = true;
        while (!stop_) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0) break;
            // Waits at most 50,000 microseconds, so `stop_` is noticed within about 50 ms on an
            // idle bus.
            if (r == 0) sd_bus_wait(bus, 50'000);
        }
        sd_bus_flush_close_unref(bus);
    }

    std::string saved_;
    pid_t daemon_ = -1;
    std::thread server_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancel_{false};
    std::string title_;
    std::atomic<bool> saw_filters_{false};
};

TEST_F(FakePortal, ChooserAnswersAreTakenAndCancelIsNoFile) {
    FileDialogOptions options;
    options.title = "Open";
    options.extensions = {"pdf"};
    const Choice chosen = pick_file(options, {});
    EXPECT_TRUE(chosen.answered);
    EXPECT_EQ(chosen.path, "/tmp/chosen file.pdf");
    EXPECT_EQ(title_, "Open");
    EXPECT_TRUE(saw_filters_);

    // A cancelled chooser still counts as answered, unlike a portal that could not be reached.
    cancel_ = true;
    const Choice cancelled = pick_file(options, {});
    EXPECT_TRUE(cancelled.answered);
    EXPECT_EQ(cancelled.path, std::nullopt);

    EXPECT_EQ(read_prefers_dark(), true);
}

TEST(Portal, WithoutABusTheProgramAsksItself) {
    std::string saved;
    if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) saved = old;
    // Nothing listens at this address, so connecting fails. `answered` is then false, which lets
    // the caller tell "no portal" from "the user chose nothing".
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quirewell-bus", 1);
    EXPECT_FALSE(pick_file(FileDialogOptions{}, {}).answered);
    EXPECT_EQ(read_prefers_dark(), std::nullopt);
    if (saved.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

}  // namespace
}  // namespace qw::ui::portal
