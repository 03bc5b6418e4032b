// Web addresses in page text. Every per-candidate question (where the run ends, where its trailing
// punctuation starts, whether it holds a full stop, its UTF-8 length) is answered from tables built
// in one pass, so hostile text with many prefixes in one long run stays linear.
#include <string_view>

#include "quirewell/annot/links.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::annot {
namespace {

bool is_delimiter(char32_t c) {
    return c == '<' || c == '>' || c == '"' || c == '\'' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' ||
           c == '}';
}

bool is_trailing_punctuation(char32_t c) {
    return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?';
}

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

bool starts_with(std::span<const char32_t> text, std::size_t at, std::u32string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (text[at + i] != prefix[i]) return false;
    return true;
}

}  // namespace

std::vector<UrlMatch> detect_urls(std::span<const char32_t> text) {
    std::vector<UrlMatch> matches;
    const std::size_t n = text.size();
    if (n == 0) return matches;
    std::vector<char32_t> lower(n);
    for (std::size_t i = 0; i < n; ++i) lower[i] = cos::simple_lower(text[i]);

    // run_end[i]: first white space or delimiter at or after i. trimmed[e]: e moved back over
    // trailing punctuation. stops[i], bytes[i]: full stops and UTF-8 bytes before i.
    std::vector<std::size_t> run_end(n + 1, n), trimmed(n + 1, 0), stops(n + 1, 0), bytes(n + 1, 0);
    for (std::size_t i = n; i-- > 0;)
        run_end[i] = cos::is_white_space(text[i]) || is_delimiter(text[i]) ? i : run_end[i + 1];
    for (std::size_t e = 0; e <= n; ++e) {
        trimmed[e] = e > 0 && is_trailing_punctuation(text[e - 1]) ? trimmed[e - 1] : e;
        if (e < n) {
            stops[e + 1] = stops[e] + (text[e] == '.' ? 1 : 0);
            bytes[e + 1] = bytes[e] + utf8_length(text[e]);
        }
    }

    std::size_t k = 0;
    while (k < n) {
        const bool may_start = k == 0 || !cos::is_alphanumeric(lower[k - 1]);
        const std::span<const char32_t> copy(lower);
        const bool www = may_start && starts_with(copy, k, U"www.");
        if (may_start && (www || starts_with(copy, k, U"http://") || starts_with(copy, k, U"https://"))) {
            const std::size_t end = std::max(k, trimmed[run_end[k]]);
            if (bytes[end] - bytes[k] >= 7 && stops[end] - stops[k] > 0) {
                std::string candidate;
                for (std::size_t i = k; i < end; ++i) cos::append_utf8(candidate, text[i]);
                matches.push_back({k, end, www ? "http://" + candidate : candidate});
                k = end;
                continue;
            }
        }
        ++k;
    }
    return matches;
}

}  // namespace qw::annot
