/*
 * Checks the bytes that full, incremental and streamed saves of a Document produce. A typical test
 * builds or generates a small file, loads it, changes the document, saves it to a string and loads
 * that string again; the Scratch tests also hand results to qpdf and are skipped where it is not
 * installed. A full save numbers objects anew, breadth first from the trailer, so many tests find
 * a saved object by arithmetic: catalog 1, pages 2, then what the pages refer to, from 3 on. An
 * incremental save of an intact file keeps the loaded bytes as a prefix and appends the changes.
 */
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <unordered_set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/page_walk.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/saved_whole.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/crypt/security.hpp"

using namespace qw::cos;
using namespace qw::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
// An incremental save keeps the loaded file in prefix and just the appended part in bytes;
// joined() gives both as one run, so tests can treat the two kinds of save alike.
std::string text(const SavedFile& saved) { return text(saved.joined()); }

Document load_ok(const std::string& bytes, std::optional<std::string_view> password = std::nullopt) {
    auto doc = Document::load(shared(bytes), password);
    EXPECT_TRUE(doc) << (doc ? "" : to_string(doc.error()));
    // After a failed load the expectation above is already recorded; a new document stands in so
    // that the test runs on without dereferencing an empty result.
    return doc ? std::move(*doc) : Document::new_document();
}

// Returns the bytes alone. Tests that look at dropped, nulled, written_at or full_rewrite call
// doc.save themselves and keep the SavedFile.
std::string save(const Document& doc, bool object_streams = true) {
    WriteOptions o;
    o.object_streams = object_streams;
    return text(*doc.save(o));
}

std::string save_incremental(const Document& doc, std::optional<std::string> mod_date = std::nullopt) {
    WriteOptions o;
    // Without a date the update holds the document's own changes and nothing else, which the check
    // of an unchanged file depends on.
    o.mod_date = std::move(mod_date);
    return text(*doc.save_incremental(o));
}

// Gives each test a temporary directory of its own, so files of the same name do not collide
// between tests running at once, and wraps the qpdf calls made over them.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs; dir_ is
        // empty then, which is why TearDown tests it before removing anything.
        if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
        std::string tmpl = (fs::temp_directory_path() / "qw-save-XXXXXX").string();
        // mkdtemp fills in the six X's in place, so it needs the writable buffer of tmpl and not a
        // literal.
        dir_ = mkdtemp(tmpl.data());
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    std::string put(const std::string& name, const std::string& bytes) const {
        write_file(path(name), bytes);
        return path(name);
    }
    // qpdf's exit status and standard output for a command over one file.
    std::pair<int, std::string> qpdf(const std::string& args, const std::string& file) const {
        std::string out = path("qpdf.out");
        // Standard error joins standard output in the file, so a failed check can print qpdf's own
        // complaint. The next call overwrites qpdf.out.
        int rc = std::system(fmt::format("qpdf {} '{}' > '{}' 2>&1", args, file, out).c_str());
        // std::system gives a wait status. qpdf exits with 0 for a sound file, 2 for errors and 3
        // for warnings, so a test that expects 0 also rejects files qpdf merely warns about.
        return {WEXITSTATUS(rc), read_file(out)};
    }
    std::string make(const std::string& name, const std::string& args) const {
        std::string sample = std::string(QW_SOURCE_DIR) + "/samples/sample.pdf";
        (void)std::system(fmt::format("qpdf {} '{}' '{}' 2>/dev/null", args, sample, path(name)).c_str());
        return read_file(path(name));
    }

    std::string dir_;
};

}  // namespace

TEST_F(Scratch, FullSavesPassQpdfAndKeepPages) {
    struct Fixture {
        const char* name;
        const char* args;
    } fixtures[] = {{"plain.pdf", "--object-streams=disable"},
                    {"objstm.pdf", "--object-streams=generate"},
                    {"linear.pdf", "--linearize"}};
    for (const auto& f : fixtures) {
        Document doc = load_ok(make(f.name, f.args));
        // Both output layouts for each of the three input layouts, six files in all, because the
        // layout read and the layout written are independent of each other.
        for (bool objstm : {true, false}) {
            std::string out = put(fmt::format("out-{}-{}", objstm, f.name), save(doc, objstm));
            auto [rc, msg] = qpdf("--check", out);
            EXPECT_EQ(rc, 0) << f.name << " objstm=" << objstm << "\n" << msg;
            // The sample has three pages. qpdf ends its answer with a newline, so the compared
            // text has one too.
            EXPECT_EQ(qpdf("--show-npages", out).second, "3\n") << f.name;
            EXPECT_EQ(load_ok(read_file(out)).warnings().size(), 0u) << f.name;
        }
    }
}

namespace {

// The page numbers the walk lists.
std::vector<std::uint32_t> walked_pages(const Document& doc) {
    struct Pages : PageTreeVisitor {
        std::vector<std::uint32_t> numbers;
        void page(ObjectId id, ObjectId, ObjectRef, std::shared_ptr<const InheritedAttributes>) override {
            numbers.push_back(id.number);
        }
    } pages;
    // The visitor records pages in the order the walk meets them and in this document's own
    // numbering. Nodes are read through doc.get, so changes made since loading count as well.
    walk_page_tree(doc, [&](ObjectId id) { return doc.get(id); }, pages);
    return pages.numbers;
}

}  // namespace

