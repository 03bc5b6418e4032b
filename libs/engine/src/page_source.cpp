/*
 * Loads another file as a source of pages and refuses it when its permissions rule that out.
 * open_page_source builds on load_page_source and adds the page count; failures along the way are
 * reported with the file's name, except errors of the count itself.
 */
#include "quirewell/engine/page_source.hpp"

#include <fmt/format.h>

#include "quirewell/crypt/security.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::engine {

namespace {

// A panic's own text is left out, and a missing password gets its own wording, since no password
// is passed when loading.
struct FailureText {
    std::string_view name;
    std::string operator()(const LoadPanic&) const { return fmt::format("{}: the file could not be read", name); }
    std::string operator()(const cos::Error& e) const {
        if (e.kind == cos::Error::Kind::PasswordRequired) return fmt::format("{}: it is password-protected", name);
        return fmt::format("{}: {}", name, cos::to_string(e));
    }
};

}  // namespace

// True when none of `bits` is granted; one of them is enough to pass. With modify and assemble
// asked for, a file granting just assemble isn't restricted. Unencrypted files and those not
// opened with the user password never are.
bool restricts(const cos::Document& document, std::uint32_t bits) {
    const cos::HandlerRef& handler = document.read_handler();
    if (!handler || !handler->opened_with_user_password) return false;
    return (static_cast<std::uint32_t>(handler->params.p) & bits) == 0;
}

Result<cos::Document> load_page_source(std::string_view name, cos::SharedBytes bytes, const Loader& loader) {
    auto loaded = load_guarded(std::move(bytes), std::nullopt, loader);
    if (!loaded) return std::unexpected(Error::could_not_use(std::visit(FailureText{name}, loaded.error())));
    if (restricts(*loaded, static_cast<std::uint32_t>(kPermissionModify | kPermissionAssemble)))
        return std::unexpected(
            Error::could_not_use(fmt::format("{}: its security settings don't allow copying pages", name)));
    return std::move(*loaded);
}

Result<std::size_t> open_page_source(std::string_view name, cos::SharedBytes bytes, const Loader& loader) {
    auto document = load_page_source(name, std::move(bytes), loader);
    if (!document) return std::unexpected(std::move(document.error()));
    // The page walk reads objects lazily, so it runs guarded as well.
    auto count = guarded([&] { return organize::page_count(*document); });
    // The outer failure is an exception caught by guarded, the inner one an error from page_count.
    if (!count) return std::unexpected(Error::could_not_use(fmt::format("{}: the file could not be read", name)));
    if (!*count) return std::unexpected(Error::pages(std::move(count->error())));
    return **count;
}

}  // namespace qw::engine
