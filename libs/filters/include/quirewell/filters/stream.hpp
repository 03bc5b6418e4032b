// Filter chains of PDF streams: reading /Filter and /DecodeParms, decoding and compressing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/filters/filters.hpp"

namespace qw::filters {

// The chain named by a stream dictionary; Crypt steps are left out.
std::vector<FilterSpec> filter_specs(const cos::Dictionary& dict);

// The decoded data of a stream, with at most min(limit, kMaxDecodedStream) bytes of output per step.
// A chain failure is a cos Decode error carrying the filter error's message and kind. Fits
// cos::StreamDecoder.
cos::Result<std::vector<std::uint8_t>> decode_stream(const cos::Stream& stream, std::uint64_t limit);

// A new Flate stream of the bytes; /Filter becomes /FlateDecode and the first /DecodeParms goes.
cos::Stream compress_stream(cos::Dictionary dict, std::span<const std::uint8_t> data,
                            FlateFor tuning = FlateFor::Data);

}  // namespace qw::filters
