#include "reading_order.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/render/text.hpp"
#include "unicode.hpp"

namespace qw::render {

using detail::Line;
using detail::total_less;

namespace {

float height_of(const TextChar& c) { return std::max(c.y1 - c.y0, 0.1f); }
float middle_of(const TextChar& c) { return (c.y0 + c.y1) / 2.0f; }

// Two of one punctuation mark side by side, as the dots of a leader are.
bool leader_pair(const TextChar& a, const TextChar& b) {
    if (a.text != b.text) return false;
    if (a.text.size() == 1) return std::ispunct(static_cast<unsigned char>(a.text[0])) != 0;
    return a.text == "\u00b7" || a.text == "\u2026" || a.text == "\u2219";  // middle dot, ellipsis, bullet operator
}

struct CharInfo {
    bool blank = true;
    bool rtl = false;
    bool wide = false;
    bool complex = false;
};

CharInfo classify_code_point(char32_t c) {
    return CharInfo{uni::is_white_space(c), uni::is_rtl(c), uni::is_wide(c), uni::is_complex(c)};
}

// Decoded in place, and a character of one ASCII byte (most of them) looked up: a list of code
// points each time was most of the allocations of a page's text, and the lookups of each code
// point a twentieth of its instructions.
CharInfo classify(const std::string& text) {
    static const auto ascii = [] {
        std::array<CharInfo, 0x80> table{};
        for (char32_t c = 0; c < 0x80; ++c) table[c] = classify_code_point(c);
        return table;
    }();
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) return ascii[static_cast<unsigned char>(text[0])];
    CharInfo info;
    if (text.empty()) info.blank = false;
    for (std::size_t at = 0; at < text.size();) {
        const cos::Utf8Step step = cos::utf8_step(text, at);
        at += step.length;
        const char32_t c = step.value;
        if (!uni::is_white_space(c)) info.blank = false;
        info.rtl = info.rtl || uni::is_rtl(c);
        info.wide = info.wide || uni::is_wide(c);
        info.complex = info.complex || uni::is_complex(c);
    }
    return info;
}

// A glyph drawn again at the same place (fill then stroke, or a line drawn twice) is kept once,
// however far apart the two draws are. Kept glyphs go into a grid whose cell is at least four times
// the match distance, so a match lies in the at most 2 × 2 cells its window overlaps (mostly one)
// and the pass stays linear. Copies are looked for among glyphs of the same binary order of
// magnitude of match distance, and of the one beside it where rounding may have put them there.
struct DuplicateKey {
    std::string_view text;
    std::uint64_t text_key = 0;  // the byte of a one-byte text, else a hash of it
    int scale = 0;               // the match distance is below 2^scale; a cell is 2^(scale + 2)
    std::int64_t cx = 0, cy = 0;

    std::uint64_t hash() const {
        std::uint64_t h = text_key * 0x9e3779b97f4a7c15ull;
        h ^= (static_cast<std::uint64_t>(scale) + 0x632be59bd9b4e019ull) * 0xc2b2ae3d27d4eb4full;
        h ^= static_cast<std::uint64_t>(cx) * 0x165667b19e3779f9ull;
        h ^= static_cast<std::uint64_t>(cy) * 0xd6e8feb86659fd93ull;
        return h ^ (h >> 31);
    }
};

constexpr std::uint32_t kNoGlyph = UINT32_MAX;

// The cells of kept glyphs, open addressing over glyph numbers: no allocation per glyph. Each slot
// holds a cell's last kept glyph and the key's hash; the cell's key is kept with the glyph. Beside
// it, one bit per hash of an occupied cell answers most lookups of a cell that holds nothing
// without touching the slots.
class DuplicateGrid {
public:
    explicit DuplicateGrid(const std::vector<TextChar>& chars)
        : chars_(chars), cells_(std::make_unique_for_overwrite<Cell[]>(chars.size())) {
        std::size_t capacity = 16;
        while (capacity < 2 * chars.size()) capacity *= 2;  // at most half full, so probing ends
        slots_.assign(capacity, Slot{kNoGlyph, 0});
        filter_.assign(capacity / 4, 0);  // 16 bits a glyph
        filter_shift_ = 64 - std::countr_zero(capacity * 16);
    }

