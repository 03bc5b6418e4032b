/*
 * Lists, adds, edits and removes a document's links for tool calls that carry JSON arguments.
 * Callers use one-based page and link numbers and displayed coordinates, while the engine's edits
 * take zero-based indexes and PDF coordinates; the conversion happens here in both directions. A
 * handler that changes links reads what it needs first, returns at the first error, and then
 * passes one edit to server.apply_edit, whose summary becomes the reply. The readers for the
 * rectangle and the destination return an empty optional for an argument left out, which link_add
 * refuses and link_edit takes as no change.
 */
#include "links/links.hpp"

#include <algorithm>
#include <utility>

#include "quirewell/automation/arguments.hpp"
#include "page_text.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/reduce.hpp"

namespace qw::automation::links {

namespace {

// The order has to follow annot::LinkHighlight, because read_link_style casts a name's position to
// that type: "outline" becomes the value 2.
constexpr std::array<std::string_view, 4> kHighlights{"none", "invert", "outline", "inset"};

// Gives the numbers and coordinates that the other link tools take back: a link stored as page 0,
// index 0 is reported as 1 and 1, and its rectangle is turned into displayed coordinates with the
// view box of its own page.
json link_json(const engine::OpenDocument& document, const annot::Link& link) {
    json out = json::object();
    out["index"] = link.index + 1;
    out["page"] = link.page + 1;
    out["rect"] = rect_json(displayed_rect(view_box(document, link.page), link.rect));
    out["visible"] = link.appearance.visible;
    // The kind decides which one destination key is written. A target of kind Other is reported by
    // its text, but read_link_target has no argument that sets one.
    switch (link.target.kind) {
        case annot::LinkTarget::Kind::Page: out["to_page"] = link.target.page + 1; break;
        case annot::LinkTarget::Kind::Uri: out["url"] = link.target.text; break;
        case annot::LinkTarget::Kind::Other: out["other"] = link.target.text; break;
    }
    return out;
}

}  // namespace

// Resolves "page" and "index" to a link that exists now. The present appearance is returned too,
// since link_edit starts from it and compares against it.
Result<LinkRef> link_ref(Server& server, const json& args) {
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    auto index = arg_int(args, "index");
    if (!index) return std::unexpected(std::move(index.error()));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    for (const annot::Link& link : (*doc)->links())
        if (link.page == *page && static_cast<std::int64_t>(link.index) + 1 == *index)
            return LinkRef{link.page, link.index, link.appearance};
    return std::unexpected(
        ToolError::failed(fmt::format("page {} has no link {} (see link_list)", *page + 1, *index)));
}

// Has three results: an error, an empty optional when "rect" is absent, or a rectangle in PDF
// coordinates. The page is needed because its view box sets the conversion.
Result<std::optional<std::array<double, 4>>> read_link_rect(Server& server, const json& args, std::size_t page) {
    const json* value = find_arg(args, "rect");
    if (!value) return std::nullopt;
    const std::vector<double> numbers = number_list(*value);
    if (!value->is_array() || numbers.size() != 4) return std::unexpected(ToolError::invalid("rect must be 4 numbers"));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const ViewBox view = view_box(**doc, page);
    const auto a = displayed_to_pdf(view, static_cast<float>(numbers[0]), static_cast<float>(numbers[1]));
    const auto b = displayed_to_pdf(view, static_cast<float>(numbers[2]), static_cast<float>(numbers[3]));
    // Sorting the corners lets the caller give any two opposite ones and allows for the vertical
    // axis turning over. On an unrotated page 800 points high with its origin at 0, displayed 10,
    // 20, 110, 40 maps to the corners (10, 780) and (110, 760) and is returned as 10, 760, 110,
    // 780.
    return std::array<double, 4>{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]),
                                 std::max(a[1], b[1])};
}

// An empty optional means that neither "url" nor "to_page" was passed; each caller decides whether
// that is allowed. Passing both is an error, so neither silently wins.
Result<std::optional<annot::LinkTarget>> read_link_target(Server& server, const json& args) {
    auto url = opt_str(args, "url");
    if (!url) return std::unexpected(std::move(url.error()));
    auto to_page = opt_int(args, "to_page");
    if (!to_page) return std::unexpected(std::move(to_page.error()));
    if (*url && *to_page) return std::unexpected(ToolError::invalid("pass url or to_page, not both"));
    if (*url) return annot::LinkTarget::to_uri(std::string(**url));
    if (!*to_page) return std::nullopt;
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const std::size_t count = (*doc)->pages().size();
    // Must come before the step down to a zero-based page, where 0 would wrap to the largest
    // std::size_t. With five pages, 1 to 5 are accepted and become 0 to 4.
    if (**to_page < 1 || static_cast<std::uint64_t>(**to_page) > count)
        return std::unexpected(ToolError::invalid(fmt::format("to_page must be 1\u2013{}", count)));
    return annot::LinkTarget::to_page(static_cast<std::size_t>(**to_page - 1));
}

