// PDF/A-2b and -3b: the targeted checks and the in-place conversion.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/preflight/error.hpp"
#include "quirewell/preflight/metadata.hpp"

namespace qw::preflight {

// Action types PDF/A does not allow.
inline constexpr std::array<std::string_view, 13> FORBIDDEN_ACTIONS = {
    "Launch", "Sound", "Movie", "ResetForm", "ImportData", "Hide", "SetOCGState",
    "Rendition", "Trans", "GoTo3DView", "JavaScript", "NOP", "SetState"};

// Annotation subtypes that carry multimedia.
inline constexpr std::array<std::string_view, 5> MULTIMEDIA_SUBTYPES = {"3D", "Sound", "Movie", "Screen",
                                                                        "RichMedia"};

struct Finding {
    std::string clause;               // ISO 19005 clause, e.g. "6.6.2.1"
    std::string message;
    std::optional<std::size_t> page;  // 0-based; none for document-wide problems
    bool fixable = false;             // the conversion works on it

    friend bool operator==(const Finding&, const Finding&) = default;
};

// (message, clause, page): what makes two findings the same.
struct FindingKey {
    std::string message;
    std::string clause;
    std::optional<std::size_t> page;
    friend bool operator==(const FindingKey&, const FindingKey&) = default;
};
struct FindingKeyHash {
    std::size_t operator()(const FindingKey& key) const noexcept;
};
using FindingKeys = std::unordered_set<FindingKey, FindingKeyHash>;

// Adds the finding's key to the set; true when it was there already.
bool finding_seen(FindingKeys& seen, const Finding& finding);

// Every object number the document lists, ascending, with its recorded generation and object.
std::vector<std::pair<cos::ObjectId, cos::ObjectRef>> document_objects(const cos::Document& document);

// The catalog's /OutputIntents holds a /GTS_PDFA1 intent with a /DestOutputProfile.
bool has_pdfa_output_intent(const cos::Document& document);

// The document's problems for the level, in test order, without duplicates. Never fails.
std::vector<Finding> check_pdfa(const cos::Document& document, PdfaLevel level);

// The object, resolved, is null or a dictionary whose /S names a forbidden action type.
bool is_forbidden_action(const cos::Document& document, const cos::Object& object);

// Changes the document in place so that the fixable findings go away, and returns the findings it
// could not fix. The metadata identifies the file as the level only when none remain.
Result<std::vector<Finding>> convert_pdfa(cos::Document& document, PdfaLevel level);

}  // namespace qw::preflight
