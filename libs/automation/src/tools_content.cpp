// Catalogue entries 43 to 58: added content, links, comments and the signature list.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends the definitions for added page content, links, comments and signatures to the caller's
// vector, as data with no behaviour of its own. The groups share a pattern: a listing entry
// returns a page and a 1-based index, and the edit and delete entries take that pair back to name
// their target. The first closing flag is true on the four listing entries, the second on the
// three that delete or remove. Descriptions carry the rules that the schemas can't, such as which
// arguments belong together. Rectangles use points from the top-left of the page.
void add_content_tools(std::vector<Tool>& out, const Shared& shared) {
    // Numbering restarts on each page, so an item is named by page and index together; index 1
    // alone is ambiguous. It covers only content added through the page_add entries or the
    // matching editing command, not the text and pictures the page had before.
    out.push_back({"content_list", R"T(List added content)T",
                   R"T(Text and images added with page_add_text/page_add_image (or Edit a PDF ▸ Add content), per page with a 1-based index, rect (points from the top-left of the page), and text style.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // Placement has two forms: at with an optional width, or rect. The schema requires neither, so
    // that choice rests on the description. With at alone the text wraps at 200 points. width must
    // be above zero, since text can't wrap in no space, and text needs at least one character.
    out.push_back({"page_add_text", R"T(Add text to a page)T",
                   R"T(Add text as page content (not a comment). Place it with at [x, y] (top-left, points from the top-left of the displayed page) and width (wrap width, default 200), or rect. Newlines start new lines; long lines wrap. Style: font helvetica/times/courier, size, bold, italic, color (#RRGGBB or a name), align left/center/right. It stays editable with content_update. Undoable.)T",
                   "edit.text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"text", schema(R"J({"type":"string","minLength":1})J")},
                {"at", schema(R"J({"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2})J")},
                {"width", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"rect", rect()},
                {"font", schema(R"J({"type":"string","enum":["helvetica","times","courier"]})J")},
                {"size", schema(R"J({"type":"number","minimum":1,"maximum":500})J")},
                {"bold", flag()},
                {"italic", flag()},
                {"color", text()},
                {"align", schema(R"J({"type":"string","enum":["left","center","right","justify"]})J")}}), {"doc", "page", "text"}),
                   false, false});
    // Without rect the image is centred at its natural size and only ever shrunk to fit, so a
    // small picture stays small. path names a file to read, unlike the export entries, where path
    // is the output.
    out.push_back({"page_add_image", R"T(Add an image to a page)T",
                   R"T(Add an image file (PNG, JPEG, TIFF, GIF, BMP) as page content: in rect (points from the top-left of the page), or centred at its natural size (shrunk to fit). Undoable; movable with content_update.)T",
                   "edit.image", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"path", text()},
                {"rect", rect()}}), {"doc", "page", "path"}),
                   false, false});
    // Only the target is required; each other argument is one optional change. The flips toggle,
    // so sending flip_h twice restores the picture, and a repeated call is not harmless. Each crop
    // fraction stops at 0.49, so opposite sides trim at most 0.98 together and 2 percent of the
    // width and height always remains. Text and image arguments share one schema, though each
    // suits just one kind of item.
    out.push_back({"content_update", R"T(Edit added content)T",
                   R"T(Move/resize (rect), retype (text) or restyle (font, size, bold, italic, color, align) an added item (page, index from content_list). Images: rotate (degrees, multiple of 90, counter-clockwise), flip_h / flip_v (toggle), crop [left, bottom, right, top] as fractions trimmed, image (a file that replaces the picture). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"index", positive()},
                {"rect", rect()},
                {"text", text()},
                {"font", schema(R"J({"type":"string","enum":["helvetica","times","courier"]})J")},
                {"size", schema(R"J({"type":"number","minimum":1,"maximum":500})J")},
                {"bold", flag()},
                {"italic", flag()},
                {"color", text()},
                {"align", schema(R"J({"type":"string","enum":["left","center","right","justify"]})J")},
                {"rotate", integer()},
                {"flip_h", flag()},
                {"flip_v", flag()},
                {"crop", schema(R"J({"type":"array","items":{"type":"number","minimum":0,"maximum":0.49},"minItems":4,"maxItems":4})J")},
                {"image", schema(R"J({"type":"string","description":"Replace the picture with this file."})J")}}), {"doc", "page", "index"}),
                   false, false});
    // All three arguments are required, so nothing is deleted by default. Fetch content_list again
    // before a further call: once index 1 of three is gone, only two items are left and index 3
    // names nothing. The second flag is set although the deletion can be undone.
    out.push_back({"content_delete", R"T(Delete added content)T",
                   R"T(Delete an added item (page, index from content_list). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"index", positive()}}), {"doc", "page", "index"}),
                   false, true});
    // The page and index pair feeds link_edit and link_delete. A link's target appears as url or
    // to_page, the same names link_add takes, so a listed link can be recreated from its own
    // output.
    out.push_back({"link_list", R"T(List links)T",
                   R"T(Every link: page, 1-based index (for link_edit/link_delete), rect (points from the top-left of the page), and where it goes (url or to_page).)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // A link has one destination, either url or to_page. The schema requires neither, as a plain
    // required list can't say "one of these", so the description has to. to_page counts from 1,
    // like page, which is where the link itself sits.
    out.push_back({"link_add", R"T(Add a link)T",
                   R"T(Add a link over rect on page that opens url or goes to to_page. Appearance: visible (rectangle), color, width 1-3, highlight none/invert/outline/inset. Undoable.)T",
                   "edit.link", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"rect", rect()},
                {"url", text()},
                {"to_page", positive()},
                {"visible", flag()},
                {"color", text()},
                {"width", number()},
                {"highlight", schema(R"J({"type":"string","enum":["none","invert","outline","inset"]})J")}}), {"doc", "page", "rect"}),
                   false, false});
    // Repeats link_add's properties and adds index, so a new appearance option belongs in both.
    // Here rect is optional: it moves the link when given, whereas link_add can't do without it.
    // Only page and index, from link_list, pick the link; to_page is the new destination.
    out.push_back({"link_edit", R"T(Edit a link)T",
                   R"T(Change a link's rect, destination (url or to_page) or appearance. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"index", positive()},
                {"rect", rect()},
                {"url", text()},
                {"to_page", positive()},
                {"visible", flag()},
                {"color", text()},
                {"width", number()},
                {"highlight", schema(R"J({"type":"string","enum":["none","invert","outline","inset"]})J")}}), {"doc", "page", "index"}),
                   false, false});
    // Removes a single link, so page and index are both required; links_remove is the separate
    // entry for clearing the document. Read link_list again between deletions, because the number
    // of links on the page has changed.
    out.push_back({"link_delete", R"T(Delete a link)T",
                   R"T(Delete one link (page, index from link_list). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"index", positive()}}), {"doc", "page", "index"}),
                   false, true});
    out.push_back({"links_from_urls", R"T(Create links from URLs)T",
                   R"T(Find web addresses (http://, https://, www.) in the text of every page and make them clickable links. Returns the URLs. Undoable.)T",
                   "edit.links_from_urls", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, false});
    // Its reach goes beyond undoing links_from_urls: links added by hand or present from the start
    // go as well. As doc is the only argument, there is no way to narrow it, which makes the
    // second flag matter to a caller that asks before destructive steps.
    out.push_back({"links_remove", R"T(Remove all links)T",
                   R"T(Remove every link in the document. Undoable.)T",
                   "edit.remove_links", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, true});
    // Links, form widgets and pop-ups are annotations in a PDF too, and are left out here because
    // links and fields have entries of their own. Index, id and page in the result are what a
    // caller has for naming a comment to comment_reply or comment_set_status. page only filters
    // the list.
    out.push_back({"comment_list", R"T(List comments)T",
                   R"T(Every comment (annotation other than links, form widgets and pop-ups) with its page, index, id, type, author, text, date, rectangle, colour, review status and replies.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", schema(R"J({"type":"integer","minimum":1,"description":"Only this page."})J")}}), {"doc"}),
                   true, false});
    // One flat schema serves all nineteen types, so only doc, page and type can be required; which
    // geometry is needed depends on type. A note needs at, a line needs from and to, a highlight
    // needs find or quads. A quad is eight numbers, four corner points. strokes nests two arrays
    // around a point: [[[10, 20], [30, 40]]] is one stroke of two points, and dropping a level
    // would make it a points list. A new type must be added to the enum and its geometry
    // described.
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
    // comment_reference wraps the two properties listed here and has to supply doc, which is
    // required yet isn't among them, along with the keys that pick the comment. A change to how
    // comments are addressed therefore belongs in that helper, where comment_set_status gets it
    // too. An empty reply is ruled out by minLength.
    out.push_back({"comment_reply", R"T(Reply to a comment)T",
                   R"T(Add a reply to a comment's thread. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"text", schema(R"J({"type":"string","minLength":1})J")},
                {"author", text()}})), {"doc", "text"}),
                   false, false});
    // A status is stored as a reply in the comment's thread, not as a change to the comment, which
    // is why author makes sense here. The enum includes none, so a status can be taken back by
    // setting that value instead of through a delete entry.
    out.push_back({"comment_set_status", R"T(Set a comment's status)T",
                   R"T(Set a comment's review status (Acrobat: Set status), recorded as a status reply. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"status", schema(R"J({"type":"string","enum":["none","accepted","rejected","cancelled","completed"]})J")},
                {"author", text()}})), {"doc", "status"}),
                   false, false});
    // Validation results are data, not errors: an unsigned or invalid field is still listed with
    // its status. unknown and invalid must be kept apart, since unknown means the signed content
    // is intact but the signer isn't trusted. Changes after signing are reported separately from
    // status, because later revisions may be allowed.
    out.push_back({"sign_list", R"T(List and validate signatures)T",
                   R"T(Every signature field with its validation: status (valid, unknown = intact but the signer isn't trusted, invalid, unsigned), signer and certificate, date, reason, location, certification level, page and rect, the revision it covers and changes made after signing (none, allowed, disallowed), with Acrobat-style explanations.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
}

}  // namespace qw::automation::tools::detail
