/*
 * Checks how a PDF is taken on as a source of pages, and which files are refused and with what
 * message. load_page_source gives the document and open_page_source its page count, and most tests
 * run both on the same bytes. Outcomes are compared as text, so one table column can hold either
 * an error message or the count "3".
 */
#include "quirewell/engine/page_source.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quirewell/organize/organize.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"

namespace qw::engine {
namespace {

using testing::PdfBuilder;

PdfBuilder three_pages() {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (std::uint32_t n = 3; n <= 5; ++n) b.add(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    return b;
}

// These two overloads turn success and failure alike into a string, so a failing comparison shows
// the actual message.
std::string error_text(const Result<cos::Document>& r) { return r ? "ok" : to_string(r.error()); }
std::string error_text(const Result<std::size_t>& r) { return r ? std::to_string(*r) : to_string(r.error()); }

// A scratch folder removed with the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp overwrites the XXXXXX in place with a unique ending, so it needs a writable
        // string rather than a temporary or a literal.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qw-page-source-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        // The overload with an error code does not throw for a failed removal, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

TEST(PageSource, PlainFilesAreUsed) {
    auto doc = load_page_source("x.pdf", testing::shared(three_pages().build()));
    ASSERT_TRUE(doc) << error_text(doc);
    EXPECT_FALSE(doc->is_encrypted());
    EXPECT_EQ(error_text(open_page_source("x.pdf", testing::shared(three_pages().build()))), "3");
}

TEST(PageSource, UnreadableFiles) {
    const Loader throwing = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        // The exception's own message must not reach the caller; the expected text below is a
        // general one.
        throw std::runtime_error("parser bug");
    };
    const Loader needs_password = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error::password_required());
    };
    const auto bytes = testing::shared(three_pages().build());
    const auto not_pdf = testing::shared("hello");
    // The last case passes an empty loader, which selects the normal reader, and takes its
    // expected reason from that reader.
    const struct {
        cos::SharedBytes bytes;
        Loader loader;
        std::string text;
    } cases[] = {
        {bytes, throwing, "couldn't use x.pdf: the file could not be read"},
        {bytes, needs_password, "couldn't use x.pdf: it is password-protected"},
        {not_pdf, {}, "couldn't use x.pdf: " + cos::to_string(cos::Document::load(not_pdf).error())},
    };
    for (const auto& c : cases) {
        const auto loaded = load_page_source("x.pdf", c.bytes, c.loader);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, Error::Kind::CouldNotUse);
        EXPECT_EQ(error_text(loaded), c.text);
        EXPECT_EQ(error_text(open_page_source("x.pdf", c.bytes, c.loader)), c.text);
    }
}

TEST(PageSource, PageCountFailuresArePageErrors) {
    PdfBuilder b;
    // A catalog without /Pages still loads, so the failure comes only from counting. It keeps the
    // page error's kind and text, without the "couldn't use" prefix.
    b.add(1, "<< /Type /Catalog >>");
    const auto counted = open_page_source("x.pdf", testing::shared(b.build()));
    ASSERT_FALSE(counted);
    EXPECT_EQ(counted.error().kind, Error::Kind::Pages);
    EXPECT_EQ(error_text(counted), organize::to_string(organize::Error::no_page_tree()));
}

TEST(PageSource, SecuritySettingsOfEncryptedFiles) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    TempDir dir;
    const std::string plain = (dir.path / "plain.pdf").string();
    testing::write_file(plain, three_pages().build());
    // The owner password is never supplied here. With an empty user password the file opens under
    // user rights, and it is accepted if assembling pages is permitted, through modify=assembly or
    // assemble=y. Forbidding extraction or printing does not matter. A nonempty user password
    // stops the open itself.
    const struct {
        std::string args;  // what follows --encrypt
        std::string result;
    } cases[] = {
        {"user owner 256 --", "couldn't use x.pdf: it is password-protected"},
        {"'' owner 256 --modify=none --", "couldn't use x.pdf: its security settings don't allow copying pages"},
        {"'' owner 256 --modify=assembly --", "3"},
        {"'' owner 256 --modify=none --assemble=y --", "3"},
        {"'' owner 256 --extract=n --print=none --", "3"},
        {"'' owner 128 --use-aes=y --modify=none --", "couldn't use x.pdf: its security settings don't allow copying pages"},
        {"'' '' 256 --modify=none --", "3"},  // the empty password is the owner password too
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new output name for each case: enc0.pdf, enc1.pdf and so on.
        const std::string out = (dir.path / fmt::format("enc{}.pdf", n++)).string();
        const std::string command = fmt::format("qpdf --encrypt {} '{}' '{}' 2>/dev/null", c.args, plain, out);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto bytes = testing::shared(testing::read_file(out));
        EXPECT_EQ(error_text(open_page_source("x.pdf", bytes)), c.result) << c.args;
        const auto loaded = load_page_source("x.pdf", bytes);
        // "3" doubles as the mark of success, so the loader must accept exactly those files whose
        // pages can be counted.
        EXPECT_EQ(loaded.has_value(), c.result == "3") << c.args;
        if (!loaded) {
            EXPECT_EQ(loaded.error().kind, Error::Kind::CouldNotUse);
        }
    }
}

}  // namespace
}  // namespace qw::engine
