// JSON text written out in pieces, through the same serializer as json_text.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "float_text.hpp"
#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/pretty_json.hpp"
#include "quirewell/cos/parallel.hpp"

namespace qw::automation {

namespace {

constexpr std::size_t kPiece = 64 << 10;

// Collects the serializer's output and hands it on a piece at a time.
class PieceWriter final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit PieceWriter(const std::function<void(std::string_view)>& sink) : sink_(sink) { buffer_.reserve(kPiece); }
    void write_character(char c) override {
        buffer_.push_back(c);
        if (buffer_.size() >= kPiece) flush();
    }
    void write_characters(const char* s, std::size_t length) override {
        if (buffer_.size() + length > kPiece) flush();
        if (length >= kPiece) {
            sink_(std::string_view(s, length));
            return;
        }
        buffer_.append(s, length);
    }
    void flush() {
        if (buffer_.empty()) return;
        sink_(buffer_);
        buffer_.clear();
    }

private:
    const std::function<void(std::string_view)>& sink_;
    std::string buffer_;
};

using Serializer = nlohmann::detail::serializer<json>;

constexpr unsigned kIndentStep = 2;
constexpr std::size_t kManyItems = 2048;    // an array this long is serialized in parts on several threads
constexpr std::size_t kItemsPerPart = 256;
constexpr unsigned kOpenedLevels = 3;       // levels a long array is looked for in; deeper ones go whole

// Writes values as the serializer writes them, but a long array near the top (a report's page
// rows) is serialized in parts on several threads and the parts written in order.
class Writer {
public:
    Writer(PieceWriter& out, Serializer& serializer, bool pretty) : out_(out), serializer_(serializer), pretty_(pretty) {}

    void value(const json& v, unsigned level) {
        const unsigned indent = pretty_ ? level * kIndentStep : 0;
        if (v.is_array() && v.size() >= kManyItems) return long_array(v, indent);
        if (level >= kOpenedLevels || !v.is_structured() || v.empty()) {
            serializer_.dump(v, pretty_, false, pretty_ ? kIndentStep : 0, indent);
            return;
        }
        const bool object = v.is_object();
        out_.write_characters(object ? "{" : "[", 1);
        if (pretty_) out_.write_character('\n');
        const std::string inner(pretty_ ? indent + kIndentStep : 0, ' ');
        std::size_t left = v.size();
        for (auto it = v.begin(); it != v.end(); ++it) {
            out_.write_characters(inner.data(), inner.size());
            if (object) {
                serializer_.dump(json(it.key()), false, false, 0);
                out_.write_characters(pretty_ ? ": " : ":", pretty_ ? 2 : 1);
            }
            value(*it, level + 1);
            if (--left > 0) out_.write_characters(pretty_ ? ",\n" : ",", pretty_ ? 2 : 1);
        }
        close(indent, object ? '}' : ']');
    }

private:
    void long_array(const json& v, unsigned indent) {
        const json::array_t& items = v.get_ref<const json::array_t&>();
        const unsigned inner = pretty_ ? indent + kIndentStep : 0;
        const std::size_t parts = (items.size() + kItemsPerPart - 1) / kItemsPerPart;
        std::vector<std::string> text(parts);
        cos::run_parallel(parts, cos::threads_for(items.size(), kItemsPerPart * 2), 1, [&](std::size_t part) {
            std::string& out = text[part];
            Serializer serializer(nlohmann::detail::output_adapter<char>(out), ' ', json::error_handler_t::replace);
            const std::size_t first = part * kItemsPerPart;
            const std::size_t last = std::min(first + kItemsPerPart, items.size());
            for (std::size_t i = first; i < last; ++i) {
                out.append(inner, ' ');
                serializer.dump(items[i], pretty_, false, pretty_ ? kIndentStep : 0, inner);
                if (i + 1 < items.size()) out.append(pretty_ ? ",\n" : ",");
            }
        });
        out_.write_characters(pretty_ ? "[\n" : "[", pretty_ ? 2 : 1);
        for (const std::string& part : text) out_.write_characters(part.data(), part.size());
        close(indent, ']');
    }
    // Ends a container opened at `indent`.
    void close(unsigned indent, char bracket) {
        if (pretty_) {
            out_.write_character('\n');
            const std::string outer(indent, ' ');
            out_.write_characters(outer.data(), outer.size());
        }
        out_.write_character(bracket);
    }

