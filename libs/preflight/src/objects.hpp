// Private helpers for reading objects one reference deep without copying direct values.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::preflight::detail {

// A value with one reference followed (as Document::resolve does), borrowed when direct.
struct Held {
    cos::ObjectRef keep;
    const cos::Object* object = nullptr;

    const cos::Object& operator*() const { return *object; }
    const cos::Object* operator->() const { return object; }
};

inline Held hold(const cos::Document& document, const cos::Object* value) {
    static const cos::Object kNull{};
    if (value == nullptr) return {nullptr, &kNull};
    if (const cos::ObjectId* ref = value->as_reference()) {
        cos::ObjectRef got = document.get(*ref);
        const cos::Object* raw = got ? got.get() : &kNull;
        return {std::move(got), raw};
    }
    return {nullptr, value};
}

// The id an object is stored under, whatever generation a reference to it carried: the reader
// resolves a reference by its number alone, and a save writes every reference under this id.
inline cos::ObjectId stored_id(const cos::Document& document, cos::ObjectId id) {
    return {id.number, document.generation_of(id.number)};
}

// The name bytes of a dictionary's first `key` entry, when it is a name.
inline std::optional<std::string_view> name_of(const cos::Dictionary& dict, std::string_view key) {
    const cos::Object* value = dict.get(key);
    if (value == nullptr) return std::nullopt;
    if (const cos::Name* name = value->as_name()) return std::string_view(name->bytes);
    return std::nullopt;
}

// Whether the text is listed in the table (FORBIDDEN_ACTIONS, MULTIMEDIA_SUBTYPES).
template <typename Table>
bool listed(const Table& table, std::string_view text) {
    return std::ranges::find(table, text) != std::ranges::end(table);
}

// The action type of a dictionary that is a forbidden action object: /S names a forbidden type and
// /Type is /Action, or there is no name-valued /Type and it is not a structure element (/P and /K).
std::optional<std::string_view> forbidden_action_type(const cos::Dictionary& dict);

}  // namespace qw::preflight::detail
