// Loading a file: header, cross-reference chain, encryption, catalog check and rebuild.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "document_internal.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::cos {

namespace {

constexpr std::size_t kHeaderWindow = 1024;     // "%PDF-" must lie in the first 1 KiB
constexpr std::size_t kObjWindow = 4096;        // " obj" for header-less files
constexpr std::size_t kStartxrefWindow = 4096;  // "startxref" is looked for near the end
constexpr std::size_t kMaxXrefSections = 10'000;
constexpr std::uint64_t kMaxPlausibleSize = 8'388'607;  // more objects than any real file holds

std::optional<std::size_t> find_bytes(std::span<const std::uint8_t> d, std::size_t from, std::size_t to,
                                      std::string_view needle) {
    if (to > d.size()) to = d.size();
    if (from >= to || to - from < needle.size()) return std::nullopt;
    const void* hit = memmem(d.data() + from, to - from, needle.data(), needle.size());
    if (!hit) return std::nullopt;
    return static_cast<const std::uint8_t*>(hit) - d.data();
}

std::string trim_unicode_space(std::string s) {
    auto cps = utf8_codepoints(s);
    auto is_space = [](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
               c == 0x3000;
    };
    std::size_t b = 0, e = cps.size();
    while (b < e && is_space(cps[b])) ++b;
    while (e > b && is_space(cps[e - 1])) --e;
    std::string out;
    for (std::size_t i = b; i < e; ++i) append_utf8(out, cps[i]);
    return out;
}

}  // namespace

class Loader {
public:
    Loader(SharedBytes bytes, std::optional<std::string_view> password) : password_(password) {
        doc_.file_->bytes = std::move(bytes);
        if (!doc_.file_->bytes) doc_.file_->bytes = make_shared_bytes(std::vector<std::uint8_t>{});
    }

    Result<Document> run();

private:
    std::span<const std::uint8_t> d() const { return doc_.data(); }
    void warn(std::string w) { doc_.warn(std::move(w)); }
    Result<void> find_header();
    // A chain of one section (no /Prev, no /XRefStm) leaves its entries in `only` as listed, and
    // `map` empty.
    Result<void> walk_chain(std::uint64_t start, XrefMap& map, std::vector<XrefIndex::value_type>& only,
                            std::vector<Revision>& revisions, std::optional<Dictionary>& trailer);
    // The object the trailer's /Root names, when it is a dictionary; `keep` holds it.
    const Dictionary* root_dictionary(ObjectRef& keep) const;
    bool catalog_ok() const;
    // Every "N G obj" header in the file: the last definition of each number wins; `found` lists
    // the numbers in file order, repeats included.
    // `headers`, when given, gets the offset of every header met, in file order.
    XrefMap scan_headers(std::vector<std::uint32_t>& found, std::vector<std::size_t>* headers = nullptr) const;
    // After a chain cut short: objects the sections read do not list, taken from their headers.
    void fill_from_headers();
    // Objects the index lists unreadably, or not at all, taken from a rebuilt index.
    void take_unreadable_from(const XrefIndex& rebuilt);
    // Objects a readable index lists where no object header shows them (a header run onto the byte
    // before it, say), kept from it when they read there: a rebuild must not lose them.
    void take_unlisted_from(const XrefIndex& listed);
    // Whether the rebuilt root's header lies inside the data of a stream the intact index lists,
    // as the catalog of a saved rebuilt file may when it was copied inside one.
    bool rebuilt_root_inside_stream(const XrefIndexRef& intact);
    Result<void> rebuild();
    Result<void> handle_encryption();
    void install_xref(XrefMap map) { install_xref(XrefIndex(map)); }
    void install_xref(XrefIndex index) {
        doc_.xref_ = std::make_shared<const XrefIndex>(std::move(index));
        doc_.reset_caches();
    }

    Document doc_;
    std::optional<std::string_view> password_;
    bool encryption_handled_ = false;
    bool chain_cut_ = false;  // a loop or an unreadable older section ended the walk early
};

