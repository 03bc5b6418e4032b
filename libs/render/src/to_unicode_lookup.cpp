// A font's map from glyphs to Unicode is made by looking up, one by one, every code its encoding
// covers in the font's ToUnicode map: 65,536 lookups for a two-byte encoding, though the ToUnicode
// map names a few hundred codes. On a manual of such fonts that was a third of its first page's
// time, and again on every thread that loads the fonts. The build wraps the interpreter's call: an
// encoding of plain ranges is handed to it cut to the codes the ToUnicode map can hold, so the same
// codes are looked up in the same order and the codes left out, which it would find nothing for,
// are not looked up at all.
#include "to_unicode_lookup.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace qw::render::detail {

std::vector<CodeSpan> codes_held(const pdf_cmap* cmap) {
    std::vector<CodeSpan> spans;
    for (const pdf_cmap* level = cmap; level; level = level->usecmap) {
        for (int i = 0; i < level->rlen; ++i) spans.push_back({level->ranges[i].low, level->ranges[i].high});
        for (int i = 0; i < level->xlen; ++i) spans.push_back({level->xranges[i].low, level->xranges[i].high});
        for (int i = 0; i < level->mlen; ++i) spans.push_back({level->mranges[i].low, level->mranges[i].low});
    }
    std::ranges::sort(spans, {}, &CodeSpan::low);
    std::size_t kept = 0;
    for (const CodeSpan& s : spans) {
        if (kept > 0 && s.low <= spans[kept - 1].high) spans[kept - 1].high = std::max(spans[kept - 1].high, s.high);
        else spans[kept++] = s;
    }
    spans.resize(kept);
    return spans;
}

bool encoding_can_be_cut(const pdf_cmap* encoding) {
    // Ranges only, in order and apart: the order in which their codes are looked up is kept.
    if (!encoding || encoding->usecmap || encoding->tree || encoding->xlen != 0 || encoding->mlen != 0) return false;
    for (int i = 0; i < encoding->rlen; ++i) {
        const pdf_range& r = encoding->ranges[i];
        if (r.low > r.high || (i > 0 && r.low <= encoding->ranges[i - 1].high)) return false;
    }
    return true;
}

pdf_cmap* cut_encoding(fz_context* ctx, const pdf_cmap* encoding, const std::vector<CodeSpan>& held) {
    std::vector<pdf_range> pieces;
    std::size_t at = 0;
    for (int i = 0; i < encoding->rlen; ++i) {
        const pdf_range& r = encoding->ranges[i];
        while (at < held.size() && held[at].high < r.low) ++at;
        for (std::size_t k = at; k < held.size() && held[k].low <= r.high; ++k) {
            const unsigned int low = std::max<unsigned int>(r.low, held[k].low);
            const unsigned int high = std::min<unsigned int>(r.high, held[k].high);
            pieces.push_back({static_cast<unsigned short>(low), static_cast<unsigned short>(high),
                              static_cast<unsigned short>(r.out + (low - r.low))});
        }
    }
    pdf_cmap* cut = nullptr;
    fz_var(cut);
    fz_try(ctx) {
        cut = pdf_new_cmap(ctx);
        std::memcpy(cut->cmap_name, encoding->cmap_name, sizeof cut->cmap_name);
        cut->wmode = encoding->wmode;
        cut->codespace_len = encoding->codespace_len;
        std::memcpy(cut->codespace, encoding->codespace, sizeof cut->codespace);
        if (!pieces.empty()) {
            cut->ranges = static_cast<pdf_range*>(fz_malloc(ctx, pieces.size() * sizeof(pdf_range)));
            std::memcpy(cut->ranges, pieces.data(), pieces.size() * sizeof(pdf_range));
            cut->rlen = cut->rcap = static_cast<int>(pieces.size());
        }
    }
    fz_catch(ctx) {
        pdf_drop_cmap(ctx, cut);
        cut = nullptr;
    }
    return cut;
}

}  // namespace qw::render::detail

extern "C" void __real_pdf_load_to_unicode(fz_context* ctx, pdf_document* doc, pdf_font_desc* font,
                                           const char** strings, char* collection, pdf_obj* cmapstm);

namespace {

// The encoding cut to the codes of the font's ToUnicode stream; null where it cannot be (then the
// interpreter makes the map from the whole encoding). Never throws.
pdf_cmap* cut_for(fz_context* ctx, pdf_document* doc, const pdf_font_desc* font, pdf_obj* cmapstm) {
    using namespace qw::render::detail;
    if (!font || !encoding_can_be_cut(font->encoding) || font->encoding->rlen == 0) return nullptr;
    pdf_cmap* to_unicode = nullptr;
    pdf_cmap* cut = nullptr;
    fz_var(to_unicode);
    fz_var(cut);
    fz_try(ctx) {
        if (pdf_is_stream(ctx, cmapstm)) {
            // Read again from the store by the interpreter's own call
            to_unicode = pdf_load_embedded_cmap(ctx, doc, cmapstm);
            bool whole = true;  // every map of the chain read into its ranges
            for (const pdf_cmap* level = to_unicode; level; level = level->usecmap) whole = whole && !level->tree;
            if (whole) try {
                const std::vector<CodeSpan> held = codes_held(to_unicode);
                cut = cut_encoding(ctx, font->encoding, held);
            } catch (...) {
                cut = nullptr;
            }
        }
    }
    fz_always(ctx) pdf_drop_cmap(ctx, to_unicode);
    fz_catch(ctx) {
        pdf_drop_cmap(ctx, cut);
        cut = nullptr;
    }
    return cut;
}

}  // namespace

extern "C" void __wrap_pdf_load_to_unicode(fz_context* ctx, pdf_document* doc, pdf_font_desc* font,
                                           const char** strings, char* collection, pdf_obj* cmapstm) {
    pdf_cmap* cut = cut_for(ctx, doc, font, cmapstm);
    if (!cut) {
        __real_pdf_load_to_unicode(ctx, doc, font, strings, collection, cmapstm);
        return;
    }
    pdf_cmap* encoding = font->encoding;
    font->encoding = cut;
    fz_try(ctx) __real_pdf_load_to_unicode(ctx, doc, font, strings, collection, cmapstm);
    fz_always(ctx) {
        font->encoding = encoding;
        pdf_drop_cmap(ctx, cut);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}
