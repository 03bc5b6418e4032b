/*
 * Checks joining documents into one, extracting pages, giving attachments unique names and
 * splitting a page count into ranges. The PDFs to join are built as text and loaded by shared();
 * combine takes each as a title, a document pointer and an optional page list, where no list means
 * the whole document and an empty one no pages. One pointer given twice is handled differently
 * from two loads of the same text, so several tests run both and compare the results. Combined
 * documents are read back through the object model, then saved and checked with outside tools if
 * these are installed.
 */
#include "fixture.hpp"
#include "quirewell/organize/combine.hpp"
#include "quirewell/organize/outline.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

// Each call loads the text anew, so shared(b) twice gives two unrelated documents. A test that
// means one document given twice has to keep the pointer and pass it again.
std::shared_ptr<const cos::Document> shared(const testing::PdfBuilder& b) {
    return std::make_shared<const cos::Document>(load(b));
}

// Pages labelled with the prefix; with `bookmarks`, two bookmarks to its last and first page.
testing::PdfBuilder source(std::size_t pages, const std::string& label, bool bookmarks, bool attachment) {
    std::string catalog;
    if (bookmarks) catalog += "/Outlines 50 0 R ";
    if (attachment) catalog += "/Names << /EmbeddedFiles << /Names [(data.csv) 60 0 R] >> >> ";
    testing::PdfBuilder b = testing::pages_pdf(pages, catalog, label);
    if (bookmarks) {
        b.add(50, "<< /Type /Outlines /First 51 0 R /Last 52 0 R /Count 2 >>");
        // Page objects have the odd numbers from 3 on, so the last of 3 pages is 3 + 2 * 2 = 7.
        // The bookmarks run against the page order, so a target guessed from a bookmark's position
        // would be wrong.
        b.add(51, fmt::format("<< /Title (last) /Parent 50 0 R /Next 52 0 R /Dest [{} 0 R /Fit] >>", 3 + 2 * (pages - 1)));
        b.add(52, "<< /Title (first) /Parent 50 0 R /Prev 51 0 R /Dest [3 0 R /Fit] >>");
    }
    if (attachment) {
        b.add(60, "<< /Type /Filespec /F (data.csv) /UF (data.csv) /EF << /F 61 0 R >> >>");
        // The label is also the file's content, so attachments of the same name from different
        // sources still differ.
        b.add(61, fmt::format("<< /Type /EmbeddedFile /Length {} >>\nstream\n{}\nendstream", label.size(), label));
    }
    return b;
}

// Gives the titles of the outermost bookmarks in order, or an empty list for a document without an
// outline. The root is marked as visited before the walk begins.
std::vector<std::string> top_titles(const cos::Document& doc) {
    std::vector<std::string> out;
    const auto root = outline_root(doc);
    if (!root) return out;
    VisitedIds visited{*root};
    for (cos::ObjectId id : outline_children(doc, root->number, visited))
        out.push_back(cos::decode_text_string(doc.get(id)->dict()->get("Title")->as_string()->bytes));
    return out;
}

