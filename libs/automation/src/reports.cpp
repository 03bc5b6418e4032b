/*
 * Turns a document's report, outline and permissions into JSON. The report has two routes that
 * must agree: report_json builds a tree in memory, while write_report_members writes the same
 * members as text piece by piece. A key added or changed in one has to be changed in the other.
 * Both take the order of links from link_rows, and both turn zero-based page indices into page
 * numbers starting at 1. Long lists such as pages, annotations and links are filled row by row by
 * index, and missing values mostly become null instead of dropping the key.
 */
#include "quirewell/automation/reports.hpp"

#include <cmath>
#include <vector>

#include "quirewell/automation/arguments.hpp"
#include "quirewell/automation/pretty_json.hpp"
#include "quirewell/cos/parallel.hpp"

namespace qw::automation {

namespace {

// Standard security handler permission bits.
constexpr std::uint32_t kPrint = 1u << 2;
// The PDF format numbers these bits from 1, so the shift is one less than the bit's number: a
// shift of 3 is bit 4.
constexpr std::uint32_t kModify = 1u << 3;
constexpr std::uint32_t kCopy = 1u << 4;
constexpr std::uint32_t kAnnotate = 1u << 5;
constexpr std::uint32_t kFillForms = 1u << 8;
constexpr std::uint32_t kAccessibility = 1u << 9;
constexpr std::uint32_t kAssemble = 1u << 10;
// Has an effect only together with kPrint; alone it leaves printing at "none" in permissions_json.
constexpr std::uint32_t kPrintHigh = 1u << 11;

constexpr std::size_t kRowsPerThread = 1024;  // page rows a thread builds, at least

// JSON has no way to write NaN or infinity, so such a page size becomes null.
json number_json(float value) { return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr); }

// Index 0 becomes page 1, and an absent index becomes null, so an entry that leads to no page
// keeps its key.
json page_json(std::optional<std::uint64_t> index) { return index ? json(*index + 1) : json(nullptr); }

// Builds the outline as nested nodes by calling itself for the children. The path pointer also
// chooses the form: null gives title, page and children, and a vector adds each node's path and
// open state.
json bookmark_nodes(std::span<const render::OutlineItem> items, std::vector<std::int64_t>* path) {
    json out = json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const render::OutlineItem& item = items[i];
        json node = json::object();
        node["title"] = item.title;
        node["page"] = page_json(item.page);
        if (path) {
            // One vector serves the whole walk. The position, counted from 1, is added before the
            // children are visited, so under a parent at [2] the third child gets [2, 3] and its
            // own first child [2, 3, 1].
            path->push_back(static_cast<std::int64_t>(i) + 1);
            node["path"] = *path;
            node["open"] = item.open;
            node["children"] = bookmark_nodes(item.children, path);
            // Puts the vector back to the parent's path. Without this the next sibling would be
            // listed as if it lay below this node.
            path->pop_back();
        } else {
            node["children"] = bookmark_nodes(item.children, nullptr);
        }
        out.push_back(std::move(node));
    }
    return out;
}

// `count` objects into the array `rows`, set key by key by fill(i, row) (an initializer list copies
// every value): thousands of them on a few threads.
template <class Fill>
void rows_in_parallel(json& rows, std::size_t count, const Fill& fill) {
    // Works on the array inside the value directly. The caller must pass a JSON array, as get_ref
    // throws for another type.
    json::array_t& items = rows.get_ref<json::array_t&>();
    // All rows exist before any thread starts, so the vector does not move while it is being
    // filled and each index has its own object.
    items.resize(count, json::object());
    // The calls to fill may overlap, so a fill may read shared data but must write only to the row
    // it is given.
    cos::run_parallel(count, cos::threads_for(count, kRowsPerThread), kRowsPerThread / 4,
                      [&](std::size_t i) { fill(i, items[i]); });
}

