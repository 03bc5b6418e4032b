// New digital IDs written to files of their owner's alone.
#pragma once

#include <string>
#include <string_view>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/new_id.hpp"

namespace qw::engine {

// Makes a digital ID, encodes it as PKCS #12 under `password` and writes it to `path` with mode
// 0600 (a link at `path` is replaced; `file` may confine the write). The certificate, or a Sign
// error with the signing layer's text, or the writer's error (Io).
Result<sign::Certificate> create_digital_id_file(const sign::NewIdRequest& request, std::string_view password,
                                                 const std::string& path, cos::FileWriteOptions file = {});

}  // namespace qw::engine
