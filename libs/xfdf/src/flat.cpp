// Flat form data: XML with one element per field, CSV and tab-separated text, values only.
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/xfdf/xfdf.hpp"
#include "xml.hpp"

namespace qw::xfdf {

namespace {

constexpr std::string_view kTransitionNamespace = "http://ns.adobe.com/xfdf-transition/";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string joined_value(const forms::FormField& field) {
    if (field.value.empty() && (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio))
        return "Off";
    std::string out;
    for (std::size_t i = 0; i < field.value.size(); ++i) {
        if (i) out += ", ";
        out += field.value[i];
    }
    return out;
}

std::string tab_cell(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

std::string_view skip_marks(std::string_view text) {
    while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text;
}

std::string_view skip_white_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const cos::Utf8Step step = cos::utf8_step(text, i);
        if (!step.valid || !cos::is_white_space(step.value)) break;
        i += step.length;
    }
    return text.substr(i);
}

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1)
        cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    return cells;
}

std::string_view without_final_cr(std::string_view line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

std::vector<std::vector<std::string>> csv_rows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoting = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoting) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoting = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        switch (c) {
            case '"': quoting = true; break;
            case ',': row.push_back(std::move(cell)); cell.clear(); break;
            case '\n':
                row.push_back(std::move(cell));
                cell.clear();
                rows.push_back(std::move(row));
                row.clear();
                break;
            case '\r':
                if (i + 1 < text.size() && text[i + 1] == '\n') break;
                cell += c;
                break;
            default: cell += c;
        }
    }
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
    std::erase_if(rows, [](const std::vector<std::string>& r) { return r.size() == 1 && r[0].empty(); });
    return rows;
}

std::vector<FieldEntry> pair_up(std::span<const std::string_view> names, std::span<const std::string_view> values) {
    std::vector<FieldEntry> out;
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
        out.push_back({std::string(names[i]), {std::string(values[i])}});
    return out;
}

Result<std::vector<FieldEntry>> read_xml_values(std::string_view text) {
    pugi::xml_document document;
    auto root = xml::parse(document, text);
    if (!root) return std::unexpected(Error::read(root.error()));
    std::vector<FieldEntry> out;
    for (pugi::xml_node child = root->first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        std::optional<std::string> name;
        for (pugi::xml_attribute a = child.first_attribute(); a && !name; a = a.next_attribute())
            if (xml::local_name(a.name()) == "original") name = a.value();
        out.push_back({name.value_or(std::string(xml::local_name(child))), {xml::text(child)}});
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> export_values(const cos::Document& document, Format format) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const forms::FormField& field : forms::collect_fields(document)) {
        if (field.kind == forms::FieldKind::PushButton || field.kind == forms::FieldKind::Signature) continue;
        pairs.emplace_back(field.name, joined_value(field));
    }
    std::string out;
    if (format == Format::Xml) {
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fields xmlns:xfdf=\"";
        out += kTransitionNamespace;
        out += "\">\n";
        for (const auto& [name, value] : pairs) {
            const std::string element = xml_element_name(name);
            out += '<' + element;
            if (element != name) out += " xfdf:original=\"" + escape_xml(name) + '"';
            out += '>' + escape_xml(value) + "</" + element + ">\n";
        }
        out += "</fields>\n";
    } else {
        const bool csv = format == Format::Csv;
        const char separator = csv ? ',' : '\t';
        for (int line = 0; line < 2; ++line) {
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                if (i) out += separator;
                const std::string& text = line == 0 ? pairs[i].first : pairs[i].second;
                out += csv ? csv_quote(text) : tab_cell(text);
            }
            out += '\n';
        }
    }
    return {out.begin(), out.end()};
}

Result<std::vector<FieldEntry>> read_flat(std::string_view text) {
    text = skip_marks(text);
    if (skip_white_space(text).starts_with('<')) return read_xml_values(text);

    const std::size_t lf = text.find('\n');
    const std::string_view first = without_final_cr(text.substr(0, lf));
    if (first.find('\t') != std::string_view::npos) {
        if (lf == std::string_view::npos || lf + 1 == text.size()) return std::unexpected(Error::unknown_format());
        const std::string_view rest = text.substr(lf + 1);
        const std::string_view second = without_final_cr(rest.substr(0, rest.find('\n')));
        const std::vector<std::string_view> names = split_tabs(first), values = split_tabs(second);
        return pair_up(names, values);
    }

    const std::vector<std::vector<std::string>> rows = csv_rows(text);
    if (rows.size() < 2) return std::unexpected(Error::unknown_format());
    const std::vector<std::string_view> names(rows[0].begin(), rows[0].end()), values(rows[1].begin(), rows[1].end());
    return pair_up(names, values);
}

}  // namespace qw::xfdf
