// The release check: the request over libcurl, the reply's reading and the background thread.
#include "core/release_check.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quirewell/cos/unicode.hpp"
#include "core/app.hpp"

#ifndef QW_RELEASE_URL
#error "QW_RELEASE_URL must be set by the build"
#endif
#ifndef QW_RELEASES_PAGE
#error "QW_RELEASES_PAGE must be set by the build"
#endif
#ifndef QW_VERSION
#error "QW_VERSION must be set by the build"
#endif

namespace qw::ui::updates {

// The interface's end of one check: the result once sent, and the toolkit to wake for it.
struct ResultSlot {
    // Guards both members below, which the checking thread and the interface thread share.
    std::mutex mutex;
    std::optional<ReleaseResult> result;
    Context* wake = nullptr;  // cleared when the receiving end goes
};

class ResultChannel {
public:
    // The thread holds the other reference to the slot, so the slot lives until both ends are
    // finished with it.
    explicit ResultChannel(std::shared_ptr<ResultSlot> slot) : slot_(std::move(slot)) {}
    ResultChannel(const ResultChannel&) = delete;
    ResultChannel& operator=(const ResultChannel&) = delete;
    // Taking the lock waits out a wake-up already under way. Afterwards the thread may still store
    // its result but no longer touches the toolkit, so the channel must go before the Context
    // does.
    ~ResultChannel() {
        const std::lock_guard lock(slot_->mutex);
        slot_->wake = nullptr;
    }
    std::optional<ReleaseResult> try_take() {
        const std::lock_guard lock(slot_->mutex);
        // The exchange empties the slot, so a result is handed out once. Moving from the optional
        // alone would leave it engaged.
        return std::exchange(slot_->result, std::nullopt);
    }

private:
    std::shared_ptr<ResultSlot> slot_;
};

namespace {

constexpr std::size_t kMaxTrustFile = std::size_t{64} << 20;  // a system bundle is well under 1 MiB

// Every certificate of the first store file that exists, parsed and written again as PEM; blocks
// that do not parse are skipped.
std::string trusted_roots(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::string text;
        text.resize(kMaxTrustFile);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // The buffer starts at the full limit and is cut to what was read; anything beyond the
        // limit is ignored.
        text.resize(static_cast<std::size_t>(in.gcount()));
        std::string out;
        static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
        // The search goes on just one character after the last start. A block without its end line
        // runs on into the next block, and that next one is then still tried by itself.
        for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at + 1)) {
            const std::size_t end = text.find(kEnd, at);
            if (end == std::string::npos) break;
            const std::string_view block(text.data() + at, end + kEnd.size() - at);
            // The BIO reads from `text` in place, so the text must not change while it is open.
            BIO* source = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
            X509* certificate = source ? PEM_read_bio_X509(source, nullptr, nullptr, nullptr) : nullptr;
            if (certificate) {
                BIO* sink = BIO_new(BIO_s_mem());
                if (sink && PEM_write_bio_X509(sink, certificate) == 1) {
                    char* data = nullptr;
                    const long length = BIO_get_mem_data(sink, &data);
                    // The data belongs to the sink and has to be copied before the sink is freed.
                    if (length > 0) out.append(data, static_cast<std::size_t>(length));
                }
                BIO_free(sink);
                X509_free(certificate);
            }
            // BIO_free accepts null, so a source that could not be made needs no branch of its
            // own.
            BIO_free(source);
        }
        return out;
    }
    return {};
}

struct Reply {
    std::string body;
    bool too_long = false;
};

// libcurl calls this for each piece of the body and treats a return value other than the piece's
// size as an error. The too_long flag lets fetch_latest_release tell this stop from a network
// failure.
std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& reply = *static_cast<Reply*>(user);
    const std::size_t n = size * count;
    // Compared with the room left rather than by adding, so the sum cannot overflow. The body
    // never exceeds the limit, which keeps the subtraction from wrapping.
    if (n > kMaxReplyBytes - reply.body.size()) {
        reply.too_long = true;
        return 0;  // stops the transfer
    }
    reply.body.append(data, n);
    return n;
}

