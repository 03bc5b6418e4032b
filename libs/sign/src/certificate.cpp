/*
 * Reads X.509 certificates from DER, answers questions about them and issues self-signed ones.
 * Parsing walks the signed part by position and keeps the raw bytes of names, of the signed part
 * and of the signature, because hashing and re-encoding need them exactly. Issuing goes the other
 * way: encode_name makes the name, self_signed_certificate assembles and signs the fields, and the
 * result is read back by the same parser, so both kinds of certificate are filled in alike.
 */
#include "quirewell/sign/certificate.hpp"

#include <limits>

#include <fmt/format.h>

#include "quirewell/cos/date.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/sign/signature.hpp"
#include "quirewell/cos/try.hpp"

namespace qw::sign {

namespace {

std::unexpected<Error> malformed(std::string t) { return std::unexpected(Error::malformed(std::move(t))); }

Bytes copy(BytesView v) { return Bytes(v.begin(), v.end()); }

// An attribute type without a short name is shown by its dotted identifier. The returned view may
// point into the argument, which must outlive it.
std::string_view short_name(std::string_view oid) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"2.5.4.3", "CN"}, {"2.5.4.6", "C"},   {"2.5.4.7", "L"},  {"2.5.4.8", "ST"},
        {"2.5.4.10", "O"}, {"2.5.4.11", "OU"}, {"1.2.840.113549.1.9.1", "E"},
    };
    for (const auto& [o, n] : kNames)
        if (o == oid) return n;
    return oid;
}

const std::string* first_attribute(const DistinguishedName& name, std::string_view oid) {
    for (const auto& [o, v] : name.attributes)
        if (o == oid) return &v;
    return nullptr;
}

// Picks out basic constraints, key usage and the subject key identifier; other extensions are
// passed over. A malformed value in one of these three fails the whole certificate.
Result<void> read_extensions(const der::Element& wrapper, Certificate& cert) {
    QW_TRY(list, der::read_inner(wrapper));
    QW_TRY(extensions, der::read_children(list));
    for (const auto& ext : extensions) {
        QW_TRY(parts, der::read_children(ext));
        if (parts.empty()) continue;
        auto oid = der::read_oid(parts.front());
        // The value is taken from the last part, because an optional critical flag may stand
        // between the identifier and the value.
        if (!oid || parts.back().tag != 0x04) continue;
        const BytesView value = parts.back().content;
        if (*oid == "2.5.29.19") {
            QW_TRY(constraints, der::read_one(value));
            QW_TRY(fields, der::read_children(constraints));
            // The CA flag defaults to false and may be left out, so an empty sequence, or one that
            // starts with a path length, means not a CA.
            cert.is_ca = !fields.empty() && fields[0].tag == 0x01 &&
                         !(fields[0].content.size() == 1 && fields[0].content[0] == 0);
        } else if (*oid == "2.5.29.15") {
            QW_TRY(usage, der::read_one(value));
            const BytesView c = usage.content;
            if (c.empty()) continue;
            std::uint16_t bits = 0;
            // The first content byte counts unused bits; the flags follow, highest bit first. They
            // are turned round so that flag n becomes bit n: content 06 C0 sets flags 0 and 1 and
            // gives 0x0003.
            for (int n = 0; n < 8; ++n) {
                if (c.size() > 1 && (c[1] >> (7 - n)) & 1) bits |= static_cast<std::uint16_t>(1u << n);
                if (c.size() > 2 && (c[2] >> (7 - n)) & 1) bits |= static_cast<std::uint16_t>(1u << (8 + n));
            }
            cert.key_usage = bits;
        } else if (*oid == "2.5.29.14") {
            QW_TRY(id, der::read_one(value));
            cert.subject_key_id = copy(id.content);
        }
    }
    return {};
}

// The same day and time `years` later; 29 February becomes 28 February in a common year.
CivilDateTime add_years(CivilDateTime t, std::uint32_t years) {
    t.year += static_cast<std::int32_t>(years);
    if (t.month == 2 && t.day == 29 && !cos::is_leap_year(t.year)) t.day = 28;
    return t;
}

}  // namespace

