/*
 * Counts the hidden or private data in a PDF by category and removes the categories a caller
 * picks. hidden_inventory does the counting, using a clone for the passes that interpret page
 * content. remove_hidden takes that inventory first, then cleans page content, form fields,
 * annotations and page entries, and finally the catalog, and it reports the counts found at the
 * start. The order matters because later steps delete the layer lists and catalog entries that
 * earlier ones read. sanitize runs the same removal for every category and treats finding nothing
 * as success.
 */
#include "quirewell/redact/sanitize.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "page_update.hpp"
#include "quirewell/edit/flatten.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/organize/outline.hpp"
#include "quirewell/redact/interp.hpp"

namespace qw::redact {

namespace {


using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

std::string subtype_of(const cos::Dictionary& annot) { return annot.get_name("Subtype").value_or(""); }

// Works by exclusion, so Highlight, FreeText, Stamp and other subtypes not named here count as
// comments. The excluded ones are dealt with elsewhere: links with the actions, widgets by
// flattening, file attachments in their own category, and pop-ups together with their parent.
bool is_comment(std::string_view subtype) {
    return subtype != "Link" && subtype != "Popup" && subtype != "Redact" && subtype != "Widget" &&
           subtype != "FileAttachment";
}

// Adds the nodes of this level to those of every level below: two top-level items, one of them
// with three children, give 5.
std::uint64_t count_nodes(const std::vector<organize::OutlineNode>& nodes) {
    std::uint64_t count = nodes.size();
    for (const organize::OutlineNode& node : nodes) count += count_nodes(node.children);
    return count;
}

std::uint64_t page_count(const cos::Document& document) { return pagetree::list_pages(document).size(); }

// Removes the references to the listed groups from an array entry of the dictionary.
void filter_groups(const cos::Document& document, cos::Dictionary& dict, cos::BytesView key,
                   const std::vector<cos::ObjectId>& hidden) {
    const auto* entry = dict.get(key);
    // An entry that is missing or is not an array is left as it was.
    if (!entry) return;
    const auto resolved = document.resolve(*entry);
    const auto* array = resolved->as_array();
    if (!array) return;
    cos::Array kept;
    for (const auto& element : *array) {
        const auto* ref = element.as_reference();
        // Only references to hidden groups are skipped; other elements keep their place and order.
        if (ref && std::ranges::find(hidden, *ref) != hidden.end()) continue;
        kept.push_back(element);
    }
    // The filtered array is written directly into the given dictionary copy, so the caller has to
    // store that copy for the change to reach the document.
    dict.set(key, cos::Object(std::move(kept)));
}

Result<void> store_changed(cos::Document& document, cos::ObjectId id, const std::function<void(cos::Dictionary&)>& change) {
    auto updated = document.update_dictionary(id, change);
    if (!updated) return std::unexpected(Error::from_pdf(std::move(updated.error())));
    return {};
}

}  // namespace

// Returns the catalog's id with a copy of its dictionary, or nothing when the trailer has no Root
// reference or Root is not a dictionary. Edits to the copy have no effect until they are stored
// under the id.
std::optional<std::pair<cos::ObjectId, cos::Dictionary>> catalog(const cos::Document& document) {
    const auto root = document.trailer().get_reference("Root");
    if (!root) return std::nullopt;
    const auto object = document.get(*root);
    const auto* dict = object->dict();
    if (!dict) return std::nullopt;
    return std::pair{*root, *dict};
}

// Follows a reference if there is one and returns a copy, so a changed result must be set back
// into its parent, as remove_hidden does with Names and OCProperties.
std::optional<cos::Dictionary> entry_dictionary(const cos::Document& document, const cos::Dictionary& dict,
                                                cos::BytesView key) {
    const auto* entry = dict.get(key);
    if (!entry) return std::nullopt;
    const auto resolved = document.resolve(*entry);
    if (const auto* d = resolved->dict()) return *d;
    return std::nullopt;
}

std::vector<cos::ObjectId> collect_refs(std::span<const cos::Object> objects) {
    std::vector<cos::ObjectId> out;
    for (const auto& object : objects)
        if (const auto* ref = object.as_reference()) out.push_back(*ref);
    return out;
}

std::uint64_t name_tree_count(const cos::Document& document, const cos::Dictionary& node, std::uint32_t depth) {
    // Kids repeating one node are entered once, not 2^depth times.
    std::uint64_t count = 0;
    organize::walk_name_tree(document, node, [&](const cos::Object&, const cos::Object&) { ++count; }, depth);
    return count;
}

std::uint64_t outline_count(const cos::Document& document, const cos::Object* first, std::uint32_t depth) {
    // An item reached twice (a /First or /Next loop) is counted once.
    if (!first || depth > kMaxOutlineDepth) return 0;
    return count_nodes(organize::read_outline_tree(document, *first, {kMaxOutlineDepth - depth, kMaxOutlineSiblings}));
}

// Includes annotations written directly in the array as well as referenced ones. One that is
// listed on two pages appears twice, and so counts twice in the inventory.
std::vector<cos::Dictionary> page_annotation_dictionaries(const cos::Document& document,
                                                          std::span<const pagetree::Page> pages) {
    std::vector<cos::Dictionary> out;
    for (const auto& page : pages) {
        for (const auto& entry : page_annotations(document, page.dictionary)) {
            const auto resolved = document.resolve(entry);
            if (const auto* d = resolved->dict()) out.push_back(*d);
        }
    }
    return out;
}

// Works out which layers are off in the default configuration, the D entry of OCProperties.
// Without a catalog, OCProperties or D there are no hidden layers.
std::vector<cos::ObjectId> hidden_layer_groups(const cos::Document& document) {
    const auto cat = catalog(document);
    if (!cat) return {};
    const auto properties = entry_dictionary(document, cat->second, "OCProperties");
    if (!properties) return {};
    const auto config = entry_dictionary(document, *properties, "D");
    if (!config) return {};
    auto refs_of = [&](const cos::Dictionary& dict, cos::BytesView key) -> std::vector<cos::ObjectId> {
        const auto* entry = dict.get(key);
        if (!entry) return {};
        const auto resolved = document.resolve(*entry);
        if (const auto* array = resolved->as_array()) return collect_refs(*array);
        return {};
    };
    const auto groups = refs_of(*properties, "OCGs");
    const auto on = refs_of(*config, "ON");
    const auto off = refs_of(*config, "OFF");
    std::vector<cos::ObjectId> out;
    const auto* base = config->get("BaseState");
    // With a base state of OFF, each group is hidden unless ON names it: groups [5 6 7] with ON
    // [6] give 5 and 7.
    if (base && base->is_name("OFF")) {
        for (const auto& id : groups)
            if (std::ranges::find(on, id) == on.end()) out.push_back(id);
    } else {
        // Otherwise the groups under OFF are hidden, limited to those the document declares:
        // groups [5 6 7] with OFF [6 9] give just 6.
        for (const auto& id : off)
            if (std::ranges::find(groups, id) != groups.end()) out.push_back(id);
    }
    return out;
}

// Counts hidden text, content in hidden layers or both, and with remove set also stores the
// rewritten pages. The same interpretation serves both modes, so counting and removing follow the
// same path. It returns 0 at once when text is not asked for and no layer is hidden.
Result<std::uint64_t> hidden_content(cos::Document& document, bool hidden_text, bool hidden_layers, bool remove) {
    const auto hidden = hidden_layers ? hidden_layer_groups(document) : std::vector<cos::ObjectId>{};
    if (!hidden_text && hidden.empty()) return 0;
    std::uint64_t count = 0;
    const std::uint64_t pages = page_count(document);
    for (std::uint64_t i = 0; i < pages; ++i) {
        // Pages are listed anew in each round because storing the previous page changes the
        // document, and the bounds test ends the loop if the list has become shorter.
        const auto list = pagetree::list_pages(document);
        if (i >= list.size()) break;
        const auto& page = list[i];
        auto contents = page_contents(document, page.dictionary, i);
        if (!contents) {
            // Removal must not report success over a page it couldn't read, so it stops here; a
            // plain count skips the page and goes on.
            if (remove) return std::unexpected(contents.error());
            continue;
        }
        cos::Dictionary resources = detail::page_resources(document, page.dictionary);
        ApplyReport scratch;
        interp::Context context{.hidden_groups = hidden, .report = scratch, .count_only = !remove};
        // The visible page box is handed over only when hidden text is wanted. Its corners may
        // come in either order, so they are sorted into the form that Area comparisons need.
        if (hidden_text) {
            const auto box = pagetree::visible_box(page.dictionary, document);
            context.page_box = Area{std::fmin(box.x0, box.x1), std::fmin(box.y0, box.y1), std::fmax(box.x0, box.x1),
                                    std::fmax(box.y0, box.y1)};
        }
        const auto outcome = interp::interpret(document, context, contents->decoded, resources, interp::kIdentity);
        count += outcome.still_found + context.hidden_sections + scratch.glyphs_removed;
        // When counting, the loop moves on before anything is stored.
        if (!remove) continue;
        auto stored = detail::store_rewritten_page(document, page, *contents, std::move(resources), outcome, false);
        if (!stored) return std::unexpected(stored.error());
    }
    return count;
}

// Produces one item for each category, including those with a count of zero. remove_hidden finds
// an item by using the category's value as an index, so the add calls below must stay in the order
// of the enum values.
std::vector<HiddenItem> hidden_inventory(const cos::Document& document) {
    const auto cat = catalog(document);
    const cos::Dictionary catalog_dict = cat ? cat->second : cos::Dictionary{};
    const auto names = entry_dictionary(document, catalog_dict, "Names");
    const auto pages = pagetree::list_pages(document);
    const auto annots = page_annotation_dictionaries(document, pages);
    auto pages_with = [&](cos::BytesView key) {
        return static_cast<std::uint64_t>(
            std::ranges::count_if(pages, [&](const auto& p) { return p.dictionary.contains_key(key); }));
    };
    auto annots_where = [&](auto test) { return static_cast<std::uint64_t>(std::ranges::count_if(annots, test)); };
    auto name_tree = [&](cos::BytesView key) -> std::uint64_t {
        if (!names) return 0;
        auto tree = entry_dictionary(document, *names, key);
        return tree ? name_tree_count(document, *tree, 0) : 0;
    };
    // The counting passes run on a copy: nothing they do may reach the document.
    cos::Document scratch = document.clone();

    std::vector<HiddenItem> out;
    auto add = [&](HiddenCategory category, std::uint64_t count) { out.push_back({category, count}); };

    // Each entry of the Info dictionary counts singly, and each Metadata stream on the catalog or
    // a page adds one: four Info entries, a catalog stream and two pages with streams give 7.
    std::uint64_t metadata = 0;
    if (const auto* info = document.trailer().get("Info"))
        if (const auto held = document.resolve(*info); const auto* d = held->dict()) metadata += d->size();
    metadata += catalog_dict.contains_key("Metadata") ? 1 : 0;
    add(HiddenCategory::Metadata, metadata + pages_with("Metadata"));

    add(HiddenCategory::Attachments,
        name_tree("EmbeddedFiles") + annots_where([](const auto& a) { return subtype_of(a) == "FileAttachment"; }));
    add(HiddenCategory::Comments, annots_where([](const auto& a) { return is_comment(subtype_of(a)); }));
    add(HiddenCategory::FormFields, forms::collect_fields(document).size());
    // Pages that can't be read add nothing here, since counting skips them.
    add(HiddenCategory::HiddenText, hidden_content(scratch, true, false, false).value_or(0));
    std::uint64_t layers = hidden_layer_groups(document).size();
    // The total is the number of hidden layers plus the content found in them; without such a
    // layer the content pass is not run.
    if (layers > 0) layers += hidden_content(scratch, false, true, false).value_or(0);
    add(HiddenCategory::HiddenLayers, layers);

    std::uint64_t bookmarks = 0;
    if (auto outlines = entry_dictionary(document, catalog_dict, "Outlines"))
        bookmarks = outline_count(document, outlines->get("First"), 0);
    add(HiddenCategory::Bookmarks, bookmarks);

    std::uint64_t actions = annots_where([](const auto& a) { return subtype_of(a) == "Link"; });
    // OpenAction counts only when it is an action dictionary. An array there is just a destination
    // to show on opening, and remove_hidden keeps it by the same test.
    if (const auto* open = catalog_dict.get("OpenAction"))
        if (document.resolve(*open)->dict()) ++actions;
    actions += catalog_dict.contains_key("AA") ? 1 : 0;
    actions += pages_with("AA");
    // A widget with both A and AA counts once here, whereas a link with AA counts twice in the
    // total, once as a link and once for its AA entry.
    actions += annots_where([](const auto& a) {
        return a.contains_key("AA") || (subtype_of(a) == "Widget" && a.contains_key("A"));
    });
    actions += name_tree("JavaScript");
    add(HiddenCategory::LinksActionsScripts, actions);

    add(HiddenCategory::PrivateData, (catalog_dict.contains_key("PieceInfo") ? 1 : 0) + pages_with("PieceInfo"));
    return out;
}

// Removes the given categories and returns, in the caller's order, those that had something to
// remove. It gives the no-marks error when none of them did, which sanitize turns into an empty
// result.
Result<std::vector<HiddenItem>> remove_hidden(cos::Document& document, std::span<const HiddenCategory> categories) {
    // Taken before any change, because the counts would drop to zero as the data goes.
    const auto inventory = hidden_inventory(document);
    const auto cat = catalog(document);
    if (!cat) return std::unexpected(Error::no_marks());
    const cos::ObjectId catalog_id = cat->first;
    auto listed = [&](HiddenCategory c) { return std::ranges::find(categories, c) != categories.end(); };
    auto counted = [&](HiddenCategory c) { return inventory.at(static_cast<std::size_t>(c)).count > 0; };

    // Hidden content has to go while OCProperties still lists the hidden layers. Once the catalog
    // step below has filtered those groups out, hidden_layer_groups would no longer find them.
    if ((listed(HiddenCategory::HiddenText) && counted(HiddenCategory::HiddenText)) ||
        (listed(HiddenCategory::HiddenLayers) && counted(HiddenCategory::HiddenLayers))) {
        auto removed = hidden_content(document, listed(HiddenCategory::HiddenText),
                                      listed(HiddenCategory::HiddenLayers), true);
        if (!removed) return std::unexpected(removed.error());
    }

    if (listed(HiddenCategory::FormFields) && counted(HiddenCategory::FormFields)) {
        for (const auto& field : forms::collect_fields(document)) {
            // Flattening turns widgets into page content, and a widget without an appearance has
            // nothing to draw. If any widget of a field lacks AP, the field's appearance is built
            // first so that its value stays visible.
            const bool lacks_appearance = std::ranges::any_of(field.widgets, [&](const auto& widget) {
                const cos::ObjectRef object = document.get(widget.id);
                const auto* d = object->as_dictionary();
                return !d || !d->contains_key("AP");
            });
            if (!lacks_appearance) continue;
            if (auto made = forms::update_field_appearance(document, field.name); !made)
                return std::unexpected(Error::from_forms(made.error()));
        }
        std::vector<std::uint64_t> all_pages(page_count(document));
        // Flattening takes explicit zero-based page indices: three pages give 0, 1, 2.
        for (std::size_t i = 0; i < all_pages.size(); ++i) all_pages[i] = i;
        if (auto flattened = edit::flatten(document, all_pages, false, true); !flattened)
            return std::unexpected(Error::from_edit(flattened.error()));
        // With the fields flattened, the form dictionary would describe fields that are no longer
        // interactive.
        if (document.get(catalog_id)->as_dictionary())
            (void)document.update_dictionary(catalog_id, [](cos::Dictionary& d) { d.remove("AcroForm"); });
    }

    const bool comments = listed(HiddenCategory::Comments), attachments = listed(HiddenCategory::Attachments),
               actions = listed(HiddenCategory::LinksActionsScripts);
    for (const auto& page : pagetree::list_pages(document)) {
        const auto entries = page_annotations(document, page.dictionary);
        // The set is completed before any entry is filtered, because a pop-up may stand in the
        // array ahead of the comment it belongs to.
        IdSet removal;
        for (const auto& entry : entries) {
            const auto* ref = entry.as_reference();
            if (!ref) continue;
            const auto held = document.get(*ref);
            const auto* annot = held->dict();
            if (!annot) continue;
            const auto subtype = subtype_of(*annot);
            if ((comments && is_comment(subtype)) || (attachments && subtype == "FileAttachment") ||
                (actions && subtype == "Link"))
                removal.insert(*ref);
        }
        cos::Array kept;
        for (const auto& entry : entries) {
            const auto* ref = entry.as_reference();
            if (!ref) {
                kept.push_back(entry);
                continue;
            }
            const auto loaded = document.get(*ref);
            // A copy is taken so the tests below don't depend on the stored object, which
            // store_changed may rewrite in the same round.
            const cos::Dictionary annot = loaded->dict() ? *loaded->dict() : cos::Dictionary{};
            const auto parent = annot.get_reference("Parent");
            // A pop-up is dropped when its parent is, since it would otherwise point to an
            // annotation the page no longer lists.
            if (removal.contains(*ref) || (subtype_of(annot) == "Popup" && parent && removal.contains(*parent)))
                continue;
            kept.push_back(entry);
            const bool strip_actions =
                actions && (annot.contains_key("AA") || (subtype_of(annot) == "Widget" && annot.contains_key("A")));
            // Files attached to a kept annotation go with the attachments.
            const bool strip_files = attachments && annot.contains_key("AF");
            // Annotations that need no stripping are kept without being written again.
            if (!strip_actions && !strip_files) continue;
            auto stored = store_changed(document, *ref, [&](cos::Dictionary& d) {
                if (strip_actions) {
                    d.remove("AA");
                    d.remove("A");
                }
                if (strip_files) d.remove("AF");
            });
            if (!stored) return std::unexpected(stored.error());
        }
        auto stored = store_changed(document, page.id, [&](cos::Dictionary& d) {
            // A page left without annotations loses the Annots key instead of keeping an empty
            // array.
            if (kept.empty())
                d.remove("Annots");
            else
                d.set("Annots", cos::Object(std::move(kept)));
            if (listed(HiddenCategory::PrivateData)) d.remove("PieceInfo");
            if (listed(HiddenCategory::Metadata)) d.remove("Metadata");
            if (actions) d.remove("AA");
            if (attachments) d.remove("AF");
        });
        if (!stored) return std::unexpected(stored.error());
    }

    // Read while the catalog still has its full layer lists; the HiddenLayers case below filters
    // those lists by this result.
    const auto hidden = hidden_layer_groups(document);
    // The catalog is read again instead of reusing the copy from the start, which predates the
    // form step and would bring AcroForm back when it is stored.
    const auto current = document.get(catalog_id);
    cos::Dictionary working = current->dict() ? *current->dict() : cos::Dictionary{};
    // One working copy of Names serves both the attachments and the scripts case, and is put back
    // after the loop so that neither undoes the other's change.
    auto names = entry_dictionary(document, working, "Names");
    std::vector<HiddenItem> report;
    for (const auto category : categories) {
        switch (category) {
        case HiddenCategory::Metadata:
            working.remove("Metadata");
            document.remove_trailer_entry("Info");
            break;
        case HiddenCategory::Attachments:
            if (names) names->remove("EmbeddedFiles");
            working.remove("AF");
            break;
        case HiddenCategory::HiddenLayers:
            // These are nested copies, so they go back from the inside out: the filtered D into
            // the properties, then the properties into the catalog. Groups that are not hidden
            // stay declared.
            if (auto properties = entry_dictionary(document, working, "OCProperties"); properties && !hidden.empty()) {
                filter_groups(document, *properties, "OCGs", hidden);
                if (auto config = entry_dictionary(document, *properties, "D")) {
                    for (const char* key : {"ON", "OFF", "Order", "Locked"}) filter_groups(document, *config, key, hidden);
                    properties->set("D", cos::Object(std::move(*config)));
                }
                working.set("OCProperties", cos::Object(std::move(*properties)));
            }
            break;
        case HiddenCategory::Bookmarks:
            working.remove("Outlines");
            // Without bookmarks, a page mode of UseOutlines would ask the viewer to open an empty
            // panel.
            if (const auto* mode = working.get("PageMode"); mode && mode->is_name("UseOutlines"))
                working.remove("PageMode");
            break;
        case HiddenCategory::LinksActionsScripts:
            if (const auto* open = working.get("OpenAction"); open && document.resolve(*open)->dict())
                working.remove("OpenAction");
            working.remove("AA");
            if (names) names->remove("JavaScript");
            break;
        case HiddenCategory::PrivateData: working.remove("PieceInfo"); break;
        // These three were finished in the page content, form and annotation steps and have
        // nothing left to do in the catalog.
        case HiddenCategory::Comments:
        case HiddenCategory::FormFields:
        case HiddenCategory::HiddenText: break;
        }
        const auto index = static_cast<std::size_t>(category);
        // Reports the count from before the removal, and leaves out a requested category that had
        // nothing to remove.
        if (index < inventory.size() && inventory[index].count > 0) report.push_back(inventory[index]);
    }
    if (names) working.set("Names", cos::Object(std::move(*names)));
    // All catalog edits are stored together, after the loop has applied each category to the
    // working copy.
    document.replace_object(catalog_id, cos::Object(std::move(working)));
    if (report.empty()) return std::unexpected(Error::no_marks());
    // An incremental update to a PDF leaves the old objects in the file, so a removal also needs
    // the file to be written out completely.
    document.request_full_rewrite();
    return report;
}

Result<std::vector<HiddenItem>> sanitize(cos::Document& document) {
    std::vector<HiddenCategory> all;
    // Builds the list by casting 0 up to the category count, which requires the enum values to be
    // contiguous from zero.
    for (std::uint8_t c = 0; c < kHiddenCategoryCount; ++c) all.push_back(static_cast<HiddenCategory>(c));
    auto report = remove_hidden(document, all);
    // Finding nothing to remove is not a failure for a caller who asked for everything, so the
    // result is an empty list. The full rewrite is requested here because remove_hidden returns
    // that error before it reaches its own request. Other errors pass through unchanged.
    if (!report && report.error().kind == Error::Kind::NoMarks) {
        document.request_full_rewrite();
        return std::vector<HiddenItem>{};
    }
    return report;
}

}  // namespace qw::redact
