/*
 * Runs edits and batches through apply_to on small documents built in memory, then checks the
 * returned error or reads the changed document back through the page, form and comment libraries.
 * The EditContext passed along holds the seed and a use counter, which an edit that names a
 * comment moves on, so a context shared by several calls carries state between them. Errors are
 * compared whole where their content matters, and by kind where only their source does. Page order
 * can't be seen from a count, so it is checked on the text that pdftotext extracts from the saved
 * file.
 */
#include "quirewell/engine/edit_op.hpp"

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "picture_fixture.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/engine/edit_context.hpp"
#include "quirewell/engine/protection.hpp"
#include "quirewell/engine/script_host.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/organize/operations.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/outline.hpp"

namespace qw::engine {
namespace {

using namespace fixture;

// Wraps the text twice, as an edit-layer error inside an engine error, because the comparison with
// the result of apply_to is on whole errors and not on printed text.
Error edit_message(std::string text) { return Error::edit(edit::Error::message(std::move(text))); }

std::string text_pages_pdf(const std::vector<std::string>& words) { return PdfBuilder::text_pages(words).build(); }

// An edit that would leave the document as it was is reported as a failure, not as a silent
// success.
TEST(Dispatch, ArmsThatFindNothingToDoFail) {
    cos::Document plain = load(pages_pdf(2));
    forms::NewField text{forms::NewField::Text{}};
    // Puts Total on page 0, so the DuplicateField row, which asks for page 0 alone, has no page
    // left to add it to.
    ASSERT_TRUE(forms::add_field(plain, 0, {100, 100, 200, 130}, text, std::string("Total")));

    // Stamp kind 7 is not rejected as a bad number: it matches no stamp and gives the same error
    // as kinds 0 and 1 on a document without stamps.
    const struct {
        const char* what;
        EditOp edit;
        Error error;
    } cases[] = {
        {"watermark", RemoveStamps{1}, edit_message("there is nothing to remove")},
        {"header", RemoveStamps{0}, edit_message("there is nothing to remove")},
        {"unknown stamp kind", RemoveStamps{7}, edit_message("there is nothing to remove")},
        {"links of all pages", RemoveAllLinks{}, edit_message("there are no links to remove")},
        {"links of one page", RemoveAllLinks{PageList{1}}, edit_message("there are no links to remove")},
        {"no groups", CreateLinks{}, edit_message("no web addresses were found")},
        {"field already there", DuplicateField{"Total", {0}},
         Error::forms(forms::Error::invalid_value("Total is already on those pages"))},
        {"not encrypted", RemoveSecurity{}, Error::protection("the document isn't protected")},
    };
    for (const auto& c : cases) {
        // Each case starts from its own copy of the document and a new context, so no row depends
        // on the ones before it.
        cos::Document doc = plain;
        EditContext context;
        const auto done = apply_to(doc, c.edit, context);
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error(), c.error) << c.what << ": " << to_string(done.error());
    }
    // The message prints unchanged.
    EXPECT_EQ(to_string(edit_message("there is nothing to remove")).find("there is nothing to remove") !=
                  std::string::npos,
              true);
}

TEST(Dispatch, DuplicateFieldOntoNewPagesSucceeds) {
    cos::Document doc = load(pages_pdf(2));
    forms::NewField text{forms::NewField::Text{}};
    ASSERT_TRUE(forms::add_field(doc, 0, {100, 100, 200, 130}, text, std::string("Total")));
    EditContext context;
    // Page 0 already has the field and page 1 doesn't. One new page is enough for success: the
    // page already covered is skipped, which gives two widgets and not three, and both belong to
    // the one field Total.
    const auto done = apply_to(doc, DuplicateField{"Total", {0, 1}}, context);
    ASSERT_TRUE(done) << to_string(done.error());
    const auto fields = forms::collect_fields(doc);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].widgets.size(), 2u);
}

