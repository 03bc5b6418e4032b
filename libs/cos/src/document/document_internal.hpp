// Shared parts of a document that copies hold by reference.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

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

    // Before `size` bytes at `offset` are parsed. Reading a mapped file maps the system's cached
    // pages around each read into this process, a window at a time, where they stay: of a long file
    // read all over, all of it. Once reads have met kResidentWindows windows since the last release,
    // every page of the mapping is let go (read again, it is mapped anew, unchanged).
    void note_read(std::uint64_t offset, std::uint64_t size) const;
    static constexpr std::size_t kWindowShift = 16;      // 64 KB: what one fault maps
    static constexpr std::size_t kResidentWindows = 32;  // 2 MB

private:
    mutable std::once_flag index_once;
    mutable HeaderIndex index;
    mutable std::once_flag windows_once;
    mutable std::unique_ptr<std::atomic<std::uint64_t>[]> windows;  // a bit per window read since the last release
    mutable std::size_t window_words = 0;
    mutable std::atomic<std::size_t> marked{0};  // bits set in `windows`
};

constexpr std::uint64_t kObjectReadAhead = 1024;  // what parsing one object reads, for the most part

constexpr std::size_t kObjectCacheBudget = 16u << 20;  // parsed objects kept per document; evicted ones are parsed again
constexpr std::size_t kStreamCacheBudget = 16u << 20;  // decoded object streams kept per document

// A hash table of slots by 32-bit key, open addressed with linear probing: a lookup reads one or two
// neighbouring cells instead of walking a list of separately allocated nodes. It grows at half full
// (a failed growth leaves it as it was); an erase shifts the later cells of its run back, so no
// tombstones pile up. A stored slot's move must not throw.
template <typename Slot>
class FlatTable {
public:
    Slot* find(std::uint32_t key) { return const_cast<Slot*>(std::as_const(*this).find(key)); }
    const Slot* find(std::uint32_t key) const {
        if (cells_.empty()) return nullptr;
        for (std::size_t i = home(key);; i = next(i)) {
            const Cell& cell = cells_[i];
            if (!cell.used) return nullptr;
            if (cell.key == key) return &cell.slot;
        }
    }
    // `key` is not in the table.
    void emplace(std::uint32_t key, Slot&& slot) {
        if ((count_ + 1) * 2 > cells_.size()) grow();
        std::size_t i = home(key);
        while (cells_[i].used) i = next(i);
        cells_[i].slot = std::move(slot);
        cells_[i].key = key;
        cells_[i].used = true;
        ++count_;
    }
    void erase(std::uint32_t key) {
        if (cells_.empty()) return;
        std::size_t hole = home(key);
        for (;; hole = next(hole)) {
            if (!cells_[hole].used) return;
            if (cells_[hole].key == key) break;
        }
        // A later cell of the run moves into the hole unless its home lies cyclically in (hole, j].
        for (std::size_t j = next(hole); cells_[j].used; j = next(j)) {
            const std::size_t h = home(cells_[j].key);
            const bool stays = hole < j ? (h > hole && h <= j) : (h > hole || h <= j);
            if (stays) continue;
            cells_[hole].key = cells_[j].key;
            cells_[hole].slot = std::move(cells_[j].slot);
            hole = j;
        }
        cells_[hole].used = false;
        cells_[hole].slot = Slot{};
        --count_;
    }

private:
    struct Cell {
        std::uint32_t key = 0;
        bool used = false;
        Slot slot{};
    };
    static constexpr unsigned kFirstBits = 4;

    std::size_t home(std::uint32_t key) const {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (cells_.size() - 1); }
    void grow() {
        unsigned bits = cells_.empty() ? kFirstBits : bits_ + 1;
        std::vector<Cell> bigger(std::size_t{1} << bits);
        std::swap(bits, bits_);
        try {
            for (Cell& cell : cells_) {
                if (!cell.used) continue;
                std::size_t i = home(cell.key);
                while (bigger[i].used) i = (i + 1) & (bigger.size() - 1);
                bigger[i].slot = std::move_if_noexcept(cell.slot);
                bigger[i].key = cell.key;
                bigger[i].used = true;
            }
        } catch (...) {
            bits_ = bits;
            throw;
        }
        cells_ = std::move(bigger);
    }

    std::vector<Cell> cells_;
    unsigned bits_ = kFirstBits;
    std::size_t count_ = 0;
};

