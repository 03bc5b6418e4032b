// Another PDF file whose pages are about to be copied: parsed without a password, then checked
// for whether its security settings allow its pages to be copied.
#pragma once

#include <cstddef>
#include <string_view>

#include "quirewell/cos/document.hpp"
#include "quirewell/engine/error.hpp"

namespace qw::engine {

// Permission bits (/P) of which either allows copying pages: modify contents, assemble.
constexpr std::int32_t kPermissionModify = 1 << 3;
constexpr std::int32_t kPermissionAssemble = 1 << 10;

// Opened without owner access, with a /P that grants none of `bits`.
bool restricts(const cos::Document& document, std::uint32_t bits);

// The parsed file, or CouldNotUse with the file's name: unreadable, password-protected, or its
// security settings don't allow copying pages. `loader` replaces the parser in tests.
Result<cos::Document> load_page_source(std::string_view name, cos::SharedBytes bytes, const Loader& loader = {});

// The file's page count after the same checks; a page-count failure is Error::Pages.
Result<std::size_t> open_page_source(std::string_view name, cos::SharedBytes bytes, const Loader& loader = {});

}  // namespace qw::engine
