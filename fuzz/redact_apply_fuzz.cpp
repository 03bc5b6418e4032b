// Applying redaction to fuzzed files: a mark is added over the middle of the first page (beside any
// the file has), applied, and the result saved and loaded again. On the first page of the reloaded
// file no character but an overlay's lies under a mark, and every character the page showed well clear
// of the marks is still there.
// fuzz-deps: qw::redact qw::render
// fuzz-dict: pdf
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/render/document.hpp"

namespace {

using namespace qw;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The overlay text of the added mark; the characters of every overlay are passed over inside the marks.
constexpr std::string_view kOverlay = "#";

struct PageChar {
    std::string text;
    redact::Area box;  // page space
    bool shown;        // its centre lies inside the page's visible box, and it is not drawn to a point
};

// The first page's non-blank characters as the render library extracts them; none when it cannot.
std::optional<std::vector<PageChar>> first_page_chars(const cos::SharedBytes& bytes, const cos::Document& doc) {
    auto text_doc = render::TextDocument::open(bytes, {});
    if (!text_doc.parsed() || text_doc.page_count() == 0) return std::nullopt;
    const auto pages = pagetree::list_pages(doc);
    if (pages.empty()) return std::nullopt;
    render::PageJob job;
    job.kind = render::JobKind::Text;
    const auto result = text_doc.page_text(job);
    if (result.error || !result.text) return std::nullopt;
    const redact::PageView view = redact::page_view(doc, pages[0].dictionary);
    std::vector<PageChar> out;
    for (const render::TextChar& c : result.text->characters) {
        bool blank = true;
        for (std::size_t at = 0; blank && at < c.text.size();) {
            const cos::Utf8Step step = cos::utf8_step(c.text, at);
            blank = cos::is_white_space(step.value);
            at += step.length;
        }
        if (blank) continue;
        const redact::Area box = redact::displayed_to_page(view, c.x0, c.y0, c.x1, c.y1);
        const double x = (box.x0 + box.x1) / 2, y = (box.y0 + box.y1) / 2;
        const auto& [x0, y0, x1, y1] = view.box;
        // A matrix of zero scale (a damaged operand read as zero) draws a glyph to a point: nothing is
        // seen, and a rewrite that skips the damaged operator may place it elsewhere.
        const bool point = box.x0 == box.x1 && box.y0 == box.y1;
        out.push_back({c.text, box,
                       !point && std::fmin(x0, x1) <= x && x <= std::fmax(x0, x1) && std::fmin(y0, y1) <= y && y <= std::fmax(y0, y1)});
    }
    return out;
}

bool centre_inside(const redact::Area& box, const redact::Area& area) {
    const double x = (box.x0 + box.x1) / 2, y = (box.y0 + box.y1) / 2;
    return area.x0 < x && x < area.x1 && area.y0 < y && y < area.y1;
}

// Clear of the area by the box's own size on every side: a glyph's outline may reach past the box
// the text extraction gives it.
bool well_clear(const redact::Area& box, const redact::Area& area) {
    const double margin = std::max({std::abs(box.x1 - box.x0), std::abs(box.y1 - box.y0), 1.0});
    return box.x1 + margin < area.x0 || area.x1 < box.x0 - margin || box.y1 + margin < area.y0 ||
           area.y1 < box.y0 - margin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cos::SharedBytes input = cos::make_shared_bytes(std::span(data, size));
    auto loaded = cos::Document::load(input);
    if (!loaded) return 0;
    auto& doc = *loaded;
    auto pages = pagetree::list_pages(doc);
    if (pages.empty() || pages.size() > 20) return 0;
    const auto mark = doc.add_object(cos::Object(cos::Dictionary{
        {"Type", cos::Object::name("Annot")},
        {"Subtype", cos::Object::name("Redact")},
        {"Rect", cos::Object(cos::Array{cos::Object(100), cos::Object(100), cos::Object(400), cos::Object(500)})},
        {"IC", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(0)})},
        {"OverlayText", cos::Object(cos::String{std::string(kOverlay)})},
        {"Repeat", cos::Object(true)}}));
    cos::Dictionary page = pages[0].dictionary;
    if (const auto* current = doc.get(pages[0].id)->as_dictionary()) page = *current;
    auto annots = redact::page_annotations(doc, page);
    annots.push_back(cos::Object(mark));
    page.set("Annots", cos::Object(cos::Array(annots.begin(), annots.end())));
    doc.set_object(pages[0].id.number, pages[0].id.generation, cos::Object(std::move(page)));

    std::vector<redact::Area> areas;
    std::set<std::string> overlay;
    for (const redact::RedactionMark& m : redact::collect_marks(doc)) {
        if (m.page != 0) continue;
        areas.insert(areas.end(), m.areas.begin(), m.areas.end());
        for (char32_t cp : cos::utf8_codepoints(m.overlay_text)) {
            std::string one;
            cos::append_utf8(one, cp);
            overlay.insert(std::move(one));
        }
    }

    auto report = redact::apply(doc);
    if (!report) {
        check(!redact::to_string(report.error()).empty());
        return 0;
    }
    check(report->marks >= 1 && doc.needs_full_rewrite());
    auto saved = doc.save_incremental({.object_streams = false});
    if (!saved) return 0;
    const cos::SharedBytes written = cos::make_shared_bytes(saved->joined());
    auto again = cos::Document::load(written);
    check(again.has_value());

    const auto after = first_page_chars(written, *again);
    if (!after) return 0;
    std::map<std::string, std::int64_t> kept;
    for (const PageChar& c : *after) {
        ++kept[c.text];
        if (overlay.contains(c.text)) continue;
        for (const redact::Area& area : areas) check(!centre_inside(c.box, area));
    }
    // What was shown well away from every mark stays, unless whole annotations or forms under a mark
    // went. Text drawn off the page is not counted: a damaged file's stream that runs on into the next
    // objects can move its text there, and the rewrite need not keep what no one sees.
    if (report->annotations_removed || report->forms_removed || report->fields_removed) return 0;
    const auto before = first_page_chars(input, *cos::Document::load(input));
    if (!before) return 0;
    for (const PageChar& c : *before)
        if (c.shown && std::ranges::all_of(areas, [&](const redact::Area& a) { return well_clear(c.box, a); }))
            check(--kept[c.text] >= 0);
    return 0;
}
