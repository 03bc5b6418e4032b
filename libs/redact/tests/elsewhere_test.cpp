// The words under the marks, and the places outside the page content that still hold them after
// apply: what the result notice tells the person to clear with Remove hidden information.
#include <gtest/gtest.h>

#include "quirewell/filters/filters.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "fixture_helpers.hpp"
#include "tool_helpers.hpp"

namespace qw::redact {
namespace {

using ::qw::testing::PdfBuilder;
using testing::advance;
using testing::helvetica;
using testing::load;
using testing::stream;

// "Ada Lovelace wrote" at 20 pt with a mark over "Ada Lovelace"; `extra` holds more objects and
// `catalog` more catalog entries, `trailer` more trailer entries.
std::string names_file(std::string_view catalog, std::string_view trailer,
                       const std::vector<std::pair<int, std::string>>& extra, std::string_view annots = "") {
    // Right edge of the marked words: the text starts at x 100, and the advance at 20 pt of "Ada
    // Lovelace", without the space that follows, leads to x1. The mark ends 0.5 pt further on,
    // inside that space, so it covers both words and leaves "wrote" alone.
    const double x1 = 100 + advance("Ada Lovelace", 20);
    auto b = PdfBuilder::minimal();
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog));
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                         "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R {}] >>",
                         annots));
    b.add(4, stream("BT /F1 20 Tf 100 700 Td (Ada Lovelace wrote) Tj ET"));
    b.add(5, helvetica());
    b.add(6, fmt::format("<< /Type /Annot /Subtype /Redact /Rect [99 690 {} 722] >>", x1 + 0.5));
    // Objects 1 to 6 are taken by the page built above, so the cases number their own objects from
    // 10.
    for (const auto& [number, body] : extra) b.add(number, body);
    // The entries go after those the builder already has, so a space must part them.
    if (!trailer.empty()) b.trailer += " " + std::string(trailer);
    return b.build();
}

TEST(Elsewhere, TheMarkedWordsAreTheTextUnderTheMarks) {
    auto doc = load(names_file("", "", {}));
    // The words come back one by one, in the order of the text, and "wrote" is absent because it
    // lies right of the mark.
    EXPECT_EQ(marked_words(doc, collect_marks(doc)), (std::vector<std::string>{"Ada", "Lovelace"}));
}

