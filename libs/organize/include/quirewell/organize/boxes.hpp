// The five boundary boxes of the pages, and changing one box of chosen pages.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "quirewell/organize/organize.hpp"

namespace qw::organize {

struct PageBoxes {
    Rect media, crop, bleed, trim, art;
    friend bool operator==(const PageBoxes&, const PageBoxes&) = default;
};

// The enumerator's name is the page-dictionary key.
enum class BoxKind : std::uint8_t { MediaBox, CropBox, BleedBox, TrimBox, ArtBox };

std::string_view box_key(BoxKind kind);

struct BoxChange {
    enum class Kind : std::uint8_t {
        Remove,     // back to the default
        Rectangle,  // x0, y0, x1, y1 in any corner order
        Margins,    // left, bottom, right, top, inward from the media box
    };
    Kind kind = Kind::Remove;
    std::array<double, 4> values{};

    static BoxChange remove() { return {}; }
    static BoxChange rectangle(double x0, double y0, double x1, double y1) { return {Kind::Rectangle, {x0, y0, x1, y1}}; }
    static BoxChange margins(double left, double bottom, double right, double top) {
        return {Kind::Margins, {left, bottom, right, top}};
    }
};

// A box as a normalised rectangle of four finite numbers; none when it does not read.
std::optional<Rect> read_box(const cos::Document& document, const cos::Object* value);

// One entry per page; unreadable boxes fall back to their defaults.
Result<std::vector<PageBoxes>> page_boxes(const cos::Document& document);

// Every check runs before the first page is changed.
Result<void> set_page_boxes(cos::Document& document, const std::vector<std::size_t>& pages, BoxKind kind,
                            const BoxChange& change);

}  // namespace qw::organize
