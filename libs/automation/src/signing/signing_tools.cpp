/*
 * Answers the tool calls that sign a PDF, create an ID file, change the trusted certificates and
 * report signatures, turning JSON arguments into a JSON answer or a ToolError. sign_document
 * checks its arguments first, fills a SignRequest, lets the session sign and write, then reads the
 * signatures again to report the newest one. That report comes from signature_json, which
 * sign_list uses too, and certificates in it are described by certificate_json. The trusted list
 * lives in the server's session, and the functions here keep no state of their own between calls.
 * Password copies are held in SecretText while they are in use.
 */
#include "signing/signing_tools.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quirewell/automation/arguments.hpp"
#include "page_text.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/digital_ids.hpp"
#include "quirewell/sign/bytes.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/signature.hpp"
#include "quirewell/sign/time.hpp"

namespace qw::automation::signing {

namespace {

// The PKCS #9 emailAddress attribute; certificate_json looks for it among the subject's
// attributes.
constexpr std::string_view kEmailOid = "1.2.840.113549.1.9.1";
constexpr std::string_view kKeychainPrefix = "keychain:";
// In units of PDF user space, applied to width and height separately by signature_rect.
constexpr double kMinSignatureSide = 4.0;
// The refusal text in sign_id_create spells this number out, so the two have to change together.
constexpr std::size_t kMinPasswordChars = 6;
// A missing "years" takes the default; a number outside 1 to kMaxYears is pulled to the nearer
// end, not refused.
constexpr std::int64_t kDefaultYears = 5, kMaxYears = 50;

// A copy of a secret argument, wiped when the call ends.
struct SecretText {
    // Only the buffer the string holds at the end is wiped. Text that is appended to or reassigned
    // may move to a new buffer and leave the old one as it was, so fill this once and then only
    // read it.
    std::string text;
    ~SecretText() { sign::cleanse(text.data(), text.size()); }
};

// is_signed is tested before the validity, so an empty field is never reported as valid or invalid
// whatever its status holds. A validity other than Valid or Invalid falls to "unknown".
// status_summary makes the same choices in the same order and has to stay in step.
std::string_view status_word(const sign::SignatureStatus& s) {
    if (!s.is_signed) return "unsigned";
    switch (s.status) {
        case sign::Validity::Valid: return "valid";
        case sign::Validity::Invalid: return "invalid";
        default: return "unknown";
    }
}

std::string_view status_summary(const sign::SignatureStatus& s) {
    if (!s.is_signed) return "Unsigned signature field";
    switch (s.status) {
        case sign::Validity::Valid: return "Signature is valid";
        case sign::Validity::Invalid: return "Signature is invalid";
        default: return "Signature validity is unknown";
    }
}

// A kind that is neither permitted nor forbidden, including one added later, is reported as
// "none".
std::string_view modification_word(sign::ChangeReport::Kind kind) {
    switch (kind) {
        case sign::ChangeReport::Kind::Permitted: return "allowed";
        case sign::ChangeReport::Kind::NotPermitted: return "disallowed";
        default: return "none";
    }
}

// JSON has no way to write NaN or infinity, so such a coordinate becomes null and the other three
// of a rectangle keep their places.
json float_or_null(float value) { return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr); }

// For " Ann \n" the first kept index is 1 and the last is 3, so three characters from index 1 give
// "Ann".
std::string trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    // Text of nothing but whitespace, or no text, ends here; going on would do arithmetic with
    // npos.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

// Characters, not bytes: UTF-8 continuation bytes don't count.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    // The top two bits of a continuation byte are 10. "é" is C3 A9: C3 masks to C0 and counts, A9
    // masks to 80 and doesn't, giving one character for two bytes. The loop variable is unsigned
    // so that bytes above 7F don't turn negative.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Has three outcomes: an empty optional when the argument is absent, which means an ordinary
// signature, a level from 1 to 3, or an error. The words stand for the same levels as the numbers,
// so "form_fill" and 2 give the same result.
Result<std::optional<std::uint8_t>> certify_level(const json& args) {
    const json* value = find_arg(args, "certify");
    if (!value) return std::nullopt;
    if (value->is_string()) {
        const std::string& word = value->get_ref<const std::string&>();
        if (word == "no_changes") return std::uint8_t{1};
        if (word == "form_fill") return std::uint8_t{2};
        if (word == "comments") return std::uint8_t{3};
        return std::unexpected(ToolError::invalid(
            fmt::format("unknown certify level {} (no_changes, form_fill, comments)", cos::quoted(word))));
    }
    // The range is tested on the 64-bit value before the narrowing cast; otherwise 257 would wrap
    // to 1 and pass as a level.
    if (const auto level = as_int64(*value); level && *level >= 1 && *level <= 3)
        return static_cast<std::uint8_t>(*level);
    return std::unexpected(ToolError::invalid("certify must be 1, 2 or 3"));
}

// The signature rectangle in PDF user space, corners ordered.
Result<std::array<double, 4>> signature_rect(const ViewBox& view, const Rect4& rect) {
    // Two opposite corners are enough, but their order may change on the way. Displayed y runs
    // down and PDF y runs up, so on an unrotated page 800 high, y 20 and 60 become 780 and 740.
    // The fmin and fmax below put them back as 740 to 780.
    const auto a = displayed_to_pdf(view, static_cast<float>(rect[0]), static_cast<float>(rect[1]));
    const auto b = displayed_to_pdf(view, static_cast<float>(rect[2]), static_cast<float>(rect[3]));
    const std::array<double, 4> out{std::fmin(a[0], b[0]), std::fmin(a[1], b[1]), std::fmax(a[0], b[0]),
                                    std::fmax(a[1], b[1])};
    // Written as "not at least" instead of "less than" so that NaN is refused as well, since a
    // comparison with NaN is false. A single NaN corner also fails: fmin and fmax both return the
    // other number and the side becomes 0.
    if (!(out[2] - out[0] >= kMinSignatureSide) || !(out[3] - out[1] >= kMinSignatureSide))
        return std::unexpected(ToolError::invalid("the signature rectangle is too small"));
    return out;
}

// A missing "key" means rsa2048. The names listed in the error text are written by hand, so a kind
// added to key_kind_named has to be added there too.
Result<sign::KeyKind> key_kind(const json& args) {
    auto word = opt_str(args, "key");
    if (!word) return std::unexpected(std::move(word.error()));
    const std::string_view key = word->value_or("rsa2048");
    if (auto kind = sign::key_kind_named(key)) return *kind;
    return std::unexpected(
        ToolError::invalid(fmt::format("unknown key {} (rsa2048, rsa3072, rsa4096, p256)", cos::quoted(key))));
}

}  // namespace