// Every link in walk order: rows[i] >= 0 is report.links[rows[i]], a negative one the unlisted link
// -rows[i] - 1, listed with no target and its note.
std::vector<std::int64_t> link_rows(const render::DocumentReport& report) {
    // Merges the two lists by the place each unlisted link holds among the listed ones. With three
    // links and one unlisted link whose before is 1, the result is 0, -1, 1, 2.
    std::vector<std::int64_t> rows;
    rows.reserve(report.links.size() + report.unlisted_links.size());
    std::size_t listed = 0;
    // Runs one step past the last unlisted link. That extra step adds the listed links that are
    // left, and with no unlisted links it adds them all.
    for (std::size_t u = 0; u <= report.unlisted_links.size(); ++u) {
        // Limited to the number of links, so that a before beyond the end cannot produce an index
        // outside report.links.
        const std::size_t until =
            u < report.unlisted_links.size() ? std::min<std::size_t>(report.unlisted_links[u].before, report.links.size()) : report.links.size();
        for (; listed < until; ++listed) rows.push_back(static_cast<std::int64_t>(listed));
        // The extra -1 keeps the first unlisted link apart from the first listed one, since minus
        // zero is still 0. Index 0 becomes -1 and index 1 becomes -2.
        if (u < report.unlisted_links.size()) rows.push_back(-static_cast<std::int64_t>(u) - 1);
    }
    return rows;
}

// Gives an object with a single key, and that key tells the reader what kind of target it is. An
// action leaves the switch and takes the "other" form at the end.
json link_target_json(const render::LinkTarget& target) {
    switch (target.kind) {
        case render::LinkTarget::Kind::Page: return {{"page", target.page + 1}};
        case render::LinkTarget::Kind::Uri: return {{"uri", target.text}};
        case render::LinkTarget::Kind::Action: break;
    }
    return {{"other", target.text}};
}

// As link_target_json.
void write_link_target(PrettyJson& out, const render::LinkTarget& target) {
    out.begin_object();
    // The key names and the page number starting at 1 must match link_target_json, because the
    // same link can be given out by either route.
    switch (target.kind) {
        case render::LinkTarget::Kind::Page:
            out.key("page");
            out.integer(target.page + 1);
            break;
        case render::LinkTarget::Kind::Uri:
            out.key("uri");
            out.string(target.text);
            break;
        case render::LinkTarget::Kind::Action:
            out.key("other");
            out.string(target.text);
            break;
    }
    out.end();
}

// The written counterpart of page_json, with the same step from index to page number and the same
// null.
void write_page(PrettyJson& out, std::optional<std::uint64_t> index) {
    if (index) out.integer(*index + 1);
    else out.value(json(nullptr));
}

// As outline_json.
void write_outline(PrettyJson& out, std::span<const render::OutlineItem> items) {
    // The keys are written in alphabetical order, so a node's children come out before its own
    // page and title. An item without children gets an empty array, as it does in the tree.
    out.begin_array();
    for (const render::OutlineItem& item : items) {
        out.begin_object();
        out.key("children");
        write_outline(out, item.children);
        out.key("page");
        write_page(out, item.page);
        out.key("title");
        out.string(item.title);
        out.end();
    }
    out.end();
}

}  // namespace

// An unprotected document yields only "protected": false, so a reader must check that before
// looking for the other keys.
json permissions_json(const std::optional<engine::SecuritySummary>& security) {
    json out = json::object();
    out["protected"] = security.has_value();
    if (!security) return out;
    const std::uint32_t p = security->permissions;
    // An owner may do everything whatever the bits say, but not while the security settings are
    // still pending; the bits decide then.
    const bool owner = security->opened_as_owner && !security->pending;
    auto allows = [p](std::uint32_t bit) { return (p & bit) != 0; };
    out["method"] = security->method;
    out["pending"] = security->pending;
    // The condition before the first question mark is the whole "or" expression. With kPrint alone
    // the result is "low", with both print bits "high", and with kPrintHigh alone "none".
    out["printing"] = owner || (allows(kPrint) && allows(kPrintHigh)) ? "high" : allows(kPrint) ? "low" : "none";
    const bool modify = owner || allows(kModify);
    const bool annotate = owner || allows(kAnnotate);
    out["modify"] = modify;
    // The right to modify includes assembling. The owner case needs no mention here because it is
    // already part of modify.
    out["assemble"] = allows(kAssemble) || modify;
    out["copy"] = owner || allows(kCopy);
    out["annotate"] = annotate;
    // Likewise, the right to annotate includes filling in forms. With only kAnnotate set, annotate
    // and fill_forms are true while copy and modify are false.
    out["fill_forms"] = allows(kFillForms) || annotate;
    out["accessibility"] = owner || allows(kAccessibility);
    return out;
}

