// FlateDecode on zlib's raw inflate, and zlib-format encoding (object streams by libdeflate).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "decoders.hpp"

namespace qw::filters {

namespace detail {

namespace {

constexpr std::size_t kStoredBeforeCount = 32u << 20;  // output past this is counted before it is kept, so a bomb fails small
constexpr std::size_t kFirstBuffer = 16u << 10;        // the smallest first output buffer
constexpr std::size_t kDoubledUpTo = 1u << 20;         // a smaller output buffer doubles when it fills
constexpr std::size_t kScratch = 64u << 10;            // the counting pass writes here

// Raw Deflate decompression over one input span, fed to zlib in pieces it can address.
class Inflater {
public:
    enum class Step { More, End, Bad };

    explicit Inflater(std::span<const std::uint8_t> in) : in_(in) {
        ok_ = inflateInit2(&zs_, -MAX_WBITS) == Z_OK;
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
        if (ok_) inflateEnd(&zs_);
    }

    bool ok() const { return ok_; }

    // Inflates into [dst, dst + room); `produced` tells how much was written.
    Step step(std::uint8_t* dst, std::size_t room, std::size_t& produced) {
        feed();
        zs_.next_out = dst;
        zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
        // Z_FINISH: a stream that ends within this call keeps no sliding window (zlib would
        // allocate one and copy up to 32 KB of output into it); one that does not goes on as usual.
        int rc = inflate(&zs_, Z_FINISH);
        produced = static_cast<std::size_t>(zs_.next_out - dst);
        if (rc == Z_STREAM_END) return Step::End;
        if (rc == Z_OK || rc == Z_BUF_ERROR) {
            bool input_left = zs_.avail_in > 0 || fed_ < in_.size();
            if (zs_.avail_out > 0 && !input_left) return Step::Bad;  // ended before its final block
            if (rc == Z_BUF_ERROR && zs_.avail_out > 0) return Step::Bad;
            return Step::More;
        }
        return Step::Bad;  // corrupt data, or a preset dictionary asked for
    }

    // Counts the output still to come on a copy of the state, up to `allowance` bytes.
    Stop count_rest(std::size_t allowance, std::size_t& rest) {
        Inflater copy(in_, fed_);
        if (!copy.ok_ || inflateCopy(&copy.zs_, &zs_) != Z_OK) throw std::bad_alloc();
        std::vector<std::uint8_t> scratch(kScratch);
        rest = 0;
        for (;;) {
            std::size_t produced = 0;
            Step s = copy.step(scratch.data(), scratch.size(), produced);
            if (produced > allowance - rest) return Stop::Limit;
            rest += produced;
            if (s == Step::End) return Stop::Complete;
            if (s == Step::Bad) return Stop::Early;
        }
    }

private:
    // A shell for inflateCopy to fill.
    Inflater(std::span<const std::uint8_t> in, std::size_t fed) : in_(in), fed_(fed), ok_(true) {}

    void feed() {
        if (zs_.avail_in == 0 && fed_ < in_.size()) {
            std::size_t n = std::min<std::size_t>(in_.size() - fed_, UINT_MAX);
            zs_.next_in = const_cast<Bytef*>(in_.data() + fed_);
            zs_.avail_in = static_cast<uInt>(n);
            fed_ += n;
        }
    }

