// The signature library's error type.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "quirewell/cos/error.hpp"
#include "quirewell/forms/error.hpp"

namespace qw::sign {

struct Error {
    enum class Kind {
        Malformed,      // data that is not what it claims to be
        Unsupported,    // shown as "not supported: {text}"
        WrongPassword,  // the digital ID's password is wrong
        Crypto,         // the cryptography library failed
        NotFound,       // text: the field, page or widget the request names does not exist
        InvalidValue,   // text: the request cannot be carried out as asked
        AlreadySigned,  // text: the field or document is signed already
        Limit,          // text: the document or signature is too large
        Damaged,        // text: the document lacks what signing needs
        Internal,       // text: the signed file did not come out as written; a fault of ours
        Forms,          // forms: a failure of the form layer, unchanged
        Pdf,            // pdf: a failure of the object layer, unchanged
    };

    Kind kind = Kind::Malformed;
    std::string text;    // the text kinds
    cos::Error pdf;      // Pdf
    forms::Error forms;  // Forms

    static Error malformed(std::string t) { return {Kind::Malformed, std::move(t)}; }
    static Error unsupported(std::string t) { return {Kind::Unsupported, std::move(t)}; }
    static Error wrong_password() { return {Kind::WrongPassword, {}}; }
    static Error crypto(std::string t) { return {Kind::Crypto, std::move(t)}; }
    static Error not_found(std::string t) { return {Kind::NotFound, std::move(t)}; }
    static Error invalid_value(std::string t) { return {Kind::InvalidValue, std::move(t)}; }
    static Error already_signed(std::string t) { return {Kind::AlreadySigned, std::move(t)}; }
    static Error limit(std::string t) { return {Kind::Limit, std::move(t)}; }
    static Error damaged(std::string t) { return {Kind::Damaged, std::move(t)}; }
    static Error internal(std::string t) { return {Kind::Internal, std::move(t)}; }
    // A form failure; one that only wraps an object-layer failure is kept as that.
    static Error from_forms(forms::Error e) {
        if (e.kind == forms::Error::Kind::Pdf) return Error(std::move(e.pdf));
        return {Kind::Forms, {}, {}, std::move(e)};
    }
    // Object-model failures pass through unchanged.
    Error() = default;
    Error(Kind k, std::string t, cos::Error p = {}, forms::Error f = {})
        : kind(k), text(std::move(t)), pdf(std::move(p)), forms(std::move(f)) {}
    Error(cos::Error e) : kind(Kind::Pdf), pdf(std::move(e)) {}

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace qw::sign
