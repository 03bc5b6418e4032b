/*
 * Fills the comment rows and field values of the structure report. Comments come either from a
 * walk of the model or from ModelAnnotations, which gathers them page by page; the second
 * listed_comments turns such records into report rows in display order. Gathering runs begin, the
 * reads, end, then take, which hands the result out once. Field values are matched to rows by
 * name, and a row without a match keeps what it had.
 */
#include "structure.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "quirewell/annot/annot.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::engine {

namespace {

// Top of the rectangle for sorting: NaN last, as the structure report orders comments.
float sort_top(const render::Box& rect) { return std::isnan(rect[3]) ? -INFINITY : rect[3]; }

}  // namespace

std::vector<render::AnnotationInfo> listed_comments(const cos::Document& model,
                                                    const std::vector<render::ListedPage>* pages) {
    if (!pages) return listed_comments(annot::list_comments(model));
    std::vector<std::uint32_t> numbers;
    numbers.reserve(pages->size());
    for (const render::ListedPage& page : *pages) numbers.push_back(page.object);
    return listed_comments(annot::list_comments(model, numbers));
}

std::vector<render::AnnotationInfo> listed_comments(std::vector<annot::Comment> comments) {
    std::vector<render::AnnotationInfo> list;
    list.reserve(comments.size());
    // The vector is owned here, so strings and quads are moved out instead of copied.
    for (annot::Comment& c : comments) {
        render::AnnotationInfo info;
        info.subtype = std::move(c.subtype);
        info.quad_points = std::move(c.quads);
        info.author = std::move(c.author);
        info.contents = std::move(c.contents);
        if (c.modified) info.modified = render::display_date(*c.modified);
        info.name = std::move(c.name);
        info.in_reply_to = std::move(c.in_reply_to);
        info.state = std::move(c.state);
        info.intent = std::move(c.intent);
        info.color = c.color;
        info.rect = c.rect;
        info.page = c.page;
        info.index = c.index;
        info.locked = c.locked;
        list.push_back(std::move(info));
    }
    // Stable, so comments of one page with equal tops keep the order they came in. Tops 700, NaN,
    // 500 come out as 700, 500, NaN; comparing the NaN itself would break the strict weak ordering
    // the sort needs.
    std::stable_sort(list.begin(), list.end(), [](const render::AnnotationInfo& x, const render::AnnotationInfo& y) {
        if (x.page != y.page) return x.page < y.page;
        return sort_top(x.rect) > sort_top(y.rect);
    });
    return list;
}

void ModelAnnotations::begin(std::size_t pages) {
    // Clearing first matters: resize alone would keep the comments and counts of an earlier walk
    // in the slots.
    pages_.clear();
    pages_.resize(pages);
    complete_ = false;
}

void ModelAnnotations::read(const cos::Document& document, std::size_t page, std::size_t index,
                            const cos::Dictionary& annotation) {
    Page& into = pages_.at(page);
    annot::ReadAnnotation read = annot::read_annotation(document, annotation, page, index);
    // An annotation that is neither a link nor a comment still counts here.
    ++into.counts.annotations;
    if (read.link) ++into.counts.links;
    if (read.comment) into.comments.push_back(std::move(*read.comment));
}

// Adds what read adds for a link without reading the annotation, so the totals agree whichever of
// the two is called.
void ModelAnnotations::read_link(std::size_t page, std::size_t) {
    Page& into = pages_.at(page);
    ++into.counts.annotations;
    ++into.counts.links;
}

std::optional<ModelAnnotations::Read> ModelAnnotations::take() {
    // Set by end and reset below, so both an unfinished walk and a second take give nullopt.
    if (!complete_) return std::nullopt;
    Read out;
    std::size_t comments = 0;
    for (const Page& page : pages_) comments += page.comments.size();
    out.comments.reserve(comments);
    for (Page& page : pages_) {
        out.counts.annotations += page.counts.annotations;
        out.counts.links += page.counts.links;
        out.comments.insert(out.comments.end(), std::make_move_iterator(page.comments.begin()),
                            std::make_move_iterator(page.comments.end()));
    }
    annot::sort_comments(out.comments);
    pages_.clear();
    complete_ = false;
    return out;
}

void list_field_values(render::DocumentReport& report, const std::vector<forms::FormField>& fields) {
    // The first field of each name, indexed once, so the rows cost time in their number.
    std::unordered_map<std::string_view, const forms::FormField*> by_name;
    by_name.reserve(fields.size());
    for (const forms::FormField& f : fields) by_name.try_emplace(f.name, &f);
    for (render::FormFieldRow& row : report.fields)
        if (auto match = by_name.find(row.name); match != by_name.end())
            row.value = forms::listed_value_text(match->second->kind, match->second->value);
}

void list_read_field_values(render::DocumentReport& report, const cos::Document& model) {
    // The form model reads no field where it finds no form dictionary.
    cos::ObjectRef keep_form;
    if (!forms::acroform_dictionary(model, keep_form)) return;
    std::unordered_map<std::string_view, const render::FormFieldRow*> by_name;
    by_name.reserve(report.fields.size());
    // Only rows with form_field set supply a value, but any row of the same name receives it
    // below. The keys are views of the row names, so the names must not change while the map is in
    // use.
    for (const render::FormFieldRow& row : report.fields)
        if (row.form_field) by_name.try_emplace(row.name, &row);
    // Copies are collected first, since several rows can take the value of one row.
    std::vector<std::pair<render::FormFieldRow*, std::optional<std::string>>> values;
    for (render::FormFieldRow& row : report.fields)
        if (auto match = by_name.find(row.name); match != by_name.end()) values.emplace_back(&row, match->second->form_value);
    for (auto& [row, value] : values) row->value = std::move(value);
}

}  // namespace qw::engine
