// The accessibility tools: the check and its report, the figures' alternate text and the
// automatic fixes.
#include <limits>

#include <fmt/format.h>

#include "quirewell/engine/checks.hpp"
#include "accessibility/a11y.hpp"
#include "page_text.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation {

namespace {

// Runs the accessibility checker on an open document, gives its findings as JSON or an HTML page,
// and edits figures' alternate text or fixes one rule. Both checking tools go through run_check,
// which gathers options, document and report, and both answer with check_result_json. The editing
// tools hand an operation to the server's apply_edit and then read the document again, so their
// answers describe its state after the edit. Each step returns its error at once, so arguments are
// judged before anything is edited or written.
constexpr std::string_view kCannotCheck = "the document can't be read for checking";

std::string_view status_word(qw::a11y::RuleStatus status) {
    switch (status) {
        case qw::a11y::RuleStatus::Passed: return "passed";
        case qw::a11y::RuleStatus::Failed: return "failed";
        case qw::a11y::RuleStatus::Manual: return "manual";
        case qw::a11y::RuleStatus::Skipped: return "skipped";
    }
    // Reached only by a value outside the four enumerators; without a default case the compiler
    // can warn when a status is added.
    return "skipped";
}

// Tests whether a page is present, not its value, so index 0 prints as 1 and only a missing page
// prints null.
json page_number_or_null(const std::optional<std::size_t>& page) { return page ? json(*page + 1) : json(nullptr); }

// The checked model of the document named by "doc".
Result<const engine::OpenDocument*> checkable_document(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Checking needs an editable document; accessibility_figures does not pass through here and
    // lists figures without this test.
    if (!(*doc)->editable()) return std::unexpected(ToolError::failed_str(kCannotCheck));
    return *doc;
}

// Options, document and report, as the check and the report tools share them.
struct Checked {
    // Borrowed from the server's session, not owned, so a Checked should not be kept beyond the
    // tool call.
    const engine::OpenDocument* document = nullptr;
    qw::a11y::Report report;
};

Result<Checked> run_check(Server& server, const json& args) {
    // Options come first: an unknown rule is reported before a missing document, unless "pages"
    // has already made the lookup.
    auto options = a11y::read_check_options(server, args);
    if (!options) return std::unexpected(std::move(options.error()));
    auto doc = checkable_document(server, args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    std::optional<qw::a11y::Report> report = engine::check_accessibility(**doc, *options);
    // A report that lacks an entry for some rule counts as a failed check, so callers can rely on
    // one result per rule.
    if (!report || report->size() != qw::a11y::RULE_COUNT) return std::unexpected(ToolError::failed_str(kCannotCheck));
    return Checked{*doc, std::move(*report)};
}

json figure_json(const engine::OpenDocument& document, const qw::a11y::Figure& figure) {
    json out = json::object();
    out["alt"] = figure.alt ? json(*figure.alt) : json(nullptr);
    // Null means the figure has no alternate text, which keeps it apart from text that is present
    // but empty.
    out["figure"] = figure.id.number;
    // This number is what accessibility_set_alt takes back as "figure".
    out["page"] = page_number_or_null(figure.page);
    json rect = nullptr;
    // The page index is compared with the page count before view_box uses it; if page or box is
    // missing, "rect" stays null while "page" is still given.
    if (figure.page && figure.bbox && *figure.page < document.pages().size()) {
        const auto& b = *figure.bbox;
        rect = rect_json(displayed_rect(view_box(document, *figure.page), {b.x0, b.y0, b.x1, b.y1}));
    }
    out["rect"] = std::move(rect);
    return out;
}

json figure_list(const engine::OpenDocument& document) {
    json figures = json::array();
    for (const qw::a11y::Figure& figure : engine::tagged_figures(document))
        figures.push_back(figure_json(document, figure));
    json out = json::object();
    // Counted before the move below, which leaves the list empty.
    out["count"] = figures.size();
    out["figures"] = std::move(figures);
    return out;
}

}  // namespace

namespace a11y {

Result<qw::a11y::CheckOptions> read_check_options(Server& server, const json& args) {
    qw::a11y::CheckOptions options = qw::a11y::default_checks();
    auto all = opt_bool(args, "all");
    if (!all) return std::unexpected(std::move(all.error()));
    if (all->value_or(false)) {
        options.rules.clear();
        for (std::size_t i = 0; i < qw::a11y::RULE_COUNT; ++i) options.rules.insert(static_cast<std::uint8_t>(i));
    }
    if (find_arg(args, "rules")) {
        auto ids = arg_str_list(args, "rules");
        if (!ids) return std::unexpected(std::move(ids.error()));
        // The named rules replace the defaults and also what "all" selected: "all" true with two
        // rule ids checks just those two.
        options.rules.clear();
        for (const std::string& id : *ids) {
            const auto rule = qw::a11y::rule_from_id(id);
            if (!rule) return std::unexpected(ToolError::invalid(fmt::format("unknown rule {}", cos::quoted(id))));
            options.rules.insert(*rule);
        }
    }
    if (find_arg(args, "categories")) {
        auto names = arg_str_list(args, "categories");
        if (!names) return std::unexpected(std::move(names.error()));
        std::set<qw::a11y::Category> kept;
        for (const std::string& name : *names) {
            const auto category = qw::a11y::category_from_id(name);
            if (!category)
                return std::unexpected(ToolError::invalid(fmt::format("unknown category {}", cos::quoted(name))));
            kept.insert(*category);
        }
        // Categories only narrow the selection made so far. A rule named in "rules" drops out when
        // its category is not listed, and a rule outside the defaults is not brought in.
        std::erase_if(options.rules, [&](std::uint8_t rule) { return !kept.contains(qw::a11y::RULES[rule].category); });
    }
    if (find_arg(args, "pages")) {
        // Read only for its error, so a malformed list is refused before pages_arg looks up the
        // document; pages_arg then gives the 0-based indices.
        auto numbers = opt_int_list(args, "pages");
        if (!numbers) return std::unexpected(std::move(numbers.error()));
        auto pages = server.pages_arg(args);
        if (!pages) return std::unexpected(std::move(pages.error()));
        options.pages = std::move(*pages);
    }
    return options;
}

json check_result_json(const qw::a11y::Report& report) {
    // Indexed by the status's numeric value and read back below as passed, failed, manual,
    // skipped, so the enumerators must keep that order.
    std::array<std::size_t, 4> counts{};
    json results = json::array();
    for (const qw::a11y::RuleResult& result : report) {
        // A rule number beyond the table would index past RULES; such a result is left out of both
        // the list and the counts.
        if (result.rule >= qw::a11y::RULE_COUNT) continue;
        const qw::a11y::Rule& rule = qw::a11y::RULES[result.rule];
        json findings = json::array();
        for (const qw::a11y::Finding& finding : result.findings) {
            json item = json::object();
            item["message"] = finding.text;
            item["page"] = page_number_or_null(finding.page);
            findings.push_back(std::move(item));
        }
        json entry = json::object();
        entry["category"] = qw::a11y::category_id(rule.category);
        entry["findings"] = std::move(findings);
        entry["name"] = rule.name;
        entry["rule"] = rule.id;
        entry["status"] = status_word(result.status);
        results.push_back(std::move(entry));
        ++counts[static_cast<std::size_t>(result.status) % counts.size()];
    }
    json out = json::object();
    out["passed"] = counts[0];
    out["failed"] = counts[1];
    out["manual"] = counts[2];
    out["skipped"] = counts[3];
    out["results"] = std::move(results);
    return out;
}

}  // namespace a11y

Result<json> accessibility_check(Server& server, const json& args) {
    auto checked = run_check(server, args);
    if (!checked) return std::unexpected(std::move(checked.error()));
    // Failed rules are still a successful call; an error means the check itself could not run.
    return a11y::check_result_json(checked->report);
}

Result<json> accessibility_report(Server& server, const json& args) {
    // The check runs before the path is read, so nothing is written when it fails.
    auto checked = run_check(server, args);
    if (!checked) return std::unexpected(std::move(checked.error()));
    auto text = arg_str(args, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    auto path = server.resolve_path(*text, true);
    if (!path) return std::unexpected(std::move(path.error()));
    const engine::CalendarDate today = server.session.now();
    // Padded with zeros: month 3 and day 7 give 03 and 07.
    const std::string date = fmt::format("{:04}-{:02}-{:02}", today.year, today.month, today.day);
    const std::string html = qw::a11y::report_html(checked->report, checked->document->name(), date);
    // The span views the string's own bytes without a copy, so html must live until the write
    // returns.
    auto written = write_file_atomic(server.root, *path, std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()));
    if (!written) return std::unexpected(std::move(written.error()));
    json out = a11y::check_result_json(checked->report);
    out["path"] = path_text(*path);
    return out;
}

Result<json> accessibility_figures(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return figure_list(**doc);
}

Result<json> accessibility_set_alt(Server& server, const json& args) {
    auto figure = arg_int(args, "figure");
    if (!figure) return std::unexpected(std::move(figure.error()));
    // Checked before the cast to 32 bits, which would wrap: 4294967296 would become 0 and name
    // another figure.
    if (*figure < 0 || *figure > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(ToolError::invalid("figure must be a figure number from accessibility_figures"));
    const auto number = static_cast<std::uint32_t>(*figure);
    auto decorative = opt_bool(args, "decorative");
    if (!decorative) return std::unexpected(std::move(decorative.error()));
    std::optional<engine::EditOp> edit;
    // Decorative wins: "alt" is then not even read, so a value given with it has no effect.
    if (decorative->value_or(false)) {
        edit = engine::EditOp{engine::MarkDecorative{number}};
    } else {
        auto alt = opt_str(args, "alt");
        if (!alt) return std::unexpected(std::move(alt.error()));
        std::optional<std::string> text;
        // An absent "alt" leaves the text unset, while an empty string is passed on as text.
        if (*alt) text = std::string(**alt);
        edit = engine::EditOp{engine::SetAltText{number, std::move(text)}};
    }
    auto applied = server.apply_edit(args, std::move(*edit));
    if (!applied) return std::unexpected(std::move(applied.error()));
    // Lists all figures anew, so the caller sees the changed one among the others.
    return accessibility_figures(server, args);
}

Result<json> accessibility_fix(Server& server, const json& args) {
    auto id = arg_str(args, "rule");
    if (!id) return std::unexpected(std::move(id.error()));
    const auto rule = qw::a11y::rule_from_id(*id);
    if (!rule) return std::unexpected(ToolError::invalid(fmt::format("unknown rule {}", cos::quoted(*id))));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto value = opt_str(args, "value");
    if (!value) return std::unexpected(std::move(value.error()));
    // Kept so the document can be looked up afresh after the edit instead of through the earlier
    // pointer.
    const engine::DocId doc_id = (*doc)->id();
    // Only builds the operation for this rule and value; the document changes in apply_edit, as
    // one undoable step.
    auto edit = (*doc)->accessibility_fix(*rule, *value);
    if (!edit) return std::unexpected(ToolError::failed(std::move(edit.error())));
    auto applied = server.apply_edit(args, std::move(*edit));
    if (!applied) return std::unexpected(std::move(applied.error()));

    const engine::OpenDocument* after = server.session.find(doc_id);
    if (!after || !after->editable()) return std::unexpected(ToolError::failed("the document can't be read"));
    qw::a11y::CheckOptions options;
    // Checks just the fixed rule again, over the whole document; the report is still indexed by
    // rule number, hence the size test below.
    options.rules = {*rule};
    const std::optional<qw::a11y::Report> report = engine::check_accessibility(*after, options);
    if (!report || *rule >= report->size()) return std::unexpected(ToolError::failed("the document can't be read"));
    json out = json::object();
    out["rule"] = *id;
    // The status found by the new check, which can still be "failed" or "manual" although the edit
    // was applied.
    out["status"] = status_word((*report)[*rule].status);
    return out;
}

}  // namespace qw::automation
