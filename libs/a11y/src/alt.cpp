/*
 * Lists the figures of a tagged document with page, box and alternate text, edits their alternate
 * text, and turns a figure into decoration. Reading starts from the structure tree: elements are
 * collected in pre-order, filtered by mapped role, and matched to page content through the
 * marked-content ids (MCIDs) in their kids. The box comes from walking the page's operations and
 * gathering what is painted while a mark with one of those ids is open. Marking as decorative goes
 * the other way: it rewrites the content streams first, then the parent tree, then the parent
 * element's kids. The edits begin by checking that the object really is a figure, so a wrong
 * number changes nothing.
 */
#include "quirewell/a11y/alt.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "quirewell/a11y/structure.hpp"
#include "quirewell/cos/resolve.hpp"
#include "quirewell/content/walk.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::a11y {

namespace {

// The limit is 1 GiB for each stream, so a page whose contents are an array of streams can add up
// to more.
constexpr std::uint64_t DECODE_LIMIT = std::uint64_t{1} << 30;  // one content stream, decoded

// The initialisers are positional and follow the member order of Error: kind, cos, number.
// Reordering the struct would break both helpers.
Error cos_error(cos::Error e) { return Error{Error::Kind::Cos, std::move(e), 0}; }
Error not_figure(std::uint32_t number) { return Error{Error::Kind::NotFigure, {}, number}; }

// A missing or ill-typed RoleMap becomes an empty dictionary, so callers can pass the result on
// without testing it.
cos::Dictionary role_map_of(const cos::Document& doc, const cos::Dictionary& tree) {
    cos::ObjectRef h;
    const cos::Object* rm = tree.get("RoleMap");
    const cos::Dictionary* d = rm ? cos::resolved(doc, *rm, h).dict() : nullptr;
    return d ? *d : cos::Dictionary{};
}

std::optional<std::int64_t> mcid_of(const cos::Object* value) {
    return value ? cos::integer_value(*value) : std::nullopt;
}

// Reads the MCID only from a property list written inline: "/Figure <</MCID 3>> BDC" gives 3. When
// the second operand is a name, as in "/OC /MC0 BDC", the result is none. Both the measuring and
// the rewriting rely on this, so they agree on which marks belong to a figure.
std::optional<std::int64_t> bdc_mcid(const content::Operation& op) {
    if (op.op != "BDC" || op.operands.size() < 2) return std::nullopt;
    const cos::Dictionary* props = op.operands[1].as_dictionary();
    return props ? mcid_of(props->get("MCID")) : std::nullopt;
}

// A stream that fails to decode counts as empty, so that the other streams of the page can still
// be read. rewrite_stream decodes for itself because it has to tell a failure from an empty
// stream.
std::vector<std::uint8_t> decoded_or_empty(const cos::Stream& stream) {
    auto bytes = filters::decode_stream(stream, DECODE_LIMIT);
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// Starts without a rectangle, so "nothing drawn" stays distinct from a box at the origin.
struct Box {
    std::optional<content::Rect> rect;
    void extend(const content::Rect& r) {
        if (!rect) {
            // Only the first rectangle has its corners put in order. Later ones are compared
            // corner by corner, so they must arrive with x0 <= x1 and y0 <= y1; single points meet
            // this trivially. fmin and fmax prefer a number to a NaN, so a NaN coordinate can't
            // displace a valid bound.
            rect = content::Rect{std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1),
                                 std::fmax(r.y0, r.y1)};
            return;
        }
        rect->x0 = std::fmin(rect->x0, r.x0);
        rect->y0 = std::fmin(rect->y0, r.y0);
        rect->x1 = std::fmax(rect->x1, r.x1);
        rect->y1 = std::fmax(rect->y1, r.y1);
    }
};

std::optional<double> num(const cos::Object& o) { return o.number(); }

// The box of what the figure's marked content draws in the page's own content.
class FigureBox final : public content::Processor {
public:
    // Keeps a reference to the set, which must outlive this object.
    explicit FigureBox(const std::unordered_set<std::int64_t>& mcids) : mcids_(mcids) {}

