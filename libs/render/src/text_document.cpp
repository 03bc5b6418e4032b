/*
 * Parses a document once from its bytes and turns each page job into a text result. The parse,
 * options, settings and bytes stay together, so a parse spoilt by a crash can be made again from
 * the same input.
 */
#include "quirewell/render/document.hpp"

namespace qw::render {

std::optional<std::string> password_of(const OpenOptions& options) {
    if (options.password) return *options.password;
    return std::nullopt;
}

InterpreterSettings make_settings(const OpenOptions& options) {
    InterpreterSettings s;
    s.shared_state = options.shared_state;
    s.links_and_widgets_only = options.annotation_restriction != 0;
    s.layers = options.layers;
    return s;
}

TextDocument::TextDocument(Result<Document> parse, OpenOptions options, InterpreterSettings settings, Bytes bytes)
    : parse_(std::move(parse)), options_(std::move(options)), settings_(std::move(settings)), bytes_(std::move(bytes)) {}

TextDocument TextDocument::open(Bytes bytes, OpenOptions options) {
    // Kept in options so that the parse after a crash gets the same page list.
    if (!options.pages) options.pages = object_layer_pages(bytes, password_of(options));
    auto parse = parse_document(bytes, password_of(options), nullptr, options.pages);
    InterpreterSettings settings = make_settings(options);
    return TextDocument(std::move(parse), std::move(options), std::move(settings), std::move(bytes));
}

PageTextResult TextDocument::page_text(const PageJob& job) {
    const MonoTime start = std::chrono::steady_clock::now();
    PageOutcome outcome = PageFailure{"the document could not be parsed", FailureKind::Damaged};
    if (parse_) {
        outcome = process_page(*parse_, cache_, settings_, job);
        // The crashed page still returns its crash and is not retried. If this parse fails, later
        // jobs report the failure set above.
        if (is_crash(outcome)) parse_ = parse_document(bytes_, password_of(options_), nullptr, options_.pages);
    }
    return finish_page_result(job, start, std::move(outcome));
}

}  // namespace qw::render
