/*
 * Holds the fixed catalogue of hub tools, with their groups and items, and works out what each
 * entry can do at run time. The statuses written in the tables are starting points: item status is
 * checked against the engine's command table, and a planned tool's status is derived from its
 * items. Listed command ids pass through hub_command before an engine lookup, while notices search
 * the catalogue by the listed id. A click handled by activate_hub_item either runs the engine
 * command or posts a notice built from the same statuses. The catalogue is constant, so the
 * functions share no changing state of their own.
 */
#include "shell/tool_hub.hpp"

#include <utility>

#include <fmt/format.h>

#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"

namespace qw::ui {
namespace {

// An item gives its marked status, label, icon name and command id. The mark is a fallback:
// hub_item_status turns a planned item into an available one as soon as engine::find_command knows
// its command, without an edit here. The milestone text, such as "M10", is shown to the user as
// written.
constexpr HubItem k_export_0[] = {
    {HubStatus::available(), "Microsoft Word (.docx)", "file-text", "export.docx"},
    {HubStatus::planned("M10"), "Spreadsheet (.xlsx)", "grid-3x3", "export.xlsx"},
    {HubStatus::planned("M10"), "Presentation (.pptx)", "presentation", "export.pptx"},
    {HubStatus::available(), "Image (PNG)", "image", "export.image"},
    {HubStatus::available(), "Export all images", "image", "export.all_images"},
    {HubStatus::available(), "HTML web page", "file-symlink", "export.html"},
    {HubStatus::available(), "Rich Text Format (.rtf)", "file-text", "export.rtf"},
    {HubStatus::available(), "Text (plain)", "type", "export.text"},
    {HubStatus::planned("M10"), "PostScript / EPS", "file-down", "export.ps"},
};
// Groups name the item arrays above them, so an array has to be declared before its group, and the
// group before kTools. The order of groups and items is the order in which tool_page_groups draws
// them.
constexpr HubGroup k_export[] = {
    {"Export to", k_export_0},
};
constexpr HubItem k_fill_sign_0[] = {
    {HubStatus::available(), "Add text", "type", "sign.fill.text"},
    {HubStatus::available(), "Checkmark", "check", "sign.fill.check"},
    {HubStatus::available(), "Cross", "x", "sign.fill.cross"},
    {HubStatus::available(), "Dot", "circle-dot", "sign.fill.dot"},
    {HubStatus::available(), "Line", "minus", "sign.fill.line"},
    {HubStatus::available(), "Date", "clock-3", "sign.fill.date"},
    {HubStatus::available(), "Signature", "signature", "sign.fill.signature"},
    {HubStatus::available(), "Initials", "signature", "sign.fill.initials"},
};
constexpr HubGroup k_fill_sign[] = {
    {"Fill", k_fill_sign_0},
};
// These page commands also appear in k_organize_0 under shorter labels, such as "Rotate" for
// page.rotate. Status depends on the command and the mark, so keep the marks of such pairs alike.
constexpr HubItem k_edit_0[] = {
    {HubStatus::available(), "Rotate pages", "rotate-cw", "page.rotate"},
    {HubStatus::available(), "Insert pages", "file-plus-2", "page.insert"},
    {HubStatus::available(), "Delete pages", "trash-2", "page.delete"},
    {HubStatus::available(), "Extract pages", "file-output", "page.extract"},
    {HubStatus::available(), "Organize pages", "layout-grid", "page.organize"},
};
// The available entries here and in k_edit_0 make the "edit" tool read as available although
// kTools marks it planned for M7.
constexpr HubItem k_edit_1[] = {
    {HubStatus::available(), "Edit text & images", "text-cursor-input", "edit.edit_text"},
    {HubStatus::available(), "Text", "type", "edit.text"},
    {HubStatus::available(), "Image", "image-plus", "edit.image"},
    {HubStatus::available(), "Header and footer", "heading", "edit.header_footer"},
    {HubStatus::available(), "Watermark", "stamp", "edit.watermark"},
    {HubStatus::available(), "Link", "link-2", "edit.link"},
    {HubStatus::available(), "Bates numbering", "hash", "edit.bates"},
    {HubStatus::available(), "Background", "palette", "edit.background"},
    {HubStatus::planned("M12"), "Attach file", "paperclip", "edit.attach"},
};
constexpr HubGroup k_edit[] = {
    {"Modify page", k_edit_0},
    {"Add content", k_edit_1},
};
constexpr HubItem k_create_0[] = {
    {HubStatus::available(), "Single file", "file-input", "create.file"},
    {HubStatus::planned("M10"), "Multiple files", "files", "create.multiple"},
    {HubStatus::available(), "Images", "image", "create.images"},
    {HubStatus::available(), "Clipboard", "copy-plus", "create.clipboard"},
    {HubStatus::available(), "Blank page", "file-plus-2", "create.blank"},
};
constexpr HubGroup k_create[] = {
    {"Create from", k_create_0},
};
constexpr HubItem k_combine_0[] = {
    {HubStatus::available(), "Add files to combine", "files", "page.combine"},
};
constexpr HubGroup k_combine[] = {
    {"Combine", k_combine_0},
};
// Repeats several page commands of k_edit_0. Labels identify the rows within a group, so they must
// differ inside one array, while a command may be listed in several tools.
constexpr HubItem k_organize_0[] = {
    {HubStatus::available(), "Page grid", "layout-grid", "page.organize"},
    {HubStatus::available(), "Rotate", "rotate-cw", "page.rotate"},
    {HubStatus::available(), "Delete", "trash-2", "page.delete"},
    {HubStatus::available(), "Extract", "file-output", "page.extract"},
    {HubStatus::available(), "Insert", "file-plus-2", "page.insert"},
    {HubStatus::available(), "Replace", "replace", "page.replace"},
    {HubStatus::available(), "Split", "scissors", "page.split"},
};
constexpr HubItem k_organize_1[] = {
    {HubStatus::available(), "Set page boxes", "square-dashed-mouse-pointer", "page.boxes"},
    {HubStatus::available(), "Crop pages", "crop", "page.crop"},
    {HubStatus::available(), "Duplicate pages", "copy-plus", "page.duplicate"},
    {HubStatus::available(), "Page labels", "tag", "page.number"},
    {HubStatus::planned("M4"), "Page transitions", "presentation", "page.transitions"},
};
constexpr HubGroup k_organize[] = {
    {"Page options", k_organize_0},
    {"More", k_organize_1},
};
constexpr HubItem k_comment_0[] = {
    {HubStatus::available(), "Sticky note", "sticky-note", "comment.note"},
    {HubStatus::available(), "Highlight text", "highlighter", "comment.highlight"},
    {HubStatus::available(), "Underline", "underline", "comment.underline"},
    {HubStatus::available(), "Strikethrough", "strikethrough", "comment.strikeout"},
    {HubStatus::available(), "Squiggly underline", "spline", "comment.squiggly"},
    {HubStatus::available(), "Text box", "type", "comment.freetext"},
};
// comment.stamp is listed again in k_stamp_0. Once the engine's table has the command, both rows
// read as available whatever their marks say.
constexpr HubItem k_comment_1[] = {
    {HubStatus::available(), "Draw freehand", "pencil", "comment.ink"},
    {HubStatus::available(), "Rectangle", "square", "comment.square"},
    {HubStatus::available(), "Oval", "circle", "comment.circle"},
    {HubStatus::available(), "Line", "minus", "comment.line"},
    {HubStatus::available(), "Arrow", "move-right", "comment.arrow"},
    {HubStatus::planned("M5"), "Cloud", "cloud", "comment.cloud"},
    {HubStatus::planned("M5"), "Stamp", "stamp", "comment.stamp"},
};
constexpr HubItem k_comment_2[] = {
    {HubStatus::available(), "Comment list", "message-square-text", "comment.list"},
    {HubStatus::available(), "Flatten comments", "layers", "comment.flatten"},
};
constexpr HubGroup k_comment[] = {
    {"Markup", k_comment_0},
    {"Drawing", k_comment_1},
    {"Review", k_comment_2},
};
constexpr HubItem k_scan_0[] = {
    {HubStatus::available(), "In this file", "scan-text", "ocr.recognize"},
    {HubStatus::available(), "In multiple files", "files", "ocr.recognize_batch"},
    {HubStatus::planned("M10"), "Enhance scanned file", "sparkles", "ocr.enhance"},
    {HubStatus::planned("M10"), "Correct recognized text", "text-select", "ocr.correct"},
};
constexpr HubGroup k_scan[] = {
    {"Recognize text", k_scan_0},
};
constexpr HubItem k_protect_0[] = {
    {HubStatus::available(), "Protect with password", "lock", "protect.password"},
    {HubStatus::available(), "Remove hidden information", "eye-off", "protect.remove_hidden"},
};
// The milestone of "Encrypt with certificate" belongs to that row alone; the available rows around
// it are enough for the whole "protect" tool to read as available.
constexpr HubItem k_protect_1[] = {
    {HubStatus::planned("M8"), "Encrypt with certificate", "file-lock-2", "protect.certificate"},
    {HubStatus::available(), "Security properties", "shield-check", "protect.properties"},
    {HubStatus::available(), "Remove security", "lock-open", "protect.remove"},
};
constexpr HubGroup k_protect[] = {
    {"Protect", k_protect_0},
    {"Advanced options", k_protect_1},
};
constexpr HubItem k_redact_0[] = {
    {HubStatus::available(), "Redact text and images", "rectangle-horizontal", "redact.mark"},
    {HubStatus::available(), "Redact pages", "file-x", "redact.pages"},
    {HubStatus::available(), "Find text and redact", "file-search", "redact.search"},
    {HubStatus::available(), "Set properties", "settings-2", "redact.properties"},
    {HubStatus::available(), "Sanitize document", "sparkles", "redact.sanitize"},
};
constexpr HubGroup k_redact[] = {
    {"Redact", k_redact_0},
};
constexpr HubItem k_compress_0[] = {
    {HubStatus::available(), "Reduce file size", "file-down", "optimize.reduce"},
    {HubStatus::available(), "Advanced optimization", "settings-2", "optimize.advanced"},
    {HubStatus::planned("M11"), "Audit space usage", "gauge", "optimize.audit"},
};
constexpr HubGroup k_compress[] = {
    {"Optimize", k_compress_0},
};
// These commands act on existing fields or on the form as a whole, while the form.add ids in
// k_form_1 are kept in a group of their own.
constexpr HubItem k_form_0[] = {
    {HubStatus::available(), "Field list", "list", "form.fields"},
    {HubStatus::available(), "Detect form fields", "scan", "form.detect"},
    {HubStatus::available(), "Clear form", "eraser", "form.clear"},
    {HubStatus::available(), "Field properties", "settings-2", "form.field.properties"},
    {HubStatus::available(), "Tab order by rows", "rows-3", "form.tab_order.row"},
    {HubStatus::available(), "Tab order by columns", "columns-3", "form.tab_order.column"},
    {HubStatus::available(), "Flatten form fields", "layers", "form.flatten"},
    {HubStatus::available(), "Import data", "file-input", "form.import_data"},
    {HubStatus::available(), "Export data", "file-output", "form.export_data"},
};
constexpr HubItem k_form_1[] = {
    {HubStatus::available(), "Text field", "text-cursor-input", "form.add.text"},
    {HubStatus::available(), "Checkbox", "check-circle-2", "form.add.checkbox"},
    {HubStatus::available(), "Radio button", "circle", "form.add.radio"},
    {HubStatus::available(), "Drop-down list", "chevron-down", "form.add.combo"},
    {HubStatus::available(), "List box", "list", "form.add.list"},
    {HubStatus::available(), "Button", "square", "form.add.button"},
    {HubStatus::available(), "Image field", "image", "form.add.image"},
    {HubStatus::available(), "Date field", "clock-3", "form.add.date"},
    {HubStatus::available(), "Digital signature", "signature", "form.add.signature"},
};
constexpr HubGroup k_form[] = {
    {"Fields", k_form_0},
    {"Add form components", k_form_1},
};
constexpr HubItem k_stamp_0[] = {
    {HubStatus::available(), "Stamp palette", "stamp", "comment.stamp"},
};
constexpr HubGroup k_stamp[] = {
    {"Stamps", k_stamp_0},
};
constexpr HubItem k_certificate_0[] = {
    {HubStatus::available(), "Digitally sign", "signature", "sign.digital"},
    {HubStatus::planned("M9"), "Timestamp", "clock-3", "sign.timestamp"},
    {HubStatus::available(), "Validate all signatures", "badge-check", "sign.validate"},
    {HubStatus::available(), "Certify (visible signature)", "badge-check", "sign.certify"},
    {HubStatus::available(), "Certify (invisible signature)", "badge-check", "sign.certify_invisible"},
};
constexpr HubGroup k_certificate[] = {
    {"Certificates", k_certificate_0},
};
// page.boxes, fourth in this list, is marked available, so hub_tool_status returns available for
// "print_production" even if none of the planned commands is known to the engine.
constexpr HubItem k_print_production_0[] = {
    {HubStatus::planned("M11"), "Output preview", "layers", "prepress.output_preview"},
    {HubStatus::planned("M11"), "Preflight", "file-check", "preflight.run"},
    {HubStatus::planned("M11"), "Convert colors", "palette", "prepress.convert_colors"},
    {HubStatus::available(), "Set page boxes", "square-dashed-mouse-pointer", "page.boxes"},
    {HubStatus::planned("M11"), "Add printer marks", "ruler", "prepress.marks"},
    {HubStatus::planned("M11"), "Fix hairlines", "minus", "prepress.hairlines"},
};
constexpr HubGroup k_print_production[] = {
    {"Print production", k_print_production_0},
};
// Both entries are planned, so the "measure" tool stays planned for M12 until the engine's table
// gains one of these two commands.
constexpr HubItem k_measure_0[] = {
    {HubStatus::planned("M12"), "Measuring tool", "ruler", "measure.distance"},
    {HubStatus::planned("M12"), "Geospatial location", "compass", "measure.geo"},
};
constexpr HubGroup k_measure[] = {
    {"Measure", k_measure_0},
};
constexpr HubItem k_compare_0[] = {
    {HubStatus::available(), "Select files to compare", "git-compare", "doc.compare"},
};
constexpr HubGroup k_compare[] = {
    {"Compare", k_compare_0},
};
constexpr HubItem k_actions_0[] = {
    {HubStatus::available(), "Action Wizard", "list-checks", "actions.wizard"},
    {HubStatus::planned("M13"), "Make accessible", "accessibility", "actions.make_accessible"},
    {HubStatus::available(), "Prepare for distribution", "send", "actions.distribution"},
    {HubStatus::available(), "Optimize scanned documents", "scan-text", "actions.optimize_scans"},
    {HubStatus::planned("M13"), "Archive documents", "file-check", "actions.archive"},
};
constexpr HubGroup k_actions[] = {
    {"Actions list", k_actions_0},
};
constexpr HubItem k_accessibility_0[] = {
    {HubStatus::planned("M12"), "Automatically tag PDF", "tag", "a11y.autotag"},
    {HubStatus::available(), "Change reading options", "book-open", "a11y.reading_options"},
    {HubStatus::available(), "Check for accessibility", "accessibility", "a11y.check"},
    {HubStatus::available(), "Open accessibility report", "file-text", "a11y.report"},
    {HubStatus::available(), "Add alternate text", "image", "a11y.alt_text"},
    {HubStatus::planned("M12"), "Fix reading order", "list-ordered", "a11y.reading_order"},
};
constexpr HubGroup k_accessibility[] = {
    {"Accessibility", k_accessibility_0},
};
// preflight.run is also in k_print_production_0 with the same milestone. hub_item_notice uses the
// first match in kTools order, so a milestone changed in one place should be changed in the other.
constexpr HubItem k_standards_0[] = {
    {HubStatus::available(), "Save as PDF/A", "file-check", "standards.pdfa"},
    {HubStatus::planned("M11"), "Save as PDF/X", "file-check", "standards.pdfx"},
    {HubStatus::planned("M11"), "Save as PDF/UA", "accessibility", "standards.pdfua"},
    {HubStatus::planned("M11"), "Preflight", "file-check", "preflight.run"},
};
constexpr HubGroup k_standards[] = {
    {"Standards", k_standards_0},
};
constexpr HubItem k_search_index_0[] = {
    {HubStatus::planned("M12"), "Manage embedded index", "file-search", "search.index"},
};
constexpr HubGroup k_search_index[] = {
    {"Index", k_search_index_0},
};
// js.console and js.document go by other ids in the engine's table, and hub_command translates
// them. js.actions has no translation and is looked up as it stands.
constexpr HubItem k_javascript_0[] = {
    {HubStatus::planned("M6"), "Console", "braces", "js.console"},
    {HubStatus::planned("M6"), "Document JavaScripts", "file-text", "js.document"},
    {HubStatus::planned("M6"), "Document actions", "list-checks", "js.actions"},
};
constexpr HubGroup k_javascript[] = {
    {"JavaScript", k_javascript_0},
};
// Optional items keep that status even when the engine knows their commands, because
// hub_item_status returns before the lookup.
constexpr HubItem k_ai_0[] = {
    {HubStatus::optional(), "Summarize", "sparkles", "ai.summary"},
    {HubStatus::optional(), "Ask about this document", "message-circle-reply", "ai.ask"},
    {HubStatus::optional(), "Translate", "languages", "ai.translate"},
};
constexpr HubGroup k_ai[] = {
    {"Bring your own model (off by default)", k_ai_0},
};

// The order matters twice. hub_list draws the tools in this order and shows the first ones when
// collapsed, and find_hub_tool uses the position given by engine::hub_tool as an index into this
// table. "organize" is at index 5 here, so the engine has to report 5 for it; inserting or moving
// a tool means changing both lists together.
constexpr HubTool kTools[] = {
    {HubStatus::available(), "export", "Export a PDF", "file-output", k_export, std::nullopt, 0xE86F3A},
    {HubStatus::available(), "fill_sign", "Fill & Sign", "pen-line", k_fill_sign, std::nullopt, 0xE64E8E},
    {HubStatus::planned("M7"), "edit", "Edit a PDF", "file-pen-line", k_edit, std::nullopt, 0x8F3BD6},
    {HubStatus::available(), "create", "Create a PDF", "file-plus-2", k_create, std::nullopt, 0x3E3EE0},
    {HubStatus::available(), "combine", "Combine files", "files", k_combine, std::nullopt, 0xE86F3A},
    {HubStatus::available(), "organize", "Organize pages", "layout-grid", k_organize, std::nullopt, 0x5B9D2D},
    {HubStatus::available(), "comment", "Add comments", "message-square-text", k_comment, std::nullopt, 0x1A8AE8},
    {HubStatus::available(), "scan", "Scan & OCR", "scan-text", k_scan, std::nullopt, 0x5B9D2D},
    {HubStatus::planned("M8"), "protect", "Protect a PDF", "shield-check", k_protect, std::nullopt, 0xE86F3A},
    {HubStatus::available(), "redact", "Redact a PDF", "rectangle-horizontal", k_redact, std::nullopt, 0x3E3EE0},
    {HubStatus::available(), "compress", "Compress a PDF", "file-down", k_compress, std::nullopt, 0x3E3EE0},
    {HubStatus::available(), "form", "Prepare a form", "text-cursor-input", k_form, std::nullopt, 0xE64E8E},
    {HubStatus::available(), "stamp", "Add a stamp", "stamp", k_stamp, std::nullopt, 0xE64E8E},
    {HubStatus::available(), "certificate", "Use a certificate", "badge-check", k_certificate, std::nullopt, 0xA89C14},
    {HubStatus::planned("M11"), "print_production", "Use print production", "printer", k_print_production, std::nullopt, 0xE64E8E},
    {HubStatus::planned("M12"), "measure", "Measure objects", "ruler", k_measure, std::nullopt, 0x8F3BD6},
    {HubStatus::available(), "compare", "Compare files", "git-compare", k_compare, std::nullopt, 0x8F3BD6},
    {HubStatus::available(), "actions", "Use guided actions", "list-checks", k_actions, std::nullopt, 0xE64E8E},
    {HubStatus::available(), "accessibility", "Prepare for accessibility", "accessibility", k_accessibility, std::nullopt, 0xE64E8E},
    {HubStatus::available(), "standards", "Apply PDF standards", "file-check", k_standards, std::nullopt, 0x3E3EE0},
    {HubStatus::planned("M12"), "search_index", "Add search index", "file-search", k_search_index, std::nullopt, 0x5B9D2D},
    {HubStatus::planned("M6"), "javascript", "Use JavaScript", "braces", k_javascript, std::nullopt, 0xE86F3A},
    {HubStatus::optional(), "ai", "AI assistant", "sparkles", k_ai, "Optional", 0x8F3BD6},
};

}  // namespace

// A view of the table above, which lives as long as the program, so pointers and views taken from
// its entries stay valid.
const std::span<const HubTool> TOOL_HUB{kTools};

// Translates a listed id into the engine's id: "js.console" becomes "tools.js_console", while
// "page.rotate" comes back unchanged.
std::string_view hub_command(std::string_view command) {
    static constexpr std::pair<std::string_view, std::string_view> kSameAs[] = {
        {"js.console", "tools.js_console"},
        {"js.document", "tools.document_js"},
    };
    for (const auto& [listed, table] : kSameAs)
        if (command == listed) return table;
    // An untranslated result views the caller's own characters, so it lasts no longer than the
    // argument does.
    return command;
}

// Gives the status to show for an item. For "js.console", marked planned for M6, the lookup uses
// "tools.js_console": if that is found the item is available, otherwise the M6 mark stands.
HubStatus hub_item_status(const HubItem& item) {
    if (item.status.kind == HubStatus::Kind::Optional) return item.status;
    // The lookup can raise a planned mark but never lowers one: an item marked available keeps its
    // mark when the command isn't found.
    return engine::find_command(hub_command(item.command)) ? HubStatus::available() : item.status;
}

HubStatus hub_tool_status(const HubTool& tool) {
    // Just planned tools are worked out from their items; an available or optional tool keeps its
    // mark even if its items are all planned.
    if (tool.status.kind != HubStatus::Kind::Planned) return tool.status;
    // Asks for the items' worked-out status, not their marks, so a newly added engine command can
    // make its tool available too. The first available item settles it.
    for (const HubGroup& group : tool.groups)
        for (const HubItem& item : group.items)
            if (hub_item_status(item).kind == HubStatus::Kind::Available) return HubStatus::available();
    // Returns the original mark so that its milestone is kept for the hover text.
    return tool.status;
}

// Returns null for an id the engine doesn't list, so callers must test the result. The size check
// covers a position beyond this table, but the entry's own id isn't compared with the one asked
// for, which is why the two orders have to agree.
const HubTool* find_hub_tool(std::string_view id) {
    const auto position = engine::hub_tool(id);
    return position && *position < TOOL_HUB.size() ? &TOOL_HUB[*position] : nullptr;
}

// Expects an engine id, so a listed id goes through hub_command first. Without a command or a
// shortcut the label comes back unchanged, and tool_page_groups relies on that equality to drop
// the tooltip.
std::string with_shortcut(std::string_view label, std::string_view command) {
    const engine::CommandSpec* spec = engine::find_command(command);
    if (!spec || !spec->shortcut) return std::string(label);
    return fmt::format("{} ({})", label, engine::shortcut_text(*spec->shortcut, false));
}

// Words the notice for a listed id. Pass the id as the tables write it: "js.console" matches an
// item, while its translation "tools.js_console" matches none and gets the fallback text.
std::string hub_item_notice(std::string_view command) {
    std::string_view reason = "is not available yet";
    for (const HubTool& tool : TOOL_HUB)
        for (const HubGroup& group : tool.groups)
            for (const HubItem& item : group.items) {
                // The first item with this command decides the text, even if a later tool lists
                // the command with another status.
                if (item.command != command) continue;
                const HubStatus status = hub_item_status(item);
                // Uses the worked-out status, so "measure.geo" gives "`measure.geo` ships in
                // milestone M12" while the engine lacks that command, and the available text once
                // it has it.
                switch (status.kind) {
                    case HubStatus::Kind::Available: return fmt::format("`{}` is available", command);
                    case HubStatus::Kind::Planned:
                        return fmt::format("`{}` ships in milestone {}", command, status.milestone);
                    case HubStatus::Kind::Optional:
                        return fmt::format("`{}` needs an AI provider (off by default)", command);
                }
            }
    // Reached when no group lists the id, so an unknown or empty id still produces a message.
    return fmt::format("`{}` {}", command, reason);
}

// Decides by the engine's table and not by the item's status, so an optional item's command also
// runs once the table has it.
void activate_hub_item(App& app, std::string_view id) {
    if (const std::string_view command = hub_command(id); engine::find_command(command)) {
        app.run_command(command);
        return;
    }
    // Passes the listed id, not the translated one, because hub_item_notice compares it with the
    // ids in the tables.
    app.post(hub_item_notice(id));
}

}  // namespace qw::ui
