// What the menus and the palette ask every frame: whether each of the commands runs now and
// under which label, for one open document (with an undo step, fields and comments), next to
// the same loop with no document and the bare copying of the labels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "../../libs/engine/tests/marked_form.hpp"
#include "quirewell/engine/commands.hpp"
#include "quirewell/engine/document_access.hpp"

namespace {

using namespace qw;
using engine::testing::marked_form;

// A session whose document has one undo step; the menus ask about it.
struct OpenSession {
    engine::Session session;
    engine::DocId id = 0;

    OpenSession() {
        auto opened = session.open("form.pdf", std::nullopt, testing::shared(marked_form()), std::nullopt);
        if (!opened) std::abort();
        id = *opened;
        engine::EditState& state = *engine::DocumentAccess::edit_state(*session.find(id));
        state.undo.push_back(engine::UndoEntry{"Rotate page", state.document, {}, {}, engine::ChangeKind::Document});
    }
};

void ask_every_command(benchmark::State& state, const engine::Session& session, std::optional<engine::DocId> doc) {
    for (auto _ : state) {
        std::size_t enabled = 0, length = 0;
        for (const engine::CommandSpec& command : engine::COMMANDS) {
            enabled += engine::command_enabled(command, session, doc) ? 1 : 0;
            length += engine::command_label(command, session, doc).size();
        }
        benchmark::DoNotOptimize(enabled);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(engine::kCommandCount));
}

void BM_CommandsOneFrameOpenDocument(benchmark::State& state) {
    static OpenSession open;
    ask_every_command(state, open.session, open.id);
}
BENCHMARK(BM_CommandsOneFrameOpenDocument);

void BM_CommandsOneFrameNoDocument(benchmark::State& state) {
    static OpenSession open;
    ask_every_command(state, open.session, std::nullopt);
}
BENCHMARK(BM_CommandsOneFrameNoDocument);

// The floor: copying the labels alone.
void BM_CopyLabelsOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t length = 0;
        for (const engine::CommandSpec& command : engine::COMMANDS) length += std::string(command.label).size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(engine::kCommandCount));
}
BENCHMARK(BM_CopyLabelsOnly);

}  // namespace
