// The lowest resolution at which the pages draw each image XObject, from their content streams.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/content/walk.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::optimize {

constexpr std::size_t kMaxContentDepth = 12;        // forms nested deeper are not walked
constexpr std::size_t kRepeatFormDepth = 5;         // from here on a form is walked only once per scan
constexpr std::size_t kMaxResourceClimb = 64;       // page-tree nodes examined for inherited /Resources
// Content operations one scan handles; forms drawing each other many times over would otherwise need
// astronomically many walks. Past it no further form is entered.
constexpr std::uint64_t kScanWorkBudget = 10'000'000;

using ResolutionMap = std::unordered_map<cos::ObjectId, double, cos::ObjectIdHash>;

// Yields the decoded bytes of each stream among the elements of a /Contents array, each followed by
// a line feed; elements that are not streams give nothing.
class ContentBytes {
public:
    ContentBytes(const cos::Document& document, std::span<const cos::Object> elements)
        : document_(&document), elements_(elements) {}

    std::optional<std::uint8_t> next();
    // Everything not yet yielded, in one buffer.
    std::vector<std::uint8_t> collect();

private:
    bool fill();

    const cos::Document* document_;
    std::span<const cos::Object> elements_;
    std::size_t index_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
};

struct MatrixResult {
    enum class State { NoArray, Malformed, Matrix };
    State state = State::NoArray;
    content::Matrix matrix{1, 0, 0, 1, 0, 0};
};

// A form's /Matrix value (already resolved): six direct numbers, else no array or malformed.
MatrixResult read_matrix(cos::ObjectRef value);

constexpr std::uint64_t kFormCacheBytes = 64ull << 20;  // decoded form content kept for repeated walks

// Shared by every content stream of one scan.
struct ScanState {
    ResolutionMap map;
    std::uint64_t budget = kScanWorkBudget;
    content::WalkRecord walked;  // forms met, operations handled so far, forms read
};

ResolutionMap measure_image_resolution(const cos::Document& document, std::span<const cos::ObjectId> pages);
// The same, with the caller's budget.
ResolutionMap measure_image_resolution(const cos::Document& document, std::span<const cos::ObjectId> pages,
                                       std::uint64_t budget);

void scan_content_images(const cos::Document& document, std::span<const std::uint8_t> content,
                         const cos::Dictionary& resources, const content::Matrix& matrix, std::size_t depth,
                         ScanState& state);

}  // namespace qw::optimize
