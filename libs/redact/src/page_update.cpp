/*
 * Saves a page whose content streams were rewritten and keeps its resources in step. Changed
 * streams become new objects, unchanged ones keep their entries, and the resources are then
 * recomputed from the content before and after. The page dictionary is updated last, once its new
 * streams exist.
 */
#include "page_update.hpp"

#include <set>

#include "quirewell/filters/stream.hpp"

namespace qw::redact::detail {

// The streams are read as one, as an operation may span two of them.
std::set<cos::Bytes> used_names(std::span<const std::vector<std::uint8_t>> streams, cos::BytesView category) {
    return interp::used_names(content::decode(join_streams(streams)), category);
}

cos::Dictionary page_resources(const cos::Document& document, const cos::Dictionary& page) {
    if (const auto* r = page.get("Resources"))
        if (auto d = resolve_dictionary(document, *r)) return std::move(*d);
    return {};
}

Result<std::optional<std::vector<std::vector<std::uint8_t>>>> store_rewritten_page(
    cos::Document& document, const pagetree::Page& page, const PageContents& contents, cos::Dictionary resources,
    const interp::Outcome& outcome, bool drop_added_marker) {
    auto entries = contents.entries;
    auto after = contents.decoded;
    bool rewritten = false;
    // The index k pairs an outcome stream with its entry and its decoded bytes, so
    // contents.decoded must be as long as the entries.
    for (std::size_t k = 0; k < outcome.streams.size() && k < entries.size(); ++k) {
        if (!outcome.streams[k]) continue;
        const auto old = document.resolve(entries[k]);
        cos::Dictionary dict;
        if (const auto* s = old->as_stream()) dict = s->dict;
        dict.remove("Length");
        if (drop_added_marker) dict.remove("QWAdded");
        // The new data goes into a new object, so anything else that refers to the old stream
        // still sees its old content.
        const auto id = document.add_object(cos::Object(filters::compress_stream(std::move(dict), *outcome.streams[k])));
        entries[k] = cos::Object(id);
        after[k] = *outcome.streams[k];
        rewritten = true;
    }
    // Added XObjects or resources need a page update even when no stream changed.
    if (!rewritten && outcome.added_xobjects.empty() && outcome.added_resources.empty()) return std::nullopt;

    // An original that no remaining content uses must not stay named, or the full rewrite keeps it.
    resources = interp::rewritten_resources(document, std::move(resources), outcome,
                                            content::decode(join_streams(contents.decoded)),
                                            content::decode(join_streams(after)));

    auto updated = document.update_dictionary(page.id, [&](cos::Dictionary& d) {
        d.set("Contents", cos::Object(cos::Array(entries.begin(), entries.end())));
        d.set("Resources", cos::Object(std::move(resources)));
    });
    if (!updated) return std::unexpected(Error::from_pdf(std::move(updated.error())));
    return after;
}

}  // namespace qw::redact::detail
