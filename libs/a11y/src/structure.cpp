/*
 * Flattens the structure tree of a tagged PDF into a vector of elements linked by index, then runs
 * accessibility rules 19 to 31 over that vector. read() finds the tree through the catalog;
 * walk_kids and read_element call each other to descend it, sharing one Context. An element is
 * appended before its kids are walked, so a parent's index is lower than its children's and the
 * vector follows the tree depth first. check_rule depends on both: the first for its bottom-up
 * flags, the second for heading levels.
 */
#include "quirewell/a11y/structure.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quirewell/cos/resolve.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::a11y::structure {

// Names at which map_role stops. They are compared byte for byte, so case matters.
const std::array<std::string_view, 57> STANDARD_TYPES = {
    "Document", "DocumentFragment", "Part", "Art", "Sect", "Div", "BlockQuote", "Caption", "TOC", "TOCI",
    "Index", "NonStruct", "Private", "Aside", "Title", "FENote", "P", "H", "H1", "H2", "H3", "H4", "H5", "H6",
    "L", "LI", "Lbl", "LBody", "Table", "TR", "TH", "TD", "THead", "TBody", "TFoot", "Span", "Quote", "Note",
    "Reference", "BibEntry", "Code", "Link", "Annot", "Ruby", "RB", "RT", "RP", "Warichu", "WT", "WP",
    "Figure", "Formula", "Form", "Sub", "Em", "Strong", "Artifact"};