// Describes one certificate for the signature reports, the new ID and the trusted list, so a key
// changed here changes in all of those answers.
json certificate_json(const sign::Certificate& certificate) {
    json email = nullptr;
    // The first email attribute wins when the subject has several; without one the value stays
    // null.
    for (const auto& [oid, value] : certificate.subject.attributes) {
        if (oid == kEmailOid) {
            email = value;
            break;
        }
    }
    // Equal names alone prove nothing, as an issuer name can be copied. The certificate's own key
    // must also verify its signature. The name comparison comes first, so the signature check is
    // skipped for certificates issued under another name.
    const bool self_signed = certificate.issuer.encoding == certificate.subject.encoding &&
                             certificate.verify_issued_by(certificate.public_key);
    return json{{"name", certificate.display_name()},
                {"subject", certificate.subject.format()},
                {"issuer", certificate.issuer.format()},
                {"email", std::move(email)},
                {"serial", sign::hex_string(certificate)},
                {"valid_from", sign::to_string(certificate.not_before)},
                {"valid_to", sign::to_string(certificate.not_after)},
                {"key", sign::key_description(certificate.public_key)},
                {"self_signed", self_signed},
                {"sha256", certificate.sha256_fingerprint()}};
}

// The document comes from args, not from the status, so the caller has to pass a status that
// belongs to the document args names. Fails only when that document can't be found.
Result<json> signature_json(Server& server, const json& args, const sign::SignatureStatus& status) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    json rect = nullptr;
    // The page index counts from 0 and is compared with the present page count before view_box
    // uses it. If a condition fails, "rect" is null, while "page" is still reported whenever the
    // status has one.
    if (status.page && status.rect && status.visible && *status.page < (*doc)->pages().size()) {
        const auto r = displayed_rect_exact(view_box(**doc, *status.page), *status.rect);
        rect = json::array({float_or_null(r[0]), float_or_null(r[1]), float_or_null(r[2]), float_or_null(r[3])});
    }
    json chain = json::array();
    // Entry 0 is left out and the rest keep their order. A chain of one entry, or none, gives an
    // empty array.
    for (std::size_t i = 1; i < status.chain.size(); ++i) chain.push_back(certificate_json(status.chain[i]));
    return json{{"field", status.field_name},
                {"signed", status.is_signed},
                {"status", status_word(status)},
                {"summary", status_summary(status)},
                {"signer", text_or_null(status.signer)},
                {"certificate", status.certificate ? certificate_json(*status.certificate) : json(nullptr)},
                {"chain", std::move(chain)},
                {"date", text_or_null(status.date)},
                {"reason", text_or_null(status.reason)},
                {"location", text_or_null(status.location)},
                {"contact", text_or_null(status.contact_info)},
                {"certify", status.certification ? json(status.permissions) : json(nullptr)},
                {"page", status.page ? json(std::uint64_t{*status.page} + 1) : json(nullptr)},
                {"rect", std::move(rect)},
                {"visible", status.visible},
                {"revision", status.revision},
                {"sub_filter", text_or_null(status.subfilter)},
                {"algorithm", text_or_null(status.algorithm)},
                {"timestamp", status.timestamp},
                {"modification", modification_word(status.changes.kind)},
                {"changes", strings_json(status.changes.categories)},
                {"details", strings_json(status.messages)}};
}