TEST_F(Scratch, FullSaveWritesTheTreeAsTheWalkReadsIt) {
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::string> objects;  // besides catalog 1
        std::vector<std::uint32_t> pages;
    } cases[] = {
        {"kid naming its grandparent",
         {{2, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>"},
          {3, "<< /Type /Pages /Kids [4 0 R 2 0 R] /Count 1 /Parent 2 0 R >>"},
          {4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] >>"}},
         {4}},
        {"count the kids do not hold",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 /MediaBox [0 0 612 792] >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"},
          {4, "<< /Type /Page /Parent 2 0 R >>"}},
         {3, 4}},
        {"page named by two nodes",
         {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"},
          {5, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /Parent 2 0 R >>"},
          {6, "<< /Type /Page /Parent 5 0 R >>"}},
         {3, 6}},
        {"/Parent naming a node that does not list the page",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"},
          {4, "<< /Type /Page /Annots [6 0 R] /Parent 5 0 R /Rotate 90 >>"},
          {5, "<< /Type /Pages /Kids [] /Count 0 /Parent 2 0 R >>"},
          {6, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>"}},
         {3, 4}},
        {"root naming itself under another generation",
         {{2, "<< /Type /Pages /Kids [3 0 R 2 5 R] /Count 1 /MediaBox [0 0 612 792] >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"}},
         {3}},
        {"no /Count, no /Parent, a root with one",
         {{2, "<< /Type /Pages /Kids [3 0 R] /Parent 2 0 R /MediaBox [0 0 612 792] >>"}, {3, "<< /Type /Page >>"}},
         {3}},
    };
    // Each tree is wrong somewhere, and pages lists what the walk must still find. Where /Count
    // says 5 but the kids are 3 and 4, the answer is {3, 4}; where page 3 is named by nodes 2 and
    // 5, it counts once, at the place where the walk meets it first, giving {3, 6}.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        for (const auto& [number, body] : c.objects) b.add(number, body);
        Document doc = load_ok(b.build());
        EXPECT_EQ(walked_pages(doc), c.pages);
        const auto repairs = page_tree_repairs(doc);
        // Guards the cases themselves: a tree that needed no repair would let the checks below
        // pass without testing anything.
        EXPECT_FALSE(repairs.empty());
        // Kept packed, as a combined document is: the same repairs, each object whole.
        Document packed = load_ok(b.build());
        // Packing is switched on before the objects are set, so the ones set below are stored in
        // that mode. They are set with their own values, which leaves the tree as it was, so the
        // repairs must come out the same.
        packed.keep_objects_packed();
        packed.set_object(1, 0, *doc.get(1));
        for (const auto& entry : c.objects) packed.set_object(entry.first, 0, *doc.get(entry.first));
        const auto packed_repairs = page_tree_repairs(packed);
        // Stops here on a difference in length, as the loop indexes both lists with the same i.
        ASSERT_EQ(packed_repairs.size(), repairs.size());
        for (std::size_t i = 0; i < repairs.size(); ++i) {
            EXPECT_EQ(packed_repairs[i].first, repairs[i].first);
            EXPECT_EQ(packed_repairs[i].second, repairs[i].second);
        }
        // The repair lives in the saved file only.
        const std::string before = save_incremental(doc);
        // The search starts at the end of the loaded file, since build() gives the same bytes each
        // time. A /Kids found from there on would be a repaired node appended by the update.
        EXPECT_EQ(before.find("/Kids", b.build().size()), std::string::npos);

        const std::string out = put("repaired.pdf", save(doc, false));
        auto [rc, msg] = qpdf("--check", out);
        EXPECT_EQ(rc, 0) << msg;
        EXPECT_EQ(qpdf("--show-npages", out).second, fmt::format("{}\n", c.pages.size()));
        Document again = load_ok(read_file(out));
        // The counts are compared and not the numbers, because the full save may give the pages
        // new ones.
        EXPECT_EQ(walked_pages(again).size(), c.pages.size());
        // One save settles the matter: the file written has nothing left to repair and loads
        // without a warning.
        EXPECT_TRUE(page_tree_repairs(again).empty());
        EXPECT_EQ(again.warnings(), std::vector<std::string>{});
    }
    // A sound tree is written as it is.
    EXPECT_TRUE(page_tree_repairs(load_ok(PdfBuilder::minimal().build())).empty());
}

TEST(Save, HeaderVersionAndMalformedVersionText) {
    auto b = PdfBuilder::minimal();
    b.header = "%PDF-1.4\n";
    Document doc = load_ok(b.build());
    // Object streams came with PDF 1.5, so a 1.4 document that uses them is raised to 1.5; without
    // them it stays at 1.4, and a higher version such as 2.0 is left as it is.
    EXPECT_EQ(save(doc, true).substr(0, 9), "%PDF-1.5\n");
    EXPECT_EQ(save(doc, false).substr(0, 9), "%PDF-1.4\n");
    doc.set_version("2.0");
    EXPECT_EQ(save(doc, true).substr(0, 9), "%PDF-2.0\n");
    // A newline in the version would end the header line early and the percent sign would start a
    // comment, so this text is replaced by 1.7 when the file is written.
    doc.set_version("1\n%");
    EXPECT_EQ(save(doc, false).substr(0, 9), "%PDF-1.7\n");
    // After the nine bytes of the version line comes a comment of four bytes above 127, which
    // tells transfer programs that the file is binary.
    EXPECT_EQ(save(doc, false).substr(9, 6), "%\xE2\xE3\xCF\xD3\n");
}

// What nothing reaches is left out; what a reference reaches but the file does not hold is written
// as null, and the reference stays one.
TEST(Save, UnreachableObjectsAreDroppedAndMissingOnesWrittenAsNull) {
    auto b = PdfBuilder::minimal();
    // Object 9 is not added, so the page holds a reference that leads nowhere.
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [9 0 R] >>");
    Document doc = load_ok(b.build());
    // Nothing refers to the number this returns, so the full save does not come across the object.
    doc.add_object(Object::string("orphan"));
    std::string out = save(doc, false);
    EXPECT_EQ(out.find("orphan"), std::string::npos);
    Document again = load_ok(out);
    // Catalog, pages and page take 1 to 3 and the missing target takes the next number, so [9 0 R]
    // becomes [4 0 R].
    EXPECT_EQ(again.object_numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(*again.get(3)->dict()->get("Annots"), Object(Array{Object(ObjectId{4, 0})}));
    EXPECT_TRUE(again.get(4)->is_null());
    // The caller's document is unchanged.
    WriteOptions o;
    // A modification date belongs in the /Info dictionary, which this document lacks. Whatever the
    // save makes for the file it writes must not be left behind in the document.
    o.mod_date = "D:20260101000000Z";
    (void)doc.save(o);
    EXPECT_FALSE(doc.trailer().contains_key("Info"));
}

TEST(Save, ObjectsNumberedFarBeyondTheRestAreRenumberedWithThem) {
    // Numbers far past what the document holds, one of them missing, next to ordinary ones.
    Document doc = Document::new_document();
    // The large numbers here fit 32 unsigned bits but not 32 signed ones, and a table with a slot
    // for each number up to the highest would need billions of slots.
    doc.set_object(3'000'000'000u, 0, Object::string("far"));
    doc.set_object(500, 0, Object::string("near"));
    // Four references to three targets: far, near, one that is not there, and far again.
    const Array marks{Object(ObjectId{3'000'000'000u, 0}), Object(ObjectId{500, 0}), Object(ObjectId{4'000'000'000u, 0}),
                      Object(ObjectId{3'000'000'000u, 0})};
    // In a new document object 1 is the page tree. X means nothing to the tree, so its references
    // make the objects reachable without turning them into pages.
    Dictionary pages = *doc.get(1)->dict();
    pages.set("X", Object(marks));
    doc.set_object(1, 0, Object(std::move(pages)));
    for (bool object_streams : {false, true}) {
        Document again = load_ok(save(doc, object_streams));
        const auto root = again.get(*again.root_ref());
        const auto tree = again.get(*root->dict()->get_reference("Pages"));
        const Array* x = tree->dict()->get("X")->as_array();
        ASSERT_TRUE(x && x->size() == 4u);
        // A handful of objects is saved, so new numbers below 10 show that the gaps were closed.
        for (const Object& e : *x) ASSERT_TRUE(e.as_reference() && e.as_reference()->number < 10u);
        EXPECT_EQ(*again.get(x->at(0).as_reference()->number), Object::string("far"));
        EXPECT_EQ(*again.get(x->at(1).as_reference()->number), Object::string("near"));
        EXPECT_TRUE(again.get(x->at(2).as_reference()->number)->is_null());
        // A target that is referred to twice has one number.
        EXPECT_EQ(x->at(3), x->at(0));
    }
}

TEST(Save, AnObjectReachedUnderTwoGenerationsIsWrittenOnce) {
    auto b = PdfBuilder::minimal();
    // The catalog names the pages as 2 1 R while the page's /Parent says 2 0 R: one object under
    // two identities.
    b.add(1, "<< /Type /Catalog /Pages 2 1 R >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R >>");
    Document doc = load_ok(b.build());
    for (bool object_streams : {false, true}) {
        Document again = load_ok(save(doc, object_streams));
        EXPECT_EQ(again.object_numbers().size(), object_streams ? 5u : 3u);  // plus object and xref stream
        auto pages = again.get(*again.root_ref())->dict()->get_reference("Pages");
        ASSERT_TRUE(pages);
        auto kids = again.get(*pages)->dict()->get("Kids")->as_array();
        ASSERT_TRUE(kids && kids->size() == 1);
        // Both references must come out the same, generation included, or the page's parent would
        // not be the node the catalog leads to.
        EXPECT_EQ(again.get(*kids->front().as_reference())->dict()->get_reference("Parent"), pages);
    }
}

TEST(Save, ObjectStreamsOfFourHundred) {
    // Objects: pages, catalog and integers; streams of 400 objects and one of the rest, whose
    // sizes fall each side of where a stream deflates at the other level.
    for (const int objects : {250, 1050}) {
        Document doc = Document::new_document();
        Array kids;
        for (int i = 0; i < objects - 2; ++i) kids.push_back(Object(doc.add_object(Object(i))));
        // The integers are reachable through X alone; /Kids stays empty with a /Count of 0, so
        // they are not taken for pages.
        doc.set_object(1, 0, Object(Dictionary{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}, {"X", Object(kids)}}));
        Document saved = load_ok(save(doc, true));
        const XrefIndex& x = saved.xref();
        // The objects take the numbers 1 to objects, the object streams follow and the
        // cross-reference stream comes last. With 1050 objects the object streams are 1051 to 1053
        // and the cross-reference stream is 1054; with 250 they are 251 and 252.
        const auto first = static_cast<std::uint32_t>(objects + 1);
        // Rounds up: (1050 + 399) / 400 is 3, for streams of 400, 400 and 250 objects, while 250
        // objects make a single stream.
        const std::uint32_t streams = (objects + 399) / 400;
        for (std::uint32_t k = 0; k < streams; ++k) {
            ASSERT_EQ(x.at(first + k).kind, XrefEntry::Kind::InUse) << k;
            EXPECT_EQ(saved.get(first + k)->dict()->get_integer("N"), k + 1 < streams ? 400 : objects - 400 * (streams - 1));
        }
        const std::uint32_t xref = first + streams;
        EXPECT_EQ(x.at(xref).kind, XrefEntry::Kind::InUse);
        // /Size is one past the highest number, and the cross-reference stream has the highest.
        EXPECT_EQ(saved.get(xref)->dict()->get_integer("Size"), xref + 1);
        // Catalog and pages come before the integers, hence i + 3. Steps of 97 are small enough to
        // read from each of the object streams.
        for (int i = 0; i < objects - 2; i += 97) EXPECT_EQ(*saved.get(static_cast<std::uint32_t>(i + 3)), Object(i)) << i;
    }
}

TEST(Save, ManyObjectsWrittenOnSeveralThreadsLandWhereTheTableSays) {
    // Enough objects for several writers and compressors; every seventh a stream, written in place.
    constexpr int kObjects = 9000;
    Document doc = Document::new_document();
    Array kids;
    for (int i = 0; i < kObjects; ++i) {
        // Three letters and one digit, so the /Length of 4 below holds for each i.
        const std::string data = fmt::format("dat{}", i % 10);
        Object value = i % 7 == 0 ? Object(Stream{Dictionary{{"Length", Object(4)}},
                                                  make_shared_bytes(std::vector<std::uint8_t>(data.begin(), data.end()))})
                                  : Object(Array{Object(i), Object::string(std::string(i % 40, 'x'))});
        kids.push_back(Object(doc.add_object(std::move(value))));
    }
    doc.set_object(1, 0, Object(Dictionary{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}, {"X", Object(kids)}}));
    for (bool object_streams : {true, false}) {
        const std::string bytes = save(doc, object_streams);
        const Document saved = load_ok(bytes);
        EXPECT_EQ(saved.warnings().size(), 0u);
        // catalog 1, pages 2, then the objects in the order the pages list them
        for (int i = 0; i < kObjects; ++i) {
            const std::uint32_t n = static_cast<std::uint32_t>(i + 3);
            const XrefEntry& e = saved.xref().at(n);
            // A stream cannot be kept inside an object stream, so every seventh object has a file
            // offset of its own in either layout. For i = 7 that is object 10, in use; i = 8 is
            // object 11, which is compressed when object streams are on.
            ASSERT_EQ(e.kind, i % 7 == 0 || !object_streams ? XrefEntry::Kind::InUse : XrefEntry::Kind::Compressed) << i;
            if (e.kind == XrefEntry::Kind::InUse) {
                const std::string header = fmt::format("{} 0 obj", n);
                // The offset must land exactly on the object's header. A piece written by one
                // thread and joined at the wrong place would shift what follows it and fail here.
                EXPECT_EQ(bytes.compare(e.offset, header.size(), header), 0) << i;
            }
            const ObjectRef object = saved.get(n);
            if (i % 7 == 0) {
                ASSERT_TRUE(object->is_stream()) << i;
                const auto data = object->as_stream()->bytes();
                EXPECT_EQ(std::string(data.begin(), data.end()), fmt::format("dat{}", i % 10)) << i;
            } else {
                // The source document has its own numbering, so the original is found through the
                // reference kept in kids.
                EXPECT_EQ(*object, *doc.get(kids[static_cast<std::size_t>(i)].as_reference()->number)) << i;
            }
        }
    }
}

TEST(Save, AWideGraphOfPackedObjectsIsNumberedBreadthFirstAsOneQueueNumbersIt) {
    // A level of thousands of packed objects, each referring to others ahead and behind, many
    // reached several times, some through references to deleted objects: enough for the
    // references of a level to be read on several threads.
    constexpr std::uint32_t kObjects = 30'000;
    Document doc = Document::new_document();
    doc.keep_objects_packed();
    std::vector<ObjectId> ids;
    // All numbers are handed out first, with null values, since the objects filled in below refer
    // to ones that come later.
    for (std::uint32_t i = 0; i < kObjects; ++i) ids.push_back(doc.add_object(Object()));
    for (std::uint32_t i = 0; i < kObjects; ++i) {
        // A scattered reference, one to the next object with a wrap at the end, and i / 3, which
        // three neighbours share. For i = 10 they are 19190, 11 and 3. 7919 has no factor in
        // common with 30,000, so no two objects share a scattered target.
        Array refs{Object(ids[(i * 7919u) % kObjects]), Object(ids[(i + 1) % kObjects]), Object(ids[i / 3])};
        doc.replace_object(ids[i], Object(Dictionary{{"Id", Object(static_cast<std::int64_t>(i))}, {"Refs", Object(std::move(refs))}}));
    }
    // Deletes the objects at 5, 1002, 1999 and so on, 31 in all. This comes after the references
    // to them were stored, so those references now lead to deleted objects.
    for (std::uint32_t i = 5; i < kObjects; i += 997) doc.delete_object(ids[i]);
    Array wide;
    // Lists the 15,000 objects with an even index in a stirred order, so that one level of the
    // search is very wide and its order differs from the order of the numbers.
    for (std::uint32_t i = 0; i < kObjects; i += 2) wide.push_back(Object(ids[(i * 31u) % kObjects]));
    doc.set_object(1, 0, Object(Dictionary{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}, {"X", Object(std::move(wide))}}));

    // What one queue from the trailer numbers, in order: each object when first taken from it.
    std::vector<std::uint32_t> expected;
    std::unordered_set<std::uint32_t> numbered;
    std::deque<std::uint32_t> queue;
    // The order of the two keys matters: the object /Root names is numbered before the one /Info
    // names.
    for (const char* key : {"Root", "Info"})
        if (auto r = doc.trailer().get_reference(key)) queue.push_back(r->number);
    while (!queue.empty()) {
        const std::uint32_t n = queue.front();
        queue.pop_front();
        const OverlaySlot* slot = doc.overlay().find(n);
        // Tested when a number is taken from the queue and not when it is put in, so an object may
        // wait there several times; its first turn gives it its number and later ones are skipped.
        // A deleted object gets no number and its references are not followed.
        if (numbered.contains(n) || (slot && slot->kind == OverlaySlot::Kind::Deleted)) continue;
        numbered.insert(n);
        expected.push_back(n);
        std::vector<ObjectId> refs;
        // The references are queued in the order in which they are collected, and that order
        // decides the numbers on the next level.
        doc.collect_references(n, refs);
        for (const ObjectId& r : refs) queue.push_back(r.number);
    }
    // Keeps the comparison from passing on a graph that was barely reached: more than 15,000
    // objects must have been numbered.
    ASSERT_GT(expected.size(), kObjects / 2);

    const Document saved = load_ok(save(doc));
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const ObjectRef original = doc.get(expected[k]);
        // Objects without an /Id, such as the catalog and the pages, are passed over; the others
        // are recognised by it whatever number they get.
        const auto id = original->dict() ? original->dict()->get_integer("Id") : std::nullopt;
        if (!id) continue;
        // Positions count from 0 and object numbers from 1, so the first object taken from the
        // queue is object 1 of the saved file.
        const ObjectRef written = saved.get(static_cast<std::uint32_t>(k + 1));
        ASSERT_TRUE(written->dict()) << k;
        ASSERT_EQ(written->dict()->get_integer("Id"), id) << k;
    }
}

TEST_F(Scratch, StreamedSaveWritesTheFileTheWholeSaveBuilds) {
    // Enough objects for several waves, whose packed objects do not fill whole streams: the
    // streams continue across waves. Every eleventh a stream, written in place.
    constexpr int kObjects = 40000;
    Document doc = Document::new_document();
    Array kids;
    for (int i = 0; i < kObjects; ++i) {
        // The data grows from two bytes to six, so /Length is taken from it and not fixed.
        const std::string data = fmt::format("s{}", i);
        Object value = i % 11 == 0 ? Object(Stream{Dictionary{{"Length", Object(static_cast<std::int64_t>(data.size()))}},
                                                   make_shared_bytes(std::vector<std::uint8_t>(data.begin(), data.end()))})
                                   : Object(Array{Object(i), Object::name("N")});
        kids.push_back(Object(doc.add_object(std::move(value))));
    }
    doc.set_object(1, 0, Object(Dictionary{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}, {"X", Object(kids)}}));
    for (bool object_streams : {true, false}) {
        WriteOptions options;
        options.object_streams = object_streams;
        const auto whole = doc.save(options);
        ASSERT_TRUE(whole);
        std::optional<SavedFile> streamed;
        // The callback's own result just says whether the save succeeded, so the SavedFile is
        // handed out through streamed.
        auto written = write_file_streamed(path("streamed.pdf"), [&](FileSink& sink) {
            auto saved = doc.save(options, sink);
            if (saved) streamed = std::move(*saved);
            return saved.has_value();
        });
        ASSERT_TRUE(written) << to_string(written.error());
        ASSERT_TRUE(streamed);
        // The bytes have gone to the sink, so the result carries none, but written_at must still
        // give the offsets that the save in memory gave.
        EXPECT_TRUE(streamed->bytes.empty());
        EXPECT_EQ(streamed->written_at, whole->written_at);
        const std::string bytes = text(whole->bytes);
        ASSERT_EQ(read_file(path("streamed.pdf")), bytes) << object_streams;
        EXPECT_EQ(qpdf("--check", path("streamed.pdf")).first, 0);
        if (!object_streams) continue;
        // Every stream but the last holds four hundred objects, in number order.
        const Document saved = load_ok(bytes);
        std::uint32_t streams = 0, last_n = 0;
        for (std::uint32_t n : saved.object_numbers()) {
            const ObjectRef o = saved.get(n);
            // Passes over what is not an object stream: objects with no dictionary, with no /Type,
            // or with a /Type of another name.
            if (!o->dict() || !o->dict()->get("Type") || !o->dict()->get("Type")->is_name("ObjStm")) continue;
            ++streams;
            // A stream's count is tested when the next stream turns up, so the last one is not
            // held to four hundred.
            if (last_n) { EXPECT_EQ(last_n, 400u); }
            last_n = static_cast<std::uint32_t>(*o->dict()->get_integer("N"));
        }
        // Of the 40,000 objects (40,000 + 10) / 11 = 3,637 are streams. The other 36,363 with
        // catalog and pages make 36,365, which fill 90 object streams and leave 365 for a 91st.
        EXPECT_EQ(streams, (kObjects - (kObjects + 10) / 11 + 2 + 399) / 400);
        // kids[19999] is saved as number 19999 + 3. As 19999 is no multiple of 11 the value is an
        // array, read here out of an object stream from the middle of the file.
        EXPECT_EQ(*saved.get(20002), *doc.get(kids[19999].as_reference()->number));
    }
}

TEST(Save, SameBytesAndSeedGiveTheSameId) {
    Document doc = load_ok(PdfBuilder::minimal().build());
    std::string a = save(doc), b = save(doc);
    // Nothing but the document and the options may enter the file: a clock or a random number in
    // it would make two saves differ.
    EXPECT_EQ(a, b);
    Document loaded = load_ok(a);
    auto id = loaded.trailer().get("ID");
    ASSERT_TRUE(id && id->is_array() && id->as_array()->size() == 2);
    // The source has no /ID, so both halves are the same new value.
    EXPECT_EQ(id->as_array()->at(0), id->as_array()->at(1));
    EXPECT_EQ(id->as_array()->at(0).as_string()->bytes.size(), 16u);
    WriteOptions other;
    // Another seed has to change the bytes of a document that is otherwise the same.
    other.id_seed = 7;
    EXPECT_NE(text(*doc.save(other)), a);
}

TEST_F(Scratch, IncrementalUpdateKeepsOldBytes) {
    std::string original = make("plain.pdf", "--object-streams=disable");
    Document doc = load_ok(original);
    ASSERT_FALSE(doc.revisions().empty());
    // Unchanged: just a section.
    std::string same = save_incremental(doc);
    ASSERT_EQ(same.substr(0, original.size()), original);
    // No object changed, so the table of the new section has no rows and the word trailer follows
    // xref at once.
    EXPECT_EQ(same.substr(original.size(), 6), "xref\nt");

    auto info = doc.trailer().get_reference("Info");
    ASSERT_TRUE(info);
    // The object and the trailer entry go together, as an entry left behind would still refer to
    // the deleted object.
    doc.delete_object(*info);
    doc.remove_trailer_entry("Info");
    // The catalog is copied, changed and set back; set_object records it as a change, and the
    // update writes the recorded changes.
    Object changed = *doc.get(doc.root_ref()->number);
    changed.dict()->set("Lang", Object::string("en"));
    doc.set_object(doc.root_ref()->number, 0, changed);
    std::string updated = save_incremental(doc);
    ASSERT_EQ(updated.substr(0, original.size()), original);
    // The row of a deleted object is free and gives the generation its number would have next, 1
    // after 0.
    EXPECT_NE(updated.find("0000000000 00001 f \n", original.size()), std::string::npos)
        << updated.substr(original.size());
    std::string out = put("updated.pdf", updated);
    EXPECT_EQ(qpdf("--check", out).first, 0) << qpdf("--check", out).second;
    Document reloaded = load_ok(updated);
    // The update counts as one revision on top of those the file came with.
    EXPECT_EQ(reloaded.revisions().size(), doc.revisions().size() + 1);
    EXPECT_TRUE(reloaded.get(info->number)->is_null());
    EXPECT_EQ(reloaded.get(reloaded.root_ref()->number)->dict()->get("Lang")->as_string()->bytes, "en");
}

TEST_F(Scratch, IncrementalOverAnXrefStreamAndWithModDate) {
    std::string original = make("objstm.pdf", "--object-streams=generate");
    Document doc = load_ok(original);
    // The update is to use the same kind of table as the section it follows, so the source must be
    // seen to end in a cross-reference stream first.
    ASSERT_TRUE(doc.revisions().back().xref_was_stream);
    std::string updated = save_incremental(doc, "D:20261216120000Z");
    ASSERT_EQ(updated.substr(0, original.size()), original);
    Document reloaded = load_ok(updated);
    EXPECT_TRUE(reloaded.revisions().back().xref_was_stream);
    auto info = reloaded.get(reloaded.trailer().get_reference("Info")->number);
    // The date is set inside the existing /Info, whose title has to come through unchanged.
    EXPECT_EQ(info->dict()->get("ModDate")->as_string()->bytes, "D:20261216120000Z");
    EXPECT_EQ(info->dict()->get("Title")->as_string()->bytes, "Quirewell sample");
    EXPECT_EQ(qpdf("--check", put("u.pdf", updated)).first, 0);
}

namespace {

// The default permissions of -4 have the two lowest bits clear and the rest set, which refuses
// nothing. The two passwords differ, so a test can open a file as user or as owner.
qw::crypt::ProtectionSettings settings(qw::crypt::ProtectionMethod method, std::int32_t permissions = -4) {
    qw::crypt::ProtectionSettings s;
    // The seed is a fixed pattern, 1, 8, 15 and so on, cut to a byte, so what depends on it comes
    // out the same in each run.
    for (std::size_t i = 0; i < s.seed.size(); ++i) s.seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
    s.user_password = "user";
    s.owner_password = "owner";
    s.permissions = permissions;
    s.method = method;
    return s;
}

}  // namespace

TEST(Save, ObjectStreamsOfManyWavesHoldEachObjectWhereTheTableSays) {
    // Enough objects for several waves, each wave's streams compressed while the next is written;
    // kept packed as a combine keeps them, or protected, when one thread does it all.
    constexpr int kObjects = 30'000;
    // All four combinations of packed and protected, since either setting changes the way the
    // objects take through the save.
    struct Case {
        bool packed;
        bool protect;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        Document doc = Document::new_document();
        if (c.packed) doc.keep_objects_packed();
        Array kids;
        for (int i = 0; i < kObjects; ++i)
            kids.push_back(Object(doc.add_object(Object(Array{Object(i), Object::name(fmt::format("n{}", i % 97))}))));
        doc.set_object(1, 0, Object(Dictionary{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}, {"X", Object(kids)}}));
        if (c.protect) ASSERT_TRUE(doc.set_encryption(settings(qw::crypt::ProtectionMethod::Aes128)));
        // An unprotected file is loaded with no password, so one that was encrypted by mistake
        // would fail here.
        const Document saved = load_ok(save(doc), c.protect ? std::optional<std::string_view>("user") : std::nullopt);
        EXPECT_EQ(saved.warnings().size(), 0u);
        // The pages are found through the saved file's own references, from /Root to /Pages to X,
        // so this test does not rest on how the save numbers objects.
        const ObjectRef pages = saved.get(saved.get(saved.trailer().get_reference("Root")->number)->dict()->get_reference("Pages")->number);
        ASSERT_TRUE(pages->dict() && pages->dict()->get("X"));
        const Array& listed = *pages->dict()->get("X")->as_array();
        ASSERT_EQ(listed.size(), static_cast<std::size_t>(kObjects));
        for (int i = 0; i < kObjects; ++i) {
            const std::uint32_t n = listed[static_cast<std::size_t>(i)].as_reference()->number;
            // None of these objects is a stream, so they all belong in object streams, protected
            // or not.
            ASSERT_EQ(saved.xref().at(n).kind, XrefEntry::Kind::Compressed) << i;
            // The array's first element is i itself, so an object swapped with another is caught,
            // which the repeating name alone might not show. ASSERT stops at the first wrong
            // object instead of printing thousands of messages.
            ASSERT_TRUE(*saved.get(n) == Object(Array{Object(i), Object::name(fmt::format("n{}", i % 97))}))
                << "object " << i << "; packed " << c.packed << ", protected " << c.protect;
        }
    }
}

