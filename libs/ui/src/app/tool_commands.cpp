// The tool vocabularies and the commands of the tool groups: comments, forms, fill and sign,
// digital signatures, redaction, content editing, output and checks.
#include "tools/dialog_clean.hpp"
#include "app/tool_commands.hpp"

#include "canvas/canvas_shapes.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "quirewell/annot/model.hpp"
#include "quirewell/cos/unicode.hpp"
#include "dialogs/outcomes.hpp"
#include "quirewell/render/text.hpp"
#include "tools/a11y_checker.hpp"
#include "tools/action_wizard.hpp"
#include "tools/js_ui.hpp"
#include "forms/field_props.hpp"
#include "shell/tool_hub.hpp"

namespace qw::ui {

namespace {

constexpr std::array<std::uint8_t, kCommentTools> kCommentGroups = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                                    2, 2, 2, 2, 0, 1, 1, 0, 2};
constexpr std::array<std::string_view, 9> kFieldKinds = {"text",   "checkbox", "radio", "combo",    "list",
                                                         "button", "image",    "date",  "signature"};
constexpr std::array<std::string_view, 9> kFieldNames = {
    "Text field", "Checkbox",    "Radio button", "Drop-down list",   "List box",
    "Button",     "Image field", "Date field",   "Digital signature"};
constexpr std::array<std::string_view, 8> kFillKinds = {"text", "check", "cross",     "dot",
                                                        "line", "date",  "signature", "initials"};
// The order in which a stamp name is looked up: dynamic stamps, sign-here stamps, then the rest.
constexpr std::array<std::uint8_t, annot::StampKind::kCount> kStampOrder = {17, 18, 19, 20, 21, 12, 13, 14,
                                                                            15, 16, 0,  1,  2,  3,  4,  5,
                                                                            6,  7,  8,  9,  10, 11};

constexpr std::string_view kCommentPrefix = "comment.";
constexpr std::string_view kFieldPrefix = "form.add.";
constexpr std::string_view kFillPrefix = "sign.fill.";

std::string_view without_qw(std::string_view name) {
    while (name.starts_with("QW")) name.remove_prefix(2);
    return name;
}

template <std::size_t N>
std::optional<std::uint8_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
    const auto it = std::ranges::find(names, name);
    if (it == names.end()) return std::nullopt;
    return static_cast<std::uint8_t>(it - names.begin());
}

std::optional<std::uint64_t> unsigned_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

void open_dialog(App& app, Dialog dialog) { app.dialog = dialog; }

// The selection as page-space quadrilaterals on its page, clearing it; none without one.
std::optional<PageQuads> take_selection(App& app) {
    DocView* tab = app.active_view();
    const engine::OpenDocument* doc = app.active_document();
    if (!tab || !doc) return std::nullopt;
    auto selection = tab->selection_rects(doc->pages());
    if (selection) tab->text_selection.reset();
    return selection;
}

void mark_selected_text(App& app, CommentTool tool) {
    if (!commands::markup_style(tool)) return;
    if (auto selection = take_selection(app)) commands::add_text_markup(app, tool, *selection);
}

void choose_comment_tool(App& app, std::uint8_t kind) {
    commands::choose_tool(app, Mode{Mode::Kind::Comment, kind, 0});
    if (!app.shell.side_panel) app.shell.side_panel = SidePanel::Comments;
    mark_selected_text(app, static_cast<CommentTool>(kind));
}

void choose_field_tool(App& app, std::uint8_t kind) {
    app.mode = Mode{Mode::Kind::FormField, kind, 0};
    app.shell.tools_page = ToolsPage{"form"};
    app.post(fmt::format("Click on the page to add a {}, or drag to set its size", commands::form_field_name(kind)));
}

void choose_fill_tool(App& app, std::string_view id, std::uint8_t kind) {
    app.mode = Mode{Mode::Kind::FillSign, kind, 0};
    const bool initials = id == "sign.fill.initials";
    if ((id == "sign.fill.signature" && !app.settings.signature) || (initials && !app.settings.initials)) {
        app.sign.signature_pad = commands::clean_text(initials, app.settings.author);
        open_dialog(app, Dialog{Dialog::Kind::Signature});
    }
}

