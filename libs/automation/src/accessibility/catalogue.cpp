// Catalogue entries: the accessibility check and fixes, PDF/A and office export.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends the entries for accessibility, office export and PDF/A to the end of the caller's tool
// list. Nothing is carried out here: an entry is data, pairing a tool's name and wording with a
// JSON schema whose closing list names the required arguments, doc among them in every case. The
// code that carries out an export or a PDF/A call reads its arguments again and reports bad ones
// itself. An argument's name or permitted values therefore have to change together in the schema,
// the description and the reading code.
void add_accessibility_tools(std::vector<Tool>& out, const Shared&) {
    // The category names appear twice, in the description and in the enum, so a new category has
    // to be added to both. The raw-string delimiters T and J let the text hold quotes and
    // parentheses without escapes.
    out.push_back({"accessibility_check", R"T(Check for accessibility)T",
                   R"T(Run the Accessibility Checker's full check (32 rules in 7 categories: document, page_content, forms, alternate_text, tables, lists, headings). Each rule is passed, failed (with findings and pages), manual (needs a person) or skipped. Colour contrast is off unless all is true; rules (ids such as tagged-pdf, figures-alt-text) or categories narrow the check; pages limit the page rules.)T",
                   "a11y.check", object_schema(properties({
                {"doc", doc_property()},
                {"rules", texts()},
                {"categories", schema(R"J({"type":"array","items":{"type":"string","enum":["document","page_content","forms","alternate_text","tables","lists","headings"]}})J")},
                {"all", schema(R"J({"type":"boolean","description":"Include rules that are off by default (colour contrast)."})J")},
                {"pages", page_list(R"T(for the page rules (default: all))T")}}), {"doc"}),
                   true, false});
    // Here path is required besides doc, because the report is written to a file as well as
    // returned. The categories are declared as plain texts, so the accepted names are spelled out
    // only in the check's entry.
    out.push_back({"accessibility_report", R"T(Accessibility report)T",
                   R"T(Run the full check and write the accessibility report (HTML) to path; returns the results too. Takes the same options as accessibility_check.)T",
                   "a11y.report", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"rules", texts()},
                {"categories", texts()},
                {"all", flag()},
                {"pages", page_list(R"T(for the page rules (default: all))T")}}), {"doc", "path"}),
                   true, false});
    // value stays out of the required list because the title rule has a default for it and
    // tab-order takes none.
    out.push_back({"accessibility_fix", R"T(Fix an accessibility problem)T",
                   R"T(Apply the checker's automatic fix for a rule: primary-language (value: the language, e.g. en-US), title (value: the title; default the current title or file name; also shows it in the title bar) or tab-order (every page tabs in structure order). Returns the rule's new status. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"rule", schema(R"J({"type":"string","enum":["primary-language","title","tab-order"]})J")},
                {"value", text()}}), {"doc", "rule"}),
                   false, false});
    // The figure numbers listed here are what accessibility_set_alt takes as its figure argument,
    // so the two entries have to agree on the numbering.
    out.push_back({"accessibility_figures", R"T(List figures)T",
                   R"T(The tagged figures (Figure elements, through the role map) in document order: figure number, page, alternate text and where the figure is drawn (top-left-origin points).)T",
                   "a11y.alt_text", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // Only doc and figure are required, since leaving out alt has a meaning of its own: it clears
    // the text.
    out.push_back({"accessibility_set_alt", R"T(Set alternate text)T",
                   R"T(Set a figure's alternate text (alt; empty or omitted clears it), or mark it decorative (decorative: true: its content becomes an artifact and the figure leaves the tags). figure is a number from accessibility_figures. Returns the figures. Undoable.)T",
                   "a11y.alt_text", object_schema(properties({
                {"doc", doc_property()},
                {"figure", positive()},
                {"alt", text()},
                {"decorative", flag()}}), {"doc", "figure"}),
                   false, false});
    // There is no format argument. The extension of path decides, so report.docx asks for Word and
    // report.html for HTML.
    out.push_back({"doc_export_office", R"T(Export to Word, HTML or RTF)T",
                   R"T(Export a PDF ▸ Word (.docx), HTML (.html, one file with images inline) or RTF (.rtf), chosen by path's extension: paragraphs in reading order, headings from larger text, bold and italic, images where they fall, a page break between pages.)T",
                   "export.docx", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()}}), {"doc", "path"}),
                   false, false});
    // level may be left out, in which case read_pdfa_level picks 2b, the default that the schema's
    // description promises.
    out.push_back({"pdfa_verify", R"T(Verify PDF/A)T",
                   R"T(Standards ▸ Verify PDF/A compliance: the PDF/A-2b or 3b rules the document breaks (ISO 19005 clause, message, page, whether Save as PDF/A can fix it), plus what it declares.)T",
                   "standards.pdfa", object_schema(properties({
                {"doc", doc_property()},
                {"level", schema(R"J({"type":"string","enum":["2b","3b"],"description":"Default 2b."})J")}}), {"doc"}),
                   true, false});
    // The level choices match those of pdfa_verify, as both tools read the argument through
    // read_pdfa_level. What remains is reported in the same form as a verification.
    out.push_back({"pdfa_convert", R"T(Save as PDF/A)T",
                   R"T(Standards ▸ Save as PDF/A: fix what can be fixed for PDF/A-2b or 3b (XMP identification and metadata, an sRGB output intent, forbidden actions and JavaScript, annotation print flags, image interpolation, encryption). Returns what was fixed and what remains (e.g. fonts that aren't embedded). Undoable; save the document to keep it.)T",
                   "standards.pdfa", object_schema(properties({
                {"doc", doc_property()},
                {"level", schema(R"J({"type":"string","enum":["2b","3b"]})J")}}), {"doc"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
