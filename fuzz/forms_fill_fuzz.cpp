// Loads a document from the input, fills every collected field with a fixed value for its kind, saves
// and reloads it, resets the form and saves and reloads again: each time the fields read back with the
// values they had before the save, and the file holds the same pages and objects.
// fuzz-deps: qw::forms
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/form.hpp"
#include "oracle.hpp"

namespace {

using Values = std::vector<std::pair<std::string, std::vector<std::string>>>;

Values values(const qw::cos::Document& doc) {
    Values out;
    for (const qw::forms::FormField& field : qw::forms::collect_fields(doc)) out.emplace_back(field.name, field.value);
    return out;
}

void same_after_save(const qw::cos::Document& doc) {
    if (auto again = qw::fuzzing::save_and_reload(doc)) qw::fuzzing::require(values(*again) == values(doc));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    using forms::FieldValue;
    auto doc = cos::Document::load(cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!doc) return 0;
    forms::NoScripts none;
    const std::vector<forms::FormField> fields = forms::collect_fields(*doc);
    for (std::size_t i = 0; i < fields.size() && i < 64; ++i) {
        const forms::FormField& field = fields[i];
        FieldValue value{FieldValue::Text{"12.5 x"}};
        switch (field.kind) {
            case forms::FieldKind::CheckBox: value = FieldValue{FieldValue::Check{true}}; break;
            case forms::FieldKind::Radio:
                value = FieldValue{FieldValue::Radio{field.widgets.empty() || !field.widgets[0].on_state
                                                         ? std::optional<std::string>("A")
                                                         : field.widgets[0].on_state}};
                break;
            case forms::FieldKind::Combo:
            case forms::FieldKind::List:
                value = FieldValue{FieldValue::Choice{field.options.empty() ? std::vector<std::string>{"a"}
                                                                            : std::vector<std::string>{field.options[0].export_value}}};
                break;
            default: break;
        }
        (void)forms::fill_field(*doc, field.name, value, none);
    }
    same_after_save(*doc);
    (void)forms::reset_fields(*doc, std::nullopt);
    same_after_save(*doc);
    return 0;
}
