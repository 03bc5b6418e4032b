/*
 * Reads, adds, changes and removes the link annotations of a PDF document. A link is addressed by
 * its page index and its position in that page's whole annotation list, other annotations
 * included, so the positions list_links reports are those edit_link and delete_link expect.
 * Removing an entry shifts the later ones, so positions must be listed again afterwards. Reading
 * turns a dictionary into a target and an appearance; writing does the reverse on a dictionary
 * that is stored only once its parts have been accepted.
 */
#include "quirewell/annot/links.hpp"

#include <algorithm>
#include <cmath>

#include "quirewell/annot/dict.hpp"
#include "quirewell/cos/resolve.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::annot {
namespace {

constexpr double kMinLinkSide = 2;  // points; smaller areas can't be clicked

// Accepts a null pointer, so callers can pass the result of dict() directly. A Subtype given as an
// indirect reference doesn't count, because nothing is resolved here.
bool is_link(const cos::Dictionary* dict) { return dict && dict->get("Subtype") && dict->get("Subtype")->is_name("Link"); }

// Puts the lower left corner first, whichever two opposite corners were given. std::fmin and
// std::fmax ignore a single NaN, so a NaN paired with 50 gives 50 on both sides, a zero extent
// that too_small then refuses.
std::array<double, 4> normalised(const std::array<double, 4>& r) {
    return {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]), std::fmax(r[1], r[3])};
}

// Expects corners already put in order by normalised; otherwise a side comes out negative and
// counts as too small. Infinite corners need the separate test, because an infinite side would
// pass the length check. A side from 10 to 11.5 is refused, one from 10 to 12 is accepted.
bool too_small(const std::array<double, 4>& r) {
    return std::any_of(r.begin(), r.end(), [](double v) { return !std::isfinite(v); }) || !(r[2] - r[0] >= kMinLinkSide) ||
           !(r[3] - r[1] >= kMinLinkSide);
}

// Dest is looked at before A, and when both exist the action is ignored. Whatever can't be turned
// into a page or an address becomes an "other" target whose text only describes it.
LinkTarget read_target(const cos::Document& document, std::span<const cos::ObjectId> pages, const cos::Dictionary& dict) {
    if (const cos::Object* dest = dict.get("Dest")) {
        if (auto page = destination_page(document, pages, *dest)) return LinkTarget::to_page(*page);
        // Also reached when the destination is not a name but still yields no page.
        return LinkTarget::other("named destination");
    }
    if (const cos::Object* a = dict.get("A")) {
        cos::ObjectRef holder;
        const cos::Dictionary* action = cos::resolved(document, *a, holder).dict();
        const cos::Object* s = action ? action->get("S") : nullptr;
        if (s && s->is_name()) {
            const cos::Bytes& kind = s->as_name()->bytes;
            if (kind == "GoTo") {
                if (const cos::Object* d = action->get("D"))
                    if (auto page = destination_page(document, pages, *d)) return LinkTarget::to_page(*page);
                return LinkTarget::other("named destination");
            }
            if (kind == "URI") {
                const cos::Object* uri = action->get("URI");
                cos::ObjectRef uri_holder;
                const cos::String* text = uri ? cos::resolved(document, *uri, uri_holder).as_string() : nullptr;
                // A URI action without a readable string still counts as a web target, with an
                // empty address.
                return LinkTarget::to_uri(text ? cos::utf8_lossy(text->bytes) : std::string());
            }
            return LinkTarget::other(cos::utf8_lossy(kind));
        }
    }
    return LinkTarget::other("no action");
}