TEST(Dispatch, BatchStopsAtTheFirstError) {
    cos::Document doc = load(pages_pdf(3));
    EditContext context;
    // The middle edit is the one that fails. A deletion stands on either side of it, so the final
    // page count tells which of them ran.
    const Batch batch{"Two edits", {DeletePages{{0}}, AddBookmark{{}, 0, "Gone", 9}, DeletePages{{0}}}};
    const auto done = apply_to(doc, batch, context);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, Error::Kind::Bookmarks);

    // The same error as the bookmark edit alone gives after the deletion; the edit after it never ran.
    cos::Document expected = load(pages_pdf(3));
    // Repeats the first deletion by hand, so the direct call meets a document of two pages, just
    // as the bookmark edit in the batch did.
    ASSERT_TRUE(organize::delete_pages(expected, {0}));
    const auto direct = organize::add_bookmark(expected, {}, 0, "Gone", 9);
    ASSERT_FALSE(direct);
    EXPECT_EQ(done.error(), Error::bookmarks(direct.error()));
    // Three pages less one is two. The count would be 3 if the failure had undone the first
    // deletion and 1 if the last edit had run. A caller that wants all or nothing must therefore
    // keep its own copy of the document.
    EXPECT_EQ(*organize::page_count(doc), 2u);
}

TEST(Dispatch, InsertPagesWithoutAListInsertsEveryPageInOrder) {
    if (!qw::testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    cos::Document doc = load(text_pages_pdf({"First", "Last"}));
    EditContext context;
    // The final 1 is the insert position, counted in pages that stay in front: First, then the
    // three new pages, then Last, 2 + 3 = 5 in all.
    const InsertPages insert{"other.pdf", shared(text_pages_pdf({"Alpha", "Bravo", "Charlie"})), std::nullopt, 1};
    const auto done = apply_to(doc, insert, context);
    ASSERT_TRUE(done) << to_string(done.error());
    ASSERT_EQ(*organize::page_count(doc), 5u);

    const TempFile file(saved(doc));
    // Starts at a failing value, so the check below can't pass unless run stores a real exit
    // status.
    int status = -1;
    const std::string text = run(fmt::format("pdftotext -layout '{}' -", file.path()), &status);
    ASSERT_EQ(status, 0) << text;
    // pdftotext ends each page with a form feed, so every \f in the pattern demands a page break
    // between two words. [^] matches any character, line breaks included, which a dot would not.
    const std::regex order("First[^]*\f[^]*Alpha[^]*\f[^]*Bravo[^]*\f[^]*Charlie[^]*\f[^]*Last");
    EXPECT_TRUE(std::regex_search(text, order)) << text;

    // A chosen list is inserted in its own order after page 1; a page the source lacks is the page library's error.
    cos::Document chosen = load(text_pages_pdf({"First"}));
    InsertPages some = insert;
    // Indexes count from 0 in the source file, so {2, 0} picks Charlie and then Alpha.
    some.source_pages = PageList{2, 0};
    ASSERT_TRUE(apply_to(chosen, some, context));
    const TempFile chosen_file(saved(chosen));
    const std::string chosen_text = run(fmt::format("pdftotext -layout '{}' -", chosen_file.path()), &status);
    EXPECT_TRUE(std::regex_search(chosen_text, std::regex("First[^]*\fCharlie[^]*\fAlpha"))) << chosen_text;
    // The source has pages 0 to 2, so 5 is out of range. The file itself can be read, which is why
    // the kind is Pages and not CouldNotUse.
    some.source_pages = PageList{5};
    EXPECT_EQ(apply_to(chosen, some, context).error().kind, Error::Kind::Pages);
}

TEST(Dispatch, OtherFilesAreCheckedFirst) {
    EditContext context;
    // A null byte pointer is reported in the same way as bytes that aren't a PDF. In the
    // ReplacePages row page 0 exists in the target, so the error can only come from the source.
    const struct {
        EditOp edit;
    } cases[] = {
        {InsertPages{"x.pdf", shared(std::string("not a pdf at all")), std::nullopt, 0}},
        {ReplacePages{{0}, "x.pdf", shared(std::string("not a pdf at all")), {0}}},
        {InsertPages{"x.pdf", nullptr, std::nullopt, 0}},
    };
    for (const auto& c : cases) {
        cos::Document doc = load(pages_pdf(1));
        const auto done = apply_to(doc, c.edit, context);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind, Error::Kind::CouldNotUse) << to_string(done.error());
    }
}

