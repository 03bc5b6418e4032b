/*
 * Turns PDF action dictionaries into typed values and into display text, without changing the
 * document. decode_button_action searches a field and its widgets for the action a click runs and
 * gives a ButtonAction or none. decode_field_action takes one given action object and gives a
 * FieldAction, keeping types it does not model as Other. Their JavaScript paths differ: the first
 * passes the source through af::simple_action, which recognises common one-call scripts by their
 * text, while the second keeps the source as it is. FieldAction::describe words the second kind of
 * value for display.
 */
#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/actions.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/readers.hpp"

namespace qw::forms {

namespace {

// The first of /A, or /AA /U when /AA is a dictionary.
const cos::Object* activation_entry(const cos::Document& document, const cos::Dictionary& dict, cos::ObjectRef& holder) {
    // With /A present the result points into dict itself and holder stays untouched.
    if (const cos::Object* a = dict.get("A")) return a;
    const cos::Object* aa = dict.get("AA");
    if (!aa) return nullptr;
    // The result of the /AA path points into the resolved object, so the caller's holder has to
    // stay in place as long as the pointer is used.
    holder = document.resolve(*aa);
    const cos::Dictionary* triggers = holder->as_dictionary();
    return triggers ? triggers->get("U") : nullptr;
}

// Looks for the address in the /F entry of a file specification dictionary first, then takes the
// specification itself as text. A missing /F or one without text gives an empty address, never a
// failure.
std::string submit_address(const cos::Document& document, const cos::Dictionary& action) {
    const cos::Object* f = action.get("F");
    if (!f) return {};
    const cos::ObjectRef file_spec = document.resolve(*f);
    if (const cos::Dictionary* d = file_spec->as_dictionary())
        if (const cos::Object* inner = d->get("F"))
            if (auto text = text_of(document, *inner)) return *text;
    return text_of(document, *file_spec).value_or("");
}

}  // namespace

// Zero-based index of the page an explicit destination array points at. The first element has to
// be a reference that occurs in page_ids; a destination that is not an array, such as a named one,
// gives none, as does an empty array.
std::optional<std::size_t> destination_page(const cos::Document& document, const cos::Object& destination) {
    const cos::ObjectRef dest = document.resolve(destination);
    const cos::Array* items = dest->as_array();
    if (!items || items->empty()) return std::nullopt;
    // The element is deliberately not resolved: the search below compares object ids, and
    // resolving would give the page's contents instead.
    const cos::ObjectId* page = items->front().as_reference();
    if (!page) return std::nullopt;
    const std::vector<cos::ObjectId> pages = page_ids(document);
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i] == *page) return i;
    return std::nullopt;
}

// The field's own activation entry wins over those of its widgets, which are tried in the order
// given. The search ends at the first entry found, so an entry that then fails to decode gives
// none and later widgets are not consulted.
std::optional<ButtonAction> decode_button_action(const cos::Document& document, const cos::Dictionary& field,
                                                 std::span<const cos::ObjectId> widgets) {
    cos::ObjectRef holder;
    const cos::Object* entry = activation_entry(document, field, holder);
    // Declared outside the loop because entry may point into this object after the loop has ended.
    // The loop stops before reassigning it once an entry is found.
    cos::ObjectRef widget;
    for (std::size_t i = 0; !entry && i < widgets.size(); ++i) {
        widget = document.get(widgets[i].number);
        if (const cos::Dictionary* d = widget->dict()) entry = activation_entry(document, *d, holder);
    }
    if (!entry) return std::nullopt;
    const cos::ObjectRef action_ref = document.resolve(*entry);
    const cos::Dictionary* action = action_ref->dict();
    if (!action) return std::nullopt;
    const auto type = action->get_name("S");
    if (!type) return std::nullopt;

    if (*type == "URI") {
        const cos::Object* uri = action->get("URI");
        // A link without readable text gives none here, whereas decode_field_action reports the
        // same action with an empty address.
        auto text = uri ? text_of(document, *uri) : std::nullopt;
        if (!text) return std::nullopt;
        return ButtonAction{ButtonAction::Uri{*text}};
    }
    if (*type == "GoTo") {
        const cos::Object* d = action->get("D");
        auto page = d ? destination_page(document, *d) : std::nullopt;
        if (!page) return std::nullopt;
        return ButtonAction{ButtonAction::GoTo{*page}};
    }
    if (*type == "Named") {
        auto name = action->get_name("N");
        if (!name) return std::nullopt;
        return ButtonAction{ButtonAction::Named{cos::utf8_lossy(*name)}};
    }
    if (*type == "ResetForm") {
        ButtonAction::ResetForm reset;
        if (const cos::Object* fields = action->get("Fields"))
        {
            const cos::ObjectRef list = document.resolve(*fields);
            if (const cos::Array* items = list->as_array()) reset.fields = reset_form_field_names(document, *items);
        }
        if (const cos::Object* flags = action->get("Flags")) {
            auto bits = integer_of(document, *flags);
            // Only the lowest bit counts: /Flags 1 or 3 sets exclude, 2 does not. When it is set,
            // the listed fields are the ones left out of the reset.
            reset.exclude = bits && (*bits & 1) != 0;
        }
        return ButtonAction{reset};
    }
    if (*type == "JavaScript") {
        auto script = action_script(document, *action_ref);
        if (!script) return std::nullopt;
        // The result need not be a JavaScript action: a script that only calls app.launchURL comes
        // back as Uri, the same alternative a /URI action gives.
        return af::simple_action(*script);
    }
    if (*type == "SubmitForm") return ButtonAction{ButtonAction::Submit{submit_address(document, *action)}};
    return std::nullopt;
}

