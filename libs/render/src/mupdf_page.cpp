// The page operation on MuPDF. Every MuPDF call sits inside fz_try in a function whose frame
// holds no C++ object that a longjmp could skip; C++ exceptions never cross MuPDF frames.
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include <sys/mman.h>

#include <fmt/format.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/render/page.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/render/page_halves.hpp"
#include "interpreter_context.hpp"
#include "quirewell/render/pool.hpp"
#include "page_map.hpp"
#include "reading_order.hpp"
#include "font_programs.hpp"
#include "text_arrays.hpp"
#include "text_device.hpp"

namespace qw::render {

namespace {

// A page without a usable box is shown as A4.
constexpr float kA4Width = static_cast<float>(pagetree::kA4Width);
constexpr float kA4Height = static_cast<float>(pagetree::kA4Height);
constexpr float kTinyBox = 1.0f / 4096;  // a box side at or below this counts as missing
constexpr double kMaxSide = 8192;        // whole-page renders keep the longest side at or below this
constexpr double kMaxPixels = 64'000'000;  // and the pixel count at or below this
constexpr std::uint32_t kMaxRegionSide = 4096;  // region renders are at most this many pixels a side
using detail::copy_message;
using detail::kMessageBuffer;

struct Geometry {
    float width = 0, height = 0;  // page view size
    fz_matrix view;               // page space to page view space, after MuPDF's own page transform
};

int read_rotation(fz_context* ctx, pdf_obj* page_obj) {
    pdf_obj* r = pdf_dict_get_inheritable(ctx, page_obj, PDF_NAME(Rotate));
    long long v = 0;
    if (pdf_is_int(ctx, r)) {
        v = pdf_to_int64(ctx, r);
    } else if (pdf_is_real(ctx, r)) {
        double d = pdf_to_real(ctx, r);
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) v = static_cast<long long>(d);
    }
    v %= 360;
    if (v < 0) v += 360;
    return static_cast<int>(v / 90 * 90);
}

// Computes the view geometry; may throw through MuPDF.
void page_geometry(fz_context* ctx, pdf_page* page, Geometry* g) {
    // No box array reads as a box of no size, shown as A4 below: MuPDF's empty rectangle for it lies
    // at 2^31, where every glyph of the page would fall on one point.
    pdf_obj* media_obj = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(MediaBox));
    fz_rect media = pdf_is_array(ctx, media_obj) ? pdf_to_rect(ctx, media_obj) : fz_make_rect(0, 0, 0, 0);
    pdf_obj* crop_obj = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(CropBox));
    fz_rect vis = media;
    if (pdf_is_array(ctx, crop_obj)) {
        fz_rect inter = fz_intersect_rect(media, pdf_to_rect(ctx, crop_obj));
        if (inter.x1 > inter.x0 && inter.y1 > inter.y0) vis = inter;
    }
    float w = vis.x1 - vis.x0;
    float h = vis.y1 - vis.y0;
    if (w <= kTinyBox || h <= kTinyBox) {
        w = kA4Width, h = kA4Height;
        vis.x1 = vis.x0 + w, vis.y1 = vis.y0 + h;
    } else {
        w = std::max(w, 1.0f), h = std::max(h, 1.0f);
    }
    const int rot = read_rotation(ctx, page->obj);
    fz_matrix ours;
    switch (rot) {
        case 90: ours = fz_make_matrix(0, 1, 1, 0, -vis.y0, -vis.x0); break;
        case 180: ours = fz_make_matrix(-1, 0, 0, 1, vis.x1, -vis.y0); break;
        case 270: ours = fz_make_matrix(0, -1, -1, 0, vis.y1, vis.x1); break;
        default: ours = fz_make_matrix(1, 0, 0, -1, -vis.x0, vis.y1); break;
    }
    if (rot == 90 || rot == 270) std::swap(w, h);
    fz_rect mupdf_box;
    fz_matrix mupdf_ctm;
    pdf_page_transform(ctx, page, &mupdf_box, &mupdf_ctm);
    g->width = w;
    g->height = h;
    g->view = fz_concat(fz_invert_matrix(mupdf_ctm), ours);
}

// Page content, then annotation appearances as the settings ask.
void run_page_items(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm, bool annotations,
                    bool links_and_widgets_only, fz_cookie* cookie) {
    pdf_run_page_contents(ctx, page, dev, ctm, cookie);
    if (!annotations) return;
    constexpr int kHidden = 2, kNoView = 32;
    for (int pass = 0; pass < 2; ++pass) {
        pdf_annot* a = pass == 0 ? pdf_first_annot(ctx, page) : pdf_first_widget(ctx, page);
        for (; a; a = pass == 0 ? pdf_next_annot(ctx, a) : pdf_next_widget(ctx, a)) {
            if (cookie && __atomic_load_n(&cookie->abort, __ATOMIC_RELAXED)) return;
            if (pdf_annot_flags(ctx, a) & (kHidden | kNoView)) continue;
            if (links_and_widgets_only) {
                enum pdf_annot_type t = pdf_annot_type(ctx, a);
                if (t != PDF_ANNOT_LINK && t != PDF_ANNOT_WIDGET) continue;
            }
            pdf_run_annot(ctx, a, dev, ctm, cookie);
        }
    }
}

// An interpreter error on a page is a crash, except running out of memory.
FailureKind failure_kind(int code) { return code == FZ_ERROR_MEMORY ? FailureKind::Limit : FailureKind::Crashed; }

// The page attributes a page may inherit, looked up the interpreter's way (up /Parent).
constexpr int kInheritedKeys = 4;
pdf_obj* inherited_key(int i) {
    switch (i) {
        case 0: return PDF_NAME(Resources);
        case 1: return PDF_NAME(MediaBox);
        case 2: return PDF_NAME(CropBox);
        default: return PDF_NAME(Rotate);
    }
}
constexpr int kMaxParentSteps = 1'000'000;  // a /Parent chain longer than any tree the walk accepts
constexpr int kShortParentChain = 16;       // chains the interpreter climbs itself

// Copies onto the page object the value `from` holds under `key`; nothing when the interpreter
// cannot read that node. Throws through MuPDF.
void copy_inherited(fz_context* ctx, pdf_document* doc, pdf_obj* page, pdf_obj* key, std::uint32_t from) {
    pdf_obj* node = nullptr;
    fz_var(node);
    fz_try(ctx) {
        node = pdf_load_object(ctx, doc, static_cast<int>(from));
        if (pdf_obj* v = pdf_dict_get(ctx, node, key)) pdf_dict_put(ctx, page, key, v);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, node); }
    fz_catch(ctx) {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
    }
}

// True when, for every key in `missing`, the interpreter's climb up /Parent finds the very value
// that the walk found the page inheriting (or none where it found none). False on any error.
bool inherits_as_listed(fz_context* ctx, pdf_document* doc, pdf_obj* page, const ListedPage* listed, int missing) {
    int same = 1;
    pdf_obj* node = nullptr;
    fz_var(node);
    fz_var(same);
    fz_try(ctx) {
        for (int i = 0; i < kInheritedKeys && same; ++i) {
            if (!(missing & (1 << i))) continue;
            pdf_obj* found = pdf_dict_get_inheritable(ctx, page, inherited_key(i));
            pdf_obj* expected = nullptr;
            if (const std::uint32_t from = listed->inherited_from[static_cast<std::size_t>(i)]; from != 0) {
                node = pdf_load_object(ctx, doc, static_cast<int>(from));
                expected = pdf_dict_get(ctx, node, inherited_key(i));
                pdf_drop_obj(ctx, node);
                node = nullptr;
            }
            if (found != expected) same = 0;
        }
    }
    fz_always(ctx) { pdf_drop_obj(ctx, node); }
    fz_catch(ctx) {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
        same = 0;
    }
    return same != 0;
}

