/*
 * Holds the fixed table of accessibility rules and turns statuses, categories and rule numbers
 * into the words shown in reports and the ids used to select them. A rule's number is simply its
 * position in the table, which the checker relies on when it picks the test to run. Ids are
 * translated back into numbers by searching the same tables, so each id is written in one place
 * only.
 */
#include "quirewell/a11y/check.hpp"

namespace qw::a11y {

// The order is part of the contract. "title" stands at position 5 and check() tests it in case 5,
// so a rule inserted in the middle would shift every later one onto the wrong test. Add new rules
// at the end or renumber the cases, the manual list and default_checks() too. The ids are what
// rule_from_id() compares, so they must stay unique: a repeated one would only ever give the first
// position.
const std::array<Rule, RULE_COUNT> RULES = {{
    {"permission-flag", Category::Document, "Accessibility permission flag", "Accessibility permission flag is set",
     "Security settings must allow assistive technology to read the content (\"Enable text access for screen reader devices\"). Change the document's security to allow it."},
    {"image-only", Category::Document, "Image-only PDF", "Document is not image-only PDF",
     "Pages that are only pictures of text can't be read aloud or searched. Recognize text (OCR) to add a text layer."},
    {"tagged-pdf", Category::Document, "Tagged PDF", "Document is tagged PDF",
     "Tags give the document a logical structure that assistive technology follows. Tag the document (Automatically tag PDF)."},
    {"logical-reading-order", Category::Document, "Logical Reading Order", "Document structure provides a logical reading order",
     "Check that the tags read in the order a sighted reader would. Use the Reading Order tool or the Tags panel to correct it."},
    {"primary-language", Category::Document, "Primary language", "Text language is specified",
     "Screen readers choose their voice from the document's language. Set it in Document Properties > Advanced > Language."},
    {"title", Category::Document, "Title", "Document title is showing in title bar",
     "The window should show a meaningful title rather than the file name. Set a title and Initial View > Show: Document Title."},
    {"bookmarks", Category::Document, "Bookmarks", "Bookmarks are present in large documents",
     "Documents of more than 20 pages need bookmarks for navigation. Add bookmarks for the main sections."},
    {"color-contrast", Category::Document, "Color contrast", "Document has appropriate color contrast",
     "Text must contrast enough with its background for people with low vision. Check the colours by eye or with a contrast tool."},
    {"tagged-content", Category::PageContent, "Tagged content", "All page content is tagged",
     "Everything on a page must be tagged or marked as an artifact (decoration, headers, footers). Tag the untagged content."},
    {"tagged-annotations", Category::PageContent, "Tagged annotations", "All annotations are tagged",
     "Comments, links and fields must be in the tag tree to be announced. Tag the annotations."},
    {"tab-order", Category::PageContent, "Tab order", "Tab order is consistent with structure order",
     "Pages with links, comments or fields should tab in structure order. The fix sets each page's tab order to Use Document Structure."},
    {"character-encoding", Category::PageContent, "Character encoding", "Reliable character encoding is provided",
     "Fonts must map their characters to Unicode so text can be read and copied. Fix the fonts or recreate the PDF."},
    {"tagged-multimedia", Category::PageContent, "Tagged multimedia", "All multimedia objects are tagged",
     "Video, sound and rich media must be tagged to be announced. Tag the multimedia annotations."},
    {"screen-flicker", Category::PageContent, "Screen flicker", "Page will not cause screen flicker",
     "Animation that flashes can cause seizures. Check scripts and media for flicker."},
    {"scripts", Category::PageContent, "Scripts", "No inaccessible scripts",
     "Scripted content must be usable with a keyboard and assistive technology. Check the document's scripts."},
    {"timed-responses", Category::PageContent, "Timed responses", "Page does not require timed responses",
     "People may need more time to respond. Check that nothing has a time limit."},
    {"navigation-links", Category::PageContent, "Navigation links", "Navigation links are not repetitive",
     "Repeated navigation links should be skippable. Check links that appear on every page."},
    {"tagged-form-fields", Category::Forms, "Tagged form fields", "All form fields are tagged",
     "Form fields must be in the tag tree (Form tags) to be announced. Tag the form fields."},
    {"field-descriptions", Category::Forms, "Field descriptions", "All form fields have description",
     "Each field needs a tooltip that says what to enter. Add one in Field Properties > General > Tooltip."},
    {"figures-alt-text", Category::AlternateText, "Figures alternate text", "Figures require alternate text",
     "Pictures need alternate text that describes them, or must be marked decorative. Add alternate text to each figure."},
    {"nested-alt-text", Category::AlternateText, "Nested alternate text", "Alternate text that will never be read",
     "Alternate text inside an element that already has alternate text is never read. Remove the inner alternate text."},
    {"alt-text-associated", Category::AlternateText, "Associated with content", "Alternate text must be associated with some content",
     "Alternate text on an element without page content is never reached. Remove it or attach the element to content."},
    {"alt-text-hides-annotation", Category::AlternateText, "Hides annotation", "Alternate text should not hide annotation",
     "Alternate text on an element that contains a link or field hides that annotation from assistive technology. Move the alternate text."},
    {"other-elements-alt-text", Category::AlternateText, "Other elements alternate text", "Other elements that require alternate text",
     "Formulas and similar non-text elements need alternate text. Add alternate text to them."},
    {"table-rows", Category::Tables, "Rows", "TR must be a child of Table, THead, TBody, or TFoot",
     "Table rows belong directly in a table or its head, body or foot. Fix the table's tags."},
    {"table-cells", Category::Tables, "TH and TD", "TH and TD must be children of TR",
     "Table cells belong in a row. Fix the table's tags."},
    {"table-headers", Category::Tables, "Headers", "Tables should have headers",
     "Header cells (TH) tell listeners what each column or row holds. Mark the header cells."},
    {"table-regularity", Category::Tables, "Regularity", "Tables must contain the same number of columns in each row and rows in each column",
     "Irregular tables confuse cell navigation. Give every row the same number of cells (counting spans)."},
    {"table-summary", Category::Tables, "Summary", "Tables must have a summary",
     "A summary describes the table's purpose and layout. Add a Summary attribute to each table."},
    {"list-items", Category::Lists, "List items", "LI must be a child of L", "List items belong in a list. Fix the list's tags."},
    {"lbl-lbody", Category::Lists, "Lbl and LBody", "Lbl and LBody must be children of LI",
     "List labels and bodies belong in a list item. Fix the list's tags."},
    {"heading-nesting", Category::Headings, "Appropriate nesting", "Appropriate nesting",
     "Heading levels shouldn't skip (an H1 followed by an H3). Retag the headings."},
}};

// The wording a reader sees, in the summary list and in the status column of the report. It may
// contain spaces, which is why the CSS class has a function of its own.
std::string_view status_label(RuleStatus status) {
    // There is no default case, so compilers that check enum switches can warn when a new status
    // has no label.
    switch (status) {
    case RuleStatus::Passed: return "Passed";
    case RuleStatus::Failed: return "Failed";
    case RuleStatus::Manual: return "Needs manual check";
    case RuleStatus::Skipped: return "Skipped";
    }
    // Reached only by a value outside the four listed, such as one cast from a bad number. Such a
    // value reads as skipped, not as passed.
    return "Skipped";
}

// A single word for use as an HTML class. "Passed" and "Failed" are matched by the style sheet in
// report_html(), so changing either here without changing it there loses the colour. It differs
// from the label only for manual checks: "Manual" here, "Needs manual check" there.
std::string_view status_class(RuleStatus status) {
    switch (status) {
    case RuleStatus::Passed: return "Passed";
    case RuleStatus::Failed: return "Failed";
    case RuleStatus::Manual: return "Manual";
    case RuleStatus::Skipped: return "Skipped";
    }
    return "Skipped";
}

// Gives the heading for a category in the report.
std::string_view category_label(Category category) {
    // Indexed by the numeric value of Category, so the order must follow the enum and match
    // kCategoryIds below.
    static constexpr std::array<std::string_view, 7> labels = {
        "Document", "Page Content", "Forms", "Alternate Text", "Tables", "Lists", "Headings"};
    auto i = static_cast<std::size_t>(category);
    // A value past the end gives an empty text and no read outside the array. With 7 labels, 6
    // gives "Headings" and 7 gives "".
    return i < labels.size() ? labels[i] : "";
}

namespace {

// The stable names for categories, kept apart from the labels so that display wording can change
// without breaking a lookup. Both functions below use this one table, so an id given out by
// category_id() is found again by category_from_id().
constexpr std::array<std::string_view, 7> kCategoryIds = {
    "document", "page_content", "forms", "alternate_text", "tables", "lists", "headings"};

}  // namespace

// The returned view points at a string literal, so it stays valid for the whole run. Values out of
// range give an empty view.
std::string_view category_id(Category category) {
    auto i = static_cast<std::size_t>(category);
    return i < kCategoryIds.size() ? kCategoryIds[i] : "";
}

// Turns an id into the rule number used by CheckOptions and check(). "bookmarks", for example,
// gives 6.
std::optional<std::uint8_t> rule_from_id(std::string_view id) {
    // A linear search is enough for a table this small. The comparison is exact, so "Bookmarks" or
    // an id with a stray space isn't found.
    for (std::size_t i = 0; i < RULES.size(); ++i)
        if (RULES[i].id == id) return static_cast<std::uint8_t>(i);
    // Callers must test the result before using it: 0 is a real rule, permission-flag, and can't
    // stand for "not found".
    return std::nullopt;
}

// The reverse of category_id(), with the same exact matching: "alternate_text" is found, while the
// label "Alternate Text" is not.
std::optional<Category> category_from_id(std::string_view id) {
    // The cast is right only while the ids stand in the order of the enum. "tables" is found at
    // position 4 and becomes the category with value 4.
    for (std::size_t i = 0; i < kCategoryIds.size(); ++i)
        if (kCategoryIds[i] == id) return static_cast<Category>(i);
    return std::nullopt;
}

}  // namespace qw::a11y
