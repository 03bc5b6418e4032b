// Password protection, optimised copies, page boxes, the file's revisions and the initial view.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "organize_common.hpp"
#include "quirewell/automation/arguments.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "organize/organize_tools.hpp"
#include "page_text.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/reports.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/reduce.hpp"
#include "quirewell/engine/checks.hpp"

namespace qw::automation {

namespace {

// One of `names`, by position; "unknown {what} {text}" otherwise.
template <std::size_t N>
Result<std::optional<std::size_t>> named_choice(const json& args, std::string_view key,
                                                const std::array<std::string_view, N>& names,
                                                std::string_view what) {
    // Callers use the returned index as a number or cast it to an enum, so the order of `names` is
    // part of the meaning: in {"none", "low", "high"}, "high" gives 2. Matching is exact and
    // case-sensitive.
    QW_TRY(text, opt_str(args, key));
    // An absent argument is not an error: the empty optional lets a caller keep the value it
    // already has.
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == *text) return i;
    return std::unexpected(ToolError::invalid(fmt::format("unknown {} {}", what, *text)));
}

// Overlays the object under `key` on the options passed in, so a setting the object leaves out
// keeps the caller's value. Fields of the wrong JSON type are skipped without an error; only an
// unknown compression name fails the call.
Result<optimize::ImageClassOptions> image_class_options(const json& args, std::string_view key,
                                                        optimize::ImageClassOptions options) {
    const json* value = find_arg(args, key);
    if (!value || !value->is_object()) return options;
    if (auto it = value->find("downsample"); it != value->end() && it->is_boolean()) options.downsample = it->get<bool>();
    // Both resolutions are forced into 9 to 2400 instead of being refused, so a ppi of 5 becomes
    // 9.
    if (auto it = value->find("ppi"); it != value->end() && it->is_number())
        options.ppi = std::clamp(it->get<double>(), 9.0, 2400.0);
    if (auto it = value->find("above_ppi"); it != value->end() && it->is_number())
        options.above_ppi = std::clamp(it->get<double>(), 9.0, 2400.0);
    // Keeps the threshold from falling below the target resolution. With ppi 300 and above_ppi
    // 150, above_ppi becomes 300. This runs even when only ppi was passed, since the inherited
    // threshold may be lower than the new target.
    options.above_ppi = std::max(options.above_ppi, options.ppi);
    if (auto it = value->find("compression"); it != value->end() && it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        if (text == "jpeg") options.compression = optimize::Compression::Jpeg;
        else if (text == "zip" || text == "flate") options.compression = optimize::Compression::Flate;
        else if (text == "retain") options.compression = optimize::Compression::Retain;
        else
            return std::unexpected(ToolError::invalid(fmt::format("unknown compression {} (jpeg, zip, retain)", text)));
    }
    // A negative or non-integer quality leaves the old value. Others are clamped before the
    // narrowing cast, so 0 becomes 1 and 250 becomes 100 instead of wrapping in the byte.
    if (auto it = value->find("quality"); it != value->end())
        if (auto quality = as_int64(*it); quality && *quality >= 0)
            options.quality = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*quality, 1, 100));
    return options;
}

// The tables come in pairs joined by index: the first holds the spellings accepted as arguments,
// the second the names reported back. Index 3 of the layouts, for example, is "two_up" on input
// and "TwoUp" on output. The same index is cast to the enum, so a new entry must go at the same
// place in both tables and in the enum.
constexpr std::array<std::string_view, 5> kNavigation{"page", "bookmarks", "pages", "attachments", "layers"};
constexpr std::array<std::string_view, 5> kNavigationNames{"PageOnly", "Bookmarks", "Pages", "Attachments", "Layers"};
constexpr std::array<std::string_view, 7> kLayout{"default",  "single",       "continuous",
                                                  "two_up",   "two_up_continuous", "two_up_cover",
                                                  "two_up_continuous_cover"};
constexpr std::array<std::string_view, 7> kLayoutNames{"Default", "SinglePage", "SinglePageContinuous", "TwoUp",
                                                       "TwoUpContinuous", "TwoUpCoverPage", "TwoUpContinuousCoverPage"};
constexpr std::array<std::string_view, 6> kMagnification{"default",  "actual",     "fit_page",
                                                         "fit_width", "fit_height", "fit_visible"};
constexpr std::array<std::string_view, 6> kMagnificationNames{"Default",  "ActualSize", "FitPage",
                                                              "FitWidth", "FitHeight",  "FitVisible"};

