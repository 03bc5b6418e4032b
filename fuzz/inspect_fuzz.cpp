// Arbitrary bytes through the inspection report: the structure readers straight over the object
// layer, the whole report, and every listed attachment read back.
// fuzz-deps: qw::render qw::cos
// fuzz-dict: pdf
// fuzz-max-len: 4096
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quirewell/render/inspect.hpp"

namespace {

constexpr std::size_t kMaxPages = 64;        // page labels are worked out for this many pages
constexpr std::size_t kMaxAttachments = 4;   // attachments read back per input

void check_report(const qw::render::DocumentReport& r) {
    for (const auto& p : r.pages)
        if (p.label.empty()) __builtin_trap();
    for (std::size_t i = 1; i < r.annotations.size(); ++i)
        if (r.annotations[i - 1].page > r.annotations[i].page) __builtin_trap();
}

// Compares bytes, so a NaN in a box equals itself.
template <class T>
bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_but_fonts(const qw::render::DocumentReport& a, const qw::render::DocumentReport& b) {
    if (a.pages.size() != b.pages.size()) return false;
    for (std::size_t i = 0; i < a.pages.size(); ++i) {
        const auto &x = a.pages[i], &y = b.pages[i];
        if (x.label != y.label || x.rotation != y.rotation || !same_bytes(x.box, y.box) || !same_bytes(x.size, y.size))
            return false;
    }
    return a.version == b.version && a.title == b.title && a.encrypted == b.encrypted && a.tagged == b.tagged &&
           a.has_javascript == b.has_javascript && a.xfa == b.xfa && a.outline.size() == b.outline.size() &&
           a.annotations.size() == b.annotations.size() && a.fields.size() == b.fields.size() &&
           a.links.size() == b.links.size() && a.layers.size() == b.layers.size() &&
           a.attachments.size() == b.attachments.size() && a.warnings == b.warnings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data, data + size));

    // The structure sections alone, without the interpreter deciding whether the file opens.
    if (auto doc = cos::Document::load(bytes)) {
        const render::InspectContext ctx = render::make_inspect_context(*doc);
        render::DocumentReport report;
        report.pages.resize(std::min(ctx.pages.size(), kMaxPages));
        for (std::size_t i = 0; i < report.pages.size(); ++i) report.pages[i].label = std::to_string(i + 1);
        render::inspect_structure(ctx, report);
        check_report(report);
        for (std::size_t i = 0; i < report.attachments.size() && i < kMaxAttachments; ++i)
            (void)render::read_attachment(bytes, std::nullopt, report.attachments[i]);
    }

    auto report = render::inspect_document(bytes, std::nullopt, {.allow_no_pages = true});
    if (report) check_report(*report);
    // Without fonts the tree is read in part: everything else must come out the same.
    auto lean = render::inspect_document(bytes, std::nullopt, {.allow_no_pages = true, .fonts = false});
    if (bool(report) != bool(lean) || (report && !same_but_fonts(*report, *lean))) __builtin_trap();
    if (!report && !(report.error() == lean.error())) __builtin_trap();
    (void)render::display_date(std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64)));
    return 0;
}
