// Headers and footers, watermarks and backgrounds stamped on pages, and their removal.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "organize_common.hpp"
#include "quirewell/automation/arguments.hpp"
#include "organize/organize_tools.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation {

namespace {

// The fallback applies only when no colour is given; one that cannot be read is an error. Each
// mark passes its own: grey for watermarks, white for backgrounds and black for headers and
// footers.
Result<Rgb> colour_arg(const json& args, const Rgb& fallback) {
    QW_TRY(colour, opt_colour(args, "color"));
    return colour.value_or(fallback);
}

// The picture under "file" (and "file_page"), or none.
Result<std::optional<engine::PictureSource>> mark_source_arg(const Server& server, const json& args) {
    // No file is a normal result and not an error, as each caller can make its mark without a
    // picture.
    const json* file = find_arg(args, "file");
    if (!file) return std::nullopt;
    if (!file->is_string()) return std::unexpected(ToolError::invalid("file must be a string"));
    QW_TRY(path, server.resolve_path(file->get_ref<const std::string&>(), false));
    QW_TRY(bytes, read_file(server.root, path));
    QW_TRY(page, opt_int(args, "file_page"));
    const std::int64_t number = page.value_or(1);
    // file_page counts from 1 and the source from 0: 3 becomes 2, while 1, 0 and negative numbers
    // all become 0, which avoids wrapping in the unsigned cast. Only the file's name is passed on,
    // not its folder.
    return engine::PictureSource{path_text(path.filename()), std::move(bytes),
                                 number < 2 ? 0u : static_cast<std::uint64_t>(number - 1)};
}

// Holds the scale between 1% and 100%: 0 becomes 0.01 and 2.5 becomes 1.
double clamp_scale(double scale) { return std::clamp(scale, 0.01, 1.0); }

}  // namespace

// Reads the arguments the marks share, then lets the tool name pick the settings to build. Each
// branch ends in one apply_edit, and nothing in the document changes before it.
Result<json> marks_tool(Server& server, std::string_view tool, const json& args) {
    QW_TRY(doc, server.document(args));
    QW_TRY(listed, organize_detail::pages_or_all(server, args, *doc));
    std::vector<std::size_t> pages = std::move(listed);
    QW_TRY(replace, opt_bool(args, "replace"));
    const bool update = replace.value_or(false);

    if (tool == "doc_watermark") {
        QW_TRY(picture, mark_source_arg(server, args));
        edit::WatermarkSettings settings;
        // With a picture the text may be left out and becomes empty; without one the text is
        // required, since the watermark would otherwise have nothing to show.
        if (picture) {
            QW_TRY(text, opt_str(args, "text"));
            settings.text = std::string(text.value_or(""));
        } else {
            QW_TRY(text, arg_str(args, "text"));
            settings.text = std::string(text);
        }
        QW_TRY(scale, opt_number(args, "scale"));
        settings.scale = clamp_scale(scale.value_or(0.5));
        QW_TRY(font_size, opt_number(args, "font_size"));
        settings.font_size = font_size.value_or(0);
        QW_TRY(colour, colour_arg(args, {0.6, 0.6, 0.6}));
        settings.colour = colour;
        QW_TRY(opacity, opt_number(args, "opacity"));
        settings.opacity = opacity.value_or(0.5);
        QW_TRY(rotation, opt_number(args, "rotation"));
        settings.rotation = rotation.value_or(45);
        QW_TRY(behind, opt_bool(args, "behind"));
        settings.behind = behind.value_or(false);
        return server.apply_edit(args, engine::SetWatermark{std::move(pages), std::move(settings), std::move(picture), update});
    }
    if (tool == "doc_background") {
        edit::BackgroundSettings settings;
        // Nothing is required here: with no further arguments the result is an opaque white
        // background at full scale.
        QW_TRY(colour, colour_arg(args, {1, 1, 1}));
        settings.colour = colour;
        QW_TRY(opacity, opt_number(args, "opacity"));
        settings.opacity = opacity.value_or(1);
        QW_TRY(scale, opt_number(args, "scale"));
        settings.scale = clamp_scale(scale.value_or(1));
        QW_TRY(picture, mark_source_arg(server, args));
        return server.apply_edit(args,
                                 engine::SetBackground{std::move(pages), std::move(settings), std::move(picture), update});
    }
    if (tool == "doc_header_footer") {
        edit::HeaderFooterSettings settings;
        settings.font_size = 8;
        // The order is a contract with settings.texts, since entry i names the argument for
        // texts[i]. The loop runs to the size of texts, so this table must have at least as many
        // entries.
        static constexpr std::string_view kTexts[] = {"header_left", "header_center", "header_right",
                                                      "footer_left", "footer_center", "footer_right"};
        for (std::size_t i = 0; i < settings.texts.size(); ++i) {
            QW_TRY(text, opt_str(args, kTexts[i]));
            settings.texts[i] = std::string(text.value_or(""));
        }
        QW_TRY(font_size, opt_number(args, "font_size"));
        // The 8 set above stays unless a size is given.
        if (font_size) settings.font_size = *font_size;
        QW_TRY(colour, colour_arg(args, {0, 0, 0}));
        settings.colour = colour;
        if (const json* margins = find_arg(args, "margins"); margins && margins->is_array()) {
            const std::vector<double> numbers = number_list(*margins);
            if (numbers.size() != 4) return std::unexpected(ToolError::invalid("margins must be 4 numbers"));
            // The order is top, bottom, left, right: [36, 36, 72, 72] puts 36 above and below and
            // 72 at the sides. Without margins the settings keep the values they were built with.
            settings.top_margin = numbers[0];
            settings.bottom_margin = numbers[1];
            settings.left_margin = numbers[2];
            settings.right_margin = numbers[3];
        }
        QW_TRY(start, opt_int(args, "start_number"));
        // A start below 1 becomes 1 and one beyond 32 bits is held at the maximum, so the cast
        // cannot wrap. If none is given, the setting is left alone.
        if (start)
            settings.first_page_number = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(*start, 1, std::numeric_limits<std::uint32_t>::max()));
        return server.apply_edit(args, engine::SetHeaderFooter{std::move(pages), std::move(settings), update});
    }

    // Every tool name not matched above ends up here, as a removal that must say which kind of
    // mark to take away.
    QW_TRY(kind, arg_str(args, "kind"));
    std::uint8_t code;
    // The codes are what RemoveStamps carries instead of a name, so they must keep agreeing with
    // the engine. Each branch either sets code or returns, so it is never read unset.
    if (kind == "header_footer") code = 0;
    else if (kind == "watermark") code = 1;
    else if (kind == "background") code = 2;
    else return std::unexpected(ToolError::invalid(fmt::format("unknown kind {}", kind)));
    return server.apply_edit(args, engine::RemoveStamps{code});
}

}  // namespace qw::automation
