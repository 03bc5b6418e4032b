// Comment references, the JSON of one comment and comment_list.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "comments/comments.hpp"
#include "page_text.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::comments {

namespace {

using Replies = std::unordered_map<std::string_view, std::vector<const render::AnnotationInfo*>>;

// Entries by the id they answer, each list in list order.
Replies index_replies(std::span<const render::AnnotationInfo> all) {
    // The keys are views into the in_reply_to strings and the values point at the entries of the
    // span, so the map is valid just as long as the list it was built from stays alive and
    // unchanged.
    Replies replies;
    for (const render::AnnotationInfo& c : all)
        if (c.in_reply_to) replies[*c.in_reply_to].push_back(&c);
    return replies;
}

// Writes #RRGGBB from components in the range 0 to 1. Each is scaled by 255 and rounded half away
// from zero, so {1, 0.5, 0} gives 255, 128 and 0, written as #FF8000.
std::string colour_text(const std::array<float, 3>& colour) {
    std::string out = "#";
    for (float component : colour) {
        // NaN has to be caught before the clamp, which would pass it through, and std::lround
        // gives no defined number for it.
        const double v = std::isnan(component) ? 0.0 : std::clamp(static_cast<double>(component), 0.0, 1.0);
        const long byte = std::clamp(std::lround(v * 255), 0L, 255L);
        out += fmt::format("{:02X}", byte);
    }
    return out;
}

// Adds to comment_json what the direct replies say. Replies without a state are listed as they
// are, while those with a state are not listed but fold into "marked" and "status".
json entry(const engine::OpenDocument& document, const Replies& replies, const render::AnnotationInfo& comment) {
    json out = comment_json(document, comment);
    json plain = json::array();
    std::optional<std::string> status;
    bool marked = false, mark_seen = false;
    // An unnamed comment cannot be answered by id, so it goes out with no replies, marked false
    // and a null status.
    if (comment.name) {
        if (auto it = replies.find(*comment.name); it != replies.end()) {
            for (const render::AnnotationInfo* reply : it->second)
                if (!reply->state) plain.push_back(comment_json(document, *reply));
            // Walking backwards lets the last state in list order win, with the mark and the
            // review status tracked apart. The states Accepted, Marked, Rejected, Unmarked give
            // status Rejected and marked false.
            for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
                const std::optional<std::string>& state = (*r)->state;
                if (!state) continue;
                if (*state == "Marked" || *state == "Unmarked") {
                    // marked alone cannot tell "Unmarked was found" from "nothing found yet".
                    // Without mark_seen an earlier Marked would override a later Unmarked.
                    if (!mark_seen) {
                        marked = *state == "Marked";
                        mark_seen = true;
                    }
                } else if (!status) {
                    status = *state;
                }
            }
        }
    }
    out["locked"] = comment.locked;
    out["marked"] = marked;
    out["replies"] = std::move(plain);
    out["status"] = text_or_null(status);
    return out;
}

}  // namespace

// Popup annotations are dropped because they are the windows of other annotations, not comments
// themselves. The entries returned are copies.
Result<std::vector<render::AnnotationInfo>> document_comments(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    std::vector<render::AnnotationInfo> list;
    list.reserve((*doc)->report().annotations.size());
    for (const render::AnnotationInfo& c : (*doc)->report().annotations)
        if (c.subtype != "Popup") list.push_back(c);
    return list;
}

// An id takes precedence: when it is given, page and index are not even read. Otherwise both page
// and index are needed, 1-based as comment_json reports them, while the result is 0-based.
Result<CommentRef> comment_ref(Server& server, const json& args) {
    auto list = document_comments(server, args);
    if (!list) return std::unexpected(std::move(list.error()));
    if (const json* id = find_arg(args, "id")) {
        if (!id->is_string()) return std::unexpected(ToolError::invalid("id must be a string"));
        const std::string& wanted = id->get_ref<const std::string&>();
        // An empty name never equals the wanted string, so unnamed comments are passed over. If
        // two comments share an id, the first in list order is taken.
        for (const render::AnnotationInfo& c : *list)
            if (c.name == wanted) return CommentRef{c.page, c.index};
        return std::unexpected(
            ToolError::failed(fmt::format("no comment with id {} (see comment_list)", cos::quoted(wanted))));
    }
    auto page = opt_int(args, "page");
    if (!page) return std::unexpected(std::move(page.error()));
    auto index = opt_int(args, "index");
    if (!index) return std::unexpected(std::move(index.error()));
    if (!*page || !*index) return std::unexpected(ToolError::invalid("pass the comment's id, or page and index"));
    // Values below 1 count as 1, so page -3 means page 1. This also keeps a negative number from
    // becoming a huge unsigned one in the casts below.
    const std::int64_t p = std::max<std::int64_t>(**page, 1), i = std::max<std::int64_t>(**index, 1);
    for (const render::AnnotationInfo& c : *list)
        if (c.page + 1 == static_cast<std::uint64_t>(p) && c.index + 1 == static_cast<std::uint64_t>(i))
            return CommentRef{c.page, c.index};
    return std::unexpected(
        ToolError::failed(fmt::format("there is no comment {} on page {} (see comment_list)", i, p)));
}

json comment_json(const engine::OpenDocument& document, const render::AnnotationInfo& comment) {
    const ViewBox view = view_box(document, comment.page);
    const Rect4 box{comment.rect[0], comment.rect[1], comment.rect[2], comment.rect[3]};
    json out = json::object();
    out["author"] = text_or_null(comment.author);
    out["color"] = comment.color ? json(colour_text(*comment.color)) : json(nullptr);
    out["contents"] = text_or_null(comment.contents);
    out["id"] = text_or_null(comment.name);
    out["index"] = comment.index + 1;
    out["modified"] = text_or_null(comment.modified);
    out["page"] = comment.page + 1;
    out["rect"] = rect_json(displayed_rect(view, box));
    out["type"] = comment.subtype;
    return out;
}

// Indexes the replies anew for one comment, whereas comment_list builds the index once for its
// whole loop. The replies must be in `all` to show up in the result.
json comment_list_entry(const engine::OpenDocument& document, std::span<const render::AnnotationInfo> all,
                        const render::AnnotationInfo& comment) {
    return entry(document, index_replies(all), comment);
}

Result<json> comment_list(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto page = opt_int(args, "page");
    if (!page) return std::unexpected(std::move(page.error()));
    auto list = document_comments(server, args);
    if (!list) return std::unexpected(std::move(list.error()));

    // Built from the whole list before the page filter applies, so a reply counts even if it sits
    // on another page than the comment it answers.
    const Replies replies = index_replies(*list);
    json comments = json::array();
    for (const render::AnnotationInfo& c : *list) {
        // A reply is not an entry of its own and does not add to "count".
        if (c.in_reply_to) continue;
        if (*page && c.page + 1 != static_cast<std::uint64_t>(std::max<std::int64_t>(**page, 1))) continue;
        comments.push_back(entry(**doc, replies, c));
    }
    // The size is read before the array is moved into the result, where it would already be empty.
    const std::size_t count = comments.size();
    return json{{"comments", std::move(comments)}, {"count", count}};
}

}  // namespace qw::automation::comments
