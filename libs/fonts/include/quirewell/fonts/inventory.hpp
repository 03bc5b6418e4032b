// The fonts a document's pages use, as the document inspection lists them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/cos/document.hpp"

namespace qw::fonts {

struct FontEntry {
    std::string name;
    std::string subtype;
    std::optional<std::string> encoding;
    bool embedded = false;
    bool subset = false;
};

// The fonts of the pages whose /Resources values (null for none) are given, in page order; each
// name, subtype and embedding once, in the order the pages use them.
std::vector<FontEntry> page_fonts(const cos::Document& document, std::span<const cos::Object* const> resources);

// The fonts of consecutive page ranges, in page order, as one reading over all of them lists them.
std::vector<FontEntry> joined_fonts(std::vector<std::vector<FontEntry>> parts);

}  // namespace qw::fonts
