// Document functions and properties, offered on the global object.
#include <algorithm>

#include "host.hpp"

namespace qw::js {

namespace {

// Queues a request for the caller to carry out after the run. payload_bytes is the text the effect
// holds outside its own object, which sizeof(Effect) does not count; it stays 0 for effects
// without text.
template <typename E>
void record(duk_context* ctx, E e, std::size_t payload_bytes = 0) {
    charge(ctx, payload_bytes + sizeof(Effect));
    WriteAccess state(ctx);
    state->effects.push_back(std::move(e));
}

// An exact name wins over a partial one. Failing that, the first field below the name in list
// order is taken: "addr" finds "addr.city", and the object is then made for "addr.city". With no
// match the script gets null.
duk_ret_t get_field(duk_context* ctx) {
    std::string name = value_text(ctx, 0);
    std::optional<std::string> found;
    {
        // The name is copied out, so nothing points into the field list once this scope ends and
        // the object is built.
        ReadAccess state(ctx);
        for (const HostField& f : state->fields) {
            if (f.name == name) {
                found = name;
                break;
            }
        }
        if (!found) {
            // The added dot limits matches to whole name parts, so "addr" does not find "address".
            std::string prefix = name + '.';
            for (const HostField& f : state->fields) {
                if (f.name.starts_with(prefix)) {
                    found = f.name;
                    break;
                }
            }
        }
    }
    if (!found) {
        duk_push_null(ctx);
        return 1;
    }
    make_field_object(ctx, *found);
    return 1;
}

// Counts from 0 in the order of the field list; an index at or past the end gives null.
duk_ret_t get_nth_field_name(duk_context* ctx) {
    std::uint64_t index = to_index(to_number(ctx, 0));
    std::optional<std::string> name;
    {
        ReadAccess state(ctx);
        // The range check comes first, so the narrowing to size_t cannot lose part of the index.
        if (index < state->fields.size()) name = state->fields[static_cast<std::size_t>(index)].name;
    }
    if (name) {
        push_text(ctx, *name);
    } else {
        duk_push_null(ctx);
    }
    return 1;
}

// Queues the reset without touching the field values here, so later statements of the same script
// do not see them reset by this call. An empty name list asks for every field.
duk_ret_t reset_form(duk_context* ctx) {
    std::vector<std::string> names = name_list(ctx, 0);
    // Measured in a statement of its own because the order in which call arguments are evaluated
    // is not fixed: inside the call below, the names might already have been moved away.
    std::size_t bytes = list_bytes(names);
    record(ctx, effect::ResetForm{std::move(names)}, bytes);
    return 0;
}

duk_ret_t print(duk_context* ctx) {
    record(ctx, effect::Print{});
    return 0;
}

// Accepts either an object with a cURL property or the address itself as first argument. Arrays
// are objects to Duktape too, so they are excluded and take the second path. The address is queued
// without a check of its scheme.
duk_ret_t submit_form(duk_context* ctx) {
    std::string url;
    if (duk_is_object(ctx, 0) && !duk_is_array(ctx, 0)) {
        duk_get_prop_string(ctx, 0, "cURL");
        url = value_text(ctx, -1);
        // Removes the property value that the lookup pushed, which is there even when cURL is
        // missing, as undefined.
        duk_pop(ctx);
    } else {
        url = value_text(ctx, 0);
    }
    std::size_t bytes = url.size();
    record(ctx, effect::SubmitForm{std::move(url)}, bytes);
    return 0;
}

// Stands in for functions scripts may call without effect here; they return undefined instead of
// failing as unknown names.
duk_ret_t nothing(duk_context*) { return 0; }

duk_ret_t get_num_fields(duk_context* ctx) {
    ReadAccess state(ctx);
    duk_push_number(ctx, static_cast<double>(state->fields.size()));
    return 1;
}

duk_ret_t get_page_num(duk_context* ctx) {
    ReadAccess state(ctx);
    duk_push_number(ctx, static_cast<double>(state->page_index));
    return 1;
}

// Clamps the request to the last page and stores it at once, so a later read of pageNum gives the
// new page although the viewer moves only after the run. With 3 pages, a request for 7 stores 2
// and queues GoToPage 2.
duk_ret_t set_page_num(duk_context* ctx) {
    std::uint64_t index = to_index(to_number(ctx, 0));
    charge(ctx, sizeof(Effect));
    WriteAccess state(ctx);
    // Without the zero case, page_count - 1 would wrap to the largest unsigned value and the clamp
    // would let any index through.
    std::uint64_t last = state->page_count == 0 ? 0 : state->page_count - 1;
    state->page_index = std::min(index, last);
    state->effects.push_back(effect::GoToPage{state->page_index});
    return 0;
}

struct Global {
    const char* name;
    duk_c_function fn;
    duk_idx_t nargs;
};

constexpr Global kGlobals[] = {
    {"getField", get_field, 1},     {"getNthFieldName", get_nth_field_name, 1},
    {"resetForm", reset_form, 1},   {"print", print, 1},
    {"submitForm", submit_form, 1}, {"mailDoc", nothing, 1},
    {"calculateNow", nothing, 0},   {"syncAnnotScan", nothing, 0},
    {"dirty", nothing, 0},
};

constexpr duk_uint_t kReadOnlyGlobal =
    DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;

}  // namespace

// Needs the host state filled beforehand: page count, file name and info are copied into the
// script world once, here, while numFields and pageNum read the state on each access.
void install_document(duk_context* ctx) {
    duk_push_global_object(ctx);
    duk_idx_t global = duk_get_top_index(ctx);
    for (const Global& g : kGlobals) put_method(ctx, global, g.name, g.fn, g.nargs);

    duk_push_string(ctx, "numFields");
    push_native(ctx, get_num_fields, 0);
    // With a getter and no setter, scripts can read numFields but not assign it.
    duk_def_prop(ctx, global, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
    duk_push_string(ctx, "pageNum");
    push_native(ctx, get_page_num, 0);
    // Getter first, then setter: duk_def_prop tells them apart only by their order on the stack.
    push_native(ctx, set_page_num, 1);
    duk_def_prop(ctx, global,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);

    std::uint64_t page_count;
    std::string file_name;
    // Copies are taken so that the state is released before the pushes below.
    TextPairs info;
    {
        ReadAccess state(ctx);
        page_count = state->page_count;
        file_name = state->file_name;
        info = state->info;
    }
    duk_push_string(ctx, "numPages");
    duk_push_number(ctx, static_cast<double>(page_count));
    duk_def_prop(ctx, global, kReadOnlyGlobal);
    duk_push_string(ctx, "documentFileName");
    push_text(ctx, file_name);
    duk_def_prop(ctx, global, kReadOnlyGlobal);

    duk_push_string(ctx, "info");
    duk_idx_t object = duk_push_object(ctx);
    for (const auto& [key, value] : info) {
        push_text(ctx, key);
        push_text(ctx, value);
        // Defining the property, rather than assigning it, makes a key such as "__proto__" plain
        // data instead of changing the object's prototype. If a key occurs twice, the later value
        // replaces the earlier.
        duk_def_prop(ctx, object, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WEC);
    }
    // Only the name "info" is closed to assignment; the entries of the object remain writable.
    duk_def_prop(ctx, global, kReadOnlyGlobal);
    duk_pop(ctx);
}

}  // namespace qw::js
