// A file with its object streams unpacked for page text: where an update is written, it loads again,
// with the same pages, and every object reads as the file's own did under the same number.
// The input is mapped, as the command line maps the files it reads, so that few objects are unpacked too.
// fuzz-deps: qw::render qw::pagetree
// fuzz-dict: pdf
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "oracle.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/render/page.hpp"

namespace {

using namespace qw;

render::Bytes mapped(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("unpack-fuzz", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    render::Bytes bytes;
    if (size > 0 && ::write(fd, data, size) == static_cast<ssize_t>(size)) bytes = cos::ByteBlock::map(fd, size);
    ::close(fd);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const render::Bytes bytes = mapped(data, size);
    if (!bytes) return 0;
    auto first = cos::Document::load(bytes, std::nullopt);
    if (!first) return 0;
    const render::Bytes unpacked = render::with_objects_unpacked(*first);
    if (!unpacked) return 0;
    // The update is appended: the file's own bytes come first, unchanged.
    fuzzing::require(unpacked->size() > size && std::equal(data, data + size, unpacked->data()));
    auto second = cos::Document::load(unpacked, std::nullopt);
    fuzzing::require(second.has_value());
    fuzzing::require(fuzzing::page_count(*first) == fuzzing::page_count(*second));
    // Each number keeps the file's own entry but for the objects unpacked, which lead into the update
    for (const auto& [n, entry] : first->xref()) {
        if (n == 0) continue;
        const std::optional<cos::XrefEntry> now = second->xref_entry(n);
        fuzzing::require(now.has_value());
        if (entry.kind == cos::XrefEntry::Kind::Free) {
            fuzzing::require(now->kind == cos::XrefEntry::Kind::Free && now->generation == entry.generation);
            continue;
        }
        const bool unpacked_here = entry.kind == cos::XrefEntry::Kind::Compressed &&
                                   now->kind == cos::XrefEntry::Kind::InUse && now->offset >= size;
        fuzzing::require(*now == entry || unpacked_here);
    }
    fuzzing::GraphCompare by_number(*first, *second);
    std::size_t compared = 0;
    for (std::uint32_t n : first->object_numbers()) {
        if (++compared > fuzzing::kMaxCompared) break;
        if (!first->try_get(n)) continue;
        const cos::Object ref(cos::ObjectId{n, 0});
        fuzzing::require(by_number.roots(ref, ref));
    }
    return 0;
}
