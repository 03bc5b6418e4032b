// Catalogue entries: document JavaScript.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Each name added here needs a row of the same spelling in kRoutes, otherwise Server::call_tool
// answers that the tool is unknown.
void add_scripts_tools(std::vector<Tool>& out, const Shared&) {
    // The required list mirrors how js_run reads its arguments: doc and script must be present,
    // while field may be left out.
    out.push_back({"js_run", R"T(Run JavaScript)T",
                   R"T(Run Acrobat JavaScript in the document, as the JavaScript console does (or as push button `field`'s Mouse Up script when field is given). The form object model is available: this/getField, event, app, util, console, display, color, and the document-level scripts. Field changes and resetForm are applied as one undoable step; returns the script's alerts, console output, requests (print, page, url, submit) and error.)T",
                   "tools.js_console", object_schema(properties({
                {"doc", doc_property()},
                {"script", text()},
                {"field", schema(R"J({"type":"string","description":"Run as this button's Mouse Up event."})J")}}), {"doc", "script"}),
                   false, false});
    out.push_back({"js_document_scripts", R"T(Document JavaScripts)T",
                   R"T(List the document-level JavaScripts (name and source), which define functions field scripts use.)T",
                   "tools.document_js", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // `script` stays out of the required list because its absence is the request to delete. Making
    // it required would leave no way to remove a script through this tool.
    out.push_back({"js_set_document_script", R"T(Edit a document JavaScript)T",
                   R"T(Add or replace the document-level JavaScript `name` with `script`, or delete it (script omitted). Undoable.)T",
                   "tools.document_js", object_schema(properties({
                {"doc", doc_property()},
                {"name", schema(R"J({"type":"string","minLength":1})J")},
                {"script", text()}}), {"doc", "name"}),
                   false, false});
    // Nothing is required, so an empty argument object is a plain read of the setting. The same
    // tool also writes it, and the reply has the same shape in both cases.
    out.push_back({"js_enabled", R"T(JavaScript on or off)T",
                   R"T(Preferences ▸ JavaScript ▸ Enable Acrobat JavaScript: set it with `enabled`, or read it. With JavaScript off, field scripts other than Acrobat's AF calls don't run.)T",
                   std::nullopt, object_schema(properties({
                {"enabled", flag()}}), {}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
