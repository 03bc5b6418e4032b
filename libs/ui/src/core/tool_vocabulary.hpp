// The tool vocabularies (comment tools, form-field kinds, fill-and-sign kinds, built-in stamps)
// that commands, screens, the option setter and the state report share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/forms/author.hpp"
#include "quirewell/forms/model.hpp"
#include "core/app.hpp"

namespace qw::ui {

namespace commands {

inline constexpr std::uint8_t kNoTool = 255;

// "comment.highlight" → 2; 255 for any id that is no comment tool.
std::uint8_t comment_tool(std::string_view id);
// 0 note-like tools, 1 text tools, 2 drawing tools.
std::uint8_t comment_group(CommentTool tool);
// 0 highlight, 1 underline, 2 strikeout, 3 squiggly; none for a tool that marks no text.
std::optional<std::uint8_t> markup_style(CommentTool tool);
// "form.add.radio" → 2; 255 for any id that is no form-field tool.
std::uint8_t form_field_kind(std::string_view id);
// "Radio button" for 2; empty past the table.
std::string_view form_field_name(std::uint8_t kind);
// "sign.fill.check" → 1; none for any other id.
std::optional<std::uint8_t> fill_tool(std::string_view id);

// The pad's start: with `initials` the first code point of each word of `name`, else the name
// without white space at its ends.
SignaturePad clean_text(bool initials, std::string_view name);

// The canvas tool's text as the state report and the setter write it ("highlight", "field-radio",
// "stamp-dynapproved", "custom-stamp-2").
std::string quick_tool(const Mode& mode);
// The canvas tool a text names; the setter's message when it names none.
std::expected<Mode, std::string> parse_quick_tool(std::string_view value, std::size_t custom_stamps);

// Makes `mode` the canvas tool; a comment tool is also remembered as the last of its group.
void choose_tool(App& app, const Mode& mode);

}  // namespace commands

namespace canvas {
// The kind part of a new field of form-field tool `kind`; a radio button joins the group of
// `existing` when that is a radio-button field.
forms::NewField new_form_field(std::uint8_t kind, const forms::FormField* existing);
}  // namespace canvas

namespace sign_ui {
// The value the pad stores: its strokes when drawn, else its typed text trimmed.
SignatureKind choice_text(const SignaturePad& pad);
}  // namespace sign_ui

namespace stamps_ui {
// The built-in stamp whose name without its leading "QW" equals `name`, ASCII case ignored.
std::optional<std::uint8_t> find_builtin_stamp(std::string_view name);
}  // namespace stamps_ui

}  // namespace qw::ui