// The attributes are flattened into one list in encoded order, so the grouping into relative names
// survives only in the kept encoding.
Result<DistinguishedName> DistinguishedName::from_der(const der::Element& name) {
    QW_TRY(checked, der::expect_tag(name, 0x30, "Name"));
    QW_TRY(rdns, der::read_children(checked));
    DistinguishedName out;
    for (const auto& rdn : rdns) {
        QW_TRY(pairs, der::read_children(rdn));
        for (const auto& pair : pairs) {
            QW_TRY(fields, der::read_children(pair));
            if (fields.size() != 2) continue;
            QW_TRY(oid, der::read_oid(fields[0]));
            // A value that cannot be decoded as a string stays in the list as an empty one, so one
            // odd attribute does not reject the name.
            out.attributes.emplace_back(std::move(oid), der::read_string(fields[1]).value_or(std::string()));
        }
    }
    out.encoding = copy(name.encoding);
    return out;
}

std::string DistinguishedName::format() const {
    std::string out;
    for (const auto& [oid, value] : attributes) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{}={}", short_name(oid), value);
    }
    return out;
}

// Fields are taken strictly in order, with i pointing at the next one. The results are moved into
// the certificate only after the walk, and the first error ends the parse.
Result<Certificate> Certificate::from_der(BytesView bytes) {
    QW_TRY(outer, der::read_one(bytes));
    QW_TRY(cert_element, der::expect_tag(outer, 0x30, "Certificate"));
    QW_TRY(top, der::read_children(cert_element));
    if (top.size() != 3) return malformed("Certificate");
    QW_TRY(tbs, der::read_children(top[0]));
    Certificate cert;
    std::size_t i = 0;
    if (i < tbs.size() && tbs[i].tag == 0xA0) {
        auto inner = der::read_inner(tbs[i++]);
        if (!inner) return malformed("version");
        auto number = der::read_small_uint(*inner);
        // The encoded version is one less than the usual number, so 2 means version 3. The largest
        // value is refused because adding one would wrap to zero.
        if (!number || *number >= std::numeric_limits<std::uint64_t>::max()) return malformed("version");
        cert.version = *number + 1;
    }
    if (i >= tbs.size()) return malformed("serial");
    QW_TRY(serial, der::expect_tag(tbs[i++], 0x02, "serial"));
    cert.serial = copy(serial.content);
    ++i;  // the inner signature algorithm
    if (i >= tbs.size()) return malformed("issuer");
    QW_TRY(issuer, DistinguishedName::from_der(tbs[i++]));
    if (i >= tbs.size()) return malformed("validity");
    QW_TRY(validity, der::read_children(tbs[i++]));
    if (validity.size() != 2) return malformed("validity");
    if (i >= tbs.size()) return malformed("subject");
    QW_TRY(subject, DistinguishedName::from_der(tbs[i++]));
    if (i >= tbs.size()) return malformed("public key");
    QW_TRY(key, PublicKey::from_spki(tbs[i++]));
    for (; i < tbs.size(); ++i) {
        // Other optional fields, such as the unique identifiers, may come before the extensions
        // and are skipped.
        if (tbs[i].tag != 0xA3) continue;
        if (auto r = read_extensions(tbs[i], cert); !r) return std::unexpected(r.error());
    }
    cert.issuer = std::move(issuer);
    cert.subject = std::move(subject);
    cert.public_key = std::move(key);
    cert.encoding = copy(bytes);
    // The signature covers the element with its tag and length, so the full encoding is kept and
    // not just the content.
    cert.tbs = copy(top[0].encoding);
    cert.signature_algorithm = copy(top[1].encoding);
    QW_TRY(value, der::read_bit_string(top[2]));
    cert.signature_value = copy(value);
    QW_TRY(not_before, der::read_time(validity[0]));
    QW_TRY(not_after, der::read_time(validity[1]));
    cert.not_before = not_before;
    cert.not_after = not_after;
    return cert;
}

// Falls back from the common name to the organization, then to the whole formatted name.
std::string Certificate::display_name() const {
    if (const auto* cn = first_attribute(subject, "2.5.4.3")) return *cn;
    if (const auto* o = first_attribute(subject, "2.5.4.10")) return *o;
    return subject.format();
}

// Both ends of the period are included.
bool Certificate::valid_at(const CivilDateTime& time) const { return not_before <= time && time <= not_after; }

