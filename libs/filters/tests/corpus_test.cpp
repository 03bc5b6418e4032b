// Every stream of the valid corpus files decodes to what qpdf decodes it to.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/xref.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::filters {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Returns what the command writes to standard output. A command that cannot start gives an empty
// string, and the exit status is not looked at.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[65536];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Characters outside the alphabet, padding included, are skipped, and leftover bits are dropped:
// TWE= carries 18 bits, which give the two bytes of Ma and 2 unused bits.
Bytes base64(std::string_view s) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    Bytes out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        int v = value(c);
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        // acc is never masked: old high bits shift out of the unsigned value, and the cast keeps
        // just the 8 wanted ones.
        if ((bits += 6) >= 8) out.push_back(static_cast<std::uint8_t>(acc >> (bits -= 8)));
    }
    return out;
}

// The newest-first union of the file's cross-reference sections.
std::optional<cos::XrefMap> read_chain(std::span<const std::uint8_t> file) {
    std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    // An updated file can hold several of these keywords; the last one points to the newest
    // section.
    auto at = text.rfind("startxref");
    if (at == std::string_view::npos) return std::nullopt;
    // Skips the 9 letters of the keyword and copies a short piece, since strtoull needs a
    // terminated string and the file has no terminator. Parsing stops at the first character that
    // is not a digit.
    std::optional<std::uint64_t> next = std::strtoull(std::string(text.substr(at + 9, 32)).c_str(), nullptr, 10);
    cos::XrefMap map;
    // Offsets already visited, so a Prev chain that loops back ends the walk instead of repeating
    // forever.
    std::set<std::uint64_t> seen;
    while (next && seen.insert(*next).second) {
        auto r = cos::read_xref_section(file, *next, map, decode_stream);
        if (!r) return std::nullopt;
        next.reset();
        // In a hybrid file this stream belongs to the current section, so it is read before the
        // older one that Prev names.
        if (auto x = r->trailer.get_integer("XRefStm"); x && *x >= 0)
            if (!cos::read_xref_section(file, static_cast<std::uint64_t>(*x), map, decode_stream)) return std::nullopt;
        if (auto p = r->trailer.get_integer("Prev"); p && *p >= 0) next = static_cast<std::uint64_t>(*p);
    }
    return map;
}

// Totals that let a test demand a minimum, so that a run in which everything was skipped does not
// pass.
struct Counts {
    std::size_t files = 0, compared = 0;
};

// Decodes each stream it can reach in the folder's files and compares the result with the data
// qpdf reports for the same object. Files that either side cannot read are skipped rather than
// failed.
void compare_folder(const char* folder, Counts& counts) {
    for (const auto& entry : fs::directory_iterator(fs::path(QW_CORPUS_DIR) / folder)) {
        const std::string path = entry.path().string();
        std::ifstream in(path, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), {});
        auto map = read_chain(file);
        if (!map) continue;  // needs repair: the loader's business
        // Exceptions are turned off in the parser, so empty or broken output from qpdf comes back
        // as a discarded value and the file is skipped.
        auto json = nlohmann::json::parse(
            run("qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=generalized '" + path +
                "' 2>/dev/null"),
            nullptr, false);
        if (json.is_discarded() || !json.contains("qpdf")) continue;
        // In qpdf's JSON the first element describes the format and the second maps object keys to
        // objects.
        const auto& objects = json["qpdf"][1];
        // qpdf would show decrypted data, while the objects parsed here are given no key, so the
        // two could not match.
        if (objects.contains("trailer") && objects["trailer"]["value"].contains("/Encrypt")) continue;
        ++counts.files;

        // Looks up a stream length that is stored as a separate object. That object is parsed
        // without this callback, so one lookup cannot lead to another.
        auto length_of = [&](std::uint32_t number, std::uint16_t) -> std::optional<std::int64_t> {
            auto it = map->find(number);
            if (it == map->end() || it->second.kind != cos::XrefEntry::Kind::InUse) return std::nullopt;
            auto obj = cos::parse_indirect_object(file, it->second.offset);
            if (!obj || !obj->object.as_integer()) return std::nullopt;
            return *obj->object.as_integer();
        };
        for (const auto& [number, e] : *map) {
            // Streams are never stored inside object streams, so entries with a file offset of
            // their own are enough.
            if (e.kind != cos::XrefEntry::Kind::InUse) continue;
            auto obj = cos::parse_indirect_object(file, e.offset, length_of);
            if (!obj || !obj->object.is_stream()) continue;
            // Must match qpdf's spelling exactly, as in obj:12 0 R.
            const std::string key = fmt::format("obj:{} {} R", number, e.generation);
            if (!objects.contains(key) || !objects[key].contains("stream")) continue;
            const auto& theirs = objects[key]["stream"];
            if (theirs["dict"].contains("/Filter")) continue;  // left encoded by qpdf: an image filter
            auto ours = decode_stream(*obj->object.as_stream(), kMaxDecodedStream);
            // The message operands are evaluated only on failure, so error() is not called on a
            // result that holds a value. The loop goes on after a mismatch and reports every
            // differing stream.
            EXPECT_TRUE(ours) << path << " " << key << ": " << cos::to_string(ours.error());
            if (ours) {
                EXPECT_EQ(*ours, base64(theirs["data"].get<std::string>())) << path << " " << key;
            }
            ++counts.compared;
        }
    }
}