// `style` comes in as the starting point and only the arguments passed replace parts of it.
// link_add starts from the default style and link_edit from the link's own.
Result<annot::LinkAppearance> read_link_style(const json& args, annot::LinkAppearance style) {
    auto visible = opt_bool(args, "visible");
    if (!visible) return std::unexpected(std::move(visible.error()));
    // The first star opens the Result and the second the optional, so an explicit false is applied
    // while an absent argument changes nothing.
    if (*visible) style.visible = **visible;
    auto colour = opt_colour(args, "color");
    if (!colour) return std::unexpected(std::move(colour.error()));
    if (*colour) style.colour = **colour;
    auto width = opt_number(args, "width");
    if (!width) return std::unexpected(std::move(width.error()));
    // A width out of range is pulled to the nearest limit, not refused: 0.5 becomes 1 and 7
    // becomes 3. An unknown highlight, by contrast, is an error.
    if (*width) style.width = std::clamp(**width, 1.0, 3.0);
    auto highlight = opt_str(args, "highlight");
    if (!highlight) return std::unexpected(std::move(highlight.error()));
    if (*highlight) {
        const auto found = std::ranges::find(kHighlights, **highlight);
        if (found == kHighlights.end())
            return std::unexpected(ToolError::invalid(fmt::format("unknown highlight {}", cos::quoted(**highlight))));
        style.highlight = static_cast<annot::LinkHighlight>(found - kHighlights.begin());
    }
    return style;
}

Result<json> link_list(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    json links = json::array();
    for (const annot::Link& link : (*doc)->links()) links.push_back(link_json(**doc, link));
    // Taken before the array is moved into the reply.
    const std::size_t count = links.size();
    return json{{"count", count}, {"links", std::move(links)}};
}

// The rectangle and the destination are optional to their readers, so each is checked again here
// for being present.
Result<json> link_add(Server& server, const json& args) {
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    auto rect = read_link_rect(server, args, *page);
    if (!rect) return std::unexpected(std::move(rect.error()));
    if (!*rect) return std::unexpected(ToolError::invalid("link_add needs rect"));
    auto target = read_link_target(server, args);
    if (!target) return std::unexpected(std::move(target.error()));
    if (!*target) return std::unexpected(ToolError::invalid("pass url or to_page"));
    auto style = read_link_style(args, engine::default_link_style());
    if (!style) return std::unexpected(std::move(style.error()));
    return server.apply_edit(args, engine::AddLink{*page, **rect, std::move(**target), *style});
}

// The link has to be found first: its page is needed to convert the rectangle and its style is the
// base for the new one.
Result<json> link_edit(Server& server, const json& args) {
    auto link = link_ref(server, args);
    if (!link) return std::unexpected(std::move(link.error()));
    auto rect = read_link_rect(server, args, link->page);
    if (!rect) return std::unexpected(std::move(rect.error()));
    auto target = read_link_target(server, args);
    if (!target) return std::unexpected(std::move(target.error()));
    auto style = read_link_style(args, link->style);
    if (!style) return std::unexpected(std::move(style.error()));
    engine::EditLink edit;
    edit.page = link->page;
    edit.index = link->index;
    // The target and the rectangle are handed over as optionals, empty when the caller did not
    // pass them.
    edit.target = std::move(*target);
    edit.rect = *rect;
    // The border is set only when the resulting style differs from the present one. On a link of
    // width 1, a width of 0.5 is clamped back to 1 and, with nothing else changed, leaves the
    // border unset.
    if (*style != link->style) edit.border = *style;
    return server.apply_edit(args, std::move(edit));
}

// link_ref turns the one-based arguments into the stored indexes, so a link that does not exist is
// reported before an edit is made.
Result<json> link_delete(Server& server, const json& args) {
    auto link = link_ref(server, args);
    if (!link) return std::unexpected(std::move(link.error()));
    return server.apply_edit(args, engine::DeleteLink{link->page, link->index});
}

Result<json> links_remove(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Counted before the edit, since the links are gone afterwards; the count also chooses which
    // edit is applied.
    const std::size_t count = (*doc)->links().size();
    // With nothing to remove the step is still recorded, as an empty batch under the same label.
    auto summary = count == 0 ? server.apply_edit(args, engine::Batch{"Remove all links", {}})
                              : server.apply_edit(args, engine::RemoveAllLinks{});
    if (!summary) return summary;
    (*summary)["removed"] = count;
    return summary;
}

// Finding nothing is a failure here and no edit is applied, whereas links_remove succeeds with a
// count of 0.
Result<json> links_from_urls(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const std::vector<engine::WebAddress> found = engine::find_web_addresses(server.session, (*doc)->id());
    if (found.empty()) return std::unexpected(ToolError::failed("no unlinked web addresses were found in the text"));
    // Holds one URL for each address found, in the same order, and is added to the summary only
    // once the edit has succeeded.
    std::vector<std::string> created;
    created.reserve(found.size());
    for (const engine::WebAddress& address : found) created.push_back(address.url);
    engine::CreateLinks edit = engine::links_for_addresses(found);
    auto summary = server.apply_edit(args, std::move(edit));
    if (!summary) return summary;
    (*summary)["created"] = strings_json(created);
    return summary;
}

}  // namespace qw::automation::links
