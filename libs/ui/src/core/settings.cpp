/*
 * Turns the settings, together with the session's trusted certificates and JavaScript switch, into
 * one JSON object and back. serialize_settings builds the object key by key; restore_settings
 * parses the text once and passes top-level values through small readers that return nothing when
 * a shape is wrong. A value that cannot be read costs only its own key, and stamps and actions are
 * even sifted entry by entry. The two functions share no table of keys, so a key or shape changed
 * in one must be changed in the other.
 */
#include "core/settings.hpp"

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

#include "quirewell/cos/base64.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/sign/certificate_file.hpp"
#include "core/settings.hpp"
#include "core/blank_text.hpp"

namespace qw::ui {

namespace {

using json = nlohmann::json;

// An object that named one of its keys twice carries this key, so record readers refuse it.
constexpr const char* kDuplicateMark = "\x01" "duplicate";

// Two stacks hold one level per open object: the keys seen so far, and whether one of them came
// twice. In {"a":{"b":1,"b":2},"c":3} the second "b" flags the inner level, so the inner object
// gets the mark and the outer one stays a valid record. Without the mark the library would
// silently keep the last value.
json parse_marking_duplicates(std::string_view text) {
    std::vector<std::set<std::string>> keys;
    std::vector<bool> duplicate;
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                keys.emplace_back();
                duplicate.push_back(false);
                break;
            case json::parse_event_t::key:
                // The second member of insert's result is false when this object already had the
                // key.
                if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) duplicate.back() = true;
                break;
            case json::parse_event_t::object_end:
                if (!duplicate.empty()) {
                    // At object_end the object is complete, so the mark becomes an ordinary member
                    // and stays with it in the parsed tree.
                    if (duplicate.back()) parsed[kDuplicateMark] = true;
                    keys.pop_back();
                    duplicate.pop_back();
                }
                break;
            default: break;
        }
        // Returning true keeps the value; false would drop it from the result.
        return true;
    };
    // With exceptions off, malformed text gives a discarded value, which the caller has to test
    // for.
    return json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
}

