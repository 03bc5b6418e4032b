// Arbitrary bytes through the inspection report, its members written as text without the tree: the
// text must be the one the tree gives, and read back as JSON.
// fuzz-deps: qw::automation
// fuzz-dict: pdf
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quirewell/automation/reports.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    auto bytes = std::make_shared<const cos::ByteBlock>(std::vector<std::uint8_t>(data, data + size));
    auto report = render::inspect_document(bytes, std::nullopt, {.allow_no_pages = true});
    if (!report) return 0;
    automation::PrettyMembers members;
    automation::write_report_members(*report, members);
    const std::string text = automation::joined(std::move(members).pieces());
    if (text != automation::json_text(automation::report_json(*report), true)) __builtin_trap();
    if (!automation::parse_json(text)) __builtin_trap();
    return 0;
}
