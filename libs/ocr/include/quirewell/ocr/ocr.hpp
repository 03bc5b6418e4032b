// Text recognition: finding and loading the models, recognising the words of a page image, and
// the invisible text layer that makes recognised words searchable on a page.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qw::ocr {

// The fixed file names inside a models folder.
inline constexpr std::string_view kDetectionModel = "osd.traineddata";
inline constexpr std::string_view kRecognitionModel = "eng.traineddata";

struct ModelPaths {
    std::filesystem::path detection;
    std::filesystem::path recognition;
    friend bool operator==(const ModelPaths&, const ModelPaths&) = default;
};

struct Error {
    enum class Kind { ModelsMissing, Load, Failed, EmptyImage };
    Kind kind = Kind::Failed;
    std::string what;    // Load: the model path as displayed, or "ocr engine"
    std::string detail;  // Load: the engine's complaint; Failed: the reason

    static Error models_missing() { return {Kind::ModelsMissing}; }
    static Error load(std::string_view what, std::string_view detail) {
        return {Kind::Load, std::string(what), std::string(detail)};
    }
    static Error failed(std::string_view text) { return {Kind::Failed, {}, std::string(text)}; }
    static Error empty_image() { return {Kind::EmptyImage}; }

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

// One recognised word; the box is in image pixels, origin top-left, y downwards.
struct Word {
    std::string text;  // UTF-8
    float left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Word&, const Word&) = default;
};

using Line = std::vector<Word>;  // never empty

// The folders searched for the models, in order: $QUIREWELL_MODELS when set (empty means the
// current folder), "models" and "../Resources/models" beside the executable, then the
// repository's assets/models. Never empty; nothing is checked for existence.
std::vector<std::filesystem::path> find_models();

// Both model files of the folder, when both are regular files (links followed).
std::optional<ModelPaths> model_files_in(const std::filesystem::path& directory);

// The models of the first folder of find_models() that holds both.
std::optional<ModelPaths> models_available();

// The loaded models; never changed after loading, so one Engine serves any number of threads.
class Engine {
public:
    static std::expected<Engine, Error> load();
    static std::expected<Engine, Error> from_models(const ModelPaths& paths);

    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;
    ~Engine();

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    explicit Engine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Recognises the words of an image given as rows from the top, channels interleaved: RGBA (4
// bytes a pixel), RGB (3) or gray (1). Lines and words come in the recogniser's order.
std::expected<std::vector<Line>, Error> recognize(const Engine& engine, std::span<const std::uint8_t> pixels,
                                                  std::uint32_t width, std::uint32_t height);

// A word placed on a page, in user space (points, y upwards).
struct PlacedWord {
    std::string text;        // UTF-8
    double origin[2] = {};   // lower-left corner as the word reads upright
    double x_axis[2] = {};   // origin to the lower-right corner
    double y_axis[2] = {};   // origin to the upper-left corner
};

// The content of one stream drawing every word in invisible text over its box, with the font
// named QWHelv (Helvetica, WinAnsiEncoding). Words of empty text or zero height are left out.
std::string text_layer(std::span<const PlacedWord> words);

}  // namespace qw::ocr
