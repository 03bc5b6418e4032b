// Load, full save, load, incremental save, load: the page count and every object that could be read
// (reachable from the trailer, for the full save) must survive each step; the full save writes the
// page tree as the walk reads it, and no more.
// fuzz-deps: qw::cos qw::pagetree
#include <cmath>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "quirewell/cos/document.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace {

using namespace qw;

constexpr std::size_t kMaxCompared = 20'000;  // objects compared per step; bounds time on huge files
constexpr int kMaxDepth = 64;                 // direct nesting followed while comparing

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A /Pages reference to nothing is written as null, so "no tree" and "an empty tree" both count 0.
std::size_t page_count(const cos::Document& doc) {
    auto ids = pagetree::page_ids(doc);
    return ids ? ids->size() : 0;
}

// What the writer makes of a number: an integral real is written as an integer, a non-finite one as 0.
std::optional<double> number_value(const cos::Object& o) {
    if (const auto* i = o.as_integer()) return static_cast<double>(*i);
    if (const auto* r = o.as_real()) return std::isfinite(*r) ? *r : 0.0;
    return std::nullopt;
}

// Compares two object graphs whose numbering may differ (a full save renumbers). References are
// paired as they are met; a pairing must stay the same everywhere.
class GraphCompare {
public:
    GraphCompare(const cos::Document& a, const cos::Document& b) : a_(a), b_(b) {}

    bool roots(const cos::Object& a, const cos::Object& b) {
        if (!same(a, b, 0)) return false;
        while (!pending_.empty() && compared_ < kMaxCompared) {
            auto [ra, rb] = pending_.front();
            pending_.pop_front();
            ++compared_;
            if (!same(*a_.get(ra.number), *b_.get(rb.number), 0)) return false;
        }
        return true;
    }

private:
    // A reference to a null or missing object is written as null.
    const cos::Object& resolve(const cos::Document& doc, const cos::Object& o, cos::ObjectRef& hold) {
        if (const cos::ObjectId* r = o.as_reference()) {
            hold = doc.get(r->number);
            return *hold;
        }
        return o;
    }

    bool same(const cos::Object& a, const cos::Object& b, int depth) {
        if (depth > kMaxDepth) return true;
        const cos::ObjectId* ra = a.as_reference();
        const cos::ObjectId* rb = b.as_reference();
        if (ra && rb) {
            auto [it, fresh] = pairs_.emplace(ra->number, rb->number);
            if (!fresh) return it->second == rb->number;
            pending_.emplace_back(*ra, *rb);
            return true;
        }
        cos::ObjectRef ha, hb;
        const cos::Object& va = resolve(a_, a, ha);
        const cos::Object& vb = resolve(b_, b, hb);
        if (ra || rb) return va.is_null() && vb.is_null();
        if (auto na = number_value(va)) {
            auto nb = number_value(vb);
            return nb && *na == *nb;
        }
        if (va.kind() != vb.kind()) return false;
        if (const auto* s = va.as_string()) return s->bytes == vb.as_string()->bytes;
        if (const auto* n = va.as_name()) return n->bytes == vb.as_name()->bytes;
        if (const auto* x = va.as_array()) {
            const auto& y = *vb.as_array();
            if (x->size() != y.size()) return false;
            for (std::size_t i = 0; i < x->size(); ++i)
                if (!same((*x)[i], y[i], depth + 1)) return false;
            return true;
        }
        if (const auto* d = va.as_dictionary()) return same_dict(*d, *vb.as_dictionary(), false, depth);
        if (const auto* s = va.as_stream()) {
            const auto& t = *vb.as_stream();
            const auto x = s->bytes(), y = t.bytes();
            return same_dict(s->dict, t.dict, true, depth) && std::equal(x.begin(), x.end(), y.begin(), y.end());
        }
        return va == vb;
    }

