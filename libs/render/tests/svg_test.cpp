#include <gtest/gtest.h>

#include <string_view>

#include "quirewell/render/svg.hpp"

namespace qw::render {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

constexpr std::string_view kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<rect x="0" y="0" width="12" height="24" fill="#ffffff"/></svg>)";

TEST(Svg, FillsTheSquareAndLeavesTheRestTransparent) {
    const auto image = rasterize_svg(bytes(kSquare), 16);
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, 16);
    ASSERT_EQ(image->rgba.size(), 16u * 16 * 4);
    auto alpha = [&](int x, int y) { return image->rgba[(y * 16 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(2, 8), 255);
    EXPECT_EQ(image->rgba[(8 * 16 + 2) * 4], 255);  // white
    EXPECT_EQ(alpha(13, 8), 0);
}

TEST(Svg, RefusesWhatIsNotADrawingOrASize) {
    struct Case {
        std::string_view svg;
        int pixels;
    } cases[] = {{"not xml at all", 16}, {"", 16}, {kSquare, 0}, {kSquare, kMaxSvgPixels + 1}, {"<svg", 8}};
    for (const Case& c : cases) EXPECT_FALSE(rasterize_svg(bytes(c.svg), c.pixels)) << c.svg << " " << c.pixels;
}

}  // namespace
}  // namespace qw::render
