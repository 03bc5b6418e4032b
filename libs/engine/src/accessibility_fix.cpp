// The edits that fix accessibility findings which have an automatic fix.
#include <fmt/format.h>

#include "quirewell/a11y/check.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/view.hpp"

namespace qw::engine {

namespace {

// These numbers share one numbering with a11y::RULES, which the fallback message below indexes by
// the same value, so a reordered rule table needs matching changes here.
constexpr std::uint8_t kRuleLanguage = 4;
constexpr std::uint8_t kRuleTitle = 5;
constexpr std::uint8_t kRuleTabOrder = 10;

// The result is a view into text's own characters, so it lives no longer than they do. The suffix
// must not be empty: every string ends with an empty one, and the loop would never finish.
std::string_view strip_suffix_repeatedly(std::string_view text, std::string_view suffix) {
    while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return text;
}

}  // namespace

// Builds the edit and leaves the document untouched; the caller has to apply the result. The error
// is a sentence for the user, either asking for a value or saying the rule has no automatic fix.
std::expected<EditOp, std::string> OpenDocument::accessibility_fix(std::uint8_t rule,
                                                                   std::optional<std::string_view> value) const {
    const std::string given = value ? cos::trim_white_space(*value) : std::string{};
    // SetInitialView carries a whole view, so each fix starts from the current one and changes a
    // single field, keeping the other settings.
    const auto current_view = [&] {
        return editable() ? organize::initial_view(edit_state_->document) : organize::InitialView{};
    };
    switch (rule) {
        case kRuleLanguage: {
            if (given.empty()) return std::unexpected("give the document language (for example en-US)");
            organize::InitialView view = current_view();
            view.lang = given;
            return EditOp{SetInitialView{std::move(view)}};
        }
        case kRuleTitle: {
            std::string title = given;
            // The title comes from the first source that is not empty: the given value, the Title
            // already in the document, then the file name.
            if (title.empty() && editable()) {
                const auto info = organize::info_string(edit_state_->document, cos::BytesView{"Title"});
                if (info) title = cos::trim_white_space(*info);
            }
            if (title.empty()) {
                // The lower-case suffix goes first, so "report.PDF.pdf" loses ".pdf", then ".PDF",
                // and becomes "report".
                title = std::string(strip_suffix_repeatedly(strip_suffix_repeatedly(name_, ".pdf"), ".PDF"));
            }
            organize::InitialView view = current_view();
            view.display_doc_title = true;
            // One batch keeps the title and the flag that displays it together as a single edit.
            Batch batch{"Set document title", {}};
            batch.edits.emplace_back(SetInfo{"Title", std::move(title)});
            batch.edits.emplace_back(SetInitialView{std::move(view)});
            return EditOp{std::move(batch)};
        }
        case kRuleTabOrder: {
            // Covers the whole document with zero-based indexes: three pages give 0, 1, 2. The
            // given value plays no part.
            PageList pages(this->pages().size());
            for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
            return EditOp{SetTabOrder{std::move(pages), forms::TabOrder::Structure}};
        }
        default: break;
    }
    const std::string rule_name =
        rule < a11y::RULES.size() ? std::string(a11y::RULES[rule].name) : fmt::format("rule {}", rule);
    return std::unexpected(fmt::format("\"{}\" has no automatic fix", rule_name));
}

}  // namespace qw::engine
