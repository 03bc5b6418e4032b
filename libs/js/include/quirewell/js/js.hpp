// The document script host: runs form scripts in a sandbox over a copy of the fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qw::js {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

struct Event {
    std::string name;
    std::string type;
    std::string value;
    std::string change;
    std::optional<std::string> target_name;
    bool will_commit = false;

    // A "Field" event for the named field, ready to commit.
    static Event new_(std::string name, std::string target_name, std::string value);

    friend bool operator==(const Event&, const Event&) = default;
};

struct HostDocument {
    std::string file_name;
    TextPairs info;
    std::uint64_t page_count = 0;
    std::uint64_t page_index = 0;
};

enum class FieldType : std::uint8_t {
    Text = 0,
    CheckBox = 1,
    RadioButton = 2,
    ComboBox = 3,
    ListBox = 4,
    Button = 5,
    Signature = 6,
};

struct HostField {
    std::optional<std::uint64_t> max_length;
    std::string name;
    std::vector<std::string> value;
    std::vector<std::string> default_value;
    TextPairs options;  // (export value, display text)
    std::optional<std::vector<std::string>> text_color;
    std::optional<std::vector<std::string>> fill_color;
    std::int32_t display = 0;  // 0 visible, 1 hidden, 2 noPrint, 3 noView
    bool read_only = false;
    bool required = false;
    FieldType field_type = FieldType::Text;

    friend bool operator==(const HostField&, const HostField&) = default;
};

// Requests a script made; the caller carries them out after the run.
namespace effect {
struct ResetForm {
    std::vector<std::string> fields;  // empty: every field
    friend bool operator==(const ResetForm&, const ResetForm&) = default;
};
struct Print {
    friend bool operator==(const Print&, const Print&) = default;
};
struct GoToPage {
    std::uint64_t page = 0;
    friend bool operator==(const GoToPage&, const GoToPage&) = default;
};
// The address comes from the document, so it is untrusted. Whoever opens it must first ask the
// person and accept only http, https and mailto addresses (see url_scheme_allowed).
struct LaunchUrl {
    std::string url;
    friend bool operator==(const LaunchUrl&, const LaunchUrl&) = default;
};
// Sending the form goes to an address the document chose. Whoever sends it must first ask the
// person and accept only http, https and mailto addresses (see url_scheme_allowed).
struct SubmitForm {
    std::string url;
    friend bool operator==(const SubmitForm&, const SubmitForm&) = default;
};
struct SetFocus {
    std::string field;
    friend bool operator==(const SetFocus&, const SetFocus&) = default;
};
struct Beep {
    friend bool operator==(const Beep&, const Beep&) = default;
};
}  // namespace effect

// The variant's index is the effect's kind number.
using Effect = std::variant<effect::ResetForm, effect::Print, effect::GoToPage, effect::LaunchUrl,
                            effect::SubmitForm, effect::SetFocus, effect::Beep>;

// True for http:, https: and mailto: addresses (scheme compared without regard to case).
bool url_scheme_allowed(std::string_view url);

struct RunOutput {
    std::string value;
    std::string change;
    std::vector<HostField> changed_fields;
    std::vector<std::string> alerts;
    std::vector<std::string> console_lines;
    std::vector<Effect> effects;
    std::optional<std::string> error;
    std::optional<std::string> result;
    bool rc = true;
};

constexpr std::size_t kMaxScriptBytes = 262144;  // longer scripts are refused before they run
constexpr int kMaxScriptNesting = 64;             // brackets and unary runs deeper than this are refused
constexpr int kMaxQuestionMarks = 4096;           // conditional chains beyond this are refused

// The pre-scan: nothing when the script may run, otherwise the refusal text.
std::optional<std::string> guard_script(std::string_view script);

// Runs the document scripts, then the event script, on a thread of their own. Never fails:
// every failure is the output's error text.
RunOutput run(std::string_view script, const Event& event, const HostDocument& document,
              std::span<const HostField> fields, std::span<const std::string> document_scripts,
              std::uint64_t loop_limit, unsigned recursion_limit);

}  // namespace qw::js