void redact_mark(App& app) {
    app.mode = Mode{Mode::Kind::Redact, 0, 0};
    app.shell.tools_page = ToolsPage{"redact"};
    if (auto selection = take_selection(app)) commands::mark_quads_for_redaction(app, *selection);
}

void open_marks(App& app, MarksKind kind, bool update) {
    app.page_dialogs.marks.replace = update;
    open_dialog(app, Dialog::marks(kind));
}

void hide_comments(App& app) {
    DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    const bool hidden = doc ? !doc->render_options().comments_hidden : true;
    if (app.session.set_comments_hidden(tab->doc, hidden)) tab->invalidate_pages();
}

void tab_order(App& app, forms::TabOrder order) {
    engine::PageList pages;
    if (const engine::OpenDocument* doc = app.active_document())
        for (std::uint64_t p = 0; p < doc->pages().size(); ++p) pages.push_back(p);
    app.apply_edit(engine::SetTabOrder{std::move(pages), order});
}

struct ToolEntry {
    std::string_view id;
    void (*run)(App&);
};

// Commands left without an effect wait for the operations of later work: detecting form fields,
// field properties, links from web addresses, the reduced copy, batch text recognition, the
// accessibility run and report, and the alternate-text and remove-hidden dialogs' preparation.
constexpr auto kToolBranches = std::to_array<ToolEntry>({
    // Comments.
    {"comment.list", [](App& a) { a.shell.side_panel = SidePanel::Comments; }},
    {"comment.flatten", [](App& a) { a.apply_edit(engine::Flatten{true, false}); }},
    {"comment.import", [](App& a) { forms_ui::import_data(a); }},
    {"comment.export", [](App& a) { forms_ui::export_data(a, true, false); }},
    {"comment.stamp", [](App& a) { a.shell.tools_page = ToolsPage{"stamp"}; }},
    {"comment.hide_all", hide_comments},
    {"comment.summarize", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::SummarizeComments}); }},
    // Forms.
    {"form.fields", [](App& a) { a.shell.side_panel = SidePanel::Fields; }},
    {"form.clear", [](App& a) { a.apply_edit(engine::ClearForm{}); }},
    {"form.import_data", [](App& a) { forms_ui::import_data(a); }},
    {"form.export_data", [](App& a) { forms_ui::export_data(a, false, true); }},
    {"form.merge_data", [](App& a) { forms_ui::merge_data_files(a); }},
    {"form.detect", [](App& a) { js_ui::detect_form_fields(a); }},
    {"form.flatten", [](App& a) { a.apply_edit(engine::Flatten{false, true}); }},
    {"form.prepare",
     [](App& a) {
         a.shell.tools_page = ToolsPage{"form"};
         a.shell.side_panel = SidePanel::Fields;
         const engine::OpenDocument* doc = a.active_document();
         if (doc && doc->edit_state() && doc->fields() && doc->fields()->empty()) js_ui::detect_form_fields(a);
     }},
    {"form.tab_order.row", [](App& a) { tab_order(a, forms::TabOrder::Rows); }},
    {"form.tab_order.column", [](App& a) { tab_order(a, forms::TabOrder::Columns); }},
    {"form.tab_order.structure", [](App& a) { tab_order(a, forms::TabOrder::Structure); }},
    {"form.field.properties",
     [](App& a) {
         if (const DocView* tab = a.active_view(); tab && tab->selected_field) {
             const FieldRef field = *tab->selected_field;
             forms_ui::open_field_properties(a, field.name, field.widget);
         }
     }},
    // Digital signatures.
    {"sign.digital",
     [](App& a) {
         a.mode = Mode{Mode::Kind::Sign, 0, 0};
         a.post("Drag to draw the area where the signature should appear.");
     }},
    {"sign.certify",
     [](App& a) {
         a.mode = Mode{Mode::Kind::Sign, 1, 0};
         a.post("Drag to draw the area where the signature should appear.");
     }},
    {"sign.certify_invisible",
     [](App& a) {
         const DocView* tab = a.active_view();
         a.open_sign_dialog(tab ? tab->current_page : 0, InvisibleSignature{}, std::nullopt, true, 2);
     }},
    {"sign.validate",
     [](App& a) {
         std::vector<sign::Certificate> trusted = a.session.trust() ? *a.session.trust() : std::vector<sign::Certificate>{};
         a.session.set_trusted_certificates(std::move(trusted));
         a.shell.side_panel = SidePanel::Signatures;
     }},
    {"sign.panel", [](App& a) { a.shell.side_panel = SidePanel::Signatures; }},
    // Redaction.
    {"redact.mark", redact_mark},
    {"redact.search",
     [](App& a) {
         a.page_dialogs.redact_search.last_count.reset();
         open_dialog(a, Dialog{Dialog::Kind::RedactSearch});
     }},
    {"redact.properties", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::RedactProps}); }},
    {"redact.apply",
     [](App& a) {
         const engine::OpenDocument* doc = a.active_document();
         if (doc && doc->redaction_mark_count() > 0)
             open_dialog(a, Dialog{Dialog::Kind::RedactApply});
         else
             a.post("There are no redaction marks to apply");
     }},
    {"redact.clear", [](App& a) { a.apply_edit(engine::RemoveRedactionMarks{}); }},
    {"protect.remove_hidden", [](App& a) { dialogs::open_remove_hidden(a); }},
    {"redact.sanitize", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::Sanitize}); }},
    // Content editing.
    {"edit.text",
     [](App& a) {
         a.mode = Mode{Mode::Kind::AddText, 0, 0};
         a.shell.tools_page = ToolsPage{"edit"};
     }},
    {"edit.edit_text",
     [](App& a) {
         a.mode = Mode{Mode::Kind::EditText, 0, 0};
         a.shell.tools_page = ToolsPage{"edit"};
         a.post("Click text or an image to edit it");
     }},
    {"edit.link",
     [](App& a) {
         a.mode = Mode{Mode::Kind::Link, 0, 0};
         a.post("Drag a rectangle to create a link; double-click a link to edit it");
     }},
    {"edit.remove_links", [](App& a) { a.apply_edit(engine::RemoveAllLinks{}); }},
    {"edit.image", [](App& a) { content_ui::add_image_from_file(a); }},
    {"edit.bates",
     [](App& a) {
         a.page_dialogs.marks.replace = false;
         prepare_bates(a.page_dialogs.marks.header_footer.texts, a.page_dialogs.marks.focused_box);
         open_dialog(a, Dialog::marks(MarksKind::HeaderFooter));
     }},
    {"edit.header_footer", [](App& a) { open_marks(a, MarksKind::HeaderFooter, false); }},
    {"edit.header_footer.update", [](App& a) { open_marks(a, MarksKind::HeaderFooter, true); }},
    {"edit.watermark", [](App& a) { open_marks(a, MarksKind::Watermark, false); }},
    {"edit.watermark.update", [](App& a) { open_marks(a, MarksKind::Watermark, true); }},
    {"edit.background", [](App& a) { open_marks(a, MarksKind::Background, false); }},
    {"edit.background.update", [](App& a) { open_marks(a, MarksKind::Background, true); }},
    {"edit.header_footer.remove", [](App& a) { a.apply_edit(engine::RemoveStamps{0}); }},
    {"edit.watermark.remove", [](App& a) { a.apply_edit(engine::RemoveStamps{1}); }},
    {"edit.background.remove", [](App& a) { a.apply_edit(engine::RemoveStamps{2}); }},
    // Output, checks and tools.
    {"export.image", [](App& a) { open_dialog(a, Dialog::exporting(ExportKind::Image)); }},
    {"export.text", [](App& a) { open_dialog(a, Dialog::exporting(ExportKind::Text)); }},
    {"export.all_images", [](App& a) { open_dialog(a, Dialog::exporting(ExportKind::AllImages)); }},
    {"export.docx", [](App& a) { export_ui::export_office(a, engine::OfficeFormat::Docx); }},
    {"export.html", [](App& a) { export_ui::export_office(a, engine::OfficeFormat::Html); }},
    {"export.rtf", [](App& a) { export_ui::export_office(a, engine::OfficeFormat::Rtf); }},
    {"optimize.advanced", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::Optimize}); }},
    {"standards.pdfa",
     [](App& a) {
         a.tools.pdfa_findings.reset();
         open_dialog(a, Dialog{Dialog::Kind::PdfA});
     }},
    {"actions.wizard", [](App& a) { actions_ui::open_wizard(a, std::nullopt); }},
    {"actions.distribution", [](App& a) { actions_ui::open_wizard(a, "Prepare for Distribution"); }},
    {"actions.optimize_scans", [](App& a) { actions_ui::open_wizard(a, "Optimize Scanned Documents"); }},
    {"doc.compare", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::CompareFiles}); }},
    {"app.preferences", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::Preferences}); }},
    {"tools.js_console", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::JsConsole}); }},
    {"tools.document_js", [](App& a) { js_ui::open_document_scripts(a); }},
    {"ocr.recognize", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::RecognizeText}); }},
    {"ocr.recognize_batch", [](App& a) { a.choose_pdf_files(FilePurpose::RecognizeBatch, true); }},
    {"a11y.check", [](App& a) { a11y_ui::start_check(a); }},
    {"a11y.reading_options", [](App& a) { open_dialog(a, Dialog::properties(PropertiesTab::Advanced)); }},
    {"a11y.alt_text", [](App& a) { a.open_alt_text_dialog(); }},
});

}  // namespace

