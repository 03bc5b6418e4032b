/*
 * Turns JSON arguments into print options, has the engine build a print-ready PDF from them, and
 * then either writes that PDF to a file or submits it to the spooler; a second handler lists the
 * spooler's printers. The helpers read one argument each, supply its default, and hand failures
 * back as ToolError values, so the handlers return at the first bad argument. Page selection,
 * layout and paper must be settled before the PDF is prepared, while job settings such as copies
 * and duplex are read only when a printer is the target.
 */
#include "printing/printing_tools.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "page_text.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/reduce.hpp"
#include "quirewell/print/print.hpp"

namespace qw::automation::printing {

namespace {

// The schema in catalogue.cpp states the same upper limit; here larger values are clamped, not
// refused.
constexpr std::int64_t kMaxPerSheet = 256;
constexpr std::int64_t kMaxCopies = 999;

// One row of a lookup table that pairs an argument's spelling with the value it selects. The
// tables are static constexpr arrays, so word_arg can deduce their length.
template <typename T>
struct Word {
    std::string_view word;
    T value;
};

ToolError unknown(std::string_view what, std::string_view text) {
    return ToolError::invalid(fmt::format("unknown {} {}", what, cos::quoted(text)));
}

// The value of an optional word argument, `fallback` when absent; "unknown {name} {text}" otherwise.
template <typename T, std::size_t N>
Result<T> word_arg(const json& args, std::string_view name, const Word<T> (&words)[N], T fallback) {
    // The result nests an optional inside an expected: !text means the argument could not be read,
    // !*text means it was absent, and **text is the word itself.
    auto text = opt_str(args, name);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return fallback;
    // The comparison is exact, so "Odd" does not match "odd" and falls through to the error.
    for (const Word<T>& w : words)
        if (w.word == **text) return w.value;
    return std::unexpected(unknown(name, **text));
}

// Folds only A to Z; other bytes, including those of multi-byte UTF-8 characters, must be
// identical. The length test comes first, so a prefix never counts as equal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

std::string without_us(std::string_view name) {
    std::string out(name);
    // Removes every "US ", wherever it stands, so "US Letter" becomes "Letter". Each pass shortens
    // the string by three characters, which guarantees that the loop ends.
    for (std::size_t at = out.find("US "); at != std::string::npos; at = out.find("US ")) out.erase(at, 3);
    return out;
}

// Gives the first paper whose name matches in full or without "US ", ignoring case, or null when
// none does. A paper named "US Letter" would be found by both "us letter" and "letter".
const print::Paper* find_paper(std::string_view text) {
    // The loop must bind by reference: the address returned is that of the table entry, and a copy
    // would be gone once the loop ended.
    for (const print::Paper& paper : print::kPapers)
        if (equals_ignoring_ascii_case(text, paper.name) || equals_ignoring_ascii_case(text, without_us(paper.name)))
            return &paper;
    return nullptr;
}

// An absent argument gives the fallback, while one that opt_bool rejects is an error and never
// silently becomes the default.
template <typename T>
Result<T> flag_or(const json& args, std::string_view name, T fallback) {
    auto value = opt_bool(args, name);
    if (!value) return std::unexpected(std::move(value.error()));
    return value->value_or(fallback);
}

Result<double> number_or(const json& args, std::string_view name, double fallback) {
    auto value = opt_number(args, name);
    if (!value) return std::unexpected(std::move(value.error()));
    return value->value_or(fallback);
}

// Reads only the arguments that belong to the chosen layout. With "fit", for example, overlap and
// per_sheet are not looked at, so they have no effect.
Result<print::Layout> read_layout(const json& args) {
    auto text = opt_str(args, "layout");
    if (!text) return std::unexpected(std::move(text.error()));
    const std::string_view layout = text->value_or("fit");
    // The three fixed modes carry 100 as their percentage; only custom puts the caller's number
    // there.
    if (layout == "fit") return print::Layout{print::SizeLayout{print::ScaleMode::Fit, 100}};
    if (layout == "actual") return print::Layout{print::SizeLayout{print::ScaleMode::ActualSize, 100}};
    if (layout == "shrink") return print::Layout{print::SizeLayout{print::ScaleMode::ShrinkOversized, 100}};
    if (layout == "custom") {
        auto scale = opt_number(args, "scale");
        if (!scale) return std::unexpected(std::move(scale.error()));
        // Custom has no default percentage, unlike poster, which falls back to 200.
        if (!*scale) return std::unexpected(ToolError::invalid("custom needs scale (percent)"));
        return print::Layout{print::SizeLayout{print::ScaleMode::Custom, **scale}};
    }
    if (layout == "poster") {
        print::PosterLayout poster;
        auto scale = number_or(args, "scale", 200);
        if (!scale) return std::unexpected(std::move(scale.error()));
        // The catalogue gives overlap in points, so the default of 18 is a quarter of an inch (18
        // / 72).
        auto overlap = number_or(args, "overlap", 18);
        if (!overlap) return std::unexpected(std::move(overlap.error()));
        auto cut_marks = flag_or(args, "cut_marks", true);
        if (!cut_marks) return std::unexpected(std::move(cut_marks.error()));
        poster.percent = *scale;
        poster.overlap = *overlap;
        poster.cut_marks = *cut_marks;
        return print::Layout{poster};
    }
    if (layout == "booklet") {
        static constexpr Word<print::BookletSides> kSides[] = {{"both", print::BookletSides::Both},
                                                               {"front", print::BookletSides::FrontOnly},
                                                               {"back", print::BookletSides::BackOnly}};
        auto sides = word_arg(args, "booklet_subset", kSides, print::BookletSides::Both);
        if (!sides) return std::unexpected(std::move(sides.error()));
        auto binding = opt_str(args, "binding");
        if (!binding) return std::unexpected(std::move(binding.error()));
        // The second member is true only for the exact word "right"; an absent binding gives
        // false.
        return print::Layout{print::BookletLayout{*sides, *binding && **binding == "right"}};
    }
    if (layout == "multiple") {
        auto per_sheet = opt_int(args, "per_sheet");
        if (!per_sheet) return std::unexpected(std::move(per_sheet.error()));
        // Defaults to 2 and clamps before the cast, so 0 and -5 become 1 and 1000 becomes 256.
        // Cast unclamped, a negative count would wrap to a huge unsigned number.
        const auto n = static_cast<std::uint64_t>(std::clamp<std::int64_t>(per_sheet->value_or(2), 1, kMaxPerSheet));
        static constexpr Word<print::PageOrder> kOrders[] = {
            {"horizontal", print::PageOrder::Horizontal},
            {"horizontal-reversed", print::PageOrder::HorizontalReversed},
            {"vertical", print::PageOrder::Vertical},
            {"vertical-reversed", print::PageOrder::VerticalReversed}};
        auto order = word_arg(args, "order", kOrders, print::PageOrder::Horizontal);
        if (!order) return std::unexpected(std::move(order.error()));
        // Starts from the layout that Layout::multiple builds for n, so whatever it derives from
        // the count is kept, and then replaces order, border and auto_rotate before wrapping it
        // again.
        auto multiple = std::get<print::MultipleLayout>(print::Layout::multiple(n).value);
        multiple.order = *order;
        auto border = flag_or(args, "border", false);
        if (!border) return std::unexpected(std::move(border.error()));
        auto auto_rotate = flag_or(args, "auto_rotate", true);
        if (!auto_rotate) return std::unexpected(std::move(auto_rotate.error()));
        multiple.border = *border;
        multiple.auto_rotate = *auto_rotate;
        return print::Layout{multiple};
    }
    // Reached when no branch matched the word. Absence cannot lead here, since it was read as
    // "fit".
    return std::unexpected(unknown("layout", layout));
}

}  // namespace

Result<json> printers(Server&, const json&) {
    json list = json::array();
    for (const print::Printer& printer : engine::printers())
        list.push_back({{"name", printer.name}, {"default", printer.is_default}});
    // Taken before the list is moved into the result, because a moved-from list can no longer be
    // relied on for its size.
    const std::size_t count = list.size();
    return json{{"count", count}, {"printers", std::move(list)}};
}

// Checks the destination after preparing the PDF, so a bad page range or layout is reported ahead
// of a missing or doubled path and printer.
Result<json> doc_print(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    std::vector<std::string> labels;
    // One label per page in document order; the number of labels also serves as the page count for
    // parse_page_ranges.
    for (const render::PageInfo& page : (*doc)->pages()) labels.push_back(page.label);

    static constexpr Word<print::PageSubset> kSubsets[] = {
        {"all", print::PageSubset::All}, {"odd", print::PageSubset::Odd}, {"even", print::PageSubset::Even}};
    auto subset = word_arg(args, "subset", kSubsets, print::PageSubset::All);
    if (!subset) return std::unexpected(std::move(subset.error()));
    auto ranges = opt_str(args, "pages");
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    auto reverse = flag_or(args, "reverse", false);
    if (!reverse) return std::unexpected(std::move(reverse.error()));
    print::PrintOptions options;
    auto pages = print::parse_page_ranges(labels.size(), *ranges, labels, *subset, *reverse);
    if (!pages) return std::unexpected(ToolError::invalid(print::to_string(pages.error())));
    // Parsing can succeed with an empty list, and that is refused here so that no job without
    // pages reaches prepare_print.
    if (pages->empty()) return std::unexpected(ToolError::invalid(print::to_string(print::Error::no_pages())));
    options.pages = std::move(*pages);

    auto layout = read_layout(args);
    if (!layout) return std::unexpected(std::move(layout.error()));
    options.layout = std::move(*layout);
    static constexpr Word<print::Orientation> kOrientations[] = {{"auto", print::Orientation::Auto},
                                                                 {"portrait", print::Orientation::Portrait},
                                                                 {"landscape", print::Orientation::Landscape}};
    auto orientation = word_arg(args, "orientation", kOrientations, print::Orientation::Auto);
    if (!orientation) return std::unexpected(std::move(orientation.error()));
    options.orientation = *orientation;
    static constexpr Word<print::CommentsForms> kCommentsForms[] = {
        {"document", print::CommentsForms::Document},
        {"document-and-markups", print::CommentsForms::DocumentAndMarkups},
        {"document-and-stamps", print::CommentsForms::DocumentAndStamps},
        {"form-fields-only", print::CommentsForms::FormFieldsOnly}};
    auto comments_forms = word_arg(args, "comments_forms", kCommentsForms, print::CommentsForms::DocumentAndMarkups);
    if (!comments_forms) return std::unexpected(std::move(comments_forms.error()));
    options.comments_forms = *comments_forms;
    auto paper = opt_str(args, "paper");
    if (!paper) return std::unexpected(std::move(paper.error()));
    // Width and height are set together from one table entry. Without paper, both keep the values
    // PrintOptions starts with.
    if (*paper) {
        const print::Paper* found = find_paper(**paper);
        if (!found)
            return std::unexpected(ToolError::invalid(fmt::format(
                "unknown paper {} (Letter, Legal, Tabloid, A3, A4, A5)", cos::quoted(**paper))));
        options.paper_width = found->width;
        options.paper_height = found->height;
    }

    auto prepared = engine::prepare_print(server.session, id, options);
    if (!prepared) {
        // A layout the pages do not allow is the caller's to change.
        if (prepared.error().cause() == engine::Cause::InvalidArgument)
            return std::unexpected(ToolError::invalid(engine::to_string(prepared.error())));
        return std::unexpected(ToolError::from_engine(prepared.error()));
    }
    // Points into prepared, which must stay alive and unmoved while pdf is in use; submit_print
    // later takes the same object.
    const std::vector<std::uint8_t>* pdf = &prepared->pdf;
    const std::size_t sheets = prepared->sheets;

    auto path = opt_str(args, "path");
    if (!path) return std::unexpected(std::move(path.error()));
    auto printer = opt_str(args, "printer");
    if (!printer) return std::unexpected(std::move(printer.error()));
    // The two flags are equal when both arguments are given or neither is, so one test refuses
    // both cases. It also ensures that **printer below has a value once the path branch has
    // returned.
    if (path->has_value() == printer->has_value())
        return std::unexpected(ToolError::invalid(
            "pass either path (save the print-ready PDF) or printer (a name from printers, or \"default\")"));

    json out{{"sheets", sheets}, {"pages", options.pages.size()}, {"bytes", pdf->size()}};
    // Saving returns from inside this branch, so copies, collate, duplex and grayscale are neither
    // read nor checked for a saved file.
    if (*path) {
        auto target = server.resolve_path(**path, true);
        if (!target) return std::unexpected(std::move(target.error()));
        if (auto written = write_file_atomic(server.root, *target, *pdf); !written) return std::unexpected(written.error());
        out["path"] = path_text(*target);
        return out;
    }

    auto named = server.document(args);
    if (!named) return std::unexpected(std::move(named.error()));
    print::JobOptions job;
    job.title = (*named)->name();
    // The word "default" leaves job.printer as JobOptions initialises it. Other text is passed on
    // as a printer name without being compared with the list from printers.
    if (**printer != "default") job.printer = std::string(**printer);
    auto copies = opt_int(args, "copies");
    if (!copies) return std::unexpected(std::move(copies.error()));
    // Clamping to 1 through 999 first means the value always fits 32 unsigned bits: 0 becomes 1,
    // and 5000 becomes 999.
    job.copies = static_cast<std::uint32_t>(std::clamp<std::int64_t>(copies->value_or(1), 1, kMaxCopies));
    auto collate = flag_or(args, "collate", true);
    if (!collate) return std::unexpected(std::move(collate.error()));
    job.collate = *collate;
    static constexpr Word<print::Sides> kSides[] = {{"off", print::Sides::OneSided},
                                                    {"long-edge", print::Sides::TwoSidedLongEdge},
                                                    {"short-edge", print::Sides::TwoSidedShortEdge}};
    auto sides = word_arg(args, "duplex", kSides, print::Sides::OneSided);
    if (!sides) return std::unexpected(std::move(sides.error()));
    job.sides = *sides;
    auto grayscale = flag_or(args, "grayscale", false);
    if (!grayscale) return std::unexpected(std::move(grayscale.error()));
    job.grayscale = *grayscale;
    auto answer = engine::submit_print(*prepared, job);
    if (!answer) return std::unexpected(ToolError::from_engine(answer.error()));
    out["job"] = std::move(*answer);
    return out;
}

}  // namespace qw::automation::printing
