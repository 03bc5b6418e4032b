// Comment summaries: the text and the PDF made from it.
#include "quirewell/engine/summary.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quirewell/annot/model.hpp"
#include "quirewell/create/create.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::engine {

namespace {

// One row of a lookup table: the name as the PDF spells it, and the label shown in the summary.
struct TypeName {
    std::string_view key;
    std::string_view name;
};

// Consulted before the subtypes, so a FreeText comment with the intent FreeTextCallout is a
// "Callout", not a "Text Box".
constexpr std::array<TypeName, 3> kIntentNames{{
    {"FreeTextCallout", "Callout"},
    {"FreeTextTypeWriter", "Typewriter"},
    {"PolygonCloud", "Cloud"},
}};

// The array size must equal the number of rows: a larger one would leave rows with an empty key,
// and those would match an empty subtype.
constexpr std::array<TypeName, 17> kSubtypeNames{{
    {"Text", "Sticky Note"},
    {"FreeText", "Text Box"},
    {"Line", "Line"},
    {"Square", "Rectangle"},
    {"Circle", "Oval"},
    {"Polygon", "Polygon"},
    {"PolyLine", "Polygonal Line"},
    {"Highlight", "Highlight"},
    {"Underline", "Underline"},
    {"Squiggly", "Squiggly"},
    {"StrikeOut", "Strikethrough"},
    {"Stamp", "Stamp"},
    {"Caret", "Inserted Text"},
    {"Ink", "Pencil"},
    {"FileAttachment", "File Attachment"},
    {"Sound", "Sound"},
    {"Redact", "Redaction"},
}};

// Exact, case-sensitive match. The result views the table's own literals, so it stays valid after
// the call.
std::optional<std::string_view> lookup(std::span<const TypeName> table, std::string_view key) {
    for (const TypeName& row : table)
        if (row.key == key) return row.name;
    return std::nullopt;
}

// Borrows its comment, so the list passed to numbered_entries must outlive the entries.
struct Entry {
    const render::AnnotationInfo* comment = nullptr;
    std::uint64_t number = 0;
    // Kept with the entry so that sorting by type and printing use the same label without working
    // it out again.
    std::string type;
};

bool top_level(const render::AnnotationInfo& c) { return !c.in_reply_to && !c.state; }

// Absent first; present values by their bytes (std::string_view compares as unsigned char).
bool less_optional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Two absent values are equal, so this is true only when a is absent and b present; that keeps
    // the order strict, as std::stable_sort requires.
    if (!a || !b) return !a && b;
    return std::string_view(*a) < std::string_view(*b);
}

std::vector<Entry> numbered_entries(std::span<const render::AnnotationInfo> comments) {
    std::vector<Entry> entries;
    std::optional<std::uint64_t> previous_page;
    std::uint64_t number = 0;
    for (const render::AnnotationInfo& c : comments) {
        if (!top_level(c)) continue;
        // Relies on the comments being grouped by page. Top-level comments on pages 0, 0, 1 get
        // the numbers 1, 2, 1; the first one starts at 1 because an empty previous_page equals no
        // page.
        number = previous_page == c.page ? number + 1 : 1;
        previous_page = c.page;
        entries.push_back({&c, number, comment_type_name(c)});
    }
    return entries;
}

// Runs after numbering, so a comment keeps its number on its page under any sort. The sorts are
// stable, which leaves entries with equal keys in page order.
void sort_entries(std::vector<Entry>& entries, SummarySort sort) {
    switch (sort) {
        case SummarySort::Page: return;
        case SummarySort::Author:
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return less_optional(a.comment->author, b.comment->author);
            });
            return;
        case SummarySort::Date:
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return less_optional(a.comment->modified, b.comment->modified);
            });
            return;
        case SummarySort::Type:
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return std::string_view(a.type) < std::string_view(b.type); });
            return;
    }
}

std::string_view or_empty(const std::optional<std::string>& text) { return text ? std::string_view(*text) : ""; }

