/*
 * Tests how field scripts run against a form: small PDFs are assembled as text, loaded, and handed
 * to a ScriptHost together with the fields the forms library collects from them. A run builds a
 * table of script-visible fields, executes the script and yields a verdict with the value,
 * acceptance, message and changes to other fields. Alerts, console lines, effects and errors
 * gather in the host across runs, so tests that count them depend on the order of their runs. The
 * helper functions and the table comparison are also checked directly, and the last test drives
 * the host through the forms library's own fill call.
 */
#include "quirewell/engine/script_host.hpp"

#include <tuple>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::engine {
namespace {

using testing::PdfBuilder;

}  // namespace

// GoogleTest finds this printer by argument-dependent lookup, which doesn't search unnamed
// namespaces, so it stands between the two unnamed blocks rather than inside one. Absent values
// print as "none", which keeps them apart from an empty list, printed as "[]".
void PrintTo(const FieldChange& c, std::ostream* os) {
    *os << fmt::format("{{{} values={} display_changed={} display={} read_only={} required={}}}", c.name,
                       c.values ? fmt::format("[{}]", fmt::join(*c.values, ",")) : "none", c.display_changed,
                       c.display, c.read_only, c.required);
}

namespace {

// A one-page form: each field body becomes an object from 10 on, listed in /Fields and /Annots.
PdfBuilder form_pdf(const std::vector<std::string>& fields, std::string_view catalog_extra = "") {
    PdfBuilder b;
    std::string refs;
    // Two fields become objects 10 and 11 and give the reference list "10 0 R 11 0 R ". Numbers 1
    // to 3 are taken below, and tests add their own objects from 20 on, so with more than ten
    // fields the numbers would collide.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        b.add(static_cast<std::uint32_t>(10 + i), fields[i]);
        refs += fmt::format("{} 0 R ", 10 + i);
    }
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [{}] >> {} >>", refs, catalog_extra));
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", refs));
    return b;
}

using qw::testing::load;

// Builds a text field merged with its single widget. Name and value go unescaped into PDF literal
// strings, so they need balanced parentheses and no stray backslashes. /F 4 is already set here,
// so extra must not bring another /F.
std::string text_field(std::string_view name, std::string_view value, std::string_view extra = "") {
    return fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T ({}) /V ({}) /Rect [0 0 100 20] /F 4 {} >>", name,
                       value, extra);
}

// A host over the document, plus the fields the forms library sees.
struct Form {
    ScriptHost host;
    std::vector<forms::FormField> fields;

    // The host gets a clone while the fields are collected from the original, so both describe the
    // same objects without sharing one document.
    explicit Form(const PdfBuilder& b, std::string name = "form.pdf") {
        cos::Document doc = load(b);
        fields = forms::collect_fields(doc);
        host = ScriptHost::new_(doc.clone(), std::move(name));
    }

    // Runs the script as an event on fields[target], with value as the proposed event value. The
    // full field list goes along so that getField can reach the others. An index past the end
    // throws from at().
    ScriptVerdict run(forms::ScriptEvent event, std::string_view script, std::string_view value, std::size_t target = 0) {
        return host.run_field_script(event, script, fields.at(target), value, fields);
    }
};

