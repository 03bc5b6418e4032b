#include "widgets/icons.hpp"

#include <imgui.h>

#include <pthread.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "quirewell/render/svg.hpp"

namespace qw::ui::icons {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TextureSink* g_sink = nullptr;

struct Cache {
    std::list<std::pair<std::string, int>> order;  // most recent first
    std::map<std::pair<std::string, int>, std::pair<std::uintptr_t, std::list<std::pair<std::string, int>>::iterator>>
        textures;
};
Cache& cache() {
    static Cache c;
    return c;
}

std::string_view known(std::string_view name) { return icon_map().contains(name) ? name : "square"; }

// Icons drawn beside the frame that asked for them: their textures are named at once and filled
// before the frame is shown. The drawings are the table's and the mark's, which live as long as
// the program.
struct Drawing {
    std::string_view svg;
    int pixels = 0;
    std::uintptr_t texture = 0;
    std::optional<render::SvgImage> image;  // none until drawn, or when it cannot be
};
struct Beside {
    std::mutex m;
    std::condition_variable wake, drawn;
    std::deque<Drawing> waiting;
    std::vector<Drawing> done;
    std::size_t drawing = 0;
    bool on = false, stop = false;
    std::thread thread;
};
Beside& beside() {
    static auto* b = new Beside;  // never destroyed: its thread may outlive the statics
    return *b;
}

void draw(Drawing& d) {
    auto image = render::rasterize_svg(std::span(reinterpret_cast<const std::uint8_t*>(d.svg.data()), d.svg.size()),
                                       d.pixels);
    if (image) d.image = std::move(*image);
}

// Takes one waiting drawing, draws it and hands it back; false when none waits. `lock` holds b.m.
bool draw_one(Beside& b, std::unique_lock<std::mutex>& lock) {
    if (b.waiting.empty()) return false;
    Drawing d = std::move(b.waiting.front());
    b.waiting.pop_front();
    ++b.drawing;
    lock.unlock();
    draw(d);
    lock.lock();
    b.done.push_back(std::move(d));
    --b.drawing;
    b.drawn.notify_all();
    return true;
}

void drawing_thread(Beside& b) {
    pthread_setname_np(pthread_self(), "qw-icons");
    std::unique_lock lock(b.m);
    for (;;) {
        b.wake.wait(lock, [&] { return b.stop || !b.waiting.empty(); });
        if (b.stop) return;
        draw_one(b, lock);
    }
}

// A texture named now for an icon drawn beside the frame; 0 when it is drawn here instead.
std::uintptr_t draw_beside(std::string_view svg, int pixels) {
    Beside& b = beside();
    if (!b.on || !g_sink) return 0;
    const std::uintptr_t texture = g_sink->reserve();
    if (!texture) return 0;
    std::lock_guard lock(b.m);
    if (!b.thread.joinable()) {
        try {
            b.thread = std::thread(drawing_thread, std::ref(b));
        } catch (const std::system_error&) {
            // No thread: finish_icons draws them all.
        }
    }
    b.waiting.push_back({svg, pixels, texture, std::nullopt});
    b.wake.notify_one();
    return texture;
}

}  // namespace

void draw_icons_beside(bool on) {
    finish_icons();
    Beside& b = beside();
    std::unique_lock lock(b.m);
    b.on = on;
    if (on || !b.thread.joinable()) return;
    b.stop = true;
    b.wake.notify_all();
    lock.unlock();
    b.thread.join();
    lock.lock();
    b.thread = std::thread();
    b.stop = false;
}

void finish_icons() {
    Beside& b = beside();
    std::vector<Drawing> done;
    {
        // This thread draws what still waits, beside the drawing thread, then waits for that one's.
        std::unique_lock lock(b.m);
        while (draw_one(b, lock) || b.drawing > 0)
            if (b.waiting.empty() && b.drawing > 0) b.drawn.wait(lock);
        done.swap(b.done);
    }
    for (const Drawing& d : done) {
        if (!g_sink) break;
        if (d.image) {
            g_sink->fill(d.texture, d.image->width, d.image->height, d.image->rgba);
        } else {
            // Nothing is shown of an icon that cannot be drawn, as when it is drawn at once.
            const std::vector<std::uint8_t> clear(static_cast<std::size_t>(d.pixels) * d.pixels * 4, 0);
            g_sink->fill(d.texture, d.pixels, d.pixels, clear);
        }
    }
}

