// Opening and closing documents in tabs, and the jumps between pages of a tab.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/checks.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/engine/pictures.hpp"
#include "quirewell/organize/view.hpp"
#include "quirewell/render/inspect.hpp"
#include "core/app.hpp"
#include "core/early_open.hpp"
#include "core/files.hpp"
#include "toolkit/frame_times.hpp"
#include "core/recovery.hpp"

namespace qw::ui {

namespace {

// Turns a path, bytes in memory or an attachment into a tab. open_path reads the file and
// open_bytes sorts it by content: PDF bytes go through open_document to show_opened, while images
// and text are converted first and end in files::open_converted. show_opened also receives files
// prepared early, and is where a password request is parked in files.password_prompt until
// finish_password_open runs the open again. Inner steps return failures as text, and the outermost
// caller posts them. Whatever adds a tab also makes it the active one.
constexpr std::string_view kWrongPassword = "Incorrect password. Try again.";

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    // The length is compared first, since std::equal reads as many bytes as the prefix has.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Changes A to Z alone, whatever the locale, so the bytes of other UTF-8 letters pass through
// untouched.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string system_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// The side panel a document's page mode asks for, if any.
std::optional<SidePanel> panel_for(organize::PageMode mode) {
    switch (mode) {
        case organize::PageMode::UseOutlines: return SidePanel::Bookmarks;
        case organize::PageMode::UseThumbs: return SidePanel::Pages;
        case organize::PageMode::UseAttachments: return SidePanel::Attachments;
        case organize::PageMode::UseOC: return SidePanel::Layers;
        case organize::PageMode::UseNone: break;
    }
    return std::nullopt;
}

// Applies a document's initial view to its new tab; its page mode may choose the side panel.
void apply_initial_view(DocView& tab, const organize::InitialView& view, std::optional<SidePanel>& side_panel) {
    // A mode that asks for no panel leaves the caller's choice standing.
    if (auto panel = panel_for(view.page_mode)) side_panel = panel;
    using L = organize::PageLayout;
    // Paged and column forms of two pages share one layout here; the right-hand forms add the
    // cover page, which shifts the spreads to begin on odd pages. Default keeps what the new tab
    // came with.
    switch (view.page_layout) {
        case L::SinglePage: tab.layout = PageLayout::Single; break;
        case L::OneColumn: tab.layout = PageLayout::Continuous; break;
        case L::TwoPageLeft:
        case L::TwoColumnLeft: tab.layout = PageLayout::TwoUp; break;
        case L::TwoPageRight:
        case L::TwoColumnRight:
            tab.layout = PageLayout::TwoUp;
            tab.cover_page = true;
            break;
        case L::Default: break;
    }
    using V = organize::OpenView;
    switch (view.open_view) {
        case V::ActualSize: tab.zoom_at_centre(1.0f); break;
        case V::Zoom:
            // A percentage of 150 becomes 1.5; zero or a negative one leaves the tab's own zoom.
            if (view.zoom_percent > 0) tab.zoom_at_centre(static_cast<float>(view.zoom_percent / 100.0));
            break;
        case V::FitPage:
        case V::FitVisible: tab.fit = Fit::Page; break;
        case V::FitWidth: tab.fit = Fit::Width; break;
        case V::FitHeight: tab.fit = Fit::Height; break;
        case V::Default: break;
    }
    // A page outside the document is ignored, and page 0 needs no jump.
    if (view.open_page > 0 && view.open_page < tab.page_count) tab.go_to_page(view.open_page);
}


}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path, std::size_t limit) {
    // Non-blocking, so a FIFO without a writer reads as empty instead of stopping the frame.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // errno is read at once, before another call can overwrite it.
    if (fd < 0) return std::unexpected(system_text(errno));
    struct stat info {};
    // Stays 0 for pipes, devices, empty files and a failed fstat, so the check below can refuse
    // regular files alone; for the rest, limit is the bound handed to read_all.
    const std::size_t size =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    // No input of the program may be larger than a document it opens: refused before it is read.
    if (size > render::kMaxInterpretedFile) {
        ::close(fd);
        return std::unexpected(render::too_large_text(size));
    }
    // The error travels inside the result, so closing the descriptor before looking at it neither
    // leaks on failure nor loses the cause.
    auto bytes = cos::read_all(fd, size, limit);
    ::close(fd);
    if (!bytes) return std::unexpected(system_text(bytes.error()));
    return std::move(*bytes);
}

