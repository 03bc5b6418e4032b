// The application record: the whole state of the desktop program.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quirewell/a11y/check.hpp"
#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/ui/host.hpp"
#include "quirewell/ui/recovery.hpp"
#include "quirewell/ui/release_check.hpp"

namespace qw::ui {

namespace control {
struct ControlState;
}

enum class Theme : std::uint8_t { Light = 0, Dark = 1 };
enum class Language : std::uint8_t { English = 0, Japanese = 1 };

enum class ToolTab : std::uint8_t { AllTools = 0, Read = 1, Edit = 2, Convert = 3, Sign = 4 };
enum class SidePanel : std::uint8_t {
    Comments = 0, Bookmarks = 1, Pages = 2, Fields = 3, Layers = 4,
    Attachments = 5, Signatures = 6, Accessibility = 7, Search = 8, Compare = 9,
};
std::string_view to_string(ToolTab tab);
std::string_view to_string(SidePanel panel);

// The "All tools" list, or one hub tool by its id.
struct ToolsPage {
    std::optional<std::string> tool;
    friend bool operator==(const ToolsPage&, const ToolsPage&) = default;
};
std::string to_string(const ToolsPage& page);

enum class CommentTool : std::uint8_t {
    Note = 0, Freetext, Highlight, Underline, Strikeout, Squiggly, Ink, Line, Arrow, Square, Circle,
    Polygon, Polyline, Cloud, Callout, Caret, Replace, Attach, Eraser,
};
constexpr std::size_t kCommentTools = 19;
std::string_view to_string(CommentTool tool);

struct Rgb {
    double r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct CommentToolStyle {
    CommentTool tool = CommentTool::Note;
    std::optional<Rgb> interior;
    Rgb colour;
    double opacity = 1.0;
    double width = 1.0;
    friend bool operator==(const CommentToolStyle&, const CommentToolStyle&) = default;
};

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

enum class PropertiesTab : std::uint8_t { Description = 0, InitialView, Security, Fonts, Advanced };
enum class MarksKind : std::uint8_t { HeaderFooter = 0, Watermark, Background };
enum class ExportKind : std::uint8_t { Image = 0, Text, AllImages };

// The modal dialog: a one-byte number with an optional one-byte payload.
struct Dialog {
    enum class Kind : std::uint8_t {
        Properties = 0, About, Shortcuts, Split, NumberPages, Protect, PageBoxes, Marks, Export, Signature,
        CommentProps, ReplacePages, FieldProps, RedactPages, RedactSearch, RedactProps, RedactApply, Print,
        Revert, LinkProps, Extract, RotatePages, RemoveHidden, Sanitize, Recovery, SummarizeComments, Sign,
        Optimize, DuplicateField, AccessibilityOptions, RecognizeText, JsConsole, DocumentJs, Preferences,
        CompareFiles, ActionWizard, PdfA, Combine, CreateStamp, AltText, AuditSpace, CertificateViewer,
    };
    Kind kind = Kind::About;
    std::uint8_t payload = 0;  // PropertiesTab, MarksKind or ExportKind for those three kinds

    static Dialog properties(PropertiesTab tab) { return {Kind::Properties, static_cast<std::uint8_t>(tab)}; }
    static Dialog marks(MarksKind marks) { return {Kind::Marks, static_cast<std::uint8_t>(marks)}; }
    static Dialog exporting(ExportKind kind) { return {Kind::Export, static_cast<std::uint8_t>(kind)}; }
    friend bool operator==(const Dialog&, const Dialog&) = default;
};
// "Properties(Fonts)", "Marks(Watermark)", "About".
std::string to_string(const Dialog& dialog);

struct Notice {
    std::optional<std::string> text;
    double shown_at = 0.0;
};

// Settings records.
struct RecentFile {
    std::string name;
    std::string path;
    std::uint64_t pages = 0;
    std::uint64_t size = 0;
    friend bool operator==(const RecentFile&, const RecentFile&) = default;
};
struct DigitalIdEntry {
    std::string name, path, issuer, email, expires;
    friend bool operator==(const DigitalIdEntry&, const DigitalIdEntry&) = default;
};
struct CustomStamp {
    std::string category, name, file;
    cos::SharedBytes data;
    std::uint64_t page = 0;
};
struct SavedAction {
    std::string name;
    std::string description;
    std::vector<engine::ActionStep> steps;
    bool built_in = false;
    friend bool operator==(const SavedAction&, const SavedAction&) = default;
};
using Point = std::array<float, 2>;
using Stroke = std::vector<Point>;
struct Drawn {
    std::vector<Stroke> strokes;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};
struct Typed {
    std::string text;
    friend bool operator==(const Typed&, const Typed&) = default;
};
using SignatureKind = std::variant<Drawn, Typed>;

struct OcrOptions {
    enum class Pages : std::uint8_t { All, Current, Range };
    std::string language = "en";
    Pages pages = Pages::All;
    std::uint32_t first = 1, last = 1;
    std::uint32_t dpi = 300;
};

struct A11yOptions {
    a11y::CheckOptions checks;
};

enum class Fit : std::uint8_t { Width = 0, Page, Height, None };
enum class PageLayout : std::uint8_t { Continuous = 0, TwoUp, Single };
std::string_view to_string(Fit fit);
std::string_view to_string(PageLayout layout);

// One document tab's view.
struct DocView {
    engine::DocId doc = 0;
    std::size_t page = 0;  // from 0
    float zoom = 1.0f;
    Fit fit = Fit::Width;
    PageLayout layout = PageLayout::Continuous;
    bool organize = false;
    bool find_open = false;
    bool composer_open = false;
    // (page, index in the page's comments), both from 0.
    std::optional<std::pair<std::size_t, std::size_t>> selected_comment;
    struct PageRect {
        std::size_t page = 0;  // from 0
        float left = 0, top = 0, right = 0, bottom = 0;
    };
    // What the canvas laid out in its last frame.
    std::vector<PageRect> pages_on_screen;

