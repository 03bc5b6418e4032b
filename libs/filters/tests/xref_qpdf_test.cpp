// Cross-reference streams written by qpdf read back as qpdf itself lists them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "quirewell/cos/xref.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::filters {
namespace {

// Collects standard output only. A command that cannot be started gives an empty string.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Compares two readings of one file: the map built here, printed in qpdf's own line format, and
// qpdf's listing.
TEST(XrefQpdf, ObjectStreamFileMatchesQpdfShowXref) {
    const std::filesystem::path sample = std::filesystem::path(QW_SOURCE_DIR) / "samples" / "sample.pdf";
    if (std::system("qpdf --version > /dev/null 2>&1") != 0 || !std::filesystem::exists(sample))
        GTEST_SKIP() << "qpdf or the sample is missing";
    const auto out = std::filesystem::temp_directory_path() / "quirewell_xref_qpdf_test.pdf";
    ASSERT_EQ(std::system(("qpdf --object-streams=generate '" + sample.string() + "' '" + out.string() + "'").c_str()),
              0);

    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    const std::string text(file.begin(), file.end());
    // The last startxref is the one in force. Its keyword is 9 characters long, and stoull skips
    // the line break after it and stops at the first non-digit.
    const auto at = text.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    const std::uint64_t offset = std::stoull(text.substr(at + 9));

    cos::XrefMap map;
    auto r = cos::read_xref_section(file, offset, map, decode_stream);
    ASSERT_TRUE(r) << cos::to_string(r.error());
    EXPECT_TRUE(r->was_stream);
    EXPECT_FALSE(r->trailer.get("Prev"));  // one section: the map is the whole list

    // Free entries print nothing. A compressed entry for object 3 in stream 5 at index 0 becomes
    // "3/0: compressed; stream = 5, index = 0"; its generation is always 0.
    std::ostringstream ours;
    for (const auto& [number, e] : map) {
        if (e.kind == cos::XrefEntry::Kind::InUse)
            ours << number << "/" << e.generation << ": uncompressed; offset = " << e.offset << "\n";
        else if (e.kind == cos::XrefEntry::Kind::Compressed)
            ours << number << "/0: compressed; stream = " << e.stream << ", index = " << e.index << "\n";
    }
    // The comparison covers order and spacing too. A mismatch does not end the test, so the
    // temporary file is still removed.
    EXPECT_EQ(ours.str(), run("qpdf --show-xref '" + out.string() + "'"));
    std::filesystem::remove(out);
}

}  // namespace
}  // namespace qw::filters
