/*
 * Checks the value layer of the PDF object model through its public calls: dictionaries, objects
 * and their copies, the id set, text strings and errors. The tests share no state and build their
 * inputs in memory, so each can run alone. Text cases spell out input and result as raw bytes,
 * with results in UTF-8. Several tests fix what happens at the edges, such as out-of-range
 * numbers, repeated ids and broken encodings, and callers can rely on those results.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/cos/object_set.hpp"

using namespace qw::cos;
using namespace std::string_literals;

// No rounding and no parsing takes place: 3.5 and the string "3" both give nullopt, just like a
// missing key.
TEST(Dictionary, GetIntegerConvertsOnlyWholeFiniteReals) {
    Dictionary d;
    d.set("I", Object(7));
    d.set("R", Object(3.0));
    d.set("F", Object(3.5));
    d.set("Inf", Object(std::numeric_limits<double>::infinity()));
    d.set("NaN", Object(std::nan("")));
    d.set("Big", Object(1e300));
    d.set("Small", Object(-1e300));
    d.set("S", Object::string("3"));
    EXPECT_EQ(d.get_integer("I"), 7);
    EXPECT_EQ(d.get_integer("R"), 3);
    EXPECT_EQ(d.get_integer("F"), std::nullopt);
    EXPECT_EQ(d.get_integer("Inf"), std::nullopt);
    EXPECT_EQ(d.get_integer("NaN"), std::nullopt);
    EXPECT_EQ(d.get_integer("S"), std::nullopt);
    EXPECT_EQ(d.get_integer("Missing"), std::nullopt);
    // A finite whole real outside the 64-bit range is clamped to the nearer limit, whereas
    // infinity gives nullopt. The range has to be tested before converting, because casting 1e300
    // to an integer is undefined behaviour in C++.
    EXPECT_EQ(d.get_integer("Big"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d.get_integer("Small"), std::numeric_limits<std::int64_t>::min());
}

TEST(Dictionary, SetReplacesInPlaceAndRemoveKeepsOrder) {
    Dictionary d{{"A", Object(1)}, {"B", Object(2)}, {"C", Object(3)}};
    d.set("B", Object::name("X"));
    d.set("D", Object(4));
    ASSERT_EQ(d.size(), 4u);
    // Replacing a value keeps its position even when its type changes, so B stays at index 1 and
    // the new key D goes to the end.
    EXPECT_EQ(d.entries()[1].key, "B");
    EXPECT_EQ(d.get_name("B"), "X");
    EXPECT_EQ(d.entries()[3].key, "D");
    // Removal hands back the old value, and a second removal of the same key yields nothing. The
    // entries behind the gap keep their relative order.
    auto removed = d.remove("A");
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, Object(1));
    std::vector<std::string> keys;
    for (const auto& e : d.entries()) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_FALSE(d.remove("A"));
}

// The walk appends 1 0 from the array, then 2 0 from key A, then 1 0 again from the array nested
// under B. Callers who need distinct ids must filter them.
TEST(Object, CollectReferencesDepthFirstWithDuplicates) {
    Object o(Array{Object(ObjectId{1, 0}),
                   Object(Dictionary{{"A", Object(ObjectId{2, 0})}, {"B", Object(Array{Object(ObjectId{1, 0})})}})});
    std::vector<ObjectId> refs;
    o.collect_references(refs);
    EXPECT_EQ(refs, (std::vector<ObjectId>{{1, 0}, {2, 0}, {1, 0}}));
}

TEST(Object, CloneOfStreamSharesDataButNotDictionary) {
    Stream s;
    s.dict.set("Length", Object(3));
    s.data = make_shared_bytes(std::vector<std::uint8_t>{'a', 'b', 'c'});
    Object a(std::move(s));
    // The count is measured rather than assumed to be one, so the check only demands that a clone
    // adds exactly one owner.
    long before = a.as_stream()->data.use_count();
    Object b = a.clone();
    EXPECT_EQ(a.as_stream()->data.use_count(), before + 1);
    b.as_stream()->dict.set("Filter", Object::name("FlateDecode"));
    EXPECT_FALSE(a.as_stream()->dict.contains_key("Filter"));
    // Comparing addresses proves that the bytes are shared; a separate buffer with equal contents
    // would fail here.
    EXPECT_EQ(a.as_stream()->data->data(), b.as_stream()->data->data());
    EXPECT_EQ(a.as_stream()->data.owner(), b.as_stream()->data.owner());
    EXPECT_NE(a, b);
    Object c(5);
    // Assignment replaces an integer with a stream, and the copy's dictionary must again be
    // separate from the source's.
    c = a;
    EXPECT_EQ(c, a);
    c.as_stream()->dict.set("Length", Object(4));
    EXPECT_EQ(a.as_stream()->dict.get_integer("Length"), 3);
    // The edited length of 4 must survive the move, and as_stream must also work on a const
    // object.
    const Object d = std::move(c);
    EXPECT_EQ(d.as_stream()->dict.get_integer("Length"), 4);
}

TEST(Object, DictionaryOfCopiesStreamDictionary) {
    Stream s;
    s.dict.set("Type", Object::name("XObject"));
    EXPECT_EQ(dictionary_of(Object(s))->get_name("Type"), "XObject");
    // An empty dictionary still gives a result, of size 0, which differs from the empty result for
    // an integer.
    EXPECT_EQ(dictionary_of(Object(Dictionary{}))->size(), 0u);
    EXPECT_FALSE(dictionary_of(Object(5)));
}

TEST(ObjectIdSet, KeepsEachIdOnceAcrossGrowthAndTellsGenerationsApart) {
    ObjectIdSet set;
    // Looking up 0 0 before any insertion must fail, so an all-zero id cannot be confused with an
    // unused place.
    EXPECT_FALSE(set.contains({0, 0}));
    // The largest product is 4999 * 7919 = 39587081, which fits in 32 bits, so all 5000 numbers
    // are distinct.
    for (std::uint32_t n = 0; n < 5000; ++n) ASSERT_TRUE(set.insert({n * 7919u, 0}));
    EXPECT_TRUE(set.insert({0xFFFFFFFFu, 65535}));
    for (std::uint32_t n = 0; n < 5000; ++n) {
        ASSERT_FALSE(set.insert({n * 7919u, 0}));
        ASSERT_TRUE(set.contains({n * 7919u, 0}));
        ASSERT_FALSE(set.contains({n * 7919u, 1}));
    }
    EXPECT_FALSE(set.insert({0xFFFFFFFFu, 65535}));
    EXPECT_FALSE(set.contains({1, 0}));
    EXPECT_EQ(set.size(), 5001u);
    // Reserving room must neither lose members nor change the size of 5000 + 1.
    set.reserve(100000);
    EXPECT_TRUE(set.contains({7919u, 0}));
    EXPECT_EQ(set.size(), 5001u);
}

// A leading FE FF selects big-endian UTF-16, EF BB BF selects UTF-8, and anything else is read one
// byte at a time. Damaged input never fails: a lone surrogate or bad UTF-8 byte becomes U+FFFD and
// decoding continues, while an odd last byte in UTF-16 is dropped.
TEST(TextString, Decode) {
    struct Case {
        // The s suffix keeps zero bytes inside the literals. Some results are split before "A"
        // because a hex escape would otherwise swallow that letter as another digit.
        std::string in, out;
    } cases[] = {
        {"\xFE\xFF\x00\x41\xD8\x3D\xDE\x00"s, "A\xF0\x9F\x98\x80"s},
        {"\xFE\xFF\xD8\x00\x00\x41"s, "\xEF\xBF\xBD" "A"s},
        {"\xFE\xFF\x00\x41\x00"s, "A"s},
        {"\xFE\xFF\x00"s, ""s},
        {"\xFE\xFF\xDC\x00"s, "\xEF\xBF\xBD"s},
        {"\x80"s, "\xE2\x80\xA2"s},
        {"\x9F"s, "\xEF\xBF\xBD"s},
        {"\xA0"s, "\xE2\x82\xAC"s},
        {"\xAD"s, "\xC2\xAD"s},
        {"\x18"s, "\xCB\x98"s},
        {"\xEF\xBB\xBF\x41"s, "A"s},
        {"\xEF\xBB\xBF\x41\xC3"s, "A\xEF\xBF\xBD"s},
        {"\xEF\xBB\xBF\xE0\x80\x41"s, "\xEF\xBF\xBD\xEF\xBF\xBD" "A"s},
        {"\xEF\xBB"s, "\xC3\xAF\xC2\xBB"s},
        {""s, ""s},
        {"Caf\xE9"s, "Caf\xC3\xA9"s},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_text_string(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TextString, Encode) {
    EXPECT_EQ(encode_text_string("Report"), "Report");
    EXPECT_EQ(encode_text_string("a\nb\tc"), "a\nb\tc");
    // One character outside ASCII switches the whole string to UTF-16, although decoding also
    // accepts a single E9 byte for it. The explicit length, 2 + 4 * 2 = 10, is needed because a
    // plain C string would end at the first zero.
    EXPECT_EQ(encode_text_string("Caf\xC3\xA9"), std::string("\xFE\xFF\x00\x43\x00\x61\x00\x66\x00\xE9", 10));
    EXPECT_EQ(encode_text_string("\xF0\x9F\x98\x80"), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
    EXPECT_EQ(decode_text_string(encode_text_string("A\xF0\x9F\x98\x80 Caf\xC3\xA9")), "A\xF0\x9F\x98\x80 Caf\xC3\xA9");
}

TEST(Error, Messages) {
    EXPECT_EQ(to_string(Error::not_dictionary({7, 2})), "object 7 2 R is not a dictionary");
    // The text is passed before the offset but printed after it.
    EXPECT_EQ(to_string(Error::syntax("unterminated array", 120)), "syntax error at byte 120: unterminated array");
    EXPECT_EQ(to_string(Error::not_pdf()), "not a PDF file (no %PDF- header)");
    EXPECT_EQ(to_string(Error::missing_object(9)), "object 9 is missing");
    EXPECT_EQ(to_string(Error::decode("x")), "stream data could not be decoded: x");
    EXPECT_EQ(to_string(Error::password_required()), "the document is protected by a password");
    EXPECT_EQ(to_string(Error::wrong_password()), "the password is incorrect");
    EXPECT_EQ(to_string(Error::unsupported_security("y")), "unsupported security: y");
}

TEST(Error, DecodeCarriesAFailureKindBesideItsText) {
    EXPECT_EQ(Error::decode("x").failure, Failure::Damaged);
    Error limit = Error::decode("y", Failure::Limit);
    EXPECT_EQ(limit.failure, Failure::Limit);
    EXPECT_EQ(to_string(limit), "stream data could not be decoded: y");
    // The failure kind takes part in equality although the message omits it, so two errors with
    // the same text can differ.
    EXPECT_NE(limit, Error::decode("y"));

    struct Case {
        Failure failure;
        std::string_view name;
    } cases[] = {
        {Failure::NotFound, "not-found"},   {Failure::Damaged, "damaged"},
        {Failure::TimeOut, "time-out"},     {Failure::Cancelled, "cancelled"},
        {Failure::Crashed, "crashed"},      {Failure::Limit, "limit-exceeded"},
        {Failure::Unsupported, "unsupported"},
    };
    // Names are not always the enumerator in lower case: Limit gives "limit-exceeded". The loop
    // covers only the rows listed, so a new kind needs its own row.
    for (const auto& c : cases) EXPECT_EQ(failure_name(c.failure), c.name);
}
