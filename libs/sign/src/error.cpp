/*
 * Turns an Error into display text: some kinds add a prefix, a wrong password has a fixed
 * sentence, and form or PDF errors are passed to their own to_string.
 */
#include "quirewell/sign/error.hpp"

namespace qw::sign {

std::string to_string(const Error& error) {
    switch (error.kind) {
    case Error::Kind::Malformed: return "malformed data: " + error.text;
    case Error::Kind::Unsupported: return "not supported: " + error.text;
    case Error::Kind::WrongPassword: return "the password is incorrect";
    case Error::Kind::Crypto:
    case Error::Kind::NotFound:
    case Error::Kind::InvalidValue:
    case Error::Kind::AlreadySigned:
    case Error::Kind::Limit:
    case Error::Kind::Damaged:
    case Error::Kind::Internal: return error.text;
    case Error::Kind::Forms: return forms::to_string(error.forms);
    case Error::Kind::Pdf: return cos::to_string(error.pdf);
    }
    // Reached if kind holds a value outside the cases above.
    return error.text;
}

}  // namespace qw::sign
