// One copy of each embedded font program an interpreter context has loaded. A file that gives one
// program many font dictionaries (each with its own encoding and widths: merged or joined files,
// documents of included examples) made the interpreter decode and keep the program once for every
// dictionary; with this, the fonts of one context whose programs are the same bytes hold one
// buffer. Each font keeps its own face, encoding and widths. Only fonts of a context that takes
// part share: a context's fonts are its document's, so nothing is shared between threads.
#pragma once

#include <cstddef>

#include <mupdf/fitz.h>

namespace qw::render::detail {

// From now on, fonts the context loads from identical programs share one buffer. The context's
// user pointer becomes this context's; it must be null.
void share_font_programs(fz_context* ctx);
// Lets go of the programs no font of the context holds any more.
void release_unused_font_programs(fz_context* ctx);
// Lets go of every program the context keeps for sharing and stops sharing; before the context is
// dropped.
void stop_sharing_font_programs(fz_context* ctx);
// The programs the context keeps for sharing now.
std::size_t font_programs_kept(fz_context* ctx);

}  // namespace qw::render::detail