TEST(Combine, PagesOutlineAndPageMode) {
    auto a = shared(source(3, "A", false, false));
    auto b = shared(source(2, "B", true, false));
    auto combined = combine({{"A", a, std::nullopt}, {"B", b, std::nullopt}});
    ASSERT_TRUE(combined);
    const cos::Document& doc = *combined;
    EXPECT_EQ(page_count(doc).value_or(0), 5u);
    EXPECT_EQ(top_titles(doc), (std::vector<std::string>{"A", "B"}));
    const cos::Dictionary& catalog = *doc.get(*doc.root_ref())->dict();
    EXPECT_EQ(text(*catalog.get("PageMode")), "/UseOutlines");
    const cos::ObjectId root = *outline_root(doc);
    // The root counts the entries that show when the outline is first opened: the two source
    // items. B's own two bookmarks are counted in its item as -2, the minus marking it as closed.
    EXPECT_EQ(doc.get(root)->dict()->get_integer("Count"), 2);
    const auto pages = collect_pages(doc);
    const cos::Dictionary& item_a = *doc.get(*doc.get(root)->dict()->get_reference("First"))->dict();
    EXPECT_EQ(text(*item_a.get("Dest")), "[" + cos::to_string((*pages)[0].id) + " /Fit]");
    EXPECT_FALSE(item_a.contains_key("First"));
    const cos::Dictionary& item_b = *doc.get(*doc.get(root)->dict()->get_reference("Last"))->dict();
    EXPECT_EQ(item_b.get_integer("Count"), -2);
    const cos::Dictionary& b_first = *doc.get(*item_b.get_reference("First"))->dict();
    // B's first bookmark goes to B's last page, which has index 3 + 1 = 4 once A's three pages
    // precede it.
    EXPECT_EQ(text(*b_first.get("Dest")), "[" + cos::to_string((*pages)[4].id) + " /Fit]");

    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);
    if (qw::testing::have_tool("pdftotext")) {
        EXPECT_EQ(testing::page_texts(file, 5), (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2"}));
    }
    if (qw::testing::have_tool("qpdf")) {
        // Spaces and line breaks are removed so that the search does not depend on how the JSON is
        // laid out. The quotes around the title keep "A" from matching inside a longer one.
        const std::string json = testing::run(fmt::format("qpdf --json --json-key=outlines '{}' | tr -d ' \\n'", file.path()));
        const auto at = [&](const char* title) { return json.find(fmt::format("\"title\":\"{}\"", title)); };
        EXPECT_NE(at("A"), std::string::npos) << json;
        EXPECT_NE(at("first"), std::string::npos) << json;
    }
}

// One document given twice (a file and a copy of it read once) gives the file two loaded copies
// give: the second copy's pages, links and bookmarks are its own.
TEST(Combine, OneDocumentGivenTwice) {
    auto b = source(3, "T", true, true);
    // Adding a number again replaces the object that source() made, here the first page, so that
    // it gets a link to the third.
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [70 0 R] >>");
    b.add(70, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [7 0 R /Fit] >>");
    // A closed bookmark with an inner one going to the middle page by an action.
    b.add(51, "<< /Title (last) /Parent 50 0 R /Next 52 0 R /Dest [7 0 R /Fit] /First 53 0 R /Last 53 0 R /Count -1 >>");
    b.add(53, "<< /Title (inner) /Parent 51 0 R /A << /S /GoTo /D [5 0 R /XYZ 0 0 0] >> /C [1 0 0] >>");
    auto once = shared(b);
    // The middle copy is taken whole in the first round and as its third and first page in the
    // second. The second choice leaves out the middle page, to which the inner bookmark goes.
    const std::optional<std::vector<std::size_t>> some = std::vector<std::size_t>{2, 0};
    for (const auto& pages : {std::optional<std::vector<std::size_t>>{}, some}) {
        auto separate = combine({{"T", shared(b), std::nullopt}, {"U", shared(b), pages}, {"V", shared(b), std::nullopt}});
        auto reused = combine({{"T", once, std::nullopt}, {"U", once, pages}, {"V", once, std::nullopt}});
        ASSERT_TRUE(separate);
        ASSERT_TRUE(reused);
        // Equality of the saved bytes covers what the checks below do not look at, such as object
        // numbers and the rewritten inner bookmark.
        EXPECT_EQ(testing::saved(*reused), testing::saved(*separate));
        const auto list = collect_pages(*reused);
        ASSERT_EQ(list->size(), pages ? 8u : 9u);
        // The last copy's link goes to its own third page.
        const cos::Dictionary& last_first = *reused->get((*list)[list->size() - 3].id)->dict();
        const cos::Dictionary& link = *reused->get(*last_first.get("Annots")->as_array()->at(0).as_reference())->dict();
        EXPECT_EQ(text(*link.get("Dest")), "[" + cos::to_string((*list)[list->size() - 1].id) + " /Fit]");
        EXPECT_EQ(top_titles(*reused), (std::vector<std::string>{"T", "U", "V"}));
    }
}

// A document of thousands of links to named destinations, given twice: its objects are read
// ahead while its page list and names are read, and its caches are cut while the second copy is
// made; the file is the one two loaded copies give, each copy's links to its own pages.
TEST(Combine, LargeDocumentGivenTwiceReadsAheadBesideItsNames) {
    constexpr std::size_t kPages = 20, kLinksPerPage = 410;
    testing::PdfBuilder b = source(kPages, "N", false, false);
    std::string names;
    for (std::size_t i = 0; i < kPages; ++i) names += fmt::format("(p{}) [{} 0 R /Fit] ", i, testing::page_id(i).number);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 90 0 R >> >>");
    b.add(90, "<< /Names [" + names + "] >>");
    // Links start at 100, past the pages with their contents (3 to 42) and the names (90).
    std::uint32_t link = 100;
    for (std::size_t i = 0; i < kPages; ++i) {
        std::string annots;
        for (std::size_t k = 0; k < kLinksPerPage; ++k, ++link) {
            annots += fmt::format("{} 0 R ", link);
            // On page 0, link 0 goes to p1 and link 1 to p2, and the count wraps round after p19.
            // Even links use an action and odd ones a plain destination, so both forms are
            // covered.
            const std::size_t to = (i + k + 1) % kPages;
            b.add(link, k % 2 ? fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 {} 10 {}] /Dest (p{}) >>", k, k + 1, to)
                              : fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 {} 10 {}] /A << /S /GoTo /D (p{}) >> >>",
                                            k, k + 1, to));
        }
        b.add(testing::page_id(i).number, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R /Annots [{}] >>",
                                                      testing::page_id(i).number + 1, annots));
    }
    auto once = shared(b);
    auto separate = combine({{"A", shared(b), std::nullopt}, {"B", shared(b), std::nullopt}});
    auto reused = combine({{"A", once, std::nullopt}, {"B", once, std::nullopt}});
    ASSERT_TRUE(separate);
    ASSERT_TRUE(reused);
    EXPECT_EQ(testing::saved(*reused), testing::saved(*separate));
    EXPECT_LE(once->cached_bytes(), std::size_t{1} << 20);  // cut once its pages were copied
    const auto list = collect_pages(*reused);
    ASSERT_EQ(list->size(), 2 * kPages);
    for (std::size_t copy : {0u, 1u}) {
        const cos::Dictionary& page = *reused->get((*list)[copy * kPages].id)->dict();
        const cos::Array& annots = *page.get("Annots")->as_array();
        ASSERT_EQ(annots.size(), kLinksPerPage);
        // Both copies define the same names p0 to p19, so a name could not tell them apart. The
        // combined file must hold the page itself as the destination, for the second copy the
        // pages at indices 21 and 22.
        const std::string own_second = "[" + cos::to_string((*list)[copy * kPages + 1].id) + " /Fit]";
        EXPECT_EQ(text(*reused->get(*annots[0].as_reference())->dict()->get("A")), "<</S /GoTo/D " + own_second + ">>");
        const std::string own_third = "[" + cos::to_string((*list)[copy * kPages + 2].id) + " /Fit]";
        EXPECT_EQ(text(*reused->get(*annots[1].as_reference())->dict()->get("Dest")), own_third);
    }
}

