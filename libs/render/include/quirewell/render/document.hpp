// A file parsed once for page requests on the caller's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "quirewell/render/page.hpp"

namespace qw::render {

struct OpenOptions {
    std::shared_ptr<SharedState> shared_state = std::make_shared<SharedState>();
    std::shared_ptr<const std::string> password;
    std::uint8_t annotation_restriction = 0;  // non-zero: only Link and Widget appearances
    LayerSwitches layers;                     // null or empty: every layer as the file sets it
    PageObjects pages;                        // null: object_layer_pages, read once when opening
};

InterpreterSettings make_settings(const OpenOptions& options);

class TextDocument {
public:
    static TextDocument open(Bytes bytes, OpenOptions options);

    // Extracts or renders one page; after a crash the file is parsed again.
    PageTextResult page_text(const PageJob& job);

    bool parsed() const { return parse_.has_value(); }
    // The page count of the parsed file; 0 when it could not be parsed.
    std::size_t page_count() const { return parse_ ? parse_->page_count() : 0; }
    const OpenOptions& options() const { return options_; }

private:
    TextDocument(Result<Document> parse, OpenOptions options, InterpreterSettings settings, Bytes bytes);

    Result<Document> parse_;
    OpenOptions options_;
    InterpreterSettings settings_;
    Bytes bytes_;
    Cache cache_;  // one for every page, so fonts and images are loaded once
};

std::optional<std::string> password_of(const OpenOptions& options);

}  // namespace qw::render
