/*
 * Converts PDF form objects into plain C++ values and, towards the end, builds a few arrays in the
 * other direction. read_widgets turns annotation ids into Widget records with the help of the
 * private rect, on-state and locked readers, while the option and name readers share
 * text_of_direct to accept strings as well as names. Input of the wrong shape is skipped or
 * becomes a default instead of an error, so a result may hold fewer items than its input. The
 * document itself is only read.
 */
#include <cmath>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/readers.hpp"

namespace qw::forms {

namespace {

// Puts the lower values first, whichever two opposite corners the entry stores: [100 700 50 650]
// becomes {50, 650, 100, 700}. An absent /Rect, a length other than 4 or a non-numeric member
// gives four zeros.
std::array<double, 4> read_widget_rect(const cos::Document& document, const cos::Dictionary& dict) {
    const cos::Object* entry = dict.get("Rect");
    if (!entry) return {};
    const cos::ObjectRef value = document.resolve(*entry);
    const cos::Array* items = value->as_array();
    if (!items || items->size() != 4) return {};
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto n = document.resolve((*items)[i])->number();
        if (!n) return {};
        v[i] = *n;
    }
    // fmin and fmax give the other member when one is NaN
    return {std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]), std::fmax(v[1], v[3])};
}

std::optional<std::string> read_on_state(const cos::Document& document, const cos::Dictionary& dict) {
    const cos::Object* ap = dict.get("AP");
    if (!ap) return std::nullopt;
    const cos::ObjectRef ap_value = document.resolve(*ap);
    const cos::Dictionary* ap_dict = ap_value->dict();
    if (!ap_dict) return std::nullopt;
    const cos::Object* n = ap_dict->get("N");
    if (!n) return std::nullopt;
    const cos::ObjectRef n_value = document.resolve(*n);
    const cos::Dictionary* states = n_value->dict();
    if (!states) return std::nullopt;
    // The keys of /N are the state names, and the first one other than Off is taken as the checked
    // state. Off and Yes give Yes; Off alone gives nothing.
    for (const cos::DictEntry& entry : states->entries()) {
        std::string key = cos::utf8_lossy(entry.key);
        if (key != "Off") return key;
    }
    return std::nullopt;
}

bool read_locked(const cos::Document& document, const cos::Dictionary& dict) {
    const cos::Object* f = dict.get("F");
    if (!f) return false;
    // A missing or non-integer /F counts as unlocked. The mask tests one bit and ignores the rest,
    // so 132 (128 + 4) is locked and 4 is not.
    auto flags = cos::integer_value(*document.resolve(*f));
    return flags && (*flags & 128) != 0;
}

}  // namespace

// Does not follow references, so callers resolve first; an unresolved reference gives nothing
// here.
std::optional<std::string> text_of_direct(const cos::Object& object) {
    if (const cos::String* s = object.as_string()) return cos::decode_text_string(s->bytes);
    if (const cos::Name* n = object.as_name()) return cos::utf8_lossy(n->bytes);
    return std::nullopt;
}

// Widgets keep the order of ids, but an id whose object has no dictionary is left out, so match
// them by Widget::id and not by position.
std::vector<Widget> read_widgets(const cos::Document& document, std::span<const cos::ObjectId> ids,
                                 const PageIndex& pages, FieldKind kind) {
    std::vector<Widget> out;
    for (const cos::ObjectId id : ids) {
        const cos::ObjectRef object = document.get(id.number);
        const cos::Dictionary* dict = object->dict();
        if (!dict) continue;
        Widget w;
        w.id = id;
        w.rect = read_widget_rect(document, *dict);
        if (kind == FieldKind::CheckBox || kind == FieldKind::Radio) w.on_state = read_on_state(document, *dict);
        // A widget that pages does not list keeps its default page.
        if (auto it = pages.find(id); it != pages.end()) w.page = it->second;
        if (auto as = dict->get_name("AS")) w.appearance_state = cos::utf8_lossy(*as);
        w.locked = read_locked(document, *dict);
        out.push_back(std::move(w));
    }
    return out;
}

std::vector<ChoiceOption> read_options(const cos::Document& document, std::span<const cos::Object> elements) {
    std::vector<ChoiceOption> out;
    for (const cos::Object& element : elements) {
        const cos::ObjectRef value = document.resolve(element);
        if (auto text = text_of_direct(*value)) {
            // A lone text serves as both export value and display text.
            out.push_back({*text, *text});
            continue;
        }
        const cos::Array* pair = value->as_array();
        // Elements past the second are ignored, and a pair with an unreadable half is dropped. The
        // input [(a) [(1) (One)] 5] therefore gives two options, a/a and 1/One.
        if (!pair || pair->size() < 2) continue;
        auto export_value = text_of_direct(*document.resolve((*pair)[0]));
        auto display = text_of_direct(*document.resolve((*pair)[1]));
        if (export_value && display) out.push_back({std::move(*export_value), std::move(*display)});
    }
    return out;
}

// The views point into options, so the caller must keep those strings alive and unchanged while
// using the result.
std::vector<std::string_view> option_display_texts(std::span<const ChoiceOption> options) {
    std::vector<std::string_view> out;
    out.reserve(options.size());
    for (const ChoiceOption& option : options) out.push_back(option.display);
    return out;
}

std::vector<std::string> reset_form_field_names(const cos::Document& document, std::span<const cos::Object> items) {
    std::vector<std::string> out;
    for (const cos::Object& item : items) {
        std::optional<std::string> name;
        // A reference stands for a field and takes its name from that field's /T; any other item
        // is itself the text.
        if (const cos::ObjectId* ref = item.as_reference()) {
            const cos::ObjectRef field = document.get(ref->number);
            if (const cos::Dictionary* dict = field->dict())
                if (const cos::Object* t = dict->get("T")) name = text_of_direct(*document.resolve(*t));
        } else {
            name = text_of_direct(*document.resolve(item));
        }
        if (name) out.push_back(std::move(*name));
    }
    return out;
}

// References are not resolved and non-numbers leave no gap, so [1 /x 3] becomes {1, 3}.
std::vector<double> array_numbers(std::span<const cos::Object> elements) {
    std::vector<double> out;
    for (const cos::Object& element : elements)
        if (auto n = element.number()) out.push_back(*n);
    return out;
}

std::vector<cos::Object> reorder_annots(std::span<const cos::Object> annots,
                                        const std::unordered_set<cos::ObjectId, cos::ObjectIdHash>& moving,
                                        std::span<const cos::ObjectId> order) {
    std::vector<cos::Object> out;
    out.reserve(annots.size());
    // Slots held by moving ids are refilled from order, left to right, and the other elements keep
    // their index. With annots [A x B], moving {A, B} and order [B, A], the result is [B x A].
    std::size_t next = 0;
    for (const cos::Object& element : annots) {
        const cos::ObjectId* ref = element.as_reference();
        // Annotations stored directly in the array have no id and so stay put. The bound on next
        // prevents reading past the end of order.
        if (ref && moving.contains(*ref) && next < order.size())
            out.emplace_back(order[next++]);
        else
            out.push_back(element);
    }
    return out;
}

std::vector<cos::Object> text_string_array(std::span<const std::string> texts) {
    std::vector<cos::Object> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) out.push_back(cos::Object::string(cos::encode_text_string(text)));
    return out;
}

}  // namespace qw::forms
