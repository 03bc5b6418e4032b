// An open document's text and images handed to the DOCX, HTML and RTF writers
// (OpenDocument::export_content and OpenDocument::export_office).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/edit/text.hpp"
#include "quirewell/export/layout.hpp"

namespace qw::engine {

struct OfficeFormat {
    enum Kind : std::uint8_t { Docx = 0, Html = 1, Rtf = 2 };
    Kind kind = Docx;

    constexpr OfficeFormat(Kind k) : kind(k) {}  // NOLINT: OfficeFormat::Rtf reads as a format
    // "docx", "html" or "htm", "rtf", ASCII case ignored; none for anything else.
    static std::optional<OfficeFormat> from_extension(std::string_view extension);
    // "docx", "html" or "rtf".
    std::string_view name() const;
    friend bool operator==(const OfficeFormat&, const OfficeFormat&) = default;
};

// What export_office refuses without the right to copy.
inline constexpr std::string_view kCopyingAction = "copying text and images";

struct RunStyle {
    bool bold = false;
    bool italic = false;
    friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// Bold for "bold", "black" or "heavy" anywhere in the name, italic for "italic" or "oblique",
// ASCII case ignored.
RunStyle font_style(std::string_view font);

// One run per paragraph that is not blank, its text kept as it is.
std::vector<export_::TextItem> office_runs(std::vector<edit::Paragraph> paragraphs);

// The information Title when the file has one (even empty), otherwise the name with every
// trailing ".pdf" removed (case-sensitive).
std::string office_title(const std::optional<std::string>& info_title, std::string_view name);

}  // namespace qw::engine
