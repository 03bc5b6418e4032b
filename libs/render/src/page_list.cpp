#include <algorithm>

#include "quirewell/cos/document.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/render/page.hpp"
#include "inspect_pages.hpp"
#include "interpreter_context.hpp"

namespace qw::render {

namespace detail {

PageObjects listed_pages(const std::vector<pagetree::PageNode>& pages) {
    if (pages.empty()) return nullptr;
    std::vector<ListedPage> listed;
    listed.reserve(pages.size());
    for (const pagetree::PageNode& page : pages) {
        ListedPage entry{page.id.number, {}};
        for (std::size_t i = 0; i < entry.inherited_from.size(); ++i)
            if ((*page.inherited)[i].value) entry.inherited_from[i] = (*page.inherited)[i].from.number;
        listed.push_back(entry);
    }
    return std::make_shared<const std::vector<ListedPage>>(std::move(listed));
}

}  // namespace detail

PageObjects object_layer_pages(const Bytes& bytes, const std::optional<std::string>& password) {
    return object_layer_pages(bytes, password, nullptr);
}

PageObjects object_layer_pages(const Bytes& bytes, const std::optional<std::string>& password, TextFile* text) {
    try {
        std::optional<std::string_view> pw;
        if (password) pw = *password;
        auto loaded = cos::Document::load(bytes, pw);
        if (!loaded) return nullptr;
        detail::note_object_layer_load(bytes, password, *loaded);
        PageObjects pages =
            detail::listed_pages(pagetree::list_page_nodes(*loaded, [&](cos::ObjectId id) { return loaded->get(id); }));
        if (text && pages) {
            text->objects = loaded->xref().size();
            text->objects_alone = std::ranges::none_of(
                loaded->xref(), [](const auto& entry) { return entry.second.kind == cos::XrefEntry::Kind::Compressed; });
            if (!text->objects_alone && (text->unpacked = with_objects_unpacked(*loaded))) {
                text->objects_alone = true;
                // Every entry of the unpacked copy leads to its object's header where the file's
                // did: the update's to the headers it writes, the others to the file's. The
                // object layer need not load the copy again to find that out before its first
                // document opens it.
                detail::note_object_layer_load(text->unpacked, password, *loaded);
            }
        }
        return pages;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace qw::render
