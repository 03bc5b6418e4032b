// Byte strings, secret buffers, random bytes and the UTF-16 form of PKCS #12 texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/sign/error.hpp"

namespace qw::sign {

using Bytes = std::vector<std::uint8_t>;
using BytesView = std::span<const std::uint8_t>;

// Overwrites memory with zeros in a way the compiler cannot drop.
void cleanse(void* data, std::size_t size);

// An allocator that zeroes every block before it is released, so a buffer of key material
// leaves nothing behind, not even after it grows.
template <typename T>
struct CleansingAllocator {
    using value_type = T;
    CleansingAllocator() = default;
    template <typename U>
    CleansingAllocator(const CleansingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        cleanse(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    template <typename U>
    friend bool operator==(const CleansingAllocator&, const CleansingAllocator<U>&) { return true; }
};

// Key material, passwords and derived keys.
using SecretBytes = std::vector<std::uint8_t, CleansingAllocator<std::uint8_t>>;

inline Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline BytesView as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Fills `out` from the operating system's random source.
Result<void> fill_random(std::span<std::uint8_t> out);
// 16 fresh random bytes (salts and initialisation vectors).
Result<std::array<std::uint8_t, 16>> random_bytes();

// Big-endian UTF-16 without byte-order mark or terminator; invalid UTF-8 becomes U+FFFD.
Bytes utf16_be(std::string_view utf8);

}  // namespace qw::sign
