// The PDF/A tools: what the document breaks and declares for a level, and the conversion.
#include <fmt/format.h>

#include "accessibility/a11y.hpp"
#include "quirewell/automation/arguments.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/checks.hpp"

namespace qw::automation {

namespace {

// Checks a document against a PDF/A level and, for the conversion, applies the edit first. Both
// tools read the level through read_pdfa_level and end in verify, so they return results of the
// same shape. verify gathers the findings, while declared_json adds what the document claims about
// itself, which is separate from whether it complies.
json declared_json(const preflight::Identification& found) {
    json out = json::object();
    out["output_intents"] = strings_json(found.output_intents);
    json pdfa = nullptr;
    if (found.pdfa) {
        std::string conformance = found.pdfa->second;
        // The conformance letter is lowered to match the usual spelling of a level: part 2 with
        // conformance B becomes PDF/A-2b. Only ASCII capitals change.
        for (char& c : conformance)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        pdfa = fmt::format("PDF/A-{}{}", found.pdfa->first, conformance);
    }
    out["pdfa"] = std::move(pdfa);
    out["pdfua"] = found.pdfua ? json(*found.pdfua) : json(nullptr);
    return out;
}

// The verification result for the document named by "doc".
Result<json> verify(Server& server, const json& args, preflight::PdfaLevel level) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Without a model nothing could be checked; saying it conforms would be wrong.
    const std::optional<engine::PdfaCheck> checked = engine::check_pdfa(**doc, level);
    if (!checked) return std::unexpected(ToolError::failed("the document can't be read for checking"));
    json issues = json::array();
    for (const preflight::Finding& finding : checked->findings) {
        json issue = json::object();
        issue["clause"] = finding.clause;
        issue["fixable"] = finding.fixable;
        issue["message"] = finding.message;
        // Pages count from 0 in a finding and from 1 in the result, so page 0 is reported as 1. A
        // finding tied to no page gives null.
        issue["page"] = finding.page ? json(*finding.page + 1) : json(nullptr);
        issues.push_back(std::move(issue));
    }
    json out = json::object();
    // This has to be read before issues is moved into the result below. One finding is enough to
    // make it false, even a fixable one.
    out["compliant"] = issues.empty();
    out["declared"] = declared_json(checked->declared);
    out["issues"] = std::move(issues);
    out["level"] = preflight::display_name(level);
    return out;
}

}  // namespace

namespace a11y {

Result<preflight::PdfaLevel> read_pdfa_level(const json& args) {
    auto text = opt_str(args, "level");
    if (!text) return std::unexpected(std::move(text.error()));
    // A missing level is not an error and means 2b.
    if (!*text) return preflight::PdfaLevel::A2b;
    const auto level = preflight::PdfaLevel::parse(**text);
    if (!level)
        return std::unexpected(
            ToolError::invalid(fmt::format("unknown PDF/A level {} (2b or 3b)", cos::quoted(**text))));
    return *level;
}

}  // namespace a11y

Result<json> pdfa_verify(Server& server, const json& args) {
    auto level = a11y::read_pdfa_level(args);
    if (!level) return std::unexpected(std::move(level.error()));
    return verify(server, args, *level);
}

Result<json> pdfa_convert(Server& server, const json& args) {
    auto level = a11y::read_pdfa_level(args);
    if (!level) return std::unexpected(std::move(level.error()));
    // The level is parsed before this point, so an unknown one is refused with the document
    // untouched.
    auto applied = server.apply_edit(args, engine::EditOp{engine::ConvertToPdfA{*level}});
    if (!applied) return std::unexpected(std::move(applied.error()));
    // The document is checked again after the edit, so the issues returned are those that remain,
    // not those that were found before it.
    return verify(server, args, *level);
}

}  // namespace qw::automation
