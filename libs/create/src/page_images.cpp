// Every image the chosen pages can draw, each exported once.
#include "quirewell/create/extract.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::create::extract {

namespace {

// The dictionary of a resolved Dictionary or Stream value.
std::optional<cos::Dictionary> resolved_dictionary(const cos::Document& doc, const cos::Object* value) {
    // Accepting null lets callers pass the result of a dictionary lookup without testing it.
    if (!value) return std::nullopt;
    const cos::ObjectRef object = doc.resolve(*value);
    return object ? cos::dictionary_of(*object) : std::nullopt;
}

}  // namespace

// Walks the XObject resources depth first and appends image ids in the order met. visited holds
// forms only, so an image used by two forms is appended twice and the caller has to remove
// duplicates.
void collect_image_ids(const cos::Document& document, const cos::Dictionary& resources, std::uint64_t depth,
                       ObjectIdSet& visited, std::vector<cos::ObjectId>& out) {
    if (depth > kMaxFormDepth) return;
    const auto xobjects = resolved_dictionary(document, resources.get("XObject"));
    if (!xobjects) return;
    for (const cos::DictEntry& entry : xobjects->entries()) {
        const cos::ObjectId* ref = entry.value.as_reference();
        // Only referenced entries have an object id to report, so direct values are passed over.
        if (!ref) continue;
        const cos::ObjectRef object = document.get(ref->number);
        const cos::Stream* stream = object ? object->as_stream() : nullptr;
        if (!stream) continue;
        const cos::Object* subtype = stream->dict.get("Subtype");
        if (!subtype || !subtype->is_name()) continue;
        if (subtype->is_name("Image")) {
            out.push_back(*ref);
        } else if (subtype->is_name("Form")) {
            // The form is marked before its resources are walked, which stops a form that reaches
            // itself again through another one.
            if (!visited.insert(*ref).second) continue;
            if (const auto inner = resolved_dictionary(document, stream->dict.get("Resources")))
                collect_image_ids(document, *inner, depth + 1, visited, out);
        }
    }
}

// Collects ids page by page and exports each image at most once. An image that fails is recorded
// and the loop goes on, so a bad one doesn't cost the others. Results follow the order of pages,
// and an image shared by several pages is listed under the first one given.
PageImages export_all_images(const cos::Document& document, std::span<const std::uint64_t> pages,
                             std::uint32_t min_side) {
    PageImages result;
    const std::vector<pagetree::Page> list = pagetree::list_pages(document);
    ObjectIdSet seen;
    for (const std::uint64_t index : pages) {
        // Indexes count from zero; one past the last page is skipped without an entry in failures.
        if (index >= list.size()) continue;
        const auto resources = resolved_dictionary(document, list[index].dictionary.get("Resources"));
        if (!resources) continue;
        // visited starts fresh on each page while seen lasts for the whole call: a form shared by
        // pages is walked again, but its images are filtered out below.
        ObjectIdSet visited;
        std::vector<cos::ObjectId> ids;
        collect_image_ids(document, *resources, 0, visited, ids);
        for (const cos::ObjectId id : ids) {
            // The id is marked before the size test and the export, so an image that is too small
            // or fails isn't tried again on a later page.
            if (!seen.insert(id).second) continue;
            const auto object = document.try_get(id.number);
            const cos::Stream* stream = object && *object ? (*object)->as_stream() : nullptr;
            if (!stream) continue;
            const std::int64_t width = stream->dict.get_integer("Width").value_or(0);
            const std::int64_t height = stream->dict.get_integer("Height").value_or(0);
            // The shorter side decides: with min_side 50, a 600 by 40 image is left out. Sizes
            // below 1 are dropped even when min_side is 0.
            if (width < 1 || height < 1 || std::min(width, height) < std::int64_t{min_side}) continue;
            auto exported = export_image_stream(document, *stream);
            if (exported)
                result.images.push_back({std::move(exported->bytes), std::move(exported->extension), index, id.number,
                                         id.generation, static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height)});
            else
                result.failures.push_back({index, id.number, id.generation, exported.error().display()});
        }
    }
    return result;
}

}  // namespace qw::create::extract
