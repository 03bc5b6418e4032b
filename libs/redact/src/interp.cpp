// The operation loop: paths, shadings, inline images, XObjects and forms under the areas.
#include "quirewell/redact/interp.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "quirewell/content/walk.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/redact/image.hpp"

namespace qw::redact::interp {

namespace {

// Saved graphics states kept; deeper q nesting is not drawn by any viewer and only costs memory.
constexpr std::size_t kMaxSavedStates = 1'000'000;





// Built on first use and shared. Each interpreter starts with it, and select_font falls back to
// it, so the graphics state has a font before the first Tf.
std::shared_ptr<const fonts::FontInfo> default_font() {
    static const auto font = std::make_shared<const fonts::FontInfo>(fonts::FontInfo::default_font());
    return font;
}

// W and W* count as construction because a clip takes effect only with the painting operation that
// follows. They are held back with the path until that operation decides what becomes of it.
bool is_path_construction(cos::BytesView op) {
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h" || op == "W" ||
           op == "W*";
}

// n belongs here although it paints nothing: it ends the path, and with it the wait for a
// decision.
bool is_path_painting(cos::BytesView op) {
    return op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" ||
           op == "b*" || op == "n";
}

// Tf is left out on purpose, since dispatch has to select the font as well as update the text
// state.
bool is_text_state(cos::BytesView op) {
    return op == "BT" || op == "Td" || op == "TD" || op == "T*" || op == "Tm" || op == "Tc" || op == "Tw" ||
           op == "Tz" || op == "TL" || op == "Ts" || op == "Tr";
}

bool is_show(cos::BytesView op) { return op == "Tj" || op == "'" || op == "\"" || op == "TJ"; }

// Tile copies of a pattern cell one area may meet before the cell counts as repeating under it:
// its content then shows outside the area too, and only the painting under the area goes.
constexpr std::int64_t kMaxTilesUnderArea = 4;

// Numbering starts after the names issued so far and moves past names in use: with two issued, the
// prefix "QWRedacted" gives "QWRedacted3", or 4 if 3 is taken. The list lives in the context, so
// nested forms share it, and its length is what is measured against kMaxReplacements.
cos::Bytes unique_name(Context& context, const cos::Dictionary& existing, std::string_view prefix) {
    std::uint64_t n = context.issued_names.size() + 1;
    auto candidate = fmt::format("{}{}", prefix, n);
    while (existing.contains_key(candidate) || context.issued_lookup.contains(candidate))
        candidate = fmt::format("{}{}", prefix, ++n);
    context.issued_names.push_back(candidate);
    context.issued_lookup.insert(candidate);
    return candidate;
}

// The walk keeps the matrix and the q/Q stack, and the limits on the forms, patterns and soft
// masks rewritten here: how deep, how many operations, a form inside itself, the decoded size.
// Past the saved-state limit a q is not kept and each Q still brings back the last state stored.
content::WalkOptions walk_options(const Context& context) {
    content::WalkOptions options;
    options.matrix_operands = content::MatrixOperands::AsInterpreter;
    options.saved_past = content::SavedPast::Ignored;
    options.limits.saved_states = kMaxSavedStates;
    options.limits.depth = kMaxFormDepth;
    options.limits.operations = context.operation_budget;
    options.limits.form_cost = kFormEntryCost;
    // The walk leaves forms to form_xobject, which enters them through enter_form because it must
    // also decide whether to keep, replace or drop them.
    options.enter_forms = false;
    return options;
}

// Runs one content stream sequence and writes a redacted version of it. The walk calls save,
// restore and rewrite; rewrite passes each operation to dispatch, which appends it, a substitute
// or nothing to out_. Forms, pattern cells and soft mask groups are run by a second interpreter
// that shares the document and context but has its own resources, output and outcome. An instance
// is meant for one run, since run gives its outcome away.
class Interpreter final : public content::Processor {
public:
    // `outer`: the walk of the content drawing this, for a form, pattern cell or soft mask group.
    Interpreter(cos::Document& document, Context& context, const cos::Dictionary& resources, const Matrix& initial,
                content::Walker* outer = nullptr)
        : doc_(document), ctx_(context), resources_(resources), initial_(initial), outer_(outer) {
        // These are copies of the resource categories. Names added during the run are set in them
        // so that later lookups find them, and they reach the caller through the outcome, not
        // through these copies.
        fonts_ = resource_dictionary(doc_, resources_, "Font");
        xobjects_ = resource_dictionary(doc_, resources_, "XObject");
        properties_ = resource_dictionary(doc_, resources_, "Properties");
        graphics_states_ = resource_dictionary(doc_, resources_, "ExtGState");
        patterns_ = resource_dictionary(doc_, resources_, "Pattern");
        gs_.font = default_font();
        gs_.ctm = initial;
    }

    // A page's streams are one content stream: an operation may begin in one and end in the next.
    // They are decoded as one sequence; each operation belongs to the stream holding its operator.
    Outcome run(std::span<const std::vector<std::uint8_t>> streams) {
        if (streams.empty()) return std::move(outcome_);
        std::vector<std::size_t> starts;
        cos::ByteBuffer joined;
        for (const auto& bytes : streams) {
            // The line break keeps the last token of one stream from merging with the first token
            // of the next.
            if (!starts.empty()) joined.push_back('\n');
            starts.push_back(joined.size());
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        }
        auto ops = content::decode(joined);
        std::vector<std::size_t> owner(ops.size(), 0);
        bool carried = false;  // something spans a boundary, so the streams change together
        for (std::size_t i = 0; i < ops.size(); ++i) {
            // The end is exclusive, so the operator's last byte is one before it, and that byte
            // decides which stream owns the operation.
            const std::size_t last = ops[i].end > 0 ? ops[i].end - 1 : 0;
            // With streams starting at 0 and 101, an operation over bytes 95 to 120 has its last
            // byte at 120. The search gives 2, and the next line turns that into stream 1. Its
            // start at 95 lies before 101, so it spans the boundary.
            owner[i] = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), last) - starts.begin());
            owner[i] = owner[i] > 0 ? owner[i] - 1 : 0;
            if (ops[i].start < starts[owner[i]]) carried = true;
        }
        // Taken before hidden content is filtered out, so that names used just by hidden content
        // count as used before but not after, and rewritten_resources can drop them.
        if (keep_input_) input_ = ops;
        std::vector<bool> changed(streams.size(), false);
        std::vector<std::size_t> begin(streams.size() + 1, 0);
        if (!ctx_.hidden_groups.empty()) {
            const std::size_t before = ops.size();
            std::vector<std::size_t> kept_owner;
            ops = filter_hidden(std::move(ops), owner, kept_owner);
            // It is not recorded which stream lost an operation, so all of them count as changed.
            if (ops.size() != before) changed.assign(streams.size(), true);
            owner = std::move(kept_owner);
        }
        out_.clear();
        current_ = 0;
        changed_ = false;
        // The owner view and the three pointers below refer to locals of this function. They are
        // valid during the walk only.
        owner_ = owner;
        changed_streams_ = &changed;
        begin_ = &begin;
        carried_ = &carried;
        auto rewrite = [&](content::Walker&& walker) {
            // enter_form needs the running walker to open a form, so the pointer is set just for
            // the duration of the walk.
            walker_ = &walker;
            walker.rewrite(ops, resources_, initial_);
            walker_ = nullptr;
        };
        // Nested content continues from the walker of the content that draws it, while page
        // content starts a new one with the options from the context.
        content::WalkRecord record;
        if (outer_)
            rewrite(outer_->nested(*this));
        else
            rewrite(content::Walker(doc_, *this, walk_options(ctx_), record));
        std::size_t current = current_;
        // These steps can still add to the output or edit it, so they must run before the end
        // positions of the streams are fixed below. An unpainted path is written out, open spans
        // are closed, and Type 3 fonts are pruned.
        flush_path();
        finish_spans();
        prune_type3_fonts();
        // changed_ by now covers the last stream reached as well as a font replaced in the steps
        // above.
        changed[current] = changed[current] || changed_;
        while (current < streams.size()) begin[++current] = out_.size();
        // A span can close in a later stream than the one holding its BDC, so the edited position
        // decides which stream changed. With starts at 0 and 40 in the output, a BDC at position
        // 12 belongs to the first stream.
        for (const auto at : edited_spans_) {
            const auto k = static_cast<std::size_t>(std::upper_bound(begin.begin(), begin.end() - 1, at) - begin.begin());
            if (k > 0) changed[k - 1] = true;
        }
        // An operation or path cut by a stream boundary is written whole into one stream. Keeping
        // the old bytes of its neighbour would repeat or lose a part, so either all streams are
        // rewritten or none.
        if (carried && std::ranges::find(changed, true) != changed.end()) changed.assign(streams.size(), true);
        for (std::size_t k = 0; k < streams.size(); ++k) {
            if (!changed[k]) {
                // An empty entry says that this stream keeps its old bytes, which is how
                // enter_form reads it.
                outcome_.streams.emplace_back(std::nullopt);
                continue;
            }
            cos::ByteBuffer buffer;
            for (std::size_t j = begin[k]; j < begin[k + 1]; ++j) content::write_operation(out_[j], buffer);
            outcome_.streams.emplace_back(std::move(buffer));
        }
        return std::move(outcome_);
    }

    // Keeps the operations as read, for forms.
    void keep_input() { keep_input_ = true; }
    const std::vector<content::Operation>& input() const { return input_; }
    const std::vector<content::Operation>& output() const { return out_; }

