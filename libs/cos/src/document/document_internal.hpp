// Shared parts of a document that copies hold by reference.
#pragma once

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"

namespace qw::cos::detail {

// Object number -> positions of "N G obj" headers, in file order.
using HeaderIndex = std::unordered_map<std::uint32_t, std::vector<std::uint64_t>>;
HeaderIndex build_header_index(std::span<const std::uint8_t> data);

struct FileData {
    SharedBytes bytes;

    std::span<const std::uint8_t> span() const {
        return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
    }
    // Built on first use; the search for misplaced objects answers from it.
    const HeaderIndex& header_index() const;

private:
    mutable std::once_flag index_once;
    mutable HeaderIndex index;
};

// A map behind one lock that is never held while parsing; a failed insert poisons it.
template <typename V>
struct LockedMap {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, V> map;
    bool poisoned = false;

    Result<V> find(std::uint32_t key) {
        std::lock_guard lock(mutex);
        if (poisoned) return std::unexpected(Error::lock_poisoned());
        auto it = map.find(key);
        return it == map.end() ? V{} : it->second;
    }
    Result<void> insert(std::uint32_t key, V value) {
        std::lock_guard lock(mutex);
        if (poisoned) return std::unexpected(Error::lock_poisoned());
        try {
            map.insert_or_assign(key, std::move(value));
        } catch (...) {
            poisoned = true;
            return std::unexpected(Error::lock_poisoned());
        }
        return {};
    }
};

struct ObjectCache : LockedMap<ObjectRef> {
    // Numbers whose every reading attempt failed. The bytes and the cross-reference map behind a cache
    // never change, so asking again would repeat the same scans of the file with the same outcome.
    std::mutex missing_mutex;
    std::unordered_set<std::uint32_t> missing;

    bool is_missing(std::uint32_t n) {
        std::lock_guard lock(missing_mutex);
        return missing.contains(n);
    }
    void mark_missing(std::uint32_t n) {
        std::lock_guard lock(missing_mutex);
        try {
            missing.insert(n);
        } catch (...) {
        }
    }
};
struct StreamCache : LockedMap<ObjectStreamRef> {};

// Decodes a stream's data through its filter chain under a byte limit.
Result<std::vector<std::uint8_t>> decode_stream(const Stream& stream, std::uint64_t limit);

}  // namespace qw::cos::detail
