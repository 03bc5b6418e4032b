/*
 * Checks how named destinations and outline items are read from one PDF and mapped for another.
 * Small PDFs are built from object text and loaded, and what comes out is compared as text. An
 * importer's page_map decides the result: a destination whose page has no entry there maps to
 * nothing. For the name trees, the walk on one thread is the yardstick that walks on more threads
 * and the packed collection have to equal, in names, order and, where a file is damaged, warnings.
 * Lookups without an index serve the same way for lookups through one. Tests that compare warnings
 * load the file afresh for each run, because a document keeps the warnings it has gathered.
 */
#include <map>
#include <thread>

#include <fmt/format.h>

#include "fixture.hpp"
#include "quirewell/organize/import.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

// A destination that does not map comes back as the word none, which no array is written as, so
// one string column in a case table can hold both outcomes.
std::string mapped(const Importer& importer, const cos::Object& destination) {
    const auto m = map_destination(importer, destination);
    return m ? text(cos::Object(*m)) : "none";
}

// What collect_named_destinations packs, each pair as `format` writes it.
template <class Format>
std::vector<std::string> collected(const cos::Document& doc, std::size_t threads, const Format& format) {
    // The entries are read back through the object that packed them, so format runs while it is
    // still alive; the strings returned do not refer to it.
    cos::PackedNames out;
    collect_named_destinations(doc, threads, out);
    std::vector<std::string> names;
    for (const cos::PackedNames::Entry& e : out.entries()) names.push_back(format(out.name_of(e), out.value_of(e)));
    return names;
}

// Object 12 gets a target page below and 13 never does, so the result tells which of several
// entries was taken. For (both), /Dests leads to 12 and the tree to 13: an answer from the tree
// would be none, not [40 0 R /Fit].
TEST(Destinations, MappingCases) {
    testing::PdfBuilder b = testing::pages_pdf(1, "/Dests << /both [12 0 R /Fit] /only [12 0 R /FitH 5] >> "
                                                  "/Names << /Dests 50 0 R >> ");
    b.add(12, "<< /Type /Page >>");
    b.add(50, "<< /Kids [51 0 R 52 0 R] >>");
    // The closing /odd has no value after it; the pairs before it must still be found, as the
    // (tree) case shows.
    b.add(51, "<< /Names [(both) [13 0 R /Fit] (tree) << /D [12 0 R /FitV 1] >> /odd] >>");
    b.add(52, "<< /Names [(tree) [13 0 R /Fit] /name [12 0 R /Fit]] >>");
    // Five references before the array.
    b.add(60, "61 0 R");
    // From 60 the way to the array leads through 61, 62, 63 and 64. Object 65 joins the same chain
    // at 63 and so skips 61 and 62, which is why it still maps when 60 does not.
    b.add(61, "62 0 R");
    b.add(62, "63 0 R");
    b.add(63, "64 0 R");
    b.add(64, "[12 0 R /Fit]");
    b.add(65, "63 0 R");
    const cos::Document source = load(b);
    Importer importer(source);
    // With page_map still empty even a well-formed array gives none; the same page maps once the
    // next line has entered it.
    EXPECT_EQ(mapped(importer, cos::Object(cos::Array{cos::ObjectId{12, 0}, cos::Object::name("Fit")})), "none");
    importer.page_map[{12, 0}] = {40, 0};

    struct Case {
        std::string destination;
        std::string result;
    };
    // Nesting has a limit too: four dictionaries, each the /D of the one around it, are followed
    // to the array, and a fifth gives none. [3 /Fit] fails because its first item is a number
    // where a page reference is needed.
    const std::vector<Case> cases = {
        {"[12 0 R /XYZ 0 792 null]", "[40 0 R /XYZ 0 792 null]"},
        {"[13 0 R /XYZ 0 792 null]", "none"},
        {"[3 /Fit]", "none"},
        {"[]", "none"},
        {"(both)", "[40 0 R /Fit]"},            // the /Dests dictionary wins over the tree
        {"/only", "[40 0 R /FitH 5]"},
        {"(tree)", "[40 0 R /FitV 1]"},         // the first kid holding the key
        {"(name)", "none"},                      // a name key in a tree is skipped
        {"(missing)", "none"},
        {"<< /D [12 0 R /Fit] >>", "[40 0 R /Fit]"},
        {"<< /D << /D << /D << /D [12 0 R /Fit] >> >> >> >>", "[40 0 R /Fit]"},
        {"<< /D << /D << /D << /D << /D [12 0 R /Fit] >> >> >> >> >>", "none"},
        {"65 0 R", "[40 0 R /Fit]"},   // four references
        {"60 0 R", "none"},            // five
        {"7", "none"},
    };
    for (const Case& c : cases) {
        // The destination is parsed by storing it as object 90 of a document of its own. The
        // importer still resolves names and references in its source, so 65 0 R means object 65
        // there, not in this holder.
        testing::PdfBuilder holder = testing::pages_pdf(1);
        holder.add(90, c.destination);
        EXPECT_EQ(mapped(importer, *load(holder).get(90)), c.result) << c.destination;
    }
}

