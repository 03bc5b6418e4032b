// The annotation and link inventory of the report: comments, links and attached files by page.
#include <algorithm>
#include <array>
#include <expected>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect_readers.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/appearance_string.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/quiet_parallel.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::render {

namespace {

AnnotationInfo list_annotation(const cos::Document& doc, const cos::Dictionary& a, std::string subtype,
                               std::uint64_t page, std::uint64_t index) {
    AnnotationInfo info;
    info.page = page;
    info.index = index;
    cos::Resolved keep;
    if (const cos::Object* r = a.get("Rect")) info.rect = rect_of(*(keep = doc.lookup(*r)));
    cos::Resolved keep_c;
    if (auto c = lookup_array(doc, a, "C", keep_c); c && c->size() == 3)
        info.color = std::array<float, 3>{direct_number((*c)[0]), direct_number((*c)[1]), direct_number((*c)[2])};
    if (subtype == "FreeText") {
        if (auto da = text_value(doc, a, "DA")) {
            if (auto c = cos::da_fill_rgb(*da)) info.color = c;
        }
    }
    cos::Resolved keep_q;
    if (auto q = lookup_array(doc, a, "QuadPoints", keep_q)) {
        for (std::size_t i = 0; i + 8 <= q->size(); i += 8) {
            std::array<float, 8> quad;
            for (std::size_t k = 0; k < 8; ++k) quad[k] = direct_number((*q)[i + k]);
            info.quad_points.push_back(quad);
        }
    }
    cos::Resolved keep_irt;
    if (auto irt = lookup_dictionary(doc, a, "IRT", keep_irt)) info.in_reply_to = text_value(doc, *irt, "NM");
    info.author = text_value(doc, a, "T");
    info.contents = text_value(doc, a, "Contents");
    info.name = text_value(doc, a, "NM");
    info.state = text_value(doc, a, "State");
    info.intent = name_value(doc, a, "IT");
    if (auto m = text_value(doc, a, "M")) info.modified = display_date(*m);
    cos::Resolved keep_f;
    if (const cos::Object* f = a.get("F")) {
        if (auto v = (keep_f = doc.lookup(*f))->as_integer()) info.locked = (*v & 128) != 0;
    }
    info.subtype = std::move(subtype);
    return info;
}

constexpr const char* kNoRect = "the link has no rectangle";
constexpr const char* kNoPage = "the link's destination leads to no page of the document";
constexpr const char* kNoAction = "the link's action can't be read";

// An entry of a link's action dictionary `action`, found under /A of `a`.
const cos::Object* action_entry(const cos::Dictionary&, const cos::Dictionary& action, std::string_view key) {
    return action.get(key);
}

// The name `value` leads to, as name_value reads it.
std::optional<std::string> name_of(const cos::Document& doc, const cos::Object* value) {
    if (!value) return std::nullopt;
    cos::Resolved keep;
    if (auto n = (keep = doc.lookup(*value))->as_name()) return cos::utf8_lossy(n->bytes);
    return std::nullopt;
}

// The link, or why it is left out of the report's list. `Entries`: the annotation's dictionary, or
// its entries read in place.
template <class Entries>
std::expected<LinkInfo, const char*> read_link(const InspectContext& ctx, const Entries& a,
                                                    std::uint64_t page, bool& has_javascript, Box& rect) {
    using Left = std::unexpected<const char*>;
    const cos::Document& doc = *ctx.document;
    const cos::Object* rect_value = a.get("Rect");
    if (!rect_value) return Left(kNoRect);
    LinkInfo link;
    link.page = page;
    cos::Resolved keep;
    link.rect = rect = rect_of(*(keep = doc.lookup(*rect_value)));
    if (const cos::Object* dest = a.get("Dest")) {
        auto p = destination_page(ctx, *dest, 0);
        if (!p) return Left(kNoPage);
        link.target = {LinkTarget::Kind::Page, *p, {}};
        return link;
    }
    cos::Resolved keep_a;
    const cos::Object* action_value = a.get("A");
    const cos::Dictionary* action = action_value ? (keep_a = doc.lookup(*action_value))->dict() : nullptr;
    if (!action) return Left(kNoAction);
    // The type's bytes, compared as they are: only an action the list names by its type takes
    // them as text.
    cos::Resolved keep_s;
    const cos::Object* s_value = action_entry(a, *action, "S");
    const cos::Name* s_name = s_value ? (keep_s = doc.lookup(*s_value))->as_name() : nullptr;
    if (!s_name) return Left(kNoAction);
    const std::string_view s = s_name->bytes;
    if (s == "URI") {
        const cos::Object* uri = action_entry(a, *action, "URI");
        auto bytes = uri ? string_bytes(doc, *uri) : std::nullopt;
        if (!bytes) return Left(kNoAction);
        link.target = {LinkTarget::Kind::Uri, 0, cos::utf8_lossy(*bytes)};
    } else if (s == "GoTo") {
        const cos::Object* d = action_entry(a, *action, "D");
        auto p = d ? destination_page(ctx, *d, 0) : std::nullopt;
        if (!p) return Left(kNoPage);
        link.target = {LinkTarget::Kind::Page, *p, {}};
    } else {
        if (s == "JavaScript") has_javascript = true;
        link.target = {LinkTarget::Kind::Action, 0, cos::utf8_lossy(s)};
        if (s == "Named") link.target.named = name_of(doc, action_entry(a, *action, "N")).value_or("");
    }
    return link;
}

}  // namespace