// Gives none only when the object is not a dictionary, has no /S name, or is a GoTo whose page
// cannot be found. Other missing entries become empty texts or lists, so the action still shows up
// in a listing.
std::optional<FieldAction> decode_field_action(const cos::Document& document, const cos::Object& action_object) {
    const cos::ObjectRef action_ref = document.resolve(action_object);
    const cos::Dictionary* action = action_ref->dict();
    if (!action) return std::nullopt;
    const auto type = action->get_name("S");
    if (!type) return std::nullopt;

    if (*type == "URI") {
        std::string uri;
        if (const cos::Object* u = action->get("URI"))
            uri = string_text(document, *u).value_or("");
        return FieldAction{FieldAction::Uri{uri}};
    }
    if (*type == "GoTo") {
        const cos::Object* d = action->get("D");
        auto page = d ? destination_page(document, *d) : std::nullopt;
        if (!page) return std::nullopt;
        return FieldAction{FieldAction::GoTo{*page}};
    }
    if (*type == "Hide") {
        FieldAction::HideShow hide;
        if (const cos::Object* t = action->get("T")) hide.fields = action_field_names(document, *t);
        const cos::Object* h = action->get("H");
        // Without a boolean /H the action counts as hiding, the default the PDF format sets; only
        // an explicit false means show.
        hide.hide = h && h->as_bool() ? *h->as_bool() : true;
        return FieldAction{hide};
    }
    if (*type == "Named") return FieldAction{FieldAction::Named{cos::utf8_lossy(action->get_name("N").value_or(""))}};
    if (*type == "ResetForm") {
        FieldAction::ResetForm reset;
        if (const cos::Object* fields = action->get("Fields")) reset.fields = action_field_names(document, *fields);
        return FieldAction{reset};
    }
    if (*type == "JavaScript") return FieldAction{FieldAction::JavaScript{action_script(document, *action_ref).value_or("")}};
    if (*type == "SubmitForm") {
        std::string url;
        // /F may be the address itself or a file specification dictionary with an inner /F; other
        // kinds leave the address empty.
        if (const cos::Object* f = action->get("F")) {
            const cos::ObjectRef file_spec = document.resolve(*f);
            if (const cos::String* s = file_spec->as_string()) {
                url = cos::decode_text_string(s->bytes);
            } else if (const cos::Dictionary* d = file_spec->as_dictionary()) {
                if (const cos::Object* inner = d->get("F"))
                    url = string_text(document, *inner).value_or("");
            }
        }
        return FieldAction{FieldAction::Submit{url}};
    }
    // The type name is kept so that describe can show it. set_field_actions leaves a trigger's
    // existing action alone when it is given Other, so an action not modelled here survives an
    // edit.
    return FieldAction{FieldAction::Other{cos::utf8_lossy(*type)}};
}

}  // namespace qw::forms

