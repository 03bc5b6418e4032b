// Running the interpreter over content written in the test.
#pragma once

#include <string>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/redact/interp.hpp"

namespace qw::redact::testing {

// A simple font whose every code from 32 to 126 is 500 thousandths wide.
inline cos::Object flat_font() {
    // 126 - 32 + 1 = 95 widths. With each at 500, a character advances by half the font size, for
    // instance 10 pt at 20 pt, so positions in tests can be worked out by head.
    cos::Array widths(95, cos::Object(500));
    return cos::Object(cos::Dictionary{{"Type", cos::Object::name("Font")},
                                       {"Subtype", cos::Object::name("Type1")},
                                       {"BaseFont", cos::Object::name("Flat")},
                                       {"FirstChar", cos::Object(32)},
                                       {"LastChar", cos::Object(126)},
                                       {"Widths", cos::Object(std::move(widths))}});
}

// Test content has to select its font as /F1, the only name defined here.
inline cos::Dictionary font_resources() {
    return cos::Dictionary{{"Font", cos::Object(cos::Dictionary{{"F1", flat_font()}})}};
}

// What a test can look at after one pass of the interpreter, copied out so that it doesn't depend
// on the context.
struct Run {
    ApplyReport report;
    interp::Outcome outcome;
    std::uint64_t hidden_sections = 0;
    std::string text;  // the first stream's new content, or "unchanged"
};

// Left at their defaults, these give no areas, no page box, no hidden groups and the interpreter's
// usual operation budget.
struct Options {
    std::vector<Area> areas;
    bool count_only = false;
    std::optional<Area> page_box;
    std::vector<cos::ObjectId> hidden_groups;
    std::uint64_t budget = interp::kDefaultOperationBudget;
};

// The caller keeps the document, so it can look up objects the interpreter added, such as new
// images, by the ids in the outcome.
inline Run run(cos::Document& doc, const std::string& content, const cos::Dictionary& resources,
               const Options& options) {
    Run r;
    // The interpreter counts into r.report through the context, so r must exist first and outlive
    // it.
    interp::Context context{.page_box = options.page_box,
                            .hidden_groups = options.hidden_groups,
                            .issued_names = {},
                            .areas = options.areas,
                            .report = r.report,
                            .fonts = {},
                            .hidden_sections = 0,
                            .count_only = options.count_only,
                            .operation_budget = options.budget};
    // The content is passed as a single stream, so the outcome's entry 0 is the one that belongs
    // to it.
    std::vector<std::vector<std::uint8_t>> streams{std::vector<std::uint8_t>(content.begin(), content.end())};
    r.outcome = interp::interpret(doc, context, streams, resources, interp::kIdentity);
    r.hidden_sections = context.hidden_sections;
    // An empty entry means the stream was not rewritten, which differs from one rewritten to
    // nothing: that gives an empty text.
    const auto& first = r.outcome.streams.at(0);
    r.text = first ? std::string(first->begin(), first->end()) : "unchanged";
    return r;
}

// The document lives only for this call, so object ids in the returned outcome can't be looked up
// afterwards.
inline Run run(const std::string& content, const std::vector<Area>& areas, bool count_only = false) {
    auto doc = cos::Document::new_document();
    return run(doc, content, font_resources(), {.areas = areas, .count_only = count_only});
}

}  // namespace qw::redact::testing