// Copies onto the page object what it inherits, so that the interpreter reads every page of a
// deep tree. With the object layer's entry for the page, that is what the walk found it
// inheriting, and the interpreter is kept from looking further up /Parent (which may name another
// node than the one listing the page). Otherwise the values are found up its /Parent chain without
// recursion or a depth limit; that ends at a loop. Throws through MuPDF.
void flatten_inherited(fz_context* ctx, pdf_document* doc, int index, const ListedPage* listed) {
    pdf_obj* page = pdf_lookup_page_obj(ctx, doc, index);
    if (!pdf_is_dict(ctx, page)) fz_throw(ctx, FZ_ERROR_SYNTAX, "page %d is not a dictionary", index + 1);
    int missing = 0;
    for (int i = 0; i < kInheritedKeys; ++i)
        if (!pdf_dict_get(ctx, page, inherited_key(i))) missing |= 1 << i;
    if (listed) {
        // Left as it is when the interpreter's own climb finds what the walk found: a changed
        // page would cost a second cross-reference table, which stays for the document's life.
        if (!missing || inherits_as_listed(ctx, doc, page, listed, missing)) return;
        for (int i = 0; i < kInheritedKeys; ++i) {
            const std::uint32_t from = listed->inherited_from[static_cast<std::size_t>(i)];
            if ((missing & (1 << i)) && from != 0) copy_inherited(ctx, doc, page, inherited_key(i), from);
        }
        if (missing) pdf_dict_del(ctx, page, PDF_NAME(Parent));
        return;
    }
    pdf_obj* node = pdf_dict_get(ctx, page, PDF_NAME(Parent));
    pdf_obj* slow = node;
    int step = 0;
    for (; missing && pdf_is_dict(ctx, node) && step < kMaxParentSteps; ++step) {
        for (int i = 0; i < kInheritedKeys; ++i) {
            if (!(missing & (1 << i))) continue;
            if (pdf_obj* v = pdf_dict_get(ctx, node, inherited_key(i))) {
                pdf_dict_put(ctx, page, inherited_key(i), v);
                missing &= ~(1 << i);
            }
        }
        node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
        // A second pointer at half speed meets the first on a loop.
        if (step % 2 == 1) slow = pdf_dict_get(ctx, slow, PDF_NAME(Parent));
        if (pdf_is_indirect(ctx, node) && pdf_is_indirect(ctx, slow) && pdf_to_num(ctx, node) == pdf_to_num(ctx, slow)) {
            step = kMaxParentSteps;  // a loop: the interpreter would refuse it
            break;
        }
    }
    // The interpreter gives up on long or looping chains; with all found, it need not climb them.
    if (missing && step > kShortParentChain) pdf_dict_del(ctx, page, PDF_NAME(Parent));
}

// Makes page i of the interpreter the page with object number pages[i].object: the object layer's list
// replaces the interpreter's own reading of the tree and of /Count.
void install_page_list(fz_context* ctx, pdf_document* doc, const ListedPage* pages, int count, bool* ok) {
    fz_try(ctx) {
        doc->rev_page_map = static_cast<pdf_rev_page_map*>(fz_malloc_array(ctx, count > 0 ? count : 1, pdf_rev_page_map));
        doc->fwd_page_map = static_cast<int*>(fz_malloc_array(ctx, count > 0 ? count : 1, int));
        for (int i = 0; i < count; ++i) {
            doc->fwd_page_map[i] = static_cast<int>(pages[i].object);
            doc->rev_page_map[i].page = i;
            doc->rev_page_map[i].object = static_cast<int>(pages[i].object);
        }
        std::sort(doc->rev_page_map, doc->rev_page_map + count,
                  [](const pdf_rev_page_map& a, const pdf_rev_page_map& b) { return a.object < b.object; });
        doc->map_page_count = count;
        doc->page_map_nesting = 1;
        // The interpreter's page count reads this before /Count.
        doc->linear_page_count = count;
    }
    fz_catch(ctx) {
        fz_free(ctx, doc->rev_page_map);
        doc->rev_page_map = nullptr;
        fz_free(ctx, doc->fwd_page_map);
        doc->fwd_page_map = nullptr;
        *ok = false;
    }
}

// ---- text device ---------------------------------------------------------------------------

// The advances of the glyphs a page drew, by font and glyph number: a line draws the same few
// glyphs again and again, and asking the interpreter for each (under its font lock, inside a try)
// took an eighth of the text device's instructions; kept for one text object only, nearly half of
// a page of short ones still asked. The memo holds every font it names until the page is read,
// so none can be freed and another take its address meanwhile.
class AdvanceMemo {
public:
    AdvanceMemo() = default;
    AdvanceMemo(const AdvanceMemo&) = delete;
    AdvanceMemo& operator=(const AdvanceMemo&) = delete;

    // The place of the glyph's advance (NaN while not known), valid until the next call; none
    // when it cannot be kept.
    float* place(fz_context* ctx, fz_font* font, int gid) {
        if (!font || gid < 0) return nullptr;
        const std::size_t at = (static_cast<std::size_t>(gid) + (reinterpret_cast<std::uintptr_t>(font) >> 6)) % kSlots;
        Slot& s = slots_[at];
        if (s.font != font || s.gid != gid) {
            if (s.font != font && !hold(ctx, font)) return nullptr;
            s = Slot{font, gid, std::numeric_limits<float>::quiet_NaN()};
        }
        return &s.advance;
    }

    // Lets go of the fonts; the memo is empty again.
    void release(fz_context* ctx) {
        for (fz_font* f : held_) fz_drop_font(ctx, f);
        held_.clear();
        slots_.fill(Slot{});
    }

private:
    bool hold(fz_context* ctx, fz_font* font) {
        if (std::find(held_.begin(), held_.end(), font) != held_.end()) return true;
        try {
            held_.push_back(font);
        } catch (...) {
            return false;
        }
        fz_keep_font(ctx, font);
        return true;
    }

    std::vector<fz_font*> held_;  // a page uses a few fonts
    static constexpr std::size_t kSlots = 256;
    struct Slot {
        fz_font* font = nullptr;
        int gid = -1;
        float advance = 0;
    };
    std::array<Slot, kSlots> slots_{};
};

// Text filled or stroked with a pattern reaches the device as a text clip that the pattern then
// paints into, with no fill or stroke of the text itself. A text clip is kept until its clip ends
// or something is painted into it; painted, it is read as if it had been filled. A clip of the text
// just filled or stroked (a mode that paints and clips) is not kept: that text is read already.
struct PendingClip {
    fz_text* text;
    fz_matrix ctm;
    int depth;  // of the clip the text pushed
};

struct CollectDevice {
    fz_device super;
    TextDevice* out;
    std::exception_ptr* crash;
    AdvanceMemo* advances;
    bool debug;  // text_debug_requested, read once a page instead of for each text
    fz_text* last_read;  // the text of the last fill or stroke, kept
    int clip_depth;
    std::vector<PendingClip>* pending;
};