TEST(Dispatch, CommentNamesDifferWithinABatchAndBetweenSeeds) {
    // The shape of a version 4 UUID in lower case: a 4 opens the third group, and 8, 9, a or b
    // opens the fourth.
    const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    annot::NewComment note;
    note.contents = "Check this";
    note.author = "Ann";

    cos::Document doc = load(pages_pdf(1));
    EditContext context;
    context.seed = 7;
    context.mod_date = "D:20250105150700Z";
    const auto done = apply_to(doc, Batch{"Notes", {AddComment{note}, AddComment{note}}}, context);
    ASSERT_TRUE(done) << to_string(done.error());
    // Each name takes two draws, so two notes bring the counter to 4. The moving counter is what
    // gives equal notes under one seed different names.
    EXPECT_EQ(context.seed_uses, 4u);
    auto comments = annot::list_comments(doc);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_NE(comments[0].name, comments[1].name);
    // A comment without a name becomes an empty string here and fails the pattern.
    for (const auto& c : comments) EXPECT_TRUE(std::regex_match(c.name.value_or(""), shape)) << c.name.value_or("");

    // The same edit in another apply with another seed gets another name.
    cos::Document again = load(pages_pdf(1));
    EditContext other;
    other.seed = 8;
    ASSERT_TRUE(apply_to(again, AddComment{note}, other));
    EXPECT_EQ(other.seed_uses, 2u);
    const auto more = annot::list_comments(again);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_TRUE(std::regex_match(more[0].name.value_or(""), shape)) << more[0].name.value_or("");
    // Both names were the first of their context, drawn from the same counter values, so only the
    // seeds 7 and 8 set them apart.
    EXPECT_NE(more[0].name, comments[0].name);

    // Edits that take no name leave the counter alone.
    EditContext untouched;
    // Locks the first note that the batch above put on page 0.
    ASSERT_TRUE(apply_to(doc, SetLocked{0, 0, true}, untouched));
    EXPECT_EQ(untouched.seed_uses, 0u);
}

TEST(Dispatch, ProtectionCanBeRemovedAgain) {
    cos::Document doc = load(pages_pdf(1));
    EditContext context;
    ProtectRequest request;
    request.open_password = "open";
    ASSERT_TRUE(apply_to(doc, ProtectWithPassword{request}, context));
    EXPECT_TRUE(doc.is_encrypted());
    const auto removed = apply_to(doc, RemoveSecurity{}, context);
    ASSERT_TRUE(removed) << to_string(removed.error());
    EXPECT_FALSE(doc.is_encrypted());
    // Removing twice is an error: after the first removal the document counts as never protected.
    EXPECT_EQ(apply_to(doc, RemoveSecurity{}, context).error(), Error::protection("the document isn't protected"));
}

TEST(Dispatch, PageListCountsEveryPage) {
    EXPECT_EQ(page_list(load(pages_pdf(3))), (PageList{0, 1, 2}));
    EXPECT_EQ(page_list(load(PdfBuilder::minimal().build())).size(), 1u);
    PdfBuilder no_tree;
    // A catalog without a /Pages entry has no page tree. The list is then empty, and the caller
    // gets no error.
    no_tree.add(1, "<< /Type /Catalog >>");
    EXPECT_TRUE(page_list(load(no_tree.build())).empty());
}

TEST(ScriptOutputAppend, ExtendsEachListInOrder) {
    ScriptOutput collected;
    collected.alerts = {"a"};
    collected.console = {"c1"};
    collected.errors = {"e1"};
    ScriptOutput run;
    run.alerts = {"b", "c"};
    run.console = {"c2"};
    run.effects.push_back(js::effect::Beep{});
    run.errors = {"e2"};
    collected.append(run);
    EXPECT_EQ(collected.alerts, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(collected.console, (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(collected.effects.size(), 1u);
    EXPECT_EQ(collected.errors, (std::vector<std::string>{"e1", "e2"}));
    // Appending an empty output must not clear or change what was collected.
    collected.append({});
    EXPECT_EQ(collected.alerts.size(), 3u);
}

}  // namespace
}  // namespace qw::engine
