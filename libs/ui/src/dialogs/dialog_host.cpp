/*
 * Hosts the modal dialogs: it draws the layer, dispatches to the body of the current kind, adds
 * the shared footers, and carries out what was asked for. The bodies mostly don't act themselves
 * but set requests in a DialogOutcome made by fresh_outcome, which dialog_layer passes down
 * through dialog_host. carry_out_early and carry_out_late then turn those requests into edits and
 * runs on App. They must be called in that order, because the late part looks at what the early
 * part left behind in app.field_props. The remaining functions are layout and text helpers for the
 * bodies.
 */
#include "dialogs/dialog_host.hpp"
#include "tools/dialog_clean.hpp"
#include "dialogs/dialog_controls.hpp"
#include "tools/dialog_optimize.hpp"
#include "dialogs/dialog_protect.hpp"
#include "core/property_edits.hpp"
#include "dialogs/dialog_redact.hpp"
#include "forms/field_props.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>

#include <fmt/format.h>

#include "quirewell/engine/commands.hpp"
#include "tools/a11y_checker.hpp"
#include "tools/action_wizard.hpp"
#include "tools/js_ui.hpp"
#include "quirewell/engine/session.hpp"
#include "shell/chrome.hpp"
#include "comments/comment_props.hpp"
#include "widgets/icons.hpp"
#include "quirewell/ui/input.hpp"
#include "core/jobs.hpp"
#include "dialogs/marks_ui.hpp"
#include "core/export_start.hpp"
#include "dialogs/output_dialogs.hpp"
#include "dialogs/outcomes.hpp"
#include "dialogs/page_dialogs.hpp"
#include "dialogs/properties_dialog.hpp"
#include "shell/shell.hpp"
#include "sign/sign_ui.hpp"
#include "sign/sign_dialog.hpp"

