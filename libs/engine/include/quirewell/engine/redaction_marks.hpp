// Where redaction marks go: over found text, a pattern's matches, a rectangle or whole pages, and
// the one edit that adds them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session_fwd.hpp"
#include "quirewell/redact/patterns.hpp"
#include "quirewell/render/text.hpp"

namespace qw::engine {

// The places on one page (0-based) to mark, in page space.
struct RedactionTarget {
    std::size_t page = 0;
    std::vector<annot::Quad> quads;
};

// Exact text (case and accents as given), or the matches of a pattern.
using RedactionSearch = std::variant<std::string, redact::patterns::PatternKind>;

// One target per match in the texts of `pages`, in the order of `pages`, read in one pass on the
// text workers. A page whose text fails fails the search (Session::each_page_text's errors), and so
// does an unknown document (NoSuchDocument).
Result<std::vector<RedactionTarget>> find_redaction_targets(const Session& session, DocId id,
                                                            std::span<const std::size_t> pages,
                                                            const RedactionSearch& search);
// The whole visible box of a page.
RedactionTarget whole_page_target(const OpenDocument& doc, std::size_t page);
// A rectangle as the page is displayed (points from its top left corner, rotation applied).
RedactionTarget displayed_rect_target(const OpenDocument& doc, std::size_t page, const render::Rect& rect);

// How new marks look; what is not given takes the defaults (black fill, author "Quirewell").
struct RedactionMarkStyle {
    std::string overlay_text;
    std::optional<annot::Rgb> fill;
    std::optional<std::string> author;
};

// One Redact comment per target, as one edit ("Mark for redaction" when there are several).
EditOp mark_for_redaction(std::vector<RedactionTarget> targets, const RedactionMarkStyle& style);

}  // namespace qw::engine
