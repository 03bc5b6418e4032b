// The check after apply that does not share the interpreter's model: the page text as the render
// library extracts it from the written file.
#include <cmath>
#include <memory>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/render/document.hpp"

namespace qw::redact {

namespace {

bool is_blank(std::string_view text) {
    for (char32_t c : cos::utf8_codepoints(text))
        if (!cos::is_white_space(c)) return false;
    return true;
}

}  // namespace

Result<void> check_page_text(const cos::Document& document, std::span<const RedactionMark> marks) {
    if (marks.empty()) return {};
    auto saved = document.save_incremental({.object_streams = false});
    if (!saved) return std::unexpected(Error::from_pdf(saved.error()));
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(saved->joined());
    auto text_doc = render::TextDocument::open(bytes, {});
    if (!text_doc.parsed()) return {};
    const auto pages = pagetree::list_pages(document);
    std::uint64_t last = UINT64_MAX;
    for (const auto& mark : marks) {
        if (mark.page == last || mark.page >= pages.size()) continue;
        last = mark.page;
        render::PageJob job;
        job.page_index = mark.page;
        job.kind = render::JobKind::Text;
        const auto result = text_doc.page_text(job);
        if (result.error || !result.text) continue;
        // Character boxes are in displayed-page space; their centres are taken to page space.
        const auto g = pagetree::page_geometry(pages[mark.page].dictionary, document);
        for (const auto& c : result.text->characters) {
            if (is_blank(c.text)) continue;
            const double u = (static_cast<double>(c.x0) + c.x1) / 2, v = (static_cast<double>(c.y0) + c.y1) / 2;
            const double x = g.a * u + g.c * v + g.e, y = g.b * u + g.d * v + g.f;
            for (const auto& other : marks) {
                if (other.page != mark.page) continue;
                for (const auto& area : other.areas)
                    if (area.x0 < x && x < area.x1 && area.y0 < y && y < area.y1)
                        return std::unexpected(Error::text_remains(mark.page + 1, area));
            }
        }
    }
    return {};
}

}  // namespace qw::redact
