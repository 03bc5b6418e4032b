// Entry points of the signature library's fuzz targets, shared with the seed replay test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quirewell/sign/certificate_file.hpp"
#include "quirewell/sign/cms.hpp"
#include "quirewell/sign/der.hpp"
#include "quirewell/sign/pkcs12.hpp"
#include "quirewell/sign/keys.hpp"
#include "quirewell/sign/signature.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/validation.hpp"

namespace qw::sign::fuzz {

// Each entry point hands raw input to one part of the signature library and accepts a refusal as a
// normal end. The ones that trap do so when two steps disagree, such as a written form that does
// not read back the same. They run independently, except that signing a file borrows the fixed
// identity built on first use. Errors are also turned into text so that the message code runs on
// them.
constexpr int kMaxDepth = 64;  // the walk below recurses; real structures nest a dozen levels

// The loop handles siblings and the recursion handles children, so stack use grows with nesting
// and not with the number of elements. Each typed reader is tried whatever the tag, so it also
// meets elements of other types.
inline void walk_der(BytesView bytes, int depth) {
    while (!bytes.empty()) {
        auto r = der::read_element(bytes);
        if (!r) {
            (void)to_string(r.error());
            return;
        }
        const auto& e = r->first;
        (void)der::read_oid(e);
        (void)der::read_small_uint(e);
        (void)der::read_bit_string(e);
        (void)der::read_string(e);
        if (auto t = der::read_time(e)) (void)to_string(*t);
        (void)der::expect_tag(e, 0x30, "field");
        // Content is entered even for primitive elements, whose bytes are then read as if they
        // were DER. Calls reach depth 64 and go no deeper.
        if (depth < kMaxDepth) walk_der(e.content, depth + 1);
        bytes = r->second;
    }
}

inline void der_reader(const std::uint8_t* data, std::size_t size) { walk_der({data, size}, 0); }

// The whole input serves twice, as the encoded key and as the message to sign.
inline void pkcs8(const std::uint8_t* data, std::size_t size) {
    auto key = PrivateKey::from_pkcs8({data, size});
    if (!key) {
        (void)to_string(key.error());
        return;
    }
    (void)key->public_key.to_spki();
    (void)key_description(key->public_key);
    (void)sign_message(*key, DigestAlgorithm::Sha256, BytesView{data, size});
}

inline void spki(const std::uint8_t* data, std::size_t size) {
    auto e = der::read_one({data, size});
    if (!e) return;
    auto key = PublicKey::from_spki(*e);
    if (!key) {
        (void)to_string(key.error());
        return;
    }
    const Bytes written = key->to_spki();
    // Writing normalises the integers once; after that the form is stable.
    auto again = PublicKey::from_spki(*der::read_one(written));
    if (!again || again->to_spki() != written) __builtin_trap();
}

// [scheme][digest][key kind][key length: 2][key][digest length][digest][signature]; an RSA key is
// [modulus length: 2][modulus][exponent].
inline void verify(const std::uint8_t* data, std::size_t size) {
    // Only the three selector bytes are required; everything after them may be cut short.
    if (size < 3) return;
    const auto scheme = static_cast<SignatureScheme>(data[0] % 3);
    // Remainders 0 to 3 are used as they are and 4 becomes 255: a byte of 7 gives 2, a byte of 9
    // gives 255.
    const auto algorithm = static_cast<DigestAlgorithm>(data[1] % 5 == 4 ? 255 : data[1] % 5);
    const std::uint8_t kind = data[2] % 3;
    BytesView rest{data + 3, size - 3};
    // Hands out at most what is left and moves v past it, so the order of the calls below is the
    // input layout.
    auto take = [](BytesView& v, std::size_t n) {
        n = std::min(n, v.size());
        BytesView out = v.first(n);
        v = v.subspan(n);
        return out;
    };
    auto length2 = [&](BytesView& v) {
        const BytesView l = take(v, 2);
        // Big-endian: bytes 01 02 give 258. With fewer than two bytes left the length is 0.
        return l.size() == 2 ? std::size_t{l[0]} << 8 | l[1] : std::size_t{0};
    };
    // rest is passed by reference, so the inner call has already moved it past the two length
    // bytes when the key is cut off.
    BytesView key_bytes = take(rest, length2(rest));
    const BytesView digest_len = take(rest, 1);
    // The length comes from the input, 0 to 255, and need not fit the chosen digest algorithm.
    const BytesView hash = take(rest, digest_len.empty() ? 0 : digest_len[0]);
    const BytesView signature = rest;
    PublicKey key;
    if (kind == 0) {
        const BytesView modulus = take(key_bytes, length2(key_bytes));
        // Taking the modulus shortened key_bytes, so what remains is the exponent: key bytes 00 02
        // A B C give modulus A B and exponent C.
        key.key = RsaPublicKey{Bytes(modulus.begin(), modulus.end()), Bytes(key_bytes.begin(), key_bytes.end())};
    } else if (kind == 1) {
        key.key = EcP256PublicKey{Bytes(key_bytes.begin(), key_bytes.end())};
    } else {
        key.key = EcP384PublicKey{Bytes(key_bytes.begin(), key_bytes.end())};
    }
    auto r = verify_digest(key, scheme, algorithm, hash, signature);
    if (!r) (void)to_string(r.error());
}

// A certificate, and the load-save-load of its PEM form.
inline void certificate(const std::uint8_t* data, std::size_t size) {
    auto cert = Certificate::from_der({data, size});
    if (!cert) {
        (void)to_string(cert.error());
        return;
    }
    (void)cert->display_name();
    (void)cert->subject.format();
    (void)hex_string(*cert);
    (void)cert->verify_issued_by(cert->public_key);
    const std::string pem = to_pem(cert->encoding);
    auto again = read_certificate_file(as_bytes(pem));
    // One certificate written must come back as exactly one, equal to the first.
    if (!again || again->size() != 1 || !(again->front() == *cert)) __builtin_trap();
}

inline void signed_data(const std::uint8_t* data, std::size_t size) {
    // BER in DER form is DER: converting it again changes nothing.
    if (auto der_form = der::ber_to_der({data, size})) {
        auto again = der::ber_to_der(*der_form);
        if (!again || *again != *der_form) __builtin_trap();
    }
    // Tried before the parse below, which returns early on failure, so input that is not signed
    // data still reaches this reader.
    if (auto tst = cms::read_tst_info({data, size}); !tst) (void)to_string(tst.error());
    auto sd = cms::parse_signed_data({data, size});
    if (!sd) {
        (void)to_string(sd.error());
        return;
    }
    (void)sd->signer_certificate();
}

inline void certificate_file(const std::uint8_t* data, std::size_t size) {
    auto certs = read_certificate_file({data, size});
    if (!certs) (void)to_string(certs.error());
}

// A digital ID opened with a fixed password, then written and opened again.
inline void digital_id(const std::uint8_t* data, std::size_t size) {
    auto id = pkcs12::read({data, size}, "pw");
    if (!id) {
        (void)to_string(id.error());
        return;
    }
    auto written = pkcs12::write(*id, "pw");
    // An ID that was read may still be refused on writing; only one that was written must open
    // again.
    if (!written) return;
    auto again = pkcs12::read(*written, "pw");
    if (!again || !(again->certificate == id->certificate) || !(again->key.public_key == id->key.public_key) ||
        again->chain != id->chain || again->name != id->name)
        __builtin_trap();
}

// Every signature of a file validated twice through one cache: the second pass answers the same.
inline void signed_file(const std::uint8_t* data, std::size_t size) {
    const cos::SharedBytes bytes = cos::make_shared_bytes(std::span<const std::uint8_t>(data, size));
    auto doc = cos::Document::load(bytes);
    if (!doc) return;
    ValidationCache cache;
    const auto first = verify_signatures(*doc, bytes, {}, cache);
    const auto again = verify_signatures(*doc, bytes, {}, cache);
    // Checked first, since the loop indexes both lists by the length of the first.
    if (first.size() != again.size()) __builtin_trap();
    for (std::size_t i = 0; i < first.size(); ++i)
        if (first[i].status != again[i].status || first[i].messages != again[i].messages) __builtin_trap();
}

// A fixed P-256 digital ID, made once.
inline const DigitalId& fuzz_id() {
    // A function-local static is built on the first call and then kept, so later inputs sign with
    // the same key and certificate.
    static const DigitalId id = [] {
        const Bytes scalar(32, 0x42);
        // The PKCS #8 wrapper names the algorithm and curve; its octet string holds the inner EC
        // key, which is version 1 and the scalar, with no public key beside it.
        auto key = PrivateKey::from_pkcs8(der::sequence(
            {der::small_integer(0), der::sequence({der::oid(oids::kEcPublicKey), der::oid(oids::kP256)}),
             der::octet_string(der::sequence({der::small_integer(1), der::octet_string(scalar)}))}));
        auto cert = self_signed_certificate(encode_name("Fuzz", "", "", "", ""), *key, {2024, 1, 1, 0, 0, 0}, 5,
                                            Bytes{0x01});
        return DigitalId{*key, *cert, {}, std::nullopt};
    }();
    return id;
}

// Load, sign, load: a signed file loads again and its new signature is intact.
inline void sign_file(const std::uint8_t* data, std::size_t size) {
    auto doc = cos::Document::load(cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!doc) return;
    SignRequest request;
    // A fixed time keeps the signing request the same for each input.
    request.signing_time = "D:20260301120000Z";
    request.rect = std::array<double, 4>{10, 10, 210, 60};
    request.new_field_name = "FuzzSignature";
    auto signed_bytes = pdf::sign_document(*doc, fuzz_id(), request);
    if (!signed_bytes) {
        (void)to_string(signed_bytes.error());
        return;
    }
    const cos::SharedBytes bytes = cos::make_shared_bytes(std::move(*signed_bytes));
    auto again = cos::Document::load(bytes);
    if (!again) __builtin_trap();
    ValidationCache cache;
    // Signatures the input already carried may be invalid, so only the new one counts. The name
    // alone is not enough, as the input may use it too; the signed length must also reach the end
    // of the file.
    for (const SignatureStatus& s : verify_signatures(*again, bytes, {fuzz_id().certificate}, cache))
        if (s.field_name == "FuzzSignature" && s.signed_length == bytes->size() && s.status == Validity::Invalid)
            __builtin_trap();
}

}  // namespace qw::sign::fuzz
