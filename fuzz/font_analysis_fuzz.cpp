// Analyses font dictionaries whose CMap and ToUnicode streams come from the input, then splits,
// measures and encodes text with the result. Input: four parts separated by "\n--\n": the font
// dictionary, the encoding CMap, the ToUnicode CMap and the descendant font dictionary.
// fuzz-deps: qw::fonts
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/font_info.hpp"

namespace {

using namespace qw;

// Reads one object from the start of the text and gives nullopt if it fails to parse or is not a
// dictionary. The result is a copy, as the parsed object ends with this call.
std::optional<cos::Dictionary> parse_dictionary(std::string_view text) {
    cos::Lexer lexer(cos::as_bytes(text));
    auto object = cos::parse_object(lexer);
    if (!object || !object->is_dictionary()) return std::nullopt;
    return *object->as_dictionary();
}

// The stream dictionary stays empty, so it names no filter and the fuzzed bytes serve as the CMap
// text directly.
cos::Object stream_of(std::string_view data) {
    return cos::Object(cos::Stream{{}, cos::make_shared_bytes(cos::as_bytes(data))});
}

void exercise(const cos::Document& doc, const cos::Dictionary& dict, std::string_view sample) {
    const fonts::FontInfo font = fonts::FontInfo::from_dict(doc, dict);
    std::size_t shown = 0;
    for (const fonts::Code& code : font.split_codes(sample)) {
        (void)font.width(code.code);
        shown += code.length;
    }
    // The code lengths must add up to the whole sample, so no byte is dropped or counted twice,
    // even where the last code is cut short.
    if (shown != sample.size()) __builtin_trap();
    (void)font.encode(sample);
    std::size_t tried = 0;
    for (const auto& [code, text] : font.to_unicode) {
        // Entries that fail to encode count towards the 64 too, which bounds the work for a large
        // map.
        if (++tried > 64) break;
        auto bytes = font.encode(text);
        if (!bytes) continue;
        const std::vector<fonts::Code> codes = font.split_codes(*bytes);
        // One character is written as one code that splits back and stands for it.
        if (cos::utf8_codepoints(text).size() == 1) {
            if (codes.size() != 1) __builtin_trap();
            // Several codes may map to the same text, so encode may pick another code than the one
            // being visited; the text is compared, not the code.
            auto it = font.to_unicode.find(codes.front().code);
            if (it == font.to_unicode.end() || it->second != text) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Stops after three separators, so any later one stays inside the fourth part.
    for (std::size_t sep; parts.size() < 3 && (sep = input.find("\n--\n", start)) != std::string_view::npos;
         start = sep + 4)
        parts.push_back(input.substr(start, sep - start));
    parts.push_back(input.substr(start));
    // Missing parts become empty views, which keeps the indexes below valid: an input with one
    // separator gives two parts and two empty ones.
    parts.resize(4);

    cos::Document doc = cos::Document::new_document();
    doc.set_object(10, 0, stream_of(parts[1]));
    doc.set_object(11, 0, stream_of(parts[2]));
    // When the fourth part is no dictionary, this stand-by descendant gives CID 1 a width of 500.
    cos::Dictionary descendant = parse_dictionary(parts[3]).value_or(cos::Dictionary{
        {"Subtype", cos::Object::name("CIDFontType2")},
        {"W", cos::Object(cos::Array{cos::Object(1), cos::Object(cos::Array{cos::Object(500)})})}});
    doc.set_object(12, 0, cos::Object(std::move(descendant)));
    doc.set_object(13, 0, cos::Object(cos::Array{cos::Object(cos::ObjectId{12, 0})}));

    cos::Dictionary composite{{"Subtype", cos::Object::name("Type0")},
                              {"BaseFont", cos::Object::name("ABCDEF+Fuzz-Bold")},
                              {"Encoding", cos::Object(cos::ObjectId{10, 0})},
                              {"ToUnicode", cos::Object(cos::ObjectId{11, 0})},
                              {"DescendantFonts", cos::Object(cos::ObjectId{13, 0})}};
    // Object 12 has two roles: descendant font of the composite font, and here the Encoding
    // dictionary of the simple one.
    cos::Dictionary simple{{"Subtype", cos::Object::name("TrueType")},
                           {"ToUnicode", cos::Object(cos::ObjectId{11, 0})},
                           {"Encoding", cos::Object(cos::ObjectId{12, 0})}};
    exercise(doc, composite, parts[2].substr(0, 256));
    exercise(doc, simple, parts[1].substr(0, 256));
    if (auto own = parse_dictionary(parts[0])) {
        // Stored under a number so that a reference to object 14 inside the dictionary leads back
        // to itself; it can reach objects 10 to 13 the same way.
        doc.set_object(14, 0, cos::Object(*own));
        exercise(doc, *own, parts[0].substr(0, 256));
    }
    return 0;
}
