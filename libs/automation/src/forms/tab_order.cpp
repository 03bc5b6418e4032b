// form_tab_order: a page rule for a set of pages, or one field moved a place.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "quirewell/automation/forms.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::forms {

namespace fm = qw::forms;

namespace {

// Matching is exact and case-sensitive, with singular and plural accepted for rows and columns and
// two words for Annotations. Other text gives nullopt, which form_tab_order turns into the error
// that lists the choices.
std::optional<fm::TabOrder> order_of(std::string_view text) {
    if (text == "row" || text == "rows") return fm::TabOrder::Rows;
    if (text == "column" || text == "columns") return fm::TabOrder::Columns;
    if (text == "structure") return fm::TabOrder::Structure;
    if (text == "annotations" || text == "unspecified") return fm::TabOrder::Annotations;
    return std::nullopt;
}

}  // namespace

// Builds the list from widgets, not fields: a widget counts when it has both a page and a tab
// index, so a field whose widgets lack either is left out.
Result<json> tab_order_json(Server& server, const json& args) {
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    std::vector<std::pair<std::size_t, std::string_view>> entries;
    for (const fm::FormField& field : *(*document)->fields())
        for (const fm::Widget& widget : field.widgets)
            if (widget.page && widget.tab_index) entries.emplace_back(*widget.tab_index, field.name);
    // Pairs compare by tab index first and by name second, so widgets that share an index still
    // come out in a fixed order.
    std::ranges::sort(entries);
    json out = json::array();
    std::string_view last;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Drops a name only when it repeats the one just before it, so a field with several
        // widgets in a row appears once. Widgets A, A, B, A give A, B, A. The test on i keeps a
        // first field with an empty name from matching the initial empty `last`.
        if (i > 0 && entries[i].second == last) continue;
        last = entries[i].second;
        out.push_back(last);
    }
    return out;
}

// The presence of "field" picks the mode: with it one field is moved and "order" is not read,
// without it "order" is required and applies to the pages. "pages" is checked in both modes, so a
// bad list also stops a move.
Result<json> form_tab_order(Server& server, const json& args) {
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    const std::size_t page_count = (*document)->pages().size();
    // Read here only to tell an absent list from a given one; the page indexes that are used come
    // from pages_arg.
    auto listed = opt_int_list(args, "pages");
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::vector<std::size_t> pages;
    if (*listed) {
        auto checked = server.pages_arg(args);
        if (!checked) return std::unexpected(std::move(checked.error()));
        pages = std::move(*checked);
    } else {
        // No list means the whole document, as zero-based indexes: three pages give 0, 1, 2.
        for (std::size_t i = 0; i < page_count; ++i) pages.push_back(i);
    }

    std::optional<engine::EditOp> edit;
    if (const json* field = find_arg(args, "field")) {
        if (!field->is_string()) return std::unexpected(ToolError::invalid("field must be a string"));
        // A call without "move" moves the field earlier.
        bool earlier = true;
        if (const json* move = find_arg(args, "move")) {
            if (!move->is_string()) return std::unexpected(ToolError::invalid("move must be a string"));
            const std::string& text = move->get_ref<const std::string&>();
            if (text == "later") earlier = false;
            else if (text != "earlier")
                return std::unexpected(
                    ToolError::invalid(fmt::format("move must be earlier or later, not {}", cos::quoted(text))));
        }
        // The flag is the reverse of `earlier`: "later" passes true, "earlier" or no "move" passes
        // false.
        edit.emplace(engine::MoveFieldInTabOrder{field->get<std::string>(), !earlier});
    } else {
        auto order_text = arg_str(args, "order");
        if (!order_text) return std::unexpected(std::move(order_text.error()));
        auto order = order_of(*order_text);
        if (!order)
            return std::unexpected(ToolError::invalid(
                fmt::format("unknown order {} (row, column, structure, annotations)", cos::quoted(*order_text))));
        edit.emplace(engine::SetTabOrder{std::move(pages), *order});
    }
    auto summary = server.apply_edit(args, std::move(*edit));
    if (!summary) return summary;
    // Has to follow apply_edit, so that the list returned shows the order after the change.
    auto order = tab_order_json(server, args);
    if (!order) return std::unexpected(std::move(order.error()));
    (*summary)["tab_order"] = std::move(*order);
    return summary;
}

}  // namespace qw::automation::forms
