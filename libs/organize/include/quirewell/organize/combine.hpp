// New documents from existing ones: combining, extracting pages and splitting into ranges.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quirewell/organize/import.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::organize {

constexpr std::size_t kCombineOutlineBudget = 10'000;  // bookmarks copied from one source at most
// The object caches a source being combined needs: a combine reads nearly every object once, and
// copies what it reads, so a larger cache holds little that is read again. Reading ahead fills
// half of it.
constexpr std::size_t kCombineSourceCache = 16u << 20;
// What the new document keeps of the packed objects it built again for readers: each reader holds
// what it reads while it uses it.
constexpr std::size_t kCombineTargetCache = 1u << 20;

struct CombineSource {
    std::string title;  // the top-level bookmark for this source
    std::shared_ptr<const cos::Document> document;
    std::optional<std::vector<std::size_t>> pages;  // none: every page in order
};

// Names are file data, kept as bytes: whoever writes a file under one strips folders and controls.
using EmbeddedFiles = std::vector<std::pair<cos::Bytes, cos::Object>>;

// `removed_signatures`, when given, gets the names of the signature fields copied unsigned. Once a
// source's pages are copied its caches are cut to a megabyte and the pages of its mapped file let
// go of: only its bookmarks are read from it again.
Result<cos::Document> combine(const std::vector<CombineSource>& sources,
                              std::vector<std::string>* removed_signatures = nullptr);

// Appends the source's embedded files, copied into the target.
void collect_embedded_files(cos::Document& target, const cos::Document& source, EmbeddedFiles& files);

// "name", "name (2)", "name (3)"... in list order; linear in the number of entries.
void make_names_unique(EmbeddedFiles& files);

Result<cos::Document> extract_pages(const cos::Document& source, const std::vector<std::size_t>& pages,
                                    std::vector<std::string>* removed_signatures = nullptr);
// The same from a source read once, for many extracts from one file.
Result<cos::Document> extract_pages(const ImportSource& source, const std::vector<std::size_t>& pages,
                                    std::vector<std::string>* removed_signatures = nullptr);

struct EveryNPages {
    std::size_t n = 1;
};
struct BeforePages {
    std::vector<std::size_t> pages;
};
using SplitAt = std::variant<EveryNPages, BeforePages>;

// Consecutive non-empty [start, end) ranges covering 0..count-1.
std::vector<std::pair<std::size_t, std::size_t>> split_ranges(std::size_t count, const SplitAt& rule);

}  // namespace qw::organize