TEST(Save, GivesTheSameBytesOnOneProcessorAsOnSeveral) {
    // Waves of a few hundred objects on are split between threads, and their object streams
    // compressed on them, from two streams on; the runs are joined in order.
    if (available_processors() < 2) GTEST_SKIP() << "one processor only";
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The first processor this process may use need not be 0: where it is limited to 4 and 5, the
    // result is 4. The mask for one processor must name one of those allowed.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // The sizes run from 300, where the objects that are not streams fit in one object stream, to
    // 20,000, where they need 46.
    for (const int objects : {300, 700, 2500, 20'000}) {
        for (const bool packed : {false, true}) {
            Document doc = Document::new_document();
            if (packed) doc.keep_objects_packed();
            Array kids;
            for (int i = 0; i < objects; ++i) {
                const std::string data = fmt::format("q {} w", i);
                Object value = i % 11 == 0
                                   ? Object(Stream{Dictionary{{"Length", Object(static_cast<std::int64_t>(data.size()))}},
                                                   make_shared_bytes(std::vector<std::uint8_t>(data.begin(), data.end()))})
                                   : Object(Dictionary{{"N", Object(i)}, {"Up", Object(ObjectId{1, 0})}, {"S", Object::name(fmt::format("n{}", i % 13))}});
                kids.push_back(Object(doc.add_object(std::move(value))));
            }
            doc.set_object(1, 0, Object(Dictionary{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}, {"X", Object(kids)}}));
            for (const bool object_streams : {true, false}) {
                const std::string several = save(doc, object_streams);
                // An id of 0 means the calling thread, and threads it starts inherit the mask, so
                // this save has one processor for all its work.
                ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
                const std::string alone = save(doc, object_streams);
                // Put back before the comparison, so that neither the next round nor a later test
                // runs on one processor.
                ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
                EXPECT_EQ(several, alone) << objects << " objects, packed " << packed << ", object streams " << object_streams;
            }
        }
    }
}

