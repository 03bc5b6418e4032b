// What the side panel asks for in one frame, carried out by its router after the panel is drawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/organize/outline.hpp"
#include "quirewell/sign/certificate.hpp"

namespace qw::ui {

struct AccessibilityRequest {
    enum class Kind : std::uint8_t { Fix, Skip, RunCheck, SaveReport, Options, GoToPage };
    Kind kind = Kind::RunCheck;
    std::uint8_t rule = 0;
    std::uint64_t page = 0;
};
struct ComparisonRequest {
    enum class Kind : std::uint8_t { GoTo, Mark, Report, Close };
    Kind kind = Kind::Close;
    std::size_t index = 0;
};
struct SignatureRequest {
    enum class Kind : std::uint8_t { ValidateAll, GoToPage, Trust, ViewSigned, SignField, ExportCertificate, ShowCertificates };
    Kind kind = Kind::ValidateAll;
    std::uint64_t page = 0;
    std::size_t index = 0;
    std::string field;
    std::vector<sign::Certificate> certificates;  // Trust and ExportCertificate: the first
    std::uint64_t signed_length = 0;              // ViewSigned
};
// A bookmark panel, header or command request; paths name bookmarks from the top level.
struct BookmarkRequest {
    enum class Kind : std::uint8_t { Add, StartRename, CommitRename, SetDestination, Delete, MoveUp, MoveDown, Indent, Outdent };
    Kind kind = Kind::Add;
    organize::BookmarkPath path;
    std::string title;  // CommitRename
};
// What the side panel asks for in one frame, carried out after it is drawn, in field order.
struct PanelRequests {
    bool close = false;
    std::optional<engine::EditOp> edit;
    std::optional<std::string> tool;
    std::optional<AccessibilityRequest> accessibility;
    std::optional<ComparisonRequest> comparison;
    std::optional<SignatureRequest> signature;
    std::optional<std::pair<std::size_t, bool>> attachment;  // index, open
    std::optional<std::pair<std::size_t, bool>> layer;       // layer, visible
    std::optional<std::pair<std::uint64_t, std::optional<std::array<float, 4>>>> page;
    std::optional<std::uint64_t> expand;  // bookmark expand depth, read in the same frame
    bool new_bookmark = false;
    std::optional<BookmarkRequest> bookmark;
};

}  // namespace qw::ui
