// The interpreter's view of a file for the inspection report.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/render/page.hpp"

namespace qw::render::detail {

struct PageBoxes {
    std::array<double, 4> media{};  // x0, y0, x1, y1
    std::array<double, 4> crop{};
    int quarter_turns = 0;
};

struct InterpreterView {
    enum class Status { Ok, Unreadable, PasswordRequired, WrongPassword, Encryption, PageTree };
    Status status = Status::Unreadable;
    std::string message;  // the interpreter's words; for Encryption the failure's name
    int version = 0;      // major * 10 + minor
    int page_count = 0;   // the interpreter's count, read without walking the tree
    std::vector<PageBoxes> pages;  // when asked for
};

// May throw only what the C++ side allocates; MuPDF errors become a status. Without `pages` the
// page tree is not walked: only whether the file opens, its version and its page count.
InterpreterView open_for_inspection(const Bytes& bytes, const std::optional<std::string>& password,
                                    bool pages = true);

// The page tree's objects read once for the walks over it, whole or (with keys) in part as
// cos::Document::get_keys reads them.
class TreeReader {
public:
    explicit TreeReader(const cos::Document& document, std::span<const std::string_view> keys = {});
    // Reads the tree below the catalog's /Pages now, level by level, on several threads when it is long.
    void read_ahead();
    // What was read ahead, or the object read now.
    cos::ObjectRef get(std::uint32_t number) const;
    // What was read ahead, without taking a hold on it: it lives as long as the reader.
    const cos::Object* held(std::uint32_t number) const;
    // How many objects were read ahead.
    std::size_t size() const { return read_.size(); }
    const cos::Document& document() const { return document_; }

private:
    const cos::ObjectRef* read_ahead_ref(std::uint32_t number) const;
    cos::ObjectRef read_now(std::uint32_t number) const;

    const cos::Document& document_;
    std::span<const std::string_view> keys_;  // borrowed: the caller's constant
    std::vector<std::pair<std::uint32_t, cos::ObjectRef>> read_;  // by number
};

// The page boxes read by the object layer the way the interpreter reads them, or nothing where
// the two might differ (page counts in the tree that do not add up, odd /Parent chains, nulls).
std::optional<std::vector<PageBoxes>> object_layer_boxes(const cos::Document& document,
                                                         const std::vector<pagetree::Page>& pages);
// The same for pages listed through `tree` (which must read at least /Type, /Kids, /Count,
// /Parent, /MediaBox, /CropBox and /Rotate).
std::optional<std::vector<PageBoxes>> object_layer_boxes(const TreeReader& tree,
                                                         const std::vector<pagetree::PageNode>& pages,
                                                         const std::optional<std::uint64_t>* counted = nullptr);

// The pages below the catalog's /Pages when every inner node states how many pages lie below it
// and the counts add up; none otherwise. object_layer_boxes asks this unless given `counted`.
std::optional<std::uint64_t> counted_tree_pages(const TreeReader& tree);

// The boxes of the pages the walk listed, from the values the walk gave them.
std::vector<PageBoxes> walked_boxes(const cos::Document& document, const std::vector<pagetree::PageNode>& pages);

// The walk's pages as the interpreter is given them; null for none.
PageObjects listed_pages(const std::vector<pagetree::PageNode>& pages);

}  // namespace qw::render::detail
