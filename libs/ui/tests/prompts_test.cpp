// The unsaved-changes and password prompts on headless toolkit frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <span>

#include <fmt/format.h>

#include "headless.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/test_support/files.hpp"
#include "core/app.hpp"
#include "app/dialog_layer.hpp"
#include "dialogs/dialogs.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {
namespace {

// The toolkit context is made once for the suite, while each test gets its own registry and App,
// with Report.pdf open and unchanged as tab 0.
class Prompts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = headless::create_context();
    }
    static void TearDownTestSuite() { ImGui::DestroyContext(context_); }
    void SetUp() override {
        ImGui::SetCurrentContext(context_);
        registry_.set_enabled(true);
        set_registry(&registry_);
        const std::string pdf = testing::PdfBuilder::minimal().build();
        ASSERT_TRUE(app_.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf)));
    }
    // The pointer handed over in SetUp refers to a member of this fixture, so it has to be
    // withdrawn before the fixture is destroyed.
    void TearDown() override { set_registry(nullptr); }

    // One frame running `body`; `key` is held down during it.
    void frame(const std::function<void()>& body, std::optional<std::string_view> key = std::nullopt) {
        headless::frame(registry_, body, key);
    }

    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    static bool drawn_with(std::uint32_t colour) { return headless::drawn_with(colour); }

    static inline ImGuiContext* context_ = nullptr;
    Registry registry_;
    App app_;
};

TEST_F(Prompts, SaveChangesNamesTheDocumentAndOrdersItsButtons) {
    app_.files.close_prompt = ClosePrompt::Tab;
    app_.files.close_prompt_doc = app_.tabs[0].doc;
    ASSERT_EQ(dialogs::save_prompt_tab(app_), 0u);
    std::optional<int> answer;
    // Each frame overwrites the answer, so the check below speaks for the third frame: a prompt
    // nobody has touched gives nullopt, not a default choice.
    for (int i = 0; i < 3; ++i) frame([&] { answer = dialogs::save_changes_prompt(app_, 0); });
    EXPECT_FALSE(answer);
    ASSERT_TRUE(node("Save changes to \u201CReport.pdf\u201D before closing?"));
    ASSERT_TRUE(node("Your changes will be lost if you don't save them."));
    const Node *dont = node("Don't save"), *cancel = node("Cancel"), *save = node("Save");
    ASSERT_TRUE(dont && cancel && save);
    // Don't save stands apart from Cancel by more than 24 units. Cancel and Save need only be in
    // that order, and the outer two share a top edge to within 0.5.
    EXPECT_LT(dont->rect->x1 + 24, cancel->rect->x0);
    EXPECT_LT(cancel->rect->x1, save->rect->x0);
    EXPECT_NEAR(dont->rect->y0, save->rect->y0, 0.5);

    frame([&] { answer = dialogs::save_changes_prompt(app_, 0); }, "Escape");
    EXPECT_EQ(answer, 2);
    frame([&] { answer = dialogs::save_changes_prompt(app_, 0); });

    // Closing everything names the first changed tab; with none, nothing is drawn.
    app_.files.close_prompt = ClosePrompt::Window;
    EXPECT_FALSE(dialogs::save_prompt_tab(app_));
    ASSERT_TRUE(app_.open_bytes("Notes.txt", std::nullopt, testing::shared("words")));
    // Nothing has edited Notes.txt, yet it is named: a document opened from plain text with no
    // path already counts as changed. Report.pdf at index 0 is unchanged and is passed over, which
    // gives 1.
    EXPECT_EQ(dialogs::save_prompt_tab(app_), 1u);
}

TEST_F(Prompts, PasswordPromptShowsItsErrorOnlyWhenThereIsOneAndNeverTheText) {
    const std::uint32_t red = theme::to_u32(theme::Colour{209, 59, 59, 255});
    // The typed password is put in beforehand, so that the search through the registry below would
    // find it if a widget published it.
    app_.files.password_prompt = PasswordPrompt{"locked.pdf", "hunter2", std::nullopt, std::nullopt, testing::shared("x")};
    for (int i = 0; i < 3; ++i) frame([&] { run_outcome(app_); });
    ASSERT_TRUE(app_.files.password_prompt);
    EXPECT_TRUE(node("Password required"));
    EXPECT_TRUE(node("\u201Clocked.pdf\u201D is protected. Enter a password to open it."));
    const Node *cancel = node("Cancel"), *open = node("Open");
    ASSERT_TRUE(cancel && open);
    EXPECT_LT(cancel->rect->x1, open->rect->x0);
    EXPECT_FALSE(drawn_with(red));
    // An absent label or value is searched as an empty string, in which the password cannot occur.
    for (const Node& n : registry_.nodes()) {
        EXPECT_EQ(n.label.value_or("").find("hunter2"), std::string::npos);
        EXPECT_EQ(n.value.value_or("").find("hunter2"), std::string::npos);
    }

    app_.files.password_prompt->error = "Incorrect password. Try again.";
    frame([&] { run_outcome(app_); });
    EXPECT_TRUE(node("Incorrect password. Try again."));
    // The same colour was missing before the error was set, which shows that it comes with the
    // error and not from another part of the dialog.
    EXPECT_TRUE(drawn_with(red));

    // Escape cancels: the prompt goes, nothing opens and nothing is said.
    frame([&] { run_outcome(app_); }, "Escape");
    EXPECT_FALSE(app_.files.password_prompt);
    // The one tab is Report.pdf from SetUp.
    EXPECT_EQ(app_.tabs.size(), 1u);
    EXPECT_FALSE(app_.notice.text);
}

}  // namespace
}  // namespace qw::ui