TEST(Destinations, NameTreesAreBoundedAndVisitEachNodeOnce) {
    // Every level lists its one child twice: without a visited set, 2^32 visits.
    testing::PdfBuilder b = testing::pages_pdf(1, "/Names << /Dests 100 0 R >> ");
    // Objects 100 to 132 form a chain of 33 nodes, the root at depth 0 and the last at depth 32.
    // Node d holds the pair (d) d, so a key tells how deep the walk came. The last node's kid,
    // 133, is not defined.
    for (std::uint32_t d = 0; d < 33; ++d)
        b.add(100 + d, fmt::format("<< /Names [({}) {}] /Kids [{} 0 R {} 0 R] >>", d, d, 101 + d, 101 + d));
    const cos::Document doc = load(b);
    std::vector<std::pair<cos::Bytes, cos::Object>> entries;
    name_tree_entries(doc, cos::Object(cos::ObjectId{100, 0}), 0, entries);
    // One entry for each depth from 0 to the limit. A node entered twice would add its name again
    // and make the count larger.
    ASSERT_EQ(entries.size(), kMaxNameTreeDepth + 1u);
    EXPECT_EQ(entries.back().first, "32");
    EXPECT_FALSE(name_tree_lookup(doc, cos::Object(cos::ObjectId{100, 0}), "absent"));
    // The deepest node is still within reach of a lookup, and its value is the number used as its
    // key.
    EXPECT_EQ(text(*name_tree_lookup(doc, cos::Object(cos::ObjectId{100, 0}), "32")), "32");
    EXPECT_FALSE(name_tree_lookup(doc, cos::Object(cos::ObjectId{100, 0}), "33"));
    // Here the root is not passed in: the lookup has to come to node 100 by itself, through the
    // catalog's /Names and its /Dests.
    EXPECT_EQ(text(*find_named_destination(doc, "5")), "5");

    testing::PdfBuilder odd = testing::pages_pdf(1);
    // Three irregular spots in one array: a name key is skipped together with its value, so that
    // (c) still pairs with 3, and the last key has no value and gives no entry. That leaves a and
    // c.
    odd.add(90, "<< /Names [(a) 1 /b 2 (c) 3 (d)] >>");
    entries.clear();
    name_tree_entries(load(odd), cos::Object(cos::ObjectId{90, 0}), 0, entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].first, "c");

    cos::Document direct_root = load(testing::pages_pdf(1, "/Dests << /x [3 0 R /Fit] >> "));
    EXPECT_TRUE(find_named_destination(direct_root, "x"));
    // This puts the catalog dictionary itself in the trailer where a reference to it was. The
    // names are unchanged, yet the lookup now finds nothing: it goes by a /Root that is a
    // reference.
    direct_root.set_trailer_entry("Root", cos::Object(*direct_root.get(1)));
    EXPECT_FALSE(find_named_destination(direct_root, "x"));
}

TEST(NameTrees, EveryPairWalkedOnceInTreeOrder) {
    // The kid leading back to the root is not entered again; keys come resolved, values as stored.
    testing::PdfBuilder b = testing::pages_pdf(1);
    // The third pair has the reference 92 0 R as its key, which must arrive as the string (c). The
    // second has a reference as its value, which must arrive unresolved. Both loops are here as
    // well: 93 lists the root and itself among its kids.
    b.add(90, "<< /Names [(a) 1 /b 91 0 R 92 0 R 3] /Kids [93 0 R 90 0 R] >>");
    b.add(92, "(c)");
    b.add(93, "<< /Names [(d) 4] /Kids [90 0 R 93 0 R] >>");
    const cos::Document doc = load(b);
    std::vector<std::string> seen;
    walk_name_tree(doc, cos::Object(cos::ObjectId{90, 0}), [&](const cos::Object& key, const cos::Object& value) {
        // Writes a name key with its slash so that it cannot be taken for a string key. A value
        // that is neither a reference nor an integer would show as -1.
        std::string k = key.as_string() ? key.as_string()->bytes : key.as_name() ? "/" + key.as_name()->bytes : "?";
        seen.push_back(k + "=" + (value.as_reference() ? "ref" : std::to_string(value.as_integer() ? *value.as_integer() : -1)));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "/b=ref", "c=3", "d=4"}));
    std::vector<std::pair<cos::Bytes, cos::Object>> entries;
    // The same tree through name_tree_entries: /b is dropped, which leaves a, c and d.
    name_tree_entries(doc, cos::Object(cos::ObjectId{90, 0}), 0, entries);
    ASSERT_EQ(entries.size(), 3u);  // the strings only
    EXPECT_EQ(entries[1].first, "c");
}

