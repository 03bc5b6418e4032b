// Real key and button changes reach the toolkit one a frame, so taps shorter than a frame count.
#include "quirewell/ui/input.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <utility>
#include <vector>

namespace qw::ui {
namespace {

class RealInputFrames : public testing::Test {
protected:
    void SetUp() override { context_ = ImGui::CreateContext(); }
    void TearDown() override { ImGui::DestroyContext(context_); }
    // Reads the current context. CreateContext makes a new context current when there is none, and
    // TearDown destroying the last one sees to that.
    ImGuiIO& io() { return ImGui::GetIO(); }
    ImGuiContext* context_ = nullptr;
    RealInput input_;
};

TEST_F(RealInputFrames, ATapBetweenTwoFramesIsDownForOneFrame) {
    input_.key(GLFW_KEY_PAGE_DOWN, true);
    input_.key(GLFW_KEY_PAGE_DOWN, false);
    // The result tells whether changes still wait for a later frame. Here the release does, so
    // another frame must run for it to arrive.
    EXPECT_TRUE(input_.apply(io()));
    EXPECT_TRUE(io().KeysDown[GLFW_KEY_PAGE_DOWN]);
    EXPECT_FALSE(input_.apply(io()));
    EXPECT_FALSE(io().KeysDown[GLFW_KEY_PAGE_DOWN]);
    io().KeysDown[GLFW_KEY_PAGE_DOWN] = true;  // another writer's state stays when nothing waits
    EXPECT_FALSE(input_.apply(io()));
    EXPECT_TRUE(io().KeysDown[GLFW_KEY_PAGE_DOWN]);
}

TEST_F(RealInputFrames, AChordTappedInOneFrameHoldsItsModifierWithTheKey) {
    // Four changes but two frames: Ctrl goes down in the same frame as S, and the two releases
    // share the next one.
    for (const auto& [key, down] : {std::pair{GLFW_KEY_LEFT_CONTROL, true}, {GLFW_KEY_S, true},
                                    {GLFW_KEY_S, false}, {GLFW_KEY_LEFT_CONTROL, false}})
        input_.key(key, down);
    EXPECT_TRUE(input_.apply(io()));
    EXPECT_TRUE(io().KeysDown[GLFW_KEY_S]);
    EXPECT_TRUE(io().KeyCtrl);
    EXPECT_FALSE(input_.apply(io()));
    EXPECT_FALSE(io().KeysDown[GLFW_KEY_S]);
    EXPECT_FALSE(io().KeyCtrl);
}

TEST_F(RealInputFrames, CtrlLetGoWhileItsKeyWaitsIsLetGoAfterTheKey) {
    input_.key(GLFW_KEY_LEFT_CONTROL, true);
    EXPECT_FALSE(input_.apply(io()));  // the frame that saw Ctrl alone
    input_.key(GLFW_KEY_F, true);
    input_.key(GLFW_KEY_F, false);
    // Ctrl is already down from the earlier frame. Applying its release at once would turn Ctrl+F
    // into a plain F, so it waits behind F's press.
    input_.key(GLFW_KEY_LEFT_CONTROL, false);
    EXPECT_TRUE(input_.apply(io()));
    EXPECT_TRUE(io().KeysDown[GLFW_KEY_F]);
    EXPECT_TRUE(io().KeyCtrl);
    EXPECT_FALSE(input_.apply(io()));
    EXPECT_FALSE(io().KeysDown[GLFW_KEY_F]);
    EXPECT_FALSE(io().KeyCtrl);
}

TEST_F(RealInputFrames, CtrlLetGoBeforeItsKeyStillHoldsForTheKey) {
    // Ctrl's release is queued ahead of F's, but it may not join the frame of F's press, so both
    // releases land in the second frame.
    for (const auto& [key, down] : {std::pair{GLFW_KEY_LEFT_CONTROL, true}, {GLFW_KEY_F, true},
                                    {GLFW_KEY_LEFT_CONTROL, false}, {GLFW_KEY_F, false}})
        input_.key(key, down);
    EXPECT_TRUE(input_.apply(io()));
    EXPECT_TRUE(io().KeysDown[GLFW_KEY_F]);
    EXPECT_TRUE(io().KeyCtrl);
    EXPECT_FALSE(input_.apply(io()));
    EXPECT_FALSE(io().KeyCtrl);
}

TEST_F(RealInputFrames, TwoClicksInOneFrameStayTwoClicks) {
    for (bool down : {true, false, true, false}) input_.button(0, down);
    std::vector<bool> frames;
    bool more = true;
    // Runs until nothing waits. The frame that reports false is recorded too, as it carries the
    // last release.
    while (more) {
        io().MouseDown[0] = false;  // the backend's reading: the button is up by now
        more = input_.apply(io());
        frames.push_back(io().MouseDown[0]);
    }
    EXPECT_EQ(frames, (std::vector<bool>{true, false, true, false}));
}

TEST_F(RealInputFrames, AQuickDragIsSeenFromWhereItWentDownToWhereItWentUp) {
    // Down at (10, 20), up at (90, 20), all between two frames whose own reading is the end.
    using At = std::array<float, 2>;
    // A release away from the press gets an extra frame in between, with the button held at the
    // new place: down at 10, down at 90, up at 90. Without it the pointer would not be seen moving
    // while held.
    input_.button(0, true, At{10, 20});
    input_.button(0, false, At{90, 20});
    std::vector<std::pair<bool, float>> frames;  // button down, pointer x
    bool more = true;
    while (more) {
        // Button and position are set back to the backend's reading each round, so the held button
        // and the 10 can only come from apply.
        io().MouseDown[0] = false;
        io().MousePos = {90, 20};
        more = input_.apply(io());
        frames.emplace_back(io().MouseDown[0], io().MousePos.x);
    }
    EXPECT_EQ(frames, (std::vector<std::pair<bool, float>>{{true, 10}, {true, 90}, {false, 90}}));
    // A click where it went down takes no frame more.
    input_.button(0, true, At{5, 5});
    input_.button(0, false, At{5, 5});
    EXPECT_TRUE(input_.apply(io()));
    EXPECT_FALSE(input_.apply(io()));
    EXPECT_FALSE(io().MouseDown[0]);
}

TEST_F(RealInputFrames, AHeldKeyGoesUpWhenLetGoAndUnknownCodesAreLeftOut) {
    // A alone is queued. GLFW_KEY_UNKNOWN is -1 and the other codes lie outside the toolkit's
    // arrays, so they are dropped; otherwise apply would have more to deliver and return true.
    input_.key(GLFW_KEY_A, true);
    input_.key(GLFW_KEY_UNKNOWN, true);
    input_.key(100000, true);
    input_.button(-1, true);
    input_.button(99, true);
    EXPECT_FALSE(input_.apply(io()));
    EXPECT_TRUE(io().KeysDown[GLFW_KEY_A]);
    input_.key(GLFW_KEY_A, false);
    EXPECT_FALSE(input_.apply(io()));
    EXPECT_FALSE(io().KeysDown[GLFW_KEY_A]);
}

}  // namespace
}  // namespace qw::ui