    // Path points are stored in mapped coordinates as they are built, wherever they occur, and
    // reach the box only when a painting operator comes while a figure's mark is open. The place
    // of the painting operator therefore decides, not the place where the path was constructed.
    void operation(const content::Operation& op, const content::WalkState& state) override {
        // Must come before inside_ is read, or the test would use the marks of the preceding
        // operation.
        follow_marks(state.marks);
        const bool inside = inside_ > 0;
        const auto& o = op.op;
        if (o == "m" || o == "l") {
            if (auto v = last_numbers(op, 2)) map_point(state.ctm, (*v)[0], (*v)[1]);
        } else if (o == "c") {
            // Of the six numbers only the last pair, the end point of the curve, is used; the
            // control points don't enter the box.
            if (auto v = last_numbers(op, 6)) map_point(state.ctm, (*v)[4], (*v)[5]);
        } else if (o == "re") {
            if (auto v = last_numbers(op, 4)) {
                // The operands are x, y, width and height, so the opposite corner is computed: "10
                // 20 30 40 re" under an identity matrix gives the points (10, 20) and (40, 60).
                auto r = content::transform_rect(state.ctm, {(*v)[0], (*v)[1], (*v)[0] + (*v)[2], (*v)[1] + (*v)[3]});
                points_.emplace_back(r.x0, r.y0);
                points_.emplace_back(r.x1, r.y1);
            }
        } else if (o == "S" || o == "s" || o == "F" || o == "f" || o == "f*" || o == "B" || o == "B*" || o == "b" ||
                   o == "b*") {
            if (inside)
                for (const auto& [x, y] : points_) box_.extend({x, y, x, y});
            // Painting ends the path, so its points are dropped even when they were outside the
            // figure; otherwise they would leak into the next painted path.
            points_.clear();
        } else if (o == "n") {
            // Ends a path without painting it, as after a clip ("re W n"), so its points never
            // widen the box.
            points_.clear();
        } else if (o == "BI") {
            // An image is drawn into the unit square of user space, so that square mapped by the
            // current matrix is the area it covers.
            if (inside) box_.extend(content::transform_rect(state.ctm, {0, 0, 1, 1}));
        }
    }

    // Relies on the count left by the latest operation() call, since it doesn't follow the marks
    // itself. Forms are measured by their declared BBox rather than by what they draw, because
    // measure() keeps the walk from entering them.
    void xobject(const content::XObject& x, const content::WalkState& state) override {
        if (inside_ == 0 || x.kind == content::XObject::Kind::Missing) return;
        if (x.kind != content::XObject::Kind::Form) {
            box_.extend(content::transform_rect(state.ctm, {0, 0, 1, 1}));
            return;
        }
        const cos::Stream& s = *x.stream();
        const cos::Object* bb = s.dict.get("BBox");
        if (!bb || !bb->as_array()) return;
        std::vector<double> n;
        for (const auto& item : *bb->as_array())
            if (auto v = num(item)) n.push_back(*v);
        // Items that aren't numbers were left out above, so a BBox with such an item, or one of
        // another length, fails here and the form adds nothing.
        if (n.size() != 4) return;
        content::Matrix fm = content::kIdentity;
        if (const cos::Object* m = s.dict.get("Matrix")) fm = content::form_matrix(*m).value_or(content::kIdentity);
        // BBox is given in the form's own space, so the form's Matrix has to be combined with the
        // current matrix before the corners can be compared with other page coordinates.
        box_.extend(content::transform_rect(content::multiply(fm, state.ctm), {n[0], n[1], n[2], n[3]}));
    }