Result<void> Loader::find_header() {
    const auto data = d();
    if (auto pos = find_bytes(data, 0, kHeaderWindow, "%PDF-")) {
        doc_.header_offset_ = *pos;
        std::size_t start = *pos + 5;
        std::size_t len = std::min<std::size_t>(3, data.size() - start);
        doc_.version_ = trim_unicode_space(utf8_lossy({reinterpret_cast<const char*>(data.data() + start), len}));
        return {};
    }
    if (data.size() < 4) return std::unexpected(Error::not_pdf());
    if (!find_bytes(data, 0, kObjWindow, " obj")) return std::unexpected(Error::not_pdf());
    doc_.version_ = "1.4";
    doc_.header_offset_ = 0;
    warn("the %PDF- header is missing; reading the file as PDF 1.4");
    return {};
}

Result<void> Loader::walk_chain(std::uint64_t start, XrefMap& map, std::vector<XrefIndex::value_type>& only,
                                std::vector<Revision>& revisions, std::optional<Dictionary>& trailer) {
    const auto data = d();
    std::unordered_set<std::uint64_t> visited;
    std::optional<std::uint64_t> next = start;
    while (next) {
        std::uint64_t offset = *next;
        next.reset();
        if (!visited.insert(offset).second || visited.size() > kMaxXrefSections) {
            warn(fmt::format("cross-reference chain loops at offset {}; stopped", offset));
            chain_cut_ = true;
            break;
        }
        std::vector<XrefIndex::value_type> listed;
        auto read = read_xref_entries(data, offset, listed, detail::decode_stream);
        if (!read) {
            if (doc_.header_offset_ == 0) {
                if (revisions.empty()) return std::unexpected(read.error());
                warn(fmt::format("older cross-reference section at {} is unreadable: {}", offset, to_string(read.error())));
                chain_cut_ = true;
                break;
            }
            warn(fmt::format("xref at {} unreadable ({}); retrying relative to the header", offset,
                             to_string(read.error())));
            listed.clear();
            std::uint64_t shifted = offset + doc_.header_offset_ < offset ? UINT64_MAX : offset + doc_.header_offset_;
            read = read_xref_entries(data, shifted, listed, detail::decode_stream);
            if (!read) return std::unexpected(read.error());
        }
        revisions.push_back(Revision{offset, read->was_stream});
        if (revisions.size() == 1 && !read->trailer.contains_key("Prev") && !read->trailer.contains_key("XRefStm")) {
            only = std::move(listed);
            trailer = std::move(read->trailer);
            break;
        }
        XrefMap section;
        // Sections list their numbers in ascending order: the end is the place to insert.
        for (const auto& [number, entry] : listed) section.try_emplace(section.end(), number, entry);
        if (auto xs = read->trailer.get("XRefStm")) {
            if (auto at = integer_value(*xs); at && *at >= 0) {
                XrefMap hybrid;
                auto h = read_xref_section(data, static_cast<std::uint64_t>(*at), hybrid, detail::decode_stream);
                if (!h) {
                    warn(fmt::format("hybrid /XRefStm at {} unreadable: {}", *at, to_string(h.error())));
                } else {
                    for (auto& [num, entry] : hybrid) {
                        auto it = section.find(num);
                        if (it == section.end())
                            section.emplace(num, entry);
                        else if (it->second.kind == XrefEntry::Kind::Free)
                            it->second = entry;
                    }
                }
            }
        }
        if (map.empty()) map = std::move(section);
        else
            for (auto& [num, entry] : section) map.emplace(num, entry);
        if (!trailer) trailer = read->trailer;
        if (auto prev = read->trailer.get("Prev")) {
            if (auto p = integer_value(*prev); p && *p >= 0) next = static_cast<std::uint64_t>(*p);
        }
    }
    return {};
}

const Dictionary* Loader::root_dictionary(ObjectRef& keep) const {
    auto root = doc_.trailer_.get("Root");
    if (!root || !root->is_reference()) return nullptr;
    auto obj = doc_.try_get(root->as_reference()->number);
    if (!obj) return nullptr;
    keep = std::move(*obj);
    return keep->as_dictionary();
}