namespace {

bool is_standard(cos::BytesView name) {
    return std::ranges::find(STANDARD_TYPES, name) != STANDARD_TYPES.end();
}

// State shared by one whole walk. role_map is a copy, so it outlives the holder it was resolved
// through; page_map turns a page's object id into its zero-based index; read holds the references
// already followed, which is what ends the walk of a cyclic tree.
struct Context {
    const cos::Document& document;
    cos::Dictionary role_map;
    std::unordered_map<cos::ObjectId, std::size_t, cos::ObjectIdHash> page_map;
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> read;
};

// Declared ahead because of the mutual recursion. The parent travels as an index, since appending
// to elements can reallocate the vector and would leave a pointer or reference dangling.
void walk_kids(Context& ctx, std::vector<Element>& elements, const cos::Object& kid,
               std::optional<std::size_t> parent, std::optional<std::size_t> page,
               std::vector<std::size_t>& level, std::size_t depth);

// Handles one dictionary found among the kids. MCR and OBJR entries update the parent and add no
// element; a dictionary with a name under S becomes an element and has its kids walked; anything
// else is dropped along with its kids.
void read_element(Context& ctx, std::vector<Element>& elements, const cos::Dictionary& dict,
                  std::optional<std::size_t> parent, std::optional<std::size_t> page,
                  std::vector<std::size_t>& level, std::size_t depth) {
    if (const cos::Object* type = dict.get("Type"); type && type->is_name()) {
        if (type->is_name("MCR")) {
            if (parent) elements[*parent].has_content = true;
            return;
        }
        if (type->is_name("OBJR")) {
            if (!parent) return;
            elements[*parent].has_content = true;
            // The parent counts as having content whatever Obj points at, but the target is listed
            // as an annotation only if it has both Subtype and Rect. An image XObject, with a
            // Subtype and no Rect, is left out.
            if (auto obj = dict.get_reference("Obj")) {
                auto loaded = ctx.document.get(*obj);
                const cos::Dictionary* d = loaded->dict();
                if (d && d->contains_key("Subtype") && d->contains_key("Rect"))
                    elements[*parent].annotations.push_back(*obj);
            }
            return;
        }
    }
    // Type is optional: a dictionary without it is still an element as long as S is a name.
    const cos::Object* s = dict.get("S");
    if (!s || !s->is_name()) return;
    Element element;
    element.parent = parent;
    element.page = page;
    // A Pg that is not in the page list leaves the page inherited from the parent in place.
    if (auto pg = dict.get_reference("Pg")) {
        if (auto it = ctx.page_map.find(*pg); it != ctx.page_map.end()) element.page = it->second;
    }
    if (const cos::Object* a = dict.get("A")) {
        cos::ObjectRef holder;
        const cos::Object& value = cos::resolved(ctx.document, *a, holder);
        // A may hold one attribute dictionary or an array of them. Array items that are not
        // dictionaries, such as revision numbers, are skipped.
        auto take = [&](const cos::Object& item) {
            cos::ObjectRef h;
            const cos::Object& r = cos::resolved(ctx.document, item, h);
            if (const cos::Dictionary* d = r.dict()) element.attributes.push_back(*d);
        };
        if (const cos::Array* items = value.as_array())
            for (const auto& item : *items) take(item);
        else
            take(value);
    }
    // Stored already mapped, so the rules compare against standard names without consulting the
    // RoleMap again.
    element.role = map_role(ctx.document, ctx.role_map, s->as_name()->bytes);
    element.has_alt = has_text_entry(dict, ctx.document, "Alt") || has_text_entry(dict, ctx.document, "ActualText");
    const std::size_t index = elements.size();
    elements.push_back(std::move(element));
    if (parent) elements[*parent].children.push_back(index);
    level.push_back(index);
    if (const cos::Object* k = dict.get("K")) {
        // Not read afterwards: kids add themselves to this element's children through the parent
        // index. The level list matters for the roots that read() passes in.
        std::vector<std::size_t> fresh;
        const auto own_page = elements[index].page;
        walk_kids(ctx, elements, *k, index, own_page, fresh, depth + 1);
    }
}

// Sorts a K value by kind: an integer is a marked-content id, an array is walked item by item
// under the same parent, a dictionary or a reference to one goes to read_element. Array nesting
// uses up depth too, so K [[5]] on an element at depth d reaches the integer at d + 3.
void walk_kids(Context& ctx, std::vector<Element>& elements, const cos::Object& kid,
               std::optional<std::size_t> parent, std::optional<std::size_t> page,
               std::vector<std::size_t>& level, std::size_t depth) {
    // Tested before each kid, so elements never grows past MAX_ELEMENTS. What was read before a
    // limit is kept.
    if (depth > MAX_DEPTH || elements.size() >= MAX_ELEMENTS) return;
    if (kid.is_integer()) {
        if (parent) elements[*parent].has_content = true;
    } else if (const cos::Array* items = kid.as_array()) {
        for (const auto& item : *items) walk_kids(ctx, elements, item, parent, page, level, depth + 1);
    } else if (const cos::Dictionary* d = kid.as_dictionary()) {
        read_element(ctx, elements, *d, parent, page, level, depth);
    } else if (const cos::ObjectId* ref = kid.as_reference()) {
        // With 6 holding [7 0 R] and 7 holding [6 0 R 7 0 R], the walk yields two elements and
        // stops. An element referenced by two parents stays with the first. Direct dictionaries
        // need no such test, as they cannot contain themselves.
        if (!ctx.read.insert(*ref).second) return;
        auto loaded = ctx.document.get(*ref);
        if (const cos::Dictionary* dict = loaded->dict())
            read_element(ctx, elements, *dict, parent, page, level, depth);
    }
}

bool role_is(const Element& e, std::initializer_list<std::string_view> roles) {
    return std::ranges::find(roles, std::string_view(e.role)) != roles.end();
}

// False for a root element, so the nesting rules report a stray TR, TD or LI at the top level.
bool parent_role_is(const std::vector<Element>& elements, const Element& e,
                    std::initializer_list<std::string_view> roles) {
    return e.parent && role_is(elements[*e.parent], roles);
}

// Page indexes are zero-based in the data and one-based in the text, so page 0 reads "on page 1".
// The role can hold arbitrary bytes from the document, hence the lossy conversion.
Finding element_finding(const std::vector<Element>& elements, std::size_t index, std::string_view message) {
    const Element& e = elements[index];
    std::string text = cos::utf8_lossy(e.role) + " element";
    if (e.page) text += fmt::format(" on page {}", *e.page + 1);
    text += ": ";
    text += message;
    return Finding{e.page, std::move(text)};
}

// Climbs the parent links, starting at the element itself. The step count ends the climb even if
// the links formed a loop.
bool self_or_ancestor_has_alt(const std::vector<Element>& elements, std::size_t index) {
    std::optional<std::size_t> at = index;
    for (std::size_t steps = 0; at && steps <= elements.size(); ++steps) {
        if (elements[*at].has_alt) return true;
        at = elements[*at].parent;
    }
    return false;
}

// The first attribute dictionary that has the key decides; later ones are not consulted, and the O
// owner entry is not looked at.
std::optional<std::int64_t> span_attribute(const Element& cell, cos::BytesView key) {
    for (const auto& attrs : cell.attributes) {
        if (const cos::Object* v = attrs.get(key)) return cos::integer_value(*v);
    }
    return std::nullopt;
}

// Row widths on a grid that carries row spans downwards.
std::vector<std::size_t> row_widths(const std::vector<Element>& elements, const std::vector<std::size_t>& rows) {
    std::vector<std::size_t> widths;
    // carry[c] is the number of rows, counting the current one, in which column c is still
    // occupied by a cell from above.
    std::vector<std::int64_t> carry;
    for (std::size_t row : rows) {
        // Starts as carry with one row used up; this row's own spans are merged in below. A row
        // with a RowSpan 2 cell and a plain cell leaves {1, 0}, so a second row with one cell
        // skips column 0 and also ends at width 2.
        std::vector<std::int64_t> next(carry.size());
        for (std::size_t i = 0; i < carry.size(); ++i) next[i] = std::max<std::int64_t>(carry[i] - 1, 0);
        std::size_t cursor = 0;
        auto skip_carried = [&] {
            while (cursor < carry.size() && carry[cursor] > 0) ++cursor;
        };
        for (std::size_t child : elements[row].children) {
            const Element& cell = elements[child];
            if (!role_is(cell, {"TH", "TD"})) continue;
            skip_carried();
            // Keeps the span computed below from becoming zero. The unsigned subtraction cannot
            // wrap, because no cell extends past the cap.
            if (cursor >= MAX_ROW_WIDTH) break;
            auto col = span_attribute(cell, "ColSpan");
            auto rs = span_attribute(cell, "RowSpan");
            // A missing, zero or negative ColSpan counts as 1.
            std::size_t span = (col && *col > 0) ? static_cast<std::size_t>(std::min(*col, MAX_SPAN)) : 1;
            span = std::min(span, MAX_ROW_WIDTH - cursor);
            if (next.size() < cursor + span) next.resize(cursor + span, 0);
            // RowSpan r blocks the cell's columns in the following r - 1 rows; max keeps the
            // longer span where a column is already held from above.
            if (rs && *rs > 0) {
                std::int64_t down = std::min(*rs, MAX_SPAN) - 1;
                for (std::size_t c = cursor; c < cursor + span; ++c) next[c] = std::max(next[c], down);
            }
            cursor += span;
        }
        // Columns held from above directly after the last cell belong to this row's width as well.
        skip_carried();
        widths.push_back(std::min(cursor, MAX_ROW_WIDTH));
        carry = std::move(next);
    }
    return widths;
}

}  // namespace

