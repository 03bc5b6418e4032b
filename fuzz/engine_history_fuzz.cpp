// Opens arbitrary bytes in an engine session and runs a batch of edits through apply, undo,
// redo, an incremental save, its adoption and a revert, checking the history after each step.
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "engine_input.hpp"

namespace {

using namespace qw;

engine::EditOp batch(const engine::OpenDocument& doc) {
    annot::NewComment note;
    note.contents = "fuzz";
    note.author = "F";
    std::vector<engine::EditOp> edits;
    edits.emplace_back(engine::RotatePages{{0}, 90});
    edits.emplace_back(engine::AddComment{note});
    if (!doc.fields()->empty())
        edits.emplace_back(engine::FillField{doc.fields()->front().name, forms::FieldValue{forms::FieldValue::Text{"1"}}});
    edits.emplace_back(engine::DeletePages{{1}});
    return engine::Batch{"Fuzz", std::move(edits)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cos::SharedBytes bytes = fuzzing::input_bytes(data, size);
    engine::Session session;
    auto id = fuzzing::open_input(session, bytes);
    if (!id) return 0;
    engine::OpenDocument* doc = session.find(*id);
    if (!doc || !doc->edit_state()) return 0;

    const std::uint64_t counter = doc->change_counter();
    const cos::SharedBytes before = doc->bytes();
    if (!session.apply(*id, batch(*doc))) {
        // A failed edit changes nothing.
        if (doc->change_counter() != counter || doc->dirty() || !doc->edit_state()->undo.empty()) __builtin_trap();
        if (*doc->bytes() != *before) __builtin_trap();
        return 0;
    }
    if (doc->edit_state()->undo.size() != 1) __builtin_trap();
    if (session.undo(*id)) {
        if (doc->edit_state()->redo.size() != 1) __builtin_trap();
        (void)session.redo(*id);
    }
    if (auto saved = session.save_incremental(*id)) (void)session.mark_saved(*id, *saved, "out/fuzz.pdf");
    (void)session.revert(*id);
    (void)session.open_revision(*id, 1);
    (void)session.autosave_candidates();
    return 0;
}
