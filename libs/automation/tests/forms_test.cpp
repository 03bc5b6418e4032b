/*
 * Tests the form tools at two levels. The FormTools tests open a small PDF as document 1, change
 * it through tools called by name and read the outcome back through form_fields, the undo label or
 * the files written. The FormReaders tests pass JSON straight to the parsing functions, with no
 * document involved. Refusals are mostly tables of a small JSON change and the exact message
 * expected, often followed by a check that the document stayed as it was. Steps within a test
 * build on one another, so inserting or moving a call can change what later lines should see.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quirewell/test_support/automation/fixtures.hpp"
#include "quirewell/test_support/automation/tool_calls.hpp"
#include "quirewell/automation/forms.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;
namespace fm = qw::forms;
namespace af = qw::forms::af;

// Page 1 is Letter with two empty boxes drawn on it; page 2 is 200 x 300 turned by 90 degrees.
std::string two_page_pdf() {
    // Two stroked rectangles, x 100 to 300, with y 200 to 242 and y 100 to 122 in PDF coordinates.
    // The detection test expects exactly these two to be found, so another shape drawn here would
    // change its result.
    const std::string boxes = "100 200 200 42 re S 100 100 200 22 re S";
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // The length is computed from the string, so the drawing can be edited without breaking the
    // stream.
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", boxes.size(), boxes));
    // No content stream, so nothing can be detected on this page. Turned by 90 degrees it displays
    // 300 wide and 200 high.
    b.add(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Rotate 90 >>");
    return b.build();
}

// Turns an error into its text, so that the reader tests can compare it with a plain string.
std::string message(const ToolError& error) { return error.fmt(); }

// Gives a test its own scratch folder with form.pdf opened as document 1. The helpers below and
// most calls write that id out as 1, so the form has to stay the first document opened.
class FormTools : public test::ToolCallTest {
protected:
    void SetUp() override {
        // The folder is also the server's root, so the relative paths in the tests resolve inside
        // it. Both must be set before doc_open is called.
        dir = test::scratch_folder("qw-forms");
        server.root = dir;
        testing::write_file((dir / "form.pdf").string(), two_page_pdf());
        ASSERT_TRUE(call("doc_open", {{"path", "form.pdf"}}));
    }
    void TearDown() override { fs::remove_all(dir); }

    // One field of every kind; the text field R2 sits on the turned page.
    void add_every_kind() {
        // Nine entries make eight fields, because the two radio buttons share the name R: the
        // first gives it as name, the second joins it through group. The tab order test depends on
        // the positions, and the fill, import and action tests on the names and options.
        const json fields[] = {
            {{"type", "text"}, {"name", "T"}, {"page", 1}, {"rect", {72.2, 400, 172.2, 420}}},
            {{"type", "checkbox"}, {"name", "C"}, {"page", 1}, {"rect", {100, 450, 115, 465}}},
            {{"type", "radio"}, {"name", "R"}, {"export", "a"}, {"page", 1}, {"rect", {100, 480, 115, 495}}},
            {{"type", "radio"}, {"group", "R"}, {"export", "b"}, {"page", 1}, {"rect", {130, 480, 145, 495}}},
            {{"type", "combo"}, {"name", "Co"}, {"options", {"x", "y"}}, {"page", 1}, {"rect", {100, 520, 200, 540}}},
            {{"type", "list"}, {"name", "L"}, {"options", {"p", "q"}}, {"multi_select", true}, {"page", 1},
             {"rect", {100, 560, 200, 600}}},
            {{"type", "button"}, {"name", "B"}, {"caption", "Go"}, {"page", 1}, {"rect", {300, 400, 360, 420}}},
            {{"type", "signature"}, {"name", "S"}, {"page", 1}, {"rect", {300, 450, 400, 480}}},
            {{"type", "text"}, {"name", "R2"}, {"page", 2}, {"rect", {10, 20, 110, 40}}},
        };
        // Iterates by value because the document id is added to each entry before the call.
        for (json f : fields) {
            f["doc"] = 1;
            ok("form_add_field", f);
        }
    }
    // Fetches a new report on every call, so the result reflects the latest edit. An unknown name
    // gives a null JSON value; compare the result itself with nullptr to test that a field is
    // gone.
    json field(const std::string& name) {
        const json report = ok("form_fields", {{"doc", 1}});
        for (const json& f : report["fields"])
            if (f["name"] == name) return f;
        return nullptr;
    }
    // Dereferences the lookup without a check, so document 1 must still be open.
    const engine::OpenDocument& doc() { return *server.session.find(1); }
    // Label of the newest undo step, or null when there is none. Refusal checks use it to show
    // that no step was added.
    json undo_label() { return document_summary(doc())["undo"]; }
    std::string bytes() { return std::string(doc().bytes()->begin(), doc().bytes()->end()); }

    fs::path dir;
};

TEST_F(FormTools, ReportsEveryKindAsAdded) {
    EXPECT_EQ(ok("form_fields", {{"doc", 1}}), (json{{"count", 0}, {"fields", json::array()}}));
    add_every_kind();
    const json report = ok("form_fields", {{"doc", 1}});
    EXPECT_EQ(report["count"], 8);
    const json t = field("T");
    EXPECT_EQ(t["type"], "text");
    EXPECT_EQ(t["value"], nullptr);
    EXPECT_EQ(t["page"], 1);
    // 72.2 has no exact float form; the nearest float, widened to double, is 72.19999694824219.
    // Whole numbers such as 400 survive unchanged.
    EXPECT_EQ(t["rect"][0].get<double>(), 72.19999694824219);
    EXPECT_EQ(t["rect"][1].get<double>(), 400);
    EXPECT_EQ(t["multiline"], false);
    EXPECT_EQ(field("C")["value"], false);
    EXPECT_EQ(field("C")["check_style"], "check");
    EXPECT_EQ(field("R")["value"], nullptr);
    EXPECT_EQ(field("R")["options"], (json{"a", "b"}));
    EXPECT_EQ(field("R")["check_style"], "circle");
    // A list with nothing selected reports an empty array, whereas an empty text field, radio
    // group or drop-down reports null.
    EXPECT_EQ(field("L")["value"], json::array());
    EXPECT_EQ(field("L")["multi_select"], true);
    // Options given as plain strings serve as both label and value here; radio options are
    // reported as bare export names.
    EXPECT_EQ(field("Co")["options"], (json{{{"label", "x"}, {"value", "x"}}, {{"label", "y"}, {"value", "y"}}}));
    EXPECT_EQ(field("Co")["value"], nullptr);
    EXPECT_EQ(field("B")["type"], "button");
    EXPECT_EQ(field("S")["type"], "signature");
    // The turned page reports the rectangle in its displayed coordinates, as it was given.
    EXPECT_EQ(field("R2")["page"], 2);
    EXPECT_EQ(field("R2")["rect"], (json{10, 20, 110, 40}));

    // An id below 1 is refused as malformed, while a positive id with no document gets the message
    // about open documents.
    EXPECT_EQ(fails("form_fields", {{"doc", 0}}), "doc must be positive");
    EXPECT_EQ(fails("form_fields", {{"doc", 9}}), "no open document with id 9 (see doc_list)");
}

TEST_F(FormTools, AddFieldNamesAndRefusals) {
    // The corners come in the wrong order on purpose: {300, 100, 100, 80} must be stored as {100,
    // 80, 300, 100}. With no name given, the tool makes up Text1.
    const json added = ok("form_add_field", {{"doc", 1}, {"page", 1}, {"type", "text"}, {"rect", {300, 100, 100, 80}}});
    EXPECT_EQ(added["field"], "Text1");
    EXPECT_EQ(added["undo"], "Add field");
    EXPECT_EQ(field("Text1")["rect"], (json{100, 80, 300, 100}));
    json radio = ok("form_add_field", {{"doc", 1}, {"page", 1}, {"type", "radio"}, {"group", "G"}, {"rect", {10, 10, 30, 30}}});
    EXPECT_EQ(radio["field"], "G");
    // The same group name adds a button to the existing field instead of clashing with it. The
    // first button had no export value and got Choice1.
    radio = ok("form_add_field", {{"doc", 1}, {"page", 1}, {"type", "radio"}, {"group", "G"}, {"export", "two"},
                                  {"rect", {40, 10, 60, 30}}});
    EXPECT_EQ(radio["field"], "G");
    EXPECT_EQ(field("G")["options"], (json{"Choice1", "two"}));
    // Succeeds although the rectangle has five entries: the string is passed over and four numbers
    // remain. The caption of the wrong type does not matter for a text field.
    ok("form_add_field", {{"doc", 1}, {"page", 1}, {"type", "text"}, {"caption", 5}, {"rect", {"a", 1, 2, 300, 50}}});

    // Each entry overrides part of a valid call. A width of 0.5 (100 to 100.5) counts as empty, a
    // width of 2 (100 to 102) as too small, so these are two separate limits. The clash on Text1
    // relies on the first field added above.
    const struct {
        json args;
        std::string message;
    } cases[] = {
        {{{"rect", {100, 100, 100.5, 300}}}, "rect is empty"},
        {{{"rect", {100, 100, 102, 300}}}, "the field is too small"},
        {{{"rect", {1, 2, 3}}}, "rect must be 4 numbers"},
        {{{"rect", "1 2 3 4"}}, "rect must be 4 numbers"},
        {{{"type", "Text"}}, "unknown field type \"Text\""},
        {{{"type", "radio"}, {"export", 1}}, "export must be a string"},
        {{{"type", "list"}, {"options", {1}}}, "options must be an array of strings"},
        {{{"type", "text"}, {"multiline", "yes"}}, "multiline must be true or false"},
        {{{"name", "Text1"}}, "a field named \"Text1\" already exists"},
        {{{"name", 3}}, "name must be a string"},
        {{{"doc", 0}}, "doc must be positive"},
        {{{"page", 3}}, "page 3 is out of range: the document has 2 pages"},
    };
    for (const auto& c : cases) {
        json args{{"doc", 1}, {"page", 1}, {"type", "text"}, {"rect", {100, 100, 200, 300}}};
        // Keys from the case replace those of the valid call; the others stay, so the expected
        // message can only come from what the case changed.
        args.update(c.args);
        EXPECT_EQ(fails("form_add_field", args), c.message) << args.dump();
    }
    EXPECT_EQ(undo_label(), "Add field");
}

TEST_F(FormTools, SetPropsRefusalsChangeNothing) {
    add_every_kind();
    const auto before = doc().bytes();
    // A tooltip of null and an empty flags object count as not given. For {"zz": 1} the wrong type
    // is reported and not the unknown name, so a flag's value is checked before its name. Field
    // names, format types and styles are matched with case: "t" is not T, and "Number" is not
    // number.
    const struct {
        json args;
        std::string message;
    } cases[] = {
        {json::object(), "nothing to change"},
        {{{"flags", json::object()}, {"tooltip", nullptr}}, "nothing to change"},
        {{{"flags", {{"a", true}, {"B", 1}}}}, "flags.B must be true or false"},
        {{{"flags", {{"zz", true}}}}, "unknown flag \"zz\""},
        {{{"flags", {{"zz", 1}}}}, "flags.zz must be true or false"},
        {{{"flags", {true}}}, "flags must be an object of booleans"},
        {{{"format", {{"type", "Number"}}}},
         "unknown format type \"Number\" (none, number, percent, date, time, zip, zip4, phone, ssn, mask)"},
        {{{"appearance", {{"border", 5}}}}, "border must be a colour or \"none\""},
        {{{"appearance", {{"style", "Solid"}}}}, "unknown style \"Solid\""},
        {{{"max_length", -1}}, "max_length must be 0 (no limit) or more"},
        {{{"align", "Center"}}, "unknown alignment \"Center\" (left, center, right)"},
        {{{"check_style", "tick"}}, "unknown check style \"tick\" (check, circle, cross, diamond, square, star)"},
        {{{"rect", {1, 2, 3}}}, "rect must be 4 numbers"},
        {{{"name", 1}}, "name must be a string"},
        {{{"field", "t"}, {"tooltip", "x"}}, "there is no field named \"t\" (see form_fields)"},
        {{{"field", "C"}, {"format", {{"type", "number"}}}},
         "only text fields and drop-down lists have format, validate and calculate scripts"},
    };
    // One document serves the whole table. That works only because a refused call leaves it
    // unchanged, which is checked once at the end.
    for (const auto& c : cases) {
        json args{{"doc", 1}, {"field", "T"}};
        args.update(c.args);
        EXPECT_EQ(fails("form_set_props", args), c.message) << args.dump();
    }
    EXPECT_EQ(fails("form_set_props", {{"doc", 1}}), "form_set_props: missing argument field");
    EXPECT_EQ(doc().bytes(), before);
}

TEST_F(FormTools, SetPropsChangesWhatIsGiven) {
    add_every_kind();
    // Changes several properties in one call, the name among them. The reply and the later lookups
    // therefore use Total; T no longer names a field in this test.
    const json changed = ok("form_set_props", {{"doc", 1}, {"field", "T"}, {"name", "Total"}, {"tooltip", "Sum"},
                                               {"flags", {{"scroll", false}, {"spell_check", true}}},
                                               {"format", {{"type", "number"}, {"decimals", -1}, {"currency", "$"}}},
                                               {"validate", {{"min", 0}}}, {"max_length", 8}});
    EXPECT_EQ(changed["field"], "Total");
    EXPECT_EQ(changed["undo"], "Change field properties");
    const json total = field("Total");
    EXPECT_EQ(total["tooltip"], "Sum");
    // A decimals value of -1 falls back to 2, and the integer minimum 0 comes back as 0.0 with the
    // open upper end shown as null.
    EXPECT_EQ(total["format"], (json{{"currency", "$"}, {"decimals", 2}, {"type", "number"}}));
    EXPECT_EQ(total["validate"], (json{{"max", nullptr}, {"min", 0.0}}));
    EXPECT_EQ(total["max_length"], 8);
    const fm::FormField* stored = nullptr;
    for (const fm::FormField& f : *doc().fields())
        if (f.name == "Total") stored = &f;
    ASSERT_NE(stored, nullptr);
    // The tool's flags are phrased positively but the stored PDF bits negatively: scroll false
    // sets bit 23, and spell_check true clears bit 22, counted from zero.
    EXPECT_NE(stored->flags & (1u << 23), 0u);  // DoNotScroll
    EXPECT_EQ(stored->flags & (1u << 22), 0u);  // DoNotSpellCheck
    // Check styles are read without regard to case and reported in lower case.
    ok("form_set_props", {{"doc", 1}, {"field", "C"}, {"check_style", "STAR"}});
    EXPECT_EQ(field("C")["check_style"], "star");
    // The operation is given as "product" but reported by its short form "prd", so the report does
    // not echo the input.
    ok("form_set_props", {{"doc", 1}, {"field", "Co"}, {"calculate", {{"op", "product"}, {"fields", {"Total"}}}}});
    EXPECT_EQ(field("Co")["calculate"], (json{{"fields", {"Total"}}, {"op", "prd"}}));
    // The rectangle of a field on the turned page is read and reported in displayed coordinates,
    // when changed as well as when added.
    ok("form_set_props", {{"doc", 1}, {"field", "R2"}, {"rect", {20, 30, 120, 60}}});
    EXPECT_EQ(field("R2")["rect"], (json{20, 30, 120, 60}));
}

TEST(FormReaders, Format) {
    using N = af::NativeFormat;
    // Numbers out of range are brought back: separator 9 becomes 4, negative 7 becomes 3, decimals
    // 300 becomes 255, while -1 and the non-integer 3.0 give the default 2. Options of the wrong
    // type, such as a pattern of 5, are ignored. The last Number member is the reverse of
    // currency_after, so it is true by default.
    const struct {
        json value;
        std::optional<N> expected;
    } cases[] = {
        {"none", std::nullopt},
        {{{"type", "none"}}, std::nullopt},
        {{{"type", "number"}}, N{N::Number{2, 0, 0, "", true}}},
        {{{"type", "number"}, {"decimals", -1}, {"separator", 9}, {"negative", 7}}, N{N::Number{2, 4, 3, "", true}}},
        {{{"type", "number"}, {"decimals", 300}, {"currency", "EUR"}, {"currency_after", true}},
         N{N::Number{255, 0, 0, "EUR", false}}},
        {{{"type", "number"}, {"decimals", 3.0}, {"currency_after", "yes"}}, N{N::Number{2, 0, 0, "", true}}},
        {{{"type", "percent"}, {"decimals", 1}, {"separator", 2}}, N{N::Percent{1, 2}}},
        {{{"type", "date"}, {"pattern", 5}}, N{N::Date{"mm/dd/yyyy"}}},
        {{{"type", "time"}}, N{N::Time{"HH:MM"}}},
        {{{"type", "zip4"}}, N{N::Special{1}}},
        {{{"type", "ssn"}}, N{N::Special{3}}},
        {{{"type", "mask"}, {"mask", "999"}}, N{N::Mask{"999"}}},
    };
    for (const auto& c : cases) {
        auto read = forms::parse_format(c.value);
        // Success with an empty optional means "none" was asked for, which differs from an error.
        // The result must be tested before it is dereferenced.
        ASSERT_TRUE(read) << c.value.dump() << ": " << message(read.error());
        EXPECT_EQ(*read, c.expected) << c.value.dump();
    }
    // An object without a type is treated as having the type "", which is why the message quotes
    // an empty name.
    const struct {
        json value;
        std::string message;
    } errors[] = {
        {{{"type", "mask"}}, "mask needs \"mask\""},
        {{{"decimals", 2}}, "unknown format type \"\" (none, number, percent, date, time, zip, zip4, phone, ssn, mask)"},
        {"number", "format must be an object such as {\"type\": \"number\", \"decimals\": 2}, or \"none\""},
        {7, "format must be an object such as {\"type\": \"number\", \"decimals\": 2}, or \"none\""},
    };
    for (const auto& e : errors) EXPECT_EQ(message(forms::parse_format(e.value).error()), e.message) << e.value.dump();
}

TEST(FormReaders, ValidateAndCalculate) {
    EXPECT_EQ(*forms::parse_validate("none"), std::nullopt);
    EXPECT_EQ(*forms::parse_validate({{"min", 1}, {"max", 2.5}}), (af::RangeCheck{1.0, 2.5}));
    // A bound that is not a number is ignored. With max 3 the call still passes and min stays
    // open; in the next check the ignored min was the only bound, so nothing is left and the call
    // is refused.
    EXPECT_EQ(*forms::parse_validate({{"max", 3}, {"min", "0"}}), (af::RangeCheck{std::nullopt, 3.0}));
    EXPECT_EQ(message(forms::parse_validate({{"min", "0"}}).error()), "validate needs min, max or both");
    EXPECT_EQ(message(forms::parse_validate(json::array()).error()),
              "validate must be {\"min\": \u2026, \"max\": \u2026} or \"none\"");

    using C = af::Calculation;
    EXPECT_EQ(*forms::parse_calculate("none"), std::nullopt);
    // A notation takes precedence: the bogus op beside it is not even looked at.
    EXPECT_EQ(*forms::parse_calculate({{"notation", "A+B"}, {"op", "bogus"}}), C{C::Notation{"A+B"}});
    // The long form "minimum" is accepted too, although the error text lists only min.
    EXPECT_EQ(*forms::parse_calculate({{"op", "minimum"}, {"fields", {"A"}}}), (C{C::Simple{af::SimpleOp::Minimum, {"A"}}}));
    // Entries that are not strings are dropped, so {1, "A", "B"} leaves A and B. In the next check
    // {1, 2} leaves nothing, which counts as having no fields.
    EXPECT_EQ(*forms::parse_calculate({{"op", "average"}, {"fields", {1, "A", "B"}}}),
              (C{C::Simple{af::SimpleOp::Average, {"A", "B"}}}));
    EXPECT_EQ(message(forms::parse_calculate({{"op", "sum"}, {"fields", {1, 2}}}).error()), "calculate needs fields");
    // The op is checked before the fields: the missing field list goes unmentioned. Its case
    // matters, unlike that of a check style.
    EXPECT_EQ(message(forms::parse_calculate({{"op", "Sum"}}).error()), "unknown op \"Sum\" (sum, product, average, min, max)");
    EXPECT_EQ(message(forms::parse_calculate({{"fields", {"A"}}}).error()), "unknown op \"\" (sum, product, average, min, max)");
    EXPECT_EQ(message(forms::parse_calculate("sum").error()),
              "calculate must be {\"op\": \u2026, \"fields\": [\u2026]}, {\"notation\": \u2026} or \"none\"");
}

TEST(FormReaders, Appearance) {
    // The starting appearance has a red border and blue text, so that a value kept from it can be
    // told apart from one that was reset.
    fm::FieldAppearance current;
    current.border_colour = fm::Rgb{1, 0, 0};
    current.text_colour = {0, 0, 1};
    auto read = forms::parse_appearance({{"width", 40}, {"text_color", "none"}, {"border", "none"}, {"fill", "#00FF00"},
                                         {"style", "dashed"}, {"font", "courier"}},
                                        current);
    ASSERT_TRUE(read);
    // The width is capped, 40 becoming 12. "none" means black for the text, which must have some
    // colour, but no border at all for the border.
    EXPECT_EQ(read->border_width, 12);
    EXPECT_EQ(read->text_colour, (fm::Rgb{0, 0, 0}));
    EXPECT_EQ(read->border_colour, std::nullopt);
    EXPECT_EQ(read->fill_colour, (fm::Rgb{0, 1, 0}));
    EXPECT_EQ(read->border_style, fm::BorderStyle::Dashed);
    EXPECT_EQ(read->font, fm::FieldFont::Courier);
    // A width or style of the wrong type is ignored, and whatever is not given keeps its current
    // value, so the result equals the input appearance.
    EXPECT_EQ(*forms::parse_appearance({{"width", "thick"}, {"style", 3}}, current), current);

    const struct {
        json value;
        std::string message;
    } errors[] = {
        {{{"border", 5}}, "border must be a colour or \"none\""},
        {{{"text_color", "nocolour"}}, "\"nocolour\" is not a colour (use #RRGGBB or a name)"},
        {{{"style", "Solid"}}, "unknown style \"Solid\""},
        {{{"font", "arial"}}, "unknown font \"arial\" (helvetica, times, courier)"},
        {"red", "appearance must be an object"},
    };
    for (const auto& e : errors)
        EXPECT_EQ(message(forms::parse_appearance(e.value, current).error()), e.message) << e.value.dump();
    // A member that is present but not a string reads the same as one that is absent.
    EXPECT_EQ(forms::object_str({{"a", 1}}, "a"), std::nullopt);
    EXPECT_EQ(forms::parse_check_style("STAR"), fm::appearance::CheckStyle::Star);
    // Ignoring case does not mean matching prefixes: the whole word has to agree.
    EXPECT_EQ(forms::parse_check_style("stars"), std::nullopt);
}

TEST(FormReaders, FillValueByKind) {
    using V = fm::FieldValue;
    using K = fm::FieldKind;
    // The text starts with the field name passed in, here F, so a caller filling many fields can
    // tell which one was refused.
    const std::string refused =
        "F: use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)";
    // The reader looks at the JSON type first and the kind of field second. A string becomes a
    // Radio or Choice value where the kind has options, otherwise Text; an empty string on a
    // drop-down clears the choice. Numbers, and booleans outside check boxes, become Text as JSON
    // writes them: 2.50 gives "2.5", 1.0 gives "1.0". Null is accepted only for a radio group,
    // where it means no button.
    const struct {
        json value;
        K kind;
        std::optional<V> expected;  // none: refused
    } cases[] = {
        {true, K::CheckBox, V{V::Check{true}}},
        {false, K::Radio, V{V::Text{"false"}}},
        {true, K::Text, V{V::Text{"true"}}},
        {30, K::Text, V{V::Text{"30"}}},
        {2.50, K::Combo, V{V::Text{"2.5"}}},
        {1.0, K::CheckBox, V{V::Text{"1.0"}}},
        {"Yes", K::CheckBox, V{V::Text{"Yes"}}},
        {"a", K::Radio, V{V::Radio{"a"}}},
        {"a", K::List, V{V::Choice{{"a"}}}},
        {"", K::Combo, V{V::Choice{}}},
        {"x", K::Signature, V{V::Text{"x"}}},
        {{"a", "b"}, K::List, V{V::Choice{{"a", "b"}}}},
        {{"a"}, K::Text, std::nullopt},
        {{"a"}, K::CheckBox, std::nullopt},
        {nullptr, K::Radio, V{V::Radio{std::nullopt}}},
        {nullptr, K::Text, std::nullopt},
        {nullptr, K::List, std::nullopt},
        {json::object(), K::Radio, std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = forms::fill_value("F", c.kind, c.value);
        // Checks the error only in the cases that expect none, since reading the value of a failed
        // result would be invalid.
        if (c.expected) {
            ASSERT_TRUE(read) << c.value.dump();
            EXPECT_EQ(*read, *c.expected) << c.value.dump();
        } else {
            EXPECT_EQ(message(read.error()), refused) << c.value.dump();
        }
    }
    // A list value with a non-string entry is refused as a whole. This is stricter than the lists
    // of field names, where such entries are dropped.
    EXPECT_EQ(message(forms::fill_value("L", K::List, {"a", 1}).error()), "L: list values must be strings");
}

TEST_F(FormTools, FillIsOneStepAndAllOrNothing) {
    add_every_kind();
    // In the last entry the value for T is fine and only the one for R is refused. T must still be
    // empty afterwards, which shows that values are not applied one by one.
    const struct {
        json values;
        std::string message;
    } errors[] = {
        {json::array(), "values must be an object of field name \u2192 value"},
        {"T", "values must be an object of field name \u2192 value"},
        {json::object(), "values is empty"},
        {{{"T", "x"}, {"A", "y"}}, "there is no field named \"A\" (see form_fields)"},
        {{{"T", nullptr}}, "T: use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)"},
        {{{"t", "x"}}, "there is no field named \"t\" (see form_fields)"},
        {{{"T", "ok"}, {"R", "zz"}}, "\"R\" has no option \"zz\" (options: a, b)"},
    };
    for (const auto& e : errors) EXPECT_EQ(fails("form_fill", {{"doc", 1}, {"values", e.values}}), e.message) << e.values.dump();
    EXPECT_EQ(fails("form_fill", {{"doc", 1}}), "form_fill: missing argument values");
    // Calls the function directly, past the check for required arguments that answers first when
    // the tool is called by name. Its own check then reports the absent values.
    EXPECT_EQ(forms::form_fill(server, {{"doc", 1}}).error().fmt(), "values must be an object of field name \u2192 value");
    EXPECT_EQ(field("T")["value"], nullptr);
    // A fill would have put its own label on top; the label from adding the fields shows that the
    // refused calls recorded no step.
    EXPECT_EQ(undo_label(), "Add field");

    // One field is named in the undo label, while the four filled below in a single call share the
    // label "Fill in form" and make one step.
    json filled = ok("form_fill", {{"doc", 1}, {"values", {{"T", 2.50}}}});
    EXPECT_EQ(filled["filled"], 1);
    EXPECT_EQ(filled["undo"], "Fill in T");
    filled = ok("form_fill", {{"doc", 1}, {"values", {{"C", true}, {"L", {"q"}}, {"R", "b"}, {"Co", "y"}}}});
    EXPECT_EQ(filled["filled"], 4);
    EXPECT_EQ(filled["undo"], "Fill in form");
    EXPECT_EQ(field("T")["value"], "2.5");
    EXPECT_EQ(field("C")["value"], true);
    EXPECT_EQ(field("L")["value"], (json{"q"}));
    EXPECT_EQ(field("R")["value"], "b");
    EXPECT_EQ(field("Co")["value"], "y");

    // An empty list resets no field, so T keeps 2.5, yet the call succeeds and reports a step.
    // Leaving the list out, as further down, resets the whole form.
    EXPECT_EQ(ok("form_reset", {{"doc", 1}, {"fields", json::array()}})["undo"], "Clear form");
    EXPECT_EQ(field("T")["value"], "2.5");
    EXPECT_EQ(fails("form_reset", {{"doc", 1}, {"fields", {"nope"}}}), "there is no field named \"nope\"");
    EXPECT_EQ(fails("form_reset", {{"doc", 1}, {"fields", "T"}}), "fields must be an array of strings");
    // Only the named field is cleared; the check box filled in the same form keeps its value.
    ok("form_reset", {{"doc", 1}, {"fields", {"T"}}});
    EXPECT_EQ(field("T")["value"], nullptr);
    EXPECT_EQ(field("C")["value"], true);
    ok("form_reset", {{"doc", 1}});
    EXPECT_EQ(field("C")["value"], false);

    // With neither argument given it is the field that is reported, so that check comes before the
    // lookup of the document.
    EXPECT_EQ(forms::form_delete_field(server, json::object()).error().fmt(), "missing argument field");
    EXPECT_EQ(fails("form_delete_field", {{"doc", 1}, {"field", "t"}}), "there is no field named \"t\" (see form_fields)");
    EXPECT_EQ(ok("form_delete_field", {{"doc", 1}, {"field", "T"}})["undo"], "Delete field");
    // Compares the lookup itself with null, meaning that the field no longer exists and not merely
    // that its value is empty.
    EXPECT_EQ(field("T"), nullptr);
}

TEST_F(FormTools, TabOrder) {
    add_every_kind();
    // "Row" is refused for its capital, whereas "rows" is accepted below. A move is checked only
    // together with a field; a call with neither order nor field reports the missing order.
    const struct {
        json args;
        std::string message;
    } errors[] = {
        {json::object(), "missing argument order"},
        {{{"order", "Row"}}, "unknown order \"Row\" (row, column, structure, annotations)"},
        {{{"field", "T"}, {"move", "up"}}, "move must be earlier or later, not \"up\""},
        {{{"field", "T"}, {"move", 1}}, "move must be a string"},
        {{{"field", 1}}, "field must be a string"},
        {{{"field", "T"}, {"pages", {3}}}, "page 3 is out of range: the document has 2 pages"},
        {{{"field", "nope"}}, "there is no field named \"nope\""},
    };
    for (const auto& e : errors) {
        json args{{"doc", 1}};
        args.update(e.args);
        EXPECT_EQ(fails("form_tab_order", args), e.message) << args.dump();
    }
    // Only page 1 gets the order, yet the reply lists the whole document. Rectangles count y
    // downwards: T and B start at 400, C and S at 450, R at 480, Co at 520 and L at 560, and x
    // decides within a row.
    json set = ok("form_tab_order", {{"doc", 1}, {"order", "rows"}, {"pages", {1}}});
    EXPECT_EQ(set["undo"], "Set tab order");
    EXPECT_NE(bytes().find("/Tabs /R"), std::string::npos);
    // Rows go top to bottom, then left to right; the turned page comes last.
    EXPECT_EQ(set["tab_order"], (json{"T", "B", "C", "S", "R", "Co", "L", "R2"}));
    // Without a move the field goes one place earlier: "R, Co" becomes "Co, R" and the rest stays
    // put.
    set = ok("form_tab_order", {{"doc", 1}, {"field", "Co"}});
    EXPECT_EQ(set["tab_order"], (json{"T", "B", "C", "S", "Co", "R", "L", "R2"}));
    // When a field is given the order is not read, so a nonsense value does no harm. T is already
    // first and stays there, but the call still succeeds.
    set = ok("form_tab_order", {{"doc", 1}, {"field", "T"}, {"order", "nonsense"}});
    EXPECT_EQ(set["undo"], "Set tab order");
    EXPECT_EQ(set["tab_order"][0], "T");
}

TEST_F(FormTools, ExportResetImportRestoresValues) {
    add_every_kind();
    ok("form_fill", {{"doc", 1}, {"values", {{"T", "hello"}, {"C", true}, {"Co", "x"}}}});
    // Without what, comments are included, and .csv cannot carry them. A file called just ".xfdf"
    // has no extension, because a leading dot belongs to the name.
    const struct {
        json args;
        std::string message;
    } errors[] = {
        {{{"path", "out.csv"}}, "comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data (use what: fields)"},
        {{{"path", "out"}}, "the path must end in .xfdf, .fdf, .xml, .csv or .txt"},
        {{{"path", ".xfdf"}}, "the path must end in .xfdf, .fdf, .xml, .csv or .txt"},
        {{{"path", "out.xfdf"}, {"what", "Fields"}}, "unknown what \"Fields\" (all, comments, fields)"},
        {{{"path", "out.xfdf"}, {"what", 1}}, "what must be a string"},
    };
    for (const auto& e : errors) {
        json args{{"doc", 1}};
        args.update(e.args);
        EXPECT_EQ(fails("doc_export_data", args), e.message) << args.dump();
    }
    // The message has to begin with the path as the caller gave it.
    EXPECT_EQ(fails("doc_export_data", {{"doc", 1}, {"path", "../out.xfdf"}}).find("../out.xfdf"), 0u);
    // The extension is matched without regard to case, and .tsv works although the error text does
    // not list it.
    for (const char* name : {"data.xfdf", "data.FDF", "data.xml", "data.CSV", "data.tsv", "data.txt"}) {
        json args{{"doc", 1}, {"path", name}, {"what", "fields"}};
        const json out = ok("doc_export_data", args);
        EXPECT_EQ(out["path"], (dir / name).string());
        EXPECT_EQ(out["bytes"], fs::file_size(dir / name)) << name;
    }
    ok("doc_export_data", {{"doc", 1}, {"path", "all.xfdf"}});

    ok("form_reset", {{"doc", 1}});
    EXPECT_EQ(field("T")["value"], nullptr);
    // Document 7 does not exist, yet the complaint is about the file: the data is read before the
    // document is looked up.
    EXPECT_EQ(fails("doc_import_data", {{"doc", 7}, {"path", "missing.xfdf"}}).find("missing.xfdf: "), 0u);
    const json imported = ok("doc_import_data", {{"doc", 1}, {"path", "data.xfdf"}});
    EXPECT_EQ(imported["undo"], "Import data.xfdf");
    // Counts the three fields that had a value when exported (T, C and Co), not the eight in the
    // form.
    EXPECT_EQ(imported["filled_fields"], 3);
    EXPECT_EQ(imported["comments"], 0);
    EXPECT_EQ(field("T")["value"], "hello");
    EXPECT_EQ(field("C")["value"], true);
    ok("form_reset", {{"doc", 1}});
    EXPECT_EQ(ok("doc_import_data", {{"doc", 1}, {"path", "data.CSV"}})["filled_fields"], 3);

    EXPECT_EQ(imported["unmatched"], json::array());
    EXPECT_EQ(imported["refused"], json::array());

    // A name matching no field and a refused value are reported; the rest is imported.
    testing::write_file((dir / "partly.xfdf").string(),
                        "<xfdf><fields><field name=\"T\"><value>again</value></field>"
                        "<field name=\"nobody\"><value>x</value></field>"
                        "<field name=\"B\"><value>press</value></field></fields></xfdf>");
    // Expects success despite the two bad entries. A name without a field goes to unmatched, and a
    // value the field cannot take goes to refused; B is a push button and holds no value.
    const json partly = ok("doc_import_data", {{"doc", 1}, {"path", "partly.xfdf"}});
    EXPECT_EQ(field("T")["value"], "again");
    EXPECT_EQ(partly["unmatched"], json::array({"nobody"}));
    ASSERT_EQ(partly["refused"].size(), 1u) << partly.dump();
    EXPECT_EQ(partly["refused"][0]["field"], "B");

    // Well-formed XML, but with a document type that declares an entity. The import must fail and
    // leave the document's bytes as they were.
    testing::write_file((dir / "junk.xfdf").string(), "<!DOCTYPE x [<!ENTITY a \"b\">]><x>&a;</x>");
    const auto before = doc().bytes();
    EXPECT_FALSE(call("doc_import_data", {{"doc", 1}, {"path", "junk.xfdf"}}));
    EXPECT_EQ(doc().bytes(), before);
}

TEST_F(FormTools, MergeDataIntoOneTable) {
    add_every_kind();
    // The comma inside the value forces the CSV writer to put quotes around it; without them the
    // row would gain a column.
    ok("form_fill", {{"doc", 1}, {"values", {{"T", "one, two"}, {"Co", "x"}}}});
    ok("doc_export_data", {{"doc", 1}, {"path", "a.xfdf"}, {"what", "fields"}});
    // Filled after the first export, so the two inputs differ in content as well as in format.
    ok("form_fill", {{"doc", 1}, {"values", {{"C", true}}}});
    ok("doc_export_data", {{"doc", 1}, {"path", "b.fdf"}, {"what", "fields"}});

    json merged = ok("form_merge_data", {{"paths", {"a.xfdf", "b.fdf"}}, {"path", "m.csv"}});
    EXPECT_EQ(merged["rows"], 2);
    EXPECT_EQ(merged["path"], (dir / "m.csv").string());
    const std::string table = testing::read_file((dir / "m.csv").string());
    EXPECT_NE(table.find("\"one, two\""), std::string::npos) << table;
    // Counts the commas in the header line and adds one. This holds as long as no field name in
    // the form contains a comma.
    EXPECT_EQ(merged["columns"].get<std::size_t>(), static_cast<std::size_t>(std::count(
                                                        table.begin(), table.begin() + table.find('\n'), ',')) + 1);

    // No inputs is not an error: the table has no rows and no columns, and the file holds just the
    // end of the empty header line.
    merged = ok("form_merge_data", {{"paths", json::array()}, {"path", "empty.csv"}});
    EXPECT_EQ(merged, (json{{"columns", 0}, {"path", (dir / "empty.csv").string()}, {"rows", 0}}));
    EXPECT_EQ(testing::read_file((dir / "empty.csv").string()), "\n");

    // The output path is read only after every input has been read and merged.
    EXPECT_EQ(a11y::form_merge_data(server, {{"paths", {"a.xfdf"}}}).error().fmt(), "missing argument path");
    EXPECT_EQ(a11y::form_merge_data(server, {{"paths", {"nope.xfdf"}}}).error().fmt().find("nope.xfdf: "), 0u);
    EXPECT_EQ(fails("form_merge_data", {{"paths", {"nope.xfdf"}}, {"path", "x.csv"}}).find("nope.xfdf: "), 0u);
    testing::write_file((dir / "bad.xfdf").string(), "not form data");
    // The first input is good and the second is not. The error names the bad one, and the check
    // below confirms that no partial table was written.
    EXPECT_EQ(fails("form_merge_data", {{"paths", {"a.xfdf", "bad.xfdf"}}, {"path", "x.csv"}}).find("bad.xfdf: "), 0u);
    EXPECT_FALSE(fs::exists(dir / "x.csv"));
}

TEST_F(FormTools, DetectFields) {
    // With add set to false the tool only reports what it finds, so the history stays empty.
    const auto report = ok("form_detect_fields", {{"doc", 1}, {"add", false}});
    ASSERT_EQ(report["fields"].size(), 2u);
    EXPECT_EQ(report["fields"][0]["page"], 1);
    EXPECT_EQ(undo_label(), nullptr);
    EXPECT_EQ(fails("form_detect_fields", {{"doc", 1}, {"add", "false"}}), "add must be true or false");
    EXPECT_EQ(fails("form_detect_fields", {{"doc", 1}, {"pages", {3}}}), "page 3 is out of range: the document has 2 pages");
    // Adding is left at its default here, but a page without findings must not record an empty
    // step.
    EXPECT_EQ(ok("form_detect_fields", {{"doc", 1}, {"pages", {2}}})["fields"], json::array());
    EXPECT_EQ(undo_label(), nullptr);

    // The default is to add the fields. The report must equal that of the dry run, so a caller can
    // look first and then add the same fields.
    EXPECT_EQ(ok("form_detect_fields", {{"doc", 1}}), report);
    EXPECT_EQ(undo_label(), "Detect form fields");
    EXPECT_EQ(ok("form_fields", {{"doc", 1}})["count"], 2);
}

TEST_F(FormTools, ActionsAndScripts) {
    add_every_kind();
    // Asking for the actions of an unknown field gives an empty list, not an error; setting a
    // script on one is refused further down.
    EXPECT_EQ(ok("form_actions", {{"doc", 1}, {"field", "nope"}}), (json{{"actions", json::array()}, {"field", "nope"}}));
    // A page has to be a whole number that is not negative. With -1 or 2.5 the entry counts as
    // having no action, so the message is the same as when none is given.
    const struct {
        json actions;
        std::string message;
    } errors[] = {
        {json::object(), "actions must be an array"},
        {{{{"trigger", "MOUSE_UP"}, {"url", "https://x.invalid"}}}, "unknown trigger \"MOUSE_UP\""},
        {{{{"url", "https://x.invalid"}}}, "unknown trigger \"\""},
        {{{{"trigger", "mouse_up"}}}, "mouse_up: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
        {{{{"trigger", "on_blur"}, {"page", -1}}}, "on_blur: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
        {{{{"trigger", "on_blur"}, {"page", 2.5}}}, "on_blur: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
    };
    for (const auto& e : errors)
        EXPECT_EQ(fails("form_set_actions", {{"doc", 1}, {"field", "B"}, {"actions", e.actions}}), e.message) << e.actions.dump();
    EXPECT_EQ(a11y::form_set_actions(server, {{"doc", 1}, {"field", "B"}}).error().fmt(), "actions must be an array");

    // Several entries are meant to be trimmed. Beside javascript the url is dropped, and the
    // second mouse_up gives way to the first. A reset of null becomes an empty list, page 0
    // becomes page 1, and the non-string in hide is left out.
    const json set = ok("form_set_actions",
                        {{"doc", 1}, {"field", "B"},
                         {"actions", {{{"trigger", "mouse_up"}, {"javascript", "app.alert(1)"}, {"url", "https://x.invalid"}},
                                      {{"trigger", "mouse_up"}, {"url", "https://y.invalid"}},
                                      {{"trigger", "mouse_down"}, {"reset", nullptr}},
                                      {{"trigger", "mouse_enter"}, {"page", 0}},
                                      {{"trigger", "on_focus"}, {"hide", {"T", 1}}}}}});
    EXPECT_EQ(set, (json{{"field", "B"},
                         {"actions", {{{"javascript", "app.alert(1)"}, {"trigger", "mouse_up"}},
                                      {{"reset", json::array()}, {"trigger", "mouse_down"}},
                                      {{"page", 1}, {"trigger", "mouse_enter"}},
                                      {{"hide", {"T"}}, {"trigger", "on_focus"}}}}}));
    EXPECT_EQ(undo_label(), "Change field properties");
    // An empty list is valid input and removes the actions set before, unlike a missing list,
    // which is refused.
    EXPECT_EQ(ok("form_set_actions", {{"doc", 1}, {"field", "B"}, {"actions", json::array()}})["actions"], json::array());

    EXPECT_EQ(fails("form_set_script", {{"doc", 1}, {"field", "T"}, {"event", "Format"}, {"script", "x"}}),
              "unknown field event \"Format\" (keystroke, format, validate, calculate, mouse_up)");
    EXPECT_EQ(fails("form_set_script", {{"doc", 1}, {"field", "T"}, {"event", "format"}, {"script", 42}}),
              "script must be a string");
    EXPECT_EQ(fails("form_set_script", {{"doc", 1}, {"field", "nope"}, {"event", "format"}}), "there is no field named \"nope\"");
    // The script is not one the tool can express as a calculation, so the field lists calculate
    // under unsupported_scripts.
    const json script = ok("form_set_script", {{"doc", 1}, {"field", "T"}, {"event", "calculate"},
                                               {"script", "console.println('hi'); event.value = 'v';"}});
    EXPECT_EQ(script["event"], "calculate");
    EXPECT_EQ(script["field"], "T");
    EXPECT_EQ(undo_label(), "Edit script of T");
    EXPECT_EQ(field("T")["unsupported_scripts"], (json{"calculate"}));
    // Leaving the script out removes it, after which the report has no unsupported_scripts member
    // at all.
    const json again = ok("form_set_script", {{"doc", 1}, {"field", "T"}, {"event", "calculate"}});
    EXPECT_EQ(field("T").contains("unsupported_scripts"), false);
    // Messages are handed over once: the second call reports only what its own edit produced.
    EXPECT_EQ(again["console"], json::array());
    EXPECT_EQ(again["errors"], json::array());
}

TEST(FormReaders, StringList) {
    // Keeps the strings in their order and skips the rest. Input that is not an array gives an
    // empty list, so callers that need at least one name must check for that themselves.
    EXPECT_EQ(a11y::string_list({"a", 1, nullptr, "b"}), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(a11y::string_list("a").empty());
    EXPECT_TRUE(a11y::string_list(nullptr).empty());
}

}  // namespace
}  // namespace qw::automation