TEST(NameTrees, ANodeIsMetAgainOnlyUnderTheSameGeneration) {
    // Objects are found by number, but a repeat is the same reference: 91 under generation 1 is
    // entered again, under generation 0 a second time not. The bits for generation 0 grow past
    // their first word for a high number.
    testing::PdfBuilder b = testing::pages_pdf(1);
    // Traced: 91 0 R gives a, 91 1 R gives a again, the second 91 0 R is passed over, 900 gives b.
    // The kid of 900 is 91 1 R, already met, and the second 900 0 R is a repeat, so the keys are
    // a, a, b.
    b.add(90, "<< /Kids [91 0 R 91 1 R 91 0 R 900 0 R 900 0 R] >>");
    b.add(91, "<< /Names [(a) 1] /Limits [(a) (a)] >>");
    b.add(900, "<< /Names [(b) 2] /Kids [91 1 R] >>");
    const cos::Document doc = load(b);
    std::vector<std::string> keys;
    walk_name_tree(doc, cos::Object(cos::ObjectId{90, 0}),
                   [&](const cos::Object& key, const cos::Object&) { keys.push_back(key.as_string()->bytes); });
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a", "b"}));
    std::vector<std::string> names;
    testing::PdfBuilder c = testing::pages_pdf(1, "/Names << /Dests 90 0 R >> ");
    // Both references lead to the one object 91, so its two names come twice. The visit does not
    // drop repeated names; it passes on what the walk meets.
    c.add(90, "<< /Kids [91 0 R 91 1 R] >>");
    c.add(91, "<< /Names [(a) 1 (b) 2] >>");
    visit_named_destinations(load(c), [&](cos::BytesView name, const cos::Object&) { names.emplace_back(name); });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST(NameTrees, LargeTreeReadSideBySideMeetsItsNamesInTreeOrder) {
    // 4 kids, 16 grandchildren, each with 5 leaves: read side by side from its 80 leaves. Names
    // repeat across leaves and in inner nodes; the cases share a node across subtrees, loop back
    // to the root, or are too small to split; each must give the one walk's order.
    struct Case {
        std::string name;
        std::string extra_kid;  // appended to the last leaf parent's /Kids
        std::size_t parents;    // grandchildren with leaves
        std::string dests = "";  // the catalog's /Dests, met first
    };
    // The last leaf parent, 215, takes the extra kid, so the repeated node comes at the very end
    // of the walk, after the part of the tree that first held it. In the last case /n3 is also the
    // name of a leaf entry, and both have to be reported.
    const Case cases[] = {
        {"disjoint", "", 16},
        {"shared leaf", " 1000 0 R", 16},
        {"back to the root", " 90 0 R", 16},
        {"too small", "", 8},
        {"old /Dests first", "", 16, "/Dests << /n3 7 /old [1 (x)] >> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PdfBuilder b = testing::pages_pdf(1, c.dests + "/Names << /Dests 90 0 R >> ");
        std::string root = "<< /Names [(top) 1] /Kids [";
        for (int k = 0; k < 4; ++k) root += fmt::format("{} 0 R ", 100 + k);
        b.add(90, root + "] >>");
        for (int k = 0; k < 4; ++k) {
            std::string kids;
            for (int g = 0; g < 4; ++g) kids += fmt::format("{} 0 R ", 200 + k * 4 + g);
            b.add(100 + k, fmt::format("<< /Names [(k{}) 2 (top) 3] /Kids [{}] >>", k, kids));
        }
        // With 8 parents the grandchildren from 208 on get empty /Kids. Their leaves are still
        // added to the file below, but nothing leads to them, so the tree holds 40 leaves.
        for (std::size_t g = 0; g < 16; ++g) {
            std::string leaves;
            for (std::size_t l = 0; g < c.parents && l < 5; ++l) leaves += fmt::format("{} 0 R ", 1000 + g * 5 + l);
            if (g == 15) leaves += c.extra_kid;
            b.add(static_cast<std::uint32_t>(200 + g), fmt::format("<< /Kids [{}] >>", leaves));
        }
        // The second name repeats after seven leaves: leaf 8 holds (n8) 8 and (n1) 1008. For
        // leaves 0 to 6 both names in the node are the same. The values differ, so pairs given in
        // the wrong order show even where the names agree.
        for (std::uint32_t l = 0; l < 80; ++l)
            b.add(1000 + l, fmt::format("<< /Names [(n{}) {} (n{}) {}] >>", l, l, l % 7, 1000 + l));
        const cos::Document doc = load(b);
        // Shared by the visit and the packed collection so that their strings can be compared
        // directly. The array under /old has no integer value and is written as -1.
        auto format = [](cos::BytesView name, const cos::Object& value) {
            return fmt::format("{}={}", name, value.as_integer() ? *value.as_integer() : -1);
        };
        auto names_of = [&](std::size_t threads) {
            std::vector<std::string> names;
            visit_named_destinations(
                doc, [&](cos::BytesView name, const cos::Object& value) { names.push_back(format(name, value)); },
                threads);
            return names;
        };
        // The size check below keeps this yardstick honest: for 16 parents it is 1 name in the
        // root, 8 in the kids and 160 in the leaves, 169 in all; the old /Dests adds 2, and 8
        // parents give 89.
        const std::vector<std::string> one = names_of(1);
        // A node met again is not entered.
        EXPECT_EQ(one.size(), (c.dests.empty() ? 0 : 2) + 1 + 4 * 2 + c.parents * 5 * 2);
        // On 2 threads split below the grandchildren, on 4 and 8 below the leaves' parents.
        for (const std::size_t threads : {2, 4, 8}) EXPECT_EQ(names_of(threads), one) << threads;
        // Packing must keep the order and the repeated names too, on one thread as well as on
        // several.
        for (const std::size_t threads : {1, 2, 4, 8}) EXPECT_EQ(collected(doc, threads, format), one) << threads;
    }
}

TEST(NameTrees, LargeTreeReadSideBySideReportsDamageAsTheOneWalk) {
    // 80 leaves below 4 kids of 4, an early and a late one unreadable: read side by side, the
    // damage is reported as the one walk reports it, in its order, each round.
    testing::PdfBuilder b = testing::pages_pdf(1, "/Names << /Dests 90 0 R >> ");
    std::string root = "<< /Kids [";
    for (int k = 0; k < 4; ++k) root += fmt::format("{} 0 R ", 100 + k);
    b.add(90, root + "] >>");
    for (int k = 0; k < 4; ++k) {
        std::string kids;
        for (int g = 0; g < 4; ++g) kids += fmt::format("{} 0 R ", 200 + k * 4 + g);
        b.add(100 + k, fmt::format("<< /Kids [{}] >>", kids));
    }
    for (std::uint32_t g = 0; g < 16; ++g) {
        std::string kids;
        for (std::uint32_t l = 0; l < 5; ++l) kids += fmt::format("{} 0 R ", 1000 + g * 5 + l);
        b.add(200 + g, fmt::format("<< /Kids [{}] >>", kids));
    }
    // Leaves 3 and 77 have an array that is never closed and give no name, which leaves 78 of 80.
    // They hang below the first and the last grandchild, so damage turns up at both ends of the
    // walk.
    for (std::uint32_t l = 0; l < 80; ++l)
        b.add(1000 + l, l == 3 || l == 77 ? "<< /A [1 >>" : fmt::format("<< /Names [(n{}) {}] >>", l, l));
    // The bytes are built once, so that all runs read the same file and their warnings can be
    // compared word for word.
    const std::string pdf = b.build();
    auto walked = [&](std::size_t threads) {
        // A fresh document for each run: one that had been walked before would already hold
        // warnings, and perhaps objects read by that walk.
        const cos::Document doc = load(pdf);
        std::vector<std::string> names;
        visit_named_destinations(
            doc, [&](cos::BytesView name, const cos::Object&) { names.emplace_back(name); }, threads);
        return std::pair(names, doc.warnings());
    };
    auto packed = [&](std::size_t threads) {
        const cos::Document doc = load(pdf);
        std::vector<std::string> names =
            collected(doc, threads, [](cos::BytesView name, const cos::Object&) { return std::string(name); });
        return std::pair(names, doc.warnings());
    };
    const auto one = walked(1);
    EXPECT_EQ(one.first.size(), 78u);
    // Threads may finish in another order each time, so one run that agrees proves little; the
    // rounds give a wrong order more chances to show.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        for (const std::size_t threads : {2, 8}) {
            EXPECT_EQ(walked(threads), one) << threads;
            EXPECT_EQ(packed(threads), one) << threads;
        }
    }
}

