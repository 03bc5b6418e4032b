// What the engine hands the edit dispatcher with each edit: the form-script host, the dates, and
// the per-edit seed with its use counter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quirewell/annot/model.hpp"
#include "quirewell/edit/stamps.hpp"

namespace qw::engine {

class ScriptHost;

// The published SplitMix64 increment.
constexpr std::uint64_t kSplitMix64Gamma = 0x9E3779B97F4A7C15ull;

// The SplitMix64 output for the generator state `state` (the state already advanced).
std::uint64_t splitmix64(std::uint64_t state);

struct EditContext {
    std::shared_ptr<ScriptHost> script_host;  // present only when the edit may run field scripts
    std::optional<std::string> mod_date;      // PDF date text of the edit; none without a clock
    edit::StampDate now;                      // today's local date
    std::uint64_t seed = 0;                   // differs between edits
    std::uint64_t seed_uses = 0;              // draws taken from `seed` so far
};

// A unique comment name (shaped like a version-4 UUID) and the edit's date; two draws of the seed.
annot::EditContext new_name_and_date(EditContext& context);

}  // namespace qw::engine