// Checks the signature over the kept signed part and nothing else: names, dates and the CA flag
// are not looked at. An unreadable or unknown algorithm and an error during verification give
// false, just like a mismatch.
bool Certificate::verify_issued_by(const PublicKey& issuer_key) const {
    auto element = der::read_one(signature_algorithm);
    if (!element) return false;
    auto algorithm = read_signature_algorithm(*element);
    if (!algorithm || algorithm->second == DigestAlgorithm::Unknown) return false;
    const Bytes hash = digest(algorithm->second, {tbs});
    auto ok = verify_digest(issuer_key, algorithm->first, algorithm->second, hash, signature_value);
    return ok && *ok;
}

std::string Certificate::sha256_fingerprint() const {
    const Bytes hash = digest(DigestAlgorithm::Sha256, {BytesView(encoding)});
    std::string out;
    for (std::size_t i = 0; i < hash.size(); ++i) out += fmt::format("{}{:02X}", i ? " " : "", hash[i]);
    return out;
}

// Formats the serial number alone, without separators. A leading zero byte of the encoding is
// kept, so 00 9F becomes "009F".
std::string hex_string(const Certificate& certificate) {
    std::string out;
    for (auto b : certificate.serial) out += fmt::format("{:02X}", b);
    return out;
}

// Blank values are left out, and each attribute gets a relative name of its own. The order is
// country, organization, unit, common name, email. A country that is not two bytes long after
// trimming is dropped; " de " becomes "DE".
DistinguishedName encode_name(std::string_view common_name, std::string_view organizational_unit,
                              std::string_view organization, std::string_view email, std::string_view country) {
    DistinguishedName name;
    std::vector<Bytes> rdns;
    auto add = [&](std::string_view oid, std::uint8_t tag, std::string value) {
        if (value.empty()) return;
        // The encoding must be made before the next line moves the value away.
        rdns.push_back(der::set_of({der::sequence({der::oid(oid), der::encode(tag, as_bytes(value))})}));
        name.attributes.emplace_back(std::string(oid), std::move(value));
    };
    std::string c = cos::trim_white_space(country);
    if (c.size() == 2) {
        for (auto& ch : c)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        add("2.5.4.6", 0x13, c);
    }
    add("2.5.4.10", 0x0C, cos::trim_white_space(organization));
    add("2.5.4.11", 0x0C, cos::trim_white_space(organizational_unit));
    add("2.5.4.3", 0x0C, cos::trim_white_space(common_name));
    add("1.2.840.113549.1.9.1", 0x16, cos::trim_white_space(email));
    name.encoding = der::sequence(rdns);
    return name;
}

// The name serves as both issuer and subject. The digest follows the key, SHA-384 for a P-384 key
// and SHA-256 otherwise, and the same algorithm identifier goes inside and outside the signed
// part.
Result<Certificate> self_signed_certificate(const DistinguishedName& name, const PrivateKey& key,
                                            const CivilDateTime& not_before, std::uint32_t years, BytesView serial) {
    const DigestAlgorithm hash = std::holds_alternative<EcP384PublicKey>(key.public_key.key) ? DigestAlgorithm::Sha384
                                                                                             : DigestAlgorithm::Sha256;
    const Bytes algorithm = signature_algorithm_id(key, hash);
    const Bytes spki = key.public_key.to_spki();
    static const Bytes kDigitalSignatureNonRepudiation{0x03, 0x02, 0x06, 0xC0};
    const Bytes extensions = der::sequence({
        der::extension("2.5.29.15", true, kDigitalSignatureNonRepudiation),
        der::extension("2.5.29.14", false, der::octet_string(digest(DigestAlgorithm::Sha1, {spki}))),
        der::extension("2.5.29.37", false, der::sequence({der::oid("1.3.6.1.5.5.7.3.4"), der::oid("1.2.840.113583.1.1.5")})),
    });
    const Bytes tbs = der::sequence({
        der::encode(0xA0, der::small_integer(2)),
        der::integer(serial),
        algorithm,
        name.encoding,
        der::sequence({encode_time(not_before), encode_time(add_years(not_before, years))}),
        name.encoding,
        spki,
        der::encode(0xA3, extensions),
    });
    QW_TRY(signature, sign_message(key, hash, tbs));
    // Parsing the finished bytes fills in all fields and turns an encoding that cannot be read
    // back into an error here.
    return Certificate::from_der(der::sequence({tbs, algorithm, der::bit_string(signature)}));
}

}  // namespace qw::sign