    PieceWriter& out_;
    Serializer& serializer_;
    bool pretty_;
};

constexpr std::size_t kRowsPerPart = 256;     // rows one thread writes at a time
// Rows a thread is started for, at least. The report's helper now starts with its heap faulted in,
// so the pages a second thread writes rows into cost it no faults.
constexpr std::size_t kRowsPerThread = 128;
constexpr std::size_t kPartBytes = 64 << 10;  // room a part's text is given first
constexpr std::size_t kPartsPerThreadStreamed = 4;  // parts each thread writes before they are handed on
// Streamed, every part in flight is held at once: 256 link rows outgrew their 64 KB and took 128,
// and 14 threads held 56 such parts (7 MB) where the output needed none of them.
constexpr std::size_t kRowsPerPartStreamed = 64;
constexpr std::size_t kPartBytesStreamed = 24 << 10;

}  // namespace

void write_json_text(const json& value, bool pretty, const std::function<void(std::string_view)>& sink) {
    auto writer = std::make_shared<PieceWriter>(sink);
    Serializer serializer(writer, ' ', json::error_handler_t::replace);
    Writer(*writer, serializer, pretty).value(value, 0);
    writer->flush();
}

namespace {

// The serializer's output, appended to the last piece.
class LastPiece final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit LastPiece(TextPieces& pieces) : pieces_(pieces) {}
    void write_character(char c) override { pieces_.back() += c; }
    void write_characters(const char* s, std::size_t length) override { pieces_.back().append(s, length); }

private:
    TextPieces& pieces_;
};

TextPieces& started(TextPieces& pieces) {
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

}  // namespace

std::string joined(const TextPieces& pieces) {
    std::size_t size = 0;
    for (const std::string& piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (const std::string& piece : pieces) out += piece;
    return out;
}

PrettyJson::PrettyJson(TextPieces& out, unsigned depth)
    : out_(started(out)), serializer_(std::make_shared<LastPiece>(out), ' ', json::error_handler_t::replace),
      base_(depth) {}

namespace {

constexpr std::size_t kSpaceRun = 16;
constexpr char kSpaces[kSpaceRun + 1] = "                ";

// Room for `width` spaces written kSpaceRun at a time.
constexpr std::size_t spaces_room(std::size_t width) { return (width + kSpaceRun - 1) / kSpaceRun * kSpaceRun; }

// Writes `width` spaces at p, and up to kSpaceRun - 1 more past them, which the caller's room
// holds and what it writes next covers or the string's end leaves out.
char* put_spaces(char* p, std::size_t width) {
    for (std::size_t done = 0; done < width; done += kSpaceRun) std::memcpy(p + done, kSpaces, kSpaceRun);
    return p + width;
}

// The separator before an item and its indentation.
char* put_break(char* p, bool first, std::size_t width) {
    if (!first) *p++ = ',';
    *p++ = '\n';
    return put_spaces(p, width);
}

constexpr std::size_t break_room(std::size_t width) { return 2 + spaces_room(width); }

// Appends what write(p) puts at p, at most `most` characters, without clearing the room first:
// rows write millions of such stretches. write returns the end of what it wrote.
template <class Write>
void append_written(std::string& out, std::size_t most, Write&& write) {
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + most, [&](char* p, std::size_t) { return static_cast<std::size_t>(write(p + at) - p); });
}

// The longest number text, "-1.1754943508222875e-38", with room to spare.
constexpr std::size_t kNumberRoom = 32;

// A single-precision value widened, as the serializer writes it (null when not finite), at p,
// which has kNumberRoom characters of room.
char* put_number(char* p, float v) {
    if (!std::isfinite(v)) {
        std::memcpy(p, "null", 4);
        return p + 4;
    }
    // The text of a recent value, by its bits: long lists give the same coordinates again and
    // again. Kept by the thread, so that the writers of a long list's parts share it. The texts
    // are kept one after another, so that a short report touches a page or two of them, not the
    // whole table's; once they fill their room, all are forgotten and the room starts again.
    struct Number {
        std::uint32_t bits = 0;
        std::uint16_t at = 0;     // in the texts' room, which is 64 KB
        std::uint8_t length = 0;  // none yet
    };
    constexpr std::size_t kTextsRoom = 1u << 16;
    struct Numbers {
        std::array<Number, 2048> slots{};
        // A text is copied kNumberRoom characters at a time, the last one's past the room.
        std::array<char, kTextsRoom + kNumberRoom> texts;
        std::size_t used = 0;
    };
    thread_local std::unique_ptr<Numbers> numbers;
    if (!numbers) numbers = std::make_unique_for_overwrite<Numbers>();
    const auto bits = std::bit_cast<std::uint32_t>(v);
    Number& known = numbers->slots[(bits * 2654435761u) >> 21];
    if (known.length > 0 && known.bits == bits) {
        std::memcpy(p, numbers->texts.data() + known.at, kNumberRoom);
        return p + known.length;
    }
    // The serializer's own shortest digits, without the serializer around it.
    char* end = widened_float_text(p, v);
    const auto length = static_cast<std::size_t>(end - p);
    if (numbers->used + length > kTextsRoom) {
        numbers->slots.fill(Number{});
        numbers->used = 0;
    }
    known.bits = bits;
    known.at = static_cast<std::uint16_t>(numbers->used);
    known.length = static_cast<std::uint8_t>(length);
    std::copy_n(p, length, numbers->texts.begin() + static_cast<std::ptrdiff_t>(numbers->used));
    numbers->used += length;
    return end;
}

}  // namespace