    // Whether the key's cell may hold a kept glyph: false only when it holds none.
    bool maybe(std::uint64_t hash) const {
        const std::uint64_t bit = hash * 0xff51afd7ed558ccdull >> filter_shift_;
        return (filter_[bit >> 6] >> (bit & 63)) & 1;
    }

    // The last kept glyph of the key's cell, or kNoGlyph.
    std::uint32_t last(const DuplicateKey& key, std::uint64_t hash) const { return slots_[probe(key, hash)].glyph; }

    // Makes `glyph` the cell's last kept glyph and answers the one before it, or kNoGlyph.
    std::uint32_t add(const DuplicateKey& key, std::uint32_t glyph) {
        const std::uint64_t hash = key.hash();
        Slot& slot = slots_[probe(key, hash)];
        const std::uint32_t before = slot.glyph;
        slot = Slot{glyph, static_cast<std::uint32_t>(hash)};
        cells_[glyph] = Cell{key.text_key, key.scale, key.cx, key.cy};
        const std::uint64_t bit = hash * 0xff51afd7ed558ccdull >> filter_shift_;
        filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        return before;
    }

private:
    struct Slot {
        std::uint32_t glyph;
        std::uint32_t hash;  // low half of the key's hash
    };
    struct Cell {
        std::uint64_t text_key;
        int scale;
        std::int64_t cx, cy;
    };

    // The key's slot, or the empty slot where it would go.
    std::size_t probe(const DuplicateKey& key, std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        const auto low = static_cast<std::uint32_t>(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.glyph == kNoGlyph) return i;
            if (s.hash != low) continue;
            const Cell& k = cells_[s.glyph];
            if (k.text_key == key.text_key && k.cx == key.cx && k.cy == key.cy && k.scale == key.scale &&
                std::string_view(chars_[s.glyph].text) == key.text)
                return i;
        }
    }

    const std::vector<TextChar>& chars_;
    std::unique_ptr<Cell[]> cells_;  // the cell of each kept glyph, written when added
    std::vector<Slot> slots_;
    std::vector<std::uint64_t> filter_;
    int filter_shift_ = 0;
};

constexpr float kDuplicateDistance = 0.2f;  // same glyph closer than this many heights is one glyph
// A glyph whose corner lies past this many match distances (rounded up to a power of two) from
// the origin is kept as it is: cell indices past it would not fit an int64.
constexpr double kMaxGridCoordinate = 1e15;
// The window a match may lie in is widened by this share of the distance, beyond what rounding
// the float comparison may let in.
constexpr double kWindowMargin = 1.0 / 1024;
// Match distances this close (relatively) to a power of two may belong to copies on either side.
constexpr double kScaleNoise = 1.0 / 1024;

// 2^e as a double, for the exponent of a finite float.
double power_of_two(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + e) << 52); }

// std::floor of a value whose magnitude is below 2^52, inline.
double floor_of(double v) {
    const auto r = static_cast<double>(static_cast<std::int64_t>(v));
    return r > v ? r - 1 : r;
}

// As std::frexp's exponent of a positive normal float: t < 2^e, t >= 2^(e - 1).
int exponent_of(float t) { return static_cast<int>((std::bit_cast<std::uint32_t>(t) >> 23) & 0xff) - 126; }

std::uint64_t text_key_of(std::string_view text) {
    if (text.size() == 1) return static_cast<unsigned char>(text[0]);
    return std::hash<std::string_view>()(text) | (std::uint64_t{1} << 63);
}

