// Catalogue entries 59 to 78: digital IDs, signing, comment states, protection, page boxes, marks and image export.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends twenty tool descriptions to the caller's vector, covering digital IDs and signing,
// comment state, passwords, page changes, page marks and image export. Entries are filled by
// position as name, title, description, optional dotted identifier, argument schema and two flags,
// so their order in the braces matters. Tools that act on one comment wrap their own properties in
// comment_reference, and comments_summarize takes two ready-made schemas from shared. Some results
// feed other entries: sign_id_create and sign_keychain_ids provide the identity for sign_document,
// and doc_protect and doc_unprotect take effect at the next save.
void add_signing_tools(std::vector<Tool>& out, const Shared& shared) {
    // Takes no doc, because the ID stands apart from any open document. The file written to path
    // can be given to sign_document as id, together with the same password. The schema refuses
    // passwords under six characters and lifetimes outside 1 to 50 years; the two-letter form of
    // country is stated in its description but not checked by the schema.
    out.push_back({"sign_id_create", R"T(Create a digital ID)T",
                   R"T(Create a self-signed digital ID and save it as a password-protected .p12 file (Acrobat: Configure a new digital ID ▸ Create a new digital ID ▸ Save to file). Default key: 2048-bit RSA, valid 5 years.)T",
                   std::nullopt, object_schema(properties({
                {"name", schema(R"J({"type":"string","minLength":1})J")},
                {"organization", text()},
                {"unit", text()},
                {"email", text()},
                {"country", schema(R"J({"type":"string","description":"Two-letter country code."})J")},
                {"key", schema(R"J({"type":"string","enum":["rsa2048","rsa3072","rsa4096","p256"]})J")},
                {"years", schema(R"J({"type":"integer","minimum":1,"maximum":50})J")},
                {"password", schema(R"J({"type":"string","minLength":6})J")},
                {"path", schema(R"J({"type":"string","description":"The .p12 file to write."})J")}}), {"name", "password", "path"}),
                   false, false});
    // Lists references and certificate details without exporting keys, so the result is useful
    // just as input for the id of sign_document. It takes no arguments, hence the empty object and
    // list.
    out.push_back({"sign_keychain_ids", R"T(List Keychain digital IDs)T",
                   R"T(macOS: the signing identities in the user's keychains (certificate details and the keychain: reference sign_document takes). The private keys stay in the Keychain, which may ask the user to allow their use.)T",
                   "sign.digital", object_schema(json::object(), {}),
                   true, false});
    // out is required because a PDF signature covers the bytes of a saved file, so there is no
    // signed state without one. password stays optional since id may name a Keychain identity,
    // which has no file to unlock. field reuses an existing empty signature field; page with rect
    // creates a new one, and dropping rect makes it invisible. Leaving out certify gives an
    // ordinary signature instead of a certification.
    out.push_back({"sign_document", R"T(Sign a document)T",
                   R"T(Sign with a digital ID (a .p12/.pfx path, or on macOS a Keychain identity: "keychain:<common name or fingerprint>" from sign_keychain_ids) and save the signed file to `out` (signing always saves, as in Acrobat; the document then shows the signed file). Sign an existing empty signature field (`field`), or a new one on `page` at `rect` (omit rect for an invisible signature). certify: no_changes, form_fill or comments makes a certification signature. PAdES B-B, SHA-256 (SHA-384 for P-384 keys).)T",
                   "sign.digital", object_schema(properties({
                {"doc", doc_property()},
                {"id", schema(R"J({"type":"string","description":"Path of the digital ID (.p12 / .pfx)."})J")},
                {"password", text()},
                {"field", text()},
                {"page", positive()},
                {"rect", rect()},
                {"reason", text()},
                {"location", text()},
                {"contact", text()},
                {"certify", schema(R"J({"type":"string","enum":["no_changes","form_fill","comments"]})J")},
                {"out", schema(R"J({"type":"string","description":"Where to save the signed document."})J")}}), {"doc", "id", "out"}),
                   false, false});
    // Acts on the shared list of trusted certificates and not on one document, so there is no doc
    // and the outcome of signature checks can change in all open documents. paths and clear are
    // alternatives, which leaves the required list empty. password matters for .p12 input alone.
    out.push_back({"sign_trust", R"T(Trust certificates)T",
                   R"T(Add certificates (.cer/.crt/.pem/.der, or the certificates in a .p12 with `password`) to the trusted certificates used to validate signatures, or clear the list (clear: true). Every open document is revalidated. Returns the trusted list.)T",
                   std::nullopt, object_schema(properties({
                {"paths", texts()},
                {"password", text()},
                {"clear", flag()}}), {}),
                   false, false});
    // doc is in the required list but not among the properties written here, so comment_reference
    // has to add it along with whatever identifies the comment. marked defaults to true: leaving
    // it out sets the checkmark, and removing one takes an explicit false.
    out.push_back({"comment_mark", R"T(Mark a comment with a checkmark)T",
                   R"T(Mark or unmark a comment with a checkmark (Acrobat: Mark with checkmark), recorded as a private reply. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"marked", schema(R"J({"type":"boolean","description":"Default true."})J")},
                {"author", text()}})), {"doc"}),
                   false, false});
    // The lock bears on the neighbouring tools: a locked comment refuses the move, rect and colour
    // changes of comment_edit and also comment_delete, while new contents are still accepted. To
    // restyle one, call this with locked false first, since leaving the argument out locks.
    out.push_back({"comment_lock", R"T(Lock a comment)T",
                   R"T(Lock or unlock a comment (Properties ▸ Locked). Locked comments can't be moved, resized, restyled or deleted; their text stays editable. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(properties({
                {"locked", schema(R"J({"type":"boolean","description":"Default true."})J")}})), {"doc"}),
                   false, false});
    // Changes what is displayed and not the file, so a save does not record it and the comments
    // remain in the document. To strip them, doc_remove_hidden with the comments category is the
    // tool. Leaving out hidden hides; showing again needs false.
    out.push_back({"comments_hide", R"T(Hide all comments)T",
                   R"T(Hide or show every comment on the page (fields and links still draw). A view setting: the file doesn't change.)T",
                   "comment.hide_all", object_schema(properties({
                {"doc", doc_property()},
                {"hidden", schema(R"J({"type":"boolean","description":"Default true."})J")}}), {"doc"}),
                   false, false});
    // out and open come from shared, so their wording is set by the caller and any change there
    // reaches the other users of the same object. The remaining entries in this function build
    // their schemas in place.
    out.push_back({"comments_summarize", R"T(Summarize comments)T",
                   R"T(Make a PDF summarising every comment (number, author, type, date, text, replies), sorted by page, author, date or type.)T",
                   "comment.summarize", object_schema(properties({
                {"doc", doc_property()},
                {"sort", schema(R"J({"type":"string","enum":["page","author","date","type"]})J")},
                {"out", shared.out},
                {"open", shared.open}}), {"doc"}),
                   false, false});
    // rect places the comment absolutely and is limited to rectangles, ovals and text boxes; move
    // is relative, so [10, 0] shifts the comment 10 pt sideways from where it is. opacity is a
    // fraction, with 0.25 meaning a quarter opaque. Properties given together become a single undo
    // step.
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
    // The empty object shows that nothing is needed beyond the reference to the comment. Replies
    // go with it, so deleting the first comment of a thread with three replies removes four
    // comments.
    out.push_back({"comment_delete", R"T(Delete a comment)T",
                   R"T(Delete a comment with its pop-up and replies. Undoable.)T",
                   std::nullopt, object_schema(comment_reference(json::object()), {"doc"}),
                   false, true});
    // Nothing is encrypted until doc_save runs, so a file on disk stays as it was until then. The
    // defaults are strict for editing: with a permissions password and no other option,
    // high-quality printing and screen readers are allowed, but changes and copying are not.
    // minLength 1 keeps an empty password from being passed as if it were a real one; to go
    // without a password, leave the property out.
    out.push_back({"doc_protect", R"T(Protect with passwords)T",
                   R"T(Encrypt the document (applied by the next doc_save, a full rewrite). open_password is needed to open it; permissions_password is needed to change security and lifts the restrictions given by printing/changes/copy. Passwords are never echoed back. Undoable.)T",
                   "protect.password", object_schema(properties({
                {"doc", doc_property()},
                {"open_password", schema(R"J({"type":"string","minLength":1})J")},
                {"permissions_password", schema(R"J({"type":"string","minLength":1})J")},
                {"printing", schema(R"J({"type":"string","enum":["none","low","high"],"description":"Default high."})J")},
                {"changes", schema(R"J({"type":"string","enum":["none","pages","fill-sign","comment-fill-sign","any-except-extract"],"description":"Default none."})J")},
                {"copy", schema(R"J({"type":"boolean","description":"Allow copying text and images (default false)."})J")},
                {"accessibility", schema(R"J({"type":"boolean","description":"Allow screen readers to read the text (default true)."})J")},
                {"compatibility", schema(R"J({"type":"string","enum":["aes-256","aes-128","rc4-128","rc4-40"],"description":"Default aes-256 (Acrobat X and later)."})J")},
                {"encrypt_metadata", schema(R"J({"type":"boolean","description":"Default true."})J")}}), {"doc"}),
                   false, false});
    // The counterpart of doc_protect, and equally deferred: the file on disk keeps its passwords
    // until the next doc_save. Having opened the document with just the open password is not
    // enough if a permissions password exists.
    out.push_back({"doc_unprotect", R"T(Remove security)T",
                   R"T(Remove password security (the document must have been opened with its permissions password, or have none). Applied by the next doc_save. Undoable.)T",
                   "protect.remove", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, true});
    // pages and from_pages must have equal length, which the schema cannot compare. Without
    // from_pages the count still comes from pages: replacing pages 4 and 5 takes pages 1 and 2 of
    // the other file. The text passed to page_list is a phrase fragment, so keep that form when
    // editing it.
    out.push_back({"page_replace", R"T(Replace pages)T",
                   R"T(Replace the content of pages with pages of another PDF (same count). Links, comments, form fields and bookmarks on the original pages stay, as in Acrobat. Undoable.)T",
                   "page.replace", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to replace)T")},
                {"path", schema(R"J({"type":"string","description":"A file path (relative to --root when set)."})J")},
                {"from_pages", page_list(R"T(of the other file, in order (default: its first pages))T")}}), {"doc", "pages", "path"}),
                   false, false});
    // The copies go in as a block after the last listed page, not each beside its source.
    // Duplicating pages 2 and 5 of six gives 1, 2, 3, 4, 5, 2, 5, 6, so later page numbers shift
    // by two.
    out.push_back({"page_duplicate", R"T(Duplicate pages)T",
                   R"T(Insert copies of pages after the last of them (fonts and images are shared, not copied). Undoable.)T",
                   "page.duplicate", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to duplicate)T")}}), {"doc", "pages"}),
                   false, false});
    // Leaving out both margins and rect is a reset and not a no-op. margins run left, bottom,
    // right, top and are measured inward from the media box: on a 612 by 792 pt page, [36, 36, 36,
    // 36] leaves a box 540 by 720 pt. rect counts from the top left instead, so the two are not
    // interchangeable.
    out.push_back({"page_set_box", R"T(Set page boxes / crop)T",
                   R"T(Set a page box (crop by default; also trim, bleed, art, media) on pages: either margins in points from the media box [left, bottom, right, top], or an absolute rect in points from the top-left of the displayed page. Omit both to reset the box to its default. Undoable.)T",
                   "page.boxes", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to change (default: all))T")},
                {"box", schema(R"J({"type":"string","enum":["crop","trim","bleed","art","media"]})J")},
                {"margins", schema(R"J({"type":"array","items":{"type":"number","minimum":0},"minItems":4,"maxItems":4})J")},
                {"rect", rect()}}), {"doc"}),
                   false, false});
    // margins here run top, bottom, left, right, a different order from page_set_box, so values
    // cannot be carried over between the two. The six text boxes are separate properties so that
    // any of them can be left out. Tokens are expanded page by page: <<1 of n>> reads "2 of 10" on
    // the second of ten pages. The raw literal lets the angle brackets and # signs stand as typed.
    out.push_back({"doc_header_footer", R"T(Add header and footer)T",
                   R"T(Add a header and/or footer to pages. Text boxes: header_left/center/right, footer_left/center/right. Tokens: <<1>> page number, <<n>> page count, <<1 of n>>, <<Page 1 of n>>, <<1/n>>, dates <<m/d/yyyy>> <<yyyy-mm-dd>> <<mmmm d, yyyy>> (and more), Bates <<Bates Number#6#1#PREFIX#SUFFIX>>. replace: true swaps out existing ones (Update). Undoable.)T",
                   "edit.header_footer", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to mark (default: all))T")},
                {"header_left", text()},
                {"header_center", text()},
                {"header_right", text()},
                {"footer_left", text()},
                {"footer_center", text()},
                {"footer_right", text()},
                {"font_size", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"color", schema(R"J({"type":"string","description":"#RRGGBB or a colour name."})J")},
                {"margins", schema(R"J({"type":"array","items":{"type":"number","minimum":0},"minItems":4,"maxItems":4,"description":"Top, bottom, left, right in points (default 36, 36, 72, 72)."})J")},
                {"start_number", positive()},
                {"replace", flag()}}), {"doc"}),
                   false, false});
    // text and file are alternatives, so neither is required by the schema. scale is a fraction of
    // the page, above 0 and at most 1, while opacity may also be exactly 0. font_size has no
    // numeric default: leaving it out makes the text fit the page.
    out.push_back({"doc_watermark", R"T(Add watermark)T",
                   R"T(Add a watermark to pages: text, or a picture from `file` (an image, or page `file_page` of a PDF) at `scale` of the page (default 0.5); rotated (degrees counter-clockwise, default 45), semi-transparent (opacity 0–1, default 0.5), text fitted to the page unless font_size is given, on top unless behind: true. replace: true swaps out existing ones. Undoable.)T",
                   "edit.watermark", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to mark (default: all))T")},
                {"text", schema(R"J({"type":"string","minLength":1})J")},
                {"file", text()},
                {"file_page", positive()},
                {"scale", schema(R"J({"type":"number","exclusiveMinimum":0,"maximum":1})J")},
                {"font_size", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"color", text()},
                {"opacity", schema(R"J({"type":"number","minimum":0,"maximum":1})J")},
                {"rotation", number()},
                {"behind", flag()},
                {"replace", flag()}}), {"doc"}),
                   false, false});
    // Shares file, file_page and scale with doc_watermark, but the picture fills the page by
    // default (1 instead of 0.5). There is no behind argument, since a background is placed under
    // the content in any case, and no rotation.
    out.push_back({"doc_background", R"T(Add background)T",
                   R"T(Fill page backgrounds with a colour, or a picture from `file` (an image, or page `file_page` of a PDF) fitted at `scale` (default 1), behind the content. Undoable.)T",
                   "edit.background", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to fill (default: all))T")},
                {"color", text()},
                {"file", text()},
                {"file_page", positive()},
                {"scale", schema(R"J({"type":"number","exclusiveMinimum":0,"maximum":1})J")},
                {"opacity", schema(R"J({"type":"number","minimum":0,"maximum":1})J")},
                {"replace", flag()}}), {"doc"}),
                   false, false});
    // kind is required and takes a single value, so clearing headers, watermarks and backgrounds
    // takes three calls. Its values stand for what doc_header_footer, doc_watermark and
    // doc_background add. There is no pages argument to narrow the removal.
    out.push_back({"doc_remove_marks", R"T(Remove header & footer, watermark or background)T",
                   R"T(Remove every header and footer, watermark or background Quirewell (or a compatible tool) added. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"kind", schema(R"J({"type":"string","enum":["header_footer","watermark","background"]})J")}}), {"doc", "kind"}),
                   false, true});
    // The format value and the extension differ: jpeg writes .jpg and tiff writes .tif, so page 3
    // of a report becomes report_page_3.jpg. Pixel size follows from 72 points to the inch: a 612
    // by 792 pt page at 150 dpi is 1275 by 1650 pixels, and at the upper limit of 1200 dpi it is
    // 10200 by 13200. quality has an effect for JPEG only.
    out.push_back({"doc_export_images", R"T(Export pages as images)T",
                   R"T(Write pages as PNG, JPEG or TIFF files (`<name>_page_<n>.png|jpg|tif`) into a folder, at a resolution (default 150 dpi). JPEG and TIFF are flattened onto white paper. Includes unsaved edits.)T",
                   "export.image", object_schema(properties({
                {"doc", doc_property()},
                {"folder", text()},
                {"format", schema(R"J({"type":"string","enum":["png","jpeg","tiff"]})J")},
                {"quality", schema(R"J({"type":"integer","minimum":1,"maximum":100,"description":"JPEG quality (default 85)."})J")},
                {"dpi", schema(R"J({"type":"number","minimum":18,"maximum":1200})J")},
                {"pages", page_list(R"T(to export (default: all))T")}}), {"doc", "folder"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
