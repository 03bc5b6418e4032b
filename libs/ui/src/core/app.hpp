// The application record: the whole state of the desktop program.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "core/doc_view.hpp"
#include "core/early_open.hpp"
#include "core/file_names.hpp"
#include "quirewell/ui/host.hpp"
#include "comments/comments_state.hpp"
#include "dialogs/page_dialogs_state.hpp"
#include "core/files_state.hpp"
#include "core/dialog_records_state.hpp"
#include "core/app_state.hpp"
#include "core/dialog_state.hpp"
#include "core/jobs_state.hpp"
#include "core/updates_state.hpp"
#include "core/recovery_state.hpp"
#include "core/settings_state.hpp"
#include "forms/forms_state.hpp"
#include "shell/shell_state.hpp"
#include "sign/sign_state.hpp"
#include "tools/tools_state.hpp"

namespace qw::ui {

namespace control {
struct ControlState;
}

struct App final : AppInterface {
    engine::Session session;
    std::vector<DocView> tabs;
    std::optional<std::size_t> active_tab;

    Mode mode;
    std::optional<Dialog> dialog;
    Modal modal_drawn = Modal::None;  // the modal the last frame drew
    Notice notice;
    Settings settings;                                // persisted
    Context* context = nullptr;                       // the toolkit, kept from the first frame on
    std::unique_ptr<control::ControlState> control;  // with --control

    // The named parts, each touched by its module, the wiring and tests.
    ShellState shell;
    FilesState files;
    RecoveryState recovery;
    UpdatesState updates;
    JobsState jobs;
    CommentsState comments;
    FormsState forms;
    SignState sign;
    PageDialogsState page_dialogs;
    DialogRecords dialog_records;  // the records of dialogs that keep their own
    ToolsState tools;

    // Runs a command of the table by id: execute_command unless a test replaces it.
    std::function<bool(App&, std::string_view)> dispatcher;

    // The active tab's view and document; none without an active tab.
    DocView* active_view();
    const DocView* active_view() const;
    const engine::OpenDocument* active_document() const;
    // The text becomes the notice.
    void post(std::string text) { notice = {std::move(text), 0.0}; }
    // The one modal that shows this frame (a pending password or close comes before an open dialog).
    Modal shown_modal() const;

    App();
    ~App() override;
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;

    // ---- documents and tabs (core/documents.cpp) ----
    // Opens a file in a new tab, or shows the tab that has it open already; a failure becomes the notice.
    void open_path(const std::string& path);
    // Makes the tab holding the file at `path` active; false when no tab holds it.
    bool show_open_tab(const std::string& path);
    // Opens file contents under a display name, converting images and text; a failure's text.
    std::expected<void, std::string> open_bytes(const std::string& name, std::optional<std::string> path,
                                                cos::SharedBytes bytes);
    // Opens contents that came without a path (a dropped file), named `name`.
    std::expected<void, std::string> open_bytes(const std::string& name, cos::SharedBytes bytes) {
        return open_bytes(name, std::nullopt, std::move(bytes));
    }
    // Opens PDF bytes in a new tab, or raises the password prompt; a failure's text.
    std::expected<void, std::string> open_document(const std::string& name, std::optional<std::string> path,
                                                   cos::SharedBytes bytes, engine::Password password);
    // Opens a file read and prepared apart from the session (EarlyOpens); a failure becomes the notice.
    void open_prepared(EarlyFile file);
    // The tab of a document just opened, or the password prompt; a failure's text.
    std::expected<void, std::string> show_opened(std::expected<engine::DocId, render::OpenError> opened,
                                                 const std::string& name, std::optional<std::string> path,
                                                 cos::SharedBytes bytes);
    // Answers the password prompt: a password retries the open, none cancels it.
    void finish_password_open(std::optional<std::string> password);
    // Closes the tab at `index` and its document; an index past the end does nothing.
    void close_tab(std::size_t index);

    // ---- editing (core/editing.cpp) ----
    // Applies an edit to the active tab's document as one undo step; a failure becomes the notice.
    bool apply_edit(engine::EditOp edit);
    void undo_or_redo(bool undo);
    void revert_active();
    // Saves a tab's document to its file, or to a chosen one when it has none or `always_ask`;
    // true when written and adopted.
    bool save_tab(std::size_t tab, bool always_ask);
    // Closes the tab, or asks first when its document has unsaved changes.
    void request_close_tab(std::size_t tab);
    // Closes every unchanged tab, then asks about the changed ones one by one.
    void request_close_all();
    // Answers the close prompt: 0 don't save, 1 save, 2 cancel.
    void close_tab_request(int answer);
    void copy_pages(bool cut);
    void paste_pages();
    // The request that panels and menus left on the active tab.
    void run_pending_request();
    // Whether some open tab's document has unsaved changes.
    bool has_unsaved_changes() const;
    // Opens a web address in the desktop's browser (http, https and mailto only).
    void open_url(std::string_view url);
    // Stores the settings in the program's storage.
    void save(Storage& storage) override;

    // ---- the wiring (app/) ----
    // Runs a command of the table under a crash guard; a crash becomes the notice and counts as run.
    bool run_command(std::string_view id);
    // True when the id is in the table and the command was available, so its branch ran; an
    // unavailable command leaves a notice saying why.
    bool execute_command(std::string_view id);
    // Applies the text still in the tab's field editor; false when that edit failed.
    bool commit_field_editor(std::size_t tab);
    // Applies a command-line option; an error text when it cannot be applied.
    std::optional<std::string> apply_option(std::string_view name, std::string_view value);
    // The file-purpose router: where files chosen for `purpose` go.
    void finish_file_choice(FilePurpose purpose, std::vector<ChosenFile> files);
    void frame_logic(Frame& frame) override;
    // While the file dialog's nested loop runs: only the remote channel.
    void nested_frame_logic(Frame& frame);
    void frame_ui(Frame& frame) override;
};

}  // namespace qw::ui
