#include "quirewell/cos/byte_block.hpp"
#include "quirewell/cos/resident.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qw::cos {

ByteBlock::~ByteBlock() {
    if (mapped_) ::munmap(const_cast<std::uint8_t*>(view_.data()), view_.size());
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<const ByteBlock> ByteBlock::map(int fd, std::size_t size) {
    if (size == 0) return nullptr;
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return nullptr;
    auto out = std::make_shared<ByteBlock>();
    out->view_ = {static_cast<const std::uint8_t*>(at), size};
    out->mapped_ = true;
    out->file_pages_ = size;
    out->fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // none: map_with_tail copies
    return out;
}

std::shared_ptr<const ByteBlock> ByteBlock::map_with_tail(const ByteBlock& file, std::span<const std::uint8_t> tail) {
    const std::span<const std::uint8_t> parts[] = {tail};
    return map_with_tail(file, parts);
}

std::shared_ptr<const ByteBlock> ByteBlock::map_with_tail(const ByteBlock& file,
                                                          std::span<const std::span<const std::uint8_t>> tail) {
    std::size_t tail_size = 0;
    for (const auto& part : tail) {
        if (part.size() > SIZE_MAX / 2 - tail_size) return nullptr;
        tail_size += part.size();
    }
    TailWriter out(file, tail_size);
    for (const auto& part : tail)
        if (!out.append(part)) return nullptr;
    return out.finish();
}

TailWriter::TailWriter(const ByteBlock& file, std::size_t most) {
    if (!file.mapped_ || file.fd_ < 0 || file.file_pages_ != file.size() || file.empty()) return;
    const std::size_t size = file.size();
    if (most > SIZE_MAX / 2 - size) return;
    const std::size_t total = size + most;
    // Anonymous room for the whole, then the file over its start: the tail begins in the file's
    // last page where the size is not a whole number of pages, and writing it copies only that page.
    void* at = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) return;
    if (::mmap(at, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file.fd_, 0) == MAP_FAILED) {
        ::munmap(at, total);
        return;
    }
    bytes_ = static_cast<std::uint8_t*>(at);
    file_size_ = used_ = size;
    reserved_ = total;
}

TailWriter::~TailWriter() {
    if (bytes_) ::munmap(bytes_, reserved_);
}

bool TailWriter::append(std::span<const std::uint8_t> part) {
    if (!bytes_ || part.size() > reserved_ - used_) return false;
    if (!part.empty()) {
        populate(used_ + part.size());
        std::memcpy(bytes_ + used_, part.data(), part.size());
    }
    used_ += part.size();
    return true;
}

// Takes the room's pages up to `end`, and up to kPopulateAhead beyond, in one call: faulted in one
// by one as they were written, they took a third of the time of writing a 516-page manual's
// objects. What is taken beyond the tail is given back by finish().
void TailWriter::populate(std::size_t end) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    constexpr std::size_t kPopulateAhead = 256 << 10;
    if (end <= populated_) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t from = std::max(populated_, used_ / page * page);
    const std::size_t to = std::min(reserved_, (end + kPopulateAhead + page - 1) / page * page);
    // Where the kernel cannot, the pages are faulted in as they are written
    populated_ = ::madvise(bytes_ + from, to - from, MADV_POPULATE_WRITE) == 0 ? to : reserved_;
}

std::shared_ptr<const ByteBlock> TailWriter::finish() {
    if (!bytes_) return nullptr;
    auto out = std::make_shared<ByteBlock>();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t kept = (used_ + page - 1) / page * page;
    if (kept < reserved_) ::munmap(bytes_ + kept, reserved_ - kept);
    (void)::mprotect(bytes_, used_, PROT_READ);
    out->view_ = {bytes_, used_};
    out->mapped_ = true;
    out->file_pages_ = file_size_ / page * page;  // the page the tail begins in is this block's own
    bytes_ = nullptr;
    return out;
}

void release_resident(const ByteBlock& bytes) {
    // Only for the file's own pages: on owned memory, or a page written after mapping, this would
    // zero the bytes.
    if (bytes.mapped() && bytes.file_pages() > 0)
        (void)::madvise(const_cast<std::uint8_t*>(bytes.data()), bytes.file_pages(), MADV_DONTNEED);
}

std::size_t release_resident_code() {
    struct Released {
        std::uintptr_t page;
        std::size_t bytes = 0;
    } released{static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& out = *static_cast<Released*>(data);
            // The kernel's own shared object is no file's mapping
            if (info->dlpi_name && std::strncmp(info->dlpi_name, "linux-", 6) == 0) return 0;
            std::uintptr_t relro_begin = 0, relro_end = 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_GNU_RELRO) continue;
                relro_begin = info->dlpi_addr + ph.p_vaddr;
                relro_end = relro_begin + ph.p_memsz;
            }
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_filesz == 0) continue;
                // Whole pages of the file's bytes only: a segment's edge page may be shared with a
                // written one
                std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
                std::uintptr_t end = begin + ph.p_filesz;
                begin = (begin + out.page - 1) & ~(out.page - 1);
                end &= ~(out.page - 1);
                if (relro_end > relro_begin && begin < relro_end && relro_begin < end) continue;
                if (end <= begin) continue;
                if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0) out.bytes += end - begin;
            }
            return 0;
        },
        &released);
    return released.bytes;
}

bool operator==(const ByteBlock& a, const ByteBlock& b) { return std::ranges::equal(a.span(), b.span()); }

}  // namespace qw::cos
