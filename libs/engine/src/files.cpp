/*
 * Makes new PDF files by joining several files, by splitting an open document or copying pages out
 * of it, or from images, text or blank pages. Work on an open document first passes
 * page_source_of, which checks that it exists, can be edited and permits the action; its pages are
 * then read once into an import source from which the output is built. Finished documents are
 * serialised by write_new_document or its to-file variant, and failures of the lower layers are
 * turned into engine errors on the way. Splitting by size only computes cut points and hands them
 * to the ordinary split. Page indices are zero-based inside, while a finished part reports its
 * first and last page counted from one.
 */
#include "quirewell/engine/files.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fmt/format.h>

#include "quirewell/cos/resident.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "boundary.hpp"
#include "quirewell/engine/page_source.hpp"
#include "quirewell/organize/combine.hpp"
#include "quirewell/print/print.hpp"

namespace qw::engine {

namespace {

constexpr std::string_view kSplitting = "splitting the document";
constexpr std::string_view kExtracting = "extracting pages";

// The editable model of an open document whose pages may be copied out.
Result<const cos::Document*> page_source_of(const Session& session, DocId id, std::string_view action) {
    // The checks run from the most basic to the most specific, so the caller learns the first
    // reason that applies. The result points into the session's own document instead of a copy, so
    // it must not outlive that document.
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::unexpected(Error::no_such_document());
    if (!doc->edit_state()) return std::unexpected(Error::not_editable(doc->read_only_reason().value_or("")));
    const cos::Document& model = doc->edit_state()->document;
    if (restricts(model, permission::kModify | permission::kAssemble))
        return std::unexpected(Error::not_permitted(std::string(action)));
    return &model;
}

Result<std::size_t> count_pages(const cos::Document& document) {
    auto count = organize::page_count(document);
    if (!count) return std::unexpected(Error::pages(std::move(count.error())));
    return *count;
}

Result<organize::ImportSource> read_source(const cos::Document& source) {
    auto read = organize::import_source(source);
    if (!read) return std::unexpected(Error::pages(std::move(read.error())));
    return std::move(*read);
}

Result<cos::SharedBytes> write_pages(const Session& session, const organize::ImportSource& source,
                                     const std::vector<std::size_t>& pages, std::vector<std::string>* warnings = nullptr) {
    // `pages` holds zero-based indices. On success of the build `warnings` is replaced, not
    // appended to; a null pointer drops the messages about removed signatures.
    std::vector<std::string> removed;
    auto built = organize::extract_pages(source, pages, &removed);
    if (!built) return std::unexpected(Error::pages(std::move(built.error())));
    if (warnings) *warnings = removed_signature_warnings(removed);
    return write_new_document(session.hooks.clock, *built);
}

// The end is exclusive: 3 and 6 give pages 3, 4 and 5. `start` must not exceed `end`, or the
// unsigned subtraction wraps to a huge size.
std::vector<std::size_t> page_run(std::size_t start, std::size_t end) {
    std::vector<std::size_t> pages(end - start);
    std::iota(pages.begin(), pages.end(), start);
    return pages;
}

Result<std::vector<SplitPart>> split_model(const Session& session, const cos::Document& model, const SplitPlan& plan) {
    auto source = read_source(model);
    if (!source) return std::unexpected(std::move(source.error()));
    const std::size_t count = source->pages.size();
    organize::SplitAt rule;
    // What isn't Every is taken to be Before, and std::get throws if it isn't. A further kind of
    // plan needs a branch of its own here.
    if (const auto* every = std::get_if<SplitPlan::Every>(&plan.value))
        rule = organize::EveryNPages{every->pages};
    else
        rule = organize::BeforePages{std::get<SplitPlan::Before>(plan.value).pages};
    std::vector<SplitPart> parts;
    for (const auto& [start, end] : organize::split_ranges(count, rule)) {
        std::vector<std::string> warnings;
        auto bytes = write_pages(session, *source, page_run(start, end), &warnings);
        // One part that fails ends the whole split, and the parts already made are dropped.
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        // From a zero-based range with exclusive end to one-based first and last page: 3 and 6
        // become pages 4 to 6, so only the start is shifted.
        parts.push_back({start + 1, end, std::move(*bytes), std::move(warnings)});
    }
    return parts;
}

// Cut points that keep every part within the limit, each page weighed as a file of its own.
Result<std::vector<std::size_t>> size_cuts(const Session& session, const cos::Document& model, std::uint64_t limit) {
    auto source = read_source(model);
    if (!source) return std::unexpected(std::move(source.error()));
    // Each cut is the zero-based index of a page that starts a new part. With limit 100 and pages
    // of 40, 50, 30, 120 and 10 bytes the cuts are 2, 3 and 4: the first two pages share a part,
    // and the page of 120 stands alone although it exceeds the limit.
    std::vector<std::size_t> cuts;
    std::uint64_t sum = 0;
    for (std::size_t page = 0; page < source->pages.size(); ++page) {
        // The page is built and serialised in full just to learn its size, so this costs about as
        // much as splitting into single pages.
        auto bytes = write_pages(session, *source, {page});
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        const std::uint64_t size = (*bytes)->size();
        // The order of the two tests matters: limit - size is evaluated only when size is no
        // larger than the limit, so it can't wrap.
        const bool past_limit = size > limit || sum > limit - size;  // sum + size > limit, without overflow
        // Without sum > 0 an oversized first page would put a cut before page 0 and ask for an
        // empty part.
        if (sum > 0 && past_limit) {
            cuts.push_back(page);
            sum = 0;
        }
        // Stops at UINT64_MAX instead of wrapping to a small sum that would seem to leave room for
        // more pages.
        sum = std::min(sum, UINT64_MAX - size) + size;
    }
    return cuts;
}

constexpr std::size_t kCompareStretch = 4u << 20;  // bytes of two files compared between lettings go of their pages

// Whether two files hold the same bytes. Mapped pages read are let go of after each stretch.
bool same_bytes(const cos::SharedBytes& a, const cos::SharedBytes& b) {
    // Equal handles settle the question before a byte is read. A null handle matches only another
    // null.
    if (a == b) return true;
    if (!a || !b || a->size() != b->size()) return false;
    const std::span<const std::uint8_t> x = a->span(), y = b->span();
    bool same = true;
    // Stops at the first stretch that differs. Two files of 10 MiB are compared in stretches of 4,
    // 4 and 2 MiB.
    for (std::size_t at = 0; same && at < x.size(); at += kCompareStretch) {
        const std::size_t n = std::min(kCompareStretch, x.size() - at);
        same = std::memcmp(x.data() + at, y.data() + at, n) == 0;
        cos::release_resident(*a);
        cos::release_resident(*b);
    }
    return same;
}

// The combined document, or an error; `write` makes the file of it.
template <typename Write>
auto combine_inputs(const Session& session, std::span<const CombineInput> inputs, std::vector<std::string>* warnings,
                    Write&& write, std::shared_ptr<const void>* kept = nullptr)
    -> decltype(write(std::declval<const cos::Document&>())) {
    // Gains exactly one entry per input, repeated files included, so sources[i] always belongs to
    // inputs[i]; the range loop below relies on that.
    std::vector<organize::CombineSource> sources;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const CombineInput& input = inputs[i];
        // A file given again (or a copy of one) is read once: its pages are copied from the same
        // parsed document.
        std::size_t earlier = 0;
        while (earlier < i && !same_bytes(inputs[earlier].bytes, input.bytes)) ++earlier;
        if (earlier < i) {
            // Only the parsed document is shared. The name is this input's own, and so is the page
            // range filled in later, so one file can be given twice with different pages.
            sources.push_back({input.name, sources[earlier].document, std::nullopt});
            continue;
        }
        auto loaded = load_page_source(input.name, input.bytes, session.hooks.loader);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        // Has to be set before the document is moved into a shared pointer to const, after which
        // it can't be changed.
        loaded->set_cache_budget(organize::kCombineSourceCache);
        sources.push_back({input.name, std::make_shared<const cos::Document>(std::move(*loaded)), std::nullopt});
    }
    // Ranges are read only once every file is known to be usable.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // A missing range and one of only white space are treated alike: the source's `pages`
        // stays unset.
        const std::string range = inputs[i].pages ? cos::trim_white_space(*inputs[i].pages) : std::string();
        if (range.empty()) continue;
        auto count = count_pages(*sources[i].document);
        if (!count) return std::unexpected(std::move(count.error()));
        auto pages = print::parse_page_ranges(*count, range, {}, print::PageSubset::All, false);
        // The file's name goes in front, since the parser's error alone wouldn't tell which of
        // several inputs had the bad range.
        if (!pages) return std::unexpected(Error::print(fmt::format("{}: {}", inputs[i].name, print::to_string(pages.error()))));
        sources[i].pages = std::move(*pages);
    }
    std::vector<std::string> removed;
    auto combined = organize::combine(sources, &removed);
    if (!combined) return std::unexpected(Error::pages(std::move(combined.error())));
    if (warnings) *warnings = removed_signature_warnings(removed);
    // What the sources parsed is not needed to write the copy (its streams keep the file bytes
    // they point into). What the reading threads freed stays with their heaps until handed back,
    // and the write needs memory of its own. Both are done on a thread of their own while the
    // write numbers the objects, before it writes them. Under a sanitizer the heap is the
    // sanitizer's.
    const auto let_go = [](std::vector<organize::CombineSource>& held) {
        // The documents must be freed before the trim, which can only hand back memory that is
        // already free.
        held.clear();
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        malloc_trim(0);
#endif
    };
    // Destroying a thread that is still joinable ends the program, so the destructor joins it on
    // each way out. It is declared after `let_go`, which the thread uses by reference, and is
    // therefore destroyed, and the thread joined, before `let_go` goes.
    struct Joined {  // also when the write throws
        std::thread thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    } letting_go;
    try {
        // The sources move into the thread's function, so the code below must not use them again.
        // If no thread can be started, the same work is done here and the write simply begins
        // later.
        letting_go.thread = std::thread([&let_go, held = std::move(sources)]() mutable { let_go(held); });
    } catch (const std::system_error&) {
        let_go(sources);  // what was moved out went with the thread's function
    }
    auto written = write(*combined);
    // Only after the write, which still reads `combined`. It is handed over even when the write
    // failed, and lets the caller choose when the document is freed; the void pointer still runs
    // the right destructor.
    if (kept) *kept = std::make_shared<const cos::Document>(std::move(*combined));
    return written;
}

}  // namespace

