#include "tesseract_api.hpp"

#include <dlfcn.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace qw::ocr {

namespace {

template <typename F>
bool bind(void* library, const char* name, F& slot, std::string& error) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    if (!slot && error.empty()) error = fmt::format("{} has no {}", QW_TESSERACT_SONAME, name);
    return slot != nullptr;
}

TesseractLoad load() {
    TesseractLoad result;
    void* library = dlopen(QW_TESSERACT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        result.error = fmt::format("the text recognition library {} could not be loaded: {}", QW_TESSERACT_SONAME,
                                   why ? why : "unknown error");
        return result;
    }
    static TesseractApi api;
    std::string& e = result.error;
    bind(library, "TessBaseAPICreate", api.create, e);
    bind(library, "TessBaseAPIDelete", api.destroy, e);
    bind(library, "TessBaseAPIInit5", api.init, e);
    bind(library, "TessBaseAPISetPageSegMode", api.set_page_seg_mode, e);
    bind(library, "TessBaseAPISetImage", api.set_image, e);
    bind(library, "TessBaseAPIRecognize", api.recognize, e);
    bind(library, "TessBaseAPIClear", api.clear, e);
    bind(library, "TessBaseAPIGetIterator", api.iterator, e);
    bind(library, "TessResultIteratorDelete", api.iterator_delete, e);
    bind(library, "TessResultIteratorNext", api.iterator_next, e);
    bind(library, "TessResultIteratorGetUTF8Text", api.iterator_text, e);
    bind(library, "TessResultIteratorGetPageIteratorConst", api.page_iterator, e);
    bind(library, "TessPageIteratorIsAtBeginningOf", api.at_beginning_of, e);
    bind(library, "TessPageIteratorBoundingBox", api.bounding_box, e);
    bind(library, "TessDeleteText", api.delete_text, e);
    bind(library, "TessBaseAPISetVariable", api.set_variable, e);
    if (!e.empty()) return result;

    // The recogniser's parallel loops name their own team sizes; with no active level allowed they
    // run on the calling thread. Callers run one recognition per thread already, and spinning teams
    // starve each other. Nothing else in the program uses OpenMP.
    using SetLevels = void (*)(int);
    if (auto set_levels = reinterpret_cast<SetLevels>(dlsym(library, "omp_set_max_active_levels"))) set_levels(0);
    result.api = &api;
    return result;
}

std::uint32_t read_u32(const char* p, bool swap) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return swap ? std::byteswap(v) : v;
}

std::int64_t read_i64(const char* p, bool swap) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<std::int64_t>(swap ? std::byteswap(v) : v);
}

}  // namespace

const TesseractLoad& tesseract() {
    static const TesseractLoad loaded = load();
    return loaded;
}

void RecognizerDelete::operator()(TessBaseAPI* handle) const noexcept {
    if (handle) tesseract().api->destroy(handle);
}

Recognizer new_quiet_instance() {
    const TesseractApi& api = *tesseract().api;
    Recognizer instance(api.create());
    // The library's messages (resolution guesses, model complaints) all go to this file.
    if (instance) api.set_variable(instance.get(), "debug_file", "/dev/null");
    return instance;
}

// The model archive: a 32-bit entry count (byte-swapped when it reads above the limit), that many
// 64-bit offsets, -1 for an absent entry, then the entries one after another.
bool model_loads_from_memory(std::span<const char> model) {
    constexpr std::uint32_t kMaxEntries = 1000;
    if (model.size() < 4) return false;
    std::uint32_t count = read_u32(model.data(), false);
    const bool swap = count > kMaxEntries;
    if (swap) count = std::byteswap(count);
    if (count > kMaxEntries) return false;
    const std::uint64_t size = model.size();
    std::uint64_t at = 4 + std::uint64_t{count} * 8;  // where the entries begin
    if (at > size) return false;
    const char* offsets = model.data() + 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int64_t offset = read_i64(offsets + std::size_t{i} * 8, swap);
        if (offset < 0) continue;
        std::int64_t end = static_cast<std::int64_t>(size);
        for (std::uint32_t j = i + 1; j < count; ++j) {
            const std::int64_t next = read_i64(offsets + std::size_t{j} * 8, swap);
            if (next == -1) continue;
            end = next;
            break;
        }
        if (end < offset) return false;
        const auto entry = static_cast<std::uint64_t>(end - offset);
        if (entry > size - at) return false;
        at += entry;
    }
    return true;
}

}  // namespace qw::ocr
