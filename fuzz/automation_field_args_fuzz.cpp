// Reads the input as JSON and gives it to the four structured field-property readers, alone and as
// each member of an object: every answer is a record or an invalid-argument message.
// fuzz-deps: qw::automation
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/automation/forms.hpp"

namespace {

using qw::automation::json;

template <typename R>
void expect_read(const R& result) {
    if (!result && (!result.error().is_invalid_argument() || result.error().fmt().empty())) __builtin_trap();
}

void read_all(const json& value) {
    namespace forms = qw::automation::forms;
    expect_read(forms::parse_format(value));
    expect_read(forms::parse_validate(value));
    expect_read(forms::parse_calculate(value));
    const qw::forms::FieldAppearance current;
    auto appearance = forms::parse_appearance(value, current);
    expect_read(appearance);
    if (appearance && !(appearance->border_width >= 0 && appearance->border_width <= qw::forms::kMaxBorderWidth))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = qw::automation::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    read_all(*value);
    if (value->is_object())
        for (const auto& [key, member] : value->items()) read_all(member);
    return 0;
}