std::vector<std::string> removed_signature_warnings(const std::vector<std::string>& fields) {
    std::vector<std::string> out;
    for (const std::string& field : fields)
        out.push_back(fmt::format("the signature in field {} was removed: it signs the original file", cos::quoted(field)));
    return out;
}

Result<cos::SharedBytes> combine(const Session& session, std::span<const CombineInput> inputs,
                                 std::vector<std::string>* warnings) {
    return at_boundary<cos::SharedBytes>([&] {
        return combine_inputs(session, inputs, warnings, [&](const cos::Document& combined) {
            return write_new_document(session.hooks.clock, combined);
        });
    });
}

Result<void> combine_to_file(const Session& session, std::span<const CombineInput> inputs, const std::string& path,
                             const cos::FileWriteOptions& options, std::vector<std::string>* warnings,
                             std::shared_ptr<const void>* kept) {
    return at_boundary<void>([&] {
        return combine_inputs(session, inputs, warnings, [&](const cos::Document& combined) {
            // The files' pages may go as their objects are written: they are read again from the
            // system's file cache where needed.
            std::vector<cos::SharedBytes> files;
            // These are further handles to the input bytes, handed to the writer together with the
            // combined document.
            for (const CombineInput& input : inputs) files.push_back(input.bytes);
            return write_new_document_to_file(session.hooks.clock, combined, path, options, std::move(files));
        }, kept);
    });
}

