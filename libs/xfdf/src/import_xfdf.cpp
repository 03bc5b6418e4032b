// XFDF import: comments placed on their pages with pop-ups and reply links, values applied.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "quirewell/annot/appearance.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "internal.hpp"
#include "xml.hpp"

namespace qw::xfdf {

namespace {

// Turns XFDF comment elements into annotation dictionaries with appearances, places them on pages
// and then applies the field values. read_parsed drives it: read_comments draws on several threads
// when there are many elements but hands the results over in element order, and add_comment passes
// each to a CommentAdder and records names and reply targets in State. CommentAdder works on
// cached page lists, so finish must run before the pages show the new comments and before
// link_replies searches them. Field values come last, using a form collected from a clone
// meanwhile unless an annotation was replaced.
std::vector<cos::ObjectId> page_list(const cos::Document& document) {
    std::vector<cos::ObjectId> ids;
    for (const pagetree::Page& page : pagetree::list_pages(document)) ids.push_back(page.id);
    return ids;
}

// Folds A to Z only, independent of the locale; other bytes, including those of multi-byte UTF-8
// characters, must match exactly.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An optional "+" and digits only.
std::optional<std::uint64_t> page_index(std::string_view text) {
    // std::from_chars takes no plus sign, so one is removed here: "+3" gives 3, while "++3", "-1",
    // " 3" and "+" give none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits fails here instead of wrapping round to some valid page.
    if (ec != std::errc()) return std::nullopt;
    return value;
}

std::int64_t read_flags(std::string_view text) {
    std::int64_t flags = 0;
    std::size_t start = 0;
    // i runs one past the last character so that the final piece, which has no comma after it, is
    // handled as well.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',') continue;
        const std::string piece = cos::trim_white_space(text.substr(start, i - start));
        start = i + 1;
        // Case is ignored and a name not in the table adds no bit, so one unknown flag does not
        // spoil the others.
        for (const AnnotationFlag& f : ANNOTATION_FLAGS)
            if (equal_ascii_nocase(piece, f.name)) flags |= f.bit;
    }
    return flags;
}

cos::Array reals(std::span<const double> numbers) {
    cos::Array out;
    out.reserve(numbers.size());
    for (double n : numbers) out.emplace_back(n);
    return out;
}

cos::Object text_string(std::string_view text) { return cos::Object::string(cos::encode_text_string(text)); }

// CR LF and then LF alone become CR.
std::string pdf_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A pair is consumed whole so that it gives one line end: "a\r\nb\nc" becomes "a\rb\rc". A
        // CR on its own passes through.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\r';
            ++i;
        } else {
            out += text[i] == '\n' ? '\r' : text[i];
        }
    }
    return out;
}

// A reply may name a comment that comes later in the data or is already in the document, so the
// name is kept until all comments have been added.
struct Pending {
    cos::ObjectId reply;
    std::string target;
};

// The names in named are views into the parsed XML, so the XML document must outlive this state.
// Only the thread that takes comments changes it while they are read, so it needs no lock.
struct State {
    explicit State(cos::Document& document) : adder(document) {}
    CommentAdder adder;
    std::vector<cos::ObjectId> pages;
    // each comment's name attribute and what it was added as, in order; indexed only for replies
    std::vector<std::pair<std::string_view, cos::ObjectId>> named;
    std::vector<Pending> replies;
    ImportSummary summary;
};

// The attributes of these names, read in one pass; each is what xml::attribute finds.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> attributes(pugi::xml_node element,
                                                          const std::array<std::string_view, N>& names) {
    std::array<std::optional<std::string_view>, N> found;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name(a.name());
        for (std::size_t k = 0; k < N; ++k) {
            if (name != names[k]) continue;
            // The first of several attributes with the same name wins. The values are views into
            // the XML tree.
            if (!found[k]) found[k] = std::string_view(a.value());
            break;
        }
    }
    return found;
}