// Content decides before the name does, so an image called report.pdf is still converted as an
// image.
FileKind file_kind(std::string_view name, std::span<const std::uint8_t> bytes) {
    if (engine::is_pdf_file(bytes)) return FileKind::Pdf;
    if (starts_with(bytes, {0xFF, 0xD8}) || starts_with(bytes, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}) ||
        starts_with(bytes, {0x49, 0x49, 0x2A, 0x00}) || starts_with(bytes, {0x4D, 0x4D, 0x00, 0x2A}) ||
        starts_with(bytes, {0x47, 0x49, 0x46, 0x38}) ||
        starts_with(bytes, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20}) ||
        starts_with(bytes, {0xFF, 0x4F, 0xFF, 0x51}))
        return FileKind::Image;
    // Two letters alone would also match plain text that begins with them, so the four bytes at 14
    // must hold a known header size too. The 18 bytes asked for cover that read.
    if (bytes.size() >= 18 && starts_with(bytes, {'B', 'M'})) {
        // Lowest byte first: 40, 0, 0, 0 reads as 40, which is in the list. The last byte is made
        // unsigned before its shift, which could otherwise reach the sign bit of an int.
        const std::uint32_t header = bytes[14] | (bytes[15] << 8) | (bytes[16] << 16) | (std::uint32_t(bytes[17]) << 24);
        constexpr std::array<std::uint32_t, 6> kHeaders = {12, 40, 52, 56, 108, 124};
        if (std::ranges::find(kHeaders, header) != kHeaders.end()) return FileKind::Image;
    }
    const std::string lower = lower_ascii(name);
    // The name counts only when the content matched nothing above.
    if (lower.ends_with(".txt") || lower.ends_with(".text")) return FileKind::Text;
    // Unknown content goes the PDF way too, so that opening it reports what is wrong.
    return FileKind::Pdf;
}

std::string display_name(std::string_view path) {
    const std::filesystem::path p{std::string(path)};
    const std::string last = p.filename().string();
    // "/home/docs/" has no last part, so the whole path is shown instead of an empty name.
    if (last.empty() || last == "." || last == "..") return cos::utf8_lossy(path);
    return cos::utf8_lossy(last);
}

std::string absolute_path(const std::string& given) {
    // A relative path is stored in full: the document and the recent list outlive the folder the
    // program started in.
    std::string path = given;
    if (!given.empty() && !given.starts_with('/')) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(given, ec);
        // Purely textual: "../a.pdf" given in /home/docs becomes /home/a.pdf, without following
        // links. If the current folder can't be read, the path stays as given.
        if (!ec) path = full.lexically_normal().string();
    }
    return path;
}

bool App::show_open_tab(const std::string& given) {
    const std::string path = absolute_path(given);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const engine::OpenDocument* doc = session.find(tabs[i].doc);
        // Documents without a path, such as converted files and opened attachments, can't match a
        // file.
        if (!doc || !doc->path()) continue;
        // With an error code, equivalent returns false for a missing file instead of throwing. It
        // finds the same file behind a link, which comparing the text would miss.
        std::error_code error;
        // A second tab of one file would let saving either overwrite the other's edits.
        if (*doc->path() == path || std::filesystem::equivalent(*doc->path(), path, error)) {
            active_tab = i;
            return true;
        }
    }
    return false;
}

void App::open_path(const std::string& given) {
    const std::string path = absolute_path(given);
    // Comes before any reading, so choosing an open file again costs only a switch of tabs.
    if (show_open_tab(path)) return;
    const std::string name = display_name(path);
    // Refused before it is read: the interpreter could not take it, and reading it costs its size in memory.
    std::error_code error;
    // A size that can't be read is no refusal: read_whole_file then meets the problem and names
    // it.
    if (const auto size = std::filesystem::file_size(path, error); !error && size > render::kMaxInterpretedFile) {
        post(fmt::format("Couldn't open {}: {}", name, render::too_large_text(size)));
        return;
    }
    auto bytes = read_whole_file(path);
    if (!bytes) {
        post(fmt::format("Couldn't read {}: {}", name, bytes.error()));
        return;
    }
    auto opened = open_bytes(name, path, cos::make_shared_bytes(std::move(*bytes)));
    if (!opened) post(fmt::format("Couldn't open {}: {}", name, opened.error()));
}

