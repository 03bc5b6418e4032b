/*
 * Reads and writes PKCS #12 files that hold a private key with its certificates. Reading verifies
 * the MAC if there is one, flattens the nested containers into a list of bags, then pairs the
 * first key with its certificate and treats the other certificates as the chain. One iteration
 * budget runs through the MAC check and the decryptions of a read, so the limit applies to the
 * file as a whole. Writing builds the same nesting from the inside out and computes the MAC last,
 * over the finished contents.
 */
#include "quirewell/sign/pkcs12.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "pkcs12_internal.hpp"
#include "quirewell/cos/try.hpp"

namespace qw::sign::pkcs12 {

namespace {

constexpr std::string_view kData = "1.2.840.113549.1.7.1";
constexpr std::string_view kEncryptedData = "1.2.840.113549.1.7.6";
constexpr std::string_view kKeyBag = "1.2.840.113549.1.12.10.1.1";
constexpr std::string_view kShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
constexpr std::string_view kCertBag = "1.2.840.113549.1.12.10.1.3";
constexpr std::string_view kX509Certificate = "1.2.840.113549.1.9.22.1";
constexpr std::string_view kLocalKeyId = "1.2.840.113549.1.9.21";
constexpr std::string_view kFriendlyName = "1.2.840.113549.1.9.20";
// Used both to derive the MAC key and as the count stored beside it; the two must agree or the
// file cannot be verified.
constexpr std::uint32_t kWriteIterations = 2048;

std::unexpected<Error> structure(std::string_view label) {
    return std::unexpected(Error::malformed(fmt::format("PKCS #12: {}", label)));
}

Bytes copy(BytesView v) { return Bytes(v.begin(), v.end()); }

// Recomputes the HMAC over the authenticated contents with a key derived from the password. The
// caller must have made sure that pfx has a third element. A mismatch is reported as a wrong
// password, although altered contents would look the same.
Result<void> check_mac(const std::vector<der::Element>& pfx, BytesView auth_safe, std::string_view password,
                       IterationBudget* budget) {
    QW_TRY(mac_data, der::read_children(pfx[2]));
    if (mac_data.empty()) return structure("MacData");
    QW_TRY(digest_info, der::read_children(mac_data[0]));
    if (digest_info.empty()) return structure("MAC algorithm");
    QW_TRY(algorithm, der::read_children(digest_info[0]));
    if (algorithm.empty()) return structure("MAC algorithm");
    QW_TRY(oid, der::read_oid(algorithm[0]));
    const DigestAlgorithm digest_alg = digest_algorithm_from_oid(oid);
    // Must come before kdf and hmac, whose digest lookup would turn an unknown value into SHA-1.
    if (digest_alg == DigestAlgorithm::Unknown)
        return std::unexpected(Error::unsupported(fmt::format("MAC digest {}", oid)));
    if (digest_info.size() < 2) return structure("MAC");
    if (mac_data.size() < 2) return structure("MAC salt");
    const BytesView stored = digest_info[1].content;
    const BytesView salt = mac_data[1].content;
    // The iteration count is optional in MacData and defaults to 1.
    std::uint64_t count = 1;
    if (mac_data.size() >= 3) {
        QW_TRY(c, der::read_small_uint(mac_data[2]));
        count = c;
    }
    QW_TRY(iterations, checked_iterations(count, budget));
    // Id 3 selects the MAC key, which is as long as the digest: 32 bytes for SHA-256.
    const SecretBytes key = kdf(digest_alg, bmp_password(password), salt, 3, iterations, digest_length(digest_alg));
    QW_TRY(mac, hmac(digest_alg, key, auth_safe));
    // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from
    // both buffers. It takes the same time wherever the first difference lies.
    if (mac.size() != stored.size() || CRYPTO_memcmp(mac.data(), stored.data(), mac.size()) != 0)
        return std::unexpected(Error::wrong_password());
    return {};
}

// Plain data goes straight to read_safe_contents; encrypted data is decrypted first and then takes
// the same path. Other content types are ignored without an error, so a file can still be read if
// its key and certificate are elsewhere.
Result<void> read_content_info(const der::Element& content_info, std::string_view password, std::vector<Bag>& bags,
                               IterationBudget* budget) {
    QW_TRY(parts, der::read_children(content_info));
    if (parts.empty()) return structure("ContentInfo");
    QW_TRY(type, der::read_oid(parts[0]));
    if (parts.size() < 2) return structure("ContentInfo content");
    QW_TRY(inner, der::read_inner(parts[1]));
    if (type == kData) {
        QW_TRY(octets, der::expect_tag(inner, 0x04, "SafeContents"));
        return read_safe_contents(octets.content, password, bags, budget);
    }
    if (type != kEncryptedData) return {};
    QW_TRY(encrypted_data, der::read_children(inner));
    if (encrypted_data.size() < 2) return structure("EncryptedContentInfo");
    QW_TRY(eci, der::read_children(encrypted_data[1]));
    if (eci.size() < 2) return structure("content encryption algorithm");
    Bytes ciphertext;
    if (eci.size() < 3) return structure("encryptedContent");
    // The ciphertext is an implicitly tagged [0] OCTET STRING. Tag 0x80 is the primitive form with
    // the bytes inside; 0xA0 is the constructed form, whose segments are joined in order.
    if (eci[2].tag == 0x80) {
        ciphertext = copy(eci[2].content);
    } else if (eci[2].tag == 0xA0) {
        QW_TRY(segments, der::read_children(eci[2]));
        for (const auto& s : segments) ciphertext.insert(ciphertext.end(), s.content.begin(), s.content.end());
    } else {
        return structure("encryptedContent");
    }
    QW_TRY(plain, decrypt_content(eci[1], password, ciphertext, budget));
    return read_safe_contents(plain, password, bags, budget);
}

}  // namespace

Result<void> read_safe_contents(BytesView bytes, std::string_view password, std::vector<Bag>& bags) {
    return read_safe_contents(bytes, password, bags, nullptr);
}

// Appends the usable keys and certificates to bags. Bags with an unreadable type or value, or of
// another kind, are skipped, while broken attributes or a key that cannot be decrypted end the
// whole read. Entries already appended stay in the vector when an error is returned.
Result<void> read_safe_contents(BytesView bytes, std::string_view password, std::vector<Bag>& bags,
                                IterationBudget* budget) {
    QW_TRY(contents, der::read_one(bytes));
    QW_TRY(safe_bags, der::read_children(contents));
    for (const auto& safe_bag : safe_bags) {
        QW_TRY(parts, der::read_children(safe_bag));
        if (parts.empty()) continue;
        auto type = der::read_oid(parts[0]);
        if (!type || parts.size() < 2 || parts[1].tag != 0xA0) continue;
        auto value = der::read_inner(parts[1]);
        if (!value) continue;
        Bag bag;
        if (parts.size() >= 3) {
            QW_TRY(attributes, der::read_children(parts[2]));
            for (const auto& attribute : attributes) {
                QW_TRY(fields, der::read_children(attribute));
                if (fields.empty()) continue;
                // An attribute holds a SET of values, of which only the first is used. An empty or
                // unreadable set makes the attribute ignored.
                std::optional<der::Element> first;
                if (fields.size() >= 2)
                    if (auto set = der::read_children(fields[1]); set && !set->empty()) first = set->front();
                auto oid = der::read_oid(fields[0]);
                if (!oid || !first) continue;
                if (*oid == kLocalKeyId) bag.local_key_id = copy(first->content);
                else if (*oid == kFriendlyName) bag.friendly_name = der::read_string(*first);
            }
        }
        if (*type == kKeyBag) {
            bag.kind = Bag::Kind::Key;
            // A plain key is kept with its DER header, because the PrivateKeyInfo structure itself
            // is what PrivateKey::from_pkcs8 parses. The encrypted case below ends up in the same
            // form after decryption, so both share one kind.
            bag.bytes.assign(value->encoding.begin(), value->encoding.end());
        } else if (*type == kShroudedKeyBag) {
            QW_TRY(fields, der::read_children(*value));
            if (fields.size() != 2) return structure("EncryptedPrivateKeyInfo");
            QW_TRY(key, decrypt_content(fields[0], password, fields[1].content, budget));
            bag.kind = Bag::Kind::Key;
            bag.bytes = std::move(key);
        } else if (*type == kCertBag) {
            QW_TRY(fields, der::read_children(*value));
            if (fields.size() < 2) continue;
            auto cert_type = der::read_oid(fields[0]);
            if (!cert_type || *cert_type != kX509Certificate) continue;
            auto cert = der::read_inner(fields[1]);
            if (!cert) continue;
            bag.kind = Bag::Kind::Certificate;
            // Here only the content is taken: the certificate is wrapped in an OCTET STRING whose
            // header is not part of it.
            bag.bytes.assign(cert->content.begin(), cert->content.end());
        } else {
            continue;
        }
        bags.push_back(std::move(bag));
    }
    return {};
}

// The returned pointers refer to elements of bags, so that vector must outlive the result and must
// not grow or be reordered meanwhile. Certificates that fail to parse are dropped, which means an
// index here need not equal the index in bags.
std::vector<std::pair<Certificate, const Bag*>> certificate_bags(const std::vector<Bag>& bags) {
    std::vector<std::pair<Certificate, const Bag*>> out;
    for (const auto& bag : bags) {
        if (bag.kind != Bag::Kind::Certificate) continue;
        if (auto cert = Certificate::from_der(bag.bytes)) out.emplace_back(std::move(*cert), &bag);
    }
    return out;
}

std::optional<std::size_t> find_by_public_key(const std::vector<std::pair<Certificate, const Bag*>>& certificates,
                                              const PrivateKey& key) {
    for (std::size_t i = 0; i < certificates.size(); ++i)
        if (certificates[i].first.public_key == key.public_key) return i;
    return std::nullopt;
}

std::optional<std::string> id_name(const Bag& key_bag,
                                   const std::vector<std::pair<Certificate, const Bag*>>& certificates,
                                   std::size_t index) {
    // A name on the key takes precedence over one on its certificate.
    if (key_bag.friendly_name) return key_bag.friendly_name;
    if (index < certificates.size()) return certificates[index].second->friendly_name;
    return std::nullopt;
}

Result<DigitalId> read(BytesView data, std::string_view password) {
    auto file = der::read_one(data);
    if (!file) return structure("not a PKCS #12 file");
    QW_TRY(pfx, der::read_children(*file));
    if (pfx.size() < 2) return structure("authSafe");
    QW_TRY(auth_safe, der::read_children(pfx[1]));
    if (auth_safe.empty()) return std::unexpected(Error::unsupported("public-key protected PKCS #12 files"));
    auto auth_type = der::read_oid(auth_safe[0]);
    if (!auth_type || *auth_type != kData)
        return std::unexpected(Error::unsupported("public-key protected PKCS #12 files"));
    if (auth_safe.size() < 2) return structure("authSafe content");
    QW_TRY(auth_inner, der::read_inner(auth_safe[1]));
    QW_TRY(auth_octets, der::expect_tag(auth_inner, 0x04, "authSafe"));
    const BytesView authenticated = auth_octets.content;
    // Shared by the MAC check and the decryptions below, so their iteration counts add up.
    IterationBudget budget;
    if (pfx.size() >= 3)
        if (auto mac = check_mac(pfx, authenticated, password, &budget); !mac) return std::unexpected(mac.error());

    QW_TRY(safe, der::read_one(authenticated));
    QW_TRY(content_infos, der::read_children(safe));
    std::vector<Bag> bags;
    for (const auto& ci : content_infos)
        if (auto r = read_content_info(ci, password, bags, &budget); !r) return std::unexpected(r.error());

    const Bag* key_bag = nullptr;
    // The first key in file order wins. The pointer leads into bags, which must not change from
    // here on.
    for (const auto& bag : bags)
        if (bag.kind == Bag::Kind::Key) {
            key_bag = &bag;
            break;
        }
    if (!key_bag) return structure("no private key");
    QW_TRY(key, PrivateKey::from_pkcs8(key_bag->bytes));
    auto certificates = certificate_bags(bags);
    std::optional<std::size_t> match;
    // The test for an id on the key matters: two absent ids compare equal, so without it a key
    // lacking an id would match the first certificate that lacks one too.
    if (key_bag->local_key_id)
        for (std::size_t i = 0; i < certificates.size() && !match; ++i)
            if (certificates[i].second->local_key_id == key_bag->local_key_id) match = i;
    // Falls back to comparing public keys when the ids decide nothing. This has to happen before
    // the key is moved into the result.
    if (!match) match = find_by_public_key(certificates, key);
    if (!match) return structure("no certificate for the private key");
    DigitalId id{std::move(key), {}, {}, id_name(*key_bag, certificates, *match)};
    id.certificate = std::move(certificates[*match].first);
    // The remaining certificates keep their file order; the chosen one is skipped because it has
    // already been moved out.
    for (std::size_t i = 0; i < certificates.size(); ++i)
        if (i != *match) id.chain.push_back(std::move(certificates[i].first));
    // A match by local key id rests only on a label in the file, so the public keys are compared
    // as well.
    if (!(id.certificate.public_key == id.key.public_key))
        return structure("the certificate does not match the private key");
    return id;
}

// The attributes argument is used only when with_attributes is set. The certificate ends up in an
// OCTET STRING inside an explicit [0], next to its type, and that pair sits in another [0],
// matching the two read_inner steps of the reader.
Bytes cert_bag(BytesView certificate, BytesView attributes, bool with_attributes) {
    const Bytes value = der::encode(
        0xA0, der::sequence({der::oid(kX509Certificate), der::encode(0xA0, der::octet_string(certificate))}));
    if (with_attributes) return der::sequence({der::oid(kCertBag), value, attributes});
    return der::sequence({der::oid(kCertBag), value});
}

Result<Bytes> write(const DigitalId& id, std::string_view password) {
    // The certificate's SHA-1 digest serves as the label linking key and certificate. Both bags
    // receive the same attribute set, so read can pair them by id; chain certificates get none and
    // cannot be mistaken for the match.
    const Bytes local_key_id = digest(DigestAlgorithm::Sha1, {id.certificate.encoding});
    std::vector<Bytes> attrs{der::sequence({der::oid(kLocalKeyId), der::set_of({der::octet_string(local_key_id)})})};
    if (id.name)
        attrs.push_back(der::sequence({der::oid(kFriendlyName), der::set_of({der::encode(0x1E, utf16_be(*id.name))})}));
    const Bytes attributes = der::set_of(attrs);

    std::vector<Bytes> cert_bags{cert_bag(id.certificate.encoding, attributes, true)};
    for (const auto& c : id.chain) cert_bags.push_back(cert_bag(c.encoding, {}, false));
    QW_TRY(encrypted_certs, encrypt_pbes2(password, der::sequence(cert_bags)));
    // EncryptedContentInfo wants the algorithm and ciphertext as separate fields, so the pair is
    // taken apart again. The ciphertext changes its OCTET STRING tag for the implicit 0x80 that
    // read_content_info accepts.
    QW_TRY(encrypted_parts, der::read_children(*der::read_one(encrypted_certs)));
    const Bytes first = der::sequence({
        der::oid(kEncryptedData),
        der::encode(0xA0, der::sequence({der::small_integer(0),
                                         der::sequence({der::oid(kData), copy(encrypted_parts[0].encoding),
                                                        der::encode(0x80, encrypted_parts[1].content)})})),
    });
    QW_TRY(shrouded, encrypt_pbes2(password, id.key.pkcs8));
    // The encrypted pair is used whole here, as it already has the layout of
    // EncryptedPrivateKeyInfo. Since the key is encrypted at this level, the container around it
    // is plain data.
    const Bytes key_bag = der::sequence({der::oid(kShroudedKeyBag), der::encode(0xA0, shrouded), attributes});
    const Bytes second =
        der::sequence({der::oid(kData), der::encode(0xA0, der::octet_string(der::sequence({key_bag})))});
    const Bytes auth_safe = der::sequence({first, second});

    QW_TRY(salt, random_bytes());
    const SecretBytes mac_key = kdf(DigestAlgorithm::Sha256, bmp_password(password), salt, 3, kWriteIterations, 32);
    // The MAC covers exactly the bytes placed in the outer OCTET STRING below, without that
    // string's own header, just as read passes them to check_mac. Any change to auth_safe after
    // this point would invalidate it.
    QW_TRY(mac, hmac(DigestAlgorithm::Sha256, mac_key, auth_safe));
    const Bytes mac_data = der::sequence({
        der::sequence({der::algorithm_identifier(digest_oid(DigestAlgorithm::Sha256)), der::octet_string(mac)}),
        der::octet_string(salt),
        der::small_integer(kWriteIterations),
    });
    // The leading 3 is the version number that PKCS #12 prescribes; read does not look at it.
    return der::sequence({
        der::small_integer(3),
        der::sequence({der::oid(kData), der::encode(0xA0, der::octet_string(auth_safe))}),
        mac_data,
    });
}

}  // namespace qw::sign::pkcs12
