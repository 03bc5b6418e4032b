/*
 * Works out a pass, fail, manual or skipped result for each rule and renders the results as an
 * HTML page. check() first gathers evidence: page content is scanned with its nested forms into
 * one shared PageScan, and a single walk over annotations fills the finding lists of five rules.
 * Only then does it go through the rules by number, turning that evidence, the catalog and the
 * structure info into findings. The structure namespace judges the rules that have no case of
 * their own here. report_html() needs nothing but the finished report and the rule table.
 */
#include "quirewell/a11y/check.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "quirewell/a11y/structure.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/content/content.hpp"
#include "quirewell/cos/resolve.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::a11y {

namespace {

constexpr std::uint64_t DECODE_LIMIT = std::uint64_t{1} << 30;  // one content stream, decoded
constexpr std::size_t MAX_FORM_DEPTH = 11;                       // forms nest at most 12 levels
// The cut is made once in check(), after a rule has gathered its findings, so a capped rule ends
// up with 201 entries, the last being the summary.
constexpr std::size_t MAX_FINDINGS = 200;                         // per rule, before the summary line
constexpr int MAX_FIELD_NODES = 64;                               // a field's parent chain
// Operations scanned per page across all its forms: forms drawing forms many times grow exponentially.
constexpr std::uint64_t SCAN_BUDGET = 20'000'000;

// A missing entry (null pointer) becomes a shared null object, so callers can chain a type test
// onto the result without checking first. The result can be tied to the holder, so callers keep
// the holder in scope for as long as they use the reference.
const cos::Object& resolve_in(const cos::Document& doc, const cos::Object* value, cos::ObjectRef& holder) {
    static const cos::Object null;
    return value ? cos::resolved(doc, *value, holder) : null;
}

// Returns a copy because the holder ends with this function. A missing entry or one of another
// type gives an empty dictionary, whose lookups simply find nothing.
cos::Dictionary dictionary_at(const cos::Document& doc, const cos::Dictionary& dict, cos::BytesView key) {
    cos::ObjectRef h;
    const cos::Dictionary* d = resolve_in(doc, dict.get(key), h).dict();
    return d ? *d : cos::Dictionary{};
}

// A decoding failure turns into zero bytes, so one bad stream adds no operations and the rest of
// the check carries on.
std::vector<std::uint8_t> decoded_or_empty(const cos::Stream& stream) {
    auto bytes = filters::decode_stream(stream, DECODE_LIMIT);
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// Contents may be one stream or an array of them. An array is joined before scanning because
// marked content opened in one stream may be closed in a later one, and scanning them separately
// would lose that nesting.
std::vector<std::uint8_t> content_bytes(const cos::Document& doc, const cos::Dictionary& page) {
    cos::ObjectRef h;
    const cos::Object& contents = resolve_in(doc, page.get("Contents"), h);
    if (const cos::Stream* s = contents.as_stream()) return decoded_or_empty(*s);
    std::vector<std::uint8_t> out;
    if (const cos::Array* items = contents.as_array()) {
        for (const auto& item : *items) {
            cos::ObjectRef ih;
            if (const cos::Stream* s = cos::resolved(doc, item, ih).as_stream()) {
                auto bytes = decoded_or_empty(*s);
                out.insert(out.end(), bytes.begin(), bytes.end());
                // The newline keeps the last token of one stream apart from the first of the next:
                // "Q" followed by "q" must not be read as "Qq".
                out.push_back('\n');
            }
        }
    }
    return out;
}

// State for one page's scan. The check builds a new one for each page, so the budget and the path
// start afresh, while the referenced PageScan collects results across all pages.
struct ScanContext {
    const cos::Document& document;
    PageScan& scan;
    // Forms being drawn right now, from the page down to the current one. An id is removed when
    // its form ends, so a form may be drawn twice side by side but can't draw itself, directly or
    // through others.
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> path;
    std::size_t page = 0;
    std::uint64_t budget = SCAN_BUDGET;
};

// Path painting and shading operators. The operator "n" is left out because it ends a path without
// painting, so it produces no content to tag.
bool is_painting(cos::BytesView op) {
    static constexpr std::array<std::string_view, 10> ops = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh"};
    return std::ranges::find(ops, op) != ops.end();
}

// Counts the content items outside tagged or artifact sections and notes text, images and fonts on
// the way. Forms are scanned by recursion at each place they are drawn, because the same form may
// be drawn once inside a tagged section and once outside. The inside argument carries the caller's
// state into the form.
void scan_content(ScanContext& ctx, std::span<const std::uint8_t> bytes, const cos::Dictionary& resources,
                  bool inside, std::size_t depth) {
    const cos::Dictionary fonts = dictionary_at(ctx.document, resources, "Font");
    const cos::Dictionary xobjects = dictionary_at(ctx.document, resources, "XObject");
    const cos::Dictionary properties = dictionary_at(ctx.document, resources, "Properties");
    // One entry per open marked-content section. Each pushed value already includes its
    // surroundings, so the top alone tells the state. For example, a BDC with an MCID pushes true,
    // a BMC nested in it pushes true again, and text shown after the inner EMC still counts as
    // tagged.
    std::vector<bool> stack;
    std::uint64_t untagged = 0;
    const auto operations = content::decode(bytes);
    // The subtraction is clamped because the budget is unsigned and would wrap round to a huge
    // number. With 5 left and a stream of 8 operations it drops to 0: those 8 are still scanned,
    // but no further form is entered on this page.
    ctx.budget -= std::min<std::uint64_t>(ctx.budget, operations.size());
    for (const auto& op : operations) {
        const bool current = inside || (!stack.empty() && stack.back());
        auto count = [&] {
            if (!current) ++untagged;
        };
        const auto& name = op.op;
        if (name == "BDC") {
            bool flag = false;
            if (!op.operands.empty()) {
                // An artifact counts as dealt with even without an MCID, since decoration belongs
                // outside the tag tree. Other tags need an MCID, the number that links content to
                // a structure element.
                if (op.operands[0].is_name("Artifact")) {
                    flag = true;
                } else if (op.operands.size() > 1) {
                    const cos::Object& props = op.operands[1];
                    // The property list is either written inline or given as a name to look up in
                    // the Properties resources. Both forms are tested for the MCID.
                    if (const cos::Dictionary* d = props.as_dictionary()) {
                        flag = d->contains_key("MCID");
                    } else if (const cos::Name* n = props.as_name()) {
                        cos::ObjectRef h;
                        const cos::Dictionary* d2 = resolve_in(ctx.document, properties.get(n->bytes), h).dict();
                        flag = d2 && d2->contains_key("MCID");
                    }
                }
            }
            stack.push_back(flag || current);
        } else if (name == "BMC") {
            // BMC has no property list and so can't bring an MCID of its own. It covers its
            // content only as an artifact or by sitting inside a section that is already covered.
            stack.push_back(current || (!op.operands.empty() && op.operands[0].is_name("Artifact")));
        } else if (name == "EMC") {
            // A surplus EMC is ignored, since popping an empty vector is undefined behaviour.
            if (!stack.empty()) stack.pop_back();
        } else if (name == "Tj" || name == "TJ" || name == "'" || name == "\"") {
            // Set whether or not the text is tagged: the image-only rule asks if there is text at
            // all, the tagging rule uses the count.
            ctx.scan.has_text = true;
            count();
        } else if (is_painting(name)) {
            count();
        } else if (name == "BI") {
            ctx.scan.has_image = true;
            count();
        } else if (name == "Do") {
            if (op.operands.empty() || !op.operands[0].is_name()) continue;
            auto ref = xobjects.get_reference(op.operands[0].as_name()->bytes);
            if (!ref) continue;
            auto loaded = ctx.document.get(*ref);
            const cos::Stream* s = loaded->as_stream();
            if (!s || s->dict.empty()) continue;
            const cos::Object* subtype = s->dict.get("Subtype");
            if (!subtype || !subtype->is_name()) continue;
            if (subtype->is_name("Form")) {
                // The page itself is depth 0, so forms drawn from depths 0 to 11 are entered and
                // one drawn from depth 12 is not. A form refused here adds nothing to the counts.
                if (depth > MAX_FORM_DEPTH || ctx.path.contains(*ref) || ctx.budget == 0) continue;
                ctx.path.insert(*ref);
                cos::ObjectRef rh;
                const cos::Dictionary* own = resolve_in(ctx.document, s->dict.get("Resources"), rh).as_dictionary();
                auto form_bytes = decoded_or_empty(*s);
                // A form without its own Resources uses those of the content that draws it, so its
                // font and XObject names still resolve.
                scan_content(ctx, form_bytes, own ? *own : resources, current, depth + 1);
                ctx.path.erase(*ref);
            } else if (subtype->is_name("Image")) {
                ctx.scan.has_image = true;
                count();
            }
        } else if (name == "Tf") {
            if (op.operands.empty() || !op.operands[0].is_name()) continue;
            // Fonts are kept by object id per page, so the encoding rule can later load each one
            // and judge it a single time.
            if (auto ref = fonts.get_reference(op.operands[0].as_name()->bytes)) ctx.scan.fonts[ctx.page].insert(*ref);
        }
    }
    // A page gets an entry only when something was untagged, so an empty map means that no scanned
    // page had any. Nested forms add to the same page's total.
    if (untagged > 0) ctx.scan.untagged[ctx.page] += untagged;
}

struct Annotation {
    cos::ObjectId id;
    cos::Dictionary dict;
};

// Only annotations held by reference are returned, since the object id is needed later to identify
// form fields. Popups are left out. The dictionaries are copied so that they outlive the loaded
// objects.
std::vector<Annotation> page_annotations(const cos::Document& doc, const cos::Dictionary& page) {
    std::vector<Annotation> out;
    const cos::Resolved held = annot::page_annots(doc, page);
    const cos::Array* annots = held->as_array();
    if (!annots) return out;
    for (const auto& item : *annots) {
        const cos::ObjectId* ref = item.as_reference();
        if (!ref) continue;
        auto loaded = doc.get(*ref);
        const cos::Dictionary* d = loaded->dict();
        if (!d) continue;
        const cos::Object* st = d->get("Subtype");
        if (st && st->is_name("Popup")) continue;
        out.push_back({*ref, *d});
    }
    return out;
}

std::string subtype_of(const cos::Dictionary& dict) {
    const cos::Object* st = dict.get("Subtype");
    return st && st->is_name() ? cos::utf8_lossy(st->as_name()->bytes) : std::string{};
}

// Decides from the font's dictionaries alone whether its codes can be turned into Unicode; no font
// program is read. ToUnicode settles it at once. The other tests depend on the kind of font, so
// the Type3 and Type0 branches must come before the general encoding test.
bool maps_to_unicode(const cos::Document& doc, const cos::Dictionary& font) {
    if (font.contains_key("ToUnicode")) return true;
    cos::ObjectRef eh;
    const cos::Object* enc_raw = font.get("Encoding");
    const cos::Object& enc = resolve_in(doc, enc_raw, eh);
    const cos::Object* subtype = font.get("Subtype");
    if (subtype && subtype->is_name("Type3")) return enc_raw != nullptr;
    if (subtype && subtype->is_name("Type0")) {
        // An Identity encoding passes character codes through as glyph selectors and says nothing
        // of their meaning. Type0 fonts using Identity-H therefore fail here unless they have
        // ToUnicode.
        if (const cos::Name* n = enc.as_name(); n && n->bytes.size() > 7 && n->bytes.starts_with("Identity"))
            return false;
        cos::ObjectRef h1, h2, h3, h4;
        const cos::Array* desc = resolve_in(doc, font.get("DescendantFonts"), h1).as_array();
        if (!desc || desc->empty()) return false;
        const cos::Dictionary* cid = cos::resolved(doc, desc->front(), h2).as_dictionary();
        if (!cid) return false;
        const cos::Dictionary* info = resolve_in(doc, cid->get("CIDSystemInfo"), h3).as_dictionary();
        if (!info) return false;
        const cos::String* ordering = resolve_in(doc, info->get("Ordering"), h4).as_string();
        if (!ordering) return false;
        // These orderings name registered CJK character collections, whose CIDs have published
        // Unicode mappings. Any other ordering gives no such route and fails.
        static constexpr std::array<std::string_view, 5> known = {"GB1", "CNS1", "Japan1", "Korea1", "KR"};
        return std::ranges::find(known, ordering->bytes) != known.end();
    }
    if (enc.is_name() || enc.is_dictionary()) return true;
    cos::ObjectRef fh;
    const cos::Dictionary* fd = resolve_in(doc, font.get("FontDescriptor"), fh).as_dictionary();
    if (!fd) return true;
    const cos::Object* flags_obj = fd->get("Flags");
    auto flags = flags_obj ? cos::integer_value(*flags_obj) : std::nullopt;
    // Bit value 4 marks a symbolic font, whose built-in codes needn't follow a standard alphabet.
    // Flags of 32 give 32 & 4 = 0 and pass, while flags of 4 go on to the name test. Missing flags
    // pass as well.
    if (!flags || (*flags & 4) == 0) return true;
    const cos::Object* base = font.get("BaseFont");
    // These two standard symbol fonts have well-known encodings, so they pass although they are
    // symbolic.
    return base && (base->is_name("ZapfDingbats") || base->is_name("Symbol"));
}

// Builds the full field name by walking from the field up through Parent and joining the names in
// reverse. A field "street" under "address" gives "address.street". Nodes without a usable T are
// passed over, and the node limit ends the walk even if the Parent links form a loop.
std::string field_name(const cos::Document& doc, cos::ObjectId field) {
    std::vector<std::string> parts;
    std::optional<cos::ObjectId> at = field;
    for (int i = 0; i < MAX_FIELD_NODES && at; ++i) {
        auto node = doc.get(*at);
        const cos::Dictionary* d = node->dict();
        if (!d) break;
        if (auto t = text_entry(doc, *d, "T")) parts.push_back(*t);
        at = d->get_reference("Parent");
    }
    std::string name;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!name.empty()) name += '.';
        name += *it;
    }
    return name;
}

}  // namespace

