// The desktop program: reads the command line, opens the window and hands it the application.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quirewell/ui/app_creator.hpp"
#include "quirewell/ui/host.hpp"
#include "quirewell/ui/startup.hpp"
#include "quirewell/ui/storage.hpp"

// The program's icon, built in by the assembler.
extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned char qw_app_icon_begin[];
__attribute__((visibility("hidden"))) extern const unsigned char qw_app_icon_end[];
}

namespace qw::app {

namespace {

// The GPU power preference is the GPU layer's choice under OpenGL: the program asks nothing of it.

bool decode_icon(ui::WindowOptions& options) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const auto size = static_cast<std::size_t>(qw_app_icon_end - qw_app_icon_begin);
    if (png_image_begin_read_from_memory(&image, qw_app_icon_begin, size)) {
        image.format = PNG_FORMAT_RGBA;
        options.icon_rgba.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, options.icon_rgba.data(), 0, nullptr)) {
            options.icon_width = static_cast<int>(image.width);
            options.icon_height = static_cast<int>(image.height);
            return true;
        }
    }
    std::fprintf(stderr, "quirewell: app icon: %s\n", image.message);
    png_image_free(&image);
    options.icon_rgba.clear();
    return false;
}

int main(int argc, char** argv) {
    ui::install_crash_hook();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = ui::parse_arguments(arguments);
    if (std::holds_alternative<ui::ShowVersion>(parsed)) {
        std::printf("%s\n", std::string(ui::kVersionText).c_str());
        return 0;
    }
    auto args = std::get<ui::StartupArgs>(std::move(parsed));
    // The files are read and opened while the window system and the fonts start.
    auto early = std::make_shared<ui::EarlyOpens>(args.files);
    ui::route_stop_signals();
    ui::WindowOptions options;
    options.document_at_start = !args.files.empty();
    // Asked before the window opens, once the arguments are the creator's: a copy of them.
    options.starts_in_japanese = [given = args](const ui::Storage* storage) { return ui::starts_in_japanese(given, storage); };
    decode_icon(options);
    if (auto folder = ui::storage_folder()) {
        if (auto prepared = ui::prepare_private_folder(*folder); !prepared)
            std::fprintf(stderr, "quirewell: storage folder %s\n", prepared.error().c_str());
        options.storage_path = *folder + "/storage.json";
    }
    auto run = ui::run_native(options, [args = std::move(args), early](ui::CreationContext& creation) mutable {
        return ui::create_app(creation, std::move(args), early);
    });
    if (!run) {
        std::fprintf(stderr, "Error: %s\n", run.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace qw::app

int main(int argc, char** argv) { return qw::app::main(argc, argv); }
