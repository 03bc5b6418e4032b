/*
 * Checks that copies of an overlay map, and clones of a document, can be changed without affecting
 * one another. The map tests compare values against a plain std::map or a formula, and compare
 * slot addresses to tell a node reused in place from one that was copied. The document tests build
 * a small PDF in memory, load it and compare clones of that one load, first after edits and then
 * under a cache budget.
 */
#include <map>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/overlay.hpp"

using namespace qw::cos;
using qw::testing::PdfBuilder;
using qw::testing::shared;

namespace {

// Each call allocates a new const object, and copies of the slot share it through the pointer.
OverlaySlot stored(std::int64_t value, std::uint16_t generation = 0) {
    return {OverlaySlot::Kind::Stored, generation, std::make_shared<const Object>(value)};
}

// Flattens a map for comparison and checks the visiting order on the way. A slot without an object
// reads as -1, so a stored -1 would look the same.
std::map<std::uint32_t, std::int64_t> contents(const OverlayMap& map) {
    std::map<std::uint32_t, std::int64_t> out;
    std::uint32_t last = 0;
    bool first = true;
    map.for_each([&](std::uint32_t n, const OverlaySlot& slot) {
        // The flag lets number 0 come first, since 0 > 0 would fail. The strict comparison also
        // catches a number visited twice.
        EXPECT_TRUE(first || n > last) << "not ascending at " << n;
        first = false;
        last = n;
        out[n] = slot.object ? *slot.object->as_integer() : -1;
    });
    return out;
}

}  // namespace

TEST(OverlayMap, SetFindAndOrderAcrossTheNumberRange) {
    // 16 occurs twice, so twelve writes leave eleven entries, and 16 ends with 111 instead of 103.
    const std::uint32_t numbers[] = {5, 0, 15, 16, 255, 256, 65535, 65536, 1u << 28, 0xFFFFFFFFu, 7, 16};
    OverlayMap map;
    std::map<std::uint32_t, std::int64_t> want;
    std::int64_t value = 100;
    for (std::uint32_t n : numbers) {
        map.set(n, stored(value));
        want[n] = value++;
        ASSERT_NE(map.find(n), nullptr) << n;
        EXPECT_EQ(*map.find(n)->object, Object(want[n])) << n;
    }
    EXPECT_EQ(map.size(), want.size());
    EXPECT_EQ(contents(map), want);
    for (std::uint32_t absent : {1u, 17u, 257u, 65534u, 0xFFFFFFFEu}) EXPECT_EQ(map.find(absent), nullptr) << absent;
    // A deletion is itself a slot: find still returns it and the size stays the same.
    map.set(0, OverlaySlot{OverlaySlot::Kind::Deleted, 3, nullptr});
    EXPECT_EQ(map.find(0)->kind, OverlaySlot::Kind::Deleted);
    EXPECT_EQ(map.size(), want.size());
}

TEST(OverlayMap, CopiesAreIndependentAndShareWhatTheyDidNotChange) {
    OverlayMap base;
    for (std::uint32_t n = 1; n <= 2000; ++n) base.set(n, stored(n));
    std::vector<OverlayMap> snapshots;
    OverlayMap current = base;
    for (std::uint32_t step = 0; step < 50; ++step) {
        // The snapshot is taken before this step's two writes, so snapshot k holds the writes of
        // steps 0 to k - 1.
        snapshots.push_back(current);
        current.set(step + 1, stored(-static_cast<std::int64_t>(step) - 1));
        current.set(100000 + step, stored(step));
    }
    // Every snapshot still shows exactly the state it was taken in.
    for (std::uint32_t k = 0; k < snapshots.size(); ++k) {
        const OverlayMap& s = snapshots[k];
        // Only the write at 100000 + step adds an entry; the other one overwrites an existing
        // number.
        EXPECT_EQ(s.size(), 2000u + k) << k;
        for (std::uint32_t step = 0; step < 50; ++step) {
            // In snapshot 3, numbers 1 to 3 read -1 to -3 and number 4 still reads 4. The cast
            // comes before the minus because negating an unsigned value would wrap.
            const std::int64_t want = step < k ? -static_cast<std::int64_t>(step) - 1 : step + 1;
            EXPECT_EQ(*s.find(step + 1)->object, Object(want)) << k << " " << step;
            EXPECT_EQ(s.find(100000 + step) != nullptr, step < k) << k << " " << step;
        }
    }
    EXPECT_EQ(*base.find(1)->object, Object(1));
    EXPECT_EQ(base.find(100000), nullptr);
}