    // The pages that could not be shown, by page (from 0).
    std::vector<std::pair<std::size_t, std::string>> page_errors() const { return {}; }
};

// The unsaved-changes prompt: for one tab, all tabs or the whole window.
enum class ClosePrompt : std::uint8_t { None = 0, Tab, AllTabs, Window };

// The frame's key presses as the keyboard step takes them: a taken press is gone for later steps.
class KeyPresses {
public:
    virtual ~KeyPresses() = default;
    // Takes the presses of `key` made with exactly these modifiers; true when there was one.
    virtual bool take(int key, const Modifiers& modifiers) = 0;
    // A press of `key` still among the frame's, with any modifiers.
    virtual bool pending(int key) = 0;
    // A text field has the keyboard.
    virtual bool text_focus() = 0;
};

// What the keyboard step decided: the commands to run in order, the answer to the close prompt
// (0 don't save, 1 save, 2 cancel) and whether full screen ends.
struct KeyboardActions {
    std::vector<std::string_view> commands;
    std::optional<int> close_answer;
    bool leave_full_screen = false;
};

struct DefaultAuthor {
    std::string author;
    std::vector<CommentToolStyle> styles;
};
// The author from USER, USERNAME or LOGNAME ("Guest" without one), and the comment tool styles.
DefaultAuthor default_author();

struct App final : AppInterface {
    // Documents.
    engine::Session session;
    std::vector<DocView> tabs;
    std::optional<std::size_t> active_tab;

    // What the window shows.
    ToolTab tool_tab = ToolTab::AllTools;
    bool tools_pane_open = true;
    ToolsPage tools_page;
    std::optional<SidePanel> side_panel;
    bool palette_open = false;
    std::string palette_query;
    bool full_screen = false;
    Mode mode;
    std::optional<Dialog> dialog;
    Notice notice;

    // Appearance.
    Theme theme = Theme::Light;
    bool follow_system_theme = false;
    std::optional<Theme> pending_theme;
    Language language = Language::English;
    bool fonts_installed = false;
    bool interface_ready = false;

    // Persisted settings.
    std::string author;
    std::vector<RecentFile> recent;
    std::vector<DigitalIdEntry> digital_ids;
    std::vector<CustomStamp> custom_stamps;
    std::vector<SavedAction> saved_actions;
    std::optional<SignatureKind> signature;
    std::optional<SignatureKind> initials;

    std::vector<CommentToolStyle> comment_styles;
    std::array<CommentTool, 3> comment_tool_slots{CommentTool::Note, CommentTool::Highlight, CommentTool::Ink};

    OcrOptions ocr_options;
    A11yOptions a11y_options;

    // The toolkit, kept from the first frame on.
    Context* context = nullptr;

    // The remote-control channel, when the program was started with --control.
    std::unique_ptr<control::ControlState> control;
    ClosePrompt close_prompt = ClosePrompt::None;
    std::size_t close_prompt_tab = 0;
    bool quit_confirmed = false;
    bool password_prompt = false;

    // Crash recovery: the folder (none turns it off), each open document's entry key, the entries
    // found at start-up, and the entry whose encrypted copy waits for the password prompt.
    std::optional<std::string> recovery_folder;
    double last_autosave = 0;
    std::map<engine::DocId, std::string> autosave_keys;
    std::vector<recovery::RecoveryMeta> recovery_list;
    std::optional<recovery::RecoveryMeta> pending_attachment;

    // The release check: none when the program has none.
    std::shared_ptr<const updates::ReleaseCheck> release_check;
    updates::UpdateState update_state;
    bool updates_open = false;

    // Runs a command of the table by id; set by the command dispatcher (and by tests).
    std::function<void(App&, std::string_view)> dispatcher;

    App();
    ~App() override;
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;

    // Start-up hooks of the program entry; each is filled in by the issue that owns it.
    void load_recovery();
    // Opens a file in a new tab; a failure becomes the notice.
    void open_path(const std::string& path);
    // Applies a command-line option; an error text when it cannot be applied.
    std::optional<std::string> apply_option(std::string_view name, std::string_view value);

    // Opens contents that came without a path (a dropped file), named `name`.
    std::expected<void, std::string> open_bytes(const std::string& name, cos::SharedBytes bytes);
    // Runs a command of the table under a crash guard; a crash becomes the notice.
    void run_command(std::string_view id);
    // Answers the close prompt: 0 don't save, 1 save, 2 cancel.
    void close_tab_request(int answer);
    // The request that panels and menus left on the active tab.
    void run_pending_request();
    // Whether some open tab's document has unsaved changes.
    bool has_unsaved_changes() const;

    // Opens a web address in the desktop's browser (http, https and mailto only).
    void open_url(std::string_view url);

    void frame_logic(Frame& frame) override;
    // While the file dialog's nested loop runs: only the remote channel.
    void nested_frame_logic(Frame& frame);
    void frame_ui(Frame& frame) override;
    void save(Storage& storage) override;
};

// The keyboard step of the per-frame logic: shortcuts of the command table, or the close prompt's
// keys while it is up, then Escape leaving full screen.
KeyboardActions keyboard_step(const App& app, KeyPresses& keys);

}  // namespace qw::ui