// Each line of the contents indented by four spaces; a CR before a LF is dropped and a final LF
// starts no further line.
void append_reply_lines(std::string& out, std::string_view contents) {
    // Empty contents write nothing, while "a\r\n\r\nb\n" gives three lines, the middle one just
    // the four spaces.
    while (!contents.empty()) {
        const std::size_t end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        // A CR that ends the text with no LF after it is kept.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out += "    ";
        out += line;
        out += '\n';
        if (end == std::string_view::npos) break;
        contents.remove_prefix(end + 1);
    }
}

}  // namespace

std::optional<SummarySort> summary_sort_from_name(std::string_view name) {
    constexpr std::array<std::string_view, 4> names{"page", "author", "date", "type"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (annot::same_ignoring_ascii_case(names[i], name)) return static_cast<SummarySort>(i);
    return std::nullopt;
}

std::string annotation_type_name(std::string_view subtype) {
    // A subtype outside the table is shown under its own name.
    return std::string(lookup(kSubtypeNames, subtype).value_or(subtype));
}

std::string comment_type_name(const render::AnnotationInfo& comment) {
    // An intent that the table lacks falls through to the subtype.
    if (comment.intent)
        if (auto name = lookup(kIntentNames, *comment.intent)) return std::string(*name);
    return annotation_type_name(comment.subtype);
}

std::string comment_summary_text(std::string_view title, std::span<const render::AnnotationInfo> comments,
                                 SummarySort sort) {
    std::string out = fmt::format("Summary of Comments on {}\n\n", title);
    std::vector<Entry> entries = numbered_entries(comments);
    // Also reached when the list holds only replies and state changes, as neither gets an entry.
    if (entries.empty()) {
        out += "This document has no comments.\n";
        return out;
    }
    sort_entries(entries, sort);

    // Replies by the name they answer, in list order; state changes are never replies.
    std::unordered_map<std::string_view, std::vector<const render::AnnotationInfo*>> replies;
    // The keys view the in_reply_to strings of the comments, which outlive the map.
    for (const render::AnnotationInfo& c : comments)
        if (c.in_reply_to && !c.state) replies[*c.in_reply_to].push_back(&c);

    std::optional<std::uint64_t> previous_page;
    for (const Entry& entry : entries) {
        const render::AnnotationInfo& c = *entry.comment;
        if (sort == SummarySort::Page) {
            // Entries are in page order here, so one heading opens each run of a page. Pages count
            // from 0 inside and from 1 in the text. The other sorts mix pages and put the page on
            // the comment's own line instead.
            if (previous_page != c.page) out += fmt::format("Page: {}\n", c.page + 1);
            previous_page = c.page;
        }
        out += fmt::format("Number: {}  Author: {}  Subject: {}", entry.number, or_empty(c.author), entry.type);
        if (sort != SummarySort::Page) out += fmt::format("  Page: {}", c.page + 1);
        out += fmt::format("  Date: {}\n", or_empty(c.modified));
        if (c.contents && !c.contents->empty()) {
            out += *c.contents;
            out += '\n';
        }
        if (c.name) {
            if (auto found = replies.find(*c.name); found != replies.end()) {
                for (const render::AnnotationInfo* reply : found->second) {
                    out += fmt::format("    Author: {}  Subject: Reply  Date: {}\n", or_empty(reply->author),
                                       or_empty(reply->modified));
                    append_reply_lines(out, or_empty(reply->contents));
                }
            }
        }
        out += '\n';
    }
    return out;
}

Result<cos::SharedBytes> comment_summary_pdf(const Session& session, DocId id, SummarySort sort) {
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::unexpected(Error::no_such_document());
    // The report's annotations are already ordered by page, which the numbering depends on.
    const std::string text = comment_summary_text(doc->name(), doc->report().annotations, sort);
    auto pdf = create::from_text(fmt::format("Summary of Comments on {}", doc->name()), text, kSummaryPageWidth,
                                 kSummaryPageHeight, kSummaryFontSize);
    // The PDF library has its own error type; its display text is carried over into the engine's
    // error.
    if (!pdf) return std::unexpected(Error::message(pdf.error().display()));
    return write_new_document(session.hooks.clock, *pdf);
}

}  // namespace qw::engine
