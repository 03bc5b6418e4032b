// The PDF file layer's error type.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "quirewell/cos/failure.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::cos {

struct Error {
    enum class Kind {
        NotPdf,
        Syntax,
        MissingObject,
        NotDictionary,
        Decode,
        PasswordRequired,
        WrongPassword,
        UnsupportedSecurity,
        NoUpdate,
    };

    Kind kind = Kind::Syntax;
    std::string message;        // Syntax, Decode, UnsupportedSecurity, NoUpdate (why)
    std::uint64_t offset = 0;   // Syntax
    ObjectId id;                // MissingObject (number), NotDictionary
    Failure failure = Failure::Damaged;  // Decode: why the data could not be decoded

    static Error not_pdf() { return {Kind::NotPdf}; }
    static Error syntax(std::string msg, std::uint64_t at) { return {Kind::Syntax, std::move(msg), at}; }
    static Error missing_object(std::uint32_t number) { return {Kind::MissingObject, {}, 0, {number, 0}}; }
    static Error not_dictionary(ObjectId id) { return {Kind::NotDictionary, {}, 0, id}; }
    static Error decode(std::string msg, Failure why = Failure::Damaged) {
        return {Kind::Decode, std::move(msg), 0, {}, why};
    }
    static Error password_required() { return {Kind::PasswordRequired}; }
    static Error wrong_password() { return {Kind::WrongPassword}; }
    static Error unsupported_security(std::string msg) { return {Kind::UnsupportedSecurity, std::move(msg)}; }
    // An incremental update was asked for and cannot be appended; `why` is the reason's text.
    static Error no_update(std::string why) { return {Kind::NoUpdate, std::move(why)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace qw::cos
