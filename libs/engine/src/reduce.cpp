/*
 * Makes a smaller copy of a document, finds web addresses in page text and turns them into links,
 * and builds and submits print jobs. The public functions look the document up by id, refuse what
 * can't be done, and pass the work to helpers in the unnamed namespace. Reducing works on a clone
 * and printing on a read-only model, so neither changes the open document. Searching for addresses
 * goes over the page texts in parallel and then joins the results in page order.
 */
#include "quirewell/engine/reduce.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>
#include <optional>
#include <span>
#include <string>

#include "boundary.hpp"
#include "quirewell/annot/links.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/page_source.hpp"
#include "quirewell/organize/dedupe.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/text.hpp"

namespace qw::engine {

namespace {

// Every object of the document with the generation a writer would use for it.
std::vector<cos::ObjectId> all_objects(const cos::Document& document) {
    std::vector<cos::ObjectId> ids;
    for (std::uint32_t number : document.object_numbers()) ids.push_back({number, document.generation_of(number)});
    return ids;
}

// The order matters: hidden content is removed first, so that optimising and merging work on what
// is left, and saving comes last.
Result<ReductionReport> reduce(const Session& session, const OpenDocument& doc,
                               const optimize::OptimizeOptions& options, std::span<const HiddenCategory> categories) {
    // Everything below changes this clone; the open document keeps its objects and its unsaved
    // edits.
    cos::Document copy = doc.edit_state()->document.clone();
    ReductionReport report;
    if (!categories.empty()) {
        auto removed = redact::remove_hidden(copy, categories);
        // None of the categories present: nothing to remove, the optimising goes on.
        if (!removed && removed.error().kind != redact::Error::Kind::NoMarks)
            return std::unexpected(Error::redact(std::move(removed.error())));
        if (removed) report.removed = std::move(*removed);
    }
    auto summary = optimize::optimize(copy, options);
    if (!summary) return std::unexpected(Error::optimize(optimize::to_string(summary.error())));
    report.summary = *summary;
    // The ids are listed at this point, not earlier, so they describe the copy as optimize left
    // it.
    report.merged = organize::merge_identical_objects(copy, all_objects(copy), false);

    // Starts from the session's own save options, then fixes the id seed and turns object streams
    // on whatever the session says.
    cos::WriteOptions write = session.save_options();
    write.id_seed = cos::kFileIdSeed;
    write.object_streams = true;
    auto saved = copy.save(write);
    if (!saved) return std::unexpected(Error::write_failed(cos::to_string(saved.error())));
    report.bytes = cos::make_shared_bytes(std::move(saved->bytes));
    return report;
}

// Characters after which a web address cut at the end of a line goes on at the next line's start.
bool carries_on(char32_t c) {
    // A full stop is not in the set, so an address that ends a sentence at the end of a line does
    // not run on into the next.
    return c == '/' || c == '-' || c == '_' || c == '=' || c == '&' || c == '#' || c == '%' || c == '~' || c == '+';
}

bool starts_address(std::span<const char32_t> run) {
    std::u32string head;
    for (std::size_t i = 0; i < run.size() && i < 8; ++i) head.push_back(cos::simple_lower(run[i]));
    return head.starts_with(U"http://") || head.starts_with(U"https://") || head.starts_with(U"www.");
}

// The page text as code points, each with the index of the character it came from; word gaps and
// line breaks read as one space, every white-space character as a plain space. A line that ends
// inside a web address on a character the address carries on after runs on into the next line.
struct MappedText {
    // The two vectors have the same length: source[k] is the index of the page character that
    // text[k] came from. This is what leads a match in the text back to rectangles on the page.
    std::vector<char32_t> text;
    std::vector<std::size_t> source;
};

MappedText mapped_text(const render::PageText& page) {
    MappedText out;
    std::size_t run_start = 0;  // where the text's last run without a space begins
    const auto push = [&](char32_t c, std::size_t from) {
        out.text.push_back(c);
        out.source.push_back(from);
        // A run begins just after the latest space, so the run checked for a wrapped address is
        // the text since then.
        if (c == U' ') run_start = out.text.size();
    };
    for (std::size_t i = 0; i < page.size(); ++i) {
        const bool new_line = i > 0 && page.line_ids[i] != page.line_ids[i - 1];
        const bool wrapped = new_line && !page.gap_flags[i] && !out.text.empty() && carries_on(out.text.back()) &&
                             starts_address(std::span(out.text).subspan(run_start));
        // A gap and a line break at the same place give one space, and none is added after an
        // existing one. The space takes the index of the character that follows it.
        if (i > 0 && (page.gap_flags[i] || new_line) && !wrapped && (out.text.empty() || out.text.back() != U' '))
            push(U' ', i);
        // One page character may hold several code points; each gets its own entry with the same
        // index.
        for (char32_t c : cos::utf8_codepoints(page.characters[i].text)) push(cos::is_white_space(c) ? U' ' : c, i);
    }
    return out;
}

// Converts a rectangle on screen to a quad, then takes the smallest upright box around its four
// corners, so the result has ordered corners at any rotation.
std::array<double, 4> page_space_box(const render::PageInfo& info, const render::Rect& rect) {
    const std::array<double, 8> q = render::view_rect_to_quad(info.box, info.size[0], info.size[1], info.rotation, rect);
    std::array<double, 4> box{q[0], q[1], q[0], q[1]};
    for (std::size_t k = 2; k < q.size(); k += 2) {
        box[0] = std::min(box[0], q[k]);
        box[1] = std::min(box[1], q[k + 1]);
        box[2] = std::max(box[2], q[k]);
        box[3] = std::max(box[3], q[k + 1]);
    }
    return box;
}

// Boxes that just touch do not overlap: {0, 0, 10, 10} and {10, 0, 20, 10} share an edge and give
// false.
bool overlaps(const std::array<double, 4>& box, const std::array<double, 4>& link) {
    return box[2] > link[0] && box[0] < link[2] && box[3] > link[1] && box[1] < link[3];
}

void find_on_page(const OpenDocument& doc, std::span<const annot::Link> document_links, std::uint64_t page,
                  const render::PageText& text, std::vector<WebAddress>& out) {
    const MappedText mapped = mapped_text(text);
    const render::PageInfo& info = doc.pages()[page];
    std::vector<std::array<double, 4>> links;
    for (const annot::Link& link : document_links)
        if (link.page == page) links.push_back(link.rect);
    for (const annot::UrlMatch& match : annot::detect_urls(mapped.text)) {
        // Guards the lookups below: with an empty match, end - 1 could fall before the start or
        // wrap below zero.
        if (match.start >= match.end || match.end > mapped.text.size()) continue;
        const std::size_t first = mapped.source[match.start];
        // A match's end is exclusive, so its last character is at end - 1. Adding 1 to the index
        // found there gives an exclusive end again for range_rects.
        const std::size_t last = mapped.source[match.end - 1];
        WebAddress address{{}, page, match.address};
        for (const render::Rect& rect : text.range_rects(first, last + 1)) {
            const std::array<double, 4> box = page_space_box(info, rect);
            const bool on_link = std::ranges::any_of(links, [&](const auto& link) { return overlaps(box, link); });
            // Each rectangle is tested by itself. If an address covers two lines and one is
            // already linked, the other is still reported; an address with no rectangle left is
            // dropped.
            if (!on_link) address.rects.push_back(box);
        }
        if (!address.rects.empty()) out.push_back(std::move(address));
    }
}

Result<void> check_printing(const cos::Document& model) {
    if (restricts(model, permission::kPrint)) return std::unexpected(Error::not_permitted("printing"));
    return {};
}

// std::visit needs an overload for each kind of load error, so a new kind calls for one here.
struct LoadFailureText {
    std::string operator()(const cos::Error& e) const { return cos::to_string(e); }
    std::string operator()(const LoadPanic&) const { return "the file could not be read"; }
};

// Prints from the model in memory when there is one. Otherwise the file is loaded again from its
// bytes with the password the document was opened with.
Result<std::vector<std::uint8_t>> print_document(const Session& session, const OpenDocument& doc,
                                                 const print::PrintOptions& options) {
    std::optional<cos::Document> fresh;
    if (!doc.edit_state()) {
        auto loaded = load_guarded(doc.bytes(), doc.password(), session.hooks.loader);
        if (!loaded) return std::unexpected(Error::message(std::visit(LoadFailureText{}, loaded.error())));
        fresh = std::move(*loaded);
    }
    // The reference may point into fresh, so fresh has to outlive the build below.
    const cos::Document& model = fresh ? *fresh : doc.edit_state()->document;
    // The permission is read from the model, which is why a document without one is loaded before
    // it can be refused.
    if (auto allowed = check_printing(model); !allowed) return std::unexpected(allowed.error());
    auto built = print::build_document(model, options);
    if (!built) return std::unexpected(Error::print(print::to_string(built.error())));
    return std::move(*built);
}

}  // namespace

Result<ReductionReport> reduce_file_size(const Session& session, DocId id, const optimize::OptimizeOptions& options,
                                         std::span<const HiddenCategory> categories) {
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::unexpected(Error::no_such_document());
    // A signature covers the file's bytes, and a rewritten file would no longer match it. This is
    // tested before editability, so a signed file gets this reason first.
    if (doc->file_signed()) return std::unexpected(Error::signed_rewrite());
    if (!doc->edit_state()) return std::unexpected(Error::not_editable(doc->read_only_reason().value_or("")));
    return at_boundary<ReductionReport>([&] { return reduce(session, *doc, options, categories); });
}

std::vector<WebAddress> find_web_addresses(const Session& session, DocId id) {
    const OpenDocument* doc = session.find(id);
    if (!doc || !doc->bytes()) return {};
    std::vector<std::size_t> pages(doc->pages().size());
    // Lists all pages in order, so pages[k] equals k here.
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    // Found page by page on the text workers; a page whose text fails has none. The document's
    // links are listed here, once: the list is filled on first use, which the workers must not race to.
    std::vector<std::vector<WebAddress>> per_page(pages.size());
    auto visited = guarded([&] {
        const std::vector<annot::Link>& links = doc->links();
        return session.each_page_text(id, pages, FailedPageText::Empty,
                                      [&](std::size_t k, const render::PageText& text) {
                                          if (text.size() > 0) find_on_page(*doc, links, pages[k], text, per_page[k]);
                                      });
    });
    // Two layers can fail: the guarded call itself and the page visit inside it. Either gives an
    // empty list, not a partial one.
    if (!visited || !*visited) return {};
    std::vector<WebAddress> out;
    for (std::vector<WebAddress>& found : per_page) std::ranges::move(found, std::back_inserter(out));
    return out;
}

annot::LinkAppearance default_link_style() {
    annot::LinkAppearance style;
    style.colour = {0, 0, 1};
    style.width = 1;
    style.highlight = annot::LinkHighlight::Invert;
    style.visible = false;
    return style;
}

// An address spread over several rectangles stays one link group, so all its parts share one
// target.
CreateLinks links_for_addresses(std::span<const WebAddress> addresses) {
    CreateLinks edit;
    edit.links.reserve(addresses.size());
    for (const WebAddress& address : addresses)
        edit.links.push_back(annot::LinkGroup{address.page, address.rects, address.url});
    edit.border = default_link_style();
    return edit;
}

Result<std::vector<std::uint8_t>> print(const Session& session, DocId id, const print::PrintOptions& options) {
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::unexpected(Error::no_such_document());
    return at_boundary<std::vector<std::uint8_t>>([&] { return print_document(session, *doc, options); });
}

// Plans the layout from the page sizes before building anything, so options that don't fit are
// refused early, and the plan's size goes into the job. The document's own print permission is
// checked later, inside print.
Result<PrintJob> prepare_print(const Session& session, DocId id, const print::PrintOptions& options) {
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::unexpected(Error::no_such_document());
    std::vector<std::pair<double, double>> sizes;
    sizes.reserve(doc->pages().size());
    for (const render::PageInfo& page : doc->pages()) sizes.emplace_back(page.size[0], page.size[1]);
    auto plan = print::plan_layout(sizes, options);
    if (!plan) {
        Error error = Error::print(print::to_string(plan.error()));
        error.given_cause = Cause::InvalidArgument;  // the options asked for a layout the pages do not allow
        return std::unexpected(std::move(error));
    }
    auto pdf = print(session, id, options);
    if (!pdf) return std::unexpected(std::move(pdf.error()));
    return PrintJob{plan->size(), std::move(*pdf)};
}

std::vector<print::Printer> printers() { return print::list_printers(); }

// The answer is trimmed because it is text from the print system and may end in a line break.
Result<std::string> submit_print(const PrintJob& job, const print::JobOptions& options) {
    auto answer = print::submit_job(job.pdf, options);
    if (!answer) return std::unexpected(Error::print(print::to_string(answer.error())));
    return cos::trim_white_space(*answer);
}

}  // namespace qw::engine
