/*
 * Sorts the bytes of a file into categories by walking from the catalog and the page list and
 * marking the indirect objects it reaches. The walks share one claim map in which an object keeps
 * the first category it gets, so the order of calls in audit_space decides where shared objects
 * count. claim_objects follows everything below a value, while audit_resources takes XObjects
 * apart first so that fonts inside a form count as fonts. The claimed objects are then serialized
 * to measure them, and whatever the file length holds beyond that becomes document overhead.
 */
#include "quirewell/optimize/audit.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::optimize {
namespace {

constexpr std::array<std::string_view, kSpaceCategories> kDisplayNames = {
    "Images",        "Content Streams", "Fonts",           "X Object Forms",           "Structure Info",
    "Bookmarks",     "Thumbnails",      "Comments",        "Forms",                    "Named Destinations",
    "Color Spaces",  "Shadings",        "Patterns",        "Extended Graphics States", "Embedded Files",
    "Document Overhead",
};

// Marks where a claim walk must stop. Destinations and annotations point at pages, and following
// such a link would pull the page's contents and resources into the wrong category.
bool is_page_node(const cos::Object& object) {
    const cos::Dictionary* dict = object.dict();
    if (!dict) return false;
    const cos::Object* type = dict->get("Type");
    return type && (type->is_name("Page") || type->is_name("Pages"));
}

// Passes the value as stored, not resolved, so that a referenced object is itself claimed along
// with what lies below it. A missing key claims nothing.
void claim_entry(ClaimMap& claims, const cos::Document& document, const cos::Dictionary& dict, std::string_view key,
                 SpaceCategory category) {
    if (const cos::Object* value = dict.get(key)) claim_objects(claims, document, *value, category);
}

void claim_annotations(ClaimMap& claims, const cos::Document& document, const cos::Dictionary& page) {
    const cos::Resolved annots = annot::page_annots(document, page);
    const cos::Array* array = annots->as_array();
    if (!array) return;
    for (const cos::Object& element : *array) {
        if (const cos::ObjectId* ref = element.as_reference()) {
            // The reference holds just a number, so the annotation is loaded to read its /Subtype,
            // but the reference is what gets claimed.
            const cos::ObjectRef annotation = document.get(ref->number);
            const cos::Dictionary* dict = annotation->dict();
            const cos::Object* subtype = dict ? dict->get("Subtype") : nullptr;
            const bool widget = subtype && subtype->is_name("Widget");
            claim_objects(claims, document, element, widget ? SpaceCategory::Forms : SpaceCategory::Comments);
        } else if (element.is_dictionary()) {
            // A direct dictionary has no object number to claim; its own bytes belong to the
            // object that holds it, and the walk claims what it refers to.
            claim_objects(claims, document, element, SpaceCategory::Comments);
        }
    }
}

// One resource dictionary being audited: its XObjects are taken one at a time so that a form's own
// resources are finished before the next XObject, without recursion on the call stack.
struct ResourceFrame {
    // Both dictionaries are copies, so a frame does not depend on a loaded object staying alive.
    cos::Dictionary resources;
    cos::Dictionary xobjects;
    std::size_t next = 0;
};

ResourceFrame make_frame(const cos::Document& document, cos::Dictionary resources) {
    ResourceFrame frame;
    // Must come before the move below, which empties `resources`.
    frame.xobjects = resolve_dictionary(document, resources.get("XObject"));
    frame.resources = std::move(resources);
    return frame;
}

}  // namespace

// A value outside the enumeration gives an empty name instead of reading past the table.
std::string_view display_name(SpaceCategory category) {
    const auto index = static_cast<std::size_t>(category);
    return index < kDisplayNames.size() ? kDisplayNames[index] : std::string_view();
}

