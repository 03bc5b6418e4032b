// The document inspection report: pages from the interpreter, structure from the object layer.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "inspect_pages.hpp"
#include "inspect_readers.hpp"
#include "quirewell/cos/appearance_string.hpp"
#include "quirewell/cos/object_set.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/quiet_parallel.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/pool.hpp"

namespace qw::render {

std::string_view field_kind_name(FieldKind kind) {
    using K = FieldKind;
    switch (kind) {
        case K::Text: return "Text";
        case K::CheckBox: return "CheckBox";
        case K::RadioButton: return "Radio";
        case K::PushButton: return "PushButton";
        case K::ComboBox: return "Combo";
        case K::ListBox: return "List";
        case K::Signature: return "Signature";
        case K::Other: break;
    }
    return "Unknown";
}

std::string to_string(const OpenError& error) {
    switch (error.kind) {
        case OpenError::Kind::NotReadable: return fmt::format("the file is not a readable PDF: {}", error.text);
        case OpenError::Kind::PasswordRequired: return "the document is protected by a password";
        case OpenError::Kind::WrongPassword: return "the password is incorrect";
        case OpenError::Kind::Other:
        case OpenError::Kind::Limit: return error.text;
    }
    return error.text;
}

std::string too_large_text(std::uint64_t size) {
    return fmt::format("the file is too large to open: {} bytes, the most is {} (2 GiB)", size, kMaxInterpretedFile);
}

namespace {

// Work done on a helper thread meanwhile, with its reads quiet (cos::QuietReads): the result is
// kept only when the work read nothing that failed and threw nothing, so that the caller reads
// again, in its own order, whatever would have added to the document's warnings. Without a thread
// there is no result either.
template <class T>
class SideRead {
public:
    template <class Work>
    explicit SideRead(Work work) {
        try {
            thread_ = std::thread([this, work = std::move(work)]() mutable {
                cos::thread_heap_in_large_pages();
                try {
                    cos::QuietReads quiet;
                    T value = work();
                    if (quiet.failures() == 0) result_ = std::move(value);
                } catch (...) {
                }
            });
        } catch (const std::system_error&) {
        }
    }
    SideRead(const SideRead&) = delete;
    SideRead& operator=(const SideRead&) = delete;
    ~SideRead() {
        if (thread_.joinable()) thread_.join();
    }
    // Waits for the work; its result, or none.
    std::optional<T> take() {
        if (thread_.joinable()) thread_.join();
        return std::move(result_);
    }

private:
    std::optional<T> result_;
    std::thread thread_;
};

}  // namespace

namespace {

constexpr float kA4Width = 595.2756f;  // size of a page without a usable box
constexpr float kA4Height = 841.8898f;
constexpr float kTinySide = 1.0f / 4096;  // a box side at or below this counts as missing

std::string version_text(int version) {
    if (version >= 10 && version <= 99) return fmt::format("{}.{}", version / 10, version % 10);
    return "1.0";
}

PageInfo page_info(const detail::PageBoxes& b, std::size_t index) {
    const auto& A = b.media;
    const auto& B = b.crop;
    const double left = std::fmax(A[0], B[0]);
    const double right = std::fmax(left, std::fmin(A[2], B[2]));
    const double bottom = std::fmax(A[1], B[1]);
    const double top = std::fmax(bottom, std::fmin(A[3], B[3]));
    const double w = right - left, h = top - bottom;
    float width, height;
    if (std::fabs(static_cast<float>(w)) <= kTinySide || std::fabs(static_cast<float>(h)) <= kTinySide) {
        width = kA4Width, height = kA4Height;
    } else {
        width = static_cast<float>(std::fmax(w, 1.0)), height = static_cast<float>(std::fmax(h, 1.0));
    }
    if (b.quarter_turns == 1 || b.quarter_turns == 3) std::swap(width, height);
    auto bad = [](float v) { return !std::isfinite(v) || v < 1.0f; };
    if (bad(width) || bad(height)) width = 612, height = 792;
    PageInfo p;
    p.label = std::to_string(index + 1);
    p.box = {static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right), static_cast<float>(top)};
    p.size = {width, height};
    p.rotation = static_cast<std::uint16_t>(b.quarter_turns * 90);
    return p;
}

const cos::Dictionary* lookup_dictionary(const cos::Document& doc, const cos::Dictionary& d, std::string_view key,
                                         cos::Resolved& keep) {
    const cos::Object* v = d.get(key);
    return v ? (keep = doc.lookup(*v))->dict() : nullptr;
}

const cos::Array* lookup_array(const cos::Document& doc, const cos::Dictionary& d, std::string_view key,
                               cos::Resolved& keep) {
    const cos::Object* v = d.get(key);
    return v ? (keep = doc.lookup(*v))->as_array() : nullptr;
}

float direct_number(const cos::Object& o) {
    if (auto i = o.as_integer()) return static_cast<float>(*i);
    if (auto r = o.as_real()) return static_cast<float>(*r);
    return 0.0f;
}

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

constexpr std::string_view kNoRect = "the link has no rectangle";
constexpr std::string_view kNoPage = "the link's destination leads to no page of the document";
constexpr std::string_view kNoAction = "the link's action can't be read";

// The link, or why it is left out of the report's list.
std::expected<LinkInfo, std::string_view> read_link(const InspectContext& ctx, const cos::Dictionary& a,
                                                    std::uint64_t page, bool& has_javascript, Box& rect) {
    using Left = std::unexpected<std::string_view>;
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
    const cos::Dictionary* action = lookup_dictionary(doc, a, "A", keep_a);
    if (!action) return Left(kNoAction);
    auto s = name_value(doc, *action, "S");
    if (!s) return Left(kNoAction);
    if (*s == "URI") {
        const cos::Object* uri = action->get("URI");
        auto bytes = uri ? string_bytes(doc, *uri) : std::nullopt;
        if (!bytes) return Left(kNoAction);
        link.target = {LinkTarget::Kind::Uri, 0, cos::utf8_lossy(*bytes)};
    } else if (*s == "GoTo") {
        const cos::Object* d = action->get("D");
        auto p = d ? destination_page(ctx, *d, 0) : std::nullopt;
        if (!p) return Left(kNoPage);
        link.target = {LinkTarget::Kind::Page, *p, {}};
    } else {
        if (*s == "JavaScript") has_javascript = true;
        link.target = {LinkTarget::Kind::Action, 0, *s};
        if (*s == "Named") link.target.named = name_value(doc, *action, "N").value_or("");
    }
    return link;
}

}  // namespace

namespace {

// The entries of an annotation that the report reads.
constexpr std::string_view kAnnotationKeys[] = {"Subtype",  "Rect", "Dest", "A",  "FS", "Contents", "C", "DA",
                                                "QuadPoints", "IRT", "T",   "NM", "State", "IT",  "M", "F"};

}  // namespace

