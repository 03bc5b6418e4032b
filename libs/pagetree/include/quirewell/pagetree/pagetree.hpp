// The pages of a document in order, with inherited attributes, and their geometry as displayed.
// Nothing here changes the document or fails: damage gives an empty list or default values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/cos/page_walk.hpp"

namespace qw::pagetree {

using cos::kMaxKidReferences;
using cos::kMaxTreeNodes;

// A page: its dictionary with /Resources, /MediaBox, /CropBox and /Rotate inherited from the
// nearest ancestor appended where the page lacks them, and the reference it was reached by.
struct Page {
    cos::Dictionary dictionary;
    cos::ObjectId id;
};

// /Resources, /MediaBox, /CropBox and /Rotate as found on the nearest ancestor; empty where none has it.
using InheritedAttributes = cos::InheritedAttributes;

// A page as the walk reached it, without copying its dictionary: the object as read and what it
// inherits. get() answers as Page::dictionary.get() would.
struct PageNode {
    cos::ObjectId id;
    cos::ObjectRef object;                                // a dictionary or a stream
    std::shared_ptr<const InheritedAttributes> inherited;  // never null

    const cos::Dictionary& own() const { return *object->dict(); }
    const cos::Object* get(std::string_view key) const;
    // The Page list_pages gives for it.
    Page page() const;
};

// x0 <= x1 and y0 <= y1, in default user space units.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect kDefaultMediaBox{0, 0, 612, 792};  // US Letter, when a page gives no usable box
// A page box the page interpreter reads with a side this short or none is shown as A4 from its
// lower left corner.
constexpr double kTinyPageSide = 1.0 / 4096;
constexpr double kA4Width = 595.2756, kA4Height = 841.8898;

// Maps (u, v) on the page as displayed to page space: x = a*u + c*v + e, y = b*u + d*v + f.
struct PageGeometry {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    friend bool operator==(const PageGeometry&, const PageGeometry&) = default;
};

// Depth-first, left to right; a page reached twice through the same reference is listed once.
// The walk is iterative with no depth limit below kMaxTreeNodes nodes. A loop ends at the node
// visited before and the walk goes on with its siblings; loops and inner nodes whose /Count
// differs from the pages found below them are added to the document's warnings.
std::vector<Page> list_pages(const cos::Document& document);

// The same pages, read faster when only a few entries are needed: each page's dictionary holds at
// least its own entries with these keys and the inherited attributes among them.
std::vector<Page> list_pages(const cos::Document& document, std::span<const std::string_view> keys);
// The same walk reading the tree's objects through `fetch`, which gives each object at least its
// /Type, /Kids, the inherited attributes wanted and what the caller needs (as get_keys does).
std::vector<Page> list_pages(const cos::Document& document, const std::function<cos::ObjectRef(cos::ObjectId)>& fetch);

// The pages of list_pages(document, fetch), each holding the object `fetch` gave.
std::vector<PageNode> list_page_nodes(const cos::Document& document,
                                      const std::function<cos::ObjectRef(cos::ObjectId)>& fetch);
// The pages of list_pages(document, keys), without copying their dictionaries.
std::vector<PageNode> list_page_nodes(const cos::Document& document, std::span<const std::string_view> keys);

// The page object ids of list_pages, in the same order, without inherited attributes. None when
// the trailer has no /Root reference to a catalog with a /Pages reference.
std::optional<std::vector<cos::ObjectId>> page_ids(const cos::Document& document);

// A rectangle from an array of four finite numbers (after resolving); none for a missing value.
std::optional<Rect> read_rect(const cos::Document& document, const cos::Object* value);

// A page box as the page interpreter reads it: the first four elements of an array, any missing or
// not a finite number as 0, corners put in order; none for a value that is no array.
std::optional<Rect> read_page_box(const cos::Document& document, const cos::Object* value);

// The media box clipped by the crop box when they overlap, both read by read_page_box (a page
// without a media box array is US Letter); a box with a side of kTinyPageSide or less is A4 from its
// lower left corner, as the page interpreter shows it.
Rect visible_box(const cos::Dictionary& page, const cos::Document& document);

// The box the page interpreter shows the page in: visible_box, except that a page without a media
// box array is shown as an A4 page from 0 0.
Rect shown_box(const cos::Dictionary& page, const cos::Document& document);

// 0, 90, 180 or 270.
int rotation(const cos::Dictionary& page, const cos::Document& document);

// Above this, Roman page labels fall back to decimal so a label stays short.
constexpr std::uint64_t kMaxRomanLabel = 9'999;

// Lower-case Roman numeral ("" for 0, 4000 gives "mmmm"); decimal digits above kMaxRomanLabel.
std::string roman_lower(std::uint64_t n);

PageGeometry page_geometry(const cos::Dictionary& page, const cos::Document& document);

// (width, height) as displayed: swapped for a rotation of 90 or 270.
std::pair<double, double> page_size(const cos::Dictionary& page, const cos::Document& document);

}  // namespace qw::pagetree
