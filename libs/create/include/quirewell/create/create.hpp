// New PDF documents from image files, plain text and blank pages, and one image embedded into an
// open document.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::create {

// Largest buffer any image decoder may allocate.
constexpr std::uint64_t kMaxCodecAlloc = 512ull << 20;
// Longest page side in points.
constexpr double kMaxPageSide = 14400.0;
// Most pages of a blank document.
constexpr std::uint32_t kMaxBlankPages = 10000;

struct Error {
    enum class Kind { File, Message };
    Kind kind = Kind::Message;
    std::string name;  // File only
    std::string message;

    static Error file(std::string_view name, std::string_view message) {
        return {Kind::File, std::string(name), std::string(message)};
    }
    static Error text(std::string_view message) { return {Kind::Message, {}, std::string(message)}; }

    // "name: message" for File, the message alone otherwise.
    std::string display() const;
    friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

using Bytes = std::vector<std::uint8_t>;

struct ImportedImage {
    cos::Dictionary dictionary;  // the file-dependent XObject entries
    Bytes data;                  // the whole file when encoded, else raw samples
    std::optional<std::pair<cos::Dictionary, Bytes>> soft_mask;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double dpi_x = 72.0;
    double dpi_y = 72.0;
    bool encoded = false;
};

// One record per image of the file (one per directory for TIFF); the format comes from the first bytes.
Result<std::vector<ImportedImage>> read_image_file(std::string_view name, std::span<const std::uint8_t> data);
Result<ImportedImage> read_jpeg2000(std::string_view name, std::span<const std::uint8_t> data);

struct Jp2Box {
    std::string type;  // 4 bytes
    std::span<const std::uint8_t> payload;
};
std::vector<Jp2Box> jp2_boxes(std::span<const std::uint8_t> data);

enum class CodecFormat { Bmp, Gif };
Result<ImportedImage> decode_with_codec(std::string_view name, std::span<const std::uint8_t> data,
                                        CodecFormat format);

// Packs 8-bit RGBA pixels: grey when every pixel is grey, a soft mask when any alpha is below 255.
ImportedImage image_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                              double dpi_x, double dpi_y);

// Appends a page to the flat page tree of a new document.
Result<cos::ObjectId> add_page(cos::Document& doc, cos::Dictionary resources,
                               std::optional<std::span<const std::uint8_t>> content, double width,
                               double height);
Result<cos::Document> blank_document(std::uint32_t count, double width, double height);
// Adds /Info with the title and the producer.
void set_info(cos::Document& doc, std::string_view title);

struct NamedFile {
    std::string name;
    std::span<const std::uint8_t> data;
};
Result<cos::Document> from_images(std::span<const NamedFile> images);

struct EmbeddedImage {
    cos::ObjectId id;
    double width = 0;   // points
    double height = 0;  // points
};
Result<EmbeddedImage> embed_image(cos::Document& doc, std::string_view name, std::span<const std::uint8_t> data);

// The output lines of from_text: wrapped lines, and "\f" for a page break.
std::vector<std::string> text_lines(std::string_view text, double font_size, double text_width);
Result<cos::Document> from_text(std::string_view title, std::string_view text, double page_width,
                                double page_height, double font_size);

}  // namespace qw::create
