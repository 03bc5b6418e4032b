/*
 * Maps filter names to kinds and back, and runs a filter chain in which each step reads the output
 * of the step before. `decode` first refuses a chain with a step it cannot run, then holds each
 * step to the same output cap. Damage in one step does not stop the chain: the next step gets
 * whatever was decoded.
 */
#include "quirewell/filters/filters.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "decoders.hpp"

namespace qw::filters {

namespace {

struct NameEntry {
    std::string_view name;
    FilterKind::Tag tag;
};

// The size must match the number of rows: a spare row would have an empty name and the tag value
// 0, so an empty filter name would be taken for FlateDecode.
constexpr std::array<NameEntry, 17> kNames{{
    {"FlateDecode", FilterKind::FlateDecode},       {"Fl", FilterKind::FlateDecode},
    {"LZWDecode", FilterKind::LZWDecode},           {"LZW", FilterKind::LZWDecode},
    {"ASCIIHexDecode", FilterKind::ASCIIHexDecode}, {"AHx", FilterKind::ASCIIHexDecode},
    {"ASCII85Decode", FilterKind::ASCII85Decode},   {"A85", FilterKind::ASCII85Decode},
    {"RunLengthDecode", FilterKind::RunLengthDecode}, {"RL", FilterKind::RunLengthDecode},
    {"DCTDecode", FilterKind::DCTDecode},           {"DCT", FilterKind::DCTDecode},
    {"JPXDecode", FilterKind::JPXDecode},
    {"JBIG2Decode", FilterKind::JBIG2Decode},
    {"CCITTFaxDecode", FilterKind::CCITTFaxDecode}, {"CCF", FilterKind::CCITTFaxDecode},
    {"Crypt", FilterKind::Crypt},
}};

}  // namespace

// Matching is exact and case-sensitive, and a single slash is dropped: "/Fl" is FlateDecode,
// "//Fl" becomes Other with the text "/Fl".
FilterKind filter_kind(std::string_view name) {
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    for (const auto& e : kNames)
        if (e.name == name) return FilterKind(e.tag);
    return FilterKind::other_name(name);
}

std::string filter_name(const FilterKind& kind) {
    if (kind.tag == FilterKind::Other) return kind.other;
    for (const auto& e : kNames)
        if (e.tag == kind.tag) return std::string(e.name);  // full names come first
    return {};
}

std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::LimitExceeded:
            return fmt::format("decoded output exceeds the limit of {} bytes", error.limit);
        case Error::Kind::Unsupported:
            return fmt::format("unsupported filter: {}", error.filter);
    }
    return {};
}

cos::Failure failure_of(const Error& error) {
    // Any kind but Unsupported counts as Limit, so a new error kind needs its own case here.
    return error.kind == Error::Kind::Unsupported ? cos::Failure::Unsupported : cos::Failure::Limit;
}

Result<std::vector<std::uint8_t>> decode(std::span<const FilterSpec> chain, std::span<const std::uint8_t> data,
                                         std::uint64_t limit) {
    using detail::Stop;
    // Checked for the whole chain up front, so an unsupported last step costs no decoding and is
    // reported even if an earlier step would exceed the limit.
    for (const FilterSpec& step : chain)
        if (step.kind.is_image() || step.kind.tag == FilterKind::Other)
            return std::unexpected(Error::unsupported(filter_name(step.kind)));

    // The minimum is taken in 64 bits before the cast, so the value also fits a 32-bit size_t.
    limit = std::min(limit, kMaxDecodedStream);
    const auto cap = static_cast<std::size_t>(limit);
    std::vector<std::uint8_t> current;
    std::span<const std::uint8_t> in = data;
    bool decoded = false;

    for (const FilterSpec& step : chain) {
        detail::Decoded d;
        switch (step.kind.tag) {
            case FilterKind::FlateDecode: d = detail::flate_decode(in, cap); break;
            case FilterKind::LZWDecode: d = detail::lzw_decode(in, cap, step.early_change != 0); break;
            case FilterKind::ASCIIHexDecode: d = detail::ascii_hex_decode(in, cap); break;
            case FilterKind::ASCII85Decode: d = detail::ascii85_decode(in, cap); break;
            case FilterKind::RunLengthDecode: d = detail::run_length_decode(in, cap); break;
            default:  // Crypt: decrypted when the object loads
                // The bytes pass through unchanged, but still have to fit the cap.
                if (in.size() > cap) return std::unexpected(Error::limit_exceeded(limit));
                continue;
        }
        // Intermediate output counts too: a step beyond the cap fails even if a later one would
        // shrink the data.
        if (d.stop == Stop::Limit) return std::unexpected(Error::limit_exceeded(limit));
        if (step.kind.tag == FilterKind::FlateDecode || step.kind.tag == FilterKind::LZWDecode) {
            // Invalid predictor parameters drop the output, unless the filter stopped early.
            if (!detail::apply_predictor(step, d.data) && d.stop != Stop::Early) d.data.clear();
        }
        // From the second decoding step on, `in` views the old buffer that this move releases, so
        // it must be pointed at the new one before the next step reads it.
        current = std::move(d.data);
        in = current;
        decoded = true;
    }
    // An empty chain or one of Crypt steps alone returns a copy of the input. The flag is needed
    // because an empty `current` can also be the true result of a decoder.
    if (!decoded) return std::vector<std::uint8_t>(in.begin(), in.end());
    return current;
}

}  // namespace qw::filters
