#include "widgets/registry.hpp"

#include <array>
#include <utility>

namespace qw::ui {

std::string_view to_string(Role role) {
    static constexpr std::array<std::string_view, 19> kNames = {
        "Unknown",   "Window",        "Dialog",   "Group",    "Button", "CheckBox", "RadioButton", "Label",    "Heading",
        "TextInput", "PasswordInput", "ComboBox", "MenuItem", "Row",    "Tab",      "Slider",      "TreeItem", "Image",
        "Text"};
    return kNames.at(static_cast<std::size_t>(role));
}

void Registry::begin_frame() {
    due_ = std::move(requested_);
    requested_.clear();
    building_.clear();
    index_.clear();
    parents_.clear();
}

void Registry::end_frame() {
    due_.clear();
    if (!enabled_) {
        published_.clear();
        published_index_.clear();
        return;
    }
    // The last modal drawn is the one on top; only its subtree stays usable.
    std::optional<std::uint64_t> modal;
    for (const Node& n : building_)
        if (n.modal) modal = n.id;
    if (modal) {
        for (Node& n : building_) {
            bool inside = false;
            for (const Node* at = &n;;) {
                if (at->id == *modal) {
                    inside = true;
                    break;
                }
                if (!at->parent) break;
                const auto it = index_.find(*at->parent);
                if (it == index_.end()) break;
                at = &building_[it->second];
            }
            if (!inside) n.disabled = true;
        }
    }
    published_ = std::move(building_);
    published_index_ = std::move(index_);
    published_missing_glyphs_ = std::exchange(missing_glyphs_, 0);
    building_.clear();
    index_.clear();
}

std::uint64_t Registry::unique_id(std::uint64_t base) {
    std::uint64_t id = base;
    for (std::uint64_t n = 1; index_.contains(id) || id == 0; ++n) id = base * 0x9E3779B97F4A7C15ull + n;
    return id;
}

std::uint64_t Registry::record(Node node) {
    if (!enabled_) return 0;
    if (room_ && !node.clip) room_(node);
    node.id = unique_id(node.id);
    if (!parents_.empty()) {
        node.parent = parents_.back();
        if (const auto it = index_.find(parents_.back()); it != index_.end())
            building_[it->second].children.push_back(node.id);
    }
    index_[node.id] = building_.size();
    building_.push_back(std::move(node));
    return building_.back().id;
}

void Registry::push_parent(std::uint64_t id) { parents_.push_back(id); }
void Registry::set_last_label(std::string label) {
    if (enabled_ && !building_.empty()) building_.back().label = std::move(label);
}
void Registry::set_text_box(std::uint64_t id, Rect box, bool cut) {
    if (!enabled_) return;
    if (const auto it = index_.find(id); it != index_.end()) {
        building_[it->second].text_box = box;
        building_[it->second].cut = cut;
    }
}
void Registry::pop_parent() {
    if (!parents_.empty()) parents_.pop_back();
}

const Node* Registry::find(std::uint64_t id) const {
    const auto it = published_index_.find(id);
    return it == published_index_.end() ? nullptr : &published_[it->second];
}

bool Registry::take_click(std::uint64_t id) { return due_.erase(id) > 0; }

}  // namespace qw::ui
