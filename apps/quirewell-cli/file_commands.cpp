/*
 * Turns the command line of each file-making command into engine calls and a written PDF. Required
 * arguments are checked first, then the input bytes are read, handed to the engine and the result
 * written; a failing step hands back its message as the error, which ends the command. Warnings
 * about the output are printed only once it has been written, and do not make the command fail.
 * edit, extract and split open one document in a local session, while combine passes file bytes
 * straight to the engine.
 */
#include "file_commands.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::cli {

namespace {

// std::unexpected converts to an expected of whatever value type the caller returns, so one helper
// serves Outcome as well as the functions that return a document id, inputs or operations.
std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// 0 is held at 0 instead of wrapping round to the largest 64-bit value, so 0 and 1 both give the
// first position, while 5 gives 4.
std::uint64_t page_index_of(std::uint64_t number) { return number == 0 ? 0 : number - 1; }

std::optional<std::string> password_option(Args args) {
    if (auto p = option_value(args, "--password")) return std::string(*p);
    return std::nullopt;
}

// An optional sign, then decimal digits fitting 64 bits.
std::optional<std::int64_t> parse_signed(std::string_view text) {
    // std::from_chars reads a minus but refuses a plus, so the plus is taken off first.
    // Remembering it keeps out a second sign: in "+-5" the minus is left among the digits and the
    // check below refuses it.
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    const std::string_view digits = !plus && text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Only digits are left by now, so what fails here is the range: 9223372036854775807 passes,
    // one more does not.
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

// The output through the file layer's writer, so a failed or stopped write leaves the old file.
// What a written file could not keep, one line each on standard error.
void print_warnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) std::fprintf(stderr, "%s", fmt::format("warning: {}\n", warning).c_str());
}

// The error already names the path, so callers return it unchanged.
Outcome write_output(const std::string& path, const cos::SharedBytes& bytes) {
    auto written = cos::write_file(path, {cos::ByteView(*bytes)}, {.special_in_place = true});
    if (!written) return fail(fmt::format("{}: {}", path, cos::to_string(written.error())));
    return {};
}

}  // namespace

std::expected<engine::DocId, std::string> open_file(engine::Session& session, std::string_view file, Args args) {
    auto bytes = read_file(std::string(file));
    if (!bytes) return fail(bytes.error());
    // Comes before the open, which is what will use the heap pages faulted in here; it does
    // nothing when no heap was noted ahead at the start.
    fault_in_heap_for((*bytes)->size());
    auto id = engine::open_document_guarded(session, std::string(file), std::string(file), *bytes,
                                            password_option(args));
    if (!id) return fail(render::to_string(id.error()));
    return *id;
}

std::string file_stem(std::string_view path) {
    // Only the last extension goes: "a.tar.gz" gives "a.tar", and a name that is just ".pdf" stays
    // whole.
    return std::filesystem::path(std::string(path)).stem().string();
}

std::expected<std::vector<engine::CombineInput>, std::string> read_inputs(const std::vector<std::string_view>& paths) {
    std::vector<engine::CombineInput> inputs;
    inputs.reserve(paths.size());
    for (std::string_view path : paths) {
        auto bytes = read_file(std::string(path));
        // One unreadable file drops the whole list, so a caller never combines only some of its
        // inputs.
        if (!bytes) return fail(bytes.error());
        inputs.push_back({file_stem(path), *bytes, std::nullopt});
    }
    return inputs;
}

std::expected<std::vector<engine::EditOp>, std::string> edit_operations(Args args) {
    std::vector<engine::EditOp> ops;
    // Every occurrence counts, and a value that is itself an edit option is read as one too.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view option = args[i];
        // An option at the very end gets an empty value: --rotate then fails for want of a colon,
        // while --title passes the empty text on. Arguments that match no edit option are passed
        // over without a message.
        const std::string_view value = i + 1 < args.size() ? std::string_view(args[i + 1]) : std::string_view{};
        if (option == "--rotate") {
            // Split at the first colon: "1,3:-90" gives page indexes 0 and 2 and -90 degrees. A
            // second colon ends up in the degrees, which parse_signed refuses.
            const std::size_t colon = value.find(':');
            if (colon == std::string_view::npos) return fail("--rotate PAGES:DEGREES");
            auto pages = parse_page_list(value.substr(0, colon));
            if (!pages) return fail(pages.error());
            auto degrees = parse_signed(value.substr(colon + 1));
            if (!degrees) return fail("bad degrees");
            ops.emplace_back(engine::RotatePages{std::move(*pages), *degrees});
        } else if (option == "--delete") {
            auto pages = parse_page_list(value);
            if (!pages) return fail(pages.error());
            ops.emplace_back(engine::DeletePages{std::move(*pages)});
        } else if (option == "--move") {
            const std::size_t colon = value.find(':');
            if (colon == std::string_view::npos) return fail("--move PAGES:TO");
            // Read before the pages, so when both halves are malformed the target is the one
            // reported. "5,6:1" moves page indexes 4 and 5 to index 0.
            auto to = parse_whole_number(value.substr(colon + 1));
            if (!to) return fail("bad target");
            auto pages = parse_page_list(value.substr(0, colon));
            if (!pages) return fail(pages.error());
            ops.emplace_back(engine::MovePages{std::move(*pages), page_index_of(*to)});
        } else if (option == "--title" || option == "--author") {
            ops.emplace_back(engine::SetInfo{option == "--title" ? "Title" : "Author", std::string(value)});
        } else if (option == "--insert-blank") {
            auto n = parse_whole_number(value);
            if (!n) return fail("bad position");
            ops.emplace_back(engine::InsertBlankPage{page_index_of(*n), 612, 792});
        }
    }
    return ops;
}