// Follows the RoleMap until it reaches a standard name, a name without a usable mapping, or the
// step limit. With Heading1 mapped to H1, the first pass replaces the name and the second returns
// H1. The standard check comes first, so P mapped to H3 stays P. The limit is what ends a cycle
// such as A to B to A.
cos::Bytes map_role(const cos::Document& document, const cos::Dictionary& role_map, cos::BytesView type) {
    cos::Bytes current(type);
    for (int step = 0; step < MAX_ROLE_STEPS; ++step) {
        if (is_standard(current)) return current;
        const cos::Object* value = role_map.get(current);
        if (!value) return current;
        cos::ObjectRef holder;
        const cos::Object& r = cos::resolved(document, *value, holder);
        const cos::Name* name = r.as_name();
        if (!name || name->bytes == current) return current;
        current = name->bytes;
    }
    return current;
}

// Looks at direct children and one level inside THead, TBody or TFoot, so rows of a table nested
// in a cell are not mixed in.
std::vector<std::size_t> table_rows(const std::vector<Element>& elements, std::size_t table) {
    std::vector<std::size_t> rows;
    for (std::size_t child : elements[table].children) {
        const Element& e = elements[child];
        if (role_is(e, {"TR"})) {
            rows.push_back(child);
        } else if (role_is(e, {"THead", "TBody", "TFoot"})) {
            for (std::size_t g : e.children)
                if (role_is(elements[g], {"TR"})) rows.push_back(g);
        }
    }
    return rows;
}

// Parents come before their children, but siblings come out last to first: element 0 with children
// 1 and 2 gives 0, 2, 1. It ends because the child links that read() builds form a tree.
std::vector<std::size_t> subtree(const std::vector<Element>& elements, std::size_t index) {
    std::vector<std::size_t> out;
    std::vector<std::size_t> stack{index};
    while (!stack.empty()) {
        std::size_t at = stack.back();
        stack.pop_back();
        out.push_back(at);
        for (std::size_t c : elements[at].children) stack.push_back(c);
    }
    return out;
}

// has_tree is set once the tree dictionary is found, before any element is read, so an empty tree
// can be told from an absent one.
StructureInfo read(const cos::Document& document, const std::vector<pagetree::Page>& pages) {
    StructureInfo info;
    auto root = document.trailer().get_reference("Root");
    if (!root) return info;
    auto catalog = document.get(*root);
    const cos::Dictionary* cat = catalog->dict();
    if (!cat) return info;
    const cos::Object* str = cat->get("StructTreeRoot");
    if (!str) return info;
    cos::ObjectRef tree_holder;
    const cos::Dictionary* tree = cos::resolved(document, *str, tree_holder).dict();
    if (!tree) return info;
    info.has_tree = true;
    Context ctx{document, {}, {}, {}};
    if (const cos::Object* rm = tree->get("RoleMap")) {
        cos::ObjectRef h;
        if (const cos::Dictionary* d = cos::resolved(document, *rm, h).dict()) ctx.role_map = *d;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) ctx.page_map[pages[i].id] = i;
    if (const cos::Object* k = tree->get("K"))
        walk_kids(ctx, info.elements, *k, std::nullopt, std::nullopt, info.roots, 0);
    return info;
}

