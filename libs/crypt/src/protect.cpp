// Building a new Standard security handler and its /Encrypt dictionary.
#include <algorithm>

#include "quirewell/crypt/security.hpp"

namespace qw::crypt {
namespace {

// Labels of derive_bytes: fixed, distinct, and never reused for anything else.
constexpr BytesView kFileKeyLabel = "file-key";  // 8 bytes
// Yields 32 bytes, which setup cuts into four salts of 8.
constexpr BytesView kSaltsLabel = "salts";       // 5 bytes
// Yields the four filler bytes that end the /Perms block.
constexpr BytesView kPermsLabel = "perms";       // 5 bytes
// Goes into the SipHash input of new_file_identifier, not through derive_bytes.
constexpr BytesView kIdentifierLabel = "quirewell id";

constexpr std::size_t kIdentifierBytes = 16;

// These values are arbitrary binary, so they are marked for the hexadecimal string form.
cos::Object hex(BytesView bytes) { return cos::Object::string(bytes, true); }

void append_le(Bytes& out, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

EncryptionParams params_for(const ProtectionSettings& s) {
    EncryptionParams p;
    p.filter = "Standard";
    p.p = permission_bits(s.permissions);
    switch (s.method) {
        case ProtectionMethod::Rc4_40: p.v = 1; p.r = 2; p.length = 40; break;
        case ProtectionMethod::Rc4_128: p.v = 2; p.r = 3; p.length = 128; break;
        case ProtectionMethod::Aes128: p.v = 4; p.r = 4; p.length = 128; break;
        case ProtectionMethod::Aes256: p.v = 5; p.r = 6; p.length = 256; break;
    }
    // Below /V 4 the request's metadata choice is ignored and stays true, and the filter list
    // stays empty because select_method picks RC4 from /V alone.
    if (p.v >= 4) {
        p.encrypt_metadata = s.encrypt_metadata;
        // The name has to equal stm_f, str_f and the /CF key in make_encrypt_dictionary; with a
        // mismatch select_method would find no filter and leave data plain.
        p.crypt_filters = {{"StdCF", p.v == 4 ? CryptMethod::AesV2 : CryptMethod::AesV3}};
        p.stm_f = "StdCF";
        p.str_f = "StdCF";
    }
    return p;
}

}  // namespace

std::int32_t permission_bits(std::int32_t requested) {
    // A request of -4 stays -4 (0xFFFFFFFC), and 0 becomes 0xFFFFF0C0, which is -3904: the
    // reserved high bits are set and the two lowest are cleared.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(requested) & 0xF3Cu) | 0xFFFFF0C0u);
}

Bytes derive_bytes(std::span<const std::uint8_t, 32> seed, BytesView label, std::size_t count) {
    Bytes input(reinterpret_cast<const char*>(seed.data()), seed.size());
    input.append(label);
    input.append(4, '\0');
    Bytes h = sha256(input);
    // The cap keeps resize from extending the hash with zero bytes when more than 32 are asked
    // for.
    h.resize(std::min<std::size_t>(count, 32));
    return h;
}

// The order of steps matters in both branches. Up to revision 4, /O enters the file key and the
// file key produces /U; in revision 6 the finished /U enters both owner hashes.
SecurityHandler setup(const ProtectionSettings& settings, BytesView file_id) {
    SecurityHandler h{params_for(settings), {}, false};
    EncryptionParams& p = h.params;
    if (p.r <= 4) {
        const Bytes user = password_bytes(settings.user_password);
        Bytes owner = password_bytes(settings.owner_password);
        // Without an owner password the user password takes its place, so /O is still built from a
        // password the user knows.
        if (owner.empty()) owner = user;
        const Bytes key = owner_key(owner, p);
        Bytes o = rc4(key, pad_password(user));
        if (p.r >= 3)
            for (std::uint8_t i = 1; i <= 19; ++i) {
                // Each round starts again from the original key, XORed with the round number: a
                // key byte 5A is 5B in round 1 and 58 in round 2. Recovering the user password
                // means undoing the rounds in reverse order.
                Bytes k = key;
                for (char& c : k) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ i);
                o = rc4(k, o);
            }
        // Must be stored before file_key is called, which reads it through `p`.
        p.o = std::move(o);
        h.file_key = file_key(user, p, file_id, p.encrypt_metadata);
        p.u = compute_u(h.file_key, p, file_id);
        return h;
    }

    // This key does not depend on the passwords; /UE and /OE each hold it encrypted under a key
    // hashed from one of them.
    h.file_key = derive_bytes(settings.seed, kFileKeyLabel, 32);
    const Bytes salts = derive_bytes(settings.seed, kSaltsLabel, 32);
    // Two salts per password: the first goes into the hash that checks it, the second into the one
    // that encrypts the file key. These are views, so `salts` has to outlive them.
    const BytesView uvs = BytesView(salts).substr(0, 8), uks = BytesView(salts).substr(8, 8);
    const BytesView ovs = BytesView(salts).substr(16, 8), oks = BytesView(salts).substr(24, 8);
    const Bytes user = prepare_password_aes256(settings.user_password);
    const Bytes owner = prepare_password_aes256(settings.owner_password);
    const Bytes zero_iv(16, '\0');

