// The forms library's error type.
#pragma once

#include <expected>
#include <string>

#include "quirewell/cos/error.hpp"

namespace qw::forms {

struct Error {
    // The kinds callers act on; the text kinds show their text unchanged.
    enum class Kind {
        NoFields,      // the document has no form
        NoSuchField,   // no field of that name
        ReadOnly,      // the field is read-only
        NotFound,      // text: a page, widget or other item the request names does not exist
        InvalidValue,  // text: a value, name or option the field or operation does not accept
        Locked,        // text: the field's properties are locked
        Unsupported,   // text: the document's form is built in a way this library does not change
        Pdf,
    };

    Kind kind = Kind::InvalidValue;
    // NoSuchField and ReadOnly: the name as the message shows it (callers quote it first where
    // their messages want the quoted form); the text kinds: the whole text.
    std::string text;
    cos::Error pdf;  // Pdf

    static Error no_fields() { return {Kind::NoFields}; }
    static Error no_such_field(std::string name) { return {Kind::NoSuchField, std::move(name)}; }
    static Error read_only(std::string name) { return {Kind::ReadOnly, std::move(name)}; }
    static Error not_found(std::string text) { return {Kind::NotFound, std::move(text)}; }
    static Error invalid_value(std::string text) { return {Kind::InvalidValue, std::move(text)}; }
    static Error locked(std::string text) { return {Kind::Locked, std::move(text)}; }
    static Error unsupported(std::string text) { return {Kind::Unsupported, std::move(text)}; }
    static Error from_pdf(cos::Error error) { return {Kind::Pdf, {}, std::move(error)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace qw::forms
