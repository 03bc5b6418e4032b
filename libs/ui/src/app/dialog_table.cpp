// The dialog table: one row per dialog kind, in kind order, which the host, the widths, the names
// and the start-up options read; and the requests of an outcome in the order they are carried out.
#include "app/dialog_layer.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "comments/dialog_comment_props.hpp"
#include "comments/dialog_summary.hpp"
#include "comments/dialog_create_stamp.hpp"
#include "core/export_start.hpp"
#include "core/jobs.hpp"
#include "dialogs/dialog_kit.hpp"
#include "dialogs/dialog_protect.hpp"
#include "dialogs/dialog_redact_apply.hpp"
#include "dialogs/dialog_redact_pages.hpp"
#include "dialogs/dialog_redact_props.hpp"
#include "dialogs/dialog_redact_search.hpp"
#include "dialogs/dialog_print.hpp"
#include "dialogs/dialog_revert.hpp"
#include "dialogs/dialog_rotate.hpp"
#include "dialogs/link_ui.hpp"
#include "dialogs/dialog_marks.hpp"
#include "dialogs/dialog_extract.hpp"
#include "dialogs/dialog_number_pages.hpp"
#include "dialogs/dialog_page_boxes.hpp"
#include "dialogs/dialog_replace.hpp"
#include "dialogs/dialog_split.hpp"
#include "dialogs/properties_dialog.hpp"
#include "forms/dialog_duplicate_field.hpp"
#include "forms/field_props.hpp"
#include "sign/dialog_sign.hpp"
#include "sign/dialog_certificate_viewer.hpp"
#include "sign/dialog_signature.hpp"
#include "tools/a11y_checker.hpp"
#include "tools/action_wizard.hpp"
#include "tools/dialog_alt_text.hpp"
#include "tools/dialog_about.hpp"
#include "tools/dialog_preferences.hpp"
#include "tools/dialog_recovery.hpp"
#include "tools/dialog_shortcuts.hpp"
#include "tools/dialog_clean.hpp"
#include "tools/dialog_export.hpp"
#include "tools/dialog_recognize.hpp"
#include "tools/dialog_combine.hpp"
#include "tools/dialog_compare.hpp"
#include "tools/dialog_optimize.hpp"
#include "tools/dialog_audit_space.hpp"
#include "tools/dialog_pdfa.hpp"
#include "tools/dialog_a11y_options.hpp"
#include "tools/dialog_document_js.hpp"
#include "tools/dialog_js_console.hpp"

