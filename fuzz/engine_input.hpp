#pragma once
// The engine targets' shared start: the input as the document's bytes, a session that gives the
// same dates every run and draws on one worker, and the input opened in it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quirewell/engine/session.hpp"

namespace qw::fuzzing {

inline cos::SharedBytes input_bytes(const std::uint8_t* data, std::size_t size) {
    return std::make_shared<const cos::ByteBlock>(std::vector<std::uint8_t>(data, data + size));
}

inline auto open_input(engine::Session& session, const cos::SharedBytes& bytes) {
    session.hooks.clock = [] { return std::int64_t{1736035200}; };
    session.render_workers = 1;
    return engine::open_document_guarded(session, "fuzz.pdf", std::nullopt, bytes, std::nullopt);
}

}  // namespace qw::fuzzing
