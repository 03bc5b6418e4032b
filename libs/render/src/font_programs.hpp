// One copy of each embedded font program. The interpreter decodes and keeps a font's program for
// every font dictionary it loads: once per dictionary in a file that gives one program many of
// them (each with its own encoding and widths: merged or joined files, documents of included
// examples), and once per thread when page text runs on several threads that each parse the
// file. With this, the fonts of one context whose programs are the same bytes hold one buffer,
// and contexts of their own (not clones of a shared base) read those bytes from one copy for the
// whole process. Each font keeps its own encoding and widths, and its own face unless the
// context shares faces (share_font_faces).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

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

// The lock FreeType calls on faces shared between contexts are made under. Nothing else is taken
// while it is held but the shared faces' own registry and the allocator.
std::mutex& face_lock();
// The locks of a context of its own whose fonts may share their FreeType faces with other such
// contexts on other threads: its FreeType lock is the process's face lock, its other locks are
// none (the context is used by one thread at a time, as without locks).
const fz_locks_context* face_locks();
// Whether this thread holds the face lock (inside FreeType: nothing may throw through it).
bool in_face_lock();
// Takes the face lock for a call on `face` when the face is shared and the lock not yet held by
// this thread; true when it took it, for unlock_shared_face.
bool lock_shared_face(FT_Face face);
void unlock_shared_face();
// From now on, fonts this context loads while page text runs share their faces with those of the
// other contexts that read `file` and load the same font dictionary from the same program. The
// context must have face_locks() and share its programs across contexts.
void share_font_faces(fz_context* ctx, const void* file);
// Faces shared between contexts in the whole process now.
std::size_t shared_face_count();
// While page text runs: a bare CFF program's unscaled advance read from the head of its glyph's
// charstring, false where FreeType must answer (interpreter_wraps.cpp).
bool text_cff_advance(FT_Face face, FT_UInt gindex, FT_Int32 flags, FT_Fixed* padvance);
// Forgets what text_cff_advance read of faces: a face is being made, maybe where one was let go.
void note_face_made();

// The font dictionary page text is loading on this thread (0 0 for none, or a direct one).
struct LoadingFont {
    int num = 0, gen = 0;
};

// Fonts a page loaded again after the store let them go: its fonts together are more than the
// store holds (several large programs taken by turns), so the store let each go for the next and
// every use read and decoded its program anew (a file of 14 large math fonts: 12,767 loads over
// 119 pages, 18 s of processor time). A font one page has loaded kLoadsBeforeHeld times is held by
// the context from then on, outside the store, up to kHeldFontsBudget of them. Held at the second
// load and left in the store as well, the family-tree manual peaked 1.6 MB higher (worst of five).
constexpr std::size_t kHeldFontsBudget = std::size_t{4} << 20;
constexpr int kLoadsBeforeHeld = 3;
// The font the context holds for this dictionary of `doc`, with a reference of the caller's; null
// for none.
pdf_font_desc* held_font(fz_context* ctx, pdf_document* doc, LoadingFont font);
// A font page text loaded from this dictionary; held once this page has loaded it kLoadsBeforeHeld
// times (true: the store need keep it no more).
bool note_font_loaded(fz_context* ctx, pdf_document* doc, LoadingFont font, pdf_font_desc* desc);
// The page is done: the fonts it loaded count as loaded before by no page.
void end_page_fonts(fz_context* ctx);
// Fonts the context holds so now, and those page text has loaded on it (found neither in the
// store nor held).
std::size_t fonts_held(fz_context* ctx);
std::size_t fonts_loaded(fz_context* ctx);
// The same for a parsed document's context.
std::size_t fonts_held(Document& document);
std::size_t fonts_loaded(Document& document);
LoadingFont font_object(fz_context* ctx, pdf_obj* font);
LoadingFont loading_font_now();
void set_loading_font(LoadingFont font);

}  // namespace qw::render::detail