namespace qw::ui {

namespace {

using K = Dialog::Kind;
using D = dialogs::DialogDescriptor;
using O = dialogs::DialogOutcome;
// Narrows an enumerator to the byte a DialogOption carries as its payload. The cast keeps the low
// eight bits, so the enums passed here have to stay below 256 values. The Marks and Export rows
// cast the byte back to their enum, and to_string uses it as an index into a list of names.
constexpr auto u8 = [](auto e) { return static_cast<std::uint8_t>(e); };

// Four start-up names share one dialog kind and differ in the payload, which names the tab:
// "fonts" yields a Properties dialog whose payload is PropertiesTab::Fonts. InitialView, which
// kPropertiesTabs further down does list, has no option name here.
constexpr dialogs::DialogOption kPropertiesOptions[] = {{"properties", u8(PropertiesTab::Description)},
                                                        {"security", u8(PropertiesTab::Security)},
                                                        {"fonts", u8(PropertiesTab::Fonts)},
                                                        {"advanced", u8(PropertiesTab::Advanced)}};
// The payload travels in Dialog::payload to the run of the Marks row, which turns it back into a
// MarksKind. "watermark" therefore ends in run_marks with MarksKind::Watermark.
constexpr dialogs::DialogOption kMarksOptions[] = {{"header-footer", u8(MarksKind::HeaderFooter)},
                                                   {"watermark", u8(MarksKind::Watermark)},
                                                   {"background", u8(MarksKind::Background)}};
// Works as the marks options do, with ExportKind as the payload, which the run of the Export row
// hands to run_export.
constexpr dialogs::DialogOption kExportOptions[] = {{"export-image", u8(ExportKind::Image)},
                                                    {"export-text", u8(ExportKind::Text)},
                                                    {"export-all-images", u8(ExportKind::AllImages)}};
// Neither entry sets a payload, so dialog_of_option returns the same Dialog for "sign" and for
// "certify".
constexpr dialogs::DialogOption kSignOptions[] = {{"sign"}, {"certify"}};
// Declares an array of one option without a payload, for kinds that have a single way to open.
// Keeping it an array lets such a row fill the same column as the longer lists above.
#define QW_OPTION(var, text) constexpr dialogs::DialogOption var[] = {{text}}
QW_OPTION(kShortcutsOption, "shortcuts");
QW_OPTION(kSplitOption, "split");
QW_OPTION(kNumberPagesOption, "number-pages");
QW_OPTION(kProtectOption, "protect");
QW_OPTION(kPageBoxesOption, "page-boxes");
QW_OPTION(kSignatureOption, "signature");
QW_OPTION(kOptimizeOption, "optimize");
QW_OPTION(kAccessibilityOption, "accessibility-options");
QW_OPTION(kRecognizeOption, "recognize-text");
QW_OPTION(kJsConsoleOption, "js-console");
QW_OPTION(kDocumentJsOption, "document-js");
QW_OPTION(kPreferencesOption, "preferences");
QW_OPTION(kCompareOption, "compare-files");
QW_OPTION(kActionWizardOption, "action-wizard");
QW_OPTION(kPdfAOption, "pdfa");
#undef QW_OPTION

// This test and the five after it tell whether the state a dialog works on is there, in the form
// the table needs: a plain function of a const App. They look and change nothing. Rows for dialogs
// that depend on no such record have nullptr in that column.
bool replace_record(const App& a) { return dialogs::replace_source(a).has_value(); }
bool field_props_record(const App& a) { return forms_ui::field_props(a) != nullptr; }
bool duplicate_field_record(const App& a) { return forms_ui::duplicate_field(a).has_value(); }
bool link_record(const App& a) { return link_ui::link_props(a).has_value(); }
bool certificates(const App& a) { return sign_ui::certificate_viewer_state(a).certificates.has_value(); }
bool comment_record(const App& a) { return comments::comment_props(a) != nullptr; }

// Stands for true in the flag column after the title, so that rows bound to the active document
// are easy to tell from those marked false.
constexpr bool kDoc = true;

// The columns are the kind, the name to_string prints, the start-up options, the host's width and
// the widened one (0 where the body keeps the host's), the title, the document flag, the record
// test, the footer, the body and the run. A null run means that confirming the dialog carries out
// nothing from here. Rows are found by using the kind as an index, so a new row goes at its
// enumerator's position and the array size grows with it.
constexpr std::array<D, 42> kTable = {{
    {K::Properties, "Properties", kPropertiesOptions, 640, 0, "Document Properties", kDoc, nullptr,
     dialogs::properties_footer, dialogs::properties_dialog, [](App& a, O&) { dialogs::apply_properties(a); }},
    {K::About, "About", {}, 520, 0, "", false, nullptr, dialogs::close_footer, tools::about_body, nullptr},
    {K::Shortcuts, "Shortcuts", kShortcutsOption, 520, 0, "Keyboard shortcuts", false, nullptr, dialogs::close_footer,
     [](App&, O& o) { tools::shortcuts_body(o); }, nullptr},
    {K::Split, "Split", kSplitOption, 520, 0, "Split document", kDoc, nullptr, dialogs::split_footer, dialogs::split_body,
     [](App& a, O& o) { dialogs::run_split(a, *o.split); }},
    {K::NumberPages, "NumberPages", kNumberPagesOption, 520, 0, "Number pages", kDoc, nullptr, dialogs::number_pages_footer,
     dialogs::number_pages_body, [](App& a, O& o) { a.apply_edit(std::move(*o.number_pages_edit)); }},
    {K::Protect, "Protect", kProtectOption, 520, 0, "Protect Using Password", kDoc, nullptr, nullptr, dialogs::protect_body,
     [](App& a, O&) { dialogs::run_protect(a); }},
    {K::PageBoxes, "PageBoxes", kPageBoxesOption, 520, 0, "Set Page Boxes", kDoc, nullptr, nullptr,
     pageboxes::page_boxes_dialog, [](App& a, O&) { pageboxes::apply_page_boxes(a); }},
    {K::Marks, "Marks", kMarksOptions, 520, 720, "", kDoc, nullptr, nullptr, marks_ui::marks_body,
     [](App& a, O& o) { marks_ui::run_marks(a, static_cast<MarksKind>(std::min<std::uint8_t>(o.dialog.payload, 2))); }},
    {K::Export, "Export", kExportOptions, 520, 0, "", kDoc, nullptr, nullptr, export_ui::export_dialog,
     [](App& a, O& o) { export_ui::run_export(a, static_cast<ExportKind>(std::min<std::uint8_t>(o.dialog.payload, 2))); }},
    {K::Signature, "Signature", kSignatureOption, 520, 0, "", false, nullptr, nullptr, sign_ui::signature_pad_dialog,
     nullptr},
    {K::CommentProps, "CommentProps", {}, 520, 0, "", kDoc, comment_record, nullptr, comments::properties_dialog,
     [](App& a, O&) { comments::run_comment_props(a); }},
    {K::ReplacePages, "ReplacePages", {}, 520, 0, "Replace Pages", false, replace_record, nullptr, dialogs::replace_pages_body,
     [](App& a, O&) { dialogs::run_replace_pages(a); }},
    {K::FieldProps, "FieldProps", {}, 600, 0, "", kDoc, field_props_record, nullptr, forms_ui::field_props_host,
     [](App& a, O&) { forms_ui::run_field_props(a); }},
    {K::RedactPages, "RedactPages", {}, 520, 0, "Mark Page Range", false, nullptr, nullptr, dialogs::redact_pages_body,
     [](App& a, O&) { redact_ui::mark_pages(a); }},
    {K::RedactSearch, "RedactSearch", {}, 520, 0, "Find text and redact", false, nullptr, nullptr, dialogs::redact_search_body,
     [](App& a, O&) { redact_ui::run_redact_search(a); }},
    {K::RedactProps, "RedactProps", {}, 520, 0, "Redaction Tool Properties", false, nullptr, nullptr,
     dialogs::redact_props_body, nullptr},
    {K::RedactApply, "RedactApply", {}, 520, 0, "Apply redactions", false, nullptr, nullptr, dialogs::redact_apply_body,
     [](App& a, O&) { redact_ui::apply_redactions(a); }},
    {K::Print, "Print", {}, 820, 0, "Print", kDoc, nullptr, nullptr, print_ui::print_dialog,
     [](App& a, O& o) {
         // The check sits in the run rather than in the request's present test, so it covers both
         // ways in: the print request and a confirmed_kind of Print. If the outcome belongs to
         // another dialog nothing is printed, though request_order still lists "print".
         if (o.dialog.kind == K::Print) print_ui::run_print(a);
     },
     true},
    {K::Revert, "Revert", {}, 520, 0, "Revert", kDoc, nullptr, nullptr, dialogs::revert_body, [](App& a, O&) { dialogs::run_revert(a); }},
    {K::LinkProps, "LinkProps", {}, 520, 0, "", kDoc, link_record, nullptr, link_ui::link_props_body,
     [](App& a, O& o) {
         // Dereferencing is valid because the link_edit request tests has_value first. The edit is
         // moved out, so it can be applied once.
         a.apply_edit(std::move(*o.link_edit));
         // Dropping the record makes link_record answer false from here on. It comes after the
         // edit, and the result of apply_edit is not consulted.
         link_ui::link_props(a).reset();  // applied or not
     }},
    {K::Extract, "Extract", {}, 520, 0, "Extract pages", false, nullptr, nullptr, dialogs::extract_body,
     [](App& a, O&) { dialogs::run_extract(a); }},
    {K::RotatePages, "RotatePages", {}, 520, 0, "Rotate Pages", kDoc, nullptr, nullptr,
     dialogs::rotate_pages_body, [](App& a, O&) { dialogs::run_rotate_pages(a); }},
    {K::RemoveHidden, "RemoveHidden", {}, 520, 0, "Remove hidden information", false, nullptr, nullptr,
     tools::remove_hidden_body, [](App& a, O&) { tools::remove_hidden(a); }},
    {K::Sanitize, "Sanitize", {}, 520, 0, "Sanitize document", false, nullptr, nullptr,
     [](App&, O& o) { tools::sanitize_body(o); }, [](App& a, O&) { tools::sanitize(a); }},
    {K::Recovery, "Recovery", {}, 520, 0, "", false, nullptr, tools::recovery_footer, tools::recovery_body,
     [](App& a, O& o) { tools::run_recovery(a, *o.recovery); }},
    {K::SummarizeComments, "SummarizeComments", {}, 520, 0, "Summarize Options", false, nullptr, nullptr,
     comments::summarize_dialog, [](App& a, O&) { comments::run_comment_summary(a); }},
    {K::Sign, "Sign", kSignOptions, 520, 0, "", kDoc, nullptr, nullptr, sign_ui::sign_dialog_body, nullptr},
    {K::Optimize, "Optimize", kOptimizeOption, 520, 0, "PDF Optimizer", kDoc, nullptr, nullptr, tools::optimize_body,
     [](App& a, O&) { tools::run_optimize(a); }},
    {K::DuplicateField, "DuplicateField", {}, 520, 0, "Duplicate Field", kDoc, duplicate_field_record, nullptr,
     forms_ui::duplicate_field_host, [](App& a, O& o) { a.apply_edit(std::move(*o.duplicate_field_edit)); }},
    {K::AccessibilityOptions, "AccessibilityOptions", kAccessibilityOption, 520, 0, "Accessibility Checker Options",
     false, nullptr, nullptr, a11y_ui::options_dialog,
     [](App& a, O&) { a11y_ui::start_checking(a); }},
    {K::RecognizeText, "RecognizeText", kRecognizeOption, 520, 0, "", false, nullptr, nullptr,
     ocr_ui::recognize_dialog, [](App& a, O&) { ocr_ui::spawn_recognition(a); }},
    {K::JsConsole, "JsConsole", kJsConsoleOption, 520, 640, "", false, nullptr, nullptr, js_ui::console_body, nullptr},
    {K::DocumentJs, "DocumentJs", kDocumentJsOption, 520, 640, "", false, nullptr, nullptr,
     js_ui::document_scripts_body, nullptr},
    {K::Preferences, "Preferences", kPreferencesOption, 520, 0, "", false, nullptr, nullptr, tools::preferences_body, nullptr},
    {K::CompareFiles, "CompareFiles", kCompareOption, 520, 0, "Compare Files", false, nullptr, nullptr,
     compare_ui::compare_files_body, [](App& a, O&) { compare_ui::run_compare(a); }},
    {K::ActionWizard, "ActionWizard", kActionWizardOption, 520, 620, "", false, nullptr, nullptr,
     actions_ui::wizard_body, [](App& a, O&) { actions_ui::start_action(a); }},
    {K::PdfA, "PdfA", kPdfAOption, 520, 0, "PDF/A", false, nullptr, nullptr, tools::pdfa_body, nullptr},
    {K::Combine, "Combine", {}, 520, 620, "", false, nullptr, nullptr, combine_ui::combine_body,
     [](App& a, O&) { combine_ui::run_combine(a); }},
    {K::CreateStamp, "CreateStamp", {}, 520, 0, "Create Custom Stamp", false, nullptr, nullptr,
     stamps_ui::create_stamp_body, [](App& a, O&) { stamps_ui::add_custom_stamp(a); }},
    {K::AltText, "AltText", {}, 520, 0, "Set Alternate Text", kDoc, nullptr, nullptr, a11y_ui::alt_text_dialog,
     [](App& a, O&) { a11y_ui::save_alt_text(a); }},
    {K::AuditSpace, "AuditSpace", {}, 520, 0, "Space Audit", kDoc, nullptr, nullptr, tools::audit_space_body, nullptr},
    {K::CertificateViewer, "CertificateViewer", {}, 520, 700, "", false, certificates, nullptr,
     sign_ui::certificate_viewer_dialog, nullptr},
}};

// Evaluated by the compiler, this guards the rule that kTable[kind] is the row of that kind. With
// two rows swapped, say kinds 3 and 4, index 3 would hold kind 4 and the function would return
// false.
constexpr bool in_kind_order() {
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<std::size_t>(kTable[i].kind) != i) return false;
    // Ties the table's length to the enum, with CertificateViewer taken as the last kind.
    // to_string and dialog_of_option use the same end mark, so a new kind belongs before it, or
    // all three places have to change.
    return kTable.size() == static_cast<std::size_t>(K::CertificateViewer) + 1;
}
// A misplaced row stops the build here instead of opening the wrong dialog at run time.
static_assert(in_kind_order());

// The kind's own run, for the requests that name no more than that.
template <K kind>
void run_of(App& app, O& o) {
    // The run pointer is called without a null test, so run_of may be instantiated only for kinds
    // whose row has a run. That holds for the kinds kRequests names; About or Signature, with a
    // null run, would not qualify.
    kTable[static_cast<std::size_t>(kind)].run(app, o);
}

// The requests in the order they are carried out; `late` ones after the close decision.
struct Request {
    // Leaving the name empty hides a step from request_order while carry_out still performs it.
    std::string_view name;  // as request_order names it; empty: a step it does not list
    // Has to answer from the outcome alone. Where the run dereferences an optional, as for split
    // or recovery, this test is what makes the dereference valid.
    bool (*present)(const O&);
    // Receives the outcome as non-const because some runs move an edit out of it.
    void (*run)(App&, O&);
    // Late steps may set the app's dialog. A command such as page.split opens one, and done before
    // the close decision, that new dialog could be closed together with the old one.
    bool late = false;
};

// The order of the rows is the order of execution, and request_order reports it unchanged. Early
// rows come first and late rows last, which keeps that report true to the two passes of carry_out;
// a late row placed among the early ones would be listed too soon.
constexpr Request kRequests[] = {
    {"recovery", [](const O& o) { return o.recovery.has_value(); }, run_of<K::Recovery>},
    {"replace_pages", [](const O& o) { return o.replace_pages; }, run_of<K::ReplacePages>},
    {"print", [](const O& o) { return o.print; }, run_of<K::Print>},
    {"revert", [](const O& o) { return o.revert; }, run_of<K::Revert>},
    {"summarize", [](const O& o) { return o.summarize; }, run_of<K::SummarizeComments>},
    {"optimize", [](const O& o) { return o.optimize; }, run_of<K::Optimize>},
    {"duplicate_field_edit", [](const O& o) { return o.duplicate_field_edit.has_value(); }, run_of<K::DuplicateField>},
    {"extract", [](const O& o) { return o.extract; }, run_of<K::Extract>},
    {"link_edit", [](const O& o) { return o.link_edit.has_value(); }, run_of<K::LinkProps>},
    {"rotate", [](const O& o) { return o.rotate; }, run_of<K::RotatePages>},
    {"confirmed_kind", [](const O& o) { return o.confirmed_kind.has_value(); },
     [](App& a, O& o) {
         // The kind is known only at run time here, so its row is looked up and a null run is
         // skipped: confirming About does nothing. The present test sees just that a kind was
         // confirmed, so for a kind whose run reads an optional, such as Split, that optional must
         // be filled as well.
         if (const auto run = kTable[static_cast<std::size_t>(*o.confirmed_kind)].run) run(a, o);
     }},
    {"field_props", [](const O& o) { return o.field_props; }, run_of<K::FieldProps>},
    {"comment_props", [](const O& o) { return o.comment_props; }, run_of<K::CommentProps>},
    {"export", [](const O& o) { return o.export_ && o.dialog.kind == K::Export; }, run_of<K::Export>},
    {"marks", [](const O& o) { return o.marks && o.dialog.kind == K::Marks; }, run_of<K::Marks>},
    {"page_boxes", [](const O& o) { return o.page_boxes; }, run_of<K::PageBoxes>},
    {"protect", [](const O& o) { return o.protect; }, run_of<K::Protect>},
    {"number_pages_edit", [](const O& o) { return o.number_pages_edit && o.number_pages_ok; }, run_of<K::NumberPages>},
    {"split", [](const O& o) { return o.split.has_value(); }, run_of<K::Split>},
    {"properties_ok", [](const O& o) { return o.properties_ok; }, run_of<K::Properties>},
    // Refused field properties open again.
    {"", [](const O& o) { return o.field_props; },
     [](App& a, O&) {
         // The early field_props row has already run by now. If the record is still there, the
         // dialog is set again after the close decision and so stays open; if the record is gone,
         // nothing is reopened.
         if (forms_ui::field_props(a)) a.dialog = Dialog{K::FieldProps};
     },
     true},
    {"command", [](const O& o) { return o.command.has_value(); }, [](App& a, O& o) { a.run_command(*o.command); },
     true},
    {"open_revision", [](const O& o) { return o.open_revision.has_value(); },
     [](App& a, O& o) { dialogs::open_revision(a, *o.open_revision); }, true},
    {"alt_text", [](const O& o) { return o.alt_text; }, run_of<K::AltText>, true},
    {"create_stamp", [](const O& o) { return o.create_stamp; }, run_of<K::CreateStamp>, true},
    {"combine", [](const O& o) { return o.combine; }, run_of<K::Combine>, true},
    {"recognize_text", [](const O& o) { return o.recognize_text; }, run_of<K::RecognizeText>, true},
    {"compare", [](const O& o) { return o.compare; }, run_of<K::CompareFiles>, true},
    {"start_action", [](const O& o) { return o.start_action; }, run_of<K::ActionWizard>, true},
    {"accessibility_check", [](const O& o) { return o.accessibility_check; }, run_of<K::AccessibilityOptions>, true},
};

// One pass over the requests, early or late. Several may be present in the same outcome, and each
// of them runs, in table order.
void carry_out(App& app, O& o, bool late) {
    // Presence is tested right before each run and not collected beforehand, so a change that one
    // run makes to the outcome is seen by the rows after it.
    for (const Request& r : kRequests)
        if (r.late == late && r.present(o)) r.run(app, o);
}

}  // namespace

