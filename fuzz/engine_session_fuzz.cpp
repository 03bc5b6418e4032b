// Opens arbitrary bytes in an engine session (no password, then a wrong one when they name
// encryption), asks every query, flips the display switches, and rebuilds after a change.
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "quirewell/create/extract.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/organize/boxes.hpp"
#include "quirewell/organize/organize.hpp"

namespace {

using namespace qw;

constexpr std::uint64_t kMaxPages = 3;   // pages whose paragraphs and images are read per input
constexpr std::uint64_t kMaxImages = 2;  // images exported per page

void query(engine::Session& session, engine::DocId id) {
    engine::OpenDocument* doc = session.find(id);
    if (!doc) __builtin_trap();
    (void)doc->page_boxes();
    (void)doc->repair_notes();
    (void)doc->display_title();
    (void)doc->redaction_mark_count();
    (void)doc->security_summary();
    const std::uint64_t pages = std::min<std::uint64_t>(doc->pages().size(), kMaxPages);
    for (std::uint64_t p = 0; p <= pages; ++p) {
        (void)doc->page_paragraphs(p);
        for (std::uint64_t i = 0; i <= kMaxImages; ++i) (void)doc->save_page_image(p, i);
    }
    session.set_comments_hidden(id, true);
    if (!doc->report().layers.empty()) session.set_layer_visible(id, 0, !doc->report().layers[0].visible);
    if (doc->edit_state()) {
        (void)organize::set_info_string(engine::DocumentAccess::edit_state(*doc)->document, "Title", "fuzz");
        const cos::SharedBytes old = doc->bytes();
        // A failed rebuild leaves the record as it was.
        if (!doc->rebuild() && doc->bytes() != old) __builtin_trap();
    }
    (void)session.stamp_caption("A");
    (void)session.now();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data, data + size));
    engine::Session session;
    session.hooks.clock = [] { return std::int64_t{1736035200}; };
    session.render_workers = 1;  // each handle parses the file again on its workers
    // A password matters only to bytes that name encryption (in a trailer or a cross-reference
    // stream's dictionary, never compressed): the second open of the others repeated the first.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool encrypted = text.find("Encrypt") != std::string_view::npos;
    engine::DocId last = 0;  // a failed open uses no identifier: each success takes the next one
    for (const engine::Password& password : {engine::Password{}, engine::Password{"wrong \xE9"}}) {
        if (password && !encrypted) break;
        auto id = engine::open_document_guarded(session, "fuzz.pdf", std::nullopt, bytes, password);
        if (!id) continue;
        if (*id != last + 1) __builtin_trap();
        last = *id;
        query(session, *id);
    }
    return 0;
}
