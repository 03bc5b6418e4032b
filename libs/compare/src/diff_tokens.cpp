/*
 * Computes the edit script between two word sequences, one step per word kept, deleted or
 * inserted. diff_tokens wraps both sides in windows for diff_seq, which strips the common start
 * and end and then hands the middle to myers, splits it at unique_anchors and recurses, or reports
 * it as replaced. All of them append to the same script, so they must run in document order. Equal
 * and deleted steps together always number the old words, equal and inserted steps the new ones.
 */
#include <algorithm>
#include <unordered_map>

#include "quirewell/compare/compare.hpp"
#include "quirewell/crypt/primitives.hpp"

namespace qw::compare {

std::uint64_t token_hash(std::string_view text) {
    crypt::SipHasher hasher(1, 3, 0, 0);
    hasher.update(text);
    // 0xFF never occurs in valid UTF-8, so this end mark cannot be mistaken for part of a word.
    hasher.update(std::string_view("\xFF", 1));
    return hasher.finish();
}

namespace {

// A window of one side's keys.
struct Seq {
    // Borrowed, so the keys must outlive the window. Indices passed to the methods count from
    // `begin`, and text() may only be called when has_texts() is true.
    const TokenKeys* keys;
    std::size_t begin, size;

    std::uint64_t hash(std::size_t i) const { return keys->hashes[begin + i]; }
    std::string_view text(std::size_t i) const { return keys->texts[begin + i]; }
    bool has_texts() const { return !keys->texts.empty(); }
    Seq sub(std::size_t from, std::size_t count) const { return {keys, begin + from, count}; }
};

// The hashes settle most unequal pairs cheaply; texts are compared only if both sides have them.
bool same(const Seq& a, std::size_t i, const Seq& b, std::size_t j) {
    if (a.hash(i) != b.hash(j)) return false;
    return !a.has_texts() || !b.has_texts() || a.text(i) == b.text(j);
}

void append(std::vector<std::uint8_t>& script, std::uint8_t step, std::size_t count) {
    script.insert(script.end(), count, step);
}

void replace_all(std::vector<std::uint8_t>& script, std::size_t y, std::size_t z) {
    append(script, kDeleted, y);
    append(script, kInserted, z);
}

// Myers' greedy search. For each d only V[-d..d] is kept (2d + 1 entries), which is what the way
// back reads, so the memory is (D + 1)^2 entries for D differences.
void myers(const Seq& a, const Seq& b, std::vector<std::uint8_t>& script) {
    // x counts old words used, y new words used, and k = x - y names a diagonal. V holds the
    // furthest x reached on each diagonal with d edits.
    const auto Y = static_cast<std::int32_t>(a.size), Z = static_cast<std::int32_t>(b.size);
    const std::int32_t max_d = Y + Z;
    // V of every d in its own exact allocation, so no growing buffer ever holds twice the need.
    std::vector<std::vector<std::int32_t>> history;
    // Adding d maps k from -d..d to 0..2d. Only every second entry is filled, as k moves in steps
    // of 2.
    auto v_at = [&](std::int32_t d, std::int32_t k) { return history[d][static_cast<std::size_t>(k + d)]; };
    std::int32_t last_d = -1;
    for (std::int32_t d = 0; d <= max_d && last_d < 0; ++d) {
        history.emplace_back(static_cast<std::size_t>(2 * d + 1), 0);
        for (std::int32_t k = -d; k <= d; k += 2) {
            // Coming from k + 1 is an insertion and keeps x; coming from k - 1 is a deletion and
            // adds 1. A tie goes to the deletion, and the edges k == -d and k == d have only one
            // neighbour.
            std::int32_t x;
            if (d == 0)
                x = 0;
            else if (k == -d || (k != d && v_at(d - 1, k - 1) < v_at(d - 1, k + 1)))
                x = v_at(d - 1, k + 1);
            else
                x = v_at(d - 1, k - 1) + 1;
            std::int32_t y = x - k;
            while (x < Y && y < Z && same(a, static_cast<std::size_t>(x), b, static_cast<std::size_t>(y))) ++x, ++y;
            history[d][static_cast<std::size_t>(k + d)] = x;
            if (x >= Y && y >= Z) {
                last_d = d;
                break;
            }
        }
    }
    if (last_d < 0) {  // cannot happen for finite inputs; keep the script whole regardless
        replace_all(script, a.size, b.size);
        return;
    }
    // Walks back from the end, so steps arrive last first. For "A B" against "B A" it collects
    // inserted, equal, deleted, which reversed deletes A, keeps B and inserts A.
    std::vector<std::uint8_t> reversed;
    std::int32_t x = Y, y = Z;
    for (std::int32_t d = last_d; d > 0; --d) {
        const std::int32_t k = x - y;
        // Must be the same test as in the forward search, or the walk would leave the path that
        // was found.
        const bool down = k == -d || (k != d && v_at(d - 1, k - 1) < v_at(d - 1, k + 1));
        const std::int32_t prev_k = down ? k + 1 : k - 1;
        const std::int32_t prev_x = v_at(d - 1, prev_k), prev_y = prev_x - prev_k;
        const std::int32_t mid_x = down ? prev_x : prev_x + 1;
        // Equal words followed the edit in the forward search, so going back they come first.
        append(reversed, kEqual, static_cast<std::size_t>(x - mid_x));
        reversed.push_back(down ? kInserted : kDeleted);
        x = prev_x, y = prev_y;
    }
    append(reversed, kEqual, static_cast<std::size_t>(x));
    script.insert(script.end(), reversed.rbegin(), reversed.rend());
}

// Pairs (old, new) of words that occur once on each side, longest chain increasing on both.
std::vector<std::pair<std::size_t, std::size_t>> unique_anchors(const Seq& a, const Seq& b) {
    // Counts stop at 2, since only "exactly once" matters; the positions are meaningful only for a
    // count of 1.
    struct Count {
        std::uint32_t in_old = 0, in_new = 0;
        std::size_t old_at = 0, new_at = 0;
    };
    std::unordered_map<std::uint64_t, Count> counts;
    counts.reserve(a.size + b.size);
    for (std::size_t i = 0; i < a.size; ++i) {
        Count& c = counts[a.hash(i)];
        c.in_old = std::min<std::uint32_t>(c.in_old + 1, 2), c.old_at = i;
    }
    for (std::size_t j = 0; j < b.size; ++j) {
        Count& c = counts[b.hash(j)];
        c.in_new = std::min<std::uint32_t>(c.in_new + 1, 2), c.new_at = j;
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const auto& [hash, c] : counts)
        if (c.in_old == 1 && c.in_new == 1 && same(a, c.old_at, b, c.new_at)) pairs.emplace_back(c.old_at, c.new_at);
    // The map yields pairs in no fixed order; sorting by old position makes the result repeatable
    // and is what the piles below require.
    std::sort(pairs.begin(), pairs.end());

    // Patience sorting: piles by top new position, each entry linked to the previous pile's top.
    std::vector<std::size_t> tops;                  // index into pairs of each pile's top
    std::vector<std::size_t> link(pairs.size(), SIZE_MAX);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        // The tops' new positions increase from pile to pile, which allows the binary search.
        // Pairs (0,2), (1,0), (2,1) give the chain (1,0), (2,1): the second replaces the first,
        // the third opens a new pile.
        const auto pile = std::partition_point(tops.begin(), tops.end(),
                                               [&](std::size_t t) { return pairs[t].second < pairs[p].second; });
        if (pile != tops.begin()) link[p] = *(pile - 1);
        if (pile == tops.end())
            tops.push_back(p);
        else
            *pile = p;
    }
    std::vector<std::pair<std::size_t, std::size_t>> chain;
    for (std::size_t p = tops.empty() ? SIZE_MAX : tops.back(); p != SIZE_MAX; p = link[p]) chain.push_back(pairs[p]);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

void diff_seq(const Seq& old_seq, const Seq& new_seq, std::vector<std::uint8_t>& script, unsigned depth) {
    std::size_t prefix = 0;
    while (prefix < old_seq.size && prefix < new_seq.size && same(old_seq, prefix, new_seq, prefix)) ++prefix;
    std::size_t suffix = 0;
    // Limited to what the prefix left over, so no word counts twice: "a a" against "a" gives
    // prefix 1 and suffix 0.
    while (suffix < old_seq.size - prefix && suffix < new_seq.size - prefix &&
           same(old_seq, old_seq.size - 1 - suffix, new_seq, new_seq.size - 1 - suffix))
        ++suffix;
    append(script, kEqual, prefix);
    const Seq a = old_seq.sub(prefix, old_seq.size - prefix - suffix);
    const Seq b = new_seq.sub(prefix, new_seq.size - prefix - suffix);

    if (a.size + b.size > kMaxMyersTokens) {
        // Depths 0 to 8 may split; at 9 the anchors stay empty and an oversized middle is replaced
        // whole.
        const auto anchors = depth <= kMaxSplitDepth ? unique_anchors(a, b) : decltype(unique_anchors(a, b)){};
        if (anchors.empty()) {
            replace_all(script, a.size, b.size);
        } else {
            std::size_t i = 0, j = 0;
            // Anchors increase on both sides, so the gaps before them never have negative size.
            for (const auto& [ai, aj] : anchors) {
                diff_seq(a.sub(i, ai - i), b.sub(j, aj - j), script, depth + 1);
                script.push_back(kEqual);
                i = ai + 1, j = aj + 1;
            }
            diff_seq(a.sub(i, a.size - i), b.sub(j, b.size - j), script, depth + 1);
        }
    } else if (a.size == 0 || b.size == 0) {
        replace_all(script, a.size, b.size);
    } else {
        myers(a, b, script);
    }
    // Has to follow the middle, because the script is in document order.
    append(script, kEqual, suffix);
}

}  // namespace

void diff_tokens(const TokenKeys& old_keys, const TokenKeys& new_keys, std::vector<std::uint8_t>& script,
                 unsigned depth) {
    diff_seq({&old_keys, 0, old_keys.hashes.size()}, {&new_keys, 0, new_keys.hashes.size()}, script, depth);
}

}  // namespace qw::compare
