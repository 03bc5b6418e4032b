// What the comment editor shows about one comment; reads only.
#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/annot/edit.hpp"
#include "quirewell/cos/resolve.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::annot {

// Any failed lookup (no page list, a page or index out of range, an item that is no dictionary, a
// missing or non-name Subtype) gives nullopt. After that nothing fails: an entry that can't be
// read leaves its field at the default.
std::optional<CommentDetails> comment_details(const cos::Document& document, std::size_t page, std::size_t index) {
    auto pages = page_object_ids(document);
    if (!pages || page >= pages->size()) return std::nullopt;
    const std::vector<cos::Object> items = page_annotations(document, (*pages)[page].number);
    if (index >= items.size()) return std::nullopt;
    // dict may point into the object held here, so holder must stay in scope while dict is read.
    cos::ObjectRef holder;
    const cos::Dictionary* dict = cos::resolved(document, items[index], holder).dict();
    if (!dict) return std::nullopt;
    const cos::Object* subtype = dict->get("Subtype");
    if (!subtype || !subtype->is_name()) return std::nullopt;

    CommentDetails d;
    d.subtype = cos::utf8_lossy(subtype->as_name()->bytes);
    if (d.subtype == "FreeText") {
        d.colour = parse_default_appearance(*dict).color;
    } else if (const cos::Object* c = dict->get("C"); c && c->is_array()) {
        const std::vector<double> n = numbers_in(*c->as_array());
        // Only exactly three numbers are taken as a colour, so [1 0 0] gives Rgb{1, 0, 0} while a
        // one- or four-number C leaves colour unset.
        if (n.size() == 3) d.colour = Rgb{n[0], n[1], n[2]};
    }
    for (std::string_view kind : {"Ink", "Line", "Square", "Circle", "Polygon", "PolyLine"}) {
        if (d.subtype != kind) continue;
        // These kinds report a width of 1 unless BS carries a numeric W; for other subtypes
        // border_width stays untouched.
        d.border_width = 1;
        if (const cos::Object* bs = dict->get("BS"); bs && bs->is_dictionary())
            if (const cos::Object* w = bs->as_dictionary()->get("W"); w && w->is_number()) d.border_width = w->number();
    }
    d.author = dict_text(document, *dict, "T");
    d.subject = dict_text(document, *dict, "Subj");
    d.modified = dict_text(document, *dict, "M");
    if (const cos::Object* ca = dict->get("CA"); ca && ca->is_number()) d.opacity = *ca->number();
    if (d.subtype == "Text") d.icon = note_icon_of(*dict);
    // The appearance is built only to learn whether that succeeds, and the result is dropped.
    d.restylable = build_appearance(*dict).has_value();
    if (const cos::Object* f = dict->get("F")) {
        cos::ObjectRef f_holder;
        if (auto flags = cos::integer_value(cos::resolved(document, *f, f_holder))) d.locked = (*flags & kLockedFlag) != 0;
    }
    return d;
}

}  // namespace qw::annot
