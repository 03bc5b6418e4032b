/*
 * Checks a run from end to end: completion value, limits on loops, recursion and memory, the event
 * object, the script's global names, text encoding and the reported changes. Document scripts run
 * first in the same global scope as the event script, and an error in one of them stops the rest.
 * After the event script succeeds, the event's rc, value and change are read back into the output.
 * Alerts made before a failure are kept. The last test covers url_scheme_allowed by itself.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace qw::js {
namespace {

using jstest::eval;
using jstest::run_with;
using jstest::Inputs;

TEST(Run, CompletionValueBecomesResult) {
    EXPECT_EQ(eval("1 + 2"), "3");
    EXPECT_EQ(eval("'a' + 'b'"), "ab");
    // null gives an empty text, unlike a script without a completion value, which gives no result
    // at all.
    EXPECT_EQ(eval("null"), "");
    EXPECT_EQ(eval("var x = 5;"), "undefined");
    EXPECT_EQ(eval("[1, 2]"), "1,2");
}

TEST(Run, EndlessLoopStopsWithTheLoopLimit) {
    // The error must not be stoppable by the script: if catch or finally could absorb it, the
    // loops wrapped in them would never end. The array cases set a length of 1e8 without storing
    // elements, so the time goes into a single built-in call rather than script code. The regular
    // expressions backtrack exponentially because the text has no "b".
    for (const char* script : {"for(;;){}", "while (true) { var a = 1; }",
                               "for(;;){ try { for(;;){} } catch (e) {} }",
                               "function f(){ try { for(;;){} } finally { for(;;){} } } f()",
                               // Built-ins that loop inside the engine.
                               "var a = []; a.length = 1e8; a.indexOf(1)",
                               "var a = []; a.length = 1e8; a.lastIndexOf(1)",
                               "var a = []; a.length = 1e8; a.forEach(function () {})",
                               "var a = []; a.length = 1e8; a.reduce(function (x) { return x; }, 0)",
                               "var a = []; a.length = 1e8; a.reverse()",
                               "var a = []; a.length = 1e8; a.unshift(1)",
                               "Array.prototype.join.call({length: 4e9})",
                               "var a = []; a.length = 1e8; [].concat(a, a)",
                               "Array.prototype.some.call({length: 4e9}, function () { return false; })",
                               "var a = []; a.length = 1e8; for (;;) { try { a.indexOf(1); } catch (e) {} }",
                               "/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')",
                               "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'.replace(/(a+)+b/g, '')",
                               "for (var i = 0; i < 1000; i++) /(a+)+b/.test('aaaaaaaaaaaaaaaaaaaa')"}) {
        RunOutput out = jstest::run_with(script, Inputs{});
        EXPECT_EQ(out.error, "RangeError: loop limit of 1000000 iterations exceeded") << script;
    }
}

TEST(Run, LoopsWithinTheLimitFinish) {
    // Exactly as many iterations as the limit must still pass. The 142857 full cycles of 0 to 6
    // add 21 each, and the one left over adds 0, giving 2999997.
    EXPECT_EQ(eval("var s = 0; for (var i = 0; i < 1000000; i++) { s += i % 7; } s"), "2999997");
    // Built-ins charge their own work, which ordinary scripts stay well inside.
    EXPECT_EQ(eval("var a = []; for (var i = 0; i < 1000; i++) a.push(i);"
                   " var n = 0; for (var k = 0; k < 100; k++) n += a.indexOf(999); n"),
              "99900");
    // The same pattern that runs away on 40 letters finishes on short input, with and without a
    // match.
    EXPECT_EQ(eval("/(a+)+b/.test('aaaaaaaaaaaab') && !/(a+)+b/.test('aaaaaaaaaa')"), "true");
    // All 100000 positions are holes, so indexOf walks the whole length, still below the limit.
    EXPECT_EQ(eval("var a = []; a.length = 100000; a.indexOf(1)"), "-1");
}

TEST(Run, RecursionDepthIsLimited) {
    // 256 calls may be nested below the top-level code; the 257th fails. Natives, getters and tail calls count.
    EXPECT_EQ(eval("var d = 0; function g() { d++; g(); } try { g(); } catch (e) {} d"), "256");
    const std::string f = "function f(n) { return n == 0 ? 0 : 1 + f(n - 1); } ";
    // f(255) makes 256 nested calls, for n from 255 down to 0, which just fits; f(256) needs one
    // more.
    EXPECT_EQ(eval(f + "f(255)"), "255");
    EXPECT_EQ(eval(f + "f(256)"), "error: RangeError: callstack limit");
    EXPECT_EQ(eval(f + "f(300)"), "error: RangeError: callstack limit");
    EXPECT_EQ(eval("function g() { return 1 + g(); } g()"), "error: RangeError: callstack limit");
    // h(255) nests 255 script calls and Math.abs is the 256th, which shows that a native call
    // takes a level too.
    const std::string h = "function h(n) { return n == 1 ? Math.abs(-1) : h(n - 1); } ";
    EXPECT_EQ(eval(h + "h(255)"), "1");
    EXPECT_EQ(eval(h + "h(256)"), "error: RangeError: callstack limit");
    // The call in return position is not optimised away: t(255) uses 256 levels, as f(255) does.
    const std::string t = "function t(n) { return n == 0 ? 'done' : t(n - 1); } ";
    EXPECT_EQ(eval(t + "t(255)"), "done");
    EXPECT_EQ(eval(t + "t(256)"), "error: RangeError: callstack limit");
    EXPECT_EQ(eval("var o = { get x() { return this.x; } }; o.x"), "error: RangeError: callstack limit");
}

TEST(Run, MemoryIsCapped) {
    // Forty doublings of 8 characters would reach 2^43, so the allocation has to fail long before
    // the loop ends.
    RunOutput out = jstest::run_with("var s = 'xxxxxxxx'; for (var i = 0; i < 40; i++) s = s + s; s.length", Inputs{});
    EXPECT_EQ(out.error, "Error: alloc failed");
    // Text the host keeps counts too.
    out = jstest::run_with("var s = 'x'.repeat(1 << 22); for (var i = 0; i < 400; i++) app.alert(s);",
                           Inputs{});
    EXPECT_EQ(out.error, "Error: alloc failed");
    // Each alert text has 1 << 22 characters, or 4 MiB. Fewer than 20 kept alerts means less than
    // 80 MiB, where all 400 would take 1600 MiB.
    EXPECT_LT(out.alerts.size(), 20u);
}

TEST(Run, AlertBeforeThrowIsKept) {
    Inputs s;
    s.event.value = "v0";
    RunOutput out = run_with("app.alert('before'); event.value = 'changed'; throw new Error('boom');", s);
    EXPECT_EQ(out.error, "Error: boom");
    EXPECT_EQ(out.alerts, std::vector<std::string>{"before"});
    // The assignment to event.value is lost because the event is not read back after a throw, so
    // the input value is returned.
    EXPECT_EQ(out.value, "v0");
    EXPECT_TRUE(out.rc);
    EXPECT_FALSE(out.result);
}

TEST(Run, DocumentScriptsRunFirstAndStopTheRunOnError) {
    Inputs s;
    // The function uses a variable from the other document script, and the event script calls the
    // function, so all three must share one global scope.
    s.document_scripts = {"var shared = 40;", "function add(x) { return shared + x; }"};
    EXPECT_EQ(eval("add(2)", s), "42");

    s.document_scripts = {"app.alert('doc')", "throw new TypeError('bad')", "app.alert('never')"};
    RunOutput out = run_with("app.alert('event'); event.rc = false;", s);
    EXPECT_EQ(out.error, "TypeError: bad");
    EXPECT_EQ(out.alerts, std::vector<std::string>{"doc"});
    // rc stays true because the event script, which would have set it to false, was not reached.
    EXPECT_TRUE(out.rc);

    // Just the start is compared, as the rest of a syntax error message is the engine's wording.
    EXPECT_TRUE(eval("1 +").starts_with("error: SyntaxError"));
}

TEST(Run, EventObjectAndReadBack) {
    Inputs s;
    s.fields = {jstest::text_field("name", {"Ann"})};
    s.event = Event::new_("Keystroke", "name", "Ann");
    s.event.change = "x";
    // changeEx mirrors change here, and Event::new_ supplies the type "Field" and a true
    // willCommit.
    EXPECT_EQ(eval("[event.name, event.type, event.value, event.change, event.changeEx, event.willCommit, event.rc,"
                   " event.targetName, event.target.value, event.selStart, event.selEnd, event.commitKey,"
                   " event.modifier, event.shift].join('|')",
                   s),
              "Keystroke|Field|Ann|x|x|true|true|name|Ann|0|0|0|false|false");

    // rc is read by truthiness, so 0 means false. The number becomes text, and null becomes empty
    // text rather than "null".
    RunOutput out = run_with("event.rc = 0; event.value = 12.5; event.change = null;", s);
    EXPECT_FALSE(out.rc);
    EXPECT_EQ(out.value, "12.5");
    EXPECT_EQ(out.change, "");
    // A non-empty string is truthy, even the text 'false'.
    EXPECT_TRUE(run_with("event.rc = 'false'", s).rc);
    // The read-back uses the event made at installation.
    EXPECT_TRUE(run_with("event = { rc: false, value: 'other' };", s).rc);
    EXPECT_EQ(run_with("event = { rc: false, value: 'other' };", s).value, "Ann");

    // The object converts to text during the read-back, after the script itself has finished. The
    // run therefore ends with an error, but rc has already been taken over.
    out = run_with("event.value = { toString: function () { throw new Error('no text'); } }; event.rc = false;", s);
    EXPECT_EQ(out.error, "Error: no text");
    EXPECT_FALSE(out.rc);  // read back before the failure
    EXPECT_EQ(out.value, "Ann");
}

TEST(Run, ConsoleEventHasNoTarget) {
    Inputs s;
    // With no target name, event.target is null and targetName is empty, hence the two adjacent
    // separators in the result.
    s.event = Event{"Console", "Doc", "", "", std::nullopt, false};
    EXPECT_EQ(eval("String(event.target) + '|' + event.targetName + '|' + event.willCommit", s), "null||false");
}

TEST(Run, TargetWithoutFieldFailsOnUse) {
    Inputs s;
    s.event = Event::new_("Keystroke", "ghost", "");
    // typeof null is also "object", so the next check is needed to show that a real target object
    // is there.
    EXPECT_EQ(eval("typeof event.target", s), "object");
    EXPECT_EQ(eval("event.target.value", s), "error: TypeError: no field named ghost");
}

TEST(Run, SandboxHasOnlyTheLanguageAndHostGlobals) {
    // typeof does not throw for a name that was never declared, so a single expression covers each
    // name.
    for (const char* name : {"require", "Duktape", "module", "exports", "process", "CBOR", "TextEncoder", "TextDecoder",
                             "performance", "XMLHttpRequest", "fetch", "load", "readFile", "setTimeout", "os", "fs"})
        EXPECT_EQ(eval(std::string("typeof ") + name), "undefined") << name;
    // If Duktape were defined, the expression would yield "false" instead of "undefined".
    EXPECT_EQ(eval("typeof Duktape === 'undefined' && typeof modSearch"), "undefined");
    EXPECT_EQ(eval("var names = Object.getOwnPropertyNames(this).filter(function (n) {"
                   " return ['getField', 'app', 'util', 'console', 'event', 'info', 'color'].indexOf(n) >= 0; });"
                   " names.sort().join()"),
              "app,color,console,event,getField,info,util");
    EXPECT_TRUE(eval("require('fs')").starts_with("error: ReferenceError"));
    EXPECT_TRUE(eval("Duktape.modSearch").starts_with("error: ReferenceError"));
}

TEST(Run, GlobalsAreTheLanguagesAndTheHostsOnly) {
    const std::string language =
        "['Array', 'ArrayBuffer', 'Boolean', 'DataView', 'Date', 'Error', 'EvalError', 'Float32Array',"
        " 'Float64Array', 'Function', 'Infinity', 'Int16Array', 'Int32Array', 'Int8Array', 'JSON', 'Math', 'NaN',"
        " 'Number', 'Object', 'Proxy', 'RangeError', 'ReferenceError', 'Reflect', 'RegExp', 'String', 'Symbol',"
        " 'SyntaxError', 'TypeError', 'URIError', 'Uint16Array', 'Uint32Array', 'Uint8Array', 'Uint8ClampedArray',"
        " 'decodeURI', 'decodeURIComponent', 'encodeURI', 'encodeURIComponent', 'escape', 'eval', 'globalThis',"
        " 'isFinite', 'isNaN', 'parseFloat', 'parseInt', 'undefined', 'unescape']";
    const std::string host =
        "['getField', 'getNthFieldName', 'resetForm', 'print', 'submitForm', 'mailDoc', 'calculateNow',"
        " 'syncAnnotScan', 'dirty', 'numFields', 'pageNum', 'numPages', 'documentFileName', 'info', 'app', 'util',"
        " 'console', 'display', 'color', 'event']";
    // Lists global names that appear in neither list, including non-enumerable ones, so a new host
    // global must be added to host. The function wrapper keeps known from becoming a global and
    // reporting itself.
    EXPECT_EQ(eval("(function (global) { var known = " + language + ".concat(" + host + ");"
                   " return Object.getOwnPropertyNames(global).filter(function (n) { return known.indexOf(n) < 0; })"
                   ".join(); })(this)"),
              "");
    // The reverse check: a host name missing from the global object would be listed here.
    EXPECT_EQ(eval("var own = Object.getOwnPropertyNames(this);" + std::string(" ") + host +
                   ".filter(function (n) { return own.indexOf(n) < 0; }).join()"),
              "");
}

TEST(Run, TextCrossesAsUtf8) {
    Inputs s;
    s.fields = {jstest::text_field("n\xC3\xA4me", {"\xF0\x9F\x98\x80 smile"})};
    // A character outside the basic plane is two code units inside the engine.
    EXPECT_EQ(eval("getField('n\xC3\xA4me').value.length", s), "8");
    // U+1F600 is stored as the pair D83D DE00, so index 1 holds the second half.
    EXPECT_EQ(eval("getField('n\xC3\xA4me').value.charCodeAt(1).toString(16)", s), "de00");
    EXPECT_EQ(eval("getField('n\xC3\xA4me').value", s), "\xF0\x9F\x98\x80 smile");
    EXPECT_EQ(eval("'\\ud83d\\ude00' + '\\u00e9'"), "\xF0\x9F\x98\x80\xC3\xA9");
    // Lone surrogates become U+FFFD.
    EXPECT_EQ(eval("'a\\ud800b\\udc00'"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // Both halves are present but in the wrong order, so they do not pair up and each is replaced.
    EXPECT_EQ(eval("'\\udc00\\ud800'"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // Invalid UTF-8 from the caller is replaced, never passed on.
    EXPECT_EQ(eval("'\xFF' + 'x'"), "\xEF\xBF\xBDx");
    EXPECT_EQ(eval("'\xE2\x82' + 'x'"), "\xEF\xBF\xBDx");  // a cut-short sequence is one replacement
    EXPECT_EQ(eval("getField('n\xC3\xA4me').name", s), "n\xC3\xA4me");
    EXPECT_EQ(eval("var e = '\xF0\x9F\x98\x80'; e.length + e"), "2\xF0\x9F\x98\x80");
}

TEST(Run, ChangedFieldsInFieldOrderOnce) {
    Inputs s;
    for (int i = 0; i < 6; ++i) s.fields.push_back(jstest::text_field("f" + std::to_string(i), {"x"}));
    // f5 is written first and again last. The output still lists f2 before it, and f5 once with
    // its final value.
    RunOutput out = run_with("getField('f5').value = 'a'; getField('f2').value = 'b'; getField('f5').value = 'c';", s);
    ASSERT_FALSE(out.error);
    ASSERT_EQ(out.changed_fields.size(), 2u);
    EXPECT_EQ(out.changed_fields[0].name, "f2");
    EXPECT_EQ(out.changed_fields[0].value, std::vector<std::string>{"b"});
    EXPECT_EQ(out.changed_fields[1].name, "f5");
    EXPECT_EQ(out.changed_fields[1].value, std::vector<std::string>{"c"});
}

TEST(Run, NothingSurvivesBetweenRuns) {
    // The change to Math shows that built-in objects are fresh in each run too, not just the
    // script's own variables.
    EXPECT_EQ(eval("var kept = 1; Math.kept = 2; undefined"), "undefined");
    EXPECT_EQ(eval("typeof kept + typeof Math.kept"), "undefinedundefined");
}

TEST(Effects, UrlSchemes) {
    EXPECT_TRUE(url_scheme_allowed("https://example.org/"));
    // The scheme is compared without regard to case.
    EXPECT_TRUE(url_scheme_allowed("HTTP://example.org/"));
    EXPECT_TRUE(url_scheme_allowed("mailto:a@example.org"));
    EXPECT_FALSE(url_scheme_allowed("file:///etc/passwd"));
    EXPECT_FALSE(url_scheme_allowed("javascript:alert(1)"));
    EXPECT_FALSE(url_scheme_allowed("/relative"));
    // A leading blank is not trimmed, so the address is refused although its scheme would be
    // allowed.
    EXPECT_FALSE(url_scheme_allowed(" https://x"));
}

}  // namespace
}  // namespace qw::js
