// The tool vocabularies: comment tools and their groups, form-field kinds, fill-and-sign kinds,
// built-in stamp names and the canvas tool's text form.
#include "core/tool_vocabulary.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "quirewell/annot/model.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::ui {

namespace {

// Indexed by the numeric value of CommentTool, so entries must move with the enum. Entry 2 is 1,
// which puts highlight among the text tools. The group is also used by choose_tool as an index
// into app.comments.comment_tool_slots, so a new group number needs a slot there.
constexpr std::array<std::uint8_t, kCommentTools> kCommentGroups = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                                    2, 2, 2, 2, 0, 1, 1, 0, 2};
// The position in this table is the kind number: "radio" is found at 2, kFieldNames is read at 2
// for its title, and new_form_field builds a radio button for case 2. The three have to be
// reordered together.
constexpr std::array<std::string_view, 9> kFieldKinds = {"text",   "checkbox", "radio", "combo",    "list",
                                                         "button", "image",    "date",  "signature"};
constexpr std::array<std::string_view, 9> kFieldNames = {
    "Text field", "Checkbox",    "Radio button", "Drop-down list",   "List box",
    "Button",     "Image field", "Date field",   "Digital signature"};
// The position is what a FillSign mode carries in `sub`; fill_tool and parse_quick_tool produce it
// and quick_tool turns it back into text.
constexpr std::array<std::string_view, 8> kFillKinds = {"text", "check", "cross",     "dot",
                                                        "line", "date",  "signature", "initials"};
// The order in which a stamp name is looked up: dynamic stamps, sign-here stamps, then the rest.
constexpr std::array<std::uint8_t, annot::StampKind::kCount> kStampOrder = {17, 18, 19, 20, 21, 12, 13, 14,
                                                                            15, 16, 0,  1,  2,  3,  4,  5,
                                                                            6,  7,  8,  9,  10, 11};

constexpr std::string_view kCommentPrefix = "comment.";
constexpr std::string_view kFieldPrefix = "form.add.";
constexpr std::string_view kFillPrefix = "sign.fill.";

// Strips the prefix repeatedly, so "QWQWx" becomes "x". quick_tool and find_builtin_stamp both go
// through here, which keeps the text one writes findable by the other.
std::string_view without_qw(std::string_view name) {
    while (name.starts_with("QW")) name.remove_prefix(2);
    return name;
}

template <std::size_t N>
std::optional<std::uint8_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
    const auto it = std::ranges::find(names, name);
    if (it == names.end()) return std::nullopt;
    // The narrowing is lossless while a table has fewer than 256 names. A table must also stay
    // below 256 entries by one more, because index 255 would read as kNoTool.
    return static_cast<std::uint8_t>(it - names.begin());
}

std::optional<std::uint64_t> unsigned_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one decimal number: "12x" stops before the end, "-1" and "+1" are no
    // unsigned number to from_chars, and a value past 64 bits gives an error. Each of these
    // returns none, as does an empty text.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

