// Compares arbitrary bytes, opened in an engine session, with themselves by words: its words
// compared with themselves show no change, and the comments marking any change apply. (Words made of
// characters straight from the bytes have their own target, engine_words; the comparison by pixels
// and the fill-in places, which draw every page, have engine_compare_pixels.)
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quirewell/engine/compare.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "engine_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    const cos::SharedBytes bytes = fuzzing::input_bytes(data, size);
    engine::Session session;
    auto id = fuzzing::open_input(session, bytes);
    if (!id) return 0;
    auto diff = qw::engine::compare_text(session, *id, *id);
    if (!diff) __builtin_trap();
    // A page that timed out on one pass only would make the two word lists differ.
    if (diff->old_count == diff->new_count && !diff->changes.empty()) __builtin_trap();
    // What marking the differences adds to this diff: its comments applied to the document. Asking
    // mark_differences would read every page's words twice more for the same diff.
    if (std::vector<annot::NewComment> comments = qw::engine::difference_comments(*diff); !comments.empty()) {
        engine::Batch batch{"Mark differences", {}};
        for (annot::NewComment& comment : comments) batch.edits.push_back(engine::EditOp{engine::AddComment{std::move(comment)}});
        (void)session.apply(*id, engine::EditOp{std::move(batch)});
    }
    return 0;
}
