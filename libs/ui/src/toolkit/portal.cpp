/*
 * Talks to the desktop portal over the user's session bus for two jobs: reading or following the
 * colour scheme, and running the file chooser. Each public bus call opens its own connection and
 * owns it for as long as it lasts, so no connection is shared between threads. Both jobs subscribe
 * to a signal before making their method call, so nothing sent in between is lost. Signal handlers
 * run only inside sd_bus_process on the thread driving that connection, and pass results out
 * through their userdata pointer, which must outlive the slot. Bus failures become empty results
 * rather than exceptions.
 */
#include "toolkit/portal.hpp"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace qw::ui::portal {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kObject = "/org/freedesktop/portal/desktop";
constexpr std::uint64_t kSettingsTimeout = 1'000'000;  // microseconds
constexpr std::uint64_t kCallTimeout = 5'000'000;      // the chooser answers the call at once
// A tenth of a second: the longest pick_file sleeps before it asks `stop` again.
constexpr std::uint64_t kWaitStep = 100'000;

// Owning handles for the sd-bus objects. Locals are destroyed in reverse order, so a Slot or
// Message declared after its Bus is released while the connection still exists.
struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

Bus open_bus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return nullptr;
    return Bus(bus);
}

// Reads a colour scheme through however many variants wrap it (older portals wrap it twice).
std::optional<std::uint32_t> read_scheme(sd_bus_message* m) {
    // Four looks allow up to three variants around the number. For a value wrapped twice, the
    // first two looks each enter a variant and the third finds 'u' and reads it. Deeper nesting
    // gives none.
    for (int depth = 0; depth < 4; ++depth) {
        char type = 0;
        const char* contents = nullptr;
        // Zero means the message or container has nothing left, negative is an error; neither
        // holds a scheme.
        if (sd_bus_message_peek_type(m, &type, &contents) <= 0) return std::nullopt;
        if (type == 'u') {
            std::uint32_t value = 0;
            if (sd_bus_message_read(m, "u", &value) < 0) return std::nullopt;
            return value;
        }
        if (type != 'v' || sd_bus_message_enter_container(m, 'v', contents) < 0) return std::nullopt;
    }
    return std::nullopt;
}

// Handles SettingChanged, whose body is namespace, key and value. The portal sends it for every
// setting, so others are dropped here. An unreadable value reports nothing, while a readable one
// without a preference does call back, with none.
int on_setting_changed(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(m, "ss", &space, &key) < 0) return 0;
    if (std::string_view(space) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme") return 0;
    if (auto scheme = read_scheme(m)) (*static_cast<std::function<void(std::optional<bool>)>*>(userdata))(dark_from_scheme(*scheme));
    return 0;
}

// Blocks for up to kSettingsTimeout. Failure and "no preference" both come back as none, so
// callers can't tell them apart.
std::optional<bool> read_with(sd_bus* bus) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, kService, kObject, "org.freedesktop.portal.Settings", "Read") < 0)
        return std::nullopt;
    Message call(raw);
    if (sd_bus_message_append(call.get(), "ss", "org.freedesktop.appearance", "color-scheme") < 0) return std::nullopt;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply_raw = nullptr;
    const int r = sd_bus_call(bus, call.get(), kSettingsTimeout, &error, &reply_raw);
    // Freed before the result is checked, so both outcomes release it.
    sd_bus_error_free(&error);
    if (r < 0) return std::nullopt;
    Message reply(reply_raw);
    auto scheme = read_scheme(reply.get());
    return scheme ? dark_from_scheme(*scheme) : std::nullopt;
}

