/*
 * Checks page rendering, the render cache, the MCP resources and the command list against a server
 * that runs inside the test. Rendered pages come back as PNG items, which a helper takes out of
 * the tool result so that their size and header bytes can be compared. The cache tests look
 * straight into the server's map from document id to bytes and renderer, before and after renders,
 * an edit and a close. The resource test sets what a URI returns against the output of the
 * matching tool. Expected pixel sizes are the page size in points times dpi / 72.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "quirewell/automation/mcp.hpp"
#include "quirewell/automation/tools.hpp"
#include "quirewell/cos/base64.hpp"
#include "quirewell/engine/commands.hpp"
#include "quirewell/test_support/automation/tool_fixtures.hpp"

namespace qw::automation {
namespace {

using test::ToolTest;

// Returns nothing when the call failed, when the result does not hold exactly one item, or when
// that item is not a PNG. The PNG is copied out because callers pass a temporary result, and a
// pointer into it would dangle after the call.
std::optional<ToolOutput::Png> png_of(const Result<ToolResult>& result) {
    if (!result || result->items.size() != 1) return std::nullopt;
    const auto* png = std::get_if<ToolOutput::Png>(&result->items[0].value);
    return png ? std::optional(*png) : std::nullopt;
}

// Reads a big-endian number, the byte order of PNG. The bytes are widened before the shift, so a
// high bit shifted by 24 stays within an unsigned type. Nothing is checked here: at + 3 must lie
// inside the vector. Example: 00 00 03 30 gives 3 * 256 + 48 = 816.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST_F(ToolTest, RenderChecksTheResolution) {
    const auto doc = open("a.pdf", test::pages_pdf(1));
    // Both ends of the range, 1 and 600, are accepted, as are fractions. Null stands for the
    // default of 96 dpi.
    for (const json& dpi : {json(1), json(600), json(150.5), json(nullptr), json(72.0)}) {
        const auto png = png_of(raw("page_render", {{"doc", doc}, {"page", 1}, {"dpi", dpi}}));
        ASSERT_TRUE(png) << dpi;
        const double scale = dpi.is_null() ? 96.0 / 72 : dpi.get<double>() / 72;
        // The tolerance of one pixel leaves room for rounding: at 1 dpi a width of 612 points
        // comes to 8.5 pixels.
        EXPECT_NEAR(png->width, 612 * scale, 1.0) << dpi;
    }
    // 0.99 and 600.5 lie just outside the range. A number written as a string is refused for its
    // type and is not converted.
    const struct {
        json dpi;
        const char* message;
    } refused[] = {
        {0.99, "dpi must be between 1 and 600"}, {600.5, "dpi must be between 1 and 600"},
        {-96, "dpi must be between 1 and 600"},  {"96", "dpi must be a number"},
        {true, "dpi must be a number"},
    };
    for (const auto& c : refused) {
        auto result = raw("page_render", {{"doc", doc}, {"page", 1}, {"dpi", c.dpi}});
        ASSERT_FALSE(result) << c.dpi;
        EXPECT_TRUE(result.error().is_invalid_argument());
        EXPECT_EQ(result.error().fmt(), c.message);
    }
    EXPECT_EQ(fails("page_render", {{"doc", doc}, {"page", 2}}), "page 2 is out of range: the document has 1 pages");
}

TEST_F(ToolTest, RenderGivesAPngOfThePageSize) {
    const auto doc = open("a.pdf", test::pages_pdf(1));
    const auto png = png_of(raw("page_render", {{"doc", doc}, {"page", 1}}));
    ASSERT_TRUE(png);
    // At the default 96 dpi, 612 points give 612 * 96 / 72 = 816 pixels and 792 points give 1056.
    EXPECT_EQ(png->width, 816u);
    EXPECT_EQ(png->height, 1056u);
    // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13, checksum
    // 4. This check must come before the reads at 16, 20, 24 and 25.
    ASSERT_GT(png->bytes.size(), 33u);
    EXPECT_EQ(std::memcmp(png->bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(be32(png->bytes, 16), 816u);
    EXPECT_EQ(be32(png->bytes, 20), 1056u);
    EXPECT_EQ(png->bytes[24], 8);  // bits per channel
    EXPECT_EQ(png->bytes[25], 6);  // RGBA
    if (!test::have_tool("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    testing::write_file((dir / "p.png").string(), std::string(png->bytes.begin(), png->bytes.end()));
    EXPECT_EQ(test::run_status("pngcheck " + (dir / "p.png").string()), 0);
}

TEST_F(ToolTest, RenderCacheFollowsTheDocumentsBytes) {
    const auto doc = open("a.pdf", test::pages_pdf(2));
    const auto id = static_cast<engine::DocId>(doc);
    ASSERT_TRUE(png_of(raw("page_render", {{"doc", doc}, {"page", 1}})));
    // A copy of the pointer, which keeps the first renderer alive. A later renderer can therefore
    // not get the same address, and the comparison after the edit is reliable.
    const auto parsed = server.render_cache.at(id).renderer;
    ASSERT_TRUE(png_of(raw("page_render", {{"doc", doc}, {"page", 2}, {"dpi", 50}})));
    EXPECT_EQ(server.render_cache.at(id).renderer, parsed);  // one parse for both pages

    // An edit replaces the bytes: the next render parses again and shows the edit.
    ASSERT_TRUE(server.apply_edit({{"doc", doc}}, engine::RotatePages{{0}, 90}));
    // The edit names the page by index 0, the tool by number 1. A quarter turn swaps the sides,
    // from 816 by 1056 to 1056 by 816.
    const auto turned = png_of(raw("page_render", {{"doc", doc}, {"page", 1}}));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 1056u);
    EXPECT_EQ(turned->height, 816u);
    EXPECT_NE(server.render_cache.at(id).renderer, parsed);
    EXPECT_EQ(server.render_cache.at(id).bytes, server.session.find(id)->bytes());

    // The rotation left unsaved changes, so closing needs discard_changes. The cache entry must go
    // with the document, or its bytes and renderer would stay in memory.
    ok("doc_close", {{"doc", doc}, {"discard_changes", true}});
    EXPECT_FALSE(server.render_cache.contains(id));
    const auto again = open("a.pdf", test::pages_pdf(2));
    EXPECT_NE(again, doc);
    ASSERT_TRUE(png_of(raw("page_render", {{"doc", again}, {"page", 1}})));
    EXPECT_TRUE(server.render_cache.contains(static_cast<engine::DocId>(again)));
}

TEST_F(ToolTest, RenderOfAnUnreadableFileFailsAndKeepsItsEntry) {
    // An entry whose renderer could not parse the current bytes.
    const auto doc = open("b.pdf", test::pages_pdf(1));
    const auto id = static_cast<engine::DocId>(doc);
    // The entry is planted by hand before the first render. Its bytes are the document's current
    // ones, so it passes for up to date and the render uses it instead of parsing again.
    auto& entry = server.render_cache[id];
    entry.bytes = server.session.find(id)->bytes();
    // The renderer is opened on an empty block of bytes, which cannot be parsed, while the file
    // itself is a valid PDF.
    entry.renderer = std::make_shared<render::TextDocument>(
        render::TextDocument::open(std::make_shared<const qw::cos::ByteBlock>(), render::OpenOptions{}));
    EXPECT_EQ(fails("page_render", {{"doc", doc}, {"page", 1}}),
              "page 1 could not be rendered: the document could not be parsed");
    EXPECT_TRUE(server.render_cache.contains(id));
}

TEST_F(ToolTest, McpResourcesReadTextAndPageImages) {
    // The first document opened gets id 1, which the URIs below contain.
    open("a.pdf", test::numbered_pdf(2));
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a lambda that
    // returns one. A failed read yields null, and the comparison after it then fails too.
    auto read = [&](const std::string& uri) {
        auto result = mcp::handle_request(server, "resources/read", {{"uri", uri}});
        EXPECT_TRUE(result) << uri << ": " << (result ? "" : result.error().message);
        return result ? (*result)["contents"][0] : json();
    };
    // The text of the whole document puts a "Page N" line before each page and a blank line
    // between pages. The pages' own text also starts with "Page N", hence the doubled line. The
    // text of a single page has no such heading.
    EXPECT_EQ(read("quirewell://doc/1/text")["text"], "Page 1\nPage 1\nalpha beta\n\nPage 2\nPage 2\nalpha beta");
    EXPECT_EQ(read("quirewell://doc/1/page/2/text")["text"], "Page 2\nalpha beta");
    const json image = read("quirewell://doc/1/page/1/image?dpi=36");
    EXPECT_EQ(image["mimeType"], "image/png");
    const std::string blob = image.value("blob", "");
    // Eight base64 characters stand for six bytes, so this covers the first six of the signature's
    // eight.
    EXPECT_EQ(blob.substr(0, 8), "iVBORw0K");  // the PNG signature in base64
    auto refused = mcp::handle_request(server, "resources/read", {{"uri", "quirewell://doc/1/page/3/image"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "page 3 is out of range: the document has 2 pages");

    // The first dpi of the query counts; one outside 1 to 600 is refused.
    auto rendered = server.call_tool("page_render", {{"doc", 1}, {"page", 1}, {"dpi", 150}});
    ASSERT_TRUE(rendered);
    // A reference into rendered, which must stay alive until the comparison with the resource is
    // done.
    const auto& png = std::get<ToolOutput::Png>(rendered->items.at(0).value);
    EXPECT_EQ(png.width, 1275u);
    // The tool's picture at 150 dpi, 612 * 150 / 72 = 1275 pixels wide, must equal the resource
    // byte for byte, so rendering has to be repeatable.
    EXPECT_EQ(read("quirewell://doc/1/page/1/image?dpi=150&dpi=300").value("blob", ""), cos::base64(png.bytes));
    auto too_fine = mcp::handle_request(server, "resources/read", {{"uri", "quirewell://doc/1/page/1/image?dpi=1000"}});
    ASSERT_FALSE(too_fine);
    // -32602 is the JSON-RPC code for invalid parameters.
    EXPECT_EQ(too_fine.error().code, -32602);
    EXPECT_EQ(too_fine.error().message, "dpi must be between 1 and 600");
}

// Searches the list in order and returns a copy of the entry, or null for an unknown id. Reading a
// field of that null gives null again, so a wrong id shows up as a failed comparison.
json command(const json& list, std::string_view id) {
    for (const json& c : list["commands"])
        if (c["id"] == id) return c;
    return json();
}

TEST_F(ToolTest, CommandListShowsStateLabelsAndTools) {
    const json bare = ok("command_list", json::object());
    ASSERT_EQ(bare["commands"].size(), engine::kCommandCount);
    // The number is pinned, so adding or removing a command means changing it here too. The loop
    // below also requires the list to keep the order of the command table.
    ASSERT_EQ(engine::kCommandCount, 158u);
    bool some_unnamed = false;
    for (std::size_t i = 0; i < engine::kCommandCount; ++i) {
        const json& c = bare["commands"][i];
        EXPECT_EQ(c["id"], engine::COMMANDS[i].id);
        EXPECT_EQ(c.size(), 6u);
        // A command without a matching tool has a null tool; at least one such command must exist.
        some_unnamed = some_unnamed || c["tool"].is_null();
    }
    EXPECT_TRUE(some_unnamed);
    EXPECT_EQ(command(bare, "file.open")["tool"], "doc_open");
    EXPECT_EQ(command(bare, "file.save_as")["shortcut"], "Ctrl+Shift+S");
    EXPECT_EQ(command(bare, "view.read_mode")["shortcut"], "Ctrl+H");
    EXPECT_EQ(command(bare, "edit.undo")["label"], "Undo");
    EXPECT_EQ(command(bare, "edit.undo")["enabled"], false);
    EXPECT_EQ(command(bare, "file.open")["enabled"], true);
    // A null doc is the same as none: the answer equals the one without a document.
    EXPECT_EQ(ok("command_list", {{"doc", nullptr}}), bare);

    const auto doc = open("a.pdf", test::pages_pdf(1));
    ok("doc_set_info", {{"doc", doc}, {"key", "Title"}, {"value", "T"}});
    const json with_doc = ok("command_list", {{"doc", doc}});
    // With a document, the label is "Undo" followed by the name of the step that would be undone.
    EXPECT_EQ(command(with_doc, "edit.undo")["label"], "Undo Change Title");
    EXPECT_EQ(command(with_doc, "edit.undo")["enabled"], true);
    EXPECT_EQ(command(with_doc, "edit.redo")["enabled"], false);

    // The checks run from the type, through the sign, to the lookup: 1.5 and "1" are not integers,
    // 0 and -1 are not positive, and 99 is well formed but not open.
    const struct {
        json doc;
        const char* message;
    } refused[] = {
        {1.5, "doc must be an integer"}, {"1", "doc must be an integer"}, {0, "doc must be positive"},
        {-1, "doc must be positive"},    {99, "no open document with id 99 (see doc_list)"},
    };
    for (const auto& c : refused) EXPECT_EQ(fails("command_list", {{"doc", c.doc}}), c.message) << c.doc;
}

}  // namespace
}  // namespace qw::automation
