/*
 * Reads the settings that decide how a PDF opens from its catalog into an InitialView, and writes
 * such a view back. Both directions share the name tables and the flag table, so a stored name and
 * its enum value are matched by position. Reading is lenient and leaves fields at their defaults
 * when entries are missing or unknown. Writing checks the catalog and the page first, prepares the
 * preferences and destination, and then changes the catalog in one update.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/organize/view.hpp"

namespace qw::organize {
namespace {

// The index is the numeric value of PageMode, used for casts both ways, so the order has to follow
// the enum.
constexpr std::array<std::string_view, 5> kPageModes{"UseNone", "UseOutlines", "UseThumbs", "UseAttachments",
                                                     "UseOC"};
// Indexed by PageLayout in the same way. Reading starts at index 1, so slot 0 is never compared
// with a stored name.
constexpr std::array<std::string_view, 7> kPageLayouts{"",           "SinglePage",   "OneColumn",     "TwoPageLeft",
                                                       "TwoColumnLeft", "TwoPageRight", "TwoColumnRight"};

// Ties a preference key to the InitialView member that holds it, which lets reading and writing
// loop over the same rows.
struct Flag {
    std::string_view key;
    bool InitialView::*field;
};
constexpr std::array<Flag, 6> kFlags{{{"FitWindow", &InitialView::fit_window},
                                      {"CenterWindow", &InitialView::center_window},
                                      {"DisplayDocTitle", &InitialView::display_doc_title},
                                      {"HideMenubar", &InitialView::hide_menubar},
                                      {"HideToolbar", &InitialView::hide_toolbar},
                                      {"HideWindowUI", &InitialView::hide_window_ui}}};

// The destination array of an /OpenAction that is one, or a GoTo action's /D.
std::optional<cos::Array> open_destination(const cos::Document& document, const cos::Dictionary& catalog) {
    const cos::Object* entry = catalog.get("OpenAction");
    if (!entry) return std::nullopt;
    const cos::ObjectRef action = document.resolve(*entry);
    // Returned as a copy, since the array belongs to the object that `action` holds.
    if (const cos::Array* array = action->as_array()) return *array;
    const cos::Dictionary* dict = action->dict();
    if (!dict) return std::nullopt;
    const cos::Object* s = dict->get("S");
    // Other kinds of action have no destination to show in the view, so they read as none.
    if (!s || !s->is_name("GoTo")) return std::nullopt;
    const cos::Object* d = dict->get("D");
    if (!d) return std::nullopt;
    const cos::ObjectRef dest = document.resolve(*d);
    if (const cos::Array* array = dest->as_array()) return *array;
    // A destination given by name or string ends here; it is not looked up.
    return std::nullopt;
}

// Changes only the fields it recognises, so a page that is not found or an unknown fit kind leaves
// the view as it was.
void read_destination(const cos::Document& document, const cos::Array& dest, InitialView& view) {
    if (dest.empty()) return;
    // A reference is turned into its zero-based position in page order. An integer is taken as
    // that position directly, so 1 is the second page.
    if (const cos::ObjectId* ref = dest[0].as_reference()) {
        if (auto pages = collect_pages(document)) {
            auto it = std::ranges::find(*pages, *ref, &PageEntry::id);
            if (it != pages->end()) view.open_page = static_cast<std::size_t>(it - pages->begin());
        }
    } else if (const std::int64_t* n = dest[0].as_integer(); n && *n >= 1) {
        view.open_page = static_cast<std::size_t>(*n);
    }
    if (dest.size() < 2 || !dest[1].is_name()) return;
    const std::string_view kind = dest[1].as_name()->bytes;
    if (kind == "XYZ") {
        if (dest.size() < 5) return;
        const auto z = dest[4].number();
        // The negated comparison also turns away a NaN. A null or zero zoom sets no view, so only
        // the page is taken.
        if (!z || !(*z > 0)) return;
        // The tolerance lets a factor such as 1.0000001 count as actual size; 1.5 becomes a zoom
        // of 150 percent.
        if (std::fabs(*z - 1) < 1e-6) {
            view.open_view = OpenView::ActualSize;
        } else {
            view.open_view = OpenView::Zoom;
            view.zoom_percent = *z * 100;
        }
    } else if (kind == "Fit") {
        view.open_view = OpenView::FitPage;
    } else if (kind == "FitH") {
        view.open_view = OpenView::FitWidth;
    } else if (kind == "FitV") {
        view.open_view = OpenView::FitHeight;
    } else if (kind == "FitB" || kind == "FitBH" || kind == "FitBV") {
        // Three kinds share one view, and new_destination writes it as FitB, so the distinction
        // between them is not kept.
        view.open_view = OpenView::FitVisible;
    }
}

// The destination written for the view; none for Default on the first page.
std::optional<cos::Array> new_destination(const InitialView& view, cos::ObjectId page) {
    const cos::Object p(page), null;
    switch (view.open_view) {
        case OpenView::ActualSize: return cos::Array{p, cos::Object::name("XYZ"), null, null, cos::Object(1.0)};
        case OpenView::FitPage: return cos::Array{p, cos::Object::name("Fit")};
        case OpenView::FitWidth: return cos::Array{p, cos::Object::name("FitH"), null};
        case OpenView::FitHeight: return cos::Array{p, cos::Object::name("FitV"), null};
        case OpenView::FitVisible: return cos::Array{p, cos::Object::name("FitB")};
        case OpenView::Zoom: {
            // A zoom that is not a number would otherwise pass the clamp and be written as 0.
            const double percent = std::isfinite(view.zoom_percent) ? view.zoom_percent : 100.0;
            // The limits are factors and not percentages, so the division comes first: 150 is
            // clamped as 1.5.
            const double z = std::clamp(percent / 100, kMinZoom, kMaxZoom);
            return cos::Array{p, cos::Object::name("XYZ"), null, null, cos::Object(z)};
        }
        case OpenView::Default:
            if (view.open_page == 0) return std::nullopt;
            // A later page needs a destination even without a chosen view; the nulls make it name
            // the page alone.
            return cos::Array{p, cos::Object::name("XYZ"), null, null, null};
    }
    return std::nullopt;
}

}  // namespace

// Hands out the catalog's id with a copy of its dictionary, so callers can go on reading the old
// entries after `object` is gone or the document has been updated.
Result<std::pair<cos::ObjectId, cos::Dictionary>> catalog(const cos::Document& document) {
    const auto root = document.root_ref();
    if (!root) return std::unexpected(Error::no_page_tree());
    const cos::ObjectRef object = document.get(*root);
    const cos::Dictionary* dict = object->dict();
    if (!dict) return std::unexpected(Error::no_page_tree());
    return std::pair{*root, *dict};
}

// Has no error result: without a catalog the default view is returned.
InitialView initial_view(const cos::Document& document) {
    InitialView view;
    const auto found = catalog(document);
    if (!found) return view;
    const cos::Dictionary& cat = found->second;

    const auto mode = dict_name(document, cat, "PageMode");
    // FullScreen is not in the table, so it leaves page_mode alone and is recorded in its own
    // field below.
    for (std::size_t i = 1; mode && i < kPageModes.size(); ++i)
        if (*mode == kPageModes[i]) view.page_mode = static_cast<PageMode>(i);
    view.full_screen = mode && *mode == "FullScreen";
    const auto layout = dict_name(document, cat, "PageLayout");
    for (std::size_t i = 1; layout && i < kPageLayouts.size(); ++i)
        if (*layout == kPageLayouts[i]) view.page_layout = static_cast<PageLayout>(i);

    if (const cos::Object* lang = cat.get("Lang")) {
        const cos::ObjectRef value = document.resolve(*lang);
        if (const cos::String* s = value->as_string()) {
            std::string text = cos::decode_text_string(s->bytes);
            // An empty language text counts as no language.
            if (!text.empty()) view.lang = std::move(text);
        }
    }

    if (const cos::Object* prefs = cat.get("ViewerPreferences")) {
        const cos::ObjectRef holder = document.resolve(*prefs);
        if (const cos::Dictionary* dict = holder->dict()) {
            for (const Flag& flag : kFlags) {
                const cos::Object* value = dict->get(flag.key);
                // A missing or non-boolean entry gives false.
                view.*flag.field = value && value->as_bool() && *value->as_bool();
            }
            const auto direction = dict_name(document, *dict, "Direction");
            view.right_to_left = direction && *direction == "R2L";
        }
    }

    if (const auto dest = open_destination(document, cat)) read_destination(document, *dest, view);
    return view;
}

// Answers for the one flag without building the whole view, which could mean collecting all pages.
// The value may itself be a reference, so it is resolved before the test.
bool display_doc_title(const cos::Document& document) {
    const auto found = catalog(document);
    if (!found) return false;
    const cos::Object* prefs = found->second.get("ViewerPreferences");
    if (!prefs) return false;
    const cos::ObjectRef holder = document.resolve(*prefs);
    const cos::Dictionary* dict = holder->dict();
    const cos::Object* value = dict ? dict->get("DisplayDocTitle") : nullptr;
    if (!value) return false;
    const cos::ObjectRef flag = document.resolve(*value);
    return flag->as_bool() && *flag->as_bool();
}

Result<void> set_initial_view(cos::Document& document, const InitialView& view) {
    const auto found = catalog(document);
    if (!found) return std::unexpected(found.error());
    const auto pages = collect_pages(document);
    if (!pages) return std::unexpected(pages.error());
    // Checked before any change, and it also keeps the later index into `pages` within range; a
    // document with no pages fails here for every view.
    if (view.open_page >= pages->size()) return std::unexpected(Error::no_such_page(view.open_page));
    const cos::ObjectId catalog_id = found->first;
    const cos::Dictionary& old = found->second;

    // Starts from the existing preferences so that keys this code does not manage survive.
    cos::Dictionary prefs;
    if (const cos::Object* entry = old.get("ViewerPreferences")) {
        const cos::ObjectRef holder = document.resolve(*entry);
        if (const cos::Dictionary* dict = holder->dict()) prefs = *dict;
    }
    for (const Flag& flag : kFlags) {
        // A flag that is off is removed and not written as false, so a view with nothing set can
        // leave the dictionary empty and the entry can go.
        if (view.*flag.field)
            prefs.set(flag.key, cos::Object(true));
        else
            prefs.remove(flag.key);
    }
    if (view.right_to_left)
        prefs.set("Direction", cos::Object::name("R2L"));
    else
        prefs.remove("Direction");

    // Matters only when the view needs no destination. An array or a GoTo action is then dropped,
    // because it would still send the reader elsewhere, while other actions are kept.
    bool may_remove_action = true;
    if (const cos::Object* entry = old.get("OpenAction")) {
        const cos::ObjectRef action = document.resolve(*entry);
        if (!action->is_array()) {
            const cos::Dictionary* dict = action->dict();
            may_remove_action = dict && dict->get_name("S") == "GoTo";
        }
    }
    const auto dest = new_destination(view, (*pages)[view.open_page].id);

    auto stored = document.update_dictionary(catalog_id, [&](cos::Dictionary& cat) {
        // Both settings share the PageMode entry, so full screen wins and page_mode is not stored
        // beside it.
        if (view.full_screen)
            cat.set("PageMode", cos::Object::name("FullScreen"));
        else if (view.page_mode != PageMode::UseNone && static_cast<std::size_t>(view.page_mode) < kPageModes.size())
            cat.set("PageMode", cos::Object::name(kPageModes[static_cast<std::size_t>(view.page_mode)]));
        else
            cat.remove("PageMode");
        // The range test keeps a value cast from outside the enum from indexing past the table; it
        // is treated like Default.
        if (view.page_layout != PageLayout::Default && static_cast<std::size_t>(view.page_layout) < kPageLayouts.size())
            cat.set("PageLayout", cos::Object::name(kPageLayouts[static_cast<std::size_t>(view.page_layout)]));
        else
            cat.remove("PageLayout");
        if (!prefs.empty())
            cat.set("ViewerPreferences", cos::Object(std::move(prefs)));
        else
            cat.remove("ViewerPreferences");
        // Trimmed first, so a language of spaces removes the entry.
        const std::string lang = view.lang ? cos::trim_white_space(*view.lang) : std::string();
        if (!lang.empty())
            cat.set("Lang", cos::Object::string(cos::encode_text_string(lang)));
        else
            cat.remove("Lang");
        // A new destination replaces any former OpenAction, whatever its kind.
        if (dest)
            cat.set("OpenAction", cos::Object(*dest));
        else if (may_remove_action)
            cat.remove("OpenAction");
    });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

}  // namespace qw::organize