private:
    // The matrix is taken from the walk before the state is copied. The selected font's resource
    // name is kept on a stack of its own, and the two stacks must grow and shrink together.
    void save(const content::WalkState& state) override {
        gs_.ctm = state.ctm;
        stack_.push_back(gs_);
        font_names_.push_back(font_name_);
    }

    // There is no test for an empty stack here, so a restore must follow a save that was made.
    void restore(const content::WalkState&) override {
        gs_ = std::move(stack_.back());
        stack_.pop_back();
        font_name_ = std::move(font_names_.back());
        font_names_.pop_back();
    }

    // Operations belong to the stream holding their operator: what each stream becomes is where
    // the output stood when its first operation came.
    void rewrite(content::Operation& op, const content::WalkState& state) override {
        auto& changed = *changed_streams_;
        // The loop may take several steps, since a stream without operations gets the same output
        // position as the next one. Each step also files the changed flag under the stream just
        // left.
        while (current_ < owner_[state.index]) {
            // A path still waiting for its painting operation crosses the boundary, even though
            // none of its operations does.
            if (!pending_.empty()) *carried_ = true;
            changed[current_] = changed[current_] || changed_;
            changed_ = false;
            (*begin_)[++current_] = out_.size();
        }
        // The walk applies matrix changes itself, so the copy in the graphics state is refreshed
        // before each operation is handled.
        gs_.ctm = state.ctm;
        dispatch(op);
    }

    // Removes the content of hidden optional content groups. The stack has one flag per open
    // marked-content span, true when the span is hidden or lies in a hidden one, so the matching
    // EMC shares the fate of its opening operation.
    std::vector<content::Operation> filter_hidden(std::vector<content::Operation> ops,
                                                  std::span<const std::size_t> owner,
                                                  std::vector<std::size_t>& kept_owner) {
        std::vector<content::Operation> kept;
        std::vector<bool> stack;
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < ops.size(); ++i) {
            auto& op = ops[i];
            const std::size_t size_before = kept.size();
            const bool enclosing = !stack.empty() && stack.back();
            if (op.op == "BDC") {
                bool hidden = false;
                if (op.operands.size() >= 2 && op.operands[0].is_name("OC")) {
                    const cos::Object* group = &op.operands[1];
                    // The group is normally named through the Properties resources; an operand
                    // that is not a name is tested as it stands.
                    if (const auto* name = group->as_name()) group = properties_.get(name->bytes);
                    hidden = group && ocg_listed(ctx_.hidden_groups, doc_, *group);
                }
                stack.push_back(enclosing || hidden);
                // Only the outermost hidden span is counted, not those nested in it.
                if (!enclosing && hidden) ++count;
                if (!stack.back()) kept.push_back(std::move(op));
            } else if (op.op == "BMC") {
                stack.push_back(enclosing);
                if (!enclosing) kept.push_back(std::move(op));
            } else if (op.op == "EMC") {
                // An EMC that closes nothing is kept as it was read.
                if (stack.empty()) {
                    kept.push_back(std::move(op));
                } else {
                    const bool popped = stack.back();
                    stack.pop_back();
                    if (!popped) kept.push_back(std::move(op));
                }
            } else if (!enclosing) {
                kept.push_back(std::move(op));
            }
            // kept_owner must stay parallel to the kept operations, so it grows only when this
            // operation was kept.
            if (kept.size() != size_before) kept_owner.push_back(owner[i]);
        }
        ctx_.hidden_sections += count;
        return kept;
    }

    // Marked content: a span that loses anything under an area, or draws there, loses the texts
    // that would spell out what it showed; in count-only mode such texts still present are counted.
    struct Span {
        std::optional<std::size_t> at;  // the BDC in the output
        bool touched = false;
    };

    void touch(const std::optional<Area>& box) {
        if (spans_.empty() || !box || !overlaps_any(ctx_.areas, *box)) return;
        // All open spans are marked, not just the innermost, since the replacement text of an
        // outer span can spell out the same words.
        for (auto& span : spans_) span.touched = true;
    }

    void touch_all() {
        for (auto& span : spans_) span.touched = true;
    }

    static bool has_texts(const cos::Dictionary& d) {
        return d.contains_key("ActualText") || d.contains_key("Alt") || d.contains_key("E");
    }

    // Works on a copy, because the dictionary passed in may belong to an object that other content
    // uses.
    static cos::Dictionary without_texts(cos::Dictionary d) {
        d.remove("ActualText");
        d.remove("Alt");
        d.remove("E");
        return d;
    }

    // An inline property list is cleaned in place in the output. A named one is copied without its
    // texts and the BDC is pointed at the copy, since other spans may share the original. The span
    // holds a position and not a pointer because the output vector may move as it grows.
    void close_span(const Span& span) {
        if (!span.touched || !span.at) return;
        auto& bdc = out_[*span.at];
        if (bdc.operands.size() < 2) return;
        auto& properties = bdc.operands[1];
        if (const auto* inline_dict = properties.as_dictionary()) {
            if (!has_texts(*inline_dict)) return;
            if (ctx_.count_only) {
                // Counting leaves the output untouched and reports the remaining text as still
                // found.
                ++outcome_.still_found;
                return;
            }
            properties = cos::Object(without_texts(*inline_dict));
            edited_spans_.push_back(*span.at);
            return;
        }
        const auto* name = properties.as_name();
        const auto* entry = name ? properties_.get(name->bytes) : nullptr;
        if (!entry) return;
        const auto resolved = doc_.resolve(*entry);
        const auto* dict = resolved->as_dictionary();
        if (!dict || !has_texts(*dict)) return;
        if (ctx_.count_only) {
            ++outcome_.still_found;
            return;
        }
        // The original is reported so that the caller can deal with it: by its reference if it has
        // one, and by its content if it was written directly in the resources.
        if (const auto* ref = entry->as_reference())
            outcome_.removed.push_back({"Properties", {}, *ref});
        else
            outcome_.removed_direct_properties.push_back(*dict);
        const auto id = doc_.add_object(cos::Object(without_texts(*dict)));
        auto fresh = unique_property_name();
        // Setting the name here makes the next call of unique_property_name skip it.
        properties_.set(fresh, cos::Object(id));
        outcome_.added_properties.emplace_back(fresh, id);
        properties = cos::Object::name(fresh);
        edited_spans_.push_back(*span.at);
    }

    cos::Bytes unique_property_name() {
        for (std::uint64_t n = outcome_.added_properties.size() + 1;; ++n) {
            auto candidate = fmt::format("QWCleaned{}", n);
            if (!properties_.contains_key(candidate)) return candidate;
        }
    }

    // Spans that the content left open are closed at the end, innermost first, so that their texts
    // are cleaned as well.
    void finish_spans() {
        while (!spans_.empty()) {
            const Span span = spans_.back();
            spans_.pop_back();
            close_span(span);
        }
    }

    void marked_content(content::Operation& op) {
        if (op.op == "EMC") {
            out_.push_back(std::move(op));
            // An EMC without an open span is written out and changes nothing else.
            if (spans_.empty()) return;
            const Span span = spans_.back();
            spans_.pop_back();
            if (span.touched && !spans_.empty()) spans_.back().touched = true;
            close_span(span);
            return;
        }
        out_.push_back(std::move(op));
        // A BMC has no property list to clean, but it still gets a span without a position, so
        // that its EMC does not close an outer span.
        spans_.push_back(Span{out_.back().op == "BDC" ? std::optional(out_.size() - 1) : std::nullopt});
    }

    // A Type 3 glyph that went under a mark and is shown nowhere else in this content keeps its
    // procedure, which draws it, in the font: the content names a copy of the font without it.
    void prune_type3_fonts() {
        if (ctx_.count_only) return;
        // Goes through the codes that show operations recorded for each Type 3 font. Fonts from
        // which nothing was removed are left alone.
        for (const auto& [name, use] : type3_) {
            if (use.removed.empty()) continue;
            const auto object = doc_.get(use.font);
            const auto* font = object->dict();
            if (!font) continue;
            const auto glyph_names = type3_glyph_names(*font);
            auto name_of = [&](std::uint32_t code) -> std::optional<cos::Bytes> {
                auto it = glyph_names.find(code);
                if (it == glyph_names.end()) return std::nullopt;
                return it->second;
            };
            // Compared by glyph name and not by code, since two codes can stand for the same
            // glyph. If code 65 was removed but code 97 shows the same glyph elsewhere, its
            // procedure must stay.
            std::set<cos::Bytes> kept;
            for (const auto code : use.kept)
                if (auto glyph = name_of(code)) kept.insert(*glyph);
            const auto* procs_entry = font->get("CharProcs");
            auto procs = procs_entry ? resolve_dictionary(doc_, *procs_entry) : std::nullopt;
            if (!procs) continue;
            bool dropped = false;
            for (const auto code : use.removed)
                if (auto glyph = name_of(code); glyph && !kept.contains(*glyph) && procs->contains_key(*glyph)) {
                    procs->remove(*glyph);
                    dropped = true;
                }
            if (!dropped) continue;
            // Only CharProcs differs in the copy; the other entries are those of the original
            // font.
            cos::Dictionary copy = *font;
            copy.set("CharProcs", cos::Object(std::move(*procs)));
            const auto id = doc_.add_object(cos::Object(std::move(copy)));
            // The copy takes over the resource name, so the Tf operations need no change.
            fonts_.set(name, cos::Object(id));
            outcome_.added_resources.push_back({"Font", name, id});
            outcome_.removed.push_back({"Font", {}, use.font});
            // Marks the content as changed although no operation was, so that the caller takes up
            // the new resources.
            changed_ = true;
        }
    }

    // Code -> glyph name from a Type 3 font's /Differences.
    std::map<std::uint32_t, cos::Bytes> type3_glyph_names(const cos::Dictionary& font) const {
        std::map<std::uint32_t, cos::Bytes> names;
        const auto* encoding_entry = font.get("Encoding");
        const auto encoding = encoding_entry ? doc_.resolve(*encoding_entry) : nullptr;
        const auto* encoding_dict = encoding ? encoding->as_dictionary() : nullptr;
        const auto* differences_entry = encoding_dict ? encoding_dict->get("Differences") : nullptr;
        const auto differences = differences_entry ? doc_.resolve(*differences_entry) : nullptr;
        const auto* array = differences ? differences->as_array() : nullptr;
        if (!array) return names;
        // Unset until a number has been read, so names that come before the first number are
        // ignored.
        std::optional<std::uint32_t> code;
        for (const auto& element : *array) {
            if (auto n = cos::integer_value(element)) {
                // A number outside 0 to 255 switches naming off until the next valid number.
                code = *n >= 0 && *n <= 255 ? std::optional(static_cast<std::uint32_t>(*n)) : std::nullopt;
            } else if (const auto* glyph = element.as_name(); glyph && code) {
                names[*code] = glyph->bytes;
                // Consecutive names take consecutive codes: [65 /A /B 97 /a] gives 65 for A, 66
                // for B and 97 for a. After 255 there is no next code.
                code = *code < 255 ? std::optional(*code + 1) : std::nullopt;
            }
        }
        return names;
    }

    // Writes out a path that no painting operation followed, unchanged, and forgets its boxes.
    void flush_path() {
        for (auto& op : pending_) out_.push_back(std::move(op));
        pending_.clear();
        path_box_.reset();
        segment_box_.reset();
        clip_ = false;
    }

    static void grow(std::optional<Area>& box, double px, double py) {
        if (!box) {
            box = Area{px, py, px, py};
        } else {
            box->x0 = std::fmin(box->x0, px);
            box->y0 = std::fmin(box->y0, py);
            box->x1 = std::fmax(box->x1, px);
            box->y1 = std::fmax(box->y1, py);
        }
    }

    // `segment`: the point ends or shapes a segment, and the current point starts it.
    void grow_path(double x, double y, bool segment = false) {
        const auto& m = gs_.ctm;
        // The point is transformed with the matrix in force when it is added, so the boxes are in
        // the same space as the areas even if the matrix changes later.
        const double px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
        if (segment) {
            // A moveto enters the segment box only when a segment starts from it. The path box, by
            // contrast, takes in each point.
            if (current_point_) grow(segment_box_, current_point_->first, current_point_->second);
            grow(segment_box_, px, py);
        }
        current_point_ = std::pair(px, py);
        grow(path_box_, px, py);
    }

    // Measures the path while its operations are held back. The boxes it gathers are what
    // paint_path compares with the areas.
    void construct_path(content::Operation& op) {
        if (op.op == "re") {
            const auto& a = op.operands;
            if (a.size() >= 4) {
                auto x = a[a.size() - 4].number(), y = a[a.size() - 3].number();
                auto w = a[a.size() - 2].number(), h = a[a.size() - 1].number();
                if (x && y && w && h) {
                    // This reading takes the last four operands, the one below the first four
                    // numbers. Both enlarge the path box, so a rectangle with surplus operands is
                    // covered either way.
                    grow_path(*x, *y);
                    grow_path(*x + *w, *y);
                    grow_path(*x, *y + *h);
                    grow_path(*x + *w, *y + *h);
                }
            }
            // The segments as the page interpreter reads them: the first four numbers, a missing one as 0.
            std::array<double, 4> r{0, 0, 0, 0};
            std::size_t found = 0;
            for (const auto& operand : a)
                if (auto v = operand.number(); v && found < r.size()) r[found++] = *v;
            current_point_.reset();
            grow_path(r[0] + r[2], r[1], true);
            grow_path(r[0], r[1] + r[3], true);
            grow_path(r[0] + r[2], r[1] + r[3], true);
            // The corner at the origin comes last, because a rectangle leaves the current point
            // there.
            grow_path(r[0], r[1], true);
        } else if (op.op == "W" || op.op == "W*") {
            // The clip outlives the painting, so paint_path must know of it even when it drops the
            // path.
            clip_ = true;
        } else if (op.op != "h") {
            const bool segment = op.op != "m";
            std::optional<double> x;
            // Numbers are taken in pairs and other operands are skipped. A curve with six numbers
            // gives three points; control points are included, so the box can be larger than the
            // curve but does not cut it short.
            for (const auto& operand : op.operands) {
                auto v = operand.number();
                if (!v) continue;
                if (!x) {
                    x = v;
                } else {
                    grow_path(*x, *v, segment);
                    x.reset();
                }
            }
        }
        pending_.push_back(std::move(op));
    }

    // Decides the fate of the held path. It is kept if it misses the areas, dropped if it lies
    // inside one, and otherwise painted through a clip that leaves the areas out. Each branch
    // keeps the path's own clip, on which later content depends.
    void paint_path(content::Operation& op) {
        // Must come before the boxes are reset, since fill_runs_cell reads the segment box.
        paint_with_patterns(op.op);
        auto pending = std::move(pending_);
        pending_.clear();
        const auto box = path_box_;
        const bool clip = clip_;
        path_box_.reset();
        segment_box_.reset();
        current_point_.reset();
        clip_ = false;
        auto append_all = [&](std::vector<content::Operation>& ops) {
            for (auto& p : ops) out_.push_back(p);
        };
        // A path ended by n shows nothing, so it cannot mark a span as touched.
        if (op.op != "n") touch(box);
        if (ctx_.count_only || op.op == "n" || !box || !overlaps_any(ctx_.areas, *box)) {
            append_all(pending);
            out_.push_back(std::move(op));
            return;
        }
        changed_ = true;
        if (inside_any_area(ctx_.areas, *box)) {
            ++ctx_.report.paths_removed;
            // The painting goes but the clip stays: the path is written again and ended with n.
            if (clip) {
                append_all(pending);
                out_.push_back(content::Operation::make("n"));
            }
            return;
        }
        ++ctx_.report.paths_clipped;
        // When the matrix cannot be inverted there is no clip to write, and the painting is left
        // out altogether.
        auto clips = clip_outside(ctx_.areas, gs_.ctm, *box);
        if (clips) {
            out_.push_back(content::Operation::make("q"));
            append_all(*clips);
            for (auto& p : pending)
                if (!(p.op == "W" || p.op == "W*")) out_.push_back(p);
            out_.push_back(op);
            out_.push_back(content::Operation::make("Q"));
        }
        if (clip) {
            append_all(pending);
            out_.push_back(content::Operation::make("n"));
        }
    }

    void select_font(const content::Operation& op) {
        if (op.operands.empty()) return;
        const auto* name = op.operands[0].as_name();
        if (!name) return;
        // Recorded even if no such font exists, because it must follow the content's Tf for the
        // Type 3 bookkeeping in dispatch.
        font_name_ = name->bytes;
        if (const auto* entry = fonts_.get(name->bytes); entry && !type3_.contains(name->bytes))
            if (const auto* ref = entry->as_reference()) {
                // Only a font given by reference is tracked, since prune_type3_fonts loads it
                // again by its id.
                const auto loaded = doc_.get(*ref);
                if (const auto* d = loaded->dict(); d && d->get_name("Subtype") == "Type3") type3_[name->bytes].font = *ref;
            }
        // The cache is keyed by resource name, which has a meaning within one content's resources
        // only. enter_form therefore sets it aside before running a form.
        if (auto it = ctx_.fonts.find(name->bytes); it != ctx_.fonts.end()) {
            gs_.font = it->second;
            gs_.vertical = ctx_.vertical_fonts[name->bytes];
            return;
        }
        std::shared_ptr<const fonts::FontInfo> font;
        std::shared_ptr<const VerticalMetrics> vertical;
        if (const auto* entry = fonts_.get(name->bytes)) {
            auto resolved = doc_.resolve(*entry);
            if (const auto* d = resolved->dict()) {
                font = std::make_shared<const fonts::FontInfo>(fonts::FontInfo::from_dict(doc_, *d));
                // Vertical metrics are read for composite fonts only; other fonts are cached with
                // none.
                if (font->composite) vertical = vertical_metrics(doc_, *d);
            }
        }
        if (!font) font = default_font();
        ctx_.fonts[name->bytes] = font;
        ctx_.vertical_fonts[name->bytes] = vertical;
        gs_.font = font;
        gs_.vertical = std::move(vertical);
    }

    void shading(content::Operation& op) {
        // sh paints the whole current clip region, whose extent is not tracked here, so with any
        // area present the open spans count as touched.
        if (!ctx_.areas.empty()) touch_all();
        if (ctx_.count_only) {
            out_.push_back(std::move(op));
            return;
        }
        // A rectangle of a million units each way stands for the unknown extent, so that areas
        // within it are all cut out.
        auto clips = clip_outside(ctx_.areas, gs_.ctm, {-1e6, -1e6, 1e6, 1e6});
        if (!clips) {
            out_.push_back(std::move(op));
            return;
        }
        out_.push_back(content::Operation::make("q"));
        for (auto& c : *clips) out_.push_back(std::move(c));
        out_.push_back(std::move(op));
        out_.push_back(content::Operation::make("Q"));
        changed_ = true;
    }

    void inline_image(content::Operation& op) {
        // An image fills the unit square of the current matrix, so that square, transformed, is
        // its place on the page.
        touch(content::transform_rect(gs_.ctm, {0, 0, 1, 1}));
        // An inline image is dropped whole as soon as it meets an area; the pixel-by-pixel way is
        // for image XObjects.
        if (!ctx_.areas.empty() && overlaps_any(ctx_.areas, content::transform_rect(gs_.ctm, {0, 0, 1, 1}))) {
            if (ctx_.count_only) {
                ++outcome_.still_found;
            } else {
                ++ctx_.report.images_removed;
                changed_ = true;
                return;
            }
        }
        out_.push_back(std::move(op));
    }

    // Adds the stream as a new object under a fresh name and draws that instead. The old object
    // stays untouched, since other content may draw it, and is reported as removed from here.
    void replace_do(content::Operation& op, cos::Stream stream) {
        if (current_xobject_) outcome_.removed.push_back({"XObject", {}, *current_xobject_});
        const auto id = doc_.add_object(cos::Object(std::move(stream)));
        auto name = unique_xobject_name(ctx_, xobjects_);
        xobjects_.set(name, cos::Object(id));
        outcome_.added_xobjects.emplace_back(name, id);
        out_.push_back(content::Operation::make("Do", {cos::Object::name(name)}));
        changed_ = true;
        (void)op;
    }

    // Writes no operation, which is what removes the drawing. The caller picks the counter, so one
    // routine serves images, forms and hidden sections.
    void drop(std::uint64_t& counter) {
        if (current_xobject_) outcome_.removed.push_back({"XObject", {}, *current_xobject_});
        ++counter;
        changed_ = true;
    }

    void image_xobject(content::Operation& op, const cos::Stream& stream) {
        const auto box = content::transform_rect(gs_.ctm, {0, 0, 1, 1});
        touch(box);
        if (ctx_.count_only || !overlaps_any(ctx_.areas, box)) {
            out_.push_back(std::move(op));
            return;
        }
        // An image wholly inside one area has nothing left to show, so there is no point in
        // decoding it.
        if (inside_any_area(ctx_.areas, box)) return drop(ctx_.report.images_removed);
        // Past the limit on replacement names no further copy is made, and an image that meets an
        // area is dropped instead.
        if (ctx_.issued_names.size() >= kMaxReplacements) return drop(ctx_.report.images_removed);
        auto result = image::redact_image(doc_, stream, gs_.ctm, ctx_.areas);
        if (std::holds_alternative<image::Unchanged>(result)) {
            out_.push_back(std::move(op));
        } else if (std::holds_alternative<image::RemoveWhole>(result)) {
            drop(ctx_.report.images_removed);
        } else {
            auto& replaced = std::get<image::Replaced>(result);
            if (replaced.mask) {
                // The mask must be an object first, so that the new image can refer to it.
                const auto mask_id = doc_.add_object(cos::Object(std::move(*replaced.mask)));
                replaced.image.dict.set(replaced.mask_key, cos::Object(mask_id));
            }
            ++ctx_.report.images_redacted;
            replace_do(op, std::move(replaced.image));
        }
    }

    // The stream is filled in here only for Replaced. For Unreadable the callers choose between
    // dropping the drawing and putting an emptied stream in its place.
    struct Entered {
        enum class Kind { Unchanged, Replaced, Unreadable };
        Kind kind = Kind::Unchanged;
        cos::Stream stream;
    };

    // Redacts a form (or a pattern cell, or a soft mask's group) drawn with `matrix` from its space
    // to the interpreter's; a copy of the stream when its content or resources changed.
    // `form`: the form a Do draws, which is not entered again from inside itself. `shared_text`:
    // the content starts with this content's text matrices and leaves its own behind, as the page
    // interpreter runs forms and pattern cells (a soft mask's group keeps its own).
    Entered enter_form(const cos::Stream& stream, const Matrix& matrix, std::optional<cos::ObjectId> form = {},
                       bool shared_text = false) {
        std::optional<std::vector<std::uint8_t>> decoded;
        // The walker applies the limits and refuses a form that may not be entered. Nothing has
        // been opened in that case, so end_form is not called on that path.
        if (ctx_.issued_names.size() < kMaxReplacements) decoded = walker_->begin_form(stream, form);
        if (!decoded) return {Entered::Kind::Unreadable};
        // Content without resources of its own uses those of the content that draws it. The
        // dictionary must outlive the inner interpreter, which holds it by reference.
        cos::Dictionary form_resources = resources_;
        if (const auto* r = stream.dict.get("Resources"))
            if (auto d = resolve_dictionary(doc_, *r)) form_resources = std::move(*d);

        // Font names mean something else in the form's resources, so the cache starts empty inside
        // and is put back afterwards.
        auto saved_fonts = std::move(ctx_.fonts);
        auto saved_vertical = std::move(ctx_.vertical_fonts);
        ctx_.fonts.clear();
        ctx_.vertical_fonts.clear();
        Interpreter inner(doc_, ctx_, form_resources, matrix, walker_);
        inner.keep_input();
        if (shared_text) inner.text_ = text_;
        const std::vector<std::uint8_t>* one = &*decoded;
        auto result = inner.run(std::span(one, 1));
        if (shared_text) text_ = inner.text_;
        walker_->end_form(form);
        ctx_.fonts = std::move(saved_fonts);
        ctx_.vertical_fonts = std::move(saved_vertical);
        // Findings are passed up even if the form itself is then kept, so the outermost outcome
        // covers all levels.
        outcome_.still_found += result.still_found;
        outcome_.removed.insert(outcome_.removed.end(), result.removed.begin(), result.removed.end());
        outcome_.removed_direct_properties.insert(outcome_.removed_direct_properties.end(),
                                                  result.removed_direct_properties.begin(),
                                                  result.removed_direct_properties.end());

        const bool stream_changed = !result.streams.empty() && result.streams[0];
        // Added resources count as a change even if the content did not change, because the copy
        // must carry them. Counting produces no copy.
        if (ctx_.count_only || (!stream_changed && result.added_xobjects.empty() && result.added_properties.empty() &&
                                result.added_resources.empty()))
            return {Entered::Kind::Unchanged};
        cos::Dictionary dict = stream.dict;
        dict.remove("Length");
        // The new content must not leave replaced or dropped resources reachable through the copy.
        dict.set("Resources",
                 cos::Object(rewritten_resources(doc_, form_resources, result, inner.input(), inner.output())));
        Entered entered{Entered::Kind::Replaced};
        if (stream_changed) {
            entered.stream = filters::compress_stream(std::move(dict), *result.streams[0]);
        } else {
            // Only the resources changed, so the data is taken over as stored, with the filters
            // still named in the dictionary.
            entered.stream.dict = std::move(dict);
            entered.stream.data = stream.data;
        }
        return entered;
    }

    void form_xobject(content::Operation& op, const cos::Stream& stream, const cos::ObjectId& id) {
        Matrix form_matrix = gs_.ctm;
        if (const auto* m = stream.dict.get("Matrix"))
            if (auto matrix = read_matrix(doc_, *m)) form_matrix = content::multiply(*matrix, gs_.ctm);
        // A form whose box misses every area shows nothing there, yet the text it draws outside
        // its box is still read from the file: it is entered all the same, and kept as it was
        // when it cannot be read (what it still holds under an area is found by the check after).
        bool outside_box = false;
        // The bounding box is considered only without a page box and without hidden groups. A form
        // without a readable box is treated as meeting the areas.
        if (!ctx_.page_box && ctx_.hidden_groups.empty()) {
            const auto* bbox_entry = stream.dict.get("BBox");
            auto bbox = bbox_entry ? read_number_rect(doc_, *bbox_entry) : std::nullopt;
            outside_box = bbox && !overlaps_any(ctx_.areas, content::transform_rect(form_matrix, *bbox));
        }
        // A span is marked before the form is run, since the form may draw under an area without
        // losing anything there.
        if (!ctx_.areas.empty() && !outside_box) touch_all();
        // A form that draws itself draws nothing more in readers; the walk does not enter it again.
        auto entered = enter_form(stream, form_matrix, id, true);
        if (entered.kind == Entered::Kind::Unreadable) {
            // Outside the areas, or while counting, an unreadable form is kept. Otherwise what it
            // draws under an area cannot be known, and the form is dropped.
            if (ctx_.count_only || outside_box)
                out_.push_back(std::move(op));
            else
                drop(ctx_.report.forms_removed);
            return;
        }
        if (entered.kind == Entered::Kind::Unchanged) {
            out_.push_back(std::move(op));
            return;
        }
        // Although its box misses the areas, the form did lose or change something, so the spans
        // around it must give up their texts after all.
        if (outside_box) touch_all();
        ++ctx_.report.forms_rewritten;
        replace_do(op, std::move(entered.stream));
    }

    static std::optional<cos::ObjectId> original_id(const cos::Object& entry) {
        if (const auto* ref = entry.as_reference()) return *ref;
        return std::nullopt;
    }

    // A stream the same as `stream` with no content: what an unreadable group or cell becomes.
    static cos::Stream emptied(const cos::Stream& stream) {
        cos::Dictionary dict = stream.dict;
        dict.remove("Length");
        return filters::compress_stream(std::move(dict), {});
    }

    // Names `object` in the category's resources under a fresh name, replacing `original`.
    cos::Bytes add_resource(cos::Dictionary& names, std::string_view category, std::string_view prefix,
                            const std::optional<cos::ObjectId>& original, cos::Object object) {
        const auto id = doc_.add_object(std::move(object));
        auto name = unique_name(ctx_, names, prefix);
        names.set(name, cos::Object(id));
        outcome_.added_resources.push_back({cos::Bytes(category), name, id});
        if (original) outcome_.removed.push_back({cos::Bytes(category), {}, *original});
        changed_ = true;
        return name;
    }

    // gs with a soft mask: its group is drawn in the space of the CTM at this point, and what it
    // draws under an area goes as from a form; an unreadable group becomes empty.
    void graphics_state(content::Operation& op) {
        const auto* name = op.operands.empty() ? nullptr : op.operands.back().as_name();
        const cos::Object* entry = name ? graphics_states_.get(name->bytes) : nullptr;
        if (ctx_.count_only || ctx_.areas.empty() || !entry) return out_.push_back(std::move(op));
        // The matrix is part of the key because it places the mask's group: the same state set
        // under two matrices can need two different copies.
        const auto key = std::pair(name->bytes, gs_.ctm);
        if (auto it = renamed_states_.find(key); it != renamed_states_.end()) {
            if (it->second) op.operands.back() = cos::Object::name(*it->second);
            return out_.push_back(std::move(op));
        }
        // The entry is created empty before anything is examined. Each early return below thus
        // records that this state is kept, and the next use skips the work.
        auto& renamed = renamed_states_[key];
        const auto state_object = doc_.resolve(*entry);
        const auto* state = state_object->as_dictionary();
        const cos::Object* mask_entry = state ? state->get("SMask") : nullptr;
        const auto mask_object = mask_entry ? doc_.resolve(*mask_entry) : nullptr;
        const auto* mask = mask_object ? mask_object->as_dictionary() : nullptr;
        const auto group_ref = mask ? mask->get_reference("G") : std::nullopt;
        const auto group_object = group_ref ? doc_.get(*group_ref) : nullptr;
        const auto* group = group_object ? group_object->as_stream() : nullptr;
        if (!group) return out_.push_back(std::move(op));
        Matrix group_matrix = gs_.ctm;
        if (const auto* m = group->dict.get("Matrix"))
            if (auto matrix = read_matrix(doc_, *m)) group_matrix = content::multiply(*matrix, gs_.ctm);
        const auto* bbox_entry = group->dict.get("BBox");
        const auto bbox = bbox_entry ? read_number_rect(doc_, *bbox_entry) : std::nullopt;
        // A group whose box misses all areas contributes nothing there, so the state is kept.
        if (bbox && !overlaps_any(ctx_.areas, content::transform_rect(group_matrix, *bbox)))
            return out_.push_back(std::move(op));
        auto entered = enter_form(*group, group_matrix);
        if (entered.kind == Entered::Kind::Unchanged) return out_.push_back(std::move(op));
        if (entered.kind == Entered::Kind::Unreadable) {
            ++ctx_.report.forms_removed;
            entered.stream = emptied(*group);
        } else {
            ++ctx_.report.forms_rewritten;
        }
        // Both dictionaries are copied, since the original state may be used elsewhere and must
        // keep its own mask.
        cos::Dictionary new_mask = *mask;
        new_mask.set("G", cos::Object(doc_.add_object(cos::Object(std::move(entered.stream)))));
        cos::Dictionary new_state = *state;
        new_state.set("SMask", cos::Object(std::move(new_mask)));
        renamed = add_resource(graphics_states_, "ExtGState", "QWRedactedGS", original_id(*entry),
                               cos::Object(std::move(new_state)));
        op.operands.back() = cos::Object::name(*renamed);
        out_.push_back(std::move(op));
    }

    // The areas in a tiling pattern's cell: each area in pattern space, taken back to the cell
    // from every tile copy it meets, unless it meets so many that the cell repeats under it.
    std::vector<Area> cell_areas(const Matrix& pattern_space, const Area& bbox, double xstep, double ystep) {
        std::vector<Area> folded;
        const auto inverse = content::invert(pattern_space);
        if (!inverse) return folded;
        for (const auto& area : ctx_.areas) {
            const auto a = content::transform_rect(*inverse, area);
            // Finds which copies an area can meet. For a cell from 0 to 10 with a step of 10 and
            // an area from 23 to 27, the range is 1 to 3. Only copy 2, from 20 to 30, overlaps,
            // and the area comes back as 3 to 7 in the cell.
            const double i0 = std::floor((a.x0 - bbox.x1) / xstep), i1 = std::ceil((a.x1 - bbox.x0) / xstep);
            const double j0 = std::floor((a.y0 - bbox.y1) / ystep), j1 = std::ceil((a.y1 - bbox.y0) / ystep);
            if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1)) continue;
            // Bounds the double loop below before it starts: more than 256 candidate copies are
            // not walked through.
            if ((i1 - i0 + 1) * (j1 - j0 + 1) > 64.0 * kMaxTilesUnderArea) continue;
            std::vector<Area> met;
            for (double i = i0; i <= i1; ++i)
                for (double j = j0; j <= j1; ++j) {
                    const double dx = i * xstep, dy = j * ystep;
                    const Area tile{bbox.x0 + dx, bbox.y0 + dy, bbox.x1 + dx, bbox.y1 + dy};
                    if (overlaps(a, tile)) met.push_back({a.x0 - dx, a.y0 - dy, a.x1 - dx, a.y1 - dy});
                }
            if (static_cast<std::int64_t>(met.size()) <= kMaxTilesUnderArea)
                folded.insert(folded.end(), met.begin(), met.end());
        }
        return folded;
    }

    // The tiling pattern a colour operation names; none for any other colour.
    const cos::Stream* tiling_cell(const content::Operation& op, cos::ObjectRef& holder) const {
        const auto* name = op.operands.empty() ? nullptr : op.operands.back().as_name();
        return name ? tiling_cell(name->bytes, holder) : nullptr;
    }

    // The tiling pattern this content's resources give the name; none for any other pattern.
    const cos::Stream* tiling_cell(cos::BytesView name, cos::ObjectRef& holder) const {
        const cos::Object* entry = patterns_.get(name);
        const auto* ref = entry ? entry->as_reference() : nullptr;
        if (!ref) return nullptr;
        // The returned pointer points into this object, so the caller must keep the holder as long
        // as it uses the cell.
        holder = doc_.get(*ref);
        const auto* cell = holder->as_stream();
        const auto* type = cell ? cell->dict.get("PatternType") : nullptr;
        // Type 1 is a tiling pattern. Shading patterns have no content to run and give none.
        return type && type->number() == 1.0 ? cell : nullptr;
    }

    struct CellTiling {
        double xstep = 0, ystep = 0;
        Matrix space;  // where the cell is drawn
        bool steps_readable() const {
            // The steps are divisors in the tile arithmetic, so zero and nearly zero ones are
            // refused.
            return std::isfinite(xstep) && std::isfinite(ystep) && xstep > 1e-6 && ystep > 1e-6;
        }
    };
    CellTiling cell_tiling(const cos::Stream& cell) const {
        CellTiling t;
        const auto* xs = cell.dict.get("XStep");
        const auto* ys = cell.dict.get("YStep");
        // Steps may be negative, and only their size matters for the grid. A missing step becomes
        // 0, which steps_readable refuses.
        t.xstep = std::fabs(xs ? doc_.resolve(*xs)->number().value_or(0) : 0);
        t.ystep = std::fabs(ys ? doc_.resolve(*ys)->number().value_or(0) : 0);
        // A pattern is anchored to the space its content started in and not to the current matrix,
        // so later matrix changes do not move it.
        t.space = initial_;
        if (const auto* m = cell.dict.get("Matrix"))
            if (auto matrix = read_matrix(doc_, *m)) t.space = content::multiply(*matrix, initial_);
        return t;
    }

    // A colour operation: the tiling pattern painting now uses, by resource name.
    void colour(const content::Operation& op) {
        // The upper-case operators set the stroking colour, the others the filling colour.
        const bool stroke = op.op == "CS" || op.op == "SC" || op.op == "SCN" || op.op == "G" || op.op == "RG" ||
                            op.op == "K";
        auto& pattern = stroke ? gs_.stroke_pattern : gs_.fill_pattern;
        // Cleared first, so that any colour other than a tiling pattern ends the use of the
        // earlier one.
        pattern.clear();
        cos::ObjectRef holder;
        if ((op.op == "scn" || op.op == "SCN") && tiling_cell(op, holder)) pattern = op.operands.back().as_name()->bytes;
    }

    // The cell of a tiling pattern runs when something is painted with it, from this content's text
    // matrices, and leaves its own behind, as the page interpreter runs it.
    void run_cell(const cos::Bytes& name) {
        cos::ObjectRef holder;
        const auto* cell = tiling_cell(name, holder);
        if (!cell) return;
        // Without areas or hidden groups, and in counting mode, the cell is run without rewriting
        // anything. What matters here is its effect on the text matrices. The four settings are
        // put back afterwards.
        auto areas = std::exchange(ctx_.areas, {});
        auto hidden = std::exchange(ctx_.hidden_groups, {});
        const auto page_box = std::exchange(ctx_.page_box, std::nullopt);
        const bool count_only = std::exchange(ctx_.count_only, true);
        (void)enter_form(*cell, kIdentity, std::nullopt, true);
        ctx_.areas = std::move(areas);
        ctx_.hidden_groups = std::move(hidden);
        ctx_.page_box = page_box;
        ctx_.count_only = count_only;
    }

    // Whether filling a path of these segments runs a pattern's cell: the interpreter tiles the
    // path's box (its segments', not a lone moveto's) and runs the cell only when that box spans a
    // tile on both axes, counted with a thousandth of a step to spare; a path of no segments runs it.
    bool fill_runs_cell(const cos::Bytes& name) const {
        if (!segment_box_) return true;
        cos::ObjectRef holder;
        const auto* cell = tiling_cell(name, holder);
        if (!cell) return false;
        const CellTiling t = cell_tiling(*cell);
        if (!t.steps_readable()) return true;
        const auto inverse = content::invert(t.space);
        if (!inverse) return false;
        const auto a = content::transform_rect(*inverse, *segment_box_);
        auto tiles = [](double from, double to, double step) {
            // The thousandth makes a sliver past a tile border not count: with step 10, a box from
            // 10 to 10.005 gives 1 - 1 = 0 tiles, while one from 2 to 9.9 gives 1 - 0 = 1.
            return std::ceil(to / step - 0.001) - std::floor(from / step + 0.001);
        };
        return tiles(a.x0, a.x1, t.xstep) >= 1 && tiles(a.y0, a.y1, t.ystep) >= 1;
    }

    // Painting a path: the cells of the patterns it fills or strokes with run.
    void paint_with_patterns(cos::BytesView op) {
        const bool fills = op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" || op == "b*";
        const bool strokes = op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*";
        // A stroke's box is widened by the line, so filling and stroking tiles the whole path.
        if (fills && !gs_.fill_pattern.empty() && (strokes || fill_runs_cell(gs_.fill_pattern)))
            run_cell(gs_.fill_pattern);
        if (strokes && !gs_.stroke_pattern.empty()) run_cell(gs_.stroke_pattern);
    }

    // Showing glyphs: the cells of the patterns the render mode paints them with run.
    void show_with_patterns() {
        // Modes 0 and 4 fill, 1 and 5 stroke, 2 and 6 do both. Modes 3 and 7 paint no glyphs, so
        // no cell runs.
        const auto mode = gs_.render_mode;
        if (!gs_.fill_pattern.empty() && (mode == 0 || mode == 2 || mode == 4 || mode == 6)) run_cell(gs_.fill_pattern);
        if (!gs_.stroke_pattern.empty() && (mode == 1 || mode == 2 || mode == 5 || mode == 6))
            run_cell(gs_.stroke_pattern);
    }

    // scn or SCN naming a tiling pattern: what its cell draws under an area goes, as from a form
    // drawn in the cell's space, and the operation names the redacted copy.
    void pattern_colour(content::Operation& op) {
        // Comes first, while the operation still has the original name, because run_cell looks the
        // cell up under that name.
        colour(op);
        const auto* name = op.operands.empty() ? nullptr : op.operands.back().as_name();
        const cos::Object* entry = name ? patterns_.get(name->bytes) : nullptr;
        const auto* ref = entry ? entry->as_reference() : nullptr;
        if (!ref) return out_.push_back(std::move(op));
        // The name alone is enough as a key here, unlike for graphics states: the pattern's place
        // depends on the starting matrix, which stays the same for this interpreter.
        if (auto it = renamed_patterns_.find(name->bytes); it != renamed_patterns_.end()) {
            if (it->second) op.operands.back() = cos::Object::name(*it->second);
            return out_.push_back(std::move(op));
        }
        if (ctx_.count_only || ctx_.areas.empty()) return out_.push_back(std::move(op));
        cos::ObjectRef holder;
        const auto* cell = tiling_cell(op, holder);
        if (!cell) return out_.push_back(std::move(op));
        auto& renamed = renamed_patterns_[name->bytes];
        const auto* bbox_entry = cell->dict.get("BBox");
        const auto bbox = bbox_entry ? read_number_rect(doc_, *bbox_entry) : std::nullopt;
        const CellTiling t = cell_tiling(*cell);
        std::vector<Area> folded;
        const bool readable = bbox && t.steps_readable();
        if (readable) folded = cell_areas(t.space, *bbox, t.xstep, t.ystep);
        // No area reaches a copy of the cell, or so many copies are met that the clipped painting
        // deals with it, so the pattern is kept.
        if (readable && folded.empty()) return out_.push_back(std::move(op));
        // Redacting the cell here leaves the text matrices as they are: the cell runs when painted.
        const auto text = text_;
        // The cell is run in its own space with an identity matrix, so the areas must be the
        // folded ones for that time. They are put back right after.
        auto areas = std::exchange(ctx_.areas, folded);
        auto entered = readable ? enter_form(*cell, kIdentity, std::nullopt, true) : Entered{Entered::Kind::Unreadable};
        ctx_.areas = std::move(areas);
        text_ = text;
        if (entered.kind == Entered::Kind::Unchanged) return out_.push_back(std::move(op));
        if (entered.kind == Entered::Kind::Unreadable) {
            ++ctx_.report.forms_removed;
            entered.stream = emptied(*cell);
        } else {
            ++ctx_.report.forms_rewritten;
        }
        renamed = add_resource(patterns_, "Pattern", "QWRedactedPattern", *ref, cos::Object(std::move(entered.stream)));
        op.operands.back() = cos::Object::name(*renamed);
        out_.push_back(std::move(op));
    }

    void xobject(content::Operation& op) {
        // Only an XObject held by reference is handled, since its id is needed to report it and to
        // recognise a form inside itself. Other operands pass through.
        const cos::ObjectId* ref = nullptr;
        if (!op.operands.empty())
            if (const auto* name = op.operands[0].as_name())
                if (const auto* entry = xobjects_.get(name->bytes)) ref = entry->as_reference();
        if (!ref) {
            out_.push_back(std::move(op));
            return;
        }
        auto object = doc_.get(*ref);
        const auto* stream = object->as_stream();
        if (!stream) {
            out_.push_back(std::move(op));
            return;
        }
        // Membership in a hidden group is tested before the areas: the drawing goes wherever it
        // stands on the page.
        if (const auto* oc = stream->dict.get("OC"); oc && ocg_listed(ctx_.hidden_groups, doc_, *oc)) {
            current_xobject_ = *ref;
            if (ctx_.count_only)
                out_.push_back(std::move(op));
            else
                drop(ctx_.hidden_sections);
            current_xobject_.reset();
            return;
        }
        auto subtype = stream->dict.get_name("Subtype");
        // drop and replace_do read this to report the object being replaced, so it must be set
        // before the handlers and cleared after them.
        current_xobject_ = *ref;
        if (subtype == "Image")
            image_xobject(op, *stream);
        else if (subtype == "Form")
            form_xobject(op, *stream, *ref);
        else
            out_.push_back(std::move(op));
        current_xobject_.reset();
    }

    // Path operations are held or resolved first. Anything else flushes a held path before it is
    // handled, so the output keeps the order of the input. Branches that return have written their
    // own output; the others fall through to the last line, which keeps the operation.
    void dispatch(content::Operation& op) {
        const auto& name = op.op;
        if (is_path_construction(name)) return construct_path(op);
        if (is_path_painting(name)) return paint_path(op);
        flush_path();
        if (is_text_state(name)) {
            text_state_operation(gs_, text_, op);
        } else if (name == "Tf") {
            text_state_operation(gs_, text_, op);
            select_font(op);
        } else if (is_show(name)) {
            auto shown = show_text(ctx_.areas, ctx_.page_box, ctx_.count_only, gs_, text_, op);
            // Codes are recorded for the font selected by the last Tf in force, for
            // prune_type3_fonts to compare at the end.
            if (auto it = type3_.find(font_name_); it != type3_.end()) {
                it->second.removed.insert(shown.removed_codes.begin(), shown.removed_codes.end());
                it->second.kept.insert(shown.kept_codes.begin(), shown.kept_codes.end());
            }
            touch(shown.extent);
            // The cells run after the glyphs are shown, because both work on the same text
            // matrices.
            if (shown.extent) show_with_patterns();
            if (shown.glyphs > 0) touch_all();
            if (ctx_.count_only)
                outcome_.still_found += shown.glyphs;
            else
                ctx_.report.glyphs_removed += shown.glyphs, ctx_.report.glyphs_partly_outside += shown.partly_outside;
            // Takes the place of the original operation, which is therefore not written.
            if (shown.replacement) {
                for (auto& r : *shown.replacement) out_.push_back(std::move(r));
                changed_ = true;
                return;
            }
        } else if (name == "sh") {
            return shading(op);
        } else if (name == "BI") {
            return inline_image(op);
        } else if (name == "Do") {
            return xobject(op);
        } else if (name == "BDC" || name == "BMC" || name == "EMC") {
            return marked_content(op);
        } else if (name == "gs") {
            return graphics_state(op);
        } else if (name == "scn" || name == "SCN") {
            return pattern_colour(op);
        } else if (name == "cs" || name == "sc" || name == "g" || name == "rg" || name == "k" || name == "CS" ||
                   name == "SC" || name == "G" || name == "RG" || name == "K") {
            colour(op);
        }
        out_.push_back(std::move(op));
    }

    cos::Document& doc_;
    Context& ctx_;
    // Held by reference: the caller's dictionary must live as long as the interpreter.
    const cos::Dictionary& resources_;
    Matrix initial_;  // the space patterns are drawn in
    content::Walker* outer_ = nullptr;
    content::Walker* walker_ = nullptr;  // while run() walks
    cos::Dictionary fonts_, xobjects_, properties_, graphics_states_, patterns_;
    // Names given to redacted copies, by original name (and CTM for graphics states); none: kept.
    std::map<std::pair<cos::Bytes, Matrix>, std::optional<cos::Bytes>> renamed_states_;
    std::map<cos::Bytes, std::optional<cos::Bytes>> renamed_patterns_;  // name of the redacted copy; none: kept
    bool keep_input_ = false;
    // Type 3 fonts by resource name: the glyphs removed and kept in this content.
    struct Type3Use {
        cos::ObjectId font;
        std::set<std::uint32_t> removed, kept;
    };
    std::map<cos::Bytes, Type3Use> type3_;
    cos::Bytes font_name_;  // the font selected, by resource name
    std::vector<cos::Bytes> font_names_;  // beside stack_
    std::vector<content::Operation> input_;
    GraphicsState gs_;
    std::vector<GraphicsState> stack_;
    TextMatrices text_;
    // The operations of the path under construction, held until a painting operation or flush_path
    // empties them.
    std::vector<content::Operation> pending_;
    std::optional<Area> path_box_;
    std::optional<Area> segment_box_;  // of the path's segments, without lone movetos
    std::optional<std::pair<double, double>> current_point_;
    bool clip_ = false;
    bool changed_ = false;
    // Where run() stands in the streams while the walk calls rewrite().
    std::size_t current_ = 0;
    std::span<const std::size_t> owner_;
    std::vector<bool>* changed_streams_ = nullptr;
    std::vector<std::size_t>* begin_ = nullptr;
    bool* carried_ = nullptr;
    std::vector<content::Operation> out_;
    std::vector<Span> spans_;
    std::optional<cos::ObjectId> current_xobject_;  // the XObject a Do being handled names
    std::vector<std::size_t> edited_spans_;  // output positions of BDC operations rewritten
    // Filled during the run and moved out at its end.
    Outcome outcome_;
};

}  // namespace

