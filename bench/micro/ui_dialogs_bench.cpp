// One frame of the dialog driver with Document Properties open on a 2,000-page file saved 20
// times, on the Advanced tab (revision buttons) and the Initial View tab; and one frame of the
// Document JavaScripts, Action Wizard and Set Page Boxes dialogs on a 1,000-page file.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <regex>
#include <string>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "dialogs/dialogs.hpp"
#include "widgets/theme.hpp"
#include "ui_frames.hpp"

namespace {

using namespace qw::ui;

// `base` with `updates` incremental sections, each adding one object.
std::string with_revisions(std::string base, int updates) {
    std::smatch m;
    const std::regex startxref(R"(startxref\s+(\d+))"), size(R"(/Size\s+(\d+))");
    std::string tail = base.substr(base.rfind("trailer"));
    std::regex_search(tail, m, size);
    std::uint64_t next = std::stoull(m[1]);
    std::regex_search(tail, m, startxref);
    std::uint64_t prev = std::stoull(m[1]);
    for (int i = 0; i < updates; ++i, ++next) {
        const std::size_t object = base.size();
        base += fmt::format("{} 0 obj\n<< /Revision {} >>\nendobj\n", next, i);
        const std::size_t xref = base.size();
        base += fmt::format("xref\n{} 1\n{:010d} 00000 n \ntrailer\n<< /Size {} /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n",
                            next, object, next + 1, prev, xref);
        prev = xref;
    }
    return base;
}

// The dialog driver's frames; the dialog must stay open.
void time_dialog_frames(benchmark::State& state, App& app) {
    bench::time_dialog_frames(state, app);
    if (!app.dialog) state.SkipWithError("the dialog closed");
}

void BM_PropertiesFrame(benchmark::State& state) {
    ImGuiContext* context = qw::ui::bench::create_context();
    {
        App app;
        const std::string pdf = with_revisions(qw::testing::PdfBuilder::letter_pages(2000).build(), 19);
        if (!app.open_bytes("many.pdf", std::nullopt, qw::testing::shared(pdf))) {
            state.SkipWithError("the document did not open");
            return;
        }
        app.dialog = Dialog::properties(static_cast<PropertiesTab>(state.range(0)));
        time_dialog_frames(state, app);
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_PropertiesFrame)
    ->Arg(static_cast<int>(PropertiesTab::Advanced))
    ->Arg(static_cast<int>(PropertiesTab::InitialView))
    ->Unit(benchmark::kMicrosecond);

// 1,000 pages with 40 document scripts, and 40 user actions of three steps each.
void BM_DialogFrame1000Pages(benchmark::State& state) {
    ImGuiContext* context = qw::ui::bench::create_context();
    {
        App app;
        if (!app.open_bytes("many.pdf", std::nullopt,
                            qw::testing::shared(qw::testing::PdfBuilder::letter_pages(1000).build()))) {
            state.SkipWithError("the document did not open");
            return;
        }
        for (int i = 0; i < 40; ++i)
            app.apply_edit(qw::engine::SetDocumentScript{fmt::format("script{:02}", i), "app.alert('hello');"});
        const std::vector<qw::engine::ActionStep> all = qw::engine::ActionStep::all();
        for (int i = 0; i < 40; ++i)
            app.settings.saved_actions.push_back({fmt::format("Action {}", i), "Three steps", {all[0], all[1], all[2]}});
        const auto kind = static_cast<Dialog::Kind>(state.range(0));
        app.dialog = Dialog{kind};
        if (state.range(1)) app.tools.actions.editor = actions_ui::ActionEditor{};
        time_dialog_frames(state, app);
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_DialogFrame1000Pages)
    ->Args({static_cast<int>(Dialog::Kind::DocumentJs), 0})
    ->Args({static_cast<int>(Dialog::Kind::ActionWizard), 0})
    ->Args({static_cast<int>(Dialog::Kind::ActionWizard), 1})  // the action editor
    ->Args({static_cast<int>(Dialog::Kind::PageBoxes), 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
