// The interpreter reads an object of an object stream by parsing every object of that stream and
// keeps them all; a document held to a budget lets them go and parses the whole stream again for
// the next object it needs. Page text of a 1,200-page manual of object streams spent three
// quarters of its processor time so, and each thread kept most of the file's objects. Given the
// same file with one update appended that stores each of those objects on its own, byte for byte
// as its stream holds it, the interpreter reads only the objects a page needs.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quirewell/cos/byte_block.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/xref_writer.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/page.hpp"

namespace qw::render {

namespace {

constexpr std::size_t kMostUnpacked = std::size_t{64} << 20;
constexpr std::size_t kCopyWorth = 4;  // copied: the objects unpacked, at least a quarter of the file

bool is_regular(char c) { return cos::kRegularBytes[static_cast<std::uint8_t>(c)]; }

// A bare word an object's value may hold: a number, true, false, null or the R of a reference.
bool is_value_word(std::string_view word) {
    if (word == "true" || word == "false" || word == "null" || word == "R") return true;
    return word.find_first_not_of("0123456789+-.") == std::string_view::npos;
}

// Whether the object reads on its own as it does in its stream: every dictionary, array and string
// it opens closes, in order, within its bytes (read on its own, an object left open would take its
// endobj into it, where in its stream it runs on into the next object), and every bare word in it
// is one a value holds (a stream or endobj keyword after the value would make it another object).
// Words within strings, names and comments are not words of the object. Nesting past 64 counts as
// open.
bool reads_alone(std::string_view t) {
    char open[64];
    std::size_t depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '/') {
            while (i + 1 < t.size() && is_regular(t[i + 1])) ++i;
        } else if (is_regular(c)) {
            std::size_t end = i;
            while (end < t.size() && is_regular(t[end])) ++end;
            if (!is_value_word(t.substr(i, end - i))) return false;
            i = end - 1;
        } else if (c == '%') {
            while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
        } else if (c == '(') {
            int strings = 1;
            while (strings > 0 && ++i < t.size()) {
                if (t[i] == '\\') ++i;
                else if (t[i] == '(') ++strings;
                else if (t[i] == ')') --strings;
            }
            if (strings > 0) return false;
        } else if (c == '<' && i + 1 < t.size() && t[i + 1] == '<') {
            if (depth == sizeof open) return false;
            open[depth++] = '<';
            ++i;
        } else if (c == '<') {
            i = t.find('>', i + 1);
            if (i == std::string_view::npos) return false;
        } else if (c == '>') {
            if (i + 1 >= t.size() || t[i + 1] != '>' || depth == 0 || open[--depth] != '<') return false;
            ++i;
        } else if (c == '[') {
            if (depth == sizeof open) return false;
            open[depth++] = '[';
        } else if (c == ']') {
            if (depth == 0 || open[--depth] != '[') return false;
        } else if (c == ')') {
            return false;
        }
    }
    return depth == 0;
}

struct Packed {
    std::uint32_t stream;
    std::uint32_t index;
    std::uint32_t number;
};

std::string_view skip_blanks(std::string_view t) {
    const auto at = t.find_first_not_of(" \t\r\n\f");
    return at == std::string_view::npos ? std::string_view() : t.substr(at);
}

// Takes a whole number and the blanks after it from the front of `t`.
bool take_number(std::string_view& t) {
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (digits == 0) return false;
    t = skip_blanks(t.substr(digits));
    return true;
}

// A name of `t` (after its slash) ends at a blank or delimiter.
bool ends_name(char c) {
    switch (c) {
        case ' ': case '\t': case '\r': case '\n': case '\f': case '/': case '[': case ']': case '<': case '>':
        case '(': case ')': case '%':
            return true;
        default:
            return false;
    }
}
bool name_ends(std::string_view t, std::size_t at) { return at >= t.size() || ends_name(t[at]); }

