// Load, convert to PDF/A, save, load again: the converted file must be readable, and the checks find
// in it nothing the conversion did not report as left (clause and page alike), but the metadata not
// claiming the level while something is.
// fuzz-deps: qw::preflight
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "quirewell/preflight/pdfa.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = qw::cos::Document::load(qw::cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!doc) return 0;
    const auto left = qw::preflight::convert_pdfa(*doc, qw::preflight::PdfaLevel::A3b);
    if (!left) return 0;
    qw::cos::WriteOptions options;
    options.mod_date.reset();
    auto saved = doc->save(options);
    if (!saved) return 0;
    auto again = qw::cos::Document::load(qw::cos::make_shared_bytes(saved->joined()));
    if (!again) std::abort();
    std::set<std::pair<std::string, std::optional<std::size_t>>> reported;
    for (const auto& f : *left) reported.emplace(f.clause, f.page);
    // The metadata claims the level only when nothing is left, so with findings left it says otherwise.
    if (!left->empty()) reported.emplace("6.6.4", std::nullopt);
    for (const auto& f : qw::preflight::check_pdfa(*again, qw::preflight::PdfaLevel::A3b))
        if (!reported.contains({f.clause, f.page})) std::abort();
    return 0;
}