namespace {

// One page's part of read_annotations, added to `lists` (a DocumentReport, or PageAnnotations).
template <class Lists>
void page_annotations(const InspectContext& ctx, std::size_t p, Lists& lists, bool comments, bool keep_read,
                      AnnotationReader* reader) {
    const cos::Document& doc = *ctx.document;
    // An annotation's dictionary: parsed whole and kept in the document's cache for later readers,
    // or, when no one reads the document after the report, only the entries the report reads.
    auto annotation = [&](const cos::Object& value, cos::ObjectRef& held, cos::Resolved& keep) {
        const cos::ObjectId* r = value.as_reference();
        if (!keep_read && r) {
            held = doc.get_keys(r->number, kAnnotationKeys);
            if (!held->is_reference()) return held->dict();
        }
        return (keep = doc.lookup(value))->dict();
    };
    const cos::Object* annots_value = ctx.pages[p].get("Annots");
    if (!annots_value) return;
    const cos::Resolved keep_annots = doc.lookup(*annots_value);
    const cos::Array* annots = keep_annots->as_array();
    if (!annots) return;
    for (std::size_t j = 0; j < annots->size(); ++j) {
        cos::ObjectRef held;
        cos::Resolved keep;
        const cos::Dictionary* a = annotation((*annots)[j], held, keep);
        if (!a) continue;
        if (reader) reader->read(doc, p, j, *a);
        auto subtype = name_value(doc, *a, "Subtype");
        if (!subtype) continue;
        if (*subtype == "Link") {
            Box rect{};
            auto link = read_link(ctx, *a, p, lists.has_javascript, rect);
            if (link) lists.links.push_back(std::move(*link));
            else lists.unlisted_links.push_back({p, rect, lists.links.size(), std::string(link.error())});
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
                      AnnotationReader* reader) {
    if (reader) reader->begin(ctx.pages.size());
    // Pages in page order, so links and attachments come out the same on every run.
    for (std::size_t p = 0; p < ctx.pages.size(); ++p) page_annotations(ctx, p, report, comments, keep_read, reader);
    sort_annotations(report.annotations);
}

void read_layers(const InspectContext& ctx, const cos::Dictionary& catalog, DocumentReport& report) {
    const cos::Document& doc = *ctx.document;
    cos::Resolved keep_oc, keep_d, keep_ocgs;
    const cos::Dictionary* oc = lookup_dictionary(doc, catalog, "OCProperties", keep_oc);
    if (!oc) return;
    std::set<cos::ObjectId> off, on;
    bool base = true;
    if (const cos::Dictionary* d = lookup_dictionary(doc, *oc, "D", keep_d)) {
        auto collect = [&](std::string_view key, std::set<cos::ObjectId>& into) {
            cos::Resolved keep;
            if (auto arr = lookup_array(doc, *d, key, keep))
                for (const cos::Object& e : *arr)
                    if (auto r = e.as_reference()) into.insert(*r);
        };
        collect("OFF", off);
        base = name_value(doc, *d, "BaseState") != "OFF";
        collect("ON", on);
    }
    const cos::Array* ocgs = lookup_array(doc, *oc, "OCGs", keep_ocgs);
    if (!ocgs) return;
    for (const cos::Object& e : *ocgs) {
        auto r = e.as_reference();
        if (!r) continue;
        cos::Resolved keep;
        const cos::Dictionary* g = (keep = doc.lookup(e))->dict();
        if (!g) continue;
        LayerInfo layer;
        layer.visible = off.contains(*r) ? false : on.contains(*r) ? true : base;
        layer.name = text_value(doc, *g, "Name").value_or("Layer");
        layer.object_number = r->number;
        layer.generation = r->generation;
        report.layers.push_back(std::move(layer));
    }
}

namespace {

// The entries of resources, fonts, their descendants, descriptors and encodings that the report
// reads.
constexpr std::string_view kResourceKeys[] = {"Font"};
constexpr std::string_view kFontKeys[] = {"BaseFont", "Subtype", "Encoding", "FontDescriptor", "DescendantFonts"};
constexpr std::string_view kDescendantKeys[] = {"FontDescriptor"};
constexpr std::string_view kDescriptorKeys[] = {"FontFile", "FontFile2", "FontFile3"};
constexpr std::string_view kEncodingKeys[] = {"Type"};

// The dictionary `value` gives, an object of its own read with only `keys` (as get_keys reads it,
// not kept in the document's cache), or resolved the ordinary way; null when it is none.
const cos::Dictionary* keyed_dictionary(const cos::Document& doc, const cos::Object* value,
                                        std::span<const std::string_view> keys, cos::ObjectRef& held,
                                        cos::Resolved& keep) {
    if (!value) return nullptr;
    if (const cos::ObjectId* r = value->as_reference()) {
        held = doc.get_keys(r->number, keys);
        if (!held->is_reference()) return held->dict();
    }
    return (keep = doc.lookup(*value))->dict();
}

}  // namespace

namespace {

using FontKey = std::tuple<std::string, std::string, bool>;  // name, kind, embedded: listed once

// The fonts of pages [first, last), each key once, in the order the pages use them.
std::vector<FontEntry> page_fonts(const InspectContext& ctx, std::size_t first, std::size_t last) {
    const cos::Document& doc = *ctx.document;
    std::vector<FontEntry> out;
    std::set<FontKey> seen;
    // Resources, font lists and fonts met before by reference add nothing: pages share them.
    cos::ObjectIdSet met_resources, met_lists, met_fonts;
    auto met_before = [](cos::ObjectIdSet& met, const cos::Object* value) {
        const cos::ObjectId* r = value ? value->as_reference() : nullptr;
        return r && !met.insert(*r);
    };
    std::vector<const cos::DictEntry*> entries;
    for (std::size_t p = first; p < last; ++p) {
        const pagetree::PageNode& page = ctx.pages[p];
        cos::ObjectRef held_res;
        cos::Resolved keep_res, keep_fonts;
        const cos::Object* resources = page.get("Resources");
        if (met_before(met_resources, resources)) continue;
        const cos::Dictionary* res = keyed_dictionary(doc, resources, kResourceKeys, held_res, keep_res);
        if (res && met_before(met_lists, res->get("Font"))) continue;
        const cos::Dictionary* fonts = res ? lookup_dictionary(doc, *res, "Font", keep_fonts) : nullptr;
        if (!fonts) continue;
        entries.clear();
        for (const cos::DictEntry& e : fonts->entries())
            if (!met_before(met_fonts, &e.value)) entries.push_back(&e);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const cos::DictEntry* a, const cos::DictEntry* b) { return a->key < b->key; });
        for (const cos::DictEntry* e : entries) {
            cos::ObjectRef held_font;
            cos::Resolved keep_font;
            const cos::Dictionary* font = keyed_dictionary(doc, &e->value, kFontKeys, held_font, keep_font);
            if (!font) continue;
            std::string name = "(unnamed)";
            if (const cos::Object* bf = font->get("BaseFont"); bf && bf->as_name())
                name = cos::utf8_lossy(bf->as_name()->bytes);
            std::string subtype = name_value(doc, *font, "Subtype").value_or(std::string());
            FontEntry entry;
            cos::ObjectRef held_enc;
            cos::Resolved keep_enc;
            if (const cos::Object* enc = font->get("Encoding")) {
                const cos::Object* ev = enc;
                if (const cos::ObjectId* r = enc->as_reference()) ev = &*(held_enc = doc.get_keys(r->number, kEncodingKeys));
                if (ev->is_reference()) ev = &*(keep_enc = doc.lookup(*enc));
                if (ev->is_stream()) entry.encoding = "Embedded CMap";
                else if (ev->is_dictionary()) entry.encoding = "Custom";
                else if (auto n = ev->as_name()) entry.encoding = cos::utf8_lossy(n->bytes);
            }
            cos::ObjectRef held_desc, held_desc_font, held_desc2;
            cos::Resolved keep_desc, keep_desc_font, keep_desc2, keep_df;
            const cos::Dictionary* descriptor =
                keyed_dictionary(doc, font->get("FontDescriptor"), kDescriptorKeys, held_desc, keep_desc);
            if (!descriptor) {
                const cos::Array* df = lookup_array(doc, *font, "DescendantFonts", keep_df);
                const cos::Dictionary* first =
                    df && !df->empty() ? keyed_dictionary(doc, &df->front(), kDescendantKeys, held_desc_font, keep_desc_font)
                                       : nullptr;
                descriptor = first ? keyed_dictionary(doc, first->get("FontDescriptor"), kDescriptorKeys, held_desc2, keep_desc2)
                                   : nullptr;
            }
            bool embedded = subtype == "Type3";
            if (!embedded && descriptor)
                embedded = descriptor->contains_key("FontFile") || descriptor->contains_key("FontFile2") ||
                           descriptor->contains_key("FontFile3");
            bool subset = false;
            if (name.size() >= 8 && name[6] == '+' &&
                std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
                subset = true;
                name.erase(0, 7);
            }
            if (!seen.emplace(name, subtype, embedded).second) continue;
            entry.name = std::move(name);
            entry.subtype = std::move(subtype);
            entry.embedded = embedded;
            entry.subset = subset;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

// The fonts of consecutive page ranges, in page order, as one reading over all of them lists them.
std::vector<FontEntry> joined_fonts(std::vector<std::vector<FontEntry>> parts) {
    std::vector<FontEntry> out;
    std::set<FontKey> seen;
    for (std::vector<FontEntry>& part : parts)
        for (FontEntry& entry : part)
            if (seen.emplace(entry.name, entry.subtype, entry.embedded).second) out.push_back(std::move(entry));
    return out;
}

void add_fonts(DocumentReport& report, std::vector<FontEntry> fonts) {
    report.fonts.insert(report.fonts.end(), std::make_move_iterator(fonts.begin()), std::make_move_iterator(fonts.end()));
    if (report.fonts.size() >= 2)
        std::stable_sort(report.fonts.begin(), report.fonts.end(),
                         [](const FontEntry& a, const FontEntry& b) { return a.name < b.name; });
}

}  // namespace

void read_fonts(const InspectContext& ctx, DocumentReport& report) { add_fonts(report, page_fonts(ctx, 0, ctx.pages.size())); }

namespace {

// The outline as the catalog gives it.
std::vector<OutlineItem> document_outline(const InspectContext& ctx) {
    const cos::Document& doc = *ctx.document;
    cos::Resolved keep_cat, keep_outlines;
    const cos::Dictionary* catalog = lookup_dictionary(doc, doc.trailer(), "Root", keep_cat);
    const cos::Dictionary* outlines = catalog ? lookup_dictionary(doc, *catalog, "Outlines", keep_outlines) : nullptr;
    const cos::Object* first = outlines ? outlines->get("First") : nullptr;
    if (!first) return {};
    return read_whole_outline(ctx, *first);
}

// What read_annotations reads of one page.
struct PageAnnotations {
    std::vector<LinkInfo> links;
    std::vector<UnlistedLink> unlisted_links;  // `before` counts this page's links
    std::vector<AnnotationInfo> annotations;
    std::vector<AttachmentInfo> attachments;
    bool has_javascript = false;
};

constexpr std::size_t kPagesPerAnnotationReader = 4;  // pages a thread reads the annotations of, at least

// Thrown on a helper thread whose reading ahead is refused: what it read is not kept.
struct ReadRefused {};

// read_annotations with the pages on several threads, their reads quiet; refused when a read failed,
// the annotations then to be read in order.
void read_annotations_ahead(const InspectContext& ctx, DocumentReport& report, bool comments, bool keep_read,
                            AnnotationReader* reader) {
    const std::size_t count = ctx.pages.size();
    const std::size_t threads = cos::threads_for(count, kPagesPerAnnotationReader);
    if (threads == 1) return read_annotations(ctx, report, comments, keep_read, reader);
    std::vector<PageAnnotations> pages(count);
    if (reader) reader->begin(count);
    if (!cos::run_parallel_quietly(count, threads, 1, [&](std::size_t p) {
            page_annotations(ctx, p, pages[p], comments, keep_read, reader);
            return true;
        }))
        throw ReadRefused{};
    auto append = [](auto& to, auto& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    // Each list made once at its full size: grown page by page, it would take fresh memory at each
    // doubling and move what it holds.
    std::size_t links = 0, annotations = 0, attachments = 0;
    for (const PageAnnotations& page : pages) {
        links += page.links.size();
        annotations += page.annotations.size();
        attachments += page.attachments.size();
    }
    report.links.reserve(report.links.size() + links);
    report.annotations.reserve(report.annotations.size() + annotations);
    report.attachments.reserve(report.attachments.size() + attachments);
    for (PageAnnotations& page : pages) {
        for (UnlistedLink& link : page.unlisted_links) link.before += report.links.size();
        append(report.unlisted_links, page.unlisted_links);
        append(report.links, page.links);
        append(report.annotations, page.annotations);
        append(report.attachments, page.attachments);
        report.has_javascript = report.has_javascript || page.has_javascript;
    }
    sort_annotations(report.annotations);
}

constexpr std::size_t kPagesPerFontReader = 512;  // pages a thread reads the fonts of, at least
constexpr std::size_t kFontReaders = 4;             // threads that read fonts ahead, at most

// The rows of the form's fields, in the order of its /Fields.
std::vector<FormFieldRow> form_fields(const InspectContext& ctx, const cos::Dictionary& form) {
    std::vector<FormFieldRow> rows;
    cos::Resolved keep_fields;
    if (const cos::Array* fields = lookup_array(*ctx.document, form, "Fields", keep_fields)) {
        VisitedIds visited;
        for (const cos::Object& f : *fields) read_field(ctx, f, InheritedField{}, rows, visited, 0);
    }
    return rows;
}

// The catalog's /AcroForm, when it is a dictionary.
const cos::Dictionary* form_of(const cos::Document& doc, cos::Resolved& keep_catalog, cos::Resolved& keep_form) {
    const cos::Dictionary* catalog = lookup_dictionary(doc, doc.trailer(), "Root", keep_catalog);
    return catalog ? lookup_dictionary(doc, *catalog, "AcroForm", keep_form) : nullptr;
}

// The caller's reader of the annotations, when the walk reads them whole.
AnnotationReader* annotation_reader(const InspectOptions& options, bool keep_read) {
    return keep_read ? options.annotations : nullptr;
}

// Sections read on helper threads while the page boxes are worked out, the outline and the
// annotations each on its own.
struct ReadAhead {
    std::optional<SideRead<std::vector<OutlineItem>>> outline;
    std::optional<SideRead<DocumentReport>> annotations;  // links, comments, attachments, scripts
    std::optional<SideRead<std::vector<FormFieldRow>>> fields;
    std::array<std::optional<SideRead<std::vector<FontEntry>>>, kFontReaders> fonts;  // consecutive page ranges

    // The fonts read ahead, or none when a part was not.
    std::optional<std::vector<FontEntry>> take_fonts() {
        std::vector<std::vector<FontEntry>> parts;
        bool complete = fonts[0].has_value();
        for (auto& part : fonts) {
            if (!part) continue;
            std::optional<std::vector<FontEntry>> read = part->take();
            if (read) parts.push_back(std::move(*read));
            else complete = false;
        }
        if (!complete) return std::nullopt;
        return joined_fonts(std::move(parts));
    }
};

void start_reading_ahead(ReadAhead& ahead, const InspectContext& ctx, const InspectOptions& options, bool keep_read) {
    ahead.annotations.emplace([&ctx, comments = options.comments, keep_read, reader = annotation_reader(options, keep_read)] {
        DocumentReport read;
        read_annotations_ahead(ctx, read, comments, keep_read, reader);
        return read;
    });
    ahead.outline.emplace([&ctx] { return document_outline(ctx); });
    cos::Resolved keep_catalog;
    const cos::Dictionary* catalog = lookup_dictionary(*ctx.document, ctx.document->trailer(), "Root", keep_catalog);
    if (catalog && catalog->contains_key("AcroForm"))
        ahead.fields.emplace([&ctx]() -> std::vector<FormFieldRow> {
            cos::Resolved keep_catalog, keep_form;
            const cos::Dictionary* form = form_of(*ctx.document, keep_catalog, keep_form);
            return form ? form_fields(ctx, *form) : std::vector<FormFieldRow>();
        });
    if (options.fonts) {
        const std::size_t count = ctx.pages.size();
        const std::size_t parts = std::clamp<std::size_t>(count / kPagesPerFontReader, 1, kFontReaders);
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t first = count * part / parts, last = count * (part + 1) / parts;
            ahead.fonts[part].emplace([&ctx, first, last] { return page_fonts(ctx, first, last); });
        }
    }
}

// `keep_read`: objects read stay in the document's cache, for readers after the report.
// `ahead`, when given, is reading sections meanwhile.
void inspect_structure(const InspectContext& ctx, DocumentReport& report, const InspectOptions& options, bool keep_read,
                       ReadAhead* ahead = nullptr) {
    const cos::Document& doc = *ctx.document;
    // 1. encryption
    report.encrypted =
        doc.trailer().contains_key("Encrypt") || doc.read_handler() != nullptr || doc.encrypt_key_dropped();
    // 2. Info
    cos::Resolved keep_info;
    if (const cos::Dictionary* info = lookup_dictionary(doc, doc.trailer(), "Info", keep_info)) {
        report.title = text_value(doc, *info, "Title");
        report.author = text_value(doc, *info, "Author");
        report.subject = text_value(doc, *info, "Subject");
        report.keywords = text_value(doc, *info, "Keywords");
        report.creator = text_value(doc, *info, "Creator");
        report.producer = text_value(doc, *info, "Producer");
    }
    // 3. catalog
    cos::Resolved keep_cat;
    const cos::Dictionary* catalog = lookup_dictionary(doc, doc.trailer(), "Root", keep_cat);
    if (!catalog) return;
    // 4. tagged
    cos::Resolved keep_mark;
    if (const cos::Dictionary* mark = lookup_dictionary(doc, *catalog, "MarkInfo", keep_mark)) {
        const cos::Object* marked = mark->get("Marked");
        report.tagged = marked && marked->as_bool() && *marked->as_bool();
    }
    // 5. page labels
    read_page_labels(ctx, *catalog, report);
    // 6. outline
    std::optional<std::vector<OutlineItem>> outline = ahead && ahead->outline ? ahead->outline->take() : std::nullopt;
    report.outline = outline ? std::move(*outline) : document_outline(ctx);
    // 7. annotations, links, file-attachment annotations
    std::optional<DocumentReport> annotations =
        ahead && ahead->annotations ? ahead->annotations->take() : std::nullopt;
    if (annotations) {
        DocumentReport& read = *annotations;
        report.links = std::move(read.links);
        report.unlisted_links = std::move(read.unlisted_links);
        report.annotations = std::move(read.annotations);
        report.attachments = std::move(read.attachments);
        report.has_javascript = report.has_javascript || read.has_javascript;
    } else {
        read_annotations(ctx, report, options.comments, keep_read, annotation_reader(options, keep_read));
    }
    // The reader's walk is the one kept: a walk ahead whose reads failed was begun again above.
    if (AnnotationReader* reader = annotation_reader(options, keep_read)) reader->end();
    // 8. form fields
    cos::Resolved keep_form;
    const cos::Dictionary* form = lookup_dictionary(doc, *catalog, "AcroForm", keep_form);
    if (form) {
        std::optional<std::vector<FormFieldRow>> read = ahead && ahead->fields ? ahead->fields->take() : std::nullopt;
        report.fields = read ? std::move(*read) : form_fields(ctx, *form);
        if (std::any_of(report.fields.begin(), report.fields.end(), [](const FormFieldRow& r) { return r.has_actions; }))
            report.has_javascript = true;
    }
    // 9. XFA
    bool needs_rendering = false;
    if (const cos::Object* nr = catalog->get("NeedsRendering")) {
        cos::Resolved keep;
        if (auto b = (keep = doc.lookup(*nr))->as_bool()) needs_rendering = *b;
    }
    if (form && form->contains_key("XFA")) report.xfa = needs_rendering || report.fields.empty();
    // 10, 11. layers and fonts
    read_layers(ctx, *catalog, report);
    if (options.fonts) {
        std::optional<std::vector<FontEntry>> fonts = ahead ? ahead->take_fonts() : std::nullopt;
        if (fonts) add_fonts(report, std::move(*fonts));
        else read_fonts(ctx, report);
    }
    // 12. embedded files and document scripts
    cos::Resolved keep_names, keep_ef;
    if (const cos::Dictionary* names = lookup_dictionary(doc, *catalog, "Names", keep_names)) {
        if (const cos::Dictionary* ef = lookup_dictionary(doc, *names, "EmbeddedFiles", keep_ef)) {
            VisitedIds visited;
            for (NameTreeEntry& e : name_tree_entries(ctx, *ef, visited, 0)) {
                AttachmentSource source = AttachmentSource::embedded_file(e.key);
                report.attachments.push_back(read_file_spec(doc, std::move(e.key), e.value, std::move(source)));
            }
        }
        if (names->contains_key("JavaScript")) report.has_javascript = true;
    }
}

}  // namespace

void inspect_structure(const InspectContext& ctx, DocumentReport& report, const InspectOptions& options) {
    inspect_structure(ctx, report, options, true);
}

namespace {

constexpr std::size_t kMaxParentChain = 64;  // deeper /Parent chains are left to the interpreter

// The value, resolved, with at least the entries the tree reader reads; a reference to a
// reference is followed the ordinary way. What the reader holds is taken without a hold of its own:
// threads walking the same nodes would otherwise all write to their counts.
const cos::Object& read_node(const detail::TreeReader& tree, const cos::Object& value, cos::ObjectRef& keep_object,
                             cos::Resolved& keep) {
    if (auto r = value.as_reference()) {
        if (const cos::Object* held = tree.held(r->number); held && !held->is_reference()) return *held;
        keep_object = tree.get(r->number);
        if (!keep_object->is_reference()) return *keep_object;
    }
    keep = tree.document().lookup(value);
    return *keep;
}

// The attributes a page's boxes come from.
constexpr std::array<std::string_view, 3> kBoxKeys{"MediaBox", "CropBox", "Rotate"};

// Values found up a /Parent chain, with what keeps them alive.
struct Inherited {
    std::array<const cos::Object*, kBoxKeys.size()> values{};  // resolved; null where no node has the key
    std::array<cos::ObjectRef, kBoxKeys.size()> nodes;          // the node each is a direct value of
    std::array<cos::Resolved, kBoxKeys.size()> resolved;
};

// The first value of each key on the page or up its /Parent chain, resolved, as the interpreter
// looks attributes up; false when the chain is cyclic or too deep before every key is found, or a
// value found is null.
bool inheritable(const detail::TreeReader& tree, const cos::Dictionary& page, Inherited& out) {
    const cos::Document& doc = tree.document();
    const cos::Dictionary* node = &page;
    cos::ObjectRef held;  // keeps `node` alive
    std::array<cos::ObjectId, kMaxParentChain> seen;
    std::size_t seen_count = 0;
    std::size_t pending = kBoxKeys.size();
    for (std::size_t depth = 0; node && depth < kMaxParentChain; ++depth) {
        for (std::size_t k = 0; k < kBoxKeys.size(); ++k) {
            if (out.values[k]) continue;
            const cos::Object* v = node->get(kBoxKeys[k]);
            if (!v) continue;
            out.resolved[k] = doc.lookup(*v);
            if (out.resolved[k]->is_null()) return false;
            out.values[k] = &*out.resolved[k];
            out.nodes[k] = held;
            --pending;
        }
        if (pending == 0) return true;
        const cos::Object* parent = node->get("Parent");
        if (!parent) return true;
        if (auto r = parent->as_reference()) {
            if (std::find(seen.begin(), seen.begin() + seen_count, *r) != seen.begin() + seen_count) return false;
            seen[seen_count++] = *r;
        }
        cos::ObjectRef next_object;
        cos::Resolved next;
        node = read_node(tree, *parent, next_object, next).dict();
        held = next_object ? std::move(next_object) : next.keep();
    }
    return !node;
}

// A box array as the interpreter reads it: four numbers (NaN for anything else), zeros when the
// value is not an array of at least four, corners put in order.
std::array<double, 4> box_value(const cos::Document& doc, const cos::Object* value) {
    std::array<double, 4> out{};
    const cos::Array* arr = value ? value->as_array() : nullptr;
    if (!arr || arr->size() < 4) return out;
    for (std::size_t i = 0; i < 4; ++i) {
        const cos::Resolved keep = doc.lookup((*arr)[i]);
        const cos::Object& v = *keep;
        if (auto n = v.as_integer()) out[i] = static_cast<double>(*n);
        else if (auto d = v.as_real()) out[i] = *d;
        else out[i] = NAN;
    }
    if (out[0] > out[2]) std::swap(out[0], out[2]);
    if (out[1] > out[3]) std::swap(out[1], out[3]);
    return out;
}

// Whether every inner node of the page tree states the number of pages below it: the interpreter
// finds a page by index through these counts, so only then do both layers list the same pages.
std::optional<std::uint64_t> counted_pages(const detail::TreeReader& tree, const cos::Object& node_ref,
                                           cos::ObjectIdSet& seen, std::size_t depth) {
    if (depth > kMaxParentChain) return std::nullopt;
    if (auto r = node_ref.as_reference(); r && !seen.insert(*r)) return std::nullopt;
    const cos::Document& doc = tree.document();
    cos::ObjectRef keep_node;
    cos::Resolved keep;
    const cos::Dictionary* node = read_node(tree, node_ref, keep_node, keep).dict();
    if (!node) return std::nullopt;
    const cos::Resolved keep_kids = doc.lookup(node->get("Kids"));
    const cos::Array* kids = keep_kids->as_array();
    const cos::Resolved keep_type = doc.lookup(node->get("Type"));
    const cos::Name* type_name = keep_type->as_name();
    if (type_name && type_name->bytes == "Pages" && !kids) return std::nullopt;  // an odd node: ask the interpreter
    if (!kids || (type_name && type_name->bytes == "Page")) return 1;
    std::uint64_t total = 0;
    for (const cos::Object& kid : *kids) {
        auto n = counted_pages(tree, kid, seen, depth + 1);
        if (!n) return std::nullopt;
        total += *n;
    }
    const cos::Object* count = node->get("Count");
    const std::int64_t* stated = count ? count->as_integer() : nullptr;
    if (!stated || *stated < 0 || static_cast<std::uint64_t>(*stated) != total) return std::nullopt;
    return total;
}

// A thread reads at least this many objects of a level: below it, starting threads and their
// allocation arenas costs more than the parsing they share, the more so on a busy machine.
constexpr std::size_t kObjectsPerReader = 256;
constexpr std::size_t kMaxReaders = 8;            // threads that read page-tree objects ahead of the walks
constexpr std::size_t kObjectsPerRun = 128;       // objects a reader takes at a time
constexpr std::size_t kMaxTreeLevels = 64;        // deeper levels are read when the walks reach them
constexpr std::size_t kPagesPerBoxReader = 512;   // pages a thread works out the boxes of, at least
constexpr std::size_t kPagesPerBoxRun = 256;      // pages it takes at a time

}  // namespace

detail::TreeReader::TreeReader(const cos::Document& document, std::span<const std::string_view> keys)
    : document_(document), keys_(keys) {}

const cos::ObjectRef* detail::TreeReader::read_ahead_ref(std::uint32_t number) const {
    auto it = std::lower_bound(read_.begin(), read_.end(), number,
                               [](const auto& entry, std::uint32_t n) { return entry.first < n; });
    return it != read_.end() && it->first == number ? &it->second : nullptr;
}

cos::ObjectRef detail::TreeReader::get(std::uint32_t number) const {
    if (const cos::ObjectRef* read = read_ahead_ref(number)) return *read;
    return read_now(number);
}

const cos::Object* detail::TreeReader::held(std::uint32_t number) const {
    const cos::ObjectRef* read = read_ahead_ref(number);
    return read ? read->get() : nullptr;
}

cos::ObjectRef detail::TreeReader::read_now(std::uint32_t number) const {
    return keys_.empty() ? document_.get(number) : document_.get_keys(number, keys_);
}

// Level by level: the objects of one level are read on several threads (cos::Document reads are
// safe from any number of threads), then their kids make the next level.
void detail::TreeReader::read_ahead() {
    cos::ObjectRef keep_root;
    const cos::Dictionary* catalog =
        document_.root_ref() ? (keep_root = document_.get(*document_.root_ref()))->dict() : nullptr;
    const cos::Object* pages = catalog ? catalog->get("Pages") : nullptr;
    const cos::ObjectId* top = pages ? pages->as_reference() : nullptr;
    if (!top) return;
    const cos::ObjectRef root = read_now(top->number);
    std::vector<std::pair<std::uint32_t, cos::ObjectRef>> done{{top->number, root}};
    std::size_t most_readers = std::min(available_parallelism(), kMaxReaders);

    std::vector<std::uint32_t> level;
    cos::ObjectIdSet queued;  // by number alone
    queued.insert({top->number, 0});
    auto kids_of = [](const cos::Object& node) -> const cos::Array* {
        const cos::Dictionary* dict = node.dict();
        const cos::Object* kids = dict ? dict->get("Kids") : nullptr;
        return kids ? kids->as_array() : nullptr;
    };
    auto add_kids = [&](const cos::Array* kids, std::vector<std::uint32_t>& into) {
        if (!kids) return;
        for (const cos::Object& kid : *kids)
            if (auto r = kid.as_reference(); r && queued.insert({r->number, 0})) into.push_back(r->number);
    };
    add_kids(kids_of(*root), level);
    for (std::size_t depth = 0; depth < kMaxTreeLevels && !level.empty(); ++depth) {
        std::vector<cos::ObjectRef> objects(level.size());
        std::vector<const cos::Array*> kids(level.size());  // inside objects[j]
        // Runs of neighbouring objects, which mostly share an object stream: threads taking one
        // object each would all wait on the same stream's decoding.
        cos::run_parallel(level.size(), std::min(most_readers, level.size() / kObjectsPerReader), kObjectsPerRun,
                          [&](std::size_t j) {
                              objects[j] = read_now(level[j]);
                              kids[j] = kids_of(*objects[j]);
                          });
        std::vector<std::uint32_t> below;
        done.reserve(done.size() + level.size());
        for (std::size_t i = 0; i < level.size(); ++i) {
            add_kids(kids[i], below);
            done.emplace_back(level[i], std::move(objects[i]));
        }
        level = std::move(below);
    }
    std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    read_ = std::move(done);
}

std::optional<std::uint64_t> detail::counted_tree_pages(const TreeReader& tree) {
    const cos::Document& doc = tree.document();
    cos::ObjectRef keep_root;
    const cos::Dictionary* catalog = doc.root_ref() ? (keep_root = doc.get(*doc.root_ref()))->dict() : nullptr;
    const cos::Object* top = catalog ? catalog->get("Pages") : nullptr;
    if (!top) return std::nullopt;
    cos::ObjectIdSet seen;
    seen.reserve(tree.size());
    return counted_pages(tree, *top, seen, 0);
}

namespace {

// Whether the /Parent chain found the values the walk gives the page.
bool same_as_walk(const cos::Document& doc, const pagetree::PageNode& page, const Inherited& found) {
    for (std::size_t k = 0; k < kBoxKeys.size(); ++k) {
        const cos::Object* walked = page.get(kBoxKeys[k]);
        if (!walked || !found.values[k]) {
            if (walked || found.values[k]) return false;
            continue;
        }
        const cos::Resolved value = doc.lookup(*walked);
        if (&*value != found.values[k] && *value != *found.values[k]) return false;  // mostly the same object
    }
    return true;
}

// The boxes of the pages whose dictionaries `page_at` gives, in order; none where `walked` (when
// given) inherits otherwise than up /Parent. `counted`, when given, is what
// detail::counted_tree_pages gave.
template <class PageAt>
std::optional<std::vector<detail::PageBoxes>> boxes_of(const detail::TreeReader& tree, std::size_t count,
                                                       const PageAt& page_at,
                                                       const std::vector<pagetree::PageNode>* walked = nullptr,
                                                       const std::optional<std::uint64_t>* counted = nullptr) {
    const cos::Document& doc = tree.document();
    if ((counted ? *counted : detail::counted_tree_pages(tree)) != count) return std::nullopt;
    // One page's boxes; none where the page's reading might differ from the interpreter's.
    auto page_boxes = [&](std::size_t i) -> std::optional<detail::PageBoxes> {
        cos::ObjectRef keep_page = page_at(i);
        const cos::Dictionary* dict = keep_page ? keep_page->dict() : nullptr;
        if (!dict) return std::nullopt;
        Inherited found;
        if (!inheritable(tree, *dict, found)) return std::nullopt;
        if (walked && !same_as_walk(doc, (*walked)[i], found)) return std::nullopt;
        const auto [media, crop, rotate] = found.values;
        detail::PageBoxes b;
        b.media = box_value(doc, media);
        b.crop = crop && crop->as_array() ? box_value(doc, crop) : b.media;
        if (const std::int64_t* r = rotate ? rotate->as_integer() : nullptr) {
            std::int64_t v = *r % 360;
            if (v < 0) v += 360;
            b.quarter_turns = static_cast<int>(v / 90);
        }
        return b;
    };
    std::vector<detail::PageBoxes> out;
    // Many pages on several threads, their reads quiet: kept only when every page was read without
    // a failed read and none refused, else read again in order, failures reported as they come.
    const std::size_t readers = std::min({available_parallelism(), kMaxReaders, count / kPagesPerBoxReader});
    if (readers > 1) {
        out.resize(count);
        if (cos::run_parallel_quietly(count, readers, kPagesPerBoxRun, [&](std::size_t i) {
                std::optional<detail::PageBoxes> b = page_boxes(i);
                if (b) out[i] = *b;
                return b.has_value();
            }))
            return out;
        out.clear();
    }
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<detail::PageBoxes> b = page_boxes(i);
        if (!b) return std::nullopt;
        out.push_back(*b);
    }
    return out;
}

}  // namespace

std::optional<std::vector<detail::PageBoxes>> detail::object_layer_boxes(const cos::Document& doc,
                                                                          const std::vector<pagetree::Page>& pages) {
    const TreeReader tree(doc);
    return boxes_of(tree, pages.size(), [&](std::size_t i) { return tree.get(pages[i].id.number); });
}

std::optional<std::vector<detail::PageBoxes>> detail::object_layer_boxes(const TreeReader& tree,
                                                                          const std::vector<pagetree::PageNode>& pages,
                                                                          const std::optional<std::uint64_t>* counted) {
    return boxes_of(tree, pages.size(), [&](std::size_t i) { return pages[i].object; }, &pages, counted);
}

namespace {

// The boxes of the pages the walk listed, from the values the walk gave them.
std::vector<detail::PageBoxes> walked_boxes(const cos::Document& doc, const std::vector<pagetree::PageNode>& pages) {
    std::vector<detail::PageBoxes> out;
    out.reserve(pages.size());
    for (const pagetree::PageNode& page : pages) {
        const cos::Resolved media = doc.lookup(page.get("MediaBox"));
        const cos::Resolved crop = doc.lookup(page.get("CropBox"));
        const cos::Resolved rotate = doc.lookup(page.get("Rotate"));
        detail::PageBoxes b;
        b.media = box_value(doc, &*media);
        b.crop = crop->as_array() ? box_value(doc, &*crop) : b.media;
        if (const std::int64_t* r = rotate->as_integer()) {
            std::int64_t v = *r % 360;
            if (v < 0) v += 360;
            b.quarter_turns = static_cast<int>(v / 90);
        }
        out.push_back(b);
    }
    return out;
}

// What the report reads of the page tree when it lists no fonts: the walk's and the boxes' entries
// and the annotations.
constexpr std::string_view kTreeKeys[] = {"Type", "Kids", "Count", "Parent", "MediaBox", "CropBox", "Rotate", "Annots"};

constexpr std::size_t kStreamsInflatedAhead = 16u << 20;  // cached bytes past which no more are inflated ahead

// Inflates the object streams the cross-reference index names, from the last: the page tree's
// walk, which needs them too, mostly meets them from the first, and each is inflated once.
// Ends at `stop`, or once the document's caches hold kStreamsInflatedAhead.
bool inflate_object_streams(const cos::Document& doc, const std::atomic<bool>& stop) {
    std::vector<std::uint32_t> streams;
    for (const auto& [number, entry] : doc.xref())
        if (entry.kind == cos::XrefEntry::Kind::Compressed && (streams.empty() || streams.back() != entry.stream))
            streams.push_back(entry.stream);
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
    for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
        if (stop.load(std::memory_order_relaxed) || doc.cached_bytes() >= kStreamsInflatedAhead) break;
        (void)doc.object_stream(*it);
    }
    return true;
}

// The object layer's side of the report, before the interpreter's view is known.
struct StructureLoad {
    std::unique_ptr<cos::Document> document;  // held by pointer: the context points into it
    std::optional<detail::TreeReader> tree;
    std::optional<InspectContext> context;
    std::optional<std::optional<std::uint64_t>> counted;  // detail::counted_tree_pages, when read meanwhile
    std::string failure;                    // the warning when the structure cannot be read
};

// `model`, when given, is the bytes already loaded: the structure is read through a copy of it.
StructureLoad load_structure(const Bytes& bytes, const std::optional<std::string>& password, bool fonts,
                             const cos::Document* model) {
    StructureLoad out;
    try {
        if (model) {
            out.document = std::make_unique<cos::Document>(model->clone());
        } else {
            std::optional<std::string_view> pw;
            if (password) pw = *password;
            auto loaded = cos::Document::load(bytes, pw);
            if (!loaded) {
                out.failure = fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}",
                                          cos::to_string(loaded.error()));
                return out;
            }
            out.document = std::make_unique<cos::Document>(std::move(*loaded));
        }
        // The named destinations do not depend on the pages: read them meanwhile.
        const cos::Document& doc = *out.document;
        SideRead<NamedDestinations> destinations([&doc] { return document_destinations(doc); });
        // The fonts need the pages' resources: whole objects then.
        // The tree's walk inflates object streams one after another on this thread: meanwhile
        // another inflates them from the other end.
        std::atomic<bool> walked{false};
        SideRead<bool> streams([&doc, &walked] { return inflate_object_streams(doc, walked); });
        out.tree.emplace(doc, fonts ? std::span<const std::string_view>() : kTreeKeys);
        out.tree->read_ahead();
        const detail::TreeReader& tree = *out.tree;
        // The boxes need the tree's counts checked, a walk of its own: made meanwhile.
        SideRead<std::optional<std::uint64_t>> counted([&tree] { return detail::counted_tree_pages(tree); });
        auto pages = pagetree::list_page_nodes(doc, [&](cos::ObjectId id) { return tree.get(id.number); });
        walked.store(true, std::memory_order_relaxed);
        (void)streams.take();
        out.counted = counted.take();
        out.context.emplace(make_inspect_context(doc, std::move(pages), destinations.take()));
    } catch (...) {
        out.context.reset();
        out.failure = fmt::format("Document structure inspection crashed and was skipped: {}",
                                  crash_message(std::current_exception()));
    }
    return out;
}

}  // namespace

