// Hostile image dictionaries and data through the image exporter. The input is sections split by
// "%%\n": the first is the image, the others become objects 10, 11, … that it may refer to; each
// section is a value in PDF syntax, optionally followed by "stream\n" and the stream's data.
// fuzz-deps: qw::create qw::cos
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/create/extract.hpp"

namespace {

constexpr std::uint64_t kMaxFuzzPixels = 1 << 20;  // larger images only repeat the same code, slowly
constexpr std::size_t kMaxSections = 8;

qw::cos::Object section_object(std::string_view text) {
    using namespace qw;
    const std::size_t marker = text.find("stream\n");
    const std::string_view head = marker == std::string_view::npos ? text : text.substr(0, marker);
    cos::Lexer lexer(cos::as_bytes(head));
    auto value = cos::parse_object(lexer);
    if (!value) return cos::Object{};
    if (marker == std::string_view::npos || !value->is_dictionary()) return std::move(*value);
    const std::string_view data = text.substr(marker + 7);
    return cos::Object(cos::Stream{*value->as_dictionary(),
                                   cos::make_shared_bytes(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> sections;
    while (sections.size() < kMaxSections) {
        const std::size_t cut = input.find("%%\n");
        sections.push_back(input.substr(0, cut));
        if (cut == std::string_view::npos) break;
        input.remove_prefix(cut + 3);
    }
    cos::Document doc = cos::Document::new_document();
    for (std::size_t i = 1; i < sections.size(); ++i)
        doc.set_object(static_cast<std::uint32_t>(9 + i), 0, section_object(sections[i]));
    const cos::Object image = section_object(sections[0]);
    const cos::Stream* stream = image.as_stream();
    if (!stream) return 0;
    const auto w = static_cast<std::uint64_t>(stream->dict.get_integer("Width").value_or(0));
    const auto h = static_cast<std::uint64_t>(stream->dict.get_integer("Height").value_or(0));
    const unsigned __int128 pixels = static_cast<unsigned __int128>(w) * h;
    if (pixels > kMaxFuzzPixels && pixels <= create::extract::kMaxExportPixels) return 0;

    auto result = create::extract::export_image_stream(doc, *stream);
    if (!result) {
        if (result.error().display().empty()) __builtin_trap();
        return 0;
    }
    if (result->extension == "jpg") {
        if (!std::ranges::equal(result->bytes, stream->bytes())) __builtin_trap();
    } else if (result->extension != "png" || result->bytes.size() < 8 ||
               std::memcmp(result->bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0) {
        __builtin_trap();
    }
    return 0;
}
