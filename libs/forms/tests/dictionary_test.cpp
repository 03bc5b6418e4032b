/*
 * Exercises the helpers that read and change single entries of form dictionaries. Most tests write
 * objects into a FormDoc as PDF text, call one helper and read the object back. The expected text
 * goes through parse and pdf_text as well, so spacing in the literals doesn't matter. Changes
 * build up within a test, so in the longer ones the order of the calls is part of the expected
 * result.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/dictionary.hpp"

namespace qw::forms {
namespace {

using testing::FormDoc;
using testing::parse;
using testing::pdf_text;

std::vector<cos::Object> refs(std::initializer_list<std::uint32_t> numbers) {
    std::vector<cos::Object> out;
    for (auto n : numbers) out.emplace_back(cos::ObjectId{n, 0});
    return out;
}

TEST(Patches, StoreTextValue) {
    FormDoc f;
    f.set(10, "<< /FT /Tx /V (old) /T (a) /RV (rich) /Ff 0 >>");
    // Storing an empty text removes /V instead of keeping an empty string, and /RV goes with it so
    // that no old rich text is left behind.
    ASSERT_TRUE(store_text_value(f.doc, {10, 0}, ""));
    EXPECT_EQ(f.text(10), pdf_text(parse("<</FT/Tx/T(a)/Ff 0>>")));
    ASSERT_TRUE(store_text_value(f.doc, {10, 0}, "é"));
    // Text outside ASCII is stored as UTF-16BE after the mark FE FF. The length 4 is needed
    // because the literal holds a zero byte, at which the string would otherwise end.
    EXPECT_EQ(*f.doc.get(10)->dict()->get("V"), cos::Object::string(std::string("\xFE\xFF\x00\xE9", 4)));
}

TEST(Patches, EveryMemberRefusesANonDictionary) {
    using Patch = std::function<Result<void>(cos::Document&)>;
    // The lambdas bring helpers with different parameters to one signature, each aimed at object
    // 10, so a single loop can check them all.
    const std::pair<const char*, Patch> members[] = {
        {"store_text_value", [](cos::Document& d) { return store_text_value(d, {10, 0}, "x"); }},
        {"set_page_annots", [](cos::Document& d) { return set_page_annots(d, {10, 0}, {}); }},
        {"remove_page_tabs", [](cos::Document& d) { return remove_page_tabs(d, {10, 0}); }},
        {"set_page_annots_replacing",
         [](cos::Document& d) { return set_page_annots_replacing(d, {10, 0}, {}, {1, 0}, {2, 0}); }},
        {"set_parent", [](cos::Document& d) { return set_parent(d, 10, {1, 0}); }},
        {"append_kid", [](cos::Document& d) { return append_kid(d, {10, 0}, 9); }},
        {"set_appearance_dictionary", [](cos::Document& d) { return set_appearance_dictionary(d, 10, {}); }},
        {"set_partial_name", [](cos::Document& d) { return set_partial_name(d, 10, "x"); }},
        {"rename_field", [](cos::Document& d) { return rename_field(d, {10, 0}, "x"); }},
        {"set_rect", [](cos::Document& d) { return set_rect(d, {10, 0}, {1, 2, 3, 4}); }},
        {"set_calculation_order", [](cos::Document& d) { return set_calculation_order(d, {10, 0}, {}); }},
        {"set_additional_actions", [](cos::Document& d) { return set_additional_actions(d, {10, 0}, {}); }},
        {"replace_da", [](cos::Document& d) { return replace_da(d, {10, 0}, "x"); }},
        {"remove_reference", [](cos::Document& d) { return remove_reference(d, 10, 0, "Kids", {5, 0}); }},
    };
    for (const auto& [name, member] : members) {
        // Each helper gets a fresh document, so a change made by one can't hide or cause a failure
        // in the next.
        FormDoc f;
        f.set(10, "[1 2 3]");
        auto result = member(f.doc);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(to_string(result.error()), "object 10 0 R is not a dictionary") << name;
        // A refused patch must leave the object as it was, not just report the error.
        EXPECT_EQ(f.text(10), "[1 2 3]") << name;
    }
    FormDoc f;
    auto missing = remove_reference(f.doc, 50, 0, "Kids", {5, 0});
    ASSERT_FALSE(missing);
    // Failing on an object that doesn't exist must not create an entry for it in the overlay
    // either.
    EXPECT_EQ(f.doc.overlay().find(50), nullptr);
}

TEST(Patches, Entries) {
    FormDoc f;
    f.set(10, "<< /Kids [3 0 R 4 0 R] /DA (x) /Tabs /R /CO [1 0 R] /AA << /K 1 >> >>");
    f.set(11, "<< /Kids 12 0 R >>").set(12, "[7 0 R]").set(13, "<< /T (a) >>");

    // The three targets differ in /Kids: a direct array, a reference to an array, and no entry.
    // For object 11 the result is a direct array with the old item and the new one, in place of
    // the reference to object 12; for object 13 a new array is made.
    ASSERT_TRUE(append_kid(f.doc, {10, 0}, 9));
    ASSERT_TRUE(append_kid(f.doc, {11, 0}, 9));
    ASSERT_TRUE(append_kid(f.doc, {13, 0}, 9));
    EXPECT_EQ(pdf_text(*f.doc.get(10)->dict()->get("Kids")), pdf_text(parse("[3 0 R 4 0 R 9 0 R]")));
    EXPECT_EQ(pdf_text(*f.doc.get(11)->dict()->get("Kids")), pdf_text(parse("[7 0 R 9 0 R]")));
    EXPECT_EQ(pdf_text(*f.doc.get(13)->dict()->get("Kids")), pdf_text(parse("[9 0 R]")));

    // An empty order or an empty set of actions removes /CO or /AA altogether, so no empty array
    // or dictionary is left.
    ASSERT_TRUE(set_calculation_order(f.doc, {10, 0}, {}));
    ASSERT_TRUE(set_additional_actions(f.doc, {10, 0}, {}));
    ASSERT_TRUE(remove_page_tabs(f.doc, {10, 0}));
    EXPECT_EQ(f.text(10), pdf_text(parse("<</Kids[3 0 R 4 0 R 9 0 R]/DA(x)>>")));
    ASSERT_TRUE(replace_da(f.doc, {10, 0}, "/Helv 12 Tf"));
    // replace_da only changes a /DA that is already there: for object 13 it succeeds but adds
    // nothing.
    ASSERT_TRUE(replace_da(f.doc, {13, 0}, "/Helv 12 Tf"));
    EXPECT_EQ(f.text(10), pdf_text(parse("<</Kids[3 0 R 4 0 R 9 0 R]/DA(/Helv 12 Tf)>>")));
    EXPECT_FALSE(f.doc.get(13)->dict()->contains_key("DA"));

    // Unlike the calculation order, an empty annotation list is stored as an empty array.
    ASSERT_TRUE(set_page_annots(f.doc, {13, 0}, {}));
    EXPECT_EQ(pdf_text(*f.doc.get(13)->dict()->get("Annots")), pdf_text(parse("[]")));
    // The replacement applies at each place in the list: 5, 6, 5 with 5 changed to 8 gives 8, 6,
    // 8.
    ASSERT_TRUE(set_page_annots_replacing(f.doc, {13, 0}, refs({5, 6, 5}), {5, 0}, {8, 0}));
    EXPECT_EQ(pdf_text(*f.doc.get(13)->dict()->get("Annots")), pdf_text(parse("[8 0 R 6 0 R 8 0 R]")));
    // The corners are written in the order given, with no sorting into lower left and upper right.
    ASSERT_TRUE(set_rect(f.doc, {13, 0}, {4, 3, 2, 1}));
    EXPECT_EQ(pdf_text(*f.doc.get(13)->dict()->get("Rect")), pdf_text(parse("[4 3 2 1]")));
    ASSERT_TRUE(set_parent(f.doc, 13, {10, 0}));
    ASSERT_TRUE(set_partial_name(f.doc, 13, "b"));
    EXPECT_EQ(f.text(13), pdf_text(parse("<</T(b)/Kids[9 0 R]/Annots[8 0 R 6 0 R 8 0 R]/Rect[4 3 2 1]/Parent 10 0 R>>")));
}

TEST(Patches, RemoveReference) {
    FormDoc f;
    f.set(10, "<< /Kids [5 0 R 6 0 R 5 0 R 5 1 R] /T (p) >>", 2).set(11, "<< /T (q) >>");
    // Both copies of 5 0 R go, but 5 1 R stays because the generation is part of the match. The
    // changed object keeps its own generation, 2.
    ASSERT_TRUE(remove_reference(f.doc, 10, 2, "Kids", {5, 0}));
    EXPECT_EQ(f.text(10), pdf_text(parse("<</Kids[6 0 R 5 1 R]/T(p)>>")));
    EXPECT_EQ(f.doc.generation_of(10), 2);
    // When the array is missing the call still succeeds and leaves an empty one under that key.
    ASSERT_TRUE(remove_reference(f.doc, 11, 0, "Fields", {5, 0}));
    EXPECT_EQ(f.text(11), pdf_text(parse("<</T(q)/Fields[]>>")));
}

TEST(ValueReaders, TextsIntegersAndEntries) {
    FormDoc f;
    f.set(20, "(abc)").set(21, "3.0");
    EXPECT_EQ(text_of(f.doc, parse("20 0 R")), "abc");
    // Names count as text too. The lone byte E9 isn't valid UTF-8, so it becomes the replacement
    // character, EF BF BD.
    EXPECT_EQ(text_of(f.doc, parse("/N#e9")), "N\xEF\xBF\xBD");
    EXPECT_EQ(text_of(f.doc, parse("5")), std::nullopt);
    // A real number is accepted when it is whole: 3.0 gives 3, while 3.5 gives nothing and is not
    // rounded.
    EXPECT_EQ(integer_of(f.doc, parse("3.0")), 3);
    EXPECT_EQ(integer_of(f.doc, parse("21 0 R")), 3);
    EXPECT_EQ(integer_of(f.doc, parse("3.5")), std::nullopt);
    EXPECT_EQ(integer_of(f.doc, parse("(3)")), std::nullopt);
    EXPECT_EQ(array_items(parse("[1 2]"))->size(), 2u);
    EXPECT_EQ(array_items(parse("1")), std::nullopt);
    auto d = parse("<< /Annots 4 0 R /AA << >> >>");
    // The entry comes back as stored: a reference is not followed, and an empty /AA dictionary
    // still counts as present.
    EXPECT_EQ(annots_entry(*d.dict()), cos::Object(cos::ObjectId{4, 0}));
    EXPECT_TRUE(aa_entry(*d.dict()));
    EXPECT_FALSE(co_entry(*d.dict()));
}

TEST(Builders, JavaScriptActions) {
    // Here the byte E9 is stored unchanged, written as octal 351, whereas add_javascript_action
    // below takes UTF-8 text and stores it as UTF-16BE with its mark.
    EXPECT_EQ(pdf_text(cos::Object(javascript_action("app.alert('\xE9')"))), pdf_text(parse("<</S/JavaScript/JS(app.alert\\('\\351'\\))>>")));
    FormDoc f;
    const cos::ObjectId id = add_javascript_action(f.doc, "é");
    EXPECT_EQ(id.generation, 0);
    EXPECT_EQ(*f.doc.get(id.number)->dict()->get("JS"), cos::Object::string(std::string("\xFE\xFF\x00\xE9", 4)));
    EXPECT_EQ(default_da, "/Helv 0 Tf 0 g");
}

TEST(Pages, IdsAndActionTexts) {
    FormDoc f;
    // Page 3 is listed twice in /Kids but reported once, in the place where it first appears.
    f.set(1, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] >>").set(3, "<< /Type /Page >>").set(4, "<< /Type /Page >>");
    EXPECT_EQ(page_ids(f.doc), (std::vector<cos::ObjectId>{{3, 0}, {4, 0}}));
    // A /Root that is a number leads to no page tree, and the result is an empty list.
    f.doc.set_trailer_entry("Root", cos::Object(5));
    EXPECT_TRUE(page_ids(f.doc).empty());

    f.set(20, "(this.print\\(\\))").set(21, "<< /S /JavaScript /JS 20 0 R >>").set(22, "<< /JS 5 >>");
    EXPECT_EQ(action_script(f.doc, parse("21 0 R")), "this.print()");
    EXPECT_EQ(action_script(f.doc, parse("<< /JS <FEFF00E9> >>")), "é");
    EXPECT_EQ(action_script(f.doc, parse("22 0 R")), std::nullopt);
    // A script may also be held in a stream. The byte FF can't be read as text and becomes a
    // replacement character, but the rest of the script is kept.
    cos::Stream s{cos::Dictionary{}, cos::make_shared_bytes(std::vector<std::uint8_t>{'a', 0xFF})};
    EXPECT_EQ(action_script(f.doc, cos::Object(cos::Dictionary{{"JS", cos::Object(s)}})), "a\xEF\xBF\xBD");
    // A stream whose filter is unknown gives no script at all; its raw bytes are not passed on as
    // text.
    cos::Stream bad{cos::Dictionary{{"Filter", cos::Object::name("NoSuchDecode")}},
                    cos::make_shared_bytes(std::vector<std::uint8_t>{1, 2, 3})};
    EXPECT_EQ(action_script(f.doc, cos::Object(cos::Dictionary{{"JS", cos::Object(bad)}})), std::nullopt);

    f.set(30, "<< /T (Field) >>").set(31, "(Ref)");
    EXPECT_EQ(action_field_names(f.doc, parse("(A.B)")), std::vector<std::string>{"A.B"});
    // Only strings count, direct or by reference. Object 30 is a dictionary and is skipped
    // although it has a /T, as are the name and the number.
    EXPECT_EQ(action_field_names(f.doc, parse("[30 0 R (X) 31 0 R /N 3]")), (std::vector<std::string>{"X", "Ref"}));
    EXPECT_TRUE(action_field_names(f.doc, parse("/N")).empty());
}

std::vector<FormField> named(std::initializer_list<std::pair<const char*, const char*>> fields) {
    std::vector<FormField> out;
    for (auto [name, value] : fields) {
        FormField f;
        f.name = name;
        // A null value leaves the field's value list empty, which differs from a list holding one
        // empty string.
        if (value) f.value.push_back(value);
        out.push_back(f);
    }
    return out;
}

TEST(Names, FreeFieldName) {
    // The one number asked for is tested and no other is tried. Text2.a also blocks Text2, since
    // that name is already its parent, but Text20 merely begins with the same letters.
    EXPECT_EQ(free_field_name(named({{"Text2", nullptr}}), "Text", 2), std::nullopt);
    EXPECT_EQ(free_field_name(named({{"Text2.a", nullptr}}), "Text", 2), std::nullopt);
    EXPECT_EQ(free_field_name(named({{"Text20", nullptr}}), "Text", 2), "Text2");
    EXPECT_EQ(free_field_name({}, "Check Box", 1), "Check Box1");
}

TEST(Names, FieldValuesByName) {
    auto fields = named({{"total", "1"}, {"totals", "9"}, {"total.a", "2"}, {"total.c", nullptr}, {"total.b", "3"}});
    // A field gives only its first value. The name total matches itself and what lies below it
    // after a dot, so totals is left out; total.c has no value and adds nothing, and the fields'
    // own order is kept.
    fields[2].value.push_back("ignored");
    EXPECT_EQ(field_values_by_name(fields, "total"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(field_values_by_name(fields, "tot").empty());
}

}  // namespace
}  // namespace qw::forms