struct InspectionStart::State {
    Bytes bytes;
    std::optional<std::string> password;
    detail::InterpreterView view;
    std::exception_ptr crash;
    std::thread thread;

    // The open on a thread of its own, or here when no thread can start.
    static std::unique_ptr<State> start(const Bytes& bytes, const std::optional<std::string>& password) {
        auto state = std::make_unique<State>();
        state->bytes = bytes;
        state->password = password;
        State* s = state.get();
        try {
            state->thread = std::thread([s] { s->open(); });
        } catch (const std::system_error&) {
            s->open();  // one after the other
        }
        return state;
    }
    void open() {
        cos::thread_heap_in_large_pages();
        try {
            view = detail::open_for_inspection(bytes, password, false);
        } catch (...) {
            crash = std::current_exception();
        }
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    ~State() { wait(); }
};

InspectionStart::InspectionStart() = default;

InspectionStart::InspectionStart(const Bytes& bytes, const std::optional<std::string>& password) {
    if (bytes && bytes->size() > kMaxInterpretedFile) return;
    try {
        state_ = State::start(bytes, password);
    } catch (const std::bad_alloc&) {
    }
}

InspectionStart::InspectionStart(InspectionStart&&) noexcept = default;
InspectionStart& InspectionStart::operator=(InspectionStart&&) noexcept = default;
InspectionStart::~InspectionStart() = default;

std::unique_ptr<InspectionStart::State> take_started(InspectionStart* started, const Bytes& bytes,
                                                     const std::optional<std::string>& password) {
    if (!started || !started->state_) return nullptr;
    const InspectionStart::State& state = *started->state_;
    if (state.bytes != bytes || state.password != password) return nullptr;
    return std::move(started->state_);
}

namespace {

std::expected<DocumentReport, OpenError> inspect(const Bytes& bytes, const std::optional<std::string>& password,
                                                 const InspectOptions& options, const cos::Document* model,
                                                 InspectionStart* started) {
    using Fail = std::unexpected<OpenError>;
    if (bytes && bytes->size() > kMaxInterpretedFile) return Fail(OpenError{OpenError::Kind::Limit, too_large_text(bytes->size())});
    // The interpreter's open and the object layer's load and page walk read the same bytes
    // independently: run the interpreter's side on a thread of its own meanwhile, unless the
    // caller started it already.
    std::unique_ptr<InspectionStart::State> open = take_started(started, bytes, password);
    if (!open) open = InspectionStart::State::start(bytes, password);
    StructureLoad structure = load_structure(bytes, password, options.fonts, model);
    // The outline, the annotations and the fonts do not need the page boxes: read them meanwhile.
    ReadAhead ahead;
    if (structure.context && !structure.context->pages.empty())
        start_reading_ahead(ahead, *structure.context, options, model != nullptr);
    open->wait();
    detail::InterpreterView view = std::move(open->view);
    const std::exception_ptr view_crash = open->crash;
    if (view_crash)
        return Fail(OpenError{OpenError::Kind::NotReadable, fmt::format("the parser crashed: {}", crash_message(view_crash))});
    using S = detail::InterpreterView::Status;
    auto open_failure = [](const detail::InterpreterView& v) -> std::optional<OpenError> {
        switch (v.status) {
            case S::Ok: return std::nullopt;
            case S::Unreadable:
                return OpenError{OpenError::Kind::NotReadable, "no readable page tree or cross-reference data was found"};
            case S::PasswordRequired: return OpenError{OpenError::Kind::PasswordRequired, {}};
            case S::WrongPassword: return OpenError{OpenError::Kind::WrongPassword, {}};
            case S::Encryption:
                return OpenError{OpenError::Kind::Other, fmt::format("encryption not supported: {}", v.message)};
            case S::PageTree:
                return OpenError{OpenError::Kind::NotReadable, fmt::format("the page tree could not be read: {}", v.message)};
        }
        return std::nullopt;
    };
    if (auto failure = open_failure(view)) return Fail(std::move(*failure));
    // The pages are those the object layer's walk lists, whenever it lists any; the interpreter
    // draws them by their objects. Only a file the object layer lists no pages of is left to the
    // interpreter's own reading of the tree.
    std::optional<std::vector<detail::PageBoxes>> boxes;
    PageObjects page_objects;
    if (structure.context && !structure.context->pages.empty()) {
        try {
            const auto& pages = structure.context->pages;
            if (structure.document->warnings().empty())
                boxes = detail::object_layer_boxes(*structure.tree, pages,
                                                   structure.counted ? &*structure.counted : nullptr);
            if (!boxes) boxes = walked_boxes(*structure.document, pages);
            page_objects = detail::listed_pages(pages);
        } catch (...) {
            boxes.reset();
            page_objects.reset();
        }
    }
    if (boxes) {
        view.pages = std::move(*boxes);
    } else {
        try {
            view = detail::open_for_inspection(bytes, password, true);
        } catch (...) {
            return Fail(OpenError{OpenError::Kind::NotReadable,
                                  fmt::format("the parser crashed: {}", crash_message(std::current_exception()))});
        }
        // A tree the object layer reads but finds no page in, and the interpreter cannot walk:
        // no pages, with the object layer's warnings saying why.
        if (view.status == S::PageTree && structure.context) {
            view.status = S::Ok;
            view.pages.clear();
        }
        if (auto failure = open_failure(view)) return Fail(std::move(*failure));
    }

    DocumentReport base;
    base.page_objects = std::move(page_objects);
    base.version = version_text(view.version);
    base.file_size = bytes ? bytes->size() : 0;
    try {
        base.pages.reserve(view.pages.size());
        for (std::size_t i = 0; i < view.pages.size(); ++i) base.pages.push_back(page_info(view.pages[i], i));
    } catch (...) {
        return Fail(OpenError{OpenError::Kind::NotReadable,
                              fmt::format("the page tree could not be read: {}", crash_message(std::current_exception()))});
    }
    if (base.pages.empty() && !options.allow_no_pages) return Fail(OpenError{OpenError::Kind::NotReadable, "the document has no pages"});

    if (!structure.failure.empty()) {
        base.warnings.push_back(std::move(structure.failure));
        return base;
    }
    try {
        DocumentReport full = base;
        inspect_structure(*structure.context, full, options, model != nullptr, &ahead);
        return full;
    } catch (...) {
        base.warnings.push_back(fmt::format("Document structure inspection crashed and was skipped: {}",
                                            crash_message(std::current_exception())));
        return base;
    }
}

}  // namespace

std::expected<DocumentReport, OpenError> inspect_document(const Bytes& bytes,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options) {
    return inspect(bytes, password, options, nullptr, nullptr);
}

std::expected<DocumentReport, OpenError> inspect_document(const Bytes& bytes,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options, InspectionStart& started) {
    return inspect(bytes, password, options, nullptr, &started);
}

std::expected<DocumentReport, OpenError> inspect_document(const cos::Document& document,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options, InspectionStart& started) {
    return inspect(document.bytes(), password, options, &document, &started);
}

std::expected<DocumentReport, OpenError> inspect_document(const cos::Document& document,
                                                          const std::optional<std::string>& password,
                                                          InspectOptions options) {
    return inspect(document.bytes(), password, options, &document, nullptr);
}

}  // namespace qw::render
