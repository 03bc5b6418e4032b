#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/quiet_parallel.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/organize/combine.hpp"
#include "quirewell/organize/dedupe.hpp"
#include "quirewell/organize/import.hpp"

namespace qw::organize {
namespace {

constexpr std::size_t kObjectsPerReader = 4096;  // objects a reading-ahead thread takes at the least
// What reading ahead may fill a source's caches with, so that what was read ahead is still cached
// when the import comes to it instead of pushed out and parsed again.
constexpr std::size_t kReadAheadBytes = kCombineSourceCache / 2;
constexpr std::size_t kSourceCacheAfterImport = 1u << 20;  // what a source's caches keep once its pages are in

// Parsing the sources' objects takes most of an import, and each is parsed on its own: the first
// of them (in number order, as a page import meets them) are read ahead on a few threads, quietly,
// so the import finds them in the cache. A failed read is left for the import to meet and report
// in its order. `beside` (the source's page list and names, read on one thread) runs meanwhile
// on a thread of its own.
void read_ahead(const cos::Document& source, const std::function<void()>& beside) {
    const std::vector<std::uint32_t> numbers = source.object_numbers();
    const std::size_t threads = cos::threads_for(numbers.size(), kObjectsPerReader);
    if (threads < 2) return beside();
    cos::run_parallel(2, 2, 1, [&](std::size_t task) {
        if (task == 1) return beside();
        cos::run_parallel_quietly(numbers.size(), threads, 256, [&](std::size_t i) {
            if (source.cached_bytes() >= kReadAheadBytes) return false;
            (void)source.get(numbers[i]);
            return true;
        });
    });
}

// Cutting a source's caches once its pages are copied frees what it parsed, object by object: done
// on a thread of its own, beside the merge and what follows it, instead of before them.
class CacheCuts {
public:
    CacheCuts() = default;
    CacheCuts(const CacheCuts&) = delete;
    CacheCuts& operator=(const CacheCuts&) = delete;
    ~CacheCuts() { wait(); }

