// The executor: one request on the interface thread, its input queued as the toolkit's own events.
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "core/app.hpp"
#include "control/control.hpp"
#include "toolkit/frame_times.hpp"
#include "toolkit/window_open.hpp"

namespace qw::ui::control {

namespace {

// Turns one named request into an Outcome: an answer now, an answer after some frames, a
// screenshot to wait for, or an error. execute picks the method. Clicks, drags, keys and typed
// text only queue input batches in Shared and return how many frames must pass, so the frames
// themselves process them later. Parameters are checked before anything is queued, so a refused
// request leaves no half-done click or drag behind. inspect, and click by id or label, read the
// nodes of the last published frame, which is why an id is looked up again when it is used.
const Json kNoParams = Json::object();

// The member `key` when `params` is an object that has it (null included).
const Json* param(const Json& params, std::string_view key) {
    // The result points into `params` and is valid only as long as that object lives.
    if (!params.is_object()) return nullptr;
    const auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> string_param(const Json& params, std::string_view method, std::string_view key) {
    const Json* v = param(params, key);
    // A value of another type is reported as missing too, while an empty text is accepted.
    if (!v || !v->is_string()) return std::unexpected(fmt::format("{}: missing string parameter {}", method, key));
    return v->get<std::string>();
}

// Only the numbers of an array, in order.
std::vector<float> numbers_of(const Json* value) {
    std::vector<float> out;
    if (!value || !value->is_array()) return out;
    for (const Json& e : *value)
        if (e.is_number()) out.push_back(e.get<float>());
    return out;
}

Json real(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Takes a number or a text of decimal digits, because entry() hands ids out as text: 7, "7" and
// "+7" all give 7, while -1, 7.5, "7a" and an empty text give nothing.
std::optional<std::uint64_t> widget_id(const Json& v) {
    // is_number_integer is also true for unsigned numbers, so this test must come first; an id
    // above the signed 64-bit maximum would otherwise turn negative and be refused.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
        return std::nullopt;
    }
    if (!v.is_string()) return std::nullopt;
    std::string_view text = v.get_ref<const std::string&>();
    // from_chars takes no leading plus, so one is removed here. A second one fails the digit test
    // below.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Digits alone can still overflow: 18446744073709551616 is one past the largest id and gives
    // nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

std::string_view toggled_name(Toggled t) {
    switch (t) {
        case Toggled::True: return "True";
        case Toggled::Mixed: return "Mixed";
        case Toggled::False: break;
    }
    return "False";
}

// Optional members are left out when they are unset, and "focused", "cut" and "scrolls" appear
// only when true, so a reader must take their absence as false.
Json entry(const Node& n, std::size_t depth, bool focused) {
    Json e = Json::object();
    e["clickable"] = n.clickable;
    e["depth"] = depth;
    if (n.description) e["description"] = *n.description;
    e["enabled"] = !n.disabled;
    if (focused) e["focused"] = true;
    // Text keeps all digits of a 64-bit id; a JSON reader that holds numbers as doubles loses
    // exactness above 2^53.
    e["id"] = std::to_string(n.id);
    if (n.label) e["label"] = *n.label;
    const auto box = [](const Rect& r) { return Json::array({real(r.x0), real(r.y0), real(r.x1), real(r.y1)}); };
    if (n.rect) e["rect"] = box(*n.rect);
    if (n.text_box) e["text_box"] = box(*n.text_box);
    if (n.cut) e["cut"] = true;
    if (n.clip) e["clip"] = box(*n.clip);
    if (n.scrolls) e["scrolls"] = true;
    e["role"] = std::string(to_string(n.role));
    if (n.selected) e["selected"] = *n.selected;
    if (n.toggled) e["toggled"] = std::string(toggled_name(*n.toggled));
    if (n.value) e["value"] = *n.value;
    return e;
}

Outcome reply(Answer answer) { return {Outcome::Reply{std::move(answer)}}; }
Outcome error(std::string text) { return {Outcome::Error{std::move(text)}}; }
Outcome after(std::uint32_t frames, Json value) { return {Outcome::ReplyAfterInput{frames, std::move(value)}}; }

// Numeric x and y together win over id and label and give real pointer events. Otherwise the
// widget is found in the snapshot and gets an AccessClick, which needs no position.
Outcome click(Shared& shared, const Json& params) {
    const Json* x = param(params, "x");
    const Json* y = param(params, "y");
    if (x && y && x->is_number() && y->is_number()) {
        int button = 0;
        if (const Json* b = param(params, "button"); b && b->is_string()) {
            const std::string& name = b->get_ref<const std::string&>();
            if (name == "secondary" || name == "right")
                button = 1;
            else if (name != "primary" && name != "left")
                return error(fmt::format("ui.click: unknown button {} (primary, secondary)", cos::quoted(name)));
        }
        const auto modifiers = parse_modifiers(param(params, "modifiers"), "ui.click");
        if (!modifiers) return error(modifiers.error());
        const std::array<float, 2> at{x->get<float>(), y->get<float>()};
        // Each batch gets its own frame, so the pointer already rests on the spot one frame before
        // the press, and press and release are never seen in the same frame. Three batches make
        // the answer wait for 4 frames.
        const std::uint32_t frames = queue_input(shared, {{MouseMove{at[0], at[1]}},
                                                          {MouseButton{button, true, at, *modifiers}},
                                                          {MouseButton{button, false, at, *modifiers}}});
        return after(frames, Json{{"clicked", Json::array({x->get<double>(), y->get<double>()})}});
    }
    const auto modifiers = parse_modifiers(param(params, "modifiers"), "ui.click");
    if (!modifiers) return error(modifiers.error());
    const Json* id_param = param(params, "id");
    const Json* label_param = param(params, "label");
    struct Chosen {
        std::uint64_t id = 0;
        std::optional<std::string> label;
    };
    // Two layers of failure: the outer optional is empty when the state is poisoned, the inner
    // expected carries the text of a failed lookup. The id and label are copied into Chosen
    // because the node may be used only under the lock, and queue_input, which takes the same
    // lock, is called after it is released.
    std::optional<std::expected<Chosen, std::string>> found = shared.with([&](Shared::Data& d) -> std::expected<Chosen, std::string> {
        std::uint64_t id = 0;
        if (id_param) {
            const auto parsed = widget_id(*id_param);
            if (!parsed) return std::unexpected(std::string("ui.click: id must be a widget id from ui.inspect"));
            id = *parsed;
            // Id 0 is the window node that publish adds, not a widget, so it is refused like an id
            // that is gone.
            if (!d.nodes.contains(id) || (d.root && *d.root == id && id == 0))
                return std::unexpected(fmt::format("ui.click: no widget with id {} on screen (run ui.inspect again)", id));
        } else if (label_param && label_param->is_string()) {
            const std::string& given = label_param->get_ref<const std::string&>();
            const std::string wanted = cos::to_lower(given);
            std::vector<std::uint64_t> matches;
            // The search moves `at` past each match, so the loop collects every match. Two enabled
            // "OK" buttons end in the error that counts 2 widgets, rather than in a click on
            // whichever has the lower id.
            auto at = d.nodes.cbegin();
            while (auto next = find_labelled_widget(d.nodes, at, wanted)) matches.push_back(*next);
            if (matches.empty())
                return std::unexpected(fmt::format(
                    "ui.click: no enabled clickable widget labelled {} (try ui.inspect with query)", cos::quoted(given)));
            if (matches.size() > 1)
                return std::unexpected(fmt::format("ui.click: {} widgets are labelled {}; click one by id",
                                                   matches.size(), cos::quoted(given)));
            id = matches.front();
        } else {
            return std::unexpected(std::string("ui.click: pass id, label, or x and y"));
        }
        const Node& n = d.nodes.at(id);
        // The label search has already passed over disabled widgets; this test is for a widget
        // named by id.
        if (n.disabled)
            return std::unexpected(fmt::format("ui.click: widget {} ({}) is disabled", id, n.label.value_or("unlabelled")));
        return Chosen{id, n.label};
    });
    if (!found) return error("control state poisoned");
    if (!*found) return error(found->error());
    const Chosen chosen = **found;
    // The empty batch after the click lets its modifiers go.
    const std::uint32_t frames = queue_input(shared, {{AccessClick{chosen.id, *modifiers}}, {}});
    return after(frames, Json{{"clicked", std::to_string(chosen.id)},
                              {"label", chosen.label ? Json(*chosen.label) : Json(nullptr)}});
}

Outcome drag(Shared& shared, const Json& params) {
    const auto from = read_point(params, "from");
    if (!from) return error(from.error());
    const auto to = read_point(params, "to");
    if (!to) return error(to.error());
    // Stays 8 when "steps" is absent, negative or not an integer. Other values are held to 1..200:
    // 0 becomes 1 and 500 becomes 200. The lower bound also keeps the division by `steps` below
    // from dividing by zero.
    std::int64_t steps = 8;
    if (const Json* s = param(params, "steps"); s && (s->is_number_unsigned() || s->is_number_integer())) {
        // The cap is applied before the cast, as a huge unsigned value could turn negative in the
        // signed type and then be clamped to 1.
        if (s->is_number_unsigned())
            steps = static_cast<std::int64_t>(std::min<std::uint64_t>(s->get<std::uint64_t>(), 200));
        else if (s->get<std::int64_t>() >= 0)
            steps = s->get<std::int64_t>();
        steps = std::clamp<std::int64_t>(steps, 1, 200);
    }
    const auto modifiers = parse_modifiers(param(params, "modifiers"), "ui.drag");
    if (!modifiers) return error(modifiers.error());
    std::vector<InputBatch> batches;
    batches.push_back({MouseMove{(*from)[0], (*from)[1]}});
    batches.push_back({MouseButton{0, true, *from, *modifiers}});
    // Counting from 1 to `steps` makes the last move end at t = 1, on the target, before the
    // button is released there. From (0, 0) to (80, 0) in 8 steps the moves go to x = 10, 20, …
    // 80. With the first move, the press and the release that is 11 batches, so 12 frames to wait.
    for (std::int64_t i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        batches.push_back({MouseMove{(*from)[0] + ((*to)[0] - (*from)[0]) * t, (*from)[1] + ((*to)[1] - (*from)[1]) * t}});
    }
    batches.push_back({MouseButton{0, false, *to, *modifiers}});
    const std::uint32_t frames = queue_input(shared, std::move(batches));
    auto point = [](const std::array<float, 2>& p) {
        return Json::array({static_cast<double>(p[0]), static_cast<double>(p[1])});
    };
    return after(frames, Json{{"dragged", Json::array({point(*from), point(*to)})}});
}

Outcome key(Shared& shared, const Json& params) {
    const auto name = string_param(params, "ui.key", "key");
    if (!name) return error(name.error());
    const auto code = key_code(*name);
    if (!code)
        return error(fmt::format("ui.key: unknown key {} (Quirewell key names: A, Enter, Escape, ArrowDown, F5, …)",
                                 cos::quoted(*name)));
    const auto modifiers = parse_modifiers(param(params, "modifiers"), "ui.key");
    if (!modifiers) return error(modifiers.error());
    // Press and release go into separate frames and carry the same modifiers, so the key is down
    // for one whole frame. The answer waits for 3 frames.
    const std::uint32_t frames =
        queue_input(shared, {{KeyEvent{*code, true, *modifiers}}, {KeyEvent{*code, false, *modifiers}}});
    return after(frames, Json{{"key", *name}});
}

Outcome screenshot(const Json& params, Context& context) {
    std::optional<Region> region;
    if (const Json* r = param(params, "region"); r && !r->is_null()) {
        const std::vector<float> n = numbers_of(r);
        // The negated comparisons also refuse NaN, which a plain "less or equal" test would let
        // through. [10, 10, 10, 50] is refused because it has no width.
        if (n.size() != 4 || !(n[2] > n[0]) || !(n[3] > n[1])) return error("region must be [x0, y0, x1, y1] in points");
        region = Region{n[0], n[1], n[2], n[3]};
    }
    // An idle interface might draw no further frame by itself, and the picture would not come.
    context.request_repaint();
    return {Outcome::Screenshot{region}};
}

}  // namespace

std::expected<Modifiers, std::string> parse_modifiers(const Json* value, std::string_view method) {
    Modifiers m;
    if (!value || value->is_null()) return m;
    // An array of names, or one text of names joined by "+" or "," ("ctrl+shift").
    std::vector<std::string> names;
    if (value->is_string()) {
        std::string_view text = value->get_ref<const std::string&>();
        // "ctrl+shift" gives "ctrl", then "shift". An empty piece in the middle, as in
        // "ctrl++shift", becomes an empty name and is refused below, while a separator at the very
        // end adds nothing.
        while (!text.empty()) {
            const std::size_t cut = text.find_first_of("+,");
            names.push_back(cos::trim_white_space(text.substr(0, cut)));
            text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        }
    } else if (value->is_array()) {
        // An element that isn't text becomes an empty name, so it ends in the unknown modifier
        // error instead of being dropped silently.
        for (const Json& e : *value) names.push_back(e.is_string() ? e.get<std::string>() : std::string());
    } else {
        return std::unexpected(fmt::format("{}: modifiers must be a list of names (command, shift, alt, ctrl)", method));
    }
    // Names are matched exactly and in lower case, so "Ctrl" is refused. "cmd" and "command" set
    // both `command` and `ctrl`; "mac_cmd" sets only its own flag.
    for (const std::string& name : names) {
        if (name == "alt" || name == "option")
            m.alt = true;
        else if (name == "ctrl" || name == "control")
            m.ctrl = true;
        else if (name == "shift")
            m.shift = true;
        else if (name == "cmd" || name == "command")
            m.command = m.ctrl = true;
        else if (name == "mac_cmd")
            m.mac_cmd = true;
        else
            return std::unexpected(
                fmt::format("{}: unknown modifier {} (command, shift, alt, ctrl)", method, cos::quoted(name)));
    }
    return m;
}

std::expected<std::array<float, 2>, std::string> read_point(const Json& params, std::string_view name) {
    const std::vector<float> n = numbers_of(param(params, name));
    // numbers_of drops what isn't a number, so the count is taken after that: [5] and [5, "a"]
    // both fail with one number.
    if (n.size() != 2) return std::unexpected(fmt::format("ui.drag: {} must be [x, y] in points", name));
    return std::array<float, 2>{n[0], n[1]};
}

std::optional<std::uint64_t> find_labelled_widget(const std::map<std::uint64_t, Node>& nodes,
                                                  std::map<std::uint64_t, Node>::const_iterator& from,
                                                  std::string_view wanted) {
    // `from` is the caller's cursor. It is left just behind the match, so the next call goes on
    // from there, and at the end once nothing more matches. The whole label must equal `wanted`,
    // which the caller has to pass in lower case.
    for (; from != nodes.end(); ++from) {
        const Node& n = from->second;
        if (n.label && n.clickable && !n.disabled && cos::to_lower(*n.label) == wanted) return (from++)->first;
    }
    return std::nullopt;
}

Json inspect(Shared& shared, const Json& params) {
    std::optional<std::string> query, role;
    if (const Json* q = param(params, "query"); q && q->is_string()) query = cos::to_lower(q->get<std::string>());
    if (const Json* r = param(params, "role"); r && r->is_string()) role = cos::to_lower(r->get<std::string>());
    // Kept when "limit" is negative or not an integer. A limit of 0 is valid and returns the count
    // without widgets.
    std::uint64_t limit = 500;
    if (const Json* l = param(params, "limit"); l) {
        if (l->is_number_unsigned())
            limit = l->get<std::uint64_t>();
        else if (l->is_number_integer() && l->get<std::int64_t>() >= 0)
            limit = static_cast<std::uint64_t>(l->get<std::int64_t>());
    }
    auto result = shared.with([&](Shared::Data& d) {
        // No frame has been published yet, which is an empty result and not an error.
        if (!d.root)
            return Json{{"count", 0}, {"truncated", false}, {"missing_glyphs", 0}, {"widgets", Json::array()}};
        Json widgets = Json::array();
        std::uint64_t count = 0;
        // An explicit stack walks the tree depth first without recursion. Children are pushed in
        // reverse so that the first one is popped first: with root children 1 and 2, and 3 under
        // 1, the order is 1, 3, 2 at depths 1, 2, 1.
        std::vector<std::pair<std::uint64_t, std::size_t>> stack{{*d.root, 0}};
        while (!stack.empty()) {
            const auto [id, depth] = stack.back();
            stack.pop_back();
            const auto it = d.nodes.find(id);
            if (it == d.nodes.end()) continue;
            const Node& n = it->second;
            // The children are pushed before the filters run, so a matching widget is found even
            // under a parent that doesn't match.
            for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.emplace_back(*c, depth + 1);
            if (depth == 0) continue;
            Json e = entry(n, depth, d.focus && *d.focus == id);
            // The role must match as a whole, while the query may be part of the label, value or
            // description. A widget has to pass both when both are given.
            if (role && cos::to_lower(to_string(n.role)) != *role) continue;
            if (query) {
                const std::string text =
                    cos::to_lower(n.label.value_or("") + " " + n.value.value_or("") + " " + n.description.value_or(""));
                if (text.find(*query) == std::string::npos) continue;
            }
            // Matches are counted past the limit as well: 620 matches with a limit of 500 give a
            // count of 620, 500 widgets and "truncated" true.
            ++count;
            if (widgets.size() < limit) widgets.push_back(std::move(e));
        }
        const bool truncated = count > widgets.size();
        return Json{{"count", count},
                    {"truncated", truncated},
                    {"missing_glyphs", d.missing_glyphs},
                    {"widgets", std::move(widgets)},
                    {"fields", d.form_fields}};
    });
    // A poisoned state gives an empty list without the count and the other keys.
    if (!result) return Json{{"widgets", Json::array()}};
    return std::move(*result);
}

namespace {

// The frame CPU times since the last reset; with "reset": true the count starts again after them.
Json frame_times_report(const Json& params) {
    // The summary is taken before the reset, so the report still covers the frames that the reset
    // clears.
    const frame_times::Summary s = frame_times::summary();
    const Json* reset = param(params, "reset");
    if (reset && reset->is_boolean() && reset->get<bool>()) frame_times::reset();
    // Rounds to two decimals: 16.6667 becomes 16.67.
    auto ms = [](double v) { return std::round(v * 100.0) / 100.0; };
    return Json{{"frames", s.frames},
                {"p50_ms", ms(s.p50_ms)},
                {"p95_ms", ms(s.p95_ms)},
                {"worst_ms", ms(s.worst_ms)},
                {"opening_frames", s.opening_frames},
                {"worst_opening_ms", ms(s.worst_opening_ms)}};
}

}  // namespace

Outcome execute(Shared& shared, App& app, Context& context, std::string_view method, const Json& raw_params, Flow flow) {
    // Parameters that are null, an array or a plain value count as an empty object, so each method
    // reports the parameter it lacks in its own words.
    const Json& params = raw_params.is_object() ? raw_params : kNoParams;
    const bool own = method == "ui.command" || method == "ui.set" || method == "ui.open";
    // Only these three are held back. Input, inspection and screenshots still run in a suspended
    // flow, so a client can go on operating the dialog it is asked to finish.
    if (own && flow == Flow::Suspended)
        return error(fmt::format("{}: not run while a file dialog is open; finish the dialog and retry", method));
    if (method == "ui.state") {
        Json state = state_snapshot(app);
        const char* drawing = drawing_path();
        // drawing_path() may be null, and a JSON text can't be built from a null pointer.
        state["drawing"] = drawing ? Json(drawing) : Json(nullptr);
        return reply(std::move(state));
    }
    if (method == "ui.commands") return reply(list_commands(app));
    if (method == "ui.command") {
        const auto id = string_param(params, method, "id");
        if (!id) return error(id.error());
        return reply(run_command_request(app, *id));
    }
    if (method == "ui.set") {
        const Json* value = param(params, "value");
        if (!value) return error("ui.set: missing parameter value");
        // A text is used as it is, without quotes; other values become their JSON text, so true
        // and "true" set the same value, as do 12 and "12".
        const std::string text = value->is_string() ? value->get<std::string>() : value->dump();
        const auto name = string_param(params, method, "key");
        if (!name) return error(name.error());
        return reply(set_value(app, *name, text));
    }
    if (method == "ui.open") {
        const auto path = string_param(params, method, "path");
        if (!path) return error(path.error());
        return reply(open_file(app, *path));
    }
    if (method == "ui.inspect") return reply(inspect(shared, params));
    if (method == "ui.click") return click(shared, params);
    if (method == "ui.drag") return drag(shared, params);
    if (method == "ui.type") {
        const auto text = string_param(params, method, "text");
        if (!text) return error(text.error());
        // The whole text is one event in one batch, whatever its length, so the answer waits for 2
        // frames.
        return after(queue_input(shared, {{TextEvent{*text}}}), Json{{"typed", true}});
    }
    if (method == "ui.key") return key(shared, params);
    if (method == "ui.screenshot") return screenshot(params, context);
    if (method == "ui.frame_times") return reply(frame_times_report(params));
    return error(fmt::format(
        "unknown method {} (ui.state, ui.inspect, ui.click, ui.drag, ui.type, ui.key, ui.command, ui.commands, ui.set, "
        "ui.open, ui.screenshot, ui.frame_times)",
        cos::quoted(method)));
}

}  // namespace qw::ui::control
