/*
 * Draws one page as a PNG and lists the commands with their present state. Rendering goes through
 * a cache on the server, keyed by document id, so repeated calls can share one parsed document.
 * The command list takes its rows from the engine's table and joins to each the tool that
 * automates it.
 */
#include <utility>

#include "render/render_tools.hpp"
#include "quirewell/automation/tools.hpp"
#include "quirewell/engine/commands.hpp"
#include "quirewell/engine/export.hpp"

namespace qw::automation {

// Keeps the bytes next to the renderer made for them, so that page_render can tell when the
// document has moved on.
RenderCacheEntry RenderCacheEntry::build(const engine::OpenDocument& document) {
    return {document.bytes(), std::make_shared<render::TextDocument>(document.default_render_handle())};
}

Result<ToolResult> page_render(Server& server, std::string_view, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::OpenDocument& document = **doc;
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    double dpi = kDefaultRenderDpi;
    if (const json* given = find_arg(args, "dpi")) {
        if (!given->is_number()) return std::unexpected(ToolError::invalid("dpi must be a number"));
        dpi = given->get<double>();
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    // Exactly 1 and 600 are allowed.
    if (!(dpi >= 1 && dpi <= kMaxRenderDpi))
        return std::unexpected(ToolError::invalid(fmt::format("dpi must be between 1 and {}", kMaxRenderDpi)));

    // A new entry starts out blank and must be built before its renderer is used. An existing one
    // is rebuilt when the document's bytes have changed, since it would otherwise draw the old
    // content.
    auto [entry, inserted] = server.render_cache.try_emplace(document.id());
    if (inserted || entry->second.bytes != document.bytes()) entry->second = RenderCacheEntry::build(document);

    render::PageJob job;
    job.page_index = *page;
    // PDF space has 72 points to the inch, so 144 dpi gives a scale of 2 and the default 96 gives
    // about 1.33.
    job.scale = static_cast<float>(dpi / 72.0);
    job.kind = render::JobKind::Render;
    render::PageTextResult rendered = entry->second.renderer->page_text(job);
    if (rendered.error)
        return std::unexpected(
            ToolError::failed(fmt::format("page {} could not be rendered: {}", *page + 1, rendered.error->message)));
    auto png = engine::encode_png(rendered.width, rendered.height, rendered.pixels, kRenderPngLevel);
    if (!png) return std::unexpected(ToolError::from_engine(png.error()));
    return ToolResult::of_png(rendered.width, rendered.height, std::move(*png));
}

Result<json> command_list(Server& server, const json& args) {
    // Stays empty when doc is not given, and the enabled state and label are then worked out from
    // the session alone.
    std::optional<engine::DocId> doc;
    if (find_arg(args, "doc")) {
        auto found = server.document(args);
        if (!found) return std::unexpected(std::move(found.error()));
        doc = (*found)->id();
    }
    json commands = json::array();
    for (const engine::CommandSpec& command : engine::COMMANDS) {
        // The pointer is null for a command that no tool automates, and its entry then has a null
        // tool. Menu and shortcut are treated the same way, so every entry has the same keys.
        const Tool* tool = tools::TOOLS.find_command(command.id);
        json entry = json::object();
        entry["enabled"] = engine::command_enabled(command, server.session, doc);
        entry["id"] = command.id;
        entry["label"] = engine::command_label(command, server.session, doc);
        entry["menu"] = command.menu ? json(*command.menu) : json(nullptr);
        entry["shortcut"] = command.shortcut ? json(engine::shortcut_text(*command.shortcut, false)) : json(nullptr);
        entry["tool"] = tool ? json(tool->name) : json(nullptr);
        commands.push_back(std::move(entry));
    }
    return json{{"commands", std::move(commands)}};
}

}  // namespace qw::automation
