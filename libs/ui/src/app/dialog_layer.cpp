#include "app/dialog_layer.hpp"
#include "tools/dialog_clean.hpp"
#include "dialogs/dialog_controls.hpp"
#include "tools/dialog_optimize.hpp"
#include "dialogs/dialog_protect.hpp"
#include "core/property_edits.hpp"
#include "dialogs/dialog_redact.hpp"
#include "dialogs/link_ui.hpp"
#include "forms/field_props.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <memory>
#include <chrono>

#include <fmt/format.h>

#include "tools/app_dialogs.hpp"
#include "quirewell/engine/commands.hpp"
#include "tools/a11y_checker.hpp"
#include "tools/action_wizard.hpp"
#include "tools/alt_text.hpp"
#include "tools/js_ui.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/redact/redact.hpp"
#include "shell/chrome.hpp"
#include "comments/comment_props.hpp"
#include "comments/stamps_ui.hpp"
#include "widgets/icons.hpp"
#include "quirewell/ui/input.hpp"
#include "core/jobs.hpp"
#include "dialogs/marks_ui.hpp"
#include "core/export_start.hpp"
#include "dialogs/output_dialogs.hpp"
#include "core/files.hpp"
#include "dialogs/page_dialogs.hpp"
#include "dialogs/properties_dialog.hpp"
#include "shell/shell.hpp"
#include "sign/sign_ui.hpp"
#include "sign/sign_dialog.hpp"

