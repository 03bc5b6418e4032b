/*
 * Tests a document from loading to change: how objects are found, cached, shared and taken, and
 * how new ones are numbered. Most tests build a small PDF as text, in some cases damage it on
 * purpose, load it, and compare what the document returns with what was written. Changes lie in an
 * overlay above the file's objects, and clones must not see each other's changes although they
 * share a cache. The threaded tests read the same documents from many threads and count wrong
 * answers in an atomic, which the main thread checks after joining.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"

using namespace qw::cos;
using qw::testing::PdfBuilder;
using qw::testing::shared;

namespace {

// A failed load is recorded as a test failure, but an empty document is returned so that the
// caller can go on without touching an error result.
Document load_ok(const std::string& text, std::optional<std::string_view> password = std::nullopt) {
    auto doc = Document::load(shared(text), password);
    EXPECT_TRUE(doc) << (doc ? "" : to_string(doc.error()));
    return doc ? std::move(*doc) : Document::new_document();
}

// Patches the offset of one object's xref line.
std::string with_offset(std::string pdf, std::uint32_t number, std::uint64_t offset) {
    std::size_t table = pdf.rfind("\nxref\n") + 1;
    // The search from index 5 skips "xref\n" and finds the end of the subsection header. From
    // there each line takes 20 bytes, so this works only for a table whose first subsection starts
    // at object 0 and reaches number.
    std::size_t line = table + pdf.substr(table).find('\n', 5) + 1 + 20 * number;
    // Ten digits replace ten digits, so nothing in the file moves and startxref stays right.
    pdf.replace(line, 10, fmt::format("{:010}", offset));
    return pdf;
}

}  // namespace

TEST(DocumentAccess, UnknownFreeAndDeletedNumbersReadAsNull) {
    auto b = PdfBuilder::minimal();
    b.add(6, "(six)");
    Document doc = load_ok(b.build());
    for (std::uint32_t n : {4u, 5u, 99u}) {
        auto r = doc.try_get(n);
        ASSERT_TRUE(r) << n;
        EXPECT_TRUE((*r)->is_null()) << n;
    }
    EXPECT_EQ(*doc.get(6), Object::string("six"));
    // Deleting hides the object and raises its generation, so 6 now reads as null with generation
    // 1 and drops out of the list of numbers.
    doc.delete_object({6, 0});
    EXPECT_TRUE(doc.get(6)->is_null());
    EXPECT_EQ(doc.generation_of(6), 1);
    auto nums = doc.object_numbers();
    EXPECT_EQ(nums, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(DocumentAccess, MisplacedObjectIsFoundByHeaderAndLaterDefinitionWins) {
    auto b = PdfBuilder::minimal();
    b.add(4, "(first)");
    b.add(5, "(other)");
    std::map<std::uint32_t, std::uint64_t> offsets;
    std::string pdf = b.build(&offsets);
    // A second definition of 4 after everything else, and an entry pointing into object 5.
    std::size_t startxref = pdf.rfind("startxref");
    std::string extra = "4 0 obj\n(second)\nendobj\n";
    // Inserted just before the table, so the offsets recorded for the objects ahead of it still
    // hold.
    pdf.insert(pdf.rfind("xref\n0 "), extra);
    // Offsets after the insert point moved; fix startxref, then point 4 into the middle of 5.
    std::uint64_t xref_at = pdf.rfind("xref\n0 ");
    pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, fmt::format("{}\n%%EOF\n", xref_at));
    (void)startxref;
    // Three bytes into object 5 there is no header for 4, so the entry cannot be followed and the
    // object has to be searched for.
    pdf = with_offset(pdf, 4, offsets[5] + 3);
    Document doc = load_ok(pdf);
    EXPECT_EQ(*doc.get(4), Object::string("second"));
    EXPECT_EQ(*doc.get(5), Object::string("other"));
    // Where each is read from: the later definition of 4, the entry's own header of 5.
    const auto later = doc.header_read_from(4);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->offset, pdf.find(extra));
    EXPECT_EQ(later->id, (ObjectId{4, 0}));
    const auto own = doc.header_read_from(5);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->offset, offsets[5]);
    EXPECT_FALSE(doc.header_read_from(99)) << "no entry";
}

TEST(DocumentAccess, UnreadableObjectStaysMissingAndTheOverlayStillWins) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /A [ 1 2");  // never closes: every attempt parses to the end of the file
    b.add(5, "(five)");
    Document doc = load_ok(b.build());
    // Asked twice, because the second request must give the same error as the first and not a null
    // or a half-read object.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto r = doc.try_get(4);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Error::Kind::MissingObject);
        EXPECT_EQ(r.error().id.number, 4u);
    }
    EXPECT_EQ(*doc.get(5), Object::string("five"));
    EXPECT_FALSE(doc.header_read_from(4)) << "read from no header";
    Document copy = doc;
    EXPECT_FALSE(copy.try_get(4));
    // The overlay is looked at before the file, so the copy now has a readable object 4, while the
    // original still fails.
    copy.set_object(4, 0, Object::string("four"));
    EXPECT_EQ(*copy.get(4), Object::string("four"));
    EXPECT_FALSE(doc.try_get(4));
}

// Object 4 gives itself as its length, and 5 and 6 name each other, so no length can be resolved
// and the data must end where endstream is found.
TEST(DocumentAccess, LengthCyclesFallBackToTheEndstreamSearch) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /Length 4 0 R >>\nstream\nabcdef\nendstream");
    b.add(5, "<< /Length 6 0 R >>\nstream\nxy\nendstream");
    b.add(6, "<< /Length 5 0 R >>\nstream\nz\nendstream");
    Document doc = load_ok(b.build());
    ASSERT_TRUE(doc.get(4)->is_stream());
    // The line break before endstream is not part of the data: "abcdef" counts 6 bytes, not 7.
    EXPECT_EQ(doc.get(4)->as_stream()->bytes().size(), 6u);
    ASSERT_TRUE(doc.get(5)->is_stream());
    EXPECT_EQ(doc.get(5)->as_stream()->bytes().size(), 2u);
    ASSERT_TRUE(doc.get(6)->is_stream());
}

TEST(DocumentAccess, ResolveCopiesDirectObjectsAndFollowsOneLevel) {
    auto b = PdfBuilder::minimal();
    b.add(4, "5 0 R");
    b.add(5, "42");
    Document doc = load_ok(b.build());
    // One step only: object 4 holds a reference to 5, and that reference is the answer, not the 42
    // behind it.
    EXPECT_EQ(*doc.resolve(Object(ObjectId{4, 0})), Object(ObjectId{5, 0}));
    Object direct(Dictionary{{"A", Object(1)}});
    auto copy = doc.resolve(direct);
    EXPECT_EQ(*copy, direct);
    EXPECT_NE(copy.get(), nullptr);
}

TEST(DocumentAccess, LookupFollowsReferenceChainsWithoutCopying) {
    auto b = PdfBuilder::minimal();
    b.add(4, "5 0 R");
    b.add(5, "6 0 R");
    b.add(6, "<< /A 42 >>");
    b.add(7, "7 0 R");  // names itself
    b.add(8, "9 0 R");
    b.add(9, "8 0 R");
    // A chain just longer than the limit: 10 -> 11 -> ... -> 10 + kMaxReferenceChain -> 42.
    for (std::uint32_t n = 10; n < 10 + kMaxReferenceChain; ++n) b.add(n, fmt::format("{} 0 R", n + 1));
    // Starting at 10 takes kMaxReferenceChain + 1 fetches to reach the 42 and reads as null;
    // starting at 11 takes exactly the limit and succeeds.
    b.add(10 + kMaxReferenceChain, "42");
    b.add(50, "51 0 R");
    b.add(51, "42");
    Document doc = load_ok(b.build());
    struct Case {
        Object value;
        Object want;
    } cases[] = {
        {Object(ObjectId{4, 0}), Object(Dictionary{{"A", Object(42)}})},
        {Object(ObjectId{6, 3}), Object(Dictionary{{"A", Object(42)}})},  // the generation is not compared
        {Object(ObjectId{7, 0}), Object()},
        {Object(ObjectId{8, 0}), Object()},
        {Object(ObjectId{10, 0}), Object()},
        {Object(ObjectId{11, 0}), Object(42)},
        {Object(ObjectId{99, 0}), Object()},
        {Object(5), Object(5)},
    };
    for (const auto& c : cases) EXPECT_EQ(*doc.lookup(c.value), c.want) << ::testing::PrintToString(c.value);

    // A direct value is borrowed, a fetched one is the cached object itself.
    Object direct(Array{Object(1)});
    auto view = doc.lookup(direct);
    EXPECT_EQ(&*view, &direct);
    // An empty keep() means the view owns nothing, so the caller's object must outlive it.
    EXPECT_FALSE(view.keep());
    const Object six(ObjectId{6, 0});
    auto fetched = doc.lookup(six);
    EXPECT_EQ(fetched.keep().get(), doc.get(6).get());
    EXPECT_EQ(doc.lookup(static_cast<const Object*>(nullptr))->kind(), Object::Kind::Null);
    EXPECT_EQ(*doc.lookup(50u), Object(42));

    // A direct value inside a fetched object keeps that object alive after the document is gone.
    Resolved inner;
    {
        Document copy = doc.clone();
        // The dictionary's view is passed on as the owner of the value inside it. Without it inner
        // would point into an object that nobody keeps alive.
        auto dict = copy.lookup(six);
        inner = copy.lookup(*dict->dict()->get("A"), dict);
    }
    // The clone is gone already and this drops the original, so only inner still holds the
    // dictionary that contains the 42.
    doc = Document::new_document();
    EXPECT_EQ(*inner, Object(42));
}

TEST(DocumentAccess, StreamDataPointsIntoTheLoadedFile) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /Length 5 >>\nstream\nhello\nendstream");
    Document doc = load_ok(b.build());
    auto stream = doc.get(4);
    ASSERT_TRUE(stream->is_stream());
    const auto data = stream->as_stream()->bytes();
    EXPECT_EQ(std::string(data.begin(), data.end()), "hello");
    const auto file = doc.data();
    // The two bounds show that the bytes lie inside the loaded buffer and were not copied out of
    // it; the owner check below shows that the stream keeps that buffer alive.
    EXPECT_GE(data.data(), file.data());
    EXPECT_LE(data.data() + data.size(), file.data() + file.size());
    EXPECT_EQ(stream->as_stream()->data.owner().get(), doc.bytes().get());
}

TEST(DocumentChanges, OverlayWinsAndNumbersAreHandedOutSafely) {
    auto b = PdfBuilder::minimal();
    b.add(7, "(file)");
    b.trailer = "/Root 1 0 R";
    std::string pdf = b.build();
    // /Size 10 with highest object 7.
    pdf.replace(pdf.find("/Size 8"), 7, "/Size 10");
    pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, fmt::format("{}\n%%EOF\n", pdf.rfind("xref\n0 ")));
    Document doc = load_ok(pdf);
    EXPECT_EQ(*doc.get(7), Object::string("file"));
    doc.set_object(7, 0, Object(1));
    EXPECT_EQ(*doc.get(7), Object(1));
    // The number comes from Size, not from the highest object: 10, although 7 is the last one in
    // use.
    EXPECT_EQ(doc.add_object(Object(2)), (ObjectId{10, 0}));
    doc.set_object(50, 0, Object(3));
    // Setting object 50 pushes the counter past it, so the next number is 51.
    EXPECT_EQ(doc.add_object(Object(4)), (ObjectId{51, 0}));
    Document copy = doc.clone();
    copy.set_object(7, 0, Object(99));
    copy.set_trailer_entry("Info", Object(ObjectId{10, 0}));
    EXPECT_EQ(*doc.get(7), Object(1));
    EXPECT_FALSE(doc.trailer().contains_key("Info"));
}

// A damaged tree may name a number past the file's objects: a new object must not take it, or
// that reference would come alive as the new object.
TEST(DocumentChanges, NumbersReferencedButMissingAreNotHandedOut) {
    Document doc = load_ok(PdfBuilder::minimal().build());
    const std::uint32_t next = doc.next_number();
    // Reading the next number as null uses it up, which is why the object added below gets next +
    // 1.
    EXPECT_TRUE(doc.get(next)->is_null());
    // A packed object added takes the number add_object would, and is stored as it is.
    EXPECT_EQ(doc.add_packed(*PackedObject::pack(Object(1))).number, next + 1);
    EXPECT_TRUE(doc.overlay().find(next + 1)->is_packed());
    EXPECT_EQ(*doc.get(next + 1), Object(1));
    EXPECT_EQ(doc.add_object(Object(2)).number, next + 2);
    EXPECT_EQ(doc.add_packed(PackedObject()).number, next + 3);  // none: a null, as add_object stores it
    EXPECT_TRUE(doc.get(next + 3)->is_null());
}

// A dictionary or a stream's dictionary is changed in a copy and stored under the id given; a
// stream keeps its data; anything else is NotDictionary and nothing is stored.
TEST(DocumentChanges, UpdateDictionaryStoresAChangedCopy) {
    auto b = PdfBuilder::minimal();
    b.add(7, "<< /A 1 >>");
    b.add(8, "<< /Length 3 >>\nstream\nabc\nendstream");
    b.add(9, "[1 2]");
    Document doc = load_ok(b.build());
    // Cloned before the change, to show that the update replaces the object in doc and does not
    // edit the one both share.
    const Document before = doc.clone();
    ASSERT_TRUE(doc.update_dictionary({7, 0}, [](Dictionary& d) { d.set("B", Object(2)); }));
    EXPECT_EQ(*doc.get(7), Object(Dictionary{{"A", Object(1)}, {"B", Object(2)}}));
    EXPECT_EQ(*before.get(7), Object(Dictionary{{"A", Object(1)}}));
    ASSERT_TRUE(doc.update_dictionary({8, 0}, [](Dictionary& d) { d.set("Type", Object::name("X")); }));
    const Stream* stream = doc.get(8)->as_stream();
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->dict.get("Type")->is_name("X"));
    EXPECT_EQ(std::string(stream->bytes().begin(), stream->bytes().end()), "abc");
    bool called = false;
    // 9 is an array and 20 does not exist. Both are refused before the callback runs, so no change
    // is left pending.
    for (std::uint32_t number : {9u, 20u}) {
        auto refused = doc.update_dictionary({number, 0}, [&](Dictionary&) { called = true; });
        ASSERT_FALSE(refused) << number;
        EXPECT_EQ(refused.error(), Error::not_dictionary({number, 0}));
        EXPECT_FALSE(doc.has_pending_change(number)) << number;
    }
    EXPECT_FALSE(called);
}

TEST(DocumentChanges, HostileSizeIsIgnoredAndNoNumberIsReused) {
    auto b = PdfBuilder::minimal();
    std::string pdf = b.build();
    pdf.replace(pdf.find("/Size 4"), 7, "/Size 4294967295");
    pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, fmt::format("{}\n%%EOF\n", pdf.rfind("xref\n0 ")));
    Document doc = load_ok(pdf);
    // The highest object is 3, so numbering goes on from 4 as though the Size entry were not
    // there.
    EXPECT_EQ(doc.next_number(), 4u);
    ASSERT_FALSE(doc.warnings().empty());
    EXPECT_EQ(doc.warnings().back(), "ignoring implausible /Size 4294967295");
    ObjectId id = doc.add_object(Object(1));
    EXPECT_EQ(id.number, 4u);

    // Even a wrapped counter never lands on 0 or on an object in use.
    doc.set_object(0xFFFFFFFEu, 0, Object(9));  // the counter is now at its last value
    EXPECT_EQ(doc.next_number(), 0xFFFFFFFFu);
    EXPECT_EQ(doc.add_object(Object(2)).number, 0xFFFFFFFFu);
    ObjectId wrapped = doc.add_object(Object(3));
    EXPECT_NE(wrapped.number, 0u);
    EXPECT_GT(wrapped.number, 4u);
    // The catalog is still object 1, so the wrapped counter has not overwritten it.
    EXPECT_EQ(*doc.get(1)->dict()->get("Type"), Object::name("Catalog"));
}

TEST(DocumentChanges, NewDocument) {
    Document doc = Document::new_document();
    EXPECT_EQ(doc.version(), "1.7");
    // Object 1 is the page tree with a Count of 0, and object 2 is the catalog.
    EXPECT_EQ(doc.root_ref(), (ObjectId{2, 0}));
    EXPECT_EQ(doc.object_numbers(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(doc.get(1)->dict()->get_integer("Count"), 0);
    // No file stands behind a new document, so there are no ends of revisions to report.
    EXPECT_TRUE(doc.revision_ends().empty());
}

TEST(DocumentAccess, ManyThreadsReadOneDocument) {
    auto b = PdfBuilder::minimal();
    for (std::uint32_t n = 10; n < 300; ++n) b.add(n, fmt::format("<< /N {} /Next {} 0 R >>", n, n + 1));
    Document doc = load_ok(b.build());
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // All threads walk the numbers in the same order, which makes them likely to ask for
            // the same unread object together.
            for (std::uint32_t n : doc.object_numbers()) {
                auto o = doc.get(n);
                if (n >= 10 && o->dict()->get_integer("N") != static_cast<std::int64_t>(n)) ++bad;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(DocumentAccess, TakeMovesOnlyWhatNothingElseHolds) {
    auto b = PdfBuilder::minimal();
    b.add(10, "<< /N 10 /Kid 11 0 R >>");
    b.add(11, "[1 2 (three)]");
    Document doc = load_ok(b.build());
    doc.set_object(12, 0, Object(Dictionary{{"N", Object(12)}}));
    const ObjectRef changed = doc.get(12);
    const ObjectRef held = doc.get(11);
    for (std::uint32_t n : {10u, 11u, 12u, 99u}) {
        SCOPED_TRACE(n);
        // This second holder obliges take to hand out a copy; were the cached object moved out,
        // the reference would be left with an emptied value.
        const ObjectRef before = doc.get(n);
        // A separate copy to compare with, since before may be the very object under test.
        const Object expected = before->clone();
        Object taken = doc.take(n);
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(*before, expected) << "what another holds is never changed";
        EXPECT_EQ(*doc.get(n), expected);
        taken = Object(Dictionary{{"Mine", Object(true)}});  // the taken object is the caller's alone
        EXPECT_EQ(*doc.get(n), expected);
    }
    EXPECT_EQ(doc.get(11), held) << "a held object stays the cached one";
    EXPECT_EQ(doc.get(12), changed);
    // Nothing else holding it, the cached object itself is taken and read afresh next time.
    (void)doc.get(10);
    const std::size_t cached = doc.cached_bytes();
    (void)doc.take(10);
    // The cached object was moved out and no longer counts, so the total must fall.
    EXPECT_LT(doc.cached_bytes(), cached);
}

TEST(DocumentAccess, AnObjectNotReadYetIsTakenWithoutBeingCached) {
    auto b = PdfBuilder::minimal();
    for (std::uint32_t n = 10; n < 40; ++n) b.add(n, fmt::format("<< /N {} /Next {} 0 R >>", n, n + 1));
    Document doc = load_ok(b.build());
    const std::size_t cached = doc.cached_bytes();
    for (std::uint32_t n = 10; n < 40; ++n) {
        const Object taken = doc.take(n);
        ASSERT_TRUE(taken.dict());
        EXPECT_EQ(taken.dict()->get_integer("N"), static_cast<std::int64_t>(n));
    }
    // Thirty objects were read, yet the cache is no larger: take gave each one straight to the
    // caller.
    EXPECT_EQ(doc.cached_bytes(), cached);
    EXPECT_EQ(doc.get(20)->dict()->get_integer("N"), 20) << "read again when asked for";
}

TEST(DocumentAccess, ANumberTakenThatReadsAsNullIsNoNumberForANewObject) {
    Document doc = load_ok(PdfBuilder::minimal().build());
    // Adding three objects would normally use next, next + 1 and next + 2, so this number lies in
    // their path and has to be stepped over.
    const std::uint32_t beyond = doc.next_number() + 1;
    EXPECT_TRUE(doc.take(beyond).is_null());
    for (int i = 0; i < 3; ++i) EXPECT_NE(doc.add_object(Object(i)).number, beyond);
}

TEST(DocumentAccess, ThreadsReadWhileObjectsAreTaken) {
    auto b = PdfBuilder::minimal();
    for (std::uint32_t n = 10; n < 300; ++n) b.add(n, fmt::format("<< /N {} /Next {} 0 R >>", n, n + 1));
    Document doc = load_ok(b.build());
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::uint32_t n = 10; n < 300; ++n) {
                    const auto number = static_cast<std::int64_t>(n);
                    // Odd threads take objects while even ones read them, so an entry may leave
                    // the cache while another thread is asking for it.
                    if (t % 2) {
                        const Object o = doc.take(n);
                        if (!o.dict() || o.dict()->get_integer("N") != number) ++bad;
                    } else if (doc.get(n)->dict()->get_integer("N") != number) {
                        ++bad;
                    }
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(DocumentAccess, ASmallerCacheBudgetDropsTheOldestObjectsAtOnce) {
    auto b = PdfBuilder::minimal();
    for (std::uint32_t n = 10; n < 300; ++n) b.add(n, fmt::format("<< /N {} /Pad ({}) >>", n, std::string(100, 'p')));
    const auto bytes = b.build();
    std::size_t all = 0;
    // The full share comes first because that round measures how many bytes the whole set takes;
    // the later budgets are fractions of it.
    for (const double share : {1.0, 0.5, 0.02, 0.0}) {
        SCOPED_TRACE(share);
        Document doc = load_ok(bytes);
        for (std::uint32_t n = 10; n < 300; ++n) ASSERT_TRUE(doc.get(n)->dict());
        if (!all) all = doc.cached_bytes();
        ASSERT_GT(all, 290u * 100);
        // Held here so that comparing pointers is sound: while these live, an object read afresh
        // cannot get the same address.
        const ObjectRef oldest = doc.get(10), newest = doc.get(299);
        const auto budget = static_cast<std::size_t>(share * static_cast<double>(all));
        doc.set_cache_budget(budget);
        EXPECT_LE(doc.cached_bytes(), budget);
        // The same pointer means the object was still cached. With half the budget object 10 is
        // gone and get reads a new one.
        EXPECT_EQ(doc.get(10) == oldest, share == 1.0);
        EXPECT_EQ(doc.get(299) == newest, share > 0.0) << "the newest go last";
        // Eviction must not show in the content: a dropped object is parsed again from the file.
        for (std::uint32_t n : {10u, 150u, 298u}) EXPECT_EQ(doc.get(n)->dict()->get_integer("N"), static_cast<std::int64_t>(n));
    }
}

TEST(DocumentAccess, ManyThreadsReadThroughASmallCache) {
    auto b = PdfBuilder::minimal();
    for (std::uint32_t n = 10; n < 300; ++n) b.add(n, fmt::format("<< /N {} /Pad ({}) >>", n, std::string(100, 'p')));
    Document doc = load_ok(b.build());
    doc.set_cache_budget(2048);  // far below the document: objects are evicted and read again all the time
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            Document mine = doc.clone();  // copies share the cache
            for (int round = 0; round < 3; ++round)
                for (std::uint32_t n = 10 + t; n < 300; ++n) {
                    // Odd numbers go through this thread's clone and even ones through the shared
                    // document, so both routes work on the same cache.
                    auto o = (n % 2 ? mine : doc).get(n);
                    if (!o->dict() || o->dict()->get_integer("N") != static_cast<std::int64_t>(n)) ++bad;
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(DocumentAccess, ManyThreadsReadObjectsOfTheSameObjectStreams) {
    auto b = PdfBuilder::minimal();
    for (std::uint32_t n = 10; n < 2000; ++n) b.add(n, fmt::format("<< /N {} >>", n));
    Document source = load_ok(b.build());
    Array all;
    for (std::uint32_t n = 10; n < 2000; ++n) all.emplace_back(ObjectId{n, 0});
    // Listing every object in the catalog makes them reachable and records their order, by which
    // they are found again after the save.
    ASSERT_TRUE(source.update_dictionary(*source.root_ref(), [&](Dictionary& c) { c.set("All", std::move(all)); }));
    WriteOptions options;
    options.object_streams = true;
    const auto saved = source.save(options);
    ASSERT_TRUE(saved);
    const std::vector<std::uint8_t> bytes = saved->joined();
    // Makes sure that object streams were really written; otherwise the threads below would test
    // nothing new.
    ASSERT_NE(std::string(bytes.begin(), bytes.end()).find("/ObjStm"), std::string::npos);
    // A fresh document each round starts with nothing unpacked, so the threads race for the first
    // read of each object stream again.
    for (int round = 0; round < 4; ++round) {
        Document doc = load_ok(std::string(bytes.begin(), bytes.end()));
        const ObjectRef catalog = doc.get(doc.root_ref()->number);  // a save may number objects anew
        const Array* listed = catalog->dict()->get("All")->as_array();
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->size(), 1990u);
        std::atomic<int> bad{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (std::size_t i = 0; i < listed->size(); ++i) {
                    auto o = doc.get((*listed)[i].as_reference()->number);
                    // The position in the list gives the expected content: entry 0 must have N 10,
                    // whatever number the save gave it.
                    if (!o->dict() || o->dict()->get_integer("N") != static_cast<std::int64_t>(10 + i)) ++bad;
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(bad.load(), 0);
        EXPECT_TRUE(doc.warnings().empty());
    }
}

TEST(DocumentAccess, DamageFoundWhenReadingIsReportedOnceAndShared) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /A [1 >>");
    b.add(5, "(fine)");
    Document doc = load_ok(b.build());
    // Loading may have left warnings already, so later counts are compared with this one.
    const auto at_load = doc.warnings();
    Document copy = doc.clone();
    EXPECT_TRUE(doc.get(5)->is_string());
    EXPECT_EQ(doc.warnings(), at_load);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(doc.get(4)->is_null());
    // The clone meets the same damage, but its failed read must not add a second warning.
    EXPECT_FALSE(copy.try_get(4));
    auto now = doc.warnings();
    ASSERT_EQ(now.size(), at_load.size() + 1);
    EXPECT_EQ(now.back(), "object 4 cannot be read and reads as null: object 4 is missing");
    EXPECT_EQ(copy.warnings(), now);
}

// What stood where a dictionary key must be is left out with a warning, once, and the rest of
// the object is read.
TEST(DocumentAccess, WhatALeftOutKeyHeldIsReported) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /FirstChar 97/JPXDecode /LastChar 99 /Widths [1] >>");
    Document doc = load_ok(b.build());
    const auto at_load = doc.warnings();
    for (int i = 0; i < 2; ++i) {
        // Emptying the caches forces a second parse that meets the same damage, and still only one
        // warning may result.
        doc.reset_caches();
        const Dictionary* dict = doc.get(4)->dict();
        ASSERT_TRUE(dict);
        EXPECT_EQ(dict->get_integer("FirstChar"), 97);
        // After the pair FirstChar 97 the next key is JPXDecode, which takes the name LastChar as
        // its value. That leaves 99 where a key must be; it is dropped, and reading goes on at
        // Widths.
        const Object* paired = dict->get("JPXDecode");
        ASSERT_TRUE(paired);
        EXPECT_TRUE(paired->is_name("LastChar"));
        EXPECT_TRUE(dict->get("Widths"));
    }
    auto now = doc.warnings();
    ASSERT_EQ(now.size(), at_load.size() + 1);
    EXPECT_EQ(now.back(), "object 4: left out what stood where a dictionary key must be");
}

TEST(DocumentChanges, TrailerEntriesChangeThroughTheDocument) {
    Document doc = Document::new_document();
    doc.set_trailer_entry("Info", Object(doc.add_object(Object(Dictionary{{"Title", Object::string("t")}}))));
    EXPECT_TRUE(doc.trailer().get_reference("Info"));
    Document copy = doc.clone();
    // Removed from the clone alone; the document it came from keeps its Info entry.
    copy.remove_trailer_entry("Info");
    EXPECT_FALSE(copy.trailer().contains_key("Info"));
    EXPECT_TRUE(doc.trailer().contains_key("Info"));
    // Without protection there is nothing to remove.
    doc.remove_trailer_entry("Encrypt");
    // Removing an Encrypt entry that does not exist must not count as a change of protection.
    EXPECT_FALSE(doc.security_changed());
}