Outcome edit(Args args) {
    const auto pos = positional_args(args);
    if (pos.empty()) return fail("edit: missing file");
    const auto out = option_value(args, "--out");
    if (!out) return fail("edit: missing --out");
    engine::Session session;
    auto id = open_file(session, pos[0], args);
    if (!id) return fail(id.error());
    // All options are parsed before the first operation is applied, so a malformed one is reported
    // without any edit having been made.
    auto ops = edit_operations(args);
    if (!ops) return fail(ops.error());
    // Operations run in command-line order. The first one refused returns before save_copy, so no
    // output is written from a half-edited document.
    for (engine::EditOp& op : *ops)
        if (auto applied = session.apply(*id, std::move(op)); !applied) return fail(engine::to_string(applied.error()));
    // Searched for directly because --full carries no value: option_value finds nothing for an
    // option in last place, so it could not tell that the flag was given.
    const bool full = std::find(args.begin(), args.end(), "--full") != args.end();
    auto saved = session.save_copy(*id, std::string(*out), full ? engine::SaveMode::Rewrite : engine::SaveMode::Incremental,
                                   {.special_in_place = true});
    if (!saved) return fail(engine::to_string(saved.error()));
    // What was written, when it is not what was asked for, and what could not be kept.
    if (!full && !saved->incremental())
        std::fprintf(stderr, "%s", fmt::format("written in full: {}\n", cos::to_string(saved->full_rewrite)).c_str());
    print_warnings(engine::save_warnings(*saved));
    return {};
}

Outcome combine(Args args) {
    const auto out = option_value(args, "--out");
    if (!out) return fail("combine: missing --out");
    const auto pos = positional_args(args);
    if (pos.size() < 2) return fail("combine: give at least two input files");
    auto inputs = read_inputs(pos);
    if (!inputs) return fail(inputs.error());
    // No document is opened in this session; the inputs reach the engine as bytes with their
    // names.
    const engine::Session session;
    std::vector<std::string> warnings;
    // Written as it is made: the whole file is never held at once.
    // The process ends after this: the combined document is left to the exit, reachable from here,
    // rather than torn down object by object once the file is closed.
    static auto* const left_to_exit = new std::shared_ptr<const void>;
    // left_to_exit points to a shared_ptr made with new and never deleted, so no destructor runs
    // for it at exit. A plain static shared_ptr would release the document then, which is the work
    // being avoided.
    auto written =
        engine::combine_to_file(session, *inputs, std::string(*out), {.special_in_place = true}, &warnings, left_to_exit);
    if (!written) return fail(engine::to_string(written.error()));
    print_warnings(warnings);
    return {};
}

Outcome extract(Args args) {
    const auto pos = positional_args(args);
    if (pos.empty()) return fail("extract: missing file");
    const auto out = option_value(args, "--out");
    if (!out) return fail("extract: missing --out");
    const auto pages_text = option_value(args, "--pages");
    if (!pages_text) return fail("extract: missing --pages");
    // Parsed before the file is opened, so a bad page list is reported without reading the
    // document.
    auto pages = parse_page_list(*pages_text);
    if (!pages) return fail(pages.error());
    engine::Session session;
    auto id = open_file(session, pos[0], args);
    if (!id) return fail(id.error());
    std::vector<std::string> warnings;
    auto extracted = engine::extract_pages(session, *id, *pages, &warnings);
    if (!extracted) return fail(engine::to_string(extracted.error()));
    // Unlike combine, the whole new file is in memory by now and is written in one call.
    if (auto written = write_output(std::string(*out), *extracted); !written) return written;
    print_warnings(warnings);
    return {};
}

Outcome split(Args args) {
    const auto pos = positional_args(args);
    if (pos.empty()) return fail("split: missing file");
    const auto every = option_value(args, "--every");
    const auto before = option_value(args, "--before");
    // Equal when both options are given and when neither is, so one test refuses both cases.
    if (every.has_value() == before.has_value()) return fail("split: give either --every N or --before PAGES");
    // Empty only until the branches below: each either fills it or returns, so it can be
    // dereferenced at the split.
    std::optional<engine::SplitPlan> plan;
    if (every) {
        auto n = parse_whole_number(*every);
        if (!n) return fail("bad --every");
        plan = engine::SplitPlan{engine::SplitPlan::Every{*n}};
    } else {
        auto pages = parse_page_list(*before);
        if (!pages) return fail(pages.error());
        plan = engine::SplitPlan{engine::SplitPlan::Before{std::move(*pages)}};
    }
    const std::filesystem::path folder(std::string(option_value(args, "--out-dir").value_or(".")));
    engine::Session session;
    auto id = open_file(session, pos[0], args);
    if (!id) return fail(id.error());
    // The stem has no folder in it, so the parts land in the chosen folder and not beside the
    // source file.
    const std::string stem = file_stem(pos[0]);
    // Every part is made before the first is written, so a failed split leaves no files behind.
    auto parts = engine::split(session, *id, *plan);
    if (!parts) return fail(engine::to_string(parts.error()));
    for (const engine::SplitPart& part : *parts) {
        // For a stem of "report", a part holding only page 3 becomes "report-p3.pdf" and one from
        // 3 to 5 "report-p3-5.pdf".
        const std::string name = part.first_page == part.last_page
                                     ? fmt::format("{}-p{}.pdf", stem, part.first_page)
                                     : fmt::format("{}-p{}-{}.pdf", stem, part.first_page, part.last_page);
        const std::string path = (folder / name).string();
        // A path is printed only after its file is written, so standard output lists finished
        // parts alone. If a later part fails, the earlier ones stay on disk.
        if (auto written = write_output(path, part.bytes); !written) return written;
        write_stdout(path + "\n");
        print_warnings(part.warnings);
    }
    return {};
}

}  // namespace qw::cli
