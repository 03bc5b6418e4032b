// Importing any form-data file by its content, setting values, and merging values of many files.
#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/xfdf/xfdf.hpp"
#include "internal.hpp"
#include "xml.hpp"

namespace qw::xfdf {

namespace {

// Picks a reader from the leading bytes of form data: %FDF goes to the FDF importer, decoded text
// beginning with '<' is tried as XFDF and then as flat text, and other text is read as flat. The
// FDF and flat routes end in apply_values, which matches entries to fields by name and sets them
// through one FieldFiller; a successful import must have placed a comment, filled a field or
// refused one. read_values extracts entries without a target document and also accepts PDFs, and
// to_csv lays such lists out, one row per source.
constexpr std::size_t kPdfHeaderWindow = 1024;  // a PDF header is looked for in the first 1 KiB

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The decoded text after any byte-order marks, and after them and leading white space.
struct Decoded {
    std::string text;
    std::size_t content = 0;  // where the rest starts
};

// A byte-order mark, a newline and then '<' give content 4: three bytes for the mark and one for
// the newline. Text of white space alone gives content equal to text.size(), so the substr calls
// on it yield an empty view. An offset is kept because a view into text could dangle once the
// struct is moved.
Decoded decode(std::span<const std::uint8_t> bytes) {
    Decoded d{cos::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))};
    const std::string_view text = d.text;
    std::size_t i = 0;
    while (text.substr(i).starts_with("\xEF\xBB\xBF")) i += 3;
    while (i < text.size()) {
        const cos::Utf8Step step = cos::utf8_step(text, i);
        if (!cos::is_white_space(step.value)) break;
        i += step.length;
    }
    d.content = i;
    return d;
}

// A failed read replaces outcome before the document is touched; otherwise outcome holds a fresh
// summary of the values applied.
void apply_flat(cos::Document& document, std::string_view text, Result<ImportSummary>& outcome) {
    auto entries = read_flat(text);
    if (!entries) {
        outcome = std::unexpected(entries.error());
        return;
    }
    ImportSummary summary;
    apply_values(document, *entries, summary);
    outcome = std::move(summary);
}

// The field's kind decides how the strings are understood, and only choice fields look past the
// first one. An entry without values counts as an empty string: empty text, an unchecked box, no
// radio button or no choice.
std::optional<forms::FieldValue> value_for(const forms::FormField& field, const FieldEntry& entry) {
    const std::string t = entry.values.empty() ? std::string() : entry.values.front();
    using V = forms::FieldValue;
    switch (field.kind) {
        case forms::FieldKind::Text: return V{V::Text{t}};
        case forms::FieldKind::CheckBox: return V{V::Check{!t.empty() && t != "Off"}};
        case forms::FieldKind::Radio:
            return V{V::Radio{t.empty() || t == "Off" ? std::nullopt : std::optional<std::string>(t)}};
        case forms::FieldKind::Combo:
        case forms::FieldKind::List: {
            std::vector<std::string> list;
            const bool multiple = field.kind == forms::FieldKind::List && (field.flags & forms::flag::kMultiSelect);
            const bool option = std::ranges::any_of(field.options, [&](const forms::ChoiceOption& o) { return o.export_value == t; });
            // Undoes the joining done in to_csv: the single string "Red, Green" selects Red and
            // Green. It stays whole if an option exports exactly "Red, Green".
            if (multiple && entry.values.size() == 1 && !option) {
                std::size_t start = 0;
                while (true) {
                    const std::size_t at = t.find(", ", start);
                    // Empty pieces are dropped: "a, , b" has separators at 1 and 3 and gives a and
                    // b. The text after the last separator is a piece too.
                    std::string piece = t.substr(start, at == std::string::npos ? std::string::npos : at - start);
                    if (!piece.empty()) list.push_back(std::move(piece));
                    if (at == std::string::npos) break;
                    start = at + 2;
                }
            } else {
                for (const std::string& v : entry.values)
                    if (!v.empty()) list.push_back(v);
            }
            return V{V::Choice{std::move(list)}};
        }
        // No value here makes apply_values list the entry as refused.
        case forms::FieldKind::PushButton:
        case forms::FieldKind::Signature: return std::nullopt;
    }
    return std::nullopt;
}

// Stores /Ff on the field's own dictionary.
void set_flags(cos::Document& document, cos::ObjectId id, std::uint32_t flags) {
    // A field that is no dictionary keeps what it has.
    (void)document.update_dictionary(id, [&](cos::Dictionary& d) { d.set("Ff", static_cast<std::int64_t>(flags)); });
}