// Lists unsigned fields as well as signed ones. A failure on one field fails the whole call, so no
// partial list is returned.
Result<json> sign_list(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Held for the length of the loop, because each status is a reference into it.
    const engine::SharedSignatures records = (*doc)->signatures();
    json signatures = json::array();
    std::size_t signed_count = 0;
    bool all_valid = true;
    for (const sign::SignatureStatus& status : *records) {
        auto object = signature_json(server, args, status);
        if (!object) return std::unexpected(std::move(object.error()));
        signatures.push_back(std::move(*object));
        // Unsigned fields are listed but have no say in "all_valid". Two valid signatures and one
        // empty field give count 3, signed 2 and all_valid true.
        if (!status.is_signed) continue;
        ++signed_count;
        all_valid = all_valid && status.status == sign::Validity::Valid;
    }
    // Without the signed_count test, a document with no signatures would report all_valid as true,
    // the value the loop starts from.
    return json{{"count", records->size()},
                {"signed", signed_count},
                {"all_valid", signed_count > 0 && all_valid},
                {"signatures", std::move(signatures)}};
}

// The order is: open the ID, check the other arguments, then sign. Nothing is written until
// sign_to_file, so a bad page, rectangle, level or path leaves the document and the output file
// untouched.
Result<json> sign_document(Server& server, const json& args) {
    auto id_text = arg_str(args, "id");
    if (!id_text) return std::unexpected(std::move(id_text.error()));
    // Tested before the path is resolved, so that such an ID is not looked for as a file of that
    // name. The prefix is cut off and written again by the message.
    if (id_text->starts_with(kKeychainPrefix))
        return std::unexpected(ToolError::failed(fmt::format(
            "keychain:{}: Keychain identities are only available on macOS", id_text->substr(kKeychainPrefix.size()))));
    auto id_path = server.resolve_path(*id_text, false);
    if (!id_path) return std::unexpected(std::move(id_path.error()));
    auto id_bytes = read_file(server.root, *id_path);
    if (!id_bytes) return std::unexpected(std::move(id_bytes.error()));
    auto password_arg = opt_str(args, "password");
    if (!password_arg) return std::unexpected(std::move(password_arg.error()));
    SecretText password{std::string(password_arg->value_or(""))};
    auto identity = engine::read_digital_id(**id_bytes, password.text);
    // InvalidArgument is passed on as a fault in the caller's arguments; other causes keep the
    // mapping of from_engine.
    if (!identity) {
        if (identity.error().cause() == engine::Cause::InvalidArgument)
            return std::unexpected(ToolError::invalid(engine::to_string(identity.error())));
        return std::unexpected(ToolError::from_engine(identity.error()));
    }

    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Signing works by id, which is taken now because doc isn't used again once sign_to_file has
    // run.
    const engine::DocId id = (*doc)->id();
    auto field = opt_text(args, "field");
    if (!field) return std::unexpected(std::move(field.error()));
    auto page = opt_int(args, "page");
    if (!page) return std::unexpected(std::move(page.error()));
    const std::int64_t page_number = page->value_or(1);
    // The lower bound has to be tested by itself: 0 would pass the comparison with the page count
    // and then wrap to a huge index when 1 is subtracted. A document without pages refuses even
    // the default page 1.
    if (page_number < 1 || static_cast<std::uint64_t>(page_number) > (*doc)->pages().size())
        return std::unexpected(ToolError::invalid(fmt::format("page {} does not exist", page_number)));
    const std::size_t page_index = static_cast<std::size_t>(page_number - 1);
    auto rect = opt_rect(args);
    if (!rect) return std::unexpected(std::move(rect.error()));
    // Stays empty when no rectangle is given, and the request then carries none. The page is
    // checked and passed on either way.
    std::optional<std::array<double, 4>> pdf_rect;
    if (*rect) {
        auto converted = signature_rect(view_box(**doc, page_index), **rect);
        if (!converted) return std::unexpected(std::move(converted.error()));
        pdf_rect = *converted;
    }
    auto level = certify_level(args);
    if (!level) return std::unexpected(std::move(level.error()));
    auto out_text = arg_str(args, "out");
    if (!out_text) return std::unexpected(std::move(out_text.error()));
    auto out = server.resolve_path(*out_text, true);
    if (!out) return std::unexpected(std::move(out.error()));
    auto reason = opt_text(args, "reason");
    if (!reason) return std::unexpected(std::move(reason.error()));
    auto location = opt_text(args, "location");
    if (!location) return std::unexpected(std::move(location.error()));
    auto contact = opt_text(args, "contact");
    if (!contact) return std::unexpected(std::move(contact.error()));

    sign::SignRequest request;
    request.rect = pdf_rect;
    request.field_name = std::move(*field);
    request.reason = std::move(*reason);
    request.location = std::move(*location);
    request.contact_info = std::move(*contact);
    request.page = static_cast<std::uint32_t>(page_index);
    // Without a level, certify and permissions keep the defaults of SignRequest.
    if (*level) {
        request.certify = true;
        request.permissions = **level;
    }
    // Its options go to sign_to_file along with the path, so the target must be obtained before
    // signing starts.
    auto confined = write_target(server.root, *out);
    if (!confined) return std::unexpected(std::move(confined.error()));
    // Signed, read back and written before the document takes the file.
    auto saved = server.session.sign_to_file(id, *identity, std::move(request), out->native(), confined->options);
    if (!saved) return std::unexpected(ToolError::from_engine(saved.error()));
    const std::size_t size = saved->bytes;

    // Looked up afresh, since the document has taken over the signed file. An error from here on
    // comes after that file was written, so a failed call doesn't prove that no file exists.
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    const engine::SharedSignatures records = (*after)->signatures();
    // Points into records, which therefore has to outlive the signature_json call. The highest
    // revision wins, and with >= the later entry wins a tie: among revisions 1, 3 and 3 the last
    // is reported.
    const sign::SignatureStatus* newest = nullptr;
    for (const sign::SignatureStatus& status : *records)
        if (status.is_signed && (!newest || status.revision >= newest->revision)) newest = &status;
    json signature = nullptr;
    if (newest) {
        auto object = signature_json(server, args, *newest);
        if (!object) return std::unexpected(std::move(object.error()));
        signature = std::move(*object);
    }
    return json{{"path", path_text(*out)}, {"bytes", size}, {"signature", std::move(signature)}};
}