Outcome interpret(cos::Document& document, Context& context, std::span<const std::vector<std::uint8_t>> streams,
                  const cos::Dictionary& resources, const Matrix& initial) {
    Interpreter interpreter(document, context, resources, initial);
    return interpreter.run(streams);
}

// Returns a copy, which callers may change freely. A missing entry or one that is no dictionary
// gives an empty result.
cos::Dictionary resource_dictionary(const cos::Document& document, const cos::Dictionary& resources,
                                    cos::BytesView key) {
    const auto* entry = resources.get(key);
    if (!entry) return {};
    auto resolved = document.resolve(*entry);
    if (const auto* d = resolved->dict()) return *d;
    return {};
}

cos::Bytes unique_xobject_name(Context& context, const cos::Dictionary& xobjects) {
    return unique_name(context, xobjects, "QWRedacted");
}

// Collects the resource names that operations refer to. gs and scn take the last operand, since a
// pattern name may follow colour components; the other operators have the name at a fixed place.
std::set<cos::Bytes> used_names(std::span<const content::Operation> operations, cos::BytesView category) {
    std::set<cos::Bytes> names;
    for (const auto& op : operations) {
        const cos::Object* operand = nullptr;
        if (category == "XObject" && op.op == "Do" && !op.operands.empty()) operand = &op.operands[0];
        if (category == "Properties" && (op.op == "BDC" || op.op == "DP") && op.operands.size() >= 2)
            operand = &op.operands[1];
        if (category == "ExtGState" && op.op == "gs" && !op.operands.empty()) operand = &op.operands.back();
        if (category == "Pattern" && (op.op == "scn" || op.op == "SCN") && !op.operands.empty())
            operand = &op.operands.back();
        if (category == "Font" && op.op == "Tf" && !op.operands.empty()) operand = &op.operands[0];
        if (const auto* n = operand ? operand->as_name() : nullptr) names.insert(n->bytes);
    }
    return names;
}