// BS takes precedence over the older Border array, and once BS is a dictionary, Border isn't
// consulted even if BS lacks a width. With neither, the border is visible, solid and 1 wide.
LinkAppearance read_appearance(const cos::Document& document, const cos::Dictionary& dict) {
    LinkAppearance a;
    double width = 1;
    std::string style;
    cos::ObjectRef holder;
    const cos::Dictionary* bs = dict.get("BS") ? cos::resolved(document, *dict.get("BS"), holder).dict() : nullptr;
    if (bs) {
        if (const cos::Object* w = bs->get("W"); w && w->is_number()) width = *w->number();
        if (const cos::Object* s = bs->get("S"); s && s->is_name()) style = s->as_name()->bytes;
    } else if (const std::vector<double> border = read_numbers(document, dict.get("Border")); border.size() >= 3) {
        width = border[2];
    }
    a.visible = width > 0;
    // A hidden border still reports a width of 1, so switching it to visible gives a line that can
    // be seen.
    a.width = width > 0 ? width : 1;
    a.dashed = style == "D";
    a.underline = style == "U";
    // Only three components are taken as a colour; a grey or four-part C leaves the default of
    // LinkAppearance.
    if (const std::vector<double> c = read_numbers(document, dict.get("C")); c.size() == 3) a.colour = {c[0], c[1], c[2]};
    // Inverting is the PDF default, so it also covers a missing H and values not listed below.
    a.highlight = LinkHighlight::Invert;
    if (const cos::Object* h = dict.get("H"); h && h->is_name()) {
        if (h->is_name("N")) a.highlight = LinkHighlight::None;
        if (h->is_name("O")) a.highlight = LinkHighlight::Outline;
        if (h->is_name("P")) a.highlight = LinkHighlight::Push;
    }
    return a;
}

}  // namespace

bool LinkTarget::opens_as_web_address() const {
    if (kind != Kind::Uri) return false;
    std::string lower;
    for (char c : text.substr(0, 8)) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
}

// Gives an empty list for a null pointer or a value that isn't an array. Items that aren't numbers
// are dropped and the rest move up, so callers check the resulting size before using positions.
std::vector<double> read_numbers(const cos::Document& document, const cos::Object* value) {
    if (!value) return {};
    cos::ObjectRef holder;
    const cos::Array* array = cos::resolved(document, *value, holder).as_array();
    if (!array) return {};
    std::vector<double> out;
    for (const cos::Object& item : *array)
        if (auto n = number_of(document, item)) out.push_back(*n);
    return out;
}

// Without a readable page tree the list is empty. Links lacking exactly four Rect numbers are left
// out, yet they still take up a position.
std::vector<Link> list_links(const cos::Document& document) {
    std::vector<Link> links;
    auto pages = page_object_ids(document);
    if (!pages) return links;
    for (std::size_t p = 0; p < pages->size(); ++p) {
        const std::vector<cos::Object> items = page_annotations(document, (*pages)[p].number);
        for (std::size_t i = 0; i < items.size(); ++i) {
            cos::ObjectRef holder;
            const cos::Dictionary* dict = cos::resolved(document, items[i], holder).dict();
            if (!is_link(dict)) continue;
            const std::vector<double> rect = read_numbers(document, dict->get("Rect"));
            if (rect.size() != 4) continue;
            Link link;
            link.page = p;
            link.index = i;
            link.rect = normalised({rect[0], rect[1], rect[2], rect[3]});
            // Only an entry held by reference has an object id. A dictionary written directly in
            // the list is reported too, though find_link will refuse it.
            if (const cos::ObjectId* ref = items[i].as_reference()) link.object = *ref;
            link.target = read_target(document, *pages, *dict);
            link.appearance = read_appearance(document, *dict);
            links.push_back(std::move(link));
        }
    }
    return links;
}

