// Whole runs over script text from documents: the host objects, the limits and the read-back.
// fuzz-deps: qw::js
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quirewell/js/js.hpp"

namespace {

std::vector<qw::js::HostField> sample_fields() {
    using qw::js::FieldType;
    std::vector<qw::js::HostField> fields(5);
    fields[0].name = "name";
    fields[0].value = {"Ann"};
    fields[0].max_length = 20;
    fields[1].name = "box";
    fields[1].field_type = FieldType::CheckBox;
    fields[1].options = {{"Yes", "Yes"}, {"No", "No"}};
    fields[2].name = "list";
    fields[2].field_type = FieldType::ListBox;
    fields[2].value = {"a", "b"};
    fields[2].options = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    fields[2].text_color = std::vector<std::string>{"RGB", "1", "0.5", "x"};
    fields[3].name = "addr.street";
    fields[3].value = {"007"};
    fields[4].name = "addr.city";
    fields[4].field_type = FieldType::ComboBox;
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    // A first line, when there is one, is a document script; the rest is the event script.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> document_scripts;
    std::size_t newline = text.find('\n');
    if (newline != std::string::npos) {
        document_scripts.push_back(text.substr(0, newline));
        text.erase(0, newline + 1);
    }
    static const std::vector<qw::js::HostField> fields = sample_fields();
    qw::js::HostDocument document{"form.pdf", {{"Title", "T"}, {"Author", "\xF0\x9F\x98\x80"}}, 5, 1};
    qw::js::Event event = qw::js::Event::new_("Keystroke", "name", "Ann");
    // A lower loop limit keeps endless loops from slowing the search down.
    qw::js::RunOutput out = qw::js::run(text, event, document, fields, document_scripts, 10'000, 256);
    if (out.error && out.error->find("internal error") != std::string::npos) __builtin_trap();
    return 0;
}
