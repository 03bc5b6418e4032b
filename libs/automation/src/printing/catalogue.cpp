// Catalogue entries: printers and printing.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends both entries to out, printers first; the Shared parameter stays unnamed because neither
// entry draws on it. Property names and enum words in the schemas must match the strings that the
// handlers in printing_tools.cpp look up and compare, or a call the schema accepts would be
// refused or an argument passed over.
void add_printing_tools(std::vector<Tool>& out, const Shared&) {
    // Takes no arguments, hence the empty property object and the empty required list.
    out.push_back({"printers", R"T(List printers)T",
                   R"T(The printers the system's print spooler knows (CUPS on macOS and Linux), with the default marked.)T",
                   std::nullopt, object_schema(json::object(), {}),
                   true, false});
    // The schema requires only doc. The handler keeps two rules the schema does not express:
    // exactly one of path and printer is given, and layout custom comes with scale. The limits 256
    // for per_sheet and 999 for copies repeat kMaxPerSheet and kMaxCopies, so a change to either
    // belongs in both places. paper is free text because the handler ignores case and accepts
    // names without "US ", which an enum would narrow to fixed spellings.
    out.push_back({"doc_print", R"T(Print)T",
                   R"T(Print with Acrobat's Print dialog options, or save the print-ready PDF. pages: a range such as "1-3, 6, 9-" (page labels allowed; default all); subset odd/even; reverse. layout: fit (default), actual, shrink, custom (scale %), multiple (per_sheet 2/4/6/9/16, order, border, auto_rotate), booklet (booklet_subset both/front/back, binding left/right), poster (scale %, overlap pt, cut_marks). orientation auto/portrait/landscape; comments_forms document / document-and-markups (default) / document-and-stamps / form-fields-only; paper Letter/Legal/Tabloid/A3/A4/A5. Then path (save) or printer (a name or "default") with copies, collate, duplex off/long-edge/short-edge, grayscale.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"pages", text()},
                {"subset", schema(R"J({"type":"string","enum":["all","odd","even"]})J")},
                {"reverse", flag()},
                {"layout", schema(R"J({"type":"string","enum":["fit","actual","shrink","custom","multiple","booklet","poster"]})J")},
                {"scale", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"per_sheet", schema(R"J({"type":"integer","minimum":1,"maximum":256})J")},
                {"order", schema(R"J({"type":"string","enum":["horizontal","horizontal-reversed","vertical","vertical-reversed"]})J")},
                {"border", flag()},
                {"auto_rotate", flag()},
                {"booklet_subset", schema(R"J({"type":"string","enum":["both","front","back"]})J")},
                {"binding", schema(R"J({"type":"string","enum":["left","right"]})J")},
                {"overlap", schema(R"J({"type":"number","minimum":0})J")},
                {"cut_marks", flag()},
                {"orientation", schema(R"J({"type":"string","enum":["auto","portrait","landscape"]})J")},
                {"comments_forms", schema(R"J({"type":"string","enum":["document","document-and-markups","document-and-stamps","form-fields-only"]})J")},
                {"paper", text()},
                {"path", text()},
                {"printer", text()},
                {"copies", schema(R"J({"type":"integer","minimum":1,"maximum":999})J")},
                {"collate", flag()},
                {"duplex", schema(R"J({"type":"string","enum":["off","long-edge","short-edge"]})J")},
                {"grayscale", flag()}}), {"doc"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
