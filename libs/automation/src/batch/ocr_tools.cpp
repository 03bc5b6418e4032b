// Text recognition tools: the models' status, recognising pages of an open document, and
// recognising whole files into a folder.
#include <algorithm>

#include <fmt/format.h>

#include "batch/batch_tools.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::a11y {

namespace {

constexpr std::string_view kLanguage = "en";
constexpr std::string_view kLanguageName = "English";
constexpr float kDefaultDpi = 300;

// Page indices count from 0 in results and from 1 in the JSON. A note means the page was skipped,
// and "skipped" then replaces "text" and "words". A page that was read but held no words has an
// empty "text" and 0 "words", so a client can tell the two apart.
json page_json(const engine::RecognitionResult& result) {
    json page = {{"page", result.page + 1}};
    if (result.note) {
        page["skipped"] = *result.note;
    } else {
        page["text"] = recognized_text(result);
        page["words"] = result.words.size();
    }
    return page;
}

}  // namespace

// Shared by the tools for open documents and for files, so both have the same defaults and error
// texts. A wrong type is an error, while a number out of range is clamped.
Result<engine::RecognitionOptions> recognition_options(const json& args) {
    engine::RecognitionOptions options;
    options.dpi = kDefaultDpi;
    if (const json* dpi = find_arg(args, "dpi")) {
        if (!dpi->is_number()) return std::unexpected(ToolError::invalid("dpi must be a number"));
        options.dpi = std::clamp(dpi->get<float>(), engine::kMinRecognitionDpi, engine::kMaxRecognitionDpi);
    }
    if (const json* language = find_arg(args, "language")) {
        if (!language->is_string()) return std::unexpected(ToolError::invalid("language must be a string"));
        const auto& text = language->get_ref<const std::string&>();
        // The match is exact, so "EN" or "en-US" is refused.
        if (text != kLanguage)
            return std::unexpected(ToolError::invalid(fmt::format("unsupported language {}", cos::quoted(text))));
    }
    options.language = std::string(kLanguage);
    auto skip = opt_bool(args, "skip_text_pages");
    if (!skip) return std::unexpected(std::move(skip.error()));
    // An absent argument means true; only an explicit false has pages with text read again.
    options.skip_pages_with_text = skip->value_or(true);
    return options;
}

std::vector<std::uint64_t> skipped_pages(std::span<const engine::RecognitionResult> results) {
    std::vector<std::uint64_t> pages;
    for (const engine::RecognitionResult& result : results)
        if (result.note) pages.push_back(result.page + 1);
    return pages;
}

std::string recognized_text(const engine::RecognitionResult& result) {
    std::string text;
    for (const engine::RecognizedWord& word : result.words) {
        // Compares addresses to find the first word, so the loop must go by reference: a copy
        // would never match and the text would start with a space. With no words the body never
        // runs and front() is not called.
        if (&word != &result.words.front()) text += ' ';
        text += word.text;
    }
    return text;
}

// Takes the session by value because a success hands it on inside the FileOutput. On a failure it
// ends here, together with the document opened in it.
std::expected<FileOutput, std::string> recognize_file(engine::Session session, const cos::SharedBytes& bytes,
                                                      const std::string& name,
                                                      const engine::RecognitionOptions& options,
                                                      const engine::Recognize& recognize) {
    auto id = open_private(session, bytes, name);
    if (!id) return std::unexpected(std::move(id.error()));
    // The empty page list stands for every page.
    std::optional<engine::RecognitionJob> job = engine::prepare_recognition(session, *id, {}, options);
    if (!job) return std::unexpected(std::string("the document could not be read"));
    const std::vector<engine::RecognitionResult> results = engine::work_recognition_job(*job, recognize);
    auto words = engine::apply_recognition(session, *id, results);
    if (!words) return std::unexpected(engine::to_string(words.error()));

    // The session moves only after apply_recognition, its last use here. The id has meaning only
    // in that session, so the two travel together.
    FileOutput output{.session = std::move(session), .id = *id, .mode = engine::SaveMode::Incremental};
    output.keys["skipped_pages"] = skipped_pages(results);
    output.keys["words"] = *words;
    return output;
}

Result<json> ocr_status(Server&, const json&) {
    json dirs = json::array();
    // The folders are listed whether or not the models were found, so a client can see where to
    // put them.
    for (const auto& dir : ocr::find_models()) dirs.push_back(path_text(dir));
    return json{{"available", ocr::models_available().has_value()},
                {"languages", json::array({{{"code", kLanguage}, {"name", kLanguageName}}})},
                {"search_dirs", std::move(dirs)}};
}

Result<json> ocr_recognize(Server& server, const json& args) {
    auto options = recognition_options(args);
    if (!options) return std::unexpected(std::move(options.error()));
    auto listed = opt_int_list(args, "pages");
    if (!listed) return std::unexpected(std::move(listed.error()));
    engine::PageList pages;
    // opt_int_list only tells whether "pages" was given; pages_arg does the conversion to indices.
    // Without the argument the list stays empty, which means all pages.
    if (*listed) {
        auto indices = server.pages_arg(args);
        if (!indices) return std::unexpected(std::move(indices.error()));
        pages.assign(indices->begin(), indices->end());
    }
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));

    auto results = engine::recognize_text(server.session, (*doc)->id(), pages, *options);
    if (!results) return std::unexpected(ToolError::failed(std::move(results.error())));
    json out_pages = json::array();
    std::uint64_t words = 0;
    for (const engine::RecognitionResult& result : *results) {
        out_pages.push_back(page_json(result));
        words += result.words.size();
    }
    return json{{"pages", std::move(out_pages)}, {"words", words}};
}

// One recogniser serves every file, while each file gets a private session. Both lambdas capture
// locals by reference, so they must not be kept beyond this call.
Result<json> ocr_recognize_files(Server& server, const json& args) {
    auto options = recognition_options(args);
    if (!options) return std::unexpected(std::move(options.error()));
    engine::Recognize recognize;
    // Loads the recogniser through run_batch's preparation step, so it is not loaded when no input
    // can be read. `work` relies on this having filled `recognize` first.
    auto prepare = [&]() -> Result<void> {
        auto loaded = engine::page_recognizer(server.session);
        if (!loaded) return std::unexpected(ToolError::failed(std::move(loaded.error())));
        recognize = std::move(*loaded);
        return {};
    };
    auto work = [&](const cos::SharedBytes& bytes, const std::string& name) {
        return recognize_file(private_session(server), bytes, name, *options, recognize);
    };
    auto files = run_batch(server, args, work, prepare);
    if (!files) return std::unexpected(std::move(files.error()));
    return json{{"files", std::move(*files)}};
}

}  // namespace qw::automation::a11y
