// A page command in the desktop program, from the command to the next frame, against the command
// line doing the same edit on the same 500-page file in the same run.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <string>

#include "../../libs/ui/tests/fake_context.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "core/app.hpp"
#include "text_pages.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw;

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "qw-ui-edit-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

const std::string& manual() {
    static const std::string path = [] {
        const std::string out = (folder() / "pages-500.pdf").string();
        const std::string pdf = bench::generated_pdf(500);
        const auto* data = reinterpret_cast<const std::uint8_t*>(pdf.data());
        if (!cos::write_file(out, {cos::ByteView(data, pdf.size())})) std::fprintf(stderr, "could not write %s\n", out.c_str());
        return out;
    }();
    return path;
}

// The command line beside this benchmark in the same build folder.
std::string cli() {
    // The build's top, two folders up from bench/micro.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path().parent_path() / "apps/quirewell-cli/quirewell-cli").string();
}

void BM_RotateCommandToNextFrame(benchmark::State& state) {
    ImGuiContext* toolkit = ImGui::CreateContext();
    ui::testing_support::FakeContext context;
    ui::App app;
    app.context = &context;
    ui::Frame frame{context};
    app.frame_logic(frame);
    app.frame_logic(frame);
    app.open_path(manual());
    if (app.tabs.empty()) state.SkipWithError("the file did not open");
    for (auto _ : state) {
        if (!app.run_command("page.rotate")) state.SkipWithError("page.rotate did not run");
        app.frame_logic(frame);
    }
    state.counters["pages"] = static_cast<double>(app.tabs.empty() ? 0 : app.tabs[0].page_count);
    ImGui::DestroyContext(toolkit);
}
BENCHMARK(BM_RotateCommandToNextFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliEditRotate(benchmark::State& state) {
    const std::string program = cli(), out = (folder() / "rotated.pdf").string();
    if (!fs::exists(program)) state.SkipWithError("quirewell-cli is not built");
    for (auto _ : state)
        if (!bench::run({program, "edit", manual(), "--out", out, "--rotate", "1:90"})) state.SkipWithError("edit failed");
}
BENCHMARK(BM_CliEditRotate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
