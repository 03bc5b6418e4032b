#include "quirewell/automation/contract.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quirewell/cos/json_text.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation {

namespace {

constexpr std::string_view kAnInteger = "an integer";
constexpr std::string_view kAString = "a string";
constexpr std::string_view kStrings = "an array of strings";
constexpr std::string_view kANumber = "a number";
constexpr std::string_view kABoolean = "true or false";
constexpr std::string_view kIntegers = "an array of integers";
constexpr std::string_view kPositions = "1-based positions";

ToolError must_be(std::string_view name, std::string_view kind) {
    return ToolError::invalid(::fmt::format("{} must be {}", name, kind));
}

ToolError missing(std::string_view name) { return ToolError::invalid(::fmt::format("missing argument {}", name)); }

}  // namespace

// ---- errors ----

ToolError ToolError::from_engine(const engine::Error& error) { return failed(engine::to_string(error), error.cause()); }

ToolError ToolError::from_sign(const sign::Error& error) {
    return failed(sign::to_string(error), engine::cause_of(error));
}

ToolError ToolError::from_open(const render::OpenError& error) {
    if (error.kind == render::OpenError::Kind::Limit) return failed(render::to_string(error), engine::Cause::Limit);
    return failed(render::to_string(error));
}

ToolError ToolError::from_image_encoding(const create::Error& error) {
    return failed(error.display(), engine::cause_of(error));
}

ToolError ToolError::io(const std::filesystem::path& path, std::error_code error) {
    return failed(::fmt::format("{}: {}", path_text(path), os_error_text(error)), engine::Cause::Io);
}

ToolError ToolError::from_io(std::error_code error) { return failed(os_error_text(error), engine::Cause::Io); }

engine::Cause ToolError::cause() const {
    if (const auto* f = std::get_if<Failed>(&value)) return f->cause;
    if (is_invalid_argument()) return engine::Cause::InvalidArgument;
    return engine::Cause::NotFound;  // an unknown tool
}

std::string ToolError::fmt() const {
    if (const auto* unknown = std::get_if<UnknownTool>(&value)) return ::fmt::format("unknown tool {}", unknown->name);
    if (const auto* invalid = std::get_if<InvalidArgument>(&value)) return invalid->message;
    return std::get<Failed>(value).message;
}

std::string to_string(const ToolError& error) { return error.fmt(); }

// ---- outputs ----

// Items are moved in: a braced list would copy them, the whole JSON tree or PNG included.
ToolResult ToolResult::of_json(json value) {
    ToolResult out;
    out.items.push_back(ToolOutput{ToolOutput::Json{std::move(value)}});
    return out;
}

ToolResult ToolResult::of_png(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bytes) {
    ToolResult out;
    out.items.push_back(ToolOutput{ToolOutput::Png{width, height, std::move(bytes)}});
    return out;
}

const json* ToolResult::structured() const {
    for (const ToolOutput& item : items)
        if (const auto* j = std::get_if<ToolOutput::Json>(&item.value); j && j->value.is_object()) return &j->value;
    return nullptr;
}

// ---- readers ----

const json* find_arg(const json& args, std::string_view name) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::int64_t> as_int64(const json& value) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

Result<std::optional<std::int64_t>> opt_int(const json& args, std::string_view name) {
    const json* value = find_arg(args, name);
    if (!value) return std::nullopt;
    if (auto v = as_int64(*value)) return *v;
    return std::unexpected(must_be(name, kAnInteger));
}

Result<std::int64_t> arg_int(const json& args, std::string_view name) {
    auto value = opt_int(args, name);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value) return std::unexpected(missing(name));
    return **value;
}

Result<std::optional<std::string_view>> opt_str(const json& args, std::string_view name) {
    const json* value = find_arg(args, name);
    if (!value) return std::nullopt;
    if (!value->is_string()) return std::unexpected(must_be(name, kAString));
    return std::string_view(value->get_ref<const std::string&>());
}

Result<std::string_view> arg_str(const json& args, std::string_view name) {
    auto value = opt_str(args, name);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value) return std::unexpected(missing(name));
    return **value;
}

Result<std::vector<std::string>> arg_str_list(const json& args, std::string_view name) {
    const json* value = find_arg(args, name);
    if (!value) return std::unexpected(missing(name));
    if (!value->is_array()) return std::unexpected(must_be(name, kStrings));
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const json& element : *value) {
        if (!element.is_string()) return std::unexpected(must_be(name, kStrings));
        out.push_back(element.get<std::string>());
    }
    return out;
}

Result<std::optional<double>> opt_number(const json& args, std::string_view name) {
    const json* value = find_arg(args, name);
    if (!value) return std::nullopt;
    if (!value->is_number()) return std::unexpected(must_be(name, kANumber));
    return value->get<double>();
}

Result<std::optional<bool>> opt_bool(const json& args, std::string_view name) {
    const json* value = find_arg(args, name);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) return std::unexpected(must_be(name, kABoolean));
    return value->get<bool>();
}

Result<std::optional<std::vector<std::int64_t>>> opt_int_list(const json& args, std::string_view name) {
    const json* value = find_arg(args, name);
    if (!value) return std::nullopt;
    if (!value->is_array()) return std::unexpected(must_be(name, kIntegers));
    std::vector<std::int64_t> out;
    out.reserve(value->size());
    for (const json& element : *value) {
        const auto v = as_int64(element);
        if (!v) return std::unexpected(must_be(name, kIntegers));
        out.push_back(*v);
    }
    return out;
}

Result<std::optional<std::vector<std::size_t>>> opt_path(const json& args, std::string_view name) {
    auto list = opt_int_list(args, name);
    if (!list) return std::unexpected(std::move(list.error()));
    if (!*list) return std::nullopt;
    std::vector<std::size_t> out;
    out.reserve((*list)->size());
    for (std::int64_t position : **list) {
        if (position < 1) return std::unexpected(must_be(name, kPositions));
        out.push_back(static_cast<std::size_t>(position - 1));
    }
    return out;
}

Result<std::vector<std::size_t>> arg_path(const json& args) {
    constexpr std::string_view kName = "path";
    auto path = opt_path(args, kName);
    if (!path) return std::unexpected(std::move(path.error()));
    if (!*path) return std::unexpected(missing(kName));
    if ((*path)->empty()) return std::unexpected(ToolError::invalid("path must not be empty"));
    return std::move(**path);
}

// ---- results ----

json rect_json_f64(const Rect4& rect) {
    json out = json::array();
    for (double v : rect) {
        if (std::isfinite(v))
            out.push_back(v);
        else
            out.push_back(nullptr);
    }
    return out;
}

json rect_json(const std::array<float, 4>& rect) {
    return rect_json_f64({static_cast<double>(rect[0]), static_cast<double>(rect[1]), static_cast<double>(rect[2]),
                          static_cast<double>(rect[3])});
}

json rect_json(const render::Rect& rect) { return rect_json(std::array<float, 4>{rect.x0, rect.y0, rect.x1, rect.y1}); }

std::string path_text(const std::filesystem::path& path) { return cos::utf8_lossy(path.native()); }

std::string os_error_text(std::error_code error) {
    return ::fmt::format("{} (os error {})", error.message(), error.value());
}

std::string json_text(const json& value, bool pretty) {
    return value.dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::replace);
}

std::expected<json, std::string> parse_json(std::string_view text) {
    if (cos::json_nesting_depth(text) > kMaxJsonNesting)
        return std::unexpected(::fmt::format("nesting deeper than {} levels", kMaxJsonNesting));
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        return std::unexpected(std::string(cos::json_fault_text(e.what())));
    }
}

}  // namespace qw::automation
