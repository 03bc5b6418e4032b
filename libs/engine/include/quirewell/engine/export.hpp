// Page images (PNG, JPEG, TIFF), page text and embedded images for the export dialogs. Most work
// on a render handle or on a file's bytes, never on a session, so they run on any thread; those
// taking a session and a document id run on the session's thread. They return bytes or text and
// write nothing. Failures are engine errors: a text for people and a cause for the caller.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session_fwd.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/text.hpp"

namespace qw::engine {

enum class ImageFormat : std::uint8_t { Png = 0, Jpeg = 1, Tiff = 2 };

// A stored or transmitted format number: anything but 0 and 1 is TIFF.
ImageFormat image_format_from(std::uint8_t value);

template <typename T>
using ExportResult = Result<T>;

using EncodedImage = std::vector<std::uint8_t>;

constexpr double kMinExportDpi = 18;    // below this a page image is too coarse to read
constexpr double kMaxExportDpi = 1200;  // above this the renderer's own cap decides anyway
constexpr std::uint64_t kTiffStripBytes = 1'000'000;  // a TIFF strip holds about this many bytes
constexpr std::uint64_t kMaxTiffBytes = 0xFFFF'FFFF;  // TIFF offsets are 32-bit

// What a refused text or image export says when the file lacks the copy permission (kCopyingAction).
std::string copying_refused_text();

// Page index is 0-based. The resolution is clamped to kMinExportDpi … kMaxExportDpi.
ExportResult<EncodedImage> export_page_image(render::TextDocument& document, std::uint64_t page, ImageFormat format,
                                             std::uint8_t jpeg_quality, double dpi);

// The encoders take the renderer's pixels: 4 bytes per pixel R, G, B, A, colour premultiplied by
// alpha, rows top to bottom; the buffer must hold width × height × 4 bytes.

// RGBA with the premultiplication undone; IHDR, IDAT and IEND only. `level` is the zlib level
// (-1: zlib's default).
ExportResult<EncodedImage> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                                      int level = -1);
// Flattened onto white; baseline, no chroma subsampling, JFIF without a resolution. Quality 0
// acts as 1, above 100 as 100.
ExportResult<EncodedImage> encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                                       std::uint8_t quality);
// Flattened onto white; uncompressed little-endian RGB in strips of about kTiffStripBytes.
ExportResult<EncodedImage> encode_tiff(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels);

// Rows per TIFF strip for an image of this width (at least 1).
std::uint64_t tiff_rows_per_strip(std::uint32_t width);

// The page's text in reading order: a space at each word gap, a line feed between lines.
// The caller decides whether copying is allowed (OpenDocument::allows_copying).
ExportResult<std::string> page_plain_text(render::TextDocument& document, std::uint64_t page,
                                          bool copying_allowed);

// The pages' texts in the order given, each without trailing white space and followed by a line
// feed, with a form feed before every page but the first. The first failing page ends it.
ExportResult<std::string> export_text(render::TextDocument& document, std::span<const std::uint64_t> pages,
                                      bool copying_allowed);

// ---- open documents ----

// Receives each exported page (0-based) and its image; an error ends the export with that error.
using PageImageSink = std::function<ExportResult<void>(std::size_t page, EncodedImage image)>;

// The pages of an open document as images, in the order given, drawn on one handle made for the
// call with every layer as the file sets it and comments drawn, whatever the document's display
// switches say. The first failing page ends it.
ExportResult<void> export_page_images(const Session& session, DocId id, std::span<const std::size_t> pages,
                                      ImageFormat format, std::uint8_t jpeg_quality, double dpi,
                                      const PageImageSink& each);

// The pages' texts of an open document as export_text joins them, read in one pass on the text
// workers; refused (copying_refused_text()) when the file does not allow copying.
ExportResult<std::string> export_document_text(const Session& session, DocId id, std::span<const std::size_t> pages);

// Every image the pages draw whose shorter side is at least min_side, JPEG data as stored and the
// rest as PNG, with the images that could not be exported. The file is parsed here with the
// password; without owner access and the copy permission it is refused.
ExportResult<create::extract::PageImages> export_embedded_images(cos::SharedBytes bytes,
                                                                 std::optional<std::string> password,
                                                                 std::span<const std::uint64_t> pages,
                                                                 std::uint32_t min_side, const Loader& loader = {});

}  // namespace qw::engine
