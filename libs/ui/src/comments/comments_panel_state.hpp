// The comments panel's state for one document tab.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qw::ui::comments_panel {

struct ListedView;

enum class SortKey : std::uint8_t { Page = 0, Author = 1, Date = 2, Type = 3, Colour = 4 };

// Values whose comments are hidden.
struct CommentFilter {
    std::vector<std::string> hidden_kinds, hidden_authors, hidden_statuses, hidden_colours, hidden_checks;
    bool active() const;
    void clear();
    friend bool operator==(const CommentFilter&, const CommentFilter&) = default;
};

// (page, annotation index on the page)
using CardRef = std::pair<std::uint64_t, std::uint64_t>;

struct InPlaceEdit {
    std::uint64_t page = 0, index = 0;
    std::string text;
    friend bool operator==(const InPlaceEdit&, const InPlaceEdit&) = default;
};

// Text the panel took out of a field for the frame's edit, put back when the engine refuses it.
struct TakenText {
    enum class Field : std::uint8_t { NewComment, Reply, Editor };
    Field field = Field::NewComment;
    std::uint64_t page = 0, index = 0;
    std::string text;
};

// The selection, search text and their one-shot flags live beside it in the tab's view.
struct PanelState {
    std::optional<CardRef> properties_request;
    std::optional<CardRef> make_default_request;
    std::string reply_text;
    std::string new_comment;
    CommentFilter filter;
    std::optional<InPlaceEdit> editing;
    SortKey sort = SortKey::Page;
    std::optional<TakenText> taken;
    // Each card's height as last drawn, by (page << 32 | index), for the panel width it was
    // measured at: cards out of view are stepped over by it.
    std::unordered_map<std::uint64_t, float> card_heights;
    float card_width = 0;
    // The listed cards as last derived (comment_view.hpp).
    std::shared_ptr<const ListedView> listed;
};

}  // namespace qw::ui::comments_panel
