#include <algorithm>
#include <system_error>
#include <thread>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parallel.hpp"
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
        const bool unpack = text && std::ranges::any_of(loaded->xref(), [](const auto& entry) {
            return entry.second.kind == cos::XrefEntry::Kind::Compressed;
        });
        // The unpacked copy does not need the page list: it is made on a copy of the document,
        // with caches of its own, while this thread lists the pages (on the long manuals the
        // listing took half as long again as the unpacking, one after the other). It takes the
        // longer: it starts first, on another processor than this one.
        Bytes unpacked;
        std::thread unpacker;
        struct Joined {
            std::thread& thread;
            ~Joined() {
                if (thread.joinable()) thread.join();
            }
        } joined{unpacker};
        if (unpack) {
            try {
                auto own = std::make_shared<cos::Document>(loaded->clone());
                own->reset_caches();
                unpacker = cos::start_thread([&unpacked, own]() mutable {
                    unpacked = with_objects_unpacked(*own);
                    own.reset();
                });
            } catch (...) {
            }
        }
        // Every entry of the unpacked copy leads to its object's header where the file's did: the
        // update's to the headers it writes, the others to the file's. The file's note holds for it.
        const bool alike = detail::note_object_layer_load(bytes, password, *loaded);
        PageObjects pages =
            detail::listed_pages(pagetree::list_page_nodes(*loaded, [&](cos::ObjectId id) { return loaded->get(id); }));
        const bool made_apart = unpacker.joinable();
        if (made_apart) {
            loaded->reset_caches();  // what the listing read
            unpacker.join();
        }
        if (text && pages) {
            text->objects = loaded->xref().size();
            text->objects_alone = !unpack;
            // Damage the listing found leaves the file as it is, as when the copy was made after it
            if (made_apart && !loaded->warnings().empty()) unpacked = nullptr;
            if (unpack && !made_apart) unpacked = with_objects_unpacked(*loaded);
            if ((text->unpacked = std::move(unpacked))) {
                text->objects_alone = true;
                // The object layer need not load the copy again to find out how it reads before
                // its first document opens it.
                if (alike) detail::note_read_alike(text->unpacked, password);
            }
        }
        return pages;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace qw::render
