/*
 * Reads and writes single text entries of the document's /Info dictionary, which the trailer
 * names. Reading follows references on the way and gives no value when a step is missing or has
 * the wrong type. Writing edits an existing indirect dictionary in place, and otherwise stores a
 * new object and points the trailer at it.
 */
#include "quirewell/cos/unicode.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::organize {

std::optional<std::string> info_string(const cos::Document& document, cos::BytesView key) {
    const cos::Object* info = document.trailer().get("Info");
    if (!info) return std::nullopt;
    const cos::ObjectRef dict_holder = document.resolve(*info);
    const cos::Dictionary* dict = dict_holder->dict();
    if (!dict) return std::nullopt;
    const cos::Object* value = dict->get(key);
    if (!value) return std::nullopt;
    const cos::ObjectRef resolved = document.resolve(*value);
    if (const cos::String* s = resolved->as_string()) return cos::decode_text_string(s->bytes);
    return std::nullopt;
}

Result<void> set_info_string(cos::Document& document, cos::BytesView key, std::string_view value) {
    const std::string trimmed = cos::trim_white_space(value);
    std::optional<cos::Object> text;
    // Text left empty by trimming stays unset, which the code below takes as a request to remove
    // the key.
    if (!trimmed.empty()) text = cos::Object::string(cos::encode_text_string(trimmed));

    const cos::Object* info = document.trailer().get("Info");
    // A reference to something other than a dictionary falls through, so a new dictionary takes
    // its place once there is text to store.
    if (const cos::ObjectId* ref = info ? info->as_reference() : nullptr; ref && document.get(*ref)->dict()) {
        auto stored = document.update_dictionary(*ref, [&](cos::Dictionary& dict) {
            if (text)
                dict.set(key, std::move(*text));
            else
                dict.remove(key);
        });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
        return {};
    }

    // An /Info written into the trailer moves into a new object, for removal as for setting.
    const cos::Dictionary* direct = info ? info->as_dictionary() : nullptr;
    if (!text && !direct) return {};
    cos::Dictionary fresh = direct ? *direct : cos::Dictionary{};
    if (text)
        fresh.set(key, std::move(*text));
    else
        fresh.remove(key);
    const std::uint32_t number = document.add_dictionary(std::move(fresh));
    document.set_trailer_entry("Info", cos::Object(cos::ObjectId{number, 0}));
    return {};
}

}  // namespace qw::organize