// A document given again is made of its first copy: the pages, their link, field and layer are
// the copy's own, and what leads to none of them is shared, also where the merge of equal objects
// would keep two (a font whose widths are an indirect array).
TEST(Combine, SecondCopyIsMadeOfTheFirst) {
    auto b = source(3, "T", false, false);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [71 0 R] >> "
             "/OCProperties << /OCGs [80 0 R] /D << /ON [80 0 R] >> >> >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [70 0 R 71 0 R] "
             "/Resources << /Font << /F1 9 0 R >> /Properties << /L 80 0 R >> >> >>");
    b.add(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 33 /Widths 90 0 R >>");
    b.add(70, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [7 0 R /Fit] >>");
    b.add(71, "<< /Type /Annot /Subtype /Widget /Rect [0 20 10 30] /FT /Tx /T (name) >>");
    b.add(80, "<< /Type /OCG /Name (L) >>");
    b.add(90, "[278 278]");
    // B stands between the two copies, so the second one starts at index 3 + 2 = 5.
    auto other = shared(source(2, "B", false, false));
    auto once = shared(b);
    auto separate = combine({{"T", shared(b), std::nullopt}, {"B", other, std::nullopt}, {"V", shared(b), std::nullopt}});
    auto reused = combine({{"T", once, std::nullopt}, {"B", other, std::nullopt}, {"V", once, std::nullopt}});
    ASSERT_TRUE(separate);
    ASSERT_TRUE(reused);
    const cos::Document& doc = *reused;
    const auto pages = collect_pages(doc);
    ASSERT_TRUE(pages && pages->size() == 8u);
    EXPECT_EQ(top_titles(doc), (std::vector<std::string>{"T", "B", "V"}));
    // Returns a copy of the dictionary, so what is read from it by pointer or reference stays
    // valid while the local variable lives.
    const auto dict_of = [&](cos::ObjectId id) { return *doc.get(id)->dict(); };
    std::vector<cos::ObjectId> widgets, fonts, widths, layers;
    for (std::size_t first : {0u, 5u}) {
        const cos::Dictionary page = dict_of((*pages)[first].id);
        const cos::Array& annots = *page.get("Annots")->as_array();
        ASSERT_EQ(annots.size(), 2u);
        const cos::Dictionary link = dict_of(*annots[0].as_reference());
        // The source link has no /P; the entry is set while copying and must name the page of its
        // own copy.
        EXPECT_EQ(link.get_reference("P"), (*pages)[first].id) << first;
        EXPECT_EQ(text(*link.get("Dest")), "[" + cos::to_string((*pages)[first + 2].id) + " /Fit]") << first;
        widgets.push_back(*annots[1].as_reference());
        EXPECT_EQ(dict_of(widgets.back()).get_reference("P"), (*pages)[first].id) << first;
        const cos::Dictionary& resources = *page.get("Resources")->as_dictionary();
        fonts.push_back(*resources.get("Font")->as_dictionary()->get_reference("F1"));
        widths.push_back(*dict_of(fonts.back()).get_reference("Widths"));
        layers.push_back(*resources.get("Properties")->as_dictionary()->get_reference("L"));
    }
    // The field and the layer exist once per copy, so one copy can be filled in or hidden without
    // the other. The font leads to no page, field or layer, so both copies refer to one font and
    // one widths array.
    EXPECT_NE(widgets[0], widgets[1]);
    EXPECT_NE(layers[0], layers[1]);
    EXPECT_EQ(fonts[0], fonts[1]);
    EXPECT_EQ(widths[0], widths[1]);
    const cos::Dictionary catalog = dict_of(*doc.root_ref());
    const cos::Object* form = catalog.get("AcroForm");
    const cos::Dictionary form_dict = form->as_reference() ? dict_of(*form->as_reference()) : *form->as_dictionary();
    EXPECT_EQ(text(*form_dict.get("Fields")), "[" + cos::to_string(widgets[0]) + " " + cos::to_string(widgets[1]) + "]");
    const cos::Dictionary& layers_dict = *catalog.get("OCProperties")->as_dictionary();
    EXPECT_EQ(text(*layers_dict.get("OCGs")), "[" + cos::to_string(layers[0]) + " " + cos::to_string(layers[1]) + "]");
    // Two loaded copies keep two fonts and two widths arrays, so that file is larger and the two
    // cannot be compared byte for byte here.
    EXPECT_LT(testing::saved(doc).size(), testing::saved(*separate).size());

    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);
    if (qw::testing::have_tool("pdftotext")) {
        EXPECT_EQ(testing::page_texts(file, 8), (std::vector<std::string>{"T1", "T2", "T3", "B1", "B2", "T1", "T2", "T3"}));
    }
}