// Returns a copy that outlives the loaded object. Null and values that do not resolve to a
// dictionary give an empty one, so callers can look up keys without further checks.
cos::Dictionary resolve_dictionary(const cos::Document& document, const cos::Object* value) {
    if (!value) return {};
    const cos::ObjectRef resolved = document.resolve(*value);
    if (const cos::Dictionary* dict = resolved->dict()) return *dict;
    return {};
}

// Depth first with an explicit stack, so deep nesting cannot exhaust the call stack. Claims attach
// to object numbers, so direct values are just passed through. An object claimed earlier ends the
// walk at that point, together with what is reachable only through it.
void claim_objects(ClaimMap& claims, const cos::Document& document, const cos::Object& value,
                   SpaceCategory category) {
    // Entries point into `start` or into loaded objects that `held` keeps alive.
    const cos::Object start = value.clone();
    std::vector<cos::ObjectRef> held;
    std::vector<const cos::Object*> stack{&start};
    std::unordered_set<std::uint32_t> visited;
    while (!stack.empty()) {
        const cos::Object* current = stack.back();
        stack.pop_back();
        if (const cos::Array* array = current->as_array()) {
            for (const cos::Object& element : *array) stack.push_back(&element);
        } else if (const cos::Dictionary* dict = current->as_dictionary()) {
            // /Parent and /P lead upwards, for example from a widget to its field or from a
            // structure element to its parent. Following them would claim siblings that another
            // category should get.
            for (const cos::DictEntry& entry : dict->entries())
                if (entry.key != "Parent" && entry.key != "P") stack.push_back(&entry.value);
        } else if (const cos::Stream* stream = current->as_stream()) {
            for (const cos::DictEntry& entry : stream->dict.entries())
                if (entry.key != "Parent") stack.push_back(&entry.value);
        } else if (const cos::ObjectId* ref = current->as_reference()) {
            // `visited` also remembers page nodes, which get no claim and would otherwise be
            // loaded again for each link to them.
            if (!visited.insert(ref->number).second || claims.contains(ref->number)) continue;
            cos::ObjectRef loaded = document.get(ref->number);
            if (is_page_node(*loaded)) continue;
            claims.emplace(ref->number, category);
            // The pointer is taken before the move; afterwards `loaded` no longer owns the object.
            stack.push_back(loaded.get());
            held.push_back(std::move(loaded));
        }
    }
}

// A form is claimed alone, without claim_objects, and its resources get a frame of their own. With
// an image and a form in /XObject, the image is claimed, then the form's resources are finished,
// and then the outer fonts and colour spaces follow.
void audit_resources(ClaimMap& claims, const cos::Document& document, const cos::Dictionary& resources) {
    std::vector<ResourceFrame> frames;
    frames.push_back(make_frame(document, resources));
    while (!frames.empty()) {
        ResourceFrame& frame = frames.back();
        if (frame.next < frame.xobjects.entries().size()) {
            // `next` advances before a nested frame can be pushed, so the outer frame resumes at
            // the following entry. The value is copied because `ref` points into it.
            const cos::Object value = frame.xobjects.entries()[frame.next++].value;
            const cos::ObjectId* ref = value.as_reference();
            if (!ref) continue;
            const cos::ObjectRef object = document.get(ref->number);
            const cos::Stream* stream = object->as_stream();
            if (!stream) {
                claim_objects(claims, document, value, SpaceCategory::XObjectForms);
                continue;
            }
            const cos::Object* subtype = stream->dict.get("Subtype");
            if (subtype && subtype->is_name("Image")) {
                claim_objects(claims, document, value, SpaceCategory::Images);
                continue;
            }
            // A form claimed before (here or elsewhere) keeps its claim and is not entered again.
            if (claims.emplace(ref->number, SpaceCategory::XObjectForms).second)
                frames.push_back(make_frame(document, resolve_dictionary(document, stream->dict.get("Resources"))));
            // The push may have moved the frames in memory, so `frame` is not used again in this
            // turn.
            continue;
        }
        const cos::Dictionary& r = frame.resources;
        // Images have already claimed what they refer to, so a colour space shared by an image and
        // this dictionary stays under Images.
        claim_entry(claims, document, r, "Font", SpaceCategory::Fonts);
        claim_entry(claims, document, r, "ColorSpace", SpaceCategory::ColorSpaces);
        claim_entry(claims, document, r, "Shading", SpaceCategory::Shadings);
        claim_entry(claims, document, r, "Pattern", SpaceCategory::Patterns);
        claim_entry(claims, document, r, "ExtGState", SpaceCategory::ExtGStates);
        frames.pop_back();
    }
}

