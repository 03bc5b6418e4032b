/*
 * Builds the signed test cases and judges what a writer did with one. Both halves take their
 * verdicts from pdfsig, run through the shell, and match signatures by position in its output. The
 * expected verdicts are stored in each case before any write, then compared with a fresh run on
 * the target.
 */
#include "quirewell/test_support/signed_sweep.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"

namespace qw::testing {

namespace fs = std::filesystem;

std::vector<bool> pdfsig_valid(const std::string& path) {
    const std::string shown = command_output(fmt::format("pdfsig '{}' 2>&1", path));
    std::vector<bool> out;
    std::size_t at = 0;
    while ((at = shown.find("Signature #", at)) != std::string::npos) {
        // Searching from at + 1 skips the current heading, so each piece runs up to the next one
        // and a verdict is credited to its own signature. After the last piece, at becomes npos
        // and the loop ends.
        const std::size_t next = shown.find("Signature #", at + 1);
        const std::string one = shown.substr(at, next == std::string::npos ? std::string::npos : next - at);
        out.push_back(one.find("Signature Validation: Signature is Valid.") != std::string::npos);
        at = next;
    }
    return out;
}

std::vector<SignedCase> signed_corpus_cases() {
    const fs::path folder = fs::path(QW_TEST_CORPUS_DIR) / "signed";
    std::vector<SignedCase> out;
    if (!fs::is_directory(folder) || !have_tool("pdfsig")) return out;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    // Directory iteration has no set order; sorting keeps the cases in the same order on each run.
    std::ranges::sort(files);
    const fs::path scratch = scratch_folder("signed-sweep");
    for (const fs::path& file : files) {
        SignedCase plain{file.filename().string(), read_file(file.string()), pdfsig_valid(file.string())};
        if (std::ranges::none_of(plain.valid, [](bool v) { return v; })) continue;
        SignedCase damaged{plain.name + "+damaged", plain.bytes + std::string(kDamagedLastUpdate), {}};
        const std::string copy = (scratch / "damaged.pdf").string();
        write_file(copy, damaged.bytes);
        damaged.valid = pdfsig_valid(copy);
        out.push_back(std::move(plain));
        // The damaged copy is kept only if pdfsig still finds a valid signature in it; otherwise
        // there would be no signature to hold a writer to.
        if (std::ranges::any_of(damaged.valid, [](bool v) { return v; })) out.push_back(std::move(damaged));
    }
    fs::remove_all(scratch);
    return out;
}

std::string sweep_failure(const SignedCase& c, const std::string& target, const std::optional<std::string>& before,
                          bool refused) {
    const bool exists = fs::exists(target);
    if (refused) {
        if (!before) return exists ? "refused, yet the target was written" : "";
        return exists && read_file(target) == *before ? "" : "refused, yet the target changed";
    }
    if (!exists) return "reported success without writing";
    const std::string after = read_file(target);
    if (!after.starts_with(c.bytes)) return "the original bytes are not the output's first bytes";
    const std::vector<bool> now = pdfsig_valid(target);
    // Only signatures valid before the write count. With {true, false} before, {true} afterwards
    // passes, while an empty list fails with "signature #1".
    for (std::size_t i = 0; i < c.valid.size(); ++i)
        if (c.valid[i] && (i >= now.size() || !now[i])) return fmt::format("signature #{} is no longer valid", i + 1);
    return "";
}

}  // namespace qw::testing
