/*
 * Reads certificates from a file that is either one DER certificate or text with any number of PEM
 * blocks, and writes a certificate as PEM. PEM text is scanned line by line, the base64 between
 * the markers is gathered and decoded at the end marker. One bad block fails the whole file.
 */
#include "quirewell/sign/certificate_file.hpp"

#include <string_view>

#include "quirewell/cos/base64.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::sign {

namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six bits are added per character and three bytes leave at each fourth. White space and '=' are
// skipped, so the padding is worked out from how many characters are left over.
Result<Bytes> decode_base64(std::string_view text) {
    Bytes out;
    std::uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=') continue;
        const auto v = kAlphabet.find(c);
        if (v == std::string_view::npos) return std::unexpected(Error::malformed("PEM base64"));
        group = group << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // Two characters hold 12 bits, of which the low four are filler: "TQ" gives 19 * 64 + 16 =
    // 1232, and shifted by four 77, the letter M.
    if (count == 2) out.push_back(static_cast<std::uint8_t>(group >> 4));
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return out;
}

}  // namespace

Result<std::vector<Certificate>> read_certificate_file(BytesView bytes) {
    std::vector<Certificate> out;
    // A DER certificate is a SEQUENCE and so starts with 0x30; anything else is treated as text.
    if (!bytes.empty() && bytes[0] == 0x30) {
        auto cert = Certificate::from_der(bytes);
        if (!cert) return std::unexpected(cert.error());
        out.push_back(std::move(*cert));
        return out;
    }
    const std::string text = cos::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::string_view rest = text;
    bool open = false;
    std::string collected;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string trimmed = cos::trim_white_space(line);
        if (trimmed == kBegin) {
            // A second begin marker drops what an unfinished block had gathered.
            open = true;
            collected.clear();
        } else if (trimmed == kEnd) {
            if (!open) continue;
            open = false;
            auto der = decode_base64(collected);
            if (!der) return std::unexpected(der.error());
            auto cert = Certificate::from_der(*der);
            if (!cert) return std::unexpected(cert.error());
            out.push_back(std::move(*cert));
        } else if (open) {
            collected += trimmed;
        }
    }
    if (out.empty()) return std::unexpected(Error::malformed("no certificate found (expected DER or PEM)"));
    return out;
}

std::string to_pem(BytesView der) {
    const std::string b64 = cos::base64(der);
    std::string out(kBegin);
    out += '\n';
    // 100 characters give lines of 64 and 36. The newline is written before a later line, so 128
    // characters leave no blank line.
    for (std::size_t at = 0; at < b64.size() || at == 0; at += 64) {
        if (at) out += '\n';
        out += b64.substr(at, 64);
        if (b64.empty()) break;
    }
    out += '\n';
    out += kEnd;
    out += '\n';
    return out;
}

}  // namespace qw::sign