// Adds the new names and removes those used before but no longer after. If the content drew Im1
// and Im2 and now draws QWRedacted1 and Im2, Im1 is removed. A name that neither version uses
// stays.
cos::Dictionary rewritten_resources(const cos::Document& document, cos::Dictionary resources, const Outcome& outcome,
                                    std::span<const content::Operation> before,
                                    std::span<const content::Operation> after) {
    for (const auto category : kNamedCategories) {
        std::vector<std::pair<cos::Bytes, cos::ObjectId>> added;
        if (category == "XObject") added = outcome.added_xobjects;
        if (category == "Properties") added = outcome.added_properties;
        for (const auto& r : outcome.added_resources)
            if (r.category == category) added.emplace_back(r.name, r.id);
        auto names = resource_dictionary(document, resources, category);
        // The additions come before the removals, so a replacement under an old name, as for Type
        // 3 fonts, is set first and stays while the content still uses that name.
        for (const auto& [name, id] : added) names.set(name, cos::Object(id));
        const auto used_after = used_names(after, category);
        bool dropped = false;
        for (const auto& name : used_names(before, category))
            if (!used_after.contains(name) && names.contains_key(name)) {
                names.remove(name);
                dropped = true;
            }
        // An untouched category keeps its entry as it was. A changed one becomes a dictionary
        // written directly in the resources, so a shared original is not altered.
        if (!added.empty() || dropped) resources.set(category, cos::Object(std::move(names)));
    }
    return resources;
}

