// The report's sections in the order they are listed, from the readers of annot, forms, organize and fonts.
#include <algorithm>
#include <functional>
#include <type_traits>

#include "inspect_structure.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/organize/import.hpp"

namespace qw::render {

namespace {

// The outline as the catalog gives it.
std::vector<OutlineItem> document_outline(const InspectContext& ctx, bool entries) {
    const cos::Document& doc = *ctx.document;
    cos::Resolved keep_cat, keep_outlines;
    const cos::Dictionary* catalog = lookup_dictionary(doc, doc.trailer(), "Root", keep_cat);
    const cos::Dictionary* outlines = catalog ? lookup_dictionary(doc, *catalog, "Outlines", keep_outlines) : nullptr;
    const cos::Object* first = outlines ? outlines->get("First") : nullptr;
    if (!first) return {};
    return read_whole_outline(ctx, *first, entries);
}

constexpr std::size_t kPagesPerFontReader = 512;  // pages a thread reads the fonts of, at least

// The rows of the form's fields, in the order of its /Fields.
std::vector<FormFieldRow> form_fields(const InspectContext& ctx, const cos::Dictionary& form, bool form_values) {
    std::vector<FormFieldRow> rows;
    forms::walk_field_tree(*ctx.document, form,
                           [&](const forms::FieldNode& node) { rows.push_back(field_row(ctx, node, form_values)); });
    return rows;
}

// The catalog's /AcroForm, when it is a dictionary.
const cos::Dictionary* form_of(const cos::Document& doc, cos::Resolved& keep_catalog, cos::Resolved& keep_form) {
    const cos::Dictionary* catalog = lookup_dictionary(doc, doc.trailer(), "Root", keep_catalog);
    return catalog ? lookup_dictionary(doc, *catalog, "AcroForm", keep_form) : nullptr;
}

// The caller's reader of the annotations, when the walk reads them whole.
AnnotationReader* annotation_reader(const InspectOptions& options, bool keep_read) {
    return keep_read ? options.annotations : nullptr;
}

}  // namespace

std::vector<OutlineItem> outline_shape_ahead(const cos::Document& doc) {
    cos::Resolved keep_cat, keep_outlines;
    const cos::Dictionary* catalog = lookup_dictionary(doc, doc.trailer(), "Root", keep_cat);
    const cos::Dictionary* outlines = catalog ? lookup_dictionary(doc, *catalog, "Outlines", keep_outlines) : nullptr;
    const cos::Object* first = outlines ? outlines->get("First") : nullptr;
    if (!first) return {};
    return read_outline_shape(doc, *first);
}

bool start_reading_ahead(ReadAhead& ahead, const InspectContext& ctx, const InspectOptions& options, bool keep_read,
                         bool here, const std::function<void()>& alongside) {
    // Here, the sections are read side by side on the shared helpers (already started, unlike a
    // thread of their own), the caller taking the first: the longest, the annotations. A document
    // too short for the annotations to want the helpers reads them one after another, starting none.
    const std::size_t readers = section_readers(ctx, options.fonts);
    const bool side_by_side = here && readers > 1;
    std::vector<std::function<void()>> sections;
    auto section = [&](auto& slot, auto work) {
        if (!side_by_side) return (void)slot.emplace(std::move(work), here);
        auto& read = slot.emplace(typename std::remove_reference_t<decltype(*slot)>::Later{});
        sections.emplace_back([&read, work = std::move(work)] { read.run(work); });
    };
    section(ahead.annotations, [&ctx, comments = options.comments, links = options.links, keep_read,
                                reader = annotation_reader(options, keep_read), readers] {
        DocumentReport read;
        read_annotations_ahead(ctx, read, comments, keep_read, reader, links, readers);
        return read;
    });
    if (!ahead.outline)
        section(ahead.outline, [&ctx, entries = options.bookmark_entries] { return document_outline(ctx, entries); });
    cos::Resolved keep_catalog;
    const cos::Dictionary* catalog = lookup_dictionary(*ctx.document, ctx.document->trailer(), "Root", keep_catalog);
    if (catalog && catalog->contains_key("AcroForm"))
        section(ahead.fields, [&ctx, values = options.form_values]() -> std::vector<FormFieldRow> {
            cos::Resolved keep_catalog, keep_form;
            const cos::Dictionary* form = form_of(*ctx.document, keep_catalog, keep_form);
            return form ? form_fields(ctx, *form, values) : std::vector<FormFieldRow>();
        });
    if (options.fonts) {
        const std::size_t count = ctx.pages.size();
        const std::size_t parts = std::clamp<std::size_t>(count / kPagesPerFontReader, 1, kFontReaders);
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t first = count * part / parts, last = count * (part + 1) / parts;
            section(ahead.fonts[part], [&ctx, first, last] { return page_fonts(ctx, first, last); });
        }
    }
    if (sections.empty()) return false;
    // Last, so that a helper free after the shorter sections takes it while the caller reads the
    // annotations; it keeps what throws to itself too.
    if (alongside) sections.push_back(alongside);
    // run() keeps what throws to itself: no section stops another.
    cos::run_parallel(sections.size(), std::min(sections.size(), cos::available_processors()), 1,
                      [&](std::size_t i) { sections[i](); });
    return static_cast<bool>(alongside);
}

