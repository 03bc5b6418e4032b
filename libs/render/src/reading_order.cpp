#include "reading_order.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "quirewell/render/text.hpp"
#include "unicode.hpp"

namespace qw::render {

using detail::Line;
using detail::total_less;

namespace {

float height_of(const TextChar& c) { return std::max(c.y1 - c.y0, 0.1f); }
float middle_of(const TextChar& c) { return (c.y0 + c.y1) / 2.0f; }

struct CharInfo {
    bool blank = true;
    bool rtl = false;
    bool wide = false;
    bool complex = false;
};

CharInfo classify(const std::string& text) {
    CharInfo info;
    auto cps = uni::codepoints(text);
    if (cps.empty()) info.blank = false;
    for (char32_t c : cps) {
        if (!uni::is_white_space(c)) info.blank = false;
        info.rtl = info.rtl || uni::is_rtl(c);
        info.wide = info.wide || uni::is_wide(c);
        info.complex = info.complex || uni::is_complex(c);
    }
    return info;
}

std::vector<TextChar> drop_duplicates(std::vector<TextChar> chars) {
    std::vector<bool> kept(chars.size(), true);
    for (std::size_t i = 1; i < chars.size(); ++i) {
        const float t = 0.2f * height_of(chars[i]);
        for (std::size_t back = 1; back <= 4 && back <= i; ++back) {
            std::size_t j = i - back;
            if (!kept[j]) continue;
            if (chars[j].text == chars[i].text && std::fabs(chars[j].x0 - chars[i].x0) < t &&
                std::fabs(chars[j].y0 - chars[i].y0) < t) {
                kept[i] = false;
                break;
            }
        }
    }
    std::vector<TextChar> out;
    out.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (kept[i]) out.push_back(std::move(chars[i]));
    return out;
}

std::vector<Line> build_runs(const std::vector<TextChar>& chars) {
    std::vector<Line> runs;
    for (std::uint32_t i = 0; i < chars.size(); ++i) {
        const TextChar& c = chars[i];
        const float hc = height_of(c);
        if (!runs.empty() && !runs.back().chars.empty()) {
            Line& run = runs.back();
            const TextChar& p = chars[run.chars.back()];
            const float s = std::min(height_of(p), hc);
            if (c.x0 - p.x1 < 3 * s && std::fabs(middle_of(c) - middle_of(p)) < 0.5f * s && c.x0 > p.x0 - 2 * s) {
                run.chars.push_back(i);
                run.x0 = std::min(run.x0, c.x0);
                run.y0 = std::min(run.y0, c.y0);
                run.x1 = std::max(run.x1, c.x1);
                run.y1 = std::max(run.y1, c.y1);
                run.height = std::max(run.height, hc);
                continue;
            }
        }
        runs.push_back(Line{{i}, c.x0, c.y0, c.x1, c.y1, hc});
    }
    return runs;
}

struct Block {
    std::vector<std::size_t> lines;
    float x0, y0, x1, y1;
};

std::vector<Block> build_blocks(const std::vector<Line>& lines) {
    std::vector<Block> blocks;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        bool placed = false;
        for (Block& b : blocks) {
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
    return blocks;
}

std::vector<std::size_t> order_blocks(const std::vector<Block>& blocks) {
    std::vector<std::size_t> remaining(blocks.size());
    std::iota(remaining.begin(), remaining.end(), 0);
    std::vector<std::size_t> order;
    order.reserve(blocks.size());
    while (!remaining.empty()) {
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

bool lines_fit(const Line& a, const Line& b) {
    const float s = std::min(a.height, b.height);
    const float ma = (a.y0 + a.y1) / 2.0f;
    const float mb = (b.y0 + b.y1) / 2.0f;
    const float gap = std::max(a.x0 - b.x1, b.x0 - a.x1);
    return std::fabs(ma - mb) < 0.3f * s && std::fabs(a.height / b.height - 1) < 0.35f && gap < 1.2f * s;
}

void absorb_line(Line& a, const Line& b) {
    a.chars.insert(a.chars.end(), b.chars.begin(), b.chars.end());
    a.x0 = std::min(a.x0, b.x0);
    a.y0 = std::min(a.y0, b.y0);
    a.x1 = std::max(a.x1, b.x1);
    a.y1 = std::max(a.y1, b.y1);
    a.height = std::max(a.height, b.height);
}

// Invariant: no entry before `clean_end` fits any other entry, except possibly the entry
// `grown` (the last one merged into), whose neighbours are rechecked after each merge. So the
// next pair a full restart would find is among the pairs with `grown`, or at `clean_end`.
void merge_lines(std::vector<Line>& v) {
    std::size_t clean_end = 0;
    std::size_t grown = 0;
    bool have_grown = false;
    auto absorb = [&](std::size_t into, std::size_t from) {
        absorb_line(v[into], v[from]);
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(from));
        if (from < clean_end) --clean_end;
    };
    auto first_partner = [&](std::size_t a) -> std::size_t {
        for (std::size_t b = 0; b < v.size(); ++b)
            if (b != a && lines_fit(v[a], v[b])) return b;
        return v.size();
    };
    while (true) {
        if (have_grown) {
            std::size_t x = grown;
            bool merged = false;
            for (std::size_t w = 0; w < x && !merged; ++w) {
                if (lines_fit(v[w], v[x])) {
                    absorb(w, x);
                    grown = w;
                    merged = true;
                }
            }
            if (merged) continue;
            if (std::size_t y = first_partner(x); y < v.size()) {
                absorb(x, y);
                grown = y < x ? x - 1 : x;
                continue;
            }
            for (std::size_t w = x + 1; w < clean_end && !merged; ++w) {
                if (lines_fit(v[w], v[x])) {
                    absorb(w, x);
                    grown = w - 1;
                    merged = true;
                }
            }
            if (merged) continue;
            if (x >= clean_end) clean_end = x + 1;
            have_grown = false;
        }
        if (clean_end >= v.size()) break;
        if (std::size_t y = first_partner(clean_end); y < v.size()) {
            absorb(clean_end, y);
            grown = clean_end;
            have_grown = true;
            continue;
        }
        ++clean_end;
    }
}

}  // namespace detail

PageText order_page_text(std::vector<TextChar> input) {
    std::vector<TextChar> chars = drop_duplicates(std::move(input));
    PageText out;
    if (chars.empty()) return out;

    std::vector<Line> lines = build_runs(chars);
    detail::merge_lines(lines);
    for (Line& l : lines)
        std::stable_sort(l.chars.begin(), l.chars.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return total_less(chars[a].x0, chars[b].x0); });
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return total_less(a.y0, b.y0); });

    const std::vector<Block> blocks = build_blocks(lines);
    const std::vector<std::size_t> block_order = order_blocks(blocks);

    std::vector<CharInfo> info(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) info[i] = classify(chars[i].text);

    std::vector<std::uint32_t> emitted;
    emitted.reserve(chars.size());
    out.line_ids.reserve(chars.size());
    out.gap_flags.reserve(chars.size());
    std::uint32_t line_id = 0;
    std::vector<std::uint32_t> r;
    std::vector<float> gaps;
    std::vector<bool> flag;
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
                gaps.clear();
                for (std::size_t k = 0; k + 1 < n; ++k) gaps.push_back(chars[q[k + 1]].x0 - chars[q[k]].x1);
                std::stable_sort(gaps.begin(), gaps.end(), total_less);
                float quant = gaps[(n - 1) / 3];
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
            for (std::size_t k = 0; k < n; ++k) {
                emitted.push_back(r[k]);
                out.line_ids.push_back(line_id);
                out.gap_flags.push_back(k != 0 && flag[k]);
            }
            ++line_id;
        }
    }
    out.characters.reserve(emitted.size());
    for (std::uint32_t i : emitted) out.characters.push_back(std::move(chars[i]));
    return out;
}

}  // namespace qw::render