std::vector<TextChar> drop_duplicates(std::vector<TextChar> chars) {
    std::vector<bool> kept(chars.size(), true);
    // Each cell holds its last kept glyph; earlier ones of the cell are chained through `previous`.
    DuplicateGrid grid(chars);
    std::vector<std::uint32_t> previous(chars.size(), kNoGlyph);
    for (std::uint32_t i = 0; i < chars.size(); ++i) {
        const TextChar& c = chars[i];
        const float t = kDuplicateDistance * height_of(c);  // at least 0.02 when finite: a normal float
        if (!std::isfinite(c.x0) || !std::isfinite(c.y0) || !std::isfinite(t)) continue;
        const int scale = exponent_of(t);  // t < 2^scale
        const double unit = power_of_two(-scale);
        // |floor(v)| > kMaxGridCoordinate, an integer, without flooring a value that may not fit.
        auto off_grid = [](double v) { return v >= kMaxGridCoordinate + 1 || v < -kMaxGridCoordinate; };
        if (off_grid(c.x0 * unit) || off_grid(c.y0 * unit)) continue;
        const std::string_view text = c.text;
        const std::uint64_t text_key = text_key_of(text);
        const double reach = t * (1 + kWindowMargin);
        // Whether a kept glyph of `at` scale lies within t of this one's box.
        auto kept_within = [&](int at) {
            const double per_cell = power_of_two(-at - 2);  // 1 / cell
            // The cells a glyph within t of this one's corner may lie in: one or two each way, as
            // the window is narrower than a cell.
            const auto x_from = static_cast<std::int64_t>(floor_of((c.x0 - reach) * per_cell));
            const auto x_to = static_cast<std::int64_t>(floor_of((c.x0 + reach) * per_cell));
            const auto y_from = static_cast<std::int64_t>(floor_of((c.y0 - reach) * per_cell));
            const auto y_to = static_cast<std::int64_t>(floor_of((c.y0 + reach) * per_cell));
            for (std::int64_t gx = x_from; gx <= x_to; ++gx) {
                for (std::int64_t gy = y_from; gy <= y_to; ++gy) {
                    const DuplicateKey key{text, text_key, at, gx, gy};
                    const std::uint64_t hash = key.hash();
                    if (!grid.maybe(hash)) continue;
                    for (std::uint32_t j = grid.last(key, hash); j != kNoGlyph; j = previous[j]) {
                        const TextChar& d = chars[j];
                        // The same box, not only the same corner: a letter of a larger text may
                        // start where the same letter of a smaller one does.
                        if (std::fabs(d.x0 - c.x0) < t && std::fabs(d.y0 - c.y0) < t && std::fabs(d.x1 - c.x1) < t &&
                            std::fabs(d.y1 - c.y1) < t)
                            return true;
                    }
                }
            }
            return false;
        };
        // A copy's height may differ from this one's by rounding, and a height of 10 (a fifth of
        // it a power of two) then falls on either side of a power of two: copies whose distance
        // is that close to this one's scale are looked for at the scale beside it too.
        const double bound = power_of_two(scale);
        const bool duplicate = kept_within(scale) ||
                               (t < bound / 2 * (1 + kScaleNoise) && kept_within(scale - 1)) ||
                               (t > bound * (1 - kScaleNoise) && kept_within(scale + 1));
        if (duplicate) {
            kept[i] = false;
            continue;
        }
        const double per_cell = unit / 4;
        previous[i] = grid.add(DuplicateKey{text, text_key, scale, static_cast<std::int64_t>(floor_of(c.x0 * per_cell)),
                                            static_cast<std::int64_t>(floor_of(c.y0 * per_cell))},
                               i);
    }
    // Kept in place: a page without copies moves nothing.
    std::size_t out = 0;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (kept[i]) {
            if (out != i) chars[out] = std::move(chars[i]);
            ++out;
        }
    chars.resize(out);
    return chars;
}

// A gap between letters wider than this many heights separates words.
constexpr float kWordGap = 0.1f;
// Two runs further apart than this many times their words' spacing, and than half a height,
// belong to different columns.
constexpr float kColumnGapWords = 2.0f;
constexpr float kColumnGapHeights = 0.5f;
// Runs overlapping by more than this many heights, or whose letters meet over more, are not one line.
constexpr float kCrossingHeights = 0.5f;
// Runs are one line only when the smaller height is above this share of the larger one (script
// size text, 0.7 of the body, stays with its line).
constexpr float kLineHeightShare = 0.65f;

