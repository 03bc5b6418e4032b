// Write access to an open document's state, for the engine's own sources and for tests that set a
// document up in ways no edit can. Front ends never include it: they read OpenDocument's views.
#pragma once

#include "quirewell/engine/session.hpp"

namespace qw::engine {

struct DocumentAccess {
    static std::optional<EditState>& edit_state(OpenDocument& d) { return d.edit_state_; }
    static std::string& name(OpenDocument& d) { return d.name_; }
    static std::optional<std::string>& path(OpenDocument& d) { return d.path_; }
    static bool& dirty(OpenDocument& d) { return d.dirty_; }
    static std::uint64_t& change_counter(OpenDocument& d) { return d.change_counter_; }
    static ScriptOutput& script_output(OpenDocument& d) { return d.script_output_; }
    static SharedSignatures& signatures(OpenDocument& d) { return d.signatures_; }
    static SharedSignatures& file_signatures(OpenDocument& d) { return d.file_signatures_; }
    static Inspector& inspector(OpenDocument& d) { return d.inspector_; }
    static Password& password(OpenDocument& d) { return d.password_; }
    static PageTextCache& page_text_cache(OpenDocument& d) { return d.page_text_cache_; }
    static const PageTextCache& page_text_cache(const OpenDocument& d) { return d.page_text_cache_; }
    static std::unique_ptr<render::WorkerPool>& render(OpenDocument& d) { return d.render_; }
    static const std::unique_ptr<render::WorkerPool>& render(const OpenDocument& d) { return d.render_; }
};

}  // namespace qw::engine
