// How new comments look before a caller changes them, and the Fill & Sign items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/annot/model.hpp"
#include "quirewell/engine/error.hpp"

namespace qw::engine {

struct Session;

// `code` is the kind's tag (annot::CommentKind::tag(), 0 to 18); `sub_kind` is the markup style of a
// text markup and the stamp code of a stamp and is ignored for the other kinds. An unknown code or
// sub-kind is taken as the first one (a note, a highlight, an approved stamp).
annot::CommentStyle default_comment_style(std::uint8_t code, std::uint8_t sub_kind);

enum class FillSignItem : std::uint8_t { Text, Date, Check, Cross, Dot, Line, Signature, Initials };

// "text", "date", "check", "cross", "dot", "line", "signature", "initials"; none for another word.
std::optional<FillSignItem> fill_sign_item_named(std::string_view word);

// A Fill & Sign item at (x, y) in page space, in its default look: `text` is the typed text of a
// text, signature or initials item (a date item shows the session's date as month/day/year).
// A signature or initials whose text has nothing to draw is refused ("text has nothing to draw").
Result<annot::NewComment> fill_sign_comment(const Session& session, FillSignItem item, double x, double y,
                                            std::string_view text, std::string author);

}  // namespace qw::engine
