// The file as the interpreter can open it when its encryption dictionary gives a key length no
// key can have. The object layer reads such a /Length as 128 bits; the interpreter refuses it, so
// it is handed the same file with one update appended that states the 128 bits.
#include <optional>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/xref_writer.hpp"
#include "interpreter_context.hpp"

namespace qw::render::detail {

namespace {

bool impossible_key_length(const cos::Dictionary& encrypt) {
    const cos::Object* v = encrypt.get("V");
    const std::optional<std::int64_t> version = v ? cos::integer_value(*v) : std::nullopt;
    if (version.value_or(0) >= 4) return false;
    const std::optional<std::int64_t> length = encrypt.get_integer("Length");
    return length && (*length < 40 || *length > 128 || *length % 8 != 0);
}

}  // namespace

Bytes with_readable_key_length(const Bytes& bytes, const std::optional<std::string>& password) {
    if (!bytes) return nullptr;
    try {
        std::optional<std::string_view> pw;
        if (password) pw = *password;
        auto loaded = cos::Document::load(bytes, pw);
        if (!loaded) return nullptr;
        const cos::Document& doc = *loaded;
        cos::Dictionary trailer = doc.trailer();
        const cos::Object* encrypt = trailer.get("Encrypt");
        if (!encrypt) return nullptr;
        const cos::ObjectId* encrypt_id = encrypt->as_reference();
        cos::ObjectRef stored = encrypt_id ? doc.get(*encrypt_id) : nullptr;
        const cos::Dictionary* dict = encrypt_id ? stored->as_dictionary() : encrypt->as_dictionary();
        if (!dict || !impossible_key_length(*dict)) return nullptr;
        cos::Dictionary stated = *dict;
        while (stated.remove("Length")) {
        }
        stated.set("Length", cos::Object(std::int64_t{128}));

        std::optional<std::uint64_t> prev;
        if (!doc.revisions().empty()) prev = doc.revisions().back().xref_offset;
        std::vector<std::uint8_t> out(bytes->begin(), bytes->end());
        if (encrypt_id) {
            const cos::Object restated(std::move(stated));
            const cos::UpdatedObject written[] = {{encrypt_id->number, encrypt_id->generation, &restated}};
            cos::append_update(out, written, std::move(trailer), prev);
        } else {
            // A direct dictionary lives in the trailer: an update of no objects restates it.
            while (trailer.remove("Encrypt")) {
            }
            trailer.set("Encrypt", cos::Object(std::move(stated)));
            cos::append_update(out, {}, std::move(trailer), prev);
        }
        return std::make_shared<const cos::ByteBlock>(std::move(out));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace qw::render::detail