bool Loader::catalog_ok() const {
    ObjectRef keep;
    const Dictionary* dict = root_dictionary(keep);
    if (!dict) return false;
    if (auto type = dict->get("Type"); type && type->is_name("Catalog")) return true;
    return dict->contains_key("Pages");
}

Result<void> Loader::handle_encryption() {
    const Object* enc = doc_.trailer_.get("Encrypt");
    if (!enc) return {};
    Object copy = *enc;
    auto r = doc_.setup_decryption(copy, password_);
    if (!r) return r;
    encryption_handled_ = true;
    return {};
}

XrefMap Loader::scan_headers(std::vector<std::uint32_t>& found, std::vector<std::size_t>* headers) const {
    const auto data = d();
    const std::size_t n = data.size();
    XrefMap map;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = data[i];
        if (c < '0' || c > '9') continue;
        if (i > 0 && !is_whitespace(data[i - 1]) && data[i - 1] != '>') continue;
        Lexer lx(data, i);
        auto t1 = lx.regular_token();
        lx.skip_whitespace();
        auto t2 = lx.regular_token();
        auto digits = [](std::span<const std::uint8_t> t) {
            return !t.empty() && std::all_of(t.begin(), t.end(), [](std::uint8_t b) { return b >= '0' && b <= '9'; });
        };
        if (!digits(t1) || !digits(t2) || !lx.keyword("obj")) continue;
        std::uint32_t num = 0;
        auto r1 = std::from_chars(reinterpret_cast<const char*>(t1.data()),
                                  reinterpret_cast<const char*>(t1.data() + t1.size()), num);
        std::size_t after = lx.pos;
        if (r1.ec != std::errc()) {
            i = after - 1;
            continue;
        }
        std::uint16_t gen = 0;
        auto r2 = std::from_chars(reinterpret_cast<const char*>(t2.data()),
                                  reinterpret_cast<const char*>(t2.data() + t2.size()), gen);
        if (r2.ec != std::errc()) gen = 0;
        map.insert_or_assign(num, XrefEntry::in_use(i, gen));
        found.push_back(num);
        if (headers) headers->push_back(i);
        // A header in this object's stream data is none, as the page interpreter reads the file:
        // taken, the text of a file stored in a stream replaced the objects around it.
        i = std::max(after, stream_data_end(data, i)) - 1;
    }
    return map;
}

void Loader::fill_from_headers() {
    std::vector<std::uint32_t> found;
    XrefMap scanned = scan_headers(found);
    XrefMap map(doc_.xref_->begin(), doc_.xref_->end());
    std::size_t added = 0;
    for (const auto& [num, entry] : scanned) added += map.emplace(num, entry).second;
    if (added == 0) return;
    install_xref(map);
    // Members of object streams found that way, where no section lists them either.
    for (const auto& [num, entry] : scanned) {
        auto obj = doc_.try_get(num);
        if (!obj) continue;
        const Stream* s = (*obj)->as_stream();
        if (!s) continue;
        if (auto type = s->dict.get("Type"); !type || !type->is_name("ObjStm")) continue;
        auto os = doc_.object_stream(num);
        if (!os) continue;
        std::uint32_t k = 0;
        for (const auto& [member, off] : (*os)->entries) added += map.emplace(member, XrefEntry::compressed(num, k++)).second;
    }
    install_xref(map);
    warn(fmt::format("took {} objects the cross-reference data read does not list from their headers", added));
}

