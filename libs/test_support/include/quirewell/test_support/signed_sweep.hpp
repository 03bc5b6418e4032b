// The signed files of the shared corpus, each as it is and with a damaged last update, and the
// check every writer must pass on them: it refuses and leaves its target as it was, or it keeps
// the file as the output's first bytes with every signature valid that was valid before.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qw::testing {

// An update appended after the signatures whose cross-reference data cannot be read.
inline constexpr std::string_view kDamagedLastUpdate =
    "\n9999 0 obj\n<</Broken\nxref\n0 1\nbad\ntrailer<<>>\nstartxref\n1\n%%EOF\n";

struct SignedCase {
    std::string name;   // file name; "+damaged" marks the damaged copy
    std::string bytes;  // the whole file
    std::vector<bool> valid;  // pdfsig's verdict on each signature, in its order
};

// Every file of the corpus's signed folder with at least one signature pdfsig calls valid, and its
// damaged copy; none when the folder or pdfsig is absent.
std::vector<SignedCase> signed_corpus_cases();

// pdfsig's verdict on each signature of the file at `path`.
std::vector<bool> pdfsig_valid(const std::string& path);

// What became of one write of a case's file to `target`, whose bytes before the write were `before`
// (none: it did not exist). Empty when the write kept its promise, else what went wrong.
std::string sweep_failure(const SignedCase& c, const std::string& target, const std::optional<std::string>& before,
                          bool refused);

}  // namespace qw::testing