// The attributes a comment's dictionary takes, in the order of kCommentAttributes.
enum CommentAttribute : std::size_t {
    // The values are indexes into kCommentAttributes, so both lists must keep the same order:
    // kRect is 0 and "rect" comes first. A name added to one needs its partner at the same
    // position in the other.
    kRect, kName, kTitle, kSubject, kDate, kCreationDate, kState, kStateModel, kReplyType, kIcon, kFlags,
    kColor, kInteriorColor, kOpacity, kWidth, kCoords, kStart, kEnd, kHead, kTail, kCommentAttributeCount
};
constexpr std::array<std::string_view, kCommentAttributeCount> kCommentAttributes{
    "rect", "name", "title", "subject", "date", "creationdate", "state", "statemodel", "replyType", "icon",
    "flags", "color", "interior-color", "opacity", "width", "coords", "start", "end", "head", "tail"};

// The annotation dictionary an element describes, or none when it is to be skipped.
std::optional<cos::Dictionary> comment_dictionary(pugi::xml_node element, const CommentKind& kind, cos::ObjectId page) {
    cos::Dictionary d;
    // room for an entry per attribute and child, and for /Type, /Subtype, /P, /F, /AP and /Popup
    std::size_t room = 6;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) ++room;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) ++room;
    d.entries().reserve(room);
    d.set("Type", cos::Object::name("Annot"));
    d.set("Subtype", cos::Object::name(kind.subtype));
    d.set("P", page);
    const auto at = attributes(element, kCommentAttributes);
    const std::optional<std::string_view>& rect = at[kRect];
    // A rectangle of exactly four numbers is the one thing an element cannot do without; other
    // unreadable attributes cost only their own entry.
    if (!rect) return std::nullopt;
    const std::vector<double> r = parse_numbers(*rect);
    if (r.size() != 4) return std::nullopt;
    d.set("Rect", reals(r));
    static constexpr std::array<std::pair<CommentAttribute, std::string_view>, 7> kTexts{{
        {kName, "NM"}, {kTitle, "T"}, {kSubject, "Subj"}, {kDate, "M"}, {kCreationDate, "CreationDate"},
        {kState, "State"}, {kStateModel, "StateModel"},
    }};
    for (const auto& [attribute, key] : kTexts)
        if (const auto& v = at[attribute]) d.set(key, text_string(*v));
    // "group" in any case gives /Group and any other value gives /R; without the attribute no /RT
    // is written.
    if (const auto& v = at[kReplyType])
        d.set("RT", cos::Object::name(equal_ascii_nocase(*v, "group") ? "Group" : "R"));
    if (const auto& v = at[kIcon]) d.set("Name", cos::Object::name(*v));
    // The default applies only when the attribute is absent. An empty attribute is read as given
    // and sets no flag.
    d.set("F", read_flags(at[kFlags].value_or("print")));
    if (const auto& v = at[kColor])
        if (auto rgb = parse_color(*v)) d.set("C", reals(*rgb));
    if (const auto& v = at[kInteriorColor])
        if (auto rgb = parse_color(*v)) d.set("IC", reals(*rgb));
    // Opacity is held to 0 through 1, so "1.5" becomes 1; text that is no number leaves /CA out.
    if (const auto& v = at[kOpacity])
        if (auto n = forms::af::read_decimal(*v)) d.set("CA", std::clamp(*n, 0.0, 1.0));
    if (const auto& v = at[kWidth])
        if (auto n = forms::af::read_decimal(*v)) {
            // A negative width becomes 0. The style /S /S is a solid border.
            cos::Dictionary bs;
            bs.set("W", std::max(*n, 0.0));
            bs.set("S", cos::Object::name("S"));
            d.set("BS", std::move(bs));
        }
    if (const auto& v = at[kCoords]) d.set("QuadPoints", reals(parse_numbers(*v)));
    // A line needs both ends, each of two numbers: start "10,20" and end "30,40" give /L [10 20 30
    // 40].
    if (const auto &start = at[kStart], &end = at[kEnd]; start && end) {
        const std::vector<double> a = parse_numbers(*start), b = parse_numbers(*end);
        if (a.size() == 2 && b.size() == 2) d.set("L", reals(std::array{a[0], a[1], b[0], b[1]}));
    }
    // One end is enough, and the other is filled in as None, because /LE is a pair with the start
    // of the line first.
    if (const auto &head = at[kHead], &tail = at[kTail]; head || tail)
        d.set("LE", cos::Array{cos::Object::name(head.value_or("None")), cos::Object::name(tail.value_or("None"))});
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        // White space between child elements shows up as text nodes, which are passed over here.
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = child.name();
        if (name == "contents") {
            d.set("Contents", text_string(pdf_line_ends(xml::text(child))));
        } else if (name == "defaultappearance") {
            // Stored as the bytes stand, without the text-string encoding used for /Contents,
            // because /DA holds content-stream operators.
            d.set("DA", cos::Object::string(xml::text(child)));
        } else if (name == "inklist") {
            // Each gesture becomes one array of numbers, so separate strokes stay separate.
            cos::Array strokes;
            for (pugi::xml_node g = child.first_child(); g; g = g.next_sibling())
                if (g.type() == pugi::node_element && std::string_view(g.name()) == "gesture")
                    strokes.emplace_back(reals(parse_numbers(xml::text(g))));
            d.set("InkList", std::move(strokes));
        }
    }
    return d;
}

