// Where redacted words still stand once the page content is clean: the places a redaction does not
// reach (Remove hidden information clears them).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/organize/outline.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact {

namespace {

// 16 MiB, handed to decode_stream as the limit on the decoded XMP metadata.
constexpr std::uint64_t kMaxMetadataBytes = 16ull << 20;
constexpr std::size_t kMaxChecks = 200000;  // bookmarks, fields and name-tree entries looked at, in all
constexpr std::uint32_t kMaxOutlineDepth = 64;  // bookmark nesting followed; deeper is no document's

// Reads values through references, keeping every object it read alive until it is done.
class Reader {
public:
    // The document is held by reference and must outlive the reader.
    explicit Reader(const cos::Document& document) : document_(document) {}

    // A null pointer gives the shared null object, so callers can chain as_string or as_dictionary
    // without testing for a missing entry first.
    const cos::Object& at(const cos::Object* value) {
        if (!value) return null_;
        const cos::Resolved found = document_.lookup(value);
        // The returned reference points into the resolved object. Holding that object here keeps
        // the reference valid after the local handle is gone, for as long as the reader lives.
        if (found.keep()) kept_.push_back(found.keep());
        return *found;
    }
    const cos::Dictionary* dictionary(const cos::Object* value) {
        const cos::Object& o = at(value);
        if (const auto* d = o.as_dictionary()) return d;
        if (const auto* s = o.as_stream()) return &s->dict;
        return nullptr;
    }
    // A null dictionary passes straight through, so a missing parent and a missing key look the
    // same to the caller.
    const cos::Dictionary* entry(const cos::Dictionary* d, std::string_view key) {
        return d ? dictionary(d->get(key)) : nullptr;
    }
    // A text string entry as UTF-8; empty when it is no string.
    std::string text(const cos::Dictionary* d, std::string_view key) {
        if (!d) return {};
        const cos::Object& o = at(d->get(key));
        const auto* s = o.as_string();
        return s ? cos::decode_text_string(s->bytes) : std::string();
    }
    // False once the bookmarks, fields and name-tree entries looked at reach kMaxChecks.
    bool check() {
        // One reader serves the whole search in places_holding, so the attachment names, bookmarks
        // and form fields draw on one shared count, in that order.
        if (checks_ == kMaxChecks) return false;
        ++checks_;
        return true;
    }
    const cos::Document& document() const { return document_; }

private:
    const cos::Document& document_;
    std::vector<cos::ObjectRef> kept_;
    std::size_t checks_ = 0;
    const cos::Object null_{};
};

// Looks for words as case-insensitive substrings: the word "Ann" is found in "Planning".
class Matcher {
public:
    // Words under three code points are left out, since as substrings they would turn up inside
    // unrelated text. The length is counted in characters and not in bytes: "of" is dropped and
    // "Ada" is kept as "ada".
    explicit Matcher(std::span<const std::string> words) {
        for (const std::string& w : words)
            if (cos::utf8_codepoints(w).size() >= 3) words_.push_back(cos::to_lower(w));
    }
    bool empty() const { return words_.empty(); }
    bool holds(std::string_view text) const {
        if (text.empty()) return false;
        const std::string lower = cos::to_lower(text);
        return std::ranges::any_of(words_, [&](const std::string& w) { return lower.find(w) != std::string::npos; });
    }

private:
    std::vector<std::string> words_;
};

bool info_holds(Reader& r, const Matcher& m) {
    const cos::Dictionary* info = r.dictionary(r.document().trailer().get("Info"));
    if (!info) return false;
    // All entries are searched, custom keys included. Values that are not strings are passed over.
    for (const cos::DictEntry& e : info->entries())
        if (const auto* s = r.at(&e.value).as_string(); s && m.holds(cos::decode_text_string(s->bytes))) return true;
    return false;
}

bool xmp_holds(Reader& r, const cos::Dictionary* catalog, const Matcher& m) {
    if (!catalog) return false;
    const cos::Stream* stream = r.at(catalog->get("Metadata")).as_stream();
    if (!stream) return false;
    const auto decoded = filters::decode_stream(*stream, kMaxMetadataBytes);
    if (!decoded) return false;
    // The decoded metadata is searched as plain text, tags included, with no XML parsing.
    return m.holds(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
}

// Depth first, each bookmark before its children, as the outline reads.
bool outline_holds(Reader& r, const std::vector<organize::OutlineNode>& items, const Matcher& m) {
    for (const organize::OutlineNode& item : items) {
        // Once the count is used up, the check fails for the remaining items at the outer levels
        // too, so the whole recursion unwinds with false.
        if (!r.check()) return false;
        if (m.holds(r.text(item.item->dict(), "Title"))) return true;
        if (outline_holds(r, item.children, m)) return true;
    }
    return false;
}

// Finds the first bookmark, reads the tree within the depth and count limits, and hands it to the
// recursive overload. A missing catalog, outline or first item means nothing is held.
bool outline_holds(Reader& r, const cos::Dictionary* catalog, const Matcher& m) {
    const cos::Dictionary* outlines = r.entry(catalog, "Outlines");
    const cos::Object* first = outlines ? outlines->get("First") : nullptr;
    if (!first) return false;
    return outline_holds(r, organize::read_outline_tree(r.document(), *first, {kMaxOutlineDepth, kMaxChecks}), m);
}

bool file_spec_holds(Reader& r, const cos::Dictionary* spec, const Matcher& m) {
    return spec && (m.holds(r.text(spec, "UF")) || m.holds(r.text(spec, "F")) || m.holds(r.text(spec, "Desc")));
}

// The two flags are only ever set here, not cleared, so a text found on one page stays found on
// the next.
bool annotations_hold(Reader& r, const Matcher& m, bool& in_comments, bool& in_attachments) {
    for (const pagetree::Page& page : pagetree::list_pages(r.document())) {
        for (const cos::Object& a : page_annotations(r.document(), page.dictionary)) {
            const cos::Dictionary* annot = r.dictionary(&a);
            if (!annot) continue;
            const auto subtype = annot->get_name("Subtype");
            const std::string_view kind = subtype ? std::string_view(*subtype) : std::string_view();
            // Widgets belong to form fields, whose values fields_hold looks at.
            if (kind == "Redact" || kind == "Widget" || kind == "Link") continue;
            if (!in_comments && (m.holds(r.text(annot, "Contents")) || m.holds(r.text(annot, "RC"))))
                in_comments = true;
            // A file attachment can set both flags: its note counts as a comment, and its file
            // specification as an attachment name.
            if (!in_attachments && kind == "FileAttachment" && file_spec_holds(r, r.entry(annot, "FS"), m))
                in_attachments = true;
        }
        // With both flags set, further pages cannot change the answer.
        if (in_comments && in_attachments) break;
    }
    return in_comments || in_attachments;
}

bool string_holds(Reader& r, const cos::Object& value, const Matcher& m) {
    const auto* s = r.at(&value).as_string();
    return s && m.holds(cos::decode_text_string(s->bytes));
}

// The value each field of the form has, its own or the one it inherits.
bool fields_hold(Reader& r, const cos::Dictionary* catalog, const Matcher& m) {
    const cos::Dictionary* form = r.entry(catalog, "AcroForm");
    if (!form) return false;
    bool found = false;
    forms::walk_field_tree(r.document(), *form, [&](const forms::FieldNode& field) {
        // The callback has no way to end the walk, so after a hit the remaining fields return at
        // once. Fields without a value are passed over before check() and use up none of the
        // count.
        if (found || !field.entries.v || !r.check()) return;
        const cos::Object& value = r.at(&*field.entries.v);
        // A choice field with several selections has an array as its value, and one matching
        // string in it is enough.
        if (const auto* a = value.as_array())
            found = std::ranges::any_of(*a, [&](const cos::Object& v) { return string_holds(r, v, m); });
        else
            found = string_holds(r, value, m);
    });
    return found;
}

bool name_tree_holds(Reader& r, const cos::Object* tree, const Matcher& m) {
    if (!tree) return false;
    bool found = false;
    organize::walk_name_tree(r.document(), *tree, [&](const cos::Object& key, const cos::Object& value) {
        if (found || !r.check()) return;
        // An entry matches by its name in the tree or by the names and description in its file
        // specification.
        found = string_holds(r, key, m) || file_spec_holds(r, r.dictionary(&value), m);
    });
    return found;
}

}  // namespace

// Places come back in a fixed order, the order of the add calls, whatever order the searches run
// in. An empty list can also mean that no word was long enough to look for.
std::vector<std::string> places_holding(const cos::Document& document, std::span<const std::string> words) {
    std::vector<std::string> places;
    const Matcher m(words);
    if (m.empty()) return places;
    Reader r(document);
    const cos::Dictionary* catalog = r.dictionary(document.trailer().get("Root"));
    bool in_comments = false, in_attachments = false;
    annotations_hold(r, m, in_comments, in_attachments);
    // The embedded files are walked only when no attachment annotation has already settled the
    // question.
    if (const cos::Dictionary* names = r.entry(catalog, "Names"); names && !in_attachments)
        in_attachments = name_tree_holds(r, names->get("EmbeddedFiles"), m);
    auto add = [&](bool found, std::string_view place) {
        if (found) places.emplace_back(place);
    };
    add(info_holds(r, m), "document information");
    add(xmp_holds(r, catalog, m), "XMP metadata");
    add(outline_holds(r, catalog, m), "bookmarks");
    add(in_comments, "comment texts");
    add(fields_hold(r, catalog, m), "form values");
    add(in_attachments, "attachment names");
    return places;
}

std::optional<std::string> elsewhere_note(const ApplyReport& report) {
    if (report.still_elsewhere.empty()) return std::nullopt;
    std::string where;
    for (std::size_t i = 0; i < report.still_elsewhere.size(); ++i) {
        // The last item is joined with "and", the ones between with commas: "bookmarks, comment
        // texts and form values". With two items there is no comma.
        if (i > 0) where += i + 1 == report.still_elsewhere.size() ? " and " : ", ";
        where += report.still_elsewhere[i];
    }
    return "The marked words still occur in the " + where + ": use Remove hidden information to remove them";
}

}  // namespace qw::redact
