// Runs the reduction pass with the default options over a fuzzed document, audits the result's space,
// saves it and loads the saved file. Input: a PDF file, or else object bodies separated by "\n--\n".
// fuzz-deps: qw::optimize
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "object_bodies.hpp"
#include "quirewell/optimize/audit.hpp"
#include "quirewell/optimize/optimize.hpp"

namespace {

using namespace qw;

void audit(const cos::Document& doc, std::uint64_t length) {
    const auto rows = optimize::audit_space(doc, length);
    if (rows.size() != optimize::kSpaceCategories) __builtin_trap();
    std::uint64_t total = 0;
    for (const optimize::SpaceUsage& row : rows) total += row.bytes;
    if (total < length || total == 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cos::Document doc = fuzzing::document_from_input(data, size);
    audit(doc, size);
    if (!optimize::optimize(doc, {})) return 0;
    audit(doc, size);
    if (auto saved = doc.save({})) {
        if (auto again = cos::Document::load(cos::make_shared_bytes(saved->joined()))) audit(*again, saved->size());
    }
    return 0;
}