const std::unordered_map<std::string_view, SharedSvg>& icon_map() {
    static const auto* map = [] {
        auto* m = new std::unordered_map<std::string_view, SharedSvg>();
        m->reserve(kIconCount);
        for (const Icon& icon : ICONS) {
            std::string svg = replace_all(std::string(icon.svg), "currentColor", "#ffffff");
            svg = replace_all(std::move(svg), R"(stroke-width="2")", R"(stroke-width="1.75")");
            m->emplace(icon.name, std::make_shared<const std::string>(std::move(svg)));
        }
        return m;
    }();
    return *map;
}

IconSource icon_source(std::string_view name, theme::Colour tint, float size) {
    const std::string_view used = known(name);
    return {"bytes://icons/" + std::string(used) + ".svg", icon_map().at(used), tint, size};
}

void set_texture_sink(TextureSink* sink) {
    finish_icons();
    if (g_sink)
        for (auto& [key, entry] : cache().textures) g_sink->destroy(entry.first);
    cache().textures.clear();
    cache().order.clear();
    g_sink = sink;
}

std::uintptr_t make_texture(int width, int height, std::span<const std::uint8_t> rgba) {
    return g_sink ? g_sink->create(width, height, rgba) : 0;
}

std::uintptr_t make_texture(int width, int height, std::vector<std::uint8_t>&& rgba) {
    return g_sink ? g_sink->adopt(width, height, std::move(rgba)) : 0;
}

void release_texture(std::uintptr_t texture) {
    if (g_sink && texture) g_sink->destroy(texture);
}

std::uintptr_t create_texture(int width, int height, std::span<const std::uint8_t> rgba) {
    return g_sink ? g_sink->create(width, height, rgba) : 0;
}

namespace {
std::uintptr_t cached(const std::string& key_name, std::string_view svg, int pixels) {
    if (!g_sink) return 0;
    Cache& c = cache();
    const std::pair<std::string, int> key{key_name, pixels};
    if (const auto it = c.textures.find(key); it != c.textures.end()) {
        c.order.splice(c.order.begin(), c.order, it->second.second);
        return it->second.first;
    }
    std::uintptr_t id = draw_beside(svg, pixels);
    if (!id) {
        const auto image =
            render::rasterize_svg(std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()), pixels);
        id = image ? g_sink->create(image->width, image->height, image->rgba) : 0;
    }
    if (c.textures.size() >= kMaxCachedTextures) {
        finish_icons();  // the oldest may still be drawn
        const auto oldest = c.order.back();
        g_sink->destroy(c.textures.at(oldest).first);
        c.textures.erase(oldest);
        c.order.pop_back();
    }
    c.order.push_front(key);
    c.textures[key] = {id, c.order.begin()};
    return id;
}
}  // namespace

std::uintptr_t texture(std::string_view name, int pixels) {
    const std::string used(known(name));
    return cached(used, *icon_map().at(used), pixels);
}

std::uintptr_t mark_texture(int pixels) { return cached("bytes://ludmoria-mark.svg", MARK_SVG, pixels); }

std::array<float, 4> icon_image(float x0, float y0, float x1, float y1, std::string_view name, theme::Colour tint,
                                float size) {
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    auto snap = [scale](float v) { return std::round(v * scale) / scale; };
    const std::array<float, 4> square{snap(cx - size / 2), snap(cy - size / 2), snap(cx + size / 2),
                                      snap(cy + size / 2)};
    const int pixels = static_cast<int>(std::lround(size * scale));
    const std::uintptr_t id = texture(name, pixels);
    if (id == 0) return square;  // 0 would name the font atlas
    ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(id), {square[0], square[1]},
                                         {square[2], square[3]}, {0, 0}, {1, 1}, theme::to_u32(tint));
    return square;
}

}  // namespace qw::ui::icons