TEST(NameTrees, LeavesReadInPlaceGiveWhatTheOneWalkGives) {
    // 80 leaves below 4 kids of 4: each leaf in one of these forms, read in place where it can be
    // and the ordinary way where it cannot; in the file and again from object streams.
    const std::vector<std::string> leaves = {
        "<< /Limits [(a) (z)] /Names [(n{0}) {1} 0 R (m{0}) {0} (o{0}) /Fit] >>",
        "<< /Names [<6E{0:02X}> {1} 0 R] /Extra << /A [1 (b)] >> >>",       // a hex key
        "<< /Names [(first{0}) 1] /Names [(last{0}) 2] >>",                 // the last value wins
        "<< /Names 3000 0 R >>",                                           // the array by reference
        "<< /Names [3001 0 R {0} /name 6 (odd{0})] >>",                   // a key by reference, a name key
        "<< /Kids [5 (s) {2} 0 R] /Names [(before{0}) 8] >>",              // names before the kids
        "<< /Na#6des [(escaped{0}) 1] >>",                                 // /Names, escaped
        "[1 2]",
        "<< /Names [(n{0}) 1 0 R (bad{0}) word] >>",
    };
    testing::PdfBuilder b = testing::pages_pdf(1, "/Names << /Dests 90 0 R >> ");
    std::string root = "<< /Kids [";
    for (int k = 0; k < 4; ++k) root += fmt::format("{} 0 R ", 100 + k);
    b.add(90, root + "] >>");
    for (int k = 0; k < 4; ++k) {
        std::string kids;
        for (int g = 0; g < 4; ++g) kids += fmt::format("{} 0 R ", 200 + k * 4 + g);
        b.add(100 + k, fmt::format("<< /Kids [{}] >>", kids));
    }
    for (std::uint32_t g = 0; g < 16; ++g) {
        std::string kids;
        for (std::uint32_t l = 0; l < 5; ++l) kids += fmt::format("{} 0 R ", 1000 + g * 5 + l);
        b.add(200 + g, fmt::format("<< /Kids [{}] >>", kids));
    }
    for (std::uint32_t l = 0; l < 80; ++l) {
        // The forms take turns by l % 9. As 80 is 8 * 9 + 8, the first eight forms are used nine
        // times and the last one eight times. fmt::runtime is needed because the format string is
        // picked while the test runs.
        b.add(1000 + l, fmt::format(fmt::runtime(leaves[l % leaves.size()]), l, 5000 + l, 4000 + l));
        // Reached through the leaves that have /Kids, where 5 and (s) are not references and are
        // passed over. The other leaves do not use theirs.
        b.add(4000 + l, fmt::format("<< /Names [(deep{}) 9] >>", l));
        b.add(5000 + l, fmt::format("[3 0 R /XYZ {} 0 null]", l));
    }
    b.add(3000, "[(by reference) 7]");
    b.add(3001, "(key by reference)");
    const cos::Document file = load(b);
    cos::WriteOptions packed;
    // Saving with object streams and loading the bytes again gives the same tree in another
    // layout, where the leaves no longer lie as plain objects in the file.
    packed.object_streams = true;
    auto saved_packed = file.save(packed);
    ASSERT_TRUE(saved_packed);
    const auto bytes = saved_packed->joined();
    auto reloaded = cos::Document::load(qw::testing::shared(std::string(bytes.begin(), bytes.end())));
    ASSERT_TRUE(reloaded);
    // The cast gives both pointers one type, since the element type of a braced list in a
    // range-for is deduced and &*reloaded points to a non-const document.
    for (const cos::Document* doc : {&file, static_cast<const cos::Document*>(&*reloaded)}) {
        auto names_of = [&](std::size_t threads) {
            std::vector<std::string> names;
            visit_named_destinations(
                *doc, [&](cos::BytesView name, const cos::Object& value) { names.push_back(fmt::format("{}={}", name, text(value))); },
                threads);
            return names;
        };
        const std::vector<std::string> one = names_of(1);
        // In the order of the forms, a leaf gives 3, 1, 1, 1, 1, 2, 1, 0 and 2 names. The first
        // eight come nine times, 9 * 10 = 90, and the last eight times, 8 * 2 = 16, together 106.
        // So (bad) followed by a bare word still counts as a pair.
        EXPECT_EQ(one.size(), 106u);
        EXPECT_EQ(names_of(8), one);
        auto format = [](cos::BytesView name, const cos::Object& value) { return fmt::format("{}={}", name, text(value)); };
        EXPECT_EQ(collected(*doc, 8, format), one);
    }
}

