// Test helpers: hex, files in a scratch folder and running the independent openssl tool.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "quirewell/sign/bytes.hpp"

namespace qw::sign::test {

// Characters that aren't hex digits are skipped, so groups may be spaced: "01 42" gives the two
// bytes 0x01 and 0x42. A last digit without a partner is dropped.
inline Bytes hex(std::string_view text) {
    Bytes out;
    // Holds the first digit of a pair, or -1 when none is waiting; 0 could not mark that, being a
    // digit itself.
    int hi = -1;
    for (char c : text) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

inline Bytes operator+(Bytes a, BytesView b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string to_hex(BytesView bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A folder removed with its files when the test ends.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp writes the folder's real name over the X's, so it needs a string it may change.
        // If it fails, the path stays empty and the destructor removes nothing.
        std::string templ = (std::filesystem::temp_directory_path() / "qw-sign-XXXXXX").string();
        path_ = ::mkdtemp(templ.data()) ? templ : std::string();
    }
    ~ScratchDir() {
        // The overload with an error code doesn't throw when a file can't be removed, as a
        // destructor must not.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // An empty name gives the folder itself with a slash at the end.
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

inline void write_file(const std::string& path, BytesView data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that can't be opened reads as empty Bytes.
inline Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Run {
    // Stays -1 when the command could not be started or did not exit by itself, for instance when
    // a signal ended it.
    int status = -1;
    std::string output;  // stdout and stderr
};

// Runs a fixed command line of the test itself (never built from file data).
inline Run run(const std::string& command) {
    Run r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // Called after the output has been read to its end: pclose waits for the command, which could
    // itself be waiting for room in the pipe.
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline bool have_openssl() {
    // The tool is run once per process and the answer kept.
    static const bool present = run("openssl version").status == 0;
    return present;
}

}  // namespace qw::sign::test
