// The clean-up steps of the reduction pass, each switched by one option.
#pragma once

#include <span>

#include "quirewell/cos/document.hpp"
#include "quirewell/optimize/dests.hpp"
#include "quirewell/optimize/optimize.hpp"

namespace qw::optimize {

constexpr std::size_t kMaxOutlineItems = 100'000;  // outline items examined by the link step
constexpr std::size_t kMinCompressedStream = 64;   // shorter unfiltered streams are left alone

// Adds every name the object (and what it holds directly) uses as a named destination.
void collect_referenced_dest_names(NameSet& names, const cos::Object& object);

// What the link step checks an /Annots element against.
struct LinkTargets {
    PageSet pages;
    std::uint64_t page_count = 0;
    NameSet names;
    bool names_complete = true;  // false: the name tree was too deep to read whole
};

// False only for a link annotation whose destination is not valid.
bool keep_annotation(const cos::Document& document, const cos::Object& element, const LinkTargets& targets);

Result<void> discard_thumbnails(cos::Document& document, std::span<const cos::ObjectId> pages, OptimizeReport& report);
void discard_alternate_images(cos::Document& document, OptimizeReport& report);
Result<void> discard_tags(cos::Document& document, std::span<const cos::ObjectId> pages, OptimizeReport& report);
Result<void> discard_print_settings(cos::Document& document, OptimizeReport& report);
Result<void> remove_invalid_links(cos::Document& document, std::span<const cos::ObjectId> pages,
                                  OptimizeReport& report);
Result<void> remove_unreferenced_dests(cos::Document& document, OptimizeReport& report);
void flate_unencoded(cos::Document& document, OptimizeReport& report);

}  // namespace qw::optimize