Result<std::vector<SplitPart>> split(const Session& session, DocId id, const SplitPlan& plan) {
    auto model = page_source_of(session, id, kSplitting);
    if (!model) return std::unexpected(std::move(model.error()));
    return at_boundary<std::vector<SplitPart>>([&] { return split_model(session, **model, plan); });
}

Result<std::vector<SplitPart>> split_by_size(const Session& session, DocId id, std::uint64_t max_bytes) {
    auto model = page_source_of(session, id, kSplitting);
    if (!model) return std::unexpected(std::move(model.error()));
    auto cuts = at_boundary<std::vector<std::size_t>>([&] { return size_cuts(session, **model, max_bytes); });
    if (!cuts) return std::unexpected(std::move(cuts.error()));
    // The pages are now built a second time, as whole parts. split looks the document up and
    // checks permissions again, so it needs nothing from above but the cuts.
    return split(session, id, SplitPlan{SplitPlan::Before{std::move(*cuts)}});
}

std::vector<BookmarkSplitPoint> bookmark_split_points(const Session& session, DocId id) {
    const OpenDocument* doc = session.find(id);
    // An unknown document gives an empty list, not an error, and neither editability nor
    // permissions are checked, as nothing is copied out.
    if (!doc) return {};
    std::vector<BookmarkSplitPoint> points;
    for (const render::OutlineItem& item : doc->report().outline)
        if (item.page) points.push_back({static_cast<std::size_t>(*item.page), item.title});
    // Unique drops only neighbours, hence the sort, and the sort is stable so that the bookmark
    // listed first wins. A on page 4, B on page 0 and C on page 4 leave B at 0 and A at 4.
    std::ranges::stable_sort(points, {}, &BookmarkSplitPoint::page);
    const auto repeated = std::ranges::unique(points, {}, &BookmarkSplitPoint::page);
    points.erase(repeated.begin(), repeated.end());
    return points;
}

