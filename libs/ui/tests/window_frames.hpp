// A suite that draws the whole application window on headless frames and clicks its widgets by
// their registry nodes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fake_context.hpp"
#include "headless.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/ui/app.hpp"
#include "quirewell/ui/registry.hpp"

namespace qw::ui::testing_support {

class WindowFrames : public headless::Frames {
protected:
    void SetUp() override {
        Frames::SetUp();
        app_.interface_ready = true;
        app_.context = &desktop_;
        app_.tool_tab = ToolTab::Edit;
    }
    // One whole window frame of the application.
    void frame() {
        headless::frame(registry_, [&] {
            Frame f{desktop_};
            app_.frame_ui(f);
        });
    }
    // Clicks the widget labelled `label`, the last drawn with that label when `last`.
    void click(std::string_view label, bool last = false) {
        frame();
        frame();
        const Node* n = last ? last_node(label) : node(label);
        ASSERT_TRUE(n) << label;
        registry_.request_click(n->id);
        frame();
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    const Node* last_node(std::string_view label) const {
        const Node* out = nullptr;
        for (const Node& n : registry_.nodes())
            if (n.label == label && n.clickable) out = &n;
        return out;
    }
    bool has_text(std::string_view text) const {
        for (const Node& n : registry_.nodes())
            if (n.label == text || n.value == text) return true;
        return false;
    }
    void open(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(app_.open_bytes(name, std::nullopt, testing::shared(bytes)));
    }

    FakeContext desktop_;
    App app_;
};

}  // namespace qw::ui::testing_support