// The pop-up an element asks for; its /Parent is filled in when the comment is added.
std::optional<cos::Dictionary> popup_dictionary(pugi::xml_node element) {
    // Only the first popup child counts. If it has no rectangle of four numbers the comment is
    // still kept, just without a pop-up.
    pugi::xml_node popup;
    for (pugi::xml_node child = element.first_child(); child && !popup; child = child.next_sibling())
        if (child.type() == pugi::node_element && std::string_view(child.name()) == "popup") popup = child;
    if (!popup) return std::nullopt;
    const std::optional<std::string_view> rect = xml::attribute(popup, "rect");
    if (!rect) return std::nullopt;
    const std::vector<double> r = parse_numbers(*rect);
    if (r.size() != 4) return std::nullopt;
    cos::Dictionary p;
    p.entries().reserve(5);
    p.set("Type", cos::Object::name("Annot"));
    p.set("Subtype", cos::Object::name("Popup"));
    p.set("Rect", reals(r));
    p.set("Parent", cos::ObjectId{});
    // Only the exact value "yes" opens the pop-up; a missing attribute compares unequal and gives
    // false.
    p.set("Open", xml::attribute(popup, "open") == std::optional<std::string_view>("yes"));
    return p;
}

// A comment element read and drawn, waiting for its place on the page.
struct Comment {
    // A handle into the XML tree, kept because add_comment still reads the name and inreplyto
    // attributes from it.
    pugi::xml_node element;
    CommentAdder::Prepared prepared;
};

