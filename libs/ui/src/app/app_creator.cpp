/*
 * Decides the start-up language and builds the application object. The order in create_app
 * matters: stored settings are restored first, then files are opened, and command-line options
 * come last, so they act on the restored settings.
 */
#include "quirewell/ui/app_creator.hpp"

#include <cstdio>
#include <ranges>
#include <string>

#include "core/app.hpp"
#include "core/early_open.hpp"
#include "control/control.hpp"
#include "core/settings.hpp"
#include "quirewell/ui/storage.hpp"
#include "core/recovery.hpp"
#include "core/release_check.hpp"

namespace qw::ui {

bool starts_in_japanese(const StartupArgs& args, const Storage* storage) {
    // Read from the end, so the last valid value wins: ja followed by en gives English, and a
    // value such as fr is passed over. A valid option outranks the stored setting.
    for (const auto& [name, value] : args.options | std::views::reverse)
        if (name == "language" && (value == "en" || value == "ja")) return value == "ja";
    const std::optional<std::string> text = storage ? storage->get_string(kSettingsKey) : std::nullopt;
    return text && stored_language(*text) == Language::Japanese;
}

std::unique_ptr<AppInterface> create_app(CreationContext& creation, StartupArgs args,
                                         const std::shared_ptr<EarlyOpens>& early) {
    auto app = std::make_unique<App>();
    if (creation.storage)
        if (auto text = creation.storage->get_string(kSettingsKey)) Settings::restore(*app, *text);
    if (args.control) control::open_control(*app, creation.context, *args.control);
    if (auto folder = recovery::folder()) recovery::load(*app, *folder);
    app->updates.release_check = std::make_shared<const updates::ReleaseCheck>(
        [] { return updates::fetch_latest_release(updates::default_source()); });
    for (const std::string& file : args.files) {
        // Both a null early and a file it has nothing for fall back to open_path.
        if (early)
            if (auto ready = early->take(file)) {
                app->open_prepared(std::move(*ready));
                continue;
            }
        app->open_path(file);
    }
    // A refused option is only reported; the remaining ones are still applied.
    for (const auto& [name, value] : args.options)
        if (auto error = app->apply_option(name, value))
            std::fprintf(stderr, "quirewell: --%s %s: %s\n", name.c_str(), value.c_str(), error->c_str());
    return app;
}

}  // namespace qw::ui
