/*
 * Exercises the tools that add, list, edit, review, lock, hide and summarise PDF comments, along
 * with Fill & Sign items, custom stamps and the text form of doc_info. A typical test opens a
 * generated PDF, calls a tool through the server, then compares the JSON answer with the
 * document's report, its undo list or the stored dictionary. Tool answers count pages and comments
 * from 1 and measure comments from the top of the displayed page, while the report counts from 0
 * and uses PDF space, so many checks convert between the two. Refused calls are expected to leave
 * the undo list as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "quirewell/test_support/automation/feature_fixtures.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/edit.hpp"
#include "comments/comments.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/automation/mcp.hpp"
#include "quirewell/automation/pretty_json.hpp"
#include "text_difference.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;

using test::PageSpec;
using test::text_pdf;

// The id is h1 and the colour pure yellow. On a 792-point page the box lies 72 to 92 points from
// the top, which is how comment_list reports it.
const std::string kHighlightAnnot =
    "<< /Type /Annot /Subtype /Highlight /Rect [72 700 200 720] /NM (h1) /T (Ann) /C [1 1 0] "
    "/QuadPoints [72 720 200 720 72 700 200 700] >>";
// A link is an annotation but not a comment. Placed before a highlight it shows that positions
// count every annotation while listings leave links out.
const std::string kLinkAnnot = "<< /Type /Annot /Subtype /Link /Rect [300 300 400 320] /A << /S /URI /URI (https://a.example) >> >>";

// Two pages: words to find on the first, the second turned a quarter.
std::string sample() {
    // Each line of the first page holds "cat" once, so marking all matches gives three quads, and
    // "one" and "ran" occur once each for tests that need a single hit.
    return text_pdf({PageSpec{{"the cat sat", "a cat ran", "one cat"}},
                     PageSpec{{"turned page"}, 90}});
}

// The stored dictionary of the annotation at (page, position) of the document's edit state.
const cos::Dictionary* stored(const engine::OpenDocument& doc, std::uint32_t page, std::size_t index,
                              cos::Resolved& keep) {
    // Reads the edited model and not the file, so the document must already have an edit state, as
    // it does after a comment was added.
    const cos::Document& model = doc.edit_state()->document;
    auto entries = annot::page_entries(model, page, index);
    if (!entries) return nullptr;
    // The returned pointer leads into what `keep` holds. The caller therefore owns `keep` and has
    // to leave it alone for as long as it uses the dictionary.
    keep = model.lookup(entries->items[index]);
    return keep->dict();
}

// The dated base fixes the clock, which lets a test expect one particular day as today's date.
class Comments : public test::DatedFeatureTest {};

TEST_F(Comments, HighlightOfEveryMatchIsOneCommentWithAQuadPerLine) {
    const auto id = open("s.pdf", sample());
    // The search ignores case: "CAT" finds the three lower-case words. With `all` they become
    // quads of one annotation, so a single undo or delete removes the lot.
    const json added = ok("comment_add", {{"doc", id}, {"page", 1}, {"type", "highlight"}, {"find", "CAT"}, {"all", true}});
    EXPECT_EQ(added["comment"]["lines"], 3);
    EXPECT_EQ(added["comment"]["page"], 1);
    EXPECT_EQ(added["comment"]["index"], 1);
    EXPECT_TRUE(added["comment"]["id"].is_string());
    EXPECT_EQ(added["undo"], "Add highlight");
    EXPECT_EQ(added["dirty"], true);

    // The list has one entry for three matches, and the report counts pages and positions from 0
    // where the answer above said 1.
    const auto& list = document(id).report().annotations;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].subtype, "Highlight");
    ASSERT_EQ(list[0].quad_points.size(), 3u);
    // The first match lies on the first line: baseline 720, 12-point text.
    EXPECT_LT(list[0].quad_points[0][1], 735);
    EXPECT_GT(list[0].quad_points[0][1], 720);

    // Without `all`, the first match only.
    const json first = ok("comment_add", {{"doc", id}, {"page", 1}, {"type", "underline"}, {"find", "cat"}});
    EXPECT_EQ(first["comment"]["lines"], 1);
    // Positions follow the page's /Annots array, where the highlight already holds the first
    // place.
    EXPECT_EQ(first["comment"]["index"], 2);
    EXPECT_EQ(first["undo"], "Add underline");

    // Written out, the one highlight carries 24 numbers.
    const fs::path saved = dir / "saved.pdf";
    ok("doc_save", {{"doc", id}, {"path", "saved.pdf"}});
    const std::string json_file = (dir / "q.json").string();
    // The saved file is read by another program, so the check doesn't depend on the engine
    // understanding its own output.
    if (std::system(fmt::format("qpdf --json '{}' > '{}' 2>/dev/null", saved.string(), json_file).c_str()) != 0)
        GTEST_SKIP() << "qpdf is not available";
    // Parsing without exceptions gives a discarded value when the text is bad, so a broken dump
    // fails the checks below instead of throwing.
    const json q = json::parse(testing::read_file(json_file), nullptr, false);
    int highlights = 0;
    for (const auto& [key, value] : q["qpdf"][1].items()) {
        // qpdf wraps a plain object in "value", while streams have another key. Those fall through
        // with the whole entry and no /Subtype at that level, and so aren't counted.
        const json& dict = value.contains("value") ? value["value"] : value;
        if (dict.is_object() && dict.value("/Subtype", "") == "/Highlight") {
            ++highlights;
            // Three quads of four corners with two numbers each make 24.
            EXPECT_EQ(dict["/QuadPoints"].size(), 24u);
        }
    }
    EXPECT_EQ(highlights, 1);
}

TEST_F(Comments, RefusalsChangeNothing) {
    const auto id = open("s.pdf", sample());
    put("file.txt", "attached");
    // `invalid` tells an error in the arguments from a failure while doing the work, such as text
    // that isn't on the page. A null message means only the kind of error is checked.
    struct Case {
        json args;
        bool invalid;
        const char* message;
    };
    // Types and icons for notes are case-sensitive, and a null argument counts as missing. Order
    // shows too: "dog" is reported as not found although `all` has the wrong type, so the search
    // comes before that value is looked at.
    const Case cases[] = {
        {{{"type", "Highlight"}}, true, R"(unknown comment type "Highlight")"},
        {{{"type", 5}}, true, "type must be a string"},
        {{{"type", "note"}}, true, "a note needs `at`"},
        {{{"type", "note"}, {"at", nullptr}}, true, "a note needs `at`"},
        {{{"type", "note"}, {"at", {10}}}, true, "at must be an array of 2 numbers"},
        {{{"type", "note"}, {"at", {1, "x"}}}, true, "at must be an array of 2 numbers"},
        {{{"type", "note"}, {"at", {1, 2}}, {"icon", "Star"}}, true, R"(unknown icon "Star")"},
        {{{"type", "rectangle"}}, true, "a rectangle needs `rect`"},
        {{{"type", "oval"}, {"rect", {1, 2, 3}}}, true, "rect must be an array of 4 numbers"},
        {{{"type", "arrow"}, {"from", {1, 2}}}, true, "a line needs `to`"},
        {{{"type", "ink"}}, true, "ink needs `strokes`"},
        {{{"type", "ink"}, {"strokes", {{{1, 2, 3}}}}}, true, "strokes must be an array of arrays of [x, y] points"},
        {{{"type", "cloud"}, {"points", "x"}}, true, "cloud needs `points`: an array of [x, y] points"},
        {{{"type", "textbox"}, {"font_size", "big"}}, true, "font_size must be a number"},
        {{{"type", "callout"}, {"rect", {1, 2, 30, 40}}}, true, "a callout (the point it points at) needs `to`"},
        {{{"type", "callout"}, {"rect", {1, 2, 30, 40}}, {"to", {5, 5}}, {"knee", {1}}}, true,
         "knee must be an array of 2 numbers"},
        {{{"type", "caret"}}, true, "a caret (the insertion point on the baseline) needs `at`"},
        {{{"type", "squiggly"}}, true, "squiggly needs `find` (text to mark) or `quads`"},
        {{{"type", "highlight"}, {"quads", {{1, 2, 3}}}}, true, "quads must be arrays of 8 numbers"},
        {{{"type", "highlight"}, {"find", 3}}, true, "find must be a string"},
        {{{"type", "highlight"}, {"find", "dog"}, {"all", "yes"}}, false, R"("dog" was not found on page 1)"},
        {{{"type", "replace"}, {"find", "cat"}, {"contents", "  "}}, true, "replace needs `contents`: the replacement text"},
        {{{"type", "stamp"}, {"stamp", "draft"}, {"dynamic", true}, {"at", {100, 100}}}, true,
         R"(unknown stamp "draft" (see the tool description))"},
        {{{"type", "stamp"}}, true, "a stamp (its centre) needs `at`"},
        {{{"type", "attachment"}, {"at", {1, 2}}}, true, "missing argument path"},
        {{{"type", "attachment"}, {"at", {1, 2}}, {"path", "file.txt"}, {"icon", "pin"}}, true,
         R"(unknown icon "pin" (PushPin, Paperclip, Graph, Tag))"},
        {{{"type", "attachment"}, {"at", {1, 2}}, {"path", "../outside.txt"}}, false, nullptr},
        {{{"type", "note"}, {"at", {1, 2}}, {"color", 5}}, true, "color must be a string"},
        {{{"type", "note"}, {"at", {1, 2}}, {"fill", "#FFF"}}, true, R"("#FFF" is not a colour (use #RRGGBB or a name))"},
        {{{"type", "note"}, {"at", {1, 2}}, {"author", 1}}, true, "author must be a string"},
        {{{"type", "rectangle"}, {"rect", {1, 2, 1.5, 2.5}}}, false, nullptr},  // too small for the comment layer
    };
    for (const Case& c : cases) {
        // Copied so that the shared document and page can be added to the case.
        json args = c.args;
        args["doc"] = id;
        args["page"] = 1;
        SCOPED_TRACE(args.dump());
        auto got = call("comment_add", args);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().is_invalid_argument(), c.invalid) << got.error().fmt();
        if (c.message) {
            EXPECT_EQ(got.error().fmt(), c.message);
        }
        // Checked after each case, so a refusal that left half an edit behind is caught at the
        // case that did it.
        EXPECT_EQ(document(id).edit_state()->undo.size(), 0u);
    }
    // `find` wins over `quads`, malformed or not.
    const json found = ok("comment_add", {{"doc", id}, {"page", 1}, {"type", "strikeout"}, {"find", "sat"}, {"quads", "junk"}});
    EXPECT_EQ(found["comment"]["lines"], 1);
    // The next call after every refusal works.
    EXPECT_EQ(ok("doc_info", {{"doc", id}})["document"]["undo"], "Add strikethrough");
}

TEST_F(Comments, EveryTypeMakesItsStepAndLabel) {
    const auto id = open("s.pdf", sample());
    put("file.txt", "attached");
    // `subtype` is the PDF annotation type expected in the report. It is null for a replacement,
    // whose answer names no single annotation to look up.
    struct Case {
        json args;
        const char* label;
        const char* subtype;
    };
    // Several tools' types share one PDF subtype: line and arrow are both Line, polygon and cloud
    // both Polygon, text box and callout both FreeText. The undo label is what separates them
    // here. The rectangle gives its corners in reverse order and the ink has an empty stroke; both
    // are accepted.
    const Case cases[] = {
        {{{"type", "note"}, {"at", {10, 20}}}, "Add sticky note", "Text"},
        {{{"type", "highlight"}, {"quads", {{72, 60, 150, 60, 72, 75, 150, 75}}}}, "Add highlight", "Highlight"},
        {{{"type", "squiggly"}, {"find", "ran"}}, "Add squiggly underline", "Squiggly"},
        {{{"type", "rectangle"}, {"rect", {100, 700, 50, 650}}}, "Add rectangle", "Square"},
        {{{"type", "oval"}, {"rect", {10, 10, 50, 40}}}, "Add oval", "Circle"},
        {{{"type", "line"}, {"from", {10, 10}}, {"to", {100, 100}}}, "Add line", "Line"},
        {{{"type", "arrow"}, {"from", {10, 10}}, {"to", {100, 100}}}, "Add arrow", "Line"},
        {{{"type", "ink"}, {"strokes", {{{10, 10}, {20, 30}}, json::array()}}}, "Add drawing", "Ink"},
        {{{"type", "textbox"}, {"rect", {10, 10, 200, 60}}, {"contents", "Hi"}}, "Add text box", "FreeText"},
        {{{"type", "stamp"}, {"stamp", "For-Comment"}, {"at", {300, 300}}}, "Add stamp", "Stamp"},
        {{{"type", "polygon"}, {"points", {{10, 10}, {50, 10}, {30, 40}}}}, "Add polygon", "Polygon"},
        {{{"type", "cloud"}, {"points", {{10, 10}, {50, 10}, {30, 40}}}}, "Add cloud", "Polygon"},
        {{{"type", "polyline"}, {"points", {{10, 10}, {50, 10}}}}, "Add connected lines", "PolyLine"},
        {{{"type", "callout"}, {"rect", {200, 200, 300, 240}}, {"to", {100, 300}}}, "Add callout", "FreeText"},
        {{{"type", "caret"}, {"at", {100, 200}}}, "Add inserted text", "Caret"},
        {{{"type", "attachment"}, {"at", {30, 30}}, {"path", "file.txt"}, {"icon", "paperclip"}}, "Add file attachment",
         "FileAttachment"},
        {{{"type", "replace"}, {"find", "one"}, {"contents", "two"}}, "Replace text", nullptr},
    };
    // All cases run on one document, so the count grows by exactly one per case. That holds for
    // the replacement too, which must be undone in one go.
    std::size_t expected_undo = 0;
    for (const Case& c : cases) {
        json args = c.args;
        args["doc"] = id;
        args["page"] = 1;
        SCOPED_TRACE(args.dump());
        const json result = ok("comment_add", args);
        EXPECT_EQ(result["undo"], c.label);
        EXPECT_EQ(document(id).edit_state()->undo.size(), ++expected_undo);
        if (!c.subtype) {
            EXPECT_EQ(result["comment"], (json{{"page", 1}, {"type", "replace"}}));
            continue;
        }
        ASSERT_TRUE(result["comment"]["index"].is_number());
        // Turns the answer's position, counted from 1, into the report's, counted from 0.
        const auto index = result["comment"]["index"].get<std::size_t>() - 1;
        bool found = false;
        for (const auto& comment : document(id).report().annotations)
            if (comment.page == 0 && comment.index == index) {
                EXPECT_EQ(comment.subtype, c.subtype);
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(Comments, GeometryStyleAndStampNames) {
    const auto id = open("s.pdf", sample());
    // Finds the annotation an answer refers to and gives its box in PDF space, where y runs
    // upwards. On the 792-point page a point 200 from the top is y 592, so a caret there spans 584
    // to 592. An all-zero box means no match, which no expected box equals.
    auto rect_of = [&](const json& result) {
        const auto index = result["comment"]["index"].get<std::uint64_t>() - 1;
        const auto page = result["comment"]["page"].get<std::uint64_t>() - 1;
        for (const auto& c : document(id).report().annotations)
            if (c.page == page && c.index == index) return c.rect;
        return render::Box{};
    };
    // A caret hangs 8 points below the insertion point, 8 wide.
    EXPECT_EQ(rect_of(ok("comment_add", {{"doc", id}, {"page", 1}, {"type", "caret"}, {"at", {100, 200}}})),
              (render::Box{96, 584, 104, 592}));
    // On the quarter-turned page a note's icon lands where a 72-dpi image shows it.
    const json note = ok("comment_add", {{"doc", id}, {"page", 2}, {"type", "note"}, {"at", {10, 20}}});
    const render::Box box = rect_of(note);
    EXPECT_NEAR(box[0], 20, 1e-4);  // displayed y runs along PDF x: the icon's top-left is (20, 10)
    EXPECT_NEAR(box[3], 10, 1e-4);

    // Style: opacity and width clamped, fill taken.
    const json square = ok("comment_add", {{"doc", id}, {"page", 1}, {"type", "rectangle"}, {"rect", {10, 10, 60, 60}},
                                           {"opacity", 1.5}, {"width", -3}, {"fill", "yellow"}, {"color", "RED"}});
    const auto details = annot::comment_details(document(id).edit_state()->document, 0,
                                                square["comment"]["index"].get<std::size_t>() - 1);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->opacity, 1);
    // The fallback of -1 makes a missing width fail the test; with 0 it would pass as the clamped
    // value.
    EXPECT_EQ(details->border_width.value_or(-1), 0);
    ASSERT_TRUE(details->colour);
    // "RED" is the palette's own red with a red part of 227, not the pure 255.
    EXPECT_NEAR((*details->colour)[0], 227 / 255.0, 1e-4);

    // Stamp names normalise; a dynamic stamp carries the author's caption.
    const char* spellings[] = {"For-Comment", "for comment", "FOR_COMMENT", "forcomment"};
    // Case, spaces, hyphens and underscores don't matter in a stamp's name, and all four spellings
    // must store the same /Name.
    for (const char* spelling : spellings) {
        const json stamp = ok("comment_add", {{"doc", id}, {"page", 1}, {"type", "stamp"}, {"stamp", spelling}, {"at", {300, 300}}});
        cos::Resolved keep;
        const cos::Dictionary* dict = stored(document(id), 0, stamp["comment"]["index"].get<std::size_t>() - 1, keep);
        ASSERT_TRUE(dict);
        ASSERT_TRUE(dict->get("Name"));
        EXPECT_EQ(dict->get("Name")->as_name()->bytes, "ForComment") << spelling;
    }
    // No stamp is named, and a dynamic one falls back to the approved caption.
    const json dynamic = ok("comment_add", {{"doc", id}, {"page", 1}, {"type", "stamp"}, {"dynamic", true},
                                            {"at", {300, 400}}, {"author", "Ann"}});
    cos::Resolved keep;
    const cos::Dictionary* dict = stored(document(id), 0, dynamic["comment"]["index"].get<std::size_t>() - 1, keep);
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->get("Name")->as_name()->bytes, "QWDynApproved");
    const cos::Object* by = dict->get("QWByLine");
    ASSERT_TRUE(by && by->as_string());
    // A match at position 0 means the text starts with this. The time that follows is left open.
    EXPECT_EQ(std::string(by->as_string()->bytes).rfind("By Ann at ", 0), 0u);
    // The stamp's box has the default size of its caption.
    const render::Box stamp_box = rect_of(dynamic);
    // The stamp was placed by its centre, so its size is checked by the differences of the edges.
    const auto [w, h] = annot::stamp_size(annot::StampKind::DynApproved);
    EXPECT_NEAR(stamp_box[2] - stamp_box[0], w, 1e-3);
    EXPECT_NEAR(stamp_box[3] - stamp_box[1], h, 1e-3);
}

TEST_F(Comments, StampSizesAndNames) {
    EXPECT_EQ(annot::stamp_size(annot::StampKind::Void)[0], 80);  // narrow captions keep the minimum
    EXPECT_EQ(annot::stamp_size(annot::StampKind::Void)[1], 30);
    // Longer captions widen the stamp beyond the minimum of 80, in step with the width of their
    // text at 16 points.
    const double sign_here = annot::stamp_size(annot::StampKind::SignHere)[0];
    EXPECT_NEAR(sign_here, fonts::helvetica_width("SIGN HERE", 16) * 1.12 + 24 + 14, 1e-9);
    // A dynamic stamp is 42 high against 30 for a plain one.
    EXPECT_EQ(annot::stamp_size(annot::StampKind::DynRevised)[1], 42);
    using comments::find_stamp;
    // The flag picks the set of stamps, so one name leads to two kinds. A name without a dynamic
    // version gives nothing rather than the plain stamp.
    EXPECT_EQ(find_stamp("approved", false), annot::StampKind(annot::StampKind::Approved));
    EXPECT_EQ(find_stamp("approved", true), annot::StampKind(annot::StampKind::DynApproved));
    EXPECT_EQ(find_stamp("signhere", false), annot::StampKind(annot::StampKind::SignHere));
    EXPECT_FALSE(find_stamp("draft", true));
    // Icon names ignore case but must be complete: "Pin" is not taken as short for PushPin.
    EXPECT_EQ(annot::AttachmentIcon::from_name("PAPERCLIP"), annot::AttachmentIcon(annot::AttachmentIcon::Paperclip));
    EXPECT_FALSE(annot::AttachmentIcon::from_name("Pin"));
}

// A long document's report is listed while its annotations are counted on another thread: the
// listing is the report's first use and must not be seen half done. Several opens, as it once was
// seen only now and then.
TEST_F(Comments, ReportOfALongDocumentListsEveryCommentItCounts) {
    // One highlight per page makes both numbers 300, so a listing read before it was finished
    // would show up as a shorter one.
    std::vector<PageSpec> pages(300, PageSpec{{"x"}, 0, {kHighlightAnnot}});
    const std::string bytes = text_pdf(pages);
    for (int round = 0; round < 4; ++round) {
        const json info = ok("doc_info", {{"doc", open("long.pdf", bytes)}});
        EXPECT_EQ(info["annotations"].size(), 300u) << round;
        EXPECT_EQ(info["counts"]["annotations"], 300) << round;
    }
}

// A caller that only prints results gets doc_info's text without the tree, and the same text.
TEST_F(Comments, InfoWrittenAsTextIsTheValuesText) {
    // Each page holds a link and then a highlight, which is why the status below goes to position
    // 2.
    std::vector<PageSpec> pages(300, PageSpec{{"x"}, 0, {kLinkAnnot, kHighlightAnnot}});
    const auto id = open("long.pdf", text_pdf(pages));
    ASSERT_TRUE(ok("comment_set_status", {{"doc", id}, {"page", 2}, {"index", 2}, {"status", "accepted"}})
                    .contains("undo"));
    const json value = ok("doc_info", {{"doc", id}});
    ASSERT_EQ(value["links"].size(), 300u);
    // From here the server answers with text instead of a value. The value was fetched beforehand,
    // because it is what the text is compared with.
    server.written_json = true;
    auto result = server.call_tool("doc_info", {{"doc", id}});
    ASSERT_TRUE(result) << result.error().fmt();
    ASSERT_EQ(result->items.size(), 1u);
    const auto* written = std::get_if<ToolOutput::JsonText>(&result->items[0].value);
    ASSERT_TRUE(written);
    // The text comes in pieces that have to be joined first. The comparison gives an empty string
    // when both sides agree, so a failure prints the difference and not two whole documents.
    EXPECT_EQ(test::text_difference(joined(written->pieces), json_text(value, true)), "");

    // A caller that prints each result at once gets a writer instead, that writes the same text.
    server.streamed_json = true;
    // Both switches are on now, and the writer takes precedence over the finished text.
    auto streamed = server.call_tool("doc_info", {{"doc", id}});
    ASSERT_TRUE(streamed) << streamed.error().fmt();
    ASSERT_EQ(streamed->items.size(), 1u);
    const auto* stream = std::get_if<ToolOutput::JsonStream>(&streamed->items[0].value);
    // Checks the alternative and the pointer inside it, since the writer is called through both.
    ASSERT_TRUE(stream && stream->write);
    std::string text;
    (*stream->write)([&](std::string_view piece) { text.append(piece); });
    EXPECT_EQ(test::text_difference(text, json_text(value, true)), "");
    // The MCP answer reads it as it reads written text.
    EXPECT_EQ(mcp::tool_result(*streamed)["structuredContent"], value);
}

// doc_info lists every link it counts: one whose destination leads nowhere, or that has no
// rectangle or readable action, stands where it is in /Annots with no target and a note.
TEST_F(Comments, InfoListsEveryLinkItCounts) {
    // Object 10 has to be the first page's object in the generated file, as the expected target is
    // page 1.
    const std::string to_page = "<< /Subtype /Link /Rect [10 10 20 20] /Dest [10 0 R /Fit] >>";
    const std::vector<std::string> links = {
        to_page,
        "<< /Subtype /Link /Rect [10 30 20 40] /Dest /missing >>",
        "<< /Subtype /Link /Rect [10 50 20 60] /A << /S /GoTo /D (missing) >> >>",
        "<< /Subtype /Link /A << /S /URI /URI (https://a.example) >> >>",
        "<< /Subtype /Link /Rect [10 70 20 80] /A << /URI (https://a.example) >> >>",
        kLinkAnnot,
    };
    // Page 2 gets a dead link before a good one, so numbering has to carry on correctly past a
    // link without a target.
    const auto id = open("l.pdf", text_pdf({PageSpec{{"x"}, 0, links}, PageSpec{{"y"}, 0, {links[1], to_page}}}));
    const json info = ok("doc_info", {{"doc", id}});
    ASSERT_EQ(info["links"].size(), info["counts"]["links"]);
    std::vector<std::pair<int, json>> rows;
    // Each row is the page with the note if the link has one, otherwise its target. Reading the
    // target either way also relies on the key being there for dead links, where it is null.
    for (const json& link : info["links"]) rows.emplace_back(link["page"], link.value("note", link["target"]));
    const json nowhere = "the link's destination leads to no page of the document";
    // Six links on the first page and two on the second, in the order of /Annots, so nothing may
    // be dropped or moved to the end.
    EXPECT_EQ(rows, (std::vector<std::pair<int, json>>{{1, {{"page", 1}}},
                                                       {1, nowhere},
                                                       {1, nowhere},
                                                       {1, "the link has no rectangle"},
                                                       {1, "the link's action can't be read"},
                                                       {1, {{"uri", "https://a.example"}}},
                                                       {2, nowhere},
                                                       {2, {{"page", 1}}}}));
    EXPECT_EQ(info["links"][1]["target"], nullptr);
    // Link boxes are given in PDF space as stored. Measured from the top of the page, as comments
    // are in comment_list, this one would start at 752.
    EXPECT_EQ(info["links"][1]["rect"], (json{10.0, 30.0, 20.0, 40.0}));
    server.written_json = true;
    auto result = server.call_tool("doc_info", {{"doc", id}});
    ASSERT_TRUE(result) << result.error().fmt();
    const auto* written = std::get_if<ToolOutput::JsonText>(&result->items[0].value);
    ASSERT_TRUE(written);
    EXPECT_EQ(test::text_difference(joined(written->pieces), json_text(info, true)), "");
}

TEST_F(Comments, ReferencesListAndReview) {
    const auto id = open("s.pdf", text_pdf({PageSpec{{"hello"}, 0, {kLinkAnnot, kHighlightAnnot}}, PageSpec{{"x"}}}));
    // The highlight comes after a link: index 2.
    json list = ok("comment_list", {{"doc", id}});
    // The link isn't counted as a comment but still takes up the first position.
    ASSERT_EQ(list["count"], 1);
    const json& entry = list["comments"][0];
    EXPECT_EQ(entry["index"], 2);
    EXPECT_EQ(entry["id"], "h1");
    EXPECT_EQ(entry["color"], "#FFFF00");
    // Measured from the top of a 792-point page: 792 - 720 is 72 and 792 - 700 is 92.
    EXPECT_EQ(entry["rect"], (json{72.0, 72.0, 200.0, 92.0}));
    EXPECT_EQ(entry["status"], nullptr);
    EXPECT_EQ(entry["marked"], false);

    // Reference failures.
    struct Refusal {
        json args;
        bool invalid;
        const char* message;
    };
    // Page 0 and index -3 are raised to 1, as the message shows; the link sits there, so there is
    // still no comment. Document 0 is an invalid argument, while 9 is a proper id that names
    // nothing and so a plain failure.
    const Refusal refusals[] = {
        {{{"page", 0}, {"index", -3}}, false, "there is no comment 1 on page 1 (see comment_list)"},
        {{{"id", 5}}, true, "id must be a string"},
        {{{"id", "x\"y"}}, false, R"(no comment with id "x\"y" (see comment_list))"},
        {{{"page", 1.5}, {"index", 2}}, true, "page must be an integer"},
        {{{"page", 1}}, true, "pass the comment's id, or page and index"},
        {{{"doc", 0}}, true, "doc must be positive"},
        {{{"doc", 9}}, false, "no open document with id 9 (see doc_list)"},
    };
    for (const Refusal& r : refusals) {
        json args = r.args;
        // Cases about the document bring their own id, which must not be overwritten.
        if (!args.contains("doc")) args["doc"] = id;
        SCOPED_TRACE(args.dump());
        auto got = call("comment_delete", args);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().is_invalid_argument(), r.invalid);
        EXPECT_EQ(got.error().fmt(), r.message);
    }

    // Statuses and check marks: the last of each counts.
    EXPECT_EQ(ok("comment_set_status", {{"doc", id}, {"id", "h1"}, {"status", "Accepted"}})["undo"], "Set status Accepted");
    // An id wins over page and index that name nothing.
    ok("comment_set_status", {{"doc", id}, {"id", "h1"}, {"page", 2}, {"index", 7}, {"status", "REJECTED"}});
    // The status was passed in capitals and comes back in its standard spelling.
    EXPECT_EQ(ok("comment_list", {{"doc", id}})["comments"][0]["status"], "Rejected");
    // A null `marked` counts as left out, and leaving it out sets the mark.
    EXPECT_EQ(ok("comment_mark", {{"doc", id}, {"page", 1}, {"index", 2}, {"marked", nullptr}})["undo"], "Mark with checkmark");
    list = ok("comment_list", {{"doc", id}});
    // Status and check mark are kept apart: adding the mark leaves the earlier status standing.
    EXPECT_EQ(list["comments"][0]["status"], "Rejected");
    EXPECT_EQ(list["comments"][0]["marked"], true);
    EXPECT_EQ(ok("comment_mark", {{"doc", id}, {"id", "h1"}, {"marked", false}})["undo"], "Remove checkmark");
    EXPECT_EQ(ok("comment_list", {{"doc", id}})["comments"][0]["marked"], false);
    // Case is ignored in a status, but surrounding spaces are not trimmed.
    auto bad_status = call("comment_set_status", {{"doc", id}, {"id", "h1"}, {"status", " accepted"}});
    ASSERT_FALSE(bad_status);
    EXPECT_EQ(bad_status.error().fmt(), R"(unknown status " accepted")");

    // Replies: listed under the comment, never on their own; an empty author stays empty.
    ok("comment_reply", {{"doc", id}, {"id", "h1"}, {"text", "first"}});
    // An author that is left out gets the default name, while an empty one is taken as given; the
    // two replies below show the difference.
    ok("comment_reply", {{"doc", id}, {"id", "h1"}, {"text", "second"}, {"author", ""}});
    list = ok("comment_list", {{"doc", id}});
    ASSERT_EQ(list["count"], 1);
    const json& replies = list["comments"][0]["replies"];
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]["contents"], "first");
    EXPECT_EQ(replies[0]["author"], "Quirewell");
    EXPECT_EQ(replies[1]["author"], nullptr);  // passed on empty; the comment layer writes no /T then
    // Copied before the comment is deleted, to show afterwards that the reply can't be reached on
    // its own.
    const std::string reply_id = replies[0]["id"];
    // A page past the end gives an empty list and no error, whereas a number below 1 is raised to
    // the first page, which has the one comment.
    EXPECT_EQ(ok("comment_list", {{"doc", id}, {"page", 1000}})["count"], 0);
    EXPECT_EQ(ok("comment_list", {{"doc", id}, {"page", -2}})["count"], 1);

    // Deleting the comment takes its replies with it.
    EXPECT_EQ(ok("comment_delete", {{"doc", id}, {"id", "h1"}})["undo"], "Delete comment");
    auto gone = call("comment_delete", {{"doc", id}, {"id", reply_id}});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().fmt(), fmt::format("no comment with id \"{}\" (see comment_list)", reply_id));
    EXPECT_EQ(ok("comment_list", {{"doc", id}})["count"], 0);
}

TEST_F(Comments, EditingStepsLocksAndHiding) {
    const auto id = open("s.pdf", text_pdf({PageSpec{{"hello"}, 0, {kHighlightAnnot}}}));
    // Merged into each call's arguments, so every case addresses the same highlight by its id and
    // not by a position.
    const json ref{{"doc", id}, {"id", "h1"}};
    struct Case {
        json args;
        const char* label;
    };
    // One call makes one step however many properties it changes. If the text changes too, the
    // label is that of the text edit. The last case's null contents count as left out, leaving a
    // resize.
    const Case cases[] = {
        {{{"contents", "new"}}, "Edit comment"},
        {{{"color", "blue"}}, "Change comment properties"},
        {{{"color", "blue"}, {"opacity", 0.5}, {"width", 2}}, "Change comment properties"},
        {{{"contents", "both"}, {"color", "green"}}, "Edit comment"},
        {{{"move", {10, 20}}}, "Move comment"},
        {{{"rect", {10, 10, 100, 40}}, {"contents", nullptr}}, "Resize comment"},
    };
    for (const Case& c : cases) {
        json args = c.args;
        args.update(ref);
        const auto before = document(id).edit_state()->undo.size();
        auto got = call("comment_edit", args);
        // Compared as a string because two char pointers would be compared by address.
        if (std::string(c.label) == "Resize comment") {
            // Highlights can't be resized: the comment layer's refusal, nothing changed.
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().fmt(), "Highlight comments can't be resized");
            EXPECT_EQ(document(id).edit_state()->undo.size(), before);
            continue;
        }
        ASSERT_TRUE(got) << args.dump() << ": " << got.error().fmt();
        EXPECT_EQ((*got)["undo"], c.label) << args.dump();
        EXPECT_EQ(document(id).edit_state()->undo.size(), before + 1) << args.dump();
    }
    // The move went 10 right and 20 down the page.
    const auto& moved = document(id).report().annotations.front();
    // 10 to the right takes x from 72 to 82, and 20 down the page lowers y from 700 to 680, since
    // PDF space runs upwards. The size stays 128 by 20.
    EXPECT_EQ(moved.rect, (render::Box{82, 680, 210, 700}));
    EXPECT_EQ(moved.contents, "both");

    // Arguments that are all null amount to none at all. A valid text next to a malformed move is
    // refused as a whole, so no part of an edit goes through alone.
    const std::pair<json, const char*> refusals[] = {
        {json::object(), "nothing to change: pass contents, color, opacity, width, rect or move"},
        {{{"contents", nullptr}, {"color", nullptr}, {"opacity", nullptr}, {"width", nullptr}, {"rect", nullptr},
          {"move", nullptr}},
         "nothing to change: pass contents, color, opacity, width, rect or move"},
        {{{"opacity", "x"}}, "opacity must be a number"},
        {{{"contents", "x"}, {"move", {1}}}, "move must be an array of 2 numbers"},
        {{{"color", "teal"}}, R"("teal" is not a colour (use #RRGGBB or a name))"},
    };
    const auto steps = document(id).edit_state()->undo.size();
    for (const auto& [extra, message] : refusals) {
        json args = extra;
        args.update(ref);
        auto got = call("comment_edit", args);
        ASSERT_FALSE(got) << args.dump();
        EXPECT_EQ(got.error().fmt(), message);
    }
    EXPECT_EQ(document(id).edit_state()->undo.size(), steps);

    // Locked: no moving or deleting; unlocking lifts it.
    EXPECT_EQ(ok("comment_lock", ref)["undo"], "Lock comment");
    json move = ref;
    // A well-formed move, so the refusal can only come from the lock.
    move["move"] = {1, 1};
    auto locked = call("comment_edit", move);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().fmt(), "the comment is locked");
    EXPECT_EQ(ok("comment_list", {{"doc", id}})["comments"][0]["locked"], true);
    // The number 1 isn't taken as true, and the comment remains locked until the call below lifts
    // it.
    auto bad = call("comment_lock", {{"doc", id}, {"id", "h1"}, {"locked", 1}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().fmt(), "locked must be true or false");
    EXPECT_EQ(ok("comment_lock", {{"doc", id}, {"id", "h1"}, {"locked", false}})["undo"], "Unlock comment");

    // Hiding is a view setting: no step, no dirt.
    ok("doc_save", {{"doc", id}});
    // The document was saved just before, so it is clean here and any change made by hiding would
    // show.
    const auto saved_steps = document(id).edit_state()->undo.size();
    EXPECT_EQ(ok("comments_hide", {{"doc", id}}), (json{{"hidden", true}}));
    EXPECT_TRUE(document(id).render_options().comments_hidden);
    EXPECT_EQ(ok("comments_hide", {{"doc", id}, {"hidden", false}}), (json{{"hidden", false}}));
    EXPECT_FALSE(document(id).render_options().comments_hidden);
    EXPECT_FALSE(document(id).dirty());
    EXPECT_EQ(document(id).edit_state()->undo.size(), saved_steps);
}

TEST_F(Comments, JsonOfOneComment) {
    // A quarter-turned page: a comment at the box's lower-left shows at the top-left.
    const std::string corner =
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 20] /C [0.5 0.999 0] /M (D:20240102030405Z) >>";
    // The annotation has no /NM and no author, and the page is turned a quarter, which sends its
    // box through the conversion to displayed coordinates.
    const auto id = open("r.pdf", text_pdf({PageSpec{{"x"}, 90, {corner}}}));
    const json entry = ok("comment_list", {{"doc", id}})["comments"][0];
    // On this page displayed x runs along PDF y and displayed y along PDF x, so [0 0 10 20]
    // becomes 20 wide and 10 high.
    EXPECT_EQ(entry["rect"], (json{0.0, 0.0, 20.0, 10.0}));
    // Parts are rounded, not cut off: 0.5 x 255 is 127.5 and gives 80 in hex, and 0.999 x 255 is
    // 254.7 and gives FF.
    EXPECT_EQ(entry["color"], "#80FF00");
    // The date is shown to the minute; the 5 seconds are dropped.
    EXPECT_EQ(entry["modified"], "2024-01-02 03:04");
    EXPECT_EQ(entry["type"], "Square");
    EXPECT_EQ(entry["author"], nullptr);
    EXPECT_EQ(entry["id"], nullptr);
    // Without an id a comment has no replies, status or mark.
    EXPECT_EQ(entry["replies"], json::array());
}

TEST_F(Comments, FillAndSignItems) {
    const auto id = open("s.pdf", sample());
    // New annotations go to the end of the page, so the highest position is the latest one. That
    // works here because every item is added to page 1.
    auto last_rect = [&]() {
        const render::AnnotationInfo* newest = nullptr;
        for (const auto& c : document(id).report().annotations)
            if (!newest || c.index > newest->index) newest = &c;
        return newest ? newest->rect : render::Box{};
    };
    struct Case {
        json args;
        const char* label;
        render::Box rect;  // PDF space; all zero: not checked
    };
    // A point 100 from the top is y 692. The check mark and the line are centred on it, x 94 to
    // 106 and 82 to 118, while text hangs from it with its top left corner there and is 20 wide
    // even when empty. The date ignores its `text`, so a number there does no harm.
    const Case cases[] = {
        {{{"type", "check"}, {"at", {100, 100}}}, "Add checkmark", {94, 686, 106, 698}},
        {{{"type", "line"}, {"at", {100, 100}}}, "Add line", {82, 690, 118, 694}},
        {{{"type", "text"}, {"at", {100, 100}}, {"text", ""}}, "Add text", {100, 674, 120, 692}},
        {{{"type", "date"}, {"at", {100, 100}}, {"text", 5}}, "Add text", {}},
        {{{"type", "signature"}, {"at", {100, 100}}, {"text", "Ann Lee"}}, "Add signature", {}},
        {{{"type", "initials"}, {"at", {100, 100}}, {"text", "AL"}}, "Add signature", {}},
    };
    for (const Case& c : cases) {
        json args = c.args;
        args["doc"] = id;
        args["page"] = 1;
        SCOPED_TRACE(args.dump());
        const json result = ok("fill_sign_add", args);
        EXPECT_EQ(result["undo"], c.label);
        if (c.rect != render::Box{}) {
            EXPECT_EQ(last_rect(), c.rect);
        }
    }
    // Today's date, month/day/year without leading zeros.
    bool dated = false;
    // The base class's fixed clock makes this the current day. It is also the proof that the date
    // item didn't use the 5 it was passed.
    for (const auto& comment : document(id).report().annotations) dated |= comment.contents == "11/14/2023";
    EXPECT_TRUE(dated);

    // Blank text is refused for a signature, although an empty text item was accepted above. The
    // author's type is checked even for a check mark, and "Text" fails because types are
    // case-sensitive.
    const std::pair<json, const char*> refusals[] = {
        {{{"type", "Text"}, {"at", {1, 1}}}, R"(unknown type "Text")"},
        {{{"type", "signature"}, {"at", {1, 1}}, {"text", "   "}}, "text has nothing to draw"},
        {{{"type", "text"}, {"at", {1, 1}}}, "missing argument text"},
        {{{"type", "check"}, {"at", {1, 1}}, {"author", false}}, "author must be a string"},
    };
    const auto steps = document(id).edit_state()->undo.size();
    for (const auto& [extra, message] : refusals) {
        json args = extra;
        args["doc"] = id;
        args["page"] = 1;
        auto got = call("fill_sign_add", args);
        ASSERT_FALSE(got) << args.dump();
        EXPECT_EQ(got.error().fmt(), message);
    }
    EXPECT_EQ(document(id).edit_state()->undo.size(), steps);
    // The dispatcher asks for `at` first; the tool's own words stand behind it.
    auto no_at = comments::fill_sign_add(server, {{"doc", id}, {"page", 1}, {"type", "check"}});
    ASSERT_FALSE(no_at);
    EXPECT_EQ(no_at.error().fmt(), "Fill & Sign needs `at`");
}

TEST_F(Comments, CustomStampsFromPdfPages) {
    const auto id = open("s.pdf", sample());
    // One page larger than a stamp may be and one smaller, to cover both shrinking and keeping the
    // size. The extra dot in the name matters to the stem checks below.
    put("logo.final.pdf", text_pdf({PageSpec{{"LOGO"}, 0, {}, 1000, 500}, PageSpec{{"small"}, 0, {}, 50, 80}}));
    // Returns a copy, because the next stamp changes the report. The page needs at least one
    // annotation, so it is called only after a stamp was added.
    auto newest = [&] {
        const auto& list = document(id).report().annotations;
        const render::AnnotationInfo* found = nullptr;
        for (const auto& c : list)
            if (!found || c.index > found->index) found = &c;
        return *found;
    };
    // A `file_page` below 1 is raised to the first page, here the large one.
    EXPECT_EQ(ok("stamp_custom", {{"doc", id}, {"page", 1}, {"path", "logo.final.pdf"}, {"at", {306, 396}}, {"file_page", -4}})["undo"],
              "Add stamp");
    render::AnnotationInfo big = newest();
    // The centre is 306 across and 792 - 396 = 396 up, so the box reaches 100 to each side and 50
    // up and down.
    EXPECT_EQ(big.rect, (render::Box{206, 346, 406, 446}));  // 1,000 × 500 shrunk to 200 × 100
    ok("stamp_custom", {{"doc", id}, {"page", 1}, {"path", "logo.final.pdf"}, {"at", {100, 100}}, {"file_page", 2}});
    // The centre is y 692, and half of 50 x 80 around it gives 75 to 125 and 652 to 732.
    EXPECT_EQ(newest().rect, (render::Box{75, 652, 125, 732}));  // small pages keep their size

    auto missing = comments::stamp_custom(server, {{"doc", id}, {"page", 1}, {"path", "logo.final.pdf"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().fmt(), "a stamp (its centre) needs `at`");
    // A page past the end is not lowered to the last one but fails, and as a failure of the work
    // rather than an invalid argument.
    auto beyond = call("stamp_custom", {{"doc", id}, {"page", 1}, {"path", "logo.final.pdf"}, {"at", {1, 1}}, {"file_page", 9}});
    ASSERT_FALSE(beyond);
    EXPECT_TRUE(beyond.error().is_failed());

    // Cuts at the last dot wherever it stands, so a name that is only an extension leaves nothing.
    EXPECT_EQ(comments::name_stem("logo.final.png"), "logo.final");
    EXPECT_EQ(comments::name_stem(".png"), "");
    EXPECT_EQ(comments::name_stem("logo"), "logo");
    // This stem follows other rules: folders are dropped, ".pdf" and ".." stay whole as a leading
    // dot starts no extension, and a name that isn't valid UTF-8 gives an empty stem.
    const std::pair<const char*, const char*> stems[] = {
        {"minutes.final.pdf", "minutes.final"}, {".pdf", ".pdf"}, {"..", ".."}, {"dir/a.b.pdf", "a.b"},
        {"plain", "plain"}, {"bad\xff.pdf", ""},
    };
    for (const auto& [name, stem] : stems) EXPECT_EQ(comments::summary_stem(name), stem) << name;
}

TEST_F(Comments, SummaryIsANewDocument) {
    const auto id = open("minutes.final.pdf", text_pdf({PageSpec{{"hello"}, 0, {kHighlightAnnot}}}));
    // The sort key is accepted in any case, but it has to be one of the known words: "authors" is
    // refused below.
    const json result = ok("comments_summarize", {{"doc", id}, {"sort", "AUTHOR"}});
    EXPECT_EQ(result["document"]["name"], "Summary of comments on minutes.final.pdf");
    // The summary exists only in memory so far and therefore counts as unsaved, while the document
    // it was made from stays clean.
    EXPECT_EQ(result["document"]["dirty"], true);
    EXPECT_FALSE(document(id).dirty());
    const std::pair<json, const char*> refusals[] = {
        {"authors", R"(unknown sort "authors")"},
        {3, "sort must be a string"},
    };
    for (const auto& [sort, message] : refusals) {
        auto got = call("comments_summarize", {{"doc", id}, {"sort", sort}});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().fmt(), message);
    }
    // Given `out`, the summary goes to a file and is not opened, so the answer has no document to
    // name.
    const json written = ok("comments_summarize", {{"doc", id}, {"out", "summary.pdf"}});
    EXPECT_TRUE(fs::exists(dir / "summary.pdf"));
    EXPECT_FALSE(written.contains("document"));
}

TEST_F(Comments, DamagedFilesAreListed) {
    // The folder is set when the test is built. Without it the test is skipped and not passed, so
    // its absence stays visible in the results.
    const fs::path corpus = fs::path(QW_CORPUS_DIR) / "damaged";
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Each sample is copied under the same name into the server's folder, so the damaged
        // originals are never opened in place.
        fs::copy_file(entry.path(), dir / "damaged.pdf", fs::copy_options::overwrite_existing);
        auto opened = call("doc_open", {{"path", "damaged.pdf"}});
        // A file too damaged to open is an accepted outcome. Once one does open, though, both
        // listings must succeed and agree with their own counts.
        if (!opened) continue;
        const json doc{{"doc", (*opened)["doc"]}};
        auto comments = call("comment_list", doc);
        ASSERT_TRUE(comments) << comments.error().fmt();
        EXPECT_EQ((*comments)["count"], (*comments)["comments"].size());
        auto links = call("link_list", doc);
        ASSERT_TRUE(links) << links.error().fmt();
        EXPECT_EQ((*links)["count"], (*links)["links"].size());
        // Closed in every round so that the next copy doesn't overwrite a file that is still open.
        // Discarding lets it close whether or not the document counts as changed.
        ok("doc_close", {{"doc", (*opened)["doc"]}, {"discard_changes", true}});
    }
    // After the whole folder the server must still answer, so damage in one file may not spoil
    // later calls.
    EXPECT_TRUE(call("doc_list", json::object()));
}

}  // namespace
}  // namespace qw::automation
