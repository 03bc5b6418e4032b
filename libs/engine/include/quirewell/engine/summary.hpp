// The comments of an open document as a plain-text summary in one of four orders, and that summary
// laid out as a new PDF (Session::comment_summary_pdf).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/render/inspect.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session_fwd.hpp"

namespace qw::engine {

enum class SummarySort : std::uint8_t { Page = 0, Author = 1, Date = 2, Type = 3 };
// "page", "author", "date" or "type", ignoring ASCII case.
std::optional<SummarySort> summary_sort_from_name(std::string_view name);

// US Letter portrait at 11 points.
constexpr double kSummaryPageWidth = 612;
constexpr double kSummaryPageHeight = 792;
constexpr double kSummaryFontSize = 11;

// The name people see for a subtype: "Square" is "Rectangle"; unknown subtypes are their own name.
std::string annotation_type_name(std::string_view subtype);
// The callout, typewriter and cloud intents first, otherwise the subtype's name.
std::string comment_type_name(const render::AnnotationInfo& comment);

// One block per top-level comment with its replies under it. Never fails.
std::string comment_summary_text(std::string_view title, std::span<const render::AnnotationInfo> comments,
                                 SummarySort sort);

// The bytes of a new PDF summarising the document's comments; nothing of the document changes.
Result<cos::SharedBytes> comment_summary_pdf(const Session& session, DocId id, SummarySort sort);

}  // namespace qw::engine