// All arguments are checked before the file is created, and the certificate in the answer is the
// one the engine returns for the new ID.
Result<json> sign_id_create(Server& server, const json& args) {
    auto name_arg = arg_str(args, "name");
    if (!name_arg) return std::unexpected(std::move(name_arg.error()));
    // Trimmed before the test, so a name of blanks is refused and outer blanks don't reach the
    // certificate. The password is taken exactly as given.
    const std::string name = trim(*name_arg);
    if (name.empty()) return std::unexpected(ToolError::invalid("name must not be empty"));
    auto password_arg = arg_str(args, "password");
    if (!password_arg) return std::unexpected(std::move(password_arg.error()));
    SecretText password{std::string(*password_arg)};
    if (char_count(password.text) < kMinPasswordChars)
        return std::unexpected(ToolError::invalid("the password must have at least 6 characters"));
    auto path_arg = arg_str(args, "path");
    if (!path_arg) return std::unexpected(std::move(path_arg.error()));
    auto path = server.resolve_path(*path_arg, true);
    if (!path) return std::unexpected(std::move(path.error()));
    auto key = key_kind(args);
    if (!key) return std::unexpected(std::move(key.error()));

    sign::NewIdRequest request;
    request.name = name;
    request.key = *key;
    // Paired by index with kParts below: entry i of one receives the argument named by entry i of
    // the other, so both lists must keep the same order and length.
    std::array<std::string*, 4> parts{&request.unit, &request.organization, &request.email, &request.country};
    constexpr std::array<std::string_view, 4> kParts{"unit", "organization", "email", "country"};
    for (std::size_t i = 0; i < kParts.size(); ++i) {
        auto part = opt_str(args, kParts[i]);
        if (!part) return std::unexpected(std::move(part.error()));
        *parts[i] = std::string(part->value_or(""));
    }
    auto years = opt_int(args, "years");
    if (!years) return std::unexpected(std::move(years.error()));
    // Clamped before the cast, so a negative number can't wrap: -3 becomes 1, 200 becomes 50 and a
    // missing value becomes 5.
    request.years = static_cast<std::uint32_t>(std::clamp<std::int64_t>(years->value_or(kDefaultYears), 1, kMaxYears));
    // The time comes from the session, not directly from the system clock, so the session decides
    // what "now" is for the new ID.
    request.now = server.session.now_unix();
    auto confined = write_target(server.root, *path);
    if (!confined) return std::unexpected(std::move(confined.error()));
    auto certificate = engine::create_digital_id_file(request, password.text, path->native(), confined->options);
    if (!certificate) return std::unexpected(ToolError::from_engine(certificate.error()));
    return json{{"path", path_text(*path)}, {"certificate", certificate_json(*certificate)}};
}

