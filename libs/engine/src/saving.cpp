#include "quirewell/engine/session.hpp"

namespace qw::engine {

namespace {
Error not_yet() { return Error::other("not available in this build"); }
}  // namespace

Result<void> Session::apply(DocId, EditOp) { return std::unexpected(not_yet()); }
Result<std::string> Session::undo(DocId) { return std::unexpected(not_yet()); }
Result<std::string> Session::redo(DocId) { return std::unexpected(not_yet()); }
Result<void> Session::rewrite_and_reopen(OpenDocument&, ChangeKind) { return std::unexpected(not_yet()); }
Result<cos::SharedBytes> Session::save_incremental(DocId) { return std::unexpected(not_yet()); }
Result<cos::SharedBytes> Session::save_rewritten(DocId) { return std::unexpected(not_yet()); }
Result<void> Session::mark_saved(DocId, cos::SharedBytes, std::optional<std::string>) { return std::unexpected(not_yet()); }
Result<void> Session::adopt_signed(DocId, cos::SharedBytes, std::optional<std::string>) { return std::unexpected(not_yet()); }
Result<cos::SharedBytes> Session::sign(DocId, const sign::DigitalId&, sign::SignRequest) { return std::unexpected(not_yet()); }
std::string Session::signing_time() const { return {}; }
std::expected<DocId, std::string> Session::open_revision(DocId, std::uint32_t) { return std::unexpected("not available"); }
Result<void> Session::revert(DocId) { return std::unexpected(not_yet()); }
std::vector<AutosaveCandidate> Session::autosave_candidates() { return {}; }
cos::WriteOptions Session::save_options() const { return {}; }
Result<cos::SharedBytes> write_new_document(const std::function<std::int64_t()>&, const cos::Document&) {
    return std::unexpected(not_yet());
}

}  // namespace qw::engine
