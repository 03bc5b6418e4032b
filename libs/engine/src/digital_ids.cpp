/*
 * Creates, reads and recognises password-protected digital ID files, and reads the certificates a
 * user chooses to trust. Creation runs in a fixed order, generate, encode, write, and stops at the
 * first failure, so no file is written unless the encoding succeeded. Library errors are turned
 * into the engine's own on the way out.
 */
#include "quirewell/engine/digital_ids.hpp"

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/sign/certificate_file.hpp"

namespace qw::engine {

Result<sign::Certificate> create_digital_id_file(const sign::NewIdRequest& request, std::string_view password,
                                                 const std::string& path, cos::FileWriteOptions file) {
    auto id = sign::create_digital_id(request);
    if (!id) return std::unexpected(Error::sign(id.error()));
    auto encoded = sign::pkcs12::write(*id, password);
    if (!encoded) return std::unexpected(Error::sign(encoded.error()));
    // The file holds the private key.
    file.private_file = true;
    auto written = cos::write_file(path, {cos::ByteView(*encoded)}, file);
    if (!written) return std::unexpected(Error::file(cos::utf8_lossy(path), cos::to_string(written.error())));
    return std::move(id->certificate);
}

Result<sign::DigitalId> read_digital_id(std::span<const std::uint8_t> bytes, std::string_view password) {
    auto identity = sign::pkcs12::read(bytes, password);
    if (identity) return std::move(*identity);
    // A wrong password gets its own message and counts as an invalid argument, so the caller can
    // tell it from a damaged file and ask again.
    if (identity.error().kind == sign::Error::Kind::WrongPassword)
        return std::unexpected(Error{Error::Kind::Sign, std::string(kWrongIdPassword), Cause::InvalidArgument});
    return std::unexpected(Error::sign(identity.error()));
}

// The caller says which format the bytes are in; they aren't inspected here to find out. The
// password matters only for a digital ID.
Result<std::vector<sign::Certificate>> read_trusted_certificates(std::span<const std::uint8_t> bytes, bool digital_id,
                                                                 std::string_view password) {
    if (!digital_id) {
        auto certificates = sign::read_certificate_file(bytes);
        if (!certificates) return std::unexpected(Error::sign(certificates.error()));
        return std::move(*certificates);
    }
    auto identity = sign::pkcs12::read(bytes, password);
    if (!identity) return std::unexpected(Error::sign(identity.error()));
    // The ID's own certificate comes first and its chain follows in order. The private key isn't
    // returned.
    std::vector<sign::Certificate> found{std::move(identity->certificate)};
    found.insert(found.end(), std::make_move_iterator(identity->chain.begin()),
                 std::make_move_iterator(identity->chain.end()));
    return found;
}

// Looks at the name's ending only, not the contents. Just A to Z are lowered, whatever the locale,
// so "Me.P12" matches.
bool is_digital_id_name(std::string_view file_name) {
    std::string name(file_name);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name.ends_with(".p12") || name.ends_with(".pfx");
}

}  // namespace qw::engine
