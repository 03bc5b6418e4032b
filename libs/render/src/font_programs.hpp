// One copy of each embedded font program. The interpreter decodes and keeps a font's program for
// every font dictionary it loads: once per dictionary in a file that gives one program many of
// them (each with its own encoding and widths: merged or joined files, documents of included
// examples), and once per thread when page text runs on several threads that each parse the
// file. With this, the fonts of one context whose programs are the same bytes hold one buffer,
// and contexts of their own (not clones of a shared base) read those bytes from one copy for the
// whole process. Each font keeps its own face, encoding and widths.
#pragma once

#include <cstddef>
#include <memory>

#include <mupdf/fitz.h>

#include "quirewell/render/page.hpp"

namespace qw::render::detail {

// From now on, fonts the context loads from identical programs share one buffer; with
// `across_contexts`, over one copy of the bytes shared with other such contexts. The context's
// user pointer becomes this context's; it must be null. `across_contexts` only for a context of
// new_interpreter_context without locks, whose fonts all go when it is dropped (its own store).
void share_font_programs(fz_context* ctx, bool across_contexts);
// Lets go of the programs no font of the context holds any more.
void release_unused_font_programs(fz_context* ctx);
// Stops sharing and lets go of the context's references. The bytes its fonts may still read are
// handed back: keep them until the context is dropped.
using HeldFontPrograms = std::unique_ptr<void, void (*)(void*)>;
HeldFontPrograms stop_sharing_font_programs(fz_context* ctx);
// The programs the context keeps for sharing now.
std::size_t font_programs_kept(fz_context* ctx);
// The same for a parsed document's context.
std::size_t font_programs_kept(Document& document);
// Copies of programs held for sharing across contexts in the whole process now.
std::size_t font_program_copies();

}  // namespace qw::render::detail
