// Field objects: accessors and methods bound to one field's full name.
#include <algorithm>
#include <cmath>
#include <limits>

#include "host.hpp"

namespace qw::js {

namespace {

// Script code cannot spell a hidden symbol as an ordinary property key, so a script holding one of
// these functions can neither read nor replace the name stored on it.
constexpr const char* kBoundName = DUK_HIDDEN_SYMBOL("qwFieldName");

// Takes the name from the running function rather than from `this`, so a method pulled off its
// object still acts on the field it was made for. The bytes belong to the engine's string, which
// is why they are converted into an owned string before the two pops.
std::string bound_name(duk_context* ctx) {
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kBoundName);
    duk_size_t length = 0;
    const char* bytes = duk_get_lstring(ctx, -1, &length);
    std::string name = bytes ? from_engine({bytes, length}) : std::string();
    duk_pop_2(ctx);
    return name;
}

// Both kinds share one value rule: an empty list means off, otherwise the first entry is the
// export value that is on.
bool is_box(const HostField& f) {
    return f.field_type == FieldType::CheckBox || f.field_type == FieldType::RadioButton;
}

// The reference points into the caller's list or to the static string, so the list has to outlive
// its use.
const std::string& first_or_empty(const std::vector<std::string>& list) {
    static const std::string empty;
    return list.empty() ? empty : list.front();
}

// White space is judged per code point because it can take several bytes. The result is a view
// into the argument's storage, not a copy.
std::string_view trim_white_space(std::string_view text) {
    std::vector<char32_t> cps = code_points(text);
    std::size_t begin = 0, end = cps.size();
    while (begin < end && is_white_space(cps[begin])) ++begin;
    while (end > begin && is_white_space(cps[end - 1])) --end;
    // Map code point positions back to byte offsets.
    std::size_t byte = 0, begin_byte = 0, end_byte = text.size();
    std::string scratch;
    // Re-encoding each code point gives its byte length. With a two-byte space before "5", begin
    // is 1 and begin_byte becomes 2.
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (i == begin) begin_byte = byte;
        if (i == end) end_byte = byte;
        scratch.clear();
        append_utf8(scratch, cps[i]);
        byte += scratch.size();
    }
    // The loop stops before position cps.size(), so an offset that falls at the very end is filled
    // in here. For text made only of white space both offsets land there and the view is empty.
    if (begin == cps.size()) begin_byte = byte;
    if (end == cps.size()) end_byte = byte;
    return text.substr(begin_byte, end_byte - begin_byte);
}

