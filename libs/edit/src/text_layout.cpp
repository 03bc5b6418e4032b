/*
 * Measures and wraps text for layout, and turns recorded text state back into content operators.
 * wrap_words takes its words from split_words and asks measure_text for the width of each
 * candidate line, so line breaks depend on the font, spacing and scaling in the MeasureContext.
 * The operator builders pass the numbers they format through number_operand.
 */
#include <algorithm>
#include <cmath>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "text_words.hpp"

namespace qw::edit {

namespace detail {

// Runs of white space, also at either end, give no empty words. Bytes that are not valid UTF-8 are
// kept as part of the word.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t at = 0; at < text.size();) {
        const cos::Utf8Step step = cos::utf8_step(text, at);
        if (step.valid && cos::is_white_space(step.value)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is cleared before reuse.
            word.clear();
        } else {
            word.append(text.substr(at, step.length));
        }
        at += step.length;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string join_words(std::string_view text) {
    std::string out;
    for (const std::string& word : split_words(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace detail

cos::Object number_operand(double value) {
    // Whole numbers are written as integers. The bound keeps the cast well inside the 64-bit
    // range; other values are rounded to four decimals, so 12.34567 becomes 12.3457.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15)
        return cos::Object(static_cast<std::int64_t>(value));
    return cos::Object(std::round(value * 10'000) / 10'000);
}

// Returns the width after horizontal scaling and scale. Text that the own font cannot encode
// measures 0.
double measure_text(const MeasureContext& c, std::string_view text) {
    double width = 0;
    if (c.own_font) {
        const std::optional<std::string> encoded = c.own_font->encode(text);
        if (!encoded) return 0;
        for (const fonts::Code& code : c.own_font->split_codes(*encoded)) {
            width += c.own_font->width(code.code) * c.font_size + c.char_spacing;
            // Word spacing applies to the single-byte code 32, as PDF defines it, and not to a
            // longer code with the same value.
            if (code.code == 32 && code.length == 1) width += c.word_spacing;
        }
    } else {
        const std::vector<char32_t> characters = cos::utf8_codepoints(text);
        const double count = static_cast<double>(characters.size());
        if (!c.japanese) {
            switch (c.family) {
                case StandardFamily::Helvetica:
                    // The widths for bold Helvetica and for Times are estimates scaled from
                    // regular Helvetica. Courier is exact at 0.6 of the size per character: five
                    // characters at size 12 give 36.
                    width = fonts::helvetica_width(text, c.font_size) * (c.bold ? 1.05 : 1);
                    break;
                case StandardFamily::Times: width = fonts::helvetica_width(text, c.font_size) * 0.92; break;
                case StandardFamily::Courier: width = c.font_size * 0.6 * count; break;
            }
        } else {
            // Counts how often each glyph's character occurs, so the list must hold a character
            // once or its width is added twice.
            for (const GlyphEntry& glyph : c.japanese->glyphs) {
                const auto n = std::count(characters.begin(), characters.end(), glyph.character);
                width += glyph.advance * c.font_size * static_cast<double>(n);
            }
        }
        width += count * c.char_spacing;
    }
    return width * c.horizontal_scaling * c.scale;
}

// Fills lines greedily. At 6 units per character and a limit of 45, "aaa bbb" takes 42 and stays
// together, while adding " ccc" makes 66 and starts a new line. A single word wider than the limit
// is not split, and empty text gives one empty line.
std::vector<std::string> wrap_words(std::string_view text, const MeasureContext& context, double limit) {
    std::vector<std::string> lines;
    std::string current;
    for (std::string& word : detail::split_words(text)) {
        if (current.empty()) {
            current = std::move(word);
            continue;
        }
        std::string candidate = current + ' ' + word;
        if (measure_text(context, candidate) > limit) {
            lines.push_back(std::move(current));
            current = std::move(word);
        } else {
            current = std::move(candidate);
        }
    }
    if (!current.empty() || lines.empty()) lines.push_back(std::move(current));
    return lines;
}

std::vector<content::Operation> text_state_operations(const StateSnapshot& state) {
    std::vector<content::Operation> ops;
    const TextState& t = state.text;
    if (state.font) ops.push_back(content::Operation::make("Tf", {cos::Object::name(*state.font), number_operand(t.font_size)}));
    ops.push_back(content::Operation::make("Tc", {number_operand(t.char_spacing)}));
    ops.push_back(content::Operation::make("Tw", {number_operand(t.word_spacing)}));
    // The state holds scaling as a fraction, but Tz takes a percentage, so 0.9 is written as 90.
    ops.push_back(content::Operation::make("Tz", {number_operand(t.horizontal_scaling * 100)}));
    ops.push_back(content::Operation::make("TL", {number_operand(t.leading)}));
    ops.push_back(content::Operation::make("Ts", {number_operand(t.rise)}));
    // The fill operators keep their order, since a colour space must be selected before its
    // components are set.
    ops.insert(ops.end(), state.fill.begin(), state.fill.end());
    return ops;
}

std::vector<content::Operation> stroke_color_operations(std::span<const content::Operation> fill) {
    std::vector<content::Operation> out;
    for (const content::Operation& op : fill) {
        // The default stands for scn. Operands are carried over unchanged, so "1 0 0 rg" becomes
        // "1 0 0 RG".
        std::string_view stroke = "SCN";
        if (op.op == "cs") stroke = "CS";
        else if (op.op == "sc") stroke = "SC";
        else if (op.op == "rg") stroke = "RG";
        else if (op.op == "g") stroke = "G";
        else if (op.op == "k") stroke = "K";
        out.push_back(content::Operation::make(stroke, op.operands));
    }
    return out;
}

std::optional<Matrix> invert_matrix(const Matrix& m) { return content::invert(m); }

}  // namespace qw::edit