// A file whose objects in `streams` lie in unfiltered object streams numbered from `first_stream`,
// one for each group, the others in the file itself; a cross-reference stream lists them all.
std::string packed_pdf(const std::map<std::uint32_t, std::string>& plain,
                       const std::vector<std::map<std::uint32_t, std::string>>& streams, std::uint32_t first_stream) {
    // All object numbers in plain and streams have to lie below first_stream. The streams and the
    // cross-reference stream take the numbers from there on, and a number beyond the last of them
    // would get no row in the table.
    std::string pdf = "%PDF-1.7\n";
    // One row of the cross-reference table. For type 1, field is the byte offset of the object;
    // for type 2 it is the number of the object stream, and index is the place within that stream.
    struct Row {
        int type;
        std::uint64_t field;
        std::uint32_t index;
    };
    std::map<std::uint32_t, Row> rows;
    auto add = [&](std::uint32_t number, const std::string& body) {
        // The offset is taken before the text is appended, so it points at the object's own first
        // byte.
        rows[number] = {1, pdf.size(), 0};
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
    };
    for (const auto& [number, body] : plain) add(number, body);
    for (std::uint32_t s = 0; s < streams.size(); ++s) {
        std::string header, bodies;
        std::uint32_t index = 0;
        for (const auto& [number, body] : streams[s]) {
            // The offset counts from the start of the bodies and so must be taken before this body
            // is added. For 100 with [] and 101 with 5 the header is "100 0 101 3 ", since [] and
            // its line break take three bytes, and /First is 12.
            header += fmt::format("{} {} ", number, bodies.size());
            bodies += body + "\n";
            // The index follows the map's ascending order, the same order in which the header
            // lists the numbers; the two have to agree.
            rows[number] = {2, first_stream + s, index++};
        }
        const std::string data = header + bodies;
        add(first_stream + s, fmt::format("<< /Type /ObjStm /N {} /First {} /Length {} >>\nstream\n{}\nendstream",
                                          streams[s].size(), header.size(), data.size(), data));
    }
    // The cross-reference stream takes the number after the last object stream and needs a row for
    // itself, set here while pdf.size() is still its offset.
    const std::uint32_t xref = first_stream + static_cast<std::uint32_t>(streams.size());
    rows[xref] = {1, pdf.size(), 0};
    std::string table;
    // The stream has no /Index, so rows are read as objects 0, 1, 2 and so on, and a number that
    // is not used still needs one, of type 0 for free. Object 0 gets 65535 in the last field, as
    // the head of the free list has.
    for (std::uint32_t n = 0; n <= xref; ++n) {
        const auto it = rows.find(n);
        const Row row = it == rows.end() ? Row{0, 0, n == 0 ? 65535u : 0u} : it->second;
        table.push_back(static_cast<char>(row.type));
        // Widths are 1, 4 and 2 bytes, high byte first: offset 300 is written 00 00 01 2C. An
        // offset has to fit in 32 bits and an index in 16.
        for (int shift = 24; shift >= 0; shift -= 8) table.push_back(static_cast<char>(row.field >> shift & 0xFF));
        table.push_back(static_cast<char>(row.index >> 8 & 0xFF));
        table.push_back(static_cast<char>(row.index & 0xFF));
    }
    const std::uint64_t xref_at = pdf.size();
    pdf += fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Root 1 0 R /Length {} >>\nstream\n", xref, xref + 1,
                       table.size()) +
           table + "\nendstream\nendobj\n";
    pdf += fmt::format("startxref\n{}\n%%EOF\n", xref_at);
    return pdf;
}

