// The tools that reorganise pages and bookmarks, make and combine documents, protect, optimise and
// set boxes and the initial view, stamp page marks, export and split, and edit text and images.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/automation/contract.hpp"
#include "quirewell/organize/boxes.hpp"

namespace qw::automation {

struct Server;

// ---- pages and bookmarks ----
Result<json> page_rotate(Server& server, const json& args);
Result<json> page_delete(Server& server, const json& args);
Result<json> page_move(Server& server, const json& args);
Result<json> page_duplicate(Server& server, const json& args);
Result<json> page_replace(Server& server, const json& args);
Result<json> page_number(Server& server, const json& args);
Result<json> bookmark_list(Server& server, const json& args);
Result<json> bookmark_add(Server& server, const json& args);
Result<json> bookmark_rename(Server& server, const json& args);
Result<json> bookmark_delete(Server& server, const json& args);
Result<json> bookmark_move(Server& server, const json& args);
Result<json> bookmark_set_page(Server& server, const json& args);

// ---- new documents and page insertion ----
Result<json> doc_create(Server& server, const json& args);
Result<json> doc_combine(Server& server, const json& args);
Result<json> page_insert_file(Server& server, const json& args);
Result<json> page_insert_blank(Server& server, const json& args);
Result<json> page_extract(Server& server, const json& args);

// ---- protection, optimisation, boxes, revisions, initial view ----
Result<json> doc_protect(Server& server, const json& args);
Result<json> doc_optimize(Server& server, const json& args);
Result<json> page_set_box(Server& server, const json& args);
Result<json> doc_revisions(Server& server, const json& args);
Result<json> doc_initial_view(Server& server, const json& args);

// "media", "crop", "bleed", "trim" or "art", any case, with or without a trailing "box".
std::optional<organize::BoxKind> box_kind(std::string_view text);

// ---- page marks: doc_header_footer, doc_watermark, doc_background, doc_remove_marks ----
Result<json> marks_tool(Server& server, std::string_view tool, const json& args);

// ---- export and split: doc_export_images, doc_export_all_images, doc_export_text ----
Result<json> export_tool(Server& server, std::string_view tool, const json& args);
Result<json> doc_split(Server& server, const json& args);

// ---- text and image editing ----
Result<json> text_edit(Server& server, const json& args);
Result<json> image_edit(Server& server, const json& args);
Result<json> image_save(Server& server, const json& args);
Result<json> form_set_image(Server& server, const json& args);

}  // namespace qw::automation
