// The PDF/A library's error type.
#pragma once

#include <expected>
#include <string>

#include "quirewell/cos/error.hpp"

namespace qw::preflight {

struct Error {
    enum class Kind {
        NoCatalog,  // the trailer names no catalog to convert
        Pdf,        // pdf: an object the conversion rewrites is damaged
    };

    Kind kind = Kind::Pdf;
    cos::Error pdf;  // Pdf

    static Error no_catalog() { return {Kind::NoCatalog}; }
    Error() = default;
    Error(Kind k, cos::Error p = {}) : kind(k), pdf(std::move(p)) {}
    Error(cos::Error e) : kind(Kind::Pdf), pdf(std::move(e)) {}

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace qw::preflight