// Gives the row of a kind as a reference into the constant table, which stays valid for the whole
// program.
const dialogs::DialogDescriptor& dialogs::descriptor(Dialog::Kind kind) {
    const auto i = static_cast<std::size_t>(kind);
    // A value beyond the table falls back to the About row, so the caller gets a usable descriptor
    // and no index leaves the array. With 42 rows, index 41 is the last one taken as it is, and 42
    // gives About.
    return kTable[i < kTable.size() ? i : static_cast<std::size_t>(K::About)];
}

// Reports without running anything. An outcome with split and command set gives "split",
// "command". The names point at string literals in kRequests, so they outlive the outcome.
std::vector<std::string_view> request_order(const dialogs::DialogOutcome& o) {
    std::vector<std::string_view> names;
    for (const Request& r : kRequests)
        if (!r.name.empty() && r.present(o)) names.push_back(r.name);
    return names;
}

// The two passes split the table by the late flag, so between them a request is considered once.
// The close decision belongs between the calls.
void carry_out_early(App& app, dialogs::DialogOutcome& o) { carry_out(app, o, false); }
void carry_out_late(App& app, dialogs::DialogOutcome& o) { carry_out(app, o, true); }

}  // namespace qw::ui

namespace qw::ui {

namespace {

// Indexed by the payload, so the order has to follow PropertiesTab. Inserting a tab in the enum
// without a name here would shift the names after it.
constexpr std::array<std::string_view, 5> kPropertiesTabs = {"Description", "InitialView", "Security", "Fonts",
                                                             "Advanced"};
// These follow the order of MarksKind, and the list below that of ExportKind, for the same reason.
constexpr std::array<std::string_view, 3> kMarksKinds = {"HeaderFooter", "Watermark", "Background"};
constexpr std::array<std::string_view, 3> kExportKinds = {"Image", "Text", "AllImages"};

template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, std::size_t i) {
    // A payload past the end of the list gives "Unknown" instead of reading outside it: index 3 in
    // the three marks names is already too far.
    return i < N ? names[i] : std::string_view("Unknown");
}

}  // namespace

