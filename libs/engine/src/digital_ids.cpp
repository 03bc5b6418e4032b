#include "quirewell/engine/digital_ids.hpp"

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::engine {

Result<sign::Certificate> create_digital_id_file(const sign::NewIdRequest& request, std::string_view password,
                                                 const std::string& path, cos::FileWriteOptions file) {
    auto id = sign::create_digital_id(request);
    if (!id) return std::unexpected(Error::sign(sign::to_string(id.error())));
    auto encoded = sign::pkcs12::write(*id, password);
    if (!encoded) return std::unexpected(Error::sign(sign::to_string(encoded.error())));
    // The file holds the private key.
    file.private_file = true;
    auto written = cos::write_file(path, {cos::ByteView(*encoded)}, file);
    if (!written) return std::unexpected(Error::file(cos::utf8_lossy(path), cos::to_string(written.error())));
    return std::move(id->certificate);
}

}  // namespace qw::engine