// Builds a clip that leaves out the areas meeting the rectangle. None means that the matrix cannot
// be inverted; an empty list means that no area meets it.
std::optional<std::vector<content::Operation>> clip_outside(std::span<const Area> areas, const Matrix& ctm,
                                                            const Area& rect) {
    const auto [a, b, c, d, e, f] = ctm;
    const double det = a * d - c * b;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    // The areas and the rectangle are in the interpreter's space, but the operands written are
    // read through the current matrix, so each point is taken back through its inverse.
    const Matrix inv{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    auto point = [&](cos::BytesView op, double x, double y) {
        return content::Operation::make(op, {content_number(inv[0] * x + inv[2] * y + inv[4]),
                                             content_number(inv[1] * x + inv[3] * y + inv[5])});
    };
    // The margin keeps the outer edge of the clip clear of the rectangle, so that it does not cut
    // into what is painted there.
    const Area big{rect.x0 - 10, rect.y0 - 10, rect.x1 + 10, rect.y1 + 10};
    std::vector<content::Operation> ops;
    for (const auto& area : areas) {
        // An area that does not meet the rectangle would cut nothing from it and only lengthen the
        // output.
        if (!overlaps(area, rect)) continue;
        ops.push_back(point("m", big.x0, big.y0));
        ops.push_back(point("l", big.x1, big.y0));
        ops.push_back(point("l", big.x1, big.y1));
        ops.push_back(point("l", big.x0, big.y1));
        ops.push_back(content::Operation::make("h"));
        ops.push_back(point("m", area.x0, area.y0));
        ops.push_back(point("l", area.x0, area.y1));
        ops.push_back(point("l", area.x1, area.y1));
        ops.push_back(point("l", area.x1, area.y0));
        ops.push_back(content::Operation::make("h"));
        // By the even-odd rule, a point in the area lies within both rectangles and is out, while
        // one between them lies within one and is in. Each area gets a clip of its own, and since
        // clips intersect, what remains lies outside all of them.
        ops.push_back(content::Operation::make("W*"));
        ops.push_back(content::Operation::make("n"));
    }
    return ops;
}

}  // namespace qw::redact::interp