Result<std::vector<FieldEntry>> read_pdf_values(std::span<const std::uint8_t> bytes) {
    auto pdf = cos::Document::load(cos::make_shared_bytes(bytes));
    if (!pdf) return std::unexpected(Error::read(cos::to_string(pdf.error())));
    std::vector<FieldEntry> out;
    for (const forms::FormField& field : forms::collect_fields(*pdf)) {
        if (field.kind == forms::FieldKind::PushButton || field.kind == forms::FieldKind::Signature) continue;
        FieldEntry entry{field.name, field.value};
        // An unset button is reported as Off rather than as an empty list, the same word value_for
        // reads back as unchecked or unselected.
        if (entry.values.empty() && (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio))
            entry.values = {"Off"};
        out.push_back(std::move(entry));
    }
    return out;
}

Result<std::vector<FieldEntry>> read_xfdf_values(std::span<const std::uint8_t> bytes) {
    const Decoded decoded = decode(bytes);
    pugi::xml_document document;
    auto root = xml::parse(document, std::string_view(decoded.text).substr(decoded.content));
    // Text that does not parse and a root other than xfdf give the same error; an xfdf root
    // without fields is a valid, empty result.
    if (!root || xml::local_name(*root) != "xfdf") return std::unexpected(Error::unknown_format());
    std::vector<FieldEntry> out;
    if (pugi::xml_node fields = xml::first_child(*root, "fields"))
        if (!xml::read_field_tree(fields, "", out)) return std::unexpected(Error::read(std::string(kTooManyEntries)));
    return out;
}

bool has_pdf_header(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kHeader = "%PDF-";
    // The window is 1024 + 5 - 1 = 1028 bytes, so a header starting at offset 1023 is still seen
    // whole, while one starting at 1024 is not.
    const std::size_t window = std::min(bytes.size(), kPdfHeaderWindow + kHeader.size() - 1);
    const auto head = bytes.first(window);
    return std::search(head.begin(), head.end(), kHeader.begin(), kHeader.end()) != head.end();
}

}  // namespace

void apply_values(cos::Document& document, std::span<const FieldEntry> entries, ImportSummary& summary) {
    apply_values(document, forms::collect_fields(document), entries, summary);
}

void apply_values(cos::Document& document, std::vector<forms::FormField> fields, std::span<const FieldEntry> entries,
                  ImportSummary& summary) {
    if (fields.empty()) return;
    // The keys and pointers refer into fields, which must not change while the map is in use.
    // Several fields may share one name; the first one's kind then decides how the value is read.
    std::unordered_map<std::string_view, std::vector<const forms::FormField*>> by_name;
    for (const forms::FormField& field : fields) by_name[field.name].push_back(&field);
    forms::NoScripts no_scripts;
    forms::FieldFiller filler(document, fields);
    auto refuse = [&](const FieldEntry& entry, std::string reason) {
        summary.not_filled.push_back(entry.name);
        summary.refused.push_back({entry.name, std::move(reason)});
    };
    // the values first, so that the fields' appearances are drawn together
    std::vector<std::optional<forms::FieldValue>> values(entries.size());
    std::vector<forms::FieldFiller::Entry> drawn;
    // The entries in drawn point into values, which is sized up front and not resized, so the
    // pointers hold through prepare. Unmatched and refused entries keep an empty slot, which the
    // second loop relies on.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (auto it = by_name.find(entries[i].name); it != by_name.end())
            if ((values[i] = value_for(*it->second.front(), entries[i]))) drawn.push_back({entries[i].name, &*values[i]});
    filler.prepare(drawn);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FieldEntry& entry = entries[i];
        auto it = by_name.find(entry.name);
        if (it == by_name.end()) {
            // A name repeated in the data is reported as unmatched once.
            if (std::ranges::find(summary.unmatched, entry.name) == summary.unmatched.end())
                summary.unmatched.push_back(entry.name);
            continue;
        }
        const std::vector<const forms::FormField*>& same = it->second;
        const std::optional<forms::FieldValue>& value = values[i];
        if (!value) {
            refuse(entry, fmt::format("{} is a {} field and takes no value", cos::quoted(entry.name),
                                      forms::kind_name(same.front()->kind)));
            continue;
        }
        // read-only fields take imported values: the flag is lifted only while the value is set
        const bool read_only =
            std::ranges::any_of(same, [](const forms::FormField* f) { return f->flags & forms::flag::kReadOnly; });
        for (const forms::FormField* f : same)
            if (f->flags & forms::flag::kReadOnly) set_flags(document, f->id, f->flags & ~forms::flag::kReadOnly);
        // The flags are written straight to the document, not through the filler, so it is told
        // after they are lifted and again after they are put back.
        if (read_only) filler.changed();
        if (auto filled = filler.fill(entry.name, *value, no_scripts))
            ++summary.filled;
        else
            refuse(entry, forms::to_string(filled.error()));
        // Runs whether or not the fill succeeded, and stores the flags collected before the lift,
        // so a refused value also leaves the field read-only.
        for (const forms::FormField* f : same)
            if (f->flags & forms::flag::kReadOnly) set_flags(document, f->id, f->flags);
        if (read_only) filler.changed();
    }
}

