#include "widgets/sized_fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qw::ui::sized_fonts {
namespace {

struct Entry {
    SizeKey key;
    ImFont* font = nullptr;  // null until baked
    // Value of the cache clock at the last lookup; the smallest is evicted first.
    std::uint64_t used = 0;
};

// Used on the interface thread only.
struct Cache {
    std::vector<Entry> entries;
    std::uint64_t clock = 0;
    bool rebuild = false;
};
Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

float snap_size(float points) {
    // NaN fails the comparison and gives the minimum, as negative infinity does; positive infinity
    // gives the maximum.
    if (!std::isfinite(points)) return points > 0 ? kMaxSize : kMinSize;
    // For 11.3: 11.3 / 0.5 = 22.6, rounds to 23, gives 11.5.
    return std::clamp(std::round(points / kSizeStep) * kSizeStep, kMinSize, kMaxSize);
}

SizedFont sized_font(float points, theme::Family family) {
    Cache& c = cache();
    const SizeKey key{family, snap_size(points)};
    ++c.clock;
    auto it = std::ranges::find(c.entries, key, &Entry::key);
    if (it != c.entries.end() && it->font) {
        it->used = c.clock;
        return {it->font, key.size, true};
    }
    if (it == c.entries.end()) {
        // Evicting before the push keeps the count within kSizedFontSlots.
        if (c.entries.size() >= kSizedFontSlots)
            c.entries.erase(std::ranges::min_element(c.entries, {}, &Entry::used));
        c.entries.push_back({key, nullptr, c.clock});
        c.rebuild = true;
    } else {
        // Still waiting for its bake: refreshing the stamp keeps it from being evicted early.
        it->used = c.clock;
    }
    // Meanwhile the nearest baked face of the family, from this cache or the interface's own.
    ImFont* stand_in = theme::nearest_font(family, key.size);
    float distance = 1e9f;
    for (const Entry& e : c.entries)
        if (e.font && e.key.family == family && std::abs(e.key.size - key.size) < distance) {
            distance = std::abs(e.key.size - key.size);
            stand_in = e.font;
        }
    return {stand_in, key.size, false};
}

std::vector<SizeKey> wanted_sizes() {
    std::vector<Entry> sorted = cache().entries;
    std::ranges::sort(sorted, std::greater{}, &Entry::used);
    std::vector<SizeKey> out;
    for (const Entry& e : sorted) out.push_back(e.key);
    return out;
}

bool sizes_need_rebuild() { return cache().rebuild; }

void clear_baked() {
    Cache& c = cache();
    for (Entry& e : c.entries) e.font = nullptr;
    c.rebuild = false;
}

void note_baked(const SizeKey& key, ImFont* font) {
    for (Entry& e : cache().entries)
        if (e.key == key) e.font = font;
}

void reset_sized_fonts() { cache() = Cache{}; }

}  // namespace qw::ui::sized_fonts
