#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/organize/dedupe.hpp"

namespace qw::organize {
namespace {

constexpr std::size_t kCandidatesPerThread = 2048;  // objects a walking or reading thread takes at the least
// Candidates a hashing thread takes at the least: fewer, as a stream's hash reads all its data.
constexpr std::size_t kHashesPerThread = 256;
constexpr std::size_t kStretchBytes = 4u << 20;  // stream data read between lettings go of mapped pages

constexpr std::array<std::string_view, 7> kShareableTypes{"Font",     "CMap",     "Pattern",       "Encoding",
                                                           "Halftone", "ExtGState", "FontDescriptor"};
constexpr std::array<std::string_view, 8> kColourSpaces{"Lab",     "CalRGB",   "Indexed", "DeviceN",
                                                         "CalGray", "Pattern", "ICCBased", "Separation"};
constexpr std::array<std::string_view, 6> kResourceCategories{"ExtGState", "ColorSpace", "Pattern",
                                                               "Shading",   "XObject",    "Font"};
// What worth_sharing and collect_resource_refs look for beyond streams: an object kept packed
// that holds none of these keys and names is neither worth sharing nor holds resources.
constexpr std::array<std::string_view, 3> kDecidingKeys{"Resources", "ShadingType", "FunctionType"};
constexpr std::array<std::string_view, kShareableTypes.size() + kColourSpaces.size()> kDecidingNames = [] {
    std::array<std::string_view, kShareableTypes.size() + kColourSpaces.size()> names{};
    std::ranges::copy(kShareableTypes, names.begin());
    std::ranges::copy(kColourSpaces, names.begin() + kShareableTypes.size());
    return names;
}();

// What reading stretches of mapped data brings into memory: the system maps the pages around each
// page read, 64 KiB of them, so a small stream brings in as much as a large one, unless it shares
// them with the one read before it.
class BroughtIn {
public:
    std::size_t add(std::span<const std::uint8_t> data) {
        if (data.empty()) return 0;
        const auto at = reinterpret_cast<std::uintptr_t>(data.data());
        const std::uintptr_t first = at / kWindow, last = (at + data.size() - 1) / kWindow;
        const std::uintptr_t windows = last - first + (first == last_ ? 0 : 1);
        last_ = last;
        return static_cast<std::size_t>(windows * kWindow);
    }

private:
    static constexpr std::uintptr_t kWindow = 64u << 10;
    std::uintptr_t last_ = UINTPTR_MAX;
};

void put_byte(crypt::SipHasher& h, std::uint8_t b) { h.update(std::span<const std::uint8_t>(&b, 1)); }

template <typename T>
void put_le(crypt::SipHasher& h, T value) {
    std::array<std::uint8_t, sizeof(T)> bytes;
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    h.update(bytes);
}

void put_bytes(crypt::SipHasher& h, std::string_view bytes) {
    put_le<std::uint64_t>(h, bytes.size());
    h.update(bytes);
}

crypt::SipHasher new_hasher() { return crypt::SipHasher(1, 3, 0, 0); }

void hash_dictionary(const cos::Dictionary& dict, const MergeMap& map, crypt::SipHasher& h) {
    std::uint64_t sum = 0;  // entry hashes added: independent of entry order
    for (const cos::DictEntry& e : dict.entries()) {
        crypt::SipHasher entry = new_hasher();
        put_bytes(entry, e.key);
        content_hash(e.value, map, entry);
        sum += entry.finish();
    }
    put_byte(h, 7);
    put_le<std::uint64_t>(h, dict.size());
    put_le<std::uint64_t>(h, sum);
}

bool same_dictionary(const cos::Dictionary& a, const cos::Dictionary& b, const MergeMap& map) {
    if (a.size() != b.size()) return false;
    for (const cos::DictEntry& e : a.entries()) {
        const cos::Object* other = b.get(e.key);
        if (!other || !same_content(e.value, *other, map)) return false;
    }
    return true;
}

bool same_data(const cos::Stream& a, const cos::Stream& b) {
    if (a.data->data() == b.data->data() && a.data->size() == b.data->size()) return true;  // the same bytes
    return std::ranges::equal(a.bytes(), b.bytes());
}

bool worth_sharing(const cos::Object& object) {
    if (const cos::Stream* s = object.as_stream()) {
        const cos::Object* type = s->dict.get("Type");
        return !(type && (type->is_name("ObjStm") || type->is_name("XRef")));
    }
    if (const cos::Dictionary* d = object.as_dictionary()) {
        const cos::Object* type = d->get("Type");
        if (type && type->is_name() &&
            std::ranges::find(kShareableTypes, std::string_view(type->as_name()->bytes)) != kShareableTypes.end())
            return true;
        return d->contains_key("ShadingType") || d->contains_key("FunctionType");
    }
    if (const cos::Array* a = object.as_array()) {
        return !a->empty() && a->front().is_name() &&
               std::ranges::find(kColourSpaces, std::string_view(a->front().as_name()->bytes)) != kColourSpaces.end();
    }
    return false;
}

// The value, or the object a reference names, without copying a direct value.
const cos::Object& resolved(const cos::Document& document, const cos::Object& value, cos::ObjectRef& keep) {
    const cos::ObjectId* ref = value.as_reference();
    if (!ref) return value;
    keep = document.get(ref->number);
    return *keep;
}

void collect_in_resources(const cos::Document& document, const cos::Object& value, IdSet& ids) {
    if (const cos::ObjectId* ref = value.as_reference()) ids.insert(*ref);
    cos::ObjectRef keep;
    const cos::Dictionary* dict = resolved(document, value, keep).dict();
    if (!dict || dict->empty()) return;
    for (std::string_view category : kResourceCategories) {
        const cos::Object* entry = dict->get(category);
        if (!entry) continue;
        cos::ObjectRef holder;
        const cos::Dictionary* members = resolved(document, *entry, holder).dict();
        if (!members) continue;
        for (const cos::DictEntry& e : members->entries())
            if (const cos::ObjectId* ref = e.value.as_reference()) ids.insert(*ref);
    }
}

}  // namespace

bool objects_equal(const cos::Object& a, const cos::Object& b) { return a == b; }

cos::ObjectId chain_end(cos::ObjectId id, const MergeMap& map) {
    // Every target lies earlier in the candidate order, so the chain ends.
    for (auto it = map.find(id); it != map.end(); it = map.find(id)) id = it->second;
    return id;
}

void content_hash(const cos::Object& object, const MergeMap& map, crypt::SipHasher& h) {
    switch (object.kind()) {
        case cos::Object::Kind::Null: put_byte(h, 0); break;
        case cos::Object::Kind::Boolean:
            put_byte(h, 1);
            put_byte(h, *object.as_bool() ? 1 : 0);
            break;
        case cos::Object::Kind::Integer:
            put_byte(h, 2);
            put_le<std::uint64_t>(h, static_cast<std::uint64_t>(*object.as_integer()));
            break;
        case cos::Object::Kind::Real:
            put_byte(h, 3);
            put_le<std::uint64_t>(h, std::bit_cast<std::uint64_t>(*object.as_real()));
            break;
        case cos::Object::Kind::String:
            put_byte(h, 4);
            put_bytes(h, object.as_string()->bytes);
            break;
        case cos::Object::Kind::Name:
            put_byte(h, 5);
            put_bytes(h, object.as_name()->bytes);
            break;
        case cos::Object::Kind::Array:
            put_byte(h, 6);
            put_le<std::uint64_t>(h, object.as_array()->size());
            for (const cos::Object& e : *object.as_array()) content_hash(e, map, h);
            break;
        case cos::Object::Kind::Dictionary: hash_dictionary(*object.as_dictionary(), map, h); break;
        case cos::Object::Kind::Stream: {
            const cos::Stream& s = *object.as_stream();
            put_byte(h, 8);
            hash_dictionary(s.dict, map, h);
            put_le<std::uint64_t>(h, s.bytes().size());
            h.update(s.bytes());
            break;
        }
        case cos::Object::Kind::Reference: {
            const cos::ObjectId end = chain_end(*object.as_reference(), map);
            put_byte(h, 9);
            put_le<std::uint32_t>(h, end.number);
            put_le<std::uint16_t>(h, end.generation);
            break;
        }
    }
}

bool same_content(const cos::Object& a, const cos::Object& b, const MergeMap& map) {
    switch (a.kind()) {
        case cos::Object::Kind::Real:
            return b.is_real() && std::bit_cast<std::uint64_t>(*a.as_real()) == std::bit_cast<std::uint64_t>(*b.as_real());
        case cos::Object::Kind::String: return b.is_string() && a.as_string()->bytes == b.as_string()->bytes;
        case cos::Object::Kind::Array: {
            const cos::Array* x = a.as_array();
            const cos::Array* y = b.as_array();
            if (!y || x->size() != y->size()) return false;
            for (std::size_t i = 0; i < x->size(); ++i)
                if (!same_content((*x)[i], (*y)[i], map)) return false;
            return true;
        }
        case cos::Object::Kind::Dictionary:
            return b.is_dictionary() && same_dictionary(*a.as_dictionary(), *b.as_dictionary(), map);
        case cos::Object::Kind::Stream:
            return b.is_stream() && same_data(*a.as_stream(), *b.as_stream()) &&
                   same_dictionary(a.as_stream()->dict, b.as_stream()->dict, map);
        case cos::Object::Kind::Reference:
            return b.is_reference() && chain_end(*a.as_reference(), map) == chain_end(*b.as_reference(), map);
        default: return objects_equal(a, b);
    }
}

bool references_any(const cos::Object& object, const MergeMap& map) {
    if (map.empty()) return false;
    if (const cos::ObjectId* ref = object.as_reference()) return map.contains(*ref);
    if (const cos::Array* a = object.as_array())
        return std::ranges::any_of(*a, [&](const cos::Object& e) { return references_any(e, map); });
    if (const cos::Dictionary* d = object.dict())
        return std::ranges::any_of(d->entries(), [&](const cos::DictEntry& e) { return references_any(e.value, map); });
    return false;
}

cos::Object rewrite_references(const cos::Object& object, const MergeMap& map) {
    if (const cos::ObjectId* ref = object.as_reference()) return cos::Object(chain_end(*ref, map));
    if (const cos::Array* a = object.as_array()) {
        cos::Array out;
        out.reserve(a->size());
        for (const cos::Object& e : *a) out.push_back(rewrite_references(e, map));
        return cos::Object(std::move(out));
    }
    auto rewrite_dict = [&](const cos::Dictionary& d) {
        cos::Dictionary out = d;
        for (cos::DictEntry& e : out.entries()) e.value = rewrite_references(e.value, map);
        return out;
    };
    if (const cos::Dictionary* d = object.as_dictionary()) return cos::Object(rewrite_dict(*d));
    if (const cos::Stream* s = object.as_stream()) return cos::Object(cos::Stream{rewrite_dict(s->dict), s->data});
    return object.clone();
}

void collect_resource_refs(const cos::Document& document, const cos::Object& object, IdSet& ids) {
    if (const cos::Array* a = object.as_array()) {
        for (const cos::Object& e : *a) collect_resource_refs(document, e, ids);
        return;
    }
    const cos::Dictionary* d = object.dict();
    if (!d) return;
    for (const cos::DictEntry& e : d->entries()) {
        if (e.key == "Resources")
            collect_in_resources(document, e.value, ids);
        else if (e.value.is_array() || e.value.is_dictionary())
            collect_resource_refs(document, e.value, ids);
    }
}

std::size_t merge_identical_objects(cos::Document& document, const std::vector<cos::ObjectId>& ids,
                                    bool include_all, std::span<const cos::SharedBytes> mapped) {
    const auto let_go = [&] {
        for (const cos::SharedBytes& file : mapped)
            if (file) cos::release_resident(*file);
    };
    if (ids.empty()) return 0;
    std::vector<cos::ObjectId> given = ids;
    std::ranges::sort(given);  // by number, then generation
    // A repeated id would be found equal to itself.
    const auto dup = std::ranges::unique(given);
    given.erase(dup.begin(), dup.end());
    const auto replaceable = [&](cos::ObjectId id) { return std::ranges::binary_search(given, id); };

    struct Candidate {
        cos::ObjectId id;
        cos::ObjectRef object;
    };
    // Every object is loaded once to be walked and noted when worth sharing; those and the ones
    // that turn out to be resources are loaded again, so a document kept packed is not unpacked
    // all at once, and what is held per object meanwhile is a bit.
    std::vector<cos::ObjectId> others;  // with `include_all`, the objects not given
    if (include_all)
        for (std::uint32_t n : document.object_numbers()) {
            const cos::ObjectId id{n, document.generation_of(n)};
            if (!replaceable(id)) others.push_back(id);
        }
    const auto at = [&](std::size_t i) { return i < others.size() ? others[i] : given[i - others.size()]; };
    const std::size_t count = others.size() + given.size();
    // Walked on a few threads in runs of consecutive objects, each run noting the resources it
    // meets on its own.
    std::vector<char> shareable(count);
    const std::size_t walkers = cos::threads_for(count, kCandidatesPerThread);
    std::vector<IdSet> met(walkers);
    cos::run_parallel(walkers, walkers, 1, [&](std::size_t w) {
        for (std::size_t i = count * w / walkers; i < count * (w + 1) / walkers; ++i) {
            // A packed object is not built only to find that it matters to neither.
            if (const cos::OverlaySlot* slot = document.overlay().find(at(i).number); slot && slot->is_packed())
                if (!slot->packed.has_key_or_name(kDecidingKeys, kDecidingNames)) continue;
            const cos::ObjectRef object = document.get_once(at(i).number);
            collect_resource_refs(document, *object, met[w]);
            shareable[i] = worth_sharing(*object);
        }
    });
    IdSet resources = std::move(met.front());
    for (std::size_t w = 1; w < walkers; ++w) resources.merge(met[w]);
    met = {};
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < count; ++i) {
        const cos::ObjectId id = at(i);
        if (!shareable[i] && !resources.contains(id)) continue;
        cos::ObjectRef object = document.get_once(id.number);
        if (shareable[i] || !object->is_null()) candidates.push_back({id, std::move(object)});
    }
    others = {};

