/*
 * Drives the App record without a window, feeding it commands, files and frames, then reading the
 * outcome from its fields and from what the fake context recorded. The frame tests reuse one Frame
 * across calls to frame_logic and change its time, dropped files or close request in between, so
 * state carried from frame to frame is part of what they check. They create the toolkit context by
 * hand before the first frame and destroy it at the end. Tests that run no frame attach the
 * context themselves where they need one.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <csignal>
#include <filesystem>

#include <fmt/format.h>

#include "fake_context.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/engine/document_access.hpp"
#include "core/app.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "quirewell/ui/startup.hpp"
#include "core/recovery.hpp"
#include "core/release_check.hpp"

namespace qw::ui {
namespace {

using testing_support::FakeContext;

TEST(OpenUrl, OnlyWebAndMailAddressesAfterTheFirstFrame) {
    App app;
    FakeContext context;
    app.open_url("https://example.org/");  // before the first frame: nothing
    app.context = &context;
    for (const char* url : {"https://example.org/a", "HTTP://example.org", "mailto:a@example.org", "file:///etc/passwd",
                            "javascript:alert(1)", "-x", "", "smb://host/share"})
        app.open_url(url);
    EXPECT_EQ(context.launched,
              (std::vector<std::string>{"https://example.org/a", "HTTP://example.org", "mailto:a@example.org"}));
}

TEST(FrameLogic, FirstFrameInstallsFontsAndTheSecondIsReady) {
    ImGuiContext* toolkit = ImGui::CreateContext();
    App app;
    app.settings.theme = Theme::Dark;
    FakeContext context;
    Frame frame{context};
    app.frame_logic(frame);
    EXPECT_EQ(context.font_installs, 1);
    EXPECT_TRUE(app.shell.fonts_installed);
    EXPECT_FALSE(app.shell.interface_ready);
    app.frame_logic(frame);
    EXPECT_TRUE(app.shell.interface_ready);
    EXPECT_EQ(context.font_installs, 1);

    // With the system followed, a light answer replaces the dark setting. Emptying `dark` then
    // leaves the system without an answer, so the return to Dark can come from the pending theme
    // alone, which is cleared once applied.
    app.shell.follow_system_theme = true;
    context.dark = false;
    app.frame_logic(frame);
    EXPECT_EQ(app.settings.theme, Theme::Light);
    app.shell.pending_theme = Theme::Dark;
    context.dark.reset();
    app.frame_logic(frame);
    EXPECT_EQ(app.settings.theme, Theme::Dark);
    EXPECT_FALSE(app.shell.pending_theme);
    ImGui::DestroyContext(toolkit);
}

TEST(FrameLogic, FontSizesTheStartLeftOutFollowTheFirstPageOnScreen) {
    ImGuiContext* toolkit = ImGui::CreateContext();
    const std::filesystem::path dir = testing::scratch_folder("qw-ui-start-fonts");
    const std::string pdf = (dir / "a.pdf").string();
    testing::write_file(pdf, testing::PdfBuilder::minimal().build());
    App app;
    FakeContext context;
    Frame frame{context};
    app.open_path(pdf);
    ASSERT_EQ(app.tabs.size(), 1u);
    theme::install_start_fonts(*ImGui::GetIO().Fonts, true, false);
    app.frame_logic(frame);
    app.frame_logic(frame);
    EXPECT_EQ(context.font_installs, 1) << "the page is not drawn yet";
    // An entry for page 0 is enough to count as drawn, even with an empty texture. The install
    // this triggers must also ask for a repaint.
    app.tabs[0].textures[0] = RenderedTexture{};
    const int repaints = context.repaints;
    app.frame_logic(frame);
    EXPECT_EQ(context.font_installs, 2);
    EXPECT_GT(context.repaints, repaints);
    // Without a page (or past the limit) they follow as well; laid out in full, never again.
    for (const auto& [pages, time] : {std::pair{true, 2.5}, std::pair{false, 0.0}}) {
        // The case without tabs has to come last, because this line still indexes the first tab.
        // The first case runs past the time limit with a page that is not drawn; the second is
        // back at time 0 with no page to wait for.
        app.tabs[0].textures.clear();
        if (!pages) app.tabs.clear();
        frame.time = time;
        const int before = context.font_installs;
        app.frame_logic(frame);
        EXPECT_EQ(context.font_installs, before + 1);
    }
    // The fake's installs left the atlas short of sizes, which is why the count rose from 2 to 4
    // in the loop. Filling the atlas for real ends that, and the count stays at 4.
    theme::install_fonts(*ImGui::GetIO().Fonts);
    app.frame_logic(frame);
    EXPECT_EQ(context.font_installs, 4);
    ImGui::DestroyContext(toolkit);
}

TEST(FrameLogic, OnceTheShownPageIsDrawnEveryDocumentsCachesKeepFourMegabytes) {
    ImGuiContext* toolkit = ImGui::CreateContext();
    const std::filesystem::path dir = testing::scratch_folder("qw-ui-settled-caches");
    auto big = testing::PdfBuilder::minimal();
    // 290 objects padded with 20000 bytes each come to about 5.8 million bytes, above the 4194304
    // of the limit, so reading them all must overflow a limited cache.
    for (std::uint32_t n = 10; n < 300; ++n) big.add(n, fmt::format("<< /N {} /Pad ({}) >>", n, std::string(20000, 'p')));
    App app;
    FakeContext context;
    Frame frame{context};
    for (const char* name : {"a.pdf", "b.pdf"}) {
        testing::write_file((dir / name).string(), big.build());
        app.open_path((dir / name).string());
    }
    ASSERT_EQ(app.tabs.size(), 2u);
    constexpr std::size_t kSettled = std::size_t{4} << 20;
    // Every object read, as an open that lists comments, fields and links may.
    auto read_all = [&](const DocView& tab) {
        const cos::Document& model = app.session.find(tab.doc)->edit_state()->document;
        for (std::uint32_t n = 10; n < 300; ++n) EXPECT_TRUE(model.get(n)->dict());
        return model.cached_bytes();
    };
    for (const DocView& tab : app.tabs) ASSERT_GT(read_all(tab), kSettled);
    app.frame_logic(frame);
    app.frame_logic(frame);
    for (const DocView& tab : app.tabs) EXPECT_GT(read_all(tab), kSettled) << "the page is not drawn yet";
    // Drawing the page of the active tab is the trigger for both documents; the other tab has no
    // texture and is limited as well.
    app.active_view()->textures[0] = RenderedTexture{};
    app.frame_logic(frame);
    // The objects are read again after the frame, so this checks a limit that holds for later
    // reads, not a single trim of what was cached.
    for (const DocView& tab : app.tabs) EXPECT_LE(read_all(tab), kSettled) << tab.doc;
    ImGui::DestroyContext(toolkit);
}

TEST(FrameLogic, FullScreenModeReachesTheWindow) {
    ImGuiContext* toolkit = ImGui::CreateContext();
    const std::filesystem::path dir = testing::scratch_folder("qw-ui-full-screen");
    const std::string pdf = (dir / "a.pdf").string();
    testing::write_file(pdf, testing::PdfBuilder::minimal().build());
    App app;
    FakeContext context;
    Frame frame{context};
    app.frame_logic(frame);
    app.open_path(pdf);
    ASSERT_EQ(app.tabs.size(), 1u);
    ASSERT_TRUE(app.run_command("view.full_screen"));
    // The command changes the app's state and frame_logic passes it to the window, so a frame has
    // to run after each toggle before the context shows it.
    EXPECT_FALSE(context.full_screen) << "the window follows at the next frame";
    app.frame_logic(frame);
    EXPECT_TRUE(context.full_screen);
    ASSERT_TRUE(app.run_command("view.full_screen"));
    app.frame_logic(frame);
    EXPECT_FALSE(context.full_screen);
    ImGui::DestroyContext(toolkit);
}

TEST(FrameLogic, DroppedFilesOpen) {
    ImGuiContext* toolkit = ImGui::CreateContext();
    const std::filesystem::path dir = testing::scratch_folder("qw-ui-drops");
    const std::string pdf = (dir / "dropped one.pdf").string();
    testing::write_file(pdf, testing::PdfBuilder::minimal().build());
    App app;
    FakeContext context;
    Frame frame{context};
    // One good path, with a space in its name, and one missing file: the failure becomes the
    // notice and does not undo the open, and the missing file stays out of the recent list. The
    // list of drops is emptied, or the next call with this frame would open them again.
    frame.dropped_files = {pdf, "no-such-drop.pdf"};
    app.frame_logic(frame);
    ASSERT_EQ(app.tabs.size(), 1u);
    const engine::OpenDocument* doc = app.session.find(app.tabs[0].doc);
    EXPECT_EQ(doc->name(), "dropped one.pdf");
    EXPECT_EQ(doc->path(), pdf);
    EXPECT_EQ(app.settings.recent.size(), 1u);
    EXPECT_EQ(app.notice.text, "Couldn't read no-such-drop.pdf: No such file or directory");
    EXPECT_TRUE(frame.dropped_files.empty());
    std::filesystem::remove_all(dir);
    ImGui::DestroyContext(toolkit);
}

TEST(FrameLogic, AutosavesAfterAMinuteAndClearsWhenClosingClean) {
    ImGuiContext* toolkit = ImGui::CreateContext();
    const std::filesystem::path dir = testing::scratch_folder("qw-app-recovery");
    App app;
    FakeContext context;
    // Set before any frame runs, so that the autosave writes into the scratch folder.
    app.recovery.recovery_folder = (dir / "recovery").string();
    auto id = app.session.open("a.pdf", "/docs/a.pdf", testing::shared(testing::PdfBuilder::minimal().build()), {});
    ASSERT_TRUE(id);
    // Opening through the session makes no tab, so the test adds one by hand and makes it active.
    // The bytes are given directly; nothing has to exist at the path.
    app.tabs.emplace_back(*id, app.session.find(*id)->pages());
    app.active_tab = 0;
    ASSERT_TRUE(app.session.apply(*id, engine::RotatePages{{0}, 90}));
    Frame frame{context};
    frame.time = 60;
    app.frame_logic(frame);
    ASSERT_EQ(app.recovery.autosave_keys.size(), 1u);
    EXPECT_EQ(recovery::scan(*app.recovery.recovery_folder).size(), 1u);

    // Asked to close with the change unsaved: the prompt, and the copy stays.
    frame.close_requested = true;
    app.frame_logic(frame);
    EXPECT_TRUE(frame.cancel_close);
    EXPECT_EQ(recovery::scan(*app.recovery.recovery_folder).size(), 1u);
    // Clears the unsaved mark without writing a file, as if the change had been saved. The close
    // request is still set, so resetting `cancel_close` shows whether the next frame refuses
    // again. It does not, and the recovery copy goes together with its key.
    engine::DocumentAccess::dirty(*app.session.find(*id)) = false;
    frame.cancel_close = false;
    app.frame_logic(frame);
    EXPECT_FALSE(frame.cancel_close);
    EXPECT_TRUE(recovery::scan(*app.recovery.recovery_folder).empty());
    EXPECT_TRUE(app.recovery.autosave_keys.empty());
    std::filesystem::remove_all(dir);
    ImGui::DestroyContext(toolkit);
}

// No frame runs here, so the context is attached directly. The expected address is read from the
// default source, and the update state must stay idle with its window closed.
TEST(CheckForUpdates, WithoutAReleaseCheckOpensTheReleasesPage) {
    App app;
    FakeContext context;
    app.context = &context;
    updates::check_for_updates(app);
    EXPECT_EQ(context.launched, std::vector<std::string>{updates::default_source().releases_page});
    EXPECT_TRUE(std::holds_alternative<updates::Idle>(app.updates.update_state));
    EXPECT_FALSE(app.updates.updates_open);
}

TEST(CrashReport, FatalSignalIsReportedThenEndsTheProcess) {
    // The statement runs in a child process, so neither the hook nor the signal touches the test
    // runner. The child must die and its error output must match the text.
    EXPECT_DEATH(
        {
            install_crash_hook();
            std::raise(SIGSEGV);
        },
        "quirewell: internal error: panicked at an unknown location:\nfatal signal SIGSEGV");
}

TEST(KeyTable, NamesToCodes) {
    EXPECT_EQ(key_code("A"), key_code("a"));
    EXPECT_TRUE(key_code("Enter"));
    EXPECT_TRUE(key_code("F12"));
    EXPECT_FALSE(key_code("F0"));
    EXPECT_FALSE(key_code("NoSuchKey"));
    EXPECT_LT(*key_code("Copy"), 512);
}

}  // namespace
}  // namespace qw::ui