bool safe_advance(fz_context* ctx, fz_font* font, int gid, float* out) {
    bool ok = true;
    fz_try(ctx) { *out = fz_advance_glyph(ctx, font, gid, 0); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

bool safe_extent(fz_context* ctx, fz_font* font, int gid, float* out) {
    bool ok = true;
    fz_try(ctx) {
        fz_rect r = detail::measured_glyph_box(ctx, font, gid, fz_scale(1000, 1000));
        *out = r.x1 - r.x0;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

bool collect_spans(fz_context* ctx, CollectDevice* cd, const fz_text* text, fz_matrix ctm) noexcept {
    try {
        const Matrix transform{ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
        const bool debug = cd->debug;
        AdvanceMemo& advances = *cd->advances;
        for (const fz_text_span* span = text->head; span; span = span->next) {
            fz_font* font = span->font;
            const bool type3 = font && font->t3procs;
            for (int i = 0; i < span->len;) {
                const fz_text_item& item = span->items[i];
                if (item.gid < 0) {  // extra text of a glyph whose head we did not see
                    ++i;
                    continue;
                }
                Glyph glyph;
                glyph.kind = type3 ? GlyphKind::Type3 : GlyphKind::Outline;
                std::u32string& chars = glyph.text.emplace();  // in place: no move for each glyph
                if (item.ucs >= 0) chars.push_back(static_cast<char32_t>(item.ucs));
                int j = i + 1;
                for (; j < span->len && span->items[j].gid < 0; ++j)
                    if (span->items[j].ucs >= 0) chars.push_back(static_cast<char32_t>(span->items[j].ucs));
                // MuPDF reports a code without any Unicode mapping as U+FFFD.
                if (chars.empty() || (chars.size() == 1 && chars[0] == 0xFFFD)) glyph.text.reset();
                if (type3) {
                    const auto code = static_cast<std::uint32_t>(item.gid);
                    std::optional<float> width;
                    if (code <= 255 && font->t3widths) width = font->t3widths[code];
                    // MuPDF's Type 3 widths already include the font matrix.
                    glyph.advance = type3_advance(code, width, 0.0f, 1.0f);
                } else if (glyph.text) {
                    float* known = advances.place(ctx, font, item.gid);
                    if (known && !std::isnan(*known)) {
                        glyph.advance = *known;
                    } else {
                        // Kept only when the interpreter answered: a failure may not last.
                        bool answered = false;
                        float adv = 0;
                        std::optional<float> advance;
                        if (font && safe_advance(ctx, font, item.gid, &adv)) {
                            advance = adv * 1000.0f;
                            answered = true;
                        }
                        // One reference captured: the function keeps it in place instead of
                        // allocating for every glyph.
                        const struct { fz_context* ctx; fz_font* font; int gid; bool* answered; } of{ctx, font, item.gid,
                                                                                                  &answered};
                        glyph.advance = outline_advance(advance, [&of] {
                            float e = 0;
                            *of.answered = of.font && safe_extent(of.ctx, of.font, of.gid, &e);
                            return *of.answered ? e : 0.0f;
                        });
                        if (known && answered) *known = glyph.advance;  // never NaN
                    }
                }
                const fz_matrix& t = span->trm;
                const Matrix glyph_transform{t.a * 0.001, t.b * 0.001, t.c * 0.001, t.d * 0.001, item.x, item.y};
                cd->out->draw_glyph(glyph, transform, glyph_transform, debug);
                i = j;
            }
        }
    } catch (...) {
        *cd->crash = std::current_exception();
        return false;
    }
    return true;
}

void collect_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    auto* cd = reinterpret_cast<CollectDevice*>(dev);
    if (!collect_spans(ctx, cd, text, ctm)) fz_throw(ctx, FZ_ERROR_GENERIC, "text device failure");
    // Nothing more can be kept: stop the page instead of interpreting the rest for nothing.
    if (cd->out->overflowed) fz_throw(ctx, FZ_ERROR_ABORT, "too many characters");
}

void drop_pending(fz_context* ctx, CollectDevice* cd) {
    for (PendingClip& p : *cd->pending) fz_drop_text(ctx, p.text);
    cd->pending->clear();
}

// Something is painted: the text clips it goes through are read, outermost first.
void painted(fz_context* ctx, fz_device* dev) {
    auto* cd = reinterpret_cast<CollectDevice*>(dev);
    if (cd->pending->empty()) return;
    std::vector<PendingClip> clips;
    clips.swap(*cd->pending);
    fz_try(ctx) {
        for (const PendingClip& p : clips) collect_text(ctx, dev, p.text, p.ctm);
    }
    fz_always(ctx) {
        for (PendingClip& p : clips) fz_drop_text(ctx, p.text);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

void read_painted_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    auto* cd = reinterpret_cast<CollectDevice*>(dev);
    painted(ctx, dev);
    fz_drop_text(ctx, cd->last_read);
    cd->last_read = fz_keep_text(ctx, text);
    collect_text(ctx, dev, text, ctm);
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
               float, fz_color_params) {
    read_painted_text(ctx, dev, text, ctm);
}
void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params) {
    read_painted_text(ctx, dev, text, ctm);
}
void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    collect_text(ctx, dev, text, ctm);
}

void push_text_clip(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    auto* cd = reinterpret_cast<CollectDevice*>(dev);
    const int depth = ++cd->clip_depth;
    if (text == cd->last_read) return;
    cd->pending->reserve(cd->pending->size() + 1);  // no throw past the keep below
    cd->pending->push_back({fz_keep_text(ctx, text), ctm, depth});
}
void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
    push_text_clip(ctx, dev, text, ctm);
}
void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                      fz_rect) {
    push_text_clip(ctx, dev, text, ctm);
}
void push_clip(CollectDevice* cd) { ++cd->clip_depth; }
void clip_path(fz_context*, fz_device* dev, const fz_path*, int, fz_matrix, fz_rect) {
    push_clip(reinterpret_cast<CollectDevice*>(dev));
}
void clip_stroke_path(fz_context*, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_rect) {
    push_clip(reinterpret_cast<CollectDevice*>(dev));
}
void clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_rect) {
    push_clip(reinterpret_cast<CollectDevice*>(dev));
}
void pop_clip(fz_context* ctx, fz_device* dev) {
    auto* cd = reinterpret_cast<CollectDevice*>(dev);
    auto& pending = *cd->pending;
    while (!pending.empty() && pending.back().depth >= cd->clip_depth) {
        fz_drop_text(ctx, pending.back().text);
        pending.pop_back();
    }
    if (cd->clip_depth > 0) --cd->clip_depth;
}
void end_mask(fz_context*, fz_device* dev) {  // the mask is a clip from here to its pop
    push_clip(reinterpret_cast<CollectDevice*>(dev));
}
void fill_path(fz_context* ctx, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*, const float*, float,
               fz_color_params) {
    painted(ctx, dev);
}
void stroke_path(fz_context* ctx, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_colorspace*,
                 const float*, float, fz_color_params) {
    painted(ctx, dev);
}
void fill_shade(fz_context* ctx, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) { painted(ctx, dev); }
void fill_image(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params) { painted(ctx, dev); }
void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                     fz_color_params) {
    painted(ctx, dev);
}
int begin_tile(fz_context* ctx, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
    painted(ctx, dev);
    return 0;  // the cell is drawn, as each of its text is read
}
void release_collect_device(fz_context* ctx, fz_device* dev) {
    auto* cd = reinterpret_cast<CollectDevice*>(dev);
    if (cd->pending) drop_pending(ctx, cd);
    fz_drop_text(ctx, cd->last_read);
    cd->last_read = nullptr;
}

// Set while page text loads its page: the page's links are not made then, as its text never reads
// them, and resolving their destinations read more objects than the rest of many a page.
thread_local bool loading_text_page = false;

struct TextRun {
    bool failed = false;
    bool aborted = false;
    FailureKind kind = FailureKind::Crashed;  // of a failure
    float width = 0, height = 0;
    char message[kMessageBuffer] = {};
};