    // Stream data is read in stretches of a few megabytes of what reading it brings in.
    const auto stream_data = [&](std::size_t i) -> std::span<const std::uint8_t> {
        const cos::Stream* stream = candidates[i].object->as_stream();
        return stream ? stream->bytes() : std::span<const std::uint8_t>();
    };
    const auto stretch_at = [&](std::size_t from) {
        std::size_t end = from, bytes = 0;
        BroughtIn brought;
        while (end < candidates.size() && bytes < kStretchBytes) bytes += brought.add(stream_data(end++));
        return end - from;
    };

    MergeMap map;
    // Hashes are taken on a few threads at the start of each pass. A hash depends on the map only
    // through the chain ends of the object's references, so one whose reference ends became keys
    // during the pass is taken again when its turn comes, exactly as a hash taken then would be.
    std::vector<std::uint64_t> hashes(candidates.size());
    std::vector<std::vector<cos::ObjectId>> ends(candidates.size());
    const std::size_t threads = cos::threads_for(candidates.size(), kHashesPerThread);
    for (int pass = 0; pass < kMaxMergePasses; ++pass) {
        // In stretches when the pages read may go, so that no more than a stretch is resident.
        for (std::size_t from = 0, count = 0; from < candidates.size(); from += count) {
            count = mapped.empty() ? candidates.size() : stretch_at(from);
            cos::run_parallel(count, threads, 64, [&](std::size_t k) {
                const std::size_t i = from + k;
                const Candidate& c = candidates[i];
                if (map.contains(c.id)) return;
                // The ends of its references are those of its last hash unless one of them was
                // merged since (the map only grows): that hash holds.
                if (pass > 0 && std::ranges::none_of(ends[i], [&](cos::ObjectId e) { return map.contains(e); })) return;
                crypt::SipHasher h = new_hasher();
                content_hash(*c.object, map, h);
                hashes[i] = h.finish();
                ends[i].clear();
                std::vector<cos::ObjectId> refs;
                c.object->collect_references(refs);
                for (cos::ObjectId ref : refs) ends[i].push_back(chain_end(ref, map));
            });
            let_go();
        }
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> buckets;
        std::size_t replaced = 0, data_read = 0;
        BroughtIn brought;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!mapped.empty() && (data_read += brought.add(stream_data(i))) >= kStretchBytes) {
                let_go();
                data_read = 0;
            }
            const Candidate& c = candidates[i];
            if (map.contains(c.id)) continue;
            std::uint64_t hash = hashes[i];
            if (replaced > 0 && std::ranges::any_of(ends[i], [&](cos::ObjectId e) { return map.contains(e); })) {
                crypt::SipHasher h = new_hasher();
                content_hash(*c.object, map, h);
                hash = h.finish();
            }
            std::vector<std::size_t>& bucket = buckets[hash];
            bool merged = false;
            for (std::size_t j : bucket) {
                if (!same_content(*c.object, *candidates[j].object, map)) continue;
                if (replaceable(c.id)) {
                    map[c.id] = candidates[j].id;
                    ++replaced;
                    merged = true;
                }
                break;
            }
            if (!merged) bucket.push_back(i);
        }
        if (replaced == 0) break;
    }
    if (map.empty()) return 0;

    // Which objects refer to a merged one, read on a few threads; those are rewritten in order.
    std::vector<char> refers(given.size());
    cos::run_parallel(given.size(), cos::threads_for(given.size(), kCandidatesPerThread), 256, [&](std::size_t i) {
        if (map.contains(given[i])) return;
        std::vector<cos::ObjectId> refs;
        document.collect_references(given[i].number, refs);
        refers[i] = std::ranges::any_of(refs, [&](cos::ObjectId r) { return map.contains(r); });
    });
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (!refers[i]) continue;
        const cos::ObjectRef object = document.get_once(given[i].number);
        if (references_any(*object, map)) document.replace_object(given[i], rewrite_references(*object, map));
    }
    for (const auto& [id, target] : map) document.delete_object(id);
    return map.size();
}

}  // namespace qw::organize
