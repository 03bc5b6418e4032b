// Kerned text arrays (TJ) read by page text without an object for each of their strings and
// numbers (src/text_arrays.cpp, through link-time wrappers of the interpreter's own calls).
#pragma once

#include <mupdf/fitz.h>

namespace qw::render::detail {

// From begin to end, the text arrays the interpreter fills on this thread with ctx keep their
// strings beside the array and share one object for each number; the run processors made
// meanwhile show them from there. end lets go of what was kept; both are called outside any
// array's reading (a page's start and end) and never throw.
void begin_text_arrays(fz_context* ctx) noexcept;
void end_text_arrays(fz_context* ctx) noexcept;

}  // namespace qw::render::detail