TEST(Combine, CopiedObjectsAreKeptPackedAndReadAsTheyWereCopied) {
    auto b = source(2, "L", false, false);
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [70 0 R 71 0 R] >>");
    b.add(70, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10.5] /Border [0 0 0] /Dest [5 0 R /Fit] >>");
    b.add(71, "<< /Type /Annot /Subtype /Link /Rect [0 20 10 30] /A << /S /URI /URI (https://example.org/) >> >>");
    auto a = shared(b);
    auto combined = combine({{"A", a, std::nullopt}, {"B", a, std::nullopt}});
    ASSERT_TRUE(combined);
    const cos::Document& doc = *combined;
    const auto pages = collect_pages(doc);
    ASSERT_TRUE(pages && pages->size() == 4);
    std::vector<cos::ObjectId> links;
    for (std::size_t page : {0u, 2u}) {
        const cos::ObjectRef dict = doc.get((*pages)[page].id);
        for (const cos::Object& link : *dict->dict()->get("Annots")->as_array()) links.push_back(*link.as_reference());
    }
    ASSERT_EQ(links.size(), 4u);
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Links 0 and 1 belong to the first copy, 2 and 3 to the second; even ones go to a page,
        // odd ones to a URI. The slot is looked at before the test reads the link.
        const cos::OverlaySlot* slot = doc.overlay().find(links[i].number);
        ASSERT_TRUE(slot);
        EXPECT_TRUE(slot->is_packed()) << i;
        // What a reader was given stays the object read, as a cached one does.
        const cos::Object* first = doc.get(links[i]).get();
        EXPECT_EQ(doc.get(links[i]).get(), first);
        // The handle from get() is gone at the end of this line, so the reference relies on the
        // document keeping the object it has handed out.
        const cos::Dictionary& link = *doc.get(links[i])->dict();
        EXPECT_EQ(link.get_reference("P"), (*pages)[i < 2 ? 0 : 2].id) << i;
        if (i % 2 == 0)
            EXPECT_EQ(text(*link.get("Dest")), "[" + cos::to_string((*pages)[i < 2 ? 1 : 3].id) + " /Fit]") << i;
        else
            EXPECT_EQ(text(*link.get("A")), "<</S /URI/URI (https://example.org/)>>") << i;
    }
    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);
    if (qw::testing::have_tool("pdftotext")) {
        EXPECT_EQ(testing::page_texts(file, 4), (std::vector<std::string>{"L1", "L2", "L1", "L2"}));
    }
}