// The page-organisation enums list their values in the order of the names above.
static_assert(static_cast<std::size_t>(organize::PageMode::UseOC) == kNavigation.size() - 1);
// These checks pin only one enumerator against each table's length. Swapping two values in the
// middle would still compile and would silently pair names with the wrong settings.
static_assert(static_cast<std::size_t>(organize::PageLayout::TwoColumnRight) == kLayout.size() - 1);
// Zoom comes one past the last name, at 6, because it needs a percentage and has no name of its
// own. It is therefore set only from a numeric magnification, and initial_view_json must handle it
// before indexing the names.
static_assert(static_cast<std::size_t>(organize::OpenView::Zoom) == kMagnification.size());

// Builds the reply object for doc_initial_view, for the unchanged view as well as for an edited
// one.
json initial_view_json(const organize::InitialView& view) {
    json out;
    out["binding"] = view.right_to_left ? "right" : "left";
    out["center_window"] = view.center_window;
    out["display_title"] = view.display_doc_title;
    out["fit_window"] = view.fit_window;
    out["full_screen"] = view.full_screen;
    out["hide_menubar"] = view.hide_menubar;
    out["hide_toolbar"] = view.hide_toolbar;
    out["hide_window_ui"] = view.hide_window_ui;
    out["language"] = text_or_null(view.lang);
    // The index is capped at the last entry, so an enum value beyond the table reports the last
    // name instead of reading past the array.
    out["layout"] = kLayoutNames[std::min<std::size_t>(static_cast<std::size_t>(view.page_layout), kLayout.size() - 1)];
    out["navigation"] =
        kNavigationNames[std::min<std::size_t>(static_cast<std::size_t>(view.page_mode), kNavigation.size() - 1)];
    // Going through json's dump prints the number as JSON would, so a zoom of 150 reads
    // "Percent(150.0)".
    if (view.open_view == organize::OpenView::Zoom)
        out["magnification"] = fmt::format("Percent({})", json(view.zoom_percent).dump());
    else
        out["magnification"] = kMagnificationNames[std::min<std::size_t>(static_cast<std::size_t>(view.open_view),
                                                                         kMagnification.size() - 1)];
    // Pages are counted from 0 inside the view and from 1 in the tool's arguments and replies.
    out["page"] = view.open_page + 1;
    return out;
}

}  // namespace

// Accepts a box name in any case, with or without the "box" ending: "CropBox", "cropbox" and
// "crop" all give CropBox. A bare "box" shrinks to an empty string and matches nothing. An empty
// result means the name is unknown, and the caller words the error.
std::optional<organize::BoxKind> box_kind(std::string_view text) {
    std::string lower;
    // std::tolower is undefined for negative values other than EOF, so each char goes through
    // unsigned char first. Lowercasing must come before the suffix test, or "MediaBox" would keep
    // its ending.
    for (const char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower.ends_with("box")) lower.resize(lower.size() - 3);
    static constexpr std::pair<std::string_view, organize::BoxKind> kBoxes[] = {
        {"media", organize::BoxKind::MediaBox}, {"crop", organize::BoxKind::CropBox},
        {"bleed", organize::BoxKind::BleedBox}, {"trim", organize::BoxKind::TrimBox},
        {"art", organize::BoxKind::ArtBox}};
    for (const auto& [name, kind] : kBoxes)
        if (lower == name) return kind;
    return std::nullopt;
}