    std::optional<content::Rect> rect() const { return box_.rect; }

private:
    // Takes the operands from the end, so surplus leading ones are ignored: with n = 2, "9 3 4 l"
    // yields 3 and 4. Too few operands, or one of the n not being a number, gives none, and the
    // caller then skips the operation.
    static std::optional<std::vector<double>> last_numbers(const content::Operation& op, std::size_t n) {
        if (op.operands.size() < n) return std::nullopt;
        std::vector<double> out;
        for (std::size_t i = op.operands.size() - n; i < op.operands.size(); ++i) {
            auto v = num(op.operands[i]);
            if (!v) return std::nullopt;
            out.push_back(*v);
        }
        return out;
    }

    void map_point(const content::Matrix& m, double x, double y) {
        // The six matrix entries are a b c d e f, with x' = ax + cy + e and y' = bx + dy + f. For
        // {2, 0, 0, 2, 10, 20} the point (3, 4) becomes (16, 28).
        points_.emplace_back(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
    }

    // Keeps one flag per open mark (the walk opens or closes at most one per operation) and a count
    // of the figure's among them.
    void follow_marks(std::span<const content::Operation* const> marks) {
        // Closed marks are taken off before new ones are added, and each takes back exactly what
        // it added, so inside_ can't drop below zero. With ids {2} and open marks MCID 2 then a
        // plain one, the flags are {1, 0} and inside_ is 1: content in a nested mark still belongs
        // to the figure.
        while (flags_.size() > marks.size()) {
            inside_ -= flags_.back();
            flags_.pop_back();
        }
        while (flags_.size() < marks.size()) {
            auto id = bdc_mcid(*marks[flags_.size()]);
            const int flag = id && mcids_.contains(*id) ? 1 : 0;
            flags_.push_back(flag);
            inside_ += flag;
        }
    }

    const std::unordered_set<std::int64_t>& mcids_;
    std::vector<int> flags_;
    std::size_t inside_ = 0;
    std::vector<std::pair<double, double>> points_;
    Box box_;
};

// Gives none when the listed marks paint nothing measurable, which includes an empty set of ids.
std::optional<content::Rect> measure(const cos::Document& doc, const std::vector<content::Operation>& ops,
                                     const cos::Dictionary& resources, const std::unordered_set<std::int64_t>& mcids) {
    FigureBox box(mcids);
    content::WalkOptions options;
    options.enter_forms = false;  // only the page's own marked content belongs to its figures
    content::walk(doc, ops, resources, box, options);
    return box.rect();
}

// Replaces the BDC of every listed MCID by /Artifact BMC; true when something changed.
bool artifact_ops(std::vector<content::Operation>& ops, const std::unordered_set<std::int64_t>& mcids) {
    bool changed = false;
    for (auto& op : ops) {
        auto id = bdc_mcid(op);
        if (id && mcids.contains(*id)) {
            // BMC is closed by EMC just as BDC is, so the existing EMC still matches and the
            // nesting stays balanced. The new operator carries no property list, so the MCID
            // disappears from the content.
            op = content::Operation::make("BMC", {cos::Object::name("Artifact")});
            changed = true;
        }
    }
    return changed;
}

// A new object holding the stream's content with matching BDCs replaced, or none when nothing matched
// or the stream does not decode (it is then left as it is).
std::optional<cos::ObjectId> rewrite_stream(cos::Document& doc, const cos::Stream& stream,
                                            const std::unordered_set<std::int64_t>& mcids) {
    auto bytes = filters::decode_stream(stream, DECODE_LIMIT);
    if (!bytes) return std::nullopt;
    auto ops = content::decode(*bytes);
    if (!artifact_ops(ops, mcids)) return std::nullopt;
    auto encoded = content::encode(ops);
    // The new stream starts from an empty dictionary because the old filter entries describe the
    // old encoding. The old object isn't touched, so another page that shares it keeps its marks.
    return doc.add_object(cos::Object(filters::compress_stream(cos::Dictionary{}, encoded)));
}

// Puts null in place of the reference instead of erasing it. In a page's parent tree array the
// index is the MCID, so erasing an item would shift every later id onto the wrong element.
bool replace_refs_with_null(cos::Array& items, cos::ObjectId id) {
    bool changed = false;
    for (auto& item : items) {
        if (const cos::ObjectId* r = item.as_reference(); r && *r == id) {
            item = cos::Object(cos::Null{});
            changed = true;
        }
    }
    return changed;
}

}  // namespace

std::string to_string(const Error& error) {
    switch (error.kind) {
    case Error::Kind::Cos: return cos::to_string(error.cos);
    case Error::Kind::NoTags: return "the document has no tags";
    case Error::Kind::NotFigure: return fmt::format("object {} is not a figure", error.number);
    }
    // Reached only for a kind outside the enumeration. The switch has no default, so compilers can
    // warn when a new kind isn't handled.
    return {};
}

// The trailer's Root must be a reference, while StructTreeRoot may be direct or indirect. The tree
// is returned by value; none means that the document counts as untagged.
std::optional<cos::Dictionary> struct_tree_root(const cos::Document& document) {
    auto root = document.trailer().get_reference("Root");
    if (!root) return std::nullopt;
    auto catalog = document.get(root->number);
    const cos::Dictionary* cat = catalog->dict();
    const cos::Object* str = cat ? cat->get("StructTreeRoot") : nullptr;
    if (!str) return std::nullopt;
    cos::ObjectRef h;
    const cos::Dictionary* tree = cos::resolved(document, *str, h).dict();
    if (!tree) return std::nullopt;
    return *tree;
}

// Walks depth first with an explicit stack, so deep nesting can't exhaust the call stack. Each
// entry carries the page inherited from its ancestors: below a section with /Pg 4 0 R, a figure
// without its own Pg is recorded on 4 0 R.
std::vector<ElementEntry> walk_elements(const cos::Document& document) {
    std::vector<ElementEntry> out;
    auto tree = struct_tree_root(document);
    if (!tree) return out;
    const cos::Object* k = tree->get("K");
    if (!k) return out;
    std::vector<std::pair<cos::Object, std::optional<cos::ObjectId>>> stack{{*k, std::nullopt}};
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> visited;
    while (!stack.empty() && out.size() <= MAX_WALKED_ELEMENTS) {
        // The entry is moved out before the pop because the pushes below may reallocate the stack,
        // while the pointers taken from kid must stay valid.
        auto [kid, page] = std::move(stack.back());
        stack.pop_back();
        if (const cos::ObjectId* ref = kid.as_reference()) {
            // Guards against cycles in the tree, and also lists an element reached by two routes
            // only once, with the page of the first route.
            if (!visited.insert(*ref).second) continue;
            auto loaded = document.get(ref->number);
            const cos::Dictionary* d = loaded->dict();
            if (!d || !d->contains_key("S")) continue;
            auto own = d->get_reference("Pg");
            auto element_page = own ? own : page;
            out.push_back({*d, *ref, element_page});
            if (const cos::Object* kk = d->get("K")) stack.emplace_back(*kk, element_page);
        } else if (const cos::Array* items = kid.as_array()) {
            // Pushed in reverse so that the first kid is popped first, which gives pre-order.
            for (auto it = items->rbegin(); it != items->rend(); ++it) stack.emplace_back(*it, page);
        } else if (const cos::Dictionary* d = kid.as_dictionary()) {
            // An element written inline has no object id to report, so it isn't listed itself, but
            // its kids are still walked and inherit its page.
            if (!d->contains_key("S")) continue;
            auto own = d->get_reference("Pg");
            if (const cos::Object* kk = d->get("K")) stack.emplace_back(*kk, own ? own : page);
        }
    }
    return out;
}

// Tells an untagged document (NoTags) from an object that isn't a figure (NotFigure). The type is
// compared after role mapping, so a custom type that the RoleMap turns into Figure is accepted.
Result<cos::Dictionary> figure_element(const cos::Document& document, std::uint32_t number) {
    auto tree = struct_tree_root(document);
    if (!tree) return std::unexpected(Error{Error::Kind::NoTags, {}, 0});
    const cos::Dictionary role_map = role_map_of(document, *tree);
    auto loaded = document.get(number);
    const cos::Dictionary* d = loaded->dict();
    const cos::Object* s = d ? d->get("S") : nullptr;
    if (!s || !s->is_name() || structure::map_role(document, role_map, s->as_name()->bytes) != "Figure")
        return std::unexpected(not_figure(number));
    return *d;
}

// Collects ids given as plain integers or as MCR dictionaries, from a single kid or from an array.
// References aren't followed, so the content of nested elements isn't counted as the figure's own.
void figure_mcids(const cos::Object& kid, std::unordered_set<std::int64_t>& mcids) {
    auto one = [&](const cos::Object& item) {
        if (const std::int64_t* i = item.as_integer()) {
            mcids.insert(*i);
        } else if (const cos::Dictionary* d = item.as_dictionary()) {
            const cos::Object* type = d->get("Type");
            if (type && type->is_name("MCR"))
                if (auto id = mcid_of(d->get("MCID"))) mcids.insert(*id);
        }
    };
    if (const cos::Array* items = kid.as_array())
        for (const auto& item : *items) one(item);
    else
        one(kid);
}

std::vector<std::uint8_t> page_content(const cos::Document& document, const cos::Dictionary& page) {
    const cos::Object* contents = page.get("Contents");
    if (!contents) return {};
    cos::ObjectRef h;
    const cos::Object& value = cos::resolved(document, *contents, h);
    if (const cos::Stream* s = value.as_stream()) return decoded_or_empty(*s);
    std::vector<std::uint8_t> out;
    if (const cos::Array* items = value.as_array()) {
        for (const auto& item : *items) {
            cos::ObjectRef ih;
            if (const cos::Stream* s = cos::resolved(document, item, ih).as_stream()) {
                auto bytes = decoded_or_empty(*s);
                out.insert(out.end(), bytes.begin(), bytes.end());
                // Keeps tokens at a stream boundary apart: "q" followed by "BT" would otherwise
                // run together as "qBT".
                out.push_back('\n');
            }
        }
    }
    return out;
}

// A figure whose page is unknown or not in the page list is still returned, but without page and
// box. Alt is present only if it resolves to a string.
std::vector<Figure> figures(const cos::Document& document) {
    std::vector<Figure> out;
    auto tree = struct_tree_root(document);
    if (!tree) return out;
    const cos::Dictionary role_map = role_map_of(document, *tree);
    const auto pages = pagetree::list_pages(document);
    std::unordered_map<cos::ObjectId, std::size_t, cos::ObjectIdHash> page_map;
    for (std::size_t i = 0; i < pages.size(); ++i) page_map[pages[i].id] = i;
    // Each page is decoded once per call, however many figures it holds.
    struct PageOps {
        std::vector<content::Operation> ops;
        cos::Dictionary resources;
    };
    std::unordered_map<std::size_t, PageOps> decoded;
    for (const auto& element : walk_elements(document)) {
        const cos::Object* s = element.dict.get("S");
        if (!s || !s->is_name() || structure::map_role(document, role_map, s->as_name()->bytes) != "Figure") continue;
        Figure figure;
        figure.id = element.id;
        if (element.page)
            if (auto it = page_map.find(*element.page); it != page_map.end()) figure.page = it->second;
        if (const cos::Object* alt = element.dict.get("Alt")) {
            cos::ObjectRef h;
            if (const cos::String* str = cos::resolved(document, *alt, h).as_string())
                figure.alt = cos::decode_text_string(str->bytes);
        }
        if (figure.page) {
            std::unordered_set<std::int64_t> mcids;
            if (const cos::Object* k = element.dict.get("K")) figure_mcids(*k, mcids);
            // The insertion itself tells whether this page was seen before, so only the first
            // figure on a page fills in the operations and resources.
            auto [it, fresh] = decoded.try_emplace(*figure.page);
            if (fresh) {
                const cos::Dictionary& page = pages[*figure.page].dictionary;
                cos::ObjectRef rh;
                const cos::Object* res = page.get("Resources");
                const cos::Dictionary* resources = res ? cos::resolved(document, *res, rh).dict() : nullptr;
                if (resources) it->second.resources = *resources;
                it->second.ops = content::decode(page_content(document, page));
            }
            figure.bbox = measure(document, it->second.ops, it->second.resources, mcids);
        }
        out.push_back(std::move(figure));
    }
    return out;
}

// Blank text means removal: "  A cat " is stored as "A cat", whereas "   " deletes the entry just
// as absent text does.
Result<void> set_alt_text(cos::Document& document, std::uint32_t number, std::uint16_t generation,
                          std::optional<std::string_view> text) {
    if (auto check = figure_element(document, number); !check) return std::unexpected(check.error());
    const std::string trimmed = text ? cos::trim_white_space(*text) : std::string{};
    auto updated = document.update_dictionary({number, generation}, [&](cos::Dictionary& d) {
        if (!trimmed.empty())
            d.set("Alt", cos::Object::string(cos::encode_text_string(trimmed)));
        else
            d.remove("Alt");
    });
    if (!updated) return std::unexpected(cos_error(std::move(updated.error())));
    return {};
}

// Clears the element from the parent tree entry stored under the page's StructParents key. For key
// 0 and element 7 0 R, Nums [0 [5 0 R 7 0 R]] becomes [0 [5 0 R null]]. A document without a
// parent tree, or without Nums in it, has nothing to clear and counts as success.
Result<void> detach_from_parent_tree(cos::Document& document, std::int64_t key, std::uint32_t number,
                                     std::uint16_t generation) {
    const cos::ObjectId element{number, generation};
    auto tree = struct_tree_root(document);
    if (!tree) return {};
    auto pt_ref = tree->get_reference("ParentTree");
    if (!pt_ref) return {};
    auto pt = document.get(pt_ref->number);
    const cos::Dictionary* ptd = pt->dict();
    if (!ptd) return {};
    const cos::Object* nums_obj = ptd->get("Nums");
    if (!nums_obj || !nums_obj->as_array()) return {};
    cos::Array nums = *nums_obj->as_array();
    // Nums alternates keys and values, hence the step of two; the i + 1 test leaves out a last key
    // that has no value.
    for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
        if (cos::integer_value(nums[i]) != key) continue;
        cos::Object& value = nums[i + 1];
        if (cos::Array* items = value.as_array()) {
            replace_refs_with_null(*items, element);
        } else if (const cos::ObjectId* ref = value.as_reference()) {
            auto target = document.get(ref->number);
            if (const cos::Array* items = target->as_array()) {
                // An array kept in its own object is edited as a copy and written back through the
                // document, and only if a reference was really replaced. The array in Nums needs
                // no such step, because nums is already a copy that is stored below.
                cos::Array copy = *items;
                if (replace_refs_with_null(copy, element))
                    document.replace_object(*ref, cos::Object(std::move(copy)));
            }
        }
    }
    auto updated =
        document.update_dictionary(*pt_ref, [&](cos::Dictionary& d) { d.set("Nums", cos::Object(std::move(nums))); });
    if (!updated) return std::unexpected(cos_error(std::move(updated.error())));
    return {};
}

