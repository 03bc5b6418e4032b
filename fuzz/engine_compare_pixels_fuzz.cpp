// Compares arbitrary bytes, opened in an engine session, with themselves by pixels and looks for
// fill-in places: both draw or read every page on a handle of their own, and must not fail where the
// file opened. (The comparison by words has engine_compare.)
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quirewell/engine/compare.hpp"
#include "quirewell/engine/detect_fields.hpp"
#include "quirewell/engine/session.hpp"
#include "engine_input.hpp"

namespace {

constexpr std::size_t kMaxPages = 3;  // every page is drawn twice: longer documents are left out

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    const cos::SharedBytes bytes = fuzzing::input_bytes(data, size);
    engine::Session session;
    auto id = fuzzing::open_input(session, bytes);
    if (!id || session.find(*id)->pages().size() > kMaxPages) return 0;
    auto pixels = qw::engine::compare_pixels(session, *id, *id, 18);
    if (!pixels) __builtin_trap();
    (void)qw::engine::find_form_field_candidates(session, *id, {});
    return 0;
}
