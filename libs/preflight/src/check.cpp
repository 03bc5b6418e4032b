/*
 * Lists where a document breaks the PDF/A-2b or -3b rules, without changing it. check_pdfa gathers
 * shared facts first: the objects, the pages, and a Drawn record that ContentWalk fills by running
 * the page content with a small graphics state. The finding functions then compare dictionaries
 * with those facts and append to one list, which is finally reduced to the first finding of each
 * key. Fonts and annotations are matched by object id, so the walk and the annotation map must
 * store ids in the form the object loop looks up.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "objects.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/content/content.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/preflight/pdfa.hpp"
#include "quirewell/preflight/xmp.hpp"

namespace qw::preflight {

namespace {

using detail::hold;
using detail::name_of;

// The first page (0-based) whose /Annots lists each annotation id; built once per check.
using AnnotationPages = std::unordered_map<cos::ObjectId, std::size_t, cos::ObjectIdHash>;

// Maps annotations to pages so that object_findings, which goes by object and not by page, can
// still name a page. Annotations written directly in the array have no id and get no entry.
AnnotationPages annotation_pages(const cos::Document& document, const std::vector<pagetree::Page>& pages) {
    AnnotationPages map;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const cos::Resolved annots = annot::page_annots(document, pages[index].dictionary);
        const cos::Array* array = annots->as_array();
        if (array == nullptr) continue;
        // try_emplace leaves an existing entry alone: an annotation listed on pages 2 and 5 stays
        // with page 2. The id goes through stored_id because the lookup in annotation_findings
        // uses the id from the object list.
        for (const cos::Object& element : *array)
            if (const cos::ObjectId* ref = element.as_reference()) map.try_emplace(detail::stored_id(document, *ref), index);
    }
    return map;
}

// The checks' view of an object: its first /Type and /Subtype names.
struct Typed {
    // Views own no bytes, so a Typed is only good while the dictionary it was read from is alive.
    // An absent name compares unequal to every literal, which lets the checks test these without
    // looking for a value first.
    std::optional<std::string_view> type, subtype;
};

Typed typed(const cos::Dictionary& dict) { return {name_of(dict, "Type"), name_of(dict, "Subtype")}; }

// Compares the XMP packet with the level asked for and with the trailer's /Info. With no packet
// there is one finding and nothing more, since the later tests have nothing to read.
void metadata_findings(const cos::Document& document, PdfaLevel level, std::vector<Finding>& out) {
    const auto packet = metadata_text(document);
    if (!packet) {
        out.push_back({"6.6.2.1", "The document has no XMP metadata", std::nullopt, true});
        return;
    }
    // The identification schema's prefix is fixed: pdfaid, on its namespace.
    const auto part = xmp::prefixed_property(*packet, "pdfaid:part");
    const auto conformance = xmp::prefixed_property(*packet, "pdfaid:conformance");
    // Only ASCII letters are raised, so a conformance of "b" or "u" is accepted like "B" or "U". A
    // missing conformance becomes an empty string, and the test below still asks for the property
    // itself.
    std::string upper = conformance.value_or("");
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Levels A and U of a part keep every rule of level B.
    const bool identified = part && *part == std::to_string(part_number(level)) && conformance &&
                            (upper == "A" || upper == "B" || upper == "U");
    if (!identified)
        out.push_back({"6.6.4", fmt::format("The metadata doesn't identify the file as {}", display_name(level)),
                       std::nullopt, true});

    // Stays empty when /Info or its /Title is missing or is not a string. The titles are compared
    // only when both places have one, so a title present in just one of them gives no finding.
    std::optional<std::string> info_title;
    const auto info = hold(document, document.trailer().get("Info"));
    if (const cos::Dictionary* dict = info->dict()) {
        const auto title = hold(document, dict->get("Title"));
        // The PDF string is decoded to text first, because its raw bytes may be in another
        // encoding than the title in the packet and equal titles would then look different.
        if (const cos::String* s = title->as_string()) info_title = cos::decode_text_string(s->bytes);
    }
    if (info_title) {
        const auto xmp_title = xmp::property(*packet, "dc:title");
        if (xmp_title && *xmp_title != *info_title)
            out.push_back({"6.6.3", "The title in the metadata and the document information differ", std::nullopt,
                           true});
    }
}

using Objects = std::vector<std::pair<cos::ObjectId, cos::ObjectRef>>;
using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// What the content of the pages draws with: device colour, and the fonts that set text.
struct Drawn {
    // The flags are only ever switched on during the walk, so they answer "anywhere in the drawn
    // content" and carry no page.
    bool rgb = false;
    bool gray = false;
    bool cmyk = false;
    bool interpolated_inline_image = false;
    // Holds the fonts selected by Tf. font_findings reports a font only when its id is in here.
    IdSet fonts;
};

// Accepts the full names and the short ones of inline images. Other names, such as Pattern or a
// name from the resources, change nothing.
void colour_space(std::string_view name, Drawn& drawn) {
    if (name == "DeviceRGB" || name == "RGB") drawn.rgb = true;
    if (name == "DeviceGray" || name == "G") drawn.gray = true;
    if (name == "DeviceCMYK" || name == "CMYK") drawn.cmyk = true;
}

// Every content stream the pages draw: their contents, the forms, tiling patterns and Type 3
// glyphs their resources lead to, and the appearance streams of their annotations, each once.
class ContentWalk {
public:
    // Keeps references to both arguments, so the document and the record must outlive the walk.
    ContentWalk(const cos::Document& document, Drawn& drawn) : document_(document), drawn_(drawn) {}

    // Starts each page with one initial state and a floor of 0, so an unclosed q or a colour set
    // on the previous page can't carry over.
    void page(const cos::Dictionary& page) {
        const auto resources = hold(document_, page.get("Resources"));
        const auto contents = hold(document_, page.get("Contents"));
        // The streams of one page's /Contents are one content stream: they share a graphics state.
        states_.assign(1, Colours{});
        floor_ = 0;
        if (const cos::Array* array = contents->as_array()) {
            // The element itself is passed on, not its resolved value: stream() needs the
            // reference to recognise a stream it has met before. The same goes for the single
            // /Contents below.
            for (const cos::Object& element : *array) stream(&element, resources->dict(), State::Shared);
        } else {
            stream(page.get("Contents"), resources->dict(), State::Shared);
        }
        const cos::Resolved annots = annot::page_annots(document_, page);
        if (const cos::Array* array = annots->as_array())
            for (const cos::Object& element : *array) annotation(&element);
    }

private:
    // Walks the appearances under each /AP entry, whatever its key. They start Fresh and get no
    // page resources, as an appearance has to bring its own.
    void annotation(const cos::Object* value) {
        const auto annot = hold(document_, value);
        const cos::Dictionary* dict = annot->dict();
        if (dict == nullptr) return;
        const auto ap = hold(document_, dict->get("AP"));
        const cos::Dictionary* appearances = ap->dict();
        if (appearances == nullptr) return;
        // An entry is either one stream or a dictionary of states. A check box with /N << /Yes 8 0
        // R /Off 9 0 R >> leads to two streams, while a plain /N 8 0 R leads to one.
        for (const cos::DictEntry& entry : appearances->entries()) {
            const auto held = hold(document_, &entry.value);
            if (held->is_stream()) {
                stream(&entry.value, nullptr, State::Fresh);
            } else if (const cos::Dictionary* states = held->dict()) {
                for (const cos::DictEntry& state : states->entries()) stream(&state.value, nullptr, State::Fresh);
            }
        }
    }

    // Which colours the graphics state has had set by an operator; unset ones are the initial
    // DeviceGray black.
    struct Colours {
        bool stroke = false;
        bool fill = false;
    };
    // A stream starts from the state of what draws it (a form, a glyph), from the initial state (a
    // pattern, an appearance), or goes on with the state it shares (the parts of a page's contents).
    enum class State { Inherit, Fresh, Shared };

    // A stream drawn with its own /Resources, or the resources of what draws it when it has none.
    void stream(const cos::Object* value, const cos::Dictionary* inherited, State state) {
        if (value == nullptr) return;
        // The id is noted before the content is read, so a form that draws itself, directly or
        // through another form, ends at the second visit.
        if (const cos::ObjectId* id = value->as_reference())
            if (!seen_.insert(*id).second) return;
        const auto held = hold(document_, value);
        const cos::Stream* s = held->as_stream();
        // The order matters: only values that really are streams add to the count, which runs over
        // the whole document and is not reset for a page.
        if (s == nullptr || ++streams_ > kMaxStreams || depth_ >= kMaxDepth) return;
        const auto own = hold(document_, s->dict.get("Resources"));
        const cos::Dictionary* resources = own->dict() ? own->dict() : inherited;
        auto decoded = filters::decode_stream(*s, cos::kMaxDecodedStream);
        // A stream that can't be decoded adds nothing to the record and the walk goes on, since
        // the check has no way to report failure.
        if (!decoded) return;
        // Remembers the height of the stack and the caller's floor. With 2 entries, a form pushes
        // a third and sets the floor to 2. A stray Q inside needs more than 3 entries to pop, so
        // it can't reach the caller's entries, and the resize at the end drops whatever q the form
        // left open.
        const std::size_t depth = states_.size(), floor = floor_;
        if (state != State::Shared) {
            states_.push_back(state == State::Fresh ? Colours{} : states_.back());
            floor_ = states_.size() - 1;
        }
        ++depth_;
        for (const content::Operation& op : content::decode(*decoded)) operation(op, resources);
        --depth_;
        // Shared streams skip the restore on purpose: a q or a colour in the first part of a
        // page's /Contents must still hold in the next part.
        if (state != State::Shared) {
            states_.resize(depth);
            floor_ = floor;
        }
    }

    // A path painted in a colour no operator has set is painted in DeviceGray.
    void paint(bool stroke, bool fill, const cos::Dictionary* resources) {
        // Content such as "0 0 10 10 re f" names no colour yet uses DeviceGray. After "1 0 0 rg"
        // the fill flag is set and nothing is added here, because rg has already been counted by
        // operation().
        const Colours& now = states_.back();
        if ((stroke && !now.stroke) || (fill && !now.fill)) device("DeviceGray", resources);
    }

    // Looks up a named resource, for instance /F1 under /Font. Callers get either null or a
    // reference, and font() depends on that when it reads the id without a test.
    const cos::Object* resource(const cos::Dictionary* resources, std::string_view category, const cos::Object& name) {
        const cos::Name* key = name.as_name();
        if (resources == nullptr || key == nullptr) return nullptr;
        const auto group = hold(document_, resources->get(category));
        const cos::Dictionary* dict = group->dict();
        if (dict == nullptr) return nullptr;
        // The entry itself when it is a reference (kept in the document), else nothing to follow.
        const cos::Object* entry = dict->get(key->bytes);
        return entry && entry->is_reference() ? entry : nullptr;
    }

    // Runs one operator in three steps: note that a colour was set, update the stack or paint,
    // then follow what the operator names. The first step must cover every colour operator, or a
    // later paint would wrongly count as DeviceGray.
    void operation(const content::Operation& op, const cos::Dictionary* resources) {
        const std::string_view name(reinterpret_cast<const char*>(op.op.data()), op.op.size());
        // Upper-case colour operators set the stroking colour and lower-case ones the fill colour.
        // They are tracked apart, so "1 0 0 RG" followed by f still counts as gray fill.
        if (name == "G" || name == "RG" || name == "K" || name == "CS" || name == "SC" || name == "SCN")
            states_.back().stroke = true;
        if (name == "g" || name == "rg" || name == "k" || name == "cs" || name == "sc" || name == "scn")
            states_.back().fill = true;
        if (name == "q") {
            states_.push_back(states_.back());
        } else if (name == "Q") {
            // The entry at floor_ belongs to the stream being walked and must stay, as
            // states_.back() is read without a test for an empty stack. A surplus Q is therefore
            // ignored.
            if (states_.size() > floor_ + 1) states_.pop_back();
        } else if (name == "S" || name == "s") {
            paint(true, false, resources);
        } else if (name == "f" || name == "F" || name == "f*") {
            paint(false, true, resources);
        } else if (name == "B" || name == "B*" || name == "b" || name == "b*") {
            paint(true, true, resources);
        }
        if (name == "G" || name == "g") {
            device("DeviceGray", resources);
        } else if (name == "RG" || name == "rg") {
            device("DeviceRGB", resources);
        } else if (name == "K" || name == "k") {
            device("DeviceCMYK", resources);
        } else if ((name == "CS" || name == "cs") && !op.operands.empty()) {
            if (const cos::Name* space = op.operands.front().as_name()) device(space->bytes, resources);
        } else if (name == "BI" && op.inline_image) {
            const cos::Dictionary& image = op.inline_image->dict;
            // Inline images may use short keys or full ones. The short key is tried first and the
            // full one only when it is absent, here for /CS and below for /I.
            const cos::Object* space = image.get("CS");
            if (space == nullptr) space = image.get("ColorSpace");
            if (space && space->as_name()) device(space->as_name()->bytes, resources);
            const cos::Object* interpolate = image.get("I");
            if (interpolate == nullptr) interpolate = image.get("Interpolate");
            if (interpolate && interpolate->as_bool() && *interpolate->as_bool()) drawn_.interpolated_inline_image = true;
        } else if (name == "Tf" && !op.operands.empty()) {
            font(resource(resources, "Font", op.operands.front()));
        } else if (name == "Do" && !op.operands.empty()) {
            const cos::Object* xobject = resource(resources, "XObject", op.operands.front());
            const auto held = hold(document_, xobject);
            // Only forms hold content operators. Image XObjects are left to the object checks,
            // which read their dictionaries.
            if (held->is_stream() && name_of(held->as_stream()->dict, "Subtype") == "Form")
                stream(xobject, resources, State::Inherit);
        } else if ((name == "scn" || name == "SCN") && !op.operands.empty()) {
            // The pattern name comes last: with an uncoloured pattern the colour components stand
            // before it, as in "0.5 0.2 0.1 /P1 scn". When the last operand is a number,
            // resource() returns null and nothing is followed.
            const cos::Object* pattern = resource(resources, "Pattern", op.operands.back());
            const auto held = hold(document_, pattern);
            // A tiling pattern is a stream with content of its own. A shading pattern is a plain
            // dictionary and has no operators to walk.
            if (held->is_stream()) stream(pattern, resources, State::Fresh);
        }
    }

    // A device space counts unless the resources give it a default (DefaultRGB and the like).
    void device(std::string_view space, const cos::Dictionary* resources) {
        // Brings short names to the full form so the default can be looked up: "RGB" becomes
        // "DeviceRGB", and dropping the first 6 characters gives "RGB" again for the key
        // "DefaultRGB".
        std::string_view full = space;
        if (space == "RGB") full = "DeviceRGB";
        if (space == "G") full = "DeviceGray";
        if (space == "CMYK") full = "DeviceCMYK";
        if (!full.starts_with("Device")) {
            named_space(space, resources);
            return;
        }
        if (resources != nullptr) {
            const auto spaces = hold(document_, resources->get("ColorSpace"));
            if (const cos::Dictionary* dict = spaces->dict(); dict && dict->contains_key(fmt::format("Default{}", full.substr(6))))
                return;
        }
        colour_space(full, drawn_);
    }

    // A space named in the resources: an Indexed or Pattern space over a device space uses that space.
    void named_space(std::string_view name, const cos::Dictionary* resources) {
        // Follows one level of naming. For /CS0 defined as [/Indexed /DeviceRGB 255 ...] the
        // second element is the base, so the space counts as DeviceRGB.
        if (resources == nullptr) return;
        const auto spaces = hold(document_, resources->get("ColorSpace"));
        const cos::Dictionary* dict = spaces->dict();
        if (dict == nullptr) return;
        const auto space = hold(document_, dict->get(name));
        const cos::Array* array = space->as_array();
        if (array == nullptr || array->size() < 2) return;
        const cos::Name* family = (*array)[0].as_name();
        const auto base = hold(document_, &(*array)[1]);
        // Because the base must start with "Device", the call to device() can't come back here, so
        // the two functions don't recurse without end. The base still goes through device() so
        // that a DefaultRGB in the resources applies to it too.
        if (family && (family->bytes == "Indexed" || family->bytes == "I" || family->bytes == "Pattern") && base->as_name() &&
            base->as_name()->bytes.starts_with("Device"))
            device(base->as_name()->bytes, resources);
    }

    void font(const cos::Object* value) {
        if (value == nullptr) return;
        // Kept under the id the object checks look it up by, which a save writes every reference with.
        const cos::ObjectId id = detail::stored_id(document_, *value->as_reference());
        // A font is noted before its glyphs are walked, so a Type 3 glyph that selects its own
        // font doesn't start over.
        if (!drawn_.fonts.insert(id).second) return;
        const auto held = hold(document_, value);
        const cos::Dictionary* dict = held->dict();
        if (dict == nullptr || name_of(*dict, "Subtype") != "Type3") return;
        const auto own = hold(document_, dict->get("Resources"));
        const auto procs = hold(document_, dict->get("CharProcs"));
        // The glyph procedures of a Type 3 font are content streams, so their colours and fonts
        // count as well. They inherit the state in force at Tf and use the font's own resources.
        if (const cos::Dictionary* glyphs = procs->dict())
            for (const cos::DictEntry& glyph : glyphs->entries()) stream(&glyph.value, own->dict(), State::Inherit);
    }

    static constexpr std::size_t kMaxStreams = 100000;  // bounds the work on a file that names streams without end
    static constexpr std::size_t kMaxDepth = 64;         // forms drawing forms; no real file nests this deep

    const cos::Document& document_;
    Drawn& drawn_;
    std::vector<Colours> states_{Colours{}};  // the q/Q stack
    std::size_t floor_ = 0;                   // the entry the stream being walked started with
    IdSet seen_;
    std::size_t streams_ = 0;
    std::size_t depth_ = 0;
};

// One walk serves all pages, so a form shared by several pages is read once and the stream limit
// covers the document.
Drawn drawn_content(const cos::Document& document, const std::vector<pagetree::Page>& pages) {
    Drawn drawn;
    ContentWalk walk(document, drawn);
    for (const pagetree::Page& page : pages) walk.page(page.dictionary);
    return drawn;
}

// The colour components of the first PDF/A output intent's profile (its /N), when it can be read.
std::optional<std::int64_t> intent_components(const cos::Document& document) {
    // The first intent that qualifies decides the result, even when its profile has no usable /N;
    // later intents are not tried.
    const cos::Dictionary catalog = catalog_dictionary(document);
    const auto intents = hold(document, catalog.get("OutputIntents"));
    const cos::Array* array = intents->as_array();
    if (array == nullptr) return std::nullopt;
    for (const cos::Object& element : *array) {
        const auto intent = hold(document, &element);
        const cos::Dictionary* dict = intent->dict();
        if (dict == nullptr || name_of(*dict, "S") != "GTS_PDFA1" || !dict->contains_key("DestOutputProfile")) continue;
        const auto profile = hold(document, dict->get("DestOutputProfile"));
        const cos::Stream* stream = profile->as_stream();
        const cos::Object* n = stream ? stream->dict.get("N") : nullptr;
        return n ? cos::integer_value(*n) : std::nullopt;
    }
    return std::nullopt;
}

// Device colour needs an output intent: any for gray, one of three components for RGB and of four
// for CMYK (an intent whose profile cannot be read is given the benefit of the doubt).
void colour_findings(const cos::Document& document, const Objects& objects, const Drawn& drawn,
                     std::vector<Finding>& out) {
    // Starts from what the content drew and adds what dictionaries declare, such as an image's
    // /ColorSpace. A resource dictionary's /ColorSpace is itself a dictionary, neither name nor
    // array, so it is passed over here.
    bool rgb = drawn.rgb, gray = drawn.gray, cmyk = drawn.cmyk;
    for (const auto& [id, object] : objects) {
        const cos::Dictionary* dict = object->dict();
        if (dict == nullptr) continue;
        const auto space = hold(document, dict->get("ColorSpace"));
        const cos::Name* name = space->as_name();
        // An image's Indexed space draws in its base space.
        const cos::Array* indexed = space->as_array();
        if (!name && indexed && indexed->size() >= 2 && name_of(*dict, "Subtype") == "Image") {
            const cos::Name* family = (*indexed)[0].as_name();
            const auto base = hold(document, &(*indexed)[1]);
            if (family && family->bytes == "Indexed") name = base->as_name();
        }
        if (name) {
            if (name->bytes == "DeviceRGB") rgb = true;
            if (name->bytes == "DeviceGray") gray = true;
            if (name->bytes == "DeviceCMYK") cmyk = true;
        }
    }
    const bool intent = has_pdfa_output_intent(document);
    const std::optional<std::int64_t> components = intent ? intent_components(document) : std::nullopt;
    // True when there is no intent or when the profile is known to have another component count.
    // With an /N of 4, RGB gives 4 != 3 and is reported while CMYK passes. With an unreadable /N
    // both pass.
    const auto mismatched = [&](std::int64_t wanted) { return !intent || (components && *components != wanted); };
    // Without an intent this comes in addition to the finding for the colour itself. CMYK makes it
    // unfixable, because no CMYK intent is added automatically.
    if ((rgb || gray || cmyk) && !intent)
        out.push_back({"6.2.3", "Device colour is used, but there is no PDF/A output intent", std::nullopt, !cmyk});
    // Fixable only while there is no intent at all. An existing intent with the wrong number of
    // components is left for the caller to deal with.
    if (rgb && mismatched(3))
        out.push_back({"6.2.4.3", "DeviceRGB is used: it needs an RGB output intent", std::nullopt, !intent});
    if (gray && !intent)
        out.push_back({"6.2.4.3", "DeviceGray is used: it needs a PDF/A output intent", std::nullopt, true});
    if (cmyk && mismatched(4))
        out.push_back({"6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)",
                       std::nullopt, false});
}

void catalog_findings(const cos::Document& document, std::vector<Finding>& out) {
    const cos::Dictionary catalog = catalog_dictionary(document);
    if (catalog.contains_key("AA"))
        out.push_back({"6.5.2", "The document has additional actions (/AA)", std::nullopt, true});
    const auto names = hold(document, catalog.get("Names"));
    if (const cos::Dictionary* dict = names->dict(); dict && dict->contains_key("JavaScript"))
        out.push_back({"6.5.1", "The document has document-level JavaScript", std::nullopt, true});
    const auto form = hold(document, catalog.get("AcroForm"));
    if (const cos::Dictionary* dict = form->dict()) {
        const cos::Object* need = dict->get("NeedAppearances");
        // A missing value, false or something that isn't a boolean gives no finding.
        if (need && need->as_bool() && *need->as_bool())
            out.push_back({"6.4.1", "The form asks viewers to make appearances (NeedAppearances)", std::nullopt,
                           true});
    }
}

// Four numbers, other elements skipped, spanning less than a millionth each way.
bool zero_size_rect(const cos::Document& document, const cos::Dictionary& dict) {
    // Used to excuse annotations that take up no area from needing an appearance. [100 200 100
    // 200] qualifies; [100 200 150 200] is 50 wide and doesn't. A missing /Rect gives false, so
    // the appearance is still asked for.
    const auto rect = hold(document, dict.get("Rect"));
    const cos::Array* array = rect->as_array();
    if (array == nullptr) return false;
    std::vector<double> numbers;
    for (const cos::Object& element : *array) {
        const auto value = hold(document, &element);
        if (const auto n = value->number()) numbers.push_back(*n);
    }
    if (numbers.size() != 4) return false;
    // The absolute difference is taken because the two corners may be given in either order.
    return std::fabs(numbers[2] - numbers[0]) < 0.000001 && std::fabs(numbers[3] - numbers[1]) < 0.000001;
}

void annotation_findings(const cos::Document& document, cos::ObjectId id, const cos::Dictionary& dict,
                         const Typed& t, const AnnotationPages& pages, std::vector<Finding>& out) {
    std::optional<std::size_t> page;
    if (auto it = pages.find(id); it != pages.end()) page = it->second;
    const std::string subtype = t.subtype ? cos::utf8_lossy(*t.subtype) : std::string();

    // Nothing else about a multimedia annotation is reported, and object_findings skips its
    // remaining checks for the same subtypes.
    if (detail::listed(MULTIMEDIA_SUBTYPES, subtype)) {
        out.push_back({"6.3.1", fmt::format("{} annotations aren't allowed", subtype), page, true});
        return;
    }
    if (subtype != "Popup") {
        const cos::Object* flags_value = dict.get("F");
        const auto flags = flags_value ? cos::integer_value(*flags_value) : std::nullopt;
        // The mask keeps the Invisible (1), Hidden (2), Print (4) and NoView (32) bits, and only
        // Print may be set. A value of 4 passes, and so does 68, whose 64 is masked out; 6 and 36
        // fail. A missing /F is reported too.
        if (!flags || (*flags & 0x27) != 4)
            out.push_back(
                {"6.3.2", fmt::format("A {} annotation isn't set to print, or is hidden", subtype), page, true});
    }
    const auto appearance = hold(document, dict.get("AP"));
    const cos::Dictionary* ap = appearance->dict();
    const bool has_normal = ap && ap->contains_key("N");
    // This one is not fixable. Popups, links and zero-size annotations are let off.
    if (!has_normal && subtype != "Popup" && subtype != "Link" && !zero_size_rect(document, dict))
        out.push_back({"6.3.3", fmt::format("A {} annotation has no appearance stream", subtype), page, false});
    if (dict.contains_key("AA"))
        out.push_back({"6.5.2", fmt::format("A {} annotation has additional actions", subtype), page, true});
    if (subtype == "Widget" && dict.contains_key("AA"))
        out.push_back({"6.4.1", "A form field's widget has additional actions", page, true});
}

// A font that no content draws (one only in the form's /DR, say) needs no font program.
void font_findings(const cos::Document& document, cos::ObjectId id, const cos::Dictionary& dict, const Typed& t,
                   const Drawn& drawn, std::vector<Finding>& out) {
    // A font may lack its /Type, so /BaseFont together with a /Subtype is enough. Type 3 fonts are
    // left out because their glyphs are content streams and there is no font program to embed.
    const bool font = t.type == "Font" || (dict.contains_key("BaseFont") && t.subtype);
    if (!font || t.subtype == "Type3" || !drawn.fonts.contains(id)) return;
    const auto base = name_of(dict, "BaseFont");
    const std::string name = base ? cos::utf8_lossy(*base) : std::string("a font");

    bool embedded = false;
    auto descriptor_has_file = [&](const cos::Dictionary& holder) {
        const auto descriptor = hold(document, holder.get("FontDescriptor"));
        const cos::Dictionary* d = descriptor->dict();
        return d && (d->contains_key("FontFile") || d->contains_key("FontFile2") || d->contains_key("FontFile3"));
    };
    // A Type 0 font has no descriptor itself; the font program hangs on its first descendant. An
    // empty or missing /DescendantFonts leaves embedded false, so the font is reported.
    if (t.subtype == "Type0") {
        const auto descendants = hold(document, dict.get("DescendantFonts"));
        const cos::Array* array = descendants->as_array();
        if (array && !array->empty()) {
            const auto first = hold(document, &array->front());
            if (const cos::Dictionary* d = first->dict()) embedded = descriptor_has_file(*d);
        }
    } else {
        embedded = descriptor_has_file(dict);
    }
    if (!embedded) out.push_back({"6.2.11.4", fmt::format("The font {} isn't embedded", name), std::nullopt, false});
}

void stream_findings(const cos::Document& document, const cos::Dictionary& dict, const Typed& t,
                     std::vector<Finding>& out) {
    const auto filter = hold(document, dict.get("Filter"));
    // /Filter is either one name or an array of them. LZW anywhere in the chain counts, as in
    // [/ASCII85Decode /LZWDecode].
    bool lzw = filter->is_name("LZWDecode");
    if (const cos::Array* array = filter->as_array())
        lzw = std::ranges::any_of(*array, [](const cos::Object& o) { return o.is_name("LZWDecode"); });
    if (lzw) out.push_back({"6.1.7.2", "A stream uses LZW compression", std::nullopt, false});
    // In a stream's dictionary /F is a file specification, unlike the /F of an annotation, which
    // holds flags. Only streams are passed to this function, so the two meanings don't mix.
    if (dict.contains_key("F") || dict.contains_key("FFilter"))
        out.push_back({"6.1.7.1", "A stream refers to an external file", std::nullopt, false});
    if (t.subtype == "Image") {
        const cos::Object* interpolate = dict.get("Interpolate");
        if (interpolate && interpolate->as_bool() && *interpolate->as_bool())
            out.push_back({"6.2.8", "An image asks to be interpolated", std::nullopt, true});
        if (dict.contains_key("Alternates") || dict.contains_key("OPI"))
            out.push_back({"6.2.8", "An image has alternates or OPI information", std::nullopt, true});
    }
    if (t.subtype == "PS") out.push_back({"6.2.9", "PostScript XObjects aren't allowed", std::nullopt, false});
    if (t.subtype == "Form" && dict.contains_key("OPI"))
        out.push_back({"6.2.9", "A form XObject has OPI information", std::nullopt, false});
}

void object_findings(const cos::Document& document, PdfaLevel level, const Objects& objects,
                     const AnnotationPages& pages, const Drawn& drawn, std::vector<Finding>& out) {
    for (const auto& [id, object] : objects) {
        const cos::Dictionary* dict = object->dict();
        if (dict == nullptr) continue;
        const Typed t = typed(*dict);

        if (const auto action = detail::forbidden_action_type(*dict))
            out.push_back({"6.5.1", fmt::format("A {} action isn't allowed", cos::utf8_lossy(*action)), std::nullopt,
                           true});
        // An annotation may leave out /Type, so one with a subtype, a rectangle and a page
        // reference is taken for an annotation as well.
        const bool annotation = t.type == "Annot" || (t.subtype && dict->contains_key("Rect") && dict->contains_key("P"));
        if (annotation) {
            annotation_findings(document, id, *dict, t, pages, out);
            if (t.subtype && detail::listed(MULTIMEDIA_SUBTYPES, *t.subtype)) continue;
        }
        // A field merged with its widget and marked /Type /Annot has already had its /AA reported
        // by annotation_findings, so it isn't counted again as a field.
        if (dict->contains_key("FT") && dict->contains_key("AA") && t.type != "Annot")
            out.push_back({"6.5.2", "A form field has additional actions", std::nullopt, true});
        font_findings(document, id, *dict, t, drawn, out);
        if (object->is_stream()) stream_findings(document, *dict, t, out);
        // The level decides: A2b reports any embedded file and the conversion can't mend that,
        // while the other level asks only for an /AFRelationship, which it can add.
        if (t.type == "Filespec" && dict->contains_key("EF")) {
            if (level == PdfaLevel::A2b)
                out.push_back({"6.8", "Embedded files must be PDF/A files themselves (use PDF/A-3 for others)",
                               std::nullopt, false});
            else if (!dict->contains_key("AFRelationship"))
                out.push_back({"6.8", "An embedded file has no AFRelationship", std::nullopt, true});
        }
    }
}

}  // namespace

std::size_t FindingKeyHash::operator()(const FindingKey& key) const noexcept {
    std::size_t h = std::hash<std::string>{}(key.message);
    h = h * 31 + std::hash<std::string>{}(key.clause);
    // Adding 1 keeps "no page" (0) apart from the first page (index 0, which gives 1). Overflow in
    // the unsigned arithmetic simply wraps.
    h = h * 31 + (key.page ? *key.page + 1 : 0);
    return h;
}

bool finding_seen(FindingKeys& seen, const Finding& finding) {
    // insert reports whether the key was new, hence the negation. The key copies the strings, so
    // the caller may still move from the finding afterwards. The fixable flag is not part of the
    // key.
    return !seen.insert(FindingKey{finding.message, finding.clause, finding.page}).second;
}

// The id pairs each number with its recorded generation. Fonts and annotations are looked up by
// this id, so a different generation would make those lookups miss.
std::vector<std::pair<cos::ObjectId, cos::ObjectRef>> document_objects(const cos::Document& document) {
    std::vector<std::pair<cos::ObjectId, cos::ObjectRef>> out;
    for (std::uint32_t number : document.object_numbers())
        out.emplace_back(cos::ObjectId{number, document.generation_of(number)}, document.get(number));
    return out;
}

// Looks only for the presence of the profile key, not into the profile. intent_components reads
// the profile and uses the same conditions; the two must stay alike, or colour_findings would
// judge one intent by another.
bool has_pdfa_output_intent(const cos::Document& document) {
    const cos::Dictionary catalog = catalog_dictionary(document);
    const auto intents = hold(document, catalog.get("OutputIntents"));
    const cos::Array* array = intents->as_array();
    if (array == nullptr) return false;
    for (const cos::Object& element : *array) {
        const auto intent = hold(document, &element);
        const cos::Dictionary* dict = intent->dict();
        if (dict && name_of(*dict, "S") == "GTS_PDFA1" && dict->contains_key("DestOutputProfile")) return true;
    }
    return false;
}

// The order of the calls is the order of the results. The walk has to finish before the colour,
// inline image and object checks, since they read its record.
std::vector<Finding> check_pdfa(const cos::Document& document, PdfaLevel level) {
    std::vector<Finding> found;
    metadata_findings(document, level, found);
    if (document.trailer().contains_key("Encrypt"))
        found.push_back({"6.1.3", "The document is encrypted", std::nullopt, true});
    const Objects objects = document_objects(document);
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    const Drawn drawn = drawn_content(document, pages);
    colour_findings(document, objects, drawn, found);
    if (drawn.interpolated_inline_image)
        found.push_back({"6.2.8", "An inline image asks to be interpolated", std::nullopt, false});
    catalog_findings(document, found);
    // Messages count pages from 1 while the finding stores the index from 0: index 0 gives "Page
    // 1" with page 0.
    for (std::size_t index = 0; index < pages.size(); ++index)
        if (pages[index].dictionary.contains_key("AA"))
            found.push_back({"6.5.2", fmt::format("Page {} has additional actions", index + 1), index, true});
    object_findings(document, level, objects, annotation_pages(document, pages), drawn, found);

    FindingKeys seen;
    std::vector<Finding> unique;
    // Findings without a page collapse when their text is equal, so ten LZW streams give one
    // finding, while the same annotation problem on two pages gives two. The first one met is
    // kept, which preserves the order.
    for (Finding& finding : found)
        if (!finding_seen(seen, finding)) unique.push_back(std::move(finding));
    return unique;
}

}  // namespace qw::preflight
