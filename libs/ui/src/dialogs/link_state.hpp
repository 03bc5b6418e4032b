// The link editor's record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qw::ui::link_ui {

// One link being created or edited; the dialog edits it in place.
struct LinkProps {
    bool existing = false;
    std::uint64_t link_index = 0;  // among the /Annots of its page
    std::string url = "https://";
    std::array<double, 3> colour{0, 0, 1};
    double width = 1;
    std::uint8_t highlight = 1;  // None, Invert, Outline, Inset
    bool visible = false;
    bool dashed = false;
    bool underline = false;
    std::array<std::uint8_t, 4> extra_style{};
    std::uint64_t page_index = 0;
    std::array<double, 4> rect{};  // page space, x0 y0 x1 y1
    std::uint64_t target_page = 1;  // 1-based
    bool open_web_page = true;
    friend bool operator==(const LinkProps&, const LinkProps&) = default;
};

}  // namespace qw::ui::link_ui
