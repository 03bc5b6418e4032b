/*
 * Caches the two costly steps of signature checking, hashing byte ranges and loading a signed
 * revision, so that repeat checks can reuse them. Both lookups are keyed by a fingerprint sampled
 * from the file's prefix, and a hit counts only once the buffer or its bytes are found to match.
 * Each map has its own mutex, released while the digest or load runs, so two threads may do the
 * same work and the later insert replaces the earlier.
 */
#include <cstring>

#include "quirewell/sign/validation.hpp"

namespace qw::sign {
namespace {

constexpr std::uint64_t kWindow = 1024;  // bytes per sampled window
constexpr std::uint64_t kWindows = 64;

std::size_t hash_fingerprint(const Fingerprint& f, std::uint64_t seed) {
    std::uint64_t h = seed;
    std::memcpy(&h, f.data(), sizeof h);
    return static_cast<std::size_t>(h ^ (seed * 0x9E3779B97F4A7C15ull));
}

bool same_prefix(const cos::SharedBytes& a, const cos::SharedBytes& b, std::uint64_t n) {
    if (!a || !b || a->size() < n || b->size() < n) return false;
    return a == b || n == 0 || std::memcmp(a->data(), b->data(), n) == 0;
}

}  // namespace

std::size_t ValidationCache::KeyHash::operator()(const DigestKey& k) const {
    return hash_fingerprint(k.fingerprint, k.first ^ (k.start << 1) ^ (k.end << 2) ^ static_cast<std::uint64_t>(k.algorithm));
}
std::size_t ValidationCache::KeyHash::operator()(const RevisionKey& k) const {
    return hash_fingerprint(k.fingerprint, k.length);
}

Fingerprint fingerprint(BytesView bytes, std::uint64_t n) {
    n = std::min<std::uint64_t>(n, bytes.size());
    std::vector<BytesView> pieces;
    pieces.reserve(kWindows + 1);
    for (std::uint64_t k = 0; k < kWindows; ++k) {
        std::uint64_t start = 0;
        // The windows spread evenly from offset 0 to n - 1024. With n = 64024 they start at 0,
        // 1000, 2000 and so on up to 63000, and the last ends at n. The 128-bit product keeps k *
        // (n - kWindow) from overflowing. Below 1024 bytes each window is the whole prefix.
        if (n >= kWindow)
            start = static_cast<std::uint64_t>(static_cast<unsigned __int128>(k) * (n - kWindow) / (kWindows - 1));
        const std::uint64_t end = n < kWindow ? n : std::min(start + kWindow, n);
        pieces.push_back(bytes.subspan(start, end - start));
    }
    std::array<std::uint8_t, 8> length{};
    for (int i = 0; i < 8; ++i) length[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
    pieces.push_back(length);
    const Bytes d = digest(DigestAlgorithm::Sha256, pieces);
    Fingerprint out{};
    std::copy_n(d.begin(), out.size(), out.begin());
    return out;
}

Bytes range_digest(ValidationCache& cache, DigestAlgorithm algorithm, const cos::SharedBytes& bytes, std::uint64_t first,
                   std::uint64_t start, std::uint64_t end) {
    const BytesView all = bytes ? BytesView(*bytes) : BytesView();
    const ValidationCache::DigestKey key{first, start, end, algorithm, fingerprint(all, end)};
    {
        std::lock_guard lock(cache.digest_mutex_);
        auto it = cache.digests_.find(key);
        // Files that differ only between the sampled windows share a key, so the full prefix is
        // compared before the digest is reused.
        if (it != cache.digests_.end() && same_prefix(it->second.file, bytes, end)) return it->second.digest;
    }
    // Needs first and start <= end to lie within the buffer; unlike fingerprint, nothing is
    // clamped here.
    Bytes d = digest(algorithm, {all.first(first), all.subspan(start, end - start)});
    ++cache.digests_computed_;
    std::lock_guard lock(cache.digest_mutex_);
    // A full cache is emptied rather than trimmed, which bounds the file buffers its entries keep
    // alive.
    if (cache.digests_.size() >= ValidationCache::kMaxDigests) cache.digests_.clear();
    cache.digests_.insert_or_assign(key, ValidationCache::DigestEntry{bytes, d});
    return d;
}

cos::Result<cos::Document> signed_revision(ValidationCache& cache, const cos::SharedBytes& bytes, std::uint64_t n) {
    const BytesView all = bytes ? BytesView(*bytes) : BytesView();
    n = std::min<std::uint64_t>(n, all.size());
    const ValidationCache::RevisionKey key{n, fingerprint(all, n)};
    {
        std::lock_guard lock(cache.revision_mutex_);
        auto it = cache.revisions_.find(key);
        if (it != cache.revisions_.end()) {
            const cos::Document& doc = it->second.document;
            // The source is held weakly, so an entry does not keep the whole file alive; once it
            // is gone, the document's own bytes are compared instead.
            const bool same_buffer = it->second.source.lock() == bytes;
            if (same_buffer || (doc.bytes() && doc.bytes()->size() == n &&
                                (n == 0 || std::memcmp(doc.bytes()->data(), all.data(), n) == 0)))
                return doc.clone();
        }
    }
    ++cache.revisions_loaded_;
    auto loaded = cos::Document::load(cos::make_shared_bytes(all.first(n)));
    // A failed load is not cached, so the next call tries again.
    if (!loaded) return loaded;
    std::lock_guard lock(cache.revision_mutex_);
    if (cache.revisions_.size() >= ValidationCache::kMaxRevisions) cache.revisions_.clear();
    cache.revisions_.insert_or_assign(key, ValidationCache::RevisionEntry{bytes, loaded->clone()});
    return loaded;
}

}  // namespace qw::sign
