/*
 * Runs short scripts against a small sample document and checks what the document, app, console,
 * display and color objects do. Tests that need one value compare the text from eval, which puts
 * "error: " before a script error. Tests about alerts, console lines, effects or the exact error
 * use the RunOutput from run_with. Most inputs come from form(), which builds a new set for each
 * call, so no test depends on what another one changed.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace qw::js {
namespace {

using jstest::eval;
using jstest::Inputs;
using jstest::run_with;
using jstest::text_field;

Inputs form() {
    Inputs s;
    // The order matters. "a.b" stands before "a", so a lookup that took the first child before
    // trying exact names would fail. "abc" shows that a shared prefix without a dot is not a
    // parent match.
    s.fields = {text_field("a.b", {"1"}), text_field("a", {"2"}), text_field("address.street", {"Main"}),
                text_field("address.city", {"Town"}), text_field("abc", {"3"})};
    s.document.file_name = "form.pdf";
    // The repeated Title is there for the test of which entry wins.
    s.document.info = {{"Title", "T1"}, {"Author", "Me"}, {"Title", "T2"}};
    s.document.page_count = 5;
    // Counted from 0, so this is the second page of five.
    s.document.page_index = 1;
    return s;
}

// An exact name wins, then a parent name gives its first child, so 'address' finds address.street.
// A failed lookup is null, which eval shows as empty text; the last case tests for null itself.
TEST(Document, GetFieldMatchesExactlyThenByParent) {
    struct Case {
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        {"getField('a').value", "2"},
        {"getField('address').name", "address.street"},
        {"getField('ab')", ""},
        {"getField('abc').name", "abc"},
        {"getField('address.')", ""},
        {"getField()", ""},
        {"this.getField('a.b').name", "a.b"},
        {"getField('missing') === null", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script, form()), c.result) << c.script;
}

TEST(Document, GetNthFieldName) {
    struct Case {
        const char* arg;
        const char* result;
    };
    // The argument is converted to a number and truncated, so 1.9 gives index 1 and '2' gives
    // index 2. Negative numbers and NaN fall back to 0, while an index past the last field gives
    // null.
    const Case cases[] = {{"0", "a.b"}, {"-1", "a.b"}, {"NaN", "a.b"}, {"1.9", "a"},
                          {"4", "abc"}, {"5", ""},     {"1e30", ""},  {"'2'", "address.street"}};
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string("getNthFieldName(") + c.arg + ")", form()), c.result) << c.arg;
    EXPECT_EQ(eval("getNthFieldName(5) === null", form()), "true");
}

TEST(Document, EffectsInCallOrder) {
    // The last four calls, from mailDoc to dirty, must run without error and leave no effect, so
    // the thirteen expected entries end with the beep.
    RunOutput out = run_with(
        "resetForm(); resetForm('a'); resetForm(['x', null]); print(1, 2); submitForm('https://example.org/s');"
        " submitForm({cURL: 'mailto:a@b'}); submitForm({}); submitForm(['a', 'b']);"
        " var f = function () {}; f.cURL = 'http://fn'; submitForm(f);"
        " app.launchURL('http://x', true); app.launchURL({cURL: 'http://y'}); app.launchURL(f); app.beep(3);"
        " mailDoc(); calculateNow(); syncAnnotScan(); dirty();",
        form());
    // Printing the error here explains a failure better than the mismatched effects that would
    // follow.
    ASSERT_FALSE(out.error) << *out.error;
    // Null in a name list becomes an empty name, and a parameter object without cURL gives an
    // empty address. For submitForm a function counts as such an object, so its cURL is used.
    std::vector<Effect> expected = {
        effect::ResetForm{},
        effect::ResetForm{{"a"}},
        effect::ResetForm{{"x", ""}},
        effect::Print{},
        effect::SubmitForm{"https://example.org/s"},
        effect::SubmitForm{"mailto:a@b"},
        effect::SubmitForm{""},
        effect::SubmitForm{"a,b"},
        effect::SubmitForm{"http://fn"},
        effect::LaunchUrl{"http://x"},
        effect::LaunchUrl{"http://y"},
        effect::LaunchUrl{"function"},
        effect::Beep{},
    };
    // Has to stop the test on a mismatch, since the lines below index into both vectors.
    ASSERT_EQ(out.effects.size(), expected.size());
    // A function is not a parameter object for launchURL: its own text is the address.
    auto& fn_url = std::get<effect::LaunchUrl>(out.effects[11]).url;
    EXPECT_TRUE(fn_url.starts_with("function")) << fn_url;
    // Once its beginning has been checked, the text is replaced by the short form in the expected
    // list, so the test does not depend on how the engine prints a function.
    fn_url = "function";
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(out.effects[i], expected[i]) << i;
    // Only the effect's kind number order matters to callers.
    EXPECT_EQ(Effect(effect::Beep{}).index(), 6u);
    EXPECT_EQ(Effect(effect::LaunchUrl{}).index(), 3u);
}

TEST(Document, NameLists) {
    // Holes and the extra length turn into empty names. An object that only looks like an array is
    // one name made from its text, as is the number 7, and elements are converted through their
    // own toString.
    RunOutput out = run_with("var holes = ['a', , 'c']; holes.length = 4; resetForm(holes);"
                             " resetForm({ length: 2, 0: 'x', 1: 'y' }); resetForm(7);"
                             " var a = [1, 2]; a[1] = { toString: function () { return 'two'; } }; resetForm(a);",
                             form());
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.effects, (std::vector<Effect>{effect::ResetForm{{"a", "", "c", ""}},
                                                effect::ResetForm{{"[object Object]"}}, effect::ResetForm{{"7"}},
                                                effect::ResetForm{{"1", "two"}}}));
    // A huge sparse array runs into the run's memory cap instead of filling the machine.
    out = run_with("var a = []; a.length = 4294967295; resetForm(a);", form());
    // The allocator refuses to go past the cap and the engine turns that into an ordinary script
    // error. The conversion fails before the effect is recorded, hence the empty list.
    EXPECT_EQ(out.error, "Error: alloc failed");
    EXPECT_TRUE(out.effects.empty());
}

TEST(Document, PageNumber) {
    struct Case {
        const char* assigned;
        std::uint64_t page;
    };
    // Assigned values are clamped to the pages that exist: with five pages, 9 becomes 4 and -3
    // becomes 0. The script reads pageNum back, so the new page must be visible within the same
    // run.
    const Case cases[] = {{"2", 2}, {"9", 4}, {"-3", 0}, {"NaN", 0}, {"'3'", 3}, {"1e30", 4}};
    for (const Case& c : cases) {
        RunOutput out = run_with(std::string("pageNum = ") + c.assigned + "; pageNum + '/' + numPages", form());
        ASSERT_FALSE(out.error) << *out.error;
        EXPECT_EQ(out.result, std::to_string(c.page) + "/5");
        EXPECT_EQ(out.effects, std::vector<Effect>{effect::GoToPage{c.page}});
    }
    Inputs empty = form();
    // Without pages there is no last index to clamp to, and the result must be 0.
    empty.document.page_count = 0;
    EXPECT_EQ(run_with("pageNum = 7", empty).effects, std::vector<Effect>{effect::GoToPage{0}});
    EXPECT_EQ(eval("pageNum", form()), "1");
    // The conversion throws before anything is recorded, so no page change may be reported.
    RunOutput out = run_with("pageNum = { valueOf: function () { throw new Error('no'); } }", form());
    EXPECT_EQ(out.error, "Error: no");
    EXPECT_TRUE(out.effects.empty());
}

TEST(Document, FixedProperties) {
    // Outside strict mode, assigning to a read-only property is ignored and the old values stay.
    EXPECT_EQ(eval("numPages = 9; documentFileName = 'x'; numPages + ' ' + documentFileName + ' ' + numFields",
                   form()),
              "5 form.pdf 5");
    // The later Title replaces the value of the first but keeps its place in the key order.
    EXPECT_EQ(eval("info.Title + ' ' + info.Author + ' ' + Object.keys(info).join()", form()), "T2 Me Title,Author");
    // Strict mode turns the same assignment into an error. Only the first 16 characters are
    // compared, the length of "error: TypeError", so the engine's wording is left open.
    EXPECT_EQ(eval("'use strict'; numPages = 1", form()).substr(0, 16), "error: TypeError");
    // The host's functions and properties are not enumerable on the global object; event is the
    // one that shows up.
    EXPECT_EQ(eval("Object.keys(this).join()", form()), "event");
    EXPECT_EQ(eval("[getField.length, resetForm.length, calculateNow.length, dirty.length, mailDoc.length].join()"),
              "1,1,0,0,1");
}

TEST(App, AlertsAndConstants) {
    // Covers a plain string, a parameter object, one without cMsg, an array and no argument at
    // all; the two without a message still record an empty alert.
    RunOutput out = run_with(
        "var r = app.alert('one'); app.alert({cMsg: 'two', nIcon: 1}); app.alert({}); app.alert(['x', 'y']);"
        " app.alert(); r",
        form());
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.result, "1");
    EXPECT_EQ(out.alerts, (std::vector<std::string>{"one", "two", "", "x,y", ""}));
    EXPECT_EQ(eval("app.viewerVersion = 3; [app.viewerType, app.viewerVariation, app.viewerVersion,"
                   " app.formsVersion, app.platform, app.language].join()"),
              "Exchange-Pro,Full,24,24,UNIX,ENU");
    // The timer calls return objects but do not run their code, which the next check confirms by
    // finding no alerts.
    EXPECT_EQ(eval("app.response('q') === null && typeof app.setTimeOut('app.alert(1)', 1) + typeof"
                   " app.setInterval('x', 1) + app.clearTimeOut(1) + app.clearInterval(1)"),
              "objectobjectundefinedundefined");
    EXPECT_TRUE(run_with("app.setTimeOut('app.alert(1)', 0)", form()).alerts.empty());
    EXPECT_EQ(eval("app.launchURL.length + ' ' + app.alert.length + ' ' + Object.keys(app).length"), "2 1 0");
    // An error thrown by a script's getter has to reach the script's caller instead of being
    // swallowed by alert.
    EXPECT_EQ(eval("app.alert({ get cMsg() { throw new Error('getter'); } })"), "error: Error: getter");
}

TEST(Console, LinesAndClear) {
    // clear drops the three lines before it, and show and hide add none, so a single line remains.
    RunOutput out = run_with("console.println('a'); console.println(); console.println(null); console.clear();"
                             " console.println(1.5); console.show(); console.hide();",
                             form());
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.console_lines, std::vector<std::string>{"1.5"});
    // A missing argument and undefined both print an empty line.
    out = run_with("console.println(); console.println(undefined)", form());
    EXPECT_EQ(out.console_lines, (std::vector<std::string>{"", ""}));
}

TEST(DisplayAndColor, Constants) {
    // The assignment to noView has no effect, so it still reads 3.
    EXPECT_EQ(eval("display.noView = 7; [display.visible, display.hidden, display.noPrint, display.noView].join()"),
              "0,1,2,3");
    // Comparing the JSON text checks names, order and values in one go.
    EXPECT_EQ(eval("JSON.stringify(color)"),
              "{\"transparent\":[\"T\"],\"black\":[\"G\",0],\"white\":[\"G\",1],\"red\":[\"RGB\",1,0,0],"
              "\"green\":[\"RGB\",0,1,0],\"blue\":[\"RGB\",0,0,1],\"cyan\":[\"CMYK\",1,0,0,0],"
              "\"magenta\":[\"CMYK\",0,1,0,0],\"yellow\":[\"CMYK\",0,0,1,0],\"dkGray\":[\"G\",0.25],"
              "\"gray\":[\"G\",0.5],\"ltGray\":[\"G\",0.75]}");
    // Reading a color twice gives the same array, so a change made by a script, as in the next
    // check, lasts for the rest of that run.
    EXPECT_EQ(eval("color.red === color.red"), "true");
    EXPECT_EQ(eval("color.red[1] = 0.5; color.red.join()"), "RGB,0.5,0,0");
    EXPECT_EQ(eval("color.red.join()"), "RGB,1,0,0");  // a fresh run, fresh arrays
}

}  // namespace
}  // namespace qw::js
