#include "quirewell/organize/import.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qw::organize {
namespace {

bool is_annotation(const cos::Dictionary& d) {
    if (const cos::Object* type = d.get("Type")) return type->is_name("Annot");
    return d.contains_key("Subtype") && d.contains_key("Rect");
}

bool is_field(const cos::Dictionary& d) { return d.contains_key("FT") || (d.contains_key("T") && d.contains_key("Kids")); }

// Annotation entries not copied: the page is set by the page import, the structure is not carried.
bool dropped_in_annotation(cos::BytesView key) { return key == "P" || key == "StructParent"; }
// Annotation entries cloned as they are, still naming source objects, for the page import to rewrite.
bool kept_in_annotation(cos::BytesView key) { return key == "A" || key == "Dest"; }

constexpr int kMaxFieldDepth = 64;  // a /Parent chain is followed no further

// A signature field whose /V holds a signature: the signature covers the bytes of the source
// file, so a copy of it in another file would show a broken signature.
bool holds_signature(const cos::Document& source, const cos::Dictionary& d) {
    if (!is_field(d)) return false;
    const cos::Object* v = d.get("V");
    if (!v || !source.resolve(*v)->dict()) return false;
    const cos::Dictionary* at = &d;
    cos::ObjectRef held;
    for (int depth = 0; at && depth < kMaxFieldDepth; ++depth) {
        if (const cos::Object* ft = at->get("FT")) return source.resolve(*ft)->is_name("Sig");
        const cos::Object* parent = at->get("Parent");
        if (!parent) return false;
        held = source.resolve(*parent);
        at = held->dict();
    }
    return false;
}

// The field's full name: the /T of it and its parents, outermost first, joined by dots.
std::string field_name(const cos::Document& source, const cos::Dictionary& d) {
    std::vector<std::string> parts;
    const cos::Dictionary* at = &d;
    cos::ObjectRef held;
    for (int depth = 0; at && depth < kMaxFieldDepth; ++depth) {
        if (const cos::Object* t = at->get("T")) {
            const cos::ObjectRef value = source.resolve(*t);
            if (const cos::String* text = value->as_string()) parts.push_back(cos::decode_text_string(text->bytes));
        }
        const cos::Object* parent = at->get("Parent");
        if (!parent) break;
        held = source.resolve(*parent);
        at = held->dict();
    }
    std::string name;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!name.empty()) name.push_back('.');
        name += *it;
    }
    return name;
}

void followed_references(const cos::Document& source, const cos::Object& value, std::vector<cos::ObjectId>& out);

void followed_in_dictionary(const cos::Document& source, const cos::Dictionary& d, std::vector<cos::ObjectId>& out) {
    const bool annotation = is_annotation(d);
    const bool signature = holds_signature(source, d);
    for (const cos::DictEntry& e : d.entries()) {
        if (annotation && (dropped_in_annotation(e.key) || kept_in_annotation(e.key))) continue;
        if (signature && e.key == "V") continue;
        followed_references(source, e.value, out);
    }
}

// The references a copy of the value imports, in the order the copy meets them.
void followed_references(const cos::Document& source, const cos::Object& value, std::vector<cos::ObjectId>& out) {
    if (const cos::ObjectId* ref = value.as_reference()) {
        out.push_back(*ref);
    } else if (const cos::Array* a = value.as_array()) {
        for (const cos::Object& e : *a) followed_references(source, e, out);
    } else if (const cos::Dictionary* d = value.dict()) {
        followed_in_dictionary(source, *d, out);
    }
}

// Whether a copy of the value is the value itself: it refers to nothing and holds no annotation
// or field, whose copies leave entries out.
bool copies_as_itself(const cos::Object& value) {
    if (value.is_reference() || value.is_stream()) return false;
    if (const cos::Array* a = value.as_array()) return std::ranges::all_of(*a, copies_as_itself);
    if (const cos::Dictionary* d = value.as_dictionary()) {
        if (is_annotation(*d) || is_field(*d)) return false;
        return std::ranges::all_of(d->entries(), [](const cos::DictEntry& e) { return copies_as_itself(e.value); });
    }
    return true;
}

}  // namespace

