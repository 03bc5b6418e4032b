/*
 * Runs scripts against a filled form and checks what reaches the document, the undo list and the
 * caller. Three tests cover the helpers alone: choosing the fields a reset touches, taking reset
 * requests out of the script's effects, and rebuilding the field table after a run. The others
 * call run_javascript on a session and read the document afterwards. Value changes and resets
 * become a single undoable edit, other effects go back to the caller, and errors in a script are
 * part of a successful result.
 */
#include <gtest/gtest.h>

#include "quirewell/engine/javascript.hpp"
#include "quirewell/engine/session.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// A one-page form: name, addr.city, addr.zip (children of addr) and address, all filled; the
// address fields default to empty.
std::string address_form() {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 14 0 R] /NeedAppearances true >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 12 0 R 13 0 R 14 0 R] >>");
    b.add(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [10 10 100 30] /F 4 /P 3 0 R >>");
    // addr has no widget of its own and is absent from the page's /Annots. It only groups its
    // children, whose full names join the parts with a dot, as in addr.city.
    b.add(11, "<< /FT /Tx /T (addr) /Kids [12 0 R 13 0 R] >>");
    b.add(12, "<< /Type /Annot /Subtype /Widget /Parent 11 0 R /T (city) /V (Paris) /Rect [10 40 100 60] /F 4 /P 3 0 R >>");
    b.add(13, "<< /Type /Annot /Subtype /Widget /Parent 11 0 R /T (zip) /V (75001) /Rect [10 70 100 90] /F 4 /P 3 0 R >>");
    b.add(14, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (address) /V (Main St) /Rect [10 100 100 120] /F 4 /P 3 0 R >>");
    return b.build();
}

// Opens the address form in a session of its own, so each test starts from unedited values and an
// empty undo list.
struct Form {
    Session session;
    DocId id = 0;
    Form() {
        auto opened = session.open("form.pdf", std::nullopt, shared(address_form()), std::nullopt);
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(opened);
        id = opened.value_or(0);
    }
    const OpenDocument& doc() { return *session.find(id); }
    // Gives the field's first value, or an empty string if it has none. An unknown name also gives
    // an empty string but fails the test, so a misspelt name cannot pass as a cleared field.
    std::string value(std::string_view name) {
        for (const forms::FormField& f : *doc().fields())
            if (f.name == name) return f.value.empty() ? std::string() : f.value.front();
        ADD_FAILURE() << "no field " << name;
        return {};
    }
};

TEST(RunJavaScript, FieldNamesAndPrefixesSelectResets) {
    // addr.city is listed twice, yet the results below hold it once.
    const std::vector<std::string> names{"addr", "addr.city", "addr.zip", "address", "name", "addr.city"};
    struct Case {
        std::vector<std::string> requested;
        std::vector<std::string> selected;
    };
    // A request matches a whole name or a parent followed by a dot: addr takes in addr.city but
    // not address, while add and addr. match nothing. Results do not follow the order of the
    // request, as name and addr.zip come back with addr.zip first, and a repeated request selects
    // its field once.
    const Case cases[] = {
        {{"addr"}, {"addr", "addr.city", "addr.zip"}},
        {{"name", "addr.zip"}, {"addr.zip", "name"}},
        {{"addr."}, {}},
        {{"add"}, {}},
        {{"nothing"}, {}},
        {{"address", "address"}, {"address"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(select_reset_fields(names, c.requested), c.selected) << fmt::format("{}", fmt::join(c.requested, ","));
}

TEST(RunJavaScript, ResetRequestsAreTakenOutInOrder) {
    std::vector<js::Effect> effects{js::effect::Beep{}, js::effect::ResetForm{{"a"}}, js::effect::LaunchUrl{"x"},
                                    js::effect::ResetForm{}};
    // The call changes the list it is given: the resets move to the result, and the remaining
    // effects keep their order.
    const auto resets = take_reset_requests(effects);
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].fields, std::vector<std::string>{"a"});
    // A reset without names is kept as a request with an empty list, which a run treats as every
    // field.
    EXPECT_TRUE(resets[1].fields.empty());
    EXPECT_EQ(effects, (std::vector<js::Effect>{js::effect::Beep{}, js::effect::LaunchUrl{"x"}}));
}

TEST(RunJavaScript, TableAfterRunKeepsTheOrderGivenToTheScript) {
    js::HostField a, b, c;
    a.name = "a", b.name = "b", c.name = "c";
    js::HostField b2 = b;
    b2.value = {"new"};
    js::HostField stranger;
    stranger.name = "z";
    const std::vector<js::HostField> before{a, b, c};
    // The earlier table decides order and membership. b takes its new value, a and c stay because
    // the run did not return them, and z is dropped because it was not there before.
    EXPECT_EQ(table_after_run(before, std::vector<js::HostField>{stranger, b2}), (std::vector<js::HostField>{a, b2, c}));
}

TEST(RunJavaScript, TurnedOffChangesNothing) {
    Form f;
    f.session.javascript_off = true;
    auto out = run_javascript(f.session, f.id, "this.getField('name').value = 'Bob';", std::nullopt);
    // A switched-off engine is reported as a failed call, unlike an error inside a script, which
    // comes back within the result.
    ASSERT_FALSE(out);
    EXPECT_EQ(to_string(out.error()), "JavaScript is turned off (Preferences \u25B8 JavaScript)");
    EXPECT_EQ(f.value("name"), "Ann");
    EXPECT_EQ(f.doc().change_counter(), 0u);
}

TEST(RunJavaScript, ConsoleOutputAndErrorsAreData) {
    struct Case {
        const char* script;
        std::vector<std::string> console;
        bool error;
    };
    // The second script throws while running and the third does not parse; both must be reported
    // the same way. Without a target field the event is named Console and has type Doc.
    const Case cases[] = {
        {"console.println('hello'); console.println(event.name + ' ' + event.type);", {"hello", "Console Doc"}, false},
        {"throw new Error('bad input');", {}, true},
        {"this.getField('name').value = ;", {}, true},
    };
    for (const Case& c : cases) {
        Form f;
        auto out = run_javascript(f.session, f.id, c.script, std::nullopt);
        ASSERT_TRUE(out) << to_string(out.error());
        EXPECT_EQ(out->console_lines, c.console) << c.script;
        EXPECT_EQ(out->error.has_value(), c.error) << c.script;
        if (c.error) {
            EXPECT_FALSE(out->error->empty());
        }
        // A run that changes no value leaves no undo step and does not move the change counter.
        EXPECT_TRUE(f.doc().edit_state()->undo.empty()) << c.script;
        EXPECT_EQ(f.doc().change_counter(), 0u) << c.script;
        EXPECT_EQ(f.value("name"), "Ann");
    }
}

TEST(RunJavaScript, TargetFieldRunsAsItsMouseUp) {
    Form f;
    // Naming a field as the last argument changes the event the script sees: Mouse Up, with that
    // field as target.
    auto out = run_javascript(f.session, f.id, "console.println(event.name + ' ' + event.targetName);", "address");
    ASSERT_TRUE(out) << to_string(out.error());
    EXPECT_EQ(out->console_lines, std::vector<std::string>{"Mouse Up address"});
}

TEST(RunJavaScript, ValueAndPrefixResetBecomeOneEdit) {
    Form f;
    // The script asks for three things: a value change, a reset by parent name and a link. The
    // first two change the document; the link is only handed back.
    auto out = run_javascript(f.session, 
        f.id, "this.getField('name').value = 'Bob'; this.resetForm(['addr']); app.launchURL('https://example.org');",
        std::nullopt);
    ASSERT_TRUE(out) << to_string(out.error());
    // The message is evaluated only when the check fails, so the error is not dereferenced while
    // it is empty.
    EXPECT_FALSE(out->error) << *out->error;
    EXPECT_EQ(out->effects, std::vector<js::Effect>{js::effect::LaunchUrl{"https://example.org"}})
        << "requests other than resets come back untouched";
    // The new name and the cleared address parts share one step, so the single undo below restores
    // Ann and Paris together.
    ASSERT_EQ(f.doc().edit_state()->undo.size(), 1u);
    EXPECT_EQ(f.doc().edit_state()->undo[0].label, "Run JavaScript");
    EXPECT_EQ(f.value("name"), "Bob");
    EXPECT_EQ(f.value("addr.city"), "");
    EXPECT_EQ(f.value("addr.zip"), "");
    // address merely starts with the same letters as addr and is not its child, so the reset
    // leaves it alone.
    EXPECT_EQ(f.value("address"), "Main St");

    ASSERT_TRUE(f.session.undo(f.id));
    EXPECT_EQ(f.value("name"), "Ann");
    EXPECT_EQ(f.value("addr.city"), "Paris");
}

TEST(RunJavaScript, ResetWithoutNamesResetsEveryField) {
    Form f;
    auto out = run_javascript(f.session, f.id, "this.resetForm();", std::nullopt);
    ASSERT_TRUE(out) << to_string(out.error());
    // The reset was carried out by the run, so it is not also handed to the caller.
    EXPECT_TRUE(out->effects.empty());
    ASSERT_EQ(f.doc().edit_state()->undo.size(), 1u);
    // None of the fields has a default value, so a reset leaves each of them empty.
    for (const char* name : {"name", "addr.city", "addr.zip", "address"}) EXPECT_EQ(f.value(name), "") << name;
}

TEST(RunJavaScript, MissingAndReadOnlyDocumentsAreRefused) {
    Form f;
    auto missing = run_javascript(f.session, f.id + 1, "1", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), Error::no_such_document());

    Session s;
    // The failing loader leaves the document open but read-only, and its reason becomes the text
    // of the refusal.
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    const DocId id = *s.open("form.pdf", std::nullopt, shared(address_form()), std::nullopt);
    auto refused = run_javascript(s, id, "1", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error::not_editable("the password is incorrect"));
}

}  // namespace
}  // namespace qw::engine
