/*
 * Checks how the recognition models are searched for and how a model that cannot be used is
 * reported. The tests build temporary folders, mostly of links to the models beside the test
 * program, and steer the search through QUIREWELL_MODELS. The variable and the current folder
 * belong to the whole process, so the tests set them around the calls under test and put them back
 * afterwards.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/ocr/ocr.hpp"

namespace fs = std::filesystem;
using namespace qw::ocr;

namespace {

// Sets or clears QUIREWELL_MODELS for one test and restores it afterwards.
class ModelsVariable {
public:
    // Null removes the variable, while an empty string leaves it defined but empty; the search
    // treats these as two different cases.
    explicit ModelsVariable(const char* value) {
        // The value is copied into a string because the pointer from getenv may stop being valid
        // once setenv or unsetenv runs.
        if (const char* old = std::getenv("QUIREWELL_MODELS")) old_ = old;
        if (value)
            ::setenv("QUIREWELL_MODELS", value, 1);
        else
            ::unsetenv("QUIREWELL_MODELS");
    }
    ~ModelsVariable() {
        if (old_)
            ::setenv("QUIREWELL_MODELS", old_->c_str(), 1);
        else
            ::unsetenv("QUIREWELL_MODELS");
    }

private:
    // Holds nothing when the variable was not set before, so that the destructor can tell "unset"
    // from "set to an empty string".
    std::optional<std::string> old_;
};

// A fresh folder for one test, deleted with its contents at the end of the scope. The process id
// in its name keeps test programs running at the same time apart.
struct TempDir {
    fs::path path;
    explicit TempDir(std::string_view name)
        : path(fs::temp_directory_path() / fmt::format("ocr_{}_{}", name, ::getpid())) {
        // Clears what an earlier run with the same process id may have left; create_symlink would
        // fail on a name that already exists.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // remove_all deletes links themselves and not what they point to, so the installed models
    // survive.
    ~TempDir() { fs::remove_all(path); }
};

// The repository's folder, searched last, and the build's links beside this test program.
const fs::path kRepositoryModels = fs::path(QW_SOURCE_DIR) / "assets/models";
const fs::path kInstalled = fs::read_symlink("/proc/self/exe").parent_path() / "models";

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the caller uses it.
void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(FindModels, CandidatesInOrder) {
    {
        ModelsVariable unset(nullptr);
        auto list = find_models();
        ASSERT_EQ(list.size(), 3u);
        const fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
        EXPECT_EQ(list[0], exe_dir / "models");
        EXPECT_EQ(list[1], exe_dir / "../Resources/models");
        // Paths compare by spelling, so this entry is resolved first and may be written
        // differently from the source folder. The two above must match as spelled, with ".." left
        // in place.
        EXPECT_EQ(fs::weakly_canonical(list[2]), fs::weakly_canonical(kRepositoryModels));
    }
    {
        ModelsVariable set("/some/where");
        auto list = find_models();
        // The variable's folder goes in front of the three fixed candidates, giving four, and is
        // listed although nothing checks that it exists.
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(list[0], fs::path("/some/where"));
    }
}

TEST(FindModels, EmptyVariableMeansTheCurrentFolder) {
    TempDir dir("cwd");
    // A relative link target would be resolved from the link's own folder, hence the absolute one.
    fs::create_symlink(fs::absolute(kInstalled / kDetectionModel), dir.path / kDetectionModel);
    fs::create_symlink(fs::absolute(kInstalled / kRecognitionModel), dir.path / kRecognitionModel);
    const fs::path old = fs::current_path();
    fs::current_path(dir.path);
    ModelsVariable empty("");
    ASSERT_EQ(find_models().front(), fs::path());
    auto found = models_available();
    // The search has to run inside the folder because its results are relative to it. Going back
    // here also leaves the folder before dir deletes it.
    fs::current_path(old);
    ASSERT_TRUE(found);
    // An empty folder joined with a file name is the bare file name, with no "./" in front.
    EXPECT_EQ(found->detection, fs::path(kDetectionModel));
    EXPECT_EQ(found->recognition, fs::path(kRecognitionModel));
}

TEST(FindModels, AFolderWithOnlyTheDetectionModelIsPassedOver) {
    TempDir dir("osd_only");
    fs::create_symlink(fs::absolute(kInstalled / kDetectionModel), dir.path / kDetectionModel);
    EXPECT_FALSE(model_files_in(dir.path));
    ModelsVariable set(dir.path.c_str());
    auto found = models_available();
    ASSERT_TRUE(found);
    // The pair must come from a later candidate, so this test needs a complete set of models in
    // one of those.
    EXPECT_NE(found->detection.parent_path(), dir.path);
}

// The detection model stays valid throughout, so each result depends on the recognition entry
// alone: first a folder, then a link to a file, then a link to nothing.
TEST(FindModels, LinksToFilesCountFoldersDoNot) {
    TempDir dir("kinds");
    fs::create_symlink(fs::absolute(kInstalled / kDetectionModel), dir.path / kDetectionModel);
    fs::create_directory(dir.path / kRecognitionModel);
    EXPECT_FALSE(model_files_in(dir.path));
    fs::remove(dir.path / kRecognitionModel);
    fs::create_symlink(fs::absolute(kInstalled / kRecognitionModel), dir.path / kRecognitionModel);
    auto found = model_files_in(dir.path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->recognition, dir.path / kRecognitionModel);
    fs::remove(dir.path / kRecognitionModel);
    fs::create_symlink(dir.path / "nowhere", dir.path / kRecognitionModel);  // dangling
    EXPECT_FALSE(model_files_in(dir.path));
}

TEST(Engine, NoModelsAnywhere) {
    // Only the variable's folder can be controlled; the test runs where the build has linked the
    // models, so the missing case is checked through the message and model_files_in.
    TempDir dir("none");
    EXPECT_FALSE(model_files_in(dir.path));
    EXPECT_TRUE(to_string(Error::models_missing()).starts_with("the text recognition models are not installed ("));
    EXPECT_NE(to_string(Error::models_missing()).find("QUIREWELL_MODELS"), std::string::npos);
}

TEST(Engine, DamagedModelsNameTheirPath) {
    TempDir dir("damaged");
    write(dir.path / "garbage", "this is not a model, only a few words of text\n");
    write(dir.path / "empty", "");
    const fs::path good_osd = kInstalled / kDetectionModel;
    const fs::path good_eng = kInstalled / kRecognitionModel;
    {
        // A model cut short: its table of entries reads, its entries do not.
        std::ifstream in(good_eng, std::ios::binary);
        std::string head(4096, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        write(dir.path / "truncated", head);
    }
    // One path of each pair is bad and the other good, in both positions, so the error has to pick
    // out the bad one. The file "absent" is never created.
    struct Case {
        fs::path detection, recognition, named;
    } cases[] = {
        {good_osd, dir.path / "garbage", dir.path / "garbage"},
        {dir.path / "garbage", good_eng, dir.path / "garbage"},
        {good_osd, dir.path / "empty", dir.path / "empty"},
        {good_osd, dir.path / "truncated", dir.path / "truncated"},
        {dir.path / "truncated", good_eng, dir.path / "truncated"},
        {good_osd, dir.path / "absent", dir.path / "absent"},
    };
    // Good models where the engine would look by language name must not stand in for bad ones.
    for (std::string_view lang : {"eng", "osd"}) {
        fs::create_directory(dir.path / lang);
        fs::create_symlink(fs::absolute(kInstalled / fmt::format("{}.traineddata", lang)),
                           dir.path / lang / fmt::format("{}.traineddata", lang));
    }
    const fs::path old = fs::current_path();
    // From here a relative path such as eng/eng.traineddata reaches a good model.
    fs::current_path(dir.path);
    for (const Case& c : cases) {
        auto engine = Engine::from_models({c.detection, c.recognition});
        ASSERT_FALSE(engine) << c.named;
        EXPECT_EQ(engine.error().kind, Error::Kind::Load);
        // Just the beginning is compared, which leaves the reason after the colon open.
        EXPECT_TRUE(to_string(engine.error()).starts_with(fmt::format("loading {}: ", c.named.string())))
            << to_string(engine.error());
    }
    fs::current_path(old);
}

TEST(Errors, Texts) {
    EXPECT_EQ(to_string(Error::load("ocr engine", "broken")), "loading ocr engine: broken");
    EXPECT_EQ(to_string(Error::failed("x")), "text recognition failed: x");
    EXPECT_EQ(to_string(Error::empty_image()), "the image is empty");
}