TEST(Combine, SelectionsAndRefusals) {
    auto a = shared(source(3, "A", true, true));
    auto empty_pages = shared(source(2, "E", true, true));
    // The empty list takes no pages of E, and then neither its title nor its bookmarks appear.
    auto combined = combine({{"A", a, std::vector<std::size_t>{2, 0}}, {"E", empty_pages, std::vector<std::size_t>{}}});
    ASSERT_TRUE(combined);
    EXPECT_EQ(top_titles(*combined), std::vector<std::string>{"A"});
    {
        const testing::SavedFile file(*combined);
        testing::expect_qpdf_clean(file);
        if (qw::testing::have_tool("pdftotext")) {
            EXPECT_EQ(testing::page_texts(file, 2), (std::vector<std::string>{"A3", "A1"}));
        }
    }
    // A's bookmark "last" leads to the copy of its third page, now the first.
    const cos::Document& doc = *combined;
    const cos::ObjectId item = *doc.get(*outline_root(doc))->dict()->get_reference("First");
    const cos::Dictionary& last = *doc.get(*doc.get(item)->dict()->get_reference("First"))->dict();
    EXPECT_EQ(text(*last.get("Dest")), "[" + cos::to_string(collect_pages(doc)->at(0).id) + " /Fit]");

    auto nothing = combine({{"E", empty_pages, std::vector<std::size_t>{}}});
    ASSERT_TRUE(nothing);
    EXPECT_EQ(page_count(*nothing).value_or(1), 0u);
    EXPECT_FALSE(outline_root(*nothing));
    EXPECT_FALSE(nothing->get(*nothing->root_ref())->dict()->contains_key("PageMode"));

    auto four = shared(source(4, "F", false, false));
    // Indices start at 0, so 4 is the first one past four pages. One bad index in a later source
    // refuses the whole call.
    EXPECT_EQ(to_string(combine({{"A", a, std::nullopt}, {"F", four, std::vector<std::size_t>{4}}}).error()),
              "page 4 does not exist");
    testing::PdfBuilder broken;
    broken.add(1, "<< /Type /Catalog /Pages << >> >>");
    EXPECT_EQ(to_string(combine({{"X", shared(broken), std::nullopt}}).error()), "the document has no page tree");
}

TEST(Combine, EmbeddedFilesGetUniqueNames) {
    auto one = shared(source(1, "one", false, true));
    auto two = shared(source(1, "two", false, true));
    auto three = shared(source(1, "three", false, true));
    auto combined = combine({{"1", one, std::nullopt}, {"2", two, std::nullopt}, {"3", three, std::nullopt}});
    ASSERT_TRUE(combined);
    const cos::Dictionary& names = *combined->get(*combined->root_ref())->dict()->get("Names")->as_dictionary();
    // The list alternates names and file objects, so three files make six entries and the names
    // are at 0, 2 and 4. The parentheses added to a name are escaped in the PDF text.
    const cos::Array& list = *combined->get(*names.get_reference("EmbeddedFiles"))->dict()->get("Names")->as_array();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(text(list[0]), "(data.csv)");
    EXPECT_EQ(text(list[2]), "(data.csv \\(2\\))");
    EXPECT_EQ(text(list[4]), "(data.csv \\(3\\))");
    const testing::SavedFile file(*combined);
    testing::expect_qpdf_clean(file);
    if (qw::testing::have_tool("qpdf")) {
        const std::string listed = testing::run(fmt::format("qpdf --list-attachments '{}'", file.path()));
        EXPECT_NE(listed.find("data.csv (2) -> "), std::string::npos) << listed;
        EXPECT_NE(listed.find("data.csv (3) -> "), std::string::npos) << listed;
    }
}