// Turns the arguments into one ProtectRequest, applies it as an edit and adds the resulting
// permissions to the edit's summary. Every argument is parsed before the edit, so a bad value
// leaves the document as it was.
Result<json> doc_protect(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    // The id is kept because the document is looked up again by it after the edit, instead of
    // using `doc` further.
    const engine::DocId id = doc->id();
    engine::ProtectRequest request;
    // These numbers are positions in the name lists below: printing 2 is "high", method 3 is
    // "aes-256" and changes 0 is "none". Reordering a list changes both the defaults and what
    // callers' words mean.
    request.allow_accessibility = true;
    request.printing = 2;
    request.method = 3;
    request.changes = 0;
    QW_TRY(open_password, opt_str(args, "open_password"));
    if (open_password) request.open_password = std::string(*open_password);
    QW_TRY(permissions_password, opt_str(args, "permissions_password"));
    if (permissions_password) request.permissions_password = std::string(*permissions_password);
    QW_TRY(printing, named_choice(args, "printing", std::array<std::string_view, 3>{"none", "low", "high"}, "printing"));
    if (printing) request.printing = static_cast<std::uint8_t>(*printing);
    // The position is stored as the permission level, so "none" is 0 and "any-except-extract" is
    // 4.
    QW_TRY(changes, named_choice(args, "changes",
                                 std::array<std::string_view, 5>{"none", "pages", "fill-sign", "comment-fill-sign",
                                                                 "any-except-extract"},
                                 "changes"));
    if (changes) request.changes = static_cast<std::uint8_t>(*changes);
    QW_TRY(copy, opt_bool(args, "copy"));
    // Copying is refused unless asked for, while accessibility and metadata encryption are on
    // unless turned off.
    request.allow_copy = copy.value_or(false);
    QW_TRY(accessibility, opt_bool(args, "accessibility"));
    request.allow_accessibility = accessibility.value_or(true);
    QW_TRY(compatibility, named_choice(args, "compatibility",
                                       std::array<std::string_view, 4>{"rc4-40", "rc4-128", "aes-128", "aes-256"},
                                       "compatibility"));
    if (compatibility) request.method = static_cast<std::uint8_t>(*compatibility);
    QW_TRY(encrypt_metadata, opt_bool(args, "encrypt_metadata"));
    request.encrypt_metadata = encrypt_metadata.value_or(true);

    // `request` is moved into the edit, so nothing may read it after this line.
    QW_TRY(summary, server.apply_edit(args, engine::ProtectWithPassword{std::move(request)}));
    const engine::OpenDocument* now = server.session.find(id);
    if (!now) return std::unexpected(ToolError::failed("the document vanished"));
    summary["security"] = document_permissions(*now);
    return summary;
}

// Writes a reduced copy to `path` and reports what was saved. Unlike the other changing tools here
// it never goes through apply_edit; the result is the written file.
Result<json> doc_optimize(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    const engine::DocId id = doc->id();
    // A document without bytes reports 0 as its size before.
    const std::uint64_t bytes_before = doc->bytes() ? doc->bytes()->size() : 0;
    QW_TRY(text, arg_str(args, "path"));
    // Resolving the target first makes a bad path fail before the reduction is run.
    QW_TRY(path, server.resolve_path(text, true));

    // Starts from the engine's preset, so an argument that is absent leaves the preset's choice in
    // place.
    optimize::OptimizeOptions options = engine::kReduceFileSizeOptions;
    QW_TRY(color, image_class_options(args, "color", options.color));
    options.color = color;
    QW_TRY(gray, image_class_options(args, "gray", options.gray));
    options.gray = gray;
    // Pairs each argument name with the member it sets, so one loop handles all the switches. A
    // new switch needs only a row here, provided the option is a bool.
    const std::pair<std::string_view, bool optimize::OptimizeOptions::*> switches[] = {
        {"discard_thumbnails", &optimize::OptimizeOptions::discard_thumbnails},
        {"discard_alternate_images", &optimize::OptimizeOptions::discard_alternate_images},
        {"discard_tags", &optimize::OptimizeOptions::discard_tags},
        {"discard_print_settings", &optimize::OptimizeOptions::discard_print_settings},
        {"flate_unencoded", &optimize::OptimizeOptions::flate_unencoded},
        {"remove_invalid_links", &optimize::OptimizeOptions::remove_invalid_links},
        {"remove_unreferenced_dests", &optimize::OptimizeOptions::remove_unreferenced_dests},
    };
    for (const auto& [key, member] : switches) {
        QW_TRY(value, opt_bool(args, key));
        if (value) options.*member = *value;
    }

    std::vector<engine::HiddenCategory> categories;
    if (const json* discard = find_arg(args, "discard")) {
        if (!discard->is_array()) return std::unexpected(ToolError::invalid("discard must be an array"));
        // One unknown category, or an element that is not a string, rejects the whole call before
        // anything is reduced or written.
        for (const json& element : *discard) {
            std::optional<redact::HiddenCategory> category;
            if (element.is_string()) category = redact::category_from_key(element.get_ref<const std::string&>());
            if (!category)
                return std::unexpected(
                    ToolError::invalid(fmt::format("unknown discard category {}", json_text(element))));
            categories.push_back(*category);
        }
    }

    auto reduced = engine::reduce_file_size(server.session, id, options, categories);
    if (!reduced) return std::unexpected(ToolError::from_engine(reduced.error()));
    // `bytes` refers into `reduced`, and `data` views the same buffer, so `reduced` must stay
    // alive and unmoved until the file is written and its size reported.
    const cos::SharedBytes& bytes = reduced->bytes;
    const std::span<const std::uint8_t> data = bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
    QW_TRY_VOID(write_file_atomic(server.root, path, data));

    // The report is built only after the write has succeeded, so a caller never gets figures for a
    // file that was not stored.
    const optimize::OptimizeReport& report = reduced->summary;
    json discarded = json::array();
    for (const redact::HiddenItem& item : reduced->removed)
        discarded.push_back({{"category", redact::category_key(item.category)}, {"count", item.count}});
    json out;
    out["alternate_images"] = report.alternate_images;
    out["bytes_after"] = data.size();
    out["bytes_before"] = bytes_before;
    out["discarded"] = std::move(discarded);
    out["image_bytes_after"] = report.image_bytes_after;
    out["image_bytes_before"] = report.image_bytes_before;
    out["images"] = report.images;
    out["images_recompressed"] = report.images_recompressed;
    out["images_resampled"] = report.images_resampled;
    out["invalid_bookmarks"] = report.invalid_bookmarks;
    out["invalid_links"] = report.invalid_links;
    out["merged_objects"] = reduced->merged;
    out["path"] = path_text(path);
    out["streams_compressed"] = report.streams_compressed;
    out["tags_removed"] = report.tags_removed;
    out["thumbnails"] = report.thumbnails;
    out["unreferenced_dests"] = report.unreferenced_dests;
    return out;
}