namespace {

// The entries of an annotation that the report reads: the first six for its links and attached
// files, the rest for its comments.
constexpr std::string_view kAnnotationKeys[] = {"Subtype",  "Rect", "Dest", "A",  "FS", "Contents", "C", "DA",
                                                "QuadPoints", "IRT", "T",   "NM", "State", "IT",  "M", "F"};
constexpr std::size_t kLinkKeys = 6;

constexpr std::uint64_t key_bit(std::string_view key) {
    for (std::size_t i = 0; i < std::size(kAnnotationKeys); ++i)
        if (kAnnotationKeys[i] == key) return std::uint64_t{1} << i;
    return 0;
}
// What a link neither listed nor read as a comment needs of its /Rect and /Dest: whether they are
// there; of its action, the type, which says whether it is a script.
constexpr std::uint64_t kLinkEntriesNoted = key_bit("Rect") | key_bit("Dest");
constexpr std::uint64_t kLinkActionTrimmed = key_bit("A");
// What a link's direct action dictionary is read for: its type first (all a counted link needs),
// then the target of the types the list shows.
constexpr std::string_view kActionKeys[] = {"S", "URI", "D", "N"};

// An annotation's entries among kAnnotationKeys read in place, each key's last value in its slot;
// of a direct action dictionary read in place, the entries among kActionKeys.
class AnnotationEntries {
public:
    void operator()(std::size_t key, cos::Object& value) {
        if (key >= cos::EntryVisit::kInnerKey) {  // an entry of the action dictionary handed just before
            action_[key - cos::EntryVisit::kInnerKey] = std::move(value);
            return;
        }
        if (!present_[key]) order_[count_++] = static_cast<std::uint8_t>(key);
        present_[key] = true;
        values_[key] = std::move(value);
        if (key == kActionKey) {
            for (auto& entry : action_) entry.reset();
            action_in_place_ = values_[key].is_dictionary();
        }
    }
    const cos::Object* get(std::string_view key) const {
        for (std::size_t i = 0; i < std::size(kAnnotationKeys); ++i)
            if (kAnnotationKeys[i] == key) return present_[i] ? &values_[i] : nullptr;
        return nullptr;
    }
    // An entry of the link's action dictionary `action` (the object /A leads to: the direct one
    // read in place, or the one a reference names).
    const cos::Object* action_entry(const cos::Dictionary& action, std::string_view key) const {
        if (!action_in_place_) return action.get(key);
        for (std::size_t i = 0; i < std::size(kActionKeys); ++i)
            if (kActionKeys[i] == key) return action_[i] ? &*action_[i] : nullptr;
        return nullptr;
    }
    // As made, for the next annotation: only the slots filled are let go.
    void clear() {
        for (std::size_t i = 0; i < count_; ++i) {
            values_[order_[i]] = cos::Object();
            present_[order_[i]] = false;
        }
        count_ = 0;
        if (action_in_place_) {
            for (auto& entry : action_) entry.reset();
            action_in_place_ = false;
        }
    }
    // A /Subtype of /Link, as the dictionary holds it.
    bool is_link() const { return present_[0] && values_[0].is_name("Link"); }
    // The dictionary get_keys gives: each key in its first place.
    cos::Dictionary dictionary() {
        if (cos::Dictionary* action = values_[kActionKey].as_dictionary(); action && action_in_place_) {
            for (std::size_t i = 0; i < std::size(kActionKeys); ++i)
                if (action_[i]) action->set(kActionKeys[i], std::move(*action_[i]));
        }
        cos::Dictionary dict;
        dict.entries().reserve(count_);
        for (std::size_t i = 0; i < count_; ++i)
            dict.entries().push_back(cos::DictEntry{cos::Bytes(kAnnotationKeys[order_[i]]), std::move(values_[order_[i]])});
        return dict;
    }

private:
    static constexpr std::size_t kKeys = std::size(kAnnotationKeys);
    static constexpr std::size_t kActionKey = 3;
    std::array<cos::Object, kKeys> values_;
    std::array<bool, kKeys> present_{};
    std::array<std::uint8_t, kKeys> order_{};  // the keys in the order first read
    std::size_t count_ = 0;
    std::array<std::optional<cos::Object>, std::size(kActionKeys)> action_;
    bool action_in_place_ = false;  // /A was a direct dictionary, its entries in action_
};
static_assert(kAnnotationKeys[3] == "A");

const cos::Object* action_entry(const AnnotationEntries& a, const cos::Dictionary& action, std::string_view key) {
    return a.action_entry(action, key);
}

}  // namespace