Result<cos::SharedBytes> extract_pages(const Session& session, DocId id, std::span<const std::size_t> pages,
                                       std::vector<std::string>* warnings) {
    auto model = page_source_of(session, id, kExtracting);
    if (!model) return std::unexpected(std::move(model.error()));
    return at_boundary<cos::SharedBytes>(
        [&]() -> Result<cos::SharedBytes> {
            auto source = read_source(**model);
            if (!source) return std::unexpected(std::move(source.error()));
            // The caller's order and any repeated pages are passed on as given, without sorting or
            // removing duplicates.
            return write_pages(session, *source, std::vector<std::size_t>(pages.begin(), pages.end()), warnings);
        });
}

Result<cos::SharedBytes> images_to_pdf(const Session& session, std::span<const create::NamedFile> images) {
    return at_boundary<cos::SharedBytes>([&]() -> Result<cos::SharedBytes> {
        auto built = create::from_images(images);
        // An error from the create layer is carried over as its display text only.
        if (!built) return std::unexpected(Error::message(built.error().display()));
        return write_new_document(session.hooks.clock, *built);
    });
}

Result<cos::SharedBytes> blank_pdf(const Session& session, std::uint32_t pages, double width, double height) {
    return at_boundary<cos::SharedBytes>([&]() -> Result<cos::SharedBytes> {
        auto built = create::blank_document(pages, width, height);
        if (!built) return std::unexpected(Error::message(built.error().display()));
        return write_new_document(session.hooks.clock, *built);
    });
}

Result<cos::SharedBytes> text_to_pdf(const Session& session, std::string_view title, std::string_view text) {
    // Page size in points, 72 to the inch: 612 × 792 is 8.5 × 11 inches.
    constexpr double kLetterWidth = 612, kLetterHeight = 792, kTextSize = 11;
    return at_boundary<cos::SharedBytes>([&]() -> Result<cos::SharedBytes> {
        auto built = create::from_text(std::string(title), std::string(text), kLetterWidth, kLetterHeight, kTextSize);
        if (!built) return std::unexpected(Error::message(built.error().display()));
        return write_new_document(session.hooks.clock, *built);
    });
}

// Works by code point, not by byte, so a refused character becomes one underscore however many
// bytes it takes: "a/b:c" gives "a_b_c". Kept characters are copied as their original bytes.
std::string file_name_safe(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const cos::Utf8Step step = cos::utf8_step(text, at);
        const char32_t c = step.value;
        const bool keep = step.valid && (cos::is_alphanumeric(c) || c == U' ' || c == U'-' || c == U'_' ||
                                         c == U'.' || c == U',' || c == U'(' || c == U')');
        if (keep) out.append(text.substr(at, step.length));
        else out.push_back('_');
        // The loop relies on a step of at least one byte, for malformed input too; a length of 0
        // would never end it.
        at += step.length;
    }
    return out;
}

// One file name per part, none used twice: bookmark titles that read the same get the part number.
std::vector<std::string> split_part_names(const std::string& stem, const std::vector<SplitPart>& parts,
                                    const std::vector<BookmarkSplitPoint>& points) {
    // Runs parallel to `parts`; an entry stays empty when no bookmark points to the part's first
    // page.
    std::vector<std::optional<std::string>> titled(parts.size());
    std::map<std::string, std::size_t> uses;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // Parts count pages from one and bookmark points from zero.
        const std::size_t first = parts[k].first_page - 1;
        auto point = std::ranges::find(points, first, &BookmarkSplitPoint::page);
        if (point == points.end()) continue;
        titled[k] = fmt::format("{}-{}", stem, file_name_safe(point->title));
        // Counts the cleaned name, not the raw title, so "A/B" and "A:B" both count towards "A_B".
        // The counts must be complete before the second loop, so that the first of two equal
        // titles gets its number as well.
        ++uses[*titled[k]];
    }
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // With stem "doc" and titles Intro, Notes, Notes and none, the names are doc-Intro,
        // doc-Notes-part2, doc-Notes-part3 and doc-part4.
        std::string base = !titled[k]                 ? fmt::format("{}-part{}", stem, k + 1)
                           : uses[*titled[k]] > 1     ? fmt::format("{}-part{}", *titled[k], k + 1)
                                                      : *titled[k];
        std::string name = base + ".pdf";
        // A title can still imitate a numbered name. If part 1 is titled "part2" and part 2 has no
        // title, both come to doc-part2, and the second becomes doc-part2-2.pdf.
        for (std::size_t n = 2; taken.contains(name); ++n) name = fmt::format("{}-{}.pdf", base, n);
        // Inserted as a copy first, because the next line moves the name away.
        taken.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace qw::engine