// Whether an object's text is one of the catalog's trees that page text never reads: a node of a
// name or number tree (destinations by name, page labels), a destination array, a bookmark or an
// element of the logical structure. In hyperlinked manuals they are most of what the object
// streams hold (on a 267-page one, seven in eight of their objects). Told by text alone, as the
// streams are written: one taken so by mistake is still read, from its stream.
bool in_unread_tree(std::string_view text) {
    std::string_view t = skip_blanks(text);
    if (t.starts_with('[')) {
        t = skip_blanks(t.substr(1));
        if (!take_number(t) || !take_number(t) || !t.starts_with('R')) return false;
        t = skip_blanks(t.substr(1));
        for (std::string_view fit : {"/XYZ", "/Fit", "/FitH", "/FitV", "/FitR", "/FitB", "/FitBH", "/FitBV"})
            if (t.starts_with(fit) && name_ends(t, fit.size())) return true;
        return false;
    }
    if (!t.starts_with("<<")) return false;
    // The names at every slash, wherever they stand, in one pass: a search of the text for each
    // of the six was half the unpacking of a 516-page manual's 40,000 packed objects
    bool type = false, struct_element = false, limits = false, title = false, parent = false, subtype = false;
    for (std::size_t at = t.find('/'); at != std::string_view::npos;) {
        std::size_t end = at + 1;
        while (end < t.size() && !ends_name(t[end])) ++end;
        const std::string_view name = t.substr(at + 1, end - at - 1);
        if (name == "Type") {
            type = true;
            const std::string_view rest = skip_blanks(t.substr(end));
            if (rest.starts_with("/StructElem") && name_ends(rest, 11)) struct_element = true;
        } else if (name == "Limits") {
            limits = true;
        } else if (name == "Title") {
            title = true;
        } else if (name == "Parent") {
            parent = true;
        } else if (name == "Subtype") {
            subtype = true;
        }
        at = t.find('/', end);
    }
    if (struct_element || limits) return true;
    // A bookmark: a title within the outline tree, and nothing a page draws
    return title && parent && !subtype && !type;
}

// The objects of one stream as the update stores them, each at its offset in `text`.
struct Unpacked {
    std::vector<std::uint8_t> text;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> at;  // number, offset in text
    bool read = false;     // false: the stream was not read (a helper's read failed)
    bool refused = false;  // the stream cannot be stored so: the file is read as it is
};

// `objects`: the stream's objects, by index and number.
void unpack_stream(const cos::ObjectStream& s, std::span<const Packed> objects, Unpacked& out) {
    out.read = true;
    // Each object ends where the next begins
    std::vector<std::uint64_t> starts;
    starts.reserve(s.entries.size());
    for (const auto& [n, offset] : s.entries) starts.push_back(offset);
    if (!std::ranges::is_sorted(starts)) std::ranges::sort(starts);
    if (std::ranges::adjacent_find(starts) != starts.end()) {
        out.refused = true;
        return;
    }
    out.at.reserve(objects.size());
    for (const Packed& p : objects) {
        // The interpreter finds an object in its stream by number: the entry must say the same
        if (p.index >= s.entries.size() || s.entries[p.index].first != p.number) {
            out.refused = true;
            return;
        }
        const std::uint64_t from = s.entries[p.index].second;
        const auto next = std::ranges::upper_bound(starts, from);
        const std::uint64_t to = next == starts.end() ? s.data->size() : *next;
        if (from > to || to > s.data->size()) {
            out.refused = true;
            return;
        }
        const std::string_view text(reinterpret_cast<const char*>(s.data->data() + from), to - from);
        if (in_unread_tree(text)) continue;  // stays in its stream
        if (!reads_alone(text)) {
            out.refused = true;
            return;
        }
        out.at.emplace_back(p.number, out.text.size());
        cos::write_integer(p.number, out.text);
        cos::append(out.text, " 0 obj\n");
        cos::append(out.text, text);
        cos::append(out.text, "\nendobj\n");
    }
}

// Inflating the object streams and writing their objects out was most of the time before the
// first page of a file of many objects. Helpers do both for the streams ahead of the caller, in
// the order they are written and at most kStreamsAhead each beyond it, each on a copy of the
// document with caches of its own, its reads quiet; the caller only joins what they wrote. A
// stream whose read failed there is read again by the caller, whose failure is then recorded as
// before.
constexpr std::size_t kMostHelpers = 5;  // eight took longer than three: the caller waited on them more
constexpr std::size_t kStreamsAhead = 2;
constexpr std::size_t kStreamsForHelpers = 8;
constexpr std::size_t kStreamsPerRelease = 32;
constexpr std::size_t kMostRowBytes = 24;  // of a row of the update's table, with room to spare

