// Hostile /Encrypt dictionaries: read, open with a password, then transform objects both ways:
// under a handler the password opened, decrypting what was encrypted gives back the object.
// fuzz-deps: qw::crypt qw::cos_syntax
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quirewell/cos/parser.hpp"
#include "quirewell/crypt/security.hpp"

using namespace qw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    // The password is the text up to the first newline; the objects follow it.
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nl = rest.find('\n');
    const std::string_view password = nl == std::string_view::npos ? std::string_view() : rest.substr(0, nl);
    if (nl != std::string_view::npos) rest.remove_prefix(nl + 1);

    std::vector<cos::Object> objects;
    cos::Lexer lx(cos::as_bytes(rest));
    while (!lx.at_end() && objects.size() < 64) {
        const std::size_t before = lx.pos;
        if (auto r = cos::parse_object(lx)) objects.push_back(std::move(*r));
        if (lx.pos == before) ++lx.pos;
    }
    if (objects.empty() || !objects.front().dict()) return 0;

    auto resolve = [&](cos::ObjectId id) -> std::optional<cos::Object> {
        if (id.number < objects.size()) return objects[id.number];
        return std::nullopt;
    };
    const crypt::EncryptionParams params = crypt::read_encryption_params(*objects.front().dict(), resolve);
    crypt::Bytes file_id;
    for (const auto& o : objects)
        if (auto s = o.as_string()) {
            file_id = s->bytes;
            break;
        }
    std::optional<std::string_view> pw;
    if (flags & 1) pw = password;
    auto opened = crypt::open(params, file_id, pw);
    if (!opened) (void)crypt::to_string(opened.error()), (void)cos::to_string(crypt::to_cos_error(opened.error(), pw.has_value()));

    // Walk the objects under the handler, or under one with a key from the input when no password matched.
    crypt::SecurityHandler handler = opened ? *opened : crypt::SecurityHandler{params, crypt::Bytes(password), false};
    for (std::uint32_t n = 0; n < objects.size(); ++n) {
        const cos::ObjectId id{n * 0x01000001u, static_cast<std::uint16_t>(flags)};
        cos::Object enc = crypt::crypt_object(objects[n], handler, id, false);
        // A key the password did not open may suit no cipher; only an opened one must round-trip.
        if (opened && crypt::crypt_object(enc, handler, id, true) != objects[n]) __builtin_trap();
        (void)crypt::crypt_object(objects[n], handler, id, true);
        // The parser gives streams only inside indirect objects; make one from each dictionary.
        if (auto d = objects[n].as_dictionary()) {
            cos::Object s(cos::Stream{*d, cos::make_shared_bytes(cos::as_bytes(password))});
            const cos::Object back = crypt::crypt_object(crypt::crypt_object(s, handler, id, false), handler, id, true);
            if (opened && back != s) __builtin_trap();
        }
    }
    return 0;
}