TEST(Save, WavesBetweenLargeStreamsHoldEachObjectWhereTheTableSays) {
    // Each wave writes into what the last one's runs grew to; a run that wrote a large stream
    // starts afresh. Small objects packed into streams, large streams written in place among them.
    constexpr int kObjects = 30'000;
    // Large streams stand at 0, 4999, 9998 and so on up to 29994, seven in all, with thousands of
    // small objects between them.
    constexpr int kStreamEvery = 4'999;
    // Length and fill byte both depend on i: stream 4999 has 404,999 bytes of the value 135, so
    // the data of another stream cannot pass for it.
    const auto data_of = [](int i) { return std::vector<std::uint8_t>(400'000 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)); };
    Document doc = Document::new_document();
    doc.keep_objects_packed();
    Array kids;
    for (int i = 0; i < kObjects; ++i) {
        Object value = i % kStreamEvery == 0
                           ? Object(Stream{Dictionary{{"Length", Object(static_cast<std::int64_t>(data_of(i).size()))}},
                                           make_shared_bytes(data_of(i))})
                           : Object(Array{Object(i), Object::name(fmt::format("n{}", i % 89))});
        kids.push_back(Object(doc.add_object(std::move(value))));
    }
    doc.set_object(1, 0, Object(Dictionary{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}, {"X", Object(kids)}}));
    const Document saved = load_ok(save(doc));
    EXPECT_EQ(saved.warnings().size(), 0u);
    const ObjectRef pages = saved.get(saved.get(saved.trailer().get_reference("Root")->number)->dict()->get_reference("Pages")->number);
    ASSERT_TRUE(pages->dict() && pages->dict()->get("X"));
    const Array& listed = *pages->dict()->get("X")->as_array();
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kObjects));
    for (int i = 0; i < kObjects; ++i) {
        const ObjectRef read = saved.get(listed[static_cast<std::size_t>(i)].as_reference()->number);
        if (i % kStreamEvery == 0) {
            ASSERT_TRUE(read->as_stream() && read->as_stream()->data) << i;
            // The bytes are compared in full, since a stretch overwritten inside a large stream
            // would leave its length right.
            ASSERT_TRUE(std::ranges::equal(read->as_stream()->bytes(), data_of(i))) << i;
        } else {
            ASSERT_TRUE(*read == Object(Array{Object(i), Object::name(fmt::format("n{}", i % 89))})) << i;
        }
    }
}

