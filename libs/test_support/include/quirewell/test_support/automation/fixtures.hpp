// Small documents and scratch folders for the server tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "../../cos/tests/pdf_builder.hpp"

namespace qw::automation::test {

// `count` empty Letter pages; `info` is the body of an information dictionary when given.
inline std::string pages_pdf(int count, std::string_view info = {}) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < count; ++i) {
        const auto n = static_cast<std::uint32_t>(10 + i);
        kids += fmt::format("{} 0 R ", n);
        b.add(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    }
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
    if (!info.empty()) {
        b.add(3, std::string(info));
        b.trailer = "/Root 1 0 R /Info 3 0 R";
    }
    return b.build();
}

// A new empty folder under the system's temporary folder, in canonical form.
inline std::filesystem::path scratch_folder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::canonical(pattern);
}

}  // namespace qw::automation::test
