/*
 * Checks the update check at three levels: reading a release reply from a string, fetching one
 * over HTTPS, and running the user's command inside an App. The fetch tests talk to a Python
 * server on the loopback address, whose certificate is signed by an authority made afresh in a
 * scratch folder. The server logs what it is asked, so a test can count requests and compare
 * headers as well as results. The fixture must start the server before a test body runs and stop
 * it before the folder is deleted; without openssl or python3 those tests are skipped.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"
#include "core/app.hpp"
#include "core/release_check.hpp"

// Handed to posix_spawnp so that the server inherits this process's environment, PATH included.
extern char** environ;

namespace qw::ui::updates {
namespace {

namespace fs = std::filesystem;

// The page a release falls back to when the reply's own link is missing or refused. Names under
// .invalid are reserved and never resolve.
constexpr std::string_view kPage = "https://updates.invalid/q/releases";

// A bad link costs only the link: the tag is kept and the page becomes kPage. A bad tag costs the
// whole result.
TEST(ReleaseReply, TagAndPage) {
    // The two sides of the tag's length limit: 64 characters pass and 65 give "no release found".
    const std::string tag65(65, 'v'), tag64(64, 'v');
    struct Case {
        std::string body;
        ReleaseResult result;
    };
    const auto release = [](std::string tag, std::string page) { return ReleaseResult(Release{tag, page}); };
    const auto none = ReleaseResult(std::unexpected(std::string("no release found")));
    // A link is kept when it continues below kPage after a slash. "releases-evil/x" shares kPage's
    // characters but has no slash after them, so it falls back; so do links with a query, a
    // fragment or a backslash, and a link that isn't a string. The doubled backslash is JSON's
    // escape for one.
    const Case cases[] = {
        {R"({"tag_name":"v1.2","html_url":"https://updates.invalid/q/releases/tag/v1.2"})",
         release("v1.2", "https://updates.invalid/q/releases/tag/v1.2")},
        {R"({"tag_name":"v1.2","html_url":"https://updates.invalid/q/releases"})", release("v1.2", std::string(kPage))},
        {R"({"tag_name":"v1.2","html_url":"https://updates.invalid/q/releases/tag/v1.2?x=1"})", release("v1.2", std::string(kPage))},
        {R"({"tag_name":"v1.2","html_url":"https://updates.invalid/q/releases/tag/v1.2#top"})", release("v1.2", std::string(kPage))},
        {R"({"tag_name":"v1.2","html_url":"https://updates.invalid/q/releases/a\\b"})", release("v1.2", std::string(kPage))},
        {R"({"tag_name":"v1.2","html_url":"https://updates.invalid/q/releases-evil/x"})", release("v1.2", std::string(kPage))},
        {R"({"tag_name":"v1.2","html_url":"https://elsewhere.invalid/"})", release("v1.2", std::string(kPage))},
        {R"({"tag_name":"v1.2","html_url":7})", release("v1.2", std::string(kPage))},
        {R"({"tag_name":"v1.2"})", release("v1.2", std::string(kPage))},
        {fmt::format(R"({{"tag_name":"{}"}})", tag64), release(tag64, std::string(kPage))},
        {fmt::format(R"({{"tag_name":"{}"}})", tag65), none},
        {R"({"tag_name":""})", none},
        {R"({"tag_name":5})", none},
        {R"([{"tag_name":"v1"}])", none},
        {R"("v1")", none},
    };
    for (const Case& c : cases) EXPECT_EQ(read_release_reply(c.body, kPage), c.result) << c.body;

    // Bodies that fail before any tag is looked for: text after the object, a byte that is not
    // UTF-8, nothing at all, and one byte more than kMaxReplyBytes.
    for (const std::string& bad : {std::string(R"({"tag_name":"v1"} x)"), std::string("{\"tag_name\":\"\xff\"}"),
                                   std::string(""), std::string(kMaxReplyBytes + 1, ' ')}) {
        const ReleaseResult result = read_release_reply(bad, kPage);
        // The cut keeps the oversized body from flooding the failure message.
        ASSERT_FALSE(result) << bad.substr(0, 40);
        EXPECT_TRUE(result.error().starts_with("unreadable answer (")) << result.error();
    }
}

// A local HTTPS server with its own test authority, run by python3.
class LocalServer {
public:
    // Makes the authority, then the server's key and request, then the signed certificate, and
    // last writes and starts the script. Any failure leaves ready_ false, which the fixture turns
    // into a skip.
    explicit LocalServer(const fs::path& dir) : dir_(dir) {
        const auto run = [&](const std::string& command) { return testing::run_status(command) == 0; };
        const std::string d = dir.string();
        // The && chain stops at the first step that fails, as each step needs the files of the one
        // before. The address goes into subjectAltName because a client that verifies an IP
        // address looks there, not at the common name.
        ready_ = testing::have_tool("openssl") && testing::have_tool("python3") &&
                 run(fmt::format("cd '{}' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                 "-keyout ca.key -out ca.pem -days 2 -subj /CN=QwTestCA",
                                 d)) &&
                 run(fmt::format("cd '{}' && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                 "-keyout server.key -out server.csr -subj /CN=127.0.0.1",
                                 d)) &&
                 run(fmt::format("cd '{}' && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && openssl x509 -req "
                                 "-in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
                                 "-extfile ext.cnf",
                                 d));
        if (!ready_) return;
        // Port 0 lets the system pick a free port. The number is written to port.tmp and then
        // renamed, so whoever sees "port" sees it whole, and by then the socket is already
        // listening. A request is logged before it is answered, so slow and missing paths count
        // too. "/big" sends 2 MiB and two quotes, 2,097,154 bytes.
        testing::write_file(d + "/server.py", R"PY(
import http.server, os, ssl, sys, time
root = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(root, 'requests.log'), 'a') as log:
            log.write('%s|%s|%s\n' % (self.path, self.headers.get('User-Agent'), self.headers.get('Accept')))
        if self.path == '/slow':
            time.sleep(5)
        if self.path == '/latest':
            body = b'{"tag_name": "v9.9", "html_url": "https://updates.invalid/q/releases/tag/v9.9"}'
        elif self.path == '/big':
            body = b'"' + b'a' * (2 << 20) + b'"'
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(root, 'server.pem'), os.path.join(root, 'server.key'))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(root, 'port.tmp'), 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(root, 'port.tmp'), os.path.join(root, 'port'))
server.serve_forever()
)PY");
        const std::string script = d + "/server.py";
        // The system's interpreter starts faster than a version manager's shim.
        const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        // The script sees the folder as sys.argv[1]. The casts are there because the call takes
        // pointers to non-const char; the strings behind them must live until it returns.
        char* argv[] = {const_cast<char*>(python), const_cast<char*>(script.c_str()), const_cast<char*>(d.c_str()), nullptr};
        if (::posix_spawnp(&pid_, python, nullptr, nullptr, argv, environ) != 0) {
            ready_ = false;
            return;
        }
        // Waits at most 200 times 25 ms, which is 5 seconds, for the port file. If no port can be
        // read after that, the server counts as not ready.
        for (int i = 0; i < 200 && !fs::exists(dir / "port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        port_ = testing::read_file(d + "/port");
        ready_ = !port_.empty();
    }
    // Waiting after the signal reaps the child and makes sure it has stopped writing to the
    // folder. The test on pid_ matters: kill with -1 would signal every process this user may
    // signal.
    ~LocalServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    // The first store never exists, so each fetch also has to pass over a missing file to reach
    // the second. An absolute `trust` replaces dir_ in the path join, which lets a caller name a
    // system store.
    ReleaseSource source(std::string_view path, std::string trust = "ca.pem") const {
        return {fmt::format("https://127.0.0.1:{}{}", port_, path), std::string(kPage),
                {(dir_ / "absent.pem").string(), (dir_ / trust).string()}, kRequestTimeoutMs};
    }
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        const std::string text = testing::read_file((dir_ / "requests.log").string());
        for (std::size_t at = 0; at < text.size();) {
            // A last line without a newline gives npos; substr then clips the huge length to the
            // rest of the text, and the loop ends.
            const std::size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    std::string port_;
    bool ready_ = false;
};

struct ReleaseCheckServer : ::testing::Test {
    fs::path dir = testing::scratch_folder("qw-release");
    std::optional<LocalServer> server;
    void SetUp() override {
        // Built in place, as a copy would share pid_ and its destructor would stop the child. A
        // skip in SetUp keeps the test body from running, but the destructor below still cleans
        // up.
        server.emplace(dir);
        if (!server->ready()) GTEST_SKIP() << "openssl and python3 are needed for the local HTTPS server";
    }
    ~ReleaseCheckServer() override {
        // The server goes first because it writes its log in the folder. The error_code form of
        // remove_all reports failures there instead of throwing out of a destructor.
        server.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

TEST_F(ReleaseCheckServer, AsksOnceOverHttpsWithinItsLimits) {
    EXPECT_EQ(fetch_latest_release(server->source("/latest")),
              ReleaseResult(Release{"v9.9", "https://updates.invalid/q/releases/tag/v9.9"}));
    // One line in the log means one request with no retry. Its fields are the path, the User-Agent
    // and the Accept header.
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"/latest|Quirewell/0.2.1|application/vnd.github+json"}));

    // The body is a valid JSON string, which at a normal size would give "no release found".
    // "Unreadable" therefore shows that the size limit acted.
    const ReleaseResult big = fetch_latest_release(server->source("/big"));
    ASSERT_FALSE(big);
    EXPECT_TRUE(big.error().starts_with("unreadable answer (")) << big.error();

    // Not found; plain HTTP; a server the store's roots do not vouch for.
    ReleaseSource plain = server->source("/latest");
    // Only the scheme changes, from "https" to "http"; the port stays that of the TLS server.
    plain.url.replace(0, 5, "http");
    std::vector<ReleaseSource> failing_sources{server->source("/missing"), plain};
    // The system's store is real but doesn't hold the test authority, so the certificate must be
    // refused. The row is added only where the store is at this path.
    if (fs::exists("/etc/ssl/certs/ca-certificates.crt"))
        failing_sources.push_back(server->source("/latest", "/etc/ssl/certs/ca-certificates.crt"));
    for (const ReleaseSource& failing : failing_sources) {
        const ReleaseResult result = fetch_latest_release(failing);
        ASSERT_FALSE(result) << failing.url;
        EXPECT_TRUE(result.error().starts_with("couldn't reach GitHub (")) << result.error();
    }

    ReleaseSource slow = server->source("/slow");
    // The server sleeps 5 seconds on this path, far beyond 300 ms, so the time limit ends the
    // request.
    slow.timeout_ms = 300;
    const ReleaseResult late = fetch_latest_release(slow);
    ASSERT_FALSE(late);
    // Leaves out the first letter so that "Timed out" and "timed out" both match.
    EXPECT_NE(late.error().find("imed out"), std::string::npos) << late.error();
}

// One store has a certificate's frame around text that doesn't decode, the other doesn't exist.
// Both must fail before anything is sent, which the server's empty log confirms.
TEST_F(ReleaseCheckServer, NoTrustedCertificatesMeansNoRequest) {
    testing::write_file((dir / "empty.pem").string(), "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    for (const char* store : {"empty.pem", "nothing-here.pem"})
        EXPECT_EQ(fetch_latest_release(server->source("/latest", store)),
                  ReleaseResult(std::unexpected(std::string("no trusted certificates found on this system"))));
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(ReleaseCheckServer, TwoCommandsInARowMakeOneRequest) {
    App app;
    const ReleaseSource source = server->source("/latest");
    // The source is captured by value, so the check holds its own copy however late it runs.
    app.updates.release_check = std::make_shared<const ReleaseCheck>([source] { return fetch_latest_release(source); });
    check_for_updates(app);
    // Closes the window while the first check's result is still uncollected. The second command
    // must show the window again without starting another request.
    app.updates.updates_open = false;
    check_for_updates(app);
    EXPECT_TRUE(app.updates.updates_open);
    // The result arrives through collect, so it has to be polled for. The deadline turns a check
    // that never finishes into a failed assertion instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::holds_alternative<Done>(app.updates.update_state) && std::chrono::steady_clock::now() < deadline) {
        collect(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::holds_alternative<Done>(app.updates.update_state));
    // An error becomes an empty Release here, so the comparison fails with a readable tag instead
    // of throwing.
    EXPECT_EQ(std::get<Done>(app.updates.update_state).result.value_or(Release{}).tag, "v9.9");
    EXPECT_EQ(server->requests().size(), 1u);
}

}  // namespace
}  // namespace qw::ui::updates
