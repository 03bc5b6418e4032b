// The tool vocabularies (comment tools, form-field kinds, fill-and-sign kinds, built-in stamps)
// that commands, the option setter and the state report share, and the tool commands' flows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/engine/office.hpp"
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
// One markup comment of the tool over the quadrilaterals, in the tool's look, by the author.
bool add_text_markup(App& app, CommentTool tool, const PageQuads& quads);
// Redaction marks over the quadrilaterals, as one edit.
void mark_quads_for_redaction(App& app, const PageQuads& quads);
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

// Runs a command of the tool groups; false when `id` is none of them.
bool run_tool_command(App& app, std::string_view id);

}  // namespace commands

namespace canvas {
// The kind part of a new field of form-field tool `kind`; a radio button joins the group of
// `existing` when that is a radio-button field.
forms::NewField new_form_field(std::uint8_t kind, const forms::FormField* existing);
}  // namespace canvas

namespace dialogs {
// The value the pad stores: its strokes when drawn, else its typed text trimmed.
SignatureKind choice_text(const SignaturePad& pad);
}  // namespace dialogs

namespace stamps_ui {
inline constexpr std::size_t kMaxStampBytes = 4 * 1024 * 1024;
// The built-in stamp whose name without its leading "QW" equals `name`, ASCII case ignored.
std::optional<std::uint8_t> find_builtin_stamp(std::string_view name);
// Prepares the Create Stamp dialog for a chosen file, or says it is too large.
void new_custom_stamp(App& app, std::string_view file_name, cos::SharedBytes bytes);
}  // namespace stamps_ui

namespace content_ui {
void add_image_from_file(App& app);
void place_image(App& app, std::string file_name, cos::SharedBytes bytes);
void replace_image(App& app, std::uint64_t page, std::uint64_t index);
void set_button_image_from_file(App& app, const std::string& field);
}  // namespace content_ui

namespace forms_ui {
// A file chosen for merging: its name (the path's last component) and bytes.
struct DataFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
void merge_data_files(App& app);
void save_merged_spreadsheet(App& app, std::span<const DataFile> files);
void export_data(App& app, bool comments, bool fields);
void import_data(App& app);
}  // namespace forms_ui

namespace export_ui {
void export_office(App& app, engine::OfficeFormat format);
}  // namespace export_ui

// The extension of a path's last component: after its last ".", a leading "." not counting.
std::string_view file_extension(std::string_view path);
// A document name without every trailing ".pdf", then every trailing ".PDF".
std::string base_document_name(std::string_view name);
// Puts the Bates number in the right footer unless some text already holds one; selects it.
void prepare_bates(std::array<std::string, 6>& texts, std::uint8_t& selected);

}  // namespace qw::ui
