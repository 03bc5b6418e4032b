// Uses the fuzz bytes as the picture file of the engine's picture edits on a small fixed document:
// a picture stamp, a watermark picture, an added image, a replaced item image and a replaced page
// image; then saves and loads the result. The first byte picks the file name the picture goes by.
// fuzz-deps: qw::engine
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/engine/edit_context.hpp"
#include "quirewell/engine/pictures.hpp"

namespace {

using namespace qw;

constexpr std::string_view kDocument =
    "%PDF-1.7\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
    "/Resources << /XObject << /Im0 6 0 R >> >> >>\nendobj\n"
    "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate 90 >>\nendobj\n"
    "5 0 obj\n<< /Length 34 >>\nstream\nq 100 0 0 200 100 100 cm /Im0 Do Q\nendstream\nendobj\n"
    "6 0 obj\n<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
    "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream\nendobj\n"
    "trailer\n<< /Root 1 0 R /Size 7 >>\n%%EOF\n";

constexpr std::array<const char*, 7> kNames = {"p.pdf", "p.png", "p.jpg", "p.gif", "p.tif", "p.bmp", "p.jp2"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string name = kNames[data[0] % kNames.size()];
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data + 1, data + size));
    auto doc = cos::Document::load(cos::make_shared_bytes(std::vector<std::uint8_t>(kDocument.begin(), kDocument.end())));
    if (!doc) __builtin_trap();  // the fixed document always loads

    engine::EditContext context;
    context.seed = size;
    const std::uint64_t page = data[0] & 1;
    (void)engine::add_picture_stamp(*doc, {"Fuzz", "F", page, {300, 400, 300, 400}, {name, bytes, 0}},
                                    engine::new_name_and_date(context));
    edit::WatermarkSettings watermark;
    if (engine::place_stamp_picture(*doc, engine::PictureSource{name, bytes, 1}, watermark.picture)) {
        const std::uint64_t pages[] = {0, 1};
        (void)edit::add_watermark(*doc, pages, watermark, false);
    }
    (void)engine::add_image_item(*doc, {page, name, bytes, std::nullopt});
    (void)engine::replace_item_image(*doc, {page, 0, name, bytes});
    (void)engine::edit_image(*doc, {0, 0, {engine::ImageAction::Replace{name, bytes}}});

    if (auto saved = doc->save({})) (void)cos::Document::load(cos::make_shared_bytes(saved->joined()));
    return 0;
}
