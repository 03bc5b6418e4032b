// The content-editing library's one error type.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <fmt/format.h>

#include "quirewell/cos/error.hpp"

namespace qw::edit {

// The kind says which of the other fields carries meaning; the rest keep their defaults.
struct Error {
    enum class Kind { Pdf, PageMissing, Message };

    Kind kind = Kind::Message;
    std::uint64_t page = 0;  // PageMissing: the index as the caller gave it
    std::string text;        // Message
    cos::Error pdf;          // Pdf

    // These factories fill the fields by position, so reordering the members above would break
    // them.
    static Error from_pdf(cos::Error error) { return {Kind::Pdf, 0, {}, std::move(error)}; }
    static Error page_missing(std::uint64_t index) { return {Kind::PageMissing, index}; }
    static Error message(std::string text) { return {Kind::Message, 0, std::move(text)}; }

    // Compares all fields, so two missing pages are equal only for the same index.
    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace qw::edit

template <>
struct fmt::formatter<qw::edit::Error> : fmt::formatter<std::string> {
    // Formats through the string formatter, so width and alignment options work as for text.
    auto format(const qw::edit::Error& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(qw::edit::to_string(e), ctx);
    }
};