// A map of values up to a byte budget: past it, the oldest entries are dropped (whoever still holds
// one keeps it). Runs of neighbouring keys share a shard, each behind a lock that is never held
// while parsing, so threads reading different runs of objects seldom meet. An insert over the
// budget drops the oldest entries, whichever shards hold them, never the one it inserted. A failed
// allocation only leaves a value uncached; the map stays usable.
template <typename V>
class BudgetedMap {
public:
    explicit BudgetedMap(std::size_t budget) : budget_(budget) {}

    V find(std::uint32_t key) {
        Shard& shard = shard_of(key);
        std::lock_guard lock(shard.mutex);
        const Slot* slot = shard.map.find(key);
        return slot ? slot->value : V{};
    }
    void insert(std::uint32_t key, V value, std::size_t cost) {
        Shard& shard = shard_of(key);
        const std::uint64_t stamp = next_stamp_.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard lock(shard.mutex);
            try {
                shard.order.push(Entry{key, stamp});  // a replaced value's older place goes stale
                try {
                    if (Slot* slot = shard.map.find(key)) {
                        const std::size_t old_cost = slot->cost;
                        *slot = Slot{std::move(value), cost, stamp};
                        bytes_.fetch_sub(old_cost, std::memory_order_relaxed);
                    } else {
                        shard.map.emplace(key, Slot{std::move(value), cost, stamp});
                    }
                } catch (...) {
                    shard.order.drop_back();
                    throw;
                }
                bytes_.fetch_add(cost, std::memory_order_relaxed);
            } catch (...) {
                return;
            }
            shard.note_oldest();
        }
        evict_over_budget(stamp);
    }
    // Forgets the entry when it holds `held` and nothing but `held` and the entry share it; then
    // `held` is the value's only owner. The entry's place in the order goes stale.
    bool release_if_sole(std::uint32_t key, const V& held) {
        Shard& shard = shard_of(key);
        std::lock_guard lock(shard.mutex);
        const Slot* slot = shard.map.find(key);
        if (!slot || slot->value != held || held.use_count() != 2) return false;
        bytes_.fetch_sub(slot->cost, std::memory_order_relaxed);
        shard.map.erase(key);
        return true;
    }
    std::size_t budget() const { return budget_.load(std::memory_order_relaxed); }
    // A smaller budget drops the oldest entries at once.
    void set_budget(std::size_t budget) {
        budget_.store(budget, std::memory_order_relaxed);
        evict_over_budget(kNoStamp);
    }
    std::size_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        V value;
        std::size_t cost = 0;
        std::uint64_t stamp = 0;
    };
    struct Entry {
        std::uint32_t key;
        std::uint64_t stamp;
    };
    // Entries in insertion order, oldest first; holds no memory while empty.
    class Order {
    public:
        std::size_t size() const { return items_.size() - head_; }
        const Entry& front() const { return items_[head_]; }
        void push(Entry e) { items_.push_back(e); }
        void drop_back() { items_.pop_back(); }
        void pop_front() {
            if (++head_ >= 64 && head_ * 2 >= items_.size()) {  // the dropped half is let go
                items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
                head_ = 0;
            }
        }

    private:
        std::vector<Entry> items_;
        std::size_t head_ = 0;
    };
    static constexpr std::uint64_t kNoStamp = std::numeric_limits<std::uint64_t>::max();
    // A cache line of its own: threads working on different shards do not slow each other down.
    struct alignas(64) Shard {
        std::mutex mutex;
        FlatTable<Slot> map;
        Order order;
        std::atomic<std::uint64_t> oldest = kNoStamp;  // the stamp at the front of `order`, read unlocked

        // Called with the lock held.
        void note_oldest() { oldest.store(order.size() > 0 ? order.front().stamp : kNoStamp, std::memory_order_relaxed); }
    };
    static constexpr std::size_t kShards = 16;

    Shard& shard_of(std::uint32_t key) { return shards_[(key / 64) % kShards]; }
    bool over_budget() const { return bytes() > budget(); }
    // Drops the oldest entries, all but the one stamped `keep`, until the map is within its budget.
    // What is dropped is freed after its shard's lock is let go, so other readers do not wait on it.
    void evict_over_budget(std::uint64_t keep) {
        while (over_budget()) {
            // The shard holding the oldest entry, from what each last noted; one lock is held at a time.
            Shard* oldest = nullptr;
            std::uint64_t oldest_stamp = kNoStamp;
            for (Shard& other : shards_) {
                const std::uint64_t s = other.oldest.load(std::memory_order_relaxed);
                if (s < oldest_stamp && s != keep) {
                    oldest = &other;
                    oldest_stamp = s;
                }
            }
            if (!oldest) return;
            V dropped;
            {
                std::lock_guard lock(oldest->mutex);
                if (oldest->order.size() > 0 && oldest->order.front().stamp != keep && over_budget())
                    dropped = drop_oldest(*oldest);
                oldest->note_oldest();
            }
        }
    }
    // Called with the shard's lock held and its order not empty; returns the dropped value.
    V drop_oldest(Shard& shard) {
        V dropped;
        if (Slot* slot = shard.map.find(shard.order.front().key); slot && slot->stamp == shard.order.front().stamp) {
            bytes_.fetch_sub(slot->cost, std::memory_order_relaxed);
            dropped = std::move(slot->value);
            shard.map.erase(shard.order.front().key);
        }
        shard.order.pop_front();
        return dropped;
    }

    std::array<Shard, kShards> shards_;
    std::atomic<std::size_t> bytes_ = 0;
    std::atomic<std::size_t> budget_;
    std::atomic<std::uint64_t> next_stamp_ = 0;
};

