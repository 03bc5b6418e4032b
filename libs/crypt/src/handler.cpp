// Reading /Encrypt and transforming the strings and streams of indirect objects.
#include <cmath>
#include <limits>

#include "quirewell/crypt/security.hpp"

namespace qw::crypt {
namespace {

using cos::Object;

// Follows a single reference: when the resolver answers with another reference, that comes back as
// it is and fails the callers' type tests. A null pointer, or a reference without a resolver,
// counts as a missing entry.
std::optional<Object> resolved(const Object* value, const Resolver& resolve) {
    if (!value) return std::nullopt;
    if (auto ref = value->as_reference()) {
        if (!resolve) return std::nullopt;
        return resolve(*ref);
    }
    return *value;
}

// An Integer, or a finite integral Real converted with saturation.
std::optional<std::int64_t> integer_of(const std::optional<Object>& value) {
    if (!value) return std::nullopt;
    if (auto i = value->as_integer()) return *i;
    if (auto r = value->as_real()) {
        const double d = *r;
        // A Real of 3.0 reads as 3, while 3.5, infinity and NaN yield nothing.
        if (!std::isfinite(d) || d - std::trunc(d) != 0.0) return std::nullopt;
        // The bounds come before the cast because converting a double outside the int64 range is
        // undefined. 2^63 does not fit, hence >=, while -2^63 does, hence <.
        if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A missing entry and one of another type both give the empty string, so callers cannot tell them
// apart.
Bytes string_of(const std::optional<Object>& value) {
    if (value)
        if (auto s = value->as_string()) return s->bytes;
    return {};
}

// A missing or unknown /CFM becomes None, with which crypt_data returns its input unchanged.
CryptMethod method_of_cfm(const cos::Dictionary& filter) {
    const auto cfm = filter.get_name("CFM");
    if (!cfm) return CryptMethod::None;
    if (*cfm == "V2") return CryptMethod::Rc4;
    if (*cfm == "AESV2") return CryptMethod::AesV2;
    if (*cfm == "AESV3") return CryptMethod::AesV3;
    return CryptMethod::None;
}

// A crypt filter /Length below 33 is in bytes, anything larger in bits.
std::int64_t filter_length_bits(std::int64_t value) {
    // So 16 becomes 128 and 32 becomes 256, while 40 and 128 are kept as bits.
    if (value >= 33) return value;
    // Signed overflow is undefined, so a hugely negative length saturates; at the upper end the
    // value is at most 32 here and cannot overflow.
    if (value < std::numeric_limits<std::int64_t>::min() / 8) return std::numeric_limits<std::int64_t>::min();
    return value * 8;
}

// Low byte first, with bytes above `count` dropped: 0x01020304 with a count of 3 appends 04 03 02.
void append_le(Bytes& out, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The AES block size, which is also the size of the IV stored in front of AES data.
constexpr std::size_t kBlock = 16;

// The crypt filter a stream names in its own /Filter, if any.
std::optional<Bytes> own_crypt_filter(const cos::Dictionary& dict) {
    std::vector<Bytes> names;
    if (const Object* f = dict.get("Filter")) {
        if (auto n = f->as_name()) {
            names.push_back(n->bytes);
        } else if (auto a = f->as_array()) {
            for (const Object& e : *a)
                if (auto n = e.as_name()) names.push_back(n->bytes);
        }
    }
    std::size_t pos = 0;
    while (pos < names.size() && names[pos] != "Crypt") ++pos;
    // Nothing here lets walk fall back to the handler's own stream filter, which is different from
    // answering Identity.
    if (pos == names.size()) return std::nullopt;

    const cos::Dictionary* params = nullptr;
    if (const Object* dp = dict.get("DecodeParms")) {
        if (auto d = dp->as_dictionary()) {
            // A lone dictionary belongs to the first filter, so it says nothing about a Crypt
            // filter further down the chain.
            if (pos == 0) params = d;
        } else if (auto a = dp->as_array()) {
            // An array of parameters runs parallel to the filters; one that is too short, or holds
            // a non-dictionary at this place, leaves the name to the default below.
            if (pos < a->size()) params = (*a)[pos].as_dictionary();
        }
    }
    if (params)
        if (auto name = params->get_name("Name")) return *name;
    // A Crypt filter without a /Name means Identity, which select_method turns into None.
    // Returning nothing instead would transform a stream that asked to be left alone.
    return Bytes("Identity");
}

// Rebuilds the value recursively with one `id` for every nested string, since keys are derived
// from the enclosing indirect object and not from the nesting. References reach the default case
// and stay as they are, so their targets need a call of their own with their own id.
Object walk(const Object& object, const SecurityHandler& handler, cos::ObjectId id, bool decrypting) {
    switch (object.kind()) {
        case Object::Kind::String: {
            const auto& s = *object.as_string();
            const CryptMethod m = select_method(handler, Target::String);
            Bytes out = crypt_data(handler.file_key, m, id.number, id.generation, s.bytes, !decrypting);
            // Ciphertext is arbitrary binary, so an encrypted string is marked as hexadecimal;
            // decrypting keeps the form it had.
            return Object(cos::String{std::move(out), decrypting ? s.hex : true});
        }
        case Object::Kind::Array: {
            cos::Array out;
            out.reserve(object.as_array()->size());
            for (const Object& e : *object.as_array()) out.push_back(walk(e, handler, id, decrypting));
            return Object(std::move(out));
        }
        case Object::Kind::Dictionary: {
            cos::Dictionary out = *object.as_dictionary();
            for (auto& e : out.entries()) e.value = walk(e.value, handler, id, decrypting);
            return Object(std::move(out));
        }
        case Object::Kind::Stream: {
            const cos::Stream& in = *object.as_stream();
            const auto type = in.dict.get_name("Type");
            // A cross-reference stream is needed to find objects before any key exists, so it
            // stays plain, including the strings in its dictionary.
            if (type == "XRef") return object;
            cos::Stream out;
            out.dict = in.dict;
            for (auto& e : out.dict.entries()) e.value = walk(e.value, handler, id, decrypting);
            // Set before the early returns below, so that an untransformed stream still carries
            // its data.
            out.data = in.data;
            // Only the data stays plain: the strings of the dictionary were already transformed
            // above. This test also precedes the stream's own Crypt filter, which therefore has no
            // say here.
            if (type == "Metadata" && !handler.params.encrypt_metadata) return Object(std::move(out));
            CryptMethod m;
            if (auto name = own_crypt_filter(in.dict))
                m = select_method(handler, Target::Named, *name);
            else
                m = select_method(handler, type == "EmbeddedFile" ? Target::EmbeddedFile : Target::Stream);
            if (m == CryptMethod::None || !in.data) return Object(std::move(out));
            const auto bytes = in.bytes();
            Bytes result = crypt_data(handler.file_key, m, id.number, id.generation,
                                      BytesView(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                      !decrypting);
            out.data = cos::make_shared_bytes(std::vector<std::uint8_t>(result.begin(), result.end()));
            return Object(std::move(out));
        }
        default: return object;
    }
}

}  // namespace

// Reports no errors: a missing or mistyped entry takes its default. /V has to be read before the
// key length, because it decides where that length comes from.
EncryptionParams read_encryption_params(const cos::Dictionary& encrypt, const Resolver& resolve) {
    EncryptionParams p;
    auto get = [&](cos::BytesView key) { return resolved(encrypt.get(key), resolve); };
    if (auto f = encrypt.get_name("Filter")) p.filter = *f;
    p.v = integer_of(get("V")).value_or(0);
    p.r = integer_of(get("R")).value_or(0);
    // A /P that is no integer (missing, null, a real) keys the file as -4, as the page interpreter
    // reads it.
    if (auto v = get("P"); v && v->as_integer()) p.p = static_cast<std::int32_t>(static_cast<std::uint32_t>(*v->as_integer()));
    else p.p = -4;
    // Anything but a direct boolean leaves the default, true.
    if (const Object* m = encrypt.get("EncryptMetadata"))
        if (auto b = m->as_bool()) p.encrypt_metadata = *b;
    p.o = string_of(get("O"));
    p.u = string_of(get("U"));
    p.oe = string_of(get("OE"));
    p.ue = string_of(get("UE"));
    p.perms = string_of(get("Perms"));

    std::optional<std::int64_t> std_cf_length;
    if (auto cf = get("CF"); cf && cf->dict()) {
        for (const auto& entry : cf->dict()->entries()) {
            auto value = resolved(&entry.value, resolve);
            // A skipped entry is unknown to select_method, so a filter name that points to it
            // selects None.
            if (!value || !value->dict()) continue;
            const cos::Dictionary& filter = *value->dict();
            p.crypt_filters.push_back({entry.key, method_of_cfm(filter)});
            // Only StdCF sets the key length, and the first one that has a /Length wins. It is
            // used for /V 4 alone.
            if (entry.key == "StdCF" && !std_cf_length) std_cf_length = filter.get_integer("Length").transform(filter_length_bits);
        }
    }
    if (auto s = encrypt.get_name("StmF")) p.stm_f = *s;
    if (auto s = encrypt.get_name("StrF")) p.str_f = *s;
    if (auto s = encrypt.get_name("EFF")) p.eff = *s;

    // /V 5 fixes 256 bits whatever the dictionary says. /V 4 uses the StdCF length, so 16 there
    // gives 128 bits, and 128 when there is none; lower versions read the top-level /Length, by
    // default 40.
    if (p.v >= 5)
        p.length = 256;
    else if (p.v == 4)
        p.length = std_cf_length.value_or(128);
    else
        p.length = integer_of(get("Length")).value_or(40);
    // No key has a length outside 40…128 bits or one that is no whole number of bytes: such a
    // /Length is read as the 128 bits that writers of it meant (what qpdf reads as well).
    if (p.v < 4 && (p.length < 40 || p.length > 128 || p.length % 8 != 0)) p.length = 128;
    return p;
}

Bytes file_identifier(const cos::Dictionary& trailer) {
    if (const cos::Object* id = trailer.get("ID"))
        if (auto a = id->as_array(); a && !a->empty())
            if (auto s = a->front().as_string()) return s->bytes;
    return {};
}

cos::Result<SecurityHandler> open_encrypt_dictionary(const cos::Dictionary& encrypt, BytesView file_id,
                                                     std::optional<std::string_view> password,
                                                     const Resolver& resolve) {
    auto handler = open(read_encryption_params(encrypt, resolve), file_id, password);
    if (!handler) return std::unexpected(to_cos_error(handler.error(), password.has_value()));
    return std::move(*handler);
}

CryptMethod select_method(const SecurityHandler& handler, Target target, BytesView name) {
    const EncryptionParams& p = handler.params;
    // Crypt filters exist only from /V 4 on; below it RC4 applies to every target, even a stream
    // that names a filter itself.
    if (p.v < 4) return CryptMethod::Rc4;
    BytesView filter;
    switch (target) {
        case Target::String: filter = p.str_f; break;
        case Target::Stream: filter = p.stm_f; break;
        // Without an /EFF, embedded files are treated like other streams.
        case Target::EmbeddedFile: filter = p.eff.empty() ? p.stm_f : p.eff; break;
        case Target::Named: filter = name; break;
    }
    // Tested before the list, so a /CF entry called Identity cannot give that name another
    // meaning.
    if (filter.empty() || filter == "Identity") return CryptMethod::None;
    // With duplicate names the first entry counts; a name not in the list falls through to None.
    for (const CryptFilter& f : p.crypt_filters)
        if (f.name == filter) return f.method;
    return CryptMethod::None;
}

Bytes object_key(BytesView file_key, CryptMethod method, std::uint32_t number, std::uint16_t generation) {
    // AES-256 uses the file key directly for all objects, so number and generation play no part.
    if (method == CryptMethod::AesV3) return Bytes(file_key);
    Bytes input(file_key);
    append_le(input, number, 3);
    append_le(input, generation, 2);
    // The fixed suffix gives AES a different key from the one RC4 would get for the same object.
    if (method == CryptMethod::AesV2) input.append("sAlT");
    Bytes h = md5(input);
    // Five bytes more than the file key, up to the 16 that MD5 yields: a 5-byte file key gives a
    // 10-byte object key, a 16-byte one gives 16.
    h.resize(std::min<std::size_t>(file_key.size() + 5, 16));
    return h;
}

Bytes crypt_data(BytesView file_key, CryptMethod method, std::uint32_t number, std::uint16_t generation,
                 BytesView data, bool encrypt) {
    if (method == CryptMethod::None) return Bytes(data);
    const Bytes key = object_key(file_key, method, number, generation);
    // RC4 is its own inverse, so `encrypt` makes no difference here.
    if (method == CryptMethod::Rc4) return rc4(key, data);
    if (!encrypt) {
        // The first block is the IV. Shorter data has no complete one and gives an empty result,
        // as does data of exactly 16 bytes, where no ciphertext follows.
        if (data.size() < kBlock) return {};
        return aes_cbc_decrypt(key, data.substr(0, kBlock), data.substr(kBlock), true);
    }
    // The IV depends only on key, object and plaintext, so the output is reproducible.
    Bytes iv_input(key);
    // All four bytes of the number go in here, whereas object_key takes only the lower three.
    append_le(iv_input, number, 4);
    append_le(iv_input, generation, 2);
    iv_input.append(data);
    Bytes out = sha256(iv_input);
    out.resize(kBlock);
    // `out` holds just the IV while the call runs and becomes the prefix that decryption splits
    // off again. Padding always adds 1 to 16 bytes, so 20 bytes of data give 16 + 32 = 48, and 16
    // bytes give 48 as well.
    out.append(aes_cbc_encrypt(key, out, data, true));
    return out;
}

cos::Object crypt_object(const cos::Object& object, const SecurityHandler& handler, cos::ObjectId id,
                         bool decrypting) {
    return walk(object, handler, id, decrypting);
}

}  // namespace qw::crypt
