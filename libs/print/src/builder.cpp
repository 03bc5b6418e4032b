/*
 * Turns the chosen pages and the print options into the bytes of a new PDF whose pages are printed
 * sheets. build_document measures the source pages, asks plan_layout for the sheets, and then
 * works on a clone. Builder wraps each page that is placed as a form XObject, with its printable
 * annotations drawn in, and each sheet's content stream draws those forms through a matrix and a
 * clip. A new page tree and catalog take over as the root before the clone is saved.
 */
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "quirewell/annot/annot.hpp"
#include "quirewell/content/content.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/print/print.hpp"

namespace qw::print {
namespace {

constexpr std::uint64_t kMaxDecodedContent = 1ull << 30;  // a decoded content stream never exceeds 1 GiB

using content::format_number;

// A copy of a dictionary value (or of a stream's dictionary), else empty.
cos::Dictionary dictionary_copy(const cos::Object& value) {
    if (const auto* dict = value.dict()) return *dict;
    return {};
}

// Accepts a real without a fraction, so 4.0 reads as 4 while 4.5 and NaN give nothing. The bound
// of 9e18 keeps the cast inside the 64-bit range, which ends near 9.22e18.
std::optional<std::int64_t> integral(const cos::Object& value) {
    if (const auto* i = value.as_integer()) return *i;
    if (const auto* r = value.as_real())
        if (std::isfinite(*r) && std::trunc(*r) == *r && std::fabs(*r) < 9e18) return std::int64_t(*r);
    return std::nullopt;
}

// Form fields pass in every mode, links and popups in none. An annotation whose Subtype is absent
// or not a name reaches the last line, so it prints only with DocumentAndMarkups.
bool subtype_printed(const cos::Dictionary& annot, CommentsForms mode) {
    const cos::Object* subtype = annot.get("Subtype");
    std::string_view name = subtype && subtype->is_name() ? std::string_view(subtype->as_name()->bytes) : "";
    if (name == "Widget") return true;
    if (name == "Link" || name == "Popup") return false;
    if (name == "Stamp") return mode == CommentsForms::DocumentAndMarkups || mode == CommentsForms::DocumentAndStamps;
    return mode == CommentsForms::DocumentAndMarkups;
}

// The appearance stream reference of a printable annotation, with its placement line parts.
struct Appearance {
    cos::ObjectId ref;
    content::Matrix matrix;
};

// Gives nothing as soon as a needed entry is missing or malformed, and page_form then leaves that
// annotation out instead of failing the job.
std::optional<Appearance> printable_appearance(const cos::Document& doc, const cos::Dictionary& annot,
                                               CommentsForms mode) {
    const cos::Object* flags = annot.get("F");
    auto f = flags ? integral(*flags) : std::nullopt;
    // In the PDF annotation flags, 4 is Print and 2 is Hidden. F = 4 prints, F = 6 does not, and a
    // missing F counts as not printed.
    if (!f || (*f & 4) == 0 || (*f & 2) != 0) return std::nullopt;
    if (!subtype_printed(annot, mode)) return std::nullopt;
    const cos::Object* rect_value = annot.get("Rect");
    if (!rect_value) return std::nullopt;
    auto rect_obj = doc.resolve(*rect_value);
    const auto* rect_array = rect_obj->as_array();
    if (!rect_array) return std::nullopt;
    std::vector<double> r;
    for (const auto& e : *rect_array)
        if (auto n = e.number()) r.push_back(*n);
    // Elements that are not numbers were dropped above, so this count also rejects an array that
    // holds one.
    if (r.size() != 4) return std::nullopt;
    // PDF allows a rectangle to name its corners in any order. Sorting them keeps the scale
    // computed below from turning negative.
    double x0 = std::min(r[0], r[2]), x1 = std::max(r[0], r[2]);
    double y0 = std::min(r[1], r[3]), y1 = std::max(r[1], r[3]);

    const cos::Object* ap_value = annot.get("AP");
    if (!ap_value) return std::nullopt;
    auto ap = doc.resolve(*ap_value);
    const auto* ap_dict = ap->dict();
    if (!ap_dict) return std::nullopt;
    const cos::Object* n_value = ap_dict->get("N");
    if (!n_value) return std::nullopt;
    auto n = doc.resolve(*n_value);
    std::optional<cos::ObjectId> ref;
    // N is either the appearance stream itself or a dictionary of states, from which AS picks one.
    // Both branches need an indirect reference, because the page form's XObject resources will
    // point at that object.
    if (n->is_stream()) {
        if (const auto* id = n_value->as_reference()) ref = *id;
    } else if (const auto* states = n->as_dictionary()) {
        const cos::Object* as = annot.get("AS");
        if (as && as->is_name())
            if (const cos::Object* entry = states->get(as->as_name()->bytes))
                if (const auto* id = entry->as_reference()) ref = *id;
    }
    if (!ref) return std::nullopt;
    auto stream = doc.get(*ref);
    const auto* form = stream->dict();
    if (!form) return std::nullopt;
    auto bbox = resolve_numbers(doc, *form, "BBox");
    if (!bbox || bbox->size() != 4) return std::nullopt;
    content::Matrix m{1, 0, 0, 1, 0, 0};
    if (auto values = resolve_numbers(doc, *form, "Matrix"); values && values->size() == 6)
        std::copy(values->begin(), values->end(), m.begin());
    // The box is measured after the form's own Matrix, since that is what the viewer sees once Do
    // has applied it.
    auto box = content::transform_rect(m, {(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]});
    double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    // The negated comparisons also catch NaN. A box without width or height would lead to a
    // division by zero in the next step.
    if (!(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh)) return std::nullopt;
    // With a box from 5 to 15 and a rectangle from 100 to 120, sx is 2 and the offset is 100 - 2 *
    // 5 = 90, so 5 lands on 100 and 15 on 120.
    double sx = (x1 - x0) / bw, sy = (y1 - y0) / bh;
    // Do applies the appearance's own /Matrix, so the cm maps only the box onto the rectangle.
    return Appearance{*ref, {sx, 0, 0, sy, x0 - sx * box.x0, y0 - sy * box.y0}};
}

// Each number followed by a space.
std::string numbers(std::initializer_list<double> values) {
    std::string out;
    for (double v : values) {
        out += format_number(v);
        out += ' ';
    }
    return out;
}

std::string numbers(const content::Matrix& m) { return numbers({m[0], m[1], m[2], m[3], m[4], m[5]}); }

class Builder {
public:
    // Keeps references only, so the document, the options and the page list must outlive the
    // builder. The page dictionaries come from the source but their references are looked up in
    // doc, which must therefore keep the source's object numbers.
    Builder(cos::Document& doc, const PrintOptions& options, const std::vector<pagetree::Page>& pages)
        : doc_(doc), options_(options), pages_(pages) {}

