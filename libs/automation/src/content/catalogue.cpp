// Catalogue entries: text and images added as page content.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// The tools are tied together by page and index, both 1-based: content_list reports them, the two
// adding tools return the index of the new item, and content_update and content_delete take them
// to find it again.
void add_content_tools(std::vector<Tool>& out, const Shared&) {
    // Listing, updating and deleting pass nullopt where the two adding tools give a key such as
    // edit.text.
    out.push_back({"content_list", R"T(List added content)T",
                   R"T(Text and images added with page_add_text/page_add_image (or Edit a PDF ▸ Add content), per page with a 1-based index, rect (points from the top-left of the page), and text style.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // Neither at nor rect is in the required list because either will do; page_add_text reports an
    // error when both are absent and lets rect win when both are given. The font list is narrower
    // than what the handler takes, as kFontNames also knows names such as arial and mono. color is
    // plain text because it may be a name as well as #RRGGBB.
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
    // rect is optional: without it the handler passes on no box, and the rectangle the image ended
    // up with is part of the result.
    out.push_back({"page_add_image", R"T(Add an image to a page)T",
                   R"T(Add an image file (PNG, JPEG, TIFF, GIF, BMP) as page content: in rect (points from the top-left of the page), or centred at its natural size (shrunk to fit). Undoable; movable with content_update.)T",
                   "edit.image", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"path", text()},
                {"rect", rect()}}), {"doc", "page", "path"}),
                   false, false});
    // One schema serves both kinds of item, since the kind is not known until the item is looked
    // up. The handler then refuses rotate, flips, crop and image for text, and text for images.
    // rotate is a plain integer here and its multiple of 90 is checked in the handler. The crop
    // maximum of 0.49 stays inside the handler's own bound of under 0.5, so opposite sides can
    // never trim the whole picture.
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
    // Indexes are positions, so a deletion shifts the ones after it: with item 1 of 3 gone, the
    // former items 2 and 3 are found as 1 and 2. Deleting several items by index therefore works
    // from the highest down, or with a new content_list in between.
    out.push_back({"content_delete", R"T(Delete added content)T",
                   R"T(Delete an added item (page, index from content_list). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"index", positive()}}), {"doc", "page", "index"}),
                   false, true});
}

}  // namespace qw::automation::tools::detail
