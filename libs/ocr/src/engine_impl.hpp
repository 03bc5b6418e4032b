// The engine's insides: the recognition model's bytes and a pool of recogniser instances, since
// one instance must never serve two threads at once.
#pragma once

#include <memory>
#include <mutex>
#include <vector>


#include "quirewell/ocr/ocr.hpp"
#include "tesseract_api.hpp"

namespace qw::ocr {

// Idle recognisers kept for reuse; each holds a loaded model of some tens of megabytes.
inline constexpr std::size_t kMaxIdle = 8;

struct Engine::Impl {
    std::vector<char> recognition;  // model bytes, for the instances made on demand
    std::mutex mutex;
    std::vector<Recognizer> idle;

    Impl();
    ~Impl();
    // An instance for this thread alone; null when a new one cannot be made.
    Recognizer borrow();
    void give_back(Recognizer api);
};

Recognizer make_recognizer(const std::vector<char>& model);

}  // namespace qw::ocr
