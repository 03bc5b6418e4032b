// Shared between the readers of this library.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quirewell/forms/model.hpp"
#include "quirewell/xfdf/xfdf.hpp"

namespace qw::xfdf {

inline constexpr std::string_view kTooManyEntries =
    "its fields pass the reader's limits (1,000,000 objects, 256 MiB of names and values)";

// The /Fields entries of a loaded FDF file's /FDF dictionary; false when a limit was reached.
bool fdf_field_entries(const cos::Document& fdf, const cos::Dictionary& catalog, std::vector<FieldEntry>& out);

// Comments added to pages in one run. Each page's /Annots is read once, kept here with an index of
// its /NM texts and pop-ups, and written once by finish(), so a run of n comments costs time in n
// rather than in n times the page's list. Until finish() the pages keep their old lists.
class CommentAdder {
public:
    explicit CommentAdder(cos::Document& document) : document_(document) {}

    // As add_comment_to_page: lists the dictionary on the page as a new object, replacing the
    // page's comments of the same /NM (and their pop-ups), and draws its appearance.
    cos::Result<cos::ObjectId> add(cos::ObjectId page, cos::Dictionary annotation);
    // As add, with the appearance already drawn by annot::build_appearance from `annotation` (none:
    // it can't be drawn), and a pop-up to add after it: its /Parent is set to the comment, listed
    // after it, and the comment's /Popup to it. The objects are numbered as add and then a
    // pop-up added on its own would number them.
    cos::Result<cos::ObjectId> add(cos::ObjectId page, cos::Dictionary annotation, std::optional<cos::Object> appearance,
                                   std::optional<cos::Dictionary> popup);

    // A comment with what adding it reads of its dictionaries read, and what it sets there set
    // already, numbers to be filled in: made by prepare on any thread, so that add, on the thread
    // that adds, touches only the entries it fills in.
    struct Prepared {
        cos::ObjectId page;
        cos::Dictionary annotation;  // /AP << /N null >> when drawn, no /AS; /Popup null with a pop-up
        std::optional<cos::Object> appearance;
        std::optional<cos::Dictionary> popup;  // its /Parent null
        std::optional<std::string> name;        // the comment's /NM text
        std::optional<std::string> popup_name;  // the pop-up's
        bool attachment = false;                // a file attachment
        std::optional<std::uint32_t> parent;    // the comment's /Parent, when it is itself a pop-up
        bool popup_is_popup = false;            // the pop-up's /Subtype is /Popup
        std::size_t appearance_entry = 0;       // of /AP in the comment's entries
        std::size_t popup_entry = 0;            // of /Popup in the comment's entries
        std::size_t parent_entry = 0;           // of /Parent in the pop-up's entries
    };
    static Prepared prepare(cos::ObjectId page, cos::Dictionary annotation, std::optional<cos::Object> appearance,
                            std::optional<cos::Dictionary> popup);
    cos::Result<cos::ObjectId> add(Prepared comment);
    // Writes the /Annots of every page changed.
    cos::Result<void> finish();
    // Whether an added or replaced comment was a file attachment, or a replaced one a form widget:
    // such a run changes the document's attachments or fields beyond its comment list.
    bool beyond_comments() const { return beyond_comments_; }
    // Whether an added comment took the place of one listed before.
    bool replaced() const { return replaced_; }

private:
    struct Page {
        std::vector<cos::Object> items;
        std::vector<bool> gone;
        std::unordered_multimap<std::string, std::size_t> named;     // /NM -> positions
        std::unordered_multimap<std::uint32_t, std::size_t> popups;  // parent number -> positions
    };
    cos::Result<Page*> page_of(cos::ObjectId page);
    // Indexes an item already on the page, from its stored dictionary.
    void index(Page& page, std::size_t position);
    // Indexes the item at `position` under its /NM text and, when it is a pop-up, its parent's number.
    static void index(Page& page, std::size_t position, std::optional<std::string> name,
                      std::optional<std::uint32_t> parent);

    cos::Document& document_;
    bool beyond_comments_ = false;
    bool replaced_ = false;
    std::map<std::uint32_t, std::pair<cos::ObjectId, Page>> pages_;  // by object number
};

// read_xfdf reading the text where it is, which it changes.
Result<ImportSummary> read_xfdf_in_place(cos::Document& document, std::span<char> text);

// apply_values with the document's fields as collect_fields gives them now.
void apply_values(cos::Document& document, std::vector<forms::FormField> fields, std::span<const FieldEntry> entries,
                  ImportSummary& summary);

}  // namespace qw::xfdf