class StreamsAhead {
public:
    // `first[k]`: where the objects of streams[k] begin in `packed`; first[streams.size()] is its end.
    StreamsAhead(const cos::Document& doc, const std::vector<std::uint32_t>& streams, std::span<const Packed> packed,
                 const std::vector<std::size_t>& first)
        : streams_(streams), packed_(packed), first_(first) {
        if (streams.size() < kStreamsForHelpers) return;
        const std::size_t helpers = std::min(kMostHelpers, cos::available_processors() - 1);
        if (helpers == 0) return;
        unpacked_.resize(streams.size());
        done_.assign(streams.size(), false);
        most_ahead_ = kStreamsAhead * helpers;
        helpers_.reserve(helpers);
        for (std::size_t h = 0; h < helpers; ++h) {
            try {
                auto own = std::make_shared<cos::Document>(doc.clone());
                own->reset_caches();
                // Each on another processor than the caller's, which goes on to the first stream
                helpers_.push_back(cos::start_thread([this, own] { unpack(*own); }));
            } catch (...) {
                break;  // the ones started do the streams ahead
            }
        }
    }
    StreamsAhead(const StreamsAhead&) = delete;
    StreamsAhead& operator=(const StreamsAhead&) = delete;
    ~StreamsAhead() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        taken_cv_.notify_all();
        for (std::thread& helper : helpers_) helper.join();
    }

    // The k-th stream as a helper wrote it; not read when none did or its read failed.
    Unpacked take(std::size_t k) {
        if (helpers_.empty() || k >= streams_.size()) return {};
        std::unique_lock lock(m_);
        done_cv_.wait(lock, [&] { return static_cast<bool>(done_[k]); });
        Unpacked out = std::move(unpacked_[k]);
        taken_ = k + 1;
        lock.unlock();
        taken_cv_.notify_all();
        return out;
    }

private:
    void unpack(cos::Document& own) {
        for (;;) {
            std::size_t k;
            {
                std::unique_lock lock(m_);
                taken_cv_.wait(lock, [&] { return stop_ || next_ >= streams_.size() || next_ < taken_ + most_ahead_; });
                if (stop_ || next_ >= streams_.size()) return;
                k = next_++;
            }
            Unpacked out;
            try {
                cos::QuietReads quiet;
                auto read = own.object_stream(streams_[k]);
                if (read && quiet.failures() == 0) unpack_stream(**read, packed_.subspan(first_[k], first_[k + 1] - first_[k]), out);
            } catch (...) {
                out = {};
            }
            own.reset_caches();
            {
                std::lock_guard lock(m_);
                unpacked_[k] = std::move(out);
                done_[k] = true;
            }
            done_cv_.notify_all();
        }
    }

    const std::vector<std::uint32_t>& streams_;
    std::span<const Packed> packed_;
    const std::vector<std::size_t>& first_;
    std::mutex m_;
    std::condition_variable done_cv_, taken_cv_;
    std::vector<Unpacked> unpacked_;
    std::vector<bool> done_;
    std::size_t next_ = 0;   // the next stream a helper takes
    std::size_t taken_ = 0;  // streams the writer has taken
    std::size_t most_ahead_ = 0;
    bool stop_ = false;
    std::vector<std::thread> helpers_;  // last: joined before the rest goes
};

}  // namespace