// Runs of chars[begin, end), one writing direction.
// info: classify of each of chars.
std::vector<Line> build_runs(const std::vector<TextChar>& chars, std::span<const CharInfo> info, std::uint32_t begin,
                             std::uint32_t end) {
    std::vector<Line> runs;
    // A run is a stretch of consecutive characters: its box is found first and its list of
    // characters made once, at its length.
    Line run;
    std::uint32_t run_begin = begin;
    auto close_run = [&](std::uint32_t run_end) {
        run.chars.resize(run_end - run_begin);
        std::iota(run.chars.begin(), run.chars.end(), run_begin);
        runs.push_back(std::move(run));
        run = Line{};
    };
    for (std::uint32_t i = begin; i < end; ++i) {
        const TextChar& c = chars[i];
        const float hc = height_of(c);
        if (i > begin) {
            const TextChar& p = chars[i - 1];
            const float s = std::min(height_of(p), hc);
            if (c.x0 - p.x1 < 3 * s && std::fabs(middle_of(c) - middle_of(p)) < 0.5f * s && c.x0 > p.x0 - 2 * s) {
                run.x0 = std::min(run.x0, c.x0);
                run.y0 = std::min(run.y0, c.y0);
                run.x1 = std::max(run.x1, c.x1);
                run.y1 = std::max(run.y1, c.y1);
                run.height = std::max(run.height, hc);
                continue;
            }
            close_run(i);
        }
        run_begin = i;
        run.x0 = c.x0, run.y0 = c.y0, run.x1 = c.x1, run.y1 = c.y1, run.height = hc;
    }
    if (end > begin) close_run(end);
    std::vector<float> gaps;
    for (Line& run : runs) {
        gaps.clear();
        const TextChar* previous = nullptr;
        for (std::uint32_t i : run.chars) {
            const TextChar& c = chars[i];
            if (info[i].blank) continue;  // a space is inside the gap it makes
            if (previous) {
                const float g = c.x0 - previous->x1;
                if (g > kWordGap * run.height) gaps.push_back(g);
            }
            previous = &c;
        }
        if (gaps.empty()) continue;
        std::ranges::nth_element(gaps, gaps.begin() + static_cast<std::ptrdiff_t>((gaps.size() - 1) / 2));
        run.word_space = gaps[(gaps.size() - 1) / 2];
    }
    return runs;
}

struct Block {
    std::vector<std::size_t> lines;
    float x0, y0, x1, y1;
};

// Turns a box by quarter turns (1: what runs down the page runs to the right), about the origin:
// only signs and axes change, so four quarters give back the box exactly.
template <class Box>
void turn_box(Box& b, unsigned quarters) {
    const float x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    switch (quarters % 4) {
        case 1: b.x0 = y0, b.y0 = -x1, b.x1 = y1, b.y1 = -x0; break;
        case 2: b.x0 = -x1, b.y0 = -y1, b.x1 = -x0, b.y1 = -y0; break;
        case 3: b.x0 = -y1, b.y0 = x0, b.x1 = -y0, b.y1 = x1; break;
        default: break;
    }
}

bool aborted(const int* flag) { return flag && __atomic_load_n(flag, __ATOMIC_RELAXED); }