// The comment an element describes, drawn, or none when it is to be skipped.
std::optional<Comment> read_comment(pugi::xml_node element, std::span<const cos::ObjectId> pages) {
    // May run on several threads at once, so it works only from the element and the page list and
    // leaves the document and State alone. An unknown element, a bad page or a bad rectangle skips
    // the comment without an error.
    std::string element_name(xml::local_name(element));
    for (char& c : element_name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const CommentKind* kind = kind_by_element(element_name);
    if (!kind) return std::nullopt;
    const std::optional<std::string_view> page_text = xml::attribute(element, "page");
    const std::optional<std::uint64_t> index = page_text ? page_index(*page_text) : std::nullopt;
    // Pages count from 0, so with 3 pages "2" is the last and "3" is skipped.
    if (!index || *index >= pages.size()) return std::nullopt;
    const cos::ObjectId page = pages[*index];
    std::optional<cos::Dictionary> dict = comment_dictionary(element, *kind, page);
    if (!dict) return std::nullopt;
    // Must come before the dictionary is moved into prepare.
    std::optional<cos::Object> appearance = annot::build_appearance(*dict);
    return Comment{element,
                   CommentAdder::prepare(page, std::move(*dict), std::move(appearance), popup_dictionary(element))};
}

constexpr std::size_t kCommentsPerThread = 256;  // fewer elements than this are read on one thread
constexpr std::size_t kReadBatch = 32;

// Reads and draws the comments of the elements, on a few threads when there are many, and hands
// each to `take` on this thread in element order as soon as it is drawn, so they are those of
// reading the elements in order. Stops at the first failure of `take`; an exception thrown while
// reading or taking is thrown again here once the readers have stopped.
Result<void> read_comments(std::span<const pugi::xml_node> elements, std::span<const cos::ObjectId> pages,
                           const std::function<Result<void>(Comment)>& take) {
    // The plain loop serves small inputs and also the case where no thread can be started.
    auto read_here = [&]() -> Result<void> {
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (std::optional<Comment> comment = read_comment(elements[i], pages))
                if (auto done = take(std::move(*comment)); !done) return done;
        return {};
    };
    const std::size_t threads = cos::threads_for(elements.size(), kCommentsPerThread);
    if (threads == 1) return read_here();

    // Slot i is written by the thread that reads element i and touched by the taking thread only
    // after ready[i] is set, so the slots need no lock.
    std::vector<std::optional<Comment>> comments(elements.size());
    std::vector<std::atomic<bool>> ready(elements.size());
    std::atomic<bool> stop{false}, failed{false};
    std::exception_ptr failure;  // read only once the reader has stopped
    auto mark = [&](std::size_t i) {
        // The release store pairs with the acquire in wait below: whoever sees true also sees the
        // finished comment.
        ready[i].store(true, std::memory_order_release);
        ready[i].notify_one();
    };
    std::jthread reader;
    try {
        // run_parallel gets a thread of its own so that this one is free to take comments while
        // the rest are still being read.
        reader = std::jthread([&] {
            try {
                cos::run_parallel(elements.size(), threads, kReadBatch, [&](std::size_t i) {
                    // After a stop the remaining elements are not read but are still marked, so no
                    // slot is left unmarked.
                    if (!stop.load(std::memory_order_relaxed)) comments[i] = read_comment(elements[i], pages);
                    mark(i);
                });
            } catch (...) {
                // The order matters: the exception is stored first, then failed, then every slot
                // is marked. The taking thread may be waiting on any slot, and once woken it must
                // find failed already set.
                failure = std::current_exception();
                failed.store(true, std::memory_order_release);
                for (std::size_t i = 0; i < ready.size(); ++i) mark(i);
            }
        });
    } catch (const std::system_error&) {
        return read_here();  // no thread could be started
    }
    // the reader is stopped and waited for on every way out
    struct Finish {
        // Covers an exception thrown by take: the reader uses the local vectors and flags by
        // reference, so it must have ended before they are destroyed. After the normal join below,
        // joinable is false and this does nothing.
        std::atomic<bool>& stop;
        std::jthread& reader;
        ~Finish() {
            stop.store(true, std::memory_order_relaxed);
            if (reader.joinable()) reader.join();
        }
    } finish{stop, reader};
    Result<void> outcome;
    for (std::size_t i = 0; i < elements.size() && outcome; ++i) {
        // Blocks while the flag is false. Waiting on the slots in turn is what keeps element
        // order, whichever thread finishes first.
        ready[i].wait(false, std::memory_order_acquire);
        // Checked after the wait because a failing reader marks slots that hold no comment.
        if (failed.load(std::memory_order_acquire)) break;
        if (comments[i]) outcome = take(std::move(*comments[i]));
        // Releases each comment once taken, so memory does not hold the whole set until the end.
        comments[i].reset();
    }
    stop.store(true, std::memory_order_relaxed);
    reader.join();
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

// Runs on the taking thread in element order, so named and replies follow the order of the
// elements, which link_replies relies on when a name repeats.
Result<void> add_comment(Comment comment, State& state) {
    auto added = state.adder.add(std::move(comment.prepared));
    if (!added) return std::unexpected(Error::from_pdf(added.error()));
    if (auto name = xml::attribute(comment.element, "name")) state.named.emplace_back(*name, *added);
    if (auto target = xml::attribute(comment.element, "inreplyto"))
        state.replies.push_back({*added, std::string(*target)});
    ++state.summary.comments;
    return {};
}

// /NM text -> the first annotation listed with it, pages in order.
std::unordered_map<std::string, cos::ObjectId> name_index(const cos::Document& document) {
    std::unordered_map<std::string, cos::ObjectId> index;
    for (const pagetree::Page& page : pagetree::list_pages(document)) {
        const cos::Resolved annots = document.lookup(page.dictionary.get("Annots"));
        const cos::Array* items = annots->as_array();
        if (!items) continue;
        for (const cos::Object& item : *items) {
            // /IRT has to refer to an indirect object, so an annotation written directly in the
            // list cannot be a target.
            const cos::ObjectId* ref = item.as_reference();
            if (!ref) continue;
            const cos::Resolved annot = document.lookup(ref->number);
            // try_emplace keeps the first annotation found with a name and ignores later ones.
            if (const cos::Dictionary* d = annot->dict())
                if (auto nm = text_value(document, *d, "NM")) index.try_emplace(std::move(*nm), *ref);
        }
    }
    return index;
}

// Must run after CommentAdder::finish, since name_index reads the /Annots arrays stored in the
// document.
Result<void> link_replies(cos::Document& document, const State& state) {
    if (state.replies.empty()) return {};
    // name -> the comment added last with it
    std::unordered_map<std::string_view, cos::ObjectId> names;
    names.reserve(state.named.size());
    // Assignment lets the later comment win. If c1 is added twice to one page, the second has
    // replaced the first, so a reply to c1 gets the one still listed.
    for (const auto& [name, id] : state.named) names[name] = id;
    std::optional<std::unordered_map<std::string, cos::ObjectId>> index;  // built at the first need
    for (const Pending& pending : state.replies) {
        std::optional<cos::ObjectId> target;
        // Comments from this import come before those in the document. Walking all pages for the
        // index is put off until a target is not among the new names.
        if (auto it = names.find(pending.target); it != names.end()) {
            target = it->second;
        } else {
            if (!index) index = name_index(document);
            if (auto found = index->find(pending.target); found != index->end()) target = found->second;
        }
        // A reply whose target is found nowhere stays on its page as an ordinary comment.
        if (!target) continue;
        auto linked = document.update_dictionary(pending.reply, [&](cos::Dictionary& d) { d.set("IRT", *target); });
        if (!linked) return std::unexpected(Error::from_pdf(std::move(linked.error())));
    }
    return {};
}

}  // namespace

namespace {

// Takes the entry as it stands without resolving a reference, so it needs no document and can be
// used by prepare on a reader thread.
std::optional<std::string> nm_text(const cos::Dictionary& d) {
    const cos::Object* nm = d.get("NM");
    if (!nm || !nm->as_string()) return std::nullopt;
    return cos::decode_text_string(nm->as_string()->bytes);
}

bool is_popup(const cos::Dictionary& d) {
    const cos::Object* subtype = d.get("Subtype");
    return subtype && subtype->is_name("Popup");
}

// The number of a pop-up's parent; none for any other annotation.
std::optional<std::uint32_t> popup_parent(const cos::Dictionary& d) {
    if (!is_popup(d)) return std::nullopt;
    const std::optional<cos::ObjectId> parent = d.get_reference("Parent");
    return parent ? std::optional<std::uint32_t>(parent->number) : std::nullopt;
}

// Whether adding (or, when `removed`, taking away) the annotation changes the document's
// attachments or fields beyond its comment list.
bool changes_beyond_comments(const cos::Dictionary& annotation, bool removed) {
    const cos::Object* subtype = annotation.get("Subtype");
    return subtype && (subtype->is_name("FileAttachment") || (removed && subtype->is_name("Widget")));
}

}  // namespace

// Loads a page's annotation list at the first use and works on that copy until finish writes it
// back. Later calls for the same page return the cached state, including comments added since.
cos::Result<CommentAdder::Page*> CommentAdder::page_of(cos::ObjectId page) {
    if (auto it = pages_.find(page.number); it != pages_.end()) return &it->second.second;
    const cos::ObjectRef object = document_.get(page.number);
    const cos::Dictionary* d = object->dict();
    if (!d) return std::unexpected(cos::Error::not_dictionary(page));
    Page state;
    if (const cos::Object* annots = d->get("Annots")) {
        // Resolves /Annots whether it is direct or a reference; if it is missing or no array, the
        // page starts with an empty list.
        const cos::Resolved items = document_.lookup(*annots);
        if (const cos::Array* a = items->as_array()) state.items = *a;
    }
    // gone runs parallel to items: every item pushed later needs a flag pushed with it.
    state.gone.assign(state.items.size(), false);
    Page& stored = pages_.emplace(page.number, std::pair{page, std::move(state)}).first->second.second;
    for (std::size_t i = 0; i < stored.items.size(); ++i) index(stored, i);
    return &stored;
}

void CommentAdder::index(Page& page, std::size_t position) {
    const cos::ObjectId* ref = page.items[position].as_reference();
    // Direct annotations are not indexed, so they are kept on the page but never replaced by name.
    if (!ref) return;
    const cos::ObjectRef object = document_.get(ref->number);
    if (const cos::Dictionary* d = object->dict()) index(page, position, nm_text(*d), popup_parent(*d));
}

void CommentAdder::index(Page& page, std::size_t position, std::optional<std::string> name,
                         std::optional<std::uint32_t> parent) {
    // Both indexes lead to positions in items, and a key may have several. Items are therefore
    // marked gone rather than erased before finish, as erasing would shift the positions.
    if (name) page.named.emplace(std::move(*name), position);
    if (parent) page.popups.emplace(*parent, position);
}

cos::Result<cos::ObjectId> CommentAdder::add(cos::ObjectId page_id, cos::Dictionary annotation) {
    std::optional<cos::Object> appearance = annot::build_appearance(annotation);
    return add(page_id, std::move(annotation), std::move(appearance), std::nullopt);
}

cos::Result<cos::ObjectId> CommentAdder::add(cos::ObjectId page_id, cos::Dictionary annotation,
                                             std::optional<cos::Object> appearance,
                                             std::optional<cos::Dictionary> popup) {
    return add(prepare(page_id, std::move(annotation), std::move(appearance), std::move(popup)));
}

namespace {

// Gives the number of entries when the key is absent, so the result may be used as an index only
// when the key is known to be there.
std::size_t entry_of(const cos::Dictionary& d, std::string_view key) {
    const auto& entries = d.entries();
    return static_cast<std::size_t>(
        std::find_if(entries.begin(), entries.end(), [&](const cos::DictEntry& e) { return e.key == key; }) -
        entries.begin());
}

}  // namespace

// Does all the work that needs no document, so it can run on reader threads. Object numbers are
// not known yet; null placeholders stand in for them, and their entry positions are recorded for
// add to fill.
CommentAdder::Prepared CommentAdder::prepare(cos::ObjectId page, cos::Dictionary annotation,
                                             std::optional<cos::Object> appearance,
                                             std::optional<cos::Dictionary> popup) {
    Prepared out;
    out.page = page;
    out.name = nm_text(annotation);
    out.attachment = changes_beyond_comments(annotation, false);
    out.parent = popup_parent(annotation);
    // The entries set as add would set them, in the same order, so that they stand where they would.
    if (appearance) {
        cos::Dictionary ap;
        // The placeholder for the appearance stream. It is the only entry of /AP, which is why add
        // can reach it with front().
        ap.set("N", cos::Object());
        annotation.set("AP", std::move(ap));
        // /AS selects among several appearance states, and the new /AP has a single stream.
        annotation.remove("AS");
    }
    if (popup) {
        popup->set("Parent", cos::Object());
        out.popup_name = nm_text(*popup);
        out.popup_is_popup = is_popup(*popup);
        out.parent_entry = entry_of(*popup, "Parent");
        annotation.set("Popup", cos::Object());
    }
    // Looked up after the last change to the dictionary, since removing /AS or adding /Popup could
    // move entries. They are used only when there is an appearance or a pop-up.
    out.appearance_entry = entry_of(annotation, "AP");
    out.popup_entry = entry_of(annotation, "Popup");
    out.annotation = std::move(annotation);
    out.appearance = std::move(appearance);
    out.popup = std::move(popup);
    return out;
}

// A comment with the name of annotations already on the page takes their place; one without a name
// is simply appended. The page list in the document stays as it was until finish.
cos::Result<cos::ObjectId> CommentAdder::add(Prepared comment) {
    auto found = page_of(comment.page);
    if (!found) return std::unexpected(std::move(found.error()));
    Page& page = **found;
    if (comment.name) {
        if (const auto [first, last] = page.named.equal_range(*comment.name); first != last) {
            // the replaced comments' pop-ups go with them
            for (auto it = first; it != last; ++it) {
                const std::size_t position = it->second;
                page.gone[position] = true;
                // The position came from the index, which holds only items that are references, so
                // the pointer is not null.
                const std::uint32_t removed = page.items[position].as_reference()->number;
                if (const cos::ObjectRef old = document_.get(removed); const cos::Dictionary* d = old->dict())
                    beyond_comments_ = beyond_comments_ || changes_beyond_comments(*d, true);
                // Pop-ups are found by the number of the annotation they belong to, not by name.
                const auto [popup, end] = page.popups.equal_range(removed);
                for (auto p = popup; p != end; ++p) page.gone[p->second] = true;
            }
            // The old positions leave the index, so a third comment of this name replaces only the
            // second.
            page.named.erase(first, last);
            replaced_ = true;
        }
    }
    if (comment.attachment) beyond_comments_ = true;
    std::vector<cos::DictEntry>& entries = comment.annotation.entries();
    // The comment's number is taken first and its dictionary stored once, when complete.
    const cos::ObjectId id = document_.add_object(cos::Object());
    if (comment.appearance) {  // a comment that can't be drawn is kept without one
        const cos::ObjectId drawn = document_.add_object(std::move(*comment.appearance));
        entries[comment.appearance_entry].value.dict()->entries().front().value = cos::Object(drawn);
    }
    // Both are indexed from what prepare read rather than read back once stored.
    if (comment.popup) {
        // The pop-up points back to the comment by the number taken above, and the comment gets
        // the pop-up's number further down, before it is stored.
        comment.popup->entries()[comment.parent_entry].value = cos::Object(id);
        page.items.emplace_back(id);
        page.gone.push_back(false);
        page.items.emplace_back(cos::Object());
        page.gone.push_back(false);
        // With 2 items already listed, the comment takes position 2 and its pop-up 3: the size is
        // now 4, so they are size - 2 and size - 1. Both items must be pushed before this.
        index(page, page.items.size() - 2, std::move(comment.name), comment.parent);
        // Indexed under the new comment's number, so replacing that comment later removes this
        // pop-up too.
        index(page, page.items.size() - 1, std::move(comment.popup_name),
              comment.popup_is_popup ? std::optional<std::uint32_t>(id.number) : std::nullopt);
        const cos::ObjectId popup_id = document_.add_object(std::move(*comment.popup));
        // Fills the null item pushed above now that the pop-up has a number.
        page.items.back() = cos::Object(popup_id);
        entries[comment.popup_entry].value = cos::Object(popup_id);
    } else {
        page.items.emplace_back(id);
        page.gone.push_back(false);
        index(page, page.items.size() - 1, std::move(comment.name), comment.parent);
    }
    // Puts the finished dictionary under the number taken earlier. It comes last because the move
    // ends the use of entries.
    document_.set_object(id.number, id.generation, std::move(comment.annotation));
    return id;
}

// Writes each touched page's list back without the items marked gone. Until this has run, added
// comments exist as objects but no page lists them.
cos::Result<void> CommentAdder::finish() {
    for (auto& [number, entry] : pages_) {
        auto& [id, page] = entry;
        cos::Array list;
        list.reserve(page.items.size());
        for (std::size_t i = 0; i < page.items.size(); ++i)
            if (!page.gone[i]) list.push_back(std::move(page.items[i]));
        auto stored = document_.update_dictionary(id, [&](cos::Dictionary& d) { d.set("Annots", std::move(list)); });
        if (!stored) return stored;
    }
    // A later add loads the pages from the document again, as the items were moved out of the
    // cache.
    pages_.clear();
    return {};
}

// For a single comment: it draws the appearance itself and writes the page at once. Use one
// CommentAdder for many, so that each page's list is loaded and stored once.
cos::Result<cos::ObjectId> add_comment_to_page(cos::Document& document, std::uint32_t page_number,
                                               std::uint16_t page_generation, cos::Dictionary annotation) {
    CommentAdder adder(document);
    auto added = adder.add({page_number, page_generation}, std::move(annotation));
    if (!added) return added;
    if (auto written = adder.finish(); !written) return std::unexpected(std::move(written.error()));
    return added;
}

namespace {

Result<ImportSummary> read_parsed(cos::Document& document, const std::expected<pugi::xml_node, std::string>& root) {
    if (!root) return std::unexpected(Error::read(root.error()));
    // Checked before the document is changed, because import answers this error by reading the
    // same data as flat text.
    if (xml::local_name(*root) != "xfdf") return std::unexpected(Error::unknown_format());

    State state(document);
    state.pages = page_list(document);
    std::vector<pugi::xml_node> elements;
    if (pugi::xml_node annots = xml::first_child(*root, "annots"))
        for (pugi::xml_node child = annots.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) elements.push_back(child);
    state.named.reserve(elements.size());
    const pugi::xml_node fields = xml::first_child(*root, "fields");
    // The form is read, from the document as it was, and the values with it, while the comments are
    // drawn and added: adding comments changes no field, unless one takes the place of another
    // (which may be a widget, or move the widgets in their page's list).
    std::optional<std::vector<forms::FormField>> form;
    std::vector<FieldEntry> entries;
    bool entries_read = true;
    {
        // The clone lets the fields be collected while the other task changes the document.
        // Without a fields element none is made.
        const cos::Document before = fields ? document.clone() : cos::Document();
        Result<void> added;
        // Item 0 places the comments and item 1 reads the form and the values; they write to
        // separate variables. Without fields there is one thread and item 1 does nothing.
        cos::run_parallel(2, fields ? 2 : 1, 1, [&](std::size_t i) {
            if (i == 0) {
                added = read_comments(elements, state.pages,
                                      [&](Comment comment) { return add_comment(std::move(comment), state); });
            } else if (fields) {
                form = forms::collect_fields(before);
                entries_read = xml::read_field_tree(fields, "", entries);
            }
        });
        if (!added) return std::unexpected(added.error());
    }
    // Field data collected from the clone may no longer fit once an annotation was replaced, so it
    // is dropped and apply_values collects the fields afresh further down.
    if (state.adder.replaced()) form.reset();
    state.summary.beyond_comments = state.adder.beyond_comments();
    // Has to come before link_replies, which may search the stored page lists for a reply's
    // target.
    if (auto written = state.adder.finish(); !written) return std::unexpected(Error::from_pdf(written.error()));
    if (auto linked = link_replies(document, state); !linked) return std::unexpected(linked.error());
    if (fields) {
        if (!entries_read) return std::unexpected(Error::read(std::string(kTooManyEntries)));
        // Reuses the form collected alongside the comments, which saves walking the fields a
        // second time.
        if (form) apply_values(document, std::move(*form), entries, state.summary);
        else apply_values(document, entries, state.summary);
    }
    return state.summary;
}

}  // namespace

Result<ImportSummary> read_xfdf(cos::Document& document, std::string_view text) {
    // Lives until read_parsed returns, as the nodes and the names kept in State refer into it.
    pugi::xml_document xml_document;
    return read_parsed(document, xml::parse(xml_document, text));
}

// The parser works inside the caller's buffer, so text must outlive the call and should not be
// read as the original data afterwards; import decodes its bytes again for that reason.
Result<ImportSummary> read_xfdf_in_place(cos::Document& document, std::span<char> text) {
    pugi::xml_document xml_document;
    return read_parsed(document, xml::parse_in_place(xml_document, text));
}

}  // namespace qw::xfdf