namespace {

// One page's part of read_annotations, added to `lists` (a DocumentReport, or PageAnnotations).
template <class Lists>
void page_annotations(const InspectContext& ctx, std::size_t p, Lists& lists, bool comments, bool keep_read,
                      AnnotationReader* reader, bool list_links) {
    const cos::Document& doc = *ctx.document;
    // An annotation's dictionary: only the entries the report reads, read for this walk alone, as
    // the file holds it; parsed whole and kept in the document's cache for later readers when the
    // caller's reader reads more of it.
    auto annotation = [&](const cos::Object& value, cos::ObjectRef& held, cos::Resolved& keep) -> const cos::Dictionary* {
        if (const cos::ObjectId* r = value.as_reference()) {
            held = doc.get_keys(r->number, comments ? std::span<const std::string_view>(kAnnotationKeys)
                                                    : std::span<const std::string_view>(kAnnotationKeys).first(kLinkKeys));
            const cos::Dictionary* partial = held->is_reference() ? nullptr : held->dict();
            if (partial && !(keep_read && reader && reader->reads_whole(*partial))) return partial;
            if (!partial && !held->is_reference()) return nullptr;
        }
        return (keep = doc.lookup(value))->dict();
    };
    const std::span<const std::string_view> keys = comments ? std::span<const std::string_view>(kAnnotationKeys)
                                                             : std::span<const std::string_view>(kAnnotationKeys).first(kLinkKeys);
    // Read in place, as get_keys reads it: a link is read from its entries, anything else from
    // the dictionary they make. None where it is not read so.
    const bool links_in_place = !reader || !reader->reads_links_whole();
    // Links only counted, and no comments listed: a link's rectangle and destination go unread, and
    // of its action only the type (a link whose action is a script is noted; the rest matters only
    // for the list). A direct action dictionary is read in place, only for what read_link reads.
    const bool counted = !list_links && !comments;
    const std::uint64_t noted = counted ? kLinkEntriesNoted : 0;
    const std::span<const std::string_view> action_keys =
        counted ? std::span<const std::string_view>(kActionKeys).first(1) : std::span<const std::string_view>(kActionKeys);
    // One annotation's entries at a time, cleared for the next.
    AnnotationEntries entries;
    // True where a link was read into `entries`, or anything else into `held`.
    auto in_place = [&](const cos::Object& value, cos::ObjectRef& held, bool& link) -> bool {
        const cos::ObjectId* r = value.as_reference();
        if (!r || !links_in_place) return false;
        entries.clear();
        if (!doc.visit_entries(r->number, keys, cos::EntryVisit(entries, noted, kLinkActionTrimmed, action_keys, true))) return false;
        link = entries.is_link();
        if (!link) held = std::make_shared<const cos::Object>(entries.dictionary());
        return true;
    };
    // A link listed, or noted as left out.
    auto add_link = [&](const auto& entries) {
        Box rect{};
        auto link = read_link(ctx, entries, p, lists.has_javascript, rect);
        if (!list_links) return;
        if (link) lists.links.push_back(std::move(*link));
        else lists.unlisted_links.push_back({rect, static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(lists.links.size()), link.error()});
    };
    const cos::Resolved keep_annots = annot::page_annots(doc, ctx.pages[p].own());
    const cos::Array* annots = keep_annots->as_array();
    if (!annots) return;
    // A page's own list made once at its entries' count, not grown link by link.
    if (list_links && lists.links.empty()) lists.links.reserve(annots->size());
    for (std::size_t j = 0; j < annots->size(); ++j) {
        cos::ObjectRef held;
        cos::Resolved keep;
        const cos::Dictionary* a = nullptr;
        if (bool link = false; in_place((*annots)[j], held, link) && link) {
            if (reader) reader->read_link(p, j);
            add_link(entries);
            continue;
        }
        if (held) {
            const cos::Dictionary* partial = held->dict();
            a = !(keep_read && reader && reader->reads_whole(*partial)) ? partial : (keep = doc.lookup((*annots)[j]))->dict();
        } else {
            a = annotation((*annots)[j], held, keep);
        }
        if (!a) continue;
        if (reader) reader->read(doc, p, j, *a);
        auto subtype = name_value(doc, *a, "Subtype");
        if (!subtype) continue;
        if (*subtype == "Link") {
            add_link(*a);
            continue;
        }
        if (*subtype == "Popup" || *subtype == "Widget") continue;
        if (*subtype == "FileAttachment") {
            if (const cos::Object* fs = a->get("FS")) {
                std::string display = text_value(doc, *a, "Contents").value_or("attachment");
                lists.attachments.push_back(
                    read_file_spec(doc, std::move(display), *fs, AttachmentSource::annotation_file(p, j)));
            }
        }
        if (comments) lists.annotations.push_back(list_annotation(doc, *a, *subtype, p, j));
    }
}

void sort_annotations(std::vector<AnnotationInfo>& annotations) {
    if (annotations.size() >= 2) {
        std::stable_sort(annotations.begin(), annotations.end(), [](const AnnotationInfo& x, const AnnotationInfo& y) {
            if (x.page != y.page) return x.page < y.page;
            return cos::total_order_key(x.rect[3]) > cos::total_order_key(y.rect[3]);
        });
    }
}

}  // namespace