std::optional<cos::Dictionary> copy_alone(const cos::Dictionary& annotation) {
    if (!is_annotation(annotation) || is_field(annotation)) return std::nullopt;
    cos::Dictionary out;
    out.entries().reserve(annotation.size() + 1);
    for (const cos::DictEntry& e : annotation.entries()) {
        if (dropped_in_annotation(e.key)) continue;
        if (!kept_in_annotation(e.key) && !copies_as_itself(e.value)) return std::nullopt;
        out.entries().push_back({e.key, e.value.clone()});
    }
    return out;
}

std::optional<cos::Dictionary> copy_alone_of_action(const cos::Dictionary& action) {
    if (is_annotation(action) || is_field(action)) return std::nullopt;
    for (const cos::DictEntry& e : action.entries())
        if (!copies_as_itself(e.value)) return std::nullopt;
    return action;
}

// A file may claim more numbers than it holds: past this many, numbers are kept aside.
constexpr std::uint32_t kNumbersInTableAtMost = 1u << 22;

ImportMap::ImportMap(std::uint32_t numbers) : numbers_(std::min(numbers, kNumbersInTableAtMost)) {}

std::optional<cos::ObjectId> ImportMap::find(cos::ObjectId from) const {
    if (from.number < slots_.size()) {
        const Slot& slot = slots_[from.number];
        if (slot.to != 0 && slot.generation == from.generation) return cos::ObjectId{slot.to, slot.to_generation};
    }
    if (aside_.empty()) return std::nullopt;
    if (auto it = aside_.find(from); it != aside_.end()) return it->second;
    return std::nullopt;
}

cos::ObjectId ImportMap::at(cos::ObjectId from) const {
    if (auto to = find(from)) return *to;
    throw std::out_of_range("no copy of the object");
}

void ImportMap::add(cos::ObjectId from, cos::ObjectId to) {
    ++size_;
    if (from.number < numbers_ && to.number != 0) {
        if (from.number >= slots_.size()) {
            // Grown by half again at the least, up to the numbers there are.
            const std::size_t wanted = std::max<std::size_t>(from.number + 1, slots_.size() + slots_.size() / 2);
            slots_.resize(std::min<std::size_t>(wanted, numbers_));
        }
        Slot& slot = slots_[from.number];
        if (slot.to == 0) {
            slot = {to.number, to.generation, from.generation};
            return;
        }
    }
    aside_.emplace(from, to);
}

std::optional<cos::ObjectId> Importer::mapped(cos::ObjectId id) const {
    if (auto to = object_map.find(id)) return to;
    if (base_map) return base_map->find(id);
    return std::nullopt;
}

cos::ObjectId Importer::import_reference(cos::Document& target, cos::ObjectId id) {
    if (auto known = mapped(id)) return *known;

    // Numbers are taken depth first, an object's before those it refers to, as a recursive copy
    // would; an explicit stack keeps long reference chains off the call stack.
    // Each object is the importer's own (taken from the source, not copied, where nothing else
    // holds it) and becomes the target's with its references rewritten in place.
    struct Pending {
        cos::ObjectId fresh;
        cos::Object object;
        std::vector<cos::ObjectId> refs;
        std::size_t next = 0;
    };
    std::vector<Pending> stack;
    std::vector<Pending> finished;  // in the order a recursive copy would complete them
    auto open = [&](cos::ObjectId src) {
        const cos::ObjectId fresh = target.add_object(cos::Object());
        object_map.add(src, fresh);
        cos::Object object;
        if (read_already && read_already->first == src) {
            object = std::move(read_already->second);
            read_already.reset();
        } else {
            object = source->take(src.number);
        }
        if (on_taken) on_taken(src, object);
        if (const cos::Dictionary* d = object.dict()) {
            const cos::Object* type = d->get("Type");
            if (type && type->is_name("OCG")) optional_content_groups.emplace_back(src, fresh);
        }
        Pending p{fresh, std::move(object), {}};
        followed_references(*source, p.object, p.refs);
        stack.push_back(std::move(p));
    };
    open(id);
    const cos::ObjectId result = stack.back().fresh;
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.next < top.refs.size()) {
            const cos::ObjectId ref = top.refs[top.next++];
            if (!mapped(ref)) open(ref);
            continue;
        }
        finished.push_back(std::move(top));
        stack.pop_back();
    }
    // Every reference these objects follow is mapped now, so rewriting them recurses no further.
    for (Pending& p : finished) {
        const std::size_t noted = annotations.size();
        adopt_object(target, p.object, p.fresh);
        if (on_annotation && annotations.size() > noted) on_annotation(p.fresh, p.object);
        target.replace_object({p.fresh.number, 0}, std::move(p.object));
    }
    return result;
}