    // Builds the form on the first request for a page and returns the same object afterwards, so
    // the tiles of a poster or a page listed twice share one copy of the content. The index must
    // be within pages_.
    cos::ObjectId page_form(std::size_t index) {
        if (auto it = cache_.find(index); it != cache_.end()) return it->second;
        const cos::Dictionary& page = pages_[index].dictionary;
        auto box = pagetree::visible_box(page, doc_);
        cos::Dictionary resources;
        // Resources and XObject are copied before names are added, as either may be an object that
        // other pages share.
        if (const cos::Object* r = page.get("Resources")) resources = dictionary_copy(*doc_.resolve(*r));
        cos::Dictionary xobjects;
        if (const cos::Object* x = resources.get("XObject")) xobjects = dictionary_copy(*doc_.resolve(*x));

        std::string body;
        // With FormFieldsOnly the body starts empty, and the loop below then adds nothing but the
        // form fields.
        if (options_.comments_forms != CommentsForms::FormFieldsOnly) body = page_content(page);
        {
            const cos::Resolved annots = annot::page_annots(doc_, page);
            if (const auto* list = annots->as_array()) {
                std::size_t printed = 0;
                for (const auto& element : *list) {
                    cos::ObjectRef loaded;
                    if (const auto* id = element.as_reference()) {
                        auto got = doc_.try_get(id->number);
                        // An annotation that cannot be loaded is skipped and the rest still print.
                        if (!got) continue;
                        loaded = *got;
                    } else {
                        loaded = doc_.resolve(element);
                    }
                    const auto* annot = loaded->dict();
                    if (!annot) continue;
                    auto appearance = printable_appearance(doc_, *annot, options_.comments_forms);
                    if (!appearance) continue;
                    // The counter moves only for annotations that are drawn, so the names run
                    // QWPrA0, QWPrA1 and stay distinct within one form.
                    std::string name = fmt::format("QWPrA{}", printed++);
                    // Appending after the page content paints the annotation on top. The q and Q
                    // pair keeps its cm from moving the next annotation.
                    body += fmt::format("q {}cm /{} Do Q\n", numbers(appearance->matrix), name);
                    xobjects.set(name, cos::Object(appearance->ref));
                }
            }
        }
        if (!xobjects.empty()) resources.set("XObject", cos::Object(std::move(xobjects)));
        cos::Dictionary form;
        form.set("Type", cos::Object::name("XObject"));
        form.set("Subtype", cos::Object::name("Form"));
        // The form stays in the page's own user space, and its BBox cuts away what lies outside
        // the visible box. Rotation is left to the matrix that build_document writes before Do.
        form.set("BBox", cos::Object(cos::Array{box.x0, box.y0, box.x1, box.y1}));
        form.set("Resources", cos::Object(std::move(resources)));
        // Carrying over the transparency group keeps the page's blending settings when it is drawn
        // as a form.
        if (const cos::Object* group = page.get("Group")) form.set("Group", *group);
        auto data = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        auto id = doc_.add_object(cos::Object(filters::compress_stream(std::move(form), data)));
        cache_.emplace(index, id);
        return id;
    }

private:
    // Contents may be one stream or an array of them, and both are handled as a list. Streams that
    // cannot be loaded or decoded are passed over, so a damaged page prints what is left of it.
    std::string page_content(const cos::Dictionary& page) {
        const cos::Object* contents = page.get("Contents");
        if (!contents) return {};
        auto value = doc_.resolve(*contents);
        std::vector<cos::Object> elements;
        if (const auto* array = value->as_array()) elements = *array;
        else elements.push_back(*value);
        std::string joined;
        for (const auto& element : elements) {
            cos::ObjectRef loaded;
            if (const auto* id = element.as_reference()) {
                auto got = doc_.try_get(id->number);
                if (!got) continue;
                loaded = *got;
            }
            // A direct element never fills loaded, so the element itself is used. This is also the
            // path for a single stream, which was resolved before it was put in the list.
            const cos::Object& object = loaded ? *loaded : element;
            const auto* stream = object.as_stream();
            if (!stream) continue;
            auto decoded = filters::decode_stream(*stream, kMaxDecodedContent);
            if (!decoded) continue;
            joined.append(decoded->begin(), decoded->end());
            // The newline keeps the last token of one stream from running into the first token of
            // the next.
            joined += '\n';
        }
        if (joined.empty()) return {};
        // The q and Q pair stops colours, clips and matrices set by the page from reaching the
        // annotations appended after it.
        return "q\n" + joined + "\nQ\n";
    }