// One option of the a{sv} dictionary, its value a single basic value.
int append_option(sd_bus_message* m, const char* key, char type, const void* value) {
    const char signature[2] = {type, '\0'};
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', signature);
    if (r >= 0) r = sd_bus_message_append_basic(m, type, value);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// A folder as the portal takes it: its bytes with a closing NUL.
int append_folder(sd_bus_message* m, const std::string& folder) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', "current_folder");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "ay");
    // The size plus one takes in the NUL that c_str() guarantees: "/tmp" goes out as five bytes.
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', folder.c_str(), folder.size() + 1);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// One filter listing every extension as a glob ("*.pdf").
int append_filters(sd_bus_message* m, const std::vector<std::string>& extensions, const std::string& label) {
    // Without a label the extensions name the filter: "pdf" and "png" give "pdf, png".
    std::string name = label;
    if (name.empty())
        for (const std::string& e : extensions) name += (name.empty() ? "" : ", ") + e;
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', "filters");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a(sa(us))");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
    if (r >= 0) r = sd_bus_message_open_container(m, 'r', "sa(us)");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', name.c_str());
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
    for (const std::string& e : extensions) {
        const std::string glob = "*." + e;
        // The 0 marks the entry as a glob pattern; 1 would mean a MIME type.
        if (r >= 0) r = sd_bus_message_append(m, "(us)", 0u, glob.c_str());
    }
    // Closes the five containers opened above, innermost first: pattern list, filter struct,
    // filter list, variant, dictionary entry.
    for (int i = 0; i < 5 && r >= 0; ++i) r = sd_bus_message_close_container(m);
    return r;
}

struct Response {
    bool done = false;
    // Starts as a non-zero code, so an answer that can't be read counts as no choice made.
    std::uint32_t code = 2;
    std::vector<std::string> uris;
};

int on_response(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& response = *static_cast<Response*>(userdata);
    // Set before anything is parsed, so even a malformed answer ends the wait in pick_file.
    response.done = true;
    if (sd_bus_message_read(m, "u", &response.code) < 0) return 0;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) return 0;
        if (std::string_view(key) == "uris" && sd_bus_message_enter_container(m, 'v', "as") >= 0) {
            if (sd_bus_message_enter_container(m, 'a', "s") >= 0) {
                const char* uri = nullptr;
                while (sd_bus_message_read(m, "s", &uri) > 0 && uri) response.uris.emplace_back(uri);
            }
            // Nothing after the addresses is needed, so the containers still open are simply left.
            return 0;
        }
        // Skips the value of another key, then leaves the entry; without leaving it, the next one
        // could not be entered.
        if (sd_bus_message_skip(m, "v") < 0 || sd_bus_message_exit_container(m) < 0) return 0;
    }
    return 0;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<bool> dark_from_scheme(std::uint32_t scheme) {
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

std::optional<bool> read_prefers_dark() {
    Bus bus = open_bus();
    return bus ? read_with(bus.get()) : std::nullopt;
}

bool watch_prefers_dark(std::function<void(std::optional<bool>)> changed) {
    Bus bus = open_bus();
    if (!bus) return false;
    // The thread owns both the connection and `changed`, and runs until the bus fails. `changed`
    // is therefore called on this thread, and whatever it captures must stay valid that long. The
    // match gets the address of the captured copy, which outlives `slot`.
    std::thread([bus = std::move(bus), changed = std::move(changed)]() mutable {
        sd_bus_slot* raw = nullptr;
        const bool watching = sd_bus_match_signal(bus.get(), &raw, kService, kObject, "org.freedesktop.portal.Settings",
                                                  "SettingChanged", on_setting_changed, &changed) >= 0;
        Slot slot(raw);
        // Read after subscribing: a change arriving during this call is queued and delivered by
        // the loop below, after the first value.
        changed(read_with(bus.get()));
        // Without the match there is nothing to follow, so the thread ends after that one value,
        // though the caller was told true.
        if (!watching) return;
        for (;;) {
            const int r = sd_bus_process(bus.get(), nullptr);
            if (r < 0) return;
            // Waits only when nothing was left to process, since messages already queued would not
            // wake the wait.
            if (r == 0 && sd_bus_wait(bus.get(), UINT64_MAX) < 0) return;
        }
    }).detach();
    return true;
}

Choice pick_file(const FileDialogOptions& options, const std::function<bool()>& stop) {
    Bus bus = open_bus();
    if (!bus) return {};
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus.get(), &unique) < 0 || !unique) return {};
    // Shared by all calls and atomic, so dialogs opened from several threads get different tokens
    // and thus different request paths.
    static std::atomic<std::uint32_t> counter{0};
    const std::string token = fmt::format("quirewell{}", ++counter);
    const std::string path = request_path(unique, token);

    // Subscribe before asking, so a quick answer is not missed.
    Response response;
    // The handler writes into `response`, so that must stay declared before `slot`: the match is
    // then gone before its target is.
    sd_bus_slot* raw_slot = nullptr;
    if (sd_bus_match_signal(bus.get(), &raw_slot, kService, path.c_str(), "org.freedesktop.portal.Request", "Response",
                            on_response, &response) < 0)
        return {};
    Slot slot(raw_slot);

    const bool save = options.mode == FileDialogOptions::Mode::Save;
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &raw, kService, kObject, "org.freedesktop.portal.FileChooser",
                                       save ? "SaveFile" : "OpenFile") < 0)
        return {};
    Message call(raw);
    int r = sd_bus_message_append(call.get(), "ss", "", options.title.c_str());
    if (r >= 0) r = sd_bus_message_open_container(call.get(), 'a', "{sv}");
    if (r >= 0) r = append_option(call.get(), "handle_token", 's', token.c_str());
    // An int, as append_option needs for 'b'; it also serves as the true for "directory" and
    // "multiple".
    const int modal = 1;
    if (r >= 0) r = append_option(call.get(), "modal", 'b', &modal);
    if (options.mode == FileDialogOptions::Mode::Folder && r >= 0) r = append_option(call.get(), "directory", 'b', &modal);
    if (save && !options.file_name.empty() && r >= 0)
        r = append_option(call.get(), "current_name", 's', options.file_name.c_str());
    if (!options.folder.empty() && r >= 0) r = append_folder(call.get(), options.folder);
    if (!options.extensions.empty() && options.mode != FileDialogOptions::Mode::Folder && r >= 0)
        r = append_filters(call.get(), options.extensions, options.filter_name);
    if (options.several && options.mode == FileDialogOptions::Mode::Open && r >= 0)
        r = append_option(call.get(), "multiple", 'b', &modal);
    if (r >= 0) r = sd_bus_message_close_container(call.get());
    if (r < 0) return {};

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Only starts the request. The reply's content is not used, because the path it would name was
    // worked out beforehand from the token; the user's choice comes later as the Response signal.
    r = sd_bus_call(bus.get(), call.get(), kCallTimeout, &error, &reply);
    sd_bus_error_free(&error);
    if (r < 0) return {};  // no portal, or none with a file chooser
    sd_bus_message_unref(reply);

    // From here on the portal has taken the request, so every return says answered and the caller
    // does not ask a second time. Paths stay empty unless the whole choice is usable.
    Choice choice{.answered = true};
    while (!response.done) {
        if (stop && stop()) return choice;
        r = sd_bus_process(bus.get(), nullptr);
        if (r < 0) return choice;
        if (r == 0 && sd_bus_wait(bus.get(), kWaitStep) < 0) return choice;
    }
    if (response.code != 0 || response.uris.empty()) return choice;
    for (const std::string& uri : response.uris) {
        auto local = path_from_uri(uri);
        if (!local) {
            std::fprintf(stderr, "quirewell: the file chooser gave an address that is not a local file\n");
            // One address that is not local drops the whole choice: of three files with a remote
            // second, none is returned rather than the first alone.
            choice.paths.clear();
            return choice;
        }
        choice.paths.push_back(std::move(*local));
    }
    choice.path = choice.paths.front();
    return choice;
}

std::optional<std::string> path_from_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() || uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    // Removes nine of the ten characters matched, keeping the slash that starts the path.
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    if (!rest.starts_with('/')) return std::nullopt;  // another host
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A bare '?' or '#' would begin a query or fragment; in a file name they must come
        // escaped, as %3F and %23.
        if (rest[i] == '?' || rest[i] == '#') return std::nullopt;
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must exist: "/a%2" has size 4 with '%' at 2, and 2 + 2 >= 4 refuses it.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = hex_digit(rest[i + 1]);
        const int lo = hex_digit(rest[i + 2]);
        // %00 is refused too, since a NUL would cut the path short wherever it is used as a C
        // string.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        // For "%20" the digits 2 and 0 give 32, a space. Bytes are decoded singly, so a UTF-8
        // character spans several escapes.
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

// Must match the portal's own rule exactly, or pick_file listens on a path that never signals.
// ":1.42" with token "quirewell1" gives "/org/freedesktop/portal/desktop/request/1_42/quirewell1".
std::string request_path(std::string_view unique_name, std::string_view token) {
    std::string sender;
    for (const char c : unique_name) {
        if (c == ':') continue;
        sender += c == '.' ? '_' : c;
    }
    return fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);
}

}  // namespace qw::ui::portal
