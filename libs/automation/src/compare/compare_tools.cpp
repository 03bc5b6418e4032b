// The comparison tools: the differences between two open documents as data, as comments on the
// newer one, or as a report file. Rectangles stay in PDF page space.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "compare/compare_tools.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/engine/compare.hpp"

namespace qw::automation {

namespace {

// Caps the changes that are listed, not the ones that are counted.
constexpr std::size_t kDefaultLimit = 500;
// At 72 dots per inch one pixel spans one point, the unit of PDF page space.
constexpr float kVisualDpi = 72;

double round2(double value) { return std::round(value * 100) / 100; }

json rounded_rect(const compare::Rect& r) {
    return rect_json_f64({round2(r.x0), round2(r.y0), round2(r.x1), round2(r.y1)});
}

// The return after the switch serves a value outside the three named kinds, which is reported as
// replaced.
std::string_view kind_word(compare::DiffKind kind) {
    switch (kind) {
        case compare::DiffKind::Inserted: return "inserted";
        case compare::DiffKind::Deleted: return "deleted";
        case compare::DiffKind::Replaced: return "replaced";
    }
    return "replaced";
}

// The page goes out 1-based. A side without rectangles still has "rects", as an empty array.
json side_json(const compare::DiffSide& side) {
    json rects = json::array();
    for (const compare::Rect& r : side.rects) rects.push_back(rounded_rect(r));
    json out = json::object();
    out["page"] = side.page + 1;
    out["rects"] = std::move(rects);
    out["text"] = side.text;
    return out;
}

// "limit" as the number of changes to list out of `total`; at least one when there are any.
Result<std::size_t> listed_count(const json& args, std::size_t total) {
    const json* value = find_arg(args, "limit");
    std::int64_t limit = kDefaultLimit;
    if (value) {
        const auto given = as_int64(*value);
        if (!given) return std::unexpected(ToolError::invalid("limit must be an integer"));
        limit = std::max<std::int64_t>(*given, 1);
    }
    // The total bounds the limit, so the caller can index the changes directly. A limit of 10 with
    // 3 changes gives 3, a limit of -5 counts as 1, and no changes give 0.
    return std::min(static_cast<std::size_t>(limit), total);
}

}  // namespace

namespace a11y {

Result<ComparePair> compare_pair(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto other = arg_int(args, "other");
    if (!other) return std::unexpected(std::move(other.error()));
    // The sign is tested before the cast, since a negative number converted to a document id could
    // match some other document.
    if (*other < 0 || !server.session.find(static_cast<engine::DocId>(*other)))
        return std::unexpected(ToolError::invalid(fmt::format("no open document {}", *other)));
    return ComparePair{(*doc)->id(), static_cast<engine::DocId>(*other)};
}

// Both sides are written for every kind, so a reader of an insertion still finds an "old" object.
json change_json(const compare::DiffRun& change) {
    json out = json::object();
    out["kind"] = kind_word(change.kind);
    out["new"] = side_json(change.new_side);
    out["old"] = side_json(change.old_side);
    return out;
}

}  // namespace a11y

// The text comparison runs before limit and visual are checked, so a failing comparison is
// reported ahead of a bad value in either of them.
Result<json> doc_compare(Server& server, const json& args) {
    auto pair = a11y::compare_pair(server, args);
    if (!pair) return std::unexpected(std::move(pair.error()));
    // The older document is passed first here and in the other engine calls. Swapping the two
    // would turn insertions into deletions.
    auto diff = engine::compare_text(server.session, pair->older, pair->newer);
    if (!diff) return std::unexpected(ToolError::from_engine(diff.error()));
    auto listed = listed_count(args, diff->changes.size());
    if (!listed) return std::unexpected(std::move(listed.error()));
    json changes = json::array();
    for (std::size_t i = 0; i < *listed; ++i) changes.push_back(a11y::change_json(diff->changes[i]));

    auto visual_wanted = opt_bool(args, "visual");
    if (!visual_wanted) return std::unexpected(std::move(visual_wanted.error()));
    json visual = json::array();
    // Without this option "visual" is still present but empty, so an empty array alone does not
    // mean that the pages look alike.
    if (visual_wanted->value_or(false)) {
        auto regions = engine::compare_pixels(server.session, pair->older, pair->newer, kVisualDpi);
        if (!regions) return std::unexpected(ToolError::from_engine(regions.error()));
        for (const engine::PixelDifference& region : *regions) {
            json item = json::object();
            item["page"] = region.page + 1;
            item["rect"] = rounded_rect(region.rect);
            visual.push_back(std::move(item));
        }
    }

    // One slot per kind, indexed by its enum value; the modulo keeps an unexpected value inside
    // the array. The loop covers changes past the limit too: with 700 changes and a limit of 500,
    // 500 are listed while the three counts add up to 700.
    std::array<std::size_t, 3> counts{};
    for (const compare::DiffRun& change : diff->changes) ++counts[static_cast<std::size_t>(change.kind) % 3];
    json out = json::object();
    out["changes"] = std::move(changes);
    out["deleted"] = counts[static_cast<std::size_t>(compare::DiffKind::Deleted)];
    // This speaks of the text alone. Regions found by the visual comparison do not make it false.
    out["identical"] = diff->changes.empty();
    out["inserted"] = counts[static_cast<std::size_t>(compare::DiffKind::Inserted)];
    out["new_words"] = diff->new_count;
    out["old_words"] = diff->old_count;
    out["replaced"] = counts[static_cast<std::size_t>(compare::DiffKind::Replaced)];
    out["visual"] = std::move(visual);
    return out;
}

Result<json> doc_compare_mark(Server& server, const json& args) {
    auto pair = a11y::compare_pair(server, args);
    if (!pair) return std::unexpected(std::move(pair.error()));
    auto added = engine::mark_differences(server.session, pair->older, pair->newer);
    if (!added) return std::unexpected(ToolError::from_engine(added.error()));
    json out = json::object();
    out["comments"] = *added;
    return out;
}

// The report is built in memory before path is read, and the file is written last, so a failed
// comparison or a bad path writes nothing.
Result<json> doc_compare_report(Server& server, const json& args) {
    auto pair = a11y::compare_pair(server, args);
    if (!pair) return std::unexpected(std::move(pair.error()));
    auto pdf = engine::compare_report(server.session, pair->older, pair->newer);
    if (!pdf) return std::unexpected(ToolError::from_engine(pdf.error()));
    auto text = arg_str(args, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    // The flag is true because the path is one to write to; read_picture in the content tools
    // passes false for a file it reads.
    auto path = server.resolve_path(*text, true);
    if (!path) return std::unexpected(std::move(path.error()));
    // A null result becomes an empty span instead of being dereferenced. The span only borrows the
    // bytes, so pdf has to stay alive until the write is done.
    const std::span<const std::uint8_t> bytes = *pdf ? std::span<const std::uint8_t>(**pdf) : std::span<const std::uint8_t>();
    auto written = write_file_atomic(server.root, *path, bytes);
    if (!written) return std::unexpected(std::move(written.error()));
    json out = json::object();
    out["bytes"] = bytes.size();
    out["path"] = path_text(*path);
    return out;
}

}  // namespace qw::automation