void PrettyJson::open(char close) {
    item();
    out_.back() += close == '}' ? '{' : '[';
    levels_.push_back({close});
}

void PrettyJson::end() {
    const Level level = levels_.back();
    levels_.pop_back();
    std::string& out = out_.back();
    if (level.items == 0) {
        out += level.close;
        return;
    }
    // The break, the indentation and the bracket in one stretch.
    const std::size_t width = indent();
    append_written(out, break_room(width) + 1, [&](char* p) {
        p = put_break(p, true, width);
        *p++ = level.close;
        return p;
    });
}

void PrettyJson::item() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    const bool first = levels_.back().items++ == 0;
    const std::size_t width = indent();
    append_written(out_.back(), break_room(width), [&](char* p) { return put_break(p, first, width); });
}

void PrettyJson::key(std::string_view name) {
    // What item() and the key write, in one stretch: rows write a key for every value.
    const bool broken = !after_key_ && !levels_.empty();
    const bool first = broken && levels_.back().items++ == 0;
    const std::size_t width = broken ? indent() : 0;
    append_written(out_.back(), break_room(width) + name.size() + 4, [&](char* q) {
        if (broken) q = put_break(q, first, width);
        *q++ = '"';
        if (!name.empty()) std::memcpy(q, name.data(), name.size());
        q += name.size();
        std::memcpy(q, "\": ", 3);
        return q + 3;
    });
    after_key_ = true;
}

void PrettyJson::value(const json& v) {
    item();
    serializer_.dump(v, true, false, 2, indent());
}

void PrettyJson::number(float v) {
    item();
    append_written(out_.back(), kNumberRoom, [&](char* p) { return put_number(p, v); });
}

void PrettyJson::integer(std::uint64_t v) {
    item();
    append_written(out_.back(), 20, [&](char* p) { return std::to_chars(p, p + 20, v).ptr; });
}

namespace {

// Text the serializer writes as it stands: printable ASCII without a quote or a backslash.
bool plain_text(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
    });
}

}  // namespace

void PrettyJson::string(std::string_view text) {
    if (plain_text(text)) {
        item();
        append_written(out_.back(), text.size() + 2, [&](char* p) {
            *p++ = '"';
            if (!text.empty()) std::memcpy(p, text.data(), text.size());
            p += text.size();
            *p++ = '"';
            return p;
        });
        return;
    }
    scratch_.get_ref<std::string&>().assign(text);
    value(scratch_);
}

void PrettyJson::text_or_null(const std::optional<std::string>& text) {
    if (text) string(*text);
    else value(json(nullptr));
}

