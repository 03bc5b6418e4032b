// Documents loaded for tests: a file that does not load fails the test and gives an empty document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/cos/document.hpp"
#include "quirewell/test_support/pdf_builder.hpp"

namespace qw::testing {

cos::Document load(const std::string& bytes, std::optional<std::string_view> password = std::nullopt);
cos::Document load(std::span<const std::uint8_t> bytes);
cos::Document load(const PdfBuilder& builder);
cos::Document load_file(const std::filesystem::path& path);

}  // namespace qw::testing
