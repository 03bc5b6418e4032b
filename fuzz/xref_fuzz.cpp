// One cross-reference section at offset 0, decoding streams through the filters. A stream section
// of three plain field widths and no /Index lists each row as its bytes read one by one give it; a
// table lists the rows it lists with every space doubled.
// fuzz-deps: qw::cos qw::filters
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/xref.hpp"
#include "quirewell/filters/stream.hpp"

namespace {

using namespace qw;

// The rows of a stream section as read byte by byte, where its /W holds three integers of 1 to 8
// and it has no /Index; false for any other section.
bool rows_read_byte_by_byte(std::span<const std::uint8_t> file, cos::XrefMap& rows) {
    auto parsed = cos::parse_indirect_object(file, 0, [](std::uint32_t, std::uint16_t) -> std::optional<std::int64_t> {
        return std::nullopt;
    });
    const cos::Stream* stream = parsed ? parsed->object.as_stream() : nullptr;
    if (!stream || stream->dict.contains_key("Index")) return false;
    const cos::Object* w = stream->dict.get("W");
    const cos::Array* widths = w ? w->as_array() : nullptr;
    if (!widths || widths->size() != 3) return false;
    unsigned width[3];
    for (int i = 0; i < 3; ++i) {
        const std::int64_t* v = (*widths)[i].as_integer();
        if (!v || *v < 1 || *v > 8) return false;
        width[i] = static_cast<unsigned>(*v);
    }
    const std::int64_t size = std::max<std::int64_t>(stream->dict.get_integer("Size").value_or(0), 0);
    const unsigned row = width[0] + width[1] + width[2];
    auto data = filters::decode_stream(*stream, std::uint64_t{row} * cos::kMaxXrefStreamRows);
    if (!data) return false;
    auto field = [](const std::uint8_t* p, unsigned n) {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) v = v << 8 | p[i];
        return v;
    };
    for (std::size_t k = 0; k < data->size() / row && static_cast<std::int64_t>(k) < size; ++k) {
        const std::uint8_t* r = data->data() + k * row;
        const std::uint64_t type = field(r, width[0]), f2 = field(r + width[0], width[1]),
                            f3 = field(r + width[0] + width[1], width[2]);
        const auto number = static_cast<std::uint32_t>(k);
        const auto cut = [](std::uint64_t v, std::uint64_t most) { return v > most ? most : v; };
        if (type == 0) rows.try_emplace(number, cos::XrefEntry::free(static_cast<std::uint16_t>(cut(f3, 65535))));
        if (type == 1 && f2 != 0)
            rows.try_emplace(number, cos::XrefEntry::in_use(f2, static_cast<std::uint16_t>(cut(f3, 65535))));
        if (type == 2)
            rows.try_emplace(number, cos::XrefEntry::compressed(static_cast<std::uint32_t>(cut(f2, 0xFFFFFFFFu)),
                                                                static_cast<std::uint32_t>(cut(f3, 0xFFFFFFFFu))));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    cos::XrefMap map{{3, cos::XrefEntry::in_use(1, 0)}};
    auto r = cos::read_xref_section(file, 0, map, filters::decode_stream);
    if (r) (void)r->trailer.get("Prev");
    else (void)cos::to_string(r.error());
    // A table reads the rows it reads with every space doubled: the same words, read one by one.
    if (!r || !r->was_stream) {
        std::vector<std::uint8_t> spaced;
        spaced.reserve(2 * size);
        for (std::uint8_t c : file) {
            spaced.push_back(c);
            if (c == ' ') spaced.push_back(c);
        }
        cos::XrefMap read, read_spaced;
        auto a = cos::read_xref_section(file, 0, read, filters::decode_stream);
        auto b = cos::read_xref_section(spaced, 0, read_spaced, filters::decode_stream);
        if ((!a || !a->was_stream) && (!b || !b->was_stream) && read != read_spaced) std::abort();
    }
    cos::XrefMap alone;
    if (r && r->was_stream && cos::read_xref_section(file, 0, alone, filters::decode_stream)) {
        cos::XrefMap rows;
        if (rows_read_byte_by_byte(file, rows) && rows != alone) std::abort();
    }
    return 0;
}
