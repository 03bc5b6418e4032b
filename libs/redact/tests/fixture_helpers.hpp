// Small PDF pieces the redaction tests build their files from.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::redact::testing {

using qw::testing::load;

// Helvetica's widths of codes 32 to 126, as the numbers of a /Widths array.
inline std::string helvetica_widths() {
    std::string widths;
    for (char c = 32; c < 127; ++c) widths += fmt::format("{} ", fonts::helvetica_width(std::string(1, c), 1000));
    return widths;
}

// A Helvetica font dictionary with its widths written out.
inline std::string helvetica() {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
           "/LastChar 126 /Widths [" + helvetica_widths() + "] >>";
}

inline double advance(std::string_view s, double size) { return fonts::helvetica_width(s, size); }

inline std::string stream(const std::string& data, const std::string& entries = {}) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", entries, data.size(), data);
}

}  // namespace qw::redact::testing
