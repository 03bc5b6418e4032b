#include "quirewell/cos/byte_block.hpp"
#include "quirewell/cos/resident.hpp"

#include <algorithm>

#include <sys/mman.h>

namespace qw::cos {

ByteBlock::~ByteBlock() {
    if (mapped_) ::munmap(const_cast<std::uint8_t*>(view_.data()), view_.size());
}

std::shared_ptr<const ByteBlock> ByteBlock::map(int fd, std::size_t size) {
    if (size == 0) return nullptr;
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return nullptr;
    auto out = std::make_shared<ByteBlock>();
    out->view_ = {static_cast<const std::uint8_t*>(at), size};
    out->mapped_ = true;
    return out;
}

void release_resident(const ByteBlock& bytes) {
    // Only for the read-only file mapping: on owned memory this would zero the bytes.
    if (bytes.mapped() && !bytes.empty())
        (void)::madvise(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), MADV_DONTNEED);
}

bool operator==(const ByteBlock& a, const ByteBlock& b) { return std::ranges::equal(a.span(), b.span()); }

}  // namespace qw::cos