// Missing, not a string and blank after trimming all give nullopt, so a title of spaces counts as
// no title.
std::optional<std::string> text_entry(const cos::Document& document, const cos::Dictionary& dict,
                                      cos::BytesView key) {
    cos::ObjectRef h;
    const cos::String* s = resolve_in(document, dict.get(key), h).as_string();
    if (!s) return std::nullopt;
    std::string text = cos::trim_white_space(cos::decode_text_string(s->bytes));
    if (text.empty()) return std::nullopt;
    return text;
}

bool has_text_entry(const cos::Dictionary& dict, const cos::Document& document, cos::BytesView key) {
    return text_entry(document, dict, key).has_value();
}

Report check(const cos::Document& document, const CheckOptions& options) {
    const auto pages = pagetree::list_pages(document);
    const std::size_t n = pages.size();
    std::vector<std::size_t> selected;
    // Page indexes beyond the end are dropped. Without a page list the whole document is checked.
    if (options.pages) {
        for (std::size_t p : *options.pages)
            if (p < n) selected.push_back(p);
    } else {
        for (std::size_t p = 0; p < n; ++p) selected.push_back(p);
    }
    // The structure info is read with all pages, not just the selected ones.
    const auto info = structure::read(document, pages);
    PageScan scan;
    for (std::size_t p : selected) {
        // The scan starts outside any marked content and at depth 0.
        ScanContext ctx{document, scan, {}, p};
        auto bytes = content_bytes(document, pages[p].dictionary);
        scan_content(ctx, bytes, dictionary_at(document, pages[p].dictionary, "Resources"), false, 0);
    }

    // Stays empty when the trailer has no usable Root. The document rules then find their entries
    // missing and report that, with no special case needed.
    cos::Dictionary catalog;
    if (auto root = document.trailer().get_reference("Root")) {
        auto loaded = document.get(*root);
        if (const cos::Dictionary* d = loaded->as_dictionary()) catalog = *d;
    }

    // Annotation rules share one walk.
    std::vector<Finding> r9, r10, r12, r17, r18;
    // Widgets that share a field are judged once, so a radio group with five buttons gives at most
    // one description finding, on the page of the first button met.
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> fields_seen;
    for (std::size_t p : selected) {
        const auto annots = page_annotations(document, pages[p].dictionary);
        bool untabbed = false;
        for (const auto& a : annots) {
            const std::string s = subtype_of(a.dict);
            // StructParent points into the structure tree, so without a tree it doesn't make an
            // annotation tagged.
            const bool tagged = info.has_tree && a.dict.contains_key("StructParent");
            const bool media = s == "Screen" || s == "3D" || s == "RichMedia" || s == "Movie" || s == "Sound";
            const bool widget = s == "Widget";
            std::string what = widget ? std::string("Form field")
                                      : fmt::format("{} annotation", s.empty() ? std::string("Unknown") : s);
            std::string message = fmt::format("{} on page {} isn't tagged", what, p + 1);
            // The next three tests exclude one another, so an untagged annotation is reported
            // under one rule at most: a Movie under 12, a Widget under 17, a Link under 9.
            // PrinterMark is reported under none.
            if (media && !tagged) r12.push_back({p, message});
            if (widget && !tagged) r17.push_back({p, message});
            if (!media && !widget && s != "PrinterMark" && !tagged) r9.push_back({p, message});
            const cos::Object* tabs = a.dict.get("Tabs");
            if (!tabs || !tabs->is_name("S")) untabbed = true;
            if (widget) {
                std::optional<cos::ObjectId> field;
                // A widget with its own T is itself the field. Otherwise the field is its Parent,
                // where the T and TU shared by several widgets are kept.
                if (a.dict.contains_key("T")) field = a.id;
                else field = a.dict.get_reference("Parent");
                if (!field || !fields_seen.insert(*field).second) continue;
                auto loaded = document.get(*field);
                const cos::Dictionary* fd = loaded->dict();
                if (fd && has_text_entry(*fd, document, "TU")) continue;
                r18.push_back({p, fmt::format("Field \"{}\" on page {} has no description (tooltip)",
                                              field_name(document, *field), p + 1)});
            }
        }
        if (untabbed) r10.push_back({p, fmt::format("Page {} doesn't tab in structure order", p + 1)});
    }

    Report report(RULE_COUNT);
    for (std::size_t r = 0; r < RULE_COUNT; ++r) {
        RuleResult& result = report[r];
        result.rule = static_cast<std::uint8_t>(r);
        // This test comes before the manual one, so a manual rule that wasn't asked for shows as
        // skipped.
        if (!options.rules.contains(static_cast<std::uint8_t>(r))) {
            result.status = RuleStatus::Skipped;
            continue;
        }
        // These rules need human judgement (reading order, contrast, flicker, scripts, time
        // limits, repeated links), so they get no findings.
        if (r == 3 || r == 7 || (r >= 13 && r <= 16)) {
            result.status = RuleStatus::Manual;
            continue;
        }
        std::vector<Finding> f;
        auto doc_finding = [&](std::string text) { f.push_back({std::nullopt, std::move(text)}); };
        // The case numbers are positions in the RULES table, and the two must change together.
        switch (r) {
        case 0:
            // Only an encrypted document has permissions to test. In the permission flags 0x200 is
            // bit 10, which allows text extraction for accessibility.
            if (document.read_handler() && (document.read_handler()->params.p & 0x200) == 0)
                doc_finding("The security settings don't allow screen readers to read the text");
            break;
        case 1:
            // Images are required as well, so a blank document isn't reported as a scan.
            if (!scan.has_text && scan.has_image) doc_finding("No page has text: the document appears to be images of pages");
            break;
        case 2: {
            // The tree and the Marked flag are tested apart, so this rule can give two findings. A
            // document with a tree but no Marked entry still fails.
            if (!catalog.contains_key("StructTreeRoot")) doc_finding("The document has no tags (structure tree)");
            cos::ObjectRef h;
            const cos::Dictionary* mark = resolve_in(document, catalog.get("MarkInfo"), h).dict();
            const cos::Object* marked = mark ? mark->get("Marked") : nullptr;
            if (!marked || !marked->as_bool() || !*marked->as_bool())
                doc_finding("The document isn't marked as tagged (MarkInfo Marked)");
            break;
        }
        case 4:
            if (!text_entry(document, catalog, "Lang")) doc_finding("No document language is set");
            break;
        case 5: {
            if (!text_entry(document, dictionary_at(document, document.trailer(), "Info"), "Title"))
                doc_finding("The document has no title");
            cos::ObjectRef h, h2;
            const cos::Dictionary* vp = resolve_in(document, catalog.get("ViewerPreferences"), h).dict();
            const cos::Object& ddt = resolve_in(document, vp ? vp->get("DisplayDocTitle") : nullptr, h2);
            if (!ddt.as_bool() || !*ddt.as_bool())
                doc_finding("The window shows the file name, not the title (Initial View > Show)");
            break;
        }
        case 6:
            // Uses the page count of the whole document, even when only some pages were selected.
            // At 20 pages the rule passes outright; from 21 on, the outline must have a first
            // entry.
            if (n > 20) {
                cos::ObjectRef h;
                const cos::Dictionary* o = resolve_in(document, catalog.get("Outlines"), h).dict();
                if (!o || !o->contains_key("First")) doc_finding(fmt::format("{} pages and no bookmarks", n));
            }
            break;
        case 8:
            // With a tree, each page with untagged content is listed. Without one, a single
            // finding replaces a list that would name practically every page.
            if (info.has_tree || scan.untagged.empty()) {
                for (const auto& [p, c] : scan.untagged)
                    f.push_back({p, fmt::format("Page {}: {} untagged content item{}", p + 1, c, c == 1 ? "" : "s")});
            } else {
                doc_finding("The document isn't tagged, so none of its content is");
            }
            break;
        case 9: f = std::move(r9); break;
        case 10: f = std::move(r10); break;
        case 11: {
            // A font used on many pages is judged and reported once, under the first page met.
            std::unordered_set<cos::ObjectId, cos::ObjectIdHash> judged;
            for (const auto& [p, ids] : scan.fonts) {
                for (const auto& id : ids) {
                    if (!judged.insert(id).second) continue;
                    auto loaded = document.get(id);
                    const cos::Dictionary* font = loaded->dict();
                    if (!font || maps_to_unicode(document, *font)) continue;
                    const cos::Object* base = font->get("BaseFont");
                    std::string name = base && base->is_name() ? cos::utf8_lossy(base->as_name()->bytes) : "(unnamed)";
                    f.push_back({p, fmt::format("Font {} on page {} doesn't map its characters to Unicode", name, p + 1)});
                }
            }
            break;
        }
        case 12: f = std::move(r12); break;
        case 17: f = std::move(r17); break;
        case 18: f = std::move(r18); break;
        // Rules 19 and up, on alternate text, tables, lists and headings, need only the structure
        // info.
        default: f = structure::check_rule(info, static_cast<std::uint8_t>(r)); break;
        }
        // Must come before the status and the move below. With 250 findings, 200 stay and the
        // added line says "… and 50 more".
        if (f.size() > MAX_FINDINGS) {
            const std::size_t dropped = f.size() - MAX_FINDINGS;
            f.resize(MAX_FINDINGS);
            f.push_back({std::nullopt, fmt::format("… and {} more", dropped)});
        }
        result.status = f.empty() ? RuleStatus::Passed : RuleStatus::Failed;
        result.findings = std::move(f);
    }
    return report;
}

