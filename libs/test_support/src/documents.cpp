/*
 * Gathers bytes, a builder's output or a file's contents into a shared buffer, loads a document
 * from it, and passes the result through one helper that either unwraps it or records a test
 * failure.
 */
#include "quirewell/test_support/documents.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "quirewell/cos/error.hpp"
#include "quirewell/test_support/files.hpp"

namespace qw::testing {

namespace {

cos::Document loaded(cos::Result<cos::Document> doc, std::string_view what) {
    if (doc) return std::move(*doc);
    // ADD_FAILURE is not fatal, so control reaches the return below and the calling test runs on,
    // already marked as failed.
    ADD_FAILURE() << what << " does not load: " << cos::to_string(doc.error());
    return cos::Document::new_document();
}

}  // namespace

cos::Document load(const std::string& bytes, std::optional<std::string_view> password) {
    return loaded(cos::Document::load(shared(bytes), password), "the test file");
}

cos::Document load(std::span<const std::uint8_t> bytes) {
    return loaded(cos::Document::load(cos::make_shared_bytes(bytes)), "the test file");
}

cos::Document load(const PdfBuilder& builder) { return load(builder.build()); }

cos::Document load_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives zero bytes here, with no error of its own.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return loaded(cos::Document::load(cos::make_shared_bytes(std::move(bytes))), path.string());
}

}  // namespace qw::testing
