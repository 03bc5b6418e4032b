// Fill & Sign items, custom stamps from a PDF page or an image, and the comment summary.
#include <algorithm>
#include <utility>

#include "comments/comments.hpp"
#include "page_text.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/comment_defaults.hpp"
#include "quirewell/engine/summary.hpp"

namespace qw::automation::comments {

// Turns tool arguments into Fill & Sign annotations, picture stamps and a PDF summary of a
// document's comments. The two placing tools follow the same path: resolve the page and document,
// map the displayed position to PDF space through that page's view, read the remaining arguments,
// then hand one edit to the server. The summary changes no comment; it has the engine build a new
// PDF and passes the bytes to emit_result under a name derived from the document's. Arguments are
// checked before the edit or the summary is made, so a bad one returns an error with nothing
// applied.
Result<json> fill_sign_add(Server& server, const json& args) {
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const ViewBox view = view_box(**doc, *page);

    auto at = opt_point(args, "at");
    if (!at) return std::unexpected(std::move(at.error()));
    if (!*at) return std::unexpected(ToolError::invalid("Fill & Sign needs `at`"));
    const auto [x, y] = point_to_pdf(view, (**at)[0], (**at)[1]);

    auto author = opt_str(args, "author");
    if (!author) return std::unexpected(std::move(author.error()));
    auto type = arg_str(args, "type");
    if (!type) return std::unexpected(std::move(type.error()));
    const auto item = engine::fill_sign_item_named(*type);
    if (!item) return std::unexpected(ToolError::invalid(fmt::format("unknown type {}", cos::quoted(*type))));

    // Stays empty for marks and dates, so a text sent along with a check or a line is ignored
    // without an error. For the three items below a missing text is an error.
    std::string_view text;
    if (*item == engine::FillSignItem::Text || *item == engine::FillSignItem::Signature ||
        *item == engine::FillSignItem::Initials) {
        auto given = arg_str(args, "text");
        if (!given) return std::unexpected(std::move(given.error()));
        text = *given;
    }
    auto comment = engine::fill_sign_comment(server.session, *item, x, y, text,
                                             std::string(author->value_or(kDefaultAuthor)));
    if (!comment) {
        // An InvalidArgument from the engine is reported as a mistake in the call, like the checks
        // above; other causes are translated by from_engine.
        if (comment.error().cause() == engine::Cause::InvalidArgument)
            return std::unexpected(ToolError::invalid(engine::to_string(comment.error())));
        return std::unexpected(ToolError::from_engine(comment.error()));
    }
    // The engine call above receives the position but not the page, so the page must be set before
    // the comment is added.
    comment->page = *page;
    return server.apply_edit(args, engine::AddComment{std::move(*comment)});
}

// Reads the picture file whole and passes its bytes on with the edit; whether it is a PDF or an
// image isn't decided here.
Result<json> stamp_custom(Server& server, const json& args) {
    auto page = server.page_arg(args);
    if (!page) return std::unexpected(std::move(page.error()));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const ViewBox view = view_box(**doc, *page);

    auto file = read_file_arg(server.root, args, "path");
    if (!file) return std::unexpected(std::move(file.error()));
    // Bound by reference so that the bytes can be moved out of the result further down instead of
    // being copied.
    auto& [path, bytes] = *file;
    const std::string file_name = path_text(path.filename());

    auto name = opt_str(args, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    auto at = required_point(args, "at", "a stamp (its centre)");
    if (!at) return std::unexpected(std::move(at.error()));
    const auto [x, y] = point_to_pdf(view, (*at)[0], (*at)[1]);
    auto file_page = opt_int(args, "file_page");
    if (!file_page) return std::unexpected(std::move(file_page.error()));
    // Converts a page number counted from 1 to one counted from 0: 3 becomes 2, while an absent,
    // zero or negative number selects the first page. Testing for less than 2 first means the
    // optional is dereferenced only when it holds a value, and no negative number reaches the
    // unsigned cast.
    const std::uint64_t source_page = file_page->value_or(1) < 2 ? 0 : static_cast<std::uint64_t>(**file_page - 1);
    auto author = opt_str(args, "author");
    if (!author) return std::unexpected(std::move(author.error()));

    engine::AddStamp stamp;
    stamp.name = *name ? std::string(**name) : name_stem(file_name);
    stamp.author = std::string(author->value_or(kDefaultAuthor));
    stamp.page = *page;
    // Both corners are the same point, so the rectangle has no size and gives only the centre of
    // the stamp.
    stamp.rect = {x, y, x, y};
    stamp.picture = engine::PictureSource{file_name, std::move(bytes), source_page};
    return server.apply_edit(args, std::move(stamp));
}

std::string name_stem(std::string_view file_name) {
    // Only the last full stop counts, so "seal.v2.png" gives "seal.v2", and a name without one is
    // returned whole.
    const std::size_t dot = file_name.rfind('.');
    return std::string(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
}

std::string summary_stem(std::string_view name) {
    // The lossy conversion replaces malformed bytes, so a difference means the name isn't valid
    // UTF-8, and the stem is then empty.
    if (cos::utf8_lossy(name) != name) return {};
    const std::string component = path_text(std::filesystem::path(std::string(name)).filename());
    // Without this case the last full stop of ".." would be found at position 1 and the stem cut
    // to a single ".".
    if (component == "..") return component;
    const std::size_t dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0) return component;
    return component.substr(0, dot);
}

Result<json> comments_summarize(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    // Dropping the extension here keeps it from being doubled in the result's name: "report.pdf"
    // gives "report", and the summary is called "Summary of comments on report.pdf".
    const std::string stem = summary_stem((*doc)->name());

    engine::SummarySort sort = engine::SummarySort::Page;
    auto word = opt_str(args, "sort");
    if (!word) return std::unexpected(std::move(word.error()));
    // Page order holds unless a sort word is given, and an unknown word is refused before the
    // summary is built.
    if (*word) {
        auto chosen = engine::summary_sort_from_name(**word);
        if (!chosen) return std::unexpected(ToolError::invalid(fmt::format("unknown sort {}", cos::quoted(**word))));
        sort = *chosen;
    }
    auto pdf = engine::comment_summary_pdf(server.session, id, sort);
    if (!pdf) return std::unexpected(ToolError::from_engine(pdf.error()));
    return server.emit_result(args, fmt::format("Summary of comments on {}.pdf", stem), std::move(*pdf));
}

}  // namespace qw::automation::comments
