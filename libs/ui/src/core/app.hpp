// The application record: the whole state of the desktop program.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quirewell/a11y/check.hpp"
#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/compare.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/organize/view.hpp"
#include "quirewell/preflight/pdfa.hpp"
#include "core/doc_view.hpp"
#include "core/early_open.hpp"
#include "core/file_names.hpp"
#include "core/key_presses.hpp"
#include "quirewell/ui/host.hpp"
#include "comments/comments_state.hpp"
#include "dialogs/page_dialogs_state.hpp"
#include "core/recovery.hpp"
#include "core/release_check.hpp"
#include "core/files_state.hpp"
#include "core/dialog_records_state.hpp"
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
namespace prepare {
struct FieldPropsState;
}
namespace comments {
struct CommentPropsState;
}

// The canvas tool: a kind, a sub-kind and an index.
struct Mode {
    enum class Kind : std::uint8_t {
        Select = 0, Hand, Comment, Crop, FillSign, FormField, Redact, AddText, EditText, Stamp,
        CustomStamp, Link, Sign, MarqueeZoom, Snapshot,
    };
    Kind kind = Kind::Select;
    std::uint8_t sub = 0;
    std::size_t index = 0;
    friend bool operator==(const Mode&, const Mode&) = default;
};

// "Properties(Fonts)", "Marks(Watermark)", "About"; both read the dialog table.
std::string to_string(const Dialog& dialog);
// The dialog a value of the start-up option `dialog` names ("watermark", "fonts"); none for another.
std::optional<Dialog> dialog_of_option(std::string_view value);

struct Notice {
    std::optional<std::string> text;
    double shown_at = 0.0;
};

inline constexpr std::size_t kMaxRecentFiles = 12;
inline constexpr double kNoticeSeconds = 3.5;

struct DefaultAuthor {
    std::string author;
    std::vector<CommentToolStyle> styles;
};
// The author from USER, USERNAME or LOGNAME ("Guest" without one), and the comment tool styles.
DefaultAuthor default_author();

// The modals in the order they take the screen: one at a time, the others wait their turn.
enum class Modal : std::uint8_t { None, Password, SaveChanges, Updates, Dialog };

struct App final : AppInterface {
    // Documents.
    engine::Session session;
    std::vector<DocView> tabs;
    std::optional<std::size_t> active_tab;

    Mode mode;
    std::optional<Dialog> dialog;
    Modal modal_drawn = Modal::None;  // the modal the last frame drew
    Notice notice;

    // Persisted settings.
    Settings settings;

    // The toolkit, kept from the first frame on.
    Context* context = nullptr;

    // The remote-control channel, when the program was started with --control.
    std::unique_ptr<control::ControlState> control;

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

    App();
    ~App() override;
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;

    // ---- documents, tabs and the frame ----
    // Starts the notice's time at its first showing and drops it 3.5 s later; true while it shows.
    bool tick_notice(double now);
    // The notice toast; asks for a frame within 0.1 s while one shows.
    void draw_notice(double now);

    // Jumps to a page (clamped to the last), leaving the page it left in the back history.
    static void go_to_page(DocView& tab, std::uint64_t page);
    // Opens file contents under a display name, converting images and text; a failure's text.
    std::expected<void, std::string> open_bytes(const std::string& name, std::optional<std::string> path,
                                                cos::SharedBytes bytes);
    // Opens PDF bytes in a new tab, or raises the password prompt; a failure's text.
    std::expected<void, std::string> open_document(const std::string& name, std::optional<std::string> path,
                                                   cos::SharedBytes bytes, engine::Password password);
    // Opens a file read and prepared apart from the session (EarlyOpens); a failure becomes the notice.
    void open_prepared(EarlyFile file);
    // The tab of a document just opened, or the password prompt; a failure's text.
    std::expected<void, std::string> show_opened(std::expected<engine::DocId, render::OpenError> opened,
                                                 const std::string& name, std::optional<std::string> path,
                                                 cos::SharedBytes bytes);
    // Opens bytes an operation produced (or its error) as a new, changed document without a file.
    std::expected<void, std::string> open_converted(const std::string& name,
                                                    std::expected<cos::SharedBytes, std::string> bytes);
    // Closes the tab at `index` and its document; an index past the end does nothing.
    void close_tab(std::size_t index);
    // The Open command: the open-file chooser, then open_path.
    void open_with_chooser();
    // Opens an attachment of an open document in a new tab, or saves it to a chosen file.
    void attachment_action(engine::DocId doc, std::size_t index, bool open);
    // Answers the password prompt: a password retries the open, none cancels it.
    void finish_password_open(std::optional<std::string> password);