    z_stream zs_{};
    std::span<const std::uint8_t> in_;
    std::size_t fed_ = 0;
    bool ok_ = false;
};

constexpr std::size_t kWholeRoomFirst = 64u << 10;  // the first room a whole decode is given
constexpr std::size_t kWholeRoomKept = 256u << 10;  // a thread keeps its room up to this size

// A thread's libdeflate decoder and the room it writes a whole output in, kept between calls.
struct WholeDecoder {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::unique_ptr<std::uint8_t[]> room;
    std::size_t room_size = 0;
    WholeDecoder() = default;
    WholeDecoder(const WholeDecoder&) = delete;
    WholeDecoder& operator=(const WholeDecoder&) = delete;
    ~WholeDecoder() {
        if (d) libdeflate_free_decompressor(d);
    }
};

// The whole output of a sound raw Deflate stream of at most `most` bytes, by libdeflate (about
// twice as fast as zlib's inflate, and written once, exactly sized); false for any other stream
// (damaged, cut short, larger), which zlib then reads as before.
bool inflate_whole(std::span<const std::uint8_t> in, std::size_t most, std::vector<std::uint8_t>& out) {
    thread_local WholeDecoder decoder;
    if (!decoder.d) return false;
    std::size_t room = std::min(most, std::max(kWholeRoomFirst, in.size() * 8));
    for (;;) {
        std::unique_ptr<std::uint8_t[]> spare;
        std::uint8_t* at = nullptr;
        if (room <= kWholeRoomKept) {
            if (decoder.room_size < room) {
                decoder.room = std::make_unique_for_overwrite<std::uint8_t[]>(room);
                decoder.room_size = room;
            }
            at = decoder.room.get();
        } else {
            spare = std::make_unique_for_overwrite<std::uint8_t[]>(room);
            at = spare.get();
        }
        std::size_t read = 0, written = 0;
        const libdeflate_result r = libdeflate_deflate_decompress_ex(decoder.d, in.data(), in.size(), at, room, &read, &written);
        if (r == LIBDEFLATE_SUCCESS) {
            out.assign(at, at + written);
            return true;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room >= most) return false;
        room = std::min(most, room * 4);
    }
}

Decoded inflate_raw(std::span<const std::uint8_t> in, std::size_t limit) {
    // Outputs that are likely small enough: tried whole first.
    if (const std::size_t most = std::min(limit, kDoubledUpTo); in.size() <= most / 4) {
        Decoded whole;
        if (inflate_whole(in, most, whole.data)) {
            whole.stop = Stop::Complete;
            return whole;
        }
    }
    Inflater f(in);
    if (!f.ok()) throw std::bad_alloc();
    Decoded d;
    std::vector<std::uint8_t>& out = d.data;
    // A buffer of a guessed size, doubled while it fills up to kDoubledUpTo (small outputs are
    // often several times their input); past that, the rest is counted and the buffer grows once,
    // to the exact size, so that a large output is not copied step by step and a bomb fails small.
    const std::size_t guess = in.size() < SIZE_MAX / 4 ? std::max(kFirstBuffer, in.size() * 4) : in.size();
    const std::size_t doubled_up_to = std::min(limit, kDoubledUpTo);
    out.resize(std::min({guess, limit, kStoredBeforeCount}));
    std::size_t len = 0;
    for (;;) {
        while (len < out.size()) {
            std::size_t produced = 0;
            Inflater::Step s = f.step(out.data() + len, out.size() - len, produced);
            len += produced;
            if (s != Inflater::Step::More) {
                d.stop = s == Inflater::Step::End ? Stop::Complete : Stop::Early;
                out.resize(len);
                if (out.capacity() - len > len / 4 + kFirstBuffer) out.shrink_to_fit();
                return d;
            }
        }
        if (out.size() >= doubled_up_to) break;
        out.resize(std::min(out.size() * 2, doubled_up_to));
    }
    std::size_t rest = 0;
    d.stop = f.count_rest(limit - len, rest);
    if (d.stop == Stop::Limit) return {{}, Stop::Limit};
    out.resize(len + rest);
    while (len < out.size()) {
        std::size_t produced = 0;
        Inflater::Step s = f.step(out.data() + len, out.size() - len, produced);
        len += produced;
        if (s != Inflater::Step::More) break;
    }
    out.resize(len);
    return d;
}

bool has_zlib_header(std::span<const std::uint8_t> in) {
    return in.size() >= 2 && (in[0] & 0x8F) == 0x08 && (in[0] * 256u + in[1]) % 31 == 0;
}

}  // namespace

Decoded flate_decode(std::span<const std::uint8_t> in, std::size_t limit) {
    if (!has_zlib_header(in)) return inflate_raw(in, limit);
    if (in[1] & 0x20) return {{}, Stop::Early};  // needs a preset dictionary we cannot have
    Decoded d = inflate_raw(in.subspan(2), limit);
    if (d.stop == Stop::Early && d.data.empty()) {
        // A header look-alike in front of raw Deflate data.
        Decoded raw = inflate_raw(in, limit);
        if (raw.stop != Stop::Early) return raw;
    }
    return d;
}

}  // namespace detail

namespace {

// Deflates with the given window bits (15: zlib format, -15: raw) and tuning; none on an encoder
// error. One encoder per thread, format and tuning, reset between streams: setting one up allocates
// and clears about 256 KB, which costs more than deflating a small appearance stream. A reset
// encoder writes the same bytes as a new one.
class Deflater {
public:
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { drop(); }

