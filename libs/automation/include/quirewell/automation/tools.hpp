// The tool catalogue: the fixed, ordered table of the tools the automation server offers, with the
// JSON Schema of each tool's arguments. Data only; what the tools do lives elsewhere.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qw::automation {

// One catalogue entry. The texts are constants that live for the whole run.
struct Tool {
    std::string_view name;         // lower-case words joined by underscores, unique
    std::string_view title;
    std::string_view description;
    std::optional<std::string_view> command;  // desktop command id it automates
    nlohmann::json input_schema;   // always an object schema
    bool read_only = false;        // changes no open document
    bool destructive = false;      // can remove content or overwrite a file
};

namespace tools {

constexpr std::size_t kToolCount = 123;

// A fresh table of kToolCount entries in catalogue order, owned by the caller.
std::vector<Tool> tool_table();

// The process-wide table: built by tool_table() on first use (thread-safe), never changed.
struct SharedTable {
    const std::vector<Tool>& operator*() const;
    const std::vector<Tool>* operator->() const { return &**this; }
    std::vector<Tool>::const_iterator begin() const { return (**this).begin(); }
    std::vector<Tool>::const_iterator end() const { return (**this).end(); }
    std::size_t size() const { return (**this).size(); }
    const Tool& operator[](std::size_t i) const { return (**this)[i]; }
    // The entry of that name (names are unique); null when there is none. Builds only the schemas
    // of the feature areas searched until it is found, not the whole table.
    const Tool* find(std::string_view name) const;
    // The first entry, in catalogue order, that automates the command; null when there is none.
    const Tool* find_command(std::string_view command) const;
};
inline constexpr SharedTable TOOLS{};

// Schema building blocks.

// {"additionalProperties":false,"properties":…,"required":[…],"type":"object"}
nlohmann::json object_schema(nlohmann::json properties, std::initializer_list<std::string_view> required);
// Document id from doc_open or doc_list.
nlohmann::json doc_property();
// #RRGGBB or a colour name.
nlohmann::json colour_property();
// [x, y] in points from the top-left of the displayed page.
nlohmann::json point();
// Positions in the bookmark tree; the description begins with the prefix and a colon.
nlohmann::json position_path(std::string_view prefix);
// At least one 1-based page number; the description ends with the suffix and a period.
nlohmann::json page_list(std::string_view suffix);
// Adds doc, id, page and index (replacing those names); a non-object comes back unchanged.
nlohmann::json comment_reference(nlohmann::json properties);
// File to write, or open the result instead.
nlohmann::json out_property();
// Also open the result as a new document.
nlohmann::json open_property();

}  // namespace tools
}  // namespace qw::automation