// Appends the blocks of lines[first, end) to `blocks`; false when aborted.
bool build_blocks(const std::vector<Line>& lines, std::size_t first, std::vector<Block>& blocks, const int* abort_flag) {
    const std::size_t own = blocks.size();
    for (std::size_t li = first; li < lines.size(); ++li) {
        if ((li & 255) == 0 && aborted(abort_flag)) return false;
        const Line& l = lines[li];
        bool placed = false;
        for (std::size_t bi = own; bi < blocks.size(); ++bi) {
            Block& b = blocks[bi];
            const Line& p = lines[b.lines.back()];
            const float d = l.y0 - p.y1;
            const float overlap = std::min(l.x1, b.x1) - std::max(l.x0, b.x0);
            const float narrower = std::max(std::min(l.x1 - l.x0, b.x1 - b.x0), 1.0f);
            if (d > -0.5f * p.height && d < 1.1f * std::max(p.height, l.height) && overlap > 0.3f * narrower &&
                std::fabs(p.height / l.height - 1) < 0.6f) {
                b.lines.push_back(li);
                b.x0 = std::min(b.x0, l.x0);
                b.y0 = std::min(b.y0, l.y0);
                b.x1 = std::max(b.x1, l.x1);
                b.y1 = std::max(b.y1, l.y1);
                placed = true;
                break;
            }
        }
        if (!placed) blocks.push_back(Block{{li}, l.x0, l.y0, l.x1, l.y1});
    }
    return true;
}

std::optional<std::vector<std::size_t>> order_blocks(const std::vector<Block>& blocks, const int* abort_flag) {
    std::vector<std::size_t> remaining(blocks.size());
    std::iota(remaining.begin(), remaining.end(), 0);
    std::vector<std::size_t> order;
    order.reserve(blocks.size());
    while (!remaining.empty()) {
        if ((remaining.size() & 255) == 0 && aborted(abort_flag)) return std::nullopt;
        std::size_t top = 0;
        for (std::size_t k = 1; k < remaining.size(); ++k)
            if (total_less(blocks[remaining[k]].y0, blocks[remaining[top]].y0)) top = k;
        const Block& t = blocks[remaining[top]];
        std::size_t next = top;
        bool have_candidate = false;
        for (std::size_t k = 0; k < remaining.size(); ++k) {
            const Block& c = blocks[remaining[k]];
            if (!(c.x1 <= t.x0 + 1)) continue;
            const float overlap = std::min(c.y1, t.y1) - std::max(c.y0, t.y0);
            if (!(overlap > 0.5f * std::min(c.y1 - c.y0, t.y1 - t.y0))) continue;
            if (!have_candidate || total_less(c.x0, blocks[remaining[next]].x0)) {
                next = k;
                have_candidate = true;
            }
        }
        order.push_back(remaining[next]);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(next));
    }
    return order;
}

}  // namespace