    z_stream* start(int window_bits, int level, int strategy) {
        if (ready_ && deflateReset(&zs_) == Z_OK) return &zs_;
        drop();
        zs_ = z_stream{};
        if (deflateInit2(&zs_, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK) return nullptr;
        ready_ = true;
        return &zs_;
    }
    void drop() {
        if (ready_) deflateEnd(&zs_);
        ready_ = false;
    }

private:
    z_stream zs_{};
    bool ready_ = false;
};

// Object streams, zlib format, deflated whole by libdeflate at level 6: against zlib's level 5
// with short matches filtered out, on the object streams of two copies of a 516-page manual
// combined, 4 % smaller in 70 % of the time; on made-up links and pages (flate_bench), up to 2 %
// larger in half the time. Its level 5, faster still, gave 2.5 % more than zlib on made-up
// objects, but object streams of many objects are deflated at level 5 (see FlateFor). One
// compressor per thread and level.
std::optional<std::vector<std::uint8_t>> deflate_objects(std::span<const std::uint8_t> data, int level) {
    struct Compressor {
        libdeflate_compressor* c = nullptr;
        explicit Compressor(int level) : c(libdeflate_alloc_compressor(level)) {}
        Compressor(const Compressor&) = delete;
        Compressor& operator=(const Compressor&) = delete;
        ~Compressor() {
            if (c) libdeflate_free_compressor(c);
        }
    };
    // Each made on a thread's first stream of its kind.
    const auto of_level = [](int at) -> Compressor& {
        if (at == 5) {
            thread_local Compressor five(5);
            return five;
        }
        thread_local Compressor six(6);
        return six;
    };
    Compressor& compressor = of_level(level);
    if (!compressor.c) return std::nullopt;
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor.c, data.size()));
    const std::size_t written = libdeflate_zlib_compress(compressor.c, data.data(), data.size(), out.data(), out.size());
    if (written == 0) return std::nullopt;  // the bound holds; never reached
    out.resize(written);
    out.shrink_to_fit();
    return out;
}

std::optional<std::vector<std::uint8_t>> deflate_with(std::span<const std::uint8_t> data, int window_bits,
                                                      FlateFor tuning = FlateFor::Data) {
    if (tuning != FlateFor::Data && window_bits > 0) return deflate_objects(data, tuning == FlateFor::Objects ? 6 : 5);
    thread_local Deflater zlib_format, raw_format;
    Deflater& deflater = window_bits < 0 ? raw_format : zlib_format;
    z_stream* stream = deflater.start(window_bits, 6, Z_DEFAULT_STRATEGY);
    if (!stream) return std::nullopt;
    z_stream& zs = *stream;
    std::vector<std::uint8_t> out(deflateBound(&zs, data.size()));
    std::size_t fed = 0, written = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && fed < data.size()) {
            std::size_t n = std::min<std::size_t>(data.size() - fed, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(data.data() + fed);
            zs.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        if (written == out.size()) out.resize(out.size() + (64u << 10));  // deflateBound holds; never reached
        zs.next_out = out.data() + written;
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - written, UINT_MAX));
        std::uint8_t* before = zs.next_out;
        rc = deflate(&zs, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
        written += static_cast<std::size_t>(zs.next_out - before);
        if (rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) break;  // keeps the loop finite
    }
    if (rc != Z_STREAM_END) {
        deflater.drop();
        return std::nullopt;
    }
    out.resize(written);
    // Sized for the worst case, about the input's size: what is kept holds the compressed bytes only.
    out.shrink_to_fit();
    return out;
}

}  // namespace

std::vector<std::uint8_t> flate_encode(std::span<const std::uint8_t> data, FlateFor tuning) {
    auto out = deflate_with(data, 15, tuning);
    if (!out) throw std::bad_alloc();
    return std::move(*out);
}

std::optional<std::vector<std::uint8_t>> deflate_raw(std::span<const std::uint8_t> data) {
    return deflate_with(data, -15);
}

}  // namespace qw::filters
