// The Link Properties dialog, the stamp palette and the Create Custom Stamp dialog: their rules as
// tables and headless frames on the real engine.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app_fixture.hpp"
#include "headless.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "app/canvas_router.hpp"
#include "canvas/canvas_tools.hpp"
#include "app/dialog_layer.hpp"
#include "dialogs/dialogs.hpp"
#include "dialogs/link_ui.hpp"
#include "comments/dialog_create_stamp.hpp"
#include "comments/stamps_ui.hpp"
#include "core/tool_vocabulary.hpp"

namespace qw::ui {
namespace {

using Kind = Dialog::Kind;

// Two pages; page 1 links to page 2, to a web address, to a named destination, and has a visible
// dashed link 2 pt wide.
std::string linked_pdf() {
    // Object numbers are fixed here because the dictionaries refer to one another by them. The
    // order of /Annots sets the link indexes used in the tests: 20 is link 0, 21 is link 1, 22 is
    // link 2 and 23 is link 3.
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
    b.add(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [20 0 R 21 0 R 22 0 R 23 0 R] >>");
    b.add(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(20, "<< /Type /Annot /Subtype /Link /Rect [100 600 200 650] /Dest [11 0 R /Fit] >>");
    b.add(21, "<< /Type /Annot /Subtype /Link /Rect [100 500 200 550] /A << /S /URI /URI (https://example.org/a) >> >>");
    b.add(22, "<< /Type /Annot /Subtype /Link /Rect [100 400 200 450] /Dest (chapter) >>");
    b.add(23, "<< /Type /Annot /Subtype /Link /Rect [100 300 200 350] /BS << /W 2 /S /D >> /C [1 0 0] /H /O "
              "/Dest [10 0 R /Fit] >>");
    return b.build();
}

TEST(LinkRules, AddressCheckAndThickness) {
    const std::pair<std::string_view, bool> addresses[] = {
        {"https://", false}, {" https:// ", false}, {"abc", false}, {"  ab  ", false},
        {"abcd", true},      {"http://", true},     {" https://x ", true},
    };
    for (const auto& [url, ok] : addresses) EXPECT_EQ(link_ui::web_address_ok(url), ok) << url;
    // Widths between the whole steps take the label of the next one up: 1.5 reads as "Medium" like
    // 2, and 2.5 as "Thick" like 3.
    const std::pair<double, std::string_view> widths[] = {
        {0.5, "Thin"}, {1, "Thin"}, {1.5, "Medium"}, {2, "Medium"}, {2.5, "Thick"}, {3, "Thick"}};
    for (const auto& [w, label] : widths) EXPECT_EQ(link_ui::thickness_label(w), label) << w;
}

// One record yields either kind of edit. While `existing` is unset, link_edit builds an AddLink
// with the rectangle and the trimmed address; once it is set, the same fields produce an EditLink
// that names the link by page and index.
TEST(LinkRules, TheEditCarriesTheChosenTargetAndLook) {
    link_ui::LinkProps r;
    r.page_index = 1;
    r.rect = {10, 20, 110, 70};
    r.url = "  https://example.org/b ";
    r.visible = true;
    r.dashed = true;
    r.width = 2;
    // The highlight is held as a plain number: 2 becomes Outline here, and 0 becomes None in the
    // dialog test further down.
    r.highlight = 2;
    const engine::EditOp added = link_ui::link_edit(r);
    const auto* add = std::get_if<engine::AddLink>(&added.value);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->page, 1u);
    EXPECT_EQ(add->rect, (engine::Rect{10, 20, 110, 70}));
    EXPECT_EQ(add->target, annot::LinkTarget::to_uri("https://example.org/b"));
    EXPECT_EQ(add->border.highlight, annot::LinkHighlight::Outline);
    EXPECT_TRUE(add->border.visible && add->border.dashed && !add->border.underline);

    r.existing = true;
    r.link_index = 3;
    r.open_web_page = false;
    // The target page is counted from 1 as the user types it, the edit from 0, so 3 gives index 2.
    // A typed 0 stays at index 0; a plain subtraction on the unsigned value would wrap round to a
    // huge page number.
    for (const auto& [page, index] : {std::pair<std::uint64_t, std::size_t>{3, 2}, {0, 0}}) {
        r.target_page = page;
        const engine::EditOp changed = link_ui::link_edit(r);
        const auto* edit = std::get_if<engine::EditLink>(&changed.value);
        ASSERT_TRUE(edit);
        EXPECT_EQ(std::pair(edit->page, edit->index), (std::pair<std::uint64_t, std::uint64_t>{1, 3}));
        EXPECT_EQ(edit->target, annot::LinkTarget::to_page(index));
        EXPECT_FALSE(edit->rect);  // the link keeps its rectangle
        ASSERT_TRUE(edit->border);
        EXPECT_EQ(edit->border->width, 2);
    }
}

// ---- headless frames ----

class LinkStampFrames : public headless::Frames {
protected:
    // The base fixture is set up first, and the fake desktop is attached before the document
    // opens. A failed ASSERT here makes gtest skip the test body, so the tests can rely on tab 0
    // being there.
    void SetUp() override {
        Frames::SetUp();
        app_.context = &desktop_;
        ASSERT_TRUE(app_.open_bytes("linked.pdf", std::nullopt, testing::shared(linked_pdf())));
    }
    // run_outcome is called inside the frame, so a requested click and the work it triggers, such
    // as closing the dialog or editing the document, are done when this returns.
    void frame() { headless::frame(registry_, [&] { run_outcome(app_); }); }
    // For a dialog that has just been opened: ImGui settles the size of a new window from what it
    // drew the frame before, so the checks look at the second frame.
    void frames() {
        frame();
        frame();
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    // Needed where a label alone is ambiguous. A node without a label never matches, not even for
    // "", so asking for "" finds a control whose label is present but empty. The tests look nodes
    // up again after a frame instead of keeping the pointer.
    const Node* role_node(Role role, std::string_view label) const {
        for (const Node& n : registry_.nodes())
            if (n.role == role && n.label == label) return &n;
        return nullptr;
    }
    // Values come in node order, and a control without a value still adds "", so comparing the
    // whole list also checks how many controls of that role are shown.
    std::vector<std::string> values(Role role) const {
        std::vector<std::string> out;
        for (const Node& n : registry_.nodes())
            if (n.role == role) out.push_back(n.value.value_or(""));
        return out;
    }
    // A disabled control fails the test instead of being clicked. The request is filed by node id
    // and handled in the frame that follows. A failed ASSERT leaves this helper, not the calling
    // test.
    void click(std::string_view label, Role role = Role::Button) {
        const Node* n = role_node(role, label);
        ASSERT_TRUE(n) << label;
        ASSERT_FALSE(n->disabled) << label;
        registry_.request_click(n->id);
        frame();
    }
    const engine::OpenDocument& doc() const { return *app_.session.find(app_.tabs.at(0).doc); }
    // Valid only after an edit has been made, since back() needs a non-empty undo list.
    std::string undo_label() const { return doc().edit_state()->undo.back().label; }

    // Declared before app_, which keeps a pointer to it, so that it is destroyed after app_.
    testing_support::FakeContext desktop_;
    App app_;
};

TEST_F(LinkStampFrames, ANewLinkWaitsForAnAddressAndIsAddedOverTheDraggedRectangle) {
    // The false asks for a new link, so the rectangle comes from the PageArea and the link index
    // plays no part in the result.
    link_ui::open_link_properties(app_, false, 0, 0, PageArea{0, {300, 100, 420, 140}});
    frames();
    ASSERT_TRUE(node("Create Link"));
    // An invisible rectangle has no thickness or style to choose, so there are two drop-downs
    // here; making it visible below brings in two more after them.
    EXPECT_EQ(values(Role::ComboBox), (std::vector<std::string>{"Invisible Rectangle", "Invert"}));
    EXPECT_EQ(role_node(Role::RadioButton, "Open a web page")->toggled, Toggled::True);
    EXPECT_EQ(values(Role::TextInput), (std::vector<std::string>{"https://"}));
    EXPECT_TRUE(role_node(Role::Button, "OK")->disabled);
    EXPECT_TRUE(node("Type the web address."));
    EXPECT_FALSE(node("Line Thickness:"));

    const std::pair<std::string, bool> typed[] = {{" https:// ", false}, {"abcd", true}, {"https://", false}};
    // The record is changed directly in place of typing. The dialog reads it again on the next
    // frame, so the OK button and the hint must follow at once.
    for (const auto& [url, ok] : typed) {
        link_ui::link_props(app_)->url = url;
        frame();
        EXPECT_EQ(role_node(Role::Button, "OK")->disabled, !ok) << url;
        EXPECT_EQ(node("Type the web address.") != nullptr, !ok) << url;
    }
    click("Go to a page view", Role::RadioButton);
    frame();
    EXPECT_FALSE(role_node(Role::Button, "OK")->disabled);
    EXPECT_TRUE(node("of 2"));

    link_ui::link_props(app_)->visible = true;
    link_ui::link_props(app_)->width = 1.5;
    frame();
    EXPECT_TRUE(node("Line Thickness:") && node("Line Style:") && node("Color:"));
    EXPECT_EQ(values(Role::ComboBox), (std::vector<std::string>{"Visible Rectangle", "Invert", "Medium", "Solid"}));

    // Back to the web page with an address: the link goes there over the dragged rectangle.
    click("Open a web page", Role::RadioButton);
    link_ui::link_props(app_)->url = " https://example.org/new ";
    frame();
    click("OK");
    EXPECT_FALSE(app_.dialog);
    EXPECT_FALSE(link_ui::link_props(app_));
    EXPECT_EQ(undo_label(), "Add link");
    // Four links come from linked_pdf and the new one is appended, which is why back() finds it.
    ASSERT_EQ(doc().links().size(), 5u);
    const annot::Link& added = doc().links().back();
    EXPECT_EQ(added.rect, (std::array<double, 4>{300, 100, 420, 140}));
    EXPECT_EQ(added.target, annot::LinkTarget::to_uri("https://example.org/new"));
}

// The same button is drawn enabled and then disabled. ImGui lowers the alpha of disabled items, so
// the packed accent colour must appear in the first pass and be missing from the second.
TEST_F(LinkStampFrames, AGreyedButtonIsDrawnDimmed) {
    const std::uint32_t accent = theme::to_u32(theme::palette().accent);
    for (const bool enabled : {true, false}) {
        headless::window_frame(registry_, "##buttons", {0, 0}, {300, 200}, [&] {
            ImGui::BeginDisabled(!enabled);
            widgets::dialog_button("OK", true);
            ImGui::EndDisabled();
        });
        EXPECT_EQ(headless::drawn_with(accent), enabled) << enabled;
    }
}

TEST_F(LinkStampFrames, AnExistingLinkOpensWithItsTargetAndLook) {
    struct Case {
        std::size_t index;
        bool web;
        std::string url;
        std::uint64_t page;
    } cases[] = {
        {0, false, "https://", 2},
        {1, true, "https://example.org/a", 1},
        {2, false, "https://", 1},  // a named destination
    };
    for (const Case& c : cases) {
        link_ui::open_link_properties(app_, true, 0, c.index, std::nullopt);
        frames();
        ASSERT_TRUE(node("Link Properties")) << c.index;
        EXPECT_EQ(link_ui::link_props(app_)->open_web_page, c.web) << c.index;
        EXPECT_EQ(link_ui::link_props(app_)->url, c.url) << c.index;
        EXPECT_EQ(link_ui::link_props(app_)->target_page, c.page) << c.index;
    }
    // Link 3 is the one with a look of its own: /W 2 reads as "Medium", /S /D as "Dashed" and /H
    // /O as "Outline". No area is passed, so the rectangle must come from the link itself.
    link_ui::open_link_properties(app_, true, 0, 3, std::nullopt);
    frames();
    EXPECT_EQ(values(Role::ComboBox), (std::vector<std::string>{"Visible Rectangle", "Outline", "Medium", "Dashed"}));
    EXPECT_EQ(link_ui::link_props(app_)->rect, (std::array<double, 4>{100, 300, 200, 350}));

    // Cancel leaves the record; OK changes the link as one step and drops it.
    click("Cancel");
    EXPECT_FALSE(app_.dialog);
    ASSERT_TRUE(link_ui::link_props(app_));
    // Setting the dialog by hand, without open_link_properties, brings it back on the record that
    // Cancel left behind.
    app_.dialog = Dialog{Kind::LinkProps};
    link_ui::link_props(app_)->highlight = 0;
    frames();
    click("OK");
    EXPECT_FALSE(link_ui::link_props(app_));
    EXPECT_EQ(undo_label(), "Change link properties");
    EXPECT_EQ(doc().links().at(3).appearance.highlight, annot::LinkHighlight::None);
    EXPECT_EQ(doc().links().at(3).rect, (std::array<double, 4>{100, 300, 200, 350}));

    // A link that is gone opens Create Link over the given rectangle; a refused edit still drops
    // the record.
    link_ui::open_link_properties(app_, true, 0, 9, PageArea{0, {1, 2, 30, 40}});
    // The document has links 0 to 3, so index 9 finds nothing and the record falls back to a new
    // link.
    EXPECT_FALSE(link_ui::link_props(app_)->existing);
    EXPECT_EQ(link_ui::link_props(app_)->rect, (std::array<double, 4>{1, 2, 30, 40}));
    // Forces the record to name a link that does not exist, so that the engine refuses the edit.
    // The address is filled in because OK would otherwise stay disabled. The notice then starts
    // with the same words as the undo label.
    link_ui::link_props(app_)->existing = true;
    link_ui::link_props(app_)->link_index = 9;
    link_ui::link_props(app_)->url = "https://example.org/c";
    frames();
    click("OK");
    EXPECT_FALSE(link_ui::link_props(app_));
    ASSERT_TRUE(app_.notice.text);
    EXPECT_TRUE(app_.notice.text->starts_with("Change link properties failed: ")) << *app_.notice.text;

    // Without its record the dialog closes.
    app_.dialog = Dialog{Kind::LinkProps};
    frame();
    EXPECT_FALSE(app_.dialog);
}

// The canvas leaves its result in the tab and raises link_dialog. finish_page_tools has to run
// before run_canvas_requests; after both, the dialog is open on a filled record and the tab's own
// value is cleared, so the same drag or double click can't open it twice.
TEST_F(LinkStampFrames, TheCanvasHandsOverTheDraggedRectangleOrTheDoubleClickedLink) {
    DocView& tab = app_.tabs[0];
    tab.links.new_link = PageArea{1, {50, 60, 150, 90}};
    tab.tool_requests.link_dialog = true;
    canvas::finish_page_tools(app_, tab);
    run_canvas_requests(app_, 0);
    EXPECT_EQ(app_.dialog, Dialog{Kind::LinkProps});
    ASSERT_TRUE(link_ui::link_props(app_));
    EXPECT_FALSE(link_ui::link_props(app_)->existing);
    EXPECT_EQ(link_ui::link_props(app_)->page_index, 1u);
    EXPECT_EQ(link_ui::link_props(app_)->rect, (std::array<double, 4>{50, 60, 150, 90}));
    EXPECT_FALSE(tab.links.new_link);

    // Page 0, link 1 is the web link. The first dialog is still open, so this also shows the
    // record being replaced by the newer request.
    tab.links.open_properties = LinkRef{0, 1};
    tab.tool_requests.link_dialog = true;
    canvas::finish_page_tools(app_, tab);
    run_canvas_requests(app_, 0);
    EXPECT_TRUE(link_ui::link_props(app_)->existing);
    EXPECT_EQ(link_ui::link_props(app_)->link_index, 1u);
    EXPECT_EQ(link_ui::link_props(app_)->url, "https://example.org/a");
    EXPECT_FALSE(tab.links.open_properties);
}

// ---- stamps ----

TEST(StampRules, GroupsAndCategories) {
    // One counter per tile group, indexed by the enum value. The sum, 5 + 5 + 12 = 22, is the
    // offset at which the palette test expects the custom stamps.
    std::array<std::size_t, 3> counts{};
    for (const stamps_ui::BuiltinTile& t : stamps_ui::builtin_tiles()) ++counts[static_cast<std::size_t>(t.group)];
    EXPECT_EQ(counts, (std::array<std::size_t, 3>{5, 5, 12}));
    std::vector<CustomStamp> stamps(4);
    for (std::size_t i = 0; i < stamps.size(); ++i) stamps[i].category = std::array{"b", "a", "b", ""}[i];
    // Categories come out sorted and without repeats. Having no category counts as one of its own,
    // "", which sorts first.
    EXPECT_EQ(stamps_ui::stamp_categories(stamps), (std::vector<std::string>{"", "a", "b"}));
    EXPECT_EQ(stamps_ui::stamp_categories({}), std::vector<std::string>{});
}

TEST_F(LinkStampFrames, ThePaletteArmsOneTileAndDeletesACustomStamp) {
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 display = std::exchange(io.DisplaySize, {1440, 1500});  // all the tiles in view
    auto palette = [&] {
        headless::window_frame(registry_, "##palette", {0, 0}, {300, 1400},
                               [&] { stamps_ui::stamp_palette(app_, theme::palette()); });
    };
    // Stored deliberately out of category order. Each stamp is named after its category, and the
    // second "b" is renamed to "b2" so that the two can be told apart in the button list.
    for (const char* category : {"b", "a", "b", ""}) app_.settings.custom_stamps.push_back(CustomStamp{category, category, "f.png", nullptr, 0});
    app_.settings.custom_stamps[2].name = "b2";
    palette();
    palette();
    std::vector<std::string> buttons;
    std::vector<const Node*> approved;
    for (const Node& n : registry_.nodes()) {
        // Drops buttons without a label but keeps an empty one, because the stamp without a name
        // has the label "".
        if (n.role != Role::Button || !n.label) continue;
        buttons.push_back(*n.label);
        if (n.label == "APPROVED") approved.push_back(&n);
    }
    // "APPROVED" stands on two tiles in different places, so the label can't identify the tile and
    // the click below goes by node id.
    ASSERT_EQ(approved.size(), 2u);
    // Guards the begin() + 22 below: 22 tiles, 4 custom stamps and the creation button make 27.
    ASSERT_GE(buttons.size(), 27u);
    // After the 22 tiles: the custom stamps by category (empty, a, b), then the creation button.
    EXPECT_EQ(std::vector<std::string>(buttons.begin() + 22, buttons.end()),
              (std::vector<std::string>{"", "a", "b", "b2", "Create custom stamp\u2026"}));

    registry_.request_click(approved[0]->id);
    palette();
    EXPECT_EQ(commands::quick_tool(app_.mode), "stamp-dynapproved");
    // The click was handled in the frame before; this one is drawn with the tool already armed, so
    // the selection can be read from it.
    palette();
    std::vector<bool> selected;
    for (const Node& n : registry_.nodes())
        if (n.label == "APPROVED") selected.push_back(n.selected.value_or(false));
    // Selection follows the armed tool and not the label, so the other "APPROVED" stays
    // unselected.
    EXPECT_EQ(selected, (std::vector<bool>{true, false}));

    // A secondary click on "a" and "Delete stamp": the tool goes back to Select.
    const Node* a = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.label == "a" && n.role == Role::Button) a = &n;
    ASSERT_TRUE(a && a->rect);
    const ImVec2 at{static_cast<float>((a->rect->x0 + a->rect->x1) / 2), static_cast<float>((a->rect->y0 + a->rect->y1) / 2)};
    // Driven through the real mouse state, since the menu needs the secondary button. ImGui opens
    // a context menu on release, so press and release must fall in separate frames over the centre
    // of the tile.
    for (const bool down : {true, false}) {
        io.MousePos = at;
        io.MouseDown[1] = down;
        palette();
    }
    io.MousePos = {-1, -1};
    const Node* remove = node("Delete stamp");
    ASSERT_TRUE(remove);
    registry_.request_click(remove->id);
    palette();
    EXPECT_EQ(app_.mode, Mode{});
    ASSERT_EQ(app_.settings.custom_stamps.size(), 3u);
    // Removing index 1 moves the later stamps down: b, a, b2, "" becomes b, b2, "".
    EXPECT_EQ(app_.settings.custom_stamps[1].name, "b2");
    io.DisplaySize = display;
}

TEST_F(LinkStampFrames, ACustomStampIsReadUpToTheLimitNamedAndFiledTrimmed) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / fmt::format("qw-stamps-{}", ::getpid());
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, std::size_t size) {
        std::ofstream(folder / name, std::ios::binary) << std::string(size, 'x');
        return (folder / name).string();
    };
    // One byte over the limit of 4 * 1024 * 1024 = 4194304. The file is refused with a notice, and
    // the naming dialog doesn't open.
    desktop_.pick = write("big.png", 4194305);
    stamps_ui::create_custom_stamp(app_);
    ASSERT_EQ(desktop_.asked.size(), 1u);
    EXPECT_EQ(desktop_.asked[0].title, "Select a file for the stamp");
    EXPECT_EQ(desktop_.asked[0].filter_name, "PDF or image");
    EXPECT_EQ(desktop_.asked[0].extensions.size(), 11u);
    EXPECT_EQ(app_.notice.text, "big.png is too large for a stamp (at most 4 MB)");
    EXPECT_FALSE(app_.dialog);