TEST(OverlayMap, AChangeReusesTheNodesNoCopyShares) {
    OverlayMap map;
    for (std::uint32_t n = 1; n <= 300; ++n) map.set(n, stored(n));
    // 1 and 2 share a leaf that nothing else holds: setting 2 changes it in place
    const OverlaySlot* one = map.find(1);
    map.set(2, stored(-2));
    // Only the address shows the reuse; the values would be right even if every change copied its
    // leaf.
    EXPECT_EQ(map.find(1), one);
    // once a copy shares it, the change goes to a new leaf and the copy keeps the old one
    const OverlayMap copy = map;
    map.set(2, stored(-3));
    // The old address can still be compared because the copy keeps that leaf alive.
    EXPECT_NE(map.find(1), one);
    EXPECT_EQ(copy.find(1), one);
    EXPECT_EQ(*copy.find(2)->object, Object(-2));
    EXPECT_EQ(*map.find(2)->object, Object(-3));
    // and the changed map's own new path is then reused again
    const OverlaySlot* moved = map.find(1);
    map.set(3, stored(-4));
    EXPECT_EQ(map.find(1), moved);
    EXPECT_EQ(*copy.find(3)->object, Object(3));
}

TEST(DocumentSnapshots, ACopyChangesIndependentlyOfItsOriginal) {
    auto b = PdfBuilder::minimal();
    b.add(4, "(four)");
    auto loaded = Document::load(shared(b.build()));
    ASSERT_TRUE(loaded);
    Document doc = std::move(*loaded);
    // Editing before cloning makes the clone start from a changed object, not just from what the
    // file holds.
    doc.set_object(4, 0, Object(1));
    Document copy = doc.clone();
    copy.set_object(4, 0, Object(2));
    copy.delete_object({3, 0});
    const ObjectId added = copy.add_object(Object(3));
    EXPECT_EQ(*doc.get(4), Object(1));
    EXPECT_EQ(*copy.get(4), Object(2));
    EXPECT_TRUE(doc.get(3)->is_dictionary());
    // A deleted object reads as null, as does a number the document never had, but object_numbers
    // leaves both out.
    EXPECT_TRUE(copy.get(3)->is_null());
    EXPECT_TRUE(doc.get(added.number)->is_null());
    EXPECT_EQ(copy.object_numbers(), (std::vector<std::uint32_t>{1, 2, 4, added.number}));
    EXPECT_EQ(doc.object_numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST(DocumentCache, ABudgetEvictsAndEvictedObjectsReadAgain) {
    auto b = PdfBuilder::minimal();
    for (std::uint32_t n = 4; n < 400; ++n)
        b.add(n, fmt::format("<< /N {} /Pad ({}) /S 5 0 R >>", n, std::string(200, 'x')));
    b.add(400, "<< /Length 6 >>\nstream\nabcdef\nendstream");
    auto loaded = Document::load(shared(b.build()));
    ASSERT_TRUE(loaded);
    Document doc = std::move(*loaded);
    // Cloned before the budget is set, so this copy can keep everything and serve as the
    // yardstick.
    Document reference = doc.clone();
    reference.reset_caches();
    constexpr std::size_t kBudget = 8 * 1024;
    doc.set_cache_budget(kBudget);
    // The second round asks again for objects that the first had to evict: the padding alone is
    // 396 * 200 = 79200 bytes against a budget of 8192.
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t n = 1; n <= 400; ++n) {
            EXPECT_EQ(*doc.get(n), *reference.get(n)) << n;
            // The count may pass the budget by up to 1024 bytes, giving a ceiling of 9216 after
            // each read.
            EXPECT_LE(doc.cached_bytes(), kBudget + 1024) << n;
        }
    }
    // The threshold of 80000 lies just above the padding total, so the count must include more
    // than the string bytes.
    EXPECT_GT(reference.cached_bytes(), 400u * 200);
    // Stream data that lies in the file costs the cache nothing beyond the dictionary.
    Document fresh = reference.clone();
    // Emptying the caches first makes the count below reflect the single read of object 400.
    fresh.reset_caches();
    (void)fresh.get(400);
    EXPECT_LT(fresh.cached_bytes(), 400u);
}
