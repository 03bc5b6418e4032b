// JSON text written out in pieces, through the same serializer as json_text.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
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
constexpr std::size_t kRowsPerThread = 1024;  // rows a thread is started for, at least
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
    const std::size_t at = out.size();
    out.resize(at + width + 2);
    char* p = out.data() + at;
    *p = '\n';
    std::fill_n(p + 1, width, ' ');
    p[width + 1] = level.close;
}

namespace {

// The separator before an item and its indentation, in one append where it can: rows write
// millions of them.
void append_break(std::string& out, bool first, std::size_t width) {
    static constexpr std::string_view kBreak = ",\n                                                                ";
    if (width + 2 <= kBreak.size()) {
        out.append(kBreak.substr(first ? 1 : 0, width + (first ? 1 : 2)));
        return;
    }
    out += first ? "\n" : ",\n";
    out.append(width, ' ');
}

// A single-precision value widened, as the serializer writes it (null when not finite).
void append_number(std::string& out, float v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The text of a recent value, by its bits: long lists give the same coordinates again and
    // again. Kept by the thread, so that the writers of a long list's parts share it. The texts
    // are kept one after another, so that a short report touches a page or two of them, not the
    // whole table's; once they fill their room, all are forgotten and the room starts again.
    constexpr std::size_t kLongest = 31;  // a longer text is not kept
    struct Number {
        std::uint32_t bits = 0;
        std::uint16_t at = 0;     // in the texts' room, which is 64 KB
        std::uint8_t length = 0;  // none yet
    };
    struct Numbers {
        std::array<Number, 2048> slots{};
        std::array<char, 1u << 16> texts;
        std::size_t used = 0;
    };
    thread_local std::unique_ptr<Numbers> numbers;
    if (!numbers) numbers = std::make_unique_for_overwrite<Numbers>();
    const auto bits = std::bit_cast<std::uint32_t>(v);
    Number& known = numbers->slots[(bits * 2654435761u) >> 21];
    if (known.length > 0 && known.bits == bits) {
        out.append(numbers->texts.data() + known.at, known.length);
        return;
    }
    // The serializer's own shortest digits, without the serializer around it.
    std::array<char, 64> text;
    const char* end = widened_float_text(text.data(), v);
    const auto length = static_cast<std::size_t>(end - text.data());
    out.append(text.data(), length);
    if (length > kLongest) return;
    if (numbers->used + length > numbers->texts.size()) {
        numbers->slots.fill(Number{});
        numbers->used = 0;
    }
    known.bits = bits;
    known.at = static_cast<std::uint16_t>(numbers->used);
    known.length = static_cast<std::uint8_t>(length);
    std::copy_n(text.data(), length, numbers->texts.begin() + static_cast<std::ptrdiff_t>(numbers->used));
    numbers->used += length;
}

}  // namespace

void PrettyJson::item() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    append_break(out_.back(), levels_.back().items++ == 0, indent());
}

void PrettyJson::key(std::string_view name) {
    // What item() and the key write, in one stretch: rows write a key for every value.
    const bool broken = !after_key_ && !levels_.empty();
    const bool first = broken && levels_.back().items++ == 0;
    const std::size_t width = broken ? indent() : 0;
    const std::size_t lead = broken ? width + (first ? 1 : 2) : 0;
    std::string& out = out_.back();
    const std::size_t at = out.size();
    out.resize(at + lead + name.size() + 4);
    char* q = out.data() + at;
    if (broken) {
        if (!first) *q++ = ',';
        *q++ = '\n';
        q = std::fill_n(q, width, ' ');
    }
    *q++ = '"';
    q = std::copy(name.begin(), name.end(), q);
    std::copy_n("\": ", 3, q);
    after_key_ = true;
}

void PrettyJson::value(const json& v) {
    item();
    serializer_.dump(v, true, false, 2, indent());
}

void PrettyJson::number(float v) {
    item();
    append_number(out_.back(), v);
}

void PrettyJson::integer(std::uint64_t v) {
    item();
    std::array<char, 20> text;
    const auto written = std::to_chars(text.data(), text.data() + text.size(), v);
    out_.back().append(text.data(), written.ptr);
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
        std::string& out = out_.back();
        out += '"';
        out += text;
        out += '"';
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
    // What begin_array(), number() of each and end() write.
    item();
    std::string& out = out_.back();
    const std::size_t outer = indent();
    out += '[';
    for (std::size_t i = 0; i < box.size(); ++i) {
        append_break(out, i == 0, outer + 2);
        append_number(out, box[i]);
    }
    out += '\n';
    out.append(outer, ' ');
    out += ']';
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
