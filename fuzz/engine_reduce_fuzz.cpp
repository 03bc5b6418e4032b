// Opens arbitrary bytes in an engine session and makes the files that keep every page: a smaller
// copy, plain and with every kind of hidden information removed, and the print document of two
// pages on a sheet. Every file written must load again.
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quirewell/engine/reduce.hpp"
#include "quirewell/engine/session.hpp"
#include "written.hpp"
#include "engine_input.hpp"

namespace {

using namespace qw;
using fuzzing::check_written;

constexpr std::size_t kMaxPages = 8;  // keeps one input quick

void make_files(engine::Session& session, engine::DocId id) {
    const engine::HiddenCategory every[] = {
        engine::HiddenCategory::Metadata,       engine::HiddenCategory::Attachments,
        engine::HiddenCategory::Comments,       engine::HiddenCategory::FormFields,
        engine::HiddenCategory::HiddenText,     engine::HiddenCategory::HiddenLayers,
        engine::HiddenCategory::Bookmarks,      engine::HiddenCategory::LinksActionsScripts,
        engine::HiddenCategory::PrivateData};
    if (auto reduced = engine::reduce_file_size(session, id, {}, {})) check_written(reduced->bytes);
    if (auto reduced = engine::reduce_file_size(session, id, {}, every)) check_written(reduced->bytes);
    const std::size_t pages = session.find(id)->pages().size();
    print::PrintOptions options;
    options.pages = std::vector<std::size_t>{pages > 0 ? pages - 1 : 0, 0};
    options.layout = print::Layout::multiple(2);
    if (auto printed = engine::print(session, id, options))
        check_written(cos::make_shared_bytes(std::vector<std::uint8_t>(*printed)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cos::SharedBytes bytes = fuzzing::input_bytes(data, size);
    engine::Session session;
    auto id = fuzzing::open_input(session, bytes);
    if (!id || session.find(*id)->pages().size() > kMaxPages) return 0;
    make_files(session, *id);
    return 0;
}
