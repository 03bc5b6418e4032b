// Where a file's bytes go: every reachable object in one of sixteen categories.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quirewell/cos/document.hpp"

namespace qw::optimize {

enum class SpaceCategory : std::uint8_t {
    Images = 0,
    ContentStreams,
    Fonts,
    XObjectForms,
    StructureInfo,
    Bookmarks,
    Thumbnails,
    Comments,
    Forms,
    NamedDestinations,
    ColorSpaces,
    Shadings,
    Patterns,
    ExtGStates,
    EmbeddedFiles,
    DocumentOverhead,
};

constexpr std::size_t kSpaceCategories = 16;
constexpr std::uint64_t kObjectOverhead = 40;  // bytes added per measured object

// The name the audit table shows.
std::string_view display_name(SpaceCategory category);

struct SpaceUsage {
    std::uint64_t bytes = 0;
    double percent = 0;
    SpaceCategory category = SpaceCategory::Images;
};

using ClaimMap = std::unordered_map<std::uint32_t, SpaceCategory>;

// Sixteen rows in category order, adding up to the file length (or to what was measured, if more).
std::vector<SpaceUsage> audit_space(const cos::Document& document, std::uint64_t file_length);

void claim_objects(ClaimMap& claims, const cos::Document& document, const cos::Object& value,
                   SpaceCategory category);
void audit_resources(ClaimMap& claims, const cos::Document& document, const cos::Dictionary& resources);
cos::Dictionary resolve_dictionary(const cos::Document& document, const cos::Object* value);

}  // namespace qw::optimize
