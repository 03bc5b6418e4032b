// Field detection on flat forms: fill-in places found from a page's words, rules and boxes,
// kept clear of existing fields, and added as text fields and check boxes in one edit. The
// session operations (find_form_field_candidates, detect_form_fields) are declared in session.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quirewell/engine/compare.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/forms/detect.hpp"
#include "quirewell/forms/model.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session_fwd.hpp"

namespace qw::engine {

struct FieldCandidate {
    std::uint64_t page = 0;
    std::string name;  // unique among the document's fields and the other candidates
    Rect rect{};       // x0 y0 x1 y1 in page space
    bool check_box = false;
    friend bool operator==(const FieldCandidate&, const FieldCandidate&) = default;
};

// A detected place taller than this becomes a multi-line text field.
inline constexpr double kMultiLineHeight = 30;

// Words with page-space boxes as the form search takes them.
std::vector<forms::Word> form_words(std::span<const Word> words);

// The rectangles of the widgets of `fields` on page `page`.
std::vector<forms::PageRect> widgets_on_page(const std::vector<forms::FormField>& fields, std::uint64_t page);

// The add-field edit for a candidate: a check box, or a text field that is multi-line when taller
// than kMultiLineHeight.
AddField field_for(const FieldCandidate& candidate);

// ---- fill-in places of flat forms; pages 0-based, none: every page ----
// Never fails: an unknown or read-only document has none.
std::vector<FieldCandidate> find_form_field_candidates(const Session& session, DocId id,
                                                       const std::vector<std::uint64_t>& pages);
// Adds the candidates as one edit "Detect form fields"; the names of the fields added.
Result<std::vector<std::string>> detect_form_fields(Session& session, DocId id, const std::vector<std::uint64_t>& pages);

}  // namespace qw::engine
