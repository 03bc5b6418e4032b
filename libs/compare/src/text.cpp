/*
 * Turns two word lists into runs of changes and writes them as a plain text report. diff_text
 * hashes the words, has diff_tokens fill a script of equal, deleted and inserted steps, and folds
 * each stretch of unequal steps into one DiffRun. side_summary describes either side of a run by
 * its text, page and rectangles, or by a nearby token when that side has no words. report_text
 * then needs only the finished TextDiff.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "quirewell/compare/compare.hpp"

namespace qw::compare {

namespace {

// A word joins the rectangle before it when it sits on the same line, not far past its end and
// not back before its start.
bool continues(const Rect& last, const Rect& word) {
    const double h = word.y1 - word.y0;
    // Height comes from the incoming word alone. At height 10 its top may shift by less than 5 and
    // the gap must stay under 20; the floors give tiny words 0.5 and 8.
    return std::fabs(last.y0 - word.y0) < std::max(h, 1.0) * 0.5 && word.x0 - last.x1 < std::max(h, 4.0) * 2 &&
           word.x0 >= last.x0 - 1;
}

}  // namespace

DiffSide side_summary(std::span<const Token> tokens, const Token* neighbour) {
    DiffSide side;
    if (tokens.empty()) {
        if (neighbour) {
            // A side without words still needs a place to show: it takes the neighbour's page and
            // rectangle, and keeps its defaults when there is no neighbour.
            side.page = neighbour->page;
            side.anchor = neighbour->rect;
        }
        return side;
    }
    side.page = tokens.front().page;
    for (const Token& t : tokens) {
        // Compares addresses, so the separator depends on position and not on whether text is
        // still empty.
        if (&t != &tokens.front()) side.text += ' ';
        side.text += t.text;
        if (!side.rects.empty() && continues(side.rects.back(), t.rect)) {
            Rect& last = side.rects.back();
            last = {std::min(last.x0, t.rect.x0), std::min(last.y0, t.rect.y0), std::max(last.x1, t.rect.x1),
                    std::max(last.y1, t.rect.y1)};
        } else {
            side.rects.push_back(t.rect);
        }
    }
    return side;
}

TextDiff diff_text(std::span<const Token> old_tokens, std::span<const Token> new_tokens, HashFunction hash) {
    // Each distinct word is hashed once: prose repeats its words, and a hash costs far more than a lookup.
    std::unordered_map<std::string_view, std::uint64_t> memo;
    // Both sides share the memo, so a word found in both is hashed once. The views point into the
    // tokens' text, which has to outlive them.
    auto keys = [&](std::span<const Token> tokens, std::vector<std::uint64_t>& hashes,
                    std::vector<std::string_view>& texts) {
        hashes.reserve(tokens.size());
        texts.reserve(tokens.size());
        for (const Token& t : tokens) {
            auto [at, added] = memo.try_emplace(t.text, 0);
            if (added) at->second = hash(t.text);
            hashes.push_back(at->second);
            texts.push_back(t.text);
        }
    };
    std::vector<std::uint64_t> old_hashes, new_hashes;
    std::vector<std::string_view> old_texts, new_texts;
    keys(old_tokens, old_hashes, old_texts);
    keys(new_tokens, new_hashes, new_texts);
    std::vector<std::uint8_t> script;
    // A step uses up at most one word of either side, so the script has at least this many steps.
    script.reserve(std::max(old_tokens.size(), new_tokens.size()));
    diff_tokens({old_hashes, old_texts}, {new_hashes, new_texts}, script);

    TextDiff diff;
    diff.old_count = old_tokens.size();
    diff.new_count = new_tokens.size();
    auto neighbour = [](std::span<const Token> tokens, std::size_t at) -> const Token* {
        if (at < tokens.size()) return &tokens[at];
        return tokens.empty() ? nullptr : &tokens.back();
    };
    std::size_t i = 0, j = 0;
    for (std::size_t s = 0; s < script.size();) {
        if (script[s] == kEqual) {
            ++i, ++j, ++s;
            continue;
        }
        const std::size_t old_from = i, new_from = j;
        // The order of deletions and insertions inside a run does not matter: only how far i and j
        // advance does.
        for (; s < script.size() && script[s] != kEqual; ++s) (script[s] == kDeleted ? i : j)++;
        const auto old_part = old_tokens.subspan(old_from, i - old_from);
        const auto new_part = new_tokens.subspan(new_from, j - new_from);
        DiffRun run;
        run.kind = old_part.empty() ? DiffKind::Inserted : new_part.empty() ? DiffKind::Deleted : DiffKind::Replaced;
        // i and j already stand past the run, so the neighbour is the token after it, or the last
        // one when the run ends the list.
        run.old_side = side_summary(old_part, neighbour(old_tokens, i));
        run.new_side = side_summary(new_part, neighbour(new_tokens, j));
        diff.changes.push_back(std::move(run));
    }
    return diff;
}

std::string report_text(const TextDiff& diff, std::string_view old_name, std::string_view new_name) {
    std::size_t counts[3] = {};
    for (const DiffRun& run : diff.changes) ++counts[static_cast<int>(run.kind)];
    // The indexes here and the order of kLabels both rely on DiffKind numbering Inserted 0,
    // Deleted 1 and Replaced 2.
    std::string out = fmt::format(
        "Compare Report\n\nOld file: {}\nNew file: {}\n\n{} changes: {} replaced, {} inserted, {} deleted.\n", old_name,
        new_name, diff.changes.size(), counts[2], counts[0], counts[1]);
    constexpr std::string_view kLabels[] = {"Inserted", "Deleted", "Replaced"};
    std::size_t number = 0;
    for (const DiffRun& run : diff.changes) {
        // Pages are counted from 0 in the diff and printed from 1.
        out += fmt::format("\n{}. {} (old page {}, new page {})\n", ++number, kLabels[static_cast<int>(run.kind)],
                           run.old_side.page + 1, run.new_side.page + 1);
        if (!run.old_side.text.empty()) out += fmt::format("   Old: {}\n", run.old_side.text);
        if (!run.new_side.text.empty()) out += fmt::format("   New: {}\n", run.new_side.text);
    }
    if (diff.changes.empty()) out += "\nThe documents' text is identical.\n";
    return out;
}

}  // namespace qw::compare
