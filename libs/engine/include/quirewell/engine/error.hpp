// The engine's one error type for operations on open documents, and the guard that turns an
// exception escaping a lower layer into an error.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/error.hpp"

// The lower layers' errors an engine error is made from; their headers declare them.
namespace qw::annot { struct Error; }
namespace qw::create { struct Error; }
namespace qw::edit { struct Error; }
namespace qw::forms { struct Error; }
namespace qw::organize { struct Error; struct OutlineError; }
namespace qw::redact { struct Error; }
namespace qw::sign { struct Error; }
namespace qw::xfdf { struct Error; }

namespace qw::engine {

// Errors of reading form-data files; the texts are the form-data library's.
using FormDataError = xfdf::Error;

// What a front end can do about a failure, beside the text people read.
enum class Cause : std::uint8_t {
    NotFound,         // the document, page, field or file named does not exist
    InvalidArgument,  // the request itself is wrong; ask differently
    Permission,       // the file's security, its signatures or the system refuse it
    Damaged,          // the file is too damaged for this
    Limit,            // memory or another bound ran out
    Cancelled,        // stopped on request
    Crashed,          // an unexpected failure inside; nothing was changed
    Unsupported,      // the document or feature does not allow it
    Io,               // reading or writing a file failed
    Failed,           // the operation failed for a reason the text gives
};

// "not_found", "invalid_argument", "permission", "damaged", "limit", "cancelled", "crashed",
// "unsupported", "io", "failed".
std::string_view to_string(Cause cause);

// The cause a lower layer's error kind stands for.
Cause cause_of(const cos::Error& error);
Cause cause_of(const annot::Error& error);
Cause cause_of(const forms::Error& error);
Cause cause_of(const sign::Error& error);
Cause cause_of(const create::Error& error);

struct Error {
    enum class Kind {
        NoSuchDocument,
        NotEditable,
        NotPermitted,
        Pages,
        Bookmarks,
        Comments,
        Protection,
        Forms,
        Redact,
        Print,
        AltText,
        FormData,
        Edit,
        Message,
        WriteFailed,
        ReopenFailed,
        CouldNotUse,
        NothingToUndo,
        NothingToRedo,
        Sign,
        Optimize,
        InSignedDocument,
        SignedRewrite,
        Create,
        Other,
    };

    // Message's optional context, printed before its text as "{context}: {text}".
    struct Context {
        std::string context;
        std::string text;
        friend bool operator==(const Context&, const Context&) = default;
    };

    // A lower layer's error as its text and the cause its kind stands for (none: the kind's).
    struct Wrapped {
        std::string text;
        std::optional<Cause> cause;
        friend bool operator==(const Wrapped&, const Wrapped&) = default;
    };

    using Payload = std::variant<std::monostate, std::string, Context, Wrapped>;

    Kind kind = Kind::Other;
    Payload payload;
    std::optional<Cause> given_cause;  // set where the kind alone does not tell

    // The given cause, else the one the kind or the wrapped error implies.
    Cause cause() const;

