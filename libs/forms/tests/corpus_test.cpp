// Real forms: names, kinds and values agree with qpdf's view of the same files.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "form_fixture.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/test_support/documents.hpp"

namespace qw::forms {
namespace {

namespace fs = std::filesystem;

using qw::testing::load_file;

// Derives a kind from qpdf's field type and flag bits. The order of the tests matters: an
// unmatched or absent type drops through to the button branch, where the push button bit wins over
// the radio bit. With type /Btn and neither bit set the result is CheckBox.
FieldKind qpdf_kind(const nlohmann::json& f) {
    const std::string type = f.value("fieldtype", "");
    const std::uint32_t flags = f.value("fieldflags", 0u);
    if (type == "/Tx") return FieldKind::Text;
    if (type == "/Ch") return (flags & flag::kCombo) ? FieldKind::Combo : FieldKind::List;
    if (type == "/Sig") return FieldKind::Signature;
    if (flags & flag::kPushbutton) return FieldKind::PushButton;
    return (flags & flag::kRadio) ? FieldKind::Radio : FieldKind::CheckBox;
}

// qpdf writes strings as "u:text" and names as "/Name".
std::vector<std::string> qpdf_value(const nlohmann::json& v, FieldKind kind) {
    std::vector<std::string> out;
    auto one = [&](const nlohmann::json& item, bool in_array) {
        // Items that aren't strings, and strings with neither prefix, add nothing, so a null value
        // gives an empty list.
        if (!item.is_string()) return;
        std::string s = item.get<std::string>();
        if (s.starts_with("u:")) s = s.substr(2);
        else if (s.starts_with("/")) s = s.substr(1);
        else return;
        // A lone empty value, or a lone Off on a check box or radio button, counts as no value:
        // /Off gives an empty list for a CheckBox but Off for a Combo. Array items skip this test,
        // so an empty entry in an array is kept.
        if (!in_array && (s.empty() || (s == "Off" && (kind == FieldKind::CheckBox || kind == FieldKind::Radio)))) return;
        out.push_back(s);
    };
    if (v.is_array())
        for (const auto& item : v) one(item, true);
    else
        one(v, false);
    return out;
}

TEST(RealForms, AgreeWithQpdf) {
    const fs::path dir = fs::path(QW_CORPUS_DIR) / "forms";
    if (!fs::exists(dir)) GTEST_SKIP() << "no corpus";
    if (!testing::tool_output({"qpdf", "--version"})) GTEST_SKIP() << "no qpdf";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".pdf") continue;
        auto json_text = testing::tool_output({"qpdf", "--json=2", "--json-key=acroform", entry.path().string()}, 3);
        ASSERT_TRUE(json_text) << entry.path();
        const auto json = nlohmann::json::parse(*json_text)["acroform"]["fields"];
        const cos::Document doc = load_file(entry.path());
        const std::vector<FormField> fields = collect_fields(doc);
        // qpdf lists one entry per widget; the first names the field
        std::vector<std::string> seen;
        for (const auto& f : json) {
            const std::string name = f.value("fullname", "");
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            const FormField* ours = find_field(fields, name);
            // ASSERT ends the whole test here because the lines below dereference the pointer; a
            // wrong kind or value only records a failure and the loop goes on.
            ASSERT_NE(ours, nullptr) << entry.path() << " " << name;
            EXPECT_EQ(ours->kind, qpdf_kind(f)) << entry.path() << " " << name;
            EXPECT_EQ(ours->value, qpdf_value(f["value"], ours->kind)) << entry.path() << " " << name;
            ++compared;
        }
        // Each name in seen was found among the fields, so with repeats dropped here too, equal
        // counts mean the fields hold no name that qpdf lacks.
        std::vector<std::string> our_names;
        for (const FormField& f : fields)
            if (std::find(our_names.begin(), our_names.end(), f.name) == our_names.end()) our_names.push_back(f.name);
        EXPECT_EQ(our_names.size(), seen.size()) << entry.path();
    }
    // A directory without PDF files would otherwise pass with nothing compared; at least 11 names
    // are needed.
    EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace qw::forms
