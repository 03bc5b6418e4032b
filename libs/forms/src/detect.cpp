/*
 * Guesses where a flat page has fillable fields, from its words and from the lines and boxes its
 * content paints. find_form_rules decodes the page's streams and runs RuleFinder over them;
 * detect_fields then combines those shapes with the words. It tries underscore runs, small
 * squares, larger boxes and bare rules in that order, and the first candidate to claim a place
 * keeps it. Each one is named from nearby text by label_of, then sorted into reading order before
 * FieldNames makes the names unique. Coordinates are page space with y growing upwards.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "quirewell/content/walk.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/detect.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::forms {

namespace {

constexpr std::size_t kMaxNameLength = 40;  // characters of a name made from label words

// Each side must reach more than a point past the other, so neighbours that touch or share a
// border don't collide: spans 0 to 10 and 9 to 20 are apart, 0 to 10 and 8.5 to 20 overlap.
bool overlaps(const PageRect& r, const PageRect& o) {
    return o.x0 < r.x1 - 1 && r.x0 < o.x1 - 1 && o.y0 < r.y1 - 1 && r.y0 < o.y1 - 1;
}

bool finite(const PageRect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

double centre(const PageRect& r) { return (r.y0 + r.y1) / 2; }

bool underscores_only(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c == '_'; });
}

// Rectangles filed under the 32-point grid cells they cover, so a question about one place reads
// only the rectangles near it. A rectangle too large for the grid, or not finite, is read by every
// question.
class RectIndex {
public:
    // The index given to a rectangle is the count of earlier calls, so callers can use it to reach
    // their own parallel list; Labels depends on this.
    void add(const PageRect& r) {
        const auto index = static_cast<std::uint32_t>(rects_.size());
        rects_.push_back(r);
        const std::optional<Cells> cells = cells_of(r.x0, r.y0, r.x1, r.y1);
        if (!cells) {
            wide_.push_back(index);
            return;
        }
        for (std::int64_t x = cells->x0; x <= cells->x1; ++x)
            for (std::int64_t y = cells->y0; y <= cells->y1; ++y) grid_[key(x, y)].push_back(index);
    }

    // Every rectangle that may meet the area between the two corners (in either order), and some
    // that do not, each once, in the order added.
    std::vector<std::uint32_t> near(double ax, double ay, double bx, double by) const {
        const std::optional<Cells> cells = cells_of(ax, ay, bx, by);
        std::vector<std::uint32_t> out;
        // An area the grid can't hold is answered with every rectangle, which is slower but leaves
        // none out.
        if (!cells) {
            out.resize(rects_.size());
            for (std::uint32_t i = 0; i < out.size(); ++i) out[i] = i;
            return out;
        }
        out = wide_;
        for (std::int64_t x = cells->x0; x <= cells->x1; ++x)
            for (std::int64_t y = cells->y0; y <= cells->y1; ++y)
                if (auto it = grid_.find(key(x, y)); it != grid_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        // A rectangle covering several cells is found once per cell; sorting brings the copies
        // together for unique and restores the order of adding.
        std::ranges::sort(out);
        out.erase(std::ranges::unique(out).begin(), out.end());
        return out;
    }

    bool overlaps_any(const PageRect& r) const {
        const std::vector<std::uint32_t> found = near(r.x0, r.y0, r.x1, r.y1);
        return std::ranges::any_of(found, [&](std::uint32_t i) { return overlaps(r, rects_[i]); });
    }

private:
    static constexpr double kCell = 32;
    static constexpr std::int64_t kMaxSpan = 64;  // cells a side; larger areas are read whole
    static constexpr double kMaxCoordinate = 1e9;

    struct Cells {
        std::int64_t x0, y0, x1, y1;
    };

    static std::optional<Cells> cells_of(double ax, double ay, double bx, double by) {
        // The comparison is negated so that NaN fails it as well as infinity and huge values.
        for (double v : {ax, ay, bx, by})
            if (!(std::fabs(v) < kMaxCoordinate)) return std::nullopt;
        // This uses floor rather than a plain cast, which would put -1 and 1 both into cell 0. A
        // span of 30 to 70 covers cells 0 to 2.
        const auto cell = [](double v) { return static_cast<std::int64_t>(std::floor(v / kCell)); };
        const Cells c{cell(std::min(ax, bx)), cell(std::min(ay, by)), cell(std::max(ax, bx)), cell(std::max(ay, by))};
        if (c.x1 - c.x0 > kMaxSpan || c.y1 - c.y0 > kMaxSpan) return std::nullopt;
        return c;
    }

    static std::uint64_t key(std::int64_t x, std::int64_t y) {
        // With coordinates under 1e9, cell numbers stay within about 31 million either way, so
        // each fits its 32-bit half and no two cells share a key.
        return (static_cast<std::uint64_t>(x) << 32) ^ (static_cast<std::uint64_t>(y) & 0xffffffffu);
    }

    std::vector<PageRect> rects_;
    std::vector<std::uint32_t> wide_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> grid_;
};

// The label words with the index of their boxes.
struct Labels {
    // The span doesn't own its words, so they must outlive this; index entry i has to describe
    // words[i].
    std::span<const Word> words;
    RectIndex index;
};

std::string join(const std::vector<const Word*>& words) {
    std::string out;
    for (const Word* w : words) {
        if (!out.empty()) out += ' ';
        out += w->text;
    }
    return out;
}

}  // namespace

// The total is capped, so a /Contents array naming one huge stream many times is not decoded again
// and again.
std::vector<std::uint8_t> joined_page_content(const cos::Document& document, const cos::Dictionary& page,
                                              std::uint64_t limit) {
    std::vector<std::uint8_t> buffer;
    const cos::Object* contents = page.get("Contents");
    if (!contents) return buffer;
    const cos::Resolved value = document.lookup(*contents);
    std::vector<cos::Resolved> parts;
    if (value->as_stream()) parts.push_back(value);
    else if (const cos::Array* items = value->as_array())
        for (const cos::Object& item : *items) parts.push_back(document.lookup(item, value));
    std::uint64_t decoded = 0;
    for (const cos::Resolved& part : parts) {
        const cos::Stream* stream = part->as_stream();
        if (!stream) continue;
        // The limit covers all streams together: each may use what the earlier ones left. A stream
        // that fails to decode adds nothing but the line break.
        if (decoded < limit)
            if (auto data = filters::decode_stream(*stream, limit - decoded)) {
                decoded += data->size();
                buffer.insert(buffer.end(), data->begin(), data->end());
            }
        // Keeps the last token of one stream from running into the first of the next.
        buffer.push_back('\n');
    }
    return buffer;
}

namespace {

struct Point {
    double x, y;
};

Point apply(const content::Matrix& m, double x, double y) { return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; }

// The last `count` operands as numbers, or none.
std::optional<std::vector<double>> last_numbers(const std::vector<cos::Object>& operands, std::size_t count) {
    if (operands.size() < count) return std::nullopt;
    std::vector<double> out;
    for (std::size_t i = operands.size() - count; i < operands.size(); ++i) {
        const auto n = operands[i].number();
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

}  // namespace

FormRules find_form_rules(const cos::Document& document, std::size_t page_index) {
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    if (page_index >= pages.size()) return {};
    return find_form_rules(document, pages[page_index].dictionary);
}

namespace {

// Rules and boxes the page's own content paints, in page space.
class RuleFinder final : public content::Processor {
public:
    // Path pieces are held back until an operator paints them, because n ends a path without
    // drawing it, as after a clip. Only then do they become rules or boxes.
    void operation(const content::Operation& op, const content::WalkState& state) override {
        static const std::unordered_set<std::string_view> kPaint{"S", "s", "F", "f", "B", "b", "f*", "B*", "b*"};
        const std::string_view name(op.op);
        const content::Matrix& ctm = state.ctm;
        if (name == "m") {
            const auto n = last_numbers(op.operands, 2);
            current_ = n ? std::optional<Point>(apply(ctm, (*n)[0], (*n)[1])) : std::nullopt;
        } else if (name == "l") {
            const auto n = last_numbers(op.operands, 2);
            if (!current_ || !n) return;
            const Point p = apply(ctm, (*n)[0], (*n)[1]);
            // Lines count as rules when they are nearly level, under 0.5 of rise and over 1 long;
            // they are stored flat at the starting height. A box drawn side by side with l thus
            // yields level rules, not a box.
            if (std::fabs(p.y - current_->y) < 0.5 && std::fabs(p.x - current_->x) > 1.0)
                path_segments_.push_back(
                    {std::min(p.x, current_->x), current_->y, std::max(p.x, current_->x), current_->y});
            current_ = p;
        } else if (name == "re") {
            const auto n = last_numbers(op.operands, 4);
            if (!n) return;
            const auto& v = *n;
            // The re operator allows a negative width or height, so the corners are put in order
            // first.
            const content::Rect r{std::min(v[0], v[0] + v[2]), std::min(v[1], v[1] + v[3]), std::max(v[0], v[0] + v[2]),
                                  std::max(v[1], v[1] + v[3])};
            path_rects_.push_back(content::transform_rect(ctm, r));
        } else if (name == "n") {
            path_rects_.clear();
            path_segments_.clear();
            current_.reset();
        } else if (kPaint.contains(name)) {
            for (const PageRect& r : path_rects_) {
                // A thin bar stands for a line: one from y 100 to 101 becomes a rule at 100.5.
                if (r.y1 - r.y0 < 1.5 && r.x1 - r.x0 > 1.0) {
                    const double y = (r.y0 + r.y1) * 0.5;
                    out.rules.push_back({r.x0, y, r.x1, y});
                } else {
                    out.boxes.push_back(r);
                }
            }
            out.rules.insert(out.rules.end(), path_segments_.begin(), path_segments_.end());
            path_rects_.clear();
            path_segments_.clear();
            current_.reset();
        }
    }

    FormRules out;

private:
    std::optional<Point> current_;
    std::vector<PageRect> path_rects_, path_segments_;
};

}  // namespace

FormRules find_form_rules(const cos::Document& document, const cos::Dictionary& page) {
    const std::vector<std::uint8_t> buffer = joined_page_content(document, page);
    RuleFinder finder;
    content::WalkOptions options;
    options.matrix_operands = content::MatrixOperands::AsInterpreter;
    options.enter_forms = false;  // forms drawn by the page are not looked into
    content::walk(document, content::decode(buffer), cos::Dictionary{}, finder, options);
    return std::move(finder.out);
}

std::string field_name_from_label(std::string_view text) {
    std::string spaced;
    // Punctuation turns into spaces, which matters most for the full stop, since PDF uses it to
    // separate the levels of a field name. "Name: (first)" ends up as "Name first".
    for (const char32_t c : cos::utf8_codepoints(text)) {
        const bool ascii_word = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
        if (ascii_word || c == U'-' || c == U'/' || (c > 0x7F && (cos::is_alphabetic(c) || cos::is_numeric(c))))
            cos::append_utf8(spaced, c);
        else
            spaced += ' ';
    }
    std::string joined;
    std::size_t i = 0;
    while (i < spaced.size()) {
        while (i < spaced.size() && spaced[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < spaced.size() && spaced[i] != ' ') ++i;
        if (i == start) break;
        if (!joined.empty()) joined += ' ';
        joined.append(spaced, start, i - start);
    }
    std::string cut;
    std::size_t count = 0;
    // Counted in characters, not bytes, so a multi-byte one is never split; the trim is for a cut
    // that lands just after a space.
    for (const char32_t c : cos::utf8_codepoints(joined)) {
        if (count++ == kMaxNameLength) break;
        cos::append_utf8(cut, c);
    }
    return cos::trim_white_space(cut);
}

namespace {

std::string label_of(const Labels& labels, const PageRect& r, CandidateKind kind) {
    const double g = centre(r);
    // How far a word's centre may lie from the field's and still count as the same line: under 8.4
    // for a field 12 high, and under 7 for one of 10 or less.
    const double t = std::max(r.y1 - r.y0, 10.0) * 0.7;
    auto same_line = [&](const Word& w) { return std::fabs(centre(w.rect) - g) < t; };
    auto by_x0 = [](const Word* a, const Word* b) { return a->rect.x0 < b->rect.x0; };

    // A check box takes its label from the right only and may come back empty. The words must
    // follow on with gaps of at most 24, and the first gap is measured from the box itself.
    if (kind == CandidateKind::CheckBox) {
        std::vector<const Word*> right;
        for (std::uint32_t i : labels.index.near(r.x1 - 1, g - t, r.x1 + 200, g + t)) {
            const Word& w = labels.words[i];
            if (same_line(w) && w.rect.x0 >= r.x1 - 1 && w.rect.x0 - r.x1 < 200) right.push_back(&w);
        }
        std::ranges::stable_sort(right, by_x0);
        std::vector<const Word*> taken;
        double edge = r.x1;
        for (const Word* w : right) {
            if (w->rect.x0 - edge > 24) break;
            taken.push_back(w);
            edge = w->rect.x1;
        }
        return field_name_from_label(join(taken));
    }

    std::vector<const Word*> left;
    for (std::uint32_t i : labels.index.near(r.x0 - 250, g - t, r.x0 + 1, g + t)) {
        const Word& w = labels.words[i];
        if (same_line(w) && w.rect.x1 <= r.x0 + 1 && r.x0 - w.rect.x1 < 250) left.push_back(&w);
    }
    std::ranges::stable_sort(left, by_x0);
    std::vector<const Word*> taken;
    double edge = 0;
    // Walks leftwards from the word nearest the field and inserts in front, so the label still
    // reads left to right. The first word may be up to 250 away; after that a gap over 24 ends the
    // label.
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        const Word* w = *it;
        // An underscore word is an earlier blank, and what lies beyond it belongs to that one.
        if (w->text.empty() || underscores_only(w->text)) break;
        if (!taken.empty() && edge - w->rect.x1 > 24) break;
        taken.insert(taken.begin(), w);
        edge = w->rect.x0;
    }
    std::string name = field_name_from_label(join(taken));
    if (!name.empty()) return name;

    std::vector<const Word*> above;
    for (std::uint32_t i : labels.index.near(r.x0 - 4, r.y1 - 1, r.x1, r.y1 + 24)) {
        const Word& w = labels.words[i];
        if (w.rect.y0 >= r.y1 - 1 && w.rect.y0 - r.y1 < 24 && w.rect.x0 < r.x1 && w.rect.x1 > r.x0 - 4) above.push_back(&w);
    }
    if (above.empty()) return {};
    // Of several lines above, the lowest is nearest the field: with centres 712, 713 and 725, the
    // first two form the label.
    double lowest = centre(above.front()->rect);
    for (const Word* w : above) lowest = std::min(lowest, centre(w->rect));
    std::vector<const Word*> line;
    for (const Word* w : above)
        if (std::fabs(centre(w->rect) - lowest) < 3) line.push_back(w);
    std::ranges::stable_sort(line, by_x0);
    return field_name_from_label(join(line));
}

}  // namespace

std::string find_label(std::span<const Word> labels, const PageRect& rect, CandidateKind kind) {
    Labels indexed{labels, {}};
    for (const Word& w : labels) indexed.index.add(w.rect);
    return label_of(indexed, rect, kind);
}

namespace {

// Taken unless it overlaps a widget or a candidate taken before; `taken` indexes both.
void add_candidate(RectIndex& taken, CandidateKind kind, const PageRect& rect, std::string name,
                   std::vector<FieldCandidate>& candidates) {
    if (taken.overlaps_any(rect)) return;
    taken.add(rect);
    candidates.push_back({std::move(name), rect, kind});
}

}  // namespace

std::string FieldNames::take(const std::string& base, bool bare) {
    // A label is tried as it stands, a stock name with 1 added, so repeats give Date, Date2, Date3
    // but Text1, Text2. Raising the counter to at least 1 makes the first number after a bare name
    // 2.
    std::string attempt = bare ? base : base + "1";
    if (names_.contains(attempt)) {
        // Numbers are only ever added, so every number up to the highest taken is still in use.
        std::uint64_t& counter = numbered_[base];
        counter = std::max<std::uint64_t>(counter, 1);
        do attempt = base + std::to_string(++counter);
        while (names_.contains(attempt));
    }
    names_.insert(attempt);
    return attempt;
}

std::vector<FieldCandidate> detect_fields(std::span<const Word> words, const FormRules& rules,
                                          std::span<const PageRect> widgets, std::span<const std::string> names_in_use) {
    // The set of names ends with this call; callers that need names unique across several calls
    // use the overload below.
    FieldNames names(names_in_use);
    return detect_fields(words, rules, widgets, names);
}

std::vector<FieldCandidate> detect_fields(std::span<const Word> words, const FormRules& rules,
                                          std::span<const PageRect> widgets, FieldNames& names) {
    // Coordinates that are not finite can't be placed or ordered; they are left out.
    std::vector<Word> labels, runs;
    for (const Word& w : words) {
        if (!finite(w.rect)) continue;
        (w.text.size() >= 3 && underscores_only(w.text) ? runs : labels).push_back(w);
    }
    std::vector<PageRect> boxes, lines;
    std::ranges::copy_if(rules.boxes, std::back_inserter(boxes), finite);
    std::ranges::copy_if(rules.rules, std::back_inserter(lines), finite);
    Labels indexed{labels, {}};
    for (const Word& w : labels) indexed.index.add(w.rect);
    auto label_inside = [&](const PageRect& r) { return indexed.index.overlaps_any(r); };
    RectIndex taken;
    for (const PageRect& w : widgets) taken.add(w);

    std::vector<FieldCandidate> found;
    for (const Word& run : runs) {
        // The field grows upwards from the run's bottom edge: a run 10 high gives 14, one 20 high
        // stops at 22.
        const double height = std::clamp(std::max(run.rect.y1 - run.rect.y0, 10.0) * 1.4, 12.0, 22.0);
        const PageRect r{run.rect.x0, run.rect.y0, run.rect.x1, run.rect.y0 + height};
        add_candidate(taken, CandidateKind::Text, r, label_of(indexed, r, CandidateKind::Text), found);
    }
    for (const PageRect& box : boxes) {
        const double w = box.x1 - box.x0, h = box.y1 - box.y0;
        // Roughly square, 5 to 20 a side: 10 by 12 passes at 0.17 off, 12 by 9 fails at 0.33.
        if (w >= 5 && w <= 20 && h >= 5 && h <= 20 && std::fabs(w / h - 1) < 0.25)
            add_candidate(taken, CandidateKind::CheckBox, box, label_of(indexed, box, CandidateKind::CheckBox), found);
    }
    for (const PageRect& box : boxes) {
        const double w = box.x1 - box.x0, h = box.y1 - box.y0;
        if (w < 40 || h < 12 || h > 60 || label_inside(box)) continue;
        const std::string name = label_of(indexed, box, CandidateKind::Text);
        // The label is looked up from the full box, while the field is inset by 1 to leave the
        // painted border visible.
        add_candidate(taken, CandidateKind::Text, {box.x0 + 1, box.y0 + 1, box.x1 - 1, box.y1 - 1}, name, found);
    }
    for (const PageRect& rule : lines) {
        if (rule.x1 - rule.x0 < 40) continue;
        // The field sits on the rule: a rule at y 100 gives 101 to 117. Coming last, this pass
        // loses to any blank or box that already took the space.
        const PageRect r{rule.x0, rule.y0 + 1, rule.x1, rule.y0 + 17};
        if (label_inside(r)) continue;
        add_candidate(taken, CandidateKind::Text, r, label_of(indexed, r, CandidateKind::Text), found);
    }

    // Reading order: rows from the top (centres within 8 points of a row's first), then left to right.
    std::ranges::stable_sort(found, [](const FieldCandidate& a, const FieldCandidate& b) { return centre(a.rect) > centre(b.rect); });
    std::vector<std::pair<std::size_t, FieldCandidate>> rows;
    double reference = 0;
    std::size_t row = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const double c = centre(found[i].rect);
        // Rows are measured from their first centre: 700 and 694 share a row, 691 starts a new
        // one. Numbering the rows before sorting matters, since comparing by closeness alone isn't
        // transitive and can't be a sort order.
        if (i == 0) reference = c;
        else if (c < reference - 8) {
            ++row;
            reference = c;
        }
        rows.emplace_back(row, std::move(found[i]));
    }
    std::ranges::stable_sort(rows, [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.rect.x0 < b.second.rect.x0;
    });

    std::vector<FieldCandidate> out;
    // Names are handed out after the sort, so numbers rise in reading order.
    for (auto& [r, candidate] : rows) {
        const bool labelled = !candidate.name.empty();
        const std::string base = labelled ? candidate.name : candidate.kind == CandidateKind::CheckBox ? "Check Box" : "Text";
        candidate.name = names.take(base, labelled);
        out.push_back(std::move(candidate));
    }
    return out;
}

}  // namespace qw::forms
