/*
 * Changes how the Tab key walks a page, either by writing the /Tabs entry of whole pages or by
 * moving one field a step within a page's /Annots. The move collects the fields, sorts those on
 * the chosen page by first tab position, swaps two neighbours and puts the widget references back
 * into the array slots that widgets already held. Both ways turn zero-based page indices into
 * object ids through page_ids.
 */
#include <algorithm>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/tab_order.hpp"

namespace qw::forms {

// Pages are patched one by one, so an error at a later index leaves the earlier pages changed.
Result<void> set_tab_order(cos::Document& document, std::span<const std::size_t> pages, TabOrder order) {
    const std::vector<cos::ObjectId> ids = page_ids(document);
    for (const std::size_t index : pages) {
        if (index >= ids.size())
            return std::unexpected(Error::not_found(fmt::format("page {} does not exist", static_cast<unsigned long long>(index) + 1)));
        auto written = patch(document, ids[index], [&](cos::Dictionary& d) {
            switch (order) {
                case TabOrder::Rows: d.set("Tabs", cos::Object::name("R")); break;
                case TabOrder::Columns: d.set("Tabs", cos::Object::name("C")); break;
                case TabOrder::Structure: d.set("Tabs", cos::Object::name("S")); break;
                // Annotation order has no value of its own here: it is expressed by the absence of
                // /Tabs.
                case TabOrder::Annotations: d.remove("Tabs"); break;
            }
        });
        if (!written) return written;
    }
    return {};
}

Result<void> order_page_widgets(cos::Document& document, std::string_view name, bool earlier) {
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* subject = find_field(fields, name);
    if (!subject) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    const Error not_on_page = Error::not_found(fmt::format("{} is not on a page", name));
    std::optional<std::size_t> page;
    // A field can have widgets on several pages; the lowest page wins, so widgets on pages 4 and 2
    // mean the move happens on page 2.
    for (const Widget& w : subject->widgets)
        if (w.page && (!page || *w.page < *page)) page = w.page;
    if (!page) return std::unexpected(not_on_page);

    // Fields on the page by model position, keyed by their first tab position there. Positions
    // rather than names, so that two fields sharing a name both keep their widgets in /Annots.
    struct Entry {
        std::size_t key;
        std::size_t field;
    };
    std::vector<Entry> order;
    // A field's key is its smallest tab index on the page: widgets at 5 and 2 give 2. A widget
    // without an index counts as the maximum, which sorts such fields last.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::optional<std::size_t> key;
        for (const Widget& w : fields[i].widgets)
            if (w.page == page) key = std::min(key.value_or(std::numeric_limits<std::size_t>::max()),
                                               w.tab_index.value_or(std::numeric_limits<std::size_t>::max()));
        if (key) order.push_back({*key, i});
    }
    // Stability matters for equal keys: fields without any tab index keep their model order.
    std::ranges::stable_sort(order, {}, &Entry::key);
    // The subtraction needs subject to point into fields, so the vector must not be changed after
    // the lookup.
    const std::size_t subject_index = static_cast<std::size_t>(subject - fields.data());
    const auto at = std::ranges::find(order, subject_index, &Entry::field);
    if (at == order.end()) return std::unexpected(not_on_page);
    const std::size_t l = static_cast<std::size_t>(at - order.begin());
    // A field already at the end it would move towards is a success that leaves the document
    // untouched, /Tabs included.
    if ((earlier && l == 0) || (!earlier && l + 1 >= order.size())) return {};
    std::swap(order[l], order[earlier ? l - 1 : l + 1]);

    std::vector<cos::ObjectId> sequence;
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> placed;
    for (const Entry& e : order)
        for (const Widget& w : fields[e.field].widgets)
            if (w.page == page) {
                sequence.push_back(w.id);
                placed.insert(w.id);
            }

    const std::vector<cos::ObjectId> pages = page_ids(document);
    if (*page >= pages.size()) return std::unexpected(Error::not_found("no such page"));
    const cos::ObjectId page_id = pages[*page];
    const cos::ObjectRef page_object = document.get(page_id.number);
    const cos::Object* annots = page_object->dict() ? page_object->dict()->get("Annots") : nullptr;
    if (!annots) return std::unexpected(Error::not_found("the page has no annotations"));
    std::vector<cos::Object> items;
    if (const cos::Array* array = document.lookup(*annots)->as_array()) items = *array;
    // Slots are refilled in order and other annotations stay put: [w1, link, w2] with sequence
    // [w2, w1] becomes [w2, link, w1]. The bound on next covers an array that lists a widget
    // twice.
    std::size_t next = 0;
    for (cos::Object& item : items)
        if (const cos::ObjectId* ref = item.as_reference(); ref && placed.contains(*ref) && next < sequence.size())
            item = cos::Object(sequence[next++]);

    // An indirect /Annots is replaced under its own id, so the page's reference to it stays valid.
    if (const cos::ObjectId* held = annots->as_reference()) {
        document.replace_object(*held, cos::Object(cos::Array(std::move(items))));
    } else if (auto written = set_page_annots(document, page_id, std::move(items)); !written) {
        return written;
    }
    // A leftover /Tabs value would ask for row, column or structure order instead of the array
    // order just written.
    return remove_page_tabs(document, page_id);
}

}  // namespace qw::forms
