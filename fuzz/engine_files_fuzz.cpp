// Opens arbitrary bytes in an engine session and makes every kind of new file from it: split parts
// (by a plan, by size and at bookmarks), extracted pages, a combination with itself under page
// ranges, a smaller copy and the print document; finds web addresses. Every file written must load
// again with the pages it should hold.
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quirewell/engine/files.hpp"
#include "quirewell/engine/reduce.hpp"
#include "quirewell/organize/organize.hpp"

namespace {

using namespace qw;

constexpr std::size_t kMaxPages = 8;  // keeps one input quick

// The written file loads and, when asked, holds `pages` pages.
void check_written(const cos::SharedBytes& bytes, std::optional<std::size_t> pages = std::nullopt) {
    auto loaded = cos::Document::load(bytes);
    if (!loaded) __builtin_trap();
    auto count = organize::page_count(*loaded);
    if (pages && (!count || *count != *pages)) __builtin_trap();
}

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

    const engine::HiddenCategory every[] = {
        engine::HiddenCategory::Metadata,       engine::HiddenCategory::Attachments,
        engine::HiddenCategory::Comments,       engine::HiddenCategory::FormFields,
        engine::HiddenCategory::HiddenText,     engine::HiddenCategory::HiddenLayers,
        engine::HiddenCategory::Bookmarks,      engine::HiddenCategory::LinksActionsScripts,
        engine::HiddenCategory::PrivateData};
    if (auto reduced = engine::reduce_file_size(session, id, {}, {})) check_written(reduced->bytes);
    if (auto reduced = engine::reduce_file_size(session, id, {}, every)) check_written(reduced->bytes);
    print::PrintOptions options;
    options.pages = chosen;
    options.layout = print::Layout::multiple(2);
    if (auto printed = engine::print(session, id, options))
        check_written(cos::make_shared_bytes(std::vector<std::uint8_t>(*printed)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data, data + size));
    engine::Session session;
    session.hooks.clock = [] { return std::int64_t{1736035200}; };
    session.render_workers = 1;
    auto id = engine::open_document_guarded(session, "fuzz.pdf", std::nullopt, bytes, std::nullopt);
    if (!id || session.find(*id)->pages().size() > kMaxPages) return 0;
    make_files(session, *id, bytes);
    return 0;
}
