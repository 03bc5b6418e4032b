/*
 * Reads a page's content streams into lines of text and groups these into paragraphs. page_lines
 * finds the page, decodes its streams and hands them to a TextReader, which follows the graphics
 * and text state operator by operator. Each show operator yields a Run, and add_run either appends
 * it to the last line or starts a new one. Lines keep the stream number and the operator positions
 * they came from, so that an edit can find them again. group_paragraphs then joins neighbouring
 * lines that agree in style, alignment and spacing.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "quirewell/content/walk.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::edit {

namespace {

// Saved states beyond this depth are counted, not copied; their Q operators just pop the count.
constexpr std::size_t kMaxSavedStates = 1024;

std::optional<double> number_of(const cos::Object& object) { return object.number(); }

// The last `n` operands as numbers, when there are at least n and all are numbers.
template <std::size_t N>
std::optional<std::array<double, N>> last_numbers(const std::vector<cos::Object>& operands) {
    if (operands.size() < N) return std::nullopt;
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        // Counts from the end, so surplus leading operands are ignored: with seven operands and N
        // = 6, reading starts at operand 1.
        std::optional<double> v = number_of(operands[operands.size() - N + i]);
        if (!v) return std::nullopt;
        out[i] = *v;
    }
    return out;
}

double first_number_or(const std::vector<cos::Object>& operands, double fallback) {
    if (operands.empty()) return fallback;
    return number_of(operands[0]).value_or(fallback);
}

Matrix translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

// Leaves out the transformation matrix, which add_run stores in the line separately. The font is
// named as readable text here, so bytes that are not valid UTF-8 may be altered.
StateSnapshot snapshot(const GraphicsState& state) {
    StateSnapshot s;
    s.fill = state.fill;
    if (state.font) s.font = cos::utf8_lossy(state.font->first);
    s.text = state.text;
    return s;
}

// fmin and fmax pass over a NaN when the other value is a number, so one bad coordinate does not
// spoil the box.
void unite(Box& box, const Box& other) {
    box[0] = std::fmin(box[0], other[0]);
    box[1] = std::fmin(box[1], other[1]);
    box[2] = std::fmax(box[2], other[2]);
    box[3] = std::fmax(box[3], other[3]);
}

// What one show operator draws, with positions in page space. The two matrices are the text-space
// ones from before the text was shown.
struct Run {
    GraphicsState state;
    // The state at the BT that opened the text object, or at the start of the stream when no BT
    // came since.
    GraphicsState begin_state;
    std::string text;
    cos::Bytes font;
    std::string base_font;
    std::size_t op = 0;
    Matrix text_matrix{};
    Matrix line_matrix{};
    std::size_t begin_op = 0;
    Box box{};
    double start_x = 0, start_y = 0, end_x = 0;
    std::size_t text_object = 0;
    double size = 0;
    // Length of the text's vertical unit vector in page space; size is the font size multiplied by
    // it.
    double scale = 0;
    // mapped turns false once a code has no Unicode text, which means that text is incomplete.
    bool bold = false, italic = false, mapped = true;
};

// Interprets a page's content streams for text.
class TextReader final : public content::Processor {
public:
    TextReader(const cos::Document& document, const pagetree::Page& page) : document_(document) {
        const cos::Resolved resources = document.lookup(page.dictionary.get("Resources"));
        if (const cos::Dictionary* r = resources->dict()) {
            const cos::Object* font_entry = r->get("Font");
            const cos::Resolved fonts = font_entry ? document.lookup(*font_entry, resources) : cos::Resolved();
            // The font dictionary is copied, so the reader does not depend on the lifetime of the
            // resolved objects here.
            if (const cos::Dictionary* f = fonts->dict()) fonts_ = *f;
        }
    }

    std::vector<TextLine> read(const std::vector<ContentStream>& streams) {
        std::vector<std::vector<content::Operation>> ops;
        ops.reserve(streams.size());
        for (const ContentStream& stream : streams) ops.push_back(content::decode(stream.data));
        content::WalkOptions options;
        options.limits.saved_states = kMaxSavedStates;
        options.matrix_operands = content::MatrixOperands::AsInterpreter;
        // Text inside form XObjects is not read, so the recorded positions refer to the page's own
        // streams.
        options.enter_forms = false;
        content::WalkRecord record;
        content::Walker(document_, *this, options, record)
            .walk(std::span<const std::vector<content::Operation>>(ops), cos::Dictionary{}, content::kIdentity);
        // Blank lines are dropped after the walk, because until then they take part in joining.
        // Line numbers used by callers therefore count the remaining lines. The result is moved
        // out, so a reader serves for one call.
        std::erase_if(lines_, [](const TextLine& line) { return cos::trim_white_space(line.text).empty(); });
        return std::move(lines_);
    }

    // Saves what the walker does not track for this class: font, text state and fill. The text
    // matrices stay outside, since q and Q do not cover them in PDF. Each restore needs an earlier
    // save, as back() on an empty stack is undefined.
    void save(const content::WalkState&) override { stack_.push_back(state_); }
    void restore(const content::WalkState&) override {
        state_ = std::move(stack_.back());
        stack_.pop_back();
    }

    void operation(const content::Operation& op, const content::WalkState& walk) override {
        // Taken from the walk before anything else, so that show and the begin_state_ copies use
        // the matrix in force now.
        state_.ctm = walk.ctm;
        // A new stream restarts operator positions at 0, and forgetting the previous run keeps a
        // line from spanning two streams. Font, spacing and colour carry over, since PDF treats
        // the streams of a page as one sequence.
        if (!stream_ || *stream_ != walk.stream) {
            stream_ = walk.stream;
            begin_op_ = 0;
            begin_state_ = state_;
            have_previous_ = false;
        }
        const std::size_t index = walk.index;
        const std::string_view name = op.op;
        const auto& operands = op.operands;
        TextState& ts = state_.text;
        if (name == "BT") {
            // BT resets both matrices, while font and spacing last beyond the text object.
            tm_ = tlm_ = Matrix{1, 0, 0, 1, 0, 0};
            // Gives every text object its own number, which joins compares so that a line does not
            // run across a BT.
            ++text_objects_;
            begin_op_ = index;
            begin_state_ = state_;
        } else if (name == "Tm") {
            // With too few or non-numeric operands, the matrices stay as they were.
            if (auto m = last_numbers<6>(operands)) tm_ = tlm_ = *m;
        } else if (name == "Td" || name == "TD") {
            if (auto t = last_numbers<2>(operands)) {
                move_line((*t)[0], (*t)[1]);
                // TD also sets the leading to the negated vertical move: "0 -14 TD" gives 14, and
                // a following T* moves down by 14 again.
                if (name == "TD") ts.leading = -(*t)[1];
            }
        } else if (name == "T*") {
            move_line(0, -ts.leading);
        } else if (name == "TL") {
            ts.leading = first_number_or(operands, 0);
        } else if (name == "Tc") {
            ts.char_spacing = first_number_or(operands, 0);
        } else if (name == "Tw") {
            ts.word_spacing = first_number_or(operands, 0);
        } else if (name == "Tz") {
            // Percent becomes a fraction, and a missing operand means 100, which is 1.
            ts.horizontal_scaling = first_number_or(operands, 100) / 100;
        } else if (name == "Ts") {
            ts.rise = first_number_or(operands, 0);
        } else if (name == "Tf") {
            // Size and font are taken independently, so an operand of the wrong type does not
            // block the other.
            if (operands.size() >= 2) {
                if (auto size = number_of(operands[1])) ts.font_size = *size;
            }
            if (!operands.empty() && operands[0].is_name()) {
                const cos::Bytes& font = operands[0].as_name()->bytes;
                state_.font = std::make_pair(font, font_info(font));
            }
        } else if (name == "rg" || name == "g" || name == "k" || name == "cs") {
            // These operators replace the fill outright, so whatever was recorded before them is
            // dropped.
            state_.fill = {op};
        } else if (name == "sc" || name == "scn") {
            // Components make sense only within their colour space, so the cs operator is kept and
            // the older components are replaced. After "/Cs1 cs", "0.2 scn" and "0.5 scn", the
            // list holds the cs and the last scn.
            std::vector<content::Operation> fill;
            for (const content::Operation& o : state_.fill)
                if (o.op == "cs") fill.push_back(o);
            fill.push_back(op);
            state_.fill = std::move(fill);
        } else if (name == "Tj") {
            if (!operands.empty()) show(std::span(&operands.back(), 1), index);
        } else if (name == "TJ") {
            if (!operands.empty() && operands[0].is_array()) show(*operands[0].as_array(), index);
            else show({}, index);
        } else if (name == "'") {
            // The move comes first, as the text belongs on the new line.
            move_line(0, -ts.leading);
            if (!operands.empty()) show(std::span(&operands.back(), 1), index);
        } else if (name == "\"") {
            // Word spacing is the first operand and character spacing the second. Both must be set
            // before the text is shown, as they affect its advance, and they stay in force
            // afterwards.
            if (!operands.empty()) {
                if (auto v = number_of(operands[0])) ts.word_spacing = *v;
            }
            if (operands.size() >= 2) {
                if (auto v = number_of(operands[1])) ts.char_spacing = *v;
            }
            move_line(0, -ts.leading);
            if (!operands.empty()) show(std::span(&operands.back(), 1), index);
        }
    }

private:
    // Moves from the start of the current line, not from the end of the text shown so far, so the
    // advance that show added to tm_ is discarded.
    void move_line(double tx, double ty) {
        tlm_ = content::multiply(translate(tx, ty), tlm_);
        tm_ = tlm_;
    }

    // Returns a non-null pointer, which show relies on when it dereferences the font. The result
    // is cached under the resource name, so a font's dictionary is analysed once per reader; a
    // name without a dictionary gets the default font.
    std::shared_ptr<const fonts::FontInfo> font_info(const cos::Bytes& name) {
        auto found = font_table_.find(name);
        if (found != font_table_.end()) return found->second;
        std::shared_ptr<const fonts::FontInfo> info;
        const cos::Resolved font = document_.lookup(fonts_.get(name));
        if (const cos::Dictionary* dict = font->dict())
            info = std::make_shared<const fonts::FontInfo>(fonts::FontInfo::from_dict(document_, *dict));
        else
            info = fallback();
        font_table_.emplace(name, info);
        return info;
    }

    const std::shared_ptr<const fonts::FontInfo>& fallback() {
        if (!fallback_) fallback_ = std::make_shared<const fonts::FontInfo>(fonts::FontInfo::default_font());
        return fallback_;
    }

    void show(std::span<const cos::Object> elements, std::size_t index) {
        // Without a font there are no widths to work with, so the text yields no run and the
        // position does not move.
        if (!state_.font) return;
        const fonts::FontInfo& font = *state_.font->second;
        const TextState& ts = state_.text;
        const double fs = ts.font_size, th = ts.horizontal_scaling;
        Run run;
        double advance = 0;
        for (const cos::Object& element : elements) {
            if (std::optional<double> n = element.number()) {
                // TJ numbers are thousandths of the font size and are subtracted, so a negative
                // one moves to the right. At size 12, -250 gives 3, which exceeds 0.2 * 12 = 2.4
                // and is read as a word gap, so a space is added unless one is there already.
                const double d = *n / -1000 * fs * th;
                if (d > 0.2 * fs && (run.text.empty() || run.text.back() != ' ')) run.text += ' ';
                advance += d;
            } else if (const cos::String* s = element.as_string()) {
                for (const fonts::Code& code : font.split_codes(s->bytes)) {
                    auto mapped = font.to_unicode.find(code.code);
                    if (mapped != font.to_unicode.end())
                        run.text += mapped->second;
                    else
                        run.mapped = false;
                    // Word spacing counts for the single-byte code 32 alone, as in measure_text.
                    const double spacing = code.code == 32 && code.length == 1 ? ts.word_spacing : 0;
                    // Unmapped codes advance too. A width of 0.5 at size 12 with character spacing
                    // 0.2 and scaling 1 adds 6.2.
                    advance += (font.width(code.code) * fs + ts.char_spacing + spacing) * th;
                }
            }
        }
        const Matrix& c = state_.ctm;
        // Transforms a direction and leaves out the translation, which origin adds for points.
        auto linear = [&](double x, double y) { return std::pair{x * c[0] + y * c[2], x * c[1] + y * c[3]}; };
        auto origin = [&](const Matrix& m) { return std::pair{m[4] * c[0] + m[5] * c[2] + c[4], m[4] * c[1] + m[5] * c[3] + c[5]}; };
        const auto [xx, xy] = linear(tm_[0], tm_[1]);
        const auto [yx, yy] = linear(tm_[2], tm_[3]);
        const auto [ox, oy] = origin(tm_);
        const double y_length = std::hypot(yx, yy);
        run.start_x = ox + ts.rise * yx;
        run.start_y = oy + ts.rise * yy;
        run.scale = y_length;
        // Documents often set size 1 and scale through the matrix; a factor of 12 then gives 12.
        // When the vertical vector has no length, the plain font size is used.
        run.size = y_length > 0 ? fs * y_length : fs;
        const double low = font.descent * fs + ts.rise, high = font.ascent * fs + ts.rise;
        Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
        // All four corners are transformed, so rotated or mirrored text still gets an upright box
        // that encloses it.
        for (double u : {0.0, advance})
            for (double v : {low, high}) {
                const double px = ox + u * xx + v * yx, py = oy + u * xy + v * yy;
                box = {std::fmin(box[0], px), std::fmin(box[1], py), std::fmax(box[2], px), std::fmax(box[3], py)};
            }
        run.box = box;
        // Stored before the advance below, so the run records where its text starts.
        run.text_matrix = tm_;
        run.line_matrix = tlm_;
        // Moves past the shown text in text space, so the next show operator continues there and
        // end_x can be read from the new origin.
        tm_ = content::multiply(translate(advance, 0), tm_);
        const auto [ex, ey] = origin(tm_);
        run.end_x = ex + ts.rise * yx;
        (void)ey;
        run.state = state_;
        run.begin_state = begin_state_;
        run.font = state_.font->first;
        run.base_font = font.base_font;
        run.op = index;
        run.begin_op = begin_op_;
        run.text_object = text_objects_;
        run.bold = font.bold;
        run.italic = font.italic;
        add_run(std::move(run));
    }

    void add_run(Run run) {
        const Rgb colour = fill_color(run.state.fill);
        // A joined run extends the text, box, operator list and mapped flag. State, matrices, size
        // and position stay those of the line's first run.
        if (have_previous_ && !lines_.empty() && joins(run, colour)) {
            TextLine& line = lines_.back();
            const double gap = run.start_x - previous_.end_x;
            // A gap wider than a fifth of the line's size becomes a space, unless the text on
            // either side already has one.
            if (gap > 0.2 * line.size && !(!line.text.empty() && line.text.back() == ' ') &&
                !(!run.text.empty() && run.text.front() == ' '))
                line.text += ' ';
            line.text += run.text;
            unite(line.bbox, run.box);
            line.ops.push_back(run.op);
            line.mapped = line.mapped && run.mapped;
        } else {
            TextLine line;
            line.text = run.text;
            line.font = cos::utf8_lossy(run.font);
            line.base_font = run.base_font;
            line.ops = {run.op};
            line.show_state = snapshot(run.state);
            line.begin_state = snapshot(run.begin_state);
            line.text_matrix = run.text_matrix;
            line.line_matrix = run.line_matrix;
            line.scale = run.scale;
            line.ctm = run.state.ctm;
            line.x = run.start_x;
            line.y = run.start_y;
            line.begin_op = run.begin_op;
            line.bbox = run.box;
            line.size = run.size;
            line.color = colour;
            line.stream = *stream_;
            line.bold = run.bold;
            line.italic = run.italic;
            line.mapped = run.mapped;
            lines_.push_back(std::move(line));
            line_font_ = run.font;
        }
        // Updated for joined runs as well, so the next gap is measured from the end of the latest
        // text and not from the start of the line.
        previous_ = std::move(run);
        have_previous_ = true;
    }

    // Style is compared with the line, position with the previous run. For a previous size of 12,
    // the baselines must differ by less than 3.6 and the gap must lie between -12 and 36, which
    // allows some overlap and wide word gaps. The floor of 1 keeps the tolerances usable for tiny
    // text.
    bool joins(const Run& run, const Rgb& colour) const {
        const TextLine& line = lines_.back();
        const double t = std::max(previous_.size, 1.0);
        const double gap = run.start_x - previous_.end_x;
        return run.text_object == previous_.text_object && run.font == line_font_ &&
               std::fabs(run.size - line.size) < 0.01 && run.bold == line.bold && run.italic == line.italic &&
               colour == line.color && std::fabs(run.start_y - previous_.start_y) < 0.3 * t && gap > -t && gap < 3 * t;
    }

    const cos::Document& document_;
    cos::Dictionary fonts_;
    std::map<cos::Bytes, std::shared_ptr<const fonts::FontInfo>> font_table_;
    std::shared_ptr<const fonts::FontInfo> fallback_;

    GraphicsState state_;  // its matrix follows the walk's
    std::vector<GraphicsState> stack_;  // beside the walk's saved states
    Matrix tm_{1, 0, 0, 1, 0, 0}, tlm_{1, 0, 0, 1, 0, 0};
    std::size_t text_objects_ = 0;
    std::size_t begin_op_ = 0;
    GraphicsState begin_state_;
    std::optional<std::size_t> stream_;  // the stream being read

    std::vector<TextLine> lines_;
    // The raw resource name of the last line's font. The name in the line was converted to text,
    // so two different names could look equal there.
    cos::Bytes line_font_;
    // Meaningful while have_previous_ is true.
    Run previous_;
    bool have_previous_ = false;
};

}  // namespace

Result<pagetree::Page> page_at(const cos::Document& document, std::uint64_t page_index) {
    std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    if (page_index >= pages.size()) return std::unexpected(Error::page_missing(page_index));
    return std::move(pages[page_index]);
}

// Returns one entry per element of /Contents, in order. An element that is no stream or cannot be
// decoded keeps its place with empty data, because replace_stream and TextLine::stream address
// elements by position.
std::vector<ContentStream> page_content_streams(const cos::Document& document, const cos::Dictionary& page) {
    std::vector<ContentStream> out;
    const cos::Object* contents = page.get("Contents");
    if (!contents) return out;
    const cos::Resolved resolved = document.lookup(*contents);
    std::vector<cos::Object> elements;
    if (const cos::Array* items = resolved->as_array())
        elements = *items;
    else
        elements.push_back(*contents);
    for (cos::Object& element : elements) {
        ContentStream stream{std::move(element), {}};
        const cos::Resolved target = document.lookup(stream.element);
        if (const cos::Stream* s = target->as_stream()) {
            // Decoding is capped at kMaxContentBytes, and a failure leaves the data empty.
            if (auto data = filters::decode_stream(*s, kMaxContentBytes)) stream.data = std::move(*data);
        }
        out.push_back(std::move(stream));
    }
    return out;
}

Result<std::vector<TextLine>> page_lines(const cos::Document& document, std::uint64_t page_index) {
    Result<pagetree::Page> page = page_at(document, page_index);
    if (!page) return std::unexpected(page.error());
    TextReader reader(document, *page);
    return reader.read(page_content_streams(document, page->dictionary));
}

// Looks from the back for the last rg, g or k. Other colour operators are passed over, and with
// none of the three the result is black, the initial colour in PDF. For k, "0 0 0 0.4" gives 1 *
// (1 - 0.4) = 0.6 in each channel. Missing operands count as 0.
Rgb fill_color(std::span<const content::Operation> operations) {
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
        auto operand = [&](std::size_t i) {
            return i < it->operands.size() ? it->operands[i].number().value_or(0) : 0.0;
        };
        auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
        if (it->op == "rg") return {unit(operand(0)), unit(operand(1)), unit(operand(2))};
        if (it->op == "g") return {unit(operand(0)), unit(operand(0)), unit(operand(0))};
        if (it->op == "k") {
            const double k = operand(3);
            return {(1 - operand(0)) * (1 - k), (1 - operand(1)) * (1 - k), (1 - operand(2)) * (1 - k)};
        }
    }
    return {0, 0, 0};
}

// One match among left edges, centres and right edges is enough, each within one font size of p,
// so left-aligned, centred and right-aligned text all pass.
bool lines_aligned(const TextLine& s, const TextLine& p) {
    const double t = std::max(p.size, 1.0);
    return std::fabs(s.x - p.x) < t ||
           std::fabs((s.bbox[0] + s.bbox[2]) / 2 - (p.bbox[0] + p.bbox[2]) / 2) < t ||
           std::fabs(s.bbox[2] - p.bbox[2]) < t;
}

// Takes the lines in the given order and compares each with the last line of the latest paragraph,
// so order matters. Paragraph::lines holds positions in the span passed in.
std::vector<Paragraph> group_paragraphs(std::span<const TextLine> lines) {
    std::vector<Paragraph> paragraphs;
    std::optional<double> first_gap;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextLine& p = lines[i];
        const std::string trimmed = cos::trim_white_space(p.text);
        bool joined = false;
        if (!paragraphs.empty()) {
            Paragraph& para = paragraphs.back();
            const TextLine& s = lines[para.lines.back()];
            // Page y grows upwards, so the distance is positive when p lies below s. At size 10,
            // it must lie between 8 and 25.
            const double g = s.y - p.y;
            bool fits = s.stream == p.stream && s.font == p.font && s.base_font == p.base_font && s.bold == p.bold &&
                        s.italic == p.italic && s.color == p.color && std::fabs(s.size - p.size) < 0.01 &&
                        lines_aligned(s, p) && 0.8 * p.size < g && g < 2.5 * p.size;
            // From the third line on, the distance must also match the first one within a fifth:
            // after 14, it must lie between 11.2 and 16.8. This splits paragraphs that are set
            // apart by a little extra space.
            if (fits && para.lines.size() >= 2 && first_gap) fits = std::fabs(g - *first_gap) < 0.2 * *first_gap;
            if (fits) {
                if (para.lines.size() == 1) first_gap = g;
                // A trailing hyphen is taken as a word break, so "exam-" and "ple" become
                // "example" without a space.
                if (!para.text.empty() && para.text.back() == '-') {
                    para.text.pop_back();
                    para.text += trimmed;
                } else {
                    para.text += ' ';
                    para.text += trimmed;
                }
                unite(para.bbox, p.bbox);
                para.lines.push_back(i);
                joined = true;
            }
        }
        if (!joined) {
            Paragraph para;
            para.text = trimmed;
            para.font = p.base_font;
            para.lines = {i};
            para.bbox = p.bbox;
            para.size = p.size;
            para.color = p.color;
            para.bold = p.bold;
            para.italic = p.italic;
            paragraphs.push_back(std::move(para));
            // The next paragraph sets its own line distance when its second line joins.
            first_gap.reset();
        }
    }
    return paragraphs;
}

// The line positions in the result match those of page_lines for the same page while the document
// is unchanged.
Result<std::vector<Paragraph>> page_paragraphs(const cos::Document& document, std::uint64_t page_index) {
    Result<std::vector<TextLine>> lines = page_lines(document, page_index);
    if (!lines) return std::unexpected(lines.error());
    return group_paragraphs(*lines);
}

}  // namespace qw::edit