    // Start-up hooks of the program entry; each is filled in by the issue that owns it.
    void load_recovery();
    // Opens a file in a new tab, or shows the tab that has it open already; a failure becomes the notice.
    void open_path(const std::string& path);
    // Makes the tab holding the file at `path` active; false when no tab holds it.
    bool show_open_tab(const std::string& path);
    // Applies a command-line option; an error text when it cannot be applied.
    std::optional<std::string> apply_option(std::string_view name, std::string_view value);

    // Opens contents that came without a path (a dropped file), named `name`.
    std::expected<void, std::string> open_bytes(const std::string& name, cos::SharedBytes bytes) {
        return open_bytes(name, std::nullopt, std::move(bytes));
    }
    // Runs a command of the table under a crash guard; a crash becomes the notice and counts as run.
    bool run_command(std::string_view id);
    // True when the id is in the table and the command was available, so its branch ran; an
    // unavailable command leaves a notice saying why.
    bool execute_command(std::string_view id);
    // Answers the close prompt: 0 don't save, 1 save, 2 cancel.
    void close_tab_request(int answer);

    // ---- editing ----
    // Applies an edit to the active tab's document as one undo step; a failure becomes the notice.
    bool apply_edit(engine::EditOp edit);
    void undo_or_redo(bool undo);
    void revert_active();
    // Saves a tab's document to its file, or to a chosen one when it has none or `always_ask`;
    // true when written and adopted.
    bool save_tab(std::size_t tab, bool always_ask);
    // Applies the text still in the tab's field editor; false when that edit failed.
    bool commit_field_editor(std::size_t tab);
    // Closes the tab, or asks first when its document has unsaved changes.
    void request_close_tab(std::size_t tab);
    // Closes every unchanged tab, then asks about the changed ones one by one.
    void request_close_all();
    void copy_pages(bool cut);
    void paste_pages();
    // The request that panels and menus left on the active tab.
    void run_pending_request();
    // Whether some open tab's document has unsaved changes.
    bool has_unsaved_changes() const;

    // ---- created, chosen and saved files ----
    // Opens bytes in a new tab and posts `done`, or posts why they could not be opened.
    // True when it opened.
    bool open_result(const std::string& name, cos::SharedBytes bytes, const std::string& done);
    void new_blank_document();
    void create_from_clipboard();
    std::expected<void, std::string> pdf_from_clipboard_content(ClipboardContent content);
    void create_from_images();
    void pdf_from_images(const std::vector<ChosenFile>& files);
    // Asks for PDF files, reads them whole and hands them to finish_file_choice.
    void choose_pdf_files(FilePurpose purpose, bool several, std::string title = {});
    void finish_file_choice(FilePurpose purpose, std::vector<ChosenFile> files);
    // Reduces the active document's file size and offers to save the copy.
    void reduce_file_size();
    void save_reduced_copy(engine::DocId doc, std::string_view suffix, engine::Result<ReducedCopy> result);
    // Turns the web addresses written in the active document's text into links.
    void create_links_from_urls();

    // Opens a web address in the desktop's browser (http, https and mailto only).
    void open_url(std::string_view url);

    void frame_logic(Frame& frame) override;
    // While the file dialog's nested loop runs: only the remote channel.
    void nested_frame_logic(Frame& frame);
    void frame_ui(Frame& frame) override;
    void save(Storage& storage) override;
};

// Applies a document's initial view to its new tab; its page mode may choose the side panel.
void apply_initial_view(DocView& tab, const organize::InitialView& view, std::optional<SidePanel>& side_panel);

// The one modal that shows this frame (a pending password or close comes before an open dialog).
Modal shown_modal(const App& app);

}  // namespace qw::ui