json document_permissions(const engine::OpenDocument& document) {
    return permissions_json(document.security_summary());
}

// The null path asks for the plain form, without path and open.
json outline_json(std::span<const render::OutlineItem> items) { return bookmark_nodes(items, nullptr); }

// The plain outline with paths added, for items that may lie below a parent. With parent [3] the
// first item gets [3, 1], and with an empty parent [1]. The parent is copied because the walk
// changes its vector.
json bookmark_tree(std::span<const render::OutlineItem> items, std::span<const std::int64_t> parent) {
    std::vector<std::int64_t> path(parent.begin(), parent.end());
    return bookmark_nodes(items, &path);
}

// Builds the whole report as one tree. The three long lists go through rows_in_parallel, whose
// fills only read the report, and the others are built in plain loops.
json report_json(const render::DocumentReport& report) {
    json out = json::object();
    out["pdf_version"] = report.version;
    out["file_size"] = report.file_size;
    out["title"] = text_or_null(report.title);
    out["author"] = text_or_null(report.author);
    out["subject"] = text_or_null(report.subject);
    out["keywords"] = text_or_null(report.keywords);
    out["creator"] = text_or_null(report.creator);
    out["producer"] = text_or_null(report.producer);
    out["tagged"] = report.tagged;
    out["has_javascript"] = report.has_javascript;
    // Three cases in one optional: absent gives null, true gives "dynamic" and false gives
    // "static".
    out["xfa"] = report.xfa ? json(*report.xfa ? "dynamic" : "static") : json(nullptr);

    json pages = json::array();
    // The page number comes from the row's index, so report.pages must hold every page in document
    // order.
    rows_in_parallel(pages, report.pages.size(), [&](std::size_t i, json& row) {
        const render::PageInfo& page = report.pages[i];
        row["page"] = i + 1;
        row["label"] = page.label;
        row["width"] = number_json(page.size[0]);
        row["height"] = number_json(page.size[1]);
        row["rotation"] = page.rotation;
    });
    out["pages"] = std::move(pages);
    out["outline"] = outline_json(report.outline);

    json annotations = json::array();
    rows_in_parallel(annotations, report.annotations.size(), [&](std::size_t i, json& row) {
        const render::AnnotationInfo& a = report.annotations[i];
        row["page"] = a.page + 1;
        row["type"] = a.subtype;
        row["author"] = text_or_null(a.author);
        row["contents"] = text_or_null(a.contents);
        row["modified"] = text_or_null(a.modified);
        row["name"] = text_or_null(a.name);
        row["in_reply_to"] = text_or_null(a.in_reply_to);
        row["rect"] = rect_json(a.rect);
    });
    out["annotations"] = std::move(annotations);

    json fields = json::array();
    // Built one at a time from initializer lists, which copy their values. The long lists above
    // avoid that by setting their keys one by one.
    for (const render::FormFieldRow& f : report.fields) {
        fields.push_back({{"name", f.name},
                          {"kind", render::field_kind_name(f.kind)},
                          {"value", text_or_null(f.value)},
                          {"page", page_json(f.page)},
                          {"tooltip", text_or_null(f.tooltip)},
                          {"has_actions", f.has_actions}});
    }
    out["fields"] = std::move(fields);

    json links = json::array();
    // The row count is taken from this merged order and not from report.links, as the unlisted
    // links need rows too.
    const std::vector<std::int64_t> link_order = link_rows(report);
    rows_in_parallel(links, link_order.size(), [&](std::size_t i, json& row) {
        // Undoes the coding of link_rows: -1 leads to unlisted link 0 and -2 to unlisted link 1.
        if (link_order[i] < 0) {
            const render::UnlistedLink& l = report.unlisted_links[static_cast<std::size_t>(-link_order[i] - 1)];
            row["note"] = std::string(l.note);
            row["page"] = l.page + 1;
            row["rect"] = rect_json(l.rect);
            // The target key is kept with null so that every link row has one. The note key, in
            // contrast, appears only on unlisted links.
            row["target"] = nullptr;
            return;
        }
        const render::LinkInfo& l = report.links[static_cast<std::size_t>(link_order[i])];
        row["page"] = l.page + 1;
        row["rect"] = rect_json(l.rect);
        row["target"] = link_target_json(l.target);
    });
    out["links"] = std::move(links);

    json layers = json::array();
    for (const render::LayerInfo& l : report.layers) layers.push_back({{"name", l.name}, {"visible", l.visible}});
    out["layers"] = std::move(layers);

    json attachments = json::array();
    for (const render::AttachmentInfo& a : report.attachments) {
        attachments.push_back({{"name", a.name},
                               {"description", text_or_null(a.description)},
                               {"size", a.size ? json(*a.size) : json(nullptr)}});
    }
    out["attachments"] = std::move(attachments);

    json fonts = json::array();
    for (const render::FontEntry& f : report.fonts) {
        fonts.push_back({{"name", f.name},
                         {"kind", f.subtype},
                         {"embedded", f.embedded},
                         {"subset", f.subset},
                         {"encoding", text_or_null(f.encoding)}});
    }
    out["fonts"] = std::move(fonts);
    out["warnings"] = report.warnings;
    return out;
}