void inspect_structure(const InspectContext& ctx, DocumentReport& report, const InspectOptions& options, bool keep_read,
                       ReadAhead* ahead) {
    const cos::Document& doc = *ctx.document;
    // 1. encryption
    report.encrypted =
        doc.trailer().contains_key("Encrypt") || doc.read_handler() != nullptr || doc.encrypt_key_dropped();
    // 2. Info
    cos::Resolved keep_info;
    if (const cos::Dictionary* info = lookup_dictionary(doc, doc.trailer(), "Info", keep_info)) {
        report.title = text_value(doc, *info, "Title");
        report.author = text_value(doc, *info, "Author");
        report.subject = text_value(doc, *info, "Subject");
        report.keywords = text_value(doc, *info, "Keywords");
        report.creator = text_value(doc, *info, "Creator");
        report.producer = text_value(doc, *info, "Producer");
    }
    // 3. catalog
    cos::Resolved keep_cat;
    const cos::Dictionary* catalog = lookup_dictionary(doc, doc.trailer(), "Root", keep_cat);
    if (!catalog) return;
    // 4. tagged
    cos::Resolved keep_mark;
    if (const cos::Dictionary* mark = lookup_dictionary(doc, *catalog, "MarkInfo", keep_mark)) {
        const cos::Object* marked = mark->get("Marked");
        report.tagged = marked && marked->as_bool() && *marked->as_bool();
    }
    // 5. page labels
    read_page_labels(ctx, *catalog, report);
    // 6. outline
    std::optional<std::vector<OutlineItem>> outline = ahead && ahead->outline ? ahead->outline->take() : std::nullopt;
    report.outline = outline ? std::move(*outline) : document_outline(ctx, options.bookmark_entries);
    // 7. annotations, links, file-attachment annotations
    std::optional<DocumentReport> annotations =
        ahead && ahead->annotations ? ahead->annotations->take() : std::nullopt;
    if (annotations) {
        DocumentReport& read = *annotations;
        report.links = std::move(read.links);
        report.unlisted_links = std::move(read.unlisted_links);
        report.annotations = std::move(read.annotations);
        report.attachments = std::move(read.attachments);
        report.has_javascript = report.has_javascript || read.has_javascript;
    } else {
        read_annotations(ctx, report, options.comments, keep_read, annotation_reader(options, keep_read), options.links);
    }
    // The reader's walk is the one kept: a walk ahead whose reads failed was begun again above.
    if (AnnotationReader* reader = annotation_reader(options, keep_read)) reader->end();
    // 8. form fields
    cos::Resolved keep_form;
    const cos::Dictionary* form = lookup_dictionary(doc, *catalog, "AcroForm", keep_form);
    if (form) {
        std::optional<std::vector<FormFieldRow>> read = ahead && ahead->fields ? ahead->fields->take() : std::nullopt;
        report.fields = read ? std::move(*read) : form_fields(ctx, *form, options.form_values);
        if (std::any_of(report.fields.begin(), report.fields.end(), [](const FormFieldRow& r) { return r.has_actions; }))
            report.has_javascript = true;
    }
    // 9. XFA
    bool needs_rendering = false;
    if (const cos::Object* nr = catalog->get("NeedsRendering")) {
        cos::Resolved keep;
        if (auto b = (keep = doc.lookup(*nr))->as_bool()) needs_rendering = *b;
    }
    if (form && form->contains_key("XFA")) report.xfa = needs_rendering || report.fields.empty();
    // 10, 11. layers and fonts
    read_layers(ctx, *catalog, report);
    if (options.fonts) {
        std::optional<std::vector<FontEntry>> fonts = ahead ? ahead->take_fonts() : std::nullopt;
        if (fonts) add_fonts(report, std::move(*fonts));
        else read_fonts(ctx, report);
    }
    // 12. embedded files and document scripts
    cos::Resolved keep_names;
    if (const cos::Dictionary* names = lookup_dictionary(doc, *catalog, "Names", keep_names)) {
        if (const cos::Object* ef = names->get("EmbeddedFiles"))
            organize::walk_name_tree(doc, *ef, [&](const cos::Object& key, const cos::Object& value) {
                std::string name = embedded_file_key(key);
                AttachmentSource source = AttachmentSource::embedded_file(name);
                report.attachments.push_back(read_file_spec(doc, std::move(name), value, std::move(source)));
            });
        if (names->contains_key("JavaScript")) report.has_javascript = true;
    }
}

void inspect_structure(const InspectContext& ctx, DocumentReport& report, const InspectOptions& options) {
    inspect_structure(ctx, report, options, true, nullptr);
}

}  // namespace qw::render
