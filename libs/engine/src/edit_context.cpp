/*
 * Draws the name for a new annotation from the context's seed and use counter as a version 4 UUID,
 * and pairs it with the context's date.
 */
#include "quirewell/engine/edit_context.hpp"

#include <fmt/format.h>

namespace qw::engine {

std::uint64_t splitmix64(std::uint64_t state) {
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

annot::EditContext new_name_and_date(EditContext& context) {
    const std::uint64_t s = context.seed, u = context.seed_uses;
    const std::uint64_t z1 = splitmix64(s + (u + 1) * kSplitMix64Gamma);
    const std::uint64_t z2 = splitmix64(s + (u + 2) * kSplitMix64Gamma);
    // Moves past both numbers taken; with u = 0 the next call uses 3 and 4.
    context.seed_uses = u + 2;
    return {fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", z1 >> 32, (z1 >> 16) & 0xFFFF, z1 & 0xFFF,
                        ((z2 >> 48) & 0x3FFF) | 0x8000, z2 & 0xFFFF'FFFF'FFFFull),
            context.mod_date};
}

}  // namespace qw::engine
