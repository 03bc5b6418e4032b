/*
 * Turns small SVG texts into 16-pixel images and checks the outcome: real pixels for a plain
 * square, an error for input that cannot be drawn. The last two tests feed number forms that
 * strain a parser, where returning at all is half of the check and producing an image is the other
 * half.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "quirewell/render/svg.hpp"

namespace qw::render {
namespace {

// A view, not a copy: the text behind it must outlive the call, which is why the loops below keep
// the built SVG in a named string.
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
    // Rows are 16 pixels of 4 bytes, alpha last. The square covers 12 of 24 units, so columns 0 to
    // 7 of 16, and column 13 stays clear.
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
    // kSquare is a good drawing, so its two rows can fail only for their size.
    for (const Case& c : cases) EXPECT_FALSE(rasterize_svg(bytes(c.svg), c.pixels)) << c.svg << " " << c.pixels;
}

// The interpreter looped forever on a "+" sign in path data or a point list.
TEST(Svg, PlusSignsInPathsAndPointsFinish) {
    for (std::string_view body : {R"(<path d="M1 1L+2 3" stroke="#fff"/>)", R"(<path d="m21 21-4.3-7.3+"/>)",
                                  R"(<polyline points="+1 2 3 4" stroke="#fff"/>)", R"(<path d="M1 1L2e+1 3e++2"/>)"}) {
        const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">)" + std::string(body) +
                                "</svg>";
        EXPECT_TRUE(rasterize_svg(bytes(svg), 16)) << body;
    }
}

// The interpreter looped forever bringing a huge or infinite rotation into 0..360.
TEST(Svg, HugeRotationsFinish) {
    // 1e999 is beyond double's range, while 725.5 is an ordinary two turns and 5.5 degrees.
    for (std::string_view angle : {"4588888888888888888888888888", "-1e30", "1e999", "725.5", "9e9"}) {
        const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">)"
                                R"(<rect width="10" height="10" fill="#f00" transform="rotate( )" +
                                std::string(angle) + " 5 5)\"/></svg>";
        EXPECT_TRUE(rasterize_svg(bytes(svg), 16)) << angle;
    }
}

}  // namespace
}  // namespace qw::render