std::vector<SpaceUsage> audit_space(const cos::Document& document, std::uint64_t file_length) {
    cos::Dictionary catalog;
    if (const cos::Object* root = document.trailer().get("Root"))
        if (const cos::ObjectId* ref = root->as_reference()) {
            const cos::ObjectRef object = document.get(ref->number);
            if (const cos::Dictionary* dict = object->dict()) catalog = *dict;
        }
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);

    ClaimMap claims;
    if (catalog.contains_key("StructTreeRoot")) {
        // Structure elements can refer to annotations. Claiming those first keeps them out of the
        // structure category.
        for (const pagetree::Page& page : pages) claim_annotations(claims, document, page.dictionary);
        claim_entry(claims, document, catalog, "StructTreeRoot", SpaceCategory::StructureInfo);
    }
    claim_entry(claims, document, catalog, "AcroForm", SpaceCategory::Forms);
    for (const pagetree::Page& page : pages) {
        claim_annotations(claims, document, page.dictionary);
        audit_resources(claims, document, resolve_dictionary(document, page.dictionary.get("Resources")));
        claim_entry(claims, document, page.dictionary, "Contents", SpaceCategory::ContentStreams);
        claim_entry(claims, document, page.dictionary, "Thumb", SpaceCategory::Thumbnails);
    }
    claim_entry(claims, document, catalog, "Outlines", SpaceCategory::Bookmarks);
    const cos::Dictionary names = resolve_dictionary(document, catalog.get("Names"));
    // The two places for named destinations are alternatives here: the catalog's own /Dests is
    // claimed only when /Names has none.
    if (names.contains_key("Dests"))
        claim_entry(claims, document, names, "Dests", SpaceCategory::NamedDestinations);
    else
        claim_entry(claims, document, catalog, "Dests", SpaceCategory::NamedDestinations);
    claim_entry(claims, document, names, "EmbeddedFiles", SpaceCategory::EmbeddedFiles);

    std::array<std::uint64_t, kSpaceCategories> sums{};
    cos::ByteBuffer scratch;
    for (std::uint32_t number : document.object_numbers()) {
        const auto claim = claims.find(number);
        // Unclaimed objects are not measured; their bytes end up in the overhead remainder.
        if (claim == claims.end()) continue;
        scratch.clear();
        cos::write_object(*document.get(number), scratch);
        // An object that serializes to 200 bytes counts as 240.
        sums[static_cast<std::size_t>(claim->second)] += scratch.size() + kObjectOverhead;
    }
    std::uint64_t measured = 0;
    for (std::uint64_t s : sums) measured += s;
    // Taking the largest keeps the subtraction below from wrapping, and the 1 avoids a division by
    // zero. Length 1000 with 700 measured leaves 300 for overhead, or 30 percent; with 1200
    // measured the total is 1200 and nothing is added.
    const std::uint64_t total = std::max<std::uint64_t>({file_length, measured, 1});
    sums[static_cast<std::size_t>(SpaceCategory::DocumentOverhead)] += total - measured;

    std::vector<SpaceUsage> rows;
    rows.reserve(kSpaceCategories);
    for (std::size_t c = 0; c < kSpaceCategories; ++c)
        rows.push_back({sums[c], static_cast<double>(sums[c]) * 100.0 / static_cast<double>(total),
                        static_cast<SpaceCategory>(c)});
    return rows;
}

}  // namespace qw::optimize