TEST(Combine, UniqueNamesResumeTheirCounter) {
    EmbeddedFiles files;
    // Names are settled from front to back. The third entry "a" finds "a (2)" taken and becomes "a
    // (3)", and the fourth goes on to "a (4)". The last entry was "a (3)" from the start, but that
    // name is gone by then, so it becomes "a (3) (2)".
    for (const char* name : {"a", "a (2)", "a", "a", "b", "a (3)"}) files.emplace_back(name, cos::Object());
    make_names_unique(files);
    std::vector<std::string> names;
    for (const auto& [name, value] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a (2)", "a (3)", "a (4)", "b", "a (3) (2)"}));

    // Many equal names stay linear: each search starts where the last one stopped.
    EmbeddedFiles many(100'000, {"same.csv", cos::Object()});
    make_names_unique(many);
    // The first keeps the plain name and the second gets 2, so the last of 100000 gets its own
    // position.
    EXPECT_EQ(many.back().first, "same.csv (100000)");
}

TEST(Extract, PagesAndInformation) {
    testing::PdfBuilder b = source(3, "S", true, true);
    b.trailer = "/Root 1 0 R /Info 90 0 R";
    b.add(90, "<< /Title (Report) /Author (Me) /Creator (x) >>");
    auto extracted = extract_pages(load(b), {1});
    ASSERT_TRUE(extracted);
    EXPECT_EQ(page_count(*extracted).value_or(0), 1u);
    // Title and author go along; the source's /Creator does not, and /Subject is missing in the
    // source too.
    EXPECT_EQ(info_string(*extracted, "Title"), "Report");
    EXPECT_EQ(info_string(*extracted, "Author"), "Me");
    EXPECT_FALSE(info_string(*extracted, "Subject"));
    EXPECT_FALSE(info_string(*extracted, "Creator"));
    EXPECT_FALSE(outline_root(*extracted));
    const testing::SavedFile file(*extracted);
    testing::expect_qpdf_clean(file);
    if (qw::testing::have_tool("pdftotext")) {
        EXPECT_EQ(testing::page_texts(file, 1), std::vector<std::string>{"S2"});
    }
    EXPECT_EQ(to_string(extract_pages(load(b), {3}).error()), "page 3 does not exist");
}

TEST(Split, Ranges) {
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        std::size_t count;
        SplitAt rule;
        Ranges ranges;
    };
    // Ranges are zero-based and leave out their end. Ten pages by three leave a last range of one
    // page, and a step of 0 counts as 1. Of the start pages {7, 0, 3, 7, 12}, the repeated 7, the
    // 0 and the 12 past the end add no range, which leaves cuts at 3 and 7. In the largest case
    // start + step would wrap past the type's maximum for the second range, so its end must be
    // found without relying on that sum.
    const std::vector<Case> cases = {
        {10, EveryNPages{3}, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        {10, EveryNPages{10}, {{0, 10}}},
        {3, EveryNPages{0}, {{0, 1}, {1, 2}, {2, 3}}},
        {10, BeforePages{{7, 0, 3, 7, 12}}, {{0, 3}, {3, 7}, {7, 10}}},
        {10, BeforePages{{}}, {{0, 10}}},
        {0, EveryNPages{3}, {}},
        {std::numeric_limits<std::size_t>::max(), EveryNPages{std::numeric_limits<std::size_t>::max() / 2 + 1},
         {{0, std::numeric_limits<std::size_t>::max() / 2 + 1},
          {std::numeric_limits<std::size_t>::max() / 2 + 1, std::numeric_limits<std::size_t>::max()}}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_ranges(c.count, c.rule), c.ranges) << c.count;
    const Ranges ten = split_ranges(10, EveryNPages{0});
    EXPECT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.back(), (std::pair<std::size_t, std::size_t>{9, 10}));
}

}  // namespace
}  // namespace qw::organize