TEST_F(Scratch, ProtectSaveAndOpenWithEitherPassword) {
    using qw::crypt::ProtectionMethod;
    Document doc = load_ok(make("plain.pdf", "--object-streams=disable"));
    struct Case {
        ProtectionMethod method;
        const char* shows;
    } cases[] = {{ProtectionMethod::Aes256, "R = 6"}, {ProtectionMethod::Aes128, "R = 4"},
                 {ProtectionMethod::Rc4_128, "R = 3"}, {ProtectionMethod::Rc4_40, "R = 2"}};
    for (const auto& c : cases) {
        // Each method starts from its own clone of the unprotected document, so no protection is
        // set over an earlier one.
        Document copy = doc.clone();
        ASSERT_TRUE(copy.set_encryption(settings(c.method, 0)));
        for (bool objstm : {true, false}) {
            std::string bytes = save(copy, objstm);
            std::string out = put("protected.pdf", bytes);
            for (const char* pw : {"user", "owner"}) {
                auto [rc, msg] = qpdf(fmt::format("--check --password={}", pw), out);
                EXPECT_EQ(rc, 0) << c.shows << " " << pw << "\n" << msg;
            }
            // qpdf names the revision of the security handler, from 6 down to 2, which shows that
            // the method asked for is the one written.
            auto shown = qpdf("--show-encryption --password=owner", out).second;
            EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
            // Permissions of 0 come out as -3904, which is FFFFF0C0 in hexadecimal: the bits PDF
            // reserves as ones are set, and those that grant something stay clear.
            EXPECT_NE(shown.find("P = -3904"), std::string::npos) << shown;
            Document reopened = load_ok(bytes, "user");
            EXPECT_EQ(reopened.get(reopened.trailer().get_reference("Info")->number)->dict()->get("Title")->as_string()->bytes,
                      "Quirewell sample");
            // /Encrypt is a plain object outside object streams.
            auto enc = reopened.trailer().get_reference("Encrypt");
            ASSERT_TRUE(enc);
            // A reader needs this dictionary before it can decrypt an object stream, so it cannot
            // sit inside one.
            EXPECT_EQ(reopened.xref().at(enc->number).kind, XrefEntry::Kind::InUse);
            // With no password the load must fail and name that as the reason, not hand out a
            // document of garbled strings.
            EXPECT_EQ(Document::load(shared(bytes)).error(), Error::password_required());
        }
        Document plain = load_ok(save(copy), "owner");
        // The protection is removed from a document that was loaded encrypted, so the next save
        // has to write its strings decrypted for the result to load and pass qpdf with no
        // password.
        plain.remove_encryption();
        std::string unprotected = save(plain);
        Document open = load_ok(unprotected);
        EXPECT_FALSE(open.read_handler());
        EXPECT_EQ(qpdf("--check", put("plain-again.pdf", unprotected)).first, 0);
    }
    Document rc4 = doc.clone();
    ASSERT_TRUE(rc4.set_encryption(settings(ProtectionMethod::Rc4_40)));
    auto enc = rc4.get(rc4.trailer().get_reference("Encrypt")->number);
    EXPECT_EQ(enc->dict()->get_integer("V"), 1);
    EXPECT_EQ(enc->dict()->get_integer("R"), 2);
    // -4 has the reserved bits set already, so it is stored as given.
    EXPECT_EQ(enc->dict()->get_integer("P"), -4);
}

TEST_F(Scratch, EncryptedFileSavedInFullStillOpens) {
    // Here qpdf does the encrypting, so the load and the saves work from an /Encrypt dictionary
    // that this library did not write.
    std::string bytes = make("enc.pdf", "--object-streams=generate --encrypt user owner 256 --");
    Document doc = load_ok(bytes, "user");
    for (bool objstm : {true, false}) {
        std::string out = put("resaved.pdf", save(doc, objstm));
        // The protection was not changed, so the file must still open with its old password in
        // both layouts.
        EXPECT_EQ(qpdf("--check --password=user", out).first, 0) << qpdf("--check --password=user", out).second;
    }
    // Incremental: the appended object is encrypted with the file's own key.
    Object catalog = *doc.get(doc.root_ref()->number);
    catalog.dict()->set("Lang", Object::string("fr"));
    doc.set_object(doc.root_ref()->number, 0, catalog);
    std::string updated = save_incremental(doc);
    // The string must not stand in the update as clear text: a reader decrypts what it finds
    // there, and a plain (fr) would come out as something else.
    EXPECT_EQ(updated.find("(fr)"), std::string::npos);
    EXPECT_EQ(qpdf("--check --password=user", put("inc.pdf", updated)).first, 0);
    // Loaded as owner this time, as the user password opened the file the update was made from.
    Document reloaded = load_ok(updated, "owner");
    EXPECT_EQ(reloaded.get(reloaded.root_ref()->number)->dict()->get("Lang")->as_string()->bytes, "fr");
}

// An /Encrypt dictionary whose /O and /U are indirect strings: they are stored plain, so they
// must be neither decrypted on reading nor encrypted on writing. (qpdf itself cannot open such
// files, so our own loader is the check.)
TEST(Save, RebuiltEncryptedFileKeepsItsEncryptionWhenSaved) {
    // The trailer's /Root leads nowhere, so the catalog is found by a rebuild whose trailer has no
    // /Encrypt; the handler from the first trailer decrypts, so the saved file must carry it.
    Document doc = Document::new_document();
    Object catalog = *doc.get(doc.root_ref()->number);
    catalog.dict()->set("Lang", Object::string("fr"));
    doc.set_object(doc.root_ref()->number, 0, catalog);
    ASSERT_TRUE(doc.set_encryption(settings(qw::crypt::ProtectionMethod::Aes128)));
    std::string bytes = save(doc, false);
    // With object streams off the trailer is plain text at the end of the file, so the last /Root
    // in the bytes is the trailer's and can be edited.
    const std::size_t root = bytes.rfind("/Root ");
    ASSERT_NE(root, std::string::npos);
    // Replaces seven bytes with seven, the key, its space and the first digit of the number, so
    // the offsets in the table stay right and just the target is wrong.
    bytes.replace(root, 7, "/Root 9");
    Document damaged = load_ok(bytes, "user");
    ASSERT_TRUE(damaged.root_ref());
    // A catalog that the rebuild found but did not decrypt would give other bytes than fr.
    EXPECT_EQ(damaged.get(*damaged.root_ref())->dict()->get("Lang")->as_string()->bytes, "fr");
    for (bool objstm : {true, false}) {
        auto again = Document::load(shared(save(damaged, objstm)), "user");
        ASSERT_TRUE(again) << to_string(again.error());
        EXPECT_EQ(again->get(*again->root_ref())->dict()->get("Lang")->as_string()->bytes, "fr");
    }
}

