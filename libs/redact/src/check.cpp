// The check after apply that does not share the interpreter's model: the page text as the render
// library extracts it from the written file.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <cmath>
#include <memory>
#include <vector>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/render/document.hpp"

namespace qw::redact {

namespace {

// Empty text counts as blank, because the loop finds no code point to object to. A character that
// comes with no text therefore ends a word in marked_words and is passed over in check_page_text.
bool is_blank(std::string_view text) {
    for (char32_t c : cos::utf8_codepoints(text))
        if (!cos::is_white_space(c)) return false;
    return true;
}

}  // namespace

// The box the render library lays the page's characters out in.
PageView page_view(const cos::Document& document, const cos::Dictionary& page) {
    const auto box = pagetree::shown_box(page, document);
    const int rotation = pagetree::rotation(page, document);
    // A quarter turn swaps the sides: a box 612 wide and 792 high with rotation 90 gives a view
    // 792 wide and 612 high. The box itself goes into the view unturned.
    const bool turned = rotation == 90 || rotation == 270;
    // The floor of 1.0 keeps a degenerate box from giving a view with a zero or negative side.
    const double width = std::max(turned ? box.height() : box.width(), 1.0);
    const double height = std::max(turned ? box.width() : box.height(), 1.0);
    return {{static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x1), static_cast<float>(box.y1)},
            static_cast<float>(width), static_cast<float>(height), static_cast<std::uint16_t>(rotation)};
}

// The rectangle comes back as a quad of x, y pairs, and the result is the upright box around them.
// The corner order, which changes with the rotation, therefore does not matter to callers.
Area displayed_to_page(const PageView& view, float x0, float y0, float x1, float y1) {
    const auto q = render::view_rect_to_quad(view.box, view.width, view.height, view.rotation, render::Rect{x0, y0, x1, y1});
    Area area{q[0], q[1], q[0], q[1]};
    // The first pair is already in the area, so the loop starts at the second and moves two
    // numbers at a time.
    for (std::size_t k = 2; k < q.size(); k += 2) {
        area.x0 = std::fmin(area.x0, q[k]);
        area.y0 = std::fmin(area.y0, q[k + 1]);
        area.x1 = std::fmax(area.x1, q[k]);
        area.y1 = std::fmax(area.y1, q[k + 1]);
    }
    return area;
}

// This form works out the page view on each call. A loop over many characters should build the
// view once and use the other overload, as walk_marked_pages and its visitors do.
Area displayed_to_page(const cos::Document& document, const cos::Dictionary& page, float x0, float y0, float x1,
                       float y1) {
    return displayed_to_page(page_view(document, page), x0, y0, x1, y1);
}

namespace {

// Reads each marked page's text back as a reader of the document would, and hands `visit` the page,
// its marked areas, its view and its characters; an error from `visit` ends the walk.
template <typename Visit>
Result<void> walk_marked_pages(const cos::Document& document, std::span<const RedactionMark> marks, Visit&& visit) {
    if (marks.empty()) return {};
    // The document is written out in memory first, so the render library reads the edits made so
    // far and not an earlier state on disk.
    auto saved = document.save_incremental({.object_streams = false});
    if (!saved) return std::unexpected(Error::from_pdf(saved.error()));
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(saved->joined());
    auto text_doc = render::TextDocument::open(bytes, {});
    if (!text_doc.parsed()) return {};
    const auto pages = pagetree::list_pages(document);
    // One flag per page: marks on pages 3, 5 and 3 lead to two visits, and the visit to page 3
    // gets the areas of both its marks.
    std::vector<bool> done(pages.size(), false);
    for (const auto& mark : marks) {
        if (mark.page >= pages.size() || done[mark.page]) continue;
        done[mark.page] = true;
        render::PageJob job;
        job.page_index = mark.page;
        job.kind = render::JobKind::Text;
        const auto result = text_doc.page_text(job);
        if (result.error || !result.text) continue;
        std::vector<Area> areas;
        for (const auto& other : marks)
            if (other.page == mark.page) areas.insert(areas.end(), other.areas.begin(), other.areas.end());
        // Character boxes are in displayed-page space; their centres are taken to page space.
        const PageView view = page_view(document, pages[mark.page].dictionary);
        if (auto visited = visit(mark.page, std::span<const Area>(areas), view, result.text->characters); !visited)
            return visited;
    }
    return {};
}

}  // namespace

// Neighbouring characters inside the marked areas are joined into words, in the order the render
// library gives them. A word is listed once, where it is first met, and the comparison is
// case-sensitive.
std::vector<std::string> marked_words(const cos::Document& document, std::span<const RedactionMark> marks) {
    std::vector<std::string> words;
    auto keep = [&](std::string& word) {
        // Punctuation around a word is not the word.
        while (!word.empty() && std::ispunct(static_cast<unsigned char>(word.back()))) word.pop_back();
        std::size_t lead = 0;
        while (lead < word.size() && std::ispunct(static_cast<unsigned char>(word[lead]))) ++lead;
        word.erase(0, lead);
        // "(Smith)," is stored as "Smith", while a run of punctuation alone is trimmed to nothing
        // and dropped. Clearing the string afterwards lets the caller go on collecting in it.
        if (!word.empty() && std::ranges::find(words, word) == words.end()) words.push_back(word);
        word.clear();
    };
    (void)walk_marked_pages(document, marks,
                            [&](std::size_t, std::span<const Area> areas, const PageView& view,
                                const auto& characters) -> Result<void> {
                                std::string word;
                                for (const auto& c : characters) {
                                    const auto box = displayed_to_page(view, c.x0, c.y0, c.x1, c.y1);
                                    // A character belongs to an area by its centre, with the edges
                                    // excluded. With an area from x 100 to 200, a box from 196 to
                                    // 206 has its centre at 201 and is outside.
                                    const double x = (box.x0 + box.x1) / 2, y = (box.y0 + box.y1) / 2;
                                    const bool inside = std::ranges::any_of(areas, [&](const Area& a) {
                                        return a.x0 < x && x < a.x1 && a.y0 < y && y < a.y1;
                                    });
                                    // An unmarked letter ends the word just as a space does, so
                                    // marking the middle of "Smith" can yield "mit".
                                    if (!inside || is_blank(c.text))
                                        keep(word);
                                    else
                                        word += c.text;
                                }
                                // The last word on a page may have no blank after it, and it must
                                // not run on into the next page.
                                keep(word);
                                return {};
                            });
    return words;
}

Result<void> check_page_text(const cos::Document& document, std::span<const RedactionMark> marks) {
    return walk_marked_pages(document, marks,
                             [&](std::size_t page, std::span<const Area> areas, const PageView& view,
                                 const auto& characters) -> Result<void> {
                                 for (const auto& c : characters) {
                                     if (is_blank(c.text)) continue;
                                     const auto box = displayed_to_page(view, c.x0, c.y0, c.x1, c.y1);
                                     // The centre and the strict bounds are the same as in
                                     // marked_words. Change both together, or the two functions
                                     // disagree on which characters an area covers.
                                     const double x = (box.x0 + box.x1) / 2, y = (box.y0 + box.y1) / 2;
                                     for (const auto& area : areas)
                                         if (area.x0 < x && x < area.x1 && area.y0 < y && y < area.y1)
                                             return std::unexpected(Error::text_remains(page + 1, area));
                                 }
                                 return {};
                             });
}

}  // namespace qw::redact
