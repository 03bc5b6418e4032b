// Page geometry and page text shared by the tools: the engine's display geometry and the
// per-document cache of extracted page texts.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quirewell/automation/arguments.hpp"
#include "quirewell/automation/contract.hpp"
#include "quirewell/engine/display.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/text.hpp"

namespace qw::automation {

struct Server;

using engine::SharedPageText;

// Page geometry as displayed (engine/display.hpp).
using engine::displayed_rect;
using engine::displayed_rect_exact;
using engine::page_sizes;
using engine::view_box;

// engine::Session::page_texts, its failures as tool errors.
Result<std::vector<SharedPageText>> extract_page_texts(Server& server, engine::DocId id,
                                                       std::span<const std::size_t> pages);

}  // namespace qw::automation
