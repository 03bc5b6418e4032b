/*
 * Reads what a document says about itself and writes an XMP packet that says it anew. identify
 * follows the catalog to the metadata stream, decodes it to text and queries that text for the
 * PDF/A and PDF/UA parts, then collects the output intents. build_xmp_packet goes the other way:
 * it takes the Info strings through info_string and renders them as XMP, with or without a level.
 * The readers answer missing or malformed input with an empty result instead of an error.
 */
#include "quirewell/preflight/metadata.hpp"

#include <charconv>

#include <fmt/format.h>

#include "objects.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/preflight/xmp.hpp"

namespace qw::preflight {

namespace {

using detail::hold;

// "+3" and "255" parse; "", "+", "-3", "3b" and "300" do not.
std::optional<std::uint8_t> parse_part(std::string_view text) {
    // One leading plus is dropped; the digit test then refuses a second sign, so from_chars can
    // fail only on overflow.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// Works on ASCII letters alone, independent of the locale; the bytes of multi-byte characters pass
// unchanged.
std::string ascii_upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::string_view display_name(PdfaLevel level) { return level == PdfaLevel::A2b ? "PDF/A-2b" : "PDF/A-3b"; }

// Derived from the enumerator's numeric value, so reordering the kinds would change the part
// written into the packet.
int part_number(PdfaLevel level) { return static_cast<int>(level.kind) + 2; }

// Case and the separators space, hyphen and slash are ignored wherever they stand: "PDF/A-2b"
// becomes "pdfa2b" and "A 3B" becomes "a3b". Any other key, such as "2u", gives no level.
std::optional<PdfaLevel> PdfaLevel::parse(std::string_view text) {
    std::string key;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '/') continue;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (key == "2b" || key == "a2b" || key == "pdfa2b") return PdfaLevel::A2b;
    if (key == "3b" || key == "a3b" || key == "pdfa3b") return PdfaLevel::A3b;
    return std::nullopt;
}

std::optional<PdfaLevel> level_from_index(int index) {
    if (index == 0) return PdfaLevel::A2b;
    if (index == 1) return PdfaLevel::A3b;
    return std::nullopt;
}

// Returns a copy, which callers may edit without touching the document. A missing or unusable
// catalog gives an empty dictionary, so a caller that must tell it from an empty one has to check
// Root itself, as convert_pdfa does.
cos::Dictionary catalog_dictionary(const cos::Document& document) {
    const cos::Object* root = document.trailer().get("Root");
    if (root == nullptr || !root->is_reference()) return {};
    const cos::ObjectRef catalog = document.get(*root->as_reference());
    if (catalog == nullptr) return {};
    if (const cos::Dictionary* dict = catalog->dict()) return *dict;
    return {};
}

std::optional<std::string> metadata_text(const cos::Document& document) {
    const cos::Dictionary catalog = catalog_dictionary(document);
    const auto metadata = hold(document, catalog.get("Metadata"));
    const cos::Stream* stream = metadata->as_stream();
    if (stream == nullptr) return std::nullopt;
    // The limit bounds how far a small compressed stream can expand; a decoding failure is treated
    // like absent metadata.
    auto decoded = filters::decode_stream(*stream, cos::kMaxDecodedStream);
    if (!decoded) return std::nullopt;
    return cos::utf8_lossy(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
}

std::string xml_escape(std::string_view text) { return cos::escape_xml(text); }

std::optional<std::string> info_string(const cos::Document& document, std::string_view key) {
    const auto info = hold(document, document.trailer().get("Info"));
    const cos::Dictionary* dict = info->dict();
    if (dict == nullptr) return std::nullopt;
    const auto value = hold(document, dict->get(key));
    const cos::String* string = value->as_string();
    if (string == nullptr) return std::nullopt;
    std::string text = cos::decode_text_string(string->bytes);
    // An empty string counts as absent, which keeps build_xmp_packet from writing an empty
    // element.
    if (text.empty()) return std::nullopt;
    return text;
}

Identification identify(const cos::Document& document) {
    Identification id;
    if (const auto packet = metadata_text(document)) {
        const auto part = xmp::property(*packet, "pdfaid:part");
        // Conformance is looked up only once the part parses. Without it the pair holds an empty
        // string; "b" is stored as "B".
        if (const auto parsed = part ? parse_part(*part) : std::nullopt) {
            const auto conformance = xmp::property(*packet, "pdfaid:conformance");
            id.pdfa = std::pair{*parsed, conformance ? ascii_upper(*conformance) : std::string()};
        }
        if (const auto ua = xmp::property(*packet, "pdfuaid:part")) id.pdfua = parse_part(*ua);
    }
    const cos::Dictionary catalog = catalog_dictionary(document);
    const auto intents = hold(document, catalog.get("OutputIntents"));
    if (const cos::Array* array = intents->as_array()) {
        for (const cos::Object& element : *array) {
            const auto intent = hold(document, &element);
            const cos::Dictionary* dict = intent->dict();
            if (dict == nullptr) continue;
            const auto condition = hold(document, dict->get("OutputConditionIdentifier"));
            const cos::String* text = condition->as_string();
            // An intent without a string identifier adds an empty string, so the list has one
            // entry per intent dictionary.
            id.output_intents.push_back(text ? cos::decode_text_string(text->bytes) : std::string());
        }
    }
    return id;
}

std::string build_xmp_packet(const cos::Document& document, std::optional<PdfaLevel> level) {
    struct Line {
        std::string_view key;
        std::string_view format;
        bool date;
    };
    // Each format takes exactly one value, and the flag selects how that value is prepared:
    // xmp_date for dates, XML escaping for the rest.
    static constexpr Line kLines[] = {
        {"Title", "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:title>\n", false},
        {"Author", "   <dc:creator><rdf:Seq><rdf:li>{}</rdf:li></rdf:Seq></dc:creator>\n", false},
        {"Subject",
         "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:description>\n",
         false},
        {"Keywords", "   <pdf:Keywords>{}</pdf:Keywords>\n", false},
        {"Producer", "   <pdf:Producer>{}</pdf:Producer>\n", false},
        {"Creator", "   <xmp:CreatorTool>{}</xmp:CreatorTool>\n", false},
        {"CreationDate", "   <xmp:CreateDate>{}</xmp:CreateDate>\n", true},
        {"ModDate", "   <xmp:ModifyDate>{}</xmp:ModifyDate>\n", true},
    };
    std::string block;
    for (const Line& line : kLines) {
        const auto value = info_string(document, line.key);
        if (!value) continue;
        // A date that xmp_date cannot convert leaves its line out. A converted one needs no
        // escaping, as it holds only digits, T, Z, colons and signs.
        const auto text = line.date ? xmp::xmp_date(*value) : std::optional<std::string>(xml_escape(*value));
        if (!text) continue;
        block += fmt::format(fmt::runtime(line.format), *text);
    }
    return fmt::format(
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\"\n"
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
        "{}{}  </rdf:Description>\n"
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>",
        level ? fmt::format("<pdfaid:part>{}</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n",
                            part_number(*level))
              : std::string(),
        block);
}

}  // namespace qw::preflight
