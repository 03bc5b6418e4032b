// The comment tools: adding, listing, editing and reviewing comments, Fill & Sign items, custom
// stamps and the comment summary. Positions are in points on the displayed page (top-left origin).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "quirewell/automation/arguments.hpp"
#include "quirewell/engine/comment_defaults.hpp"
#include "quirewell/automation/contract.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/text.hpp"

namespace qw::automation {
struct Server;
}

namespace qw::automation::comments {

// The author recorded when a call names none.
inline constexpr std::string_view kDefaultAuthor = "Quirewell";

// ---- the tools ----
Result<json> comment_add(Server& server, const json& args);
Result<json> comment_list(Server& server, const json& args);
Result<json> comment_edit(Server& server, const json& args);
Result<json> comment_lock(Server& server, const json& args);
Result<json> comment_mark(Server& server, const json& args);
Result<json> comment_reply(Server& server, const json& args);
Result<json> comment_set_status(Server& server, const json& args);
Result<json> comment_delete(Server& server, const json& args);
Result<json> comments_hide(Server& server, const json& args);
Result<json> fill_sign_add(Server& server, const json& args);
Result<json> stamp_custom(Server& server, const json& args);
Result<json> comments_summarize(Server& server, const json& args);

// ---- references and the list ----

// A comment as its page and /Annots position, both 0-based.
struct CommentRef {
    std::size_t page = 0;
    std::size_t index = 0;
    friend bool operator==(const CommentRef&, const CommentRef&) = default;
};

// The document's comment list without pop-ups.
Result<std::vector<render::AnnotationInfo>> document_comments(Server& server, const json& args);
// "doc", then "id", else "page" and "index" (each below 1 taken as 1).
Result<CommentRef> comment_ref(Server& server, const json& args);

// author, color, contents, id, index, modified, page, rect, type.
json comment_json(const engine::OpenDocument& document, const render::AnnotationInfo& comment);
// comment_json plus locked, marked, replies and status, from the entries that reply to it.
json comment_list_entry(const engine::OpenDocument& document, std::span<const render::AnnotationInfo> all,
                        const render::AnnotationInfo& comment);

// ---- comment_add's readers ----

// Every point of every stroke in PDF space: "strokes must be an array of arrays of [x, y] points".
Result<std::vector<annot::Stroke>> read_strokes(const json& value, const ViewBox& view);
// "{type} needs `points`: an array of [x, y] points".
Result<std::vector<annot::Point>> read_points(const json& args, std::string_view type, const ViewBox& view);
// "quads must be arrays of 8 numbers"; each point mapped, order kept.
Result<std::vector<annot::Quad>> read_quads(const json& value, const ViewBox& view);
// One quadrilateral per line of each match, in order.
std::vector<annot::Quad> match_quads(const render::PageText& text, std::span<const render::CharRange> matches,
                                     const ViewBox& view);
// The stamp a normalised name (lower case, no spaces, hyphens or underscores) and the dynamic
// switch choose; the dynamic and pointing stamps are tried first.
std::optional<annot::StampKind> find_stamp(std::string_view name, bool dynamic);
// The identifier and 1-based index of the first comment on `page` (0-based) whose identifier was
// not among `before`; nulls when there is none.
json added_comment(std::span<const render::AnnotationInfo> after,
                   std::span<const std::optional<std::string>> before, std::size_t page);

// A file name without its last extension; "" for ".png".
std::string name_stem(std::string_view file_name);
// The stem the summary's name uses: the last path component up to its last full stop, kept whole
// when it has none or only a leading one.
std::string summary_stem(std::string_view name);

}  // namespace qw::automation::comments