    static Error no_such_document() { return {Kind::NoSuchDocument, {}}; }
    static Error not_editable(std::string reason) { return {Kind::NotEditable, std::move(reason)}; }
    static Error not_permitted(std::string action) { return {Kind::NotPermitted, std::move(action)}; }
    static Error pages(const organize::Error& e);
    static Error bookmarks(const organize::OutlineError& e);
    static Error comments(const annot::Error& e);
    static Error protection(std::string text) { return {Kind::Protection, std::move(text)}; }
    static Error forms(const forms::Error& e);
    static Error redact(const redact::Error& e);
    static Error print(std::string text) { return {Kind::Print, std::move(text)}; }
    static Error alt_text(std::string text) { return {Kind::AltText, std::move(text)}; }
    static Error form_data(const FormDataError& e);
    static Error edit(const edit::Error& e);
    static Error message(std::string text) { return {Kind::Message, std::move(text)}; }
    static Error message(std::string context, std::string text) {
        return {Kind::Message, Context{std::move(context), std::move(text)}};
    }
    static Error write_failed(std::string text) { return {Kind::WriteFailed, std::move(text)}; }
    static Error reopen_failed(std::string text) { return {Kind::ReopenFailed, std::move(text)}; }
    static Error could_not_use(std::string text) { return {Kind::CouldNotUse, std::move(text)}; }
    static Error nothing_to_undo() { return {Kind::NothingToUndo, {}}; }
    static Error nothing_to_redo() { return {Kind::NothingToRedo, {}}; }
    static Error sign(std::string text) { return {Kind::Sign, std::move(text)}; }
    static Error sign(const sign::Error& e);
    // A document, image or page the create library could not make; its words.
    static Error create(const create::Error& e);
    static Error optimize(std::string text) { return {Kind::Optimize, std::move(text)}; }
    static Error in_signed_document(std::string label) { return {Kind::InSignedDocument, std::move(label)}; }
    static Error signed_rewrite() { return {Kind::SignedRewrite, {}}; }
    // A signed document that can only be saved whole, for `reason` (the file layer's words).
    static Error signed_rewrite(std::string reason) { return {Kind::SignedRewrite, std::move(reason)}; }
    // A file that could not be written or read: "{path}: {text}".
    static Error file(std::string path, std::string text) {
        return {Kind::Message, Context{std::move(path), std::move(text)}, Cause::Io};
    }
    // Out of memory: "there was not enough memory to finish this; nothing was changed".
    static Error out_of_memory() { return {Kind::Other, std::string(kOutOfMemoryText), Cause::Limit}; }
    // An exception that escaped `operation`: "{operation} failed unexpectedly ({what}); nothing was changed".
    static Error crashed(std::string_view operation, std::string_view what);

    static constexpr std::string_view kOutOfMemoryText =
        "there was not enough memory to finish this; nothing was changed";
    static Error other(std::string text) { return {Kind::Other, std::move(text)}; }
    // `text` as it stands, with the cause a front end acts on.
    static Error other(std::string text, Cause cause) { return {Kind::Other, std::move(text), cause}; }

    // The text payload of the text-carrying kinds (empty for the others).
    std::string_view text() const;

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);
// A file's error as the system words it, without the path (Error::file); to_string for the others.
std::string system_text(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

// ---- exceptions at the engine boundary ----

// The text of the exception being handled: its what(), else "unknown error". Call only inside a
// catch block.
std::string current_exception_text();

// The error for the exception being handled: std::bad_alloc is out_of_memory(), any other is
// crashed(operation, its text). Call only inside a catch block.
Error current_exception_error(std::string_view operation);

// Runs f, which returns a Result, turning an exception that escapes it into
// current_exception_error(operation).
template <typename F>
auto guarded_result(std::string_view operation, F&& f) -> std::invoke_result_t<F> {
    try {
        return std::invoke(std::forward<F>(f));
    } catch (...) {
        return std::unexpected(current_exception_error(operation));
    }
}

// Runs f, turning an exception that escapes it into its text.
template <typename F>
auto guarded(F&& f) -> std::expected<std::invoke_result_t<F>, std::string> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            std::invoke(std::forward<F>(f));
            return {};
        } else {
            return std::invoke(std::forward<F>(f));
        }
    } catch (...) {
        return std::unexpected(current_exception_text());
    }
}

// ---- the one guarded load of PDF bytes ----

// An exception that escaped the object layer while it read a file, with its text.
struct LoadPanic {
    std::string text;
    friend bool operator==(const LoadPanic&, const LoadPanic&) = default;
};

using LoadFailure = std::variant<cos::Error, LoadPanic>;

// How the object model is read from bytes; tests replace it to simulate a failing reader.
using Loader = std::function<cos::Result<cos::Document>(cos::SharedBytes, std::optional<std::string_view>)>;

// cos::Document::load (or the given loader) with exceptions caught.
std::expected<cos::Document, LoadFailure> load_guarded(cos::SharedBytes bytes,
                                                       std::optional<std::string_view> password,
                                                       const Loader& loader = {});

}  // namespace qw::engine

template <>
struct fmt::formatter<qw::engine::Error> : fmt::formatter<std::string> {
    auto format(const qw::engine::Error& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(qw::engine::to_string(e), ctx);
    }
};