// `data` deflated, as a stream whose dictionary holds `entries` too.
std::string deflated(std::string_view data, std::string_view entries) {
    // The span only views the characters of `data`, reinterpreted as bytes; nothing is copied
    // before the encoder reads them.
    const auto packed = filters::flate_encode(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    // /Length counts the packed bytes, not those of `data`. The string is built from a pair of
    // iterators so that zero bytes in the packed data are kept.
    return fmt::format("<< {} /Filter /FlateDecode /Length {} >>\nstream\n{}\nendstream", entries, packed.size(),
                       std::string(packed.begin(), packed.end()));
}

// Each case hides the marked words, or none, in one kind of place, runs the whole of apply and
// compares the places reported. The page itself is the same in all cases, so only the added
// objects and entries decide the result.
TEST(Elsewhere, ApplyNamesEachPlaceThatStillHoldsAMarkedWord) {
    struct Case {
        const char* what;
        std::string catalog, trailer;
        std::vector<std::pair<int, std::string>> extra;
        std::string annots;
        // The expected places in the order they are reported; an empty list also means that no
        // note is expected.
        std::vector<std::string> places;
    };
    // Three cases contain loops: a bookmark whose /Next is itself, a field listed among the kids
    // of its own kid, and a name tree node that lists its parent and itself. The walk must end in
    // each, and in the last two it must still reach object 12, which is listed after the loop. In
    // the list box case the match is the second of the chosen values, so looking at the first
    // alone would miss it.
    const std::vector<Case> cases = {
        {"nowhere else", "", "", {{10, "<< /Author (Someone Else) >>"}}, "", {}},
        {"the author, case ignored", "", "/Info 10 0 R", {{10, "<< /Author (ADA LOVELACE) >>"}}, "",
         {"document information"}},
        {"XMP", "/Metadata 10 0 R", "", {{10, stream("<x:xmpmeta><dc:creator>Ada Lovelace</dc:creator></x:xmpmeta>",
                                                   "/Type /Metadata /Subtype /XML")}}, "", {"XMP metadata"}},
        {"a nested bookmark", "/Outlines 10 0 R", "",
         {{10, "<< /First 11 0 R /Last 11 0 R >>"}, {11, "<< /Title (Intro) /Parent 10 0 R /First 12 0 R /Last 12 0 R >>"},
          {12, "<< /Title (On Lovelace) /Parent 11 0 R >>"}}, "", {"bookmarks"}},
        {"a looping bookmark list", "/Outlines 10 0 R", "",
         {{10, "<< /First 11 0 R >>"}, {11, "<< /Title (Intro) /Next 11 0 R >>"}}, "", {}},
        {"a note's text", "", "", {{10, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (ask Lovelace) >>"}},
         "10 0 R", {"comment texts"}},
        {"a field value in a kid", "/AcroForm << /Fields [10 0 R] >>", "",
         {{10, "<< /T (who) /Kids [11 0 R] >>"}, {11, "<< /T (name) /FT /Tx /V (Ada) /Parent 10 0 R >>"}}, "",
         {"form values"}},
        {"an attachment's name", "/Names << /EmbeddedFiles << /Names [(lovelace.txt) 10 0 R] >> >>", "",
         {{10, "<< /Type /Filespec /F (lovelace.txt) >>"}}, "", {"attachment names"}},
        {"a compressed XMP packet", "/Metadata 10 0 R", "",
         {{10, deflated("<x:xmpmeta><dc:title>Lovelace papers</dc:title></x:xmpmeta>", "/Type /Metadata /Subtype /XML")}},
         "", {"XMP metadata"}},
        {"an author in UTF-16", "", "/Info 10 0 R", {{10, "<< /Author <FEFF004100640061> >>"}}, "",
         {"document information"}},
        {"a note's rich text only", "", "",
         {{10, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /RC (<body><p>Lovelace</p></body>) >>"}}, "10 0 R",
         {"comment texts"}},
        {"a file attachment comment's file", "", "",
         {{10, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS 11 0 R >>"},
          {11, "<< /Type /Filespec /UF (ada.txt) >>"}}, "10 0 R", {"attachment names"}},
        {"a list box's chosen values", "/AcroForm << /Fields [10 0 R] >>", "",
         {{10, "<< /T (names) /FT /Ch /Ff 2097152 /Opt [(Ada) (Bob)] /V [(Bob) (Ada)] >>"}}, "", {"form values"}},
        {"a field value by reference", "/AcroForm << /Fields [10 0 R] >>", "",
         {{10, "<< /T (who) /FT /Tx /V 11 0 R >>"}, {11, "(Lovelace)"}}, "", {"form values"}},
        {"a value the kids inherit", "/AcroForm << /Fields [10 0 R] >>", "",
         {{10, "<< /T (who) /FT /Tx /V (Lovelace) /Kids [11 0 R] >>"}, {11, "<< /T (name) /Parent 10 0 R >>"}}, "",
         {"form values"}},
        {"a field among its own kids", "/AcroForm << /Fields [10 0 R] >>", "",
         {{10, "<< /T (who) /Kids [11 0 R] >>"}, {11, "<< /T (name) /Kids [10 0 R 12 0 R] >>"},
          {12, "<< /T (last) /FT /Tx /V (Ada) >>"}}, "", {"form values"}},
        {"an attachment name tree that loops", "/Names << /EmbeddedFiles 10 0 R >>", "",
         {{10, "<< /Kids [11 0 R] >>"}, {11, "<< /Kids [10 0 R 11 0 R 12 0 R] >>"},
          {12, "<< /Names [(notes.txt) 13 0 R] >>"}, {13, "<< /Type /Filespec /F (x) /Desc (for Lovelace) >>"}}, "",
         {"attachment names"}},
        {"two places, in order", "/Outlines 11 0 R", "/Info 10 0 R",
         {{10, "<< /Title (Ada) >>"}, {11, "<< /First 12 0 R >>"}, {12, "<< /Title (Lovelace) >>"}}, "",
         {"document information", "bookmarks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // apply changes the document, so each case loads a new one.
        auto doc = load(names_file(c.catalog, c.trailer, c.extra, c.annots));
        const auto report = apply(doc);
        // The report is read through the result below, so a failed apply has to end the test here.
        ASSERT_TRUE(report) << to_string(report.error());
        EXPECT_EQ(report->still_elsewhere, c.places);
        const auto note = elsewhere_note(*report);
        // A note exists exactly when at least one place is reported.
        EXPECT_EQ(note.has_value(), !c.places.empty());
        // Only the name of the command is looked for here; the full wording is checked in
        // TheNoteListsThePlaces.
        if (note) { EXPECT_NE(note->find("Remove hidden information"), std::string::npos) << *note; }
    }
}

// Objects 11 to 5010 are 5000 bookmarks, each the first child of the one before, and the word
// stands in the title of object 5011 below them all. The empty result shows that the walk gives up
// before that depth, so a file with extreme nesting can't keep it going down.
TEST(Elsewhere, ADeepOutlineIsReadOnlySoFar) {
    std::vector<std::pair<int, std::string>> items{{10, "<< /First 11 0 R >>"}};
    // The last pass, with i = 5010, points /First at object 5011, which is added after the loop.
    for (int i = 11; i < 5011; ++i) items.emplace_back(i, fmt::format("<< /Title (level) /First {} 0 R >>", i + 1));
    items.emplace_back(5011, "<< /Title (Lovelace) >>");
    auto doc = load(names_file("/Outlines 10 0 R", "", items));
    // places_holding is called directly with the word, so neither the marks nor apply play a part.
    EXPECT_TRUE(places_holding(doc, std::vector<std::string>{"Lovelace"}).empty());
}

// Both "Ad" and "a" occur inside the author "Ada", so a bare substring search would report them.
// They must give nothing, since such short pieces turn up in almost any text, while the three
// letters of "ada" are enough and match without regard to case.
TEST(Elsewhere, ShortWordsAreNoEvidence) {
    auto doc = load(names_file("", "/Info 10 0 R", {{10, "<< /Author (Ada) >>"}}));
    EXPECT_TRUE(places_holding(doc, std::vector<std::string>{"Ad", "a"}).empty());
    EXPECT_EQ(places_holding(doc, std::vector<std::string>{"ada"}), std::vector<std::string>{"document information"});
}

TEST(Elsewhere, TheNoteListsThePlaces) {
    ApplyReport report;
    // A report with no places gives no note at all, not an empty text.
    EXPECT_EQ(elsewhere_note(report), std::nullopt);
    report.still_elsewhere = {"document information", "bookmarks", "form values"};
    // Commas part the places and "and" stands before the last one. Comparing the optional with a
    // string also fails if there is no note.
    EXPECT_EQ(elsewhere_note(report), "The marked words still occur in the document information, bookmarks and form "
                                      "values: use Remove hidden information to remove them");
}

}  // namespace
}  // namespace qw::redact
