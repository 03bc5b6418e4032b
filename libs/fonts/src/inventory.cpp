// The font inventory: the fonts the pages' resources list, their kind, encoding and embedding.
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "quirewell/cos/object_set.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/inventory.hpp"

namespace qw::fonts {

namespace {

// The value resolved to a dictionary (or a stream's), or an array; null for anything else.
const cos::Dictionary* resolved_dictionary(const cos::Document& doc, const cos::Object* value, cos::Resolved& keep) {
    return value ? (keep = doc.lookup(*value))->dict() : nullptr;
}
const cos::Array* resolved_array(const cos::Document& doc, const cos::Object* value, cos::Resolved& keep) {
    return value ? (keep = doc.lookup(*value))->as_array() : nullptr;
}

// A name's bytes as UTF-8 with replacement; empty for anything else.
std::string name_text(const cos::Document& doc, const cos::Object* value) {
    if (!value) return {};
    cos::Resolved keep;
    const cos::Name* name = (keep = doc.lookup(*value))->as_name();
    return name ? cos::utf8_lossy(name->bytes) : std::string();
}

// The entries of resources, fonts, their descendants, descriptors and encodings that the report
// reads.
constexpr std::string_view kResourceKeys[] = {"Font"};
constexpr std::string_view kFontKeys[] = {"BaseFont", "Subtype", "Encoding", "FontDescriptor", "DescendantFonts"};
constexpr std::string_view kDescendantKeys[] = {"FontDescriptor"};
constexpr std::string_view kDescriptorKeys[] = {"FontFile", "FontFile2", "FontFile3"};
constexpr std::string_view kEncodingKeys[] = {"Type"};

// The dictionary `value` gives, an object of its own read with only `keys` (as get_keys reads it,
// not kept in the document's cache), or resolved the ordinary way; null when it is none.
const cos::Dictionary* keyed_dictionary(const cos::Document& doc, const cos::Object* value,
                                        std::span<const std::string_view> keys, cos::ObjectRef& held,
                                        cos::Resolved& keep) {
    if (!value) return nullptr;
    if (const cos::ObjectId* r = value->as_reference()) {
        held = doc.get_keys(r->number, keys);
        if (!held->is_reference()) return held->dict();
    }
    return (keep = doc.lookup(*value))->dict();
}

// The entries of `keys` of the dictionary `value` gives, as keyed_dictionary reads them: an
// object of its own in the plain form is read in place, nothing built but the values kept (a key
// set twice keeps its last value, as the dictionary would).
template <std::size_t N>
class KeyedEntries {
public:
    // `noted`: keys whose presence alone is asked for (a bit for each index).
    bool read(const cos::Document& doc, const cos::Object* value, const std::string_view (&keys)[N],
              std::uint64_t noted = 0) {
        if (!value) return false;
        if (const cos::ObjectId* r = value->as_reference()) {
            if (doc.visit_entries(r->number, keys, cos::EntryVisit(*this, noted))) return true;
            present_ = {};  // what a failed visit handed over is let go
            values_ = {};
        }
        dict_ = keyed_dictionary(doc, value, keys, held_, keep_);
        keys_ = keys;
        return dict_ != nullptr;
    }
    const cos::Object* get(std::size_t key) const {
        if (dict_) return dict_->get(keys_[key]);
        return present_[key] ? &values_[key] : nullptr;
    }
    void operator()(std::size_t key, cos::Object& value) {
        present_[key] = true;
        values_[key] = std::move(value);
    }

private:
    std::array<cos::Object, N> values_;
    std::array<bool, N> present_{};
    const cos::Dictionary* dict_ = nullptr;  // where it was not read in place
    const std::string_view* keys_ = nullptr;
    cos::ObjectRef held_;
    cos::Resolved keep_;
};

}  // namespace

namespace {

using FontKey = std::tuple<std::string, std::string, bool>;  // name, kind, embedded: listed once

}  // namespace

std::vector<FontEntry> page_fonts(const cos::Document& doc, std::span<const cos::Object* const> page_resources) {
    std::vector<FontEntry> out;
    std::set<FontKey> seen;
    // Resources, font lists and fonts met before by reference add nothing: pages share them.
    cos::ObjectIdSet met_resources, met_lists, met_fonts;
    auto met_before = [](cos::ObjectIdSet& met, const cos::Object* value) {
        const cos::ObjectId* r = value ? value->as_reference() : nullptr;
        return r && !met.insert(*r);
    };
    std::vector<const cos::DictEntry*> entries;
    std::vector<cos::DictEntry> listed;  // the page's font list
    for (const cos::Object* resources : page_resources) {
        if (met_before(met_resources, resources)) continue;
        entries.clear();
        // A font list of references, the common form, read in place; anything else as a dictionary.
        const cos::ObjectId* r = resources ? resources->as_reference() : nullptr;
        listed.clear();
        auto list = [&listed](std::size_t, cos::BytesView key, cos::ObjectId font) {
            listed.push_back({cos::Bytes(key), cos::Object(font)});
        };
        cos::Resolved keep_fonts;
        KeyedEntries<std::size(kResourceKeys)> res;
        const cos::Dictionary* fonts = nullptr;
        if (!r || !doc.visit_references(r->number, kResourceKeys, cos::ReferenceEntryVisit(list))) {
            listed.clear();
            const bool has_res = res.read(doc, resources, kResourceKeys);
            if (has_res && met_before(met_lists, res.get(0))) continue;
            fonts = has_res ? resolved_dictionary(doc, res.get(0), keep_fonts) : nullptr;
            if (!fonts) continue;
        }
        for (const cos::DictEntry& e : fonts ? std::span<const cos::DictEntry>(fonts->entries()) : listed)
            if (!met_before(met_fonts, &e.value)) entries.push_back(&e);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const cos::DictEntry* a, const cos::DictEntry* b) { return a->key < b->key; });
        for (const cos::DictEntry* e : entries) {
            KeyedEntries<std::size(kFontKeys)> font;
            if (!font.read(doc, &e->value, kFontKeys)) continue;
            std::string name = "(unnamed)";
            if (const cos::Object* bf = font.get(0); bf && bf->as_name()) name = cos::utf8_lossy(bf->as_name()->bytes);
            std::string subtype = name_text(doc, font.get(1));
            FontEntry entry;
            cos::ObjectRef held_enc;
            cos::Resolved keep_enc;
            if (const cos::Object* enc = font.get(2)) {
                const cos::Object* ev = enc;
                if (const cos::ObjectId* r = enc->as_reference()) ev = &*(held_enc = doc.get_keys(r->number, kEncodingKeys));
                if (ev->is_reference()) ev = &*(keep_enc = doc.lookup(*enc));
                if (ev->is_stream()) entry.encoding = "Embedded CMap";
                else if (ev->is_dictionary()) entry.encoding = "Custom";
                else if (auto n = ev->as_name()) entry.encoding = cos::utf8_lossy(n->bytes);
            }
            // Only whether a program is there is asked of the descriptor.
            constexpr std::uint64_t kPresence = (1u << std::size(kDescriptorKeys)) - 1;
            KeyedEntries<std::size(kDescriptorKeys)> descriptor, descendant_descriptor;
            KeyedEntries<std::size(kDescendantKeys)> first;
            cos::Resolved keep_df;
            const KeyedEntries<std::size(kDescriptorKeys)>* found = nullptr;
            if (descriptor.read(doc, font.get(3), kDescriptorKeys, kPresence)) {
                found = &descriptor;
            } else {
                const cos::Array* df = resolved_array(doc, font.get(4), keep_df);
                if (df && !df->empty() && first.read(doc, &df->front(), kDescendantKeys) &&
                    descendant_descriptor.read(doc, first.get(0), kDescriptorKeys, kPresence))
                    found = &descendant_descriptor;
            }
            bool embedded = subtype == "Type3";
            if (!embedded && found) embedded = found->get(0) || found->get(1) || found->get(2);
            bool subset = false;
            if (name.size() >= 8 && name[6] == '+' &&
                std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
                subset = true;
                name.erase(0, 7);
            }
            if (!seen.emplace(name, subtype, embedded).second) continue;
            entry.name = std::move(name);
            entry.subtype = std::move(subtype);
            entry.embedded = embedded;
            entry.subset = subset;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

std::vector<FontEntry> joined_fonts(std::vector<std::vector<FontEntry>> parts) {
    std::vector<FontEntry> out;
    std::set<FontKey> seen;
    for (std::vector<FontEntry>& part : parts)
        for (FontEntry& entry : part)
            if (seen.emplace(entry.name, entry.subtype, entry.embedded).second) out.push_back(std::move(entry));
    return out;
}

}  // namespace qw::fonts
