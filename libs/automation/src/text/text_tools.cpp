/*
 * Answers the tool calls that read a page: its text, matches for a phrase, and its lines,
 * paragraphs and images. text_extract and text_find choose pages and fetch their texts in one go
 * through extract_page_texts. The three listings share a path: listing_args finds the document and
 * page, a loop numbers the items and listed wraps them. Page indices count from 0 inside and from
 * 1 in the answers, and the listings give boxes as displayed. Nothing here changes the document.
 */
#include "text/text_tools.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "documents/doc_tools.hpp"
#include "page_text.hpp"
#include "quirewell/edit/images.hpp"

namespace qw::automation {

namespace {

// Indices from 0: a count of 3 gives 0, 1, 2, and a count of 0 gives an empty list.
std::vector<std::size_t> every_page(std::size_t count) {
    std::vector<std::size_t> pages(count);
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    return pages;
}

// Widened and rounded again in double precision, so that 12.34f is written as 12.34.
json displayed_json(const engine::OpenDocument& document, std::size_t page, const Rect4& box) {
    const std::array<float, 4> shown = displayed_rect(view_box(document, page), box);
    Rect4 out{};
    // 12.34f widens to about 12.34000015; times 100 and rounded that is 1234, and divided by 100
    // it is the double nearest 12.34.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::round(static_cast<double>(shown[i]) * 100.0) / 100.0;
    return rect_json_f64(out);
}

// The document is borrowed from the server, not owned, so a Listing is meant to be used within the
// call that made it.
struct Listing {
    const engine::OpenDocument* document = nullptr;
    std::size_t page = 0;
};

// The document is looked up before the page, so an unknown document is the error reported when
// both are wrong.
Result<Listing> listing_args(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    return Listing{*doc, *page};
}

json listed(std::size_t page, const char* key, json items) {
    json out = json::object();
    // The size has to be read before items is moved into the object below.
    out["count"] = items.size();
    out["page"] = page + 1;
    out[key] = std::move(items);
    return out;
}

}  // namespace

Result<json> text_extract(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    // Only tells whether "pages" was given. The indices used come from pages_arg, whose result the
    // loop below trusts to lie under the page count when it indexes listed.
    auto given = opt_int_list(args, "pages");
    if (!given) return std::unexpected(std::move(given.error()));
    std::vector<std::size_t> pages;
    if (*given) {
        auto checked = server.pages_arg(args);
        if (!checked) return std::unexpected(std::move(checked.error()));
        // Each page once, where it is first listed: a page named many times is one text.
        std::vector<bool> listed((*doc)->pages().size());
        // Pages 3, 1, 3 are returned as 3, 1: the order of the request is kept and the repeat
        // dropped.
        for (std::size_t page : *checked)
            if (!listed[page]) listed[page] = true, pages.push_back(page);
    } else {
        pages = every_page((*doc)->pages().size());
    }
    auto texts = extract_page_texts(server, id, pages);
    if (!texts) return std::unexpected(std::move(texts.error()));
    json entries = json::array();
    // texts runs parallel to pages, so entry i is the text of page pages[i], whatever order was
    // asked for.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const render::PageText& text = *(*texts)[i];
        entries.push_back({{"page", pages[i] + 1}, {"text", text.range_text(0, text.size())}});
    }
    return json{{"pages", std::move(entries)}};
}

Result<json> text_find(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    auto query = arg_str(args, "query");
    if (!query) return std::unexpected(std::move(query.error()));
    // Measured in bytes, so a query of non-ASCII characters reaches the bound with fewer
    // characters.
    if (query->size() > kMaxQueryBytes)
        return std::unexpected(ToolError::invalid(fmt::format("query is longer than {} bytes", kMaxQueryBytes)));
    auto given = opt_int(args, "limit");
    if (!given) return std::unexpected(std::move(given.error()));
    // Raised to at least 1 before the cast; a negative limit would otherwise become a huge
    // unsigned number and lift the bound.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(given->value_or(kDefaultFindLimit), 1));
    const std::vector<std::size_t> pages = every_page((*doc)->pages().size());
    // Every page is extracted before the search starts, so a small limit shortens the search but
    // not this step.
    auto texts = extract_page_texts(server, id, pages);
    if (!texts) return std::unexpected(std::move(texts.error()));

    json matches = json::array();
    // The position in texts is also the page index, because pages lists all pages in order. With a
    // limit of 3, two matches on page 1 and four on page 2, one is taken from page 2 and later
    // pages aren't searched.
    for (std::size_t page = 0; page < texts->size() && matches.size() < limit; ++page) {
        const render::PageText& text = *(*texts)[page];
        for (const render::CharRange& range : text.find(*query, false, false)) {
            if (matches.size() >= limit) break;
            json rects = json::array();
            for (const render::Rect& rect : text.range_rects(range.start, range.end)) rects.push_back(rect_json(rect));
            json match = json::object();
            match["page"] = page + 1;
            match["rects"] = std::move(rects);
            match["text"] = text.range_text(range.start, range.end);
            matches.push_back(std::move(match));
        }
    }
    json out = json::object();
    // The number of matches returned, not of those in the document: a count equal to the limit may
    // mean there are more.
    out["count"] = matches.size();
    out["matches"] = std::move(matches);
    out["query"] = *query;
    return out;
}

Result<json> text_lines(Server& server, const json& args) {
    auto at = listing_args(server, args);
    if (!at) return std::unexpected(std::move(at.error()));
    json items = json::array();
    std::size_t number = 0;
    for (const edit::TextLine& line : at->document->page_lines(at->page)) {
        json item = json::object();
        item["font"] = line.font;
        // Numbers follow the order of page_lines and start at 1, so they hold only as long as the
        // page's lines stay the same.
        item["line"] = ++number;
        item["rect"] = displayed_json(*at->document, at->page, line.bbox);
        item["size"] = round2_json(line.size);
        item["text"] = line.text;
        items.push_back(std::move(item));
    }
    return listed(at->page, "lines", std::move(items));
}

Result<json> text_paragraphs(Server& server, const json& args) {
    auto at = listing_args(server, args);
    if (!at) return std::unexpected(std::move(at.error()));
    json items = json::array();
    std::size_t number = 0;
    for (const edit::Paragraph& paragraph : at->document->page_paragraphs(at->page)) {
        json lines = json::array();
        for (std::size_t line : paragraph.lines) lines.push_back(line + 1);
        json item = json::object();
        item["font"] = paragraph.font;
        item["lines"] = std::move(lines);
        item["paragraph"] = ++number;
        item["rect"] = displayed_json(*at->document, at->page, paragraph.bbox);
        item["size"] = round2_json(paragraph.size);
        item["text"] = paragraph.text;
        items.push_back(std::move(item));
    }
    return listed(at->page, "paragraphs", std::move(items));
}

Result<json> page_images(Server& server, const json& args) {
    auto at = listing_args(server, args);
    if (!at) return std::unexpected(std::move(at.error()));
    json items = json::array();
    std::size_t number = 0;
    // An image's number is its place in page_images. "pixels" is the image's own size, while
    // "rect" is where it is displayed on the page, so the two needn't have the same proportions.
    for (const edit::PlacedImage& image : at->document->page_images(at->page)) {
        json item = json::object();
        item["image"] = ++number;
        item["name"] = image.name;
        item["pixels"] = json::array({image.width, image.height});
        item["rect"] = displayed_json(*at->document, at->page, image.rect);
        items.push_back(std::move(item));
    }
    return listed(at->page, "images", std::move(items));
}

}  // namespace qw::automation
