// FDF files: one catalog object holding the field values and self-contained comment dictionaries.
#include <unordered_map>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/xfdf/xfdf.hpp"
#include "internal.hpp"

namespace qw::xfdf {

namespace {

struct Budget {
    std::size_t nodes = kMaxFdfNodes;
    std::size_t bytes = kMaxEntryBytes;
    bool exhausted = false;

    bool take_node() {
        if (nodes == 0) return !(exhausted = true);
        --nodes;
        return true;
    }
    bool take_bytes(std::size_t n) {
        if (n > bytes) return !(exhausted = true);
        bytes -= n;
        return true;
    }
};

cos::Object inline_with(const cos::Document& fdf, const cos::Object& object, int depth, Budget& budget) {
    if (depth > kMaxInlineDepth || !budget.take_node()) return {};
    switch (object.kind()) {
        case cos::Object::Kind::Array: {
            cos::Array out;
            for (const cos::Object& item : *object.as_array()) out.push_back(inline_with(fdf, item, depth + 1, budget));
            return out;
        }
        case cos::Object::Kind::Dictionary: {
            // a repeated key keeps its first place and takes the later value
            cos::Dictionary out;
            std::unordered_map<std::string_view, std::size_t> at;
            for (const cos::DictEntry& e : object.as_dictionary()->entries()) {
                cos::Object value = inline_with(fdf, e.value, depth + 1, budget);
                if (auto it = at.find(e.key); it != at.end()) {
                    out.entries()[it->second].value = std::move(value);
                } else {
                    at.emplace(e.key, out.entries().size());
                    out.entries().push_back({e.key, std::move(value)});
                }
            }
            return out;
        }
        case cos::Object::Kind::Stream: return {};
        case cos::Object::Kind::Reference: {
            const cos::ObjectRef target = fdf.get(object.as_reference()->number);
            return inline_with(fdf, *target, depth + 1, budget);
        }
        default: return object;
    }
}

// A dictionary's entry with references followed; Null when it is missing.
cos::Resolved entry_of(const cos::Document& fdf, const cos::Dictionary& d, std::string_view key,
                       const cos::Resolved& container) {
    const cos::Object* value = d.get(key);
    return value ? fdf.lookup(*value, container) : cos::Resolved();
}

void read_fields_with(const cos::Document& fdf, std::span<const cos::Object> elements, std::string_view prefix,
                      std::vector<FieldEntry>& out, int depth, Budget& budget) {
    if (depth > kMaxFdfFieldDepth || elements.empty()) return;
    for (const cos::Object& element : elements) {
        if (!budget.take_node()) return;
        const cos::Resolved field = fdf.lookup(element);
        const cos::Dictionary* d = field->dict();
        if (!d) continue;
        const cos::Resolved t = entry_of(fdf, *d, "T", field);
        const cos::String* partial = t->as_string();
        if (!partial) continue;
        const std::string text = cos::decode_text_string(partial->bytes);
        std::string full = prefix.empty() ? text : std::string(prefix) + "." + text;
        if (const cos::Object* v = d->get("V")) {
            FieldEntry entry{full, {}};
            const cos::Resolved value = fdf.lookup(*v, field);
            if (const cos::String* s = value->as_string()) {
                entry.values.push_back(cos::decode_text_string(s->bytes));
            } else if (const cos::Name* n = value->as_name()) {
                entry.values.push_back(cos::utf8_lossy(n->bytes));
            } else if (const cos::Array* items = value->as_array()) {
                for (const cos::Object& item : *items)
                    if (const cos::String* s = fdf.lookup(item, value)->as_string())
                        entry.values.push_back(cos::decode_text_string(s->bytes));
            }
            std::size_t bytes = entry.name.size();
            for (const std::string& text_value : entry.values) bytes += text_value.size();
            if (!budget.take_bytes(bytes)) return;
            out.push_back(std::move(entry));
        }
        const cos::Resolved kids = entry_of(fdf, *d, "Kids", field);
        if (const cos::Array* items = kids->as_array()) read_fields_with(fdf, *items, full, out, depth + 1, budget);
        if (budget.exhausted) return;
    }
}

void append(std::string& out, const cos::Object& object) {
    cos::ByteBuffer bytes;
    cos::write_object(object, bytes);
    out.append(bytes.begin(), bytes.end());
}

std::string field_value(const forms::FormField& field) {
    std::string out;
    switch (field.kind) {
        case forms::FieldKind::CheckBox:
        case forms::FieldKind::Radio:
            append(out, cos::Object::name(field.value.empty() ? std::string("Off") : field.value.front()));
            return out;
        case forms::FieldKind::List:
            if (field.value.size() > 1) {
                cos::Array texts;
                for (const std::string& v : field.value) texts.push_back(cos::Object::string(cos::encode_text_string(v)));
                append(out, texts);
                return out;
            }
            [[fallthrough]];
        default: return pdf_string(field.value.empty() ? std::string() : field.value.front());
    }
}

// One comment of a page as written into the FDF file; none when it is not exported.
std::optional<cos::Dictionary> fdf_comment(const cos::Document& document, const cos::Object& item, std::size_t page,
                                           Budget& budget) {
    const cos::Object* object = &item;
    cos::ObjectRef held;
    if (const cos::ObjectId* ref = item.as_reference()) {
        held = document.get(ref->number);
        object = held.get();
    }
    const cos::Dictionary* d = object->dict();
    if (!d) return std::nullopt;
    const std::optional<cos::Bytes> subtype = d->get_name("Subtype");
    if (!subtype || !kind_by_subtype(*subtype)) return std::nullopt;
    cos::Dictionary copy = *d;
    for (std::string_view key : {"P", "AP", "Popup", "IRT", "Parent", "FS", "Sound"}) copy.remove(key);
    std::vector<cos::DictEntry> kept;
    for (cos::DictEntry& e : copy.entries()) {
        if (const cos::ObjectId* ref = e.value.as_reference())
            if (document.get(ref->number)->is_stream()) continue;
        // nested references too: the file has no other object for them to name
        e.value = inline_with(document, e.value, 0, budget);
        kept.push_back(std::move(e));
    }
    copy.entries() = std::move(kept);
    copy.set("Page", static_cast<std::int64_t>(page));
    return copy;
}

}  // namespace

std::string pdf_string(std::string_view text) {
    std::string out;
    append(out, cos::Object::string(cos::encode_text_string(text)));
    return out;
}

bool fdf_field_entries(const cos::Document& fdf, const cos::Dictionary& catalog, std::vector<FieldEntry>& out) {
    const cos::Resolved fields = fdf.lookup(catalog.get("Fields"));
    Budget budget;
    if (const cos::Array* items = fields->as_array()) read_fields_with(fdf, *items, "", out, 0, budget);
    return !budget.exhausted;
}

cos::Object inline_object(const cos::Document& fdf, const cos::Object& object, int depth) {
    Budget budget;
    return inline_with(fdf, object, depth, budget);
}

void read_fdf_fields(const cos::Document& fdf, std::span<const cos::Object> elements, std::string_view prefix,
                     std::vector<FieldEntry>& out, int depth) {
    Budget budget;
    read_fields_with(fdf, elements, prefix, out, depth, budget);
}

Result<cos::Dictionary> fdf_catalog(const cos::Document& fdf) {
    const cos::Object* root = fdf.trailer().get("Root");
    if (!root || !root->is_reference()) return std::unexpected(Error::read("no /Root"));
    const cos::ObjectRef catalog = fdf.get(root->as_reference()->number);
    const cos::Dictionary* d = catalog->dict();
    const cos::Object* entry = d ? d->get("FDF") : nullptr;
    if (!entry) return std::unexpected(Error::unknown_format());
    const cos::Resolved dictionary = fdf.lookup(*entry);
    if (!dictionary->dict()) return std::unexpected(Error::unknown_format());
    return *dictionary->dict();
}

std::vector<std::uint8_t> export_fdf(const cos::Document& document, bool comments, bool fields,
                                     std::string_view file_name) {
    std::string out = "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /FDF << ";
    if (fields) {
        out += "/Fields [";
        for (const forms::FormField& field : forms::collect_fields(document)) {
            if (field.kind == forms::FieldKind::PushButton || field.kind == forms::FieldKind::Signature) continue;
            out += "<< /T " + pdf_string(field.name) + " /V " + field_value(field) + " >> ";
        }
        out += "] ";
    }
    if (comments) {
        out += "/Annots [";
        std::size_t total = kMaxInlinedTotal;
        const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
        for (std::size_t index = 0; index < pages.size(); ++index) {
            const cos::Resolved annots = annot::page_annots(document, pages[index].dictionary);
            const cos::Array* items = annots->as_array();
            if (!items) continue;
            for (const cos::Object& item : *items) {
                Budget budget{std::min(kMaxFdfNodes, total)};
                const std::size_t given = budget.nodes;
                auto comment = fdf_comment(document, item, index, budget);
                total -= given - budget.nodes;
                if (!comment) continue;
                append(out, *comment);
                out += ' ';
            }
        }
        out += "] ";
    }
    out += "/F " + pdf_string(file_name) + " >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return {out.begin(), out.end()};
}

Result<FdfImport> import_fdf(cos::Document& document, std::span<const std::uint8_t> bytes) {
    auto fdf = cos::Document::load(cos::make_shared_bytes(bytes));
    if (!fdf) return std::unexpected(Error::read(cos::to_string(fdf.error())));
    auto catalog = fdf_catalog(*fdf);
    if (!catalog) return std::unexpected(catalog.error());
    FdfImport result;
    if (!fdf_field_entries(*fdf, *catalog, result.entries))
        return std::unexpected(Error::read(std::string(kTooManyEntries)));

    std::vector<cos::ObjectId> pages;
    for (const pagetree::Page& page : pagetree::list_pages(document)) pages.push_back(page.id);
    const cos::Resolved annots = fdf->lookup(catalog->get("Annots"));
    const cos::Array* items = annots->as_array();
    if (!items) return result;
    std::size_t total = kMaxInlinedTotal;
    CommentAdder adder(document);
    for (const cos::Object& item : *items) {
        Budget budget{std::min(kMaxFdfNodes, total)};
        const std::size_t given = budget.nodes;
        cos::Object object = inline_with(*fdf, item, 0, budget);
        total -= given - budget.nodes;
        cos::Dictionary* d = object.as_dictionary();
        if (!d) continue;
        const cos::Object* page_entry = d->get("Page");
        const std::optional<std::int64_t> index = page_entry ? cos::integer_value(*page_entry) : std::nullopt;
        if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= pages.size()) continue;
        const std::optional<cos::Bytes> subtype = d->get_name("Subtype");
        if (!subtype || !kind_by_subtype(*subtype)) continue;
        const cos::ObjectId page = pages[static_cast<std::size_t>(*index)];
        d->remove("Page");
        d->set("P", page);
        auto added = adder.add(page, std::move(*d));
        if (!added) return std::unexpected(Error::from_pdf(added.error()));
        ++result.summary.comments;
    }
    result.summary.beyond_comments = adder.beyond_comments();
    if (auto written = adder.finish(); !written) return std::unexpected(Error::from_pdf(written.error()));
    return result;
}

}  // namespace qw::xfdf
