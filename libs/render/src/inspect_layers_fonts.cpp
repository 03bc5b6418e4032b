// The layer and font inventory of the report: optional-content groups and the fonts of the pages.
#include <algorithm>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "inspect_readers.hpp"
#include "quirewell/fonts/inventory.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::render {

// Visibility comes from the default configuration /D alone. A missing /OCProperties or /OCGs
// leaves the report's layers as they were, and a group that is not a reference to a dictionary is
// passed over.
void read_layers(const InspectContext& ctx, const cos::Dictionary& catalog, DocumentReport& report) {
    const cos::Document& doc = *ctx.document;
    cos::Resolved keep_oc, keep_d, keep_ocgs;
    const cos::Dictionary* oc = lookup_dictionary(doc, catalog, "OCProperties", keep_oc);
    if (!oc) return;
    std::set<cos::ObjectId> off, on;
    bool base = true;
    if (const cos::Dictionary* d = lookup_dictionary(doc, *oc, "D", keep_d)) {
        // Gathers the ids of the referenced groups; anything else in the array has no id to match
        // and is skipped.
        auto collect = [&](std::string_view key, std::set<cos::ObjectId>& into) {
            cos::Resolved keep;
            if (auto arr = lookup_array(doc, *d, key, keep))
                for (const cos::Object& e : *arr)
                    if (auto r = e.as_reference()) into.insert(*r);
        };
        collect("OFF", off);
        // Only the name OFF hides by default: a missing /BaseState, or any other name, leaves the
        // base visible.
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
        // OFF is tested first, so a group in both lists is hidden. With base false, a group in ON
        // alone is visible and one in neither list is hidden.
        layer.visible = off.contains(*r) ? false : on.contains(*r) ? true : base;
        layer.name = text_value(doc, *g, "Name").value_or("Layer");
        layer.object_number = r->number;
        layer.generation = r->generation;
        report.layers.push_back(std::move(layer));
    }
}

// Covers pages first up to but not including last. The subtraction is unsigned, so first must not
// exceed last, and last must not exceed the page count.
std::vector<FontEntry> page_fonts(const InspectContext& ctx, std::size_t first, std::size_t last) {
    std::vector<const cos::Object*> resources;
    resources.reserve(last - first);
    for (std::size_t p = first; p < last; ++p) resources.push_back(ctx.pages[p].get("Resources"));
    return fonts::page_fonts(*ctx.document, resources);
}

// May be called again with a further batch: the whole list is sorted anew, and the stable sort
// keeps fonts of equal name in the order they were added.
void add_fonts(DocumentReport& report, std::vector<FontEntry> fonts) {
    report.fonts.insert(report.fonts.end(), std::make_move_iterator(fonts.begin()), std::make_move_iterator(fonts.end()));
    if (report.fonts.size() >= 2)
        std::stable_sort(report.fonts.begin(), report.fonts.end(),
                         [](const FontEntry& a, const FontEntry& b) { return a.name < b.name; });
}

void read_fonts(const InspectContext& ctx, DocumentReport& report) { add_fonts(report, page_fonts(ctx, 0, ctx.pages.size())); }

}  // namespace qw::render
