// The document side of decryption: reading /Encrypt and walking objects.
#include <fmt/format.h>

#include "document_internal.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/crypt/security.hpp"

namespace qw::cos {

Object crypt_object(const Object& object, const crypt::SecurityHandler& handler, std::uint32_t number,
                    std::uint16_t generation, bool decrypting) {
    return crypt::crypt_object(object, handler, ObjectId{number, generation}, decrypting);
}

Result<void> Document::setup_decryption(const Object& encrypt, std::optional<std::string_view> password) {
    std::optional<Dictionary> dict;
    std::optional<std::uint32_t> encrypt_number;
    bool a_stream = false;
    if (const Dictionary* d = encrypt.as_dictionary()) {
        dict = *d;
    } else if (const ObjectId* ref = encrypt.as_reference()) {
        // A stream is no encryption dictionary, as a rebuild judges it: its /Length and /Filter would
        // be read as the key length and the handler, and a save rewrites the /Length.
        auto obj = try_get(ref->number);
        if (obj && (*obj)->as_dictionary()) {
            dict = *(*obj)->as_dictionary();
            encrypt_number = ref->number;
        }
        a_stream = obj && (*obj)->is_stream();
    }
    if (!dict) {
        warn(a_stream ? "the trailer's /Encrypt is a stream, not a dictionary; reading the file as unencrypted"
                      : "the trailer names an /Encrypt dictionary that does not exist; reading the file as unencrypted");
        trailer_.remove("Encrypt");
        encrypt_key_dropped_ = true;
        // A handler from a trailer read before (one a rebuild abandoned) goes too: kept, it would
        // decrypt on reading and encrypt on saving with no dictionary written to open the file.
        if (read_handler_) {
            read_handler_.reset();
            read_encrypt_object_.reset();
            read_encrypt_reach_.reset();
            reset_caches();
        }
        return {};
    }
    crypt::Resolver resolve = [this](ObjectId id) -> std::optional<Object> {
        auto obj = try_get(id.number);
        if (!obj) return std::nullopt;
        return **obj;
    };
    auto handler = crypt::open_encrypt_dictionary(*dict, crypt::file_identifier(trailer_), password, resolve);
    if (!handler) return std::unexpected(handler.error());
    // Before the handler exists these objects load undecrypted, as they are stored.
    auto reach = std::make_shared<std::unordered_set<std::uint32_t>>();
    std::vector<ObjectId> stack;
    Object(*dict).collect_references(stack);
    if (encrypt_number) reach->insert(*encrypt_number);
    while (!stack.empty() && reach->size() < 4096) {
        ObjectId id = stack.back();
        stack.pop_back();
        if (!reach->insert(id.number).second) continue;
        if (auto obj = try_get(id.number)) (*obj)->collect_references(stack);
    }
    read_handler_ = std::make_shared<const crypt::SecurityHandler>(std::move(*handler));
    read_encrypt_object_ = encrypt_number;
    read_encrypt_reach_ = std::move(reach);
    reset_caches();
    return {};
}

}  // namespace qw::cos