void run_text(fz_context* ctx, pdf_document* doc, int index, const ListedPage* listed, const InterpreterSettings& s,
              fz_cookie* cookie, TextDevice* out, std::exception_ptr* crash, TextRun* run) {
    pdf_page* page = nullptr;
    fz_device* dev = nullptr;
    AdvanceMemo advances;  // released below, whatever happens
    std::vector<PendingClip> pending;  // emptied below, whatever happens
    fz_var(page);
    fz_var(dev);
    fz_try(ctx) {
        detail::text_fonts_context = ctx;
        detail::begin_text_arrays(ctx);
        flatten_inherited(ctx, doc, index, listed);
        loading_text_page = true;
        page = pdf_load_page(ctx, doc, index);
        loading_text_page = false;
        Geometry g;
        page_geometry(ctx, page, &g);
        run->width = g.width;
        run->height = g.height;
        auto* cd = fz_new_derived_device(ctx, CollectDevice);
        dev = &cd->super;
        cd->out = out;
        cd->crash = crash;
        cd->advances = &advances;
        cd->debug = text_debug_requested();
        dev->fill_text = fill_text;
        dev->stroke_text = stroke_text;
        dev->ignore_text = ignore_text;
        cd->pending = &pending;
        dev->clip_text = clip_text;
        dev->clip_stroke_text = clip_stroke_text;
        dev->clip_path = clip_path;
        dev->clip_stroke_path = clip_stroke_path;
        dev->clip_image_mask = clip_image_mask;
        dev->pop_clip = pop_clip;
        dev->end_mask = end_mask;
        dev->fill_path = fill_path;
        dev->stroke_path = stroke_path;
        dev->fill_shade = fill_shade;
        dev->fill_image = fill_image;
        dev->fill_image_mask = fill_image_mask;
        dev->begin_tile = begin_tile;
        run_page_items(ctx, page, dev, g.view, s.draw_annotations, s.links_and_widgets_only, cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        loading_text_page = false;
        detail::text_fonts_context = nullptr;
        detail::end_text_arrays(ctx);
        // Here rather than as the device's drop: a device that threw has its callbacks taken away.
        if (dev) release_collect_device(ctx, dev);
        fz_drop_device(ctx, dev);
        advances.release(ctx);
        fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
    }
    fz_catch(ctx) {
        run->failed = true;
        run->aborted = fz_caught(ctx) == FZ_ERROR_ABORT;
        run->kind = failure_kind(fz_caught(ctx));
        copy_message(ctx, run->message);
    }
    if (__atomic_load_n(&cookie->abort, __ATOMIC_RELAXED)) run->aborted = true;
}

// ---- rendering ------------------------------------------------------------------------------

struct RenderRun {
    bool failed = false;
    bool aborted = false;
    FailureKind kind = FailureKind::Crashed;  // of a failure
    bool bad_box = false;
    float width = 0, height = 0;
    std::vector<std::uint8_t>* pixels = nullptr;  // the renderer draws straight into these
    int pixel_width = 0, pixel_height = 0;
    char message[kMessageBuffer] = {};
};

constexpr std::size_t kHugePage = 2u << 20;  // a large image is asked for in pages of this size

// White, opaque pixels for the page; false when they cannot be had.
bool white_pixels(std::vector<std::uint8_t>* pixels, int width, int height) noexcept {
    try {
        const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        if (pixels->capacity() < size && size >= 2 * kHugePage) {
            // Fresh memory for a large image: filling it then takes a few faults instead of thousands.
            std::vector<std::uint8_t>().swap(*pixels);
            pixels->reserve(size);
            const auto start = reinterpret_cast<std::uintptr_t>(pixels->data());
            const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
            const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
            if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
        pixels->assign(size, 255);
        return true;
    } catch (...) {
        return false;
    }
}

void run_render(fz_context* ctx, pdf_document* doc, const PageJob& job, const ListedPage* listed,
                const InterpreterSettings& s, fz_cookie* cookie, RenderRun* run) {
    pdf_page* page = nullptr;
    fz_device* dev = nullptr;
    fz_pixmap* pix = nullptr;
    fz_var(page);
    fz_var(dev);
    fz_var(pix);
    fz_try(ctx) {
        flatten_inherited(ctx, doc, static_cast<int>(job.page_index), listed);
        page = pdf_load_page(ctx, doc, static_cast<int>(job.page_index));
        Geometry g;
        page_geometry(ctx, page, &g);
        run->width = g.width;
        run->height = g.height;
        if (detail::invalid_page_box(job.page_index, g.width, g.height)) {
            run->bad_box = true;
        } else {
            double scale;
            int pw, ph;
            fz_matrix origin;
            if (job.region_flag == 1) {
                pw = static_cast<int>(std::clamp<std::uint32_t>(job.region_width, 1, kMaxRegionSide));
                ph = static_cast<int>(std::clamp<std::uint32_t>(job.region_height, 1, kMaxRegionSide));
                scale = std::isnan(job.scale) ? 0.01 : std::clamp(job.scale, 0.01f, 400.0f);
                origin = fz_translate(-static_cast<float>(job.region_x), -static_cast<float>(job.region_y));
            } else {
                const float s32 = detail::whole_page_scale(g.width, g.height, job.scale);
                scale = s32;
                fz_irect r = fz_round_rect(fz_transform_rect(fz_make_rect(0, 0, g.width, g.height),
                                                             fz_scale(static_cast<float>(scale), static_cast<float>(scale))));
                pw = std::max(r.x1 - r.x0, 1);
                ph = std::max(r.y1 - r.y0, 1);
                origin = fz_identity;
            }
            if (!white_pixels(run->pixels, pw, ph)) fz_throw(ctx, FZ_ERROR_MEMORY, "cannot allocate the page image");
            pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), pw, ph, nullptr, 1, pw * 4, run->pixels->data());
            run->pixel_width = pw;
            run->pixel_height = ph;
            dev = fz_new_draw_device(ctx, origin, pix);
            fz_matrix ctm = fz_concat(g.view, fz_scale(static_cast<float>(scale), static_cast<float>(scale)));
            run_page_items(ctx, page, dev, ctm, s.draw_annotations, s.links_and_widgets_only, cookie);
            fz_close_device(ctx, dev);
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);  // the pixels stay: they belong to run->pixels
        fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
    }
    fz_catch(ctx) {
        run->failed = true;
        run->aborted = fz_caught(ctx) == FZ_ERROR_ABORT;
        run->kind = failure_kind(fz_caught(ctx));
        copy_message(ctx, run->message);
    }
    if (__atomic_load_n(&cookie->abort, __ATOMIC_RELAXED)) run->aborted = true;
}

std::atomic<std::uint64_t> next_cache_id{1};

}  // namespace

namespace detail {

std::optional<std::string> invalid_page_box(std::uint64_t page_index, float width, float height) {
    if (std::isfinite(width) && std::isfinite(height) && width >= 0.5f && height >= 0.5f) return std::nullopt;
    return fmt::format("page {} has an empty or invalid page box ({}×{} pt)", page_index + 1, width, height);
}

float whole_page_scale(float width, float height, float job_scale) {
    const double w = std::max(width, 1.0f), h = std::max(height, 1.0f);
    const double side_cap = kMaxSide / std::max(w, h);
    const double pixel_cap = std::sqrt(kMaxPixels / (w * h));
    float s = static_cast<float>(std::min({static_cast<double>(job_scale), side_cap, pixel_cap}));
    if (!(s > 0) || !std::isfinite(s) || std::isnan(job_scale))
        s = std::max(static_cast<float>(std::min(side_cap, pixel_cap)), std::numeric_limits<float>::min());
    return s;
}

}  // namespace detail

struct SharedState::Interpreter {
    std::mutex locks[FZ_LOCK_MAX];
    fz_locks_context locking{};
    detail::InterpreterMemory memory;  // one budget for the base and all its clones; outlives base
    fz_context* base = nullptr;
    std::atomic<std::size_t> documents{0};  // parsed documents whose contexts are clones of base

    Interpreter() {
        locking.user = this;
        locking.lock = [](void* user, int lock) { static_cast<Interpreter*>(user)->locks[lock].lock(); };
        locking.unlock = [](void* user, int lock) { static_cast<Interpreter*>(user)->locks[lock].unlock(); };
        base = detail::new_interpreter_context(&memory, &locking);
        if (base) {
            detail::silence(base);
        }
    }
    ~Interpreter() {
        if (base) fz_drop_context(base);
    }
};

SharedState::SharedState() = default;
SharedState::~SharedState() = default;

SharedState::Interpreter* SharedState::interpreter() {
    std::call_once(once_, [this] { interpreter_ = std::make_unique<Interpreter>(); });
    return interpreter_->base ? interpreter_.get() : nullptr;
}

// Sets each listed group's state in the interpreter's view configuration. The interpreter numbers
// its layers in the order of the catalogue's /OCProperties /OCGs array.
void run_layer_switches(fz_context* ctx, pdf_document* doc, const LayerSwitch* switches, std::size_t count,
                        bool* ok) {
    fz_try(ctx) {
        const int layers = pdf_count_layers(ctx, doc);
        pdf_obj* ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties/OCGs");
        const int n = std::min(layers, pdf_array_len(ctx, ocgs));
        for (int i = 0; i < n; ++i) {
            pdf_obj* group = pdf_array_get(ctx, ocgs, i);
            if (!pdf_is_indirect(ctx, group)) continue;
            const int number = pdf_to_num(ctx, group);
            const int generation = pdf_to_gen(ctx, group);
            for (std::size_t k = 0; k < count; ++k) {
                if (static_cast<long long>(switches[k].object_number) == number &&
                    switches[k].generation == generation)
                    pdf_enable_layer(ctx, doc, i, switches[k].visible ? 1 : 0);
            }
        }
    }
    fz_catch(ctx) { *ok = false; }
}

struct Document::Impl {
    Bytes bytes;
    detail::InterpreterMemory memory;     // outlives ctx
    std::shared_ptr<SharedState> shared;  // outlives ctx when ctx is a clone of its base
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;
    std::size_t pages = 0;
    std::uint64_t cache_id = 0;
    std::size_t file_size = 0;
    std::uint64_t jobs = 0;
    bool page_map_tried = false;
    bool page_map = false;
    LayerSwitches layers_applied;  // the list whose switches are in force (kept, so never mistaken)
    PageObjects listed;            // the object layer's pages, when it lists any
    std::size_t memory_budget = kWorkerMemoryBudget;  // kept between pages
    std::size_t memory_high_water = 0;                // of its own context; see memory_high_water()
    void note_memory() {
        if (!shared) memory_high_water = std::max(memory_high_water, memory.used.load(std::memory_order_relaxed));
    }
    std::size_t pages_since_release = 0;              // of the mapped file's resident pages
    std::size_t clears = 0;                           // of what pages read, past the budget
    detail::ReadAgain read_again;                     // what the clears keep
    detail::UnreadableObjects unreadable;             // what ctx's warnings report on doc
    // What the document was opened from, to open it again through the object layer's reading.
    Bytes file;
    std::optional<std::string> password;
    std::size_t store = 0;
    bool failures_checked = false;  // whether the objects the interpreter failed on were looked up

    const ListedPage* listed_page(std::uint64_t index) const {
        return listed && index < listed->size() ? &(*listed)[static_cast<std::size_t>(index)] : nullptr;
    }

