// The file as the interpreter can read it when an object stream without a usable /Length holds a
// cross-reference stream inside its data. The interpreter ends such a stream at the first
// "endstream", the inner stream's, and loses the objects stored after it; the object layer reads
// on to the stream's own end. The interpreter is handed the same file with one update appended
// that stores each object of those streams as an object of its own, as the object layer read it.
#include <algorithm>
#include <optional>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/xref_writer.hpp"
#include "interpreter_context.hpp"

namespace qw::render::detail {

bool runs_past_xref_stream(const Bytes& bytes, std::uint64_t offset) {
    if (!bytes || offset >= bytes->size()) return false;
    try {
        // No /Length is resolved: one given by reference is checked by the object layer below.
        auto parsed = cos::parse_indirect_object(std::span(*bytes), offset, nullptr, bytes);
        return parsed && parsed->holds_xref_stream;
    } catch (...) {
        return false;
    }
}

Bytes with_held_xref_streams_read(const Bytes& bytes, const std::optional<std::string>& password,
                                  std::span<const std::uint32_t> streams) {
    if (!bytes || streams.empty()) return nullptr;
    try {
        std::optional<std::string_view> pw;
        if (password) pw = *password;
        auto loaded = cos::Document::load(bytes, pw);
        // Objects written in the clear would be decrypted by the interpreter.
        if (!loaded || loaded->is_encrypted()) return nullptr;
        const cos::Document& doc = *loaded;
        const cos::LengthResolver by_length = [&](std::uint32_t n, std::uint16_t) { return doc.resolve_length(n); };
        std::vector<std::uint32_t> held;  // the streams the object layer, too, reads past the inner stream
        for (std::uint32_t stream : streams) {
            const std::optional<cos::XrefEntry> entry = doc.xref_entry(stream);
            if (!entry || entry->kind != cos::XrefEntry::Kind::InUse) continue;
            auto parsed = cos::parse_indirect_object(doc.data(), entry->offset, by_length, doc.bytes());
            if (parsed && parsed->holds_xref_stream) held.push_back(stream);
        }
        if (held.empty()) return nullptr;
        std::ranges::sort(held);

        std::vector<cos::ObjectRef> kept;
        std::vector<cos::UpdatedObject> written;
        for (const auto& [number, entry] : doc.xref()) {
            if (entry.kind != cos::XrefEntry::Kind::Compressed || !std::ranges::binary_search(held, entry.stream)) continue;
            auto object = doc.try_get(number);
            if (!object) continue;
            kept.push_back(*object);
            written.push_back({number, doc.generation_of(number), kept.back().get()});
        }
        if (written.empty()) return nullptr;

        cos::Dictionary trailer;
        for (std::string_view key : {"Root", "Info", "ID", "Size"})
            if (const cos::Object* value = doc.trailer().get(key)) trailer.set(key, value->clone());
        std::optional<std::uint64_t> prev;
        if (!doc.revisions().empty()) prev = doc.revisions().back().xref_offset;
        std::vector<std::uint8_t> out(bytes->begin(), bytes->end());
        cos::append_update(out, written, std::move(trailer), prev);
        return std::make_shared<const cos::ByteBlock>(std::move(out));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace qw::render::detail
