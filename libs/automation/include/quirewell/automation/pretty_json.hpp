// Pretty JSON text written value by value, without building the tree first: the same text as
// json_text(value, true) gives for the value the calls describe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qw::automation {

using nlohmann::json;

// Text in pieces, to be read one after another: the parts of a long list written on several
// threads stay as they were written, never copied into one string.
using TextPieces = std::vector<std::string>;

std::string joined(const TextPieces& pieces);

// Appends to the last of the pieces. The caller gives an object's members in the order the tree
// keeps them (by key); keys are plain names, written without escapes.
class PrettyJson {
public:
    // `depth`: the containers around the first value, written by someone else.
    explicit PrettyJson(TextPieces& out, unsigned depth = 0);

    void begin_object() { open('}'); }
    void begin_array() { open(']'); }
    // Closes the innermost object or array.
    void end();
    void key(std::string_view name);

    // Any value, a tree at this depth included.
    void value(const json& v);
    void string(std::string_view text);
    void text_or_null(const std::optional<std::string>& text);
    // A single-precision value widened (null when not finite), as rect_json writes each of four.
    void number(float v);
    // An unsigned integer, as value(json(v)) writes it.
    void integer(std::uint64_t v);
    void rect(const std::array<float, 4>& box);

    // `count` items of the open array, written by row(i, writer) each into a writer of its own: a
    // long list is written in parts on several threads.
    void rows(std::size_t count, const std::function<void(std::size_t, PrettyJson&)>& row);

    // From now on the text written is handed to `sink` whenever a stretch of rows is done, and
    // the pieces let go: a long list is never held whole. flush() hands on what is left.
    void stream_to(const std::function<void(std::string_view)>& sink) { sink_ = &sink; }
    void flush();

private:
    using Serializer = nlohmann::detail::serializer<json>;

    void open(char close);
    // The separator and indentation before a value or key.
    void item();
    unsigned indent() const { return static_cast<unsigned>(base_ + levels_.size()) * 2; }

    struct Level {
        char close;
        std::size_t items = 0;
    };
    TextPieces& out_;
    Serializer serializer_;
    json scratch_ = std::string();  // a string value's buffer, kept from one string to the next
    unsigned base_;
    std::vector<Level> levels_;
    bool after_key_ = false;
    const std::function<void(std::string_view)>* sink_ = nullptr;
};

// An object whose members are written one at a time, each into pieces of its own; pieces() gives
// them sorted by key, as the tree keeps them. Setting a key again replaces its value.
class PrettyMembers {
public:
    using Writer = std::function<void(PrettyJson&)>;

    // The pieces the member's value is written into, at the depth of a member (1).
    TextPieces& value_pieces(std::string key);
    void set(std::string key, const json& value);
    // A member whose value `write` writes when the object is: what it reads must live until then.
    void set_later(std::string key, Writer write);
    // The object at the outermost depth; the members are moved out.
    TextPieces pieces() &&;
    // The same text handed to `sink` piece by piece, the members written later written meanwhile.
    void write_to(const std::function<void(std::string_view)>& sink) const;

private:
    struct Member {
        TextPieces pieces;
        Writer later;
    };
    std::map<std::string, Member, std::less<>> members_;
};

}  // namespace qw::automation
