/*
 * Asks open documents and their session for information: titles, page boxes, paragraphs, images,
 * redaction marks, security and the current time. A test builds a small PDF in memory, opens it in
 * a Session and compares the answers, while the corpus test takes its expected values from qpdf.
 * Hooks on the session replace the loader or the clock; the loader hook has to be set before the
 * document is opened. A loader that throws leaves a document that is open but can't be edited, and
 * its queries must still answer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "quirewell/create/extract.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/export/layout.hpp"
#include "quirewell/organize/boxes.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;

constexpr std::int64_t kJan5th2025 = 1736035200;  // 2025-01-05 00:00:00 UTC

// Stands in for a structure that can't be read. Opening must still succeed, because the failure
// only takes away the parts that need the loaded document.
Loader throwing_loader() {
    return [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("boom");
    };
}

// The document is looked up in the session, so the session must outlive the reference. A failed
// open throws, which makes the calling test fail with the reason and avoids using an empty id.
OpenDocument& open_in(Session& s, const std::string& pdf, std::string name = "doc.pdf", Password password = {}) {
    auto id = s.open(std::move(name), std::nullopt, shared(pdf), std::move(password));
    if (!id) throw std::runtime_error(render::to_string(id.error()));
    return *s.find(*id);
}

// The title goes into a PDF string as it is, so it must not contain backslashes or unbalanced
// parentheses. Spaces survive, which the trimming tests rely on.
std::string with_info(const std::string& title, bool display_title) {
    PdfBuilder b;
    b.add(1, std::string("<< /Type /Catalog /Pages 2 0 R ") +
                 (display_title ? "/ViewerPreferences << /DisplayDocTitle true >>" : "") + " >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.add(4, "<< /Title (" + title + ") >>");
    // The title is found only through the Info entry of the trailer, so object 4 has to be named
    // here.
    b.trailer = "/Root 1 0 R /Info 4 0 R";
    return b.build();
}

// A page drawing two 2 x 2 RGB images, with two redaction marks and a square comment.
std::string two_images() {
    const std::string content = "q 20 0 0 20 10 10 cm /Im1 Do Q q 20 0 0 20 50 50 cm /Im2 Do Q";
    // 2 x 2 pixels with 3 components of one byte each need 12 bytes.
    const std::string samples(12, '\x7F');
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> >> /Annots [7 0 R 8 0 R 9 0 R] >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    for (std::uint32_t n : {5u, 6u})
        b.add(n, fmt::format("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Length {} >>\nstream\n{}\nendstream",
                             samples.size(), samples));
    b.add(7, "<< /Type /Annot /Subtype /Redact /Rect [0 0 10 10] >>");
    b.add(8, "<< /Type /Annot /Subtype /Square /Rect [20 20 30 30] >>");
    b.add(9, "<< /Type /Annot /Subtype /Redact /Rect [40 40 50 50] >>");
    return b.build();
}

// Lists come back empty and optional answers come back without a value. The title falls back to
// the file name even though the PDF asks for "Report" to be shown, since neither the title nor the
// flag could be read.
TEST(Queries, ReadOnlyDocumentAnswersEmpty) {
    Session s;
    s.hooks.loader = throwing_loader();
    OpenDocument& d = open_in(s, with_info("Report", true), "Scan.PDF");
    EXPECT_TRUE(d.page_boxes().empty());
    EXPECT_TRUE(d.repair_notes().empty());
    EXPECT_TRUE(d.page_paragraphs(0).empty());
    EXPECT_EQ(d.display_title(), "Scan.PDF");
    EXPECT_FALSE(d.security_summary());
    EXPECT_EQ(d.save_page_image(0, 0).error(), "the document can't be read");
}

TEST(Queries, DisplayTitle) {
    struct Case {
        std::string title;
        bool display;
        std::string expected;
    };
    // The document's title is shown only if the flag is set and something is left after trimming.
    // In the other cases the file name is used.
    const Case cases[] = {
        {"  Quarterly report ", true, "Quarterly report"},
        {"   ", true, "doc.pdf"},
        {"Quarterly report", false, "doc.pdf"},
    };
    for (const Case& c : cases) {
        Session s;
        EXPECT_EQ(open_in(s, with_info(c.title, c.display)).display_title(), c.expected) << "[" << c.title << "]";
    }
}

// accessibility_fix takes a rule number and an optional value and returns an edit for the caller
// to apply. The test looks inside those edits.
TEST(Queries, AccessibilityFixes) {
    Session s;
    OpenDocument& d = open_in(s, with_info("  Annual ", false), "scan.pdf.PDF");

    // A blank value counts as missing. No language can be worked out from the document, so this is
    // an error and not a fallback.
    EXPECT_EQ(d.accessibility_fix(4, "  ").error(), "give the document language (for example en-US)");
    const auto lang = d.accessibility_fix(4, " en-US ");
    ASSERT_TRUE(lang);
    ASSERT_TRUE(std::holds_alternative<SetInitialView>(lang->value));
    EXPECT_EQ(std::get<SetInitialView>(lang->value).view.lang, "en-US");

    // With no value the document's own title is used, and a given value takes precedence over it.
    // Both are trimmed.
    for (const auto& [value, expected] : {std::pair{std::optional<std::string_view>{}, "Annual"},
                                          std::pair{std::optional<std::string_view>{" Given "}, "Given"}}) {
        const auto title = d.accessibility_fix(5, value);
        ASSERT_TRUE(title);
        const auto& batch = std::get<Batch>(title->value);
        EXPECT_EQ(batch.label, "Set document title");
        // Two edits are needed because a title alone isn't shown: without the display flag,
        // viewers and display_title use the file name. As one batch they share a single label.
        ASSERT_EQ(batch.edits.size(), 2u);
        EXPECT_EQ(std::get<SetInfo>(batch.edits[0].value).value, expected);
        EXPECT_TRUE(std::get<SetInitialView>(batch.edits[1].value).view.display_doc_title);
    }

    const auto tabs = d.accessibility_fix(10, std::nullopt);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(std::get<SetTabOrder>(tabs->value).pages, PageList{0});
    EXPECT_EQ(std::get<SetTabOrder>(tabs->value).order, forms::TabOrder::Structure);

    // A known rule without a fix is named by its title, an unknown number by the number itself, so
    // an index out of range is also answered with an error.
    EXPECT_EQ(d.accessibility_fix(2, std::nullopt).error(), "\"Tagged PDF\" has no automatic fix");
    EXPECT_EQ(d.accessibility_fix(200, std::nullopt).error(), "\"rule 200\" has no automatic fix");

    // Without a readable structure the title falls back to the name without its extensions.
    Session broken;
    broken.hooks.loader = throwing_loader();
    const auto fallback = open_in(broken, with_info("Annual", false), "scan.pdf.PDF").accessibility_fix(5, "");
    ASSERT_TRUE(fallback);
    // One extension is removed, whatever its case: "scan.pdf.PDF" becomes "scan.pdf". The empty
    // value passed in is treated as no title.
    EXPECT_EQ(std::get<SetInfo>(std::get<Batch>(fallback->value).edits[0].value).value, "scan.pdf");
}

TEST(Queries, PageBoxesAndParagraphs) {
    Session s;
    OpenDocument& d = open_in(s, one_page("BT /F1 12 Tf 20 100 Td (Hello there) Tj ET",
                                          "/CropBox [10 10 190 190] /Resources << /Font << /F1 << /Type /Font "
                                          "/Subtype /Type1 /BaseFont /Helvetica >> >> >>"));
    const auto boxes = d.page_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The crop box lies inside the media box here, so a mix-up of the two would show.
    EXPECT_EQ(boxes[0].media, (organize::Rect{0, 0, 200, 200}));
    EXPECT_EQ(boxes[0].crop, (organize::Rect{10, 10, 190, 190}));
    const auto paragraphs = d.page_paragraphs(0);
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(paragraphs[0].text, "Hello there");
    // A page index past the end gives an empty list, not an error.
    EXPECT_TRUE(d.page_paragraphs(5).empty());
}

TEST(Queries, RepairNotesComeFromTheLoad) {
    std::string broken = one_page("");
    // The 10 is the length of "startxref" and its line break, so the edit starts at the first
    // digit of the offset. Three characters replace three, which leaves the file's length
    // unchanged.
    broken.replace(broken.find("startxref\n") + 10, 3, "999");  // a cross-reference offset that points nowhere
    Session s;
    OpenDocument& d = open_in(s, broken);
    // A repaired file has to stay editable. Otherwise the notes would be empty for another reason,
    // as with the document that can't be read.
    ASSERT_TRUE(d.editable());
    EXPECT_FALSE(d.repair_notes().empty());
    Session clean;
    EXPECT_TRUE(open_in(clean, one_page("")).repair_notes().empty());
}

TEST(Queries, PlacedImages) {
    Session s;
    OpenDocument& d = open_in(s, two_images());
    auto first = d.save_page_image(0, 0);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->extension, "png");
    ASSERT_GT(first->bytes.size(), 8u);
    // A PNG file starts with an 8-byte signature whose second to fourth bytes spell "PNG".
    EXPECT_EQ(first->bytes[1], 'P');
    // Index 2 is the third image and is named so in the message. A missing page gets the same
    // wording, so callers handle one kind of error.
    EXPECT_EQ(d.save_page_image(0, 2).error(), "page 1 has no image 3");
    EXPECT_EQ(d.save_page_image(4, 0).error(), "page 5 has no image 1");
}

TEST(Queries, RedactionMarks) {
    Session s;
    // The page has three annotations, but the square comment is not a redaction mark.
    EXPECT_EQ(open_in(s, two_images()).redaction_mark_count(), 2u);
    EXPECT_EQ(open_in(s, one_page("")).redaction_mark_count(), 0u);
}

// Encrypted files of the corpus with a known password, each checked against qpdf's reading.
TEST(Queries, SecuritySummaryOfTheCorpus) {
    const std::filesystem::path corpus = QW_CORPUS_DIR;
    if (!std::filesystem::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus";
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not available";
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    std::string line;
    // The first line holds the column names and is dropped.
    std::getline(manifest, line);
    int checked = 0;
    std::set<std::string> labels;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
        while (cols.size() < 9) cols.emplace_back();
        // Columns 7 and 8 hold the user and the owner password. A question mark means that the
        // password isn't known.
        if (cols[3] != "encrypted" || cols[7] == "?" || cols[8] == "?") continue;
        const std::string path = (corpus / cols[0]).string();
        for (const bool owner : {true, false}) {
            const std::string password = owner ? cols[8] : cols[7];
            int status = 0;
            const std::string json = run_capture(
                fmt::format("qpdf --json --json-key=encrypt --password='{}' '{}' 2>/dev/null", password, path), &status);
            // No output means that qpdf couldn't answer for this password, so there is nothing to
            // compare with.
            if (json.empty()) continue;
            // The false argument makes the parser return a discarded value for bad JSON and not
            // throw, so one odd file doesn't end the test.
            const auto info = nlohmann::json::parse(json, nullptr, false);
            if (info.is_discarded() || !info["encrypt"]["encrypted"].get<bool>()) continue;
            const auto& p = info["encrypt"]["parameters"];
            const bool owner_matched = info["encrypt"]["ownerpasswordmatched"].get<bool>();
            std::string expected;
            // Below V 4 the cipher is RC4 and only the key length differs. From V 4 on the method
            // depends on the crypt filters, so it has to be asked for separately.
            if (p["V"].get<int>() < 4) {
                expected = p["bits"].get<int>() > 40 ? "RC4, 128-bit" : "RC4, 40-bit";
            } else {
                // qpdf's JSON and its --show-encryption disagree on /Identity streams; the latter is right.
                const std::string shown = run_capture(
                    fmt::format("qpdf --show-encryption --password='{}' '{}' 2>/dev/null", password, path));
                const std::string key = "stream encryption method: ";
                const auto at = shown.find(key);
                ASSERT_NE(at, std::string::npos) << path;
                // Takes the text between the end of the key and the line break. Its length is the
                // break's position minus the start of the match and the length of the key.
                const std::string m = shown.substr(at + key.size(), shown.find('\n', at) - at - key.size());
                expected = m == "RC4" ? "RC4, 128-bit" : m == "AESv2" ? "AES, 128-bit" : m == "AESv3" ? "AES, 256-bit"
                                                                                                     : "Attachments only";
            }
            Session s;
            auto id = s.open(cols[0], std::nullopt, shared(read_file(path)),
                             password.empty() ? Password{} : Password{password});
            ASSERT_TRUE(id) << path;
            const OpenDocument& d = *s.find(*id);
            // A document without a loaded structure gives no summary, so it is passed over and not
            // counted.
            if (!d.editable()) continue;
            const auto summary = d.security_summary();
            ASSERT_TRUE(summary) << path;
            EXPECT_EQ(summary->method, expected) << path;
            // P may be written as a negative number. It is read as a signed value and then wrapped
            // to 32 bits, so -4 becomes 0xFFFFFFFC.
            EXPECT_EQ(summary->permissions, static_cast<std::uint32_t>(p["P"].get<std::int64_t>())) << path;
            // The expected value comes from qpdf and not from the loop variable: if both columns
            // hold the same password, the user pass also opens the file as owner.
            EXPECT_EQ(summary->full_access, owner_matched) << path << (owner ? " (owner)" : " (user)");
            EXPECT_EQ(summary->opened_as_owner, summary->full_access);
            EXPECT_FALSE(summary->pending);
            labels.insert(summary->method);
            ++checked;
        }
    }
    // The loop skips files for several reasons, so without a minimum count and the two labels the
    // test could pass having compared nothing.
    EXPECT_GT(checked, 5);
    EXPECT_TRUE(labels.contains("RC4, 40-bit"));
    EXPECT_TRUE(labels.contains("AES, 256-bit"));
}

// Encryption is set straight on the loaded document and not saved. The summary must describe what
// the next save will write and mark it as pending. It claims no owner access, since nobody has
// opened the file with the owner password.
TEST(Queries, SecuritySummaryDescribesUnsavedProtection) {
    Session s;
    OpenDocument& d = open_in(s, one_page(""));
    EXPECT_FALSE(d.security_summary()) << "an unencrypted file has no summary";
    crypt::ProtectionSettings settings;
    settings.user_password = "u";
    settings.owner_password = "o";
    settings.permissions = -4;
    settings.method = crypt::ProtectionMethod::Aes128;
    ASSERT_TRUE(DocumentAccess::edit_state(d)->document.set_encryption(settings));
    auto summary = d.security_summary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->method, "AES, 128-bit");
    EXPECT_TRUE(summary->pending);
    EXPECT_FALSE(summary->full_access);
    EXPECT_FALSE(summary->opened_as_owner);
    DocumentAccess::edit_state(d)->document.remove_encryption();
    // Once the unsaved protection is removed, the document is back to being a plain file with no
    // summary.
    EXPECT_FALSE(d.security_summary());
}

struct CaptionCase {
    std::int64_t seconds;
    std::string author;
    std::string caption;
};

TEST(Clock, StampCaption) {
    // Hours run from 12 through 11 and have no leading zero, while minutes and days have two
    // digits: 15:07 gives 3:07 pm, and five past midnight gives 12:05 am. The author is trimmed,
    // and a blank one drops the "By" part. 340 days after 5 January 2025 is 11 December, and -1 is
    // the last second of 1969.
    const CaptionCase cases[] = {
        {kJan5th2025 + 15 * 3600 + 7 * 60, "Ann", "By Ann at 3:07 pm, Jan 05, 2025"},
        {kJan5th2025 + 15 * 3600 + 7 * 60, "  Ann  ", "By Ann at 3:07 pm, Jan 05, 2025"},
        {kJan5th2025 + 5 * 60, "", "at 12:05 am, Jan 05, 2025"},
        {kJan5th2025 + 12 * 3600, "   ", "at 12:00 pm, Jan 05, 2025"},
        {kJan5th2025 + 23 * 3600 + 59 * 60, "Bo", "By Bo at 11:59 pm, Jan 05, 2025"},
        {kJan5th2025 + 340 * 86400 + 9 * 3600 + 30 * 60, "Ann", "By Ann at 9:30 am, Dec 11, 2025"},
        {-1, "Ann", "By Ann at 11:59 pm, Dec 31, 1969"},
        {400'000'000'000, "Ann", "By Ann at 12:00 am, Jan 00, 0"},  // a date that cannot be read back
    };
    for (const CaptionCase& c : cases) {
        Session s;
        // The clock is read through the hook on each call. The lambda holds a reference to the
        // case, which outlives the session in the loop body.
        s.hooks.clock = [&] { return c.seconds; };
        EXPECT_EQ(s.stamp_caption(c.author), c.caption) << c.seconds;
    }
}

TEST(Clock, OverrideGivesItsUtcDate) {
    struct Case {
        std::int64_t seconds;
        CalendarDate date;
    };
    // The cases cover the end of a day, the epoch, a leap day in a century year and a time before
    // 1970, where the division into days has to round down: -86400 is exactly 31 December 1969.
    const Case cases[] = {
        {kJan5th2025 + 23 * 3600 + 59 * 60, {2025, 1, 5}},
        {0, {1970, 1, 1}},
        {951782400, {2000, 2, 29}},
        {-86400, {1969, 12, 31}},
        {400'000'000'000, {1970, 1, 1}},          // a five-digit year reads back as no date
    };
    for (const Case& c : cases) {
        Session s;
        s.hooks.clock = [&] { return c.seconds; };
        EXPECT_EQ(s.now(), c.date) << c.seconds;
        // The raw seconds come back unchanged even where the date falls back to 1 January 1970, so
        // only the calendar form has a limit.
        EXPECT_EQ(s.now_unix(), c.seconds);
    }
}

TEST(Clock, SystemClock) {
    Session s;
    // Read before the session's clock, so that the session's value can't be smaller unless the
    // system clock is set back in between.
    const std::int64_t before = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    const std::int64_t now = s.now_unix();
    EXPECT_GE(now, before);
    const CalendarDate today = s.now();
    // The real date isn't known to the test, so it can only check a lower limit for the year and
    // the valid ranges of month and day.
    EXPECT_GE(today.year, 2024);
    EXPECT_GE(today.month, 1u);
    EXPECT_LE(today.month, 12u);
    EXPECT_GE(today.day, 1u);
    EXPECT_LE(today.day, 31u);
    EXPECT_TRUE(s.stamp_caption("Ann").starts_with("By Ann at "));
}

}  // namespace
}  // namespace qw::engine