// Needs both the corpus folder and a qpdf that runs; a missing program gives a non-zero status,
// and the caller skips its test.
bool have_corpus() {
    return fs::exists(fs::path(QW_CORPUS_DIR) / "real") && std::system("qpdf --version > /dev/null 2>&1") == 0;
}

TEST(Corpus, RealFilesDecodeAsQpdfDecodesThem) {
    if (!have_corpus()) GTEST_SKIP() << "no corpus or no qpdf";
    Counts counts;
    compare_folder("real", counts);
    EXPECT_GE(counts.files, 5u);
    EXPECT_GE(counts.compared, 20u);
    std::printf("%zu files, %zu streams compared\n", counts.files, counts.compared);
}

// Damaged and encrypted files: whatever their sections and streams hold, reading them ends cleanly.
TEST(Corpus, DamagedFilesReadWithoutCrashing) {
    const fs::path corpus = QW_CORPUS_DIR;
    if (!fs::exists(corpus / "damaged")) GTEST_SKIP() << "no corpus";
    std::size_t decoded = 0;
    for (const char* folder : {"damaged", "encrypted"}) {
        for (const auto& entry : fs::directory_iterator(corpus / folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const Bytes file((std::istreambuf_iterator<char>(in)), {});
            // Every "obj" header is tried as a section and as a stream, as a repairing loader would.
            std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
            // The leading space keeps endobj from matching.
            for (std::size_t at = text.find(" obj"); at != std::string_view::npos; at = text.find(" obj", at + 1)) {
                // Backs up to the start of the line, where the object number is expected; a header
                // on the first line starts at 0.
                std::size_t start = text.rfind('\n', at);
                start = start == std::string_view::npos ? 0 : start + 1;
                // A fresh map for each attempt keeps entries from one bad section out of the next.
                cos::XrefMap map;
                (void)cos::read_xref_section(file, start, map, decode_stream);
                auto obj = cos::parse_indirect_object(file, start);
                // A refusal to parse or decode is an accepted outcome here; only successes are
                // counted.
                if (obj && obj->object.is_stream() && decode_stream(*obj->object.as_stream(), kMaxDecodedStream))
                    ++decoded;
            }
            (void)read_chain(file);
        }
    }
    // Shows that the scan did reach streams that decode, and did not pass by finding nothing.
    EXPECT_GT(decoded, 0u);
}

// Opt-in (about 30 qpdf runs): run with --gtest_also_run_disabled_tests.
TEST(Corpus, DISABLED_SyntheticFilesDecodeAsQpdfDecodesThem) {
    if (!have_corpus()) GTEST_SKIP() << "no corpus or no qpdf";
    Counts counts;
    compare_folder("synthetic", counts);
    EXPECT_GE(counts.compared, 50u);
    std::printf("%zu files, %zu streams compared\n", counts.files, counts.compared);
}

}  // namespace
}  // namespace qw::filters
