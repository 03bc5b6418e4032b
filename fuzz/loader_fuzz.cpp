// Loads a whole file and resolves every object, with and without a password, also through a tiny
// cache: every object reads the same through it.
// fuzz-deps: qw::cos
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quirewell/cos/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::cos;
    auto bytes = make_shared_bytes(std::span<const std::uint8_t>(data, size));
    for (auto password : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
        auto doc = Document::load(bytes, password);
        if (!doc) continue;
        std::vector<Object> first;
        for (std::uint32_t n : doc->object_numbers()) first.push_back(*doc->get(n));
        // Again through a cache too small to keep anything, following reference chains.
        doc->set_cache_budget(1024);
        for (std::uint32_t n : doc->object_numbers()) (void)doc->lookup(n);
        std::size_t i = 0;
        for (std::uint32_t n : doc->object_numbers())
            if (*doc->get(n) != first[i++]) __builtin_trap();
        (void)doc->warnings();
        (void)doc->revision_ends();
        (void)doc->add_object(Object(1));
    }
    return 0;
}
