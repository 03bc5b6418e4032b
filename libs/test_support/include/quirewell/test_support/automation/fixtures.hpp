// Small documents and scratch folders for the tool-call tests (binaries that link qw::automation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"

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

using qw::testing::have_tool;
using qw::testing::run_status;
using qw::testing::scratch_folder;

}  // namespace qw::automation::test