void Loader::take_unreadable_from(const XrefIndex& rebuilt) {
    XrefMap map(doc_.xref_->begin(), doc_.xref_->end());
    // The file bytes of the streams the index gives: a header met there is stream data, no object.
    const auto file = d();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stream_data;
    for (const auto& [num, entry] : map) {
        if (entry.kind != XrefEntry::Kind::InUse) continue;
        auto obj = doc_.try_get(num);
        if (!obj) continue;
        const Stream* s = (*obj)->as_stream();
        if (!s || s->data->empty()) continue;
        const auto* begin = s->data->data();
        if (begin < file.data() || begin + s->data->size() > file.data() + file.size()) continue;
        const auto start = static_cast<std::uint64_t>(begin - file.data());
        stream_data.emplace_back(start, start + s->data->size());
    }
    // Sorted and merged, so that one search answers for each header.
    std::ranges::sort(stream_data);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& span : stream_data) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    const auto in_stream_data = [&](const XrefEntry& entry) {
        if (entry.kind != XrefEntry::Kind::InUse) return false;
        auto it = std::ranges::upper_bound(merged, entry.offset, {}, &std::pair<std::uint64_t, std::uint64_t>::first);
        return it != merged.begin() && entry.offset < std::prev(it)->second;
    };
    std::size_t taken = 0;
    for (const auto& [num, entry] : rebuilt) {
        if (map.contains(num) && doc_.try_get(num)) continue;
        if (in_stream_data(entry)) continue;
        map.insert_or_assign(num, entry);
        ++taken;
    }
    if (taken == 0) return;
    install_xref(map);
    warn(fmt::format("took {} objects the cross-reference data does not give from their headers", taken));
}

void Loader::take_unlisted_from(const XrefIndex& listed) {
    XrefMap map(doc_.xref_->begin(), doc_.xref_->end());
    std::vector<std::uint32_t> added;
    for (const auto& [num, entry] : listed)
        if (entry.kind == XrefEntry::Kind::InUse && map.try_emplace(num, entry).second) added.push_back(num);
    if (added.empty()) return;
    const XrefIndexRef rebuilt = doc_.xref_;
    install_xref(map);
    std::size_t kept = 0;
    {
        QuietReads quiet;
        for (std::uint32_t num : added) {
            if (doc_.try_get(num)) ++kept;
            else map.erase(num);
        }
    }
    if (kept == 0) {
        doc_.xref_ = rebuilt;
        doc_.reset_caches();
        return;
    }
    if (kept != added.size()) install_xref(map);
    warn(fmt::format("kept {} objects the cross-reference data lists where no object header shows them", kept));
}

bool Loader::rebuilt_root_inside_stream(const XrefIndexRef& intact) {
    if (doc_.read_handler_) return false;  // decrypted data is no slice of the file
    const std::optional<ObjectId> root = doc_.trailer_.get_reference("Root");
    if (!root) return false;
    auto it = doc_.xref_->find(root->number);
    if (it != doc_.xref_->end() && it->second.kind == XrefEntry::Kind::Compressed) it = doc_.xref_->find(it->second.stream);
    if (it == doc_.xref_->end() || it->second.kind != XrefEntry::Kind::InUse) return false;
    const std::uint64_t at = it->second.offset;
    // The object the intact index places last before that header.
    std::optional<std::uint32_t> before;
    std::uint64_t best = 0;
    for (const auto& [num, entry] : *intact)
        if (entry.kind == XrefEntry::Kind::InUse && entry.offset < at && (!before || entry.offset > best)) {
            before = num;
            best = entry.offset;
        }
    if (!before) return false;
    const XrefIndexRef rebuilt = doc_.xref_;
    doc_.xref_ = intact;
    doc_.reset_caches();
    bool inside = false;
    if (auto obj = doc_.try_get(*before)) {
        if (const Stream* s = (*obj)->as_stream()) {
            const auto data = d();
            const auto bytes = s->bytes();
            if (bytes.data() >= data.data() && bytes.data() + bytes.size() <= data.data() + data.size()) {
                const auto start = static_cast<std::uint64_t>(bytes.data() - data.data());
                inside = at >= start && at < start + bytes.size();
            }
        }
    }
    doc_.xref_ = rebuilt;
    doc_.reset_caches();
    return inside;
}

