// The check that decides whether model bytes go to the recogniser at all.
// fuzz-deps: qw::ocr
#include <cstddef>
#include <cstdint>
#include <span>

#include "../libs/ocr/src/tesseract_api.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)qw::ocr::model_loads_from_memory(std::span<const char>(reinterpret_cast<const char*>(data), size));
    return 0;
}
