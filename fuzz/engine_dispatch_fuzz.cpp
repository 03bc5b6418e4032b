// Uses the fuzz bytes as the other file of the page edits that read one (insert pages, replace
// pages) and as the picture of a stamp, all through the edit dispatcher on a small fixed document;
// then saves the result, which loads again with the same pages and objects. The first byte picks the pages, the picture's file name and
// whether the edits go one by one or as one batch.
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/engine/edit_context.hpp"
#include "quirewell/engine/edit_op.hpp"

namespace {

using namespace qw;

constexpr std::string_view kDocument =
    "%PDF-1.7\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>\nendobj\n"
    "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate 90 >>\nendobj\n"
    "5 0 obj\n<< /Length 17 >>\nstream\n0 0 100 100 re f\nendstream\nendobj\n"
    "trailer\n<< /Root 1 0 R /Size 6 >>\n%%EOF\n";

constexpr std::array<const char*, 3> kNames = {"p.pdf", "p.png", "p.jpg"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data + 1, data + size));
    auto doc = cos::Document::load(cos::make_shared_bytes(std::vector<std::uint8_t>(kDocument.begin(), kDocument.end())));
    if (!doc) __builtin_trap();  // the fixed document always loads

    engine::EditContext context;
    context.seed = size;
    const std::uint64_t page = pick & 1;
    std::optional<engine::PageList> chosen;
    if (pick & 2) chosen = engine::PageList{(pick >> 2) & 3u, 0};
    const engine::EditOp edits[] = {
        engine::InsertPages{"x.pdf", bytes, chosen, page},
        engine::ReplacePages{{page}, "x.pdf", bytes, {(pick >> 4) & 1u}},
        engine::AddStamp{"Fuzz", "F", page, {300, 400, 300, 400}, {kNames[pick % kNames.size()], bytes, 0}},
    };
    // One way or the other per input: each edit reads the other file again, which is most of the time.
    if (pick & 0x20) {
        (void)engine::apply_to(*doc, engine::Batch{"All", {edits[0], edits[1], edits[2]}}, context);
    } else {
        for (const auto& edit : edits) (void)engine::apply_to(*doc, edit, context);
    }

    (void)fuzzing::save_and_reload(*doc);
    return 0;
}