// The same, where the rebuild cannot reach the /Encrypt dictionary the first trailer named: its
// header follows a stray byte, or the trailer the rebuild takes names one that does not exist.
// Either way the file saved in full must read as the damaged one did.
TEST(Save, RebuiltEncryptedFileSavesWhatItReads) {
    Document doc = Document::new_document();
    Object catalog = *doc.get(doc.root_ref()->number);
    catalog.dict()->set("Lang", Object::string("fr"));
    doc.set_object(doc.root_ref()->number, 0, catalog);
    ASSERT_TRUE(doc.set_encryption(settings(qw::crypt::ProtectionMethod::Rc4_128)));
    const std::string plain = save(doc, false);
    // The number is read from the loaded file, because the first damage below has to find that
    // object's header in the text.
    const std::uint32_t encrypt = load_ok(plain, "user").trailer().get_reference("Encrypt")->number;
    // The first damage turns the newline before the header into another byte and keeps the length;
    // the second appends a trailer that names object 99 as /Encrypt. What /Lang reads as in the
    // second is not fixed in advance, so lang is empty there.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::optional<std::string> lang;  // as read, when known
    } cases[] = {
        {"stray byte before the header",
         [&](std::string& bytes) { bytes[bytes.find(fmt::format("\n{} 0 obj", encrypt))] = '\x08'; }, "fr"},
        {"rebuilt trailer names a missing one",
         [](std::string& bytes) { bytes += "trailer << /Root 1 0 R /Encrypt 99 0 R >>\n"; }, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string bytes = plain;
        // The new key takes the same six bytes as /Root and its space, so nothing moves. This has
        // to come before the case's own damage: the second one appends another /Root, which rfind
        // would find instead.
        bytes.replace(bytes.rfind("/Root "), 6, "/Rooot");
        c.damage(bytes);
        Document damaged = load_ok(bytes, "user");
        ASSERT_TRUE(damaged.root_ref()) << c.name;
        // What the damaged file reads as is the measure here: both saved layouts must give this
        // same string again.
        const std::string lang = damaged.get(*damaged.root_ref())->dict()->get("Lang")->as_string()->bytes;
        if (c.lang) { EXPECT_EQ(lang, *c.lang) << c.name; }
        for (bool objstm : {true, false}) {
            auto again = Document::load(shared(save(damaged, objstm)), "user");
            ASSERT_TRUE(again) << c.name << ": " << to_string(again.error());
            EXPECT_EQ(again->get(*again->root_ref())->dict()->get("Lang")->as_string()->bytes, lang) << c.name;
        }
    }
}

TEST_F(Scratch, IndirectEncryptValuesSurviveAFullSave) {
    // Newer qpdf versions refuse to write RC4 files unless --allow-weak-crypto is given.
    std::string bytes = make("rc4.pdf", "--allow-weak-crypto --object-streams=disable --encrypt user owner 128 --");
    Document doc = load_ok(bytes, "user");
    auto enc_ref = doc.trailer().get_reference("Encrypt");
    ASSERT_TRUE(enc_ref);
    Object enc = *doc.get(enc_ref->number);
    // Move /O and /U into objects of their own and write the file again in full, unencrypted
    // structure-wise identical: the result must still open.
    Document moved = doc.clone();
    // Both strings are copied into new objects before the entries of enc are replaced by
    // references; the other way round there would be no string left to copy.
    ObjectId o_id = moved.add_object(*enc.dict()->get("O"));
    ObjectId u_id = moved.add_object(*enc.dict()->get("U"));
    enc.dict()->set("O", Object(o_id));
    enc.dict()->set("U", Object(u_id));
    moved.set_object(enc_ref->number, enc_ref->generation, enc);
    std::string saved = save(moved, false);
    Document reopened = load_ok(saved, "user");
    // The title reads right if the key is right, and with this method the key is worked out from
    // /O among other things, so a changed /O would show here.
    EXPECT_EQ(reopened.get(reopened.trailer().get_reference("Info")->number)->dict()->get("Title")->as_string()->bytes,
              "Quirewell sample");
    // The stored /O bytes are written as they were, and survive another round.
    auto o_after = reopened.get(reopened.get(reopened.trailer().get_reference("Encrypt")->number)->dict()->get_reference("O")->number);
    // By now enc holds a reference under /O, so the condition is false and the stored string is
    // compared with the /O that qpdf wrote.
    EXPECT_EQ(*o_after, *enc.dict()->get("O") == Object() ? Object() : *doc.get(enc_ref->number)->dict()->get("O"));
    // The second round takes the other layout and the owner password.
    Document twice = load_ok(save(reopened, true), "owner");
    EXPECT_TRUE(twice.read_handler());
}

namespace {

// Page 3 lists an annotation, object 4, whose body cannot be parsed where the table says nor anywhere else.
std::string with_unreadable_object() {
    PdfBuilder b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>");
    // The array is not closed, so the body does not parse. Object 5 beside it is sound and must
    // survive.
    b.add(4, "<< /Subtype /Text /Rect [1 >>");
    b.add(5, "<< /Subtype /Text /Rect [0 0 10 10] >>");
    return b.build();
}

}  // namespace

TEST_F(Scratch, UnreadableObjectIsDroppedWithOneWarning) {
    Document doc = load_ok(with_unreadable_object());
    for (bool object_streams : {true, false}) {
        WriteOptions o;
        o.object_streams = object_streams;
        auto saved = doc.save(o);
        ASSERT_TRUE(saved);
        // A plain save() gives a reason of its own, distinct from those an incremental save gives
        // when it has to rewrite the file.
        EXPECT_EQ(saved->full_rewrite, FullRewriteReason::FullSaveAsked);
        ASSERT_EQ(saved->dropped.size(), 1u) << object_streams;
        // The report uses the number the object had in the loaded file, since that is the one the
        // caller knows; the saved file may number it otherwise.
        EXPECT_EQ(saved->dropped[0].id, (ObjectId{4, 0}));
        EXPECT_EQ(to_string(saved->dropped[0]), "object 4 0 R could not be read and was left out: object 4 is missing");
        const std::string out = put("dropped.pdf", text(*saved));
        EXPECT_EQ(qpdf("--check", out).first, 0) << qpdf("--check", out).second;
        Document again = load_ok(text(*saved));
        const Object* annots = again.get(3)->dict()->get("Annots");
        ASSERT_TRUE(annots && annots->is_array());
        // Still a reference, to an object written as null: the page interpreter tells the two apart.
        const Object& dropped = annots->as_array()->at(0);
        ASSERT_TRUE(dropped.is_reference());
        EXPECT_TRUE(again.get(dropped.as_reference()->number)->is_null());
        EXPECT_TRUE(annots->as_array()->at(1).is_reference());
    }
    // A readable document drops nothing.
    EXPECT_TRUE(load_ok(PdfBuilder::minimal().build()).save({})->dropped.empty());
}