// libcurl, opened on the first check: linked at start it and its own libraries would take a few
// milliseconds of every start.
struct Curl {
    // dlsym gives untyped addresses, so each signature here must match the library's own; the
    // compiler cannot check it.
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// The library's functions, or why they could not be found.
const std::expected<Curl, std::string>& curl() {
    // Runs once, even if several threads arrive together. A failure is remembered as well, so a
    // library that could not be loaded is not tried again until the program restarts.
    static const std::expected<Curl, std::string> loaded = []() -> std::expected<Curl, std::string> {
        // The handle is never closed, which keeps the function pointers valid for the rest of the
        // run.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // dlerror may return null, and a std::string must not be built from that.
            const char* why = dlerror();
            return std::unexpected(why ? why : "libcurl.so.4 could not be opened");
        }
        Curl c{};
        bool found = true;
        auto bind = [&](auto& function, const char* name) {
            // decltype of a reference parameter is a reference type, so the reference is stripped
            // to get the pointer type for the cast.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            found = found && function;
        };
        bind(c.global_init, "curl_global_init");
        bind(c.easy_init, "curl_easy_init");
        bind(c.easy_setopt, "curl_easy_setopt");
        bind(c.easy_perform, "curl_easy_perform");
        bind(c.easy_cleanup, "curl_easy_cleanup");
        bind(c.easy_strerror, "curl_easy_strerror");
        bind(c.slist_append, "curl_slist_append");
        bind(c.slist_free_all, "curl_slist_free_all");
        if (!found) return std::unexpected(std::string("libcurl.so.4 lacks a function the check needs"));
        c.global_init(CURL_GLOBAL_DEFAULT);  // once, before any other thread uses the library
        return c;
    }();
    return loaded;
}

}  // namespace

ReleaseSource default_source() {
    // The certificate files are listed in the order trusted_roots tries them.
    return {QW_RELEASE_URL,
            QW_RELEASES_PAGE,
            {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem",
             "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/cert.pem"},
            kRequestTimeoutMs};
}

ReleaseResult read_release_reply(std::string_view body, std::string_view releases_page) {
    // take_body limits only downloads; this check covers text that comes from any other caller.
    if (body.size() > kMaxReplyBytes)
        return std::unexpected(fmt::format("unreadable answer (the reply is longer than {} bytes)", kMaxReplyBytes));
    if (cos::utf8_lossy(body) != body) return std::unexpected(std::string("unreadable answer (the reply is not UTF-8 text)"));
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(fmt::format("unreadable answer ({})", e.what()));
    }
    const auto tag = value.is_object() ? value.find("tag_name") : value.end();
    // The object test comes first, so `tag` is looked at only when it came from a real lookup.
    if (!value.is_object() || tag == value.end() || !tag->is_string()) return std::unexpected(std::string("no release found"));
    // The page starts as the general releases page and is replaced only if the reply's own link
    // passes the tests below.
    Release out{tag->get<std::string>(), std::string(releases_page)};
    if (out.tag.empty() || out.tag.size() > 64) return std::unexpected(std::string("no release found"));
    if (const auto url = value.find("html_url"); url != value.end() && url->is_string()) {
        const std::string& text = url->get_ref<const std::string&>();
        if (text.starts_with(releases_page)) {
            const std::string_view rest = std::string_view(text).substr(releases_page.size());
            // The link must be the releases page itself or lie below it. With a page P, "P/tag/v2"
            // is taken; "P-old" is not, for want of the slash, nor is "P/x?y", because of the
            // question mark.
            if (rest.empty() || (rest.starts_with('/') && rest.find_first_of("#?\\") == std::string_view::npos))
                out.page = text;
        }
    }
    return out;
}