// The figure's own object remains in the document; what goes is its marks in the content and the
// references to it. The edits are made one after another without being rolled back, so an error
// midway leaves the earlier ones in place.
Result<void> mark_decorative(cos::Document& document, std::uint32_t number, std::uint16_t generation) {
    auto fig = figure_element(document, number);
    if (!fig) return std::unexpected(fig.error());
    const cos::ObjectId figure_id{number, generation};
    std::unordered_set<std::int64_t> mcids;
    if (const cos::Object* k = fig->get("K")) figure_mcids(*k, mcids);
    const auto pages = pagetree::list_pages(document);
    std::optional<cos::ObjectId> page_id = fig->get_reference("Pg");
    // A figure without its own Pg takes the page inherited from its ancestors, which only the walk
    // can tell.
    if (!page_id) {
        for (const auto& e : walk_elements(document))
            if (e.id == figure_id) {
                page_id = e.page;
                break;
            }
    }
    const pagetree::Page* page = nullptr;
    if (page_id)
        for (const auto& p : pages)
            if (p.id == *page_id) page = &p;
    // Without a listed page or any ids there is no content to rewrite, and the figure is only
    // taken out of its parent's kids below.
    if (page && !mcids.empty()) {
        // Only the streams holding a matching BDC are rewritten, each as a new object in its place.
        auto loaded = document.get(page->id.number);
        const cos::Dictionary* pd = loaded->dict();
        if (!pd) return std::unexpected(cos_error(cos::Error::not_dictionary(page->id)));
        bool changed = false;
        std::optional<cos::Object> new_contents;
        if (const cos::Object* contents = pd->get("Contents")) {
            cos::ObjectRef h;
            const cos::Object& value = cos::resolved(document, *contents, h);
            if (const cos::Stream* s = value.as_stream()) {
                if (auto fresh = rewrite_stream(document, *s, mcids)) {
                    new_contents = cos::Object(*fresh);
                    changed = true;
                }
            } else if (const cos::Array* items = value.as_array()) {
                // Works on a copy of the array, so streams without a match keep their reference
                // and their position; the drawing order of the page depends on that order.
                cos::Array replaced = *items;
                for (auto& item : replaced) {
                    cos::ObjectRef ih;
                    const cos::Stream* s = cos::resolved(document, item, ih).as_stream();
                    if (!s) continue;
                    if (auto fresh = rewrite_stream(document, *s, mcids)) {
                        item = cos::Object(*fresh);
                        changed = true;
                    }
                }
                if (changed) new_contents = cos::Object(std::move(replaced));
            }
        }
        // The parent tree is changed only after marks were actually replaced. While the content
        // still carries the ids, their entries keep pointing to the element.
        if (changed) {
            auto updated = document.update_dictionary(
                page->id, [&](cos::Dictionary& d) { d.set("Contents", std::move(*new_contents)); });
            if (!updated) return std::unexpected(cos_error(std::move(updated.error())));
            if (const cos::Object* sp = page->dictionary.get("StructParents"))
                if (auto key = cos::integer_value(*sp))
                    if (auto r = detach_from_parent_tree(document, *key, number, generation); !r) return r;
        }
    }
    if (auto parent_ref = fig->get_reference("P")) {
        auto parent = document.get(parent_ref->number);
        const cos::Dictionary* pd = parent->dict();
        const cos::Object* k = pd ? pd->get("K") : nullptr;
        // Stays empty when the parent's K is neither this reference nor an array, and the parent
        // is then left alone.
        std::optional<cos::Object> new_k;
        if (k && k->as_reference() && *k->as_reference() == figure_id) {
            new_k = cos::Object(cos::Array{});
        } else if (k && k->as_array()) {
            cos::Array kept;
            // Here the reference is dropped instead of replaced by null, since nothing addresses
            // kids by index: [4 0 R 7 0 R 9 0 R] without 7 0 R becomes [4 0 R 9 0 R].
            for (const auto& item : *k->as_array())
                if (!(item.as_reference() && *item.as_reference() == figure_id)) kept.push_back(item);
            new_k = cos::Object(std::move(kept));
        }
        if (new_k) {
            auto updated =
                document.update_dictionary(*parent_ref, [&](cos::Dictionary& d) { d.set("K", std::move(*new_k)); });
            if (!updated) return std::unexpected(cos_error(std::move(updated.error())));
        }
    }
    return {};
}

}  // namespace qw::a11y
