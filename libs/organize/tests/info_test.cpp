/*
 * Checks how the text entries of a PDF's document information dictionary are read with info_string
 * and changed with set_info_string. with_info builds a one-page file whose trailer entry and
 * object 20 the test chooses, load turns it into a document, and results are compared as
 * serialized PDF text. The cases cover an /Info held by reference, written in the trailer itself,
 * absent, or naming an object that does not exist.
 */
#include "fixture.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

testing::PdfBuilder with_info(const std::string& trailer_info, const std::string& info_object = "") {
    // The page tree and a single page use only low object numbers, so 20 is free for the
    // information dictionary.
    testing::PdfBuilder b = testing::pages_pdf(1);
    b.trailer = "/Root 1 0 R " + trailer_info;
    if (!info_object.empty()) b.add(20, info_object);
    return b;
}

TEST(Info, TitleIsTrimmedAndStoredAsUtf16) {
    cos::Document doc = load(with_info("/Info 20 0 R", "<< /Producer (x) /Title (Old) /Author (A) >>"));
    // The outer blanks and the line break go first. The accented letter then calls for UTF-16:
    // FEFF is the byte order mark, and 0043 0061 0066 00E9 are the four letters. The key keeps its
    // place between /Producer and /Author.
    ASSERT_TRUE(set_info_string(doc, "Title", "  Caf\xC3\xA9 \n"));
    EXPECT_EQ(text(*doc.get(20)), "<</Producer (x)/Title <FEFF00430061006600E9>/Author (A)>>");
    EXPECT_EQ(info_string(doc, "Title"), "Caf\xC3\xA9");
    // A value that is empty after trimming removes the key instead of storing an empty string.
    ASSERT_TRUE(set_info_string(doc, "Author", "   "));
    EXPECT_FALSE(doc.get(20)->dict()->contains_key("Author"));
    EXPECT_FALSE(info_string(doc, "Author"));

    const testing::SavedFile file(doc);
    if (qw::testing::have_tool("pdfinfo")) {
        const std::string out = testing::run(fmt::format("pdfinfo '{}'", file.path()));
        EXPECT_NE(out.find("Title:           Caf\xC3\xA9\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Author:"), std::string::npos) << out;
    }
}

TEST(Info, NewAndMovedDictionaries) {
    {  // no /Info: a new object holding only Title
        cos::Document doc = load(with_info(""));
        // There is nothing to remove, so the call succeeds without creating an empty /Info.
        ASSERT_TRUE(set_info_string(doc, "Author", " "));
        EXPECT_FALSE(doc.trailer().contains_key("Info"));
        ASSERT_TRUE(set_info_string(doc, "Title", "Report"));
        const auto ref = doc.trailer().get_reference("Info");
        ASSERT_TRUE(ref);
        EXPECT_EQ(text(*doc.get(*ref)), "<</Title (Report)>>");
    }
    {  // a direct /Info moves into a new object, for setting and for removing
        cos::Document doc = load(with_info("/Info << /Title (T) /Author (A) >>"));
        EXPECT_EQ(info_string(doc, "Title"), "T");
        ASSERT_TRUE(set_info_string(doc, "Subject", "S"));
        auto ref = doc.trailer().get_reference("Info");
        ASSERT_TRUE(ref);
        EXPECT_EQ(text(*doc.get(*ref)), "<</Title (T)/Author (A)/Subject (S)>>");

        cos::Document other = load(with_info("/Info << /Title (T) /Author (A) >>"));
        ASSERT_TRUE(set_info_string(other, "Title", ""));
        ref = other.trailer().get_reference("Info");
        ASSERT_TRUE(ref);
        EXPECT_EQ(text(*other.get(*ref)), "<</Author (A)>>");
    }
    {  // /Info naming a missing object: setting starts afresh
        cos::Document doc = load(with_info("/Info 30 0 R"));
        ASSERT_TRUE(set_info_string(doc, "Title", "X"));
        EXPECT_EQ(text(*doc.get(*doc.trailer().get_reference("Info"))), "<</Title (X)>>");
    }
}

TEST(Info, ReadingKinds) {
    cos::Document doc = load(with_info(
        "/Info 20 0 R", "<< /Name /N /Number 5 /Missing 40 0 R /Indirect 21 0 R /Title (T) >>"));
    // Object 21 exists only from here on, while 40 stays undefined. A string counts whether it is
    // direct or reached by reference; names, numbers and dangling references give no value.
    doc.set_object(21, 0, cos::Object::string("via reference"));
    EXPECT_FALSE(info_string(doc, "Name"));
    EXPECT_FALSE(info_string(doc, "Number"));
    EXPECT_FALSE(info_string(doc, "Missing"));
    EXPECT_FALSE(info_string(doc, "Absent"));
    EXPECT_EQ(info_string(doc, "Indirect"), "via reference");
    EXPECT_EQ(info_string(doc, "Title"), "T");
    EXPECT_FALSE(info_string(load(with_info("")), "Title"));

    // Setting an existing key keeps its place.
    ASSERT_TRUE(set_info_string(doc, "Name", "n"));
    // The old value was the name /N, so a value of another kind is overwritten, not refused.
    EXPECT_EQ(doc.get(20)->dict()->entries().front().key, "Name");
    EXPECT_EQ(text(doc.get(20)->dict()->entries().front().value), "(n)");
}

}  // namespace
}  // namespace qw::organize
