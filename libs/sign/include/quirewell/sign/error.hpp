// The signature library's error type.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "quirewell/cos/error.hpp"

namespace qw::sign {

struct Error {
    enum class Kind { Malformed, Unsupported, WrongPassword, Crypto, Document, Pdf };

    Kind kind = Kind::Malformed;
    std::string text;  // every kind but WrongPassword and Pdf
    cos::Error pdf;    // Pdf

    static Error malformed(std::string t) { return {Kind::Malformed, std::move(t), {}}; }
    static Error unsupported(std::string t) { return {Kind::Unsupported, std::move(t), {}}; }
    static Error wrong_password() { return {Kind::WrongPassword, {}, {}}; }
    static Error crypto(std::string t) { return {Kind::Crypto, std::move(t), {}}; }
    static Error document(std::string t) { return {Kind::Document, std::move(t), {}}; }
    // Object-model failures pass through unchanged.
    Error() = default;
    Error(Kind k, std::string t, cos::Error p) : kind(k), text(std::move(t)), pdf(std::move(p)) {}
    Error(cos::Error e) : kind(Kind::Pdf), pdf(std::move(e)) {}

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace qw::sign