// Sets one page box on the listed pages, either to a rectangle or by margins, then returns the
// edit's summary with the page sizes read back from the edited document.
Result<json> page_set_box(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    const engine::DocId id = doc->id();
    QW_TRY(listed, organize_detail::pages_or_all(server, args, *doc));
    std::vector<std::size_t> pages = std::move(listed);

    // The crop box is changed when no box is named.
    organize::BoxKind box = organize::BoxKind::CropBox;
    if (const json* value = find_arg(args, "box")) {
        if (!value->is_string()) return std::unexpected(ToolError::invalid("box must be a string"));
        const std::string& text = value->get_ref<const std::string&>();
        auto kind = box_kind(text);
        if (!kind) return std::unexpected(ToolError::invalid(fmt::format("unknown box {}", text)));
        box = *kind;
    }
    // Reads an optional argument of exactly four numbers. Absent gives an empty optional, while
    // any other shape or count is an error naming the key.
    auto four_numbers = [&](std::string_view key) -> Result<std::optional<Rect4>> {
        const json* value = find_arg(args, key);
        if (!value) return std::nullopt;
        const std::vector<double> numbers = number_list(*value);
        if (!value->is_array() || numbers.size() != 4)
            return std::unexpected(ToolError::invalid(fmt::format("{} must be 4 numbers", key)));
        return Rect4{numbers[0], numbers[1], numbers[2], numbers[3]};
    };
    QW_TRY(margins, four_numbers("margins"));
    QW_TRY(rect, four_numbers("rect"));
    if (margins && rect) return std::unexpected(ToolError::invalid("pass margins or rect, not both"));

    organize::BoxChange change;
    if (rect) {
        // The rectangle is given in the displayed coordinates of one page and converted through
        // that page's view box. Several pages may have different boxes, so one conversion would
        // not suit them all.
        if (pages.size() > 1)
            return std::unexpected(ToolError::invalid("rect applies to a single page; use margins for several"));
        // Must run before `pages` is moved into the edit below. The test for an empty list keeps
        // front() from being called on it.
        const Rect4 pdf = pages.empty() ? *rect : rect_to_pdf(view_box(*doc, pages.front()), *rect);
        change.kind = organize::BoxChange::Kind::Rectangle;
        change.values = pdf;
    } else if (margins) {
        change.kind = organize::BoxChange::Kind::Margins;
        change.values = *margins;
    }
    QW_TRY(summary, server.apply_edit(args, engine::SetPageBoxes{std::move(pages), box, change}));
    const engine::OpenDocument* now = server.session.find(id);
    if (!now) return std::unexpected(ToolError::failed("the document vanished"));
    json sizes = json::array();
    // A width or height that is not finite is reported as null, since JSON has no notation for
    // infinity or NaN.
    for (const auto& [width, height] : page_sizes(*now))
        sizes.push_back({std::isfinite(width) ? json(width) : json(), std::isfinite(height) ? json(height) : json()});
    summary["page_sizes"] = std::move(sizes);
    return summary;
}