// The parser stores 5 as unsigned; a signed integer also passes when it is not negative. -1 and
// 5.0 are refused, so a later get<std::uint64_t>() cannot wrap or round.
bool is_u64(const json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// A record: an object without a duplicated key.
bool is_record(const json& v) { return v.is_object() && !v.contains(kDuplicateMark); }

// A missing key and a value of another type both give nothing, so callers need a single test.
std::optional<std::string> string_at(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// All four members must be there with the right type; further keys are ignored. It runs under
// read_all, so one bad entry rejects the whole list.
std::optional<RecentFile> read_recent(const json& v) {
    if (!is_record(v)) return std::nullopt;
    auto name = string_at(v, "name");
    auto path = string_at(v, "path");
    const auto pages = v.find("pages");
    const auto size = v.find("size");
    if (!name || !path || pages == v.end() || size == v.end() || !is_u64(*pages) || !is_u64(*size))
        return std::nullopt;
    return RecentFile{std::move(*name), std::move(*path), pages->get<std::uint64_t>(), size->get<std::uint64_t>()};
}

// All five texts are required, though they may be empty. Like read_recent it runs under read_all.
std::optional<DigitalIdEntry> read_digital_id(const json& v) {
    if (!is_record(v)) return std::nullopt;
    DigitalIdEntry e;
    // The pointers lead into e, so the loop below fills the entry in place.
    const std::pair<const char*, std::string*> fields[] = {
        {"name", &e.name}, {"path", &e.path}, {"issuer", &e.issuer}, {"email", &e.email}, {"expires", &e.expires}};
    for (auto [key, out] : fields) {
        auto s = string_at(v, key);
        if (!s) return std::nullopt;
        *out = std::move(*s);
    }
    return e;
}

// Works on one stamp alone: a refused stamp is left out by restore_settings and the others stay.
std::optional<CustomStamp> read_stamp(const json& v) {
    if (!is_record(v)) return std::nullopt;
    CustomStamp s;
    auto category = string_at(v, "category");
    auto name = string_at(v, "name");
    auto file = string_at(v, "file");
    auto data = string_at(v, "data");
    if (!category || !name || !file || !data) return std::nullopt;
    // The page may be missing and is then 0, but a page that is present and not a non-negative
    // integer refuses the stamp.
    if (const auto page = v.find("page"); page != v.end()) {
        if (!is_u64(*page)) return std::nullopt;
        s.page = page->get<std::uint64_t>();
    }
    // Decoded before anything is moved into s, so broken base64 ends in a refusal and not in a
    // stamp without data.
    auto bytes = cos::decode_base64(*data);
    if (!bytes) return std::nullopt;
    s.category = std::move(*category);
    s.name = std::move(*name);
    s.file = std::move(*file);
    s.data = std::make_shared<const qw::cos::ByteBlock>(std::move(*bytes));
    return s;
}

// A number read as single precision, as a reader of 32-bit floats would (out of range: infinite).
std::optional<float> read_f32(const json& v) {
    if (!v.is_number()) return std::nullopt;
    return static_cast<float>(v.get<double>());
}

// Expects strokes as arrays of [x, y] pairs, such as [[[1,2],[3,4]]] for one stroke of two points.
// One malformed point refuses the whole drawing; empty strokes and an empty list are accepted.
std::optional<std::vector<Stroke>> read_strokes(const json& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<Stroke> strokes;
    for (const json& stroke : v) {
        if (!stroke.is_array()) return std::nullopt;
        Stroke points;
        for (const json& point : stroke) {
            if (!point.is_array() || point.size() != 2) return std::nullopt;
            const auto x = read_f32(point[0]);
            const auto y = read_f32(point[1]);
            if (!x || !y) return std::nullopt;
            points.push_back({*x, *y});
        }
        strokes.push_back(std::move(points));
    }
    return strokes;
}

json write_strokes(const std::vector<Stroke>& strokes) {
    json out = json::array();
    for (const Stroke& stroke : strokes) {
        json points = json::array();
        for (const Point& p : stroke) {
            json point = json::array();
            // JSON has no infinity or NaN, so such a coordinate is written as null. read_f32 takes
            // numbers only, so a drawing holding a null is refused when read back.
            for (float c : p) point.push_back(std::isfinite(c) ? json(static_cast<double>(c)) : json(nullptr));
            points.push_back(std::move(point));
        }
        out.push_back(std::move(points));
    }
    return out;
}

constexpr std::size_t kMaxAuthorChars = 200;  // Unicode scalar values kept of a restored author

// Each turn steps over one lead byte and then its continuation bytes (10xxxxxx), so the cut never
// splits a UTF-8 character. With count 2, the bytes 61 C3 A9 62 move `at` from 0 to 1 to 3, and
// the first three bytes are kept. Shorter text comes back whole.
std::string first_scalars(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

// Every element read by `read`, or nothing when one fails.
template <typename Read>
auto read_all(const json& v, Read read) -> std::optional<std::vector<typename std::invoke_result_t<Read, const json&>::value_type>> {
    std::vector<typename std::invoke_result_t<Read, const json&>::value_type> out;
    for (const json& e : v) {
        auto item = read(e);
        if (!item) return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

// Comparing a JSON value of another type with a text is simply false, so null or a number also
// ends in nothing.
std::optional<Language> read_language(const json& v) {
    if (v == "en") return Language::English;
    if (v == "ja") return Language::Japanese;
    return std::nullopt;
}

// False for every failure of stat, so a file behind an unreadable directory counts as missing too.
bool path_exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// The JSON object sorts its keys itself, so the order of the assignments here does not show in the
// text.
std::string serialize_settings(const Settings& settings, const engine::Session& session) {
    json out = json::object();
    json recent = json::array();
    for (const RecentFile& r : settings.recent)
        recent.push_back({{"name", r.name}, {"path", r.path}, {"pages", r.pages}, {"size", r.size}});
    out["recent"] = std::move(recent);
    out["theme"] = settings.theme == Theme::Dark ? "Dark" : "Light";
    out["language"] = settings.language == Language::Japanese ? "ja" : "en";
    out["author"] = settings.author;
    // A signature is either drawn or typed, so at most one of the two pointers is set. Both keys
    // are still written, with null for the kind that is not in use.
    const Drawn* drawn = settings.signature ? std::get_if<Drawn>(&*settings.signature) : nullptr;
    const Typed* typed = settings.signature ? std::get_if<Typed>(&*settings.signature) : nullptr;
    out["signature"] = drawn ? write_strokes(drawn->strokes) : json(nullptr);
    out["signature_text"] = typed ? json(typed->text) : json(nullptr);
    // Initials share one key, and the kind is the name of the single member: {"Typed":"AB"} or
    // {"Drawn":[...]}.
    if (!settings.initials) {
        out["initials"] = nullptr;
    } else if (const auto* t = std::get_if<Typed>(&*settings.initials)) {
        out["initials"] = {{"Typed", t->text}};
    } else {
        out["initials"] = {{"Drawn", write_strokes(std::get<Drawn>(*settings.initials).strokes)}};
    }
    json ids = json::array();
    for (const DigitalIdEntry& id : settings.digital_ids) {
        // Entries whose path starts with "keychain:" are not stored, so restore_settings does not
        // bring them back from this text.
        if (id.path.starts_with("keychain:")) continue;
        ids.push_back({{"path", id.path}, {"name", id.name}, {"issuer", id.issuer}, {"email", id.email},
                       {"expires", id.expires}});
    }
    out["digital_ids"] = std::move(ids);
    json trusted = json::array();
    if (session.trust())
        for (const sign::Certificate& c : *session.trust()) trusted.push_back(sign::to_pem(c.encoding));
    out["trusted"] = std::move(trusted);
    json stamps = json::array();
    for (const CustomStamp& s : settings.custom_stamps) {
        // A stamp may have a null data pointer; it is then written as the encoding of zero bytes.
        const auto data = s.data ? std::span<const std::uint8_t>(*s.data) : std::span<const std::uint8_t>();
        stamps.push_back({{"category", s.category}, {"name", s.name}, {"file", s.file}, {"page", s.page},
                          {"data", cos::base64(data)}});
    }
    out["custom_stamps"] = std::move(stamps);
    // Stored in the positive sense: true means JavaScript is on, the reverse of the session's
    // flag. The restore side negates it again.
    out["javascript"] = !session.javascript_off;
    json actions = json::array();
    for (const SavedAction& a : settings.saved_actions) {
        json steps = json::array();
        for (const engine::ActionStep& step : a.steps)
            steps.push_back(json::array({std::string(step.key()), step.argument.value_or("")}));
        actions.push_back({{"name", a.name}, {"description", a.description}, {"steps", std::move(steps)}});
    }
    out["actions"] = std::move(actions);
    // Indent -1 gives the compact form. The replace handler puts U+FFFD in place of invalid UTF-8,
    // where the default handler would throw, for instance on a file path with stray bytes.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Changes no settings and needs no session. Malformed text parses to a discarded value, which is
// not an object and so gives nothing.
std::optional<Language> stored_language(std::string_view text) {
    const json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt;
    const auto it = parsed.find("language");
    return it == parsed.end() ? std::nullopt : read_language(*it);
}

void restore_settings(Settings& settings, engine::Session& session, std::string_view text) {
    const json parsed = parse_marking_duplicates(text);
    // Text that is not JSON leaves both the settings and the session exactly as they were.
    if (parsed.is_discarded()) return;
    static const json kNull;
    // Missing keys, and a text whose top level is not an object, give the shared null. It fails
    // each type test below, so those steps need no separate check for absence.
    auto value = [&](const char* key) -> const json& {
        if (!parsed.is_object()) return kNull;
        const auto it = parsed.find(key);
        return it == parsed.end() ? kNull : *it;
    };

    if (const json& v = value("recent"); v.is_array()) {
        if (auto read = read_all(v, read_recent)) {
            // Files that have gone since the text was stored are dropped; the order of the rest is
            // kept.
            std::erase_if(*read, [](const RecentFile& r) { return !path_exists(r.path); });
            settings.recent = std::move(*read);
        }
    }
    if (const json& v = value("theme"); v == "Dark" || v == "Light") settings.theme = v == "Dark" ? Theme::Dark : Theme::Light;
    if (const auto language = read_language(value("language"))) settings.language = *language;
    if (const json& v = value("author"); v.is_string()) {
        const std::string trimmed = cos::trim_white_space(v.get<std::string>());
        // Trimmed before the test, so an author of spaces only leaves the present one in place.
        // The limit counts characters, not bytes.
        if (!trimmed.empty()) settings.author = first_scalars(trimmed, kMaxAuthorChars);
    }
    if (auto strokes = read_strokes(value("signature"))) {
        // A number such as 1e39 fits a double but not a float and is read as infinite. The whole
        // drawing is then refused and the signature stays as it was.
        const bool finite = std::ranges::all_of(*strokes, [](const Stroke& s) {
            return std::ranges::all_of(s, [](const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); });
        });
        if (finite) settings.signature = Drawn{std::move(*strokes)};
    }
    // Comes after the drawn form, so a text with something in it wins when both keys hold a value.
    if (const json& v = value("signature_text"); v.is_string() && !blank(v.get<std::string>()))
        settings.signature = Typed{v.get<std::string>()};
    // Exactly one member is allowed, so an object naming both kinds is ignored.
    if (const json& v = value("initials"); is_record(v) && v.size() == 1) {
        if (const auto t = v.find("Typed"); t != v.end() && t->is_string()) {
            settings.initials = Typed{t->get<std::string>()};
        } else if (const auto d = v.find("Drawn"); d != v.end()) {
            if (auto strokes = read_strokes(*d)) settings.initials = Drawn{std::move(*strokes)};
        }
    }
    if (const json& v = value("digital_ids"); v.is_array())
        if (auto read = read_all(v, read_digital_id)) settings.digital_ids = std::move(*read);
    {
        // Collected apart and assigned even when the key is missing or not an array; the list is
        // then empty.
        std::vector<CustomStamp> read;
        if (const json& v = value("custom_stamps"); v.is_array())
            for (const json& e : v)
                if (auto s = read_stamp(e)) read.push_back(std::move(*s));
        settings.custom_stamps = std::move(read);
    }
    {
        std::vector<SavedAction> read;
        if (const json& v = value("actions"); v.is_array()) {
            for (const json& e : v) {
                if (!e.is_object()) continue;
                auto name = string_at(e, "name");
                const auto steps = e.find("steps");
                // An action needs a name and a step array; the description may be missing and
                // becomes empty.
                if (!name || steps == e.end() || !steps->is_array()) continue;
                SavedAction action{std::move(*name), string_at(e, "description").value_or(""), {}, false};
                for (const json& s : *steps) {
                    // A step is [key, argument]. A malformed step, or one whose key from_key does
                    // not accept, is left out while its action stays, even if no step remains.
                    if (!s.is_array() || s.empty() || !s[0].is_string()) continue;
                    const std::string argument = s.size() > 1 && s[1].is_string() ? s[1].get<std::string>() : "";
                    if (auto step = engine::ActionStep::from_key(s[0].get<std::string>(), argument))
                        action.steps.push_back(std::move(*step));
                }
                read.push_back(std::move(action));
            }
        }
        settings.saved_actions = std::move(read);
    }
    if (const json& v = value("javascript"); v.is_boolean()) session.javascript_off = !v.get<bool>();
    // One element that is not a text rejects the list and leaves the session's trust untouched. An
    // empty array passes the test and sets an empty list.
    if (const json& v = value("trusted");
        v.is_array() && std::ranges::all_of(v, [](const json& s) { return s.is_string(); })) {
        std::vector<sign::Certificate> certificates;
        for (const json& s : v) {
            const std::string& text = s.get_ref<const std::string&>();
            auto read = sign::read_certificate_file(
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            // An entry that cannot be read as a certificate is passed over, while one text may add
            // several certificates.
            if (!read) continue;
            for (auto& c : *read) certificates.push_back(std::move(c));
        }
        session.set_trusted_certificates(std::move(certificates));
    }
}

}  // namespace qw::ui
