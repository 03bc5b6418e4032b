// Certificate files: one DER certificate, or PEM text with CERTIFICATE blocks.
#pragma once

#include <string>
#include <vector>

#include "quirewell/sign/certificate.hpp"

namespace qw::sign {

Result<std::vector<Certificate>> read_certificate_file(BytesView bytes);
std::string to_pem(BytesView der);

}  // namespace qw::sign