    desktop_.pick = (folder / "missing.png").string();
    stamps_ui::create_custom_stamp(app_);
    ASSERT_TRUE(app_.notice.text);
    EXPECT_TRUE(app_.notice.text->starts_with(fmt::format("Couldn't read {}: ", *desktop_.pick))) << *app_.notice.text;

    // Exactly at the limit, which is still allowed. The content is a run of 'x' and no picture, so
    // reading and size are what decide at this step.
    desktop_.pick = write("logo.final.png", 4194304);
    stamps_ui::create_custom_stamp(app_);
    // The folder goes away before OK is pressed, so the stamp filed below has to come from the
    // bytes already read.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(app_.dialog, Dialog{Kind::CreateStamp});
    // Just the last extension is cut off, so "logo.final.png" keeps its inner dot.
    EXPECT_EQ(stamps_ui::pending_stamp(app_).name, "logo.final");
    EXPECT_EQ(stamps_ui::pending_stamp(app_).category, "My stamps");
    frames();
    ASSERT_TRUE(node("Create Custom Stamp"));
    EXPECT_TRUE(node("From logo.final.png"));
    EXPECT_FALSE(role_node(Role::ComboBox, ""));  // no categories yet

    // A name of spaces is empty once trimmed and keeps OK disabled. The good name comes last so
    // that the click below can file it.
    const std::pair<std::string, bool> names[] = {{"  ", false}, {" Logo ", true}};
    for (const auto& [name, ok] : names) {
        stamps_ui::pending_stamp(app_).name = name;
        stamps_ui::pending_stamp(app_).category = " Mine ";
        frame();
        EXPECT_EQ(role_node(Role::Button, "OK")->disabled, !ok) << name;
    }
    click("OK");
    EXPECT_FALSE(app_.dialog);
    ASSERT_EQ(app_.settings.custom_stamps.size(), 1u);
    const CustomStamp& filed = app_.settings.custom_stamps[0];
    EXPECT_EQ(std::tie(filed.category, filed.name, filed.file), std::tie("Mine", "Logo", "logo.final.png"));
    EXPECT_EQ(filed.data->size(), 4194304u);
    EXPECT_EQ(filed.page, 0u);
    // The new stamp is armed at once; the number in the tool name is its index in custom_stamps.
    EXPECT_EQ(commands::quick_tool(app_.mode), "custom-stamp-0");
    // Filing clears the typed name and category, while the file name stays in the pending record
    // until the next stamp replaces it.
    EXPECT_TRUE(stamps_ui::pending_stamp(app_).name.empty() && stamps_ui::pending_stamp(app_).category.empty());
    EXPECT_EQ(stamps_ui::pending_stamp(app_).file_name, "logo.final.png");

    // The next stamp proposes that category, and the drop-down lists it.
    stamps_ui::new_custom_stamp(app_, "seal", cos::make_shared_bytes(std::vector<std::uint8_t>{1}));
    EXPECT_EQ(stamps_ui::pending_stamp(app_).category, "Mine");
    frames();
    EXPECT_TRUE(role_node(Role::ComboBox, ""));
}

}  // namespace
}  // namespace qw::ui