// A reference to an object of the file that reads as null, cannot be read, or is not there at all
// stays a reference: a Type3 font whose /CharProcs is null is drawn in another font, one whose
// /CharProcs leads to no dictionary is not.
TEST_F(Scratch, AReferenceToWhatReadsAsNullStaysAReference) {
    // Object 5 is in turn the word null, a dictionary whose closing bracket is cut short, and
    // absent. The cast gives the null pointer the type of the two literals, as the braced list
    // needs one element type.
    for (const char* target : {"null", "<< /a 1 >", static_cast<const char*>(nullptr)}) {
        PdfBuilder b = PdfBuilder::minimal();
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> >>");
        b.add(4, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs 5 0 R >>");
        if (target) b.add(5, target);
        Document doc = load_ok(b.build());
        for (bool object_streams : {true, false}) {
            WriteOptions o;
            o.object_streams = object_streams;
            auto saved = doc.save(o);
            ASSERT_TRUE(saved);
            const std::string out = put("null-target.pdf", text(*saved));
            EXPECT_EQ(qpdf("--check", out).first, 0) << qpdf("--check", out).second;
            Document again = load_ok(text(*saved));
            const Object* font = again.get(3)->dict()->get("Resources")->dict()->get("Font")->dict()->get("F1");
            ASSERT_TRUE(font && font->is_reference());
            const Object* procs = again.get(font->as_reference()->number)->dict()->get("CharProcs");
            ASSERT_TRUE(procs && procs->is_reference()) << (target ? target : "(none)") << object_streams;
            EXPECT_TRUE(again.get(procs->as_reference()->number)->is_null());
        }
    }
}

// Neither save writes a reference to a deleted object: the full save leaves the object out, the
// update stores its holders again with null, the unreachable ones too; both name the reachable holders.
TEST_F(Scratch, ReferencesToDeletedObjectsAreWrittenAsNullAndNamed) {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>");
    b.add(4, "<< /Subtype /Text /Rect [0 0 1 1] /Popup 5 0 R >>");
    b.add(5, "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R >>");
    b.add(6, "<< /Leftover [5 0 R] >>");
    Document doc = load_ok(b.build());
    // Objects 4 and 6 still refer to 5 when it is deleted. The page leads to 4, but nothing leads
    // to 6.
    doc.delete_object({5, 0});
    const std::string named = "deleted object 5 0 R was still referred to by 4 0 R; the references were written as null";
    auto update = doc.save_incremental({});
    ASSERT_TRUE(update);
    // One deleted object gives one entry, and its text names 4 but not 6, although the update
    // stores 6 again as well.
    ASSERT_EQ(update->nulled.size(), 1u);
    EXPECT_EQ(to_string(update->nulled[0]), named);
    Document after_update = load_ok(text(*update));
    EXPECT_TRUE(after_update.get(4)->dict()->get("Popup")->is_null());
    // Object 6 cannot be reached but stays in the old bytes, so the update has to replace it too.
    EXPECT_EQ(*after_update.get(6)->dict()->get("Leftover"), Object(Array{Object()}));
    // The same document is saved again: the update left the deletion recorded in it, so the full
    // save reports it in the same words.
    auto full = doc.save({});
    ASSERT_TRUE(full);
    ASSERT_EQ(full->nulled.size(), 1u);
    EXPECT_EQ(to_string(full->nulled[0]), named);
    for (const auto& [name, bytes] : {std::pair{"update.pdf", text(*update)}, std::pair{"full.pdf", text(*full)}}) {
        const std::string file = put(name, bytes);
        EXPECT_EQ(qpdf("--check", file).first, 0) << name << ": " << qpdf("--check", file).second;
    }
    // Without a deletion nothing is nulled.
    EXPECT_TRUE(load_ok(b.build()).save_incremental({})->nulled.empty());
}

// A page deleted out of an object stream that the update leaves in use: the update writes it as
// null under its next generation, which every reader takes as gone (qpdf takes a free entry for it
// as damage once it loads the stream for the objects still in it).
TEST_F(Scratch, AnObjectDeletedFromAnObjectStreamIsWrittenAsNull) {
    Document doc = load_ok(make("packed.pdf", "--object-streams=generate"));
    // The test rests on how qpdf packs the sample, so it stops here if object 6 is not in an
    // object stream.
    ASSERT_EQ(doc.xref_entry(6)->kind, XrefEntry::Kind::Compressed);
    // The page is taken out of /Kids and /Count before it is deleted, so nothing refers to it any
    // more and nulled stays empty.
    ASSERT_TRUE(doc.update_dictionary({3, 0}, [](Dictionary& d) {
        d.set("Kids", Object(Array{Object(ObjectId{5, 0}), Object(ObjectId{7, 0})}));
        d.set("Count", Object(2));
    }));
    doc.delete_object({6, 0});
    auto update = doc.save_incremental({});
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->nulled.empty());
    const std::string out = put("deleted.pdf", text(*update));
    EXPECT_EQ(qpdf("--check", out).first, 0) << qpdf("--check", out).second;
    Document again = load_ok(text(*update));
    EXPECT_TRUE(again.get(6)->is_null());
    // The number has moved from generation 0 to 1, which sets the null apart from the page still
    // in the old object stream.
    EXPECT_EQ(again.generation_of(6), 1);
    EXPECT_EQ(qpdf("--show-npages", out).second, "2\n");
}

TEST(Save, NulledReferenceNamesFiveHoldersAndCountsTheRest) {
    // Numbers the holders from 11 on: holders(2) gives 11 0 R and 12 0 R.
    const auto holders = [](std::uint32_t n) {
        std::vector<ObjectId> out;
        for (std::uint32_t i = 1; i <= n; ++i) out.push_back({10 + i, 0});
        return out;
    };
    // Up to five holders are all named, the last one joined by "and". Beyond that the first five
    // are named and the others counted, so seven holders end in "and 2 more".
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1, "11 0 R"},
        {2, "11 0 R and 12 0 R"},
        {5, "11 0 R, 12 0 R, 13 0 R, 14 0 R and 15 0 R"},
        {7, "11 0 R, 12 0 R, 13 0 R, 14 0 R, 15 0 R and 2 more"},
    };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(to_string(NulledReference{{9, 1}, holders(n)}),
                  fmt::format("deleted object 9 1 R was still referred to by {}; the references were written as null", expected));
}

TEST_F(Scratch, IncrementalSaveOfAnIntactFileKeepsItsBytesUncopied) {
    const std::string original = PdfBuilder::minimal().build();
    Document doc = load_ok(original);
    doc.set_object(3, 0, Object(Dictionary{{"Type", Object::name("Page")}, {"Parent", Object(ObjectId{2, 0})}}));
    auto saved = doc.save_incremental({});
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->incremental());
    EXPECT_EQ(saved->full_rewrite, FullRewriteReason::None);
    // The prefix is the loaded buffer itself, not a copy.
    EXPECT_EQ(saved->prefix.get(), doc.bytes().get());
    // The loaded file and the appended section stay two pieces, so a caller can write them one
    // after the other without first building a joined copy.
    EXPECT_EQ(saved->parts().size(), 2u);
    const std::string orig_path = put("orig.pdf", original);
    const std::string out = put("inc.pdf", text(*saved));
    // cmp looks at the first original.size() bytes alone, the part that has to be unchanged.
    EXPECT_EQ(std::system(fmt::format("cmp -s -n {} '{}' '{}'", original.size(), orig_path, out).c_str()), 0);
    EXPECT_EQ(qpdf("--check", out).first, 0) << qpdf("--check", out).second;
    // One revision comes from the file and one from the update.
    EXPECT_EQ(load_ok(text(*saved)).revisions().size(), 2u);
}

TEST(Save, ManyChangesAreWrittenInNumberOrderAsOneWriterWritesThem) {
    // enough changed objects to be written on several threads; one deleted and one replaced too
    const std::string original = PdfBuilder::minimal().build();
    Document doc = load_ok(original);
    // The number the first added object will get; the checks below count from it.
    const std::uint32_t first = doc.next_number();
    for (int i = 0; i < 9000; ++i) {
        // Dictionaries with strings of 0 to 49 characters, arrays and real numbers take turns, so
        // the bodies differ in length and an offset off by one object cannot pass.
        if (i % 3 == 0)
            doc.add_object(Object(Dictionary{{"N", Object(i)}, {"S", Object::string(std::string(i % 50, 'x'))}}));
        else
            doc.add_object(i % 3 == 1 ? Object(Array{Object(i), Object::name("A")}) : Object(i * 0.5 + 0.25));
    }
    doc.delete_object({first + 100, 0});
    doc.set_object(3, 0, Object(Dictionary{{"Type", Object::name("Page")}, {"Parent", Object(ObjectId{2, 0})}}));
    const auto saved = doc.save_incremental({});
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->incremental());
    // The update starts on a new line, so a newline goes in first unless the file already ends in
    // a line break. This one ends in %%EOF and a newline, so expected starts out empty.
    ByteBuffer expected{'\n'};
    if (original.back() == '\n' || original.back() == '\r') expected.clear();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> offsets;
    doc.overlay().for_each([&](std::uint32_t number, const OverlaySlot& slot) {
        // A deleted object has no body to write, so it is left out of both the bytes and the
        // offsets expected.
        if (slot.kind != OverlaySlot::Kind::Stored) return;
        // Offsets count from the start of the whole file, so the length of the loaded bytes is
        // added to the position within the update.
        offsets.emplace_back(number, original.size() + expected.size());
        write_indirect_object(number, slot.generation, *slot.object, expected);
    });
    ASSERT_GE(saved->bytes.size(), expected.size());
    // The table and trailer follow the objects in bytes, so just its front is compared.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), saved->bytes.begin()));
    EXPECT_EQ(saved->written_at.size(), offsets.size());
    for (const auto& [number, offset] : offsets) EXPECT_EQ(saved->written_at.at(number), offset) << number;
    const Document reloaded = load_ok(text(*saved));
    EXPECT_TRUE(reloaded.get(first + 100)->is_null());
    // Reads back a dictionary, an array, a real number, the last object added and the replaced
    // page.
    for (std::uint32_t n : {first, first + 1, first + 2, first + 8999, 3u})
        EXPECT_TRUE(*reloaded.get(n) == *doc.get(n)) << n;
}

