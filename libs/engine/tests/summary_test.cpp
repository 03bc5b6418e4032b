/*
 * Checks the comment summary first as plain text, then as a PDF. The text tests build annotation
 * lists by hand with comment() and with(), and compare the whole output of comment_summary_text,
 * so spacing and blank lines count too. The main PDF test opens a small document in a Session,
 * takes the text made from its annotations as the reference, and looks for those lines in what
 * pdftotext reads back. Checks that need an outside tool run only where it is found.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "quirewell/engine/summary.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;
using Info = render::AnnotationInfo;

// Pages count from 0 here and from 1 in the summary, so comment(2, ...) appears under "Page: 3".
// An author left out is absent, not an empty string.
Info comment(std::uint64_t page, std::string subtype, std::optional<std::string> author = {},
             std::optional<std::string> contents = {}) {
    Info c;
    c.page = page;
    c.subtype = std::move(subtype);
    c.author = std::move(author);
    c.contents = std::move(contents);
    return c;
}

// Works on its own copy, so it can wrap comment(). All three fields are overwritten: an argument
// left out or given as {} clears its field.
Info with(Info c, std::optional<std::string> name, std::optional<std::string> in_reply_to = {},
          std::optional<std::string> date = {}) {
    c.name = std::move(name);
    c.in_reply_to = std::move(in_reply_to);
    c.modified = std::move(date);
    return c;
}

TEST(SummaryText, NoCommentsSaysSo) {
    const std::string expected = "Summary of Comments on x.pdf\n\nThis document has no comments.\n";
    EXPECT_EQ(comment_summary_text("x.pdf", {}, SummarySort::Page), expected);
    // Only a reply and a state change: nothing is top-level.
    Info state = comment(0, "Text");
    state.in_reply_to = "n1";
    state.state = "Accepted";
    // No entry named n1 is in the list, and a reply whose parent is missing is still not promoted
    // to top level.
    const std::vector<Info> only = {with(comment(0, "Text"), {}, "n1"), state};
    for (SummarySort sort : {SummarySort::Page, SummarySort::Author, SummarySort::Date, SummarySort::Type})
        EXPECT_EQ(comment_summary_text("x.pdf", only, sort), expected);
}

// A page without comments gets no heading, so index 1 is skipped between "Page: 1" and "Page: 3".
// An absent author or date keeps its label with nothing after it, and absent contents add no line
// before the blank one that closes the entry.
TEST(SummaryText, PageOrderNumbersPerPageUnderHeadings) {
    const std::vector<Info> list = {
        with(comment(0, "Text", "Ann", "first"), "n1", {}, "2024-01-02 10:00"),
        comment(0, "Square", "Bob"),
        comment(2, "Highlight", {}, "two\nlines"),
    };
    EXPECT_EQ(comment_summary_text("x.pdf", list, SummarySort::Page),
              "Summary of Comments on x.pdf\n\n"
              "Page: 1\n"
              "Number: 1  Author: Ann  Subject: Sticky Note  Date: 2024-01-02 10:00\n"
              "first\n"
              "\n"
              "Number: 2  Author: Bob  Subject: Rectangle  Date: \n"
              "\n"
              "Page: 3\n"
              "Number: 1  Author:   Subject: Highlight  Date: \n"
              "two\nlines\n"
              "\n");
}

// Page order follows the list and does not sort by page: pages 0, 1, 0 give the heading "Page: 1"
// twice, with numbering starting over at the second.
TEST(SummaryText, NumberingRestartsWheneverThePageChanges) {
    const std::vector<Info> list = {comment(0, "Text"), comment(1, "Text"), comment(0, "Text")};
    EXPECT_EQ(comment_summary_text("t", list, SummarySort::Page),
              "Summary of Comments on t\n\n"
              "Page: 1\nNumber: 1  Author:   Subject: Sticky Note  Date: \n\n"
              "Page: 2\nNumber: 1  Author:   Subject: Sticky Note  Date: \n\n"
              "Page: 1\nNumber: 1  Author:   Subject: Sticky Note  Date: \n\n");
}

// Numbers are given in list order before sorting, so the Polygon stays number 2 of page 1 even
// where it prints first. "B" (0x42) comes before "a" (0x61), an absent value before both, and the
// two "a" authors stay in list order.
TEST(SummaryText, SortsAreStableAndCompareBytesAbsentFirst) {
    const std::vector<Info> list = {
        with(comment(0, "Square", "a"), {}, {}, "2024-02-01"),
        with(comment(0, "Polygon", {}), {}, {}, "2024-01-01"),
        with(comment(2, "Text", "B"), {}, {}, {}),
        with(comment(2, "Circle", "a"), {}, {}, "2023-12-31"),
    };
    std::vector<Info> cloud = list;
    // Sorting by type uses the displayed name. With this intent the entry reads "Cloud" and leads;
    // as "Polygon" it would fall between Oval and Rectangle.
    cloud[1].intent = "PolygonCloud";
    const std::string title = "Summary of Comments on x\n\n";
    struct Case {
        SummarySort sort;
        const std::vector<Info>* list;
        std::string body;
    } cases[] = {
        {SummarySort::Author, &list,
         "Number: 2  Author:   Subject: Polygon  Page: 1  Date: 2024-01-01\n\n"
         "Number: 1  Author: B  Subject: Sticky Note  Page: 3  Date: \n\n"
         "Number: 1  Author: a  Subject: Rectangle  Page: 1  Date: 2024-02-01\n\n"
         "Number: 2  Author: a  Subject: Oval  Page: 3  Date: 2023-12-31\n\n"},
        {SummarySort::Date, &list,
         "Number: 1  Author: B  Subject: Sticky Note  Page: 3  Date: \n\n"
         "Number: 2  Author: a  Subject: Oval  Page: 3  Date: 2023-12-31\n\n"
         "Number: 2  Author:   Subject: Polygon  Page: 1  Date: 2024-01-01\n\n"
         "Number: 1  Author: a  Subject: Rectangle  Page: 1  Date: 2024-02-01\n\n"},
        {SummarySort::Type, &cloud,
         "Number: 2  Author:   Subject: Cloud  Page: 1  Date: 2024-01-01\n\n"
         "Number: 2  Author: a  Subject: Oval  Page: 3  Date: 2023-12-31\n\n"
         "Number: 1  Author: a  Subject: Rectangle  Page: 1  Date: 2024-02-01\n\n"
         "Number: 1  Author: B  Subject: Sticky Note  Page: 3  Date: \n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comment_summary_text("x", *c.list, c.sort), title + c.body) << static_cast<int>(c.sort);
}

// Replies print in list order under the top-level comment they name, whatever their page: Cy's has
// page index 3 but appears under "Page: 1". Their text is indented line by line: "a\r\nb\n" gives
// two lines without the CR, the lone CR in "x\r" stays, and "\n" gives one blank indented line.
// Ann's empty contents give no line.
TEST(SummaryText, RepliesFollowTheirParentOnly) {
    const std::vector<Info> list = {
        with(comment(0, "Text", "Ann", ""), "n1"),
        with(comment(0, "Square", "Bob"), {}),  // no unique name: no replies
        with(comment(3, "Text", "Cy", "a\r\nb\n"), "r1", "n1", "d1"),
        with(comment(0, "Text", "Di", "deep"), "r2", "r1"),  // answers a reply: nowhere
        with(comment(1, "Text", "Ed", "x\r"), {}, "n1"),
        with(comment(1, "Text", "Fay", "\n"), {}, "n1"),
        [] {
            // Names n1 as its parent, as the replies of Cy, Ed and Fay do; only the state set
            // below keeps it out of the output.
            Info accepted = with(comment(0, "Text", "Gus", "Accepted"), {}, "n1");
            accepted.state = "Accepted";
            return accepted;
        }(),
    };
    EXPECT_EQ(comment_summary_text("x", list, SummarySort::Page),
              "Summary of Comments on x\n\n"
              "Page: 1\n"
              "Number: 1  Author: Ann  Subject: Sticky Note  Date: \n"
              "    Author: Cy  Subject: Reply  Date: d1\n"
              "    a\n"
              "    b\n"
              "    Author: Ed  Subject: Reply  Date: \n"
              "    x\r\n"
              "    Author: Fay  Subject: Reply  Date: \n"
              "    \n"
              "\n"
              "Number: 2  Author: Bob  Subject: Rectangle  Date: \n"
              "\n");
}

// A subtype with no display name prints as it is, and matching is by exact case, for subtypes
// ("square") and intents ("polygoncloud") alike. An intent without a name of its own, such as
// LineArrow, leaves the subtype to decide.
TEST(SummaryText, TypeNames) {
    const struct {
        std::string subtype;
        std::optional<std::string> intent;
        std::string name;
    } cases[] = {
        {"Text", {}, "Sticky Note"},          {"FreeText", {}, "Text Box"},
        {"Square", {}, "Rectangle"},          {"Circle", {}, "Oval"},
        {"PolyLine", {}, "Polygonal Line"},   {"StrikeOut", {}, "Strikethrough"},
        {"Caret", {}, "Inserted Text"},       {"Ink", {}, "Pencil"},
        {"FileAttachment", {}, "File Attachment"}, {"Redact", {}, "Redaction"},
        {"3D", {}, "3D"},                     {"square", {}, "square"},
        {"FreeText", "FreeTextCallout", "Callout"},
        {"FreeText", "FreeTextTypeWriter", "Typewriter"},
        {"Square", "PolygonCloud", "Cloud"},  // the intent decides whatever the subtype
        {"Line", "LineArrow", "Line"},
        {"Polygon", "polygoncloud", "Polygon"},
    };
    for (const auto& c : cases) {
        Info info = comment(0, c.subtype);
        info.intent = c.intent;
        EXPECT_EQ(comment_type_name(info), c.name) << c.subtype;
        // annotation_type_name sees only the subtype, so it is compared only where no intent could
        // change the name.
        if (!c.intent) {
            EXPECT_EQ(annotation_type_name(c.subtype), c.name);
        }
    }
}

// Page 1: a note with a reply; page 2: a square.
std::string commented() {
    // The reply points at its parent by object (/IRT 5 0 R), while the summary matches replies by
    // name, so object 5 needs its /NM. No annotation has a date, which is why the expected dates
    // are blank.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R] >>");
    b.add(5, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /T (Ann) /Contents (Check the total) /NM (n1) >>");
    b.add(6, "<< /Type /Annot /Subtype /Text /Rect [10 40 30 60] /T (Bob) /Contents (Done) /IRT 5 0 R >>");
    b.add(7, "<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] /T (Cy) /Contents (Boxed) >>");
    return b.build();
}

// Runs of blanks as one space, none at the ends of lines.
std::string squeeze(std::string_view text) {
    // At most one space is pending at the end of out, so a single pop before a newline is enough:
    // "Date: \n    Done" becomes "Date:\nDone". Newlines are kept, even several in a row.
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
        if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
        out += blank ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(SummaryPdf, UnknownDocumentChangesNothing) {
    Session s;
    EXPECT_EQ(comment_summary_pdf(s, 7, SummarySort::Page).error().kind, Error::Kind::NoSuchDocument);
    EXPECT_EQ(to_string(comment_summary_pdf(s, 7, SummarySort::Page).error()), "no such document");
    EXPECT_TRUE(s.documents().empty());
}

TEST(SummaryPdf, TextInALetterPageDocumentLeavingTheSourceAlone) {
    Session s;
    s.hooks.clock = [] { return std::int64_t{1736035200}; };
    auto id = s.open("x.pdf", std::nullopt, shared(commented()), std::nullopt);
    ASSERT_TRUE(id);
    const OpenDocument& doc = *s.find(*id);
    // Taken before the summary is made, to show afterwards that neither the source's bytes nor its
    // change counter moved.
    const cos::SharedBytes before = doc.bytes();
    const std::uint64_t counter = doc.change_counter();

    const std::string text = comment_summary_text("x.pdf", doc.report().annotations, SummarySort::Author);
    EXPECT_EQ(text,
              "Summary of Comments on x.pdf\n\n"
              "Number: 1  Author: Ann  Subject: Sticky Note  Page: 1  Date: \n"
              "Check the total\n"
              "    Author: Bob  Subject: Reply  Date: \n"
              "    Done\n"
              "\n"
              "Number: 1  Author: Cy  Subject: Rectangle  Page: 2  Date: \n"
              "Boxed\n"
              "\n");

    auto pdf = comment_summary_pdf(s, *id, SummarySort::Author);
    ASSERT_TRUE(pdf) << to_string(pdf.error());
    EXPECT_EQ(doc.bytes(), before);
    EXPECT_EQ(doc.change_counter(), counter);
    EXPECT_FALSE(doc.dirty());
    EXPECT_TRUE(doc.edit_state()->undo.empty());

    TempDir dir;
    const std::string path = dir.file("summary.pdf");
    write_file(path, bytes_text(*pdf));
    if (have_tool("qpdf")) {
        int status = 0;
        run_capture(fmt::format("qpdf --check '{}' >/dev/null 2>&1", path), &status);
        EXPECT_EQ(status, 0);
    }
    if (have_tool("pdfinfo")) {
        const std::string info = run_capture(fmt::format("pdfinfo '{}' 2>/dev/null", path));
        EXPECT_NE(info.find("Title:           Summary of Comments on x.pdf\n"), std::string::npos) << info;
        // US Letter is 8.5 x 11 inches; at 72 points per inch that is 612 x 792.
        EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
    }
    if (have_tool("pdftotext")) {
        // Every line of the summary comes back, runs of blanks read as one.
        const std::string out = squeeze(run_capture(fmt::format("pdftotext -layout '{}' - 2>/dev/null", path)));
        std::size_t from = 0, lines = 0;
        for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string line = squeeze(text.substr(from, end - from));
            // An empty line would be found anywhere in the output, so it proves nothing and is not
            // counted.
            if (line.empty()) continue;
            ++lines;
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        }
        // The title, three header lines and three lines of contents make 7. The count also fails
        // the test if the loop compared nothing.
        EXPECT_EQ(lines, 7u);
    }
}

}  // namespace
}  // namespace qw::engine