    ~Impl() {
        if (ctx) detail::silence(ctx);
        // The fonts still in the store may read the held programs until the context goes.
        const detail::HeldFontPrograms programs = detail::stop_sharing_font_programs(ctx);
        if (page_map) pdf_drop_page_tree(ctx, doc);
        if (doc) pdf_drop_document(ctx, doc);
        if (ctx) fz_drop_context(ctx);
        if (shared) shared->interpreter()->documents.fetch_sub(1, std::memory_order_relaxed);
    }
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;
std::size_t Document::page_count() const { return impl_->pages; }
void set_memory_budget(Document& document, std::size_t budget) { document.impl().memory_budget = budget; }
std::size_t memory_high_water(const Document& document) { return document.impl().memory_high_water; }
std::size_t memory_clears(const Document& document) { return document.impl().clears; }
std::size_t detail::font_programs_kept(Document& document) { return font_programs_kept(document.impl().ctx); }
std::size_t detail::fonts_held(Document& document) { return fonts_held(document.impl().ctx); }
std::size_t detail::fonts_loaded(Document& document) { return fonts_loaded(document.impl().ctx); }
std::size_t detail::memory_in_use(Document& document) {
    const Document::Impl& im = document.impl();
    const InterpreterMemory& m = im.shared ? im.shared->interpreter()->memory : im.memory;
    return m.used.load(std::memory_order_relaxed);
}

Cache::Cache() : id_(next_cache_id.fetch_add(1, std::memory_order_relaxed)) {}

JobControl::JobControl() : cookie_(new fz_cookie{}) {}
JobControl::~JobControl() {
    detail::cancel_watch(watch_);
    delete static_cast<fz_cookie*>(cookie_);
}
void JobControl::set_time_limit(std::chrono::nanoseconds limit) {
    detail::cancel_watch(watch_);
    limit_ = limit;
    watch_ = detail::watch_deadline(std::chrono::steady_clock::now() + limit, &static_cast<fz_cookie*>(cookie_)->abort,
                                    &limit_passed_);
}
std::optional<std::chrono::nanoseconds> JobControl::time_limit_passed() const {
    if (!limit_passed_.load(std::memory_order_acquire)) return std::nullopt;
    return limit_;
}
void JobControl::request_abort() { __atomic_store_n(&static_cast<fz_cookie*>(cookie_)->abort, 1, __ATOMIC_RELAXED); }
bool JobControl::abort_requested() const {
    return __atomic_load_n(&static_cast<fz_cookie*>(cookie_)->abort, __ATOMIC_RELAXED) != 0;
}

std::string overrun_message(JobKind kind, std::uint64_t page_index, std::chrono::nanoseconds limit) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(limit);
    const float shown =
        std::max(static_cast<float>(secs.count()) + static_cast<float>((limit - secs).count()) / 1e9f, 1.0f);
    return fmt::format("{} {} took longer than {:.0f} s and was skipped; the page may be damaged or extremely complex",
                       kind == JobKind::Text ? "text extraction for page" : "page", page_index + 1, shown);
}

std::string_view to_string(FailureKind kind) {
    switch (kind) {
        case FailureKind::NotFound: return "not found";
        case FailureKind::Damaged: return "damaged";
        case FailureKind::TimeOut: return "time-out";
        case FailureKind::Cancelled: return "cancelled";
        case FailureKind::Crashed: return "crashed";
        case FailureKind::Limit: return "limit exceeded";
        case FailureKind::Unsupported: return "unsupported";
    }
    return "damaged";
}

std::ostream& operator<<(std::ostream& os, const PageError& error) {
    return os << error.message << " (" << to_string(error.kind) << ")";
}

std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::WrongPassword: return "the password is incorrect";
        case Error::Kind::Parse: break;
    }
    return error.message;
}

namespace {

// The file opened in the interpreter; no document on failure or when the password does not open it.
detail::OpenedFile parse_file(fz_context* ctx, const Bytes& bytes, const char* password) {
    detail::OpenedFile run;
    detail::open_file(ctx, bytes ? std::span(*bytes) : std::span<const std::uint8_t>(), password, &run);
    if (run.failed || !run.authenticated) {
        pdf_drop_document(ctx, run.doc);
        run.doc = nullptr;
    }
    return run;
}

// Sets *missing when a listed page names no object the interpreter's cross-reference data holds.
void find_unlisted_page(fz_context* ctx, pdf_document* doc, const ListedPage* pages, int count, int* missing) {
    fz_try(ctx) {
        const int len = pdf_xref_len(ctx, doc);
        for (int i = 0; i < count && !*missing; ++i) {
            const std::uint32_t num = pages[i].object;
            if (num == 0 || num >= static_cast<std::uint32_t>(len)) {
                *missing = 1;
                break;
            }
            pdf_xref_entry* e = pdf_get_xref_entry(ctx, doc, static_cast<int>(num));
            if (!e || (e->type != 'n' && e->type != 'o')) *missing = 1;
        }
    }
    fz_catch(ctx) { *missing = 1; }
}

// For each listed page, the object stream the interpreter's cross-reference data stores it in (0
// for none) into `streams`.
void page_streams(fz_context* ctx, pdf_document* doc, const ListedPage* pages, int count, std::uint32_t* streams) {
    fz_try(ctx) {
        const int len = pdf_xref_len(ctx, doc);
        for (int i = 0; i < count; ++i) {
            streams[i] = 0;
            const std::uint32_t num = pages[i].object;
            if (num == 0 || num >= static_cast<std::uint32_t>(len)) continue;
            pdf_xref_entry* e = pdf_get_xref_entry(ctx, doc, static_cast<int>(num));
            if (e && e->type == 'o' && e->ofs > 0 && e->ofs < len) streams[i] = static_cast<std::uint32_t>(e->ofs);
        }
    }
    fz_catch(ctx) {}
}

// The file offsets of the objects `numbers` names (-1 where it is not stored in the file itself).
void object_offsets(fz_context* ctx, pdf_document* doc, const std::uint32_t* numbers, int count, std::int64_t* offsets) {
    for (int i = 0; i < count; ++i) offsets[i] = -1;
    fz_try(ctx) {
        for (int i = 0; i < count; ++i) {
            pdf_xref_entry* e = pdf_get_xref_entry(ctx, doc, static_cast<int>(numbers[i]));
            if (e && e->type == 'n') offsets[i] = e->ofs;
        }
    }
    fz_catch(ctx) {}
}

// Sets *found to `count` when the interpreter's own reading of the tree finds every page and
// what each inherits (as the inspection report requires of it), else to 0.
void own_pages_found(fz_context* ctx, pdf_document* doc, int count, int* found) {
    fz_try(ctx) {
        for (int i = 0; i < count; ++i) {
            pdf_obj* page = pdf_lookup_page_obj(ctx, doc, i);
            pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox));
            pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
            pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate));
        }
        *found = count;
    }
    fz_catch(ctx) { *found = 0; }
}

int was_repaired(fz_context* ctx, pdf_document* doc) {
    int repaired = 1;
    fz_try(ctx) { repaired = pdf_was_repaired(ctx, doc); }
    fz_catch(ctx) { repaired = 1; }
    return repaired;
}

// The file with its "startxref" keywords near the end spoiled, so that the interpreter finds its
// objects by scanning for their headers, as the object layer did to list the pages.
Bytes without_startxref(const Bytes& bytes) {
    constexpr std::size_t kTail = 64 * 1024;
    constexpr std::string_view kKeyword = "startxref";
    std::vector<std::uint8_t> copy(bytes->begin(), bytes->end());
    const std::size_t from = copy.size() > kTail ? copy.size() - kTail : 0;
    for (std::size_t i = from; i + kKeyword.size() <= copy.size(); ++i)
        if (std::memcmp(copy.data() + i, kKeyword.data(), kKeyword.size()) == 0) copy[i + kKeyword.size() - 1] = 'X';
    return std::make_shared<const cos::ByteBlock>(std::move(copy));
}

// The copy of detail::with_held_xref_streams_read when an object stream holding a listed page runs
// on past a cross-reference stream inside its data; null otherwise.
Bytes held_streams_read(fz_context* ctx, pdf_document* doc, const Bytes& bytes, const std::optional<std::string>& password,
                        const std::vector<ListedPage>& pages) {
    std::vector<std::uint32_t> streams(pages.size());
    page_streams(ctx, doc, pages.data(), static_cast<int>(pages.size()), streams.data());
    std::ranges::sort(streams);
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
    if (!streams.empty() && streams.front() == 0) streams.erase(streams.begin());
    if (streams.empty()) return nullptr;
    std::vector<std::int64_t> offsets(streams.size());
    object_offsets(ctx, doc, streams.data(), static_cast<int>(streams.size()), offsets.data());
    std::vector<std::uint32_t> past;
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (offsets[i] >= 0 && detail::runs_past_xref_stream(bytes, static_cast<std::uint64_t>(offsets[i])))
            past.push_back(streams[i]);
    return detail::with_held_xref_streams_read(bytes, password, past);
}

}  // namespace

