#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "quirewell/organize/organize.hpp"

namespace qw::organize {
namespace {

// Inheritable page attributes, in the order they are looked up and appended.
constexpr std::array<std::string_view, 4> kInherited{"Resources", "MediaBox", "CropBox", "Rotate"};

}  // namespace

std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::NoPageTree: return "the document has no page tree";
        case Error::Kind::NoSuchPage: return fmt::format("page {} does not exist", error.page);
        case Error::Kind::LastPage: return "a document must keep at least one page";
        case Error::Kind::Invalid:
        case Error::Kind::Message: return error.text;
        case Error::Kind::Pdf: return cos::to_string(error.pdf);
    }
    return error.text;
}

Result<cos::ObjectId> pages_root(const cos::Document& document) {
    const auto root = document.root_ref();
    if (!root) return std::unexpected(Error::no_page_tree());
    const cos::ObjectRef catalog = document.get(*root);
    const cos::Dictionary* dict = catalog->dict();
    if (!dict) return std::unexpected(Error::no_page_tree());
    const auto pages = dict->get_reference("Pages");
    if (!pages) return std::unexpected(Error::no_page_tree());
    return *pages;
}

Result<std::vector<PageEntry>> collect_pages(const cos::Document& document) {
    if (auto root = pages_root(document); !root) return std::unexpected(root.error());
    std::vector<PageEntry> entries;
    // A document kept packed (a combined one) has its pages read for the attributes alone: they
    // list thousands of links. One read from a file caches each page whole, as its copy reads it.
    const auto nodes = document.keeps_objects_packed()
                           ? pagetree::list_page_nodes(document, kInherited)
                           : pagetree::list_page_nodes(document, [&](cos::ObjectId id) { return document.get(id); });
    entries.reserve(nodes.size());
    for (const pagetree::PageNode& page : nodes) {
        PageEntry entry{page.id, {}};
        // The page's own value first, else the nearest ancestor's.
        for (std::string_view key : kInherited)
            if (const cos::Object* value = page.get(key)) entry.attributes.set(key, value->clone());
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// Whether the page of a document kept packed already names `root` as its parent and holds each
// attribute the entry would give it, read for those entries alone (a combined document's pages
// list thousands of links): then writing the tree leaves it as it is. A document read from a file
// has each page written again, as it always had.
bool page_in_place(const cos::Document& document, const PageEntry& entry, cos::ObjectId root) {
    static constexpr std::array<std::string_view, kInherited.size() + 1> kKeys = [] {
        std::array<std::string_view, kInherited.size() + 1> keys{};
        std::ranges::copy(kInherited, keys.begin());
        keys.back() = "Parent";
        return keys;
    }();
    if (!document.keeps_objects_packed() || document.generation_of(entry.id.number) != entry.id.generation) return false;
    const cos::ObjectRef page = document.get_keys(entry.id.number, kKeys);
    const cos::Dictionary* dict = page->as_dictionary();
    if (!dict) return false;
    const cos::Object* parent = dict->get("Parent");
    if (!parent || !parent->as_reference() || *parent->as_reference() != root) return false;
    return std::ranges::all_of(kInherited, [&](std::string_view key) {
        return dict->contains_key(key) || !entry.attributes.get(key);
    });
}

}  // namespace

Result<void> write_page_tree(cos::Document& document, const std::vector<PageEntry>& pages) {
    const auto root = pages_root(document);
    if (!root) return std::unexpected(root.error());
    cos::Array kids;
    kids.reserve(pages.size());
    for (const PageEntry& entry : pages) {
        if (page_in_place(document, entry, *root)) {
            kids.emplace_back(entry.id);
            continue;
        }
        auto stored = document.update_dictionary(entry.id, [&](cos::Dictionary& dict) {
            for (std::string_view key : kInherited) {
                if (dict.contains_key(key)) continue;
                if (const cos::Object* value = entry.attributes.get(key)) dict.set(key, value->clone());
            }
            dict.set("Parent", cos::Object(*root));
        });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
        kids.emplace_back(entry.id);
    }
    auto stored = document.update_dictionary(*root, [&](cos::Dictionary& dict) {
        dict.set("Type", cos::Object::name("Pages"));
        dict.set("Kids", cos::Object(std::move(kids)));
        dict.set("Count", cos::Object(static_cast<std::int64_t>(pages.size())));
        for (std::string_view key : kInherited) dict.remove(key);
        dict.remove("Parent");
    });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

Result<std::size_t> page_count(const cos::Document& document) {
    // Not pagetree::page_ids: that one counts a /Pages node without /Kids as a page.
    auto pages = collect_pages(document);
    if (!pages) return std::unexpected(pages.error());
    return pages->size();
}

std::optional<cos::Array> without_reference(const cos::Object* object, cos::ObjectId id) {
    if (!object) return std::nullopt;
    const cos::Array* array = object->as_array();
    if (!array) return std::nullopt;
    cos::Array rest;
    bool found = false;
    for (const cos::Object& element : *array) {
        const cos::ObjectId* ref = element.as_reference();
        if (ref && *ref == id)
            found = true;
        else
            rest.push_back(element.clone());
    }
    if (!found) return std::nullopt;
    return rest;
}

std::optional<cos::Bytes> dict_name(const cos::Document& document, const cos::Dictionary& dict,
                                    cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    if (!value) return std::nullopt;
    const cos::ObjectRef resolved = document.resolve(*value);
    if (const cos::Name* name = resolved->as_name()) return name->bytes;
    return std::nullopt;
}

std::optional<Rect> dict_rect(const cos::Document& document, const cos::Dictionary& dict, cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    if (!value) return std::nullopt;
    const cos::ObjectRef resolved = document.resolve(*value);
    const cos::Array* array = resolved->as_array();
    if (!array) return std::nullopt;
    std::array<double, 4> n{};
    std::size_t count = 0;
    for (const cos::Object& element : *array) {
        const auto number = document.resolve(element)->number();
        if (!number) continue;
        if (count == n.size()) return std::nullopt;
        n[count++] = *number;
    }
    if (count != n.size()) return std::nullopt;
    // fmin and fmax give the number when the other operand is a NaN.
    return Rect{std::fmin(n[0], n[2]), std::fmin(n[1], n[3]), std::fmax(n[0], n[2]), std::fmax(n[1], n[3])};
}

}  // namespace qw::organize
