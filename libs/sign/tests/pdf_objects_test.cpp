/*
 * Checks the helpers that pull references, widgets and form entries out of PDF objects, and the
 * comparison of dictionary entries. Inputs are built in memory, either as plain dictionaries or as
 * objects added to a new document where references have to be resolved. The expectations are
 * mostly about what is kept, what is skipped and in which order.
 */
#include <gtest/gtest.h>

#include "quirewell/sign/pdf_objects.hpp"

namespace qw::sign::pdf {
namespace {

using cos::Object;

// Entries are set in the order given, which the tests on stored order and on order-sensitive
// equality rely on.
cos::Dictionary dict(std::initializer_list<std::pair<const char*, Object>> entries) {
    cos::Dictionary d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
}

// Values that are not references are passed over, while a repeated reference is reported again.
// list_references also accepts a reference to an array and looks it up in the document; a value
// that is no array gives an empty list.
TEST(SignatureObjects, ArrayReferencesKeepOrderAndDuplicates) {
    const cos::Array a{Object(cos::ObjectId{3, 0}), Object(7), Object(cos::Dictionary{}), Object(cos::ObjectId{5, 2}),
                       Object(cos::ObjectId{3, 0})};
    EXPECT_EQ(array_references(a),
              (std::vector<cos::ObjectId>{{3, 0}, {5, 2}, {3, 0}}));
    auto doc = cos::Document::new_document();
    const auto id = doc.add_object(Object(a));
    EXPECT_EQ(list_references(doc, Object(id)).size(), 3u);
    EXPECT_TRUE(list_references(doc, Object(7)).empty());
}

// The reference to the absent object 999 and the number 5 are dropped, so five kids give three
// results. A direct dictionary is kept but marked as no reference, so its id means nothing. A
// stream counts through its dictionary.
TEST(SignatureObjects, WidgetDictionariesSkipWhatIsNotADictionary) {
    auto doc = cos::Document::new_document();
    const auto widget = doc.add_object(Object(dict({{"Subtype", Object::name("Widget")}})));
    cos::Stream stream;
    stream.dict.set("Type", Object::name("XObject"));
    const auto stream_id = doc.add_object(Object(stream));
    const cos::Array kids{Object(cos::ObjectId{999, 0}), Object(dict({{"T", Object::string("a")}})), Object(widget),
                          Object(5), Object(stream_id)};
    auto refs = widget_dictionaries(doc, kids);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_FALSE(refs[0].is_reference);
    EXPECT_TRUE(refs[0].dictionary.contains_key("T"));
    EXPECT_TRUE(refs[1].is_reference);
    EXPECT_EQ(refs[1].id, widget);
    EXPECT_TRUE(refs[2].dictionary.contains_key("Type"));
}

// Fields and SigFlags are left out by exact name, so FieldsX and fields stay. other_form_entries
// keeps the stored order, whereas form_settings sorts by key and can be compared regardless of how
// a file orders its entries.
TEST(SignatureObjects, OtherFormEntries) {
    struct Case {
        cos::Dictionary form;
        std::vector<std::string> stored;
        std::vector<std::string> sorted;
    } cases[] = {
        {dict({{"Fields", Object(cos::Array{})}, {"SigFlags", Object(3)}}), {}, {}},
        {dict({{"NeedAppearances", Object(true)}, {"Fields", Object(cos::Array{})}, {"DA", Object::string("/Helv 0 Tf")}}),
         {"NeedAppearances", "DA"},
         {"DA", "NeedAppearances"}},
        {dict({{"FieldsX", Object(1)}, {"fields", Object(2)}, {"Fields", Object(3)}}), {"FieldsX", "fields"}, {"FieldsX", "fields"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> stored, sorted;
        for (const auto& [k, v] : other_form_entries(c.form)) stored.push_back(k);
        for (const auto& [k, v] : form_settings(c.form)) sorted.push_back(k);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(sorted, c.sorted);
    }
    // A reference must come back as a reference, not as the object it points to.
    const auto entries = other_form_entries(dict({{"DR", Object(cos::ObjectId{4, 0})}}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].second.is_reference());
}

// Equality follows type and value without conversion: integer 1 differs from real 1.0, and two
// strings of the same text differ when one has the second argument set. Reals compare as floating
// point does, so 0.0 equals -0.0 and NaN is unequal even to itself. For references the generation
// counts too.
TEST(SignatureObjects, EntryEqualityIsOrderSensitiveAndStrict) {
    auto a = dict({{"A", Object(1)}, {"B", Object(2)}});
    auto b = dict({{"B", Object(2)}, {"A", Object(1)}});
    EXPECT_TRUE(dictionary_entries_equal(a.entries(), a.entries()));
    EXPECT_FALSE(dictionary_entries_equal(a.entries(), b.entries()));
    EXPECT_TRUE(dictionary_entries_equal({}, {}));

    auto stream = [](std::vector<std::uint8_t> data) {
        cos::Stream s;
        s.dict.set("Length", Object(static_cast<int>(data.size())));
        s.data = cos::make_shared_bytes(std::move(data));
        return Object(s);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Object a;
        Object b;
        bool equal;
    } cases[] = {
        {Object(1), Object(1.0), false},
        {Object(0.0), Object(-0.0), true},
        {Object(nan), Object(nan), false},
        {Object::string("ab"), Object::string("ab", true), false},
        {Object::string("ab"), Object::string("ab"), true},
        {Object::name("N"), Object::name("N"), true},
        {Object(cos::Array{Object(1), Object(2)}), Object(cos::Array{Object(1), Object(2)}), true},
        {Object(cos::Array{Object(1)}), Object(cos::Array{Object(1), Object(2)}), false},
        {stream({1, 2, 3}), stream({1, 2, 3}), true},
        {stream({1, 2, 3}), stream({1, 2, 4}), false},
        {Object(cos::ObjectId{3, 0}), Object(cos::ObjectId{3, 1}), false},
        {Object(), Object(), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto x = dict({{"K", cases[i].a}});
        auto y = dict({{"K", cases[i].b}});
        EXPECT_EQ(dictionary_entries_equal(x.entries(), y.entries()), cases[i].equal) << i;
    }
}

}  // namespace
}  // namespace qw::sign::pdf
