// The form model's records: one FormField per terminal field, with its widgets, options, action and
// scripts, and the script hook through which callers run custom field scripts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::forms {

enum class FieldKind : std::uint8_t { Text = 0, CheckBox = 1, Radio = 2, PushButton = 3, Combo = 4, List = 5, Signature = 6 };

// "Text", "CheckBox", ... as messages write a kind.
std::string_view kind_name(FieldKind kind);

// Field flags (/Ff) the library interprets.
namespace flag {
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kRequired = 0x2;
constexpr std::uint32_t kMultiline = 0x1000;
constexpr std::uint32_t kPassword = 0x2000;
constexpr std::uint32_t kNoToggleToOff = 0x4000;
constexpr std::uint32_t kRadio = 0x8000;
constexpr std::uint32_t kPushbutton = 0x10000;
constexpr std::uint32_t kCombo = 0x20000;
constexpr std::uint32_t kEdit = 0x40000;
constexpr std::uint32_t kMultiSelect = 0x200000;
constexpr std::uint32_t kComb = 0x1000000;
}  // namespace flag

// The value a caller asks a field to take.
struct FieldValue {
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Check {
        bool on = false;
        friend bool operator==(const Check&, const Check&) = default;
    };
    struct Radio {
        std::optional<std::string> option;  // none: no choice
        friend bool operator==(const Radio&, const Radio&) = default;
    };
    struct Choice {
        std::vector<std::string> values;
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    std::variant<Text, Check, Radio, Choice> value;

    // Text("a"), Check(true), Radio(Some("x")), Radio(None), Choice(["a", "b"]).
    std::string display() const;
    friend bool operator==(const FieldValue&, const FieldValue&) = default;
};

struct ChoiceOption {
    std::string export_value;  // stored in /V
    std::string display;       // shown in the list
    friend bool operator==(const ChoiceOption&, const ChoiceOption&) = default;
};

struct Widget {
    std::optional<std::size_t> page;  // first page whose /Annots lists it
    std::optional<std::string> on_state;  // check boxes and radio buttons only
    std::optional<std::string> appearance_state;
    cos::ObjectId id;
    std::array<double, 4> rect{};  // x1 <= x2, y1 <= y2
    std::optional<std::size_t> tab_index;  // set by the form model for widgets on a page
    bool locked = false;
    friend bool operator==(const Widget&, const Widget&) = default;
};

// What pressing a push button does. Actions come from files: front ends open an address only after
// the person confirms it, and only http, https and mailto; no form is sent over the network; scripts
// run only in the script host.
struct ButtonAction {
    struct Named { std::string name; friend bool operator==(const Named&, const Named&) = default; };
    struct Uri { std::string uri; friend bool operator==(const Uri&, const Uri&) = default; };
    struct GoTo { std::size_t page = 0; friend bool operator==(const GoTo&, const GoTo&) = default; };
    struct Alert { std::string message; friend bool operator==(const Alert&, const Alert&) = default; };
    struct Submit { std::string url; friend bool operator==(const Submit&, const Submit&) = default; };
    struct ImportIcon { friend bool operator==(const ImportIcon&, const ImportIcon&) = default; };
    struct JavaScript { std::string script; friend bool operator==(const JavaScript&, const JavaScript&) = default; };
    struct ResetForm {
        std::vector<std::string> fields;  // empty: every field
        bool exclude = false;
        friend bool operator==(const ResetForm&, const ResetForm&) = default;
    };

    std::variant<Named, Uri, GoTo, Alert, Submit, ImportIcon, JavaScript, ResetForm> value;
    friend bool operator==(const ButtonAction&, const ButtonAction&) = default;
};

// One trigger's action as shown to a person. The same rule as for ButtonAction holds: addresses
// open only after confirmation and only http, https and mailto; forms are never submitted over the
// network; scripts run only in the script host.
struct FieldAction {
    struct JavaScript { std::string script; friend bool operator==(const JavaScript&, const JavaScript&) = default; };
    struct Uri { std::string uri; friend bool operator==(const Uri&, const Uri&) = default; };
    struct ResetForm { std::vector<std::string> fields; friend bool operator==(const ResetForm&, const ResetForm&) = default; };
    struct Named { std::string name; friend bool operator==(const Named&, const Named&) = default; };
    struct GoTo { std::size_t page = 0; friend bool operator==(const GoTo&, const GoTo&) = default; };
    struct HideShow {
        std::vector<std::string> fields;
        bool hide = true;
        friend bool operator==(const HideShow&, const HideShow&) = default;
    };
    struct Submit { std::string url; friend bool operator==(const Submit&, const Submit&) = default; };
    struct Other { std::string type; friend bool operator==(const Other&, const Other&) = default; };

    std::variant<JavaScript, Uri, ResetForm, Named, GoTo, HideShow, Submit, Other> value;

    // One line for the field properties panel, such as "Go to a page view: page 1".
    std::string describe() const;
    friend bool operator==(const FieldAction&, const FieldAction&) = default;
};

// What a field's /AA says.
struct FieldScripts {
    std::optional<af::NativeFormat> format;
    std::optional<af::RangeCheck> validate;
    std::optional<af::Calculation> calculate;
    std::vector<std::string> custom_events;  // "format", "keystroke", "validate", "calculate"
    std::optional<std::string> format_script;
    std::optional<std::string> keystroke_script;
    std::optional<std::string> validate_script;
    std::optional<std::string> calculate_script;
    friend bool operator==(const FieldScripts&, const FieldScripts&) = default;
};

struct FormField {
    std::string name;  // partial names joined with "."
    cos::ObjectId id;
    FieldKind kind = FieldKind::Text;
    std::uint32_t flags = 0;
    std::vector<std::string> value;
    std::vector<std::string> default_value;
    std::vector<ChoiceOption> options;
    std::string default_appearance;
    std::int64_t alignment = 0;  // 0 left, 1 centre, 2 right
    std::optional<std::uint64_t> max_length;
    std::optional<std::string> tooltip;
    std::optional<ButtonAction> action;  // push buttons only
    FieldScripts scripts;
    std::vector<Widget> widgets;
    friend bool operator==(const FormField&, const FormField&) = default;
};

// ---- scripts ----

enum class ScriptEvent : std::uint8_t { Keystroke = 0, Validate = 1, Calculate = 2, Format = 3 };

// One change a script asks for; absent parts leave that aspect alone.
struct FieldChange {
    std::string name;
    std::optional<std::vector<std::string>> values;
    std::optional<std::int32_t> display;  // 0 visible, 1 hidden, 2 not printed, 3 not shown
    std::optional<bool> read_only;
    std::optional<bool> required;
    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

struct ScriptResult {
    std::string value;
    std::vector<FieldChange> changes;
    std::optional<std::string> message;  // why the value was rejected
    bool accepted = true;
    friend bool operator==(const ScriptResult&, const ScriptResult&) = default;
};

// Runs custom field scripts for the forms library, which never runs them itself.
class ScriptHook {
public:
    virtual ~ScriptHook() = default;
    virtual ScriptResult run(ScriptEvent event, std::string_view script, const FormField& field,
                             std::string_view value, std::span<const FormField> model) = 0;
};

// Accepts every value unchanged.
class NoScripts final : public ScriptHook {
public:
    ScriptResult run(ScriptEvent event, std::string_view script, const FormField& field,
                     std::string_view value, std::span<const FormField> model) override;
};

}  // namespace qw::forms
