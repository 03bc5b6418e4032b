// Loads a document from the input and runs every accessibility rule, writes the report and lists the
// figures: one result per rule in rule order, a passed rule with no findings, every finding's page in
// the document, and the report naming every rule.
// fuzz-deps: qw::a11y
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <string>

#include "quirewell/pagetree/pagetree.hpp"

#include "quirewell/a11y/alt.hpp"
#include "quirewell/a11y/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = qw::cos::Document::load(qw::cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!doc) return 0;
    qw::a11y::CheckOptions all;
    for (std::uint8_t r = 0; r < qw::a11y::RULE_COUNT; ++r) all.rules.insert(r);
    auto report = qw::a11y::check(*doc, all);
    auto check = [](bool ok) { if (!ok) __builtin_trap(); };
    check(report.size() == qw::a11y::RULE_COUNT);
    const std::size_t pages = qw::pagetree::list_pages(*doc).size();
    for (std::size_t r = 0; r < report.size(); ++r) {
        check(report[r].rule == r);
        check(report[r].status != qw::a11y::RuleStatus::Passed || report[r].findings.empty());
        for (const auto& f : report[r].findings) check(!f.page || *f.page < pages);
    }
    const std::string html = qw::a11y::report_html(report, "f.pdf", "2026-01-01");
    for (const auto& rule : qw::a11y::RULES) check(html.find(qw::a11y::html_escape(rule.name)) != std::string::npos);
    (void)qw::a11y::figures(*doc);
    return 0;
}
