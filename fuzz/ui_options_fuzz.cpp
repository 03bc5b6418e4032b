// Setting an option from arbitrary name and value bytes (split at the first NUL) on a record with
// one open document: it never throws, and a refused call leaves the reported state as it was.
// fuzz-deps: qw::ui_internal
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app.hpp"
#include "control/control.hpp"

namespace {

// Two pages and one layer named Notes, with a correct cross-reference table.
qw::cos::SharedBytes document() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /ON [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
        "<< /Type /OCG /Name (Notes) >>",
    };
    std::string pdf = "%PDF-1.7\n";
    std::string xref = fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        xref += fmt::format("{:010} 00000 n \n", pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t start = pdf.size();
    pdf += xref + fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, start);
    return std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view name = input.substr(0, nul);
    const std::string_view value = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    static qw::ui::App app = [] {
        qw::ui::App a;
        a.settings.author = "fuzz";
        if (!a.open_bytes("fuzz.pdf", document())) __builtin_trap();
        a.settings.custom_stamps.resize(2);
        return a;
    }();
    app.active_tab = 0;
    const auto before = qw::ui::control::state_snapshot(app);
    if (app.apply_option(name, value) && qw::ui::control::state_snapshot(app) != before) __builtin_trap();
    return 0;
}
