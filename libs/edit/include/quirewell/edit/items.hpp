// Text boxes and pictures added to pages: each is a stream marked Added whose /QWAdded record keeps
// the item's parameters, so it can be listed, redrawn and deleted later.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/edit/error.hpp"

namespace qw::edit {

enum class ItemFont : std::uint8_t { Helvetica = 0, Times = 1, Courier = 2 };

struct TextItem {
    std::string text;
    std::array<double, 4> rect{0, 0, 0, 0};  // view coordinates: x0 y0 x1 y1
    double size = 12;
    std::array<double, 3> color{0, 0, 0};
    bool bold = false, italic = false;
    ItemFont font = ItemFont::Helvetica;
    std::uint8_t align = 0;  // 0 left, 1 centred, 2 right, 3 justified
    friend bool operator==(const TextItem&, const TextItem&) = default;
};

struct ImageItem {
    std::array<double, 4> rect{0, 0, 0, 0};
    std::array<double, 4> crop{0, 0, 0, 0};  // fractions cut at the left, bottom, right and top
    cos::ObjectId image;
    std::uint8_t rotate = 0;  // quarter turns counter-clockwise
    bool flip_h = false, flip_v = false;
    friend bool operator==(const ImageItem&, const ImageItem&) = default;
};

struct Item {
    std::variant<TextItem, ImageItem> value;
    // A copy with the rectangle replaced.
    Item with_rect(const std::array<double, 4>& rect) const;
    friend bool operator==(const Item&, const Item&) = default;
};

struct ListedItem {
    Item item;
    std::size_t page = 0;
    cos::ObjectId stream;
};

std::vector<ListedItem> list_items(const cos::Document& document);
Result<std::size_t> add_item(cos::Document& document, std::uint64_t page_index, const Item& item);
Result<void> update_item(cos::Document& document, std::uint64_t page_index, std::uint64_t item_index, const Item& item);
Result<void> delete_item(cos::Document& document, std::uint64_t page_index, std::uint64_t item_index);

Result<ListedItem> find_item(const cos::Document& document, std::uint64_t page_index, std::uint64_t item_index);
Result<cos::ObjectId> write_item(cos::Document& document, std::uint64_t page_index, const Item& item,
                                 std::optional<cos::ObjectId> replace);
std::vector<std::string> wrap_item_text(const TextItem& item);
// The numbers of an array (others skipped); empty for anything else.
std::vector<double> read_numbers(const cos::Document& document, const cos::Object* object);

}  // namespace qw::edit