// A field text that reads as a plain finite number becomes a number.
std::optional<double> numeric_value(std::string_view text) {
    std::string_view t = trim_white_space(text);
    // Texts such as "+5" and "007" stay text, so a script sees their sign and leading zeros. "0"
    // and "0.5" still pass.
    if (t.empty() || t[0] == '+') return std::nullopt;
    if (t.size() > 1 && t[0] == '0' && t[1] != '.') return std::nullopt;
    std::optional<double> n = parse_decimal(t);
    // parse_decimal accepts words such as "inf" and "nan" and returns infinity on overflow. This
    // test keeps those fields as text.
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// The result type depends on the content: " 12 " in a text field reads as the number 12, while
// "12a" reads as text. Box values and the entries of a multiple list box selection are pushed as
// text even when they look numeric.
duk_ret_t get_value(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    if (is_box(f)) {
        push_text(ctx, f.value.empty() ? std::string("Off") : f.value.front());
    } else if (f.field_type == FieldType::ListBox && f.value.size() > 1) {
        duk_idx_t array = duk_push_array(ctx);
        for (std::size_t i = 0; i < f.value.size(); ++i) {
            push_text(ctx, f.value[i]);
            duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
        }
    } else {
        const std::string& text = first_or_empty(f.value);
        if (std::optional<double> n = numeric_value(text)) {
            duk_push_number(ctx, *n);
        } else {
            push_text(ctx, text);
        }
    }
    return 1;
}

// The order matters. name_list can run script code through toString or getters, and that code may
// use fields itself, so it has to finish before WriteAccess is taken. Charging comes before the
// write too, so running out of room leaves the field as it was.
duk_ret_t set_value(duk_context* ctx) {
    std::vector<std::string> list = name_list(ctx, 0);
    charge(ctx, list_bytes(list));
    // field_index opens a ReadAccess of its own, which would fault if the writer below were
    // already active.
    std::size_t index = field_index(ctx, bound_name(ctx));
    WriteAccess state(ctx);
    HostField& f = state->fields.at(index);
    std::vector<std::string> kept;
    // A box keeps the first text that is neither empty nor "Off": ["", "Off", "Yes"] stores "Yes".
    // If none qualifies the list stays empty, which get_value reports as "Off".
    if (is_box(f)) {
        for (std::string& text : list) {
            if (!text.empty() && text != "Off") {
                kept.push_back(std::move(text));
                break;
            }
        }
    } else if (f.field_type == FieldType::ListBox) {
        kept = std::move(list);
    } else if (!list.empty()) {
        // Other field kinds hold a single value, so further array entries are dropped. Null or
        // undefined arrives as an empty list and clears the field.
        kept.push_back(std::move(list.front()));
    }
    f.value = std::move(kept);
    state->mark_changed(index);
    return 0;
}

// Unlike get_value this result is a string in each case: "12" stays "12", and a selection of a and
// b gives "a,b".
duk_ret_t get_value_as_string(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    std::string text;
    if (is_box(f)) {
        text = f.value.empty() ? "Off" : f.value.front();
    } else {
        for (std::size_t i = 0; i < f.value.size(); ++i) {
            if (i) text += ',';
            text += f.value[i];
        }
    }
    push_text(ctx, text);
    return 1;
}

duk_ret_t get_default_value(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    push_text(ctx, first_or_empty(f.default_value));
    return 1;
}

duk_ret_t get_type(duk_context* ctx) {
    static constexpr const char* kNames[] = {"text",    "checkbox", "radiobutton", "combobox",
                                             "listbox", "button",   "signature"};
    HostField f = field_for(ctx, bound_name(ctx));
    auto t = static_cast<std::size_t>(f.field_type);
    // The enumerator's numeric value picks the name, so the table has to follow the order of
    // FieldType. A value past its end reads as "text".
    duk_push_string(ctx, t < std::size(kNames) ? kNames[t] : kNames[0]);
    return 1;
}

duk_ret_t get_name(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    push_text(ctx, f.name);
    return 1;
}

// The member pointer is a template argument, so each flag gets a plain function whose address fits
// the accessor table, with no extra data to pass along.
template <bool HostField::*Member>
duk_ret_t get_flag(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    duk_push_boolean(ctx, f.*Member);
    return 1;
}

template <bool HostField::*Member>
duk_ret_t set_flag(duk_context* ctx) {
    bool flag = to_boolean(ctx, 0);
    std::size_t index = field_index(ctx, bound_name(ctx));
    WriteAccess state(ctx);
    state->fields.at(index).*Member = flag;
    state->mark_changed(index);
    return 0;
}

duk_ret_t get_display(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    duk_push_int(ctx, f.display);
    return 1;
}

// Shared by the setters for display and hidden. Callers convert the script value beforehand, since
// a conversion that runs script must not happen under WriteAccess.
void store_display(duk_context* ctx, std::int32_t display) {
    std::size_t index = field_index(ctx, bound_name(ctx));
    WriteAccess state(ctx);
    state->fields.at(index).display = display;
    state->mark_changed(index);
}

duk_ret_t set_display(duk_context* ctx) {
    double n = to_number(ctx, 0);
    std::int32_t display = 0;
    // Clamping is done on the double because casting a value outside the int32 range is undefined.
    // 2.9 becomes 2, -5 becomes 0 and 9 becomes 3; NaN skips this line and stays 0.
    if (!std::isnan(n)) display = static_cast<std::int32_t>(std::clamp(std::trunc(n), 0.0, 3.0));
    store_display(ctx, display);
    return 0;
}

duk_ret_t get_hidden(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    // Only display 1 counts as hidden; 0, 2 and 3 read as false.
    duk_push_boolean(ctx, f.display == 1);
    return 1;
}

duk_ret_t set_hidden(duk_context* ctx) {
    // hidden and display share one stored number, so assigning false writes 0 and discards an
    // earlier 2 or 3.
    store_display(ctx, to_boolean(ctx, 0) ? 1 : 0);
    return 0;
}

duk_ret_t get_num_items(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    duk_push_number(ctx, static_cast<double>(f.options.size()));
    return 1;
}

duk_ret_t get_char_limit(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    // A field without a limit reports 0.
    duk_push_number(ctx, static_cast<double>(f.max_length.value_or(0)));
    return 1;
}

duk_ret_t get_export_values(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    duk_idx_t array = duk_push_array(ctx);
    for (std::size_t i = 0; i < f.options.size(); ++i) {
        push_text(ctx, f.options[i].first);
        duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
    }
    return 1;
}

// Compares export values, the first half of each option pair. The inner break lists an option once
// even if the field's value repeats it, and indices come out ascending.
duk_ret_t get_current_value_indices(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < f.options.size(); ++i) {
        for (const std::string& v : f.value) {
            if (v == f.options[i].first) {
                matches.push_back(i);
                break;
            }
        }
    }
    // A single match is returned as a bare number, otherwise an array is. With options a, b, c the
    // value [c] gives 2, [c, a] gives [0, 2] and no match gives [].
    if (matches.size() == 1) {
        duk_push_number(ctx, static_cast<double>(matches.front()));
        return 1;
    }
    duk_idx_t array = duk_push_array(ctx);
    for (std::size_t i = 0; i < matches.size(); ++i) {
        duk_push_number(ctx, static_cast<double>(matches[i]));
        duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
    }
    return 1;
}

