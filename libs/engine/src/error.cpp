/*
 * Brings the errors of the individual libraries into one engine Error and turns that into a cause
 * and a sentence for the user. The factory functions take the library's text at once and, for
 * comments, forms, signing and creation, its cause too; cause() and to_string() later read only
 * what was stored. Exceptions join the same path through the functions that rethrow the current
 * one, which must run inside a catch handler. Loading a document keeps a thrown exception apart
 * from an ordinary refusal.
 */
#include "quirewell/engine/error.hpp"

#include "quirewell/annot/error.hpp"
#include "quirewell/create/create.hpp"
#include "quirewell/edit/error.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/outline.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/sign/error.hpp"
#include "quirewell/xfdf/xfdf.hpp"

#include <new>
#include <stdexcept>

namespace qw::engine {

namespace {

// Flattens each form of payload to one string for to_string(). No payload gives an empty string,
// which the SignedRewrite message tests for.
struct WrappedText {
    std::string operator()(const std::monostate&) const { return {}; }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(const Error::Context& c) const { return fmt::format("{}: {}", c.context, c.text); }
    std::string operator()(const Error::Wrapped& w) const { return w.text; }
};

}  // namespace

std::string_view to_string(Cause cause) {
    switch (cause) {
        case Cause::NotFound: return "not_found";
        case Cause::InvalidArgument: return "invalid_argument";
        case Cause::Permission: return "permission";
        case Cause::Damaged: return "damaged";
        case Cause::Limit: return "limit";
        case Cause::Cancelled: return "cancelled";
        case Cause::Crashed: return "crashed";
        case Cause::Unsupported: return "unsupported";
        case Cause::Io: return "io";
        // Leaves the switch so that Failed and any value outside the enum share the return below.
        case Cause::Failed: break;
    }
    return "failed";
}

Cause cause_of(const cos::Error& error) {
    using K = cos::Error::Kind;
    switch (error.kind) {
        case K::PasswordRequired:
        // Both password errors count as a lack of permission here, whereas the signing errors
        // below treat a wrong password as an invalid argument.
        case K::WrongPassword: return Cause::Permission;
        case K::UnsupportedSecurity: return Cause::Unsupported;
        case K::NoUpdate: return Cause::Failed;
        // A decode error is the one kind that needs a second look: its failure field separates a
        // limit or an unsupported feature from real damage.
        case K::Decode:
            switch (error.failure) {
                case cos::Failure::Limit: return Cause::Limit;
                case cos::Failure::Unsupported: return Cause::Unsupported;
                default: return Cause::Damaged;
            }
        case K::NotPdf:
        case K::Syntax:
        case K::MissingObject:
        case K::NotDictionary: break;
    }
    return Cause::Damaged;
}

Cause cause_of(const annot::Error& error) {
    using K = annot::Error::Kind;
    switch (error.kind) {
        case K::NoPageTree: return Cause::Damaged;
        case K::PageNotFound:
        case K::NoSuchComment: return Cause::NotFound;
        case K::Locked: return Cause::Permission;
        case K::InvalidValue: return Cause::InvalidArgument;
        case K::Unsupported:
        case K::CantRestyle: return Cause::Unsupported;
        case K::Limit: return Cause::Limit;
        // A PDF error passed up through this library keeps the cause it had underneath, so a wrong
        // password still comes out as Permission.
        case K::Pdf: return cause_of(error.pdf);
    }
    return Cause::Failed;
}

Cause cause_of(const forms::Error& error) {
    using K = forms::Error::Kind;
    switch (error.kind) {
        case K::NoFields:
        case K::NoSuchField:
        case K::NotFound: return Cause::NotFound;
        case K::ReadOnly:
        case K::Locked: return Cause::Permission;
        case K::InvalidValue: return Cause::InvalidArgument;
        case K::Unsupported: return Cause::Unsupported;
        case K::Pdf: return cause_of(error.pdf);
    }
    return Cause::Failed;
}

Cause cause_of(const sign::Error& error) {
    using K = sign::Error::Kind;
    switch (error.kind) {
        case K::Malformed: return Cause::Damaged;
        case K::Unsupported: return Cause::Unsupported;
        case K::WrongPassword:
        case K::InvalidValue: return Cause::InvalidArgument;
        case K::NotFound: return Cause::NotFound;
        case K::AlreadySigned: return Cause::Permission;
        case K::Limit: return Cause::Limit;
        case K::Damaged: return Cause::Damaged;
        case K::Crypto:
        case K::Internal: return Cause::Failed;
        // This can go down two levels: a signing error that holds a forms error that holds a PDF
        // error ends with the cause of the PDF error.
        case K::Forms: return cause_of(error.forms);
        case K::Pdf: return cause_of(error.pdf);
    }
    return Cause::Failed;
}

Cause cause_of(const create::Error& error) {
    // A named input file the library could not read; other refusals give their reason in the text.
    return error.kind == create::Error::Kind::File ? Cause::Damaged : Cause::Failed;
}

// The most specific source wins: a cause given explicitly, then the one stored with a wrapped
// library error, then a guess from the kind. A Pages error has no stored cause and no case of its
// own, so it ends as Failed.
Cause Error::cause() const {
    if (given_cause) return *given_cause;
    if (const auto* wrapped = std::get_if<Wrapped>(&payload); wrapped && wrapped->cause) return *wrapped->cause;
    switch (kind) {
        case Kind::NoSuchDocument: return Cause::NotFound;
        case Kind::NotEditable: return Cause::Unsupported;
        case Kind::NotPermitted:
        case Kind::InSignedDocument:
        case Kind::SignedRewrite: return Cause::Permission;
        case Kind::ReopenFailed: return Cause::Damaged;
        case Kind::CouldNotUse:
        case Kind::NothingToUndo:
        case Kind::NothingToRedo: return Cause::InvalidArgument;
        default: return Cause::Failed;
    }
}

// The empty second member means no cause is known; cause() then falls back to the kind.
Error Error::pages(const organize::Error& e) { return {Kind::Pages, Wrapped{organize::to_string(e), {}}}; }
Error Error::bookmarks(const organize::OutlineError& e) {
    return {Kind::Bookmarks, Wrapped{organize::to_string(e), {}}};
}
Error Error::comments(const annot::Error& e) { return {Kind::Comments, Wrapped{annot::to_string(e), cause_of(e)}}; }
Error Error::forms(const forms::Error& e) { return {Kind::Forms, Wrapped{forms::to_string(e), cause_of(e)}}; }
Error Error::redact(const redact::Error& e) { return {Kind::Redact, Wrapped{redact::to_string(e), {}}}; }
Error Error::form_data(const FormDataError& e) { return {Kind::FormData, Wrapped{xfdf::to_string(e), {}}}; }
Error Error::edit(const edit::Error& e) { return {Kind::Edit, Wrapped{edit::to_string(e), {}}}; }
Error Error::sign(const sign::Error& e) { return {Kind::Sign, Wrapped{sign::to_string(e), cause_of(e)}}; }
Error Error::create(const create::Error& e) { return {Kind::Create, Wrapped{e.display(), cause_of(e)}}; }

// The message promises that nothing was changed, so it suits only operations that leave their
// state untouched when they throw. The explicit cause is needed because Kind::Other alone would
// read as Failed.
Error Error::crashed(std::string_view operation, std::string_view what) {
    return {Kind::Other, fmt::format("{} failed unexpectedly ({}); nothing was changed", operation, what),
            Cause::Crashed};
}

// Call it only from a catch handler: a bare throw with no exception in flight ends the program.
Error current_exception_error(std::string_view operation) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory gets its own error, without the name of the operation or the
        // exception's text.
        return Error::out_of_memory();
    } catch (...) {
    }
    // The inner handler has finished, but the caller's is still active, so the exception can be
    // thrown a second time to read its text.
    return Error::crashed(operation, current_exception_text());
}

