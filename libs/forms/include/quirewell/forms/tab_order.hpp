// The order in which a viewer visits a page's widgets: the page's /Tabs rule, and moving one field a
// place earlier or later by rewriting the page's /Annots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/error.hpp"

namespace qw::forms {

// Rows /R, Columns /C, Structure /S; Annotations writes no /Tabs.
enum class TabOrder : std::uint8_t { Rows = 0, Columns = 1, Structure = 2, Annotations = 3 };

// Pages before a failing index keep their new rule.
Result<void> set_tab_order(cos::Document& document, std::span<const std::size_t> pages, TabOrder order);

// Exchanges the field with its neighbour in the page's tab order and drops the page's /Tabs so that
// viewers follow /Annots.
Result<void> order_page_widgets(cos::Document& document, std::string_view name, bool earlier);

}  // namespace qw::forms