// A named destination object, in the file or in an object stream: read in place where it is a plain
// array or a dictionary whose /D holds one, whole otherwise; mapped alike either way, and as the
// lookup without the names' index maps it.
TEST(Destinations, NamedObjectsMapAlikeReadInPlaceOrWhole) {
    // An empty result means that no fixed answer is demanded; the two ways of reading must then
    // just agree with each other. Page 3 is the one page entered in page_map, so a destination on
    // page 4 gives none.
    struct Case {
        std::string object;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"[3 0 R /XYZ 1 2.5 null]", "[40 0 R /XYZ 1 2.5 null]"},
        {"<< /D [3 0 R /Fit] >>", "[40 0 R /Fit]"},
        {"<< /S /GoTo /D [3 0 R /FitH 5] /Next (x) >>", "[40 0 R /FitH 5]"},
        {"<< /D [3 0 R [1 2] (t) true] >>", "[40 0 R [1 2] (t) true]"},  // items read whole
        {"<< /D 80 0 R >>", "[40 0 R /FitV 7]"},                         // the /D by reference
        {"<< /D [3 0 R /Fit] /D [3 0 R /FitB] >>", ""},                  // a key twice
        {"<< /D [4 0 R /Fit] >>", "none"},                               // a page not copied
        {"<< /D [/Fit 3 0 R] >>", "none"},
        {"<< /D [] >>", "none"},
        {"<< /S /GoTo >>", "none"},
        {"<< /D /Fit >>", "none"},
        {"[]", "none"},
        {"81 0 R", "[40 0 R /FitV 7]"},
        {"(text)", "none"},
    };
    // The same objects first in the file itself, then in an object stream. In the first round
    // packed stays empty and stream 500 is written with no objects.
    for (const bool in_stream : {false, true}) {
        std::map<std::uint32_t, std::string> plain = {
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
            {4, "<< /Type /Page /MediaBox [0 0 10 10] >>"},
            {80, "[3 0 R /FitV 7]"},
            {81, "80 0 R"},
        };
        std::map<std::uint32_t, std::string> packed;
        std::string dests;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto number = static_cast<std::uint32_t>(100 + i);
            (in_stream ? packed : plain)[number] = cases[i].object;
            dests += fmt::format("/d{} {} 0 R ", i, number);
        }
        // The catalog is added after the loop because its /Dests names the objects numbered there:
        // /d0 is 100, /d1 is 101.
        plain[1] = "<< /Type /Catalog /Pages 2 0 R /Dests << " + dests + ">> >>";
        // Apart, so that no object one reads is cached for the other.
        const std::string pdf = packed_pdf(plain, {packed}, 500);
        const auto doc = cos::Document::load(qw::testing::shared(pdf));
        const auto other = cos::Document::load(qw::testing::shared(pdf));
        ASSERT_TRUE(doc && other);
        Importer indexed(*doc), looked_up(*other);
        // Without the index this importer has to look each name up in the document, and what it
        // gives is the yardstick for the other one.
        looked_up.destinations = nullptr;
        for (Importer* importer : {&indexed, &looked_up}) importer->page_map[{3, 0}] = {40, 0};
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const cos::Object name = cos::Object::name(fmt::format("d{}", i));
            expected.push_back(mapped(looked_up, name));
            EXPECT_EQ(mapped(indexed, name), expected[i]) << cases[i].object << " " << in_stream;
            if (!cases[i].result.empty()) EXPECT_EQ(expected[i], cases[i].result) << cases[i].object << " " << in_stream;
        }
        // Both ways must also give the same number of warnings about the file; their wording is
        // not compared.
        EXPECT_EQ(doc->warnings().size(), other->warnings().size()) << in_stream;
        // With what they map to kept: alike each time, a name kept by one thread found by the others.
        const auto again = cos::Document::load(qw::testing::shared(pdf));
        ASSERT_TRUE(again);
        Importer keeping(*again);
        keeping.page_map[{3, 0}] = {40, 0};
        keeping.mapped_destinations = std::make_shared<MappedDestinations>();
        // Called before any thread starts, with the names the importer already holds; from then on
        // the four threads share this one importer without a lock in the test.
        keeping.mapped_destinations->make_ready(*keeping.destinations);
        // One vector for each thread, all created up front, so the threads write to separate ones
        // and no element moves while they run.
        std::vector<std::vector<std::string>> seen(4);
        {
            std::vector<std::thread> threads;
            for (std::vector<std::string>& out : seen)
                threads.emplace_back([&] {
                    // Three rounds, so that a name comes again after its result can have been
                    // kept, by this thread or by another.
                    for (int round = 0; round < 3; ++round)
                        for (std::size_t i = 0; i < cases.size(); ++i)
                            out.push_back(mapped(keeping, cos::Object::name(fmt::format("d{}", i))));
                });
            // The vectors may be read only after all threads have ended.
            for (std::thread& t : threads) t.join();
        }
        // Each thread wrote the 14 cases three times over, so entry 17 is case 3 of its second
        // round.
        for (const std::vector<std::string>& out : seen)
            for (std::size_t k = 0; k < out.size(); ++k)
                EXPECT_EQ(out[k], expected[k % cases.size()]) << cases[k % cases.size()].object << " " << in_stream;
    }
}