Result<void> Loader::rebuild() {
    const auto data = d();
    const std::size_t n = data.size();
    std::vector<std::uint32_t> found;
    std::vector<std::size_t> headers;
    XrefMap map = scan_headers(found, &headers);
    if (found.empty()) return std::unexpected(Error::syntax("no objects found", 0));
    install_xref(map);

    // A cross-reference stream's dictionary is a trailer too; files written with one have no other.
    std::optional<Dictionary> stream_trailer;
    std::vector<std::uint32_t> object_streams;
    for (std::uint32_t num : found) {
        auto obj = doc_.try_get(num);
        if (!obj) continue;
        const Stream* s = (*obj)->as_stream();
        if (!s) continue;
        if (auto type = s->dict.get("Type"); type && type->is_name("XRef") && s->dict.get_reference("Root")) {
            stream_trailer.emplace();
            for (const char* key : {"Root", "Info", "Encrypt", "ID", "Size"})
                if (const Object* v = s->dict.get(key)) stream_trailer->set(key, *v);
        }
        if (auto type = s->dict.get("Type"); type && type->is_name("ObjStm")) object_streams.push_back(num);
    }
    std::vector<Dictionary> trailers;  // in file order, each naming a /Root by reference
    // A trailer keyword the object before it passes over, as the page interpreter reads that object,
    // is none: one in a string or stream data, or where a dictionary left open breaks off. Taken, its
    // /Encrypt had the file decrypted where the interpreter shows it in the clear.
    std::size_t read_from = n, resume_at = 0;  // the header last read, and where reading resumed
    // Nor is one in a comment: after a '%' on its line, where no '(' stands before the '%' (a
    // string's bytes are no comment) since the object before ended. Scanned once, up to each keyword.
    std::size_t scanned = 0;
    bool comment = false, string = false;
    for (std::size_t from = 0;;) {
        auto pos = find_bytes(data, from, n, "trailer");
        if (!pos) break;
        from = *pos + 7;
        if (auto next = std::ranges::lower_bound(headers, *pos); next != headers.begin()) {
            const std::size_t header = *std::prev(next);
            if (header != read_from) {
                read_from = header;
                resume_at = object_resume_offset(data, header);
            }
            if (*pos < resume_at) continue;
            if (resume_at > scanned) {  // the interpreter reads on from there afresh
                scanned = resume_at;
                comment = string = false;
            }
        }
        for (; scanned < *pos; ++scanned) {
            const std::uint8_t c = data[scanned];
            if (c == '\n' || c == '\r') comment = string = false;
            else if (c == '(' && !comment) string = true;
            else if (c == '%' && !string) comment = true;
        }
        if (comment) continue;
        Lexer lx(data, from);
        lx.stop_at_file_keywords = true;
        auto obj = parse_object(lx);
        if (!obj || !obj->is_dictionary()) continue;
        if (auto root = obj->as_dictionary()->get("Root"); !root || !root->is_reference()) continue;
        trailers.push_back(std::move(*obj->as_dictionary()));
    }

    // Object streams are read decrypted, as the page interpreter reads them: the handler comes from
    // the last trailer that names an /Encrypt dictionary, before any member is listed or any root
    // judged. Read as stored, an encrypted stream gave no member, and a plain one members the
    // decrypted file does not hold.
    if (!doc_.read_handler_) {
        const Dictionary* source = nullptr;
        for (const Dictionary& t : trailers)
            if (t.contains_key("Encrypt")) source = &t;
        if (!source && stream_trailer && stream_trailer->contains_key("Encrypt")) source = &*stream_trailer;
        if (source && doc_.resolve(*source->get("Encrypt"))->as_dictionary()) {
            doc_.trailer_.set("Encrypt", *source->get("Encrypt"));
            if (const Object* id = source->get("ID")) doc_.trailer_.set("ID", *id);  // it keys the handler
            else doc_.trailer_.remove("ID");
            if (auto e = handle_encryption(); !e) return std::unexpected(e.error());
        }
    }
    for (std::uint32_t num : object_streams) {
        auto os = doc_.object_stream(num);
        if (!os) continue;
        std::uint32_t k = 0;
        for (const auto& [member, off] : (*os)->entries) {
            map.emplace(member, XrefEntry::compressed(num, k));
            ++k;
        }
    }
    install_xref(map);

    std::optional<Dictionary> candidate;
    for (Dictionary& t : trailers) {
        auto target = doc_.try_get(t.get_reference("Root")->number);
        if (target && (*target)->is_dictionary()) candidate = std::move(t);
    }
    if (!candidate && stream_trailer) {
        auto target = doc_.try_get(stream_trailer->get_reference("Root")->number);
        if (target && (*target)->is_dictionary()) candidate = std::move(stream_trailer);
    }
    if (!candidate) {
        // A catalog found by its type takes the document information of the trailer that named a
        // wrong root, where that still leads to a dictionary.
        std::optional<Object> info;
        for (const Dictionary* t : {stream_trailer ? &*stream_trailer : nullptr, &doc_.trailer_}) {
            const std::optional<ObjectId> ref = t ? t->get_reference("Info") : std::nullopt;
            if (!ref || info) continue;
            if (auto target = doc_.try_get(ref->number); target && (*target)->is_dictionary()) info = Object(*ref);
        }
        for (const auto& [num, entry] : *doc_.xref_) {
            auto obj = doc_.try_get(num);
            if (!obj) continue;
            const Dictionary* dict = (*obj)->as_dictionary();
            if (!dict) continue;
            if (auto type = dict->get("Type"); type && type->is_name("Catalog")) {
                candidate = Dictionary{{"Root", Object(ObjectId{num, doc_.generation_of(num)})}};
                if (info) candidate->set("Info", std::move(*info));
                break;
            }
        }
        if (!candidate) return std::unexpected(Error::syntax("no document catalog found", 0));
    }
    candidate->remove("Prev");
    candidate->remove("XRefStm");
    // A handler installed from the abandoned trailer still decrypts every object: keep what it came
    // from, or a save would write encrypted data without the dictionary that opens it.
    if (doc_.read_handler_ && !candidate->contains_key("Encrypt"))
        for (const char* key : {"Encrypt", "ID"})
            if (const Object* v = doc_.trailer_.get(key); v && !candidate->contains_key(key)) candidate->set(key, *v);
    doc_.trailer_ = std::move(*candidate);
    doc_.revisions_ = std::make_shared<const std::vector<Revision>>();
    warn(fmt::format("rebuilt cross-reference index from {} object headers", doc_.xref_->size()));
    encryption_handled_ = false;
    return {};
}