    // Hash, check salt and key salt make 32 + 8 + 8 = 48 bytes; /O has the same layout.
    p.u = hash_2b(user, uvs, {}, p.r);
    p.u.append(uvs);
    p.u.append(uks);
    // The file key is exactly two blocks, so without padding /UE is 32 bytes.
    p.ue = aes_cbc_encrypt(hash_2b(user, uks, {}, p.r), zero_iv, h.file_key, false);
    p.o = hash_2b(owner, ovs, p.u, p.r);
    p.o.append(ovs);
    p.o.append(oks);
    p.oe = aes_cbc_encrypt(hash_2b(owner, oks, p.u, p.r), zero_iv, h.file_key, false);

    // The parts add up to 4 + 4 + 1 + 3 + 4 = 16 bytes, exactly one block. With a zero IV, CBC on
    // a single block equals the ECB mode that the format prescribes for /Perms.
    Bytes perms;
    append_le(perms, static_cast<std::uint32_t>(p.p), 4);
    perms.append("\xff\xff\xff\xff");
    perms.push_back(p.encrypt_metadata ? 'T' : 'F');
    perms.append("adb");
    perms.append(derive_bytes(settings.seed, kPermsLabel, 4));
    p.perms = aes_cbc_encrypt(h.file_key, zero_iv, perms, false);
    return h;
}

cos::Dictionary make_encrypt_dictionary(const SecurityHandler& handler) {
    const EncryptionParams& p = handler.params;
    cos::Dictionary d;
    d.set("Filter", cos::Object::name("Standard"));
    d.set("V", cos::Object(p.v));
    d.set("R", cos::Object(p.r));
    d.set("Length", cos::Object(p.length));
    d.set("O", hex(p.o));
    d.set("U", hex(p.u));
    d.set("P", cos::Object(std::int64_t{p.p}));
    if (p.v >= 4) {
        const bool v3 = p.v >= 5;
        cos::Dictionary filter;
        filter.set("Type", cos::Object::name("CryptFilter"));
        filter.set("CFM", cos::Object::name(v3 ? "AESV3" : "AESV2"));
        // In bytes here, while the top-level /Length is in bits; filter_length_bits turns 16 back
        // into 128 on reading.
        filter.set("Length", cos::Object(v3 ? 32 : 16));
        filter.set("AuthEvent", cos::Object::name("DocOpen"));
        cos::Dictionary cf;
        cf.set("StdCF", cos::Object(std::move(filter)));
        d.set("CF", cos::Object(std::move(cf)));
        d.set("StmF", cos::Object::name("StdCF"));
        d.set("StrF", cos::Object::name("StdCF"));
        // Written only when false, since a reader takes a missing entry as true.
        if (!p.encrypt_metadata) d.set("EncryptMetadata", cos::Object(false));
        if (v3) {
            d.set("OE", hex(p.oe));
            d.set("UE", hex(p.ue));
            d.set("Perms", hex(p.perms));
        }
    }
    return d;
}

std::vector<std::uint32_t> encrypt_object_numbers(const cos::Object& encrypt, const Resolver& resolve) {
    constexpr std::size_t kMaxReached = 4096;  // an /Encrypt dictionary refers to a handful of objects
    std::vector<std::uint32_t> numbers;
    std::vector<cos::Object> pending{encrypt};
    // The bound is tested between objects, so the references of the last one taken are still all
    // added.
    while (!pending.empty() && numbers.size() < kMaxReached) {
        const cos::Object o = std::move(pending.back());
        pending.pop_back();
        std::vector<cos::ObjectId> refs;
        o.collect_references(refs);
        for (const cos::ObjectId& id : refs) {
            // A number is recorded before its target is searched, so reference cycles end.
            // Generations are not compared.
            if (std::find(numbers.begin(), numbers.end(), id.number) != numbers.end()) continue;
            numbers.push_back(id.number);
            if (resolve)
                if (auto target = resolve(id)) pending.push_back(std::move(*target));
        }
    }
    return numbers;
}

Bytes new_file_identifier(std::span<const std::uint8_t, 32> seed) {
    Bytes out;
    // Two 8-byte hashes that differ only in the index byte make up the 16 bytes; the same seed
    // gives the same identifier.
    for (std::uint8_t index : {0, 1}) {
        Bytes input;
        append_le(input, seed.size(), 8);
        input.append(reinterpret_cast<const char*>(seed.data()), seed.size());
        input.push_back(static_cast<char>(index));
        append_le(input, kIdentifierLabel.size(), 8);
        input.append(kIdentifierLabel);
        const std::uint64_t h = siphash(1, 3, 0, 0, input);
        // High byte first, the reverse of append_le: 0x0102030405060708 is written as 01 to 08.
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((h >> (8 * i)) & 0xff));
    }
    return out;
}

ProtectionIdentifier identifier_for_protection(const cos::Dictionary& trailer,
                                               std::span<const std::uint8_t, 32> seed) {
    if (const cos::Object* id = trailer.get("ID"))
        if (auto a = id->as_array(); a && a->size() == 2) {
            // Agrees with file_identifier, which also gives empty bytes for a first element that
            // is no string, so opening the file later feeds the same bytes into the key.
            const auto* first = a->front().as_string();
            return {first ? first->bytes : Bytes(), std::nullopt};
        }
    static_assert(kIdentifierBytes == 16);
    Bytes fresh = new_file_identifier(seed);
    // The key input equals the first element of the new array, which is what file_identifier will
    // read back. An /ID array of any size but two ends up here too and is replaced.
    return {fresh, cos::Object(cos::Array{hex(fresh), hex(fresh)})};
}

}  // namespace qw::crypt
