// util.printf, util.printx and util.printd with formats from documents, plus the text conversions.
// fuzz-deps: qw::js
#include <cstddef>
#include <cstdint>
#include <string>

#include "quirewell/js/js.hpp"

// Wraps the input in one text field "f", where it is both the value and the two colour components,
// and passes it again as the value of a Format event. A fixed script then uses that text as the
// format of each util call, catching what each throws so the next still runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    qw::js::HostField field;
    field.name = "f";
    field.value = {text};
    field.text_color = std::vector<std::string>{text, text};
    static const char* kScript =
        "var t = getField('f').value, s = getField('f').valueAsString, d = new Date(2024, 1, 29, 13, 5, 7);"
        " var c = getField('f').textColor;"
        " var out = [];"
        " try { out.push(util.printf(s, 1234.5, -0.001, s, 255, s)); } catch (e) { out.push(String(e)); }"
        " try { out.push(util.printx(s, s)); } catch (e) { out.push(String(e)); }"
        " try { out.push(util.printd(s, d)); } catch (e) { out.push(String(e)); }"
        " event.value = out.join('|') + t + c[1];";
    qw::js::RunOutput out = qw::js::run(kScript, qw::js::Event::new_("Format", "f", text), qw::js::HostDocument{},
                                        std::span(&field, 1), {}, 1'000'000, 256);
    // Ordinary script errors are an accepted outcome; an error containing "internal error" stops
    // the run.
    if (out.error && out.error->find("internal error") != std::string::npos) __builtin_trap();
    return 0;
}