std::vector<Finding> check_rule(const StructureInfo& info, std::uint8_t rule) {
    const auto& els = info.elements;
    std::vector<Finding> out;
    if (rule < 19 || rule > 31) return out;
    // Subtree flags, computed once bottom-up: children always follow their parent in the list.
    std::vector<char> sub_content, sub_annot;
    if (rule == 21 || rule == 22) {
        sub_content.assign(els.size(), 0);
        sub_annot.assign(els.size(), 0);
        for (std::size_t i = els.size(); i-- > 0;) {
            sub_content[i] |= els[i].has_content;
            sub_annot[i] |= !els[i].annotations.empty();
            if (els[i].parent) {
                sub_content[*els[i].parent] |= sub_content[i];
                sub_annot[*els[i].parent] |= sub_annot[i];
            }
        }
    }
    // Level of the last heading met; 0 means none yet, which makes H1 the one level accepted
    // first.
    int previous_level = 0;
    for (std::size_t i = 0; i < els.size(); ++i) {
        const Element& e = els[i];
        switch (rule) {
        case 19:
        case 23:
            if (role_is(e, {rule == 19 ? "Figure" : "Formula"}) && !self_or_ancestor_has_alt(els, i))
                out.push_back(element_finding(els, i, "no alternate text"));
            break;
        case 20:
            // The search starts at the parent, so the element's own text is not taken for an
            // enclosing one.
            if (e.has_alt && e.parent && self_or_ancestor_has_alt(els, *e.parent))
                out.push_back(element_finding(els, i, "its alternate text is inside another element's and will never be read"));
            break;
        case 21:
            if (e.has_alt && !sub_content[i])
                out.push_back(element_finding(els, i, "alternate text on an element with no page content"));
            break;
        case 22:
            if (e.has_alt && sub_annot[i])
                out.push_back(element_finding(els, i, "alternate text hides an annotation inside it"));
            break;
        case 24:
            if (role_is(e, {"TR"}) && !parent_role_is(els, e, {"Table", "THead", "TBody", "TFoot"}))
                out.push_back(element_finding(els, i, "not in a Table, THead, TBody or TFoot"));
            break;
        case 25:
            if (role_is(e, {"TH", "TD"}) && !parent_role_is(els, e, {"TR"}))
                out.push_back(element_finding(els, i, "not in a TR"));
            break;
        case 26:
            if (role_is(e, {"Table"})) {
                // Stays false for a table without rows, which is therefore reported too.
                bool header = false;
                for (std::size_t row : table_rows(els, i))
                    for (std::size_t c : els[row].children) header = header || role_is(els[c], {"TH"});
                if (!header) out.push_back(element_finding(els, i, "no header cells (TH)"));
            }
            break;
        case 27:
            if (role_is(e, {"Table"})) {
                auto rows = table_rows(els, i);
                // Besides having nothing to compare, an empty list must not reach minmax, which
                // requires at least one value.
                if (rows.size() < 2) break;
                auto widths = row_widths(els, rows);
                auto [lo, hi] = std::ranges::minmax(widths);
                if (lo != hi) out.push_back(element_finding(els, i, fmt::format("rows have between {} and {} columns", lo, hi)));
            }
            break;
        case 28:
            if (role_is(e, {"Table"}) &&
                std::ranges::none_of(e.attributes, [](const cos::Dictionary& d) { return d.contains_key("Summary"); }))
                out.push_back(element_finding(els, i, "no summary"));
            break;
        case 29:
            if (role_is(e, {"LI"}) && !parent_role_is(els, e, {"L"}))
                out.push_back(element_finding(els, i, "not in an L (list)"));
            break;
        case 30:
            if (role_is(e, {"Lbl", "LBody"}) && !parent_role_is(els, e, {"LI", "TOCI", "Note", "FENote", "BibEntry"}))
                out.push_back(element_finding(els, i, "not in an LI (list item)"));
            break;
        case 31:
            if (e.role.size() == 2 && e.role[0] == 'H' && e.role[1] >= '1' && e.role[1] <= '6') {
                int level = e.role[1] - '0';
                if (level > previous_level + 1) {
                    std::string what = previous_level == 0 ? fmt::format("the first heading is an H{}", level)
                                                           : fmt::format("H{} follows an H{}", level, previous_level);
                    out.push_back(element_finding(els, i, what + "; headings should not skip levels"));
                }
                // Updated after a skip as well, so one jump gives one finding: H2, H5, H3 reports
                // the H2 and the H5 but not the H3, since going back up is allowed.
                previous_level = level;
            }
            break;
        default:
            break;
        }
    }
    return out;
}

}  // namespace qw::a11y::structure
