/*
 * Builds small PDF documents in memory from object text and checks what collect_fields and
 * walk_field_tree make of them. form() lays down the page tree, the catalog and one page; a test
 * then chains set() calls for its field and widget objects, and setting a number again replaces
 * that object. References may name objects that are set later, because the tree is walked at the
 * collecting call. Results come back in /Fields and /Kids order, so the name comparisons check
 * order too.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::forms {
namespace {

using testing::FormDoc;
using testing::parse;

// Catalog 2 with /AcroForm /Fields [fields]; page tree 1 with the given page objects.
FormDoc form(std::string_view fields, std::string_view kids = "[3 0 R]", std::string_view form_extra = "") {
    // Page 3 is there even when kids lists other pages; a test that needs /Annots or /Tabs on it
    // sets 3 again.
    FormDoc f;
    f.set(1, std::string("<< /Type /Pages /Kids ") + std::string(kids) + " >>");
    // form_extra lands inside the /AcroForm dictionary, so a /DA or /Q given there becomes a
    // form-wide default that fields inherit.
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields " + std::string(fields) + " " +
                 std::string(form_extra) + " >> >>");
    f.set(3, "<< /Type /Page >>");
    return f;
}

std::vector<std::string> names(const std::vector<FormField>& fields) {
    std::vector<std::string> out;
    for (const FormField& f : fields) out.push_back(f.name);
    return out;
}

// A document without a form gives an empty list, not a failure. The cases are no form at all,
// /Fields that is a number instead of an array, and an /AcroForm without /Fields.
TEST(CollectFields, NoForm) {
    FormDoc none;
    EXPECT_TRUE(collect_fields(none.doc).empty());
    EXPECT_TRUE(collect_fields(form("5").doc).empty());
    FormDoc missing = form("[]");
    missing.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << >> >>");
    EXPECT_TRUE(collect_fields(missing.doc).empty());
    // With an array as Root there is no catalog dictionary to look in, and acroform_entries has to
    // report that as an empty result.
    missing.doc.set_trailer_entry("Root", cos::Object(cos::Array{}));
    EXPECT_FALSE(acroform_entries(missing.doc));
}

// Full names join the /T parts with periods, and a kid without /T is a widget of its parent, not a
// field. So 13 adds no name of its own, and 14 makes 11 the terminal field person.first.
TEST(CollectFields, NamesAndTree) {
    // 10 is listed twice here, and 11 twice in its /Kids, yet both count once. The direct
    // dictionary is left out because fields are taken by reference. 40 and 41 name each other as
    // kids, so that branch never reaches a terminal field and adds nothing.
    FormDoc f = form("[10 0 R 20 0 R 30 0 R 10 0 R 40 0 R << /T (direct) /FT /Tx >>]");
    f.set(10, "<< /T (person) /FT /Tx /Kids [11 0 R 12 0 R 13 0 R 11 0 R] >>")
        .set(11, "<< /T (first) /Parent 10 0 R /Kids [14 0 R] >>")
        .set(14, "<< /Rect [0 0 1 1] /Parent 11 0 R >>")
        .set(40, "<< /T (loop) /FT /Tx /Kids [41 0 R] >>")
        .set(41, "<< /T (x) /Kids [40 0 R] >>")
        .set(12, "<< /T (last) >>")
        .set(13, "<< /Rect [0 0 1 1] >>")
        .set(20, "<< /FT /Btn /Rect [0 0 10 10] >>")
        .set(30, "<< /T (a) /FT /Ch /Kids [31 0 R] >>")
        .set(31, "<< /T () /Kids [32 0 R] >>")
        .set(32, "<< /Rect [1 1 2 2] >>");
    auto fields = collect_fields(f.doc);
    // 20 has no /T and gets an empty name. 31 has an empty /T, which still counts as a level: "a"
    // plus a period plus "" gives "a.".
    EXPECT_EQ(names(fields), (std::vector<std::string>{"person.first", "person.last", "", "a."}));
    // field and widget in one dictionary
    EXPECT_EQ(fields[2].widgets.size(), 1u);
    EXPECT_EQ(fields[2].widgets[0].id, (cos::ObjectId{20, 0}));
    // Without /Ff no flag bit is set, so /Btn falls to CheckBox here and /Ch to List below.
    EXPECT_EQ(fields[2].kind, FieldKind::CheckBox);
    EXPECT_EQ(fields[3].widgets[0].id, (cos::ObjectId{32, 0}));
    EXPECT_EQ(fields[3].kind, FieldKind::List);
}

// A chain that goes too deep gives no field at all, rather than one with a cut-off name.
TEST(CollectFields, DepthLimit) {
    std::string fields = "[100 0 R]";
    FormDoc f = form(fields);
    // The objects run from 100 to 100 + kMaxFieldDepth + 1, each with the next one as its kid,
    // which is one level more than the walk accepts.
    for (std::uint32_t i = 100; i < 100 + kMaxFieldDepth + 2; ++i)
        f.set(i, "<< /T (n) /FT /Tx /Kids [" + std::to_string(i + 1) + " 0 R] >>");
    auto deep = collect_fields(f.doc);
    EXPECT_TRUE(deep.empty());
    // Ending the chain at 100 + kMaxFieldDepth puts the terminal field exactly on the limit, which
    // is still allowed. Its name has kMaxFieldDepth + 1 parts and therefore kMaxFieldDepth
    // periods.
    f.set(100 + kMaxFieldDepth, "<< /T (n) /FT /Tx >>");
    deep = collect_fields(f.doc);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(std::count(deep[0].name.begin(), deep[0].name.end(), '.'), kMaxFieldDepth);
}

TEST(WalkFieldTree, TerminalNodesOnceWithTheirInheritanceAndKids) {
    // 20 has no /FT: the model leaves it out, the walk hands it on; 10 is listed twice.
    FormDoc f = form("[10 0 R 20 0 R 10 0 R << /T (direct) /FT /Tx >>]", "[3 0 R]", "/Q 2");
    // /Ff is written as a real number; a whole value such as 32768.0 has to read as the integer
    // 32768. 11 has neither /FT nor /Ff and takes both from 10.
    f.set(10, "<< /T (p) /FT /Btn /Ff 32768.0 /Kids [11 0 R] >>")
        .set(11, "<< /T (r) /V /On /Kids [12 0 R 13 0 R << /Rect [0 0 1 1] >>] >>")
        .set(12, "<< /Rect [0 0 1 1] >>")
        .set(13, "<< /Rect [1 1 2 2] >>")
        .set(20, "<< /T (bare) /Rect [0 0 1 1] >>");
    // acroform_dictionary returns a bare pointer and takes keep as well, so keep is declared out
    // here and stays in scope as long as the pointer is used.
    cos::ObjectRef keep;
    const cos::Dictionary* acroform = acroform_dictionary(f.doc, keep);
    ASSERT_TRUE(acroform);
    // Copies of the parts of a FieldNode under test, so that the checks after the walk don't
    // depend on a node that was handed over for one call.
    struct Seen {
        cos::ObjectId id;
        std::string name;
        std::optional<cos::Bytes> ft;
        std::optional<std::int64_t> ff, q;
        std::vector<cos::ObjectId> kids;
    };
    std::vector<Seen> seen;
    walk_field_tree(f.doc, *acroform, [&](const FieldNode& node) {
        seen.push_back({node.id, node.entries.name, node.entries.ft, node.entries.ff, node.entries.q,
                        std::vector<cos::ObjectId>(node.kids.begin(), node.kids.end())});
    });
    // 10 is not reported itself because it has a named kid; what remains is 11 and 20, once each.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, (cos::ObjectId{11, 0}));
    EXPECT_EQ(seen[0].name, "p.r");
    EXPECT_EQ(seen[0].ft, "Btn");
    EXPECT_EQ(seen[0].ff, 32768);
    // Neither 10 nor 11 has /Q, so the 2 comes from the form dictionary.
    EXPECT_EQ(seen[0].q, 2);
    EXPECT_EQ(seen[0].kids, (std::vector<cos::ObjectId>{{12, 0}, {13, 0}}));  // the direct widget is no kid
    EXPECT_EQ(seen[1].name, "bare");
    EXPECT_FALSE(seen[1].ft);
    // The kind needs both type and flags: Btn with 32768 is a radio button. A missing or unknown
    // type gives no kind, which is why collect_fields drops "bare" and returns p.r alone.
    EXPECT_EQ(field_kind(seen[0].ft, 32768), FieldKind::Radio);
    EXPECT_FALSE(field_kind(seen[1].ft, 0));
    EXPECT_FALSE(field_kind(cos::Bytes("Xx"), 0));
    EXPECT_EQ(names(collect_fields(f.doc)), (std::vector<std::string>{"p.r"}));
}

// An entry on the field itself wins over the parent's, and the parent's over the form's. The
// parent 10 is a push button with a limit of 5, so a kid that keeps those values has inherited
// them.
TEST(CollectFields, KindsAndInheritance) {
    FormDoc f = form("[10 0 R 20 0 R 30 0 R]", "[3 0 R]", "/DA (/Cour 9 Tf 0 g) /Q 1");
    f.set(10, "<< /T (p) /FT /Btn /Ff 65536 /MaxLen 5 /Kids [11 0 R 12 0 R 13 0 R 14 0 R] >>")
        .set(11, "<< /T (push) /A << /S /Named /N /Print >> >>")
        .set(12, "<< /T (radio) /Ff 32768 /A << /S /Named /N /Print >> >>")
        .set(13, "<< /T (combo) /FT /Ch /Ff 131072 /MaxLen -1 /DA /Helv /Q 2.0 >>")
        .set(14, "<< /T (sig) /FT 40 0 R >>")
        .set(40, "/Sig")
        .set(20, "<< /T (t) /FT /Tx /MaxLen 0 /TU (tip) /Ff 4294967297.0 >>")
        .set(30, "<< /T (bad) /FT /Xx >>");
    auto fields = collect_fields(f.doc);
    ASSERT_EQ(names(fields), (std::vector<std::string>{"p.push", "p.radio", "p.combo", "p.sig", "t"}));
    EXPECT_EQ(fields[0].kind, FieldKind::PushButton);
    // The action belongs to push buttons: the radio button below has the same /A and reports none.
    EXPECT_EQ(fields[0].action, (ButtonAction{ButtonAction::Named{"Print"}}));
    EXPECT_EQ(fields[0].max_length, 5u);
    EXPECT_EQ(fields[0].default_appearance, "/Cour 9 Tf 0 g");
    EXPECT_EQ(fields[0].alignment, 1);
    EXPECT_EQ(fields[1].kind, FieldKind::Radio);  // its own /Ff replaces the inherited one
    EXPECT_EQ(fields[1].action, std::nullopt);
    EXPECT_EQ(fields[2].kind, FieldKind::Combo);
    // The field's own /MaxLen -1 is no usable limit, but it still hides the inherited 5.
    EXPECT_EQ(fields[2].max_length, std::nullopt);
    // A name is accepted in place of a string for /DA, without its slash.
    EXPECT_EQ(fields[2].default_appearance, "Helv");
    EXPECT_EQ(fields[2].alignment, 2);
    EXPECT_EQ(fields[3].kind, FieldKind::PushButton);  // /FT by reference is not followed
    // Zero is a real limit and must stay distinct from no limit.
    EXPECT_EQ(fields[4].max_length, 0u);
    EXPECT_EQ(fields[4].tooltip, "tip");
    // 4294967297 is 2^32 + 1, so reducing it to 32 bits leaves 1.
    EXPECT_EQ(fields[4].flags, 1u);
    EXPECT_EQ(fields[4].action, std::nullopt);
}

// v is raw PDF text that is written as both /V and /DV, so one expected list serves for the value
// and the default value.
struct ValueCase {
    const char* v;
    FieldKind kind;
    std::vector<std::string> value;
};

TEST(CollectFields, Values) {
    // Off means nothing selected for check boxes and radio buttons, as a name or as a string, but
    // is ordinary text for the other kinds. An empty string gives no value, numbers are skipped
    // even inside an array, and a string that starts with FEFF is decoded from UTF-16 to UTF-8.
    const ValueCase cases[] = {
        {"/Off", FieldKind::CheckBox, {}},
        {"(Off)", FieldKind::Radio, {}},
        {"(Off)", FieldKind::Text, {"Off"}},
        {"/Off", FieldKind::Combo, {"Off"}},
        {"()", FieldKind::Text, {}},
        {"[(a) /b 5 (Off)]", FieldKind::List, {"a", "b", "Off"}},
        {"12", FieldKind::Text, {}},
        {"/Yes", FieldKind::CheckBox, {"Yes"}},
        {"<FEFF00E9>", FieldKind::Text, {"é"}},
        {"50 0 R", FieldKind::Text, {"from stream"}},
    };
    for (const ValueCase& c : cases) {
        FormDoc f = form("[10 0 R]");
        const char* ft = c.kind == FieldKind::Text ? "/Tx /Ff 0" : c.kind == FieldKind::CheckBox ? "/Btn /Ff 0"
                         : c.kind == FieldKind::Radio ? "/Btn /Ff 32768" : c.kind == FieldKind::Combo ? "/Ch /Ff 131072" : "/Ch /Ff 0";
        f.set(10, std::string("<< /T (f) /FT ") + ft + " /V " + c.v + " /DV " + c.v + " >>");
        // Object 50 is a stream, so it goes in through set_object as a built object instead of
        // text. It is present in each round, though just the last case refers to it.
        f.doc.set_object(50, 0, cos::Object(cos::Stream{{}, cos::make_shared_bytes(std::vector<std::uint8_t>{
                                                               'f', 'r', 'o', 'm', ' ', 's', 't', 'r', 'e', 'a', 'm'})}));
        auto fields = collect_fields(f.doc);
        ASSERT_EQ(fields.size(), 1u) << c.v;
        EXPECT_EQ(fields[0].kind, c.kind);
        EXPECT_EQ(fields[0].value, c.value) << c.v;
        EXPECT_EQ(fields[0].default_value, c.value) << c.v;
    }
}

TEST(CollectFields, OptionsWidgetsAndPages) {
    // Page indexes count from zero in /Kids order: object 3 is page 0, 4 is page 1 and 7 is page
    // 4.
    FormDoc f = form("[10 0 R]", "[3 0 R 4 0 R 5 0 R 6 0 R 7 0 R]");
    f.set(4, "<< /Type /Page /Annots [8 0 R 11 0 R] >>")
        .set(5, "<< /Type /Page >>")
        .set(6, "<< /Type /Page /Annots [] >>")
        .set(7, "<< /Type /Page /Annots 9 0 R >>")
        .set(9, "[11 0 R 12 0 R]")
        .set(10, "<< /T (c) /FT /Ch /Opt [(x) [(e) (Shown)] 5 [(only)]] /Kids [11 0 R 12 0 R 13 0 R] >>")
        .set(11, "<< /Rect [0 0 10 10] >>")
        .set(12, "<< /Rect [0 0 10 10] >>")
        .set(13, "<< /Rect [0 0 10 10] >>");
    auto fields = collect_fields(f.doc);
    ASSERT_EQ(fields.size(), 1u);
    // A plain string serves as both export value and display text. The number and the one-element
    // array are not valid options and are skipped.
    EXPECT_EQ(fields[0].options, (std::vector<ChoiceOption>{{"x", "x"}, {"e", "Shown"}}));
    ASSERT_EQ(fields[0].widgets.size(), 3u);
    // 11 is listed on pages 1 and 4 and the first page wins. 13 is in no /Annots, so it has
    // neither page nor tab index.
    EXPECT_EQ(fields[0].widgets[0].page, 1u);
    EXPECT_EQ(fields[0].widgets[1].page, 4u);
    EXPECT_EQ(fields[0].widgets[2].page, std::nullopt);
    // 8 stands before 11 in /Annots but is no widget of a field and takes no number. The second
    // listing of 11 takes none either, so 12 gets 1.
    EXPECT_EQ(fields[0].widgets[0].tab_index, 0u);
    EXPECT_EQ(fields[0].widgets[1].tab_index, 1u);
    EXPECT_EQ(fields[0].widgets[2].tab_index, std::nullopt);
}

TEST(CollectFields, Scripts) {
    FormDoc f = form("[10 0 R 20 0 R 30 0 R 40 0 R]");
    // The doubled backslashes put \( and \) into the PDF string. The actions of b, c and d have no
    // /S, and their /JS is read all the same.
    f.set(10, "<< /T (a) /FT /Tx /AA << /F << /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> "
              "/K << /S /JavaScript /JS (myCheck\\(\\);) >> >> >>")
        .set(20, "<< /T (b) /FT /Tx /Kids [21 0 R] >>")
        .set(21, "<< /Rect [0 0 1 1] /AA << /F << /JS (custom\\(\\)) >> /K << /JS (AFSpecial_KeystrokeEx\\('99'\\)) >> "
                 "/V << /JS (AFRange_Validate\\(true, 0, false, 0\\)) >> /C << /JS (  ) >> >> >>")
        .set(30, "<< /T (c) /FT /Tx /AA << /K << /JS (AFNumber_Keystroke\\(2\\); AFNumber_Format\\(1\\)) >> "
                 "/V << /JS (check\\(\\)) >> /C << /JS (AFSimple_Calculate\\('SUM', 'a'\\)) >> >> >>")
        .set(40, "<< /T (d) /FT /Tx /AA << /K << /JS (go\\(\\)) >> /C << /JS (total\\(\\)) >> >> >>");
    auto fields = collect_fields(f.doc);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].scripts.format, (af::NativeFormat{af::NativeFormat::Number{2, 0, 0, "", true}}));
    // The recognised number format settles the matter: myCheck() shows up neither as a keystroke
    // script nor as a custom event.
    EXPECT_EQ(fields[0].scripts.keystroke_script, std::nullopt);
    EXPECT_TRUE(fields[0].scripts.custom_events.empty());

    const FieldScripts& b = fields[1].scripts;  // the only widget's /AA
    // The mask is found in the keystroke call, while the unknown format script is kept beside it
    // and reported as a custom event.
    EXPECT_EQ(b.format, (af::NativeFormat{af::NativeFormat::Mask{"99"}}));
    EXPECT_EQ(b.format_script, "custom()");
    // The false in AFRange_Validate turns the upper bound off, so its 0 is ignored. The blank
    // calculate script counts as none.
    EXPECT_EQ(b.validate, (af::RangeCheck{0.0, std::nullopt}));
    EXPECT_EQ(b.calculate_script, std::nullopt);
    EXPECT_EQ(b.custom_events, std::vector<std::string>{"format"});

    const FieldScripts& c = fields[2].scripts;
    EXPECT_EQ(c.format, std::nullopt);  // a recognised keystroke call other than the mask is dropped
    EXPECT_EQ(c.keystroke_script, std::nullopt);
    EXPECT_EQ(c.validate_script, "check()");
    EXPECT_EQ(c.calculate, (af::Calculation{af::Calculation::Simple{af::SimpleOp::Sum, {"a"}}}));

    // Without a native format the unknown keystroke script is reported, and events are named in a
    // fixed order with keystroke before calculate.
    EXPECT_EQ(fields[3].scripts.custom_events, (std::vector<std::string>{"keystroke", "calculate"}));
}

struct TabCase {
    const char* tabs;
    std::vector<std::uint32_t> order;  // widget numbers in tab order
};

TEST(CollectFields, TabPositions) {
    // 11 top right, 12 top left 1.9 lower, 13 2.0 below 11, 14 unlisted in /Annots order
    const TabCase cases[] = {
        {"/R", {12, 11, 13}},
        {"/C", {12, 13, 11}},
        {"/S", {13, 11, 12}},
        {"(R)", {13, 11, 12}},
    };
    for (const TabCase& c : cases) {
        FormDoc f = form("[10 0 R]", "[3 0 R 4 0 R]");
        f.set(3, std::string("<< /Type /Page /Tabs ") + c.tabs + " /Annots [13 0 R 11 0 R 12 0 R] >>")
            .set(4, "<< /Type /Page /Annots [15 0 R] >>")
            .set(10, "<< /T (t) /FT /Tx /Kids [11 0 R 12 0 R 13 0 R 15 0 R] >>")
            .set(11, "<< /Rect [50 98 60 100] >>")
            .set(12, "<< /Rect [10 90 20 98.1] >>")
            .set(13, "<< /Rect [10 80 20 98] >>")
            .set(15, "<< /Rect [0 0 1 1] >>");
        auto fields = collect_fields(f.doc);
        ASSERT_EQ(fields.size(), 1u);
        // Each widget number goes into the slot given by its tab index. at() throws if an index on
        // the first page goes past the three widgets there.
        std::vector<std::uint32_t> order(3);
        for (const Widget& w : fields[0].widgets)
            if (w.page == 0u) order.at(*w.tab_index) = w.id.number;
        EXPECT_EQ(order, c.order) << c.tabs;
        EXPECT_EQ(fields[0].widgets[3].tab_index, 3u) << c.tabs;  // continues on page 2
    }
}

}  // namespace
}  // namespace qw::forms