    // A key whose value is null counts as absent; a stream's /Length is rewritten.
    bool same_dict(const cos::Dictionary& a, const cos::Dictionary& b, bool stream, int depth) {
        static const cos::Object null;
        for (const auto* pair : {&a, &b}) {
            for (const auto& e : pair->entries()) {
                if (stream && e.key == "Length") continue;
                const cos::Object* x = a.get(e.key);
                const cos::Object* y = b.get(e.key);
                if (!same(x ? *x : null, y ? *y : null, depth + 1)) return false;
            }
        }
        return true;
    }

    const cos::Document& a_;
    const cos::Document& b_;
    std::map<std::uint32_t, std::uint32_t> pairs_;
    std::deque<std::pair<cos::ObjectId, cos::ObjectId>> pending_;
    std::size_t compared_ = 0;
};

bool same_trailer_graph(const cos::Document& a, const cos::Document& b) {
    static const cos::Object null;
    GraphCompare cmp(a, b);
    for (const char* key : {"Root", "Info"}) {
        const cos::Object* x = a.trailer().get(key);
        const cos::Object* y = b.trailer().get(key);
        // The writer keeps only references here.
        if (x && !x->as_reference()) x = nullptr;
        if (!cmp.roots(x ? *x : null, y ? *y : null)) return false;
    }
    return true;
}

// The loader takes such a root only from a rebuild, and a rebuild can read object headers inside
// stream data; a file we write from one is kept byte for byte but reads back through a rebuild too.
bool catalog_root(const cos::Document& doc) {
    auto root = doc.root_ref();
    if (!root) return false;
    const cos::ObjectRef obj = doc.get(*root);
    const cos::Dictionary* dict = obj->as_dictionary();
    if (!dict) return false;
    const cos::Object* type = dict->get("Type");
    return (type && type->is_name("Catalog")) || dict->contains_key("Pages");
}

// What a full save writes: the document with its page tree as the walk reads it.
cos::Document with_tree_repaired(const cos::Document& doc) {
    cos::Document out = doc.clone();
    for (auto& [id, object] : cos::page_tree_repairs(doc)) out.set_object(id.number, out.generation_of(id.number), std::move(object));
    return out;
}

cos::Result<cos::Document> reload(const cos::SavedFile& saved) {
    return cos::Document::load(cos::make_shared_bytes(saved.joined()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = cos::Document::load(cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!first) return 0;
    const cos::WriteOptions options;

    auto full = first->save(options);
    if (!full) return 0;
    auto second = reload(*full);
    check(second.has_value());
    if (!catalog_root(*first)) return 0;
    check(page_count(*first) == page_count(*second));
    check(same_trailer_graph(with_tree_repaired(*first), *second));
    check(cos::page_tree_repairs(*second).empty());

    // One change, so the update has something to write.
    const cos::ObjectId added = second->add_object(cos::Object(cos::Dictionary{{"Kept", cos::Object(1)}}));
    auto incremental = second->save_incremental(options);
    check(incremental.has_value());
    auto third = reload(*incremental);
    check(third.has_value());
    check(page_count(*second) == page_count(*third));
    check(same_trailer_graph(*second, *third));

    // An update (not a fallback to a full rewrite) keeps every number, so every object must read the same.
    // It always appends; a rewrite of a small file can reproduce it byte for byte but never extend it.
    const auto old = second->data();
    const auto update = incremental->joined();
    if (update.size() <= old.size() || !std::equal(old.begin(), old.end(), update.begin())) return 0;
    const cos::ObjectRef kept = third->get(added.number);
    check(kept->is_dictionary() && kept->as_dictionary()->get_integer("Kept") == 1);
    GraphCompare by_number(*second, *third);
    std::size_t compared = 0;
    for (std::uint32_t n : second->object_numbers()) {
        if (++compared > kMaxCompared) break;
        if (!second->try_get(n)) continue;
        const cos::Object ref(cos::ObjectId{n, 0});
        check(by_number.roots(ref, ref));
    }
    return 0;
}
