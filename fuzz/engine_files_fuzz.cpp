// Opens arbitrary bytes in an engine session and makes the new files that take pages from it: split
// parts (by a plan, by size and at bookmarks), extracted pages and a combination with itself under
// page ranges; finds web addresses. Every file written must load again with the pages it should
// hold. (The smaller copy and the print document have their own target, engine_reduce.)
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quirewell/engine/files.hpp"
#include "quirewell/engine/reduce.hpp"
#include "written.hpp"
#include "engine_input.hpp"

namespace {

using namespace qw;
using fuzzing::check_written;

constexpr std::size_t kMaxPages = 8;  // keeps one input quick

void make_files(engine::Session& session, engine::DocId id, const cos::SharedBytes& bytes) {
    for (const engine::WebAddress& address : engine::find_web_addresses(session, id))
        if (address.rects.empty() || address.url.empty()) __builtin_trap();

    std::vector<std::size_t> cuts;
    for (const engine::BookmarkSplitPoint& point : engine::bookmark_split_points(session, id)) cuts.push_back(point.page);
    for (const engine::SplitPlan& plan : {engine::SplitPlan{engine::SplitPlan::Every{2}},
                                          engine::SplitPlan{engine::SplitPlan::Before{cuts}}}) {
        if (auto parts = engine::split(session, id, plan))
            for (const engine::SplitPart& part : *parts) check_written(part.bytes, part.last_page - part.first_page + 1);
    }
    if (auto parts = engine::split_by_size(session, id, 2048))
        for (const engine::SplitPart& part : *parts) check_written(part.bytes, part.last_page - part.first_page + 1);

    const std::size_t pages = session.find(id)->pages().size();
    const std::vector<std::size_t> chosen = {pages > 0 ? pages - 1 : 0, 0};
    if (auto extracted = engine::extract_pages(session, id, chosen)) check_written(*extracted, chosen.size());

    const engine::CombineInput inputs[] = {{"a", bytes, " 2-1 "}, {"b", bytes, std::nullopt}, {"c", bytes, "1;1"}};
    if (auto combined = engine::combine(session, inputs)) check_written(*combined);

}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cos::SharedBytes bytes = fuzzing::input_bytes(data, size);
    engine::Session session;
    auto id = fuzzing::open_input(session, bytes);
    if (!id || session.find(*id)->pages().size() > kMaxPages) return 0;
    make_files(session, *id, bytes);
    return 0;
}
