// The single decoders behind the filter chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quirewell/filters/filters.hpp"

namespace qw::filters::detail {

// How a decoder ended: at the end of its data, early at damage, or at the output limit.
enum class Stop { Complete, Early, Limit };

struct Decoded {
    std::vector<std::uint8_t> data;
    Stop stop = Stop::Complete;
};

Decoded flate_decode(std::span<const std::uint8_t> in, std::size_t limit);
Decoded lzw_decode(std::span<const std::uint8_t> in, std::size_t limit, bool early_change);
Decoded ascii_hex_decode(std::span<const std::uint8_t> in, std::size_t limit);
Decoded ascii85_decode(std::span<const std::uint8_t> in, std::size_t limit);
Decoded run_length_decode(std::span<const std::uint8_t> in, std::size_t limit);

// Undoes a TIFF or PNG predictor in place. False, with the data untouched, when the parameters
// are invalid or impossible.
bool apply_predictor(const FilterSpec& spec, std::vector<std::uint8_t>& data);

// Output sinks: decoders run once counting (so a bomb fails before anything is stored), then
// storing into a buffer reserved to the exact size.
class CountSink {
public:
    explicit CountSink(std::size_t limit) : limit_(limit) {}
    bool room(std::size_t n) {
        if (n > limit_ - size_) return false;
        size_ += n;
        return true;
    }
    void put(std::uint8_t) {}
    void fill(std::uint8_t, std::size_t) {}
    void append(const std::uint8_t*, std::size_t) {}
    std::uint8_t* extend(std::size_t) { return nullptr; }
    std::size_t size() const { return size_; }
    static constexpr bool kStores = false;

private:
    std::size_t limit_;
    std::size_t size_ = 0;
};

class StoreSink {
public:
    explicit StoreSink(std::vector<std::uint8_t>& out) : out_(out) {}
    bool room(std::size_t) { return true; }  // counted beforehand
    void put(std::uint8_t b) { out_.push_back(b); }
    void fill(std::uint8_t b, std::size_t n) { out_.insert(out_.end(), n, b); }
    void append(const std::uint8_t* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
    std::uint8_t* extend(std::size_t n) {
        std::size_t at = out_.size();
        out_.resize(at + n);
        return out_.data() + at;
    }
    static constexpr bool kStores = true;

private:
    std::vector<std::uint8_t>& out_;
};

// Runs `run(sink)` counting, then storing when the count fits the limit.
template <typename Run>
Decoded count_then_store(std::size_t limit, Run&& run) {
    CountSink counter(limit);
    Stop stop = run(counter);
    if (stop == Stop::Limit) return {{}, Stop::Limit};
    Decoded d;
    d.data.reserve(counter.size());
    StoreSink store(d.data);
    d.stop = run(store);
    return d;
}

}  // namespace qw::filters::detail