// Works on a private copy of the list, adds what the files hold and hands it over at the end. With
// neither "clear" nor "paths" it sets the same list again and reports it; "clear" alone empties
// it.
Result<json> sign_trust(Server& server, const json& args) {
    auto clear = opt_bool(args, "clear");
    if (!clear) return std::unexpected(std::move(clear.error()));
    std::vector<sign::Certificate> list;
    if (!clear->value_or(false)) list = *server.session.trust();

    // The array is checked as a whole first, so a wrong element is reported before any file is
    // read.
    std::vector<std::string> paths;
    if (const json* value = find_arg(args, "paths")) {
        if (!value->is_array()) return std::unexpected(ToolError::invalid("paths must be an array"));
        for (const json& element : *value) {
            if (!element.is_string()) return std::unexpected(ToolError::invalid("paths must be strings"));
            paths.push_back(element.get<std::string>());
        }
    }
    for (const std::string& text : paths) {
        auto path = server.resolve_path(text, false);
        if (!path) return std::unexpected(std::move(path.error()));
        auto bytes = read_file(server.root, *path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        // The file name, not the content, decides whether the bytes are read as a digital ID. Only
        // then is "password" looked at, and the same password serves every ID in the call.
        const bool digital_id = engine::is_digital_id_name(path->filename().string());
        std::string password_text;
        if (digital_id) {
            auto password_arg = opt_str(args, "password");
            if (!password_arg) return std::unexpected(std::move(password_arg.error()));
            password_text = std::string(password_arg->value_or(""));
        }
        SecretText password{std::move(password_text)};
        auto found = engine::read_trusted_certificates(**bytes, digital_id, password.text);
        if (!found) return std::unexpected(ToolError::from_engine(found.error()));
        // Compared with the session's entries and those added by earlier files, so a certificate
        // named twice is kept once, at its first place.
        for (sign::Certificate& certificate : *found)
            if (std::ranges::find(list, certificate) == list.end()) list.push_back(std::move(certificate));
    }
    server.session.set_trusted_certificates(std::move(list));
    json trusted = json::array();
    // Read back from the session because list has been moved from.
    for (const sign::Certificate& certificate : *server.session.trust()) trusted.push_back(certificate_json(certificate));
    return json{{"trusted", std::move(trusted)}};
}

// Has the shape of a normal listing, so a caller can treat it as one with no entries.
Result<json> sign_keychain_ids(Server&, const json&) {
    return json{{"count", 0}, {"ids", json::array()}};
}

}  // namespace qw::automation::signing