Result<Document> parse_document(const Bytes& bytes, const std::optional<std::string>& password,
                                 std::shared_ptr<SharedState> shared, PageObjects pages, std::size_t store,
                                 FontFaces faces) {
    auto impl = std::make_unique<Document::Impl>();
    impl->bytes = bytes;
    impl->file = bytes;
    impl->password = password;
    impl->store = store;
    SharedState::Interpreter* base = shared ? shared->interpreter() : nullptr;
    if (base) {
        impl->shared = std::move(shared);
        base->documents.fetch_add(1, std::memory_order_relaxed);
        impl->ctx = fz_clone_context(base->base);
    } else {
        const bool share_faces = faces == FontFaces::SharedAcrossThreads;
        impl->ctx = detail::new_interpreter_context(&impl->memory, share_faces ? detail::face_locks() : nullptr,
                                                    store ? store : kWorkerStoreBudget);
        // Its one real lock is FreeType's: a block past the limit is refused as in a context without locks
        if (share_faces) impl->memory.ctx = impl->ctx;
    }
    if (!impl->ctx) return std::unexpected(Error{Error::Kind::Parse, "cannot create the interpreter context"});
    detail::silence(impl->ctx);
    // A clone's fonts may outlive it in its base's store: it shares its programs only within itself.
    detail::share_font_programs(impl->ctx, !base);
    if (!base && faces == FontFaces::SharedAcrossThreads) detail::share_font_faces(impl->ctx, bytes.get());
    const std::size_t size = bytes ? bytes->size() : 0;
    const std::string pw = password.value_or(std::string());
    detail::OpenedFile run = parse_file(impl->ctx, bytes, pw.c_str());
    if ((run.failed && detail::mentions_encryption(run.message)) || (!run.failed && !run.authenticated)) {
        if (Bytes stated = detail::with_readable_key_length(bytes, password)) {
            run = parse_file(impl->ctx, stated, pw.c_str());
            impl->bytes = std::move(stated);  // the interpreter reads it in place
        }
    }
    // A file the object layer repaired, or one either of the two would repair apart, is read
    // through the object layer's index, not the interpreter's own repair (which may also fail
    // where the object layer's reading does not).
    if (run.failed || run.authenticated) {
        const bool rebuilt = !run.failed && run.doc && was_repaired(impl->ctx, run.doc);
        if (Bytes indexed = detail::with_object_layer_xref(impl->bytes, password, rebuilt)) {
            const detail::OpenedFile again = parse_file(impl->ctx, indexed, pw.c_str());
            if (again.doc) {
                pdf_drop_document(impl->ctx, run.doc);
                run = again;
                impl->bytes = std::move(indexed);  // the interpreter reads it in place
            }
        }
    }
    if (!run.failed && !run.authenticated) return std::unexpected(Error{Error::Kind::WrongPassword, {}});
    if (run.failed || !run.doc) return std::unexpected(Error{Error::Kind::Parse, run.message});
    impl->doc = run.doc;
    impl->file_size = size;
    impl->pages = static_cast<std::size_t>(std::max(run.pages, 0));
    if (!pages) pages = object_layer_pages(bytes, password);
    if (pages && pages->size() <= static_cast<std::size_t>(INT_MAX) && size > 0) {
        // Pages the object layer found only by scanning for object headers (a cross-reference
        // chain cut short, say) are beyond the interpreter's own reading: it scans the file too.
        int missing = 0;
        find_unlisted_page(impl->ctx, run.doc, pages->data(), static_cast<int>(pages->size()), &missing);
        if (missing && !was_repaired(impl->ctx, run.doc)) {
            Bytes scanned = without_startxref(impl->bytes);
            const detail::OpenedFile again = parse_file(impl->ctx, scanned, pw.c_str());
            if (again.doc) {
                pdf_drop_document(impl->ctx, run.doc);
                impl->doc = run.doc = again.doc;
                impl->bytes = std::move(scanned);  // the interpreter reads it in place
            }
        }
    }
    if (pages && !pages->empty() && pages->size() <= static_cast<std::size_t>(INT_MAX)) {
        // Pages in an object stream the interpreter ends early, at a cross-reference stream stored
        // inside its data, are read from a copy that stores them as the object layer read them.
        if (Bytes held = held_streams_read(impl->ctx, run.doc, impl->bytes, password, *pages)) {
            const detail::OpenedFile again = parse_file(impl->ctx, held, pw.c_str());
            if (again.doc) {
                pdf_drop_document(impl->ctx, run.doc);
                impl->doc = run.doc = again.doc;
                impl->bytes = std::move(held);  // the interpreter reads it in place
            }
        }
    }
    detail::keep_unreadable_objects(&impl->unreadable, impl->ctx, impl->doc);
    if (pages && !pages->empty() && pages->size() <= static_cast<std::size_t>(INT_MAX)) {
        bool ok = true;
        install_page_list(impl->ctx, impl->doc, pages->data(), static_cast<int>(pages->size()), &ok);
        if (!ok) return std::unexpected(Error{Error::Kind::Parse, "cannot keep the page list"});
        impl->pages = pages->size();
        impl->page_map = true;  // dropped with the document
        impl->page_map_tried = true;
        impl->listed = std::move(pages);
    } else if (run.pages > 0) {
        // A count the interpreter cannot back with pages would only make every page fail.
        if (detail::worth_page_map(run.pages, size)) impl->page_map = detail::load_page_map(impl->ctx, impl->doc);
        impl->page_map_tried = true;
        int found = 0;
        own_pages_found(impl->ctx, impl->doc, run.pages, &found);
        impl->pages = static_cast<std::size_t>(found);
    }
    detail::mark_read_objects(impl->ctx, impl->doc);
    impl->note_memory();
    return Document(std::move(impl));
}

std::string crash_message(const std::exception_ptr& crash) {
    try {
        if (crash) std::rethrow_exception(crash);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s ? s : "unknown panic";
    } catch (...) {
    }
    return "unknown panic";
}

int dominant_direction(const std::array<std::uint64_t, 4>& c) {
    if (c[0] >= c[1] && c[0] >= c[2] && c[0] >= c[3]) return 0;
    int best = 3;
    for (int d = 2; d >= 1; --d)
        if (c[static_cast<std::size_t>(d)] > c[static_cast<std::size_t>(best)]) best = d;
    return best;
}

namespace {

void turn_boxes(std::vector<TextChar>& chars, int direction, float w, float h, bool back) {
    if (direction < 1 || direction > 3) return;  // upright: nothing turns
    for (TextChar& c : chars) {
        const float x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        switch (direction) {
            case 1:
                if (!back) c.x0 = y0, c.y0 = w - x1, c.x1 = y1, c.y1 = w - x0;
                else c.x0 = w - y1, c.y0 = x0, c.x1 = w - y0, c.y1 = x1;
                break;
            case 2: c.x0 = w - x1, c.y0 = h - y1, c.x1 = w - x0, c.y1 = h - y0; break;
            case 3:
                if (!back) c.x0 = h - y1, c.y0 = x0, c.x1 = h - y0, c.y1 = x1;
                else c.x0 = y0, c.y0 = h - x1, c.x1 = y1, c.y1 = h - x0;
                break;
            default: break;
        }
    }
}

// The most characters a page's list has room for before it is read.
constexpr std::size_t kMaxReservedCharacters = 1u << 15;

// The list of characters this thread's last page was read into, once its text was written.
std::vector<TextChar>& spare_characters() {
    thread_local std::vector<TextChar> spare;
    return spare;
}

// The same for their writing directions.
std::vector<std::uint8_t>& spare_directions() {
    thread_local std::vector<std::uint8_t> spare;
    return spare;
}

}  // namespace

std::vector<TextChar> spent_characters(std::shared_ptr<const PageText>& page) {
    if (!page || page.use_count() != 1) return {};
    std::vector<TextChar> list = std::move(const_cast<PageText&>(*page).characters);  // made without const in order_text
    page.reset();
    list.clear();
    return list;
}

void keep_spare_characters(std::vector<TextChar> list) {
    std::vector<TextChar>& spare = spare_characters();
    if (list.capacity() <= kMaxReservedCharacters && list.capacity() > spare.capacity()) spare = std::move(list);
}

