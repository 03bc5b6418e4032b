// The plain records the application record shares with every screen: the canvas tool, the
// notice and the modals' order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qw::ui {

// The canvas tool: a kind, a sub-kind and an index.
struct Mode {
    enum class Kind : std::uint8_t {
        Select = 0, Hand, Comment, Crop, FillSign, FormField, Redact, AddText, EditText, Stamp,
        CustomStamp, Link, Sign, MarqueeZoom, Snapshot,
    };
    Kind kind = Kind::Select;
    std::uint8_t sub = 0;
    std::size_t index = 0;
    friend bool operator==(const Mode&, const Mode&) = default;
};

// The notice's text and the time it first showed (0 until it shows).
struct Notice {
    std::optional<std::string> text;
    double shown_at = 0.0;
};

// The modals in the order they take the screen: one at a time, the others wait their turn.
enum class Modal : std::uint8_t { None, Password, SaveChanges, Updates, Dialog };

}  // namespace qw::ui
