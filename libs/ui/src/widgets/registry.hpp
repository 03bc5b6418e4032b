// The widget registry: the tree of what the interface drew, for the remote channel to read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qw::ui {

enum class Role : std::uint8_t {
    Unknown, Window, Dialog, Group, Button, CheckBox, RadioButton, Label, Heading, TextInput, PasswordInput,
    ComboBox, MenuItem, Row, Tab, Slider, TreeItem, Image, Text,
};
// "Button", "CheckBox", "TextInput", ...
std::string_view to_string(Role role);

enum class Toggled : std::uint8_t { False, True, Mixed };

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Node {
    std::uint64_t id = 0;
    std::optional<std::uint64_t> parent;
    Role role = Role::Unknown;
    std::optional<std::string> label, value, description;
    std::optional<Rect> rect;
    std::optional<Rect> text_box;  // where its text was drawn, all of it
    bool cut = false;              // part of that text fell outside the room it was drawn in
    std::optional<Rect> clip;      // the part of its window that shows
    bool scrolls = false;          // that window, or one around it, scrolls
    std::optional<Toggled> toggled;
    std::optional<bool> selected;
    bool disabled = false;
    bool clickable = false;
    bool modal = false;  // a modal dialog: everything outside it is disabled
    bool focused = false;  // has the keyboard
    std::vector<std::uint64_t> children;
};

class Registry {
public:
    // Recording costs nothing while disabled (the remote channel is closed).
    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    // Starts a frame: pending clicks become due, the nodes of the new frame start empty.
    void begin_frame();
    // Ends it: nodes outside an open modal become disabled, and the tree is published.
    void end_frame();

    // An id unique in this frame for a stable base id (the toolkit's id of the widget).
    std::uint64_t unique_id(std::uint64_t base);
    // Records a node under the current parent; returns its id (0 while disabled).
    std::uint64_t record(Node node);
    void push_parent(std::uint64_t id);
    // Names the node recorded last, for a field whose caption is drawn beside it.
    void set_last_label(std::string label);
    // The box the text of node `id` (of this frame) was drawn in, and whether part of it was cut.
    void set_text_box(std::uint64_t id, Rect box, bool cut);
    void pop_parent();

    // Fills in a node's clip and scrolls when its recorder did not (the toolkit's layer sets it).
    using Room = void (*)(Node&);
    static void set_room(Room room) { room_ = room; }

    // Code points drawn with the fallback mark in the frame being built; published with it.
    void set_missing_glyphs(std::size_t count) { missing_glyphs_ = count; }
    std::size_t missing_glyphs() const { return published_missing_glyphs_; }

    // The last finished frame's nodes, in drawing order.
    const std::vector<Node>& nodes() const { return published_; }
    const Node* find(std::uint64_t id) const;

    // A click on `id` that the widget performs on the next frame, once.
    void request_click(std::uint64_t id) { requested_.insert(id); }
    // True once for a due click on `id`; works whether recording is on or not.
    bool take_click(std::uint64_t id);

private:
    bool enabled_ = false;
    static inline Room room_ = nullptr;
    std::size_t missing_glyphs_ = 0, published_missing_glyphs_ = 0;
    std::vector<Node> building_, published_;
    std::unordered_map<std::uint64_t, std::size_t> index_;  // id to position in building_
    std::unordered_map<std::uint64_t, std::size_t> published_index_;
    std::vector<std::uint64_t> parents_;
    std::set<std::uint64_t> requested_, due_;
};

}  // namespace qw::ui