namespace commands {

std::optional<std::uint8_t> markup_style(CommentTool tool) {
    switch (tool) {
        case CommentTool::Highlight: return 0;
        case CommentTool::Underline: return 1;
        case CommentTool::Strikeout: return 2;
        case CommentTool::Squiggly: return 3;
        default: return std::nullopt;
    }
}

std::uint8_t comment_tool(std::string_view id) {
    if (!id.starts_with(kCommentPrefix)) return kNoTool;
    id.remove_prefix(kCommentPrefix.size());
    // The names come from to_string, the function quick_tool prints with, so reading and writing
    // share one vocabulary. The position in the enum is the result, and an id with an unknown
    // ending falls through to kNoTool.
    for (std::size_t k = 0; k < kCommentTools; ++k)
        if (to_string(static_cast<CommentTool>(k)) == id) return static_cast<std::uint8_t>(k);
    return kNoTool;
}

std::uint8_t comment_group(CommentTool tool) {
    const auto k = static_cast<std::size_t>(tool);
    // A value outside the table, possible after a cast from a raw number, falls into group 0
    // instead of reading past the end.
    return k < kCommentGroups.size() ? kCommentGroups[k] : 0;
}

std::uint8_t form_field_kind(std::string_view id) {
    if (!id.starts_with(kFieldPrefix)) return kNoTool;
    // The prefix is cut before the lookup, so "form.add.radio" searches for "radio" and gives 2,
    // and a bare "form.add." searches for an empty name and gives kNoTool.
    return index_of(kFieldKinds, id.substr(kFieldPrefix.size())).value_or(kNoTool);
}

std::string_view form_field_name(std::uint8_t kind) { return kind < kFieldNames.size() ? kFieldNames[kind] : ""; }

std::optional<std::uint8_t> fill_tool(std::string_view id) {
    if (!id.starts_with(kFillPrefix)) return std::nullopt;
    return index_of(kFillKinds, id.substr(kFillPrefix.size()));
}

SignaturePad clean_text(bool initials, std::string_view name) {
    SignaturePad pad;
    pad.initials = initials;
    if (!initials) {
        pad.typed = cos::trim_white_space(name);
        return pad;
    }
    // Tracks whether the previous code point belonged to a word. A code point is taken on the step
    // from white space into a word, so "Ada  B. Lovelace" gives "ABL": the second space changes
    // nothing and the full stop is inside a word.
    bool in_word = false;
    for (std::size_t at = 0; at < name.size();) {
        const cos::Utf8Step step = cos::utf8_step(name, at);
        const bool blank = cos::is_white_space(step.value);
        if (!blank && !in_word) {
            // A valid sequence is copied byte for byte. For an invalid one the decoder's value is
            // encoded instead, so the raw bytes of the name don't reach the pad.
            if (step.valid)
                pad.typed.append(name.substr(at, step.length));
            else
                cos::append_utf8(pad.typed, step.value);
        }
        in_word = !blank;
        at += step.length;
    }
    return pad;
}

std::string quick_tool(const Mode& mode) {
    using K = Mode::Kind;
    // An index past the table prints "unknown" after the caller's prefix, so a bad `sub` still
    // gives a readable report, such as "field-unknown".
    const auto pick = [](const auto& names, std::size_t i) {
        return i < names.size() ? std::string(names[i]) : std::string("unknown");
    };
    switch (mode.kind) {
        case K::Select: return "select";
        case K::Hand: return "hand";
        case K::Crop: return "crop";
        case K::Redact: return "redact";
        case K::AddText: return "add-text";
        case K::EditText: return "edit-text";
        case K::Link: return "link";
        // Signing and certifying are one kind told apart by `sub`; parse_quick_tool writes 0 for
        // "sign" and 1 for "certify".
        case K::Sign: return mode.sub ? "certify" : "sign";
        case K::MarqueeZoom: return "marquee-zoom";
        case K::Snapshot: return "snapshot";
        case K::Comment:
            return mode.sub < kCommentTools ? std::string(to_string(static_cast<CommentTool>(mode.sub))) : "unknown";
        case K::FillSign: return "fill-" + pick(kFillKinds, mode.sub);
        case K::FormField: return "field-" + pick(kFieldKinds, mode.sub);
        case K::Stamp: {
            if (mode.sub >= annot::StampKind::kCount) return "stamp-unknown";
            std::string out = "stamp-";
            // Lowercases ASCII letters alone. The stamp stays findable because find_builtin_stamp
            // ignores ASCII case.
            for (char c : without_qw(annot::StampKind(static_cast<annot::StampKind::Value>(mode.sub)).pdf_name()))
                out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return out;
        }
        case K::CustomStamp: return "custom-stamp-" + std::to_string(mode.index);
    }
    // Reached when `kind` holds a value that no case names.
    return "select";
}

std::expected<Mode, std::string> parse_quick_tool(std::string_view value, std::size_t custom_stamps) {
    using K = Mode::Kind;
    // The tools whose text is fixed. They are compared whole before the prefixes are tried, and
    // each name must match what quick_tool writes for the same kind and `sub`.
    static constexpr std::array<std::pair<std::string_view, Mode>, 11> kFixed = {{
        {"select", {K::Select, 0, 0}},
        {"hand", {K::Hand, 0, 0}},
        {"crop", {K::Crop, 0, 0}},
        {"redact", {K::Redact, 0, 0}},
        {"add-text", {K::AddText, 0, 0}},
        {"edit-text", {K::EditText, 0, 0}},
        {"link", {K::Link, 0, 0}},
        {"sign", {K::Sign, 0, 0}},
        {"certify", {K::Sign, 1, 0}},
        {"marquee-zoom", {K::MarqueeZoom, 0, 0}},
        {"snapshot", {K::Snapshot, 0, 0}},
    }};
    for (const auto& [name, mode] : kFixed)
        if (value == name) return mode;
    const auto unknown = [&] { return std::unexpected(fmt::format("unknown tool {}", value)); };
    if (value.starts_with("custom-stamp-")) {
        const auto n = unsigned_number(value.substr(13));
        if (!n) return std::unexpected(fmt::format("bad stamp {}", value));
        // The index counts from 0, so "custom-stamp-2" needs at least three custom stamps. The
        // comparison is done on the 64-bit number, before it is narrowed to std::size_t.
        if (*n >= custom_stamps) return std::unexpected(fmt::format("there are {} custom stamps", custom_stamps));
        return Mode{K::CustomStamp, 0, static_cast<std::size_t>(*n)};
    }
    if (value.starts_with("stamp-")) {
        const auto stamp = stamps_ui::find_builtin_stamp(value.substr(6));
        if (!stamp) return std::unexpected(fmt::format("unknown stamp {}", value));
        return Mode{K::Stamp, *stamp, 0};
    }
    if (value.starts_with("field-")) {
        // Rebuilds the command id, so "field-radio" becomes "form.add.radio" and the lookup stays
        // in form_field_kind. The fill and comment branches do the same with their own prefixes.
        const std::uint8_t kind = form_field_kind(fmt::format("{}{}", kFieldPrefix, value.substr(6)));
        if (kind == kNoTool) return unknown();
        return Mode{K::FormField, kind, 0};
    }
    if (value.starts_with("fill-")) {
        const auto kind = fill_tool(fmt::format("{}{}", kFillPrefix, value.substr(5)));
        if (!kind) return unknown();
        return Mode{K::FillSign, *kind, 0};
    }
    // Comment tools carry no prefix of their own in this text, so they come last: whatever matched
    // nothing above is tried as a comment tool before it is reported unknown.
    const std::uint8_t kind = comment_tool(fmt::format("{}{}", kCommentPrefix, value));
    if (kind == kNoTool) return unknown();
    return Mode{K::Comment, kind, 0};
}

void choose_tool(App& app, const Mode& mode) {
    // The range check precedes the cast because `sub` is a raw number; a comment mode outside the
    // range still becomes the mode but leaves the remembered tools alone.
    if (mode.kind == Mode::Kind::Comment && mode.sub < kCommentTools) {
        const auto tool = static_cast<CommentTool>(mode.sub);
        app.comments.comment_tool_slots[comment_group(tool)] = tool;
    }
    app.mode = mode;
}

}  // namespace commands