TEST(ScriptHost, DisplayComesFromTheFirstWidgetsFlags) {
    // The PDF flag bits are 2 for hidden, 4 for print and 32 for no view. Hidden wins over no view
    // (34 gives 1), no view wins over print (36 gives 3), and a value with none of these bits,
    // such as 0 or 16, gives 2. A missing entry gives 0, unlike an explicit 0. A whole real such
    // as 2.0 counts as its integer, while 2.5, a string or a name is treated like a missing entry.
    const struct {
        std::string f;  // the /F entry, or empty for none
        std::int32_t display;
    } cases[] = {
        {"/F 6", 1},    {"/F 2", 1},        {"/F 34", 1},  {"/F 36", 3},          {"/F 32", 3},
        {"/F 4", 0},    {"/F 0", 2},        {"", 0},       {"/F 4.0", 0},         {"/F 2.0", 1},
        {"/F 2.5", 0},  {"/F (2)", 0},      {"/F /Two", 0}, {"/F 20 0 R", 1},     {"/F 16", 2},
        {"/F 21 0 R", 0},  // a reference to itself
    };
    for (const auto& c : cases) {
        PdfBuilder b = form_pdf({fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 10 10] {} >>", c.f)});
        // Object 20 is the target of "/F 20 0 R", which must resolve to 2 and so to hidden. Object
        // 21 refers to itself, so resolving it has to end and fall back to 0 instead of looping.
        b.add(20, "2");
        b.add(21, "21 0 R");
        Form form(b);
        ASSERT_EQ(form.fields.size(), 1u);
        EXPECT_EQ(field_display(form.host.document, form.fields[0]), c.display) << c.f;
    }

    // Only the first widget counts.
    for (const auto& [first, second, display] : {std::tuple{6, 4, 1}, std::tuple{4, 6, 0}}) {
        // The field has no widget entries of its own; the page's /Annots names just this parent,
        // so the two widgets are reached through /Kids. Swapping flags 6 and 4 between them flips
        // the expected display from 1 to 0.
        PdfBuilder b = form_pdf({"<< /FT /Tx /T (p) /Kids [20 0 R 21 0 R] >>"});
        b.add(20, fmt::format("<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [0 0 10 10] /F {} >>", first));
        b.add(21, fmt::format("<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [0 20 10 30] /F {} >>", second));
        Form form(b);
        ASSERT_EQ(form.fields.size(), 1u);
        ASSERT_EQ(form.fields[0].widgets.size(), 2u);
        EXPECT_EQ(form.host.field_table(form.fields)[0].display, display);
    }
}

TEST(ScriptHost, FieldTableEntries) {
    // A parent with two radio kids, a check box, a combo box and a read-only, required text field.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 13 0 R 14 0 R 15 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>");
    // 49152 is 32768 + 16384, the radio bit plus the bit that forbids switching all buttons off.
    // The type is set on the parent and the kids inherit it.
    b.add(10, "<< /FT /Btn /Ff 49152 /T (r) /V /B /Kids [11 0 R 12 0 R] >>");
    b.add(11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [0 0 10 10] /F 4 /AS /Off "
              "/AP << /N << /A 30 0 R /Off 30 0 R >> >> >>");
    b.add(12, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [20 0 30 10] /F 4 /AS /B "
              "/AP << /N << /B 30 0 R /Off 30 0 R >> >> >>");
    b.add(13, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Yes /Rect [0 20 10 30] /F 4 /AS /Yes "
              "/AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>");
    // 131072 is the combo bit, without which a /Ch field is a list box. /Opt mixes an [export,
    // label] pair with a plain string, which has to serve as both.
    b.add(14, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (combo) /V (b) /DV (a) "
              "/Opt [[(a) (Apple)] (b)] /Rect [0 40 100 60] /F 4 >>");
    // /Ff 3 sets read-only (1) and required (2) together.
    b.add(15, text_field("t", "x", "/Ff 3 /DV (d) /MaxLen 4"));
    b.add(30, "<< /Length 0 >>\nstream\n\nendstream");
    Form form(b);
    ASSERT_EQ(form.fields.size(), 4u);
    const std::vector<js::HostField> table = form.host.field_table(form.fields);

    using Type = js::FieldType;
    EXPECT_EQ(table[0].name, "r");
    EXPECT_EQ(table[0].field_type, Type::RadioButton);
    EXPECT_EQ(table[0].value, std::vector<std::string>{"B"});
    // A button's options are the on states of its widgets, taken from the keys of /AP /N with /Off
    // left out: A from the first kid, B from the second.
    EXPECT_EQ(table[0].options, (js::TextPairs{{"A", "A"}, {"B", "B"}}));
    EXPECT_EQ(table[1].field_type, Type::CheckBox);
    EXPECT_EQ(table[1].options, (js::TextPairs{{"Yes", "Yes"}}));
    EXPECT_EQ(table[2].field_type, Type::ComboBox);
    // The number is pinned as well as the name, so reordering the enum fails here; the push
    // button's 5 below does the same.
    EXPECT_EQ(static_cast<int>(table[2].field_type), 3);
    EXPECT_EQ(table[2].options, (js::TextPairs{{"a", "Apple"}, {"b", "b"}}));
    EXPECT_EQ(table[2].value, std::vector<std::string>{"b"});
    EXPECT_EQ(table[2].default_value, std::vector<std::string>{"a"});
    EXPECT_EQ(table[3].field_type, Type::Text);
    EXPECT_TRUE(table[3].read_only);
    EXPECT_TRUE(table[3].required);
    EXPECT_FALSE(table[0].read_only);
    // The field does carry /MaxLen 4, so the empty entry shows that the table doesn't take it
    // over.
    EXPECT_FALSE(table[3].max_length.has_value());  // entries the table doesn't fill stay empty
    EXPECT_FALSE(table[3].text_color.has_value());

    // Built by hand, without any object in the document behind it, to show that host_field copes
    // with a field that has no widgets.
    forms::FormField button;
    button.name = "push";
    button.kind = forms::FieldKind::PushButton;
    const js::HostField entry = host_field(form.host.document, button);
    EXPECT_EQ(static_cast<int>(entry.field_type), 5);
    EXPECT_EQ(entry.display, 0);  // no widgets
}

TEST(ScriptHost, SnapshotOfTheDocument) {
    PdfBuilder b = form_pdf({text_field("a", "1")}, "/Names << /JavaScript 21 0 R >>");
    b.trailer = "/Root 1 0 R /Info 20 0 R";
    // The title is UTF-16BE with a byte order mark and decodes to "é"; the author is an indirect
    // reference. /Count and /Trapped hold no strings and are expected to drop out of the info
    // pairs.
    b.add(20, "<< /Title <FEFF00E9> /Count 3 /Author 22 0 R /Bad\\xff (v) /Trapped /False >>");
    b.add(21, "<< /Names [(b) << /S /JavaScript /JS (var two = 2;) >> (a) << /S /JavaScript /JS (var one = 1;) >>] >>");
    b.add(22, "(Ann)");
    std::string pdf = b.build();
    // A key with a byte that is not UTF-8.
    pdf.replace(pdf.find("\\xff"), 4, "#ff");
    auto doc = cos::Document::load(testing::shared(pdf));
    ASSERT_TRUE(doc);
    ScriptHost host = ScriptHost::new_(doc->clone(), "report.pdf");

    EXPECT_EQ(host.file_name, "report.pdf");
    EXPECT_EQ(host.page_count, 1u);
    EXPECT_EQ(host.info, (js::TextPairs{{"Title", "é"}, {"Author", "Ann"}, {"Bad\xEF\xBF\xBD", "v"}}));
    // The name array lists (b) before (a), but the scripts are expected in name order, so "var
    // one" comes first.
    EXPECT_EQ(host.document_scripts, (std::vector<std::string>{"var one = 1;", "var two = 2;"}));
    EXPECT_TRUE(host.alerts.empty() && host.console.empty() && host.effects.empty() && host.errors.empty());

    const js::HostDocument snapshot = host.snapshot();
    EXPECT_EQ(snapshot.file_name, "report.pdf");
    EXPECT_EQ(snapshot.info, host.info);
    EXPECT_EQ(snapshot.page_count, 1u);

    // Scripts see the snapshot and the document scripts run first.
    std::vector<forms::FormField> fields = forms::collect_fields(*doc);
    // The result needs both document scripts to have run: one + two is 3, and a missing variable
    // would throw and leave the value at "1".
    const ScriptVerdict verdict = host.run_field_script(
        forms::ScriptEvent::Format,
        "event.value = documentFileName + ' ' + numPages + ' ' + info.Title + ' ' + (one + two);", fields.at(0), "1",
        fields);
    EXPECT_EQ(verdict.value, "report.pdf 1 é 3");
    EXPECT_TRUE(host.errors.empty());
}

TEST(ScriptHost, RejectionCarriesTheLastAlert) {
    Form form(form_pdf({text_field("a", "1")}));
    const ScriptVerdict verdict = form.run(forms::ScriptEvent::Validate,
                                           "app.alert('first'); app.alert('Too big'); event.rc = false;", "99");
    EXPECT_FALSE(verdict.rc);
    EXPECT_EQ(verdict.message, "Too big");
    // A rejection still returns the proposed value, so the caller can tell what was refused.
    EXPECT_EQ(verdict.value, "99");
    EXPECT_EQ(form.host.alerts, (std::vector<std::string>{"first", "Too big"}));

    // Accepted despite an alert: no message.
    const ScriptVerdict accepted = form.run(forms::ScriptEvent::Validate, "app.alert('fine');", "5");
    EXPECT_TRUE(accepted.rc);
    EXPECT_FALSE(accepted.message.has_value());
    // Rejected without an alert: no message either.
    const ScriptVerdict silent = form.run(forms::ScriptEvent::Validate, "event.rc = false;", "5");
    EXPECT_FALSE(silent.rc);
    EXPECT_FALSE(silent.message.has_value());
    // Two alerts from the first run and one from the second; the silent rejection adds none.
    EXPECT_EQ(form.host.alerts.size(), 3u);
}

TEST(ScriptHost, FailingScriptsAcceptTheValueUnchanged) {
    // The cases are a throw after side effects, a syntax error, an endless loop and endless
    // recursion. The loop can end only if the host stops it, so without a limit this test would
    // hang.
    const char* scripts[] = {
        "event.value = 'changed'; getField('b').value = 'x'; event.rc = false; throw new Error('broken');",
        "this is not javascript (",
        "event.value = 'changed'; while (true) {}",
        "function f() { return f(); } f();",
    };
    for (const char* script : scripts) {
        // A fresh form for each script keeps the error count at exactly one.
        Form form(form_pdf({text_field("a", "1"), text_field("b", "2")}));
        const ScriptVerdict verdict = form.run(forms::ScriptEvent::Validate, script, "given");
        // Everything done before the failure is dropped: the first script had changed its value,
        // altered b and set rc to false, yet the verdict is the given value, no changes, no
        // message and accepted.
        EXPECT_EQ(verdict, (ScriptVerdict{"given", {}, std::nullopt, true})) << script;
        ASSERT_EQ(form.host.errors.size(), 1u) << script;
        EXPECT_FALSE(form.host.errors[0].empty());
    }
}

TEST(ScriptHost, ChangesToOtherFields) {
    Form form(form_pdf({text_field("a", "1"), text_field("b", "2"), text_field("c", "3"), text_field("d", "4")}));
    const ScriptVerdict verdict = form.run(forms::ScriptEvent::Calculate,
                                           "getField('b').display = display.hidden;"
                                           "getField('c').value = '30'; getField('c').readonly = true;"
                                           "getField('d').required = true; getField('d').required = false;"
                                           "event.value = '10';",
                                           "1");
    EXPECT_TRUE(verdict.rc);
    EXPECT_EQ(verdict.value, "10");
    // Changes come from the net difference, so d, set to required and back, doesn't appear. The
    // field's own new value travels in verdict.value and not in this list.
    ASSERT_EQ(verdict.changes.size(), 2u);
    EXPECT_EQ(verdict.changes[0], (FieldChange{"b", std::nullopt, true, 1, kFlagUnchanged, kFlagUnchanged}));
    EXPECT_EQ(verdict.changes[1],
              (FieldChange{"c", std::vector<std::string>{"30"}, false, 0, 1, kFlagUnchanged}));

    // The conversion turns markers into optionals: c's display 0 becomes nullopt because
    // display_changed is false, flag 1 becomes true, and kFlagUnchanged becomes nullopt.
    const forms::ScriptResult result = to_script_result(verdict);
    EXPECT_EQ(result.value, "10");
    EXPECT_TRUE(result.accepted);
    ASSERT_EQ(result.changes.size(), 2u);
    EXPECT_EQ(result.changes[0], (forms::FieldChange{"b", std::nullopt, 1, std::nullopt, std::nullopt}));
    EXPECT_EQ(result.changes[1], (forms::FieldChange{"c", std::vector<std::string>{"30"}, std::nullopt, true, std::nullopt}));
}

TEST(ScriptHost, ComparingTables) {
    auto field = [](std::string name, std::string value, std::int32_t display = 0, bool ro = false, bool req = false) {
        js::HostField f;
        f.name = std::move(name);
        f.value = {std::move(value)};
        f.display = display;
        f.read_only = ro;
        f.required = req;
        return f;
    };
    // "a" occurs twice with different values, so the cases can tell which of the two a lookup by
    // name picks.
    const std::vector<js::HostField> before = {field("a", "1"), field("b", "2", 0, true, true), field("a", "9")};
    // In the expected changes the last two numbers are read-only and required: 0 now off, 1 now
    // on, 2 unchanged. Rows pair up by name and not by position: a lone "b" is compared with the
    // second entry of before. There, display 0 to 3 and read-only true to false give {true, 3, 0,
    // 2}.
    const struct {
        std::vector<js::HostField> after;
        std::vector<FieldChange> changes;
    } cases[] = {
        {{field("a", "1")}, {}},                                    // unchanged
        {{field("z", "1")}, {}},                                    // unknown names are passed over
        {{field("a", "9")}, {{"a", std::vector<std::string>{"9"}, false, 0, 2, 2}}},  // the first "a" counts
        {{field("b", "2", 3, false, true)}, {{"b", std::nullopt, true, 3, 0, 2}}},
        {{field("b", "2", 0, true, false)}, {{"b", std::nullopt, false, 0, 2, 0}}},
        {{field("a", "1", 0, true), field("b", "2", 2, true, true)},
         {{"a", std::nullopt, false, 0, 1, 2}, {"b", std::nullopt, true, 2, 2, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(compare_field_tables(before, c.after), c.changes);

    // A value list of another length counts as changed.
    js::HostField two = field("a", "1");
    // The value goes from ["1"] to ["1", "2"]; comparing just the first elements would miss it.
    two.value.push_back("2");
    ASSERT_EQ(compare_field_tables(before, std::vector{two}).size(), 1u);
}

TEST(ScriptHost, EffectsStayDataInTheOutput) {
    Form form(form_pdf({text_field("a", "1")}));
    const ScriptVerdict verdict = form.run(forms::ScriptEvent::Keystroke,
                                           "app.launchURL('file:///etc/passwd'); submitForm('https://example.org/s');"
                                           "resetForm(['a', 'b']); print(); app.beep(0); pageNum = 0;"
                                           "console.println('line');",
                                           "1");
    EXPECT_TRUE(verdict.rc);
    EXPECT_TRUE(form.host.errors.empty());
    // Effects are expected in call order with their arguments. The reset keeps "b" although the
    // form has no such field, and the console line goes to its own list.
    const std::vector<js::Effect> expected = {
        js::effect::LaunchUrl{"file:///etc/passwd"}, js::effect::SubmitForm{"https://example.org/s"},
        js::effect::ResetForm{{"a", "b"}}, js::effect::Print{}, js::effect::Beep{}, js::effect::GoToPage{0},
    };
    EXPECT_EQ(form.host.effects, expected);
    EXPECT_EQ(form.host.console, std::vector<std::string>{"line"});

    // Output of later runs accumulates after the earlier one's.
    form.run(forms::ScriptEvent::Format, "console.println('second'); print();", "1");
    EXPECT_EQ(form.host.console, (std::vector<std::string>{"line", "second"}));
    // The second run adds one Print to the six effects already recorded.
    EXPECT_EQ(form.host.effects.size(), expected.size() + 1);
}

TEST(ScriptHost, RunsAsTheFormsLibrarysHook) {
    // "qty" validates against 100 and "total" is calculated from it.
    PdfBuilder b = form_pdf({
        text_field("qty", "1",
                   "/AA << /V << /S /JavaScript /JS (if (Number(event.value) > 100) "
                   "{ app.alert('At most 100'); event.rc = false; }) >> >>"),
        text_field("total", "0",
                   "/AA << /C << /S /JavaScript /JS (event.value = Number(getField('qty').value) * 3;) >> >>"),
    });
    auto doc = cos::Document::load(testing::shared(b.build()));
    ASSERT_TRUE(doc);
    ScriptHost host = ScriptHost::new_(doc->clone(), "order.pdf");
    const forms::FieldValue big{forms::FieldValue::Text{"500"}};
    // 500 > 100 makes the validate script set rc to false, so the fill fails and its error text
    // carries the script's alert.
    auto refused = forms::fill_field(*doc, "qty", big, host);
    ASSERT_FALSE(refused);
    EXPECT_NE(forms::to_string(refused.error()).find("At most 100"), std::string::npos)
        << forms::to_string(refused.error());

    const forms::FieldValue ok{forms::FieldValue::Text{"7"}};
    ASSERT_TRUE(forms::fill_field(*doc, "qty", ok, host));
    const std::vector<forms::FormField> after = forms::collect_fields(*doc);
    EXPECT_EQ(forms::find_field(after, "qty")->value, std::vector<std::string>{"7"});
    // 7 * 3 is 21, while the old quantity of 1 would give 3, so the calculation must see the value
    // just filled in. It runs although form_pdf writes no /CO array.
    EXPECT_EQ(forms::find_field(after, "total")->value, std::vector<std::string>{"21"});
    // The same host served both fills, so the one alert is from the refused 500; the accepted 7
    // added nothing.
    EXPECT_EQ(host.alerts, std::vector<std::string>{"At most 100"});
    EXPECT_TRUE(host.errors.empty());
}

}  // namespace
}  // namespace qw::engine
