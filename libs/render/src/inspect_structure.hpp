// The report's structure sections, each read from its library's reader; some meanwhile on helper threads.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "inspect_readers.hpp"
#include "quirewell/render/inspect.hpp"
#include "side_read.hpp"

namespace qw::render {

constexpr std::size_t kFontReaders = 4;  // threads that read fonts ahead, at most

// Sections read on helper threads while the page boxes are worked out, the outline and the
// annotations each on its own.
struct ReadAhead {
    std::optional<detail::SideRead<std::vector<OutlineItem>>> outline;
    std::optional<detail::SideRead<DocumentReport>> annotations;  // links, comments, attachments, scripts
    std::optional<detail::SideRead<std::vector<FormFieldRow>>> fields;
    std::array<std::optional<detail::SideRead<std::vector<FontEntry>>>, kFontReaders> fonts;  // consecutive page ranges

    // The fonts read ahead, or none when a part was not.
    std::optional<std::vector<FontEntry>> take_fonts() {
        std::vector<std::vector<FontEntry>> parts;
        bool complete = fonts[0].has_value();
        for (auto& part : fonts) {
            if (!part) continue;
            std::optional<std::vector<FontEntry>> read = part->take();
            if (read) parts.push_back(std::move(*read));
            else complete = false;
        }
        if (!complete) return std::nullopt;
        return joined_fonts(std::move(parts));
    }
};

// The outline without its entries, as document_outline gives it where no read fails: read from
// the document alone, before its pages are listed.
std::vector<OutlineItem> outline_shape_ahead(const cos::Document& document);

// `here`: each section read now on this thread, while the interpreter opens the file on its own.
// A section `ahead` holds already is not read again.
// `alongside`, when given, is the caller's own work, done among the sections when they are read
// side by side on the helpers; true when it was, else the caller does it after.
bool start_reading_ahead(ReadAhead& ahead, const InspectContext& ctx, const InspectOptions& options, bool keep_read,
                         bool here = false, const std::function<void()>& alongside = {});

// `keep_read`: objects read stay in the document's cache, for readers after the report.
// `ahead`, when given, is reading sections meanwhile.
void inspect_structure(const InspectContext& ctx, DocumentReport& report, const InspectOptions& options, bool keep_read,
                       ReadAhead* ahead);

}  // namespace qw::render
