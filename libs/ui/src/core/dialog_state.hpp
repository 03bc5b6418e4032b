// The modal dialog's name: a one-byte number with an optional one-byte payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw::ui {

enum class PropertiesTab : std::uint8_t { Description = 0, InitialView, Security, Fonts, Advanced };
enum class MarksKind : std::uint8_t { HeaderFooter = 0, Watermark, Background };
enum class ExportKind : std::uint8_t { Image = 0, Text, AllImages };

// The modal dialog: a one-byte number with an optional one-byte payload.
struct Dialog {
    enum class Kind : std::uint8_t {
        Properties = 0, About, Shortcuts, Split, NumberPages, Protect, PageBoxes, Marks, Export, Signature,
        CommentProps, ReplacePages, FieldProps, RedactPages, RedactSearch, RedactProps, RedactApply, Print,
        Revert, LinkProps, Extract, RotatePages, RemoveHidden, Sanitize, Recovery, SummarizeComments, Sign,
        Optimize, DuplicateField, AccessibilityOptions, RecognizeText, JsConsole, DocumentJs, Preferences,
        CompareFiles, ActionWizard, PdfA, Combine, CreateStamp, AltText, AuditSpace, CertificateViewer,
    };
    Kind kind = Kind::About;
    std::uint8_t payload = 0;  // PropertiesTab, MarksKind or ExportKind for those three kinds

    static Dialog properties(PropertiesTab tab) { return {Kind::Properties, static_cast<std::uint8_t>(tab)}; }
    static Dialog marks(MarksKind marks) { return {Kind::Marks, static_cast<std::uint8_t>(marks)}; }
    static Dialog exporting(ExportKind kind) { return {Kind::Export, static_cast<std::uint8_t>(kind)}; }
    friend bool operator==(const Dialog&, const Dialog&) = default;
};

// "Properties(Fonts)", "Marks(Watermark)", "About"; both read the dialog table.
std::string to_string(const Dialog& dialog);
// The dialog a value of the start-up option `dialog` names ("watermark", "fonts"); none for another.
std::optional<Dialog> dialog_of_option(std::string_view value);

}  // namespace qw::ui