// Lists the revisions in the file with their sizes and the signatures that end in each. A document
// without edit state gives an empty list.
Result<json> doc_revisions(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    const engine::OpenDocument& document = *doc;
    std::vector<std::uint64_t> ends;
    if (document.edit_state()) ends = document.edit_state()->document.revision_ends();
    json revisions = json::array();
    std::uint64_t previous = 0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        // A signature belongs to the revision in which its signed length ends. With ends 1000 and
        // 2500, a signed length of 1000 goes to revision 1 and one of 2500 to revision 2. The
        // lower bound is exclusive and the upper inclusive, so ascending ends never list a
        // signature twice.
        json signed_by = json::array();
        if (document.signatures())
            for (const sign::SignatureStatus& signature : *document.signatures())
                if (signature.is_signed && signature.signed_length > previous && signature.signed_length <= ends[k])
                    signed_by.push_back(signature.field_name);
        // The size is the distance from the previous end: ends 1000 and 2500 give 1000 and 1500
        // bytes. The min makes it 0 if an end lies before the previous one, where the unsigned
        // subtraction would wrap.
        revisions.push_back({{"bytes", ends[k] - std::min(previous, ends[k])},
                             {"end", ends[k]},
                             {"revision", k + 1},
                             {"signed_by", std::move(signed_by)}});
        previous = ends[k];
    }
    return json{{"revisions", std::move(revisions)}, {"unsaved_changes", document.dirty()}};
}

// Serves as both query and change: the current view is copied, the given arguments are laid over
// it, and an edit is made only if the copy differs.
Result<json> doc_initial_view(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    const organize::InitialView current = engine::initial_view(*doc);
    organize::InitialView view = current;

    QW_TRY(navigation, named_choice(args, "navigation", kNavigation, "navigation"));
    if (navigation) view.page_mode = static_cast<organize::PageMode>(*navigation);
    QW_TRY(layout, named_choice(args, "layout", kLayout, "layout"));
    if (layout) view.page_layout = static_cast<organize::PageLayout>(*layout);
    if (const json* magnification = find_arg(args, "magnification")) {
        // A number is a zoom percentage, held between 1 and 6400; a string must be one of the
        // named fits.
        if (magnification->is_number()) {
            view.open_view = organize::OpenView::Zoom;
            view.zoom_percent = std::clamp(magnification->get<double>(), 1.0, 6400.0);
        } else if (magnification->is_string()) {
            QW_TRY(choice, named_choice(args, "magnification", kMagnification, "magnification"));
            view.open_view = static_cast<organize::OpenView>(*choice);
            // Clears the old percentage, so that a view going from a 150 percent zoom to
            // "fit_page" does not carry the 150 along.
            view.zoom_percent = 0;
        } else {
            return std::unexpected(ToolError::invalid("magnification is a name or a percentage"));
        }
    }
    QW_TRY(page, opt_int(args, "page"));
    // Converts to a count from 0: page 5 becomes 4. Anything below 2, including 0 and negative
    // numbers, means the first page, which also keeps the cast from seeing a negative value.
    if (page) view.open_page = *page < 2 ? 0 : static_cast<std::size_t>(*page - 1);
    const std::pair<std::string_view, bool organize::InitialView::*> flags[] = {
        {"fit_window", &organize::InitialView::fit_window},
        {"center_window", &organize::InitialView::center_window},
        {"full_screen", &organize::InitialView::full_screen},
        {"display_title", &organize::InitialView::display_doc_title},
        {"hide_menubar", &organize::InitialView::hide_menubar},
        {"hide_toolbar", &organize::InitialView::hide_toolbar},
        {"hide_window_ui", &organize::InitialView::hide_window_ui},
    };
    for (const auto& [key, member] : flags) {
        QW_TRY(value, opt_bool(args, key));
        if (value) view.*member = *value;
    }
    QW_TRY(language, opt_str(args, "language"));
    if (language) {
        // A language that is empty or only white space removes the setting instead of storing a
        // blank one.
        std::string trimmed = cos::trim_white_space(*language);
        view.lang = trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed));
    }
    QW_TRY(binding, opt_str(args, "binding"));
    if (binding) {
        if (*binding == "left") view.right_to_left = false;
        else if (*binding == "right") view.right_to_left = true;
        else return std::unexpected(ToolError::invalid(fmt::format("binding is left or right, not {}", *binding)));
    }

    // With no arguments, or only ones that match the present view, the reply comes without an
    // edit, so merely asking does not pass through apply_edit.
    if (view == current) return json{{"initial_view", initial_view_json(view)}};
    QW_TRY(summary, server.apply_edit(args, engine::SetInitialView{view}));
    summary["initial_view"] = initial_view_json(view);
    return summary;
}

}  // namespace qw::automation
