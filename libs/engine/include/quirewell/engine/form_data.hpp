// Form data out of documents: merging the values of several form-data files into one CSV table.
// Exporting one open document is Session::export_form_data.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/xfdf/xfdf.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session_fwd.hpp"

namespace qw::engine {

// One file to merge; the name appears only in messages.
struct MergeInput {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// How one file's values are read (default: xfdf::read_values); tests replace it.
using ValuesReader = std::function<xfdf::Result<std::vector<xfdf::FieldEntry>>(std::span<const std::uint8_t>)>;

// The CSV table of every input's values, one row per input that holds form data; the first input
// that cannot be read stops the merge with "{name}: {why}", and later inputs are not read.
std::expected<std::string, std::string> merge_form_data(std::span<const MergeInput> inputs,
                                                        const ValuesReader& reader = {});

// The document's form data as XFDF, FDF, XML or CSV; comments and fields flags apply to XFDF and
// FDF; the edit state's unsaved values are exported.
Result<std::vector<std::uint8_t>> export_form_data(const Session& session, DocId id, xfdf::Format format,
                                                   bool comments, bool fields);

}  // namespace qw::engine
