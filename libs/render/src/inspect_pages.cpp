// The interpreter's side of the report: whether the file opens, its version and its page boxes.
// Every MuPDF call sits inside fz_try in a function whose frame holds no C++ object.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "inspect_pages.hpp"
#include "interpreter_context.hpp"
#include "page_map.hpp"
#include "quirewell/render/pool.hpp"

namespace qw::render::detail {

namespace {

struct PageRun {
    bool failed = false;
    double media[4] = {};
    double crop[4] = {};
    int quarter_turns = 0;
    char message[kMessageBuffer] = {};
};

// The interpreter's own reading of a box array, as it shows the page; zeros for anything else.
void read_rect(fz_context* ctx, pdf_obj* arr, double out[4]) {
    const fz_rect r = pdf_is_array(ctx, arr) ? pdf_to_rect(ctx, arr) : fz_make_rect(0, 0, 0, 0);
    out[0] = std::fmin(r.x0, r.x1), out[1] = std::fmin(r.y0, r.y1);
    out[2] = std::fmax(r.x0, r.x1), out[3] = std::fmax(r.y0, r.y1);
}

void run_page(fz_context* ctx, pdf_document* doc, int index, PageRun* run) {
    fz_try(ctx) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, doc, index);
        pdf_obj* media = pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox));
        pdf_obj* crop = pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
        read_rect(ctx, media, run->media);
        if (pdf_is_array(ctx, crop)) read_rect(ctx, crop, run->crop);
        else std::memcpy(run->crop, run->media, sizeof run->media);
        pdf_obj* r = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate));
        long long turns = 0;
        if (pdf_is_int(ctx, r)) {
            long long v = pdf_to_int64(ctx, r) % 360;
            if (v < 0) v += 360;
            turns = v / 90;
        }
        run->quarter_turns = static_cast<int>(turns);
    }
    fz_catch(ctx) {
        run->failed = true;
        copy_message(ctx, run->message);
    }
}

struct Context {
    InterpreterMemory memory;  // outlives ctx
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;
    bool page_map = false;
    UnreadableObjects unreadable;  // what ctx's warnings report on doc
    ~Context() {
        if (ctx) silence(ctx);
        if (page_map) pdf_drop_page_tree(ctx, doc);
        if (doc) pdf_drop_document(ctx, doc);
        if (ctx) fz_drop_context(ctx);
    }
};


}  // namespace

InterpreterView open_for_inspection(const Bytes& bytes, const std::optional<std::string>& password, bool pages) {
    InterpreterView view;
    Bytes stated;  // outlives the document that reads it
    Context c;
    c.ctx = new_interpreter_context(&c.memory, nullptr, kWorkerStoreBudget);
    if (!c.ctx) {
        view.status = InterpreterView::Status::Unreadable;
        return view;
    }
    silence(c.ctx);
    const std::size_t size = bytes ? bytes->size() : 0;
    OpenedFile run;
    open_file(c.ctx, bytes ? std::span(*bytes) : std::span<const std::uint8_t>(), password ? password->c_str() : nullptr,
              &run);
    c.doc = run.doc;
    // A key length the interpreter reads otherwise (a small one as bytes) fails or needs a password.
    if (((run.failed && mentions_encryption(run.message)) || (!run.failed && !run.authenticated)) &&
        (stated = with_readable_key_length(bytes, password))) {
        if (c.doc) pdf_drop_document(c.ctx, c.doc);
        run = OpenedFile{};
        open_file(c.ctx, std::span(*stated), password ? password->c_str() : nullptr, &run);
        c.doc = run.doc;
    }
    if (run.failed) {
        // The interpreter reports broken encryption dictionaries through the same error path.
        if (mentions_encryption(run.message)) {
            view.status = InterpreterView::Status::Encryption;
            if (mentions(run.message, "unknown") || mentions(run.message, "unsupported") ||
                mentions(run.message, "not supported"))
                view.message = "UnsupportedAlgorithm";
            else if (mentions(run.message, "ID"))
                view.message = "MissingIDEntry";
            else
                view.message = "InvalidEncryption";
        } else {
            view.status = InterpreterView::Status::Unreadable;
            view.message = run.message;
        }
        return view;
    }
    if (!run.authenticated) {
        view.status = password ? InterpreterView::Status::WrongPassword : InterpreterView::Status::PasswordRequired;
        return view;
    }
    view.version = run.version;
    view.page_count = run.pages;
    if (!pages) {
        view.status = InterpreterView::Status::Ok;
        return view;
    }
    keep_unreadable_objects(&c.unreadable, c.ctx, c.doc);
    if (worth_page_map(run.pages, size)) c.page_map = load_page_map(c.ctx, c.doc);
    mark_read_objects(c.ctx, c.doc);
    // The count comes from the file; reserve only what a real document plausibly holds.
    view.pages.reserve(static_cast<std::size_t>(std::clamp(run.pages, 0, 1 << 16)));
    for (int i = 0; i < run.pages; ++i) {
        PageRun page;
        run_page(c.ctx, c.doc, i, &page);
        if (page.failed) {
            view.status = InterpreterView::Status::PageTree;
            view.message = page.message;
            view.pages.clear();
            return view;
        }
        // The boxes are all a page leaves behind: what it read goes once past the budget.
        if (c.memory.used.load(std::memory_order_relaxed) > kWorkerMemoryBudget) clear_read_objects(c.ctx, c.doc);
        PageBoxes b;
        std::memcpy(b.media.data(), page.media, sizeof page.media);
        std::memcpy(b.crop.data(), page.crop, sizeof page.crop);
        b.quarter_turns = page.quarter_turns;
        view.pages.push_back(b);
    }
    view.status = InterpreterView::Status::Ok;
    return view;
}

}  // namespace qw::render::detail