namespace qw::ui::dialogs {

namespace {

using Kind = Dialog::Kind;

constexpr float kButtonSpacing = 8.0f;

const engine::OpenDocument* active_doc(const App& app) {
    // The active index is checked against the tab list before use, and the session may still not
    // know the document. Callers therefore have to handle null.
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return nullptr;
    return app.session.find(app.tabs[*app.active_tab].doc);
}

std::uint64_t unix_now() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // A clock set before 1970 gives a negative count, which would become a huge unsigned time; it
    // is reported as 0.
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

bool button(std::string_view label, bool primary, bool same_line) {
    if (same_line) ImGui::SameLine(0, kButtonSpacing);
    return widgets::dialog_button(label, primary).clicked;
}

void about_body(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    widgets::brand_mark(40);
    ImGui::SameLine(0, 12);
    ImGui::BeginGroup();
    if (ImFont* f = theme::font(theme::Family::SemiBold, 20)) ImGui::PushFont(f);
    widgets::label("Quirewell");
    // The font is looked up again with the same arguments to decide on the pop. Both calls must
    // agree, so family and size have to be changed in both places.
    if (theme::font(theme::Family::SemiBold, 20)) ImGui::PopFont();
    widgets::label("Version 0.2.1");
    ImGui::EndGroup();
    ImGui::Dummy({0, 6});
    widgets::label(
        "Quirewell is a clean-room, open-source PDF application written in C++, available under the MIT "
        "or the Apache 2.0 licence, at your choice.");
    coloured_label(p.text_secondary,
                   "MuPDF \u00B7 Dear ImGui \u00B7 Lucide icons (ISC) \u00B7 Inter and JetBrains Mono "
                   "(SIL Open Font License)");
    ImGui::Dummy({0, 12});
    widgets::label("Part of");
    ImGui::SameLine(0, 8);
    {
        // The maker's logo: a ring and a bar, drawn light on dark in the dark theme.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Reserves the logo's 64 by 16 area in the layout and names it in the widget tree. The
        // shapes below go straight to the draw list and take up no space themselves.
        const widgets::Response r = widgets::clickable("##maker_logo", 64, 16, Node{.role = Role::Image, .label = "Ludmoria"});
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 ink = theme::to_u32(p.dark ? theme::Colour{236, 236, 240, 255} : theme::Colour{30, 30, 36, 255});
        dl->AddCircle({at.x + 8, at.y + 8}, 6.5f, ink, 20, 2.0f);
        dl->AddRectFilled({at.x + 20, at.y + 5}, {at.x + 62, at.y + 11}, ink, 3.0f);
        (void)r;
    }
    ImGui::Dummy({0, 6});
    // A clicked link becomes a command request that carry_out_late runs; the string copy frees it
    // from the button array, which dies at the end of this statement.
    if (const auto id = widgets::link_buttons(widgets::community_link_buttons())) out.command = std::string(*id);
    (void)app;
}

void shortcuts_body(DialogOutcome& out) {
    title("Keyboard shortcuts");
    const std::vector<ShortcutRow> rows = shortcut_rows();
    const float row_h = ImGui::GetTextLineHeight() + 6;
    const float height = std::min(460.0f, row_h * static_cast<float>(rows.size()));
    ImGui::BeginChild("##shortcuts", {0, height}, false);
    if (ImGui::BeginTable("##shortcut_grid", 2)) {
        for (const ShortcutRow& row : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (ImFont* f = theme::font(theme::Family::Monospace, 12.5f)) ImGui::PushFont(f);
            widgets::label(row.keys);
            if (theme::font(theme::Family::Monospace, 12.5f)) ImGui::PopFont();
            ImGui::TableNextColumn();
            widgets::label(row.description);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    (void)out;
}

void revert_body(App& app, DialogOutcome& out) {
    title("Revert");
    const engine::OpenDocument* doc = active_doc(app);
    widgets::label(fmt::format(
        "Revert to the previously saved version of \"{}\"? Changes since then can't be undone afterwards.",
        doc ? doc->name() : std::string()));
    ImGui::Dummy({0, 12});
    right_align({"Revert", "Cancel"});
    // Both flags are set by one click: the dialog closes and carry_out_early does the reverting.
    if (button("Revert", true, false)) out.revert = out.close = true;
    if (button("Cancel", false, true)) out.close = true;
}

void recovery_body(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    recovery_heading(p.accent);
    ImGui::Dummy({0, 6});
    widgets::label("Quirewell didn't shut down normally. These documents had changes that were autosaved:");
    ImGui::Dummy({0, 8});
    // 18 pt between columns and 6 pt between rows: half on each side of a cell.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {9, 3});
    if (ImGui::BeginTable("##recovery_rows", 2)) {
        // Emits the rows for the table opened above. The Recover and Discard buttons are not drawn
        // here but by dialog_footer, because has_footer lists this kind.
        recovery_rows(app.recovery_list, unix_now(), p.text_secondary);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy({0, 12});
}

void preferences_body(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    // Looks up app.language at each call, so text drawn after a choice in the box below is already
    // in the new language in the same frame. The copy keeps the result valid as a c_str for the
    // widgets.
    auto tr = [&](std::string_view text) { return std::string(translate(app.language, text)); };
    title(tr("Preferences"));
    static constexpr const char* kLanguages[] = {"English", "\u65E5\u672C\u8A9E"};
    const auto current = static_cast<std::size_t>(app.language);
    widgets::label(tr("Interface language"));
    ImGui::SameLine(0, 12);
    ImGui::SetNextItemWidth(220);
    // A stored language outside the two listed shows the first name instead of reading past the
    // array.
    if (widgets::begin_combo("##interface_language", kLanguages[current < 2 ? current : 0])) {
        for (std::size_t i = 0; i < 2; ++i)
            if (widgets::row(kLanguages[i], i == current)) app.language = static_cast<Language>(i);
        widgets::end_combo();
    }
    ImGui::Dummy({0, 8});
    auto section = [](std::string_view text) {
        if (ImFont* f = theme::font(theme::Family::SemiBold, 13)) ImGui::PushFont(f);
        widgets::label(text);
        if (theme::font(theme::Family::SemiBold, 13)) ImGui::PopFont();
    };
    section(tr("Identity"));
    const std::string name_label = tr("Name on new comments");
    widgets::label(name_label);
    ImGui::SameLine(0, 12);
    ImGui::SetNextItemWidth(220);
    widgets::text_field(fmt::format("{}##author", name_label).c_str(), app.author);
    // The limit is applied on every frame, right after the field may have changed it, so a long
    // paste is cut at once. It counts code points, so a multi-byte character is not split.
    app.author = cut_code_points(std::move(app.author), 200);
    ImGui::Dummy({0, 8});
    section("JavaScript");
    group_box(p, {}, [&] {
        // The session stores the opposite, "off", so the value is turned round on the way in and
        // again on the way out.
        bool on = !app.session.javascript_off;
        if (widgets::check_box(tr("Enable Acrobat JavaScript").c_str(), on)) app.session.javascript_off = !on;
        coloured_label(p.text_muted, "Scripts run in a sandbox without file or network access. With JavaScript off, "
                                     "Acrobat's standard format, validate and calculate functions still work.");
    });
    ImGui::Dummy({0, 10});
    // The settings above are written as they change, so this button just closes the dialog and
    // there is nothing to cancel.
    if (horizontal_row("OK", {})) out.close = true;
}

}  // namespace

// Tells which dialogs can't go on without their document; dialog_host closes these when it is
// gone. A kind that returns false must have a body that copes without one, as the rotate dialog
// does by being given a page count of 1.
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

namespace {

// Lists the kinds whose buttons come from dialog_footer. A body that draws its own row must stay
// out of this list, or the dialog would show two rows.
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

void right_align(std::initializer_list<std::string_view> labels) {
    float total = 0;
    for (std::string_view l : labels) total += button_width(l);
    // There is one gap fewer than there are buttons. The same kButtonSpacing is used by button()
    // for its SameLine, so the computed width matches the drawn row.
    total += kButtonSpacing * static_cast<float>(labels.size() - 1);
    const float avail = ImGui::GetContentRegionAvail().x;
    // When the row is wider than the space left, the shift is held at 0, so the buttons start at
    // the left and run over on the right.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, avail - total));
}

float button_width(std::string_view label) {
    constexpr float kSize = 12.5f, kPadding = 26.0f;
    ImFont* f = theme::font(theme::Family::Medium, kSize);
    // Measures with the current font if the medium face is not loaded. The text is passed with its
    // end pointer, so the label needs no terminating null.
    if (!f) f = ImGui::GetFont();
    return f->CalcTextSizeA(kSize, FLT_MAX, 0, label.data(), label.data() + label.size()).x + kPadding;
}

std::string_view trim_blank(std::string_view s) {
    constexpr std::string_view kBlank = " \t\r\n\f\v";
    const auto a = s.find_first_not_of(kBlank);
    if (a == std::string_view::npos) return {};
    // At least one non-blank character exists here, so the second search can't fail. For "  ab "
    // the first is at 2 and the last at 3, which gives a length of 2.
    return s.substr(a, s.find_last_not_of(kBlank) - a + 1);
}

// Asks about the current window, so it must be called between the beginning and end of the modal,
// after the body has drawn.
bool modal_close_requested() {
    ImGuiContext& g = *GImGui;
    // More popups open than begun at this point means that one opened from the dialog is above it.
    // Escape or a click then belongs to that popup and must not close the dialog as well.
    if (g.OpenPopupStack.Size > g.BeginPopupStack.Size) return false;  // a list or menu lies above
    if (const auto escape = key_code("Escape"); escape && ImGui::IsKeyPressed(*escape, false)) {
        // ImGui reports a fresh press while the duration is exactly 0. Raising it makes later
        // checks in this frame see a held key, so one Escape doesn't act twice.
        ImGui::GetIO().KeysDownDuration[*escape] = 1.0f;  // consumed
        return true;
    }
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // The press that opened the dialog (a double click on the page) is no click outside it.
    return !ImGui::IsWindowAppearing() && ImGui::IsMouseClicked(0) &&
           !ImGui::IsMouseHoveringRect(pos, {pos.x + size.x, pos.y + size.y}, false);
}

DialogOutcome fresh_outcome(Dialog dialog, const theme::Palette& palette) {
    DialogOutcome out;
    out.dialog = dialog;
    // The next dialog starts out equal to the current one, so a body that doesn't touch it asks
    // for no change of dialog.
    out.next_dialog = dialog;
    out.palette = palette;
    return out;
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
    // The wider of the two tables wins. Marks is 720 because host_width gives it the default 520,
    // Print is 820 from host_width alone, and a kind in neither table is 520.
    return std::max(host_width(kind), body);
}

// A dialog also ends without its close flag when it asks to open a revision or to run a "protect."
// command. Other commands, such as a link in the About dialog, leave it open.
bool closes(const DialogOutcome& outcome, bool layer_close) {
    return layer_close || outcome.close || outcome.open_revision ||
           (outcome.command && outcome.command->starts_with("protect."));
}

// Gives the names of the requests that are set, without carrying any out. The views point at
// string literals, so the list may outlive the outcome.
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
    // The export and marks requests count only when they come from their own dialog, the same
    // condition carry_out_early uses.
    add(o.export_ && o.dialog.kind == Kind::Export, "export");
    add(o.marks && o.dialog.kind == Kind::Marks, "marks");
    add(o.page_boxes, "page_boxes");
    add(o.protect, "protect");
    // A numbering edit is present before it is confirmed, so it counts as a request once OK was
    // clicked too.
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
    // The request has three states: none for no choice yet, true for Recover and false for
    // Discard. The first test asks whether a choice was made, and the one further down asks which.
    if (o.recovery) {
        // The keys are copied before the call, so recovering or discarding works from its own list
        // even if app.recovery_list changes meanwhile.
        std::vector<std::string> keys;
        for (const recovery::RecoveryMeta& e : app.recovery_list) keys.push_back(e.key);
        if (*o.recovery)
            recovery::recover_all(app, keys);
        else
            recovery::discard_all(app, keys);
    }
    if (o.replace_pages && app.replace_source) {
        // The source is moved out and cleared before the edit, so its bytes are not copied and the
        // same replacement can't run twice.
        ReplaceSource src = std::move(*app.replace_source);
        app.replace_source.reset();
        engine::ReplacePages edit;
        // The range counts from 1 and is put in order: a start of 0 becomes 1 and an end before
        // the start becomes the start, so at least one page is replaced.
        const std::uint64_t from = std::max<std::uint64_t>(src.from, 1), to = std::max(src.to, from);
        for (std::uint64_t i = from; i <= to; ++i) {
            // Both lists are filled in step, turning page numbers into indices from 0. With pages
            // 3 to 5 and first source page 2, the target indices 2, 3, 4 pair with source indices
            // 1, 2, 3.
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
        app.link_props.reset();  // applied or not
    }
    if (o.rotate) run_rotate_pages(app);
    if (o.confirmed_kind) {
        switch (*o.confirmed_kind) {
            case Kind::RedactPages: redact_ui::mark_pages(app); break;
            case Kind::RedactSearch: app.redact_search.last_count = redact_ui::mark_matches(app); break;
            case Kind::RedactApply: {
                const engine::OpenDocument* doc = active_doc(app);
                // Counted before the edit, because the message reports how many marks went into it
                // and the document has changed afterwards.
                const std::size_t marks = doc ? doc->redaction_mark_count() : 0;
                // The notice depends on the edit's success; a refused edit leaves app.notice as
                // apply_edit left it.
                if (app.apply_edit(engine::EditOp{engine::ApplyRedactions{}}))
                    app.notice = {fmt::format("Applied {} redaction mark{}. Save to remove the content from the file.",
                                              marks, marks == 1 ? "" : "s"),
                                  0.0};
                break;
            }
            case Kind::RemoveHidden: remove_hidden(app); break;
            case Kind::Sanitize:
                if (app.apply_edit(engine::EditOp{engine::Sanitize{}}))
                    app.notice = {"Document sanitized. Save to finish: saving rewrites the whole file.", 0.0};
                break;
            default: break;
        }
    }
    // The payload is a raw number, so anything above 2 is held at 2 before it becomes an
    // ExportKind. The marks request below is limited in the same way.
    if (o.export_ && o.dialog.kind == Kind::Export)
        begin_export(app, static_cast<ExportKind>(std::min<std::uint8_t>(o.dialog.payload, 2)), app.export_settings);
    if (o.marks && o.dialog.kind == Kind::Marks)
        marks_ui::run_marks(app, static_cast<MarksKind>(std::min<std::uint8_t>(o.dialog.payload, 2)));
    if (o.page_boxes) pageboxes::apply_page_boxes(app);
    // The form's entries are cleared only after the edit was accepted, so a refusal leaves them in
    // place for another try.
    if (o.protect && app.apply_edit(engine::EditOp{protect_edit(app.protect)})) {
        app.protect = ProtectState{};
        app.notice = {"Password protection will be applied when you save", 0.0};
    }
    if (o.number_pages_edit && o.number_pages_ok) app.apply_edit(std::move(*o.number_pages_edit));
    if (o.split) run_split(app, *o.split);
    if (o.properties_ok) apply_properties(app);
}

void carry_out_late(App& app, DialogOutcome& o) {
    // Settings still held after run_field_props mean that the edit was not taken, so the dialog
    // comes back with them. This is why it must run after carry_out_early.
    if (o.field_props && app.field_props) app.dialog = Dialog{Kind::FieldProps};  // refused: open again
    if (o.command) app.run_command(*o.command);
    if (o.open_revision) open_revision(app, *o.open_revision);
    if (o.create_stamp) stamps_ui::add_custom_stamp(app);
    if (o.combine) combine_ui::run_combine(app);
    if (o.recognize_text) ocr_ui::spawn_recognition(app);
    if (o.compare) compare_ui::run_compare(app);
    if (o.alt_text) a11y_ui::save_alt_text(app);
    if (o.start_action) actions_ui::start_action(app);
    if (o.accessibility_check) {
        // Clears the skipped rules before the check, so rules set aside during an earlier check
        // are not carried into this one.
        app.skipped_rules.clear();
        a11y_ui::run_check(app);
    }
}

void title(std::string_view text) {
    if (ImFont* f = theme::font(theme::Family::SemiBold, 18)) ImGui::PushFont(f);
    widgets::label(text);
    if (theme::font(theme::Family::SemiBold, 18)) ImGui::PopFont();
    ImGui::Dummy({0, 8});
}

void group_box(const theme::Palette& palette, std::string_view heading, const std::function<void()>& contents) {
    if (!heading.empty()) {
        if (ImFont* f = theme::font(theme::Family::SemiBold, 13)) ImGui::PushFont(f);
        widgets::label(heading);
        if (theme::font(theme::Family::SemiBold, 13)) ImGui::PopFont();
    }
    // The panel is painted behind its contents once their height is known.
    constexpr float kMargin = 10;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Channel 1 takes the contents and channel 0 the panel; merging puts 0 beneath 1 although it
    // is painted later. ImGui doesn't allow nested splits on one draw list, so `contents` must not
    // draw another group_box in the same window.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos({top.x + kMargin, top.y + kMargin});
    ImGui::BeginGroup();
    // Controls that use the default item width then end one margin short of the panel's right
    // edge.
    ImGui::PushItemWidth(width - 2 * kMargin);
    contents();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    // The group is the last item at this point, so its rectangle covers everything `contents`
    // drew. Nothing may be drawn between EndGroup and this line.
    const float bottom = ImGui::GetItemRectMax().y + kMargin;
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(top, {top.x + width, bottom}, theme::to_u32(palette.raised), 6.0f);
    dl->ChannelsMerge();
    ImGui::SetCursorScreenPos({top.x, bottom});
    // Moving the cursor doesn't enlarge the window's content by itself. The empty item claims the
    // panel's full width and bottom margin, and the next one adds the gap below.
    ImGui::Dummy({width, 0});
    ImGui::Dummy({0, 8});
}

// Sets the flags but doesn't clear them, so the caller has to pass them in as false to learn about
// this frame's click.
void ok_cancel_row(bool& ok, bool& cancel) {
    right_align({"OK", "Cancel"});
    if (button("OK", true, false)) ok = true;
    if (button("Cancel", false, true)) cancel = true;
}

// Unlike ok_cancel_row, OK here both makes the request and closes, while Cancel closes without a
// request.
void ok_close_row(bool& request, bool& close) {
    right_align({"OK", "Cancel"});
    if (button("OK", true, false)) request = close = true;
    if (button("Cancel", false, true)) close = true;
}

std::optional<std::string> horizontal_row(std::string_view primary, std::span<const std::string_view> others) {
    float total = button_width(primary);
    // Each further button adds its own width and the gap before it. With an empty `others` the row
    // is just the primary button at the right edge.
    for (std::string_view l : others) total += kButtonSpacing + button_width(l);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total));
    std::optional<std::string> clicked;
    if (button(primary, true, false)) clicked = std::string(primary);
    for (std::string_view l : others)
        if (button(l, false, true)) clicked = std::string(l);
    return clicked;
}

void dialog_footer(DialogOutcome& o, bool properties_changed) {
    switch (o.dialog.kind) {
        case Kind::Split: {
            right_align({"Split", "Cancel"});
            ImGui::BeginDisabled(!o.split_plan);
            // The plan is tested again beside the click, so a click that reaches the button in
            // spite of its disabled state can't confirm a missing plan.
            if (button("Split", true, false) && o.split_plan) {
                o.split = o.split_plan;
                o.close = true;
            }
            ImGui::EndDisabled();
            if (button("Cancel", false, true)) o.close = true;
            return;
        }
        case Kind::NumberPages: ok_close_row(o.number_pages_ok, o.close); return;
        case Kind::Recovery:
            right_align({"Recover", "Discard"});
            // Discard stores false, which is still a value: carry_out_early tells it from a dialog
            // that was closed without a choice.
            if (button("Recover", true, false)) o.recovery = true, o.close = true;
            if (button("Discard", false, true)) o.recovery = false, o.close = true;
            return;
        default:
            // With changes waiting the row offers OK and Cancel, otherwise a lone Close.
            // dialog_host passes true for the Properties dialog alone, so About and Shortcuts get
            // Close.
            if (properties_changed) {
                ok_close_row(o.properties_ok, o.close);
            } else {
                right_align({"Close"});
                if (button("Close", true, false)) o.close = true;
            }
            return;
    }
}

Confirmed confirm_row(std::string_view label) {
    Confirmed c;
    c.confirmed = widgets::dialog_button(label, true).clicked;
    ImGui::SameLine(0, 8);
    c.cancelled = widgets::dialog_button("Cancel", false).clicked;
    return c;
}

// Draws a radio button by hand inside a clickable area 220 by 26. It doesn't change the selection:
// the caller acts on the response and passes the new state in the next frame. The label is part of
// the ImGui id, so two options in one scope need different labels.
widgets::Response option_row(const theme::Palette& p, bool selected, std::string_view label) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const widgets::Response r =
        widgets::clickable(fmt::format("##option_{}", label), 220, 26,
                           Node{.role = Role::RadioButton,
                                .label = std::string(label),
                                .toggled = selected ? Toggled::True : Toggled::False,
                                .selected = selected});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c{at.x + 9, at.y + 13};
    if (selected) {
        dl->AddCircleFilled(c, 8, theme::to_u32(p.accent), 24);
        dl->AddCircleFilled(c, 3, IM_COL32_WHITE, 12);
    } else {
        dl->AddCircle(c, 7.5f, theme::to_u32(p.text_secondary), 24, 1.5f);
    }
    // The row's middle is at 13, and half of the 14 high text is taken off to centre it beside the
    // circle.
    widgets::draw_text(at.x + 26, at.y + 13 - 7, label, theme::Family::Proportional, 14, p.text);
    return r;
}

std::vector<ShortcutRow> shortcut_rows() {
    std::vector<ShortcutRow> rows;
    for (const engine::CommandSpec& c : engine::COMMANDS) {
        // Commands without a shortcut have no row. The rest keep the order of the command table,
        // and the fixed rows follow after them.
        if (!c.shortcut) continue;
        std::string label(c.label);
        while (label.ends_with("\u2026")) label.resize(label.size() - std::string_view("\u2026").size());
        rows.push_back({engine::shortcut_text(*c.shortcut, false), std::move(label)});
    }
    static constexpr std::pair<std::string_view, std::string_view> kFixed[] = {
        {"\u2318G / \u21E7\u2318G", "Next / previous match"},
        {"\u2318C", "Copy selected text"},
        {"Double-click", "Select a word"},
        {"Esc", "Clear selection / close find"},
        {"\u23181", "Actual size"},
        {"\u23180", "Zoom to page level"},
        {"\u23182", "Fit to width"},
        {"\u23183", "Fit visible"},
        {"\u2318+ / \u2318\u2212", "Zoom in / out (also pinch or \u2318-scroll)"},
        {"\u21E7\u2318+ / \u21E7\u2318\u2212", "Rotate view"},
        {"Home / End", "First / last page"},
        {"\u2318\u2190 / \u2318\u2192", "Previous / next page"},
        {"Delete", "Delete selected pages (Organize)"},
        {"\u2318A", "Select all pages (Organize)"},
    };
    for (const auto& [keys, what] : kFixed) rows.push_back({std::string(keys), std::string(what)});
    return rows;
}

std::string cut_code_points(std::string text, std::size_t max) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are passed over and each
        // character is counted once, at its first byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut falls on the first byte of the character after the limit. For "aéb" and a limit
        // of 2, "b" is reached at byte 3 with two counted, and the text becomes "aé". A shorter
        // text is returned unchanged.
        if (count++ == max) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::string saved_ago(std::uint64_t saved_at, std::uint64_t now) {
    // A save time later than now, as after the clock was set back, counts as age 0; the unsigned
    // subtraction would otherwise wrap to a huge number.
    const std::uint64_t age = saved_at > now ? 0 : now - saved_at;
    if (age < 60) return "just now";
    // Division rounds down: 3599 seconds reads "59 min ago", and 7199 seconds reads "1 h ago".
    // Hours are the largest unit, so two days read "48 h ago".
    if (age < 3600) return fmt::format("{} min ago", age / 60);
    return fmt::format("{} h ago", age / 3600);
}

std::string recovery_detail(const recovery::RecoveryMeta& entry, std::uint64_t now) {
    std::string text = saved_ago(entry.saved_at, now);
    if (entry.encrypted) text += " \u00B7 password-protected";
    return text;
}

void recovery_heading(theme::Colour icon_colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    icons::icon_image(at.x, at.y, at.x + 22, at.y + 22, "clock-3", icon_colour, 22);
    // The icon is painted at fixed coordinates, so an empty item of its size has to hold its place
    // before the heading goes on the same line.
    ImGui::Dummy({22, 22});
    ImGui::SameLine(0, 10);
    in_font(theme::Family::SemiBold, 18, [] { widgets::label("Recover unsaved documents?"); });
}

// Needs a table with two columns to be open already; each entry fills one row with its name and
// its age.
void recovery_rows(std::span<const recovery::RecoveryMeta> entries, std::uint64_t now, theme::Colour colour) {
    for (const recovery::RecoveryMeta& entry : entries) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        in_font(theme::Family::Medium, 13, [&] { widgets::label(entry.name); });
        ImGui::TableNextColumn();
        coloured_label(colour, recovery_detail(entry, now));
    }
}

void dialog_host(App& app, DialogOutcome& out) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(out.palette.border));
    // Checked on every frame, because the document can go away while its dialog is open. The
    // bodies of these kinds may therefore rely on one being there.
    if (document_bound(out.dialog.kind) && !active_doc(app)) {
        // Its document closed: the dialog goes on this frame without a word, requesting nothing.
        out.close = true;
        // This early return has to undo the two pushes itself. Any other return added to this
        // function needs the same, or the border style leaks into the rest of the frame.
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
            const engine::OpenDocument* doc = active_doc(app);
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
            // This body reports its end by its return value instead of through the outcome, so its
            // state is dropped and the close flag set here.
            if (sign_ui::signature_dialog(app, out.palette)) {
                app.sign_dialog.reset();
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
        // For the Properties dialog this works out the changes that are still waiting, and they
        // choose between OK/Cancel and Close. Other kinds count as having none.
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
    // ImGui must have the popup open before the modal can begin. It is reopened whenever ImGui has
    // closed it, so the layer stays up for as long as this function is called.
    if (!ImGui::IsPopupOpen(kDialogLayerId)) ImGui::OpenPopup(kDialogLayerId);
    ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    // The window's padding is added on both sides, so the body itself gets exactly `width`. The
    // height is free and follows the contents through AlwaysAutoResize.
    ImGui::SetNextWindowSizeConstraints({width + 2 * pad, 0}, {width + 2 * pad, FLT_MAX});
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 100.0f / 255.0f));
    const bool shown = widgets::begin_modal(kDialogLayerId, nullptr,
                                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                                                ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleColor();
    // end_modal belongs to a modal that was begun, so it is skipped here along with the body.
    if (!shown) return false;
    // Text wraps at the intended width, not at the window's current edge, which keeps an
    // auto-sized window from being shaped by its own long lines.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    dialog_host(app, out);
    ImGui::PopTextWrapPos();
    // Asked after the body, so popups the body opened are seen, and before end_modal, while the
    // dialog is still the current window.
    const bool layer_close = modal_close_requested();
    widgets::end_modal();
    return layer_close;
}

}  // namespace qw::ui::dialogs

