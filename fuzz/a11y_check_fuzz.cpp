// Loads a document from the input and runs every accessibility rule, writes the report and lists the figures.
// fuzz-deps: qw::a11y
#include <cstddef>
#include <cstdint>

#include "quirewell/a11y/alt.hpp"
#include "quirewell/a11y/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = qw::cos::Document::load(qw::cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!doc) return 0;
    qw::a11y::CheckOptions all;
    for (std::uint8_t r = 0; r < qw::a11y::RULE_COUNT; ++r) all.rules.insert(r);
    auto report = qw::a11y::check(*doc, all);
    (void)qw::a11y::report_html(report, "f.pdf", "2026-01-01");
    (void)qw::a11y::figures(*doc);
    return 0;
}