void keep_spare_directions(std::vector<std::uint8_t> list) {
    std::vector<std::uint8_t>& spare = spare_directions();
    list.clear();
    if (list.capacity() <= kMaxReservedCharacters && list.capacity() > spare.capacity()) spare = std::move(list);
}

void reuse_characters(std::shared_ptr<const PageText>& page) { keep_spare_characters(spent_characters(page)); }

namespace {

// The interpreter's half of a text job: the page's characters as drawn.
DrawnOutcome draw_text(Document::Impl& im, const InterpreterSettings& s, const PageJob& job, fz_cookie* cookie) {
    const auto page_no = job.page_index + 1;
    try {
        TextDevice device;
        // Room for as many characters as this thread's last page had: growing the list from
        // nothing moved every character once or twice. The last page's list serves when it has
        // that room.
        thread_local std::size_t last_page_characters = 0;
        const std::size_t room = std::min(last_page_characters + last_page_characters / 8, kMaxReservedCharacters);
        std::vector<TextChar>& spare = spare_characters();
        if (spare.capacity() >= room) {
            spare.clear();
            device.characters = std::move(spare);
        } else {
            device.characters.reserve(room);
        }
        spare = {};
        std::vector<std::uint8_t>& spare_turns = spare_directions();
        if (spare_turns.capacity() >= room) device.directions = std::move(spare_turns);
        else device.directions.reserve(room);
        spare_turns = {};
        std::exception_ptr crash;
        TextRun run;
        run_text(im.ctx, im.doc, static_cast<int>(job.page_index), im.listed_page(job.page_index), s, cookie, &device,
                 &crash, &run);
        last_page_characters = device.characters.size();
        if (crash) std::rethrow_exception(crash);
        if (device.overflowed)
            return PageFailure{fmt::format("text extraction for page {} stopped after {} characters; the page may be "
                                           "damaged or extremely complex",
                                           page_no, device.max_characters),
                               FailureKind::Limit};
        if (run.aborted) return PageFailure{fmt::format("text extraction for page {} was cancelled", page_no), FailureKind::Cancelled};
        if (run.failed) return PageFailure{fmt::format("text extraction crashed on page {}: {}", page_no, run.message), run.kind};
        DrawnPageText drawn;
        drawn.characters = std::move(device.characters);
        drawn.directions = std::move(device.directions);
        drawn.direction = dominant_direction(device.direction_counts);
        drawn.width = run.width;
        drawn.height = run.height;
        return drawn;
    } catch (...) {
        return PageFailure{fmt::format("text extraction crashed on page {}: {}", page_no, crash_message(std::current_exception())),
                           FailureKind::Crashed};
    }
}

// The other half: the drawn characters in reading order. The list of their directions goes to
// `directions_left` when given, or serves this thread's next page.
PageOutcome order_text(DrawnPageText drawn, const PageJob& job, fz_cookie* cookie,
                       std::vector<std::uint8_t>* directions_left = nullptr) {
    struct LeftOnExit {
        std::vector<std::uint8_t>& list;
        std::vector<std::uint8_t>* to;
        ~LeftOnExit() {
            if (!to) {
                keep_spare_directions(std::move(list));
            } else {
                list.clear();
                *to = std::move(list);
            }
        }
    } left_on_exit{drawn.directions, directions_left};
    const auto page_no = job.page_index + 1;
    try {
        turn_boxes(drawn.characters, drawn.direction, drawn.width, drawn.height, false);
        for (std::uint8_t& d : drawn.directions) d = static_cast<std::uint8_t>((d + 4 - drawn.direction) % 4);
        std::optional<PageText> ordered =
            detail::order_page_text_until(std::move(drawn.characters), &cookie->abort, drawn.directions);
        if (!ordered) return PageFailure{fmt::format("text extraction for page {} was cancelled", page_no), FailureKind::Cancelled};
        PageText text = std::move(*ordered);
        turn_boxes(text.characters, drawn.direction, drawn.width, drawn.height, true);
        PageSuccess ok;
        ok.text = std::make_shared<PageText>(std::move(text));
        return ok;
    } catch (...) {
        return PageFailure{fmt::format("text extraction crashed on page {}: {}", page_no, crash_message(std::current_exception())),
                           FailureKind::Crashed};
    }
}

PageOutcome render_job(Document::Impl& im, const InterpreterSettings& s, const PageJob& job, fz_cookie* cookie) {
    const auto page_no = job.page_index + 1;
    PageSuccess ok;
    RenderRun run;
    run.pixels = &ok.pixels;
    run_render(im.ctx, im.doc, job, im.listed_page(job.page_index), s, cookie, &run);
    if (run.aborted) return PageFailure{fmt::format("rendering page {} was cancelled", page_no), FailureKind::Cancelled};
    if (run.failed) return PageFailure{fmt::format("renderer crashed on page {}: {}", page_no, run.message), run.kind};
    if (run.bad_box) return PageFailure{*detail::invalid_page_box(job.page_index, run.width, run.height), FailureKind::Damaged};
    ok.width = static_cast<std::uint32_t>(run.pixel_width);
    ok.height = static_cast<std::uint32_t>(run.pixel_height);
    return ok;
}

}  // namespace

namespace {

// The references the loaded page object holds, 0 when it is not loaded (or on any error).
int page_object_refs(fz_context* ctx, pdf_document* doc, int num) {
    int refs = 0;
    fz_var(refs);
    fz_try(ctx) {
        if (num > 0 && num < pdf_xref_len(ctx, doc))
            if (pdf_xref_entry* e = pdf_get_xref_entry(ctx, doc, num); e && e->obj) refs = pdf_obj_refs(ctx, e->obj);
    }
    fz_catch(ctx) { refs = 0; }
    return refs;
}

// Looking a page up through the page map leaves a reference to the page object behind in this
// version of the interpreter, so no page read would ever be let go. Once a page's job is done
// nothing of it may hold its object: references past those it had before are given back.
void settle_page_refs(fz_context* ctx, pdf_document* doc, int num, int before) {
    const int after = page_object_refs(ctx, doc, num);
    if (after <= 1) return;
    pdf_obj* obj = pdf_get_xref_entry(ctx, doc, num)->obj;  // loaded, or `after` would be 0
    for (int extra = after - std::max(before, 1); extra > 0; --extra) pdf_drop_obj(ctx, obj);
}

int page_object_number(const Document::Impl& im, std::uint64_t index) {
    if (const ListedPage* listed = im.listed_page(index)) return static_cast<int>(listed->object);
    if (im.page_map && im.doc->fwd_page_map && index < static_cast<std::uint64_t>(im.doc->map_page_count))
        return im.doc->fwd_page_map[index];
    return 0;
}

// Once a page's result is out: a document past its budget drops every object it has read since
// it was opened that nothing else holds (the fonts and resources in the store keep theirs).
// Documents of one interpreter base share its store and are held to one budget each besides it.
void keep_within_budget(Document& document) {
    Document::Impl& im = document.impl();
    const std::size_t budget = im.memory_budget;
    bool over = false;
    if (im.shared) {
        SharedState::Interpreter* base = im.shared->interpreter();
        const std::size_t documents = std::max<std::size_t>(base->documents.load(std::memory_order_relaxed), 1);
        over = base->memory.used.load(std::memory_order_relaxed) > detail::kInterpreterStore + documents * budget;
    } else {
        over = im.memory.used.load(std::memory_order_relaxed) > budget;
    }
    if (!over) return;
    detail::clear_read_objects(im.ctx, im.doc, im.read_again);
    ++im.clears;
}

}  // namespace

