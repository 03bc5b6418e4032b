// The recogniser's library, loaded on first use: linking it would make every start of every
// program pay for it and the dozens of libraries it pulls in, though few runs recognise text.
#pragma once

#include <memory>
#include <span>
#include <string>

#include <tesseract/capi.h>

namespace qw::ocr {

struct TesseractApi {
    decltype(&TessBaseAPICreate) create;
    decltype(&TessBaseAPIDelete) destroy;
    decltype(&TessBaseAPIInit5) init;
    decltype(&TessBaseAPISetPageSegMode) set_page_seg_mode;
    decltype(&TessBaseAPISetImage) set_image;
    decltype(&TessBaseAPIRecognize) recognize;
    decltype(&TessBaseAPIClear) clear;
    decltype(&TessBaseAPIGetIterator) iterator;
    decltype(&TessResultIteratorDelete) iterator_delete;
    decltype(&TessResultIteratorNext) iterator_next;
    decltype(&TessResultIteratorGetUTF8Text) iterator_text;
    decltype(&TessResultIteratorGetPageIteratorConst) page_iterator;
    decltype(&TessPageIteratorIsAtBeginningOf) at_beginning_of;
    decltype(&TessPageIteratorBoundingBox) bounding_box;
    decltype(&TessDeleteText) delete_text;
    decltype(&TessBaseAPISetVariable) set_variable;
};

// The loaded library, or why it could not be loaded. Loaded once per process, never unloaded.
struct TesseractLoad {
    const TesseractApi* api = nullptr;
    std::string error;
};
const TesseractLoad& tesseract();

struct RecognizerDelete {
    void operator()(TessBaseAPI* handle) const noexcept;
};
using Recognizer = std::unique_ptr<TessBaseAPI, RecognizerDelete>;

// A new instance whose diagnostics go nowhere: the library otherwise prints them on standard error.
Recognizer new_quiet_instance();

// True when the recogniser will take the model from memory. When it does not, it falls back to
// reading a model file of the language's name from its own folders, which must never happen.
bool model_loads_from_memory(std::span<const char> model);

}  // namespace qw::ocr
