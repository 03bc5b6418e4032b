// The look a new comment starts with, by its kind, before a tool applies its own arguments.
#pragma once

#include <cstdint>
#include <optional>

#include "quirewell/annot/model.hpp"
#include "quirewell/automation/arguments.hpp"

namespace qw::automation::comments {

using CommentStyle = annot::CommentStyle;

// `code` is the kind's tag (annot::CommentKind::tag(), 0 to 18); `sub_kind` is the markup style of a
// text markup and the stamp code of a stamp and is ignored for the other kinds. An unknown code or
// sub-kind is taken as the first one (a note, a highlight, an approved stamp).
CommentStyle default_style(std::uint8_t code, std::uint8_t sub_kind);

}  // namespace qw::automation::comments