// Replaces the border, colour and highlight entries and leaves the rest of the dictionary alone.
// The written width stays between 0.5 and 12: 0.2 becomes 0.5 and 20 becomes 12, while a NaN fails
// the comparison and also gives 0.5. A hidden border is stored as width 0, which read_appearance
// takes as invisible.
void write_link_appearance(cos::Dictionary& link, const LinkAppearance& a) {
    cos::Dictionary bs;
    const double width = a.width > 0.5 ? std::min(a.width, 12.0) : 0.5;
    bs.set("W", cos::Object(a.visible ? width : 0.0));
    // A link has one border style, so dashed wins when both flags are set.
    bs.set("S", cos::Object::name(a.dashed ? "D" : a.underline ? "U" : "S"));
    if (a.dashed) bs.set("D", cos::Object(cos::Array{cos::Object(3)}));
    link.set("BS", cos::Object(std::move(bs)));
    // Leaving Border in place would keep a second, outdated description for programs that read
    // only that entry.
    link.remove("Border");
    link.set("C", colour_array(a.colour[0], a.colour[1], a.colour[2]));
    constexpr std::string_view kNames[] = {"N", "I", "O", "P"};
    // The enum value picks the letter, so kNames must keep the order of LinkHighlight.
    link.set("H", cos::Object::name(kNames[static_cast<std::size_t>(a.highlight)]));
}

// Each check comes before the first change, so on failure the dictionary is as it was. A target of
// kind Other changes nothing and succeeds, which lets edit_link keep a target that can't be
// expressed here.
Result<void> write_link_target(const cos::Document& document, cos::Dictionary& link, const LinkTarget& target) {
    if (target.kind == LinkTarget::Kind::Page) {
        auto pages = page_object_ids(document);
        if (!pages) return std::unexpected(pages.error());
        if (target.page >= pages->size()) return std::unexpected(Error::page_not_found(target.page));
        // Dest and A exclude each other, so writing one removes the other; a leftover Dest would
        // also hide a new address from read_target.
        link.remove("A");
        link.set("Dest", cos::Object(cos::Array{cos::Object((*pages)[target.page]), cos::Object::name("Fit")}));
    } else if (target.kind == LinkTarget::Kind::Uri) {
        const std::string address = cos::trim_white_space(target.text);
        if (address.empty()) return std::unexpected(Error::invalid_value("type the web address first"));
        link.remove("Dest");
        cos::Dictionary action;
        action.set("S", cos::Object::name("URI"));
        action.set("URI", cos::Object::string(address));
        link.set("A", cos::Object(std::move(action)));
    }
    return {};
}

// Turns a position into the ids of the page and the annotation. Inline links are refused because
// edit_link replaces a numbered object, and an inline dictionary has no number. Indexing the items
// relies on page_entries failing for a position outside the list.
Result<Location> find_link(const cos::Document& document, std::size_t page, std::size_t index) {
    auto entries = page_entries(document, page, index);
    if (!entries) return std::unexpected(entries.error());
    const cos::ObjectId* ref = entries->items[index].as_reference();
    if (!ref) return std::unexpected(Error::unsupported("an inline link can't be edited"));
    if (!is_link(document.get(ref->number)->dict())) return std::unexpected(Error::invalid_value("that annotation isn't a link"));
    return Location{entries->page, *ref};
}

Result<std::size_t> add_link(cos::Document& document, std::size_t page, const std::array<double, 4>& rect,
                             const LinkTarget& target, const LinkAppearance& appearance) {
    auto pages = page_object_ids(document);
    if (!pages) return std::unexpected(pages.error());
    if (page >= pages->size()) return std::unexpected(Error::page_not_found(page));
    const std::array<double, 4> r = normalised(rect);
    if (too_small(r)) return std::unexpected(Error::invalid_value("the link area is too small"));
    // write_link_target would accept this kind without writing anything, leaving a link that does
    // nothing.
    if (target.kind == LinkTarget::Kind::Other) return std::unexpected(Error::invalid_value("choose a page or a web address"));
    const cos::ObjectId page_id = (*pages)[page];
    cos::Dictionary link;
    link.set("Type", cos::Object::name("Annot"));
    link.set("Subtype", cos::Object::name("Link"));
    link.set("Rect", real_array(r));
    link.set("P", cos::Object(page_id));
    // In PDF annotation flags the value 4 is the Print bit.
    link.set("F", cos::Object(4));
    write_link_appearance(link, appearance);
    // Still working on a local dictionary, so a missing page or an empty address leaves the
    // document untouched.
    if (auto written = write_link_target(document, link, target); !written) return std::unexpected(written.error());
    const cos::ObjectId id = document.add_object(cos::Object(std::move(link)));
    std::vector<cos::Object> items = page_annotations(document, page_id.number);
    items.emplace_back(id);
    // The new link goes last, so the positions of the page's existing annotations don't change.
    const std::size_t position = items.size() - 1;
    if (auto stored = set_page_annots(document, page_id, std::move(items)); !stored) return std::unexpected(stored.error());
    return position;
}