// Builds the name from the table's variant text and, for the three kinds with a meaningful
// payload, adds that payload in brackets: Marks with payload 1 becomes "Marks(Watermark)".
std::string to_string(const Dialog& dialog) {
    // Checked before the lookup because descriptor answers an unknown kind with the About row, and
    // such a dialog would be printed as "About".
    if (static_cast<std::size_t>(dialog.kind) > static_cast<std::size_t>(Dialog::Kind::CertificateViewer))
        return "Unknown";
    std::string out(dialogs::descriptor(dialog.kind).variant);
    switch (dialog.kind) {
        case Dialog::Kind::Properties: return out + "(" + std::string(name_at(kPropertiesTabs, dialog.payload)) + ")";
        case Dialog::Kind::Marks: return out + "(" + std::string(name_at(kMarksKinds, dialog.payload)) + ")";
        case Dialog::Kind::Export: return out + "(" + std::string(name_at(kExportKinds, dialog.payload)) + ")";
        default: return out;
    }
}

// Finds the dialog a start-up option names by going through the options of the kinds in order. The
// first match wins, so a name used in two rows would open the earlier kind. "watermark" gives kind
// Marks with the Watermark payload.
std::optional<Dialog> dialog_of_option(std::string_view value) {
    // An empty value names no dialog, and this settles it before any row is compared.
    if (value.empty()) return std::nullopt;
    for (std::size_t k = 0; k <= static_cast<std::size_t>(Dialog::Kind::CertificateViewer); ++k) {
        const dialogs::DialogDescriptor& d = dialogs::descriptor(static_cast<Dialog::Kind>(k));
        // Kinds with an empty option list, such as Print or Combine, pass through here without a
        // comparison and so can't be opened by name.
        for (const dialogs::DialogOption& option : d.options)
            if (option.name == value) return Dialog{d.kind, option.payload};
    }
    return std::nullopt;
}

}  // namespace qw::ui