namespace qw::ui::widgets {

// The link table must hold at most four records, since each is written to the same index of a
// four-slot array. The first is the accented button, and the address serves as hover text.
std::array<LinkButton, 4> community_link_buttons() {
    std::array<LinkButton, 4> buttons;
    const auto& links = link_records();
    for (std::size_t i = 0; i < links.size(); ++i)
        buttons[i] = {links[i].icon, links[i].label, links[i].command, i == 0, links[i].address};
    return buttons;
}

std::optional<std::string_view> link_buttons(std::span<const LinkButton> buttons) {
    std::optional<std::string_view> clicked;
    // Measured once before the first button, because the cursor moves with every button while the
    // right edge stays put.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    bool first = true;
    for (const LinkButton& b : buttons) {
        if (!first) {
            // Estimates the button before it is drawn: its text in the button face plus 48 for
            // everything around it. If that would pass the right edge, NewLine takes back the
            // SameLine and the button starts a new row. The first button is exempt, so a narrow
            // area doesn't begin with an empty row.
            const float w = widgets::text_width(b.label, theme::Family::Medium, 12.5f) + 48;
            ImGui::SameLine(0, 8);
            if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
        }
        first = false;
        const Response r = icon_text_button(b.icon, b.label, b.accent);
        // The length is passed because a string_view need not end in a null, and the fixed format
        // keeps a percent sign in the text from being read as a directive.
        if (r.hovered && !b.hover_text.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(b.hover_text.size()), b.hover_text.data());
        if (r.clicked) clicked = b.command;
    }
    return clicked;
}

}  // namespace qw::ui::widgets
