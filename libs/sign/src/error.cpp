#include "quirewell/sign/error.hpp"

namespace qw::sign {

std::string to_string(const Error& error) {
    switch (error.kind) {
    case Error::Kind::Malformed: return "malformed data: " + error.text;
    case Error::Kind::Unsupported: return "not supported: " + error.text;
    case Error::Kind::WrongPassword: return "the password is incorrect";
    case Error::Kind::Crypto:
    case Error::Kind::Document: return error.text;
    case Error::Kind::Pdf: return cos::to_string(error.pdf);
    }
    return error.text;
}

}  // namespace qw::sign
