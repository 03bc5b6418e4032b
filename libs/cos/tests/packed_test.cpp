/*
 * Packs object trees and compares what the packed form gives (the unpacked value, its references
 * in order, its written bytes, entries picked by key) with what the plain tree gives. The expected
 * side comes from simple walks over the tree, mainly `identical` and `renumbered_tree`, so the
 * packed form is not its own judge. `every_kind_of_value` feeds several of the tests, and an edge
 * case added there reaches them all. The last two tests turn to whole documents: which stored
 * objects end up packed, and that packing shows neither in what is read nor in the bytes saved.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/packed.hpp"
#include "quirewell/cos/serialize.hpp"

using namespace qw::cos;
using qw::testing::PdfBuilder;
using qw::testing::shared;

namespace {

// Equal as the bytes of every value: a real's bit pattern, a string's hex flag, entry order.
bool identical(const Object& a, const Object& b) {
    // Everything below relies on this check: with the kinds equal, the accessor that succeeds on
    // `a` succeeds on `b` too, so its result is dereferenced without a test.
    if (a.kind() != b.kind()) return false;
    // Compared as bits because == on doubles is wrong both ways here: a NaN would differ from
    // itself, and -0.0 would pass for 0.0.
    if (const double* x = a.as_real()) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*b.as_real());
    if (const Array* x = a.as_array()) {
        const Array& y = *b.as_array();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!identical((*x)[i], y[i])) return false;
        return true;
    }
    if (const Dictionary* x = a.as_dictionary()) {
        // Entries are compared by position and not looked up by key, so a repeated key or a
        // changed order counts. A lookup could tell neither.
        const auto& xe = x->entries();
        const auto& ye = b.as_dictionary()->entries();
        if (xe.size() != ye.size()) return false;
        for (std::size_t i = 0; i < xe.size(); ++i)
            if (xe[i].key != ye[i].key || !identical(xe[i].value, ye[i].value)) return false;
        return true;
    }
    return a == b;
}

// Three entries pushed straight into the entry list: "K" twice with different values, then an
// empty key with a null value. Packing has to keep both "K" entries, in this order.
Dictionary with_repeated_key() {
    Dictionary d;
    d.entries().push_back({"K", Object(1)});
    d.entries().push_back({"K", Object(2)});
    d.entries().push_back({"", Object()});
    return d;
}

// One of every kind of value, with the edges of each.
std::vector<Object> every_kind_of_value() {
    // Strings with a zero byte inside are built with an explicit length, since the literal alone
    // would end at that byte. The numbers near the end follow from seven payload bits to a byte:
    // signed values fit one byte from -64 to 63 and two from -8192 to 8191, while lengths, counts
    // and object numbers grow at 128 and again at 16,384.
    Object cases[] = {
        Object(),
        Object(true),
        Object(false),
        Object(0),
        Object(std::numeric_limits<std::int64_t>::min()),
        Object(std::numeric_limits<std::int64_t>::max()),
        Object(std::int64_t{-1}),
        Object(-0.0),
        Object(0.1),
        Object(std::numeric_limits<double>::quiet_NaN()),
        Object(-std::numeric_limits<double>::infinity()),
        Object::string(""),
        Object::string(std::string("a\0b\xFF", 4), true),
        Object::string(std::string(300, 'x')),
        Object::name(""),
        Object::name("A#20B/\x80"),
        Object(ObjectId{0xFFFFFFFFu, 65535}),
        Object(ObjectId{0, 0}),
        Object(Array{}),
        Object(Array{Object(Array{Object(Array{Object(1.5)})}), Object(ObjectId{7, 2})}),
        Object(Dictionary{}),
        Object(with_repeated_key()),
        Object(Dictionary{{"Type", Object::name("Annot")},
                          {"Rect", Object(Array{Object(1), Object(2.25), Object(-3), Object(4)})},
                          {"A", Object(Dictionary{{"S", Object::name("GoTo")}, {"D", Object::string("sec.1")}})},
                          {"P", Object(ObjectId{4, 0})}}),
        // Each side of where a length, a count or a number takes another byte.
        Object(63), Object(64), Object(-64), Object(-65), Object(8191), Object(8192),
        Object::string(std::string(127, 's')), Object::string(std::string(128, 's')),
        Object::name(std::string(16'383, 'n')), Object::name(std::string(16'384, 'n')),
        Object(ObjectId{127, 127}), Object(ObjectId{128, 128}),
        Object(Array(128, Object(ObjectId{16'384, 0}))),
        Object(Dictionary{{std::string(128, 'k'), Object(Array(127, Object(0.5)))}}),
    };
    // Moved out of the array; a vector built from a braced list would copy each value, as the
    // elements of such a list are const.
    return {std::make_move_iterator(std::begin(cases)), std::make_move_iterator(std::end(cases))};
}

}  // namespace

TEST(PackedObject, EveryValueComesBackExactly) {
    for (const Object& object : every_kind_of_value()) {
        const auto packed = PackedObject::pack(object);
        ASSERT_TRUE(packed);
        EXPECT_TRUE(identical(packed->unpack(), object));
        EXPECT_EQ(packed->is_null(), object.is_null());
        // The packed form lists its references itself, without the caller unpacking it. The
        // vectors are compared as they stand, so order and repeats count as well.
        std::vector<ObjectId> want, got;
        object.collect_references(want);
        packed->collect_references(got);
        EXPECT_EQ(got, want);
    }
}

// Values of each size about where a value stops being packed in one pass (its body past 2 KB, its
// references past 512 bytes): packed alike either way, as long as the packed form is when read back.
TEST(PackedObject, LargeAndSmallValuesPackAlike) {
    std::vector<Object> values;
    // The lengths run across 2048, so the body passes the limit somewhere inside the loop whatever
    // few bytes go with the text. The dictionary gets there with a short entry still to come after
    // the long one.
    for (std::size_t n = 2000; n <= 2060; ++n) {
        values.push_back(Object::string(std::string(n, 's')));
        values.push_back(Object(Dictionary{{"K", Object::name(std::string(n - 10, 'n'))}, {"L", Object(1)}}));
    }
    // At four bytes each, 128 references fill 512 bytes exactly and the 129th goes past, so the
    // loop covers both sides. The dictionary's references are shorter, but its array's count goes
    // from 127 to 128 on the way.
    for (std::size_t n = 100; n <= 140; ++n) {
        values.push_back(Object(Array(n, Object(ObjectId{70'000, 3}))));  // four bytes each
        values.push_back(Object(Dictionary{{"Kids", Object(Array(n, Object(ObjectId{127, 0})))}}));
    }
    // Large through many small nested values instead of one long one, with references scattered
    // among them.
    values.push_back(Object(Array(300, Object(Array{Object(0.5), Object(ObjectId{1, 0})}))));
    for (const Object& object : values) {
        const auto packed = PackedObject::pack(object);
        ASSERT_TRUE(packed);
        EXPECT_TRUE(identical(packed->unpack(), object));
        std::vector<ObjectId> want, got;
        object.collect_references(want);
        packed->collect_references(got);
        EXPECT_EQ(got, want);
        // Mapping each reference to itself makes the packed form anew with nothing changed. An
        // equal size shows that the form packed first, by whichever way, has no encoding of its
        // own.
        const PackedObject again = packed->renumbered([](ObjectId id) { return id; });
        EXPECT_EQ(again.size(), packed->size());
    }
}

namespace {

// The tree with each reference replaced by what `to` gives: what a renumbered packed form unpacks to.
Object renumbered_tree(const Object& object, const std::function<ObjectId(ObjectId)>& to) {
    // Tested before the containers, so a value that is itself a reference is mapped too, not just
    // those inside arrays and dictionaries.
    if (const ObjectId* ref = object.as_reference()) return Object(to(*ref));
    if (const Array* a = object.as_array()) {
        Array out;
        for (const Object& e : *a) out.push_back(renumbered_tree(e, to));
        return Object(std::move(out));
    }
    if (const Dictionary* d = object.as_dictionary()) {
        Dictionary out;
        // Pushed onto the entry list directly, so that repeated keys and their order survive into
        // the expected tree.
        for (const DictEntry& e : d->entries()) out.entries().push_back({e.key, renumbered_tree(e.value, to)});
        return Object(std::move(out));
    }
    // All other kinds are copied as they are. That includes a stream, whose dictionary would keep
    // its old references, so this helper is for trees without streams, as those in these tests
    // are.
    return object.clone();
}

}  // namespace

TEST(PackedObject, RenumberedKeepsEverythingButTheReferences) {
    // Numbers that take more and fewer bytes than before, and generations dropped.
    const std::function<ObjectId(ObjectId)> to = [](ObjectId id) {
        // One mapping lengthens a number and the next shortens one. Each reference is mapped once:
        // 7 becomes 70,000 and does not go on to 3.
        if (id.number == 7) return ObjectId{70'000, 0};
        if (id.number == 70'000) return ObjectId{3, 0};
        return ObjectId{id.number, 0};
    };
    // The string's bytes spell out "7 0 R" between zero bytes, the last being the literal's own
    // terminator, counted in the 9. Renumbering must follow the structure and leave such text
    // alone, while the real references before and after it change.
    Dictionary nested{{"Kids", Object(Array{Object(ObjectId{7, 0}), Object(ObjectId{70'000, 0}), Object(ObjectId{9, 4})})},
                      {"Str", Object::string(std::string("\0R 7 0 R", 9), true)},
                      {"Parent", Object(ObjectId{7, 0})}};
    const Object cases[] = {
        Object(ObjectId{7, 0}),
        Object(ObjectId{0xFFFFFFFFu, 65535}),
        Object(Array{}),
        Object(Array{Object(1.5), Object(ObjectId{70'000, 0}), Object(Array{Object(ObjectId{7, 1})}), Object::name("R")}),
        Object(with_repeated_key()),
        Object(Dictionary{{"A", Object(std::move(nested))}, {"P", Object(ObjectId{7, 0})}, {"N", Object(-12)}}),
    };
    for (const Object& object : cases) {
        const auto packed = PackedObject::pack(object);
        ASSERT_TRUE(packed);
        const PackedObject moved = packed->renumbered(to);
        EXPECT_TRUE(identical(moved.unpack(), renumbered_tree(object, to))) << moved.size();
        EXPECT_TRUE(identical(packed->unpack(), object));  // the packed form it was made of is kept
    }
}

TEST(PackedObject, RenumberedCopiesReadAsRenumberedObjects) {
    // 7 and 9 move (to numbers of other lengths), 8 is in the range but stays, 3 is outside it.
    auto numbering = std::make_shared<Renumbering>();
    // Entry i of `to` serves number `first` + i, and a 0 there leaves the number as it is: 7
    // becomes 70,000, 8 stays, 9 becomes 12, and 10 is the first number past the end.
    numbering->first = 7;
    numbering->to = {70'000, 0, 12};
    const std::function<ObjectId(ObjectId)> to = [&](ObjectId id) { return (*numbering)(id); };
    // Sees numbers already renumbered. The reference to 9 arrives here as 12 and is written as
    // null; were the original number passed instead, it would come out as 10. Likewise 7 is
    // written as 70,001.
    const std::function<std::optional<ObjectId>(ObjectId)> written = [](ObjectId id) -> std::optional<ObjectId> {
        if (id.number == 12) return std::nullopt;
        return ObjectId{id.number + 1, id.generation};
    };
    const std::function<ObjectId(ObjectId)> written_as_kept = [](ObjectId id) { return ObjectId{id.number + 100, 1}; };
    std::vector<Object> cases = every_kind_of_value();
    // The three numbers in the range, then one below it and one just past its end.
    cases.emplace_back(Array{Object(ObjectId{7, 2}), Object(ObjectId{8, 1}), Object(ObjectId{9, 0}),
                             Object(ObjectId{3, 0}), Object(ObjectId{10, 0})});
    cases.emplace_back(Dictionary{{"P", Object(ObjectId{9, 0})},
                                  {"Dest", Object(Array{Object(ObjectId{7, 0}), Object::name("XYZ"), Object()})}});
    std::vector<PackedObject> originals;
    // Dereferenced unchecked, which holds as long as no case contains a stream, for which `pack`
    // gives nothing.
    for (const Object& object : cases) originals.push_back(*PackedObject::pack(object));
    originals.emplace_back();  // none stays none
    // Taken before the call, so the checks below have the originals to read whatever the call does
    // with the vector handed to it.
    const std::vector<PackedObject> kept = originals;
    std::vector<PackedObject> copies = PackedObject::renumbered_copies(originals, numbering);
    ASSERT_EQ(copies.size(), kept.size());
    EXPECT_FALSE(copies.back());
    // A copy of a copy reads through both renumberings.
    auto again = std::make_shared<Renumbering>(Renumbering{70'000, {5}});
    // The second renumbering is keyed by what the first one gives: 7 becomes 70,000 and then 5.
    // The empty last element goes through this call as well.
    const std::vector<PackedObject> copies_of_copies = PackedObject::renumbered_copies(copies, again);
    // The order matters: with `again` applied first, 7 would miss its range and end as 70,000.
    const std::function<ObjectId(ObjectId)> twice = [&](ObjectId id) { return (*again)((*numbering)(id)); };
    // Runs over `cases`, which is one shorter than the vectors of packed objects, so the empty
    // element at their end is not unpacked.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PackedObject& copy = copies[i];
        const Object want = renumbered_tree(cases[i], to);
        EXPECT_TRUE(identical(copy.unpack(), want)) << i;
        EXPECT_TRUE(identical(kept[i].unpack(), cases[i])) << i;  // the original is untouched
        EXPECT_EQ(copy.is_null(), cases[i].is_null());
        // The size stays the original's even where 70,000 stands in for 7 and would need more
        // bytes: a copy maps the numbers as it is read.
        EXPECT_EQ(copy.size(), kept[i].size());
        EXPECT_FALSE(copy.same(kept[i]));
        EXPECT_TRUE(copy.is_copy() && !kept[i].is_copy()) << i;
        std::vector<ObjectId> want_refs, got_refs;
        want.collect_references(want_refs);
        copy.collect_references(got_refs);
        EXPECT_EQ(got_refs, want_refs) << i;
        ByteBuffer want_bytes, got_bytes;
        // The expected bytes come from a tree already renumbered, while the copy has to apply its
        // own numbering before it calls `written`.
        write_object(want, written, want_bytes);
        copy.write(written, got_bytes);
        EXPECT_EQ(std::string(got_bytes.begin(), got_bytes.end()), std::string(want_bytes.begin(), want_bytes.end())) << i;
        // Renumbering a copy must take in the numbering it already carries: 9 becomes 12 and then
        // 112, not 109.
        EXPECT_TRUE(identical(copy.renumbered(written_as_kept).unpack(), renumbered_tree(want, written_as_kept))) << i;
        EXPECT_TRUE(identical(copies_of_copies[i].unpack(), renumbered_tree(cases[i], twice))) << i;
    }
}

TEST(PackedObject, FindsKeysAndNamesAtAnyDepth) {
    // `names` holds a view of this string, so it has to outlive the array. The cases also try
    // names of 69 and 71 of the same letter, which agree with it as far as they go and still must
    // not match.
    const std::string long_name(70, 'L');
    const std::string_view keys[] = {"Resources", "ShadingType"};
    const std::string_view names[] = {"Font", "ICCBased", long_name};
    // `keys` are sought among dictionary keys only and `names` among name values only, at any
    // depth; strings count as neither, whatever they spell.
    const struct {
        Object object;
        bool holds;
    } cases[] = {
        {Object(Dictionary{{"Type", Object::name("Font")}}), true},
        {Object(Array{Object::name("ICCBased"), Object(ObjectId{3, 0})}), true},
        {Object(Dictionary{{"A", Object(Array{Object(Dictionary{{"Resources", Object()}})})}}), true},
        {Object(Dictionary{{"P", Object(Array{Object(1), Object(2.5), Object(ObjectId{9, 1}), Object::name("Fonts")})}}), false},
        {Object(Dictionary{{"Font", Object::name("Resources")}}), false},  // a key is no name, a name no key
        {Object(Array{Object::string("Font"), Object::string("Resources", true)}), false},
        {Object::name("ICCBased"), true},
        {Object(), false},
        // Words of a length looked for that are not among them; the longest words.
        {Object(Dictionary{{"Resourcez", Object::name("Form")}, {"ShadingTyp", Object::name("ICCBase")}}), false},
        {Object(Array{Object::name(std::string(69, 'L')), Object::name(std::string(71, 'L'))}), false},
        {Object(Dictionary{{"K", Object::name(long_name)}}), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto packed = PackedObject::pack(cases[i].object);
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->has_key_or_name(keys, names), cases[i].holds) << i;
    }
}

TEST(PackedObject, EntriesAmongKeysReadAsTheUnpackedDictionaryHoldsThem) {
    // "K" and the empty key pick out all three entries of `with_repeated_key`, both repeats
    // included. "P" begins "Parent", so a match on a prefix alone would show.
    const std::string_view keys[] = {"K", "P", "Parent", ""};
    std::vector<Object> cases = every_kind_of_value();
    // References in the entries passed over come before the ones kept, at every depth.
    cases.emplace_back(Dictionary{{"Annots", Object(Array{Object(ObjectId{5, 0}), Object(Dictionary{{"X", Object(ObjectId{6, 1})}})})},
                                  {"Parent", Object(ObjectId{7, 0})},
                                  {"Contents", Object(ObjectId{8, 0})},
                                  {"P", Object(Array{Object(ObjectId{9, 0}), Object::string("s")})}});
    // Many references, with numbers past 127, stand before the one wanted. Passing over "Kids" has
    // to step over every one of them to reach 300.
    cases.emplace_back(Dictionary{{"Kids", Object(Array(300, Object(ObjectId{200, 0})))}, {"Parent", Object(ObjectId{300, 0})}});
    // Tells two outcomes apart: nothing at all for a value that is no dictionary, and an empty
    // dictionary for one that has none of the keys.
    const auto wanted = [&](const Object& object) -> std::optional<Object> {
        const Dictionary* d = object.as_dictionary();
        if (!d) return std::nullopt;
        Dictionary out;
        for (const DictEntry& e : d->entries())
            if (std::ranges::find(keys, std::string_view(e.key)) != std::end(keys)) out.entries().push_back(e);
        return Object(std::move(out));
    };
    // Each number in the range but 6 moves to one of its own, so a reference taken from the wrong
    // place shows: "Parent" must read as 70, and would read as 50 if the 5 inside the skipped
    // "Annots" were taken for it.
    auto numbering = std::make_shared<Renumbering>(Renumbering{5, {50, 0, 70, 80, 90}});
    const std::function<ObjectId(ObjectId)> to = [&](ObjectId id) { return (*numbering)(id); };
    std::vector<PackedObject> originals;
    for (const Object& object : cases) originals.push_back(*PackedObject::pack(object));
    const std::vector<PackedObject> copies = PackedObject::renumbered_copies(originals, numbering);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::optional<Object> want = wanted(cases[i]);
        const std::optional<Dictionary> got = originals[i].entries_among(keys);
        ASSERT_EQ(got.has_value(), want.has_value()) << i;
        if (!want) continue;
        EXPECT_TRUE(identical(Object(*got), *want)) << i;
        EXPECT_TRUE(identical(Object(*copies[i].entries_among(keys)), renumbered_tree(*want, to))) << i;
    }
}

TEST(PackedObject, WritesWhatWriteObjectWritesOfItsTree) {
    // References kept, moved to numbers of other lengths, and written as null.
    const std::function<std::optional<ObjectId>(ObjectId)> to = [](ObjectId id) -> std::optional<ObjectId> {
        if (id.number == 7) return ObjectId{70'000, 0};
        if (id.number == 4) return std::nullopt;
        return id;
    };
    std::vector<Object> cases = every_kind_of_value();
    cases.emplace_back(Array{Object(ObjectId{7, 2}), Object(ObjectId{4, 0}), Object::string("(a\\b)\n"),
                             Object::string(std::string("\x01\x02\x03x", 4)), Object(-2.5e-7), Object(1e20)});
    // Written far longer than packed: the room made at first runs out, once and many times.
    cases.emplace_back(-5e-324);
    // PDF has no exponent form for reals, so each of these needs more than three hundred decimals,
    // and forty of them outgrow the buffer again and again.
    cases.emplace_back(Array(40, Object(-5e-324)));
    // Growth in keys and strings as well: a # in a PDF name is written as #23, so the key alone
    // goes from 200 bytes to 600.
    cases.emplace_back(Dictionary{{std::string(200, '#'), Object::string(std::string(300, '\x01'))},
                                  {"S", Object::string(std::string(300, '('))}, {"B", Object(std::numeric_limits<double>::max())}});
    for (const Object& object : cases) {
        const auto packed = PackedObject::pack(object);
        ASSERT_TRUE(packed);
        ByteBuffer want, got{'x'};
        write_object(object, to, want);
        want.insert(want.begin(), 'x');  // appended to what the buffer holds
        packed->write(to, got);
        EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
    }
}

TEST(PackedObject, StreamsAreNotPacked) {
    // One stream anywhere makes `pack` give nothing for the whole value: alone, inside an array,
    // or as a dictionary's last entry after others that could be packed.
    const Object stream(Stream{Dictionary{{"Length", Object(3)}}, make_shared_bytes(std::vector<std::uint8_t>{1, 2, 3})});
    EXPECT_FALSE(PackedObject::pack(stream));
    EXPECT_FALSE(PackedObject::pack(Object(Array{Object(1), stream})));
    EXPECT_FALSE(PackedObject::pack(Object(Dictionary{{"A", Object(1)}, {"S", stream.clone()}})));
}

TEST(PackedDocument, ReadsWritesAndCopiesAsBeforePacking) {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] /Contents 5 0 R >>");
    b.add(4, "<< /Type /Annot /Subtype /Link /Rect [0 0 1.5 2] /P 3 0 R >>");
    b.add(5, "<< /Length 2 >>\nstream\nq\nendstream");
    auto loaded = Document::load(shared(b.build()));
    ASSERT_TRUE(loaded);
    Document doc = std::move(*loaded);
    // Stores each object over itself, which puts all of them in the overlay, where the checks
    // below look for them by number.
    for (std::uint32_t n : doc.object_numbers()) doc.set_object(n, doc.generation_of(n), *doc.get(n));
    const ObjectId extra = doc.add_object(Object(Dictionary{{"Held", Object::string("elsewhere")}}));
    // Not read again, but needed: while this reference is held the object has a second owner, and
    // that is why it stays unpacked below.
    const ObjectRef held = doc.get(extra.number);
    WriteOptions options;
    const auto before = doc.save(options);
    ASSERT_TRUE(before);

    // Only the clone is packed; `doc` keeps its plain objects and serves as the expected side of
    // each comparison that follows.
    Document packed = doc.clone();
    packed.pack_objects();
    EXPECT_TRUE(packed.overlay().find(4)->is_packed());
    EXPECT_FALSE(packed.overlay().find(5)->is_packed());          // a stream
    EXPECT_FALSE(packed.overlay().find(extra.number)->is_packed());  // held by a reader as well
    for (std::uint32_t n : doc.object_numbers()) {
        EXPECT_TRUE(identical(*packed.get(n), *doc.get(n))) << n;
        std::vector<ObjectId> want, got;
        doc.get(n)->collect_references(want);
        packed.collect_references(n, got);
        EXPECT_EQ(got, want) << n;
    }
    // Taking the object must not lose it from the document, as the saves below and the last check
    // still read it.
    EXPECT_TRUE(identical(packed.take(4), *doc.get(4)));
    // Compared as whole files, both with and without object streams, since the two settings lay
    // the objects out differently.
    for (bool object_streams : {false, true}) {
        options.object_streams = object_streams;
        EXPECT_EQ(packed.save(options)->joined(), doc.save(options)->joined()) << object_streams;
    }
    // A copy shares the packed objects; one stored anew is the copy's own.
    Document copy = packed.clone();
    EXPECT_EQ(copy.held_beyond(packed), 0u);
    copy.set_object(4, 0, Object(1));
    copy.pack_objects();
    EXPECT_GT(copy.held_beyond(packed), 0u);
    // The integer stored in the copy must not reach the document it was cloned from, whose object
    // 4 is still the link annotation.
    EXPECT_EQ(*packed.get(4)->dict()->get("Subtype"), Object::name("Link"));
}

TEST(PackedDocument, KeptPackedStoresEachObjectPackedAsItComesIn) {
    Document doc = Document::new_document();
    doc.keep_objects_packed();
    EXPECT_TRUE(doc.overlay().find(1)->is_packed());  // packed when asked
    const ObjectId placeholder = doc.add_object(Object());
    // A null stays unpacked even in a document that packs what it is given. Its number is then
    // filled by `replace_object`, and the real value is packed.
    EXPECT_FALSE(doc.overlay().find(placeholder.number)->is_packed());
    doc.replace_object(placeholder, Object(Dictionary{{"Rect", Object(Array{Object(0), Object(0.5)})}}));
    EXPECT_TRUE(doc.overlay().find(placeholder.number)->is_packed());
    const ObjectId stream = doc.add_object(Object(Stream{Dictionary{}, make_shared_bytes(std::vector<std::uint8_t>{7})}));
    EXPECT_FALSE(doc.overlay().find(stream.number)->is_packed());
    // The edit works on an ordinary dictionary, so the packed object has to be unpacked for it and
    // packed again after. The reads below check that "P" was added and that "Rect" came through
    // unchanged.
    ASSERT_TRUE(doc.update_dictionary(placeholder, [](Dictionary& d) { d.set("P", Object(ObjectId{1, 0})); }));
    EXPECT_TRUE(doc.overlay().find(placeholder.number)->is_packed());
    const ObjectRef read = doc.get(placeholder.number);
    EXPECT_EQ(read->dict()->get_reference("P"), (ObjectId{1, 0}));
    EXPECT_EQ(*read->dict()->get("Rect"), Object(Array{Object(0), Object(0.5)}));
    // A copy keeps packing; the document it came from does not see its changes.
    Document copy = doc.clone();
    EXPECT_TRUE(copy.keeps_objects_packed());
    copy.set_object(placeholder.number, 0, Object(3));
    EXPECT_EQ(*copy.get(placeholder.number), Object(3));
    // `read` was obtained before the copy was made and changed, so it still holds the value that
    // `doc` must give.
    EXPECT_EQ(*doc.get(placeholder.number), *read);
}
