// Validating every signature of a document: byte ranges, CMS, signer identity and what changed
// after signing, with a per-document cache of range digests and signed revisions.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/signature.hpp"

namespace qw::sign {

enum class Validity : std::uint8_t { Valid = 0, Unknown = 1, Invalid = 2 };

struct ChangeReport {
    enum class Kind : std::uint8_t { Unmodified = 0, Permitted = 1, NotPermitted = 2 };
    Kind kind = Kind::Unmodified;
    std::vector<std::string> categories;  // in the order first found; NotPermitted: only those
    friend bool operator==(const ChangeReport&, const ChangeReport&) = default;
};

struct SignatureStatus {
    std::string field_name;
    std::optional<std::uint32_t> page;
    std::optional<std::array<double, 4>> rect;
    bool visible = false;
    bool is_signed = false;  // the field's /V is a signature dictionary
    Validity status = Validity::Unknown;
    std::vector<std::string> messages;
    std::optional<std::string> signer;
    std::optional<Certificate> certificate;
    std::vector<Certificate> chain;
    std::optional<std::string> date;
    std::optional<std::string> reason;
    std::optional<std::string> location;
    std::optional<std::string> contact_info;
    std::optional<std::string> subfilter;
    std::optional<std::string> algorithm;
    std::uint32_t revision = 0;
    std::uint64_t signed_length = 0;
    std::optional<CivilDateTime> signing_time;
    bool certification = false;
    std::uint8_t permissions = 2;
    bool timestamp = false;
    DigestAlgorithm digest_algorithm = DigestAlgorithm::Unknown;
    ChangeReport changes;
};

using Fingerprint = std::array<std::uint8_t, 32>;

// One per open document; shared by every validation of it. Each map has its own mutex, held only
// for a lookup or an insertion. A hit counts only when the bytes it stands for are the same buffer
// or equal byte for byte, so a sampled fingerprint never vouches for different bytes.
class ValidationCache {
public:
    static constexpr std::size_t kMaxDigests = 65;   // the digest map is emptied before it grows past this
    static constexpr std::size_t kMaxRevisions = 9;  // parsed revisions are large: few are kept

    // How often a digest was computed and a revision loaded (a seam for tests and benchmarks).
    std::uint64_t digests_computed() const { return digests_computed_; }
    std::uint64_t revisions_loaded() const { return revisions_loaded_; }

private:
    struct DigestKey {
        std::uint64_t first, start, end;
        DigestAlgorithm algorithm;
        Fingerprint fingerprint;
        friend bool operator==(const DigestKey&, const DigestKey&) = default;
    };
    struct RevisionKey {
        std::uint64_t length;
        Fingerprint fingerprint;
        friend bool operator==(const RevisionKey&, const RevisionKey&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const DigestKey& k) const;
        std::size_t operator()(const RevisionKey& k) const;
    };
    struct DigestEntry {
        cos::SharedBytes file;  // the bytes the digest was computed from
        Bytes digest;
    };
    struct RevisionEntry {
        std::weak_ptr<const cos::ByteBlock> source;
        cos::Document document;  // holds its own copy of the prefix
    };

    std::mutex digest_mutex_;
    std::unordered_map<DigestKey, DigestEntry, KeyHash> digests_;
    std::mutex revision_mutex_;
    std::unordered_map<RevisionKey, RevisionEntry, KeyHash> revisions_;
    std::atomic<std::uint64_t> digests_computed_{0};
    std::atomic<std::uint64_t> revisions_loaded_{0};

    friend Bytes range_digest(ValidationCache&, DigestAlgorithm, const cos::SharedBytes&, std::uint64_t, std::uint64_t,
                              std::uint64_t);
    friend cos::Result<cos::Document> signed_revision(ValidationCache&, const cos::SharedBytes&, std::uint64_t);
};

// 32 bytes standing for the first n bytes: SHA-256 of 64 sampled windows and the length.
Fingerprint fingerprint(BytesView bytes, std::uint64_t n);
// The digest of bytes [0, first) and [start, end); needs first <= start <= end <= size.
Bytes range_digest(ValidationCache& cache, DigestAlgorithm algorithm, const cos::SharedBytes& bytes, std::uint64_t first,
                   std::uint64_t start, std::uint64_t end);
// The document loaded from the first n bytes (n <= size).
cos::Result<cos::Document> signed_revision(ValidationCache& cache, const cos::SharedBytes& bytes, std::uint64_t n);

// ---- changes since signing ----
ChangeReport classify_changes(const cos::Document& current, const cos::Result<cos::Document>& signed_version,
                              bool certification, std::uint8_t permissions);
std::string form_change_kind(const cos::Document& current, const cos::Document& signed_version,
                             const cos::Dictionary& entries, const std::optional<cos::Dictionary>& previous);
std::string added_objects_kind(const cos::Document& current, const std::vector<cos::ObjectId>& ids);
std::vector<cos::ObjectId> field_ids(const cos::Document& document, const cos::Object* fields);

// ---- identity ----
std::vector<Certificate> build_chain(const Certificate& signer, const std::vector<Certificate>& pool,
                                     const std::vector<Certificate>& trusted);
bool chain_is_trusted(const std::vector<Certificate>& chain, const std::vector<Certificate>& trusted);

// One record per signature field, signed or not; never fails.
std::vector<SignatureStatus> verify_signatures(const cos::Document& document, const cos::SharedBytes& bytes,
                                               const std::vector<Certificate>& trusted, ValidationCache& cache);

}  // namespace qw::sign
