// What the fuzz targets check of the documents they change: a saved document loads again with the same
// pages and the same objects reachable from its trailer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "quirewell/cos/document.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::fuzzing {

// A property a target checks; a broken one stops the run as a crash.
inline void require(bool ok) {
    if (!ok) __builtin_trap();
}

inline constexpr std::size_t kMaxCompared = 20'000;  // objects compared per step; bounds time on huge files
inline constexpr int kMaxDepth = 64;                 // direct nesting followed while comparing

// A /Pages reference to nothing is written as null, so "no tree" and "an empty tree" both count 0.
inline std::size_t page_count(const cos::Document& doc) {
    auto ids = pagetree::page_ids(doc);
    return ids ? ids->size() : 0;
}

// What the writer makes of a number: an integral real is written as an integer, a non-finite one as 0.
inline std::optional<double> number_value(const cos::Object& o) {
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

inline bool same_trailer_graph(const cos::Document& a, const cos::Document& b) {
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
inline bool catalog_root(const cos::Document& doc) {
    auto root = doc.root_ref();
    if (!root) return false;
    const cos::ObjectRef obj = doc.get(*root);
    const cos::Dictionary* dict = obj->as_dictionary();
    if (!dict) return false;
    const cos::Object* type = dict->get("Type");
    return (type && type->is_name("Catalog")) || dict->contains_key("Pages");
}

// What a full save writes: the document with its page tree as the walk reads it.
inline cos::Document with_tree_repaired(const cos::Document& doc) {
    cos::Document out = doc.clone();
    for (auto& [id, object] : cos::page_tree_repairs(doc)) out.set_object(id.number, out.generation_of(id.number), std::move(object));
    return out;
}

inline cos::Result<cos::Document> reload(const cos::SavedFile& saved) {
    return cos::Document::load(cos::make_shared_bytes(saved.joined()));
}

// Saves the document in full and loads the result, which must hold what the document held: its page
// count and every object reachable from the trailer. None when the save is refused, or when the
// root is not a catalog and the file does not load.
inline std::optional<cos::Document> save_and_reload(const cos::Document& doc, const cos::WriteOptions& options = {}) {
    auto saved = doc.save(options);
    if (!saved) return std::nullopt;
    auto again = reload(*saved);
    // The loader refuses a file without a catalog, as one made of bare object bodies may be.
    if (!catalog_root(doc)) return again ? std::optional(std::move(*again)) : std::nullopt;
    require(again.has_value());
    require(page_count(doc) == page_count(*again));
    require(same_trailer_graph(with_tree_repaired(doc), *again));
    return std::move(*again);
}

}  // namespace qw::fuzzing
