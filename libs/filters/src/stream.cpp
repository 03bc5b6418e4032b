/*
 * Turns a stream dictionary into a chain of filter steps, runs that chain over the stream's bytes,
 * and builds new Flate streams. decode_stream gets its chain from filter_specs and hands it to
 * decode, translating a failure into a cos error. compress_stream goes the other way and writes a
 * dictionary that filter_specs reads back as a single Flate step with default parameters.
 */
#include "quirewell/filters/stream.hpp"

#include <algorithm>

namespace qw::filters {

std::vector<FilterSpec> filter_specs(const cos::Dictionary& dict) {
    std::vector<const cos::Name*> names;
    if (const cos::Object* f = dict.get("Filter")) {
        if (const cos::Name* n = f->as_name()) {
            names.push_back(n);
        } else if (const cos::Array* a = f->as_array()) {
            for (const cos::Object& e : *a)
                if (const cos::Name* n = e.as_name()) names.push_back(n);
        }
    }
    std::vector<const cos::Dictionary*> slots;
    // A lone dictionary becomes slot 0 and so applies to the first filter only. In an array, an
    // entry that is neither dictionary nor stream still takes a null slot, which keeps later
    // parameters beside their filters.
    if (const cos::Object* p = dict.get("DecodeParms")) {
        if (const cos::Dictionary* d = p->as_dictionary()) {
            slots.push_back(d);
        } else if (const cos::Array* a = p->as_array()) {
            for (const cos::Object& e : *a) {
                if (const cos::Dictionary* d = e.as_dictionary())
                    slots.push_back(d);
                else if (const cos::Stream* s = e.as_stream())
                    slots.push_back(&s->dict);
                else
                    slots.push_back(nullptr);
            }
        }
    }

    std::vector<FilterSpec> chain;
    for (std::size_t i = 0; i < names.size(); ++i) {
        FilterSpec spec;
        spec.kind = filter_kind(names[i]->bytes);
        // The index still advances past a skipped Crypt, so the next filter finds its own slot.
        if (spec.kind.tag == FilterKind::Crypt) continue;  // decrypted when the object loads
        if (i < slots.size() && slots[i]) {
            const cos::Dictionary& parms = *slots[i];
            spec.predictor = parms.get_integer("Predictor").value_or(1);
            spec.colors = parms.get_integer("Colors").value_or(1);
            spec.bits_per_component = parms.get_integer("BitsPerComponent").value_or(8);
            spec.columns = parms.get_integer("Columns").value_or(1);
            spec.early_change = parms.get_integer("EarlyChange").value_or(1);
        }
        chain.push_back(std::move(spec));
    }
    return chain;
}

cos::Result<std::vector<std::uint8_t>> decode_stream(const cos::Stream& stream, std::uint64_t limit) {
    std::vector<FilterSpec> chain = filter_specs(stream.dict);
    std::span<const std::uint8_t> data = stream.bytes();
    if (chain.empty()) return std::vector<std::uint8_t>(data.begin(), data.end());
    // A caller can lower the cap but not raise it above kMaxDecodedStream.
    auto decoded = decode(chain, data, std::min(limit, kMaxDecodedStream));
    if (!decoded) return std::unexpected(cos::Error::decode(to_string(decoded.error()), failure_of(decoded.error())));
    return std::move(*decoded);
}

// data must be the plain, unencoded bytes, because any earlier Filter entry in dict is replaced
// without being applied.
cos::Stream compress_stream(cos::Dictionary dict, std::span<const std::uint8_t> data, FlateFor tuning) {
    dict.set("Filter", cos::Object::name("FlateDecode"));
    // Parameters left from an earlier filter would be applied to the new Flate data, for example
    // as a predictor that was never used on it.
    dict.remove("DecodeParms");
    cos::Stream stream;
    stream.dict = std::move(dict);
    stream.data = cos::make_shared_bytes(flate_encode(data, tuning));
    return stream;
}

}  // namespace qw::filters