// The view points into this error's payload and must not outlive it. A Context gives its text
// without the context, and a wrapped library error gives nothing.
std::string_view Error::text() const {
    if (const auto* s = std::get_if<std::string>(&payload)) return *s;
    if (const auto* c = std::get_if<Context>(&payload)) return c->text;
    return {};
}

std::string to_string(const Error& error) {
    using K = Error::Kind;
    const std::string inner = std::visit(WrappedText{}, error.payload);
    switch (error.kind) {
        case K::NoSuchDocument: return "no such document";
        case K::NotEditable: return fmt::format("this document can't be edited: {}", inner);
        case K::NotPermitted:
            return fmt::format(
                "the document's security settings don't allow {}; open it with the owner password to make this "
                "change",
                inner);
        case K::WriteFailed: return fmt::format("the edited document could not be written: {}", inner);
        case K::ReopenFailed: return fmt::format("the edited document could not be reopened: {}", inner);
        case K::CouldNotUse: return fmt::format("couldn't use {}", inner);
        case K::NothingToUndo: return "nothing to undo";
        case K::NothingToRedo: return "nothing to redo";
        case K::InSignedDocument:
            return fmt::format(
                "{} isn't possible in a signed document: it would rewrite the file and invalidate the signatures",
                inner);
        case K::SignedRewrite:
            // With a reason in the payload the sentence is built around it; without one, the
            // general advice to save incrementally is shown.
            if (!inner.empty())
                return fmt::format(
                    "this document is signed and {}: saving it would rewrite the whole file and invalidate its "
                    "signatures",
                    inner);
            return "this document is signed: rewriting it would invalidate its signatures (save it incrementally "
                   "instead)";
        // These kinds carry a complete message already, so it is shown unchanged.
        case K::Pages:
        case K::Bookmarks:
        case K::Comments:
        case K::Protection:
        case K::Forms:
        case K::Redact:
        case K::Print:
        case K::AltText:
        case K::FormData:
        case K::Edit:
        case K::Message:
        case K::Sign:
        case K::Optimize:
        case K::Create:
        case K::Other: return inner;
    }
    return inner;
}

// Has the same need for an active handler. Anything not derived from std::exception has no text to
// offer and becomes "unknown error".
std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

std::expected<cos::Document, LoadFailure> load_guarded(cos::SharedBytes bytes,
                                                       std::optional<std::string_view> password,
                                                       const Loader& loader) {
    auto loaded = guarded([&] {
        // An empty loader means the standard one. Only one branch runs, so the bytes are moved
        // once.
        return loader ? loader(std::move(bytes), password) : cos::Document::load(std::move(bytes), password);
    });
    // The outer result fails when the loader threw, the inner one when it returned an error. They
    // become different alternatives of LoadFailure, so a caller can still report the cause of a
    // cos::Error.
    if (!loaded) return std::unexpected(LoadFailure{LoadPanic{std::move(loaded.error())}});
    if (!*loaded) return std::unexpected(LoadFailure{std::move(loaded->error())});
    return std::move(**loaded);
}

// For an input or output error with a context, gives the system's words alone: "access denied"
// instead of "a.pdf: access denied". Every other error gets its full sentence.
std::string system_text(const Error& error) {
    const auto* file = std::get_if<Error::Context>(&error.payload);
    if (error.cause() == Cause::Io && file) return file->text;
    return to_string(error);
}

}  // namespace qw::engine