namespace commands {

std::optional<std::uint8_t> markup_style(CommentTool tool) {
    switch (tool) {
        case CommentTool::Highlight: return 0;
        case CommentTool::Underline: return 1;
        case CommentTool::Strikeout: return 2;
        case CommentTool::Squiggly: return 3;
        default: return std::nullopt;
    }
}

bool add_text_markup(App& app, CommentTool tool, const PageQuads& quads) {
    const auto style_code = markup_style(tool);
    if (!style_code || quads.quads.empty()) return false;
    static constexpr std::array<annot::MarkupStyle, 4> kStyles{annot::MarkupStyle::Highlight,
                                                               annot::MarkupStyle::Underline,
                                                               annot::MarkupStyle::StrikeOut,
                                                               annot::MarkupStyle::Squiggly};
    annot::NewComment comment = canvas::comment_from_shape(
        app, tool, annot::CommentKind{annot::TextMarkup{kStyles[*style_code], quads.quads}}, quads.page, {});
    return app.apply_edit(engine::AddComment{std::move(comment)});
}

void mark_quads_for_redaction(App& app, const PageQuads& quads) {
    if (quads.quads.empty()) return;
    // The same look as page and search marks: the Redaction properties.
    app.apply_edit(add_comment_op(app.page_dialogs.redact_look, quads.page, quads.quads, app.settings.author));
}

std::uint8_t comment_tool(std::string_view id) {
    if (!id.starts_with(kCommentPrefix)) return kNoTool;
    id.remove_prefix(kCommentPrefix.size());
    for (std::size_t k = 0; k < kCommentTools; ++k)
        if (to_string(static_cast<CommentTool>(k)) == id) return static_cast<std::uint8_t>(k);
    return kNoTool;
}

std::uint8_t comment_group(CommentTool tool) {
    const auto k = static_cast<std::size_t>(tool);
    return k < kCommentGroups.size() ? kCommentGroups[k] : 0;
}

std::uint8_t form_field_kind(std::string_view id) {
    if (!id.starts_with(kFieldPrefix)) return kNoTool;
    return index_of(kFieldKinds, id.substr(kFieldPrefix.size())).value_or(kNoTool);
}

std::string_view form_field_name(std::uint8_t kind) { return kind < kFieldNames.size() ? kFieldNames[kind] : ""; }

std::optional<std::uint8_t> fill_tool(std::string_view id) {
    if (!id.starts_with(kFillPrefix)) return std::nullopt;
    return index_of(kFillKinds, id.substr(kFillPrefix.size()));
}

SignaturePad clean_text(bool initials, std::string_view name) {
    SignaturePad pad;
    pad.initials = initials;
    if (!initials) {
        pad.typed = cos::trim_white_space(name);
        return pad;
    }
    bool in_word = false;
    for (std::size_t at = 0; at < name.size();) {
        const cos::Utf8Step step = cos::utf8_step(name, at);
        const bool blank = cos::is_white_space(step.value);
        if (!blank && !in_word) {
            if (step.valid)
                pad.typed.append(name.substr(at, step.length));
            else
                cos::append_utf8(pad.typed, step.value);
        }
        in_word = !blank;
        at += step.length;
    }
    return pad;
}

std::string quick_tool(const Mode& mode) {
    using K = Mode::Kind;
    const auto pick = [](const auto& names, std::size_t i) {
        return i < names.size() ? std::string(names[i]) : std::string("unknown");
    };
    switch (mode.kind) {
        case K::Select: return "select";
        case K::Hand: return "hand";
        case K::Crop: return "crop";
        case K::Redact: return "redact";
        case K::AddText: return "add-text";
        case K::EditText: return "edit-text";
        case K::Link: return "link";
        case K::Sign: return mode.sub ? "certify" : "sign";
        case K::MarqueeZoom: return "marquee-zoom";
        case K::Snapshot: return "snapshot";
        case K::Comment:
            return mode.sub < kCommentTools ? std::string(to_string(static_cast<CommentTool>(mode.sub))) : "unknown";
        case K::FillSign: return "fill-" + pick(kFillKinds, mode.sub);
        case K::FormField: return "field-" + pick(kFieldKinds, mode.sub);
        case K::Stamp: {
            if (mode.sub >= annot::StampKind::kCount) return "stamp-unknown";
            std::string out = "stamp-";
            for (char c : without_qw(annot::StampKind(static_cast<annot::StampKind::Value>(mode.sub)).pdf_name()))
                out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return out;
        }
        case K::CustomStamp: return "custom-stamp-" + std::to_string(mode.index);
    }
    return "select";
}

std::expected<Mode, std::string> parse_quick_tool(std::string_view value, std::size_t custom_stamps) {
    using K = Mode::Kind;
    static constexpr std::array<std::pair<std::string_view, Mode>, 11> kFixed = {{
        {"select", {K::Select, 0, 0}},
        {"hand", {K::Hand, 0, 0}},
        {"crop", {K::Crop, 0, 0}},
        {"redact", {K::Redact, 0, 0}},
        {"add-text", {K::AddText, 0, 0}},
        {"edit-text", {K::EditText, 0, 0}},
        {"link", {K::Link, 0, 0}},
        {"sign", {K::Sign, 0, 0}},
        {"certify", {K::Sign, 1, 0}},
        {"marquee-zoom", {K::MarqueeZoom, 0, 0}},
        {"snapshot", {K::Snapshot, 0, 0}},
    }};
    for (const auto& [name, mode] : kFixed)
        if (value == name) return mode;
    const auto unknown = [&] { return std::unexpected(fmt::format("unknown tool {}", value)); };
    if (value.starts_with("custom-stamp-")) {
        const auto n = unsigned_number(value.substr(13));
        if (!n) return std::unexpected(fmt::format("bad stamp {}", value));
        if (*n >= custom_stamps) return std::unexpected(fmt::format("there are {} custom stamps", custom_stamps));
        return Mode{K::CustomStamp, 0, static_cast<std::size_t>(*n)};
    }
    if (value.starts_with("stamp-")) {
        const auto stamp = stamps_ui::find_builtin_stamp(value.substr(6));
        if (!stamp) return std::unexpected(fmt::format("unknown stamp {}", value));
        return Mode{K::Stamp, *stamp, 0};
    }
    if (value.starts_with("field-")) {
        const std::uint8_t kind = form_field_kind(fmt::format("{}{}", kFieldPrefix, value.substr(6)));
        if (kind == kNoTool) return unknown();
        return Mode{K::FormField, kind, 0};
    }
    if (value.starts_with("fill-")) {
        const auto kind = fill_tool(fmt::format("{}{}", kFillPrefix, value.substr(5)));
        if (!kind) return unknown();
        return Mode{K::FillSign, *kind, 0};
    }
    const std::uint8_t kind = comment_tool(fmt::format("{}{}", kCommentPrefix, value));
    if (kind == kNoTool) return unknown();
    return Mode{K::Comment, kind, 0};
}

void choose_tool(App& app, const Mode& mode) {
    if (mode.kind == Mode::Kind::Comment && mode.sub < kCommentTools) {
        const auto tool = static_cast<CommentTool>(mode.sub);
        app.comments.comment_tool_slots[comment_group(tool)] = tool;
    }
    app.mode = mode;
}

bool run_tool_command(App& app, std::string_view id) {
    if (const std::uint8_t k = comment_tool(id); k != kNoTool) {
        choose_comment_tool(app, k);
        return true;
    }
    if (const std::uint8_t k = form_field_kind(id); k != kNoTool) {
        choose_field_tool(app, k);
        return true;
    }
    if (const auto k = fill_tool(id)) {
        choose_fill_tool(app, id, *k);
        return true;
    }
    const auto it = std::ranges::find(kToolBranches, id, &ToolEntry::id);
    if (it == kToolBranches.end()) return false;
    it->run(app);
    return true;
}

}  // namespace commands