Result<ImportSummary> import(cos::Document& document, std::span<const std::uint8_t> bytes) {
    Result<ImportSummary> outcome = ImportSummary{};
    if (starts_with(bytes, "%FDF")) {
        auto fdf = import_fdf(document, bytes);
        if (!fdf) return std::unexpected(fdf.error());
        apply_values(document, fdf->entries, fdf->summary);
        outcome = std::move(fdf->summary);
    } else {
        Decoded decoded = decode(bytes);
        const std::string_view rest = std::string_view(decoded.text).substr(decoded.content);
        if (rest.starts_with('<')) {
            // the decoded text is read in place, so another reader takes it decoded again
            outcome = read_xfdf_in_place(document, std::span(decoded.text).subspan(decoded.content));
            // read_parsed reports an unknown format for a foreign root element before it changes
            // the document, so the same bytes can be tried as flat text without applying anything
            // twice. XML that fails to parse gives a read error instead.
            if (!outcome && outcome.error().kind == Error::Kind::UnknownFormat) {
                // Replaces the buffer that rest looks into, so rest must not be used from here on.
                decoded = decode(bytes);
                apply_flat(document, std::string_view(decoded.text).substr(decoded.content), outcome);
            }
        } else {
            apply_flat(document, decoded.text, outcome);
        }
    }
    if (!outcome) return outcome;
    // Refused entries alone still count as a result, so the caller gets their reasons. Data whose
    // names are all unmatched, or a document without fields, ends as no match unless a comment was
    // added.
    if (outcome->comments == 0 && outcome->filled == 0 && outcome->not_filled.empty())
        return std::unexpected(Error::no_match());
    return outcome;
}

// Unlike import, this has no flat-text route: bytes that are neither FDF nor PDF must be XFDF, or
// the result is an error.
Result<std::vector<FieldEntry>> read_values(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 4) {
        if (starts_with(bytes, "%FDF")) {
            auto fdf = cos::Document::load(cos::make_shared_bytes(bytes));
            if (!fdf) return std::unexpected(Error::read(cos::to_string(fdf.error())));
            auto catalog = fdf_catalog(*fdf);
            if (!catalog) return std::unexpected(catalog.error());
            std::vector<FieldEntry> out;
            if (!fdf_field_entries(*fdf, *catalog, out)) return std::unexpected(Error::read(std::string(kTooManyEntries)));
            return out;
        }
        if (starts_with(bytes, "%PDF")) return read_pdf_values(bytes);
        if (bytes.size() != 4 && has_pdf_header(bytes)) return read_pdf_values(bytes);
    }
    return read_xfdf_values(bytes);
}

std::string to_csv(std::span<const std::vector<FieldEntry>> sources) {
    if (sources.empty()) return "\n";
    std::vector<std::string_view> columns;
    std::unordered_map<std::string_view, std::size_t> column_of;
    for (const auto& source : sources)
        for (const FieldEntry& e : source)
            if (column_of.try_emplace(e.name, columns.size()).second) columns.push_back(e.name);
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ',';
        out += csv_quote_merge(columns[i]);
    }
    out += '\n';
    for (const auto& source : sources) {
        std::vector<const FieldEntry*> cells(columns.size(), nullptr);
        // The first entry of a name within one source wins. The lookup finds each name because the
        // pass above registered them all.
        for (const FieldEntry& e : source)
            if (const std::size_t c = column_of.at(e.name); !cells[c]) cells[c] = &e;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) out += ',';
            // The comma is already written, so a field the source lacks becomes an empty cell and
            // later cells keep their columns.
            if (!cells[i]) continue;
            std::string joined;
            // Several values share one cell: Red and Green become "Red, Green" before quoting.
            for (std::size_t v = 0; v < cells[i]->values.size(); ++v) {
                if (v) joined += ", ";
                joined += cells[i]->values[v];
            }
            out += csv_quote_merge(joined);
        }
        out += '\n';
    }
    return out;
}

}  // namespace qw::xfdf