ReleaseResult fetch_latest_release(const ReleaseSource& source) {
    // Read before libcurl is loaded, so a system without a certificate store is reported without
    // opening the library.
    std::string roots = trusted_roots(source.trust_files);
    if (roots.empty()) return std::unexpected(std::string("no trusted certificates found on this system"));

    const auto& loaded = curl();
    if (!loaded) return std::unexpected(fmt::format("couldn't reach GitHub (the HTTP client could not start: {})", loaded.error()));
    const Curl& lib = *loaded;
    CURL* handle = lib.easy_init();
    if (!handle) return std::unexpected(std::string("couldn't reach GitHub (the HTTP client could not start)"));
    // Starts empty so that the message below can tell whether libcurl wrote anything; it must
    // outlive the handle that is given its address.
    char error[CURL_ERROR_SIZE] = {};
    Reply reply;
    curl_slist* headers = lib.slist_append(nullptr, "Accept: application/vnd.github+json");
    // NOCOPY means libcurl reads `roots` in place, so the string has to stay unchanged until the
    // transfer ends.
    curl_blob blob{roots.data(), roots.size(), CURL_BLOB_NOCOPY};
    const std::string agent = std::string("Quirewell/") + QW_VERSION;
    lib.easy_setopt(handle, CURLOPT_URL, source.url.c_str());
    lib.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects have their own setting; this keeps one from leading to another protocol.
    lib.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // The transfer runs on a background thread, where libcurl must not use signals for its
    // timeouts.
    lib.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(handle, CURLOPT_TIMEOUT_MS, source.timeout_ms);
    // Turns HTTP statuses from 400 up into an error code, so an error page is not read as a
    // release.
    lib.easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    lib.easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    lib.easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    // Exactly the store's roots: no built-in bundle or folder besides them.
    lib.easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    lib.easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    lib.easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    lib.easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    lib.easy_setopt(handle, CURLOPT_WRITEFUNCTION, take_body);
    lib.easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = lib.easy_perform(handle);
    // The handle only refers to the list, so it can be freed only after the transfer.
    lib.slist_free_all(headers);
    lib.easy_cleanup(handle);

    // Tested before the code, because the stopped transfer also reports an error and would pass
    // for a connection failure.
    if (reply.too_long)
        return std::unexpected(fmt::format("unreadable answer (the reply is longer than {} bytes)", kMaxReplyBytes));
    if (code != CURLE_OK)
        return std::unexpected(fmt::format("couldn't reach GitHub ({})", *error ? error : lib.easy_strerror(code)));
    return read_release_reply(reply.body, source.releases_page);
}

// Both pointers are taken by value, so the slot and the check stay alive on this detached thread
// whatever the application lets go of.
void check_thread(std::shared_ptr<ResultSlot> slot, std::shared_ptr<const ReleaseCheck> check) {
    // Runs without the lock, so try_take on the interface thread does not wait for the network.
    ReleaseResult result = (*check)();
    const std::lock_guard lock(slot->mutex);
    slot->result = std::move(result);
    // The repaint gives the interface a frame in which collect can pick the result up.
    if (slot->wake) slot->wake->request_repaint();
}

void check_for_updates(App& app) {
    if (!app.updates.release_check) {
        app.open_url(QW_RELEASES_PAGE);
        return;
    }
    app.updates.updates_open = true;
    // One check at a time: asking again during a check only opens the display.
    if (std::holds_alternative<Checking>(app.updates.update_state)) return;
    auto slot = std::make_shared<ResultSlot>();
    // No lock is needed yet, as the thread that shares the slot has not started.
    slot->wake = app.context;
    // Has to come before the thread is started, since that call moves `slot` away.
    auto channel = std::make_shared<ResultChannel>(slot);
    try {
        std::thread(check_thread, std::move(slot), app.updates.release_check).detach();
    } catch (const std::system_error&) {
        throw std::runtime_error("failed to spawn thread");
    }
    // Set only once the thread is running, so a failed start leaves the earlier state in place.
    app.updates.update_state = Checking{std::move(channel)};
}

void collect(App& app) {
    auto* checking = std::get_if<Checking>(&app.updates.update_state);
    if (!checking) return;
    // Assigning Done destroys the Checking value and its channel, so `checking` must not be used
    // afterwards. The result is a local and survives that.
    if (auto result = checking->channel->try_take()) app.updates.update_state = Done{std::move(*result)};
}

}  // namespace qw::ui::updates
