#include "page_update.hpp"

#include <set>

#include "quirewell/filters/stream.hpp"

namespace qw::redact::detail {

// The streams are read as one, as an operation may span two of them.
std::set<cos::Bytes> drawn_names(std::span<const std::vector<std::uint8_t>> streams) {
    std::set<cos::Bytes> names;
    for (const auto& op : content::decode(join_streams(streams)))
        if (op.op == "Do" && !op.operands.empty())
            if (const auto* n = op.operands[0].as_name()) names.insert(n->bytes);
    return names;
}

std::set<cos::Bytes> property_names(std::span<const std::vector<std::uint8_t>> streams) {
    std::set<cos::Bytes> names;
    for (const auto& op : content::decode(join_streams(streams)))
        if ((op.op == "BDC" || op.op == "DP") && op.operands.size() >= 2)
            if (const auto* n = op.operands[1].as_name()) names.insert(n->bytes);
    return names;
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
    for (std::size_t k = 0; k < outcome.streams.size() && k < entries.size(); ++k) {
        if (!outcome.streams[k]) continue;
        const auto old = document.resolve(entries[k]);
        cos::Dictionary dict;
        if (const auto* s = old->as_stream()) dict = s->dict;
        dict.remove("Length");
        if (drop_added_marker) dict.remove("QWAdded");
        const auto id = document.add_object(cos::Object(filters::compress_stream(std::move(dict), *outcome.streams[k])));
        entries[k] = cos::Object(id);
        after[k] = *outcome.streams[k];
        rewritten = true;
    }
    if (!rewritten && outcome.added_xobjects.empty()) return std::nullopt;

    // An original that no remaining content draws must not stay named, or the full rewrite keeps it.
    auto xobjects = interp::resource_dictionary(document, resources, "XObject");
    for (const auto& [name, id] : outcome.added_xobjects) xobjects.set(name, cos::Object(id));
    const auto before_names = drawn_names(contents.decoded);
    const auto after_names = drawn_names(after);
    for (const auto& name : before_names)
        if (!after_names.contains(name)) xobjects.remove(name);
    if (resources.contains_key("XObject") || !xobjects.empty())
        resources.set("XObject", cos::Object(std::move(xobjects)));
    if (!outcome.added_properties.empty()) {
        // The originals still carry the texts that were dropped.
        auto properties = interp::resource_dictionary(document, resources, "Properties");
        for (const auto& [name, id] : outcome.added_properties) properties.set(name, cos::Object(id));
        const auto used_after = property_names(after);
        for (const auto& name : property_names(contents.decoded))
            if (!used_after.contains(name)) properties.remove(name);
        resources.set("Properties", cos::Object(std::move(properties)));
    }

    auto updated = document.update_dictionary(page.id, [&](cos::Dictionary& d) {
        d.set("Contents", cos::Object(cos::Array(entries.begin(), entries.end())));
        d.set("Resources", cos::Object(std::move(resources)));
    });
    if (!updated) return std::unexpected(Error::from_pdf(std::move(updated.error())));
    return after;
}

}  // namespace qw::redact::detail
