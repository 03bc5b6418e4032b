/*
 * Turns an Error into a message chosen by its kind, filling in the page, index or text it carries,
 * or passing on the message of a nested PDF error.
 */
#include "quirewell/annot/error.hpp"

namespace qw::annot {

std::string to_string(const Error& error) {
    switch (error.kind) {
    case Error::Kind::NoPageTree: return "the document has no page tree";
    case Error::Kind::PageNotFound: return fmt::format("page {} does not exist", error.page);
    case Error::Kind::NoSuchComment: return fmt::format("there is no comment {} on page {}", error.index, error.page);
    case Error::Kind::Locked: return "the comment is locked";
    case Error::Kind::InvalidValue:
    case Error::Kind::Unsupported:
    case Error::Kind::Limit: return error.text;
    case Error::Kind::CantRestyle:
        return fmt::format("{} comments can't be restyled yet (their appearance can't be regenerated)", error.text);
    case Error::Kind::Pdf: return cos::to_string(error.pdf);
    }
    // Reached just for a value outside the listed kinds.
    return {};
}

}  // namespace qw::annot