TEST(NameTrees, UpperNodesInStreamsOfTheirOwnReadAsTheOneWalk) {
    // 4 kids of 4 of 5 leaves, each kid with its part of the tree in an object stream of its own;
    // whole, and with the third stream's list of objects broken: the walk side by side meets what
    // the one walk meets and reports its damage as the one walk does, each round.
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "whole");
        const std::map<std::uint32_t, std::string> plain = {
            {1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 90 0 R >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
            {90, "<< /Kids [1000 0 R 2000 0 R 3000 0 R 4000 0 R] >>"},
        };
        std::vector<std::map<std::uint32_t, std::string>> streams(4);
        // Kid 3000 has the children 3001 to 3004 and the leaves 3010 to 3029; the leaf for g = 1
        // and l = 2 is 3017. All of these lie in the one stream of that kid, so damage to a stream
        // takes away one whole quarter of the tree.
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint32_t kid = 1000 * (k + 1);
            std::string children;
            for (std::uint32_t g = 0; g < 4; ++g) {
                const std::uint32_t child = kid + 1 + g;
                children += fmt::format("{} 0 R ", child);
                std::string leaves;
                for (std::uint32_t l = 0; l < 5; ++l) {
                    const std::uint32_t leaf = kid + 10 + g * 5 + l;
                    leaves += fmt::format("{} 0 R ", leaf);
                    streams[k][leaf] = fmt::format("<< /Names [(n{0}) [3 0 R /XYZ {0} 0 null] (m{0}) {0}] >>", leaf);
                }
                streams[k][child] = fmt::format("<< /Kids [{}] >>", leaves);
            }
            streams[k][kid] = fmt::format("<< /Kids [{}] >>", children);
        }
        std::string pdf = packed_pdf(plain, streams, 9001);
        if (broken) {
            // The third stream lists no object: the first of its numbers becomes a word.
            const std::size_t at = pdf.find("stream\n3000 ");
            ASSERT_NE(at, std::string::npos);
            pdf[at + 7] = 'x';
        }
        auto walked = [&](std::size_t threads) {
            auto doc = cos::Document::load(qw::testing::shared(pdf));
            std::vector<std::string> names;
            // Both returns need the same pair type because the lambda's return type is deduced. A
            // file that does not load gives no names and so fails the count below.
            if (!doc) return std::pair(names, std::vector<std::string>{"not loaded"});
            visit_named_destinations(
                *doc, [&](cos::BytesView name, const cos::Object& value) { names.push_back(fmt::format("{}={}", name, text(value))); },
                threads);
            return std::pair(names, doc->warnings());
        };
        auto packed = [&](std::size_t threads) {
            auto doc = cos::Document::load(qw::testing::shared(pdf));
            if (!doc) return std::pair(std::vector<std::string>{}, std::vector<std::string>{"not loaded"});
            auto format = [](cos::BytesView name, const cos::Object& value) { return fmt::format("{}={}", name, text(value)); };
            std::vector<std::string> names = collected(*doc, threads, format);
            return std::pair(names, doc->warnings());
        };
        const auto one = walked(1);
        // A kid stands for 4 * 5 leaves of two names, 40 in all: 160 names when whole, 120 with
        // the third kid unreadable.
        EXPECT_EQ(one.first.size(), (broken ? 3u : 4u) * 4 * 5 * 2);
        EXPECT_EQ(one.second.empty(), !broken);
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(walked(8), one);
            EXPECT_EQ(packed(8), one);
        }
    }
}