namespace {

constexpr std::size_t kPagesBetweenReleases = 8;

// What every job on a page does first; a failure when the page cannot be had.
std::optional<PageFailure> begin_page(Document::Impl& im, Cache& cache, const InterpreterSettings& settings,
                                      const PageJob& job) {
    if (im.pages == 0) return PageFailure{"the document has no pages", FailureKind::NotFound};
    if (job.page_index >= im.pages) return PageFailure{fmt::format("page {} does not exist", job.page_index + 1), FailureKind::NotFound};
    if (settings.layers && im.layers_applied != settings.layers) {
        // A file whose layer list cannot be read is drawn as it sets its layers.
        bool ok = true;
        run_layer_switches(im.ctx, im.doc, settings.layers->data(), settings.layers->size(), &ok);
        im.layers_applied = settings.layers;
    }
    if (im.cache_id != cache.id()) {
        if (im.cache_id != 0) fz_empty_store(im.ctx);
        im.cache_id = cache.id();
    }
    // Early pages are found cheaply by walking the tree; past them, map it once, but only for a
    // document that serves several jobs: one lookup costs less than mapping every page.
    ++im.jobs;
    if (!im.page_map_tried && job.page_index >= detail::kPagesBeforeMap && im.jobs > detail::kJobsBeforeMap) {
        im.page_map_tried = true;
        if (detail::worth_page_map(static_cast<int>(std::min<std::size_t>(im.pages, INT_MAX)), im.file_size))
            im.page_map = detail::load_page_map(im.ctx, im.doc);
    }
    return std::nullopt;
}

// Runs `work` on the page with the interpreter, then lets go of what the page read.
template <typename Outcome, typename Work>
Outcome on_page(Document& document, const PageJob& job, JobControl& control, Work work) {
    Document::Impl& im = document.impl();
    const int page_object = page_object_number(im, job.page_index);
    const int refs_before = page_object_refs(im.ctx, im.doc, page_object);
    Outcome outcome = work(static_cast<fz_cookie*>(control.native()));
    im.note_memory();
    settle_page_refs(im.ctx, im.doc, page_object, refs_before);
    detail::drop_noted_font_objects(im.ctx, im.doc);
    detail::end_page_fonts(im.ctx);
    keep_within_budget(document);
    detail::release_unused_font_programs(im.ctx);
    // What the pages read of a mapped file is the file's, not this worker's, to keep. Let go of a
    // few pages at a time: mapping the same parts again for every page costs more than it saves.
    if (im.bytes && ++im.pages_since_release >= kPagesBetweenReleases) {
        cos::release_resident(*im.bytes);
        im.pages_since_release = 0;
    }
    return outcome;
}

// A failure of a job whose time ran out says so.
template <typename Outcome>
void mark_overrun(Outcome& outcome, const JobControl& control, const PageJob& job) {
    if (auto limit = control.time_limit_passed(); limit && std::holds_alternative<PageFailure>(outcome))
        outcome = PageFailure{overrun_message(job.kind, job.page_index, *limit), FailureKind::TimeOut};
}

}  // namespace

namespace {

// The interpreter could not read an object of a file it reads as it is, and the object layer reads
// that object (a font whose dictionary it read by leaving out a stray word, say): from then on the
// document is read through the copy that stores the object layer's reading, which every edit and
// save works on. Looked up once per document, and only once such a failure is reported.
bool reread_through_object_layer(Document& document, const JobControl& control) {
    Document::Impl& im = document.impl();
    if (im.unreadable.failed_count == 0 || im.failures_checked || im.bytes != im.file || control.abort_requested())
        return false;
    im.failures_checked = true;
    const Bytes copy = detail::with_object_layer_objects(
        im.file, im.password, std::span<const int>(im.unreadable.failed, static_cast<std::size_t>(im.unreadable.failed_count)));
    if (!copy) return false;
    auto fresh = parse_document(im.file, im.password, im.shared, im.listed, im.store);
    if (!fresh || fresh->impl().bytes != copy) return false;
    Document::Impl& next = fresh->impl();
    next.memory_budget = im.memory_budget;
    next.memory_high_water = std::max(next.memory_high_water, im.memory_high_water);
    next.clears = im.clears;
    document = std::move(*fresh);
    return true;
}

// Runs the job on the page, and once more when the document is then read through the object layer's
// reading; `work` takes the document's state as it is at each run.
template <typename Outcome, typename Work>
Outcome run_job(Document& document, Cache& cache, const InterpreterSettings& settings, const PageJob& job,
                JobControl& control, Work work) {
    Outcome outcome = on_page<Outcome>(document, job, control, [&](fz_cookie* cookie) { return work(document.impl(), cookie); });
    if (!reread_through_object_layer(document, control)) return outcome;
    if (auto failure = begin_page(document.impl(), cache, settings, job)) return *failure;
    return on_page<Outcome>(document, job, control, [&](fz_cookie* cookie) { return work(document.impl(), cookie); });
}

}  // namespace

PageOutcome process_page(Document& document, Cache& cache, const InterpreterSettings& settings, const PageJob& job,
                         JobControl* control) {
    if (auto failure = begin_page(document.impl(), cache, settings, job)) return *failure;
    std::optional<JobControl> own;
    if (!control) {
        own.emplace();
        own->set_time_limit(kPageDeadline);
        control = &*own;
    }
    PageOutcome outcome = run_job<PageOutcome>(
        document, cache, settings, job, *control, [&](Document::Impl& im, fz_cookie* cookie) -> PageOutcome {
            if (job.kind != JobKind::Text) return render_job(im, settings, job, cookie);
            DrawnOutcome drawn = draw_text(im, settings, job, cookie);
            if (auto* failure = std::get_if<PageFailure>(&drawn)) return std::move(*failure);
            return order_text(std::move(std::get<DrawnPageText>(drawn)), job, cookie);
        });
    mark_overrun(outcome, *control, job);
    return outcome;
}

DrawnOutcome draw_page_text(Document& document, Cache& cache, const InterpreterSettings& settings, const PageJob& job) {
    if (auto failure = begin_page(document.impl(), cache, settings, job)) return *failure;
    JobControl control;
    control.set_time_limit(kPageDeadline);
    DrawnOutcome outcome = run_job<DrawnOutcome>(document, cache, settings, job, control,
                                                 [&](Document::Impl& im, fz_cookie* cookie) { return draw_text(im, settings, job, cookie); });
    mark_overrun(outcome, control, job);
    return outcome;
}

PageOutcome order_drawn_text(DrawnPageText drawn, const PageJob& job, std::vector<std::uint8_t>* directions_left) {
    JobControl control;
    control.set_time_limit(kPageDeadline);
    PageOutcome outcome = order_text(std::move(drawn), job, static_cast<fz_cookie*>(control.native()), directions_left);
    mark_overrun(outcome, control, job);
    return outcome;
}

PageTextResult finish_page_result(const PageJob& job, MonoTime start, PageOutcome outcome) {
    return finish_page_result_at(job, start, std::chrono::steady_clock::now(), std::move(outcome));
}

PageTextResult finish_page_result_at(const PageJob& job, MonoTime start, MonoTime now, PageOutcome outcome) {
    PageTextResult r;
    r.job = job;
    if (now > start) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        r.elapsed_ms = static_cast<std::uint32_t>(std::min<long long>(ms, UINT32_MAX));
    }
    if (auto* ok = std::get_if<PageSuccess>(&outcome)) {
        r.pixels = std::move(ok->pixels);
        r.width = ok->width;
        r.height = ok->height;
        r.text = std::move(ok->text);
    } else {
        auto& failure = std::get<PageFailure>(outcome);
        r.error = PageError{failure.kind, std::move(failure.message)};
    }
    return r;
}

}  // namespace qw::render

extern "C" fz_link* __real_pdf_load_link_annots(fz_context* ctx, pdf_document* doc, pdf_page* page, pdf_obj* annots,
                                                int pagenum, fz_matrix page_ctm);
extern "C" fz_link* __wrap_pdf_load_link_annots(fz_context* ctx, pdf_document* doc, pdf_page* page, pdf_obj* annots,
                                                int pagenum, fz_matrix page_ctm) {
    if (qw::render::loading_text_page) return nullptr;
    return __real_pdf_load_link_annots(ctx, doc, page, annots, pagenum, page_ctm);
}

// The page's annotations are read to find which to load, but page text draws only the loaded
// ones: those it read and passed over (links, pop-ups) it lets go at once, as the budget's
// clearing would after the page. Pages of hundreds of links held more than their content.
extern "C" void __real_pdf_load_annots(fz_context* ctx, pdf_page* page, pdf_obj* annots);
extern "C" void __wrap_pdf_load_annots(fz_context* ctx, pdf_page* page, pdf_obj* annots) {
    __real_pdf_load_annots(ctx, page, annots);
    if (!qw::render::loading_text_page) return;
    pdf_document* doc = page->doc;
    const int count = pdf_array_len(ctx, annots);
    const int objects = pdf_xref_len(ctx, doc);
    for (int i = 0; i < count; ++i) {
        pdf_obj* ref = pdf_array_get(ctx, annots, i);
        if (!pdf_is_indirect(ctx, ref)) continue;
        const int num = pdf_to_num(ctx, ref);
        if (num <= 0 || num >= objects) continue;
        pdf_xref_entry* e = pdf_get_xref_entry(ctx, doc, num);
        // Held by nothing but the table: no loaded annotation, and not kept from the file's opening
        if (e && e->obj && !e->stm_buf && !e->marked && pdf_obj_refs(ctx, e->obj) == 1) {
            pdf_drop_obj(ctx, e->obj);
            e->obj = nullptr;
        }
    }
}