namespace canvas {

forms::NewField new_form_field(std::uint8_t kind, const forms::FormField* existing) {
    using F = forms::NewField;
    switch (kind) {
        case 1: return {F::CheckBox{}};
        case 2: {
            if (!existing || existing->kind != forms::FieldKind::Radio) return {F::Radio{"Choice1", std::nullopt}};
            std::set<std::string_view> used;
            for (const forms::Widget& w : existing->widgets)
                if (w.on_state) used.insert(*w.on_state);
            std::size_t n = 1;
            while (used.contains(fmt::format("Choice{}", n))) ++n;
            return {F::Radio{fmt::format("Choice{}", n), existing->name}};
        }
        case 3: return {F::Combo{{}, false}};
        case 4: return {F::List{{}, false}};
        case 5: return {F::Button{""}};
        case 6: return {F::Image{}};
        case 7: return {F::Date{}};
        case 8: return {F::Signature{}};
        default: return {F::Text{false}};
    }
}

}  // namespace canvas

namespace dialogs {

SignatureKind choice_text(const SignaturePad& pad) {
    if (pad.drawn) return Drawn{pad.strokes};
    return Typed{cos::trim_white_space(pad.typed)};
}

}  // namespace dialogs

namespace stamps_ui {

std::optional<std::uint8_t> find_builtin_stamp(std::string_view name) {
    for (std::uint8_t kind : kStampOrder)
        if (annot::same_ignoring_ascii_case(
                without_qw(annot::StampKind(static_cast<annot::StampKind::Value>(kind)).pdf_name()), name))
            return kind;
    return std::nullopt;
}

void new_custom_stamp(App& app, std::string_view file_name, cos::SharedBytes bytes) {
    if (bytes && bytes->size() > kMaxStampBytes) {
        app.post(fmt::format("{} is too large for a stamp (at most {} MB)", file_name, kMaxStampBytes / (1024 * 1024)));
        return;
    }
    const std::size_t dot = file_name.rfind('.');
    stamps_ui::NewStampState stamp;
    stamp.file_name = std::string(file_name);
    stamp.name = std::string(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
    stamp.category = app.settings.custom_stamps.empty() ? "My stamps" : app.settings.custom_stamps.back().category;
    stamp.contents = std::move(bytes);
    app.comments.pending_stamp = std::move(stamp);
    open_dialog(app, Dialog{Dialog::Kind::CreateStamp});
}

}  // namespace stamps_ui

void prepare_bates(std::array<std::string, 6>& texts, std::uint8_t& selected) {
    if (std::ranges::none_of(texts, [](const std::string& t) { return t.find("<<Bates") != std::string::npos; }))
        texts[5] = "<<Bates Number#6#1##>>";
    selected = 5;
}

}  // namespace qw::ui
