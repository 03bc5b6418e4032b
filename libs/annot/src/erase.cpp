// Erasing parts of freehand drawings.
#include <algorithm>
#include <cmath>

#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/annot/edit.hpp"
#include "quirewell/cos/resolve.hpp"

namespace qw::annot {
namespace {

constexpr std::size_t kMaxStepsPerSegment = 2000;  // sub-points of one stored segment

// References are followed for the list and for its strokes. Entries that aren't numbers are
// skipped, and an odd last number is dropped. An item that isn't an array becomes an empty stroke,
// which the later loops pass over.
std::vector<Stroke> read_strokes(const cos::Document& document, const cos::Dictionary& dict) {
    std::vector<Stroke> strokes;
    const cos::Object* value = dict.get("InkList");
    if (!value) return strokes;
    cos::ObjectRef holder;
    const cos::Array* ink = cos::resolved(document, *value, holder).as_array();
    if (!ink) return strokes;
    for (const cos::Object& item : *ink) {
        cos::ObjectRef item_holder;
        const cos::Array* array = cos::resolved(document, item, item_holder).as_array();
        Stroke stroke;
        if (array) {
            std::vector<double> numbers;
            for (const cos::Object& n : *array)
                if (auto v = number_of(document, n)) numbers.push_back(*v);
            for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) stroke.push_back({numbers[i], numbers[i + 1]});
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

// Rounds up so that samples lie no further apart than `step`: a length of 10 with step 4 gives 3
// parts. Coincident points and a NaN length give 1. Segments that reach the cap are sampled more
// coarsely.
std::size_t steps(const Point& a, const Point& b, double step) {
    const double n = std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step);
    if (!(n >= 1)) return 1;
    return n >= static_cast<double>(kMaxStepsPerSegment) ? kMaxStepsPerSegment : static_cast<std::size_t>(n);
}

// Points written back after sampling, counted before any is made.
std::size_t sampled_count(const std::vector<Stroke>& strokes, double step) {
    // Uses the same steps() as the erasing loop, so the count equals the points that loop visits.
    // Counting stops once the limit is passed, as the caller just compares against it.
    std::size_t total = 0;
    for (const Stroke& s : strokes) {
        if (s.empty()) continue;
        total += 1;
        for (std::size_t i = 1; i < s.size(); ++i) total += steps(s[i - 1], s[i], step);
        if (total > kMaxErasedPoints) return total;
    }
    return total;
}

// Squared distances: the hit test runs for every sampled point against every path segment.
double squared_distance_to_segment(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    // A segment of zero length keeps t at 0, which avoids dividing by zero and measures the
    // distance to its point.
    if (len2 > 0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

bool hit(const Point& p, std::span<const Point> path, double width) {
    // `width` acts as the radius of the eraser, not its diameter.
    const double reach = width * width;
    // A tap of the eraser gives one point and so no segment for the loop below to test.
    if (path.size() == 1) {
        const double ex = p.x - path[0].x, ey = p.y - path[0].y;
        return ex * ex + ey * ey <= reach;
    }
    for (std::size_t i = 1; i < path.size(); ++i)
        if (squared_distance_to_segment(p, path[i - 1], path[i]) <= reach) return true;
    return false;
}

}  // namespace

// Cuts the strokes where the eraser passes and stores the pieces as new strokes. Returns true when
// the drawing changed or was deleted, and false when nothing was touched, in which case nothing is
// written.
Result<bool> erase_ink(cos::Document& document, std::size_t page, std::size_t index, std::span<const Point> path,
                       double width, const EditContext& context) {
    auto found = locate_comment(document, page, index);
    if (!found) return std::unexpected(found.error());
    if ((annotation_flags(document, found->annotation.number) & kLockedFlag) != 0)
        return std::unexpected(Error::locked());
    const cos::Dictionary dict = dictionary_of(document, found->annotation.number);
    if (const cos::Object* s = dict.get("Subtype"); !s || !s->is_name("Ink"))
        return std::unexpected(Error::invalid_value("only drawings can be erased"));
    const bool path_ok = std::all_of(path.begin(), path.end(), [](const Point& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < kMaxCoordinate && std::fabs(p.y) < kMaxCoordinate;
    });
    if (!path_ok || !std::isfinite(width) || !(width > 0)) return std::unexpected(Error::invalid_value("invalid eraser path"));
    if (path.empty()) return false;

    const std::vector<Stroke> strokes = read_strokes(document, dict);
    // Half the eraser's radius, so that a pass across a long straight segment meets sampled points
    // and not just its stored ends.
    const double step = width / 2;
    if (sampled_count(strokes, step) > kMaxErasedPoints)
        return std::unexpected(Error::limit("the drawing is too large to erase"));

    bool changed = false;
    std::vector<Stroke> kept;
    // Ends the current piece. A run of fewer than two points makes no line and is dropped. clear()
    // puts the moved-from vector back into a known empty state for the next run.
    auto close_run = [&](Stroke& run) {
        if (run.size() >= 2) kept.push_back(std::move(run));
        run.clear();
    };
    for (const Stroke& stroke : strokes) {
        Stroke run;
        auto visit = [&](const Point& p) {
            if (hit(p, path, width)) {
                changed = true;
                close_run(run);
            } else {
                run.push_back(p);
            }
        };
        for (std::size_t i = 1; i < stroke.size(); ++i) {
            const Point a = stroke[i - 1], b = stroke[i];
            const std::size_t n = steps(a, b, step);
            // The end of a segment is left out because it is the start of the next one; the
            // stroke's last point is visited after the loop. Three points with 3 parts per segment
            // make 3 + 3 + 1 = 7 visits.
            for (std::size_t j = 0; j < n; ++j) {
                const double t = static_cast<double>(j) / static_cast<double>(n);
                visit({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
            }
        }
        if (!stroke.empty()) visit(stroke.back());
        close_run(run);
    }
    if (!changed) return false;
    // No drawable piece is left, so the whole comment goes, along with its replies and popup.
    if (kept.empty()) {
        if (auto deleted = delete_comment(document, page, index); !deleted) return std::unexpected(deleted.error());
        return true;
    }
    // Half the line width plus 1, so the box covers the thickness of the line: 1.5 stands for
    // width 1, and a width of 4 gives 3.
    double margin = 1.5;
    if (const cos::Object* bs = dict.get("BS"); bs && bs->dict())
        if (const cos::Object* w = bs->dict()->get("W"); w && w->is_number()) margin = *w->number() * 0.5 + 1;
    // `kept` isn't empty at this point, which is what the unchecked dereference relies on.
    const Box b = *strokes_bounds(kept, std::nullopt);
    if (auto stored = store_ink(document, found->annotation, kept, {b[0] - margin, b[1] - margin, b[2] + margin, b[3] + margin}, context);
        !stored)
        return std::unexpected(stored.error());
    if (auto drawn = regenerate_appearance(document, found->annotation); !drawn) return std::unexpected(drawn.error());
    return true;
}

}  // namespace qw::annot
