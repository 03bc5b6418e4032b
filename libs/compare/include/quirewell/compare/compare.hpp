// Comparison of two versions of a document: runs of inserted, deleted and replaced words with
// their places on both sides and the report text, and the regions where two page images differ.
// Pure functions; none of them fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qw::compare {

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One word of a document with its 0-based page and its rectangle on that page.
struct Token {
    std::string text;  // UTF-8
    std::uint64_t page = 0;
    Rect rect;
};

enum class DiffKind : std::uint8_t { Inserted = 0, Deleted = 1, Replaced = 2 };

// One side of a change. Without tokens, page and anchor come from the neighbouring token.
struct DiffSide {
    std::string text;  // the tokens' texts joined by single spaces
    std::uint64_t page = 0;
    std::vector<Rect> rects;
    std::optional<Rect> anchor;
    friend bool operator==(const DiffSide&, const DiffSide&) = default;
};

struct DiffRun {
    DiffKind kind = DiffKind::Replaced;
    DiffSide old_side;
    DiffSide new_side;
    friend bool operator==(const DiffRun&, const DiffRun&) = default;
};

struct TextDiff {
    std::vector<DiffRun> changes;  // in document order
    std::uint64_t old_count = 0;
    std::uint64_t new_count = 0;
};

// Edit script steps.
inline constexpr std::uint8_t kEqual = 0, kDeleted = 1, kInserted = 2;

// Middles up to this many tokens (both sides together) get a minimal edit script; larger ones are
// split at words unique to both sides, since the search costs their size times the differences.
inline constexpr std::size_t kMaxMyersTokens = 3000;
// Recursion levels of the splitting; below them a middle is reported as replaced.
inline constexpr unsigned kMaxSplitDepth = 8;

// SipHash-1-3 with a zero key over the word's bytes and one 0xFF byte.
std::uint64_t token_hash(std::string_view text);

// The words of one side for diff_tokens. Equal hashes count as equal words only when the texts
// agree too, so that words made to collide are still told apart; without texts, hashes decide.
struct TokenKeys {
    std::span<const std::uint64_t> hashes;
    std::span<const std::string_view> texts;  // empty, or one per hash
};

// Appends to `script` the steps that turn the old words into the new ones.
void diff_tokens(const TokenKeys& old_keys, const TokenKeys& new_keys, std::vector<std::uint8_t>& script,
                 unsigned depth = 0);

// The side of a change made of `tokens`; `neighbour` places a side without tokens.
DiffSide side_summary(std::span<const Token> tokens, const Token* neighbour);

using HashFunction = std::uint64_t (*)(std::string_view);

// The changes that turn the old words into the new ones. The hash is replaceable for tests.
TextDiff diff_text(std::span<const Token> old_tokens, std::span<const Token> new_tokens,
                   HashFunction hash = token_hash);

// The text of the comparison report, pages written from 1.
std::string report_text(const TextDiff& diff, std::string_view old_name, std::string_view new_name);

// An RGBA rendering, rows from the top.
struct Image {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
};

// In pixels of the first image; x1 and y1 exclusive.
struct PixelRect {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Side of the square cells that differences are marked in.
inline constexpr std::uint32_t kCellSize = 8;
// Marked cells up to this many cells apart (in rows and in columns) join one region.
inline constexpr std::uint32_t kGroupReach = 2;

// Regions where an RGB channel differs by more than `threshold`; the second image is sampled at
// the first one's size. Rectangles come in the row-major order of each region's first cell.
std::vector<PixelRect> diff_pixels(const Image& first, const Image& second, std::uint8_t threshold);

}  // namespace qw::compare