void Importer::adopt_object(cos::Document& target, cos::Object& value, std::optional<cos::ObjectId> context) {
    if (cos::Array* a = value.as_array()) {
        for (cos::Object& e : *a) adopt_object(target, e);
    } else if (cos::Dictionary* d = value.as_dictionary()) {
        adopt_dictionary(target, *d, context);
    } else if (cos::Stream* s = value.as_stream()) {
        adopt_dictionary(target, s->dict);
    } else if (const cos::ObjectId* ref = value.as_reference()) {
        value = cos::Object(import_reference(target, *ref));
    }
}

void Importer::adopt_dictionary(cos::Document& target, cos::Dictionary& dict, std::optional<cos::ObjectId> context) {
    // What copy_dictionary leaves out or keeps is decided on the source's entries, as there.
    const bool annotation = is_annotation(dict);
    const bool signature = holds_signature(*source, dict);
    const bool root_field = is_field(dict) && !dict.contains_key("Parent");
    if (signature) {
        std::string name = field_name(*source, dict);
        if (std::ranges::find(removed_signatures, name) == removed_signatures.end())
            removed_signatures.push_back(std::move(name));
    }
    std::erase_if(dict.entries(), [&](const cos::DictEntry& e) {
        return (annotation && dropped_in_annotation(e.key)) || (signature && e.key == "V");
    });
    for (cos::DictEntry& e : dict.entries())
        if (!(annotation && kept_in_annotation(e.key))) adopt_object(target, e.value);
    if (context) {
        if (annotation) annotations.push_back(*context);
        if (root_field) root_fields.push_back(*context);
    }
}

cos::Object Importer::copy_object(cos::Document& target, const cos::Object& value,
                                  std::optional<cos::ObjectId> context) {
    switch (value.kind()) {
        case cos::Object::Kind::Array: {
            cos::Array out;
            out.reserve(value.as_array()->size());
            for (const cos::Object& e : *value.as_array()) out.push_back(copy_object(target, e));
            return cos::Object(std::move(out));
        }
        case cos::Object::Kind::Dictionary: return cos::Object(copy_dictionary(target, *value.as_dictionary(), context));
        case cos::Object::Kind::Stream:
            return cos::Object(cos::Stream{copy_dictionary(target, value.as_stream()->dict), value.as_stream()->data});
        case cos::Object::Kind::Reference: return cos::Object(import_reference(target, *value.as_reference()));
        default: return value.clone();
    }
}

cos::Dictionary Importer::copy_dictionary(cos::Document& target, const cos::Dictionary& dict,
                                          std::optional<cos::ObjectId> context) {
    const bool annotation = is_annotation(dict);
    // The field comes along unsigned; its widget keeps its appearance.
    const bool signature = holds_signature(*source, dict);
    if (signature) {
        std::string name = field_name(*source, dict);
        if (std::ranges::find(removed_signatures, name) == removed_signatures.end())
            removed_signatures.push_back(std::move(name));
    }
    cos::Dictionary out;
    out.entries().reserve(dict.size());
    for (const cos::DictEntry& e : dict.entries()) {
        if (annotation && dropped_in_annotation(e.key)) continue;
        if (signature && e.key == "V") continue;
        if (annotation && kept_in_annotation(e.key))
            out.entries().push_back({e.key, e.value.clone()});
        else
            out.entries().push_back({e.key, copy_object(target, e.value)});
    }
    if (context) {
        if (annotation) annotations.push_back(*context);
        if (is_field(dict) && !dict.contains_key("Parent")) root_fields.push_back(*context);
    }
    return out;
}

}  // namespace qw::organize
