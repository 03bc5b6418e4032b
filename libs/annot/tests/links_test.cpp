/*
 * Tests listing, adding, editing, deleting and bulk-creating link annotations, and finding web
 * addresses in plain text. Most tests build a small PDF with pages_with, load it, change it
 * through the link calls, then check the result as a dictionary's PDF text or by listing the links
 * again. Expected references rely on fixed numbering: the first two pages are objects 3 and 4, and
 * the extra objects start at 10. Several tests keep changing one document, so their steps depend
 * on the order. The last test saves a document and lets outside programs read it.
 */
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quirewell/annot/links.hpp"
#include "quirewell/cos/unicode.hpp"

using namespace qw;
using namespace qw::annot;
using namespace qw::annot::testing;
namespace fs = std::filesystem;

namespace {

// The annotations go on the first of three pages. The two empty pages give destinations such as [4
// 0 R /Fit] a real page to resolve to, here page index 1.
std::vector<Link> links_of(const std::string& annots, const std::vector<std::string>& extra = {}) {
    return list_links(load(pages_with({annots, "", ""}, extra)));
}

// Each row is the inside of one link dictionary, stored as object 10 and listed from the first
// page.
TEST(ListLinks, RectTargetsAndAppearance) {
    struct Case {
        const char* link;
        std::optional<LinkTarget> target;  // none: not listed
        LinkAppearance appearance;
    };
    // The default look. It is expected wherever a row sets no border, colour or highlight, and
    // also for /H /I, so Invert is the default highlight.
    const LinkAppearance plain{};
    // Rect must hold exactly four numbers: five or three drop the link, while [10 10 (x) 0 0]
    // passes because the string is not counted. Dest wins over A when both are present. A numeric
    // destination is taken as a page index unchecked, so 7 is kept in a document of three pages. A
    // border width of 0 reads as width 1 with the fourth member off, and a C array of two numbers
    // leaves the default blue.
    const Case cases[] = {
        {"/Rect [0 0 10 10 20]", std::nullopt, plain},
        {"/Rect [0 0 10]", std::nullopt, plain},
        {"/Rect [10 10 (x) 0 0] /Dest [4 0 R /Fit]", LinkTarget::to_page(1), plain},
        {"/Rect [0 0 1 1] /Dest [3 0 R /Fit] /A << /S /URI /URI (http://a.b) >>", LinkTarget::to_page(0), plain},
        {"/Rect [0 0 1 1] /A << /S /GoTo /D [7 /Fit] >>", LinkTarget::to_page(7), plain},
        {"/Rect [0 0 1 1] /A << /S /GoTo /D (name) >>", LinkTarget::other("named destination"), plain},
        {"/Rect [0 0 1 1] /Dest /Chapter1", LinkTarget::other("named destination"), plain},
        {"/Rect [0 0 1 1] /A << /S /URI /URI (http://x.y) >>", LinkTarget::to_uri("http://x.y"), plain},
        {"/Rect [0 0 1 1] /A << /S /URI >>", LinkTarget::to_uri(""), plain},
        {"/Rect [0 0 1 1] /A << /S /Launch >>", LinkTarget::other("Launch"), plain},
        {"/Rect [0 0 1 1] /A 5", LinkTarget::other("no action"), plain},
        {"/Rect [0 0 1 1] /BS << /W 0 >>", LinkTarget::other("no action"), {{0, 0, 1}, 1, LinkHighlight::Invert, false}},
        {"/Rect [0 0 1 1] /Border [0 0 2] /C [1 0]", LinkTarget::other("no action"), {{0, 0, 1}, 2}},
        {"/Rect [0 0 1 1] /BS << /W 3 /S /D >> /C [1 0 0] /H /O", LinkTarget::other("no action"),
         {{1, 0, 0}, 3, LinkHighlight::Outline, true, true}},
        {"/Rect [0 0 1 1] /BS << /S /U >> /H /N", LinkTarget::other("no action"),
         {{0, 0, 1}, 1, LinkHighlight::None, true, false, true}},
        {"/Rect [0 0 1 1] /H /I", LinkTarget::other("no action"), plain},
    };
    for (const Case& c : cases) {
        auto links = links_of(fmt::format("[10 0 R]"), {fmt::format("<< /Subtype /Link {} >>", c.link)});
        if (!c.target) {
            EXPECT_TRUE(links.empty()) << c.link;
            continue;
        }
        // Fatal on purpose, since the checks below read links[0].
        ASSERT_EQ(links.size(), 1u) << c.link;
        EXPECT_EQ(links[0].target, *c.target) << c.link;
        EXPECT_EQ(links[0].appearance, c.appearance) << c.link;
        EXPECT_EQ(links[0].object, (cos::ObjectId{10, 0}));
    }
    // A link written directly in the array has no object number. Its index is its place in the
    // whole array, so the string before it makes it 1.
    auto inline_link = links_of("[(x) << /Subtype /Link /Rect [10 10 0 0] >>]");
    ASSERT_EQ(inline_link.size(), 1u);
    EXPECT_EQ(inline_link[0].object, std::nullopt);
    EXPECT_EQ(inline_link[0].index, 1u);
    // The corners were given as [10 10 0 0] and come back with the smaller values first.
    EXPECT_EQ(inline_link[0].rect, (std::array<double, 4>{0, 0, 10, 10}));
    // Here Annots refers to a lone dictionary instead of an array, which gives no links.
    EXPECT_TRUE(links_of("10 0 R", {"<< /Subtype /Link /Rect [0 0 1 1] >>"}).empty());
    // A catalogue without a page tree gives an empty list and no failure.
    PdfBuilder no_tree;
    no_tree.add(1, "<< /Type /Catalog >>");
    EXPECT_TRUE(list_links(load(no_tree)).empty());
}

TEST(AddLink, WritesFrameColourAndTarget) {
    // The first page's Annots is a reference to an empty array, object 10, so adding a link has to
    // follow the reference.
    auto doc = load(pages_with({"10 0 R", ""}, {"[]"}));
    LinkAppearance look;
    // These values lie outside the accepted ranges and are clamped when written: width 20 becomes
    // 12, and colour 1.5, -1, 0.5 becomes 1, 0, 0.5. The blanks and the line break around the
    // address are trimmed.
    look.width = 20;
    look.colour = {1.5, -1, 0.5};
    auto at = add_link(doc, 0, {0, 0, 2, 2}, LinkTarget::to_uri("  http://a.b/c \n"), look);
    ASSERT_TRUE(at) << to_string(at.error());
    EXPECT_EQ(*at, 0u);
    EXPECT_FALSE(doc.overlay().find(3) != nullptr);  // the indirect array was rewritten, not the page
    ASSERT_TRUE(doc.overlay().find(10) != nullptr);
    // page_annotations takes the page's object number, 3, whereas add_link takes the page index,
    // 0.
    const cos::Dictionary link = dictionary_of(doc, page_annotations(doc, 3)[0].as_reference()->number);
    EXPECT_EQ(pdf_text(cos::Object(link)),
              "<</Type /Annot/Subtype /Link/Rect [0 0 2 2]/P 3 0 R/F 4/BS <</W 12/S /S>>/C [1 0 0.5]/H /I"
              "/A <</S /URI/URI (http://a.b/c)>>>>");

    struct Width {
        LinkAppearance look;
        const char* bs;
    };
    // Width 0.1 is raised to 0.5. With the fourth member off, the width is written as 0 whatever
    // was asked, matching how a width of 0 is read back. When both dashed and underlined are set,
    // dashed wins.
    const Width widths[] = {
        {{{0, 0, 1}, 0.1}, "<</W 0.5/S /S>>"},
        {{{0, 0, 1}, 5, LinkHighlight::Push, false}, "<</W 0/S /S>>"},
        {{{0, 0, 1}, 2, LinkHighlight::Push, true, true, true}, "<</W 2/S /D/D [3]>>"},
        {{{0, 0, 1}, 2, LinkHighlight::Push, true, false, true}, "<</W 2/S /U>>"},
    };
    for (const Width& w : widths) {
        // The document is shared by all rows, so each link lands after the previous one and must
        // be looked up at the returned position.
        auto pos = add_link(doc, 1, {0, 0, 50, 50}, LinkTarget::to_page(0), w.look);
        ASSERT_TRUE(pos);
        const cos::Dictionary d = dictionary_of(doc, page_annotations(doc, 4)[*pos].as_reference()->number);
        EXPECT_EQ(pdf_text(*d.get("BS")), w.bs);
        EXPECT_EQ(pdf_text(*d.get("Dest")), "[3 0 R /Fit]");
    }

    struct Refusal {
        std::size_t page;
        std::array<double, 4> rect;
        LinkTarget target;
        const char* message;
    };
    // A width of 1.9 is refused, while the 2 by 2 area above was accepted. Page numbers in
    // messages are 0-based: in this document of two pages, index 2 is the first that does not
    // exist, both as target and as the page to add to.
    const Refusal refusals[] = {
        {0, {0, 0, 1.9, 50}, LinkTarget::to_page(0), "the link area is too small"},
        {0, {0, 0, INFINITY, 50}, LinkTarget::to_page(0), "the link area is too small"},
        {0, {0, 0, 50, 50}, LinkTarget::other("x"), "choose a page or a web address"},
        {0, {0, 0, 50, 50}, LinkTarget::to_uri(" \t "), "type the web address first"},
        {0, {0, 0, 50, 50}, LinkTarget::to_page(2), "page 2 does not exist"},
        {2, {0, 0, 50, 50}, LinkTarget::to_page(0), "page 2 does not exist"},
    };
    // A refused call must not use up an object number, so the next free number has to be the same
    // after all refusals.
    const std::uint32_t next = doc.next_number();
    for (const Refusal& r : refusals) {
        auto result = add_link(doc, r.page, r.rect, r.target, {});
        ASSERT_FALSE(result) << r.message;
        EXPECT_EQ(to_string(result.error()), r.message);
    }
    EXPECT_EQ(doc.next_number(), next);
}

TEST(EditLink, TargetsRectanglesAndRefusals) {
    // Entry 0 is a link holding both Dest and A, entry 1 is a square, and entry 2 is a link
    // written inline. The refusals below address them by these positions.
    auto doc = load(pages_with({"[10 0 R 11 0 R << /Subtype /Link /Rect [0 0 9 9] >>]", ""},
                               {"<< /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R /Fit] /A << /S /URI /URI (http://old.x) >> >>",
                                "<< /Subtype /Square /Rect [0 0 10 10] >>"}));
    // A target of the "other" kind leaves the existing Dest and A as they are.
    ASSERT_TRUE(edit_link(doc, 0, 0, std::nullopt, LinkTarget::other("kept"), std::nullopt));
    EXPECT_TRUE(dictionary_of(doc, 10).contains_key("Dest") && dictionary_of(doc, 10).contains_key("A"));
    // A page target is written as Dest and removes A. The web address below does the reverse, so
    // the old target can't remain beside the new one.
    ASSERT_TRUE(edit_link(doc, 0, 0, std::nullopt, LinkTarget::to_page(1), std::nullopt));
    EXPECT_FALSE(dictionary_of(doc, 10).contains_key("A"));
    EXPECT_EQ(pdf_text(*dictionary_of(doc, 10).get("Dest")), "[4 0 R /Fit]");
    // The corners are sorted before writing: 50, 50, 10, 10 becomes [10 10 50 50].
    ASSERT_TRUE(edit_link(doc, 0, 0, std::array<double, 4>{50, 50, 10, 10}, LinkTarget::to_uri("https://n.x"), std::nullopt));
    EXPECT_FALSE(dictionary_of(doc, 10).contains_key("Dest"));
    EXPECT_EQ(pdf_text(*dictionary_of(doc, 10).get("Rect")), "[10 10 50 50]");

    struct Refusal {
        std::size_t index;
        std::optional<std::array<double, 4>> rect;
        const char* message;
    };
    const double nan = std::nan("");
    // Rows without a rectangle fail because of the entry itself, so deleting must refuse them with
    // the same message. Index 3 is one past the last of the three entries.
    const Refusal refusals[] = {
        {2, std::nullopt, "an inline link can't be edited"},
        {1, std::nullopt, "that annotation isn't a link"},
        {0, std::array<double, 4>{nan, nan, nan, nan}, "the link area is too small"},
        {0, std::array<double, 4>{0, 0, INFINITY, 10}, "the link area is too small"},
        {0, std::array<double, 4>{0, 0, 1, 10}, "the link area is too small"},
        {3, std::nullopt, "there is no comment 3 on page 0"},
    };
    auto before = dictionary_of(doc, 10);
    for (const Refusal& r : refusals) {
        auto result = edit_link(doc, 0, r.index, r.rect, std::nullopt, std::nullopt);
        ASSERT_FALSE(result) << r.message;
        EXPECT_EQ(to_string(result.error()), r.message);
        // Rows with a rectangle name entry 0, a valid link that delete_link would remove, so the
        // edit's own failure is checked again instead.
        auto deleted = r.rect ? result : delete_link(doc, 0, r.index);
        ASSERT_FALSE(deleted);
        EXPECT_EQ(to_string(deleted.error()), r.message);
    }
    // None of the refused edits may have changed the link partly.
    EXPECT_EQ(dictionary_of(doc, 10), before);
}

TEST(DeleteLink, RemovesEntriesAndBulk) {
    // Both pages refer to object 10, so removing the entry from one page must leave the other
    // page's link working.
    auto doc = load(pages_with({"[10 0 R]", "[10 0 R 11 0 R 12 0 R]"},
                               {"<< /Subtype /Link /Rect [0 0 10 10] >>", "<< /Subtype /Square >>", "<< /Subtype /Link >>"}));
    // Removing the only entry drops the Annots key altogether and leaves no empty array.
    ASSERT_TRUE(delete_link(doc, 0, 0));
    EXPECT_FALSE(doc.get(3)->dict()->contains_key("Annots"));
    EXPECT_TRUE(doc.get(10)->dict());  // the object stays

    // A page index that does not exist counts as nothing removed and is not a failure.
    const std::vector<std::size_t> missing{5};
    EXPECT_EQ(*remove_all_links(doc, missing), 0u);
    // The first page has no links left, so the 2 are objects 10 and 12 on the second page. Object
    // 12 is counted although it has no Rect.
    EXPECT_EQ(*remove_all_links(doc, std::nullopt), 2u);
    EXPECT_EQ(page_annotations(doc, 4), (std::vector<cos::Object>{cos::Object(cos::ObjectId{11, 0})}));
    EXPECT_EQ(*remove_all_links(doc, std::nullopt), 0u);

    auto made = load(pages_with({"", ""}));
    // One link is made for each rectangle: 2 + 0 + 1 = 3. A group without rectangles adds nothing.
    const std::vector<LinkGroup> groups{{0, {{0, 0, 10, 10}, {0, 20, 10, 30}}, "http://a.b"}, {1, {}, "x"},
                                        {1, {{0, 0, 10, 10}}, "www.c.d"}};
    EXPECT_EQ(*create_links(made, groups, {}), 3u);
    EXPECT_EQ(list_links(made).size(), 3u);
    // Creation stops at the 1 by 1 rectangle but keeps what was already added: the 3 earlier links
    // and the first rectangle of this group make 4.
    const std::vector<LinkGroup> failing{{0, {{0, 0, 10, 10}, {0, 0, 1, 1}}, "http://a.b"}};
    auto failed = create_links(made, failing, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(to_string(failed.error()), "the link area is too small");
    EXPECT_EQ(list_links(made).size(), 4u);
}

// The scheme is compared without regard to case. Only http, https and mailto pass here; file and
// javascript addresses and page targets do not.
TEST(LinkTarget, OnlyWebSchemesOpen) {
    EXPECT_TRUE(LinkTarget::to_uri("HTTPS://a.b").opens_as_web_address());
    EXPECT_TRUE(LinkTarget::to_uri("http://a.b").opens_as_web_address());
    EXPECT_TRUE(LinkTarget::to_uri("mailto:a@b.c").opens_as_web_address());
    EXPECT_FALSE(LinkTarget::to_uri("file:///etc/passwd").opens_as_web_address());
    EXPECT_FALSE(LinkTarget::to_uri("javascript:alert(1)").opens_as_web_address());
    EXPECT_FALSE(LinkTarget::to_page(0).opens_as_web_address());
}

// Match positions count code points, not bytes: after a no-break space, two bytes in UTF-8, an
// address starts at 1.
std::vector<UrlMatch> detect(std::string_view text) {
    const std::vector<char32_t> cps = cos::utf8_codepoints(text);
    return detect_urls(cps);
}

TEST(DetectUrls, Table) {
    struct Case {
        const char* text;
        std::vector<UrlMatch> matches;
    };
    const Case cases[] = {
        {"See www.abc.de.", {{4, 14, "http://www.abc.de"}}},
        {"xhttp://a.b", {}},
        {"www.abc", {{0, 7, "http://www.abc"}}},
        {"www.ab", {}},
        {"(https://a.b/c)", {{1, 14, "https://a.b/c"}}},
        {"http://a.b,http://c.d", {{0, 21, "http://a.b,http://c.d"}}},
        {"Go HTTP://Example.COM/Path!?", {{3, 26, "HTTP://Example.COM/Path"}}},
        {"WWW.Site.org", {{0, 12, "http://WWW.Site.org"}}},
        {"http://host", {}},
        {"http://", {}},
        {"/www.a.b.c:x.", {{1, 12, "http://www.a.b.c:x"}}},
        {"1www.abc.de", {}},
        {"a http://a.b. and <www.c.d>", {{2, 12, "http://a.b"}, {19, 26, "http://www.c.d"}}},
        {"", {}},
        {"no addresses here.", {}},
        {"\u00e9www.abc.de", {}},
        {"\u00a0www.abc.de\u2028x", {{1, 11, "http://www.abc.de"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(detect(c.text), c.matches) << c.text;
}

// Many prefixes in one run without a full stop: each is refused without rescanning the run.
TEST(DetectUrls, HostileRunHasNoMatches) {
    std::string text;
    for (int i = 0; i < 20'000; ++i) text += "/http://";
    EXPECT_TRUE(detect(text).empty());
    // One full stop at the end of the 160,000 characters gives a single match, not one for each
    // prefix.
    EXPECT_EQ(detect(text + ".x").size(), 1u);
}

TEST(LinkTools, WrittenLinksCheckAndListWithIndependentTools) {
    // The test is skipped when either program is not installed.
    for (const char* tool : {"qpdf", "pdfinfo"})
        if (!qw::testing::have_tool(tool)) GTEST_SKIP() << "no " << tool;
    auto doc = load(pages_with({"[10 0 R]", ""}, {"<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /A << /S /URI /URI (http://old.example) >> >>"}));
    ASSERT_TRUE(add_link(doc, 0, {100, 100, 200, 120}, LinkTarget::to_uri("https://one.example/a"), {}));
    ASSERT_TRUE(add_link(doc, 1, {100, 100, 200, 120}, LinkTarget::to_page(0), {}));
    ASSERT_TRUE(add_link(doc, 1, {100, 200, 200, 220}, LinkTarget::to_uri("http://two.example"), {}));
    ASSERT_TRUE(edit_link(doc, 0, 0, std::nullopt, LinkTarget::to_uri("http://edited.example"), std::nullopt));
    auto saved = doc.save({});
    ASSERT_TRUE(saved);
    const auto bytes = saved->joined();
    // The process number keeps test runs at the same time from sharing a file.
    const fs::path file = fs::temp_directory_path() / fmt::format("annot_links_{}.pdf", ::getpid());
    qw::testing::write_file(file.string(), std::string(bytes.begin(), bytes.end()));
    // This check is not fatal, so the temporary file is still removed below when it fails.
    EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", file.string()).c_str()), 0);
    std::string urls;
    if (FILE* pipe = ::popen(fmt::format("pdfinfo -url '{}' 2>/dev/null", file.string()).c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) urls.append(buffer, n);
        ::pclose(pipe);
    }
    fs::remove(file);
    std::vector<std::string> found;
    // The addresses are collected in the order of this list, so the comparison tests which ones
    // are present and not the order pdfinfo prints them in.
    for (const char* address : {"http://edited.example", "https://one.example/a", "http://two.example", "http://old.example"})
        if (urls.find(address) != std::string::npos) found.push_back(address);
    EXPECT_EQ(found, (std::vector<std::string>{"http://edited.example", "https://one.example/a", "http://two.example"}))
        << urls;
}

}  // namespace
