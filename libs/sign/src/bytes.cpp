/*
 * Small byte helpers: wiping memory, filling buffers from the kernel's random source, and
 * converting UTF-8 to big-endian UTF-16 without a byte order mark.
 */
#include "quirewell/sign/bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>

#include "quirewell/cos/unicode.hpp"

namespace qw::sign {

void cleanse(void* data, std::size_t size) {
    if (data && size) OPENSSL_cleanse(data, size);
}

// getrandom may return fewer bytes than asked, so the loop continues from what is filled. On
// failure the partly filled buffer is wiped before the error is returned.
Result<void> fill_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            cleanse(out.data(), out.size());
            return std::unexpected(Error::crypto(std::string("no randomness: ") + std::strerror(err)));
        }
        filled += static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::array<std::uint8_t, 16>> random_bytes() {
    std::array<std::uint8_t, 16> out{};
    if (auto r = fill_random(out); !r) return std::unexpected(r.error());
    return out;
}

Bytes utf16_be(std::string_view utf8) {
    Bytes out;
    out.reserve(utf8.size() * 2);
    auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    };
    for (char32_t c : cos::utf8_codepoints(utf8)) {
        std::uint32_t v = c;
        if (v < 0x10000) {
            unit(v);
        } else {
            // Above U+FFFF a surrogate pair is written: U+1F600 leaves 0xF600, giving D83D and
            // DE00.
            unit(0xD800 + ((v - 0x10000) >> 10));
            unit(0xDC00 + ((v - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace qw::sign
