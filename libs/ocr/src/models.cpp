/*
 * Locates the recognition models and words the errors of the module. models_available tries the
 * folders of find_models in order and takes the first in which model_files_in finds both files, so
 * a detection model from one folder is never paired with a recognition model from another.
 */
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "quirewell/ocr/ocr.hpp"

namespace qw::ocr {

namespace fs = std::filesystem;

std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::ModelsMissing:
            return fmt::format(
                "the text recognition models are not installed (configure the build, which links {} and {} "
                "beside the programs it builds, or set QUIREWELL_MODELS to the folder that holds them)",
                kDetectionModel, kRecognitionModel);
        case Error::Kind::Load: return fmt::format("loading {}: {}", error.what, error.detail);
        case Error::Kind::Failed: return fmt::format("text recognition failed: {}", error.detail);
        case Error::Kind::EmptyImage: return "the image is empty";
    }
    return "text recognition failed";
}

std::vector<fs::path> find_models() {
    std::vector<fs::path> candidates;
    // The variable adds a first candidate and does not replace the others: when its folder lacks a
    // file, the search goes on.
    if (const char* value = std::getenv("QUIREWELL_MODELS")) candidates.emplace_back(value);
    std::error_code ec;
    // Where this link cannot be read, ec is set and the two folders beside the executable are left
    // out.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        const fs::path dir = exe.parent_path();
        candidates.push_back(dir / "models");
        candidates.push_back(dir / "../Resources/models");
    }
    candidates.push_back(fs::path(QW_OCR_SOURCE_DIR) / "../../assets/models");
    return candidates;
}

std::optional<ModelPaths> model_files_in(const fs::path& directory) {
    ModelPaths paths{directory / kDetectionModel, directory / kRecognitionModel};
    // With an error code, a folder that cannot be read counts as lacking the file instead of
    // throwing.
    std::error_code ec;
    if (!fs::is_regular_file(paths.detection, ec)) return std::nullopt;
    if (!fs::is_regular_file(paths.recognition, ec)) return std::nullopt;
    return paths;
}

std::optional<ModelPaths> models_available() {
    for (const fs::path& dir : find_models())
        if (auto paths = model_files_in(dir)) return paths;
    return std::nullopt;
}

}  // namespace qw::ocr
