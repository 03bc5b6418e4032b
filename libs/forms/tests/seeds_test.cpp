// Replays the committed fuzz seeds of this library, so inputs that once failed keep working.
#include <filesystem>

#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/actions.hpp"
#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::forms {
namespace {

namespace fs = std::filesystem;

// Reads each entry of fuzz/seeds/<target> into one string, in whatever order the directory
// iterator gives.
std::vector<std::string> seeds(std::string_view target) {
    std::vector<std::string> out;
    const fs::path dir = fs::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / target;
    // A missing directory gives an empty list, so the loops over it run zero times and the test
    // still passes.
    if (!fs::exists(dir)) return out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Binary mode keeps the seed's bytes as stored, with no line-end translation.
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// Most results are dropped on purpose: a seed need not parse, it must only get through the calls
// without a crash or an escaping exception.
TEST(Seeds, ScriptTexts) {
    for (const std::string& text : seeds("forms_scripts_fuzz")) {
        (void)af::simple_action(text);
        // The same text serves as both the format script and the value to format.
        if (auto format = af::parse_format(text)) (void)af::format_value(*format, text);
        (void)af::parse_range(text);
        (void)af::parse_calculation(text);
    }
    for (const std::string& text : seeds("forms_arguments_fuzz")) {
        af::Cursor cursor{text};
        (void)af::parse_arguments(cursor, ')');
        // Checked whether or not the parse succeeded, so error paths must bring the nesting depth
        // back to 0 too.
        EXPECT_EQ(cursor.depth, 0);
    }
}

TEST(Seeds, Documents) {
    std::vector<std::string> documents = seeds("forms_collect_fuzz");
    for (std::string& d : seeds("forms_fill_fuzz")) documents.push_back(std::move(d));
    for (const std::string& bytes : documents) {
        auto doc = cos::Document::load(cos::make_shared_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
        // Refusing to load a damaged file is an accepted outcome.
        if (!doc) continue;
        NoScripts none;
        // The field list is collected once, before the first fill; the fills then pile up on one
        // document, and the reset runs on that result.
        for (const FormField& field : collect_fields(*doc))
            (void)fill_field(*doc, field.name, FieldValue{FieldValue::Text{"1"}}, none);
        (void)reset_fields(*doc, std::nullopt);
    }
}

}  // namespace
}  // namespace qw::forms