template <std::optional<std::vector<std::string>> HostField::*Member>
duk_ret_t get_color(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    color_array(ctx, f.*Member);
    return 1;
}

// Components are kept as text, so ["RGB", 1, 0] is stored as "RGB", "1", "0" and color_array turns
// the later ones back into numbers on reading.
template <std::optional<std::vector<std::string>> HostField::*Member>
duk_ret_t set_color(duk_context* ctx) {
    std::vector<std::string> list = name_list(ctx, 0);
    charge(ctx, list_bytes(list));
    std::size_t index = field_index(ctx, bound_name(ctx));
    WriteAccess state(ctx);
    state->fields.at(index).*Member = std::move(list);
    state->mark_changed(index);
    return 0;
}

// An argument that is absent or undefined counts as true.
bool flag_or_true(duk_context* ctx, duk_idx_t index) {
    return duk_is_undefined(ctx, index) ? true : to_boolean(ctx, index);
}

duk_ret_t get_item_at(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    double n = to_number(ctx, 0);
    bool export_value = flag_or_true(ctx, 1);
    // A negative index asks for the last item. With no options it yields 0, which the range check
    // on the next line then rejects.
    std::uint64_t index = n < 0 ? (f.options.empty() ? 0 : f.options.size() - 1) : to_index(n);
    if (index >= f.options.size()) throw_type_error(ctx, f.name + " has no item " + std::to_string(index));
    const auto& item = f.options[static_cast<std::size_t>(index)];
    push_text(ctx, export_value ? item.first : item.second);
    return 1;
}

duk_ret_t is_box_checked(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    std::uint64_t index = to_index(to_number(ctx, 0));
    // An index past the last option answers false here, whereas check_this_box raises a TypeError
    // for it.
    bool checked = index < f.options.size() && !f.value.empty() &&
                   f.value.front() == f.options[static_cast<std::size_t>(index)].first;
    duk_push_boolean(ctx, checked);
    return 1;
}

duk_ret_t check_this_box(duk_context* ctx) {
    HostField f = field_for(ctx, bound_name(ctx));
    std::uint64_t widget = to_index(to_number(ctx, 0));
    bool check = flag_or_true(ctx, 1);
    if (widget >= f.options.size()) throw_type_error(ctx, f.name + " has no widget " + std::to_string(widget));
    // This refers to the local copy of the field, so it stays valid while the live value is
    // overwritten below.
    const std::string& export_value = f.options[static_cast<std::size_t>(widget)].first;
    std::size_t index = field_index(ctx, f.name);
    WriteAccess state(ctx);
    HostField& live = state->fields.at(index);
    // Checking replaces the whole value, so whichever widget was on before goes off. Unchecking
    // clears it only if this widget's export value is the current one; another widget's selection
    // is left alone.
    if (check) {
        live.value = {export_value};
    } else if (!live.value.empty() && live.value.front() == export_value) {
        live.value.clear();
    }
    state->mark_changed(index);
    return 0;
}