void read_annotations(const InspectContext& ctx, DocumentReport& report, bool comments, bool keep_read,
                      AnnotationReader* reader, bool links) {
    if (reader) reader->begin(ctx.pages.size());
    // Pages in page order, so links and attachments come out the same on every run.
    for (std::size_t p = 0; p < ctx.pages.size(); ++p) page_annotations(ctx, p, report, comments, keep_read, reader, links);
    sort_annotations(report.annotations);
}

namespace {

// What read_annotations reads of one page.
struct PageAnnotations {
    std::vector<LinkInfo> links;
    std::vector<UnlistedLink> unlisted_links;  // `before` counts this page's links
    std::vector<AnnotationInfo> annotations;
    std::vector<AttachmentInfo> attachments;
    bool has_javascript = false;
};

constexpr std::size_t kLinksReservedAtMost = 1u << 20;  // links the list is first made for, at most

// Thrown on a helper thread whose reading ahead is refused: what it read is not kept.
struct ReadRefused {};

// Every entry of every page's /Annots, read quietly, as the walk reads them.
std::size_t annotation_entries(const InspectContext& ctx) {
    cos::QuietReads quiet;
    std::size_t entries = 0;
    for (const pagetree::PageNode& page : ctx.pages) {
        const cos::Resolved keep_annots = annot::page_annots(*ctx.document, page.own());
        if (const cos::Array* annots = keep_annots->as_array()) entries += annots->size();
    }
    return entries;
}

}  // namespace