    cos::Document& doc_;
    const PrintOptions& options_;
    const std::vector<pagetree::Page>& pages_;
    // Page index to the form already added to doc_.
    std::unordered_map<std::size_t, cos::ObjectId> cache_;
};

}  // namespace

std::string format_number(double value) { return content::format_number(value); }

// Elements that are not numbers are dropped without an error, so [0 0 /A 10] gives three values. A
// caller that needs a fixed count must check the size, as printable_appearance does for BBox and
// Matrix.
std::optional<std::vector<double>> resolve_numbers(const cos::Document& document, const cos::Dictionary& dict,
                                                   cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    if (!value) return std::nullopt;
    auto resolved = document.resolve(*value);
    const auto* array = resolved->as_array();
    if (!array) return std::nullopt;
    std::vector<double> numbers;
    for (const auto& element : *array) {
        auto e = document.resolve(element);
        if (auto n = e->number()) numbers.push_back(*n);
    }
    return numbers;
}

Result<std::vector<std::uint8_t>> build_document(const cos::Document& source, const PrintOptions& options) {
    auto pages = pagetree::list_pages(source);
    std::vector<std::pair<double, double>> sizes;
    std::vector<content::Matrix> inverse_view;
    sizes.reserve(pages.size());
    inverse_view.reserve(pages.size());
    // Every page of the document is measured, not just the selected ones, because the plan refers
    // to pages by their document index.
    for (const auto& page : pages) sizes.push_back(pagetree::page_size(page.dictionary, source));
    auto plan = plan_layout(sizes, options);
    if (!plan) return std::unexpected(plan.error());
    for (const auto& page : pages) {
        auto g = pagetree::page_geometry(page.dictionary, source);
        // The inverse leads from the page's user space to the view space in which the plan is
        // expressed. A matrix that cannot be inverted falls back to the identity, so the page is
        // still drawn.
        inverse_view.push_back(content::invert({g.a, g.b, g.c, g.d, g.e, g.f}).value_or(content::Matrix{1, 0, 0, 1, 0, 0}));
    }

    cos::Document doc = source.clone();
    Builder builder(doc, options, pages);
    // Each sheet names its Parent before the list of kids is complete, so the tree gets its object
    // number now and its contents after the loop.
    cos::ObjectId tree = doc.add_object(cos::Object());
    cos::Array kids;
    for (const auto& sheet : *plan) {
        cos::Dictionary xobjects;
        std::string text;
        for (std::size_t k = 0; k < sheet.placements.size(); ++k) {
            const auto& p = sheet.placements[k];
            // Names restart at P0 on each sheet, which works because every sheet has its own
            // Resources.
            std::string name = fmt::format("P{}", k);
            xobjects.set(name, cos::Object(builder.page_form(p.page)));
            const auto& c = p.clip;
            // The cm nearest to Do acts first: user space to view space, then the placement onto
            // the sheet. The clip stands between the two, so it is read in view space. The re
            // operator takes a width and height, so a clip of 100 50 300 250 is written as 100 50
            // 200 200.
            text += fmt::format("q {}cm {}re W n {}cm /{} Do Q\n", numbers(p.matrix),
                                numbers({c[0], c[1], c[2] - c[0], c[3] - c[1]}), numbers(inverse_view[p.page]), name);
        }
        // Borders and cut marks come after the pages, in black and half a point wide, so page
        // content cannot cover them.
        if (!sheet.borders.empty() || !sheet.lines.empty()) {
            text += "q 0 G 0.5 w\n";
            for (const auto& b : sheet.borders) text += numbers({b[0], b[1], b[2] - b[0], b[3] - b[1]}) + "re S\n";
            for (const auto& l : sheet.lines)
                text += numbers({l[0], l[1]}) + "m " + numbers({l[2], l[3]}) + "l S\n";
            text += "Q\n";
        }
        auto data = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        auto contents = doc.add_object(cos::Object(filters::compress_stream({}, data)));
        cos::Dictionary resources;
        resources.set("XObject", cos::Object(std::move(xobjects)));
        cos::Dictionary page;
        page.set("Type", cos::Object::name("Page"));
        page.set("Parent", cos::Object(tree));
        page.set("MediaBox", cos::Object(cos::Array{0, 0, sheet.width, sheet.height}));
        page.set("Resources", cos::Object(std::move(resources)));
        page.set("Contents", cos::Object(contents));
        kids.push_back(cos::Object(doc.add_object(cos::Object(std::move(page)))));
    }
    cos::Dictionary pages_dict;
    pages_dict.set("Type", cos::Object::name("Pages"));
    // Count has to be read before kids is moved into the dictionary on the next line.
    pages_dict.set("Count", cos::Object(std::int64_t(kids.size())));
    pages_dict.set("Kids", cos::Object(std::move(kids)));
    doc.replace_object(tree, cos::Object(std::move(pages_dict)));
    cos::Dictionary catalog;
    catalog.set("Type", cos::Object::name("Catalog"));
    catalog.set("Pages", cos::Object(tree));
    auto root = doc.add_object(cos::Object(std::move(catalog)));
    // From here on the document consists of the sheets; the source's pages are no longer reached
    // through the root.
    doc.set_trailer_entry("Root", cos::Object(root));
    doc.remove_trailer_entry("Info");
    if (doc.trailer().contains_key("Encrypt")) doc.remove_encryption();
    auto bytes = doc.save(cos::WriteOptions{std::nullopt, cos::kFileIdSeed, true});
    if (!bytes) return std::unexpected(Error{Error::Kind::Pdf, {}, bytes.error()});
    return bytes->joined();
}

}  // namespace qw::print
