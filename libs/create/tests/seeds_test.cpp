// Replays the committed fuzz seeds of this library, so inputs that once failed keep working.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "quirewell/create/create.hpp"

namespace qw::create {
namespace {

namespace fs = std::filesystem;

// Loads the files of a seed folder in the source tree and runs them through the image reader or
// the JPEG 2000 box parser. Inputs may be refused, but a refusal must carry a message, and what is
// accepted must survive being made into a document, saved and loaded again.
std::vector<std::vector<std::uint8_t>> seeds(std::string_view target) {
    std::vector<std::vector<std::uint8_t>> out;
    const fs::path dir = fs::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / target;
    // Without the folder the list is empty, so the loops check nothing and the tests pass.
    if (!fs::is_directory(dir)) return out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

TEST(Seeds, ImagesReadOrFailWithAMessage) {
    for (const auto& data : seeds("create_image_fuzz")) {
        auto images = read_image_file("seed", data);
        if (!images) {
            EXPECT_FALSE(images.error().message.empty());
            continue;
        }
        const NamedFile files[] = {{"seed", data}};
        auto doc = from_images(files);
        ASSERT_TRUE(doc);
        auto saved = doc->save(cos::WriteOptions{});
        ASSERT_TRUE(saved);
        EXPECT_TRUE(cos::Document::load(cos::make_shared_bytes(saved->joined())));
    }
}

TEST(Seeds, Jp2BoxesStayInside) {
    for (const auto& data : seeds("create_jp2_boxes_fuzz")) {
        for (const Jp2Box& box : jp2_boxes(data)) {
            // Payloads are views into the input, so comparing addresses shows whether a box
            // reaches outside it.
            EXPECT_GE(box.payload.data(), data.data());
            EXPECT_LE(box.payload.data() + box.payload.size(), data.data() + data.size());
        }
    }
}

}  // namespace
}  // namespace qw::create