std::size_t section_readers(const InspectContext& ctx, bool fonts) {
    const std::size_t pages = ctx.pages.size();
    if (fonts) return cos::threads_for(pages, kPagesPerAnnotationReader);
    // The annotations are counted only where the pages alone do not give every thread work.
    const std::size_t most = cos::threads_for(std::numeric_limits<std::size_t>::max(), 1);
    if (most < 2 || pages * kPageWork >= most * kWorkPerHelper) return cos::threads_for(pages * kPageWork, kWorkPerHelper);
    const std::size_t work = pages * kPageWork + annotation_entries(ctx) * kAnnotationWork;
    return cos::threads_for(work, kWorkPerHelper);
}

// read_annotations with the pages on several threads, their reads quiet; refused when a read failed,
// the annotations then to be read in order. Each page's lists are handed on to the report's as soon
// as the pages before it are, and let go: the lists are never held twice over.
void read_annotations_ahead(const InspectContext& ctx, DocumentReport& report, bool comments, bool keep_read,
                            AnnotationReader* reader, bool links, std::size_t threads) {
    const std::size_t count = ctx.pages.size();
    threads = std::min(threads, count);
    if (threads <= 1) return read_annotations(ctx, report, comments, keep_read, reader, links);
    std::vector<PageAnnotations> pages(count);
    std::unique_ptr<std::atomic<bool>[]> read(new std::atomic<bool>[count]);
    for (std::size_t p = 0; p < count; ++p) read[p].store(false, std::memory_order_relaxed);
    DocumentReport lists;  // the pages handed on so far, in page order
    std::mutex handing;
    std::size_t handed = 0;
    auto append = [](auto& to, auto& from) {
        if (to.empty() && to.capacity() < from.size()) {
            to.swap(from);
        } else {
            to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        }
        std::remove_reference_t<decltype(from)>().swap(from);
    };
    // The links made once at a size the pages cannot outgrow: every entry of every /Annots (read
    // quietly, as the walk reads them, up to a bound past which they grow as they come).
    const std::size_t entries = links ? annotation_entries(ctx) : 0;
    lists.links.reserve(std::min(entries, kLinksReservedAtMost));
    lists.unlisted_links.reserve(std::min(entries, kLinksReservedAtMost));
    // With `handing` held: the pages read from `handed` on, up to the first one still being read.
    auto hand_on = [&] {
        for (; handed < count && read[handed].load(std::memory_order_acquire); ++handed) {
            PageAnnotations& page = pages[handed];
            for (UnlistedLink& link : page.unlisted_links) link.before += static_cast<std::uint32_t>(lists.links.size());
            append(lists.unlisted_links, page.unlisted_links);
            append(lists.links, page.links);
            append(lists.annotations, page.annotations);
            append(lists.attachments, page.attachments);
            lists.has_javascript = lists.has_javascript || page.has_javascript;
        }
    };
    if (reader) reader->begin(count);
    if (!cos::run_parallel_quietly(count, threads, 1, [&](std::size_t p) {
            page_annotations(ctx, p, pages[p], comments, keep_read, reader, links);
            read[p].store(true, std::memory_order_release);
            // Whoever finds the lists free hands on; the others go on reading.
            if (std::unique_lock hold(handing, std::try_to_lock); hold) hand_on();
            return true;
        }))
        throw ReadRefused{};
    hand_on();
    for (UnlistedLink& link : lists.unlisted_links) link.before += static_cast<std::uint32_t>(report.links.size());
    append(report.unlisted_links, lists.unlisted_links);
    append(report.links, lists.links);
    // Made for every annotation: given back when most were not links.
    if (report.links.capacity() - report.links.size() > report.links.size() / 4) report.links.shrink_to_fit();
    append(report.annotations, lists.annotations);
    append(report.attachments, lists.attachments);
    report.has_javascript = report.has_javascript || lists.has_javascript;
    sort_annotations(report.annotations);
}

}  // namespace qw::render