TEST(Save, IncrementalSaveJoinedGivesTheSavedFileJoined) {
    PdfBuilder no_table = PdfBuilder::minimal();
    no_table.write_xref = false;
    auto changed = [](Document d, int objects) {
        for (int i = 0; i < objects; ++i) d.add_object(Object(Dictionary{{"N", Object(i)}}));
        // Sets a number that the loaded files already use, so an update holds replaced objects as
        // well as new ones.
        d.set_object(3, 0, Object(Dictionary{{"Type", Object::name("Page")}, {"Parent", Object(ObjectId{2, 0})}}));
        return d;
    };
    struct Case {
        const char* name;
        std::function<Document()> make;
    } cases[] = {
        {"unchanged", [] { return load_ok(PdfBuilder::minimal().build()); }},
        {"a few changes", [&] { return changed(load_ok(PdfBuilder::minimal().build()), 3); }},
        {"changes written on threads", [&] { return changed(load_ok(PdfBuilder::minimal().build()), 9000); }},
        {"repaired", [&] { return changed(load_ok(no_table.build()), 3); }},
        {"new", [&] { return changed(Document::new_document(), 3); }},
        {"encrypted",
         [&] {
             Document d = load_ok(PdfBuilder::minimal().build());
             EXPECT_TRUE(d.set_encryption(settings(qw::crypt::ProtectionMethod::Rc4_128)));
             // The protected document is saved and loaded again, so the protection now comes from
             // the file and is no longer a change made to it. The update then has to encrypt what
             // it appends.
             return changed(load_ok(text(*d.save({})), "owner"), 3);
         }},
    };
    WriteOptions options;
    // One fixed date for both saves; they could not be compared byte for byte with two.
    options.mod_date = "D:20260101000000Z";
    for (const auto& c : cases) {
        const Document doc = c.make();
        const auto saved = doc.save_incremental(options);
        // Gives the file as one buffer. Whether the save appends or, as for the repaired and new
        // documents, rewrites everything, the buffer must equal the pieces of save_incremental
        // joined.
        const auto joined = save_incremental_joined(doc, options);
        ASSERT_TRUE(saved && joined) << c.name;
        EXPECT_TRUE(saved->joined() == *joined) << c.name;
    }
}

namespace {

// A file whose entry for `damaged` holds no header of it ("0obj1"), so that the object is read from
// its last header that reads, and whose very last header is cut off at the end of the file.
std::string misplaced_entry_and_a_cut_off_copy(std::uint32_t damaged) {
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> at;
    for (std::uint32_t n = 1; n <= 3; ++n) {
        at.push_back(out.size());
        // For the damaged object the table's row leads to text such as 0obj3, which is no header.
        // Offsets are taken from out as it grows, so the rows of the other objects stay right
        // although this text is shorter.
        out += (n == damaged ? fmt::format("0obj{}\n", n) : fmt::format("{} 0 obj\n", n)) + objects[n - 1] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t a : at) out += fmt::format("{:010} 00000 n \n", a);
    out += fmt::format("trailer\n<< /Root 1 0 R /Size 4 >>\nstartxref\n{}\n%%EOF\n", xref);
    std::string kept = objects[damaged - 1];
    // Goes in before the closing brackets, the last two characters, and marks the later copy, so a
    // test can tell it from the first body.
    kept.insert(kept.size() - 2, "/Marker (kept) ");
    out += fmt::format("{} 0 obj\n{}\nendobj\n", damaged, kept);
    // Ends in the middle of a name, with no closing brackets and no endobj, so bytes appended
    // straight after it would be read as a part of this object.
    return out + fmt::format("{} 0 obj\n<< /Type /Ca", damaged);
}

}  // namespace

// The update of such a file lists the object itself: appended after the cut-off copy, it made that
// copy run on into its first object and read as null in place of the copy read before.
TEST(Save, AnIncrementalUpdateKeepsWhatAMisplacedEntryReadAs) {
    // Tried with the catalog, object 1, and with the page, object 3.
    for (std::uint32_t damaged : {1u, 3u}) {
        const Document doc = load_ok(misplaced_entry_and_a_cut_off_copy(damaged));
        // The test needs a file that can take an appended update, so it stops here if the load
        // found no revision.
        ASSERT_FALSE(doc.revisions().empty()) << damaged;
        ASSERT_EQ(doc.get(damaged)->dict()->get("Marker")->as_string()->bytes, "kept") << damaged;
        Document changed = doc.clone();
        // The change has nothing to do with the damaged object, which must keep its reading all
        // the same.
        changed.add_object(Object(Dictionary{{"N", Object(1)}}));
        WriteOptions options;
        auto saved = changed.save_incremental(options);
        auto joined = save_incremental_joined(changed, options);
        ASSERT_TRUE(saved && joined) << damaged;
        EXPECT_TRUE(saved->joined() == *joined) << damaged;
        auto again = Document::load(shared(text(*joined)));
        ASSERT_TRUE(again) << damaged << ": " << to_string(again.error());
        // One revision more shows that the save appended to the file and did not rewrite it.
        EXPECT_EQ(again->revisions().size(), doc.revisions().size() + 1) << damaged;
        const ObjectRef object = again->get(damaged);
        ASSERT_TRUE(object->dict()) << damaged;
        EXPECT_EQ(object->dict()->get("Marker")->as_string()->bytes, "kept") << damaged;
        EXPECT_EQ(walked_pages(*again).size(), 1u) << damaged;
    }
}

TEST(Save, IncrementalSaveReportsWhyItRewroteTheWholeFile) {
    PdfBuilder no_table = PdfBuilder::minimal();
    no_table.write_xref = false;
    struct Case {
        const char* name;
        std::function<Document()> make;
        FullRewriteReason want;
    } cases[] = {
        {"intact", [] { return load_ok(PdfBuilder::minimal().build()); }, FullRewriteReason::None},
        {"repaired", [&] { return load_ok(no_table.build()); }, FullRewriteReason::Repaired},
        {"new", [] { return Document::new_document(); }, FullRewriteReason::NoFile},
        {"protected",
         [] {
             Document d = load_ok(PdfBuilder::minimal().build());
             EXPECT_TRUE(d.set_encryption(settings(qw::crypt::ProtectionMethod::Aes256)));
             return d;
         },
         FullRewriteReason::ProtectionChanged},
        {"unprotected",
         [] {
             Document d = load_ok(PdfBuilder::minimal().build());
             // The file has no protection, yet asking for its removal counts as a change of
             // protection and leads to a full rewrite.
             d.remove_encryption();
             return d;
         },
         FullRewriteReason::ProtectionChanged},
        {"redacted",
         [] {
             Document d = load_ok(PdfBuilder::minimal().build());
             d.request_full_rewrite();
             return d;
         },
         FullRewriteReason::RewriteRequested},
    };
    for (const auto& c : cases) {
        Document doc = c.make();
        auto saved = doc.save_incremental({});
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(saved->full_rewrite, c.want) << c.name;
        // None goes with an update and the other reasons with a rewrite. The loaded bytes are kept
        // as prefix in the first case and absent in the others.
        EXPECT_EQ(saved->incremental(), c.want == FullRewriteReason::None) << c.name;
        EXPECT_EQ(saved->prefix != nullptr, c.want == FullRewriteReason::None) << c.name;
        const std::string bytes = text(*saved);
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-") << c.name;
        // The owner password is passed in each case; the files that have no protection must load
        // with it too.
        EXPECT_TRUE(Document::load(shared(bytes), "owner")) << c.name;
        // Asked for an update only, it names the reason instead of writing the whole file.
        WriteOptions update_only;
        update_only.update_only = true;
        // The first save left the document as it was, so asking again meets the same reason.
        const auto refused = doc.save_incremental(update_only);
        EXPECT_EQ(refused.has_value(), c.want == FullRewriteReason::None) << c.name;
        if (!refused) {
            EXPECT_EQ(to_string(refused.error()), fmt::format("no incremental update can be appended: {}", to_string(c.want)))
                << c.name;
        }
    }
}

TEST(Save, RemovingTheEncryptEntryRemovesTheProtection) {
    Document doc = load_ok(PdfBuilder::minimal().build());
    ASSERT_TRUE(doc.set_encryption(settings(qw::crypt::ProtectionMethod::Aes128)));
    const std::string protected_file = text(*doc.save({}));
    Document opened = load_ok(protected_file, "user");
    ASSERT_TRUE(opened.read_handler());
    // Taking /Encrypt out of the trailer has to count as removing the protection. An update would
    // leave the old objects encrypted in a file that no longer says so, which is why the whole
    // file is written again below.
    opened.remove_trailer_entry("Encrypt");
    EXPECT_TRUE(opened.security_changed());
    EXPECT_FALSE(opened.trailer().contains_key("Encrypt"));
    auto saved = opened.save_incremental({});
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->full_rewrite, FullRewriteReason::ProtectionChanged);
    // Loaded with no password: both the missing handler and the readable catalog show that the
    // protection is gone.
    Document plain = load_ok(text(*saved));
    EXPECT_FALSE(plain.read_handler());
    EXPECT_EQ(*plain.get(plain.root_ref()->number)->dict()->get("Type"), Object::name("Catalog"));
}