TEST(NameTrees, BreadthFirstGoesLevelByLevelAndTellsOfNodesLeft) {
    // 90 has kids 91 (kid 93) and 92; depth first gives 91's kid before 92, breadth first after.
    testing::PdfBuilder b = testing::pages_pdf(1);
    b.add(90, "<< /Names [(root) 0] /Kids [91 0 R 92 0 R] >>");
    b.add(91, "<< /Names [(left) 1] /Kids [93 0 R 90 0 R] >>");
    b.add(92, "<< /Names [(right) 2] >>");
    b.add(93, "<< /Names [(deep) 3] >>");
    const cos::Document doc = load(b);
    const cos::Object root(cos::ObjectId{90, 0});
    // The walk is given as its greatest depth and whether it goes breadth first. complete is what
    // the walk returns: false if the depth kept it from a node it had not met.
    struct Case {
        NameTreeWalk walk;
        std::vector<std::string> keys;
        bool complete;
    };
    // 93 lies at depth 2. A limit of 1 leaves it out in either order and the walk returns false;
    // with 2 it is reached. With 0 the root's own names still come, and both its kids are left.
    const std::vector<Case> cases = {
        {{kMaxNameTreeDepth, false}, {"root", "left", "deep", "right"}, true},
        {{kMaxNameTreeDepth, true}, {"root", "left", "right", "deep"}, true},
        {{1, false}, {"root", "left", "right"}, false},
        {{1, true}, {"root", "left", "right"}, false},
        {{2, true}, {"root", "left", "right", "deep"}, true},  // the loop back to 90 is a repeat, not a level
        {{0, true}, {"root"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys;
        const bool complete = walk_name_tree(
            doc, root, [&](const cos::Object& key, const cos::Object&) { keys.push_back(key.as_string()->bytes); },
            c.walk);
        EXPECT_EQ(keys, c.keys) << c.walk.max_depth << " " << c.walk.breadth_first;
        EXPECT_EQ(complete, c.complete) << c.walk.max_depth << " " << c.walk.breadth_first;
    }
}

TEST(Destinations, TheNameIndexFindsWhatALookupFinds) {
    // Old-style /Dests first, then the tree's first kid holding the key; duplicates in one node.
    testing::PdfBuilder b = testing::pages_pdf(1, "/Dests << /both [3 0 R /Fit] /twice [3 0 R /FitH 1] "
                                                  "/twice [3 0 R /FitH 2] /ref 53 0 R >> /Names << /Dests 50 0 R >> ");
    // 51 is listed again after 52 and must change nothing: (tree) stays 2, the first pair of the
    // first kid, though the same node also holds 3 for it and 52 holds 4.
    b.add(50, "<< /Kids [51 0 R 52 0 R 51 0 R] >>");
    b.add(51, "<< /Names [(both) 1 (tree) 2 (tree) 3 (dup) 53 0 R] >>");
    b.add(52, "<< /Names [(tree) 4 (late) 5 /name 6] >>");
    b.add(53, "[3 0 R /XYZ 1 2 3]");
    const cos::Document doc = load(b);
    const NamedDestinations index(doc);
    for (std::string_view name : {"both", "twice", "ref", "tree", "dup", "late", "name", "missing", ""}) {
        const auto expected = find_named_destination(doc, name);
        // find returns a plain pointer, and holder stays in scope for as long as that pointer is
        // read.
        cos::ObjectRef holder;
        const cos::Object* found = index.find(name, holder);
        ASSERT_EQ(found != nullptr, expected.has_value()) << name;
        if (found) {
            EXPECT_EQ(text(*found), text(*expected)) << name;
        }
    }
    cos::ObjectRef holder;
    // These two answers are fixed, so that the index and the lookup cannot pass by being wrong in
    // the same way. The entry for ref is the reference 53 0 R, and find gives the array behind it.
    EXPECT_EQ(text(*index.find("ref", holder)), "[3 0 R /XYZ 1 2 3]");
    EXPECT_EQ(text(*index.find("tree", holder)), "2");
    // A name given as a longer view of its bytes than it is stored with finds nothing.
    const std::string longer = "refs";
    EXPECT_EQ(index.find(std::string_view(longer), holder) != nullptr, false);
    // The view is the first three bytes of refs with no zero byte after them, so a find that read
    // up to a terminator instead of going by the length would miss.
    EXPECT_NE(index.find(std::string_view(longer).substr(0, 3), holder), nullptr);
}

TEST(Destinations, OutlineImport) {
    testing::PdfBuilder b = testing::pages_pdf(2);
    // The top items form the loop 20, 21, 22, 20, and all three have the same children 24, 25 and
    // 26. The title of 20 is a reference and must arrive as the string itself.
    b.add(20, "<< /Title 30 0 R /Next 21 0 R /First 24 0 R /Last 26 0 R /Count 3 /Dest [3 0 R /Fit] /C [1 0 0] >>");
    b.add(21, "<< /Title (uri) /Prev 20 0 R /Next 22 0 R /A << /S /URI /URI (x) >> /First 24 0 R /Count -3 >>");
    b.add(22, "<< /Title (goto) /Next 20 0 R /A << /S /GoTo /D [5 0 R /Fit] >> /First 24 0 R >>");
    b.add(24, "<< /Title (c1) /Next 25 0 R >>");
    b.add(25, "<< /Title (c2) /Next 26 0 R >>");
    b.add(26, "<< /Title (c3) >>");
    b.add(30, "(first)");
    const cos::Document source = load(b);

    cos::Document target = cos::Document::new_document();
    Importer importer(source);
    // Page 3 alone has a target. The /Dest of item 20 therefore maps, and the /GoTo of item 22,
    // which leads to page 5, does not.
    importer.page_map[{3, 0}] = {70, 0};
    const cos::ObjectId parent = target.add_object(cos::Object(cos::Dictionary{}));
    std::size_t budget = 100;
    const auto chain = import_outline_items(target, importer, cos::ObjectId{20, 0}, parent, 0, budget);
    ASSERT_TRUE(chain);
    // Counts the items of this level alone; the nine children do not add to it.
    EXPECT_EQ(chain->count, 3u);  // the loop back to the first item ends the chain
    const cos::Dictionary& first = *target.get(chain->first)->dict();
    EXPECT_EQ(text(*first.get("Title")), "(first)");
    EXPECT_EQ(text(*first.get("Dest")), "[70 0 R /Fit]");
    EXPECT_EQ(text(*first.get("Count")), "3");
    EXPECT_EQ(text(*first.get("Parent")), cos::to_string(parent));
    const cos::Dictionary& second = *target.get(*first.get_reference("Next"))->dict();
    // A /URI action gives no destination and is not carried over either; the item itself stays,
    // with its title and children.
    EXPECT_FALSE(second.contains_key("Dest"));
    EXPECT_FALSE(second.contains_key("A"));
    EXPECT_EQ(text(*second.get("Count")), "-3");
    EXPECT_EQ(text(*second.get("Prev")), cos::to_string(chain->first));
    const cos::Dictionary& third = *target.get(chain->last)->dict();
    EXPECT_FALSE(third.contains_key("Dest"));  // page 5 was not copied
    // Item 22 has no /Count in the source. The copy gets one from its three children, negative,
    // which marks the item as closed.
    EXPECT_EQ(text(*third.get("Count")), "-3");
    EXPECT_FALSE(third.contains_key("Next"));
    // One is taken for each item made: 3 at the top and 3 below each of them, 12 in all. The
    // shared children are thus copied anew under each parent rather than once.
    EXPECT_EQ(budget, 100u - 12u);

    // A budget that runs out cuts the chain without failing: of 24, 25 and 26 the first two are
    // imported, and the result describes those.
    std::size_t small = 2;
    const auto cut = import_outline_items(target, importer, cos::ObjectId{24, 0}, parent, 0, small);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->count, 2u);
    EXPECT_EQ(small, 0u);
    // A depth of 33 gives no chain, and neither does a missing first item. The budget still holds
    // 88 here, so it is not what stops them.
    EXPECT_FALSE(import_outline_items(target, importer, cos::ObjectId{24, 0}, parent, 33, budget));
    EXPECT_FALSE(import_outline_items(target, importer, std::nullopt, parent, 0, budget));
}

}  // namespace
}  // namespace qw::organize