struct ObjectCache : BudgetedMap<ObjectRef> {
    explicit ObjectCache(std::size_t budget = kObjectCacheBudget) : BudgetedMap(budget) {}

    // Numbers whose every reading attempt failed. The bytes and the cross-reference map behind a cache
    // never change, so asking again would repeat the same scans of the file with the same outcome.
    std::mutex missing_mutex;
    std::unordered_set<std::uint32_t> missing;
    std::atomic<bool> any_missing = false;  // read without the lock: most documents have none

    bool is_missing(std::uint32_t n) {
        if (!any_missing.load(std::memory_order_acquire)) return false;
        std::lock_guard lock(missing_mutex);
        return missing.contains(n);
    }
    void mark_missing(std::uint32_t n) {
        std::lock_guard lock(missing_mutex);
        try {
            missing.insert(n);
            any_missing.store(true, std::memory_order_release);
        } catch (...) {
        }
    }
};

struct StreamCache : BudgetedMap<ObjectStreamRef> {
    explicit StreamCache(std::size_t budget = kStreamCacheBudget) : BudgetedMap(budget) {}

    // Held while a stream is decoded, so that threads reading objects of one stream decode it once.
    std::mutex& decoding(std::uint32_t stream) { return decoding_[stream % decoding_.size()]; }

private:
    std::array<std::mutex, 16> decoding_;
};

// What packed overlay slots were last unpacked into, so that a reader's object lives as long as a
// cached one read from the file does. An entry counts only for the packed bytes it holds (a copy of
// the document may have stored another object under the number since), and holding them keeps
// their address from being reused.
struct Unpacked {
    PackedObject packed;
    Object object;
};
struct PackedCache : BudgetedMap<std::shared_ptr<const Unpacked>> {
    PackedCache() : BudgetedMap(kObjectCacheBudget) {}
};

// The document's warnings, shared by its copies. Loading adds what it worked around; after that,
// each object whose reading fails is reported once.
class WarningLog {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        try {
            lines_.push_back(std::move(line));
        } catch (...) {
        }
    }
    void add_once(std::string line) {
        std::lock_guard lock(mutex_);
        try {
            if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(std::move(line));
        } catch (...) {
        }
    }
    void report_reads() {
        std::lock_guard lock(mutex_);
        reporting_reads_ = true;
    }
    void object_failed(std::uint32_t number, const Error& error) {
        std::lock_guard lock(mutex_);
        if (!reporting_reads_) return;
        try {
            if (!reported_.insert(number).second) return;
            lines_.push_back(fmt::format("object {} cannot be read and reads as null: {}", number, to_string(error)));
        } catch (...) {
        }
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::unordered_set<std::uint32_t> reported_;
    bool reporting_reads_ = false;
};

// Roughly the memory an object holds; stream data inside `file` costs nothing (the file is held anyway).
std::size_t approx_size(const Object& object, std::span<const std::uint8_t> file);

// Decodes a stream's data through its filter chain under a byte limit.
Result<std::vector<std::uint8_t>> decode_stream(const Stream& stream, std::uint64_t limit);

}  // namespace qw::cos::detail
