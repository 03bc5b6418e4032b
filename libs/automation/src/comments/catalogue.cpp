// Catalogue entries: comments, stamps and Fill & Sign items.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends one catalogue entry for each comment, stamp and Fill & Sign tool to the caller's list:
// its name, title, description, an optional identifier, the JSON schema of its arguments and two
// closing flags. Each name matches a function declared in comments.hpp, and that function reads
// the arguments described here, so a property, enum word or default must be changed in both
// places. Nothing is executed here and entries already in the list stay. The first closing flag is
// true only for comment_list, the second only for comment_delete.
void add_comments_tools(std::vector<Tool>& out, const Shared& shared) {
    // Only the document, target page, picture path and centre are required. The stamp_custom
    // function fills in the rest: a missing file_page means the first page, a missing name becomes
    // the file name without its extension, and a missing author becomes kDefaultAuthor. The T in
    // the raw string marks is a delimiter: the text ends only at a closing parenthesis followed by
    // T and a quote, so descriptions can hold parentheses and quotes freely.
    out.push_back({"stamp_custom", R"T(Add a custom stamp)T",
                   R"T(Stamp a picture: a PDF page (file_page, default 1) or an image file, centred at at [x, y] (points from the top-left of the displayed page) at its natural size, at most 200 pt. name labels it (default: the file name). Undoable.)T",
                   "comment.stamp", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"path", text()},
                {"at", schema(R"J({"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2})J")},
                {"file_page", positive()},
                {"name", text()},
                {"author", text()}}), {"doc", "page", "path", "at"}),
                   false, false});
    // The page property is an optional filter, so only doc is required. Its schema is written out
    // instead of using positive() because it carries a description of its own. This is the one
    // entry whose first closing flag is true.
    out.push_back({"comment_list", R"T(List comments)T",
                   R"T(Every comment (annotation other than links, form widgets and pop-ups) with its page, index, id, type, author, text, date, rectangle, colour, review status and replies.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", schema(R"J({"type":"integer","minimum":1,"description":"Only this page."})J")}}), {"doc"}),
                   true, false});
    // One flat schema serves all nineteen types, so it lists the union of their properties and
    // requires only doc, page and type. Which others are needed depends on the type: a line wants
    // from and to, a polygon wants points, a highlight wants find or quads. The required list
    // can't express that, so the description has to, and it must be kept in step when a type is
    // added to the enum. Nested arrays are built from the inside out: strokes is an array of
    // strokes, each an array of point() items, while one quad is a flat run of 8 numbers.
    out.push_back({"comment_add", R"T(Add a comment)T",
                   R"T(Add a comment as Acrobat's commenting tools do. Geometry is in points with the origin at the top-left of the displayed page, y down (as in page_render images at 72 dpi and text_find rects). note: `at` [x, y] (icon top-left). stamp: `at` [x, y] (its centre) and `stamp`: approved, completed, confidential, draft, final, for comment, for public release, information only, not approved, not for public release, preliminary results, void, accepted, initial here, rejected, sign here, witness; dynamic: true for the dynamic approved/confidential/received/reviewed/revised stamps with a By … at … line. highlight/underline/strikeout/squiggly: `find` (text on the page to mark; every match with all: true) or `quads`. rectangle/oval/textbox: `rect` [x0, y0, x1, y1]. line/arrow: `from`, `to`. ink: `strokes` [[[x, y], …], …]. polygon/cloud/polyline (connected lines): `points` [[x, y], …]. callout: `rect` (its text box), `to` (the point the arrow touches), optional `knee`. caret (inserted text): `at`, the insertion point on the baseline. replace (Replace Text): `find` or `quads` like highlight, `contents` the replacement. attachment: `path` (the file), `at`, optional `icon` (PushPin, Paperclip, Graph, Tag). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"type", schema(R"J({"type":"string","enum":["note","highlight","underline","strikeout","squiggly","replace","rectangle","oval","line","arrow","ink","textbox","stamp","polygon","cloud","polyline","callout","caret","attachment"]})J")},
                {"path", schema(R"J({"type":"string","description":"attachment: the file to attach."})J")},
                {"points", with(schema(R"J({"type":"array","minItems":2})J"), "items", point())},
                {"knee", point()},
                {"contents", schema(R"J({"type":"string","description":"The comment text (what a text box shows)."})J")},
                {"author", text()},
                {"at", point()},
                {"rect", rect()},
                {"from", point()},
                {"to", point()},
                {"find", schema(R"J({"type":"string","description":"Text on the page to mark up (case-insensitive)."})J")},
                {"all", schema(R"J({"type":"boolean","description":"Mark every match of `find` on the page, not just the first."})J")},
                {"quads", schema(R"J({"type":"array","items":{"type":"array","items":{"type":"number"},"minItems":8,"maxItems":8}})J")},
                {"stamp", text()},
                {"dynamic", flag()},
                {"strokes", with(schema(R"J({"type":"array"})J"), "items", with(schema(R"J({"type":"array"})J"), "items", point()))},
                {"icon", schema(R"J({"type":"string","description":"note: Comment, Note, Help, Insert, Key, NewParagraph, Paragraph; attachment: PushPin, Paperclip, Graph, Tag."})J")},
                {"color", colour_property()},
                {"fill", colour_property()},
                {"opacity", schema(R"J({"type":"number","minimum":0,"maximum":1})J")},
                {"width", schema(R"J({"type":"number","minimum":0,"description":"Line width in points."})J")},
                {"font_size", schema(R"J({"type":"number","exclusiveMinimum":0})J")}}), {"doc", "page", "type"}),
                   false, false});
    // The properties pass through comment_reference, as in the other entries that act on one
    // existing comment. Required are doc and text but no reference property, because comment_ref
    // accepts either an id or a page with an index, and demanding one form would rule out the
    // other.
    out.push_back({"comment_reply", R"T(Reply to a comment)T",
                   R"T(Add a reply to a comment's thread. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"text", schema(R"J({"type":"string","minLength":1})J")},
                {"author", text()}})), {"doc", "text"}),
                   false, false});
    // The five status words are looked up by annot::review_state_from_name when the tool runs. A
    // word added to this enum alone would pass the schema and then be answered with "unknown
    // status".
    out.push_back({"comment_set_status", R"T(Set a comment's status)T",
                   R"T(Set a comment's review status (Acrobat: Set status), recorded as a status reply. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"status", schema(R"J({"type":"string","enum":["none","accepted","rejected","cancelled","completed"]})J")},
                {"author", text()}})), {"doc", "status"}),
                   false, false});
    // Leaving out marked sets the check mark, since switch_arg turns an absent value into true;
    // clearing it takes an explicit false. That default is why marked is missing from the required
    // list.
    out.push_back({"comment_mark", R"T(Mark a comment with a checkmark)T",
                   R"T(Mark or unmark a comment with a checkmark (Acrobat: Mark with checkmark), recorded as a private reply. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"marked", schema(R"J({"type":"boolean","description":"Default true."})J")},
                {"author", text()}})), {"doc"}),
                   false, false});
    // Works like comment_mark, with true as the default, but offers no author: the SetLocked edit
    // carries only the page, the index and the switch.
    out.push_back({"comment_lock", R"T(Lock a comment)T",
                   R"T(Lock or unlock a comment (Properties ▸ Locked). Locked comments can't be moved, resized, restyled or deleted; their text stays editable. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"locked", schema(R"J({"type":"boolean","description":"Default true."})J")}})), {"doc"}),
                   false, false});
    // Takes no comment reference and no page, because comments_hide hands the session just a
    // document identifier and the switch. Calling it with doc alone hides the comments; false
    // shows them again.
    out.push_back({"comments_hide", R"T(Hide all comments)T",
                   R"T(Hide or show every comment on the page (fields and links still draw). A view setting: the file doesn't change.)T",
                   "comment.hide_all", object_schema(properties({
                {"doc", doc_property()},
                {"hidden", schema(R"J({"type":"boolean","description":"Default true."})J")}}), {"doc"}),
                   false, false});
    // The out and open schemas come from Shared, supplied by the caller, instead of being written
    // here. The comments_summarize function reads only doc and sort itself and passes the whole
    // argument object to emit_result. Without sort the order is by page, and the enum words have
    // to be ones engine::summary_sort_from_name knows.
    out.push_back({"comments_summarize", R"T(Summarize comments)T",
                   R"T(Make a PDF summarising every comment (number, author, type, date, text, replies), sorted by page, author, date or type.)T",
                   "comment.summarize", object_schema(properties({
                {"doc", doc_property()},
                {"sort", schema(R"J({"type":"string","enum":["page","author","date","type"]})J")},
                {"out", shared.out},
                {"open", shared.open}}), {"doc"}),
                   false, false});
    // Every change is optional, so the schema accepts a call that changes nothing; comment_edit is
    // what refuses it. Several changes may be combined in one call. The move property borrows the
    // shape of point() but holds an offset, so [0, 10] means 10 points down the displayed page,
    // not a position.
    out.push_back({"comment_edit", R"T(Edit a comment)T",
                   R"T(Change a comment's text, colour, opacity, line width, rectangle (rectangle/oval/text box) or position (`move` [dx, dy] in points). One undo step.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"contents", text()},
                {"color", colour_property()},
                {"opacity", schema(R"J({"type":"number","minimum":0,"maximum":1})J")},
                {"width", schema(R"J({"type":"number","minimum":0})J")},
                {"rect", rect()},
                {"move", point()}})), {"doc"}),
                   false, false});
    // An empty object goes into comment_reference because deletion needs nothing beyond the
    // reference to the comment. This is the one entry whose second closing flag is true.
    out.push_back({"comment_delete", R"T(Delete a comment)T",
                   R"T(Delete a comment with its pop-up and replies. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(json::object()), {"doc"}),
                   false, true});
    // The text property isn't required because only text, signature and initials use it; for
    // check, cross, dot, line and date the function doesn't read it. The type words must be known
    // to engine::fill_sign_item_named, and at is required for every type.
    out.push_back({"fill_sign_add", R"T(Fill & Sign: type text or place a mark)T",
                   R"T(Fill in a form that has no fields, as Acrobat's Fill & Sign does: type text (`text`, 10 pt), place a check, cross, dot or line, today's date, or a typed signature or initials (`text` drawn in a script font as filled outlines; at is its left edge, centred vertically), at `at` [x, y] in points from the top-left of the page (the text's top-left; a mark's centre). Creates movable, undoable annotations.)T",
                   "sign.fill.text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"type", schema(R"J({"type":"string","enum":["text","check","cross","dot","line","date","signature","initials"]})J")},
                {"at", point()},
                {"text", schema(R"J({"type":"string","minLength":1})J")},
                {"author", text()}}), {"doc", "page", "type", "at"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
