// The font inventory: the fonts the pages' resources list, their kind, encoding and embedding.
#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "quirewell/cos/object_set.hpp"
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
    for (const cos::Object* resources : page_resources) {
        cos::ObjectRef held_res;
        cos::Resolved keep_res, keep_fonts;
        if (met_before(met_resources, resources)) continue;
        const cos::Dictionary* res = keyed_dictionary(doc, resources, kResourceKeys, held_res, keep_res);
        if (res && met_before(met_lists, res->get("Font"))) continue;
        const cos::Dictionary* fonts = res ? resolved_dictionary(doc, res->get("Font"), keep_fonts) : nullptr;
        if (!fonts) continue;
        entries.clear();
        for (const cos::DictEntry& e : fonts->entries())
            if (!met_before(met_fonts, &e.value)) entries.push_back(&e);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const cos::DictEntry* a, const cos::DictEntry* b) { return a->key < b->key; });
        for (const cos::DictEntry* e : entries) {
            cos::ObjectRef held_font;
            cos::Resolved keep_font;
            const cos::Dictionary* font = keyed_dictionary(doc, &e->value, kFontKeys, held_font, keep_font);
            if (!font) continue;
            std::string name = "(unnamed)";
            if (const cos::Object* bf = font->get("BaseFont"); bf && bf->as_name())
                name = cos::utf8_lossy(bf->as_name()->bytes);
            std::string subtype = name_text(doc, font->get("Subtype"));
            FontEntry entry;
            cos::ObjectRef held_enc;
            cos::Resolved keep_enc;
            if (const cos::Object* enc = font->get("Encoding")) {
                const cos::Object* ev = enc;
                if (const cos::ObjectId* r = enc->as_reference()) ev = &*(held_enc = doc.get_keys(r->number, kEncodingKeys));
                if (ev->is_reference()) ev = &*(keep_enc = doc.lookup(*enc));
                if (ev->is_stream()) entry.encoding = "Embedded CMap";
                else if (ev->is_dictionary()) entry.encoding = "Custom";
                else if (auto n = ev->as_name()) entry.encoding = cos::utf8_lossy(n->bytes);
            }
            cos::ObjectRef held_desc, held_desc_font, held_desc2;
            cos::Resolved keep_desc, keep_desc_font, keep_desc2, keep_df;
            const cos::Dictionary* descriptor =
                keyed_dictionary(doc, font->get("FontDescriptor"), kDescriptorKeys, held_desc, keep_desc);
            if (!descriptor) {
                const cos::Array* df = resolved_array(doc, font->get("DescendantFonts"), keep_df);
                const cos::Dictionary* first =
                    df && !df->empty() ? keyed_dictionary(doc, &df->front(), kDescendantKeys, held_desc_font, keep_desc_font)
                                       : nullptr;
                descriptor = first ? keyed_dictionary(doc, first->get("FontDescriptor"), kDescriptorKeys, held_desc2, keep_desc2)
                                   : nullptr;
            }
            bool embedded = subtype == "Type3";
            if (!embedded && descriptor)
                embedded = descriptor->contains_key("FontFile") || descriptor->contains_key("FontFile2") ||
                           descriptor->contains_key("FontFile3");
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
