/*
 * Finds the signature fields of a PDF form and reads the values needed to work with them.
 * signature_fields goes from the catalog to the form and then walks the field tree with its own
 * stack, handing each parent's name and type down to its children. find_signature_field repeats
 * that walk on every call and picks by full name. A missing or wrongly typed object along the way
 * mostly yields an empty result rather than an error.
 */
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/sign/pdf.hpp"

namespace qw::sign {
namespace {

constexpr std::size_t kMaxFieldWalk = 100'000;  // field tree entries visited; real forms hold a few thousand

// A tree entry still to be visited, with the full name and field type it inherits from its
// ancestors.
struct Pending {
    std::string parent;
    cos::Object object;
    std::optional<std::string> type;
};

std::string trim_nuls(std::string text) {
    const auto first = text.find_first_not_of('\0');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of('\0');
    return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<SignatureField> signature_fields(const cos::Document& document) {
    std::vector<SignatureField> out;
    const auto root = document.root_ref();
    if (!root) return out;
    const cos::ObjectRef catalog = document.get(root->number);
    const cos::Dictionary* catalog_dict = catalog->dict();
    if (!catalog_dict || catalog_dict->empty()) return out;
    const cos::Resolved form = document.lookup(catalog_dict->get("AcroForm"));
    const cos::Dictionary* form_dict = form->dict();
    if (!form_dict) return out;
    const cos::Resolved fields = document.lookup(form_dict->get("Fields"));
    const cos::Array* top = fields->as_array();
    if (!top) return out;

    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> visited;
    std::vector<Pending> stack;
    // Pushed in reverse so that the stack gives the fields back in document order; the children
    // below are handled the same way.
    for (auto it = top->rbegin(); it != top->rend(); ++it) stack.push_back({{}, *it, std::nullopt});
    std::size_t steps = 0;
    // At the limit the walk stops quietly and returns the fields found so far.
    while (!stack.empty() && ++steps <= kMaxFieldWalk) {
        Pending entry = std::move(stack.back());
        stack.pop_back();
        const cos::ObjectId* ref = entry.object.as_reference();
        // An object reached a second time is skipped, which also breaks cycles in Kids. Direct
        // objects have no id to remember and pass through.
        if (ref && !visited.insert(*ref).second) continue;
        const cos::ObjectRef resolved = document.resolve(entry.object);
        const cos::Dictionary* dict = resolved->dict();
        if (!dict) continue;

        const std::optional<std::string> partial = pdf::text_entry(document, *dict, "T");
        // Partial names are joined with dots: T of b under parent a gives a.b. An entry without T
        // keeps its parent's name.
        std::string name = !partial ? entry.parent : entry.parent.empty() ? *partial : entry.parent + "." + *partial;
        std::optional<std::string> type = entry.type;
        if (auto ft = dict->get_name("FT")) type = *ft;

        std::vector<cos::Object> widgets;
        std::vector<cos::Object> children;
        const cos::Resolved kids = document.lookup(dict->get("Kids"));
        if (const cos::Array* kid_array = kids->as_array()) {
            for (const cos::Object& kid : *kid_array) {
                const cos::ObjectRef k = document.resolve(kid);
                const cos::Dictionary* kd = k->dict();
                // A kid with its own T is a field and will be visited; other kids count as widgets
                // of this field and are not walked further.
                if (kd && kd->contains_key("T"))
                    children.push_back(kid);
                else
                    widgets.push_back(kid);
            }
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({name, *it, type});

        // The type may be inherited, but the entry needs a T of its own to be reported.
        if (type == "Sig" && partial) {
            SignatureField field;
            field.name = name;
            field.dict = *dict;
            for (const cos::Object& w : widgets) {
                const cos::ObjectRef wr = document.resolve(w);
                if (const cos::Dictionary* wd = wr->dict()) {
                    SignatureWidget widget;
                    if (const cos::ObjectId* id = w.as_reference()) widget.id = *id;
                    widget.dict = *wd;
                    field.widgets.push_back(std::move(widget));
                }
            }
            // A field and its widget may share one dictionary. The field is then listed as its own
            // widget, under the same id.
            if (dict->get_name("Subtype") == "Widget") {
                SignatureWidget self;
                if (ref) self.id = *ref;
                self.dict = *dict;
                field.widgets.push_back(std::move(self));
            }
            if (ref) field.id = *ref;
            out.push_back(std::move(field));
        }
    }
    return out;
}

// Lays a PDF date out for reading: D:20240131093000+01'00' becomes 2024.01.31 09:30:00 +01'00'.
// Parts that are absent show as 00, so D:2024 gives 2024.00.00 00:00:00.
std::string format_pdf_date(std::string_view text) {
    if (text.starts_with("D:")) text.remove_prefix(2);
    // True unless the position falls on a UTF-8 continuation byte. Both ends of a part are tested,
    // so odd input is not cut in the middle of a character.
    auto starts_char = [&](std::size_t at) {
        return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    auto part = [&](std::size_t from, std::size_t length) -> std::string {
        if (text.size() < from + length || !starts_char(from) || !starts_char(from + length)) return "00";
        return std::string(text.substr(from, length));
    };
    std::string zone;
    // Fourteen characters hold the date and time, so the zone starts at index 14. After a Z the
    // remaining text is ignored.
    if (text.size() > 14 && starts_char(14)) zone = text[14] == 'Z' ? " Z" : " " + std::string(text.substr(14));
    return fmt::format("{}.{}.{} {}:{}:{}{}", part(0, 4), part(4, 2), part(6, 2), part(8, 2), part(10, 2), part(12, 2), zone);
}

namespace pdf {

// If several fields share the name, the first in document order is returned.
Result<SignatureField> find_signature_field(const cos::Document& document, std::string_view name) {
    for (SignatureField& field : signature_fields(document))
        if (field.name == name) return std::move(field);
    return std::unexpected(Error::not_found(fmt::format("there is no signature field {}", name)));
}

// Takes the lowest free number from 1 up: with Signature1 and Signature3 in use the answer is
// Signature2.
std::string unique_field_name(const std::set<std::string>& names) {
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = fmt::format("Signature{}", n);
        if (!names.contains(candidate)) return candidate;
    }
}

// Entries that are not numbers are skipped, so the result can be shorter than the array. A caller
// that needs a fixed count must check the size.
std::optional<std::vector<double>> resolve_numbers(const cos::Document& document, const cos::Dictionary& dict,
                                                   std::string_view key) {
    const cos::Object* value = dict.get(key);
    if (!value) return std::nullopt;
    const cos::Resolved array = document.lookup(*value);
    const cos::Array* elements = array->as_array();
    if (!elements) return std::nullopt;
    std::vector<double> out;
    for (const cos::Object& e : *elements) {
        const cos::Resolved n = document.lookup(e, array);
        if (auto v = n->number()) out.push_back(*v);
    }
    return out;
}

// Reads a string or name as UTF-8 with NULs and white space trimmed from the ends. Blank text
// gives nullopt just like a missing key, so a field whose T is blank counts as unnamed above.
std::optional<std::string> text_entry(const cos::Document& document, const cos::Dictionary& dict, std::string_view key) {
    const cos::Object* value = dict.get(key);
    if (!value) return std::nullopt;
    const cos::Resolved resolved = document.lookup(*value);
    std::string text;
    if (const cos::String* s = resolved->as_string())
        text = cos::decode_text_string(s->bytes);
    else if (const cos::Name* n = resolved->as_name())
        text = cos::utf8_lossy(n->bytes);
    else
        return std::nullopt;
    text = cos::trim_white_space(trim_nuls(std::move(text)));
    if (text.empty()) return std::nullopt;
    return text;
}

// Returns a copy of the form dictionary, so changes to it do not reach the document.
std::optional<cos::Dictionary> acroform_entries(const cos::Document& document) {
    const auto root = document.root_ref();
    if (!root) return std::nullopt;
    const cos::ObjectRef catalog = document.get(root->number);
    const cos::Dictionary* dict = catalog->dict();
    if (!dict) return std::nullopt;
    const cos::Resolved form = document.lookup(dict->get("AcroForm"));
    if (const cos::Dictionary* d = form->dict()) return *d;
    return std::nullopt;
}

}  // namespace pdf
}  // namespace qw::sign
