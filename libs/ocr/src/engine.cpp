#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "engine_impl.hpp"
#include "quirewell/ocr/ocr.hpp"

namespace qw::ocr {

namespace fs = std::filesystem;

namespace {

// The published models are tens of megabytes; anything far larger is not one of them.
constexpr std::uintmax_t kMaxModelBytes = 512ull << 20;

std::expected<std::vector<char>, Error> read_model(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::unexpected(Error::load(path.string(), ec.message()));
    if (size > kMaxModelBytes) return std::unexpected(Error::load(path.string(), "the file is too large to be a model"));
    if (size == 0) return std::unexpected(Error::load(path.string(), "the file is empty"));
    std::vector<char> data(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size())))
        return std::unexpected(Error::load(path.string(), "the file could not be read"));
    return data;
}

// Tesseract reports why a model does not load only on standard error.
constexpr std::string_view kNotAModel = "the file is not a usable model";

// Models come from memory only: bytes it cannot take would make the recogniser look for a model
// file of the language's name in its own folders, so those are refused before it sees them.
Recognizer make_instance(const std::vector<char>& model, const char* language, TessOcrEngineMode mode) {
    if (!model_loads_from_memory(model)) return nullptr;
    const TesseractApi& api = *tesseract().api;
    Recognizer instance = new_quiet_instance();
    if (!instance || api.init(instance.get(), model.data(), static_cast<int>(model.size()), language, mode, nullptr,
                              0, nullptr, nullptr, 0, 0) != 0)
        return nullptr;
    return instance;
}

}  // namespace

Recognizer make_recognizer(const std::vector<char>& model) {
    auto instance = make_instance(model, "eng", tesseract::OEM_LSTM_ONLY);
    if (instance) tesseract().api->set_page_seg_mode(instance.get(), tesseract::PSM_AUTO);
    return instance;
}

Engine::Engine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

std::expected<Engine, Error> Engine::load() {
    auto paths = models_available();
    if (!paths) return std::unexpected(Error::models_missing());
    return from_models(*paths);
}

std::expected<Engine, Error> Engine::from_models(const ModelPaths& paths) {
    if (const TesseractLoad& loaded = tesseract(); !loaded.api)
        return std::unexpected(Error::load("ocr engine", loaded.error));
    try {
        auto detection = read_model(paths.detection);
        if (!detection) return std::unexpected(detection.error());
        if (!make_instance(*detection, "osd", tesseract::OEM_DEFAULT))
            return std::unexpected(Error::load(paths.detection.string(), kNotAModel));

        auto recognition = read_model(paths.recognition);
        if (!recognition) return std::unexpected(recognition.error());
        auto first = make_recognizer(*recognition);
        if (!first) return std::unexpected(Error::load(paths.recognition.string(), kNotAModel));

        auto impl = std::make_unique<Impl>();
        impl->recognition = std::move(*recognition);
        impl->idle.push_back(std::move(first));
        return Engine(std::move(impl));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::load("ocr engine", "out of memory"));
    }
}

namespace {

// Every live engine, so that their instances can be ended before the process ends: the library's
// own exit-time cleanup complains on standard error about instances still alive. Never destroyed,
// so exit handlers find it intact.
struct LiveEngines {
    std::mutex mutex;
    std::vector<Engine::Impl*> engines;
    bool exiting = false;
};

LiveEngines& live_engines() {
    static LiveEngines* live = new LiveEngines;
    return *live;
}

// Runs before the library's own exit-time destructors: registered after the library was loaded.
void end_instances_at_exit() {
    LiveEngines& live = live_engines();
    std::lock_guard lock(live.mutex);
    live.exiting = true;
    for (Engine::Impl* engine : live.engines) {
        std::lock_guard engine_lock(engine->mutex);
        engine->idle.clear();
    }
}

void track(Engine::Impl* engine) {
    static const bool registered = [] { return std::atexit(end_instances_at_exit) == 0; }();
    (void)registered;
    LiveEngines& live = live_engines();
    std::lock_guard lock(live.mutex);
    live.engines.push_back(engine);
}

bool exiting() {
    LiveEngines& live = live_engines();
    std::lock_guard lock(live.mutex);
    return live.exiting;
}

}  // namespace

Engine::Impl::Impl() { track(this); }

Engine::Impl::~Impl() {
    LiveEngines& live = live_engines();
    std::lock_guard lock(live.mutex);
    std::erase(live.engines, this);
}

Recognizer Engine::Impl::borrow() {
    {
        std::lock_guard lock(mutex);
        if (!idle.empty()) {
            auto api = std::move(idle.back());
            idle.pop_back();
            return api;
        }
    }
    // Made outside the lock: the other threads go on recognising meanwhile.
    return make_recognizer(recognition);
}

void Engine::Impl::give_back(Recognizer api) {
    if (!api) return;
    tesseract().api->clear(api.get());
    if (exiting()) return;
    std::lock_guard lock(mutex);
    if (idle.size() < kMaxIdle) idle.push_back(std::move(api));
}

}  // namespace qw::ocr