Bytes with_objects_unpacked(cos::Document& doc) {
    try {
        // Objects written in the clear would be decrypted by the interpreter; a file read with
        // damage may be read otherwise by the interpreter than by the object layer.
        if (doc.is_encrypted() || doc.revisions().empty() || !doc.warnings().empty() || !doc.bytes() ||
            doc.header_offset() != 0)
            return nullptr;
        // By stream, then index and number: each stream is decoded once, and let go once written.
        // The streams are objects of the file, so numbered below its highest number: they are
        // counted and then given their places in an array by number, in two passes over the
        // table, which lists the objects by number. A stream's objects are mostly numbered in
        // their order in it, or are its indices each once; only a stream of neither is sorted.
        if (doc.xref().empty()) return nullptr;
        const std::size_t numbers = std::size_t{(doc.xref().end() - 1)->first} + 1;
        std::vector<std::uint32_t> place(numbers, 0);  // of a stream: its objects, then where the next goes
        std::size_t count = 0;
        for (const auto& [number, entry] : doc.xref()) {
            if (entry.kind != cos::XrefEntry::Kind::Compressed) continue;
            // No object of the file: the stream cannot be read, nor the file unpacked
            if (entry.stream >= numbers) return nullptr;
            ++place[entry.stream];
            ++count;
        }
        if (count == 0) return nullptr;
        std::vector<std::uint32_t> streams;  // each once, in the order they are written
        std::vector<std::size_t> first;      // where the objects of streams[k] begin; then the end
        for (std::size_t n = 0, at = 0; n < numbers; ++n) {
            if (place[n] == 0) continue;
            streams.push_back(static_cast<std::uint32_t>(n));
            first.push_back(at);
            at += place[n];
            place[n] = static_cast<std::uint32_t>(first.back());
        }
        first.push_back(count);
        std::vector<Packed> packed(count);
        for (const auto& [number, entry] : doc.xref())
            if (entry.kind == cos::XrefEntry::Kind::Compressed)
                packed[place[entry.stream]++] = {entry.stream, entry.index, number};
        std::vector<std::uint32_t>().swap(place);
        {
            auto in_stream_order = [](const Packed& a, const Packed& b) {
                return a.index != b.index ? a.index < b.index : a.number < b.number;
            };
            std::vector<Packed> by_index;
            for (std::size_t k = 0; k < streams.size(); ++k) {
                const std::span<Packed> objects = std::span(packed).subspan(first[k], first[k + 1] - first[k]);
                if (std::ranges::is_sorted(objects, in_stream_order)) continue;
                constexpr std::uint32_t kNone = UINT32_MAX;
                by_index.assign(objects.size(), Packed{0, kNone, 0});
                const bool each_once = std::ranges::all_of(objects, [&](const Packed& p) {
                    if (p.index >= objects.size() || by_index[p.index].index != kNone) return false;
                    by_index[p.index] = p;
                    return true;
                });
                if (each_once) std::ranges::copy(by_index, objects.begin());
                else std::ranges::sort(objects, in_stream_order);
            }
        }

        const std::span<const std::uint8_t> file = doc.bytes()->span();
        const std::size_t most_objects = std::max<std::size_t>(kMostUnpacked, 8 * file.size());
        // The update, at file.size() on: a line end, then the objects, then the table. A mapped
        // file has them written under it as their streams are taken, while the helpers read the
        // next; putting them there after the last stream took a sixth of the unpacking. Its room:
        // every object the unpacking may hold, and its table.
        // One table of every number, with no earlier section to read: the interpreter looks an
        // entry up section by section and subsection by subsection.
        const std::int64_t size = std::max<std::int64_t>(doc.trailer().get_integer("Size").value_or(0),
                                                         static_cast<std::int64_t>((doc.xref().end() - 1)->first) + 1);
        if (size <= 0 || size > (std::int64_t{1} << 24)) return nullptr;
        cos::TailWriter tail(*doc.bytes(), 1 + most_objects + static_cast<std::size_t>(size) * kMostRowBytes + (64 << 10));
        // Otherwise they are kept as their streams were written until the update is put together
        std::vector<std::vector<std::uint8_t>> objects;
        const std::uint8_t line_end[] = {'\n'};
        if (!tail.ok()) objects.emplace_back(std::begin(line_end), std::end(line_end));
        else if (!tail.append(line_end)) return nullptr;
        std::size_t objects_size = 1;
        // A cross-reference stream of binary rows: each document's open reads it in a third of
        // the instructions a table of text lines took. With room for the stream's own row, which
        // write_xref_stream adds (grown by it, the table was copied whole).
        std::vector<cos::XrefEntry> entries;
        entries.reserve(static_cast<std::size_t>(size) + 1);
        entries.resize(static_cast<std::size_t>(size));
        const std::uint64_t base = file.size();
        StreamsAhead ahead(doc, streams, packed, first);
        // Made a part before each stream is taken, while the helpers read it: each number's entry
        // as the file has it, but for the unpacked objects written by then. One left packed is
        // read from its stream, which keeps its own entry.
        std::size_t filled = 1;
        const auto fill_to = [&](std::size_t end) {
            for (; filled < end; ++filled) {
                if (entries[filled].kind == cos::XrefEntry::Kind::InUse) continue;  // written
                const std::optional<cos::XrefEntry> entry = doc.xref_entry(static_cast<std::uint32_t>(filled));
                if (entry && entry->kind != cos::XrefEntry::Kind::Free) entries[filled] = *entry;
                else entries[filled] = cos::XrefEntry::free(entry ? entry->generation : 65535);
            }
        };
        const std::size_t part = entries.size() / streams.size() + 1;
        for (std::size_t k = 0; k < streams.size(); ++k) {
            fill_to(std::min(entries.size(), filled + part));
            Unpacked unpacked = ahead.take(k);
            if (!unpacked.read) {
                auto read = doc.object_stream(streams[k]);
                if (!read) return nullptr;
                unpack_stream(**read, std::span<const Packed>(packed).subspan(first[k], first[k + 1] - first[k]), unpacked);
            }
            if (unpacked.refused) return nullptr;
            const std::uint64_t at = base + objects_size;
            for (const auto& [number, offset] : unpacked.at) entries[number] = cos::XrefEntry::in_use(at + offset, 0);
            objects_size += unpacked.text.size();
            if (!tail.ok()) objects.push_back(std::move(unpacked.text));
            else if (!tail.append(unpacked.text)) return nullptr;  // past the most: as below
            unpacked = {};
            doc.reset_caches();  // the decoded stream
            // and the file's pages read for it, which would otherwise stay resident to the first
            // page: every object stream of the file is read here, where a page reads few. They
            // go every kStreamsPerRelease streams and after the last: each release passes over
            // the whole mapping and stops every thread of the process, and at one a stream the
            // releases were a third of the unpacking on the long manuals.
            if ((k + 1) % kStreamsPerRelease == 0 || k + 1 == streams.size()) cos::release_resident(*doc.bytes());
            // Streams that decode to far more than the file holds are read by the interpreter as
            // they are, as before: it decodes only those its pages need.
            if (objects_size - 1 > most_objects) return nullptr;
        }
        fill_to(entries.size());
        std::vector<std::uint8_t> update;  // the table and trailer, after the objects
        cos::Dictionary trailer;
        for (std::string_view key : {"Root", "Info", "ID"})
            if (const cos::Object* value = doc.trailer().get(key)) trailer.set(key, value->clone());
        cos::write_xref_stream(update, trailer, entries, static_cast<std::uint32_t>(size), nullptr, base + objects_size);
        const std::size_t update_size = objects_size + update.size();
        // The interpreter refuses a file past its limit: the file as it is is read then
        if (base + update_size > kMaxInterpretedFile) return nullptr;
        if (tail.ok()) return tail.append(update) ? tail.finish() : nullptr;
        std::vector<std::span<const std::uint8_t>> parts(objects.begin(), objects.end());
        parts.emplace_back(update);
        // A mapped file stays mapped under the update: its pages leave memory between pages as
        // the file's do, where a copy would hold all of them to the end. The update alone is then
        // all it costs, and it pays however few the objects: each document would otherwise parse
        // a whole stream for one of them and keep it all.
        if (Bytes mapped = cos::ByteBlock::map_with_tail(*doc.bytes(), parts)) return mapped;
        // A copy holds the whole file to the end; the streams' objects are what each document
        // would otherwise parse again and again. Few of them do not pay for the copy.
        if ((update_size - 1) * kCopyWorth < file.size()) return nullptr;
        // Made at its size at once: grown, it would hold the file twice for a moment
        std::vector<std::uint8_t> out(file.size() + update_size);
        std::memcpy(out.data(), file.data(), file.size());
        std::size_t at = file.size();
        for (std::span<const std::uint8_t> part : parts) {
            if (!part.empty()) std::memcpy(out.data() + at, part.data(), part.size());
            at += part.size();
        }
        return std::make_shared<const cos::ByteBlock>(std::move(out));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace qw::render