Result<Document> Loader::run() {
    if (auto h = find_header(); !h) return std::unexpected(h.error());
    const auto data = d();

    std::optional<Error> unreadable;
    std::optional<std::uint64_t> startxref;
    std::size_t window_start = data.size() > kStartxrefWindow ? data.size() - kStartxrefWindow : 0;
    const std::uint8_t* last = nullptr;
    for (std::size_t from = window_start;;) {
        auto pos = find_bytes(data, from, data.size(), "startxref");
        if (!pos) break;
        last = data.data() + *pos;
        from = *pos + 1;
    }
    if (!last) {
        unreadable = Error::syntax("no startxref", data.size());
    } else {
        std::size_t p = last - data.data();
        Lexer lx(data, p + 9);
        auto v = parse_object(lx);
        if (!v || !v->is_integer() || *v->as_integer() < 0)
            unreadable = Error::syntax("bad startxref value", p);
        else
            startxref = static_cast<std::uint64_t>(*v->as_integer());
    }

    XrefMap map;
    std::vector<XrefIndex::value_type> only;
    std::vector<Revision> revisions;
    std::optional<Dictionary> trailer;
    if (startxref) {
        if (auto w = walk_chain(*startxref, map, only, revisions, trailer); !w) unreadable = w.error();
    }

    bool need_rebuild = false;
    if (unreadable) {
        warn(fmt::format("cross-reference data unreadable ({}); rebuilding from object headers", to_string(*unreadable)));
        need_rebuild = true;
    } else {
        std::reverse(revisions.begin(), revisions.end());
        Dictionary t = trailer.value_or(Dictionary{});
        for (const char* key : {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"})
            t.remove(key);
        doc_.trailer_ = std::move(t);
        doc_.revisions_ = std::make_shared<const std::vector<Revision>>(std::move(revisions));
        if (!only.empty()) install_xref(XrefIndex::from_listed(std::move(only)));
        else install_xref(std::move(map));
        if (doc_.trailer_.empty()) {
            need_rebuild = true;
        } else {
            if (auto e = handle_encryption(); !e) return std::unexpected(e.error());
            if (chain_cut_) fill_from_headers();
            if (!catalog_ok()) need_rebuild = true;
        }
        if (need_rebuild && !doc_.xref_->empty())
            warn("cross-reference data does not lead to a valid catalog; rebuilding from object headers");
    }
    if (need_rebuild) {
        // An intact index whose root is a dictionary, if not a catalog, is kept when the rebuild
        // finds no catalog either: a rebuild accepts such a root too, so a file saved from a rebuilt
        // document opens again, and object headers met inside stream data must not take the place
        // of the objects the index lists, nor a catalog found only inside one's stream data. It
        // gains only those it does not list, met outside its streams' data.
        XrefIndexRef intact;
        if (ObjectRef keep; !unreadable && root_dictionary(keep)) intact = doc_.xref_;
        const XrefIndexRef listed = unreadable ? nullptr : doc_.xref_;
        Dictionary intact_trailer = intact ? doc_.trailer_ : Dictionary{};
        auto intact_revisions = doc_.revisions_;
        const bool intact_encryption = encryption_handled_;
        const bool had_handler = doc_.read_handler_ != nullptr;
        auto r = rebuild();
        if (!r && !intact) return std::unexpected(r.error());
        if (intact && (!r || !catalog_ok() || rebuilt_root_inside_stream(intact))) {
            const XrefIndexRef rebuilt = doc_.xref_;
            doc_.xref_ = std::move(intact);
            doc_.trailer_ = std::move(intact_trailer);
            doc_.revisions_ = std::move(intact_revisions);
            encryption_handled_ = intact_encryption;
            if (!had_handler) {  // one the rebuild set up decrypts nothing the kept index gives
                doc_.read_handler_.reset();
                doc_.read_encrypt_object_.reset();
                doc_.read_encrypt_reach_.reset();
            }
            doc_.reset_caches();
            if (!r) {
                warn(fmt::format("kept the cross-reference data: rebuilding found no catalog ({})", to_string(r.error())));
            } else {
                warn("kept the cross-reference data: rebuilding found no better catalog");
                take_unreadable_from(*rebuilt);
            }
        } else if (r && listed) {
            take_unlisted_from(*listed);
        }
    }

    if (!encryption_handled_ && doc_.trailer_.contains_key("Encrypt")) {
        if (auto e = handle_encryption(); !e) return std::unexpected(e.error());
    }

    std::uint64_t largest = doc_.xref_->empty() ? 0 : std::prev(doc_.xref_->end())->first;
    std::int64_t size = 0;
    if (auto s = doc_.trailer_.get("Size")) size = std::max<std::int64_t>(integer_value(*s).value_or(0), 0);
    std::uint64_t s_low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(size));
    if (s_low > kMaxPlausibleSize && s_low > largest + 1) {
        // A hostile /Size would make new numbers wrap onto existing objects.
        warn(fmt::format("ignoring implausible /Size {}", size));
        s_low = 0;
    }
    std::uint64_t s_minus_1 = s_low == 0 ? 0 : s_low - 1;
    doc_.next_number_ = static_cast<std::uint32_t>(std::max(largest, s_minus_1) + 1);
    if (doc_.next_number_ == 0) doc_.next_number_ = 1;
    doc_.warnings_->report_reads();
    return std::move(doc_);
}

Result<Document> Document::load(SharedBytes bytes, std::optional<std::string_view> password) {
    Loader loader(std::move(bytes), password);
    return loader.run();
}

}  // namespace qw::cos