// An absent option leaves that part of the link as it is. The changes are made on a copy that
// replaces the object at the very end, so a refused rectangle or target discards the other changes
// as well.
Result<void> edit_link(cos::Document& document, std::size_t page, std::size_t index,
                       const std::optional<std::array<double, 4>>& rect, const std::optional<LinkTarget>& target,
                       const std::optional<LinkAppearance>& appearance) {
    auto found = find_link(document, page, index);
    if (!found) return std::unexpected(found.error());
    cos::Dictionary link = dictionary_of(document, found->annotation.number);
    if (rect) {
        // Non-finite corners are refused as adding does, so no link of no area is stored.
        const std::array<double, 4> r = normalised(*rect);
        if (too_small(r)) return std::unexpected(Error::invalid_value("the link area is too small"));
        link.set("Rect", real_array(r));
    }
    if (appearance) write_link_appearance(link, *appearance);
    if (target)
        if (auto written = write_link_target(document, link, *target); !written) return std::unexpected(written.error());
    document.replace_object(found->annotation, cos::Object(std::move(link)));
    return {};
}

// Takes the entry out of the page's list but doesn't remove the link object itself. Later
// annotations on the page move down by one position.
Result<void> delete_link(cos::Document& document, std::size_t page, std::size_t index) {
    auto found = find_link(document, page, index);
    if (!found) return std::unexpected(found.error());
    std::vector<cos::Object> items = page_annotations(document, found->page.number);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    return set_page_annots(document, found->page, std::move(items));
}

// No value for pages means the whole document, whereas an empty list means no page. Indexes beyond
// the last page match nothing and raise no error. If storing fails, the pages handled before keep
// their change.
Result<std::size_t> remove_all_links(cos::Document& document, const std::optional<std::vector<std::size_t>>& pages) {
    auto ids = page_object_ids(document);
    if (!ids) return std::unexpected(ids.error());
    std::size_t removed = 0;
    for (std::size_t p = 0; p < ids->size(); ++p) {
        if (pages && std::find(pages->begin(), pages->end(), p) == pages->end()) continue;
        std::vector<cos::Object> items = page_annotations(document, (*ids)[p].number);
        std::vector<cos::Object> kept;
        for (cos::Object& item : items) {
            cos::ObjectRef holder;
            if (is_link(cos::resolved(document, item, holder).dict()))
                ++removed;
            else
                kept.push_back(std::move(item));
        }
        // Moving elements out leaves the size of items unchanged, so the comparison still tells
        // whether a link was found. Pages without links are not rewritten.
        if (kept.size() == items.size()) continue;
        if (auto stored = set_page_annots(document, (*ids)[p], std::move(kept)); !stored)
            return std::unexpected(stored.error());
    }
    return removed;
}

// Links are added one at a time, and the first failure ends the run. Those added before it stay in
// the document, and the caller gets the error instead of their number.
Result<std::size_t> create_links(cos::Document& document, std::span<const LinkGroup> groups,
                                 const LinkAppearance& appearance) {
    std::size_t made = 0;
    for (const LinkGroup& group : groups)
        for (const auto& rect : group.rects) {
            if (auto added = add_link(document, group.page, rect, LinkTarget::to_uri(group.address), appearance); !added)
                return std::unexpected(added.error());
            ++made;
        }
    return made;
}

}  // namespace qw::annot