// Leaves out rule 7, colour contrast, so it shows as skipped by default and as a manual check only
// when selected.
CheckOptions default_checks() {
    CheckOptions options;
    for (std::uint8_t r = 0; r < RULE_COUNT; ++r)
        if (r != 7) options.rules.insert(r);
    return options;
}

// Apply it once per text: a second pass would turn "&amp;" into "&amp;amp;". Bytes of multi-byte
// UTF-8 characters never equal the four escaped ones and pass through unchanged.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string report_html(const Report& report, std::string_view file_name, std::string_view date) {
    std::string out;
    out += "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Accessibility Report</title>\n<style>\n";
    // Appended directly and not through fmt::format, which would read the CSS braces as
    // placeholders. The class names must match those from status_class(); manual and skipped
    // results have no style of their own.
    out += "body{font:14px/1.45 system-ui,sans-serif;margin:24px;color:#1d1d1f}h1{font-size:22px}"
           "h2{font-size:17px;margin-top:28px}table{border-collapse:collapse;width:100%}"
           "th,td{border:1px solid #ccc;padding:6px 8px;text-align:left;vertical-align:top}"
           "th{background:#f2f2f2}.Failed{color:#b3261e;font-weight:600}.Passed{color:#1e7b34}"
           "ul{margin:4px 0 0;padding-left:18px}\n";
    out += "</style></head><body>\n<h1>Accessibility Report</h1>\n";
    out += fmt::format("<p>Filename: <b>{}</b><br>Report created: {}</p>\n", html_escape(file_name), html_escape(date));
    out += "<h2>Summary</h2>\n<p>";
    std::array<std::size_t, 4> counts{};
    // The mask keeps the index within the four slots.
    for (const auto& r : report) ++counts[static_cast<std::size_t>(r.status) & 3];
    // The verdict reads slot 1, so renumbering RuleStatus would change which status decides this
    // sentence.
    out += counts[1] > 0 ? "The checker found problems which may prevent the document from being fully accessible."
                         : "The checker found no problems in this document.";
    out += "</p>\n<ul>\n";
    for (RuleStatus s : {RuleStatus::Manual, RuleStatus::Skipped, RuleStatus::Passed, RuleStatus::Failed})
        out += fmt::format("<li>{}: {}</li>\n", status_label(s), counts[static_cast<std::size_t>(s)]);
    out += "</ul>\n<h2>Detailed Report</h2>\n";
    // Goes through the category values 0 to 6 in order, so a new category needs a higher bound
    // here as well as its label and id.
    for (std::uint8_t c = 0; c < 7; ++c) {
        const auto category = static_cast<Category>(c);
        out += fmt::format("<h3>{}</h3>\n", category_label(category));
        out += "<table><tr><th>Rule Name</th><th>Status</th><th>Description</th></tr>\n";
        for (const auto& r : report) {
            // The range test must stand first, because RULES is indexed right after it. Within a
            // category, rows keep the order of the report.
            if (r.rule >= RULE_COUNT || RULES[r.rule].category != category) continue;
            const Rule& rule = RULES[r.rule];
            out += fmt::format("<tr><td>{}</td><td class=\"{}\">{}</td><td>{}", html_escape(rule.name),
                               status_class(r.status), status_label(r.status), html_escape(rule.description));
            if (!r.findings.empty()) {
                out += "<ul>";
                // Finding texts can carry font and field names taken from the document, so they
                // are escaped like the other text.
                for (const auto& f : r.findings) out += fmt::format("<li>{}</li>", html_escape(f.text));
                out += "</ul>";
            }
            out += "</td></tr>\n";
        }
        out += "</table>\n";
    }
    out += "</body></html>\n";
    return out;
}

}  // namespace qw::a11y
