// The interface's icons: outline drawings by name, rasterised white and tinted when painted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>
#include <unordered_map>

#include "widgets/theme.hpp"

namespace qw::ui::icons {

struct Icon {
    std::string_view name;
    std::string_view svg;
};
constexpr std::size_t kIconCount = 184;
// Generated at build time from libs/ui/assets/icons, in name order.
extern const std::array<Icon, kIconCount> ICONS;

// The product mark, served as "bytes://ludmoria-mark.svg".
extern const std::string_view MARK_SVG;

using SharedSvg = std::shared_ptr<const std::string>;
// The prepared drawings (white, thinner strokes), built once.
const std::unordered_map<std::string_view, SharedSvg>& icon_map();

struct IconSource {
    std::string uri;  // "bytes://icons/{name}.svg"
    SharedSvg svg;
    theme::Colour tint;
    float size = 0;
};
// The drawing for `name` ("square" for a name not in the table), tinted, at size × size points.
IconSource icon_source(std::string_view name, theme::Colour tint, float size);

// Where rasterised icons become textures: the host gives one with a GL context.
class TextureSink {
public:
    virtual ~TextureSink() = default;
    // A texture of the premultiplied RGBA pixels; 0 when none could be made.
    virtual std::uintptr_t create(int width, int height, std::span<const std::uint8_t> rgba) = 0;
    // The same from pixels the sink may keep instead of copying.
    virtual std::uintptr_t adopt(int width, int height, std::vector<std::uint8_t>&& rgba) {
        return create(width, height, rgba);
    }
    virtual void destroy(std::uintptr_t texture) = 0;
    // A texture whose pixels come later through fill; 0 when the sink cannot wait for them.
    virtual std::uintptr_t reserve() { return 0; }
    virtual void fill(std::uintptr_t texture, int width, int height, std::span<const std::uint8_t> rgba) {
        (void)texture, (void)width, (void)height, (void)rgba;
    }
};
// Finishes the icons drawn beside the frame first.
void set_texture_sink(TextureSink* sink);

// With `on`, an icon not cached yet is drawn on a thread of its own while the frame goes on, into a
// texture the sink reserves at once; finish_icons then fills those textures (before the frame is
// shown). Off (as at first), it is drawn where it is asked for. Turning it off ends the thread.
void draw_icons_beside(bool on);
// Waits for the icons drawn beside the frame (drawing those not started on this thread) and fills
// their textures through the sink.
void finish_icons();
// A texture of premultiplied RGBA pixels through the sink; 0 without one.
std::uintptr_t make_texture(int width, int height, std::span<const std::uint8_t> rgba);
// The same, the sink keeping the pixels where it can (a page's image is not copied).
std::uintptr_t make_texture(int width, int height, std::vector<std::uint8_t>&& rgba);
// Releases a texture made through the sink; nothing without one.
void release_texture(std::uintptr_t texture);
// A texture of premultiplied RGBA pixels made through the sink; 0 without one.
std::uintptr_t create_texture(int width, int height, std::span<const std::uint8_t> rgba);

constexpr std::size_t kMaxCachedTextures = 512;  // icon textures kept; the oldest go first

// The white texture of an icon at a pixel size, cached; 0 without a sink or when it cannot be drawn.
std::uintptr_t texture(std::string_view name, int pixels);

// The mark's texture at a pixel size, cached like the icons.
std::uintptr_t mark_texture(int pixels);

// Paints the icon centred in the rectangle at size × size points, snapped to whole pixels.
// Returns the painted square (x0, y0, x1, y1).
std::array<float, 4> icon_image(float x0, float y0, float x1, float y1, std::string_view name, theme::Colour tint,
                                float size);

}  // namespace qw::ui::icons
