// Catalogue entries: comparing two documents.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// In all three tools doc is the newer document and other the older one, and both are required. The
// second parameter has no name because no entry here uses it.
void add_compare_tools(std::vector<Tool>& out, const Shared&) {
    // The default of 500 quoted for limit is kDefaultLimit in compare_tools.cpp, so the two must
    // change together. The minimum of 1 matches listed_count, which raises lower values to 1.
    out.push_back({"doc_compare", R"T(Compare files)T",
                   R"T(Compare the text of two open documents: other is the older version, doc the newer. Returns counts and each change (replaced, inserted, deleted) with the old and new text, pages (1-based) and rectangles (points, origin bottom-left).)T",
                   "doc.compare", object_schema(properties({
                {"doc", doc_property()},
                {"other", schema(R"J({"type":"integer","description":"The older document (from doc_open)."})J")},
                {"limit", schema(R"J({"type":"integer","minimum":1,"description":"List at most this many changes (default 500)."})J")},
                {"visual", schema(R"J({"type":"boolean","description":"Also compare how pages look (page n with page n): regions that differ visually."})J")}}), {"doc", "other"}),
                   true, false});
    // path is required because the handler has no default place to write the report to.
    out.push_back({"doc_compare_report", R"T(Compare report)T",
                   R"T(Write the compare summary report (a PDF listing every change) to path.)T",
                   "doc.compare", object_schema(properties({
                {"doc", doc_property()},
                {"other", integer()},
                {"path", text()}}), {"doc", "other", "path"}),
                   false, false});
    // There is no limit argument: doc_compare_mark reads just doc and other.
    out.push_back({"doc_compare_mark", R"T(Mark differences as comments)T",
                   R"T(Add the differences from other (older) to doc (newer) as comments in doc: highlights over replaced (blue) and inserted (green) text, notes where text was deleted (red), authored Compare. Undoable.)T",
                   "doc.compare", object_schema(properties({
                {"doc", doc_property()},
                {"other", integer()}}), {"doc", "other"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