namespace detail {

namespace {

// Length over which the characters of one line meet those of the other, blanks left out; stops
// once it passes `limit`.
float ink_overlap(const Line& a, const Line& b, std::span<const TextChar> chars, float limit) {
    float total = 0;
    for (std::uint32_t i : a.chars) {
        const TextChar& p = chars[i];
        if (!(p.x1 > b.x0 && p.x0 < b.x1) || classify(p.text).blank) continue;
        for (std::uint32_t j : b.chars) {
            const TextChar& q = chars[j];
            const float meet = std::min(p.x1, q.x1) - std::max(p.x0, q.x0);
            if (!(meet > 0) || classify(q.text).blank) continue;
            total += meet;
            if (total > limit) return total;
        }
    }
    return total;
}

}  // namespace

bool lines_fit(const Line& a, const Line& b, std::span<const TextChar> chars) {
    const float s = std::min(a.height, b.height);
    const float ma = (a.y0 + a.y1) / 2.0f;
    const float mb = (b.y0 + b.y1) / 2.0f;
    const float gap = std::max(a.x0 - b.x1, b.x0 - a.x1);
    if (!(std::fabs(ma - mb) < 0.3f * s && s > kLineHeightShare * std::max(a.height, b.height) && gap < 1.2f * s))
        return false;
    // Runs overlapping each other are texts set over one another (an entry running on into the
    // next column, a heading over a code line), not one line whose letters would interleave. One
    // lying within the other is a piece of that line drawn apart only when its letters fall in the
    // other's gaps.
    if (-gap > kCrossingHeights * s) {
        const bool within = (a.x0 <= b.x0 && b.x1 <= a.x1) || (b.x0 <= a.x0 && a.x1 <= b.x1);
        if (!within) return false;
        const float limit = kCrossingHeights * s;
        if (ink_overlap(a, b, chars, limit) > limit) return false;
    }
    const float words = std::fmin(a.word_space, b.word_space);  // NaN only when neither is known
    return !(gap > kColumnGapHeights * s && gap > kColumnGapWords * words);
}

void absorb_line(Line& a, const Line& b) {
    const float gap = std::max(a.x0 - b.x1, b.x0 - a.x1);
    a.word_space = std::fmin(a.word_space, b.word_space);
    if (gap > kWordGap * std::min(a.height, b.height)) a.word_space = std::fmin(a.word_space, gap);
    a.chars.insert(a.chars.end(), b.chars.begin(), b.chars.end());
    a.x0 = std::min(a.x0, b.x0);
    a.y0 = std::min(a.y0, b.y0);
    a.x1 = std::max(a.x1, b.x1);
    a.y1 = std::max(a.y1, b.y1);
    a.height = std::max(a.height, b.height);
}

// Entries keep their list order (merges only remove), so an entry's creation index is its
// list position. Invariant: no live entry with index below `clean_end` fits any other entry,
// except possibly against `grown` (the last one merged into), whose neighbours are rechecked
// after each merge. So the pair a full restart would find next is among the pairs with
// `grown`, or at `clean_end`. Partners are looked up by the middle of their box: two entries
// fit only when their middles lie within 0.3 of the smaller height.
bool merge_lines(std::vector<Line>& v, std::span<const TextChar> chars, const int* abort_flag) {
    const std::size_t n = v.size();
    struct MidLess {
        bool operator()(float a, float b) const { return total_less(a, b); }
    };
    using Index = std::multimap<float, std::size_t, MidLess>;
    Index index;
    std::vector<Index::iterator> where(n);
    std::vector<bool> alive(n, true);
    auto middle = [&](std::size_t i) { return (v[i].y0 + v[i].y1) / 2.0f; };
    for (std::size_t i = 0; i < n; ++i) where[i] = index.emplace(middle(i), i);

    // Smallest live index j accepted by `accept` among entries whose middle may lie within
    // 0.3 of i's height of i's middle; n when there is none.
    auto first_near = [&](std::size_t i, auto&& accept) {
        const float m = middle(i);
        const float r = 0.3f * v[i].height * 1.01f;
        std::size_t found = n;
        if (std::isnan(m) || std::isnan(r)) return found;
        const float lo = m - r, hi = m + r;
        for (auto it = index.lower_bound(lo); it != index.end() && !total_less(hi, it->first); ++it) {
            const std::size_t j = it->second;
            if (j != i && j < found && accept(j)) found = j;
        }
        return found;
    };
    auto absorb = [&](std::size_t into, std::size_t from) {
        absorb_line(v[into], v[from]);
        index.erase(where[from]);
        alive[from] = false;
        index.erase(where[into]);
        where[into] = index.emplace(middle(into), into);
    };

    std::size_t clean_end = 0;
    std::size_t grown = 0;
    bool have_grown = false;
    std::size_t steps = 0;
    while (true) {
        if ((++steps & 1023) == 0 && abort_flag && __atomic_load_n(abort_flag, __ATOMIC_RELAXED)) return false;
        if (have_grown) {
            const std::size_t x = grown;
            if (std::size_t w = first_near(x, [&](std::size_t j) { return j < x && lines_fit(v[j], v[x], chars); }); w < n) {
                absorb(w, x);
                grown = w;
                continue;
            }
            if (std::size_t y = first_near(x, [&](std::size_t j) { return lines_fit(v[x], v[j], chars); }); y < n) {
                absorb(x, y);
                continue;
            }
            if (std::size_t w = first_near(
                    x, [&](std::size_t j) { return j > x && j < clean_end && lines_fit(v[j], v[x], chars); });
                w < n) {
                absorb(w, x);
                grown = w;
                continue;
            }
            if (x >= clean_end) clean_end = x + 1;
            have_grown = false;
        }
        while (clean_end < n && !alive[clean_end]) ++clean_end;
        if (clean_end >= n) break;
        const std::size_t a = clean_end;
        if (std::size_t y = first_near(a, [&](std::size_t j) { return lines_fit(v[a], v[j], chars); }); y < n) {
            absorb(a, y);
            grown = a;
            have_grown = true;
            continue;
        }
        ++clean_end;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (alive[i]) {
            if (out != i) v[out] = std::move(v[i]);
            ++out;
        }
    v.resize(out);
    return true;
}

}  // namespace detail

PageText order_page_text(std::vector<TextChar> input, std::span<const std::uint8_t> turns) {
    return *detail::order_page_text_until(std::move(input), nullptr, turns);
}

std::optional<PageText> detail::order_page_text_until(std::vector<TextChar> input, const int* abort_flag,
                                                     std::span<const std::uint8_t> turns) {
    // Text of each writing direction is read in its own frame: its runs, lines and blocks are
    // built along it, and only its blocks take their place among the others.
    constexpr unsigned kTurns = 4;
    std::array<std::vector<TextChar>, kTurns> groups;
    if (turns.size() == input.size() && std::ranges::any_of(turns, [](std::uint8_t t) { return t % kTurns != 0; })) {
        for (std::size_t i = 0; i < input.size(); ++i) {
            const unsigned turn = turns[i] % kTurns;
            turn_box(input[i], turn);
            groups[turn].push_back(std::move(input[i]));
        }
    } else {
        groups[0] = std::move(input);
    }
    std::vector<TextChar> chars;
    std::array<std::uint32_t, kTurns + 1> begin{};
    for (unsigned g = 0; g < kTurns; ++g) {
        std::vector<TextChar> kept = drop_duplicates(std::move(groups[g]));
        if (chars.empty()) {
            chars = std::move(kept);
        } else {
            chars.insert(chars.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
        }
        begin[g + 1] = static_cast<std::uint32_t>(chars.size());
    }
    PageText out;
    if (chars.empty()) return out;

    std::vector<CharInfo> info(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) info[i] = classify(chars[i].text);

    std::vector<Line> lines;
    std::vector<Block> blocks;
    for (unsigned g = 0; g < kTurns; ++g) {
        if (begin[g] == begin[g + 1]) continue;
        std::vector<Line> own = build_runs(chars, info, begin[g], begin[g + 1]);
        if (!detail::merge_lines(own, chars, abort_flag)) return std::nullopt;
        const auto by_x = [&](std::uint32_t a, std::uint32_t b) { return total_less(chars[a].x0, chars[b].x0); };
        for (Line& l : own)  // most lines come in drawing order, already sorted
            if (!std::ranges::is_sorted(l.chars, by_x)) std::ranges::stable_sort(l.chars, by_x);
        std::stable_sort(own.begin(), own.end(), [](const Line& a, const Line& b) { return total_less(a.y0, b.y0); });
        const std::size_t first_line = lines.size(), first_block = blocks.size();
        if (lines.empty()) {
            lines = std::move(own);
        } else {
            lines.insert(lines.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
        }
        if (!build_blocks(lines, first_line, blocks, abort_flag)) return std::nullopt;
        for (std::size_t b = first_block; b < blocks.size(); ++b) turn_box(blocks[b], kTurns - g);
    }
    const std::optional<std::vector<std::size_t>> ordered = order_blocks(blocks, abort_flag);
    if (!ordered) return std::nullopt;
    const std::vector<std::size_t>& block_order = *ordered;

    std::vector<std::uint32_t> emitted;
    emitted.reserve(chars.size());
    out.line_ids.reserve(chars.size());
    out.gap_flags.reserve(chars.size());
    std::uint32_t line_id = 0;
    std::vector<std::uint32_t> r;
    std::vector<float> gaps;
    std::vector<std::uint8_t> flag;
    constexpr std::size_t kNoRun = SIZE_MAX;
    std::vector<std::size_t> run_of;
    for (std::size_t bi : block_order) {
        for (std::size_t li : blocks[bi].lines) {
            const std::vector<std::uint32_t>& q = lines[li].chars;
            const float h = lines[li].height;
            const std::size_t n = q.size();

            // Right-to-left runs read from the right; inner blanks stay inside a run.
            r = q;
            run_of.assign(n, kNoRun);
            for (std::size_t i = 0; i < n;) {
                if (!info[r[i]].rtl) {
                    ++i;
                    continue;
                }
                std::size_t j = i + 1;
                while (j < n && (info[r[j]].rtl || (info[r[j]].blank && j + 1 < n && info[r[j + 1]].rtl))) ++j;
                std::reverse(r.begin() + static_cast<std::ptrdiff_t>(i), r.begin() + static_cast<std::ptrdiff_t>(j));
                for (std::size_t k = i; k < j; ++k) run_of[k] = i;
                i = j;
            }

            float threshold = 0.15f * h;
            if (n > 1) {
                // A leader's gaps (". . . ." of a contents line) are no letter spacing: counted,
                // they outnumber the words' own and hide the spaces between them.
                gaps.clear();
                for (std::size_t k = 0; k + 1 < n; ++k)
                    if (!leader_pair(chars[q[k]], chars[q[k + 1]])) gaps.push_back(chars[q[k + 1]].x0 - chars[q[k]].x1);
                float quant = 0;
                if (!gaps.empty()) {
                    // Gaps equal in total order are the same value, so any order of them selects it.
                    const auto third = gaps.begin() + static_cast<std::ptrdiff_t>((gaps.size() - 1) / 3);
                    std::nth_element(gaps.begin(), third, gaps.end(), total_less);
                    quant = *third;
                }
                if (!(quant >= 0)) quant = 0;
                threshold = quant + 0.15f * h;
            }
            flag.assign(n, false);
            for (std::size_t k = 0; k + 1 < n; ++k) {
                const std::uint32_t u = q[k], w = q[k + 1];
                const float g = chars[w].x0 - chars[u].x1;
                if (!(g > threshold)) continue;
                if (info[u].wide && info[w].wide && g < 0.5f * h) continue;
                if ((info[u].complex || info[w].complex) && !(g >= 0.6f * h)) continue;
                if (info[u].blank || info[w].blank) continue;
                // The gap sits where the pair meets in reading order: before v, or inside a
                // reversed run before u.
                if (run_of[k] != kNoRun && run_of[k] == run_of[k + 1]) {
                    const std::size_t i = run_of[k];
                    std::size_t j = k + 1;
                    while (j < n && run_of[j] == i) ++j;
                    flag[i + j - 1 - k] = true;
                } else {
                    flag[k + 1] = true;
                }
            }
            emitted.insert(emitted.end(), r.begin(), r.end());
            out.line_ids.insert(out.line_ids.end(), n, line_id);
            for (std::size_t k = 0; k < n; ++k) out.gap_flags.push_back(k != 0 && flag[k]);
            ++line_id;
        }
    }
    for (unsigned g = 1; g < kTurns; ++g)
        for (std::uint32_t i = begin[g]; i < begin[g + 1]; ++i) turn_box(chars[i], kTurns - g);
    // Each character emitted once: they take their places in the list they are in.
    std::vector<bool> placed(chars.size(), false);
    bool once = emitted.size() == chars.size();
    for (std::size_t k = 0; once && k < emitted.size(); ++k) {
        once = !placed[emitted[k]];
        placed[emitted[k]] = true;
    }
    if (once) {
        placed.assign(chars.size(), false);
        for (std::size_t start = 0; start < chars.size(); ++start) {
            if (placed[start]) continue;
            TextChar first = std::move(chars[start]);
            std::size_t at = start;
            for (;;) {
                placed[at] = true;
                const std::size_t from = emitted[at];
                if (from == start) break;
                chars[at] = std::move(chars[from]);
                at = from;
            }
            chars[at] = std::move(first);
        }
        out.characters = std::move(chars);
        return out;
    }
    out.characters.reserve(emitted.size());
    for (std::uint32_t i : emitted) out.characters.push_back(std::move(chars[i]));
    return out;
}

}  // namespace qw::render