    void cut(const cos::Document& doc) {
        try {
            cutters_.emplace_back([&doc] { doc.set_cache_budget(kSourceCacheAfterImport); });
        } catch (const std::system_error&) {
            doc.set_cache_budget(kSourceCacheAfterImport);
        }
    }
    // Before a source's caches are set again, and before the sources may go.
    void wait() {
        for (std::thread& cutter : cutters_) cutter.join();
        cutters_.clear();
    }

private:
    std::vector<std::thread> cutters_;
};

// A source's bookmarks as copied under the item of its own that the combined outline gives it.
struct Bookmarks {
    OutlineChain chain;
    std::vector<cos::ObjectId> made;  // every item, in the order made
};

struct Contributed {
    std::string title;
    const cos::Document* document;
    cos::ObjectId first_page;
    IdMap page_map;
    std::shared_ptr<const NamedDestinations> destinations;  // read by the page import
    std::optional<cos::ObjectId> top;  // its item, when made before the outline
    std::optional<Bookmarks> bookmarks;
};

// Changes the catalog of a new document.
template <typename F>
Result<void> update_catalog(cos::Document& document, F&& change) {
    const auto id = document.root_ref();
    if (!id) return std::unexpected(Error::no_page_tree());
    auto stored = document.update_dictionary(*id, std::forward<F>(change));
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

std::optional<cos::ObjectId> first_bookmark(const cos::Document& source) {
    const auto root = source.root_ref();
    if (!root) return std::nullopt;
    const cos::ObjectRef catalog = source.get(*root);
    const cos::Object* outlines = catalog->dict() ? catalog->dict()->get("Outlines") : nullptr;
    if (!outlines) return std::nullopt;
    const cos::ObjectRef outline = source.resolve(*outlines);
    return outline->dict() ? outline->dict()->get_reference("First") : std::nullopt;
}

// Where every page of `from` has its copy in `to` and no other: the copy of each of from's pages in
// to's, else none.
std::optional<IdMap> pages_alike(const IdMap& from, const IdMap& to) {
    if (from.size() != to.size()) return std::nullopt;
    IdMap out;
    out.reserve(from.size());
    for (const auto& [source_page, copied] : from) {
        const auto it = to.find(source_page);
        if (it == to.end()) return std::nullopt;
        out.emplace(copied, it->second);
    }
    return out;
}

// A document's bookmarks copied once more for other copies of the same pages: their items again,
// each reference to an item, a page or the top item of the earlier copy made one to its own.
OutlineChain copy_outline_again(cos::Document& target, const OutlineChain& chain, const std::vector<cos::ObjectId>& made,
                                cos::ObjectId earlier_top, cos::ObjectId top, const IdMap& pages) {
    IdMap items;
    items.reserve(made.size() + 1);
    items.emplace(earlier_top, top);
    for (cos::ObjectId id : made) items.emplace(id, target.add_object(cos::Object()));
    const auto renumbered = [&](cos::ObjectId ref) {
        if (auto it = items.find(ref); it != items.end()) return it->second;
        if (auto page = pages.find(ref); page != pages.end()) return page->second;
        return ref;
    };
    for (cos::ObjectId id : made) {
        cos::Object item = *target.get_once(id.number);
        renumber_in_place(item, renumbered);
        target.replace_object(items.at(id), std::move(item));
    }
    return {items.at(chain.first), items.at(chain.last), chain.count};
}

// The source's bookmarks from its `first`, copied under `top`.
std::optional<Bookmarks> import_bookmarks(cos::Document& target, const Contributed& entry, cos::ObjectId first,
                                          cos::ObjectId top) {
    Importer importer(*entry.document);
    importer.page_map = entry.page_map;
    importer.destinations = entry.destinations;
    std::size_t budget = kCombineOutlineBudget;
    std::vector<cos::ObjectId> made;
    auto chain = import_outline_items(target, importer, first, top, 0, budget, &made);
    if (!chain) return std::nullopt;
    return Bookmarks{*chain, std::move(made)};
}

// Copies the source's bookmarks under an item made for them now, while what the page copy read of
// the source is still cached: the outline is made once every source is copied, and by then
// their caches are cut.
void copy_bookmarks(cos::Document& target, Contributed& entry) {
    const auto first = first_bookmark(*entry.document);
    if (!first) return;
    entry.top = target.add_object(cos::Object());
    entry.bookmarks = import_bookmarks(target, entry, *first, *entry.top);
}

Result<void> build_outline(cos::Document& target, std::vector<Contributed>& entries) {
    const cos::ObjectId root = target.add_object(cos::Object());
    std::vector<cos::ObjectId> items;
    for (const Contributed& entry : entries) items.push_back(entry.top ? *entry.top : target.add_object(cos::Object()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cos::Dictionary item{{"Title", cos::Object::string(cos::encode_text_string(entries[i].title))},
                             {"Parent", cos::Object(root)},
                             {"Dest", cos::Object(cos::Array{cos::Object(entries[i].first_page), cos::Object::name("Fit")})}};
        if (i > 0) item.set("Prev", cos::Object(items[i - 1]));
        if (i + 1 < items.size()) item.set("Next", cos::Object(items[i + 1]));
        std::optional<OutlineChain> chain;
        if (entries[i].bookmarks) chain = entries[i].bookmarks->chain;
        for (std::size_t j = 0; j < i && !chain && !entries[i].top; ++j) {
            const std::optional<Bookmarks>& earlier = entries[j].bookmarks;
            if (!earlier || entries[j].document != entries[i].document) continue;
            if (const auto pages = pages_alike(entries[j].page_map, entries[i].page_map))
                chain = copy_outline_again(target, earlier->chain, earlier->made, items[j], items[i], *pages);
        }
        if (!chain && !entries[i].top)
            if (const auto first = first_bookmark(*entries[i].document)) {
                entries[i].bookmarks = import_bookmarks(target, entries[i], *first, items[i]);
                if (entries[i].bookmarks) chain = entries[i].bookmarks->chain;
            }
        if (chain) {
            item.set("First", cos::Object(chain->first));
            item.set("Last", cos::Object(chain->last));
            item.set("Count", cos::Object(-static_cast<std::int64_t>(chain->count)));
        }
        target.replace_object({items[i].number, 0}, cos::Object(std::move(item)));
    }
    target.replace_object({root.number, 0},
                      cos::Object(cos::Dictionary{{"Type", cos::Object::name("Outlines")},
                                                  {"First", cos::Object(items.front())},
                                                  {"Last", cos::Object(items.back())},
                                                  {"Count", cos::Object(static_cast<std::int64_t>(items.size()))}}));
    return update_catalog(target, [&](cos::Dictionary& dict) {
        dict.set("Outlines", cos::Object(root));
        dict.set("PageMode", cos::Object::name("UseOutlines"));
    });
}

Result<void> write_embedded_files(cos::Document& target, EmbeddedFiles files) {
    make_names_unique(files);
    std::ranges::stable_sort(files, {}, &EmbeddedFiles::value_type::first);
    cos::Array names;
    names.reserve(files.size() * 2);
    for (auto& [name, value] : files) {
        names.push_back(cos::Object::string(name));
        names.push_back(std::move(value));
    }
    const cos::ObjectId node{target.add_dictionary(cos::Dictionary{{"Names", cos::Object(std::move(names))}}), 0};
    return update_catalog(target, [&](cos::Dictionary& dict) {
        const cos::Object* existing = dict.get("Names");
        cos::Dictionary name_dict = existing && existing->is_dictionary() ? *existing->as_dictionary() : cos::Dictionary{};
        name_dict.set("EmbeddedFiles", cos::Object(node));
        dict.set("Names", cos::Object(std::move(name_dict)));
    });
}

}  // namespace

void make_names_unique(EmbeddedFiles& files) {
    std::unordered_set<cos::Bytes> used;
    // Per name, the number its last search stopped at: every smaller one is taken for good.
    std::unordered_map<cos::Bytes, std::uint64_t> next_number;
    for (auto& [name, value] : files) {
        if (used.insert(name).second) continue;
        std::uint64_t& k = next_number.try_emplace(name, 2).first->second;
        cos::Bytes candidate;
        do candidate = fmt::format("{} ({})", name, k++);
        while (used.contains(candidate));
        used.insert(candidate);
        name = std::move(candidate);
    }
}

void collect_embedded_files(cos::Document& target, const cos::Document& source, EmbeddedFiles& files) {
    const auto root = source.root_ref();
    if (!root) return;
    const cos::ObjectRef catalog = source.get(*root);
    const cos::Object* names = catalog->dict() ? catalog->dict()->get("Names") : nullptr;
    if (!names) return;
    const cos::ObjectRef names_holder = source.resolve(*names);
    const cos::Object* tree = names_holder->dict() ? names_holder->dict()->get("EmbeddedFiles") : nullptr;
    if (!tree) return;
    EmbeddedFiles found;
    name_tree_entries(source, *tree, 0, found);
    Importer importer(source);
    for (auto& [name, value] : found) files.emplace_back(std::move(name), importer.copy_object(target, value));
}

Result<cos::Document> combine(const std::vector<CombineSource>& sources, std::vector<std::string>* removed_signatures) {
    cos::Document target = cos::Document::new_document();
    // Nearly every object copied in is only written afterwards: kept packed, a combine of
    // 100,000 links holds a tenth of what their trees take.
    target.keep_objects_packed();
    target.set_cache_budget(kCombineTargetCache);
    EmbeddedFiles files;
    std::vector<ImportSource> imported_from;  // their page lists left out
    // The first copy of the pages of each document given again, for copying the same pages again.
    struct FirstCopy {
        const cos::Document* document;
        std::optional<std::vector<std::size_t>> pages;  // as the source gave them
        ImportResult result;
    };
    std::vector<FirstCopy> first_copies;
    std::vector<std::optional<Contributed>> contributed(sources.size());
    std::vector<std::size_t> page_counts(sources.size());
    // Sources that copy a document's pages again as its first copy did, with the copy: made of
    // it once equal objects are merged, so that what the first copy shares the second does, and
    // the merge compares none of the second's objects.
    std::vector<std::pair<std::size_t, std::size_t>> again;
    CacheCuts cuts;

    const auto import_fresh = [&](const CombineSource& source, std::size_t position) -> Result<ImportResult> {
        const cos::Document& doc = *source.document;
        // A document given again had its caches cut after its first import; its named
        // destinations, read then, serve again.
        const auto earlier = std::ranges::find(imported_from, &doc, &ImportSource::document);
        if (earlier != imported_from.end()) {
            cuts.wait();
            doc.set_cache_budget(kCombineSourceCache);
        }
        std::optional<Result<ImportSource>> source_read;
        const auto read_source = [&] {
            source_read = import_source(doc);
            // Every page is copied: the names the copy reads before its first page are read here,
            // beside the read-ahead, rather than on the copy's one thread.
            if (!source.pages && *source_read && earlier == imported_from.end() &&
                reads_names_first((*source_read)->pages.size()))
                (*source_read)->destinations->read_now();
        };
        if (!source.pages) read_ahead(doc, read_source);  // every page, so nearly every object, is copied
        else read_source();
        Result<ImportSource>& read = *source_read;
        if (!read) return std::unexpected(read.error());
        read->let_go_of_file = true;
        if (earlier != imported_from.end()) read->destinations = earlier->destinations;
        else imported_from.push_back({&doc, {}, read->destinations});
        const std::vector<PageEntry>* pages = &read->pages;
        std::vector<std::size_t> wanted;
        if (source.pages) {
            for (std::size_t index : *source.pages)
                if (index >= pages->size()) return std::unexpected(Error::no_such_page(index));
            wanted = *source.pages;
        } else {
            wanted.resize(pages->size());
            for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = i;
        }
        return import_pages(target, *read, wanted, position);
    };
    const auto destinations_of = [&](const cos::Document& doc) {
        return std::ranges::find(imported_from, &doc, &ImportSource::document)->destinations;
    };
    // What a source's pages, once copied, leave behind.
    const auto copied = [&](std::size_t i, ImportResult& imported) {
        const CombineSource& source = sources[i];
        page_counts[i] = imported.pages.size();
        if (!imported.pages.empty())
            contributed[i] = Contributed{source.title, source.document.get(), imported.pages.front(),
                                         std::move(imported.page_map), destinations_of(*source.document)};
    };

    for (std::size_t i = 0; i < sources.size(); ++i) {
        const CombineSource& source = sources[i];
        const cos::Document& doc = *source.document;
        const auto first_copy = std::ranges::find(first_copies, &doc, &FirstCopy::document);
        if (first_copy != first_copies.end() && first_copy->pages == source.pages) {
            again.emplace_back(i, static_cast<std::size_t>(first_copy - first_copies.begin()));
            page_counts[i] = first_copy->result.pages.size();
            if (removed_signatures)
                removed_signatures->insert(removed_signatures->end(), first_copy->result.removed_signatures.begin(),
                                           first_copy->result.removed_signatures.end());
            collect_embedded_files(target, doc, files);
            continue;
        }
        auto count = page_count(target);
        if (!count) return std::unexpected(count.error());
        auto imported = import_fresh(source, *count);
        if (!imported) return std::unexpected(imported.error());
        const bool given_again = std::any_of(sources.begin() + static_cast<std::ptrdiff_t>(i) + 1, sources.end(),
                                             [&](const CombineSource& later) { return later.document.get() == &doc; });
        if (first_copy == first_copies.end() && given_again) first_copies.push_back({&doc, source.pages, *imported});
        if (removed_signatures)
            removed_signatures->insert(removed_signatures->end(), imported->removed_signatures.begin(),
                                       imported->removed_signatures.end());
        copied(i, *imported);
        if (contributed[i]) copy_bookmarks(target, *contributed[i]);
        collect_embedded_files(target, doc, files);
        // The source's pages and bookmarks are copied: what it parsed and what its mapped file
        // brought in are needed again only for copies made later and, the file's bytes, for writing.
        cuts.cut(doc);
        if (const cos::SharedBytes& bytes = doc.bytes()) cos::release_resident(*bytes);
    }
    std::vector<cos::ObjectId> all;
    for (std::uint32_t n : target.object_numbers()) all.push_back({n, target.generation_of(n)});
    // Comparing streams reads every stream's data again.
    std::vector<cos::SharedBytes> mapped;
    for (const CombineSource& source : sources) mapped.push_back(source.document->bytes());
    merge_identical_objects(target, all, false, mapped);
    for (const cos::SharedBytes& bytes : mapped)
        if (bytes) cos::release_resident(*bytes);
    for (const auto& [i, k] : again) {
        const CombineSource& source = sources[i];
        std::size_t position = 0;
        for (std::size_t j = 0; j < i; ++j) position += page_counts[j];
        const ImportSource& from = *std::ranges::find(imported_from, source.document.get(), &ImportSource::document);
        auto made = import_again(target, from, first_copies[k].result, position);
        // Where the first copy cannot be told apart, the pages are copied as the first were.
        if (!made) made = import_fresh(source, position);
        if (!*made) return std::unexpected(made->error());
        copied(i, **made);
    }
    std::vector<Contributed> entries;
    for (std::optional<Contributed>& entry : contributed)
        if (entry) entries.push_back(std::move(*entry));
    if (!entries.empty())
        if (auto r = build_outline(target, entries); !r) return std::unexpected(r.error());
    if (!files.empty())
        if (auto r = write_embedded_files(target, std::move(files)); !r) return std::unexpected(r.error());
    cuts.wait();
    return target;
}

Result<cos::Document> extract_pages(const cos::Document& source, const std::vector<std::size_t>& pages,
                                    std::vector<std::string>* removed_signatures) {
    auto read = import_source(source);
    if (!read) return std::unexpected(read.error());
    return extract_pages(*read, pages, removed_signatures);
}

Result<cos::Document> extract_pages(const ImportSource& source, const std::vector<std::size_t>& pages,
                                    std::vector<std::string>* removed_signatures) {
    cos::Document target = cos::Document::new_document();
    auto imported = import_pages(target, source, pages, 0);
    if (!imported) return std::unexpected(imported.error());
    if (removed_signatures) *removed_signatures = std::move(imported->removed_signatures);
    for (std::string_view key : {"Title", "Author", "Subject", "Keywords"})
        if (auto value = info_string(*source.document, key))
            if (auto r = set_info_string(target, key, *value); !r) return std::unexpected(r.error());
    return target;
}

std::vector<std::pair<std::size_t, std::size_t>> split_ranges(std::size_t count, const SplitAt& rule) {
    std::vector<std::size_t> cuts;
    if (const auto* every = std::get_if<EveryNPages>(&rule)) {
        const std::size_t n = std::max<std::size_t>(every->n, 1);
        for (std::size_t at = n; at < count; at += n) {
            cuts.push_back(at);
            if (at > count - n) break;  // the next multiple would pass count (or wrap)
        }
    } else {
        for (std::size_t p : std::get<BeforePages>(rule).pages)
            if (p > 0 && p < count) cuts.push_back(p);
        std::ranges::sort(cuts);
        const auto dup = std::ranges::unique(cuts);
        cuts.erase(dup.begin(), dup.end());
    }
    cuts.push_back(count);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t start = 0;
    for (std::size_t cut : cuts)
        if (start < cut) {
            ranges.emplace_back(start, cut);
            start = cut;
        }
    return ranges;
}

}  // namespace qw::organize
