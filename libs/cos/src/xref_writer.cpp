/*
 * Writes PDF cross-reference data in its two forms, the plain text table and the binary stream,
 * and closes each section with the startxref offset by which a reader finds it. The table path
 * turns entries into 20-byte lines grouped by consecutive numbers, and append_update uses it to
 * add changed objects behind an existing file. The two stream overloads first record the stream's
 * own entry, then hand their rows to one shared routine that sizes the columns, packs the bytes
 * and writes the object. Offsets are taken from the buffer's size before the bytes they point at
 * are appended, so the order of those steps matters. The file identifier is derived separately,
 * from a seed and a sample of the file's bytes.
 */
#include "quirewell/cos/xref_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <ranges>

#include <fmt/format.h>

namespace qw::cos {

namespace {

constexpr std::uint16_t kObjectZeroGeneration = 65535;

// Starts at 1 so that a value of 0 still takes a column of one byte: 255 gives 1, 256 gives 2. The
// n < 8 test has to come first, because shifting a 64-bit value by 64 bits is undefined.
int bytes_needed(std::uint64_t value) {
    int n = 1;
    while (n < 8 && (value >> (8 * n)) != 0) ++n;
    return n;
}

struct Fields {
    std::uint8_t type;
    std::uint64_t second;
    std::uint64_t third;
};

// The three columns of a stream row, with the type number first. A free entry puts 0 in the second
// column, so free entries are not linked to one another.
Fields fields_of(const XrefEntry& e) {
    switch (e.kind) {
        case XrefEntry::Kind::Free: return {0, 0, e.generation};
        case XrefEntry::Kind::InUse: return {1, e.offset, e.generation};
        case XrefEntry::Kind::Compressed: return {2, e.stream, e.index};
    }
    return {0, 0, 0};
}

// Exactly width bytes are added, high byte first: 0x1234 at width 3 becomes 00 12 34. A width
// below bytes_needed(value) would drop the high bytes.
void put_big_endian(std::vector<std::uint8_t>& row, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) row.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void write_table_entry(ByteBuffer& out, std::uint64_t offset, std::uint16_t generation, char type) {
    constexpr std::uint64_t kTenDigits = 9'999'999'999;
    if (offset > kTenDigits) {
        append(out, fmt::format("{:010} {:05} {} \n", offset, generation, type));
        return;
    }
    // "oooooooooo ggggg t \n", digits written from the right
    std::array<char, 20> row{};
    // Taking the lowest digit first and filling leftwards yields the leading zeros without extra
    // work: offset 1234 becomes 0000001234.
    for (int i = 9; i >= 0; --i, offset /= 10) row[static_cast<std::size_t>(i)] = static_cast<char>('0' + offset % 10);
    row[10] = ' ';
    for (int i = 15; i >= 11; --i, generation /= 10) row[static_cast<std::size_t>(i)] = static_cast<char>('0' + generation % 10);
    row[16] = ' ';
    row[17] = type;
    row[18] = ' ';
    row[19] = '\n';
    out.insert(out.end(), row.begin(), row.end());
}

}  // namespace

void write_xref_table(ByteBuffer& out, const XrefTable& table, bool add_object_zero) {
    append(out, "xref\n");
    // Entries in number order as (number, entry); table entries for object 0 give way to the added one.
    std::vector<std::pair<std::uint32_t, XrefEntry>> rows;
    rows.reserve(table.size() + 1);
    if (add_object_zero) rows.emplace_back(0, XrefEntry::free(kObjectZeroGeneration));
    for (const auto& [number, entry] : table) {
        // The text table has no form for an object held in an object stream. Leaving one out makes
        // a gap in the numbers, which starts a new subsection below.
        if (entry.kind == XrefEntry::Kind::Compressed) continue;
        if (add_object_zero && number == 0) continue;
        rows.emplace_back(number, entry);
    }
    std::size_t i = 0;
    while (i < rows.size()) {
        // j runs to the end of a block of consecutive numbers, so objects 0, 1, 2 and 5 give the
        // headers "0 3" and "5 1". The comparison is made in 64 bits because 4294967295 + 1 would
        // wrap to 0 in 32.
        std::size_t j = i + 1;
        while (j < rows.size() && std::uint64_t{rows[j].first} == std::uint64_t{rows[j - 1].first} + 1) ++j;
        append(out, fmt::format("{} {}\n", rows[i].first, j - i));
        for (std::size_t k = i; k < j; ++k) {
            const XrefEntry& e = rows[k].second;
            if (e.kind == XrefEntry::Kind::InUse)
                write_table_entry(out, e.offset, e.generation, 'n');
            else
                write_table_entry(out, 0, e.generation, 'f');
        }
        i = j;
    }
}

void write_classic_section(ByteBuffer& out, const XrefTable& table, const Dictionary& trailer, bool add_object_zero,
                           std::uint64_t base) {
    // Taken before anything is written, since out grows from here on. base counts the bytes of the
    // file that come before the start of out.
    const std::uint64_t section = base + out.size();
    write_xref_table(out, table, add_object_zero);
    append(out, "trailer\n");
    write_dictionary(trailer, out);
    append(out, fmt::format("\nstartxref\n{}\n%%EOF\n", section));
}

// Object offsets are plain positions in out, so out must already hold the file from its first
// byte. The trailer is taken by value and can be changed freely here.
void append_update(ByteBuffer& out, std::span<const UpdatedObject> objects, Dictionary trailer,
                   std::optional<std::uint64_t> prev) {
    append(out, "\n");
    XrefTable table;
    std::uint32_t highest = 0;
    for (const UpdatedObject& updated : objects) {
        // The offset has to be read before the object is written. If a number occurs twice, both
        // bodies are written but the table points at the later one.
        table.insert_or_assign(updated.number, XrefEntry::in_use(out.size(), updated.generation));
        write_indirect_object(updated.number, updated.generation, *updated.object, out);
        highest = std::max(highest, updated.number);
    }
    if (!objects.empty()) {
        // Size may grow but not shrink: with highest 12 a Size of 10 becomes 13, with highest 7 it
        // stays 10. The sum is made in 64 bits, so the largest object number does not wrap.
        const std::int64_t size = std::max<std::int64_t>(trailer.get_integer("Size").value_or(0), std::int64_t{highest} + 1);
        // Repeated until nothing is left to remove, so that no second Size entry outlives the new
        // one.
        while (trailer.remove("Size")) {
        }
        trailer.set("Size", Object(size));
    }
    if (prev) trailer.set("Prev", Object(static_cast<std::int64_t>(*prev)));
    write_classic_section(out, table, trailer, true);
}

namespace {

// The stream of write_xref_stream for rows of (number, entry) in number order, `count` of them.
template <typename Rows>
void write_stream_rows(ByteBuffer& out, Dictionary& trailer, const Rows& table, std::size_t count, std::uint32_t number,
                       const FlateEncoder& flate, std::uint64_t start) {
    // The widths hold for every row, so a first pass finds the largest values before any row is
    // packed. A largest offset of 70000 and a generation of 65535 give W [1 3 2] and rows of 6
    // bytes.
    int w2 = 1, w3 = 1;
    for (const auto& [n, entry] : table) {
        const Fields f = fields_of(entry);
        w2 = std::max(w2, bytes_needed(f.second));
        w3 = std::max(w3, bytes_needed(f.third));
    }
    const std::size_t columns = 1 + static_cast<std::size_t>(w2) + static_cast<std::size_t>(w3);

    Array index;
    std::vector<std::uint8_t> data;
    data.reserve(count * (columns + (flate ? 1 : 0)));
    // PNG prediction takes the row above the first one as zeros, hence the zero fill.
    std::vector<std::uint8_t> previous(columns, 0), row;
    row.reserve(columns);
    std::uint64_t run_first = 0, run_length = 0;
    for (const auto& [n, entry] : table) {
        // Index holds pairs of first number and count. A run is stored only when a number breaks
        // it, so the last one is stored after the loop.
        if (run_length > 0 && std::uint64_t{n} == run_first + run_length) {
            ++run_length;
        } else {
            if (run_length > 0) {
                index.emplace_back(static_cast<std::int64_t>(run_first));
                index.emplace_back(static_cast<std::int64_t>(run_length));
            }
            run_first = n;
            run_length = 1;
        }
        const Fields f = fields_of(entry);
        row.clear();
        row.push_back(f.type);
        put_big_endian(row, f.second, w2);
        put_big_endian(row, f.third, w3);
        if (flate) {
            // PNG Up: each byte minus the byte above it.
            data.push_back(2);
            for (std::size_t c = 0; c < columns; ++c) data.push_back(static_cast<std::uint8_t>(row[c] - previous[c]));
            // The row just packed becomes the one above; the old buffer is reused and cleared at
            // the next turn.
            previous.swap(row);
        } else {
            data.insert(data.end(), row.begin(), row.end());
        }
    }
    if (run_length > 0) {
        index.emplace_back(static_cast<std::int64_t>(run_first));
        index.emplace_back(static_cast<std::int64_t>(run_length));
    }

    // Size is one past number, so number must be the highest object among the rows.
    const std::int64_t size = std::int64_t{number} + 1;
    Stream stream;
    // Works on a copy, so W, Index and the filter entries stay out of the caller's trailer; only
    // Size is handed back at the end.
    stream.dict = trailer;
    stream.dict.set("Type", Object::name("XRef"));
    stream.dict.set("Size", Object(size));
    stream.dict.set("W", Object(Array{Object(1), Object(w2), Object(w3)}));
    stream.dict.set("Index", Object(std::move(index)));
    if (flate) {
        stream.data = make_shared_bytes(flate(data));
        stream.dict.set("Filter", Object::name("FlateDecode"));
        stream.dict.remove("DecodeParms");
        Dictionary parms;
        parms.set("Predictor", Object(12));
        // Columns counts the row's bytes without the predictor tag that precedes each row in the
        // data.
        parms.set("Columns", Object(static_cast<std::int64_t>(columns)));
        stream.dict.set("DecodeParms", Object(std::move(parms)));
    } else {
        stream.data = make_shared_bytes(std::move(data));
        // The data is stored raw here, so a filter entry carried over from the trailer would make
        // readers decode it wrongly.
        stream.dict.remove("Filter");
        stream.dict.remove("DecodeParms");
    }
    write_indirect_object(number, 0, Object(std::move(stream)), out);
    append(out, fmt::format("\nstartxref\n{}\n%%EOF\n", start));
    trailer.set("Size", Object(size));
}

}  // namespace

void write_xref_stream(ByteBuffer& out, Dictionary& trailer, XrefTable& table, std::uint32_t number,
                       const FlateEncoder& flate, std::uint64_t base) {
    const std::uint64_t start = base + out.size();
    // The stream lists itself, and must do so before the rows are measured, because its own offset
    // can be the one that needs the widest column.
    table.insert_or_assign(number, XrefEntry::in_use(start, 0));
    if (!trailer.contains_key("Prev") && !table.contains(0))
        table.emplace(0, XrefEntry::free(kObjectZeroGeneration));
    write_stream_rows(out, trailer, table, table.size(), number, flate, start);
}

void write_xref_stream(ByteBuffer& out, Dictionary& trailer, std::vector<XrefEntry>& entries, std::uint32_t number,
                       const FlateEncoder& flate, std::uint64_t base) {
    const std::uint64_t start = base + out.size();
    // The index in entries is the object number. Resizing drops whatever lies beyond number and
    // fills a shorter vector with default entries.
    entries.resize(std::size_t{number} + 1);
    entries[number] = XrefEntry::in_use(start, 0);
    // Without Prev this is the file's first section, which must describe object 0; an update
    // leaves that to the earlier section.
    if (!trailer.contains_key("Prev")) entries[0] = XrefEntry::free(kObjectZeroGeneration);
    // A lazy view that pairs each index with a reference to its entry, so the shared routine can
    // walk it twice without a copied table.
    const auto rows = std::views::iota(std::uint32_t{0}, number + 1) | std::views::transform([&](std::uint32_t n) {
                          return std::pair<std::uint32_t, const XrefEntry&>(n, entries[n]);
                      });
    write_stream_rows(out, trailer, rows, entries.size(), number, flate, start);
}

// An ID that is already an array of two elements is kept. Otherwise the result depends on the seed
// and the sampled bytes alone, so equal input gives an equal ID.
void generate_file_id(Dictionary& trailer, std::uint64_t seed, std::span<const std::uint8_t> file) {
    if (const Object* id = trailer.get("ID"))
        if (const Array* a = id->as_array(); a && a->size() == 2) return;

    constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
    constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
    constexpr std::size_t kSamples = 4096;  // about this many evenly spaced bytes, however large the file
    constexpr std::size_t kTail = 64;

    std::uint64_t h = kFnvOffset ^ seed;
    auto feed = [&](std::uint8_t b) { h = (h ^ b) * kFnvPrime; };
    const std::size_t len = file.size();
    // A file of 1,000,000 bytes gives a step of 244 and 4099 samples; one shorter than 8192 bytes
    // is read whole.
    const std::size_t step = std::max<std::size_t>(len / kSamples, 1);
    for (std::size_t i = 0; i < len; i += step) feed(file[i]);
    // The end is fed in full, last byte first, since a change there could fall between two
    // samples. Short files feed all they have.
    const std::size_t tail = std::min(len, kTail);
    for (std::size_t k = 0; k < tail; ++k) feed(file[len - 1 - k]);

    // The second eight bytes are computed from the first, which fills a 16-byte identifier from
    // one 64-bit hash.
    const std::uint64_t second = kGolden * std::rotl(h, 29);
    std::string id;
    for (int i = 7; i >= 0; --i) id.push_back(static_cast<char>(h >> (8 * i)));
    for (int i = 7; i >= 0; --i) id.push_back(static_cast<char>(second >> (8 * i)));
    trailer.set("ID", Object(Array{Object::string(id, true), Object::string(id, true)}));
}

}  // namespace qw::cos
