// Pages drawn by the interpreter for the recognition tests, and one engine shared by them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/ocr/ocr.hpp"
#include "quirewell/render/page.hpp"

namespace qw::ocr::testing {

inline constexpr double kDpi = 300;
inline constexpr double kScale = kDpi / 72;

// A Letter page showing `text` in 24-pt Helvetica with its baseline at (72, 700).
inline std::string hello_pdf(const std::string& text = "Hello World") {
    auto b = qw::testing::PdfBuilder::minimal();
    const std::string content = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    b.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return b.build();
}

// The first page of the file as RGBA at kDpi.
inline render::PageSuccess render_first_page(const std::string& pdf) {
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
    auto doc = render::parse_document(bytes, std::nullopt);
    if (!doc) {
        ADD_FAILURE() << render::to_string(doc.error());
        return {};
    }
    render::Cache cache;
    render::PageJob job;
    job.kind = render::JobKind::Render;
    job.scale = static_cast<float>(kScale);
    auto outcome = render::process_page(*doc, cache, render::InterpreterSettings{}, job);
    if (auto* failure = std::get_if<render::PageFailure>(&outcome)) {
        ADD_FAILURE() << failure->message;
        return {};
    }
    return std::get<render::PageSuccess>(std::move(outcome));
}

// Loaded once for the whole test binary.
inline const Engine& shared_engine() {
    static const auto engine = Engine::load();
    if (!engine) throw std::runtime_error(to_string(engine.error()));
    return *engine;
}

}  // namespace qw::ocr::testing
