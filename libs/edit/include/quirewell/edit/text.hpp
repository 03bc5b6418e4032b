// Text lines and paragraphs of a page, with where and in which state each line was drawn; the
// replacement of a line's text and the rewriting of a paragraph.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/edit/error.hpp"
#include "quirewell/fonts/font_info.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::edit {

using Matrix = content::Matrix;
using Box = std::array<double, 4>;  // x0 y0 x1 y1
using Rgb = std::array<double, 3>;

struct TextState {
    double font_size = 0;
    double char_spacing = 0;
    double word_spacing = 0;
    double horizontal_scaling = 1;  // a factor: Tz / 100
    double leading = 0;
    double rise = 0;
    friend bool operator==(const TextState&, const TextState&) = default;
};

struct GraphicsState {
    std::vector<content::Operation> fill;  // the operations that set the fill colour in force
    std::optional<std::pair<cos::Bytes, std::shared_ptr<const fonts::FontInfo>>> font;
    Matrix ctm{1, 0, 0, 1, 0, 0};
    TextState text;
};

struct StateSnapshot {
    std::vector<content::Operation> fill;
    std::optional<std::string> font;  // resource name
    TextState text;
    friend bool operator==(const StateSnapshot&, const StateSnapshot&) = default;
};

struct TextLine {
    std::string text;
    std::string font;       // resource name of the first run
    std::string base_font;  // of the first run's font
    std::vector<std::size_t> ops;
    StateSnapshot show_state;
    StateSnapshot begin_state;
    Matrix text_matrix{1, 0, 0, 1, 0, 0};
    Matrix line_matrix{1, 0, 0, 1, 0, 0};
    double scale = 1;
    Matrix ctm{1, 0, 0, 1, 0, 0};
    double y = 0, x = 0;
    std::size_t begin_op = 0;
    Box bbox{0, 0, 0, 0};
    double size = 0;
    Rgb color{0, 0, 0};
    std::size_t stream = 0;
    bool bold = false, italic = false;
    bool mapped = true;
};

struct Paragraph {
    std::string text;
    std::string font;  // base font of the first line
    std::vector<std::size_t> lines;
    Box bbox{0, 0, 0, 0};
    double size = 0;
    Rgb color{0, 0, 0};
    bool bold = false, italic = false;
};

// Decoded streams of a page are capped like every stream the file layer decodes.
constexpr std::uint64_t kMaxContentBytes = 1ull << 30;

struct ContentStream {
    cos::Object element;  // as stored in /Contents, usually a reference
    std::vector<std::uint8_t> data;  // decoded; empty when it is no stream or cannot be decoded
};

Result<pagetree::Page> page_at(const cos::Document& document, std::uint64_t page_index);
std::vector<ContentStream> page_content_streams(const cos::Document& document, const cos::Dictionary& page);

// The page's text lines in content order. The graphics and text state carry over from one
// content stream to the next (they are one content); a new stream always starts a new line.
Result<std::vector<TextLine>> page_lines(const cos::Document& document, std::uint64_t page_index);
std::vector<Paragraph> group_paragraphs(std::span<const TextLine> lines);
Result<std::vector<Paragraph>> page_paragraphs(const cos::Document& document, std::uint64_t page_index);

// r g b of the last rg, g or k among the operations; black for none.
Rgb fill_color(std::span<const content::Operation> operations);
bool lines_aligned(const TextLine& upper, const TextLine& lower);

// ---- text replacement ----

enum class StandardFamily : std::uint8_t { Helvetica = 0, Times = 1, Courier = 2 };

bool outside_win_ansi(std::string_view text);
StandardFamily standard_family(std::string_view base_font);
std::string standard_base_font(StandardFamily family, bool bold, bool italic);
std::string strip_hyphens(std::string_view text);

// Stream index -> operation indices of the lines covering more than half of a rectangle (or of
// the line, whichever is smaller).
using RemovalMap = std::unordered_map<std::uint64_t, std::unordered_set<std::uint64_t>>;
RemovalMap overlapping_line_ops(std::span<const TextLine> lines, std::span<const Box> rects);

// The size operand of the last Tf before `end`, if that Tf has one.
std::optional<double> last_font_size(std::span<const content::Operation> operations, std::size_t end);

// << /Type /Font /Subtype /Type1 /BaseFont /base /Encoding /WinAnsiEncoding >>
cos::Dictionary standard_font_dictionary(std::string_view base_font);

Result<void> replace_text(cos::Document& document, std::uint64_t page_index, std::uint64_t line_index,
                          std::string_view text);

// ---- the Japanese fallback font ----

constexpr std::size_t kMaxJapaneseCharacters = 240;  // one-byte codes 1..240 of one Type 3 font

struct GlyphEntry {
    char32_t character = 0;
    std::uint8_t code = 0;
    double advance = 0;  // em
    friend bool operator==(const GlyphEntry&, const GlyphEntry&) = default;
};

struct JapaneseFont {
    std::string resource_name;
    std::vector<GlyphEntry> glyphs;
    std::string family;

    // One code byte per character; none when a character is not in the table.
    static std::optional<std::string> encode(std::span<const GlyphEntry> glyphs, std::string_view text);
};

// Builds a Type 3 font of the text's distinct characters and adds it to `fonts` under QWJp, QWJp1, ...
Result<JapaneseFont> add_japanese_font(cos::Document& document, cos::Dictionary& fonts, std::string_view text);

// Integral values without decimals (a negative zero as -0), others with at most four.
std::string fmt_glyph_number(double value);

void set_integer(cos::Dictionary& dictionary, std::string_view key, std::int64_t value);

// ---- paragraph layout ----

// An Integer when integral and below 1e15 in magnitude, else a Real rounded to four decimals.
cos::Object number_operand(double value);

struct MeasureContext {
    const fonts::FontInfo* own_font = nullptr;  // set when the own font shows the text
    double font_size = 0;                       // Tfs, text space
    double char_spacing = 0;
    double word_spacing = 0;
    const JapaneseFont* japanese = nullptr;
    bool bold = false;
    StandardFamily family = StandardFamily::Helvetica;
    double horizontal_scaling = 1;
    double scale = 1;  // user-space units per text-space unit
};

double measure_text(const MeasureContext& context, std::string_view text);
std::vector<std::string> wrap_words(std::string_view text, const MeasureContext& context, double limit);
std::vector<content::Operation> text_state_operations(const StateSnapshot& state);
std::vector<content::Operation> stroke_color_operations(std::span<const content::Operation> fill);
std::optional<Matrix> invert_matrix(const Matrix& m);

// ---- paragraph editing ----

enum class ParagraphAlign : std::uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3 };

struct FontChoice {
    bool bold = false;
    StandardFamily family = StandardFamily::Helvetica;
    bool italic = false;
};

struct ParagraphChange {
    std::optional<double> size;
    std::optional<Rgb> color;
    std::optional<double> line_spacing;
    std::optional<double> char_spacing;
    std::optional<double> scale;
    std::optional<std::pair<double, double>> offset;
    std::optional<double> width;
    std::optional<FontChoice> font;
    std::optional<bool> underline;
    std::optional<ParagraphAlign> align;
};

constexpr double kMaxWrapWidth = 14'400;  // the largest page side a PDF allows

Result<void> edit_paragraph(cos::Document& document, std::uint64_t page_index, std::uint64_t paragraph_index,
                            std::optional<std::string_view> text, const ParagraphChange& change);

Result<void> write_page_contents(cos::Document& document, cos::ObjectId page, std::vector<cos::Object> contents,
                                 const cos::Dictionary& resources, bool fonts_added);

}  // namespace qw::edit