std::expected<void, std::string> App::open_bytes(const std::string& name, std::optional<std::string> path,
                                                 cos::SharedBytes bytes) {
    // The code below dereferences bytes, so null becomes an empty file.
    if (!bytes) bytes = cos::make_shared_bytes(std::vector<std::uint8_t>{});
    const FileKind kind = file_kind(name, *bytes);
    // The path goes along for a PDF alone. A converted image or text drops it, so the original
    // isn't listed as recent by this route.
    if (kind == FileKind::Pdf) return open_document(name, std::move(path), std::move(bytes), std::nullopt);
    const std::string stem = stem_of(name);
    engine::Result<cos::SharedBytes> made;
    if (kind == FileKind::Image) {
        const create::NamedFile image{name, *bytes};
        made = engine::images_to_pdf(session, std::span(&image, 1));
    } else {
        // Bytes that aren't valid UTF-8 are replaced rather than stopping the conversion.
        made = engine::text_to_pdf(session, stem, cos::utf8_lossy(std::string_view(
                                                      reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    }
    std::expected<cos::SharedBytes, std::string> converted =
        made ? std::expected<cos::SharedBytes, std::string>(std::move(*made))
             : std::unexpected(engine::to_string(made.error()));
    // The new document is named after its source: notes.txt gives notes.pdf. A failed conversion
    // is passed on as it is.
    return files::open_converted(*this, stem + ".pdf", std::move(converted));
}

void App::open_prepared(EarlyFile file) {
    // The file may have got a tab since it was prepared; the prepared document is then dropped.
    if (!file.path.empty() && show_open_tab(file.path)) return;
    // An early failure goes on to show_opened like any other, so a file that needs a password
    // still gets its prompt.
    auto opened = file.document ? session.adopt_prepared(std::move(*file.document))
                                : std::expected<engine::DocId, render::OpenError>(std::unexpect, file.document.error());
    auto shown = show_opened(std::move(opened), file.name, file.path, std::move(file.bytes));
    if (!shown) post(fmt::format("Couldn't open {}: {}", file.name, shown.error()));
}

std::expected<void, std::string> App::open_document(const std::string& name, std::optional<std::string> path,
                                                    cos::SharedBytes bytes, engine::Password password) {
    // Only the password is moved here: name, path and bytes are needed again by show_opened, for
    // the prompt and the recent list.
    auto opened = engine::open_document_guarded(session, name, path, bytes, std::move(password));
    return show_opened(std::move(opened), name, std::move(path), std::move(bytes));
}


std::expected<void, std::string> App::show_opened(std::expected<engine::DocId, render::OpenError> opened,
                                                  const std::string& name, std::optional<std::string> path,
                                                  cos::SharedBytes bytes) {
    // Taken before bytes can be moved away; the recent list stores it.
    const std::uint64_t size = bytes ? bytes->size() : 0;
    if (!opened) {
        using K = render::OpenError::Kind;
        // Waiting for a password counts as success, so no error is posted. A caller that must know
        // whether a tab exists looks at files.password_prompt, as finish_password_open does.
        if (opened.error().kind == K::PasswordRequired || opened.error().kind == K::WrongPassword) {
            // Another file's prompt replaced: a recovered copy waiting for it waits no more.
            if (files.password_prompt) recovery::drop_pending(*this);
            // The prompt keeps the bytes, so the next attempt doesn't read the file again.
            files.password_prompt = PasswordPrompt{name, {}, std::move(path),
                                             opened.error().kind == K::WrongPassword
                                                 ? std::optional<std::string>(kWrongPassword)
                                                 : std::nullopt,
                                             std::move(bytes)};
            return {};
        }
        return std::unexpected(render::to_string(opened.error()));
    }
    files.password_prompt.reset();
    const engine::OpenDocument* doc = session.find(*opened);
    if (!doc) return std::unexpected(std::string("the document could not be opened"));

    // Just a suggestion when no panel is open, comments before bookmarks; the document's own page
    // mode, applied further down, overrides it.
    if (!shell.side_panel) {
        const render::DocumentReport& report = doc->report();
        if (!report.annotations.empty())
            shell.side_panel = SidePanel::Comments;
        else if (!report.outline.empty())
            shell.side_panel = SidePanel::Bookmarks;
    }
    // A document that isn't editable gets the default view, which leaves layout, zoom and page
    // alone.
    const organize::InitialView view = doc->editable() ? engine::initial_view(*doc) : organize::InitialView{};

    tabs.emplace_back(doc->id(), doc->pages());
    active_tab = tabs.size() - 1;
    frame_times::mark_opening();
    apply_initial_view(tabs.back(), view, shell.side_panel);

    if (path) {
        // The old entry goes first, so opening a file again moves it to the front instead of
        // listing it twice.
        std::erase_if(settings.recent, [&](const RecentFile& r) { return r.path == *path; });
        settings.recent.insert(settings.recent.begin(), RecentFile{name, *path, doc->pages().size(), size});
        // New entries enter at the front, so the cut drops the oldest.
        if (settings.recent.size() > kMaxRecentFiles) settings.recent.resize(kMaxRecentFiles);
    }
    return {};
}

std::expected<void, std::string> files::open_converted(App& app, const std::string& name,
                                                       std::expected<cos::SharedBytes, std::string> bytes) {
    // Takes the conversion's result whole, error included, so a caller can hand it over unchecked.
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto opened = app.session.open_new(name, std::move(*bytes));
    if (!opened) return std::unexpected(render::to_string(opened.error()));
    const engine::OpenDocument* doc = app.session.find(*opened);
    if (!doc) return std::unexpected(std::string("the new document could not be opened"));
    // Neither the initial view nor the recent list is touched, unlike in show_opened.
    app.tabs.emplace_back(doc->id(), doc->pages());
    app.active_tab = app.tabs.size() - 1;
    frame_times::mark_opening();
    return {};
}

void App::close_tab(std::size_t index) {
    if (index >= tabs.size()) return;
    // The id is copied because the tab that holds it is erased next. Nothing here asks about
    // unsaved edits; request_close_tab does that beforehand.
    const engine::DocId id = tabs[index].doc;
    tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
    recovery::forget(*this, id);
    (void)session.close(id, true);
    if (tabs.empty())
        active_tab.reset();
    else if (active_tab && *active_tab >= tabs.size())
        active_tab = tabs.size() - 1;
}

void files::open_with_chooser(App& app) {
    if (!app.context) return;
    FileDialogOptions options;
    // These only filter the dialog; how the file is opened still depends on file_kind.
    options.extensions = {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "txt", "text"};
    if (auto chosen = app.context->pick_file(options)) app.open_path(cos::utf8_lossy(*chosen));
}

std::string stem_of(std::string_view name) {
    // Cuts at the last dot: "a.tar.gz" gives "a.tar", and ".txt" gives an empty stem.
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string proposed_file_name(std::string_view name, std::string_view fallback) {
    // An attachment's name comes from the document and may hold folders: "../x/plan.pdf" is
    // proposed as "plan.pdf".
    const auto slash = name.rfind('/');
    std::string last(slash == std::string_view::npos ? name : name.substr(slash + 1));
    // Erased before the tests, so a name of nothing but NULs also takes the fallback.
    std::erase(last, '\0');
    if (last.empty() || last == "." || last == "..") return std::string(fallback);
    return last;
}

void files::attachment_action(App& app, engine::DocId id, std::size_t index, bool open) {
    const engine::OpenDocument* doc = app.session.find(id);
    if (!doc) return;
    const std::vector<render::AttachmentInfo>& list = doc->report().attachments;
    if (index >= list.size()) return;
    // Copied, so the name in the messages below doesn't hang on the list while open_bytes changes
    // the session.
    const render::AttachmentInfo info = list[index];
    auto data = render::read_attachment(doc->bytes(), doc->password(), info);
    if (!data) {
        app.post(fmt::format("Couldn't read {}: {}", info.name, data.error()));
        return;
    }
    if (open) {
        // Without a path the attachment stays out of the recent list, and no open tab is searched
        // for it.
        auto opened = app.open_bytes(info.name, std::nullopt, cos::make_shared_bytes(std::move(*data)));
        if (!opened) app.post(fmt::format("Couldn't open {}: {}", info.name, opened.error()));
        return;
    }
    if (!app.context) return;
    FileDialogOptions options;
    options.mode = FileDialogOptions::Mode::Save;
    options.title = "Save";
    options.file_name = proposed_file_name(info.name, "attachment");
    const auto path = app.context->pick_file(options);
    // A cancelled dialog ends without a message.
    if (!path) return;
    if (auto written = cos::write_file(*path, {cos::ByteView(*data)}); !written) {
        app.post(fmt::format("Couldn't save: {}", cos::to_string(written.error())));
        return;
    }
    app.post(fmt::format("Saved {}", *path));
}

void App::finish_password_open(std::optional<std::string> password) {
    // Taken out before anything else: cancelling then closes the prompt, and show_opened, finding
    // none, doesn't mistake this retry for another file and drop the recovered copy that waits for
    // it.
    std::optional<PasswordPrompt> prompt = std::exchange(files.password_prompt, std::nullopt);
    if (!prompt || !password) return;
    // The prompt's fields are passed without moving, since the message below still needs the name.
    auto opened = open_document(prompt->name, prompt->path, prompt->bytes, std::move(password));
    if (!opened) {
        post(fmt::format("Couldn't open {}: {}", prompt->name, opened.error()));
        return;
    }
    if (files.password_prompt) return;  // a wrong password asks again
    // Reached only with the document open, which is what the waiting copy needs.
    recovery::attach_pending(*this);
}

}  // namespace qw::ui