namespace canvas {

forms::NewField new_form_field(std::uint8_t kind, const forms::FormField* existing) {
    using F = forms::NewField;
    switch (kind) {
        case 1: return {F::CheckBox{}};
        case 2: {
            // With no radio field to join, the button starts a new group: its on state is
            // "Choice1" and it names no existing field.
            if (!existing || existing->kind != forms::FieldKind::Radio) return {F::Radio{"Choice1", std::nullopt}};
            // Holds views into the widgets' own strings, so `existing` must stay unchanged while
            // the set is in use.
            std::set<std::string_view> used;
            for (const forms::Widget& w : existing->widgets)
                if (w.on_state) used.insert(*w.on_state);
            // Takes the lowest free number, which fills gaps: with "Choice1" and "Choice3" in use
            // the new button gets "Choice2". The loop ends because the set is finite.
            std::size_t n = 1;
            while (used.contains(fmt::format("Choice{}", n))) ++n;
            return {F::Radio{fmt::format("Choice{}", n), existing->name}};
        }
        case 3: return {F::Combo{{}, false}};
        case 4: return {F::List{{}, false}};
        case 5: return {F::Button{""}};
        case 6: return {F::Image{}};
        case 7: return {F::Date{}};
        case 8: return {F::Signature{}};
        // Kind 0, the text field, and any number past the table both end here.
        default: return {F::Text{false}};
    }
}

}  // namespace canvas

namespace sign_ui {

SignatureKind choice_text(const SignaturePad& pad) {
    // `drawn` decides alone: a drawn pad stores its strokes even if text was typed as well, and an
    // empty drawing is not replaced by the text.
    if (pad.drawn) return Drawn{pad.strokes};
    return Typed{cos::trim_white_space(pad.typed)};
}

}  // namespace sign_ui

namespace stamps_ui {

std::optional<std::uint8_t> find_builtin_stamp(std::string_view name) {
    // The first match in kStampOrder wins, so when two stamps share a name after the prefix is
    // cut, the dynamic one is found before the sign-here or plain one. The returned number is the
    // stamp kind, not its place in the order.
    for (std::uint8_t kind : kStampOrder)
        if (annot::same_ignoring_ascii_case(
                without_qw(annot::StampKind(static_cast<annot::StampKind::Value>(kind)).pdf_name()), name))
            return kind;
    return std::nullopt;
}

}  // namespace stamps_ui

}  // namespace qw::ui