namespace qw::forms::af {

namespace {
// Field names from the arguments of a resetForm call: an array gives its literal texts, a single
// text gives one name, and a call without arguments gives an empty list.
std::vector<std::string> reset_names(const std::vector<Argument>& args) {
    if (args.empty()) return {};
    if (args[0].kind == Argument::Kind::Array) return literal_texts(args[0].items);
    if (args[0].kind == Argument::Kind::Text) return {args[0].text};
    return {};
}
}  // namespace

// Tests run from print through reset, alert and launch to the page commands, and the first match
// decides. A script that calls both resetForm and app.alert therefore becomes a ResetForm.
// Whatever matches nothing is returned as JavaScript.
ButtonAction simple_action(std::string_view script) {
    const std::string s = cos::trim_white_space(script);
    // A print call counts only at the very start or right after a semicolon with at most one
    // space, so a longer name that merely ends in "print(" is not taken for one.
    if (s.starts_with("this.print(") || s.starts_with("print(") || s.find(";this.print(") != std::string::npos ||
        s.find("; this.print(") != std::string::npos)
        return ButtonAction{ButtonAction::Named{"Print"}};
    auto reset = find_call(s, "this.resetForm");
    if (!reset) reset = find_call(s, "resetForm");
    if (reset) return ButtonAction{ButtonAction::ResetForm{reset_names(*reset), false}};
    // A call whose first argument is not a text or number, such as a boolean, does not end the
    // search; the later tests still get their turn.
    if (auto alert = find_call(s, "app.alert"); alert && !alert->empty())
        if (auto text = (*alert)[0].as_text()) return ButtonAction{ButtonAction::Alert{*text}};
    if (auto launch = find_call(s, "app.launchURL"); launch && !launch->empty())
        if (auto text = (*launch)[0].as_text()) return ButtonAction{ButtonAction::Uri{*text}};

    // These commands must be the whole script, so spacing and closing semicolons are removed
    // before comparing: "this.pageNum = 0 ;" becomes "this.pageNum=0" and matches FirstPage.
    std::string compact;
    for (char32_t c : cos::utf8_codepoints(s))
        if (!cos::is_white_space(c)) cos::append_utf8(compact, c);
    while (!compact.empty() && compact.back() == ';') compact.pop_back();
    if (compact == "event.target.buttonImportIcon()") return ButtonAction{ButtonAction::ImportIcon{}};
    if (compact == "pageNum++" || compact == "this.pageNum++") return ButtonAction{ButtonAction::Named{"NextPage"}};
    if (compact == "pageNum--" || compact == "this.pageNum--") return ButtonAction{ButtonAction::Named{"PrevPage"}};
    if (compact == "this.pageNum=0") return ButtonAction{ButtonAction::Named{"FirstPage"}};
    // Returns the trimmed script rather than the compact copy, which has lost the white space
    // inside its string literals and between its words.
    return ButtonAction{ButtonAction::JavaScript{s}};
}

}  // namespace qw::forms::af

namespace qw::forms {

namespace {
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}
}  // namespace

// The visitor needs one overload per alternative of value; an alternative added without one stops
// std::visit from compiling.
std::string FieldAction::describe() const {
    struct Visitor {
        std::string operator()(const JavaScript&) const { return "Run a JavaScript"; }
        std::string operator()(const Uri& u) const { return "Open a web link: " + u.uri; }
        std::string operator()(const ResetForm& r) const {
            return r.fields.empty() ? std::string("Reset a form") : "Reset a form: " + joined(r.fields);
        }
        std::string operator()(const Named& n) const { return "Execute a menu item: " + n.name; }
        // Pages are stored from zero and shown from one: page 0 reads "page 1".
        std::string operator()(const GoTo& g) const { return fmt::format("Go to a page view: page {}", g.page + 1); }
        std::string operator()(const HideShow& h) const {
            return fmt::format("{} a field: {}", h.hide ? "Hide" : "Show", joined(h.fields));
        }
        std::string operator()(const Submit& s) const { return "Submit a form: " + s.url; }
        std::string operator()(const Other& o) const { return o.type; }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace qw::forms
