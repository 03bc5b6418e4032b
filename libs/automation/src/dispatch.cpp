#include "quirewell/automation/dispatch.hpp"

#include <string>

namespace qw::automation {

namespace {

std::string accepted_names(const json* properties) {
    std::string out;
    if (!properties) return out;
    for (const auto& [key, value] : properties->items()) {
        if (!out.empty()) out += ", ";
        out += key;
    }
    return out;
}

}  // namespace

Result<const Tool*> check_call(std::string_view name, json& arguments) {
    if (arguments.is_null()) arguments = json::object();
    if (!arguments.is_object()) return std::unexpected(ToolError::invalid("arguments must be a JSON object"));

    const Tool* tool = tools::TOOLS.find(name);
    if (!tool) return std::unexpected(ToolError::unknown_tool(std::string(name)));

    const json& schema = tool->input_schema;
    const json* properties = nullptr;
    if (auto it = schema.find("properties"); it != schema.end() && it->is_object()) properties = &*it;
    for (const auto& [key, value] : arguments.items()) {
        if (properties && properties->contains(key)) continue;
        return std::unexpected(ToolError::invalid(
            fmt::format("{}: unknown argument {} (expected: {})", name, key, accepted_names(properties))));
    }

    if (auto it = schema.find("required"); it != schema.end() && it->is_array()) {
        for (const json& required : *it) {
            if (!required.is_string()) continue;
            const std::string& member = required.get_ref<const std::string&>();
            if (!find_arg(arguments, member))
                return std::unexpected(ToolError::invalid(fmt::format("{}: missing argument {}", name, member)));
        }
    }
    return tool;
}

}  // namespace qw::automation
