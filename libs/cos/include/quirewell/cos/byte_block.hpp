// An immutable byte buffer: owned bytes, or a file mapped read-only in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qw::cos {

class ByteBlock {
public:
    ByteBlock() = default;
    explicit ByteBlock(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)) { view_ = owned_; }
    ByteBlock(const ByteBlock& other) : owned_(other.begin(), other.end()) { view_ = owned_; }
    ByteBlock& operator=(const ByteBlock&) = delete;
    ~ByteBlock();

    // The first `size` bytes of the open file `fd`, mapped read-only; nullptr where the file cannot
    // be mapped (the caller reads it instead). The mapping stays valid after `fd` is closed.
    static std::shared_ptr<const ByteBlock> map(int fd, std::size_t size);
    // The bytes of the mapped file `file` followed by `tail`, in one block whose file part is mapped
    // from the same file again rather than copied, so its pages can leave resident memory as the
    // file's do; nullptr where `file` is not a mapped file or cannot be mapped again (the caller
    // copies instead).
    static std::shared_ptr<const ByteBlock> map_with_tail(const ByteBlock& file, std::span<const std::uint8_t> tail);
    // The same with a tail of several parts, one after the other.
    static std::shared_ptr<const ByteBlock> map_with_tail(const ByteBlock& file,
                                                          std::span<const std::span<const std::uint8_t>> tail);

    const std::uint8_t* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    const std::uint8_t* begin() const { return view_.data(); }
    const std::uint8_t* end() const { return view_.data() + view_.size(); }
    std::uint8_t operator[](std::size_t i) const { return view_[i]; }
    std::span<const std::uint8_t> span() const { return view_; }
    bool mapped() const { return mapped_; }
    // Of a mapped block, the leading bytes that are the file's own pages, never written.
    std::size_t file_pages() const { return file_pages_; }

    friend bool operator==(const ByteBlock& a, const ByteBlock& b);

private:
    friend class TailWriter;
    std::vector<std::uint8_t> owned_;
    std::span<const std::uint8_t> view_;
    bool mapped_ = false;
    std::size_t file_pages_ = 0;
    int fd_ = -1;  // of a mapped file, kept to map it again
};

// The bytes of a mapped file followed by a tail written part by part, as map_with_tail makes
// them, without the tail being held anywhere else first: room for at most `most` bytes of it is
// reserved at once, and only the pages written are taken.
class TailWriter {
public:
    // Writes nothing (ok() is false) where `file` is not a mapped file or cannot be mapped again.
    TailWriter(const ByteBlock& file, std::size_t most);
    TailWriter(const TailWriter&) = delete;
    TailWriter& operator=(const TailWriter&) = delete;
    ~TailWriter();

    bool ok() const { return bytes_ != nullptr; }
    // The tail written so far.
    std::size_t tail_size() const { return used_ - file_size_; }
    // False, writing nothing, where the part does not fit in the room left.
    bool append(std::span<const std::uint8_t> part);
    // The file and the tail as one read-only block; the room left is given back. Null when not ok().
    std::shared_ptr<const ByteBlock> finish();

private:
    void populate(std::size_t end);

    std::uint8_t* bytes_ = nullptr;
    std::size_t file_size_ = 0;
    std::size_t used_ = 0;
    std::size_t reserved_ = 0;
    std::size_t populated_ = 0;  // the room's pages below this are taken
};

}  // namespace qw::cos