// Focus is not moved here; the request joins the effects list in call order. The charge covers the
// entry as well as the name, so repeated calls with a short name still use up the cap.
duk_ret_t set_focus(duk_context* ctx) {
    std::string name = bound_name(ctx);
    charge(ctx, name.size() + sizeof(Effect));
    WriteAccess state(ctx);
    state->effects.push_back(effect::SetFocus{std::move(name)});
    return 0;
}

// A null setter leaves the property without one, so strict mode code that assigns to it gets a
// TypeError and other code is ignored.
struct Accessor {
    const char* name;
    duk_c_function get;
    duk_c_function set;
};

// The engine pads or cuts the arguments to nargs. Missing ones therefore arrive as undefined,
// which flag_or_true relies on.
struct Method {
    const char* name;
    duk_c_function fn;
    duk_idx_t nargs;
};

constexpr Accessor kAccessors[] = {
    {"value", get_value, set_value},
    {"valueAsString", get_value_as_string, nullptr},
    {"defaultValue", get_default_value, nullptr},
    {"type", get_type, nullptr},
    {"name", get_name, nullptr},
    {"readonly", get_flag<&HostField::read_only>, set_flag<&HostField::read_only>},
    {"required", get_flag<&HostField::required>, set_flag<&HostField::required>},
    {"display", get_display, set_display},
    {"hidden", get_hidden, set_hidden},
    {"numItems", get_num_items, nullptr},
    {"charLimit", get_char_limit, nullptr},
    {"exportValues", get_export_values, nullptr},
    {"currentValueIndices", get_current_value_indices, nullptr},
    {"textColor", get_color<&HostField::text_color>, set_color<&HostField::text_color>},
    {"fillColor", get_color<&HostField::fill_color>, set_color<&HostField::fill_color>},
};

constexpr Method kMethods[] = {
    {"getItemAt", get_item_at, 2},
    {"isBoxChecked", is_box_checked, 1},
    {"checkThisBox", check_this_box, 2},
    {"setFocus", set_focus, 0},
};

// Pushes a native that carries the field name (the engine string at name_index).
void push_bound(duk_context* ctx, duk_c_function fn, duk_idx_t nargs, duk_idx_t name_index) {
    // name_index has to be an absolute stack position, because the function pushed here would
    // shift a relative one.
    push_native(ctx, fn, nargs);
    duk_dup(ctx, name_index);
    duk_put_prop_string(ctx, -2, kBoundName);
}

}  // namespace

// Leaves just the new object on the stack. The name is not checked here: each access looks the
// field up again, so an unknown name shows up as a TypeError on first use.
void make_field_object(duk_context* ctx, std::string_view name) {
    push_text(ctx, name);
    duk_idx_t name_index = duk_get_top_index(ctx);
    duk_idx_t obj = duk_push_object(ctx);
    for (const Accessor& a : kAccessors) {
        duk_push_string(ctx, a.name);
        duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;
        push_bound(ctx, a.get, 0, name_index);
        if (a.set) {
            push_bound(ctx, a.set, 1, name_index);
            flags |= DUK_DEFPROP_HAVE_SETTER;
        }
        // duk_def_prop expects the key, then the getter, then the setter if its flag is set, which
        // fixes the push order above.
        duk_def_prop(ctx, obj, flags);
    }
    for (const Method& m : kMethods) {
        duk_push_string(ctx, m.name);
        push_bound(ctx, m.fn, m.nargs, name_index);
        // Methods are not enumerable while the accessors are, so a for-in loop over a field lists
        // its properties only.
        duk_def_prop(ctx, obj, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                                   DUK_DEFPROP_SET_CONFIGURABLE);
    }
    // The name sits below the object, so removing it moves the object down into its slot.
    duk_remove(ctx, name_index);
}

}  // namespace qw::js