void PrettyJson::rect(const std::array<float, 4>& box) {
    // What begin_array(), number() of each and end() write, in one stretch.
    item();
    const std::size_t outer = indent();
    const std::size_t most = 1 + box.size() * (break_room(outer + 2) + kNumberRoom) + break_room(outer) + 1;
    append_written(out_.back(), most, [&](char* p) {
        *p++ = '[';
        for (std::size_t i = 0; i < box.size(); ++i) p = put_number(put_break(p, i == 0, outer + 2), box[i]);
        p = put_break(p, true, outer);
        *p++ = ']';
        return p;
    });
}

void PrettyJson::rows(std::size_t count, const std::function<void(std::size_t, PrettyJson&)>& row) {
    if (count == 0) return;
    Level& level = levels_.back();
    const unsigned depth = static_cast<unsigned>(base_ + levels_.size());
    const bool first = level.items == 0;
    const std::size_t rows_per_part = sink_ ? kRowsPerPartStreamed : kRowsPerPart;
    const std::size_t parts = (count + rows_per_part - 1) / rows_per_part;
    const std::size_t threads = cos::threads_for(count, kRowsPerThread);
    // Streamed, the parts are written a few for each thread at a time and handed on.
    const std::size_t stretch = sink_ ? threads * kPartsPerThreadStreamed : parts;
    for (std::size_t from = 0; from < parts; from += stretch) {
        const std::size_t n = std::min(stretch, parts - from);
        std::vector<TextPieces> text(n);
        cos::run_parallel(n, threads, 1, [&](std::size_t k) {
            const std::size_t part = from + k;
            PrettyJson writer(text[k], depth);
            text[k].back().reserve(sink_ ? kPartBytesStreamed : kPartBytes);
            const std::size_t begin = part * rows_per_part;
            const std::size_t end = std::min(begin + rows_per_part, count);
            for (std::size_t i = begin; i < end; ++i) {
                std::string& out = text[k].back();
                out += i == 0 && first ? "\n" : ",\n";
                out.append(depth * 2, ' ');
                row(i, writer);
            }
        });
        for (TextPieces& part : text) std::ranges::move(part, std::back_inserter(out_));
        if (sink_) flush();
    }
    out_.emplace_back();
    level.items += count;
}

void PrettyJson::flush() {
    if (!sink_) return;
    for (const std::string& piece : out_)
        if (!piece.empty()) (*sink_)(piece);
    out_.clear();
    out_.emplace_back();
}

TextPieces& PrettyMembers::value_pieces(std::string key) {
    Member& member = members_[std::move(key)];
    member.pieces.clear();
    member.later = nullptr;
    return member.pieces;
}

void PrettyMembers::set(std::string key, const json& value) {
    PrettyJson(value_pieces(std::move(key)), 1).value(value);
}

void PrettyMembers::set_later(std::string key, Writer write) {
    Member& member = members_[std::move(key)];
    member.pieces.clear();
    member.later = std::move(write);
}

TextPieces PrettyMembers::pieces() && {
    if (members_.empty()) return {"{}"};
    TextPieces out;
    std::string between = "{";
    for (auto& [key, member] : members_) {
        between += "\n  \"";
        between += key;
        between += "\": ";
        out.push_back(std::move(between));
        if (member.later) {
            PrettyJson writer(member.pieces, 1);
            member.later(writer);
        }
        std::ranges::move(member.pieces, std::back_inserter(out));
        between = ",";
    }
    out.push_back("\n}");
    return out;
}

void PrettyMembers::write_to(const std::function<void(std::string_view)>& sink) const {
    if (members_.empty()) return sink("{}");
    std::string between = "{";
    for (const auto& [key, member] : members_) {
        between += "\n  \"";
        between += key;
        between += "\": ";
        sink(between);
        between = ",";
        if (member.later) {
            TextPieces pieces;
            PrettyJson writer(pieces, 1);
            writer.stream_to(sink);
            member.later(writer);
            writer.flush();
        } else {
            for (const std::string& piece : member.pieces)
                if (!piece.empty()) sink(piece);
        }
    }
    sink("\n}");
}

}  // namespace qw::automation
