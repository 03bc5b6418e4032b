// The forms library's error type.
#pragma once

#include <expected>
#include <string>

#include "quirewell/cos/error.hpp"

namespace qw::forms {

struct Error {
    enum class Kind { NoFields, NoSuchField, ReadOnly, Message, Pdf };

    Kind kind = Kind::Message;
    // NoSuchField and ReadOnly: the name as the message shows it (callers quote it first where
    // their messages want the quoted form); Message: the whole text.
    std::string text;
    cos::Error pdf;  // Pdf

    static Error no_fields() { return {Kind::NoFields}; }
    static Error no_such_field(std::string name) { return {Kind::NoSuchField, std::move(name)}; }
    static Error read_only(std::string name) { return {Kind::ReadOnly, std::move(name)}; }
    static Error message(std::string text) { return {Kind::Message, std::move(text)}; }
    static Error from_pdf(cos::Error error) { return {Kind::Pdf, {}, std::move(error)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace qw::forms