// Each member of an object is written in the order the tree keeps them (by key).
void write_report_members(const render::DocumentReport& report, PrettyMembers& members) {
    // Members at the top level are handed over by name and not in key order. Inside the rows
    // below, the keys are written by hand in alphabetical order, and a new key has to be put in
    // its sorted place to match the tree.
    members.set("pdf_version", report.version);
    members.set("file_size", report.file_size);
    members.set("title", text_or_null(report.title));
    members.set("author", text_or_null(report.author));
    members.set("subject", text_or_null(report.subject));
    members.set("keywords", text_or_null(report.keywords));
    members.set("creator", text_or_null(report.creator));
    members.set("producer", text_or_null(report.producer));
    members.set("tagged", report.tagged);
    members.set("has_javascript", report.has_javascript);
    members.set("xfa", report.xfa ? json(*report.xfa ? "dynamic" : "static") : json(nullptr));
    members.set("warnings", report.warnings);

    // The callback holds the report by reference, as do the other set_later callbacks here. The
    // report must therefore stay alive until the last of them has run.
    members.set_later("pages", [&report](PrettyJson& pages) {
        pages.begin_array();
        // Writes the same five keys as the page rows of report_json, but sorted, so height comes
        // first and width last.
        pages.rows(report.pages.size(), [&](std::size_t i, PrettyJson& out) {
            const render::PageInfo& page = report.pages[i];
            out.begin_object();
            out.key("height");
            out.number(page.size[1]);
            out.key("label");
            out.string(page.label);
            out.key("page");
            out.integer(i + 1);
            out.key("rotation");
            out.integer(page.rotation);
            out.key("width");
            out.number(page.size[0]);
            out.end();
        });
        pages.end();
    });

    members.set_later("outline", [&report](PrettyJson& outline) { write_outline(outline, report.outline); });

    members.set_later("annotations", [&report](PrettyJson& annotations) {
        annotations.begin_array();
        // In step with the annotation rows of report_json: the subtype goes under "type", and the
        // page is counted from 1.
        annotations.rows(report.annotations.size(), [&](std::size_t i, PrettyJson& out) {
            const render::AnnotationInfo& a = report.annotations[i];
            out.begin_object();
            out.key("author");
            out.text_or_null(a.author);
            out.key("contents");
            out.text_or_null(a.contents);
            out.key("in_reply_to");
            out.text_or_null(a.in_reply_to);
            out.key("modified");
            out.text_or_null(a.modified);
            out.key("name");
            out.text_or_null(a.name);
            out.key("page");
            out.integer(a.page + 1);
            out.key("rect");
            out.rect(a.rect);
            out.key("type");
            out.string(a.subtype);
            out.end();
        });
        annotations.end();
    });

    members.set_later("fields", [&report](PrettyJson& fields) {
        fields.begin_array();
        // Goes through the fields one after another on the callback's own writer, unlike pages,
        // annotations and links, which use rows.
        for (const render::FormFieldRow& f : report.fields) {
            fields.begin_object();
            fields.key("has_actions");
            fields.value(json(f.has_actions));
            fields.key("kind");
            fields.string(render::field_kind_name(f.kind));
            fields.key("name");
            fields.string(f.name);
            fields.key("page");
            write_page(fields, f.page);
            fields.key("tooltip");
            fields.text_or_null(f.tooltip);
            fields.key("value");
            fields.text_or_null(f.value);
            fields.end();
        }
        fields.end();
    });

    members.set_later("links", [&report](PrettyJson& links) {
        links.begin_array();
        // Worked out inside the callback, since the row function refers to it. A vector local to
        // write_report_members would be gone if the callback ran after that function had returned.
        const std::vector<std::int64_t> link_order = link_rows(report);
        links.rows(link_order.size(), [&](std::size_t i, PrettyJson& out) {
            // Negative numbers stand for unlisted links, as in report_json. This branch writes its
            // own complete object and leaves early, so the lookup in report.links below sees only
            // valid indices.
            if (link_order[i] < 0) {
                const render::UnlistedLink& l = report.unlisted_links[static_cast<std::size_t>(-link_order[i] - 1)];
                out.begin_object();
                out.key("note");
                out.string(l.note);
                out.key("page");
                out.integer(l.page + 1);
                out.key("rect");
                out.rect(l.rect);
                out.key("target");
                out.value(json(nullptr));
                out.end();
                return;
            }
            const render::LinkInfo& l = report.links[static_cast<std::size_t>(link_order[i])];
            out.begin_object();
            out.key("page");
            out.integer(l.page + 1);
            out.key("rect");
            out.rect(l.rect);
            out.key("target");
            write_link_target(out, l.target);
            out.end();
        });
        links.end();
    });

    // Layers, attachments and fonts are written during this call, straight into the pieces that
    // members gives for the key, and not in a callback. Every begin_array and begin_object needs
    // its matching end.
    PrettyJson layers(members.value_pieces("layers"), 1);
    layers.begin_array();
    for (const render::LayerInfo& l : report.layers) {
        layers.begin_object();
        layers.key("name");
        layers.string(l.name);
        layers.key("visible");
        layers.value(json(l.visible));
        layers.end();
    }
    layers.end();

    PrettyJson attachments(members.value_pieces("attachments"), 1);
    attachments.begin_array();
    for (const render::AttachmentInfo& a : report.attachments) {
        attachments.begin_object();
        attachments.key("description");
        attachments.text_or_null(a.description);
        attachments.key("name");
        attachments.string(a.name);
        attachments.key("size");
        // An unknown size is written as null and not as 0, so it cannot be mistaken for an empty
        // attachment.
        attachments.value(a.size ? json(*a.size) : json(nullptr));
        attachments.end();
    }
    attachments.end();

    PrettyJson fonts(members.value_pieces("fonts"), 1);
    fonts.begin_array();
    // The font's subtype goes under the key "kind", as in report_json, and that name also decides
    // its place between encoding and name.
    for (const render::FontEntry& f : report.fonts) {
        fonts.begin_object();
        fonts.key("embedded");
        fonts.value(json(f.embedded));
        fonts.key("encoding");
        fonts.text_or_null(f.encoding);
        fonts.key("kind");
        fonts.string(f.subtype);
        fonts.key("name");
        fonts.string(f.name);
        fonts.key("subset");
        fonts.value(json(f.subset));
        fonts.end();
    }
    fonts.end();
}

}  // namespace qw::automation
