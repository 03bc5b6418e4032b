// New digital IDs written to files of their owner's alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/new_id.hpp"
#include "quirewell/sign/pkcs12.hpp"

namespace qw::engine {

// Makes a digital ID, encodes it as PKCS #12 under `password` and writes it to `path` with mode
// 0600 (a link at `path` is replaced; `file` may confine the write). The certificate, or a Sign
// error with the signing layer's text, or the writer's error (Io).
Result<sign::Certificate> create_digital_id_file(const sign::NewIdRequest& request, std::string_view password,
                                                 const std::string& path, cos::FileWriteOptions file = {});

// Text of a wrong password for a digital ID (cause InvalidArgument).
inline constexpr std::string_view kWrongIdPassword = "the digital ID password is incorrect";

// The digital ID in PKCS #12 bytes, opened with `password`: kWrongIdPassword when the password
// does not open it, otherwise a Sign error with the signing layer's text.
Result<sign::DigitalId> read_digital_id(std::span<const std::uint8_t> bytes, std::string_view password);

// The certificates a file adds to trust: a digital ID's certificate and chain (`digital_id`, opened
// with `password`), or every certificate of a certificate file (PEM or DER). Sign errors as the
// signing layer words them.
Result<std::vector<sign::Certificate>> read_trusted_certificates(std::span<const std::uint8_t> bytes, bool digital_id,
                                                                 std::string_view password);

// A file name a digital ID is read from rather than a certificate file: ".p12" or ".pfx", any case.
bool is_digital_id_name(std::string_view file_name);

}  // namespace qw::engine
