// The comments and links library's one error type.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include <fmt/format.h>

#include "quirewell/cos/error.hpp"

namespace qw::annot {

struct Error {
    // The kinds callers act on; the text kinds show their text unchanged.
    enum class Kind {
        NoPageTree,
        PageNotFound,
        NoSuchComment,
        Locked,        // the comment is locked
        InvalidValue,  // text: a geometry, style, name or target the operation does not accept
        Unsupported,   // text: this kind of comment or link does not allow the operation
        Limit,         // text: the comment is past what the operation handles
        CantRestyle,
        Pdf,
    };

    Kind kind = Kind::InvalidValue;
    std::size_t page = 0;   // PageNotFound, NoSuchComment
    std::size_t index = 0;  // NoSuchComment
    std::string text;       // the text kinds: the message; CantRestyle: the subtype
    cos::Error pdf;         // Pdf

    static Error no_page_tree() { return {Kind::NoPageTree}; }
    static Error page_not_found(std::size_t page) { return {Kind::PageNotFound, page}; }
    static Error no_such_comment(std::size_t page, std::size_t index) { return {Kind::NoSuchComment, page, index}; }
    static Error locked() { return {Kind::Locked}; }
    static Error invalid_value(std::string text) { return {Kind::InvalidValue, 0, 0, std::move(text)}; }
    static Error unsupported(std::string text) { return {Kind::Unsupported, 0, 0, std::move(text)}; }
    static Error limit(std::string text) { return {Kind::Limit, 0, 0, std::move(text)}; }
    static Error cant_restyle(std::string subtype) { return {Kind::CantRestyle, 0, 0, std::move(subtype)}; }
    static Error from_pdf(cos::Error error) { return {Kind::Pdf, 0, 0, {}, std::move(error)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace qw::annot

template <>
struct fmt::formatter<qw::annot::Error> : fmt::formatter<std::string> {
    auto format(const qw::annot::Error& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(qw::annot::to_string(e), ctx);
    }
};