namespace qw::ui::dialogs {

namespace {

using Kind = Dialog::Kind;

void revert_body(App& app, DialogOutcome& out) {
    title("Revert");
    const engine::OpenDocument* doc = app.active_document();
    widgets::label(fmt::format(
        "Revert to the previously saved version of \"{}\"? Changes since then can't be undone afterwards.",
        doc ? doc->name() : std::string()));
    ImGui::Dummy({0, 12});
    const Confirmed c = confirm_row("Revert");
    if (c.confirmed) out.revert = out.close = true;
    if (c.cancelled) out.close = true;
}

bool has_footer(Kind kind) {
    switch (kind) {
        case Kind::Properties:
        case Kind::About:
        case Kind::Shortcuts:
        case Kind::Split:
        case Kind::NumberPages:
        case Kind::Recovery: return true;
        default: return false;
    }
}

}  // namespace

bool document_bound(Kind kind) {
    switch (kind) {
        case Kind::Properties:
        case Kind::Protect:
        case Kind::PageBoxes:
        case Kind::Marks:
        case Kind::Export:
        case Kind::CommentProps:
        case Kind::FieldProps:
        case Kind::Print:
        case Kind::Revert:
        case Kind::LinkProps:
        case Kind::Sign:
        case Kind::Optimize:
        case Kind::DuplicateField:
        case Kind::AltText:
        case Kind::AuditSpace: return true;
        default: return false;
    }
}

float host_width(Kind kind) {
    switch (kind) {
        case Kind::Properties: return 640;
        case Kind::FieldProps: return 600;
        case Kind::Print: return 820;
        default: return 520;
    }
}

float dialog_width(Kind kind) {
    float body = 0;
    switch (kind) {
        case Kind::Marks: body = 720; break;
        case Kind::CertificateViewer: body = 700; break;
        case Kind::JsConsole:
        case Kind::DocumentJs: body = 640; break;
        case Kind::Combine:
        case Kind::ActionWizard: body = 620; break;
        default: break;
    }
    return std::max(host_width(kind), body);
}

bool closes(const DialogOutcome& outcome, bool layer_close) {
    return layer_close || outcome.close || outcome.open_revision ||
           (outcome.command && outcome.command->starts_with("protect."));
}

std::vector<std::string_view> request_order(const DialogOutcome& o) {
    std::vector<std::string_view> r;
    auto add = [&](bool on, std::string_view name) {
        if (on) r.push_back(name);
    };
    add(o.recovery.has_value(), "recovery");
    add(o.replace_pages, "replace_pages");
    add(o.print, "print");
    add(o.revert, "revert");
    add(o.summarize, "summarize");
    add(o.optimize, "optimize");
    add(o.duplicate_field_edit.has_value(), "duplicate_field_edit");
    add(o.extract, "extract");
    add(o.link_edit.has_value(), "link_edit");
    add(o.rotate, "rotate");
    add(o.confirmed_kind.has_value(), "confirmed_kind");
    add(o.field_props, "field_props");
    add(o.comment_props, "comment_props");
    add(o.export_ && o.dialog.kind == Kind::Export, "export");
    add(o.marks && o.dialog.kind == Kind::Marks, "marks");
    add(o.page_boxes, "page_boxes");
    add(o.protect, "protect");
    add(o.number_pages_edit && o.number_pages_ok, "number_pages_edit");
    add(o.split.has_value(), "split");
    add(o.properties_ok, "properties_ok");
    add(o.command.has_value(), "command");
    add(o.open_revision.has_value(), "open_revision");
    add(o.alt_text, "alt_text");
    add(o.create_stamp, "create_stamp");
    add(o.combine, "combine");
    add(o.recognize_text, "recognize_text");
    add(o.compare, "compare");
    add(o.accessibility_check, "accessibility_check");
    return r;
}

void carry_out_early(App& app, DialogOutcome& o) {
    if (o.recovery) {
        std::vector<std::string> keys;
        for (const recovery::RecoveryMeta& e : app.recovery.recovery_list) keys.push_back(e.key);
        if (*o.recovery)
            recovery::recover_all(app, keys);
        else
            recovery::discard_all(app, keys);
    }
    if (o.replace_pages && app.files.replace_source) {
        ReplaceSource src = std::move(*app.files.replace_source);
        app.files.replace_source.reset();
        engine::ReplacePages edit;
        const std::uint64_t from = std::max<std::uint64_t>(src.from, 1), to = std::max(src.to, from);
        for (std::uint64_t i = from; i <= to; ++i) {
            edit.pages.push_back(i - 1);
            edit.source_pages.push_back(src.first_source_page - 1 + (i - from));
        }
        edit.source_name = std::move(src.name);
        edit.source_bytes = std::move(src.bytes);
        app.apply_edit(engine::EditOp{std::move(edit)});
    }
    if (o.print && o.dialog.kind == Kind::Print) print_ui::run_print(app);
    if (o.revert) app.revert_active();
    if (o.summarize) run_comment_summary(app);
    if (o.optimize) run_optimize(app);
    if (o.duplicate_field_edit) app.apply_edit(std::move(*o.duplicate_field_edit));
    if (o.field_props) forms_ui::run_field_props(app);
    if (o.comment_props) comments::run_comment_props(app);
    if (o.extract) run_extract(app);
    if (o.link_edit) {
        app.apply_edit(std::move(*o.link_edit));
        app.page_dialogs.link_props.reset();  // applied or not
    }
    if (o.rotate) run_rotate_pages(app);
    if (o.confirmed_kind) {
        switch (*o.confirmed_kind) {
            case Kind::RedactPages: redact_ui::mark_pages(app); break;
            case Kind::RedactSearch: app.page_dialogs.redact_search.last_count = redact_ui::mark_matches(app); break;
            case Kind::RedactApply: {
                const engine::OpenDocument* doc = app.active_document();
                const std::size_t marks = doc ? doc->redaction_mark_count() : 0;
                auto report = std::make_shared<redact::ApplyReport>();
                if (app.apply_edit(engine::EditOp{engine::ApplyRedactions{std::nullopt, report}})) {
                    std::string text = fmt::format("Applied {} redaction mark{}. Save to remove the content from the file.",
                                                   marks, marks == 1 ? "" : "s");
                    if (auto note = redact::partly_outside_note(*report)) text += fmt::format(" {}.", *note);
                    if (auto note = redact::elsewhere_note(*report)) text += fmt::format(" {}.", *note);
                    app.post(std::move(text));
                }
                break;
            }
            case Kind::RemoveHidden: remove_hidden(app); break;
            case Kind::Sanitize:
                if (app.apply_edit(engine::EditOp{engine::Sanitize{}}))
                    app.post("Document sanitized. Save to finish: saving rewrites the whole file.");
                break;
            default: break;
        }
    }
    if (o.export_ && o.dialog.kind == Kind::Export)
        begin_export(app, static_cast<ExportKind>(std::min<std::uint8_t>(o.dialog.payload, 2)), app.page_dialogs.export_settings);
    if (o.marks && o.dialog.kind == Kind::Marks)
        marks_ui::run_marks(app, static_cast<MarksKind>(std::min<std::uint8_t>(o.dialog.payload, 2)));
    if (o.page_boxes) pageboxes::apply_page_boxes(app);
    if (o.protect && app.apply_edit(engine::EditOp{protect_edit(app.page_dialogs.protect)})) {
        app.page_dialogs.protect = ProtectState{};
        app.post("Password protection will be applied when you save");
    }
    if (o.number_pages_edit && o.number_pages_ok) app.apply_edit(std::move(*o.number_pages_edit));
    if (o.split) run_split(app, *o.split);
    if (o.properties_ok) apply_properties(app);
}

void carry_out_late(App& app, DialogOutcome& o) {
    if (o.field_props && app.forms.field_props) app.dialog = Dialog{Kind::FieldProps};  // refused: open again
    if (o.command) app.run_command(*o.command);
    if (o.open_revision) open_revision(app, *o.open_revision);
    if (o.create_stamp) stamps_ui::add_custom_stamp(app);
    if (o.combine) combine_ui::run_combine(app);
    if (o.recognize_text) ocr_ui::spawn_recognition(app);
    if (o.compare) compare_ui::run_compare(app);
    if (o.alt_text) a11y_ui::save_alt_text(app);
    if (o.start_action) actions_ui::start_action(app);
    if (o.accessibility_check) {
        app.tools.skipped_rules.clear();
        a11y_ui::run_check(app);
    }
}

void dialog_footer(DialogOutcome& o, bool properties_changed) {
    switch (o.dialog.kind) {
        case Kind::Split: {
            switch (primary_cancel_row("Split", o.split_plan.has_value())) {
                case RowClick::Primary: o.split = o.split_plan, o.close = true; break;
                case RowClick::Cancel: o.close = true; break;
                case RowClick::None: break;
            }
            return;
        }
        case Kind::NumberPages: ok_close_row(o.number_pages_ok, o.close); return;
        case Kind::Recovery:
        {
            static constexpr std::array<std::string_view, 1> kDiscard = {"Discard"};
            const std::optional<std::string> clicked = button_row("Recover", kDiscard);
            if (clicked) o.recovery = clicked == "Recover", o.close = true;
            return;
        }
        default:
            if (properties_changed) {
                ok_close_row(o.properties_ok, o.close);
            } else {
                if (button_row("Close", {})) o.close = true;
            }
            return;
    }
}

void dialog_host(App& app, DialogOutcome& out) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(out.palette.border));
    if (document_bound(out.dialog.kind) && !app.active_document()) {
        // Its document closed: the dialog goes on this frame without a word, requesting nothing.
        out.close = true;
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        return;
    }
    switch (out.dialog.kind) {
        case Kind::Properties: properties_dialog(app, out); break;
        case Kind::About: about_body(app, out); break;
        case Kind::Shortcuts: shortcuts_body(out); break;
        case Kind::Revert: revert_body(app, out); break;
        case Kind::Protect: protect_body(app, out); break;
        case Kind::RemoveHidden: remove_hidden_body(app, out); break;
        case Kind::Sanitize: sanitize_body(out); break;
        case Kind::PdfA: pdfa_body(app, out); break;
        case Kind::Optimize: optimize_body(app, out); break;
        case Kind::AuditSpace: audit_space_body(app, out); break;
        case Kind::RedactProps: redact_props_body(app, out); break;
        case Kind::RedactSearch: redact_search_body(app, out); break;
        case Kind::RedactPages: redact_pages_body(app, out); break;
        case Kind::RedactApply: redact_apply_body(app, out); break;
        case Kind::Recovery: recovery_body(app, out); break;
        case Kind::Preferences: preferences_body(app, out); break;
        case Kind::Marks: marks_ui::marks_body(app, out); break;
        case Kind::Export: export_ui::export_dialog(app, out); break;
        case Kind::Print: print_ui::print_dialog(app, out); break;
        case Kind::RecognizeText: ocr_ui::recognize_dialog(app, out); break;
        case Kind::SummarizeComments: summarize_dialog(app, out); break;
        case Kind::PageBoxes: pageboxes::page_boxes_dialog(app, out); break;
        case Kind::RotatePages: {
            const engine::OpenDocument* doc = app.active_document();
            rotate_pages_dialog(app, out, doc ? doc->pages().size() : 1);
            break;
        }
        case Kind::NumberPages: number_pages_body(app, out); break;
        case Kind::Split: split_body(app, out); break;
        case Kind::Extract: extract_body(app, out); break;
        case Kind::ReplacePages: replace_pages_body(app, out); break;
        case Kind::Combine: combine_ui::combine_body(app, out); break;
        case Kind::CompareFiles: compare_ui::compare_files_body(app, out); break;
        case Kind::CommentProps: comments::properties_dialog(app, out); break;
        case Kind::CertificateViewer: sign_ui::certificate_viewer_dialog(app, out); break;
        case Kind::Signature: sign_ui::signature_pad_dialog(app, out); break;
        case Kind::Sign:
            if (sign_ui::signature_dialog(app, out.palette)) {
                app.sign.sign_dialog.reset();
                out.close = true;
            }
            break;
        case Kind::AccessibilityOptions: a11y_ui::options_dialog(app, out); break;
        case Kind::JsConsole: js_ui::console_body(app, out); break;
        case Kind::AltText: a11y_ui::alt_text_dialog(app, out); break;
        case Kind::ActionWizard: actions_ui::wizard_body(app, out); break;
        case Kind::DocumentJs: js_ui::document_scripts_body(app, out); break;
        case Kind::FieldProps: field_props_host(app, out); break;
        case Kind::DuplicateField: duplicate_field_host(app, out); break;
        case Kind::LinkProps: link_ui::link_props_body(app, out); break;
        case Kind::CreateStamp: stamps_ui::create_stamp_body(app, out); break;
        default: break;
    }
    if (has_footer(out.dialog.kind) && !out.close) {  // a body closes itself without its document
        const auto pending = out.dialog.kind == Kind::Properties ? apply_initial_view(app) : std::nullopt;
        dialog_footer(out, pending && !pending->empty());
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

// Draws the layer and the host; true when the backdrop was clicked or Escape closes it.
bool dialog_layer(App& app, DialogOutcome& out) {
    const ImGuiIO& io = ImGui::GetIO();
    const float width = dialog_width(out.dialog.kind);
    const float pad = ImGui::GetStyle().WindowPadding.x;
    if (!ImGui::IsPopupOpen(kDialogLayerId)) ImGui::OpenPopup(kDialogLayerId);
    // Centred when first laid out, then held at that top while tabs, steps and messages change
    // its height; a new kind finds its own place.
    std::optional<DialogAnchor>& anchor = app.page_dialogs.anchor;
    if (anchor && anchor->kind != out.dialog.kind) anchor.reset();
    if (anchor)
        ImGui::SetNextWindowPos({io.DisplaySize.x / 2, anchor->top}, ImGuiCond_Always, {0.5f, 0.0f});
    else
        ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    // No taller than the program's window: a longer body scrolls, with its scroll bar beside it. No
    // wider either: the widest (Print) fills the smallest window.
    const float widest = io.DisplaySize.x;
    ImGui::SetNextWindowSizeConstraints(
        {std::min(width + 2 * pad, widest), 0},
        {std::min(width + 2 * pad + ImGui::GetStyle().ScrollbarSize, widest), io.DisplaySize.y});
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 100.0f / 255.0f));
    const bool shown = widgets::begin_modal(kDialogLayerId, nullptr,
                                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleColor();
    if (!shown) return false;
    const bool placed = anchor.has_value();
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float height = window->Size.y;
    // Grown past the window's bottom: raised just enough to show whole, and held there.
    if (const float over = window->Pos.y + height - io.DisplaySize.y; over > 0 && window->Pos.y > 0) {
        const float top = std::max(0.0f, window->Pos.y - over);
        ImGui::SetWindowPos({window->Pos.x, top});
        if (anchor) anchor->top = top;
    }
    if (!anchor && !ImGui::IsWindowAppearing() && height > 0)
        anchor = DialogAnchor{out.dialog.kind, window->Pos.y, height};
    // A new place or height is drawn again without waiting for input.
    if (!placed || anchor->height != height) {
        if (anchor) anchor->height = height;
        if (app.context) app.context->request_repaint();
    }
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    dialog_host(app, out);
    ImGui::PopTextWrapPos();
    const bool layer_close = modal_close_requested(placed);
    widgets::end_modal();
    return layer_close;
}

}  // namespace qw::ui::dialogs
