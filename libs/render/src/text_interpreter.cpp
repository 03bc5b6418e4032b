#include "text_interpreter.hpp"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace qw::render::detail {

namespace {
thread_local bool text_only = false;
}

void begin_text_only_run() { text_only = true; }
void end_text_only_run() { text_only = false; }

}  // namespace qw::render::detail

// Every page, annotation and glyph run of the interpreter starts here (the build wraps the call).
// A processor without these operators does not load what they name.
extern "C" pdf_processor* __real_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm,
                                                       const char* usage, pdf_gstate* gstate,
                                                       fz_default_colorspaces* default_cs, fz_cookie* cookie);

extern "C" pdf_processor* __wrap_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm,
                                                       const char* usage, pdf_gstate* gstate,
                                                       fz_default_colorspaces* default_cs, fz_cookie* cookie) {
    pdf_processor* proc = __real_pdf_new_run_processor(ctx, dev, ctm, usage, gstate, default_cs, cookie);
    if (proc && qw::render::detail::text_only) {
        proc->op_sh = nullptr;
        proc->op_Do_image = nullptr;
    }
    return proc;
}
