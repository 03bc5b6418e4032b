/*
 * Checks the engine's Error type, which carries either its own message or an error of a lower
 * layer, and the guards that turn exceptions into results. A wrapped error prints the lower
 * layer's text and passes its kind on as a Cause, so a front end can react without reading the
 * message. The guards differ in what they return: guarded gives the bare text, guarded_result an
 * Error with a cause, and load_guarded keeps a refused file apart from a loader that threw.
 */
#include "quirewell/engine/error.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "quirewell/annot/error.hpp"
#include "quirewell/create/create.hpp"
#include "quirewell/edit/error.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/outline.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/sign/error.hpp"
#include "quirewell/xfdf/xfdf.hpp"

namespace qw::engine {
namespace {

// Details are put into the sentence as given. An empty one leaves the colon and the space after it
// in place, as not_editable("") shows. With two arguments, message joins them with a colon: "Page
// 2" and "no text" give "Page 2: no text".
TEST(EngineError, PrintsInTheSystemsWords) {
    const struct {
        Error error;
        std::string_view text;
    } cases[] = {
        {Error::no_such_document(), "no such document"},
        {Error::not_editable(""), "this document can't be edited: "},
        {Error::not_permitted("comments"),
         "the document's security settings don't allow comments; open it with the owner password to make this "
         "change"},
        {Error::message("plain"), "plain"},
        {Error::message("Page 2", "no text"), "Page 2: no text"},
        {Error::form_data(xfdf::Error::no_match()), "nothing in the file matches this document"},
        {Error::form_data(xfdf::Error::unknown_format()), "this file isn't XFDF, FDF, XML or text form data"},
        {Error::write_failed("disk full"), "the edited document could not be written: disk full"},
        {Error::reopen_failed("bad"), "the edited document could not be reopened: bad"},
        {Error::could_not_use("x.pdf: it is password-protected"), "couldn't use x.pdf: it is password-protected"},
        {Error::nothing_to_undo(), "nothing to undo"},
        {Error::nothing_to_redo(), "nothing to redo"},
        {Error::in_signed_document("Rotate page"),
         "Rotate page isn't possible in a signed document: it would rewrite the file and invalidate the signatures"},
        {Error::signed_rewrite(),
         "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)"},
        {Error::protection("the document isn't protected"), "the document isn't protected"},
        {Error::edit(edit::Error::message("no such item")), "no such item"},
        {Error::other("JavaScript is turned off (Preferences ▸ JavaScript)"),
         "JavaScript is turned off (Preferences ▸ JavaScript)"},
    };
    // Prints through the fmt formatter, while the tests below mostly use to_string.
    for (const auto& c : cases) EXPECT_EQ(fmt::format("{}", c.error), c.text);
}

// The wrapper adds no prefix of its own. The expected text is taken from the lower layer's
// to_string, so new wording there doesn't break this test.
TEST(EngineError, WrappedErrorsPrintTheirOwnText) {
    const auto pages = organize::Error::no_such_page(7);
    EXPECT_EQ(to_string(Error::pages(pages)), organize::to_string(pages));
    const auto comments = annot::Error::no_such_comment(1, 2);
    EXPECT_EQ(to_string(Error::comments(comments)), annot::to_string(comments));
    const auto field = forms::Error::no_such_field("\"Total\"");
    EXPECT_EQ(to_string(Error::forms(field)), forms::to_string(field));
}

// The kinds of the lower layers carry through as the cause a front end acts on.
TEST(EngineError, WrappedKindsGiveTheCause) {
    // A sign error built from a forms error looks through both layers, so read_only still ends as
    // Permission. Errors that carry only text, such as Error::sign("text only"), have no kind to
    // translate and give Failed. Both read_only and locked become Permission, so the cause alone
    // doesn't tell them apart.
    const struct {
        Error error;
        Cause cause;
    } cases[] = {
        {Error::forms(forms::Error::no_such_field("\"A\"")), Cause::NotFound},
        {Error::forms(forms::Error::invalid_value("\"A\" is a check box: use true or false")), Cause::InvalidArgument},
        {Error::forms(forms::Error::read_only("\"A\"")), Cause::Permission},
        {Error::forms(forms::Error::locked("A is locked: unlock it first")), Cause::Permission},
        {Error::forms(forms::Error::unsupported("kids")), Cause::Unsupported},
        {Error::forms(forms::Error::from_pdf(cos::Error::not_dictionary({3, 0}))), Cause::Damaged},
        {Error::comments(annot::Error::no_such_comment(0, 4)), Cause::NotFound},
        {Error::comments(annot::Error::locked()), Cause::Permission},
        {Error::comments(annot::Error::invalid_value("invalid style")), Cause::InvalidArgument},
        {Error::comments(annot::Error::limit("the drawing is too large to erase")), Cause::Limit},
        {Error::comments(annot::Error::cant_restyle("Sound")), Cause::Unsupported},
        {Error::sign(sign::Error::already_signed("the field A is already signed")), Cause::Permission},
        {Error::sign(sign::Error::not_found("there is no signature field A")), Cause::NotFound},
        {Error::sign(sign::Error::from_forms(forms::Error::read_only("\"A\""))), Cause::Permission},
        {Error::sign(sign::Error::limit("the document is too large to sign")), Cause::Limit},
        {Error::sign("text only"), Cause::Failed},
        {Error::create(create::Error::file("a.png", "damaged PNG file")), Cause::Damaged},
        {Error::create(create::Error::text("no pages")), Cause::Failed},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.cause(), c.cause) << to_string(c.error);
    // Wrapped twice, the text still comes out as given, with nothing added by either layer.
    const auto wrapped = sign::Error::from_forms(forms::Error::invalid_value("as given"));
    EXPECT_EQ(to_string(Error::sign(wrapped)), "as given");
    EXPECT_EQ(to_string(Error::create(create::Error::file("a.png", "damaged PNG file"))), "a.png: damaged PNG file");
}

TEST(EngineGuard, ExceptionsBecomeTheirText) {
    // The explicit return type is needed because a lambda that only throws would otherwise return
    // void, and the result would hold no int.
    EXPECT_EQ(guarded([]() -> int { throw std::runtime_error("boom"); }).error(), "boom");
    // A thrown int is no std::exception and has no text to take over, so a fixed one stands in.
    EXPECT_EQ(guarded([]() -> int { throw 42; }).error(), "unknown error");
    EXPECT_EQ(guarded([] { return 5; }).value(), 5);
    // A callable that returns nothing still gives a result that can be asked whether it succeeded.
    EXPECT_TRUE(guarded([] {}).has_value());
}

TEST(EngineGuard, EscapedExceptionsHaveACause) {
    // Running out of memory is a Limit, not a crash, and its text leaves out the action's name.
    const auto limit = guarded_result("rotating", []() -> Result<int> { throw std::bad_alloc(); });
    EXPECT_EQ(limit.error().cause(), Cause::Limit);
    EXPECT_EQ(to_string(limit.error()), "there was not enough memory to finish this; nothing was changed");
    // Other exceptions count as Crashed, with the action's name in front and the exception's text
    // in brackets. Both messages say that nothing was changed, which is true only if the guarded
    // work leaves the caller's document alone until it has succeeded.
    const auto crash = guarded_result("rotating", []() -> Result<int> { throw std::runtime_error("boom"); });
    EXPECT_EQ(crash.error().cause(), Cause::Crashed);
    EXPECT_EQ(to_string(crash.error()), "rotating failed unexpectedly (boom); nothing was changed");
    EXPECT_EQ(Error::no_such_document().cause(), Cause::NotFound);
    EXPECT_EQ(Error::signed_rewrite().cause(), Cause::Permission);
    EXPECT_EQ(Error::message("x").cause(), Cause::Failed);
    // Causes print in snake case, unlike the names of the enumerators.
    EXPECT_EQ(to_string(Cause::InvalidArgument), "invalid_argument");
}

TEST(EngineGuard, LoadSeparatesErrorsFromPanics) {
    // The block is empty. The first call never looks at it, because its loader throws at once; the
    // second needs it to be no valid PDF.
    auto bytes = std::make_shared<const qw::cos::ByteBlock>();
    // The third argument replaces the loader, which gives the test an exception without needing a
    // file that causes one.
    const auto thrown = load_guarded(bytes, std::nullopt, [](auto, auto) -> cos::Result<cos::Document> {
        throw std::runtime_error("boom");
    });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(std::get<LoadPanic>(thrown.error()).text, "boom");

    // Without a third argument the default loader runs. It returns an error for the empty input
    // instead of throwing, so the result holds a cos::Error and not a LoadPanic.
    const auto refused = load_guarded(bytes, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<cos::Error>(refused.error()));
}

}  // namespace
}  // namespace qw::engine
